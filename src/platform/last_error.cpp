/*
 * Keeps one error code per thread, 0 until that thread sets one.
 */
#include "platform/last_error.h"

namespace mw::platform {

namespace {
thread_local uint32_t tLastError = 0;
}

uint32_t GetLastError() { return tLastError; }
void SetLastError(uint32_t code) { tLastError = code; }

}  // namespace mw::platform
