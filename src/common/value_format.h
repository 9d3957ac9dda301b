// Number formatting into caller buffers and wide strings, and the 64-bit
// scaled division.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// Buffer sizes (code units, terminator included) that always suffice.
constexpr size_t kIntTextSize = 12;    // "-2147483648"
constexpr size_t kHexTextSize = 9;     // "FFFFFFFF"
constexpr size_t kHex10TextSize = 21;  // twenty digits
constexpr size_t kRadixTextSize = 34;  // "-" and 32 binary digits

// "%d", "%u", "%08X" and "%04X" (at least four digits; a value above 0xFFFF
// takes more), zero-terminated; each returns buffer.
// REQUIRES: buffer holds kIntTextSize (FormatInt, FormatUInt) or kHexTextSize
// (FormatHex8, FormatHex4) code units.
char16_t* FormatInt(char16_t* buffer, int32_t value);
char16_t* FormatUInt(char16_t* buffer, uint32_t value);
char16_t* FormatHex8(char16_t* buffer, uint32_t value);
char16_t* FormatHex4(char16_t* buffer, uint32_t value);

// The ten bytes as twenty upper-case hexadecimal digits (a font panose).
// REQUIRES: buffer holds kHex10TextSize code units.
char16_t* FormatHex10(char16_t* buffer, const uint8_t bytes[10]);

// value in the radix, digits 0-9 then a-z; with `negative` a "-" followed by
// the digits of the negated value (0 - value modulo 2^32). A radix outside
// 2..36 gives an empty text. Returns buffer.
// REQUIRES: buffer holds kRadixTextSize code units.
char16_t* FormatIntRadix(uint32_t value, char16_t* buffer, uint32_t radix, bool negative);

// Appends the decimal text of n to s; returns n + 1.
uint32_t AppendUnsignedText(std::u16string& s, uint32_t n);

// out = base followed by the decimal text of n; returns n + 1 (numbers the
// duplicates of a name).
uint32_t AppendNumberSuffix(std::u16string_view base, std::u16string& out, uint32_t n);

// a * b / c rounded half away from zero, with a 128-bit product; when the
// product does not fit in 64 signed bits the quotient is computed in double
// arithmetic. 0 when any operand is 0; a quotient outside the i64 range
// saturates.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c);

// a * b / c as the Windows MulDiv gives it: the 64-bit product divided and
// rounded half away from zero; -1 when c is 0 or the quotient does not fit
// in 32 signed bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace mw
