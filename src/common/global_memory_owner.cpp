/*
 * Keeps one global memory handle with its cached lock pointer and a flag word that decides whether
 * Free releases it. Allocate and Attach empty the wrapper through Free before taking a new handle.
 * WStringToHGlobal uses the wrapper as a guard while it fills a block, then gives up ownership.
 */
#include "common/global_memory_owner.h"

#include <bit>
#include <cstring>

#include "common/memory.h"

namespace mw {

void GlobalMemory::Allocate(uint64_t size, uint32_t allocFlags) {
    Free();
    if (size == 0) {
        if ((allocFlags & GMEM_MOVEABLE) == 0) flags_ |= kFixed;
        return;
    }
    if (size > SIZE_MAX) ThrowBadAlloc();
    HGLOBAL h = GlobalAlloc(allocFlags, static_cast<size_t>(size));
    if (h == nullptr) ThrowBadAlloc();
    handle_ = h;
    if ((allocFlags & GMEM_MOVEABLE) == 0) flags_ |= kFixed;
}

void* GlobalMemory::AllocateLocked(uint32_t allocFlags, uint64_t size) {
    Allocate(size, allocFlags);
    if (locked_ != nullptr) return locked_;
    // Fixed memory needs no lock because its handle is its address; after a size of 0 this returns
    // null.
    if ((flags_ & kFixed) != 0) return handle_;
    return Lock();
}

void* GlobalMemory::Lock() {
    if (handle_ != nullptr && locked_ == nullptr) {
        void* p = GlobalLock(handle_);
        if (p == nullptr) ThrowBadAlloc();
        locked_ = p;
    }
    return locked_;
}

void GlobalMemory::Unlock() {
    if (locked_ != nullptr) {
        GlobalUnlock(handle_);
        locked_ = nullptr;
    }
}

void GlobalMemory::Free() {
    Unlock();
    if (handle_ != nullptr && (flags_ & kNotOwned) == 0) GlobalFree(handle_);
    handle_ = nullptr;
    locked_ = nullptr;
    // Clearing the flags keeps kNotOwned from carrying over to the next handle, which would then
    // leak.
    flags_ = 0;
}

void GlobalMemory::Attach(HGLOBAL handle, const uint32_t* flags) {
    // The same handle must return before Free, which would release the very block being attached.
    if (handle == nullptr || handle == handle_) return;
    Free();
    handle_ = handle;
    flags_ = flags == nullptr ? 0 : *flags;
}

uint64_t GlobalHandleSize(HGLOBAL handle) {
    return handle == nullptr ? 0 : GlobalSize(handle);
}

void* GlobalLockHandle(HGLOBAL handle) {
    return GlobalLock(handle);
}

void GlobalUnlockHandle(HGLOBAL handle) {
    GlobalUnlock(handle);
}

HGLOBAL WStringToHGlobal(std::u16string_view text, bool evenWhenEmpty) {
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is the native layout");
    if (text.empty() && !evenWhenEmpty) return nullptr;
    if (text.size() > (SIZE_MAX / 2) - 1) ThrowBadAlloc();
    const uint64_t bytes = (text.size() + 1) * sizeof(char16_t);
    GlobalMemory mem;
    // GHND zero-fills, so the terminator is already there: "ab" takes 6 bytes and copies 4.
    auto* p = static_cast<uint8_t*>(mem.AllocateLocked(GHND, bytes));
    if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    HGLOBAL h = mem.Handle();
    // Without this the destructor would free h on return; it still unlocks it.
    mem.MarkNotOwned();
    return h;
}

}  // namespace mw
