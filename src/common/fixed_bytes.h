// Equality of fixed-size byte blocks (records compared whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mw {

// True when the N bytes at a and b are equal. Compared sixteen bytes at a
// time where the target has SSE2 (eight bytes otherwise), the last block
// overlapping the one before, without stopping at the first difference:
// records differ at no foreseeable place, and a compare that ends early
// mispredicts where it ends.
template <size_t N>
inline bool SameFixedBytes(const uint8_t* a, const uint8_t* b) {
    static_assert(N >= 8);
#if defined(__SSE2__)
    if constexpr (N >= 16) {
        auto load = [](const uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        __m128i diff = _mm_setzero_si128();
        for (size_t i = 0; i + 16 <= N; i += 16) {
            diff = _mm_or_si128(diff, _mm_xor_si128(load(a + i), load(b + i)));
        }
        if constexpr (N % 16 != 0) {
            diff = _mm_or_si128(diff, _mm_xor_si128(load(a + N - 16), load(b + N - 16)));
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    uint64_t diff = 0;
    for (size_t i = 0; i + 8 <= N; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        diff |= x ^ y;
    }
    if constexpr (N % 8 != 0) {
        uint64_t x, y;
        std::memcpy(&x, a + N - 8, 8);
        std::memcpy(&y, b + N - 8, 8);
        diff |= x ^ y;
    }
    return diff == 0;
}

}  // namespace mw
