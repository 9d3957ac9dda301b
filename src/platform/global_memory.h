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

}  // namespace mw::platform
