// A handle table of our own. A fixed handle is the address of its bytes; a
// movable handle is the address of its table entry, so its bytes can move on
// reallocation while the handle stays.
#include "platform/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/last_error.h"
#include "platform/win_types.h"

namespace {

struct GlobalBlock {
    unsigned char* data = nullptr;
    size_t size = 0;
    size_t reserved = 0;  // bytes of ReserveGlobalBytes behind data, 0 for others
    unsigned locks = 0;
    bool movable = false;
};

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<void*, GlobalBlock*> blocks;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // lives until exit, never destroyed
    return *table;
}

// Allocates at least one byte so that a fixed handle of size 0 is still a
// unique, valid address; zero-filled unless the caller writes every byte
// itself (zero = false), which spares a large block the fill.
unsigned char* AllocateBytes(size_t n, bool zero = true) {
    const size_t bytes = n == 0 ? 1 : n;
    return static_cast<unsigned char*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
}

// The last large block of ReserveGlobalBytes that was freed, kept for the
// next reservation it can serve: a document imported after the last one was
// freed writes into pages already mapped instead of faulting fresh ones in.
struct SpareBytes {
    static constexpr size_t kSmallest = size_t(1) << 20;
    static constexpr size_t kLargest = size_t(256) << 20;
    std::mutex mutex;
    unsigned char* data = nullptr;
    size_t bytes = 0;
};

SpareBytes& Spare() {
    static SpareBytes* spare = new SpareBytes;  // lives until exit, never destroyed
    return *spare;
}

GlobalBlock* FindLocked(HandleTable& t, HGLOBAL mem) {
    auto it = t.blocks.find(mem);
    return it == t.blocks.end() ? nullptr : it->second;
}

}  // namespace

namespace mw::platform {

bool IsGlobalHandle(HGLOBAL mem) {
    if (mem == nullptr) return false;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return FindLocked(t, mem) != nullptr;
}

size_t LiveGlobalHandleCount() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.blocks.size();
}

unsigned char* ReserveGlobalBytes(size_t& bytes) {
    SpareBytes& spare = Spare();
    unsigned char* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(spare.mutex);
        if (spare.data != nullptr && spare.bytes >= bytes) {
            // A much larger spare stays for a larger request: its mapped
            // pages would go with the handle of a small document.
            if (spare.bytes / 2 > bytes + SpareBytes::kSmallest) return AllocateBytes(bytes, false);
            bytes = spare.bytes;
            return std::exchange(spare.data, nullptr);
        }
        // A spare too small for this request is not kept besides it.
        old = std::exchange(spare.data, nullptr);
    }
    std::free(old);
    return AllocateBytes(bytes, false);
}

unsigned char* ResizeGlobalBytes(unsigned char* data, size_t bytes) {
    return static_cast<unsigned char*>(std::realloc(data, bytes == 0 ? 1 : bytes));
}

void FreeGlobalBytes(unsigned char* data, size_t reserved) {
    if (reserved >= SpareBytes::kSmallest && reserved <= SpareBytes::kLargest) {
        SpareBytes& spare = Spare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        std::swap(spare.data, data);
        spare.bytes = reserved;
    }
    std::free(data);
}

HGLOBAL AdoptGlobalBytes(unsigned char* data, size_t bytes, size_t reserved) {
    if (data == nullptr) return nullptr;
    auto* block = new (std::nothrow) GlobalBlock;
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->movable = true;
    block->size = bytes;
    block->reserved = reserved;
    block->data = data;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.blocks.emplace(static_cast<HGLOBAL>(block), block);
    return block;
}

}  // namespace mw::platform

using mw::platform::SetLastError;

extern "C" {

MWDOCX_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    auto* block = new (std::nothrow) GlobalBlock;
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->movable = (flags & GMEM_MOVEABLE) != 0;
    block->size = bytes;
    // A movable block of size 0 has no bytes (it cannot be locked).
    if (!block->movable || bytes != 0) {
        block->data = AllocateBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (block->data == nullptr) {
            delete block;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    HGLOBAL handle = block->movable ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(block->data);
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.blocks.emplace(handle, block);
    return handle;
}

MWDOCX_API HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    GlobalBlock* block = FindLocked(t, mem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool mayMove = (flags & GMEM_MOVEABLE) != 0;
    if (!block->movable && !mayMove && bytes > block->size) {
        // A fixed block grows only in place, which we cannot promise.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (block->movable && block->locks > 0 && !mayMove && bytes > block->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    unsigned char* data = nullptr;
    if (!block->movable || bytes != 0) {
        data = AllocateBytes(bytes);
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (block->data != nullptr) std::memcpy(data, block->data, bytes < block->size ? bytes : block->size);
    }
    std::free(block->data);
    block->data = data;
    block->size = bytes;
    block->reserved = 0;
    if (block->movable) return mem;
    t.blocks.erase(mem);
    t.blocks.emplace(static_cast<HGLOBAL>(data), block);
    return data;
}

MWDOCX_API void* GlobalLock(HGLOBAL mem) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    GlobalBlock* block = FindLocked(t, mem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!block->movable) return block->data;
    if (block->data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);  // discarded (zero-size) block
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

MWDOCX_API BOOL GlobalUnlock(HGLOBAL mem) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    GlobalBlock* block = FindLocked(t, mem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!block->movable) return 0;
    if (block->locks == 0) {
        SetLastError(mw::platform::ERROR_NOT_LOCKED);
        return 0;
    }
    --block->locks;
    if (block->locks == 0) {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    return 1;
}

MWDOCX_API size_t GlobalSize(HGLOBAL mem) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    GlobalBlock* block = FindLocked(t, mem);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}

MWDOCX_API HGLOBAL GlobalFree(HGLOBAL mem) {
    if (mem == nullptr) return nullptr;
    GlobalBlock* block = nullptr;
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.blocks.find(mem);
        if (it == t.blocks.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        block = it->second;
        t.blocks.erase(it);
    }
    mw::platform::FreeGlobalBytes(block->data, block->reserved);
    delete block;
    return nullptr;
}

}  // extern "C"
