// Percentages in thousandths of a percent, and the values that are a number
// or a percentage (or a measure in twips).
#include "common/measure.h"

#include <algorithm>

#include "common/measure_integers.h"
#include "common/value_format.h"
#include "common/value_parse.h"

namespace mw {
namespace {

using namespace measure_detail;

// The percent form: [-]digits[.digits]% (anything behind "%" ignored), in
// thousandths of a percent.
bool ParsePercentForm(std::u16string_view text, int32_t* value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) ++i;
    if (i >= text.size() || !IsDigit(text[i])) return false;
    // 2147483 whole percent is the most whose thousandths stay within 2^31. Testing after each
    // digit refuses 2147484 at once and keeps a long run of digits from wrapping the 64-bit value.
    constexpr uint64_t kMaxInteger = (uint64_t{1} << 31) / 1000;
    uint64_t integer = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        integer = integer * 10 + (text[i] - u'0');
        if (integer > kMaxInteger) return false;
    }
    int64_t fraction = 0;
    int64_t divisor = 1;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        // A point needs a digit behind it, so "5.%" fails.
        if (i >= text.size() || !IsDigit(text[i])) return false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            // Digits are taken until the fraction reaches 214748364, which keeps it below 2^31;
            // later ones are passed over without scaling the divisor, so the ratio still holds.
            if (fraction < 0x0CCCCCCC) {
                fraction = fraction * 10 + (text[i] - u'0');
                divisor *= 10;
            }
        }
    }
    if (i >= text.size() || text[i] != u'%') return false;
    // For "12.5%" the integer part gives 12000 and 5 * 1000 / 10 gives 500, so the magnitude is
    // 12500.
    const uint64_t magnitude =
        integer * 1000 + static_cast<uint64_t>(MulDiv64(fraction, 1000, divisor));
    return StoreSigned32(negative, magnitude, value);
}

template <typename Check>
bool ParsePercentWithin(std::u16string_view text, int32_t* value, bool percentOnly,
                        Check inRange) {
    // The result goes through a local, so one that is out of range leaves the caller's *value as
    // it was.
    int32_t v = 0;
    if (!ParseSignedPercentage(text, &v, percentOnly) || !inRange(v)) return false;
    *value = v;
    return true;
}

}  // namespace

bool ParseSignedPercentage(std::u16string_view text, int32_t* value, bool percentOnly) {
    int32_t v = 0;
    // A plain integer is stored unscaled, so "50000" means the same as "50%"; with percentOnly set
    // it fails for want of the percent sign.
    if (!percentOnly && ParseInt32(text, &v)) {
        *value = v;
        return true;
    }
    return ParsePercentForm(text, value);
}

bool ParseBoundedSignedPercentage(std::u16string_view text, int32_t* value, bool percentOnly) {
    return ParsePercentWithin(text, value, percentOnly,
                              [](int32_t v) { return InRange(v, -100000, 100000); });
}

bool ParsePositivePercentage(std::u16string_view text, int32_t* value, bool percentOnly) {
    return ParsePercentWithin(text, value, percentOnly,
                              [](int32_t v) { return InRange(v, 0, 100000); });
}

bool ParseNonNegativePercentage(std::u16string_view text, int32_t* value, bool percentOnly) {
    return ParsePercentWithin(text, value, percentOnly, [](int32_t v) { return v >= 0; });
}

// Numbers out of range are adjusted, not refused: 0 or -5 becomes 100 and 750 becomes 600. Only
// text that ParseInt32 rejects fails.
bool ParseBoundedPercent(std::u16string_view text, int32_t* percent) {
    int32_t v = 0;
    if (!ParseInt32(text, &v)) return false;
    *percent = v < 1 ? 100 : std::min(v, 600);
    return true;
}

bool ParseNumberOrPercent(std::u16string_view text, int32_t* value, uint32_t* kind) {
    int32_t v = 0;
    switch (ParseInt64Within32(text, &v)) {
        case IntegerForm::kFits:
            *value = v;
            *kind = kValueNumber;
            return true;
        // An integer that is too large ends the parse here instead of being tried as a percentage.
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    if (!ParsePercentForm(text, &v)) return false;
    *value = v;
    *kind = kValuePercent;
    return true;
}

bool ParseWidthValue(std::u16string_view text, int32_t* value, uint32_t* kind) {
    if (ParseNumberOrPercent(text, value, kind)) return true;
    // Text refused above, an overflowing integer included, is still tried as a measure.
    int32_t twips = 0;
    if (!ParseSignedMeasureTwips(text, &twips, kEmuPerTwip)) return false;
    *value = twips;
    *kind = kValueTwips;
    return true;
}

}  // namespace mw
