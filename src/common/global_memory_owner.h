// GlobalMemory, the owner of one global memory handle, thin wrappers over the
// raw handle functions, and the hand-over of a wide string in a new handle.
#pragma once

#include <cstdint>
#include <string_view>

#include "mwdocx/mwdocx.h"

namespace mw {

class GlobalMemory {
  public:
    static constexpr uint32_t kNotOwned = 1;  // never passed to GlobalFree
    static constexpr uint32_t kFixed = 2;     // allocated without GMEM_MOVEABLE

    GlobalMemory() = default;
    ~GlobalMemory() { Free(); }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;

    // Frees the current handle, then for size > 0 allocates a new one with the
    // GMEM_* flags. Throws BadAllocation when GlobalAlloc fails.
    void Allocate(uint64_t size, uint32_t allocFlags);

    // Allocate, then the bytes: the cached pointer, the handle of fixed memory,
    // else Lock(). Null for size 0.
    void* AllocateLocked(uint32_t allocFlags, uint64_t size);

    // Locks the handle once and caches the pointer; null without a handle.
    // Throws BadAllocation when GlobalLock fails (a zero-size handle).
    void* Lock();

    // Unlocks when a pointer is cached.
    void Unlock();

    // Unlocks, frees the handle unless it is not owned, and empties the wrapper.
    void Free();

    // Takes over `handle` with the given flag word (0 when flags is null).
    // A null handle leaves the wrapper empty; the handle already held is kept.
    // REQUIRES: the wrapper is empty or holds `handle`.
    void Attach(HGLOBAL handle, const uint32_t* flags);

    // Marks the handle not owned: Free and the destructor leave it alive.
    void MarkNotOwned() { flags_ |= kNotOwned; }

    HGLOBAL Handle() const { return handle_; }
    void* Locked() const { return locked_; }
    uint32_t Flags() const { return flags_; }

  private:
    HGLOBAL handle_ = nullptr;
    void* locked_ = nullptr;
    uint32_t flags_ = 0;
};

// GlobalSize of a raw handle (0 for null or unknown handles).
uint64_t GlobalHandleSize(HGLOBAL handle);

// GlobalLock and GlobalUnlock of a raw handle.
void* GlobalLockHandle(HGLOBAL handle);
void GlobalUnlockHandle(HGLOBAL handle);

// A new movable, zero-initialised handle holding `text` with its terminating
// zero (UTF-16LE); the caller owns it. An empty text gives null, or with
// evenWhenEmpty a 2-byte handle holding the terminator. Throws BadAllocation.
HGLOBAL WStringToHGlobal(std::u16string_view text, bool evenWhenEmpty);

}  // namespace mw
