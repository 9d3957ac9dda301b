/*
 * Serves blocks from the C allocator behind a heap handle that is only compared, and reports
 * failure as null or 0 with the thread's last error set.
 */
#include "platform/heap.h"

#include <cstdlib>

#include "platform/last_error.h"

namespace mw::platform {
namespace {

// The process heap is a tag: blocks come from the C allocator.
int processHeapTag;

}  // namespace

HEAP GetProcessHeap() noexcept {
    return &processHeapTag;
}

void* HeapAlloc(HEAP heap, uint32_t flags, uint64_t bytes) noexcept {
    if (heap != GetProcessHeap() || bytes > kMaxHeapRequest) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure, so a request for 0 takes one
    // byte.
    const size_t n = bytes == 0 ? 1 : static_cast<size_t>(bytes);
    void* p = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(n, 1) : std::malloc(n);
    if (p == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

BOOL HeapFree(HEAP heap, uint32_t, void* p) noexcept {
    if (heap != GetProcessHeap()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::free(p);
    return 1;
}

}  // namespace mw::platform
