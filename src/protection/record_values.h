// Value parsers the protection record uses, with the contracts of the
// common value parsers: whole-string, strict, output unchanged on failure.
#pragma once

#include <cstdint>
#include <string>

namespace mw::record_values {

// Optional sign, then decimal digits to the end; -2^31 .. 2^31-1.
inline bool ParseInt32(const std::u16string& text, int32_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        value = value * 10 + (text[i] - u'0');
        if (value > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Optional "+", then decimal digits to the end, taken modulo 2^32.
inline bool ParseUnsignedDecimal(const std::u16string& text, uint32_t* out) {
    size_t i = 0;
    if (i < text.size() && text[i] == u'+') ++i;
    if (i == text.size()) return false;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
    }
    *out = value;
    return true;
}

// The first n characters as hexadecimal digits; a shorter text only as "0".
inline bool ParseHexDigits(const std::u16string& text, uint32_t* out, uint32_t n) {
    if (n == 0) return false;
    if (text.size() < n) {
        if (text != u"0") return false;
        *out = 0;
        return true;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        uint32_t d;
        if (c >= u'0' && c <= u'9') {
            d = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            d = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            d = c - u'A' + 10;
        } else {
            return false;
        }
        value = (value << 4) | d;
    }
    *out = value;
    return true;
}

// "0", "false", "off" and "1", "on", "true" (exact).
inline bool ParseOnOff(const std::u16string& text, bool* out) {
    if (text == u"0" || text == u"false" || text == u"off") {
        *out = false;
        return true;
    }
    if (text == u"1" || text == u"on" || text == u"true") {
        *out = true;
        return true;
    }
    return false;
}

}  // namespace mw::record_values
