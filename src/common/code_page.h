// Single-byte text of the host and of the format in UTF-16: conversion of
// bytes in a code page, the fixed Windows-1252 table, the one-character
// mappings that symbol fonts need, the right-to-left script ranges, UTF-32 to
// UTF-16, and the charset byte of a charset name.
#pragma once

#include <cstdint>
#include <string>

#include "common/memory.h"

namespace mw {

// Code page numbers the conversions treat themselves.
constexpr uint32_t kCodePageUtf16 = 1200;
constexpr uint32_t kCodePageWindows1252 = 1252;
constexpr uint32_t kCodePageSymbol = 42;

// Windows-1252: the code page's mapping of 0x80..0x9F, every other byte to
// the code point of the same value (also the five bytes the code page leaves
// unassigned: 0x81, 0x8D, 0x8F, 0x90, 0x9D).
extern const char16_t kWindows1252[256];

// Converts bytes in a code page to UTF-16 through a temporary heap block.
// See MultiByteToWStringCore. Throws only the allocation failure.
bool MultiByteToWString(std::u16string& out, const uint8_t* bytes, int32_t length,
                        uint32_t codePage);

// out is emptied, then:
// - length < 0: the input is zero-terminated; code page 1200 takes it as
//   UTF-16 code units copied as they are (an empty one succeeds); other code
//   pages take the bytes up to the first zero, and an empty or unreadable
//   input fails;
// - length 0 succeeds with an empty result;
// - code page 1200: length counts bytes, length / 2 code units are copied;
// - code pages 1252 and 42: every byte goes through kWindows1252;
// - any other code page (0 is the ANSI code page) must be valid and is
//   converted by the platform; no character is a failure.
// temp grows to length * 2 + 2 bytes when smaller. On failure out is empty.
// REQUIRES: for length >= 0, bytes holds length readable bytes.
bool MultiByteToWStringCore(HeapBlock& temp, std::u16string& out, const uint8_t* bytes,
                            int32_t length, uint32_t codePage);

// The Windows-1252 byte of c: the byte of one of the 27 characters that code
// page places in 0x80..0x9F, c itself below 256, else 0.
uint8_t UnicodeToWindows1252(char16_t c);

// The single byte that stands for c in a code page: c below 0x80 is itself;
// U+F000..U+F0FF give their low byte; from U+F100 up 0; otherwise the
// Windows-1252 byte whatever the code page, else the code page's one byte
// when it converts back to c; 0 when there is none.
char16_t WideCharToCodePageByte(char16_t c, uint32_t codePage);

// The character for a symbol font: U+F020..U+F0FF stay; otherwise the byte b
// of WideCharToCodePageByte: 0x20..0xFF give U+F000 + b, 1..0x1F stay as b,
// 0 gives U+F020.
char16_t MapToSymbolPrivateUse(char16_t c, uint32_t codePage);

// The charset of a right-to-left script character (177 Hebrew, 178 Arabic),
// 0 for every other character.
uint8_t LookupUnicodeRangeCode(char16_t c);

// Appends n code points to out (emptied first) as UTF-16. A code point above
// U+10FFFF or in U+D800..U+DFFF stops with false, keeping what was appended.
// REQUIRES: codePoints holds n values.
bool Utf32ToUtf16(const uint32_t* codePoints, uint64_t n, std::u16string& out);

// The Windows charset byte of a charset name (a font table's character set),
// looked up with A..Z lowered and in a squeezed form (only letters and
// digits, leading zeros of numbers dropped). True and *charset set only for
// a charset greater than 0; otherwise *charset is unchanged.
bool CharsetNameToCharset(const std::u16string& name, int32_t* charset);

}  // namespace mw
