#include <gtest/gtest.h>

#include "import/props/value_tables.h"

namespace mw {
namespace {

TEST(ValueTablesTest, PositionsTheImportReliesOn) {
    struct Case {
        const ValueTable* table;
        const char16_t* name;
        int32_t position;
    };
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
    EXPECT_TRUE(ValueName(kBorderValues, 199).empty());
    EXPECT_TRUE(ValueName(kBorderValues, -1).empty());
}

TEST(ValueTablesTest, ThemeColoursHighlightsAndPatternShares) {
    EXPECT_EQ(ThemeColorIndex(u"accent1"), 0u);
    EXPECT_EQ(ThemeColorIndex(u"text2"), 16u);
    EXPECT_EQ(ThemeColorIndex(u"Accent1"), 14u);
    EXPECT_EQ(HighlightColour(u"yellow"), 0x00FFFFu);
    EXPECT_EQ(HighlightColour(u"darkBlue"), 0x800000u);
    EXPECT_EQ(HighlightColour(u"none"), 0xFF000000u);
    EXPECT_EQ(HighlightColour(u"orange"), 0xFF000000u);
    EXPECT_EQ(ShadingPatternPerMille(16), 50u);   // pct5
    EXPECT_EQ(ShadingPatternPerMille(20), 625u);  // pct62
    EXPECT_EQ(ShadingPatternPerMille(30), 1000u);
    EXPECT_EQ(ShadingPatternPerMille(3), 0u);
    EXPECT_EQ(ShadingPatternPerMille(38), 0u);
    EXPECT_EQ(ShadingPatternPerMille(-1), 0u);
}

}  // namespace
}  // namespace mw
