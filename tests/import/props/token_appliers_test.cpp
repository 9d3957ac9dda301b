/*
 * Applies hand-written token lists to character and paragraph attribute sets and checks the fields
 * that result. A list is a flat run of 32-bit words: a code with one value, or a code with
 * attribute and value pairs up to kTokenEnd. Sets accumulate, so applying a parent list and then a
 * child list to one set acts out a style chain, and the order of calls matters. The group readers
 * are also called directly through a cursor, and the last test applies lists picked by a condition
 * mask.
 */
#include <gtest/gtest.h>

#include <array>

#include "import/props/attr_sets.h"
#include "import/props/token_list.h"

namespace mw {
namespace {

using E = ElementCode;
using A = AttributeCode;

uint32_t W(ElementCode code) {
    return WordToken(code);
}
uint32_t W(AttributeCode code) {
    return WordToken(code);
}
// Makes the word with WordToken's second argument true. The appliers must take both forms alike,
// so some lists mix them.
uint32_t S(ElementCode code) {
    return WordToken(code, true);
}
uint32_t S(AttributeCode code) {
    return WordToken(code, true);
}

TEST(CharTokensTest, ToggleOptionFlipsInheritedOnOffProperties) {
    // A parent and a child style both set b: with the toggle option the
    // child's b turns bold off again; dstrike never toggles.
    const PropertyTokenList parent = {W(E::b), 1, W(E::dstrike), 1};
    const PropertyTokenList child = {W(E::b), 1, W(E::dstrike), 1};
    CharAttrSet toggled;
    toggled.ApplyTokens(parent, CharAttrSet::kApplyToggle);
    toggled.ApplyTokens(child, CharAttrSet::kApplyToggle);
    EXPECT_EQ(toggled.flags & kRunBold, 0u);
    EXPECT_EQ(toggled.flags & kRunDoubleStrike, kRunDoubleStrike);

    CharAttrSet plain;
    plain.ApplyTokens(parent, 0);
    plain.ApplyTokens(child, 0);
    EXPECT_EQ(plain.flags & kRunBold, kRunBold);

    const PropertyTokenList off = {W(E::b), 0, S(E::i), 1};
    // A 0 is not a flip: bold is set in plain at this point and the 0 clears it, where an
    // exclusive-or would leave it set. Italic starts clear, so its 1 sets it.
    plain.ApplyTokens(off, CharAttrSet::kApplyToggle);
    EXPECT_EQ(plain.flags & (kRunBold | kRunItalic), kRunItalic);
}

TEST(CharTokensTest, KeepSizeOptionTakesTwentyFourOnlyOverTheDefault) {
    const PropertyTokenList list = {W(E::sz), 24};
    struct Case {
        uint32_t before;
        uint8_t options;
        uint32_t after;
    };
    // With the option, 24 replaces 20 but not 22; without it, 24 replaces 22 as well.
    for (const Case& c : {Case{22, CharAttrSet::kApplyKeepSize, 22},
                          Case{20, CharAttrSet::kApplyKeepSize, 24}, Case{22, 0, 24}}) {
        CharAttrSet attrs;
        attrs.size = c.before;
        attrs.ApplyTokens(list, c.options);
        EXPECT_EQ(attrs.size, c.after) << c.before << " options " << int(c.options);
    }
    CharAttrSet attrs;
    attrs.size = 22;
    const PropertyTokenList other = {W(E::sz), 28};
    attrs.ApplyTokens(other, CharAttrSet::kApplyKeepSize);
    EXPECT_EQ(attrs.size, 28u);
}

TEST(CharTokensTest, ColourGroupLetsTheThemeColourDecide) {
    CharAttrSet attrs;
    // Theme index 0 is a real colour, so having none needs its own value, kThemeColourNone. The
    // val comes after the theme colour and still must not win: green is given and the colour stays
    // automatic.
    const PropertyTokenList theme = {W(E::color), W(A::themeColor), 0,
                                     W(A::val),   0x00FF00,         kTokenEnd};
    attrs.ApplyTokens(theme, 0);
    EXPECT_EQ(attrs.colour, kAutoColour);
    EXPECT_EQ(attrs.themeColour, 0u);

    // A plain colour later in the chain drops the inherited theme colour.
    attrs.themeShade = 0x80;
    const PropertyTokenList plain = {W(E::color), W(A::val), 0x0000FF, kTokenEnd};
    attrs.ApplyTokens(plain, 0);
    EXPECT_EQ(attrs.colour, 0x0000FFu);
    EXPECT_EQ(attrs.themeColour, kThemeColourNone);
    EXPECT_EQ(attrs.themeShade, -1);
}

TEST(CharTokensTest, FontNameWithoutThemeClearsInheritedThemeFont) {
    CharAttrSet attrs;
    attrs.fonts.themeFonts = {4, 6, 4, 5};
    // ascii has a name alone, so its theme index 4 goes to -1. eastAsia has a name and a theme
    // font, so its index becomes 2. hAnsi is not mentioned and keeps 4.
    const PropertyTokenList list = {
        W(E::rFonts), W(A::ascii), 3,        W(A::eastAsia), 2, W(A::eastAsiaTheme), 2,
        W(A::hint),   7,           kTokenEnd};
    attrs.ApplyTokens(list, 0);
    EXPECT_EQ(attrs.fonts.fonts[kFontAscii], 3u);
    EXPECT_EQ(attrs.fonts.themeFonts[kFontAscii], -1);
    EXPECT_EQ(attrs.fonts.themeFonts[kFontEastAsia], 2);
    EXPECT_EQ(attrs.fonts.themeFonts[kFontHAnsi], 4);
    EXPECT_EQ(attrs.fonts.hint, 1u);
}

TEST(CharTokensTest, ValuesAreLimitedToTheirTables) {
    CharAttrSet attrs;
    // Mixes values outside their tables with valid ones, to show that a bad value falls back
    // without upsetting the entries after it. The fallback differs by property: underline becomes
    // single, vertAlign 5 becomes 0, and shading pattern 99 becomes the unknown pattern.
    const PropertyTokenList list = {
        W(E::u),
        W(A::val),
        0xFFFFFFFF,
        kTokenEnd,
        W(E::vertAlign),
        5,
        W(E::lang),
        W(A::val),
        0x409,
        W(A::bidi),
        0x401,
        kTokenEnd,
        W(E::highlight),
        0xFFFF,
        W(E::position),
        static_cast<uint32_t>(-6),
        W(E::shd),
        W(A::val),
        99,
        W(A::fill),
        0xFF,
        kTokenEnd,
    };
    attrs.ApplyTokens(list, 0);
    EXPECT_EQ(attrs.underline, kUnderlineSingle);
    EXPECT_EQ(attrs.vertAlign, 0u);
    EXPECT_EQ(attrs.languages[0], 0x409u);
    EXPECT_EQ(attrs.languages[1], kLanguageNone);
    EXPECT_EQ(attrs.languages[2], 0x401u);
    EXPECT_EQ(attrs.highlight, 0xFFFFu);
    // The -6 travels as the unsigned word 0xFFFFFFFA and has to come back signed.
    EXPECT_EQ(attrs.position, -6);
    EXPECT_EQ(attrs.shading.pattern, kShadingUnknown);
    EXPECT_EQ(attrs.shading.fill, 0xFFu);
}

TEST(TokenAppliersTest, UnknownCodeStopsTheApplier) {
    const CharAttrSet before;
    CharAttrSet attrs;
    // Entries carry no length, so past an unknown code the start of the next one cannot be known,
    // and the valid b behind it is left unapplied.
    const PropertyTokenList unknown = {W(E::body), 1, W(E::b), 1};
    attrs.ApplyTokens(unknown, 0);
    EXPECT_EQ(attrs, before);
    // An attribute that does not belong to the group stops the rest too.
    const PropertyTokenList badAttribute = {W(E::b), 1,         W(E::u), W(A::color),
                                            0,       kTokenEnd, W(E::i), 1};
    attrs.ApplyTokens(badAttribute, 0);
    EXPECT_EQ(attrs.flags, kRunBold);
    // A list cut inside an entry applies what it holds.
    const PropertyTokenList cut = {W(E::i), 1, W(E::sz)};
    // sz is the last word and has no value behind it, so the end of the list must be checked
    // before a value is read. Italic, which is complete, still applies.
    attrs.ApplyTokens(cut, 0);
    EXPECT_EQ(attrs.flags, kRunBold | kRunItalic);

    ParaAttrSet para;
    const PropertyTokenList paraUnknown = {W(E::b), 1, W(E::keepNext), 1};
    para.ApplyTokens(paraUnknown);
    EXPECT_EQ(para, ParaAttrSet());
}

TEST(ParaTokensTest, IndentSpacingAndFlags) {
    ParaAttrSet attrs;
    const PropertyTokenList list = {
        W(E::keepNext),
        1,
        W(E::widowControl),
        0,
        W(E::ind),
        W(A::left),
        720,
        W(A::hanging),
        360,
        W(A::firstLine),
        100,
        kTokenEnd,
        S(E::spacing),
        S(A::line),
        360,
        S(A::lineRule),
        7,
        S(A::beforeAutospacing),
        1,
        kTokenEnd,
        W(E::jc),
        20,
        W(E::outlineLvl),
        12,
        W(E::textDirection),
        3,
        W(E::numId),
        4,
        W(E::ilvl),
        2,
    };
    attrs.ApplyTokens(list);
    EXPECT_EQ(attrs.flags, kParaKeepNext | kParaBeforeAutospacing);
    EXPECT_EQ(attrs.start, 720);
    EXPECT_EQ(attrs.hanging, 360u);
    EXPECT_EQ(attrs.firstLine, 0u);  // a hanging earlier in the group wins
    EXPECT_EQ(attrs.line, 360);
    EXPECT_EQ(attrs.lineRule, kLineAuto);
    EXPECT_EQ(attrs.jc, kJcLeft);
    EXPECT_EQ(attrs.outlineLevel, 9u);
    EXPECT_EQ(attrs.textDirection, 3);
    EXPECT_EQ(attrs.numId, 4u);
    EXPECT_EQ(attrs.ilvl, 2u);

    // A later firstLine alone replaces the inherited hanging indent.
    const PropertyTokenList firstLine = {W(E::ind), W(A::firstLine), 200, kTokenEnd};
    // hanging wins over firstLine inside one group. Across lists the later group wins: the set
    // still holds 360 from the first list, and this one sets it to 0.
    attrs.ApplyTokens(firstLine);
    EXPECT_EQ(attrs.hanging, 0u);
    EXPECT_EQ(attrs.firstLine, 200u);
}

TEST(ParaTokensTest, BordersReplaceOnlyTheirSides) {
    ParaAttrSet attrs;
    // Each side is a group inside the pBdr group, so two kTokenEnd words stand in a row: one
    // closes end, the other closes pBdr. keepLines after them shows that the applier found its
    // place again.
    const PropertyTokenList list = {
        W(E::pBdr),  W(E::top), W(A::val),       61, W(A::sz),  4,         W(A::space), 1,
        W(A::color), 0xFF,      W(A::shadow),    1,  kTokenEnd, S(E::end), S(A::val),   0xFFFFFFFF,
        kTokenEnd,   kTokenEnd, W(E::keepLines), 1,
    };
    attrs.ApplyTokens(list);
    EXPECT_EQ(attrs.borders[kSideTop].kind, kBorderDouble);
    EXPECT_EQ(attrs.borders[kSideTop].sz, 4u);
    // The space is given in points and kept in twentieths, so 1 becomes 20.
    EXPECT_EQ(attrs.borders[kSideTop].space, 20u);
    EXPECT_EQ(attrs.borders[kSideTop].colour, 0xFFu);
    EXPECT_EQ(attrs.borders[kSideTop].flags, Border::kShadow);
    EXPECT_EQ(attrs.borders[kSideRight].kind, kBorderNone);
    EXPECT_EQ(attrs.borders[kSideBottom].kind, kBorderNone);
    EXPECT_TRUE(attrs.flags & kParaKeepLines);

    // insideH is no side of a paragraph: the applier stops there.
    ParaAttrSet stopped;
    const PropertyTokenList inside = {W(E::pBdr), W(E::insideH),   kTokenEnd,
                                      kTokenEnd,  W(E::keepLines), 1};
    stopped.ApplyTokens(inside);
    EXPECT_FALSE(stopped.flags & kParaKeepLines);
}

TEST(ParaTokensTest, TabsGroupAddsAndClearsStops) {
    ParaAttrSet attrs;
    attrs.AddTab({1440, kTabLeft, kLeaderNone});
    // val 2 at 1440 removes the stop added above, val 7 at 9000 adds a right tab whose leader 9
    // falls back to none, and val 0 at 500 leaves no stop. One stop remains.
    const PropertyTokenList list = {
        W(E::tabs), W(E::tab), W(A::val), 2,    W(A::pos),    1440,      kTokenEnd, W(E::tab),
        W(A::val),  7,         W(A::pos), 9000, W(A::leader), 9,         kTokenEnd, W(E::tab),
        W(A::val),  0,         W(A::pos), 500,  kTokenEnd,    kTokenEnd,
    };
    attrs.ApplyTokens(list);
    ASSERT_EQ(attrs.tabs.size(), 1u);
    EXPECT_EQ(attrs.tabs[0], (TabStop{9000, kTabRight, kLeaderNone}));
}

TEST(GroupReadersTest, WidthAndShadingGroups) {
    // The reader gets the inside of a group, without the element's code. The 77 behind kTokenEnd
    // marks where the cursor must stand afterwards.
    const PropertyTokenList width = {W(A::w), 2500, W(A::type), 3, kTokenEnd, 77};
    const uint32_t* cursor = width.data();
    WidthValue value;
    EXPECT_TRUE(ReadWidthTokens(value, cursor, width.data() + width.size()));
    EXPECT_EQ(value, (WidthValue{kWidthPct, 2500}));
    EXPECT_EQ(*cursor, 77u);

    // This group has no kTokenEnd: the end of the list closes it and the reader still returns
    // true. Type 4 is out of range, so the 2500 is dropped with it.
    const PropertyTokenList badType = {W(A::w), 2500, W(A::type), 4};
    cursor = badType.data();
    EXPECT_TRUE(ReadWidthTokens(value, cursor, badType.data() + badType.size()));
    EXPECT_EQ(value, (WidthValue{kWidthDxa, 0}));

    // sz does not belong to a shading group, so the reader returns false. The attributes before it
    // have been stored by then, with themeFill 40 falling back to none.
    const PropertyTokenList shading = {W(A::themeFill), 40, W(A::val), 30, W(A::sz), 1};
    cursor = shading.data();
    Shading s;
    EXPECT_FALSE(ReadShadingTokens(s, cursor, shading.data() + shading.size()));
    EXPECT_EQ(s.themeFill, kThemeColourNone);
    EXPECT_EQ(s.pattern, kShadingSolid);
}

TEST(TableConditionsTest, LaterConditionsWin) {
    std::array<PropertyTokenList, kTableConditionCount> para{};
    std::array<PropertyTokenList, kTableConditionCount> run{};
    // The first row's list is applied after the first column's, so its jc 1 replaces the other,
    // while keepNext survives because the first row says nothing about it.
    para[kCondFirstRow] = {W(E::jc), 1};
    para[kCondFirstCol] = {W(E::jc), 9, W(E::keepNext), 1};
    para[kCondBand1Horz] = {W(E::jc), 0};
    run[kCondFirstCol] = {W(E::b), 1};
    run[kCondWholeTable] = {W(E::i), 1};
    ParaAttrSet p;
    CharAttrSet r;
    ApplyTableConditions(p, r, 0x800 | 0x200 | 0x1000, para, run);
    EXPECT_EQ(p.jc, 1u);  // firstRow after firstCol
    EXPECT_TRUE(p.flags & kParaKeepNext);
    EXPECT_EQ(r.flags, kRunBold);  // the whole-table condition is not applied here
    ParaAttrSet untouched;
    CharAttrSet untouchedRun;
    ApplyTableConditions(untouched, untouchedRun, 0x2 | 0x1, para, run);
    EXPECT_EQ(untouched, ParaAttrSet());
}

}  // namespace
}  // namespace mw
