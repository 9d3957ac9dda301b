// Cryptographically strong random bytes for salts.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace mw {

// Fills `n` bytes of `buffer` from a verify-only PROV_RSA_FULL context.
// Returns S_OK, else the last error as an HRESULT (S_FALSE when it is 0).
// REQUIRES: buffer holds n bytes (may be null when n is 0).
HRESULT GenerateRandomBytes(uint8_t* buffer, uint32_t n);

}  // namespace mw
