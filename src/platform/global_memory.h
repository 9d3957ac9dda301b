// Global memory handles with Win32 semantics. The functions themselves are
// part of the public C ABI (mwdocx/mwdocx.h); this header adds what only the
// library needs.
#pragma once

#include <cstddef>

#include "mwdocx/mwdocx.h"

namespace mw::platform {

constexpr uint32_t ERROR_NOT_LOCKED = 158;

// True when `mem` is a live handle made by GlobalAlloc/GlobalReAlloc.
bool IsGlobalHandle(HGLOBAL mem);

// Number of live global memory handles; tests use it to find leaks.
size_t LiveGlobalHandleCount();

// Bytes a handle can later take over (AdoptGlobalBytes): reserved unzeroed
// (at least `bytes` of them; `bytes` becomes their number), resized keeping
// their content (null, the bytes unchanged, on failure) and freed with the
// number reserved (0 when they were resized); null on failure. Pages of a
// large reservation are only mapped as they are written, and the last large
// reservation freed is kept for the next one it can serve, so that a
// document imported after the last was freed finds its pages mapped.
unsigned char* ReserveGlobalBytes(size_t& bytes);
unsigned char* ResizeGlobalBytes(unsigned char* data, size_t bytes);
void FreeGlobalBytes(unsigned char* data, size_t reserved);
// A new movable handle of `bytes` bytes at `data` (from ReserveGlobalBytes,
// `reserved` of them, or ResizeGlobalBytes, reserved 0), which it owns from
// then on; null (data still the caller's) when it cannot be made.
HGLOBAL AdoptGlobalBytes(unsigned char* data, size_t bytes, size_t reserved);

}  // namespace mw::platform
