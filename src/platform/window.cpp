/*
 * Forwards window calls to the host's callback table, passing the table's own context each time,
 * and answers 0 or false where the window or callback is null. GetWindowDpi builds on this, taking
 * a zero resolution as the sign to use the screen's value.
 */
#include "platform/window.h"

#include <algorithm>

#include "platform/memory_query.h"
#include "platform/system_values.h"

namespace mw {

uint64_t GetWindowDpi(HWND window) {
    uint32_t x = 0;
    uint32_t y = 0;
    if (window != nullptr) x = y = platform::GetDpiForWindow(window);
    // The minimum applies to the screen value only: a window reporting 72 keeps 72, while a screen
    // value of 72 becomes 96.
    if (x == 0) {
        constexpr uint32_t kMinimumDpi = 96;
        x = y = std::max(platform::SystemValues().dpi, kMinimumDpi);
    }
    return (static_cast<uint64_t>(y) << 32) | x;
}

}  // namespace mw

namespace mw::platform {

bool IsWindow(HWND window) {
    // The null test comes first, so the memory query sees only non-null pointers.
    return window != nullptr && !IsBadReadRange(window, sizeof(MW_HOST_WINDOW));
}

intptr_t SendMessage(HWND window, UINT message, uintptr_t wParam, intptr_t lParam) {
    if (window == nullptr || window->sendMessage == nullptr) return 0;
    return window->sendMessage(window->context, message, wParam, lParam);
}

bool GetWindowRect(HWND window, MW_RECT* rect) {
    if (window == nullptr || window->getWindowRect == nullptr) return false;
    // The callback works on a copy, so whatever it writes before failing never reaches the caller.
    MW_RECT r = *rect;
    if (!window->getWindowRect(window->context, &r)) return false;
    *rect = r;
    return true;
}

bool GetClientRect(HWND window, MW_RECT* rect) {
    if (window == nullptr || window->getClientRect == nullptr) return false;
    MW_RECT r = *rect;
    if (!window->getClientRect(window->context, &r)) return false;
    *rect = r;
    return true;
}

bool SetWindowPos(HWND window, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT flags) {
    if (window == nullptr || window->setWindowPos == nullptr) return false;
    return window->setWindowPos(window->context, x, y, cx, cy, flags) != 0;
}

UINT GetDpiForWindow(HWND window) {
    if (window == nullptr || window->getDpi == nullptr) return 0;
    return window->getDpi(window->context);
}

}  // namespace mw::platform
