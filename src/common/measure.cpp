#include "common/measure.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "common/value_format.h"
#include "common/value_parse.h"

namespace mw {
namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
// Largest magnitude of a negative i32.
constexpr int64_t kI32NegativeMagnitude = int64_t{1} << 31;
// 2^64 as a double: converted values must stay below it.
constexpr double kTwoTo64 = 18446744073709551616.0;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

struct UnitFactor {
    std::u16string_view name;
    uint64_t emu;
};

// ST_UniversalMeasure units, sorted.
constexpr UnitFactor kUniversalUnits[] = {
    {u"cm", 360000}, {u"in", 914400}, {u"mm", 36000},
    {u"pc", 152400}, {u"pi", 152400}, {u"pt", 12700},
};

// VML units, sorted; the position is the VmlUnit code.
constexpr std::u16string_view kVmlUnits[] = {u"%",  u"cm", u"em", u"ex", u"in",
                                             u"mm", u"pc", u"pt", u"px"};

bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t* out) {
    if (b != 0 && a > kU64Max / b) return false;
    *out = a * b;
    return true;
}

// Twips of an EMU magnitude, rounded: (emu + 317) / 635 without overflow.
uint64_t TwipsOfEmu(uint64_t emu) {
    return emu / kEmuPerTwip + (emu % kEmuPerTwip + 317) / kEmuPerTwip;
}

// Stores a signed value of magnitude `m` when it fits i32.
bool StoreSigned32(bool negative, uint64_t m, int32_t* out) {
    if (negative ? m > static_cast<uint64_t>(kI32NegativeMagnitude)
                 : m > static_cast<uint64_t>(kI32Max))
        return false;
    *out = negative ? static_cast<int32_t>(-static_cast<int64_t>(m)) : static_cast<int32_t>(m);
    return true;
}

// An optional "-" followed by a universal measure without default factor:
// sign and EMU magnitude.
bool ParseSignedUniversalMeasure(const std::u16string& text, bool* negative, uint64_t* emu) {
    const bool neg = !text.empty() && text[0] == u'-';
    if (!ParseUniversalMeasure(text.c_str() + (neg ? 1 : 0), emu, 0)) return false;
    *negative = neg;
    return true;
}

// A signed universal measure in EMU fitting i32 (ParseCoordinate32 and its kin).
bool ParseCoordinateForm(const std::u16string& text, int32_t* emu) {
    int32_t v = 0;
    if (ParseInt32(text, &v)) {
        *emu = v;
        return true;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    return ParseSignedUniversalMeasure(text, &negative, &magnitude) &&
           StoreSigned32(negative, magnitude, emu);
}

// An integer that must fit i32 (instead of keeping its low 32 bits).
enum class IntegerForm { kNone, kFits, kOverflow };
IntegerForm ParseInt64Within32(const std::u16string& text, int32_t* out) {
    int64_t v = 0;
    if (!ParseInt64(text, &v)) return IntegerForm::kNone;
    if (v < std::numeric_limits<int32_t>::min() || v > kI32Max) return IntegerForm::kOverflow;
    *out = static_cast<int32_t>(v);
    return IntegerForm::kFits;
}

// Unsigned decimal digits (optional "+") that must fit u32.
IntegerForm ParseUnsignedWithin32(const std::u16string& text, uint32_t* out) {
    uint32_t wrapped = 0;
    if (!ParseUnsignedDecimal(text, &wrapped)) return IntegerForm::kNone;
    uint32_t v = 0;
    if (!ParseUInt32(text, &v)) return IntegerForm::kOverflow;
    *out = v;
    return IntegerForm::kFits;
}

// The percent form: [-]digits[.digits]% (anything behind "%" ignored), in
// thousandths of a percent.
bool ParsePercentForm(const std::u16string& text, int32_t* value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) ++i;
    if (i >= text.size() || !IsDigit(text[i])) return false;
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
        if (i >= text.size() || !IsDigit(text[i])) return false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (fraction < 0x0CCCCCCC) {
                fraction = fraction * 10 + (text[i] - u'0');
                divisor *= 10;
            }
        }
    }
    if (i >= text.size() || text[i] != u'%') return false;
    const uint64_t magnitude =
        integer * 1000 + static_cast<uint64_t>(MulDiv64(fraction, 1000, divisor));
    return StoreSigned32(negative, magnitude, value);
}

bool InRange(int32_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}

template <typename Check>
bool ParsePercentWithin(const std::u16string& text, int32_t* value, bool percentOnly,
                        Check inRange) {
    int32_t v = 0;
    if (!ParseSignedPercentage(text, &v, percentOnly) || !inRange(v)) return false;
    *value = v;
    return true;
}

}  // namespace

bool ParseUniversalMeasure(const char16_t* text, uint64_t* emu, uint32_t defaultFactor) {
    if (text == nullptr || *text == 0 || *text == u'-') return false;
    const char16_t* p = text;
    if (*p == u'+') ++p;
    uint64_t integer = 0;
    bool integerDigits = false;
    for (; IsDigit(*p); ++p) {
        const uint64_t d = *p - u'0';
        if (integer > (kU64Max - d) / 10) return false;
        integer = integer * 10 + d;
        integerDigits = true;
    }
    if (*p == 0) {
        if (!integerDigits || defaultFactor == 0) return false;
        return CheckedMultiply(integer, defaultFactor, emu);
    }
    uint32_t fraction = 0;
    uint32_t divisor = 1;
    if (*p == u'.') {
        ++p;
        if (!IsDigit(*p)) return false;
        for (; IsDigit(*p); ++p) {
            const uint32_t d = *p - u'0';
            if (divisor > std::numeric_limits<uint32_t>::max() / 10) return false;
            fraction = fraction * 10 + d;
            divisor *= 10;
        }
    } else if (!integerDigits) {
        return false;
    }
    const double value = static_cast<double>(integer) + static_cast<double>(fraction) / divisor;
    auto store = [&](double v) {
        if (!(v < kTwoTo64)) return false;
        *emu = static_cast<uint64_t>(v);
        return true;
    };
    if (p[0] != 0 && p[1] != 0) {
        const std::u16string_view unit(p, 2);
        const UnitFactor* row = std::find_if(std::begin(kUniversalUnits), std::end(kUniversalUnits),
                                             [&](const UnitFactor& u) { return u.name == unit; });
        if (row == std::end(kUniversalUnits)) return false;
        if (fraction == 0) return CheckedMultiply(integer, row->emu, emu);
        return store(value * static_cast<double>(row->emu) + 0.5);
    }
    if (defaultFactor == 0) return false;
    if (fraction == 0) return CheckedMultiply(integer, defaultFactor, emu);
    return store(value * defaultFactor);
}

bool ParseSignedMeasureTwips(const std::u16string& text, int32_t* twips, uint32_t defaultFactor) {
    const bool negative = !text.empty() && text[0] == u'-';
    uint64_t emu = 0;
    if (!ParseUniversalMeasure(text.c_str() + (negative ? 1 : 0), &emu, defaultFactor))
        return false;
    return StoreSigned32(negative, TwipsOfEmu(emu), twips);
}

bool ParseTwipsMeasure(const std::u16string& text, uint32_t* twips) {
    switch (ParseUnsignedWithin32(text, twips)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    uint64_t emu = 0;
    if (!ParseUniversalMeasure(text.c_str(), &emu, kEmuPerTwip)) return false;
    const uint64_t t = TwipsOfEmu(emu);
    if (t > std::numeric_limits<uint32_t>::max()) return false;
    *twips = static_cast<uint32_t>(t);
    return true;
}

bool ParseSignedTwipsMeasure(const std::u16string& text, int32_t* twips) {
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

bool ParseHalfPointMeasure(const std::u16string& text, uint32_t* halfPoints) {
    switch (ParseUnsignedWithin32(text, halfPoints)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    uint64_t emu = 0;
    if (!ParseUniversalMeasure(text.c_str(), &emu, 0)) return false;
    const uint64_t t = TwipsOfEmu(emu);
    if (t > std::numeric_limits<uint32_t>::max()) return false;
    *halfPoints = static_cast<uint32_t>(t / 10);
    return true;
}

bool ParseSignedHalfPoints(const std::u16string& text, int32_t* halfPoints) {
    switch (ParseInt64Within32(text, halfPoints)) {
        case IntegerForm::kFits:
            return true;
        case IntegerForm::kOverflow:
            return false;
        case IntegerForm::kNone:
            break;
    }
    int32_t twips = 0;
    if (!ParseSignedMeasureTwips(text, &twips, 0)) return false;
    *halfPoints = twips / 10;
    return true;
}

bool ParseCoordinate32(const std::u16string& text, int32_t* emu) {
    return ParseCoordinateForm(text, emu);
}

bool ParseNonNegativeCoordinate32(const std::u16string& text, int32_t* emu) {
    int32_t v = 0;
    if (!ParseCoordinateForm(text, &v) || v < 0) return false;
    *emu = v;
    return true;
}

bool ParseLineWidth(const std::u16string& text, int32_t* emu) {
    int32_t v = 0;
    if (!ParseCoordinateForm(text, &v) || !InRange(v, 0, kMaxLineWidth)) return false;
    *emu = v;
    return true;
}

bool ParseEmuOrMeasure(const std::u16string& text, int64_t* emu) {
    int64_t v = 0;
    if (ParseInt64(text, &v) && v >= kMinCoordinate && v <= kMaxCoordinate) {
        *emu = v;
        return true;
    }
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseSignedUniversalMeasure(text, &negative, &magnitude) ||
        magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    *emu = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ParseEmuValue(const std::u16string& text, uint64_t* emu) {
    int64_t v = 0;
    if (!ParseInt64(text, &v) || v < 0 || v > kMaxCoordinate) return false;
    *emu = static_cast<uint64_t>(v);
    return true;
}

bool ParseAngle(const std::u16string& text, int32_t* angle) {
    int32_t v = 0;
    if (!ParseInt32(text, &v) || !InRange(v, 0, kMaxFixedAngle)) return false;
    *angle = v;
    return true;
}

int32_t ParseLengthWithUnit(const std::u16string& text, uint32_t dpi, uint32_t percentBase,
                            uint32_t defaultUnit) {
    if (text.empty()) return 0;
    const size_t n = text.size();
    size_t i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        ++i;
    }
    uint64_t integer = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        const uint64_t d = text[i] - u'0';
        if (integer > (kU64Max - d) / 10) return 0;
        integer = integer * 10 + d;
    }
    bool point = false;
    uint64_t fraction = 0;
    double fractionScale = 1;
    if (i < n && text[i] == u'.') {
        point = true;
        ++i;
        for (; i < n && IsDigit(text[i]); ++i) {
            if (fractionScale < 1e18) {  // further digits are below a double's precision
                fraction = fraction * 10 + (text[i] - u'0');
                fractionScale *= 10;
            }
        }
    }
    if (!point && integer == 0) return 0;

    bool exponent = false;
    bool exponentNegative = false;
    uint32_t exponentDigits = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        // An "e" not followed by a digit (or a sign and a digit) starts the unit.
        size_t j = i + 1;
        const bool sign = j < n && (text[j] == u'+' || text[j] == u'-');
        if (sign) ++j;
        if (j < n && IsDigit(text[j])) {
            exponent = true;
            exponentNegative = sign && text[i + 1] == u'-';
            for (; j < n && IsDigit(text[j]); ++j)
                exponentDigits = std::min<uint32_t>(exponentDigits * 10 + (text[j] - u'0'), 9999);
            i = j;
        }
    }

    uint32_t unit = defaultUnit;
    if (i < n) {
        if (defaultUnit != kVmlPlainNumber) {
            const std::u16string_view rest(text.data() + i, n - i);
            const auto* it = std::lower_bound(std::begin(kVmlUnits), std::end(kVmlUnits), rest);
            if (it == std::end(kVmlUnits) || *it != rest) return 0;
            unit = static_cast<uint32_t>(it - std::begin(kVmlUnits));
        }
    }

    uint64_t magnitude = 0;
    if (!point && !exponent) {
        using Wide = unsigned __int128;
        const Wide v = integer;
        Wide r = 0;
        switch (unit) {
            case kVmlPercent:
            case kVmlEm:
            case kVmlEx:
                r = (Wide{percentBase} * v + 50) / 100;
                break;
            case kVmlCm:
                r = (v * 144000 + 127) / 254;
                break;
            case kVmlIn:
                r = v * 1440;
                break;
            case kVmlMm:
                r = (v * 14400 + 127) / 254;
                break;
            case kVmlPc:
                r = v * 240;
                break;
            case kVmlPt:
                r = v * 20;
                break;
            case kVmlPx:
                if (dpi == 0) return 0;
                r = (dpi / 2 + v * 1440) / dpi;
                break;
            case kVmlPlainNumber:
                r = v;
                break;
            case kVmlEmu:
                r = (v + 317) / 635;
                break;
            default:
                return 0;
        }
        if (r > static_cast<Wide>(kI32NegativeMagnitude)) return 0;
        magnitude = static_cast<uint64_t>(r);
    } else {
        double v = static_cast<double>(integer) + static_cast<double>(fraction) / fractionScale;
        if (exponent) {
            const double factor = std::pow(10.0, exponentDigits);
            v = exponentNegative ? v / factor : v * factor;
        }
        double r = 0;
        switch (unit) {
            case kVmlPercent:
            case kVmlEm:
            case kVmlEx:
                r = percentBase * v / 100 + 0.5;
                break;
            case kVmlCm:
                r = v * 144000 / 254 + 0.5;
                break;
            case kVmlIn:
                r = v * 1440;
                break;
            case kVmlMm:
                r = v * 14400 / 254 + 0.5;
                break;
            case kVmlPc:
                r = v * 240;
                break;
            case kVmlPt:
                r = v * 20;
                break;
            case kVmlPx:
                if (dpi == 0) return 0;
                r = v * 1440 / dpi + 0.5;
                break;
            case kVmlPlainNumber:
                r = v + 0.5;
                break;
            case kVmlEmu:
                r = v / 635 + 0.5;
                break;
            default:
                return 0;
        }
        if (!(r < static_cast<double>(kI32NegativeMagnitude) + 1)) return 0;
        magnitude = static_cast<uint64_t>(r);
    }
    int32_t result = 0;
    if (!StoreSigned32(negative, magnitude, &result)) return 0;
    return result;
}

bool ParseVmlFraction(const std::u16string& text, uint32_t* fixed) {
    constexpr uint32_t kOne = 65536;
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i >= text.size()) return false;
    uint64_t value = 0;
    if (text[i] != u'.') {
        if (!IsDigit(text[i])) return false;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            value = std::min<uint64_t>(value * 10 + (text[i] - u'0'), uint64_t{kOne} + 1);
        if (i < text.size() && text[i] == u'f') {
            *fixed = static_cast<uint32_t>(std::min<uint64_t>(value, kOne));
            return true;
        }
        if (value != 0) {
            *fixed = kOne;
            return true;
        }
        if (i >= text.size() || text[i] != u'.') {
            *fixed = 0;
            return true;
        }
    }
    ++i;  // the "."
    if (i >= text.size() || !IsDigit(text[i])) return false;
    int64_t digits = 0;
    int64_t divisor = 1;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (divisor < 1000000000) {  // further digits do not change a 16.16 value
            digits = digits * 10 + (text[i] - u'0');
            divisor *= 10;
        }
    }
    *fixed = static_cast<uint32_t>(MulDiv64(kOne, digits, divisor));
    return true;
}

bool ParseSignedPercentage(const std::u16string& text, int32_t* value, bool percentOnly) {
    int32_t v = 0;
    if (!percentOnly && ParseInt32(text, &v)) {
        *value = v;
        return true;
    }
    return ParsePercentForm(text, value);
}

bool ParseBoundedSignedPercentage(const std::u16string& text, int32_t* value, bool percentOnly) {
    return ParsePercentWithin(text, value, percentOnly,
                              [](int32_t v) { return InRange(v, -100000, 100000); });
}

bool ParsePositivePercentage(const std::u16string& text, int32_t* value, bool percentOnly) {
    return ParsePercentWithin(text, value, percentOnly,
                              [](int32_t v) { return InRange(v, 0, 100000); });
}

bool ParseNonNegativePercentage(const std::u16string& text, int32_t* value, bool percentOnly) {
    return ParsePercentWithin(text, value, percentOnly, [](int32_t v) { return v >= 0; });
}

bool ParseBoundedPercent(const std::u16string& text, int32_t* percent) {
    int32_t v = 0;
    if (!ParseInt32(text, &v)) return false;
    *percent = v < 1 ? 100 : std::min(v, 600);
    return true;
}

bool ParseNumberOrPercent(const std::u16string& text, int32_t* value, uint32_t* kind) {
    int32_t v = 0;
    switch (ParseInt64Within32(text, &v)) {
        case IntegerForm::kFits:
            *value = v;
            *kind = kValueNumber;
            return true;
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

bool ParseWidthValue(const std::u16string& text, int32_t* value, uint32_t* kind) {
    if (ParseNumberOrPercent(text, value, kind)) return true;
    int32_t twips = 0;
    if (!ParseSignedMeasureTwips(text, &twips, kEmuPerTwip)) return false;
    *value = twips;
    *kind = kValueTwips;
    return true;
}

bool MapStrictNamespace(const std::u16string& uri, std::u16string& out) {
    static constexpr std::u16string_view kStrictRoot = u"http://purl.oclc.org/ooxml/";
    static constexpr std::u16string_view kTransitionalRoot = u"http://schemas.openxmlformats.org/";
    struct Pair {
        std::u16string_view strict;
        std::u16string_view transitional;
    };
    // Paths under the two roots, sorted by the Strict path.
    static constexpr Pair kPairs[] = {
        {u"drawingml/chart", u"drawingml/2006/chart"},
        {u"drawingml/chartDrawing", u"drawingml/2006/chartDrawing"},
        {u"drawingml/diagram", u"drawingml/2006/diagram"},
        {u"drawingml/lockedCanvas", u"drawingml/2006/lockedCanvas"},
        {u"drawingml/main", u"drawingml/2006/main"},
        {u"drawingml/picture", u"drawingml/2006/picture"},
        {u"drawingml/spreadsheetDrawing", u"drawingml/2006/spreadsheetDrawing"},
        {u"drawingml/wordprocessingDrawing", u"drawingml/2006/wordprocessingDrawing"},
        {u"officeDocument/bibliography", u"officeDocument/2006/bibliography"},
        {u"officeDocument/characteristics", u"officeDocument/2006/characteristics"},
        {u"officeDocument/customProperties", u"officeDocument/2006/custom-properties"},
        {u"officeDocument/customXml", u"officeDocument/2006/customXml"},
        {u"officeDocument/customXmlDataProps", u"officeDocument/2006/customXmlDataProps"},
        {u"officeDocument/docPropsVTypes", u"officeDocument/2006/docPropsVTypes"},
        {u"officeDocument/extendedProperties", u"officeDocument/2006/extended-properties"},
        {u"officeDocument/math", u"officeDocument/2006/math"},
        {u"officeDocument/relationships", u"officeDocument/2006/relationships"},
        {u"officeDocument/sharedTypes", u"officeDocument/2006/sharedTypes"},
        {u"presentationml/main", u"presentationml/2006/main"},
        {u"schemaLibrary/main", u"schemaLibrary/2006/main"},
        {u"spreadsheetml/main", u"spreadsheetml/2006/main"},
        {u"wordprocessingml/main", u"wordprocessingml/2006/main"},
    };
    static_assert(std::size(kPairs) == 22);
    const std::u16string_view u(uri);
    if (u.substr(0, kStrictRoot.size()) != kStrictRoot) return false;
    const std::u16string_view path = u.substr(kStrictRoot.size());
    const Pair* it =
        std::lower_bound(std::begin(kPairs), std::end(kPairs), path,
                         [](const Pair& p, std::u16string_view k) { return p.strict < k; });
    if (it == std::end(kPairs) || it->strict != path) return false;
    out.assign(kTransitionalRoot);
    out.append(it->transitional);
    return true;
}

uint32_t TabLeaderToXml(uint8_t hostLeader) {
    switch (hostLeader) {
        case 1:
            return kLeaderDot;
        case 2:
            return kLeaderMiddleDot;
        case 3:
            return kLeaderHyphen;
        case 4:
            return kLeaderUnderscore;
        default:
            return kLeaderNone;
    }
}

uint8_t TabLeaderFromXml(uint32_t index) {
    switch (index) {
        case kLeaderDot:
            return 1;
        case kLeaderHeavy:
            return 4;
        case kLeaderHyphen:
            return 3;
        case kLeaderMiddleDot:
            return 2;
        case kLeaderUnderscore:
            return 4;
        default:
            return 0;
    }
}

bool IsLineBorderStyleName(std::u16string_view name) {
    // Sorted.
    static constexpr std::u16string_view kLineStyles[] = {
        u"dashDotStroked",
        u"dashSmallGap",
        u"dashed",
        u"dotDash",
        u"dotDotDash",
        u"dotted",
        u"double",
        u"doubleWave",
        u"inset",
        u"outset",
        u"single",
        u"thick",
        u"thickThinLargeGap",
        u"thickThinMediumGap",
        u"thickThinSmallGap",
        u"thinThickLargeGap",
        u"thinThickMediumGap",
        u"thinThickSmallGap",
        u"thinThickThinLargeGap",
        u"thinThickThinMediumGap",
        u"thinThickThinSmallGap",
        u"threeDEmboss",
        u"threeDEngrave",
        u"triple",
        u"wave",
    };
    return std::binary_search(std::begin(kLineStyles), std::end(kLineStyles), name);
}

}  // namespace mw
