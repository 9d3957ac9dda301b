// The host window as the filter sees it: the callback table of the public
// header (HWND is a pointer to it) behind the Win32 call names, and the
// window resolution.
#pragma once

#include <cstdint>

#include "mwdocx/mwdocx.h"

namespace mw {

// Horizontal DPI in the low and vertical DPI in the high 32 bits. A window
// whose getDpi callback gives a positive value uses it for both; otherwise
// the screen's resolution (the system values), each raised to at least 96.
uint64_t GetWindowDpi(HWND window);

}  // namespace mw

namespace mw::platform {

// Callbacks of a null window or left null in the table answer 0 (FALSE).

// IsWindow: a window is a readable callback table.
bool IsWindow(HWND window);

// SendMessage: the host's answer to `message`.
intptr_t SendMessage(HWND window, UINT message, uintptr_t wParam, intptr_t lParam);

// GetWindowRect and GetClientRect: false when the window does not answer;
// `rect` is then left unchanged. REQUIRES: rect is not null.
bool GetWindowRect(HWND window, MW_RECT* rect);
bool GetClientRect(HWND window, MW_RECT* rect);

// SetWindowPos with position, size and SWP_* flags.
bool SetWindowPos(HWND window, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT flags);

// GetDpiForWindow: the window's own resolution, 0 when it has none.
UINT GetDpiForWindow(HWND window);

}  // namespace mw::platform
