/*
 * Pins the arithmetic and fallbacks behind border widths, table widths, shading colours and text
 * area sizes. The earlier tests call free functions on hand-built structs; the last one feeds XML
 * fragments to CImport readers through a FormattingImport and inspects the members they filled.
 * Some tests change one struct step by step, so the order of their statements matters.
 */
#include <gtest/gtest.h>

#include "import/props/border_readers.h"
#include "support/importfmt_harness.h"

namespace mw {
namespace {

using mwtest::FormattingImport;

TEST(BorderWidthTest, WidthsInTwips) {
    struct Case {
        int32_t kind;
        uint32_t sz;
        bool forArt;
        uint32_t twips;
    };
    // A line is sz eighths of a point: 12 gives 12 * 20 / 8 = 30 twips, and 0 still gives 5.
    // Double and triple multiply that line by two and three; thick doubles sz 8 from 20 to 40 but
    // keeps 5 for sz 0. Kind 0 is an art border, whose sz counts whole points when forArt is set:
    // 12 * 20 = 240.
    const Case cases[] = {
        {kBorderDouble, 4, false, 20},
        {kBorderDouble, 0, false, 10},
        {kBorderThick, 0, false, 5},
        {kBorderThick, 8, false, 40},
        {kBorderTriple, 0, false, 15},
        {kBorderTriple, 4, false, 30},
        {0, 12, true, 240},
        {0, 12, false, 30},
        {143, 12, true, 30},
        {143, 0, false, 5},
        {kBorderNone, 12, false, 0},
        {kBorderNil, 12, false, 0},
        {kBorderNotGiven, 12, false, 0},
    };
    for (const Case& c : cases) {
        Border border;
        border.kind = c.kind;
        border.sz = c.sz;
        EXPECT_EQ(BorderWidthTwips(border, c.forArt), c.twips) << c.kind << " sz " << c.sz;
    }
    Border huge;
    huge.kind = 143;
    huge.sz = 0xFFFFFFFF;
    EXPECT_EQ(BorderWidthTwips(huge, true), 0xFFFFFFFFu);  // saturates, never wraps
}

TEST(WidthToTwipsTest, TypesAndTotals) {
    // Percent widths count fiftieths of a percent, so 2500 / 5000 of 9000 is 4500.
    EXPECT_EQ(WidthToTwips({kWidthPct, 2500}, 9000), 4500);
    EXPECT_EQ(WidthToTwips({kWidthPct, 2500}, 0), 0);
    EXPECT_EQ(WidthToTwips({kWidthDxa, -300}, 9000), -300);
    EXPECT_EQ(WidthToTwips({kWidthAuto, 300}, 9000), 0);
    EXPECT_EQ(WidthToTwips({kWidthNil, 300}, 9000), 0);
}

TEST(ShadingColourTest, PatternsFillsAndBlends) {
    const ShadingThemeColours none;
    const uint32_t windowText = 0x000000;
    Shading s(10 /* pct25 */, 0x000000, 0xFFFFFF);
    // A quarter of black over white leaves 255 * 750 / 1000 = 191, or 0xBF, in each channel.
    EXPECT_EQ(ResolveShadingColour(s, 0x50000000, windowText, none), 0xBFBFBFu);
    s = Shading(4 /* horzStripe */, 0x0000FF, kAutoColour);
    EXPECT_EQ(ResolveShadingColour(s, 0x50000000, windowText, none), 0x50000000u);
    s = Shading(kShadingClear, kAutoColour, 0x123456);
    EXPECT_EQ(ResolveShadingColour(s, 0x50000000, windowText, none), 0x123456u);
    s = Shading(kShadingSolid, kAutoColour, 0x123456);
    // An automatic colour in a solid shading becomes the window text colour; the fill plays no
    // part.
    EXPECT_EQ(ResolveShadingColour(s, 0x50000000, 0x0A0B0C, none), 0x0A0B0Cu);
    s = Shading(kShadingUnknown, 0x111111, 0x222222);
    EXPECT_EQ(ResolveShadingColour(s, 7, windowText, none), 7u);
    // A theme fill wins over the plain fill.
    s = Shading(kShadingClear, kAutoColour, 0x222222);
    s.themeFill = 4;
    ShadingThemeColours theme;
    theme.fill = 0x00ABCDEFu;
    EXPECT_EQ(ResolveShadingColour(s, 0, windowText, theme), 0x00ABCDEFu);
    // So does a theme colour over the plain colour of a solid shading.
    s = Shading(kShadingSolid, 0x111111, kAutoColour);
    theme.colour = 0x00345678u;
    EXPECT_EQ(ResolveShadingColour(s, 0, windowText, theme), 0x00345678u);
}

TEST(TextAreaWidthTest, ColumnsAndStories) {
    TextAreaGeometry g;
    g.hasSection = true;
    g.sectionPageWidth = 12240;
    g.sectionLeftMargin = 1620;
    g.sectionRightMargin = 1620;
    g.columnCount = 2;
    g.columnSpacing = 720;
    // Two columns share what one gap leaves: (12240 - 1620 - 1620 - 720) / 2 = 4140.
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 4140u);
    // Spacing wider than the text leaves no width rather than a wrapped one.
    g.columnCount = 3;
    g.columnSpacing = 6000;
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 0u);
    g.equalColumns = false;
    g.firstColumnWidth = 3000;
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 3000u);
    EXPECT_TRUE(ComputeTextAreaWidth(g).unequalColumns);
    g.storyKind = 2;
    // Story kind 2 ignores the column settings still in g and gets the full 9000 between the
    // margins.
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 9000u);
    g.sectionLeftMargin = 20000;
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 0u);
    g.storyKind = 6;
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 0u);
    g.hasTextBoxShape = true;
    g.textBoxWidth = 2000;
    EXPECT_EQ(ComputeTextAreaWidth(g).width, 2000u);
    TextAreaGeometry page;
    page.pageWidth = 11906;
    page.leftMargin = 1440;
    page.rightMargin = 1440;
    EXPECT_EQ(ComputeTextAreaWidth(page).width, 9026u);
}

TEST(BorderReadersTest, SidesShadingWidthsAndFrames) {
    FormattingImport import;
    import.ReadChildren(&CImport::ReadBorderElement,
                        u"<w:top w:val=\"double\" w:sz=\"4\" w:space=\"2\" w:color=\"FF0000\" "
                        u"w:themeColor=\"nonsense\" w:themeTint=\"9\" w:frame=\"maybe\"/>"
                        u"<w:insideV w:val=\"zigZag\"/><w:tl2br w:val=\"single\"/>");
    const Border& top = import.scratchBorders_[kSideTop];
    EXPECT_EQ(top.kind, kBorderDouble);
    EXPECT_EQ(top.sz, 4u);
    // Space is given in points, so 2 becomes 40 twips. The colour is stored with red in the low
    // byte, which turns FF0000 into 0x0000FF.
    EXPECT_EQ(top.space, 40u);
    EXPECT_EQ(top.colour, 0x0000FFu);
    EXPECT_EQ(top.themeColour, kThemeColourNone);
    EXPECT_EQ(top.themeTint, -1);
    EXPECT_EQ(top.flags, Border::kFrame);
    // insideV shares the slot of the bar side.
    EXPECT_EQ(import.scratchBorders_[kSideBar].kind, 197);  // zigZag

    FormattingImport margins;
    margins.ReadChildren(&CImport::ReadCellMarginElement,
                         u"<w:left w:w=\"10\" w:type=\"pct\"/><w:end w:w=\"0.1in\" w:type=\"dxa\"/>"
                         u"<w:top w:w=\"55\"/><w:bottom w:w=\"55\" w:type=\"odd\"/>",
                         true);
    // The top margin is slot 1 and the end margin slot 2, where 0.1in is 144 twips. A missing type
    // reads as twips, while pct and an unknown type leave 0.
    EXPECT_EQ(margins.cellMargins_, (std::array<uint32_t, 4>{0, 55, 144, 0}));
}

}  // namespace
}  // namespace mw
