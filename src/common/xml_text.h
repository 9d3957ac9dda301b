// Text that crosses between the host and XML: valid XML characters, entity
// and character references, escaping for XML, and the "_xHHHH_" escapes with
// which Office Open XML carries characters that XML cannot hold.
#pragma once

#include <cstdint>
#include <string>

namespace mw {

// True for every code point below 0x110000 that XML 1.0 allows: tab, line
// feed, carriage return and U+0020 up, without surrogates, U+FFFE and U+FFFF.
bool IsValidXmlChar(uint32_t c);

// Decodes one character or entity reference; `text` starts just behind the
// "&" and holds n units. Appends what the reference stands for to out and
// returns the number of units consumed (an optional ";" included). A text
// that is no reference appends "&" and consumes 0; a reference to a value
// that is no valid XML character appends nothing.
// REQUIRES: text holds n readable units (may be null when n is 0).
uint64_t DecodeXmlEntity(const char16_t* text, uint64_t n, std::u16string& out);

// True for c below 0x20 and for 0x7F..0x9F.
bool IsControlCharacter(uint16_t c);

// Rewrites s, up to its first zero unit (the rest is dropped), with '"', '&',
// '\'', '<' and '>' replaced by "&quot;", "&amp;", "&apos;", "&lt;", "&gt;".
void EscapeXmlText(std::u16string& s);

// Replaces, left to right, every "_x" + four hexadecimal digits + "_" by the
// unit the digits give; the search resumes just behind the inserted unit.
void DecodeXmlEscapes(std::u16string& s);

// Protects existing escapes ("_xHHHH_" becomes "_x005f_xHHHH_"), cuts s at
// its first zero unit, escapes control characters (tab and line feed only
// with `escapeTabAndNewline`), U+FDD0..U+FDEF, U+FFFE, U+FFFF and surrogate
// pairs of such non-characters as "_xhhhh_", and removes unpaired surrogates.
void EncodeXmlEscapes(std::u16string& s, bool escapeTabAndNewline);

}  // namespace mw
