/*
 * Converts attribute text to integers, bit masks and truth values. The range-checked integer
 * parsers share one path: ParseIntegral takes the limits from the output type, ParseSignedInRange
 * applies sign and limits, and ParseSignedMagnitude reads the digits. On/off texts are found in a
 * sorted table whose position selects the value, while xsd:boolean texts go through
 * XsdBooleanValue, where -1 means no match. Parsers with an output parameter write it only after
 * accepting the text, so a caller may preset a default.
 */
#include "common/value_parse.h"

#include <array>
#include <limits>

#include "common/sorted_lookup.h"
#include "common/wide_string.h"

namespace mw {

namespace {

// Sign and magnitude of a whole-string decimal: optional sign, at least one
// digit, nothing else; the magnitude accumulates in 64 bits and must not
// exceed 2^63 - 1.
bool ParseSignedMagnitude(std::u16string_view text, bool* negative, uint64_t* magnitude) {
    size_t i = 0;
    bool minus = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        minus = text[i] == u'-';
        ++i;
    }
    // Refuses both an empty text and a lone sign.
    if (i == text.size()) return false;
    uint64_t value = 0;
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - u'0');
        // Rearranged from value * 10 + digit > kLimit so that the test itself cannot overflow.
        // With value 922337203685477580 the digit 7 passes, because (kLimit - 7) / 10 is that same
        // number, and the digit 8 fails.
        if (value > (kLimit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *negative = minus;
    *magnitude = value;
    return true;
}

// The signed value of a whole-string decimal within [min, max].
bool ParseSignedInRange(std::u16string_view text, int64_t min, int64_t max, int64_t* out) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseSignedMagnitude(text, &negative, &magnitude)) return false;
    // The magnitude is at most 2^63 - 1, so neither the cast nor the negation can overflow.
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max) return false;
    *out = value;
    return true;
}

// The limits travel as int64_t, which holds those of every type used below; a uint64_t would not
// work, as its maximum does not fit. For unsigned types the minimum is 0, so "-0" passes and "-1"
// fails the range test.
template <typename T>
bool ParseIntegral(std::u16string_view text, T* out) {
    int64_t value = 0;
    const int64_t min =
        std::numeric_limits<T>::is_signed ? static_cast<int64_t>(std::numeric_limits<T>::min()) : 0;
    if (!ParseSignedInRange(text, min, static_cast<int64_t>(std::numeric_limits<T>::max()),
                            &value)) {
        return false;
    }
    *out = static_cast<T>(value);
    return true;
}

// Value of a hexadecimal digit, or -1.
int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The ST_OnOff values in sorted order, and the truth of each.
constexpr std::array<const char16_t*, 6> kOnOffTable = {u"0",   u"1",  u"false",
                                                        u"off", u"on", u"true"};
// Runs parallel to kOnOffTable: entry i is the truth of text i. A change to the table's order must
// be repeated here and in kOnOffOff and kOnOffOn, which are positions in it.
constexpr std::array<bool, 6> kOnOffValues = {false, true, false, false, true, true};
// The lookup needs the table in order, so a misplaced entry stops the build instead of making
// texts unfindable.
static_assert(IsStrictlySorted(kOnOffTable.data(), kOnOffTable.size(), StringKey()));
constexpr int32_t kOnOffOff = 3;
constexpr int32_t kOnOffOn = 4;

int32_t FindOnOff(std::u16string_view text) {
    return FindInSortedTableN(text.data(), text.size(), kOnOffTable.data(),
                              static_cast<int32_t>(kOnOffTable.size()), false);
}

// xsd:boolean: 0 false, 1 true, -1 none.
int XsdBooleanValue(std::u16string_view text) {
    if (text == u"0" || text == u"false") return 0;
    if (text == u"1" || text == u"true") return 1;
    return -1;
}

}  // namespace

bool ParseInt8(std::u16string_view text, int8_t* out) {
    return ParseIntegral(text, out);
}

bool ParseUInt8(std::u16string_view text, uint8_t* out) {
    return ParseIntegral(text, out);
}

bool ParseInt32(std::u16string_view text, int32_t* out) {
    return ParseIntegral(text, out);
}

bool ParseUInt32(std::u16string_view text, uint32_t* out) {
    return ParseIntegral(text, out);
}

bool ParseInt64(std::u16string_view text, int64_t* out) {
    return ParseIntegral(text, out);
}

bool ParseUnsignedDecimal(std::u16string_view text, uint32_t* out) {
    size_t i = 0;
    if (i < text.size() && text[i] == u'+') ++i;
    if (i == text.size()) return false;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9') return false;
        // Unsigned arithmetic wraps, so "4294967297" gives 1.
        value = value * 10u + static_cast<uint32_t>(c - u'0');
    }
    *out = value;
    return true;
}

int32_t ParseLeadingInt32(std::u16string_view text, bool clamp) {
    // The text ends at its end or at a zero unit, which no rule below takes.
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    uint64_t value = 0;
    // Before each step value is at most 2^32 - 1, so the 64-bit sum is exact and the test behind
    // it sees the true number. Without any digit the loop does not run and the result is 0.
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            if (!clamp) return -1;
            return negative ? std::numeric_limits<int32_t>::min()
                            : std::numeric_limits<int32_t>::max();
        }
    }
    constexpr uint64_t kSignBit = 0x80000000u;
    if (!negative) {
        if (clamp && value >= kSignBit) return std::numeric_limits<int32_t>::max();
        // Without clamp the bits are kept as they are: "2147483648" gives -2147483648 and
        // "4294967295" gives -1.
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    if (clamp && value >= kSignBit) return std::numeric_limits<int32_t>::min();
    // Negated as unsigned, so that large magnitudes wrap instead of overflowing: without clamp
    // "-4294967295" gives 1.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
}

int32_t ParseLeadingInt32(const char16_t* text, bool clamp) {
    // Null is tested first because a view must not be built from a null pointer. The explicit view
    // selects the other overload; passing text itself would call this one again.
    return text == nullptr ? 0 : ParseLeadingInt32(std::u16string_view(text), clamp);
}

bool ParseHexDigits(std::u16string_view text, uint32_t* out, uint32_t n) {
    // Each digit takes four bits, so a ninth would push the first out of the result.
    if (n == 0 || n > 8) return false;
    // With n = 6, "0" gives 0 but "00" is refused.
    if (text.size() < n) {
        if (text != u"0") return false;
        *out = 0;
        return true;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    *out = value;
    return true;
}

bool ParseDoubledHexDigits(std::u16string_view text, uint32_t* out, uint32_t n) {
    if (n == 0 || n > 4 || text.size() < n) return false;
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) return false;
        // Multiplying by 17 repeats the digit in both halves of the byte: 0xA * 17 = 170 = 0xAA.
        // Four such bytes fill the result, hence the limit of 4 on n.
        value = (value << 8) | static_cast<uint32_t>(digit * 17);
    }
    *out = value;
    return true;
}

bool ParseBinaryMask(std::u16string_view text, uint32_t* out, uint32_t n) {
    if (n == 0 || n > 32 || text.size() < n) return false;
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (text[i] != u'0' && text[i] != u'1') return false;
        // "101" with n = 3 builds 1, then 2, then 5.
        value = (value << 1) | static_cast<uint32_t>(text[i] - u'0');
    }
    *out = value;
    return true;
}

bool ParseOnOff(std::u16string_view text, bool* out) {
    const int32_t index = FindOnOff(text);
    if (index < 0) return false;
    *out = kOnOffValues[static_cast<size_t>(index)];
    return true;
}

bool NormaliseOnOff(std::u16string& text) {
    const int32_t index = FindOnOff(text);
    if (index < 0) return false;
    // Only these two texts need rewriting. The other four are already xsd:boolean texts, so after
    // success the string is one that XsdBooleanValue accepts.
    if (index == kOnOffOff) text = u"false";
    if (index == kOnOffOn) text = u"true";
    return true;
}

bool IsXsdBoolean(std::u16string_view text) {
    return XsdBooleanValue(text) >= 0;
}

bool ParseXsdBoolean(std::u16string_view text, bool* out) {
    const int value = XsdBooleanValue(text);
    if (value < 0) return false;
    *out = value != 0;
    return true;
}

bool ParseXsdBoolean(std::u16string_view text, uint8_t* out) {
    const int value = XsdBooleanValue(text);
    if (value < 0) return false;
    *out = static_cast<uint8_t>(value);
    return true;
}

bool ParseXsdBooleanOr(std::u16string_view text, bool fallback) {
    const int value = XsdBooleanValue(text);
    // The fallback serves only unmatched texts: "false" gives false even when fallback is true.
    return value < 0 ? fallback : value != 0;
}

}  // namespace mw
