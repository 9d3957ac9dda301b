// Integer helpers shared by the parsers of measures, VML lengths and
// percentages (measure.cpp, vml_length.cpp, percentage.cpp): range checks
// that refuse a value instead of wrapping it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "common/value_parse.h"

namespace mw::measure_detail {

inline constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
inline constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
// Largest magnitude of a negative i32.
inline constexpr int64_t kI32NegativeMagnitude = int64_t{1} << 31;

inline bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Stores a signed value of magnitude `m` when it fits i32.
inline bool StoreSigned32(bool negative, uint64_t m, int32_t* out) {
    if (negative ? m > static_cast<uint64_t>(kI32NegativeMagnitude)
                 : m > static_cast<uint64_t>(kI32Max))
        return false;
    *out = negative ? static_cast<int32_t>(-static_cast<int64_t>(m)) : static_cast<int32_t>(m);
    return true;
}

// An integer that must fit i32 (instead of keeping its low 32 bits).
enum class IntegerForm { kNone, kFits, kOverflow };
inline IntegerForm ParseInt64Within32(std::u16string_view text, int32_t* out) {
    int64_t v = 0;
    if (!ParseInt64(text, &v)) return IntegerForm::kNone;
    if (v < std::numeric_limits<int32_t>::min() || v > kI32Max) return IntegerForm::kOverflow;
    *out = static_cast<int32_t>(v);
    return IntegerForm::kFits;
}

inline bool InRange(int32_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}

}  // namespace mw::measure_detail
