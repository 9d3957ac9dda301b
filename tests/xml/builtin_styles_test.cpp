/*
 * Checks the table of built-in styles against its three lookup tables and against fixed row
 * numbers. The first test looks up every row by its own keys, and the others pin chosen keys,
 * columns and table-of-contents levels. Most comparisons pass through Int, which turns an index
 * into its row number, with -1 for no match. The tests share no changing state and can run in any
 * order.
 */
#include "xml/builtin_styles.h"

#include <gtest/gtest.h>

#include <string_view>

namespace mw {
namespace {

// Lets expectations be written as row numbers and failures print as numbers.
int Int(BuiltinStyleIndex i) {
    return static_cast<int>(i);
}

// The comparison is strict, so equal neighbours fail as well as misplaced ones. It goes by UTF-16
// code units, which puts capital letters before small ones: "Z" (0x5A) sorts before "a" (0x61).
template <std::size_t N>
void ExpectSorted(const std::array<BuiltinStyleLookupRow, N>& table) {
    for (std::size_t i = 1; i < N; ++i) {
        EXPECT_LT(std::u16string_view(table[i - 1].key), std::u16string_view(table[i].key)) << i;
    }
}

TEST(BuiltinStylesTest, LookupTablesAreSortedAndComplete) {
    // Valid rows are therefore 0 to 375; a changed table size needs this number changed too.
    EXPECT_EQ(376u, std::size(kBuiltinStyles));
    ExpectSorted(kBuiltinStylesByName);
    ExpectSorted(kBuiltinStylesById);
    ExpectSorted(kBuiltinStylesByUiName);
    // Every row is reachable by its name and user-interface name, and by its id
    // when it has one.
    std::size_t ids = 0;
    // Each row has to find itself and not just some row. If two rows shared a name, one lookup
    // result could not equal both indexes, and the test would fail.
    for (std::size_t i = 0; i < kBuiltinStyleCount; ++i) {
        const BuiltinStyleRow& row = kBuiltinStyles[i];
        EXPECT_EQ(static_cast<int>(i), Int(FindBuiltinStyleByName(row.name, 0)));
        EXPECT_EQ(static_cast<int>(i), Int(FindBuiltinStyleByUiName(row.uiName, 0)));
        // Rows without an id hold null here and are left out of the count: 255 of the 376 rows
        // have one, 121 do not.
        if (row.styleId != nullptr) {
            ++ids;
            EXPECT_EQ(static_cast<int>(i), Int(FindBuiltinStyleById(row.styleId, 0)));
        }
    }
    EXPECT_EQ(255u, ids);
}

TEST(BuiltinStylesTest, LookupsByNameIdAndUiName) {
    EXPECT_EQ(1, Int(FindBuiltinStyleByName(u"heading 1", 0)));
    EXPECT_EQ(1, Int(FindBuiltinStyleById(u"Heading1", 0)));
    EXPECT_EQ(BuiltinStyleIndex::kHeading1, FindBuiltinStyleById(u"Heading1", 0));
    EXPECT_EQ(1, Int(FindBuiltinStyleByUiName(u"Heading 1", 0)));
    // Names match by exact case: this is the user-interface spelling of row 1, whose name starts
    // with a small h.
    EXPECT_EQ(-1, Int(FindBuiltinStyleByName(u"Heading 1", 0)));
    // The name of this row ends in a space, and the lookup does not trim, so the same text without
    // it fails below. The user-interface name has no such space.
    EXPECT_EQ(107, Int(FindBuiltinStyleByName(u"No List ", 0)));
    EXPECT_EQ(-1, Int(FindBuiltinStyleByName(u"No List", 0)));
    EXPECT_EQ(107, Int(FindBuiltinStyleByUiName(u"No List", 0)));
    EXPECT_EQ(65, Int(FindBuiltinStyleByName(u"Default Paragraph Font", 0)));
    EXPECT_EQ(266, Int(FindBuiltinStyleById(u"TOCHeading", 0)));
    EXPECT_EQ(105, Int(FindBuiltinStyleByUiName(u"Table Normal", 0)));
    EXPECT_EQ(108, Int(FindBuiltinStyleById(u"1ai", 0)));
    EXPECT_EQ(91, Int(FindBuiltinStyleById(u"E-mailSignature", 0)));
    EXPECT_EQ(BuiltinStyleIndex::kMediumList2_Accent1,
              FindBuiltinStyleById(u"MediumList2-Accent1", 0));
    // A table style of rows 274 to 370: by name and user-interface name only.
    EXPECT_EQ(274, Int(FindBuiltinStyleByName(u"Grid Table 2", 0)));
    EXPECT_EQ(280, Int(FindBuiltinStyleByUiName(u"Grid Table 1 Light - Accent 1", 0)));
    EXPECT_EQ(-1, Int(FindBuiltinStyleById(u"GridTable2", 0)));
    // Counted keys: the length cuts the key; 0 means the whole string.
    EXPECT_EQ(-1, Int(FindBuiltinStyleByUiName(u"Heading 1", 7)));
    // The first 8 characters are "Heading1", the id of row 1. In the line before, 7 characters
    // leave "Heading", which no row has.
    EXPECT_EQ(1, Int(FindBuiltinStyleById(u"Heading1Char", 8)));
    // A null or empty key is no match, although a length of 0 otherwise stands for the whole
    // string.
    EXPECT_EQ(-1, Int(FindBuiltinStyleByName(nullptr, 0)));
    EXPECT_EQ(-1, Int(FindBuiltinStyleByName(u"", 0)));
    EXPECT_EQ(-1, Int(FindBuiltinStyleById(u"heading1", 0)));
}

TEST(BuiltinStylesTest, RowsHoldTheirColumns) {
    const BuiltinStyleRow& h1 = BuiltinStyle(BuiltinStyleIndex::kHeading1);
    EXPECT_EQ(u"Heading 1", std::u16string_view(h1.uiName));
    EXPECT_EQ(u"heading 1", std::u16string_view(h1.name));
    EXPECT_EQ(u"Heading1", std::u16string_view(h1.styleId));
    EXPECT_EQ(BuiltinStyleKind::kParagraph, h1.kind);
    EXPECT_EQ(BuiltinStyleKind::kCharacter,
              BuiltinStyle(BuiltinStyleIndex::kDefaultParagraphFont).kind);
    EXPECT_EQ(BuiltinStyleKind::kTable, BuiltinStyle(BuiltinStyleIndex::kTableNormal).kind);
    EXPECT_EQ(BuiltinStyleKind::kNumbering, BuiltinStyle(BuiltinStyleIndex::kNoList).kind);
    // A missing id is a null pointer, not an empty string, so it has to be tested before a string
    // view is made of it.
    EXPECT_EQ(nullptr, BuiltinStyle(static_cast<BuiltinStyleIndex>(158)).styleId);
    EXPECT_EQ(u"z-Top of Form",
              std::u16string_view(BuiltinStyle(BuiltinStyleIndex::kz_TopofForm).uiName));
    // The last row. Its two names differ only by a space, which shows a mix-up of the columns.
    EXPECT_EQ(u"SmartLink",
              std::u16string_view(BuiltinStyle(static_cast<BuiltinStyleIndex>(375)).uiName));
    EXPECT_EQ(u"Smart Link",
              std::u16string_view(BuiltinStyle(static_cast<BuiltinStyleIndex>(375)).name));
}

TEST(BuiltinStylesTest, TocStyles) {
    // The levels run from 0 for "[Normal]" through 1 to 10 for the numbered names to 11 for the
    // title.
    EXPECT_EQ(0, FindTocStyleLevel(u"[Normal]", 0));
    EXPECT_EQ(1, FindTocStyleLevel(u"TOC_Level1", 0));
    EXPECT_EQ(10, FindTocStyleLevel(u"TOC_Level10", 0));
    EXPECT_EQ(11, FindTocStyleLevel(u"TOC_Title", 0));
    // Ten characters of the key leave "TOC_Level1", hence level 1 and not 10.
    EXPECT_EQ(1, FindTocStyleLevel(u"TOC_Level10", 10));
    EXPECT_EQ(-1, FindTocStyleLevel(u"TOC_Level11", 0));
    EXPECT_EQ(-1, FindTocStyleLevel(nullptr, 0));
    EXPECT_EQ(-1, FindTocStyleLevel(u"", 0));
    EXPECT_EQ(BuiltinStyleIndex::kNone, TocLevelStyleIndex(0));
    // Levels 1 to 9 map to row 18 + level, so 9 gives 27. Level 10 has no row of its own and
    // shares that of 9, and 11 gives the row with the id TOCHeading.
    EXPECT_EQ(19, Int(TocLevelStyleIndex(1)));
    EXPECT_EQ(27, Int(TocLevelStyleIndex(9)));
    EXPECT_EQ(TocLevelStyleIndex(9), TocLevelStyleIndex(10));
    EXPECT_EQ(266, Int(TocLevelStyleIndex(11)));
    EXPECT_EQ(BuiltinStyleIndex::kNone, TocLevelStyleIndex(12));
    // This is -1 as an unsigned 32-bit value, so the result of a failed level lookup also ends in
    // kNone.
    EXPECT_EQ(BuiltinStyleIndex::kNone, TocLevelStyleIndex(0xFFFFFFFFu));
    EXPECT_EQ(u"TOC_Title", std::u16string_view(TocLevelStyleName(11)));
    EXPECT_EQ(nullptr, TocLevelStyleName(12));
}

}  // namespace
}  // namespace mw
