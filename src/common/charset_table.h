// The table that ties Windows code pages, font-signature code-page bits,
// Windows charset bytes and the font-name suffixes of charset variants
// ("Arial CE") together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mw {

struct CharsetRow {
    uint32_t codePage;
    uint32_t fsBit;  // bit of the FONTSIGNATURE code-page field
    uint8_t charset;
    const char16_t* suffix;  // null: none
    uint32_t suffixLength;
};

class CharsetTable {
  public:
    static constexpr uint32_t kRowCount = 18;
    // Rows 0 to 15 have real code pages (not the symbol and default rows).
    static constexpr uint32_t kCodePageRowCount = 16;

    static const CharsetRow& Row(uint32_t row);

    // The first row with that charset byte, or -1.
    static int32_t FindByCharset(uint8_t charset);

    // The first row whose font-signature bit is in mask; -1 for 0 or none.
    static int32_t FindByFsBit(uint32_t mask);

    // The first row whose suffix ends the name (ASCII case ignored) and is
    // shorter than it; -1 for an empty name or none. The pointer form also
    // stores where the suffix begins.
    // REQUIRES: name holds length code units.
    static int32_t FindNameSuffix(const std::u16string& fontName);
    static int32_t FindNameSuffix(const char16_t* name, size_t length, size_t* suffixStart);

    // out = the suffix of the row, true; false and out emptied for a row
    // without one or beyond the table.
    static bool SuffixText(uint32_t row, std::u16string& out);

    // The code page of the first row with that charset; 0 when none.
    static uint32_t CodePageOfCharset(uint8_t charset);

    // The font-signature bit of the first of rows 0 to 15 with that code
    // page; 0 for 0xFFFFFFFF or none.
    static uint32_t FsBitOfCodePage(uint32_t codePage);

    // For the first row whose bit is in mask: its bit, code page and charset;
    // false for a mask of 0 or none (outputs unchanged).
    // REQUIRES: the outputs are non-null.
    static bool InfoOfFsBits(uint32_t mask, uint32_t* fsBit, uint32_t* codePage, uint8_t* charset);
};

// The font-signature bits of rows 0 to 15 whose code page the platform can
// convert.
uint32_t InstalledCodePageMask();

}  // namespace mw
