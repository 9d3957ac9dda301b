/*
 * Guards the name tables that turn attribute strings into numbers. A name's position in its sorted
 * table is the number the import works with, so adding or reordering names shifts the meaning of
 * stored values. FindValue goes from name to position and ValueName goes back, while the colour
 * and pattern helpers map names or positions on to final values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/props/value_tables.h"

namespace mw {
namespace {

TEST(ValueTablesTest, PositionsTheImportReliesOn) {
    struct Case {
        const ValueTable* table;
        const char16_t* name;
        int32_t position;
    };
    // The names sort by code unit and match with case, so "Single" is not found although "single"
    // is 143. Names near both ends and in the middle are pinned, so an inserted or lost entry
    // shows up as a shift in those behind it.
    const Case cases[] = {
        {&kBorderValues, u"apples", 0},         {&kBorderValues, u"double", 61},
        {&kBorderValues, u"nil", 108},          {&kBorderValues, u"none", 109},
        {&kBorderValues, u"single", 143},       {&kBorderValues, u"thick", 156},
        {&kBorderValues, u"tribal1", 177},      {&kBorderValues, u"triple", 183},
        {&kBorderValues, u"zigZagStitch", 198}, {&kBorderValues, u"Single", -1},
        {&kShadingValues, u"clear", 0},         {&kShadingValues, u"nil", 5},
        {&kShadingValues, u"pct5", 16},         {&kShadingValues, u"solid", 30},
        {&kShadingValues, u"vertStripe", 37},   {&kJcValues, u"left", 5},
        {&kJcValues, u"thaiDistribute", 11},    {&kTabKindValues, u"clear", 2},
        {&kTabKindValues, u"start", 8},         {&kTabLeaderValues, u"none", 4},
        {&kUnderlineValues, u"none", 11},       {&kUnderlineValues, u"words", 17},
        {&kLineRuleValues, u"exact", 2},        {&kThemeFontValues, u"minorHAnsi", 7},
        {&kFrameYAlignValues, u"top", 5},       {&kWidthTypeValues, u"pct", 3},
        {&kWidthTypeValues, u"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindValue(*c.table, c.name), c.position);
        if (c.position >= 0) {
            EXPECT_EQ(ValueName(*c.table, c.position), c.name);
        }
    }
    EXPECT_EQ(kBorderValues.count, 199);
    // With 199 names the last valid position is 198; one past it, and the -1 of a failed look-up,
    // give an empty name.
    EXPECT_TRUE(ValueName(kBorderValues, 199).empty());
    EXPECT_TRUE(ValueName(kBorderValues, -1).empty());
}

// The hashed look-up must answer as the search over the sorted names does:
// every name at its position, and names one unit off (shorter, longer, a
// unit changed, a NUL behind) where the search puts them.
TEST(ValueTablesTest, HashedLookUpAgreesWithTheSearch) {
    const ValueTable* const tables[] = {
        &kBorderValues,        &kShadingValues,         &kThemeColourValues, &kJcValues,
        &kTabKindValues,       &kTabLeaderValues,       &kNumberFormatValues, &kUnderlineValues,
        &kTextDirectionValues, &kTextAlignmentValues,   &kTextboxTightWrapValues,
        &kLineRuleValues,      &kThemeFontValues,       &kHintValues,        &kHighlightValues,
        &kVertAlignValues,     &kDropCapValues,         &kFrameWrapValues,   &kFrameAnchorValues,
        &kFrameXAlignValues,   &kFrameYAlignValues,     &kWidthTypeValues,   &kTableLayoutValues,
        &kMergeValues,         &kVerticalJcValues,
    };
    for (const ValueTable* table : tables) {
        // Without slots there would be no hashed path to test, and the comparison below would only
        // check the search against itself.
        ASSERT_NE(table->slots, nullptr);
        // The same names without slots make FindValue fall back to the search, which serves as the
        // reference.
        const ValueTable searched{table->names, table->count};
        for (int32_t i = 0; i < table->count; ++i) {
            const std::u16string name(table->names[i]);
            EXPECT_EQ(FindValue(*table, name), i) << std::string(name.begin(), name.end());
            std::vector<std::u16string> near = {name.substr(0, name.size() - 1), name + u'x',
                                                name + u'\0', name.substr(1)};
            std::u16string changed = name;
            changed.back() = static_cast<char16_t>(changed.back() ^ 1);
            near.push_back(changed);
            changed = name;
            changed[name.size() / 2] = u'\x0101';
            near.push_back(changed);
            for (const std::u16string& s : near) {
                // The reference is the search and not a fixed -1, because a changed name can be
                // another valid one: flipping the last bit of "accent2" spells "accent3".
                EXPECT_EQ(FindValue(*table, s), FindValue(searched, s))
                    << std::string(name.begin(), name.end());
            }
        }
        EXPECT_EQ(FindValue(*table, std::u16string(300, u'a')), -1);
        EXPECT_EQ(FindValue(*table, std::u16string_view()), -1);
    }
}

TEST(ValueTablesTest, ThemeColoursHighlightsAndPatternShares) {
    EXPECT_EQ(ThemeColorIndex(u"accent1"), 0u);
    EXPECT_EQ(ThemeColorIndex(u"text2"), 16u);
    // A name that is not found, here because of its capital, gives 14 and not -1.
    EXPECT_EQ(ThemeColorIndex(u"Accent1"), 14u);
    // Colours keep red in the low byte, so yellow is 0x00FFFF and dark blue is 0x800000.
    EXPECT_EQ(HighlightColour(u"yellow"), 0x00FFFFu);
    EXPECT_EQ(HighlightColour(u"darkBlue"), 0x800000u);
    EXPECT_EQ(HighlightColour(u"none"), 0xFF000000u);
    EXPECT_EQ(HighlightColour(u"orange"), 0xFF000000u);
    EXPECT_EQ(ShadingPatternPerMille(16), 50u);   // pct5
    // The name drops the half: pct62 stands for 62.5 percent, which is why the shares count in
    // thousandths.
    EXPECT_EQ(ShadingPatternPerMille(20), 625u);  // pct62
    EXPECT_EQ(ShadingPatternPerMille(30), 1000u);
    EXPECT_EQ(ShadingPatternPerMille(3), 0u);
    // 38 is one past vertStripe, the pattern at 37; it and -1 give no share instead of reading
    // outside the table.
    EXPECT_EQ(ShadingPatternPerMille(38), 0u);
    EXPECT_EQ(ShadingPatternPerMille(-1), 0u);
}

}  // namespace
}  // namespace mw
