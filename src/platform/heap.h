// The process heap: a Win32-like heap interface over the C allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace mw::platform {

constexpr uint32_t HEAP_ZERO_MEMORY = 0x00000008u;

// Requests above this size fail (null) without reaching the allocator.
constexpr uint64_t kMaxHeapRequest = uint64_t{1} << 40;

// The process heap; never null and never destroyed.
HEAP GetProcessHeap() noexcept;

// Allocates `bytes` (at least one byte is reserved for 0) from `heap`, zeroed
// with HEAP_ZERO_MEMORY. Null when the heap is not the process heap or the
// allocation fails.
void* HeapAlloc(HEAP heap, uint32_t flags, uint64_t bytes) noexcept;

// Frees a block of HeapAlloc. TRUE on success (also for null).
BOOL HeapFree(HEAP heap, uint32_t flags, void* p) noexcept;

}  // namespace mw::platform
