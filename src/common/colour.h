// Colours of the file in their several notations (hexadecimal, "auto", VML
// named and system colours, HSL) converted to and from COLORREF 0x00BBGGRR.
// Parsers return false and leave their output unchanged on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace mw {

// The colour word that stands for "auto" (not given) on import.
constexpr COLORREF kColourAuto = 0xFF000000u;

// Number of system colour names (rows of SystemColourOfIndex).
constexpr uint32_t kSystemColourNameCount = 30;

// Exactly six hexadecimal digits RRGGBB, or exactly three for the short form
// RGB (each digit doubled); one leading "#" is skipped. Any other length is
// no colour, so that a malformed value is ignored rather than cut short.
bool ParseHexColour(std::u16string_view text, COLORREF* colour);

// A theme shade or tint (ST_UcharHexNumber): exactly two hexadecimal digits,
// or "0"; -1 for anything else.
int32_t ParseShadeOrTint(std::u16string_view text);

// ST_HexColor: "auto" gives kColourAuto, else ParseHexColour; empty fails.
bool ParseColourOrAuto(std::u16string_view text, COLORREF* colour);

// A VML colour: a "[" and everything behind it are cut off and blanks
// trimmed; then "#" with hexadecimal digits, one of the sixteen named colours
// (exact case) or a system colour name.
bool ParseLegacyColour(std::u16string_view text, COLORREF* colour);

// One of the 30 system colour names ("3dDkShadow" ... "windowText", exact
// case) resolved through the system colours.
bool ParseSystemColourName(std::u16string_view text, COLORREF* colour);

// The colour of row `row` (0..29) of the sorted system colour names. A black
// result counts only when the system has a brush for its index.
bool SystemColourOfIndex(uint32_t row, COLORREF* colour);

// The sixteen HTML 4 basic colour keywords of VML (exact case).
bool ParseNamedColour(std::u16string_view text, COLORREF* colour);

// HSL (each 0..1) to RGB; grey l x 255 when s is 0.
COLORREF HslToRgb(double h, double s, double l);

// RGB to HSL, each 0..1. REQUIRES: h, s and l are not null.
void RgbToHsl(COLORREF c, double* h, double* s, double* l);

}  // namespace mw
