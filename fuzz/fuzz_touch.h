// Helpers shared by the fuzz targets: reading every byte of a range that the
// code under test handed out, so that the address sanitizer sees a pointer or
// size that reaches past the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mwfuzz {

// Reads `n` bytes at `p` (nothing for a null pointer) and keeps the sum where
// the optimiser cannot drop the reads.
inline void Touch(const void* p, uint64_t n) {
    if (p == nullptr) return;
    const auto* b = static_cast<const uint8_t*>(p);
    uint8_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    asm volatile("" : : "r"(sum));
}

}  // namespace mwfuzz
