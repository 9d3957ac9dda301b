// The program's heap: zero-filled allocation from the module heap, its
// release, secure wiping, an allocator for standard containers, and a uniquely
// owned heap block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace mw {

// The allocation-failure exception; what() is "bad allocation".
class BadAllocation : public std::bad_alloc {
  public:
    const char* what() const noexcept override { return "bad allocation"; }
};

// Throws BadAllocation. Never returns.
[[noreturn]] void ThrowBadAlloc();

// Allocates from the module heap (setting it up on demand) with the given
// heap flags; null on any failure. Never throws.
void* HeapAllocate(uint64_t size, uint32_t heapFlags) noexcept;

// Allocates `size` zero-filled bytes; throws BadAllocation on failure.
void* MemAlloc(uint64_t size);

// Frees a block of MemAlloc or HeapAllocate; null does nothing.
void MemFree(void* p) noexcept;

// Zeroes n bytes in a way the compiler does not remove. Null with n = 0 is fine.
void SecureZero(void* p, uint64_t n) noexcept;

// A standard allocator over MemAlloc/MemFree: every element starts zero-filled.
template <typename T>
struct HeapAllocator {
    using value_type = T;
    HeapAllocator() = default;
    template <typename U>
    HeapAllocator(const HeapAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) ThrowBadAlloc();
        return static_cast<T*>(MemAlloc(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { MemFree(p); }
    template <typename U>
    bool operator==(const HeapAllocator<U>&) const noexcept {
        return true;
    }
};

// A uniquely owned, zero-filled heap block with its size. Move-only.
class HeapBlock {
  public:
    HeapBlock() = default;
    ~HeapBlock() { MemFree(data_); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    HeapBlock(HeapBlock&& other) noexcept;
    HeapBlock& operator=(HeapBlock&& other) noexcept;

    // Replaces the block by a new zero-filled block of n bytes holding a copy
    // of n bytes at src (when src is not null); n = 0 frees it and returns
    // null. Throws BadAllocation (the old block is then kept).
    // REQUIRES: src is null or points at n readable bytes.
    uint8_t* Reset(uint64_t n, const void* src);

    // Replaces the block by a new zero-filled block of n bytes; null (and an
    // empty block) when the allocation fails or n is 0. Never throws.
    uint8_t* Allocate(uint64_t n) noexcept;

    uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }

  private:
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace mw
