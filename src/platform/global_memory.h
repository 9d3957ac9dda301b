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

// Bytes a handle can later take over (AdoptGlobalBytes): reserved unzeroed,
// resized keeping their content (null, the bytes unchanged, on failure) and
// freed; null on failure. Pages of a large reservation are only mapped as
// they are written.
unsigned char* ReserveGlobalBytes(size_t bytes);
unsigned char* ResizeGlobalBytes(unsigned char* data, size_t bytes);
void FreeGlobalBytes(unsigned char* data);
// A new movable handle over `bytes` bytes at `data` (from ReserveGlobalBytes
// or ResizeGlobalBytes), which it owns from then on; null (data still the
// caller's) when it cannot be made.
HGLOBAL AdoptGlobalBytes(unsigned char* data, size_t bytes);

}  // namespace mw::platform
