/*
 * Checks the table that ties Windows charsets, font signature bits, code pages and font name
 * suffixes together. The Find functions return a row number, or -1 when nothing matches, while the
 * direct conversions return 0 for an unknown value.
 */
#include "common/charset_table.h"

#include <gtest/gtest.h>

namespace mw {
namespace {

TEST(CharsetTable, LookupsByCharsetBitAndCodePage) {
    // The results are row numbers: charset 238 sits in row 1 and charset 2 in row 16.
    EXPECT_EQ(CharsetTable::FindByCharset(0), 0);
    EXPECT_EQ(CharsetTable::FindByCharset(238), 1);
    EXPECT_EQ(CharsetTable::FindByCharset(2), 16);
    EXPECT_EQ(CharsetTable::FindByCharset(1), 17);
    EXPECT_EQ(CharsetTable::FindByCharset(99), -1);

    EXPECT_EQ(CharsetTable::FindByFsBit(0), -1);
    // Two bits are set, 0x4 and 0x20000, yet a single row comes back.
    EXPECT_EQ(CharsetTable::FindByFsBit(0x00020004), 2);
    EXPECT_EQ(CharsetTable::FindByFsBit(0x80000000), 16);
    EXPECT_EQ(CharsetTable::FindByFsBit(0x00000200), -1);

    EXPECT_EQ(CharsetTable::CodePageOfCharset(128), 932u);
    EXPECT_EQ(CharsetTable::CodePageOfCharset(2), 42u);
    EXPECT_EQ(CharsetTable::CodePageOfCharset(99), 0u);

    EXPECT_EQ(CharsetTable::FsBitOfCodePage(1251), 0x4u);
    EXPECT_EQ(CharsetTable::FsBitOfCodePage(10000), 0x20000000u);
    EXPECT_EQ(CharsetTable::FsBitOfCodePage(42), 0u);
    EXPECT_EQ(CharsetTable::FsBitOfCodePage(0), 0u);
    EXPECT_EQ(CharsetTable::FsBitOfCodePage(0xFFFFFFFF), 0u);

    uint32_t bit = 7, codePage = 7;
    uint8_t charset = 7;
    EXPECT_TRUE(CharsetTable::InfoOfFsBits(0x00100000, &bit, &codePage, &charset));
    EXPECT_EQ(bit, 0x00100000u);
    EXPECT_EQ(codePage, 950u);
    EXPECT_EQ(charset, 136);
    // A failed lookup leaves the outputs as they were, so the 950 of the call before is still
    // there.
    EXPECT_FALSE(CharsetTable::InfoOfFsBits(0, &bit, &codePage, &charset));
    EXPECT_EQ(codePage, 950u);
}

TEST(CharsetTable, NameSuffixes) {
    EXPECT_EQ(CharsetTable::FindNameSuffix(u"Arial CE"), 1);
    EXPECT_EQ(CharsetTable::FindNameSuffix(u"arial ce"), 1);
    // A suffix with no font name in front of it does not match.
    EXPECT_EQ(CharsetTable::FindNameSuffix(u" CE"), -1);
    EXPECT_EQ(CharsetTable::FindNameSuffix(u""), -1);
    EXPECT_EQ(CharsetTable::FindNameSuffix(u"Times New Roman (Vietnamese)"), 8);
    EXPECT_EQ(CharsetTable::FindNameSuffix(u"Arial"), -1);
    size_t start = 0;
    const std::u16string name = u"Courier New Cyr";
    EXPECT_EQ(CharsetTable::FindNameSuffix(name.data(), name.size(), &start), 2);
    // "Courier New" has 11 characters, so `start` points at the space that begins the suffix.
    EXPECT_EQ(start, 11u);

    std::u16string text = u"stale";
    EXPECT_TRUE(CharsetTable::SuffixText(3, text));
    EXPECT_EQ(text, u" Greek");
    // Row 10 has no suffix text; the call returns false and clears what the previous one stored.
    EXPECT_FALSE(CharsetTable::SuffixText(10, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(CharsetTable::SuffixText(18, text));
}

// The mask depends on the converters of the machine that runs the test. The expected value has
// bits 0 to 8, 16 to 20 and 29 set; bit 29 is the one given for code page 10000 above.
TEST(CharsetTable, InstalledCodePages) {
    // Every row's code page converts here except Johab (1361).
    EXPECT_EQ(InstalledCodePageMask(), 0x201F01FFu);
}

}  // namespace
}  // namespace mw
