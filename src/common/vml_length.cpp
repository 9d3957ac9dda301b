// VML and CSS lengths with their units, and VML fractions.
#include "common/measure.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/measure_integers.h"
#include "common/value_format.h"

namespace mw {
namespace {

using namespace measure_detail;

// VML units, sorted; the position is the VmlUnit code.
constexpr std::u16string_view kVmlUnits[] = {u"%",  u"cm", u"em", u"ex", u"in",
                                             u"mm", u"pc", u"pt", u"px"};

}  // namespace

// Reads sign, digits, fraction, exponent and unit in that order, then scales by one of two paths:
// exact integer arithmetic for a whole number, double arithmetic once a point or an exponent
// appears. Lengths come out in twentieths of a point (1440 per inch), percentages, em and ex
// relative to percentBase, and plain numbers unscaled. Every refusal returns 0, so a caller cannot
// tell a bad text from a zero length.
int32_t ParseLengthWithUnit(std::u16string_view text, uint32_t dpi, uint32_t percentBase,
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
        // Tested before multiplying, so a number that is too long ends in 0 instead of wrapping.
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
            // After 18 digits the loop only steps over the rest, so that the unit behind them is
            // still found and fraction cannot overflow.
            if (fractionScale < 1e18) {  // further digits are below a double's precision
                fraction = fraction * 10 + (text[i] - u'0');
                fractionScale *= 10;
            }
        }
    }
    // Zero is zero in any unit, so the unit is not even checked; a text without digits ends here
    // too. A point must go on, because ".5in" also has an integer part of 0.
    if (!point && integer == 0) return 0;

    bool exponent = false;
    bool exponentNegative = false;
    uint32_t exponentDigits = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        // An "e" not followed by a digit (or a sign and a digit) starts the unit.
        size_t j = i + 1;
        const bool sign = j < n && (text[j] == u'+' || text[j] == u'-');
        if (sign) ++j;
        // The scan runs ahead on j, and i moves only when a digit is found: "2em" keeps its "e"
        // for the unit lookup, while "2e1in" means 20 inches.
        if (j < n && IsDigit(text[j])) {
            exponent = true;
            exponentNegative = sign && text[i + 1] == u'-';
            // The cap keeps long digit runs from overflowing; a power of ten is infinite as a
            // double long before 9999.
            for (; j < n && IsDigit(text[j]); ++j)
                exponentDigits = std::min<uint32_t>(exponentDigits * 10 + (text[j] - u'0'), 9999);
            i = j;
        }
    }

    uint32_t unit = defaultUnit;
    if (i < n) {
        // With kVmlPlainNumber as the default, anything behind the number is ignored. Otherwise
        // the rest must equal a table entry exactly, so "3PT" gives 0.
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
        // The largest products, a 64-bit value times 144000 or times percentBase, fit well within
        // 128 bits.
        const Wide v = integer;
        Wide r = 0;
        switch (unit) {
            case kVmlPercent:
            case kVmlEm:
            case kVmlEx:
                // Adding half the divisor rounds to nearest, as in the divisions below: 50% of
                // 1001 is (50050 + 50) / 100 = 501.
                r = (Wide{percentBase} * v + 50) / 100;
                break;
            case kVmlCm:
                // 144000 / 254 is 1440 / 2.54 kept in whole numbers; 1 cm gives 144127 / 254 =
                // 567.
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
                // One pixel at 96 dpi gives (48 + 1440) / 96 = 15.
                r = (dpi / 2 + v * 1440) / dpi;
                break;
            case kVmlPlainNumber:
                r = v;
                break;
            case kVmlEmu:
                // An inch has 914400 EMU, thus 635 for each twentieth of a point.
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
                // No half is added for inches, picas and points, so the cast at the end cuts the
                // rest off: "1.23pt" is 24.6 and gives 24.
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
        // The negated comparison also refuses NaN, which "0.0e9999in" produces as zero times
        // infinity. The check must precede the cast, which is undefined for values out of range.
        if (!(r < static_cast<double>(kI32NegativeMagnitude) + 1)) return 0;
        magnitude = static_cast<uint64_t>(r);
    }
    int32_t result = 0;
    if (!StoreSigned32(negative, magnitude, &result)) return 0;
    return result;
}

// Gives a 16.16 value in which 65536 is one. Digits followed by "f" already count 65536ths, so
// "32768f" and "0.5" both give 32768. Any other nonzero integer part gives one, whatever follows
// it; only a zero or absent integer part leads on to the decimals.
bool ParseVmlFraction(std::u16string_view text, uint32_t* fixed) {
    constexpr uint32_t kOne = 65536;
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i >= text.size()) return false;
    uint64_t value = 0;
    if (text[i] != u'.') {
        if (!IsDigit(text[i])) return false;
        // The cap of kOne + 1 prevents overflow on long digit runs and still counts as above one.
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
    // A point needs a digit behind it, so "." and "0." are refused.
    if (i >= text.size() || !IsDigit(text[i])) return false;
    int64_t digits = 0;
    int64_t divisor = 1;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // With at most nine decimals, kOne * digits stays far below 2^63 and MulDiv64 divides
        // exactly: 0.5 is 65536 * 5 / 10 = 32768. A run of nines rounds up to 65536.
        if (divisor < 1000000000) {  // further digits do not change a 16.16 value
            digits = digits * 10 + (text[i] - u'0');
            divisor *= 10;
        }
    }
    *fixed = static_cast<uint32_t>(MulDiv64(kOne, digits, divisor));
    return true;
}

}  // namespace mw
