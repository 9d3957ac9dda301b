// Strict parsers of the numeric, hexadecimal, boolean and on/off attribute
// values of the format.
//
// Unless said otherwise a parser reads the whole text, returns true with the
// value stored, and returns false leaving the output unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// One optional sign ("+" or "-"), then at least one decimal digit, and
// nothing else. The magnitude must not exceed 2^63 - 1 and the signed value
// must lie in the type's range. The unsigned parsers accept "-0" as 0.
bool ParseInt8(std::u16string_view text, int8_t* out);
bool ParseUInt8(std::u16string_view text, uint8_t* out);
bool ParseInt32(std::u16string_view text, int32_t* out);
bool ParseUInt32(std::u16string_view text, uint32_t* out);
// Range -(2^63 - 1) .. 2^63 - 1.
bool ParseInt64(std::u16string_view text, int64_t* out);

// An optional "+", then one or more decimal digits to the end; the value is
// taken modulo 2^32 (no range check).
bool ParseUnsignedDecimal(std::u16string_view text, uint32_t* out);

// The leading integer of a text: 0 for a null or empty text; blanks and tabs
// are skipped, an optional sign, then digits up to the first non-digit (the
// rest is ignored). The digits accumulate as u32; when that would overflow
// the result is -1, or with `clamp` 2147483647 / -2147483648 by sign.
// Without overflow a positive value is returned as its 32-bit pattern (so
// values from 2^31 up wrap) unless `clamp` limits it to 2147483647; a
// negative value is the negated accumulation, limited to -2147483648 with
// `clamp`.
// The view form reads to the view's end (or its first zero unit).
// REQUIRES: text is null or NUL-terminated.
int32_t ParseLeadingInt32(const char16_t* text, bool clamp);
int32_t ParseLeadingInt32(std::u16string_view text, bool clamp);

// The first n characters as hexadecimal digits (0-9, a-f, A-F); characters
// behind them are ignored. A text shorter than n is accepted only when it is
// exactly "0" (value 0). False for n = 0 or n > 8.
bool ParseHexDigits(std::u16string_view text, uint32_t* out, uint32_t n);

// The short colour form: each of the first n characters is a hexadecimal
// digit d contributing the byte d * 17, most significant first ("F0A" with
// n = 3 gives 0xFF00AA). False for n = 0, n > 4 or a text shorter than n.
bool ParseDoubledHexDigits(std::u16string_view text, uint32_t* out, uint32_t n);

// The first n characters (n in 1..32) as a binary number of "0" and "1",
// most significant first; false for a text shorter than n.
bool ParseBinaryMask(std::u16string_view text, uint32_t* out, uint32_t n);

// ST_OnOff: "0", "false", "off" give false; "1", "on", "true" give true
// (exact case). Any other text returns false.
bool ParseOnOff(std::u16string_view text, bool* out);

// True for a valid ST_OnOff value, rewriting "off" to "false" and "on" to
// "true" in place; any other text is left unchanged and gives false.
bool NormaliseOnOff(std::u16string& text);

// True for the xsd:boolean texts "0", "1", "false", "true".
bool IsXsdBoolean(std::u16string_view text);

// xsd:boolean: "0" and "false" give false (0), "1" and "true" give true (1);
// anything else returns false and leaves the output unchanged.
bool ParseXsdBoolean(std::u16string_view text, bool* out);
bool ParseXsdBoolean(std::u16string_view text, uint8_t* out);

// The xsd:boolean value of text, or `fallback` when it is none.
bool ParseXsdBooleanOr(std::u16string_view text, bool fallback);

}  // namespace mw
