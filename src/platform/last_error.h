// The calling thread's last error code (GetLastError / SetLastError).
#pragma once

#include <cstdint>

namespace mw::platform {

uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace mw::platform
