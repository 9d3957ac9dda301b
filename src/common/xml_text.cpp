/*
 * Converts UTF-16 text between the form the host holds and the form XML can carry, in two separate
 * layers: references behind an ampersand, and seven-unit escapes for characters XML cannot hold.
 * The functions that rewrite a whole string build a second string and swap it in at the end, so
 * they read unchanged input and never scan their own replacements again. The reference decoder
 * instead appends to the caller's string and returns how far to advance. No state is kept between
 * calls.
 */
#include "common/xml_text.h"

#include <iterator>
#include <string_view>

namespace mw {

namespace {

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Needs a digit the caller has already checked: anything else falls through to the upper-case line
// and gives a meaningless number. For 'b' the result is 1 + 10 = 11.
uint32_t HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c - u'A' + 10;
}

// Length of an escape "_xHHHH_".
constexpr size_t kEscapeLength = 7;

// True when s holds an escape "_xHHHH_" at position i.
bool IsEscapeAt(const std::u16string& s, size_t i) {
    // Comes first so that s[i + 6] and the digits below stay inside the string.
    if (i + kEscapeLength > s.size()) return false;
    if (s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
    for (size_t k = 2; k < 6; ++k) {
        if (!IsHexDigit(s[i + k])) return false;
    }
    return true;
}

void AppendEscape(std::u16string& out, char16_t c) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u"_x";
    // Takes the digits from the highest four bits down, with leading zeros: 0x000B becomes
    // "_x000b_".
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    out += u'_';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The five entity names (sorted) and the characters they stand for.
constexpr std::u16string_view kEntityNames[] = {u"amp", u"apos", u"gt", u"lt", u"quot"};
constexpr char16_t kEntityChars[] = {u'&', u'\'', u'>', u'<', u'"'};

// Appends a code point as one unit or a surrogate pair.
// REQUIRES: IsValidXmlChar(c).
void AppendCodePoint(std::u16string& out, uint32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // U+1F600 less 0x10000 is 0xF600; its upper bits give 0x3D, so the pair is 0xD83D 0xDE00.
        // The low half needs no subtraction, because 0x10000 leaves the lowest ten bits alone.
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

uint64_t DecodeXmlEntity(const char16_t* text, uint64_t n, std::u16string& out) {
    if (n == 0 || text == nullptr) {
        out += u'&';
        return 0;
    }
    const std::u16string_view s(text, static_cast<size_t>(n));
    if (s[0] != u'#') {
        // The first entity name that begins the text matches.
        for (size_t i = 0; i < std::size(kEntityNames); ++i) {
            // No name is the start of another, so at most one can match. "lt;x" appends '<' and
            // consumes 3 units, "ltx" consumes 2.
            if (s.substr(0, kEntityNames[i].size()) == kEntityNames[i]) {
                out += kEntityChars[i];
                uint64_t used = kEntityNames[i].size();
                if (used < n && s[used] == u';') ++used;
                return used;
            }
        }
        out += u'&';
        return 0;
    }
    // A lone "#" is consumed and appends nothing.
    if (n == 1) return 1;
    uint64_t pos = 1;
    uint32_t base = 10;
    if (s[1] == u'x') {
        base = 16;
        pos = 2;
        if (n == 2) return 2;
    }
    constexpr uint32_t kLimit = 0x110000;
    uint32_t value = 0;
    bool digits = false;
    while (pos < n) {
        const char16_t c = s[pos];
        const bool isDigit = base == 16 ? IsHexDigit(c) : (c >= u'0' && c <= u'9');
        if (!isDigit) break;
        // Once the limit is reached the value stays there while further digits are still consumed.
        // The largest product, 0x10FFFF * 16 + 15, fits in 32 bits, so a long digit run cannot
        // wrap round to a valid character.
        if (value < kLimit) value = value * base + HexValue(c);
        digits = true;
        ++pos;
    }
    if (pos < n && s[pos] == u';') ++pos;
    if (digits && value < kLimit && IsValidXmlChar(value)) AppendCodePoint(out, value);
    return pos;
}

bool IsValidXmlChar(uint32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c < 0x110000;
}

bool IsControlCharacter(uint16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void EscapeXmlText(std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c == 0) break;
        switch (c) {
            case u'"':
                out += u"&quot;";
                break;
            case u'&':
                out += u"&amp;";
                break;
            case u'\'':
                out += u"&apos;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            default:
                out += c;
                break;
        }
    }
    s.swap(out);
}

void DecodeXmlEscapes(std::u16string& s) {
    size_t i = s.find(u"_x");
    if (i == std::u16string::npos) return;
    std::u16string out(s, 0, i);
    out.reserve(s.size());
    while (i < s.size()) {
        if (IsEscapeAt(s, i)) {
            uint32_t v = 0;
            // Four digits fill exactly 16 bits, so the cast loses nothing.
            for (size_t k = 2; k < 6; ++k) v = (v << 4) | HexValue(s[i + k]);
            out += static_cast<char16_t>(v);
            i += kEscapeLength;
        } else {
            out += s[i];
            ++i;
        }
    }
    s.swap(out);
}

void EncodeXmlEscapes(std::u16string& s, bool escapeTabAndNewline) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == 0) break;
        if (c == u'_' && IsEscapeAt(s, i)) {
            // Protect an existing escape so that decoding gives it back as text.
            out += u"_x005f_x";
            out.append(s, i + 2, kEscapeLength - 2);
            i += kEscapeLength - 1;
            continue;
        }
        // Tested before the control characters, which include both of these; a carriage return is
        // not excepted and is always escaped.
        if (c == u'\t' || c == u'\n') {
            if (escapeTabAndNewline) {
                AppendEscape(out, c);
            } else {
                out += c;
            }
        } else if (IsControlCharacter(c) || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE ||
                   c == 0xFFFF) {
            AppendEscape(out, c);
        } else if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            const char16_t low = s[i + 1];
            const uint32_t cp = 0x10000 + ((uint32_t{c} - 0xD800) << 10) + (low - 0xDC00);
            // True for the last two code points of a plane: 0xD83F 0xDFFE gives 0x1FFFE. Both
            // halves are then escaped one by one, since an escape holds a single unit.
            if ((cp & 0xFFFE) == 0xFFFE) {
                AppendEscape(out, c);
                AppendEscape(out, low);
            } else {
                out += c;
                out += low;
            }
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            // An unpaired surrogate is dropped.
        } else {
            out += c;
        }
    }
    s.swap(out);
}

}  // namespace mw
