/*
 * Allocates and frees zero-filled memory and keeps single blocks under one owner. MemAlloc calls
 * HeapAllocate and turns its null into a BadAllocation, so callers choose between a throwing and a
 * non-throwing path. HeapBlock builds on both, and its size_ is the byte count of data_, 0 when
 * data_ is null.
 */
#include "common/memory.h"

#include <strings.h>
#include <cstring>
#include <utility>

#include "common/module_state.h"
#include "platform/heap.h"

namespace mw {

void ThrowBadAlloc() {
    throw BadAllocation();
}

void* HeapAllocate(uint64_t size, uint32_t heapFlags) noexcept {
    if (!EnsureModuleHeap()) return nullptr;
    return platform::HeapAlloc(ModuleHeap(), heapFlags, size);
}

void* MemAlloc(uint64_t size) {
    void* p = HeapAllocate(size, platform::HEAP_ZERO_MEMORY);
    if (p == nullptr) ThrowBadAlloc();
    return p;
}

// The module heap is the process heap, which outlives every block, so a block
// is returned to it even after the module state was cleared at detach.
void MemFree(void* p) noexcept {
    if (p == nullptr) return;
    platform::HeapFree(platform::GetProcessHeap(), 0, p);
}

void SecureZero(void* p, uint64_t n) noexcept {
    if (p == nullptr || n == 0) return;
    explicit_bzero(p, static_cast<size_t>(n));
}

HeapBlock::HeapBlock(HeapBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
    // Without this test a self-move would free the block and then go on holding the freed pointer.
    if (this != &other) {
        MemFree(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

uint8_t* HeapBlock::Reset(uint64_t n, const void* src) {
    if (n == 0) {
        MemFree(data_);
        data_ = nullptr;
        size_ = 0;
        return nullptr;
    }
    // The new block is allocated and filled before the old one is freed, so a throw leaves the old
    // block intact and src may point into it.
    auto* fresh = static_cast<uint8_t*>(MemAlloc(n));
    if (src != nullptr) std::memcpy(fresh, src, static_cast<size_t>(n));
    MemFree(data_);
    data_ = fresh;
    size_ = n;
    return data_;
}

uint8_t* HeapBlock::Allocate(uint64_t n) noexcept {
    // Unlike Reset, the old block goes first, so its content is lost even when the allocation
    // fails.
    MemFree(data_);
    data_ = nullptr;
    size_ = 0;
    if (n == 0) return nullptr;
    data_ = static_cast<uint8_t*>(HeapAllocate(n, platform::HEAP_ZERO_MEMORY));
    if (data_ != nullptr) size_ = n;
    return data_;
}

}  // namespace mw
