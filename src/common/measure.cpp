// Universal measures and the values built on them: twips, half-points, EMU
// coordinates, line widths and angles.
#include "common/measure.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "common/measure_integers.h"
#include "common/value_parse.h"

namespace mw {
namespace {

using namespace measure_detail;

// 2^64 as a double: converted values must stay below it.
constexpr double kTwoTo64 = 18446744073709551616.0;

// A unit and its length in EMU. Whole-number factors let a measure without a fraction be converted
// exactly in integers.
struct UnitFactor {
    std::u16string_view name;
    uint64_t emu;
};

// ST_UniversalMeasure units, sorted.
constexpr UnitFactor kUniversalUnits[] = {
    {u"cm", 360000}, {u"in", 914400}, {u"mm", 36000},
    {u"pc", 152400}, {u"pi", 152400}, {u"pt", 12700},
};

// Dividing first detects overflow before it happens; the test for b of 0 avoids a division by
// zero.
bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t* out) {
    if (b != 0 && a > kU64Max / b) return false;
    *out = a * b;
    return true;
}

// Twips of an EMU magnitude, rounded: (emu + 317) / 635 without overflow.
uint64_t TwipsOfEmu(uint64_t emu) {
    // Adding 317 to the remainder alone cannot wrap, even near 2^64. A remainder of 317 gives 634
    // / 635 = 0 and one of 318 gives 1; 12700 EMU give exactly 20 twips.
    return emu / kEmuPerTwip + (emu % kEmuPerTwip + 317) / kEmuPerTwip;
}

// An optional "-" followed by a universal measure without default factor:
// sign and EMU magnitude.
bool ParseSignedUniversalMeasure(std::u16string_view text, bool* negative, uint64_t* emu) {
    // Only one minus is removed here. The unsigned parser refuses a leading minus, so "--1pt"
    // fails.
    const bool neg = !text.empty() && text[0] == u'-';
    if (!ParseUniversalMeasure(text.substr(neg ? 1 : 0), emu, 0)) return false;
    *negative = neg;
    return true;
}

// A signed universal measure in EMU fitting i32 (ParseCoordinate32 and its kin).
bool ParseCoordinateForm(std::u16string_view text, int32_t* emu) {
    int32_t v = 0;
    // A bare integer is taken as EMU already. Anything else must carry a unit, so "1in" gives
    // 914400 while a bare number too large for i32 fails both ways.
    if (ParseInt32(text, &v)) {
        *emu = v;
        return true;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    return ParseSignedUniversalMeasure(text, &negative, &magnitude) &&
           StoreSigned32(negative, magnitude, emu);
}

// Unsigned decimal digits (optional "+") that must fit u32.
IntegerForm ParseUnsignedWithin32(std::u16string_view text, uint32_t* out) {
    uint32_t wrapped = 0;
    // The first parse only checks the shape; its value is dropped. This separates text that is no
    // integer, which callers may retry as a measure, from an integer that is too large, which they
    // refuse.
    if (!ParseUnsignedDecimal(text, &wrapped)) return IntegerForm::kNone;
    uint32_t v = 0;
    if (!ParseUInt32(text, &v)) return IntegerForm::kOverflow;
    *out = v;
    return IntegerForm::kFits;
}

}  // namespace

// Scans sign, integer digits, fraction and unit in that order, then converts in integers when the
// fraction is zero and in double otherwise. A defaultFactor of 0 makes the unit mandatory.
// Negative text is refused; the signed callers strip the minus and apply it to the result
// themselves.
bool ParseUniversalMeasure(std::u16string_view text, uint64_t* emu, uint32_t defaultFactor) {
    // The text ends at its end or at a zero unit, whichever comes first.
    const size_t n = text.size();
    auto at = [&](size_t i) -> char16_t { return i < n ? text[i] : char16_t(0); };
    size_t i = 0;
    if (at(0) == 0 || at(0) == u'-') return false;
    if (at(i) == u'+') ++i;
    uint64_t integer = 0;
    bool integerDigits = false;
    for (; IsDigit(at(i)); ++i) {
        const uint64_t d = at(i) - u'0';
        // Tested before the multiplication, so integer * 10 + d cannot wrap.
        if (integer > (kU64Max - d) / 10) return false;
        integer = integer * 10 + d;
        integerDigits = true;
    }
    if (at(i) == 0) {
        // Reached at the end of the text without a unit: a lone "+" has no digits and fails.
        if (!integerDigits || defaultFactor == 0) return false;
        return CheckedMultiply(integer, defaultFactor, emu);
    }
    uint32_t fraction = 0;
    uint32_t divisor = 1;
    if (at(i) == u'.') {
        ++i;
        if (!IsDigit(at(i))) return false;
        for (; IsDigit(at(i)); ++i) {
            const uint32_t d = at(i) - u'0';
            // The divisor can reach 10^9 but not 10^10, so nine fraction digits are accepted and a
            // tenth fails the whole text. The fraction therefore stays within u32 as well.
            if (divisor > std::numeric_limits<uint32_t>::max() / 10) return false;
            fraction = fraction * 10 + d;
            divisor *= 10;
        }
    } else if (!integerDigits) {
        return false;
    }
    const double value = static_cast<double>(integer) + static_cast<double>(fraction) / divisor;
    auto store = [&](double v) {
        // Converting a double of 2^64 or more to uint64_t is undefined, so the limit is checked
        // first. The negated form also refuses NaN.
        if (!(v < kTwoTo64)) return false;
        *emu = static_cast<uint64_t>(v);
        return true;
    };
    if (at(i) != 0 && at(i + 1) != 0) {
        const std::u16string_view unit = text.substr(i, 2);
        const UnitFactor* row = std::find_if(std::begin(kUniversalUnits), std::end(kUniversalUnits),
                                             [&](const UnitFactor& u) { return u.name == unit; });
        if (row == std::end(kUniversalUnits)) return false;
        // A double is exact only up to 2^53, so whole values, "1.0in" included, stay in integers.
        if (fraction == 0) return CheckedMultiply(integer, row->emu, emu);
        // Adding 0.5 before the truncating store rounds to the nearest EMU: "1.5pt" gives 19050.5,
        // stored as 19050.
        return store(value * static_cast<double>(row->emu) + 0.5);
    }
    if (defaultFactor == 0) return false;
    if (fraction == 0) return CheckedMultiply(integer, defaultFactor, emu);
    // Truncates instead of rounding: 1.5 with a factor of 635 gives 952.5, stored as 952, which
    // TwipsOfEmu then turns into 1.
    return store(value * defaultFactor);
}

bool ParseUniversalMeasure(const char16_t* text, uint64_t* emu, uint32_t defaultFactor) {
    return text != nullptr && ParseUniversalMeasure(std::u16string_view(text), emu, defaultFactor);
}

bool ParseSignedMeasureTwips(std::u16string_view text, int32_t* twips, uint32_t defaultFactor) {
    const bool negative = !text.empty() && text[0] == u'-';
    uint64_t emu = 0;
    if (!ParseUniversalMeasure(text.substr(negative ? 1 : 0), &emu, defaultFactor))
        return false;
    // Rounding is done on the magnitude, so a negative measure mirrors the positive one.
    return StoreSigned32(negative, TwipsOfEmu(emu), twips);
}

bool ParseTwipsMeasure(std::u16string_view text, uint32_t* twips) {
    switch (ParseUnsignedWithin32(text, twips)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    uint64_t emu = 0;
    // The default factor makes a number with a fraction but no unit count as twips, while "1pt"
    // gives 12700 EMU and so 20 twips.
    if (!ParseUniversalMeasure(text, &emu, kEmuPerTwip)) return false;
    const uint64_t t = TwipsOfEmu(emu);
    if (t > std::numeric_limits<uint32_t>::max()) return false;
    *twips = static_cast<uint32_t>(t);
    return true;
}

bool ParseSignedTwipsMeasure(std::u16string_view text, int32_t* twips) {
    // Integers are stored directly as twips; only text of another form goes on to the measure
    // parser.
    switch (ParseInt64Within32(text, twips)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    return ParseSignedMeasureTwips(text, twips, kEmuPerTwip);
}

bool ParseHalfPointMeasure(std::u16string_view text, uint32_t* halfPoints) {
    switch (ParseUnsignedWithin32(text, halfPoints)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    uint64_t emu = 0;
    // Unlike the twips parsers, this passes no default factor, so a fraction without a unit is
    // refused.
    if (!ParseUniversalMeasure(text, &emu, 0)) return false;
    // A half-point is 10 twips, and the division drops the rest: "10.5pt" is 133350 EMU, 210 twips
    // and 21 half-points, while 26 twips give 2.
    const uint64_t t = TwipsOfEmu(emu);
    if (t > std::numeric_limits<uint32_t>::max()) return false;
    *halfPoints = static_cast<uint32_t>(t / 10);
    return true;
}

bool ParseSignedHalfPoints(std::u16string_view text, int32_t* halfPoints) {
    switch (ParseInt64Within32(text, halfPoints)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    int32_t twips = 0;
    // Goes through whole twips; the division by 10 then truncates toward zero, so -15 twips become
    // -1.
    if (!ParseSignedMeasureTwips(text, &twips, 0)) return false;
    *halfPoints = twips / 10;
    return true;
}

bool ParseCoordinate32(std::u16string_view text, int32_t* emu) {
    return ParseCoordinateForm(text, emu);
}

bool ParseNonNegativeCoordinate32(std::u16string_view text, int32_t* emu) {
    int32_t v = 0;
    // Parsing into a local leaves *emu untouched when the value turns out negative.
    if (!ParseCoordinateForm(text, &v) || v < 0) return false;
    *emu = v;
    return true;
}

bool ParseLineWidth(std::u16string_view text, int32_t* emu) {
    int32_t v = 0;
    if (!ParseCoordinateForm(text, &v) || !InRange(v, 0, kMaxLineWidth)) return false;
    *emu = v;
    return true;
}

bool ParseEmuOrMeasure(std::u16string_view text, int64_t* emu) {
    int64_t v = 0;
    // An integer outside the coordinate range falls through, but without a unit it fails there
    // too.
    if (ParseInt64(text, &v) && v >= kMinCoordinate && v <= kMaxCoordinate) {
        *emu = v;
        return true;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    // Bounding the magnitude by the i64 maximum keeps both the cast and the negation from
    // overflowing.
    if (!ParseSignedUniversalMeasure(text, &negative, &magnitude) ||
        magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    *emu = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ParseEmuValue(std::u16string_view text, uint64_t* emu) {
    int64_t v = 0;
    // Accepts a plain integer only; text with a unit has no second attempt here.
    if (!ParseInt64(text, &v) || v < 0 || v > kMaxCoordinate) return false;
    *emu = static_cast<uint64_t>(v);
    return true;
}

bool ParseAngle(std::u16string_view text, int32_t* angle) {
    int32_t v = 0;
    if (!ParseInt32(text, &v) || !InRange(v, 0, kMaxFixedAngle)) return false;
    *angle = v;
    return true;
}

}  // namespace mw
