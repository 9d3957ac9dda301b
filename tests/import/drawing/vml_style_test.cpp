/*
 * Checks how VML style strings, coordinate pairs and text box insets are written into a CFIShape.
 * ApplyVmlStyle walks the name and value pairs in order and changes the shape it is given, so a
 * case can preset a field or a flag to see whether it is kept, replaced or set to zero. Lengths
 * end up in twips, except in group coordinates, and the two trailing arguments are the horizontal
 * and vertical resolution for pixels. The coordinate and inset cases go through functions of their
 * own.
 */
#include "import/drawing/vml_style.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using mw::CFIShape;

// A shape with no parent and without kInGroup, so bare numbers are not accepted as its lengths.
CFIShape TopLevel() {
    return CFIShape{};
}

TEST(VmlStyleTest, PositionSizeAndNegativeZIndex) {
    CFIShape s = TopLevel();
    mw::ApplyVmlStyle(u"position:absolute; margin-left:1in; margin-top:0.5in; width:2in; height:1in; "
                      u"z-index:-251658240",
                      s, 96, 96);
    EXPECT_EQ(s.left, 1440);
    EXPECT_EQ(s.top, 720);
    EXPECT_EQ(s.right, 2880);  // the width until the attributes are read
    EXPECT_EQ(s.bottom, 1440);
    EXPECT_TRUE(s.flags & CFIShape::kFloating);
    EXPECT_TRUE(s.flags & CFIShape::kBehindText);
    EXPECT_EQ(s.drawingOrder, 251658240);
}

// Negative values are stored as 503316480 plus the value, so -1 becomes 503316479 and -503316480
// becomes 0. Anything lower stays at 0 instead of wrapping, and values too large for the field
// stop at its maximum. Quotes around the number are accepted, and text that is no number gives 0.
TEST(VmlStyleTest, ZIndexIsClampedIntoTheUnsignedOrder) {
    struct Case {
        const char16_t* style;
        int32_t order;
        bool behind;
    } cases[] = {
        {u"z-index:7", 7, false},
        {u"z-index:-1", 503316479, true},
        {u"z-index:-503316480", 0, true},
        {u"z-index:-503316481", 0, true},
        {u"z-index:-99999999999999", 0, true},
        {u"z-index:99999999999999", std::numeric_limits<int32_t>::max(), false},
        {u"z-index:'12'", 12, false},
        {u"z-index:abc", 0, false},
    };
    for (const Case& c : cases) {
        CFIShape s = TopLevel();
        mw::ApplyVmlStyle(c.style, s, 96, 96);
        // The first ten characters label a failure. Ten is within even the shortest entry,
        // "z-index:7", when its closing NUL is counted.
        EXPECT_EQ(s.drawingOrder, c.order) << std::string(c.style, c.style + 10);
        EXPECT_EQ((s.flags & CFIShape::kBehindText) != 0, c.behind);
    }
}

TEST(VmlStyleTest, LengthsNeedAUnitExceptInGroupCoordinates) {
    CFIShape top = TopLevel();
    mw::ApplyVmlStyle(u"width:100; height:50", top, 96, 96);
    EXPECT_EQ(top.right, 0);
    EXPECT_EQ(top.bottom, 0);

    CFIShape parent;
    CFIShape child;
    // Both the parent and the kInGroup flag are set, as for a real child of a group.
    child.parent = &parent;
    child.flags = CFIShape::kInGroup;
    mw::ApplyVmlStyle(u"position:absolute;left:10;top:20;width:100;height:50", child, 96, 96);
    EXPECT_EQ(child.left, 10);
    EXPECT_EQ(child.top, 20);
    // right still holds the plain width here; as an edge it would be 10 + 100 = 110.
    EXPECT_EQ(child.right, 100);
    EXPECT_EQ(child.bottom, 50);
    // An absolute position does not make a group child float; only its group can.
    EXPECT_FALSE(child.flags & CFIShape::kFloating);

    // Pixels follow the resolution; "auto" keeps the value.
    CFIShape px = TopLevel();
    // A preset width makes it visible that "auto" leaves the field alone.
    px.right = 77;
    mw::ApplyVmlStyle(u"left:96px;top:48px;width:auto", px, 96, 192);
    // 96 pixels at 96 per inch are one inch, 1440 twips; 48 pixels at 192 per inch are a quarter
    // inch, 360 twips.
    EXPECT_EQ(px.left, 1440);
    EXPECT_EQ(px.top, 360);
    EXPECT_EQ(px.right, 77);
}

TEST(VmlStyleTest, HostileLengthsAndPairsAreIgnoredOrGiveZero) {
    CFIShape s = TopLevel();
    // The preset shows that a bad length writes 0 and does not merely leave the old value.
    s.left = 5;
    mw::ApplyVmlStyle(u"width:1e308pt;height:-1e11in;left:NaNpt;top:1e-400in;mso-wrap-distance-left:"
                      u"99999999999999999999999pt",
                      s, 96, 96);
    // Unlike a z-index, an overflowing length is not clamped to a limit but becomes 0.
    EXPECT_EQ(s.right, 0);
    EXPECT_EQ(s.bottom, 0);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.wrapDistances[0], 0);
    // A long style of many pairs is read in one pass.
    std::u16string longStyle;
    // Makes 160,000 characters of unknown pairs; the width after them must still be reached.
    for (int i = 0; i < 20000; ++i) longStyle += u"foo:bar;";
    longStyle += u"width:1in";
    CFIShape l = TopLevel();
    mw::ApplyVmlStyle(longStyle, l, 96, 96);
    EXPECT_EQ(l.right, 1440);
}

TEST(VmlStyleTest, ParsingStopsAtAPairWithoutColonOrValue) {
    CFIShape s = TopLevel();
    mw::ApplyVmlStyle(u"width:1in;height;top:1in", s, 96, 96);
    EXPECT_EQ(s.right, 1440);
    // "height" has no colon, so the reading ends there and top is never applied. The width before
    // it is kept.
    EXPECT_EQ(s.top, 0);
    CFIShape q = TopLevel();
    mw::ApplyVmlStyle(u"width:'2in' junk;left:1in;top:;height:1in", q, 96, 96);
    // Text between a closing quote and the semicolon is skipped, so the pairs after it are still
    // read.
    EXPECT_EQ(q.right, 2880);
    EXPECT_EQ(q.left, 1440);
    EXPECT_EQ(q.bottom, 0);  // the empty value ended the reading
}

TEST(VmlStyleTest, PlacementKeywordsAndPercentages) {
    CFIShape s = TopLevel();
    mw::ApplyVmlStyle(u"mso-position-horizontal:center;mso-position-horizontal-relative:page;"
                      u"mso-position-vertical:from-top;mso-position-vertical-relative:line;"
                      u"mso-width-percent:400;mso-height-percent:-10001;mso-width-relative:margin;"
                      u"mso-height-relative:bottom-margin-area;mso-wrap-distance-top:12700",
                      s, 96, 96);
    EXPECT_EQ(s.horizontalAlignment, 2);
    EXPECT_EQ(s.horizontalReference, 1u);
    EXPECT_EQ(s.verticalAlignment, 1);
    EXPECT_EQ(s.verticalReference, 3u);
    // The style gives tenths of a percent and the shape stores thousandths: 400 times 100 is
    // 40000, which is 40 percent. The height of -10001 is out of range and counts as not given.
    EXPECT_EQ(s.relativeWidth, 40000);
    EXPECT_EQ(s.relativeHeight, CFIShape::kNotGiven);
    EXPECT_EQ(s.relativeWidthBase, 0u);
    EXPECT_EQ(s.relativeHeightBase, 3u);
    // 12700 EMU are one point, that is 20 twips.
    EXPECT_EQ(s.wrapDistances[1], 20);  // a bare number is EMU

    CFIShape p = TopLevel();
    mw::ApplyVmlStyle(u"mso-left-percent:250;mso-top-percent:20000;mso-position-vertical:nowhere", p,
                      96, 96);
    EXPECT_EQ(p.horizontalPercent, 25000);
    // A percentage position takes the place of an alignment, which then reads -1. An unknown
    // keyword, as for the vertical position below, leaves the alignment unset instead.
    EXPECT_EQ(p.horizontalAlignment, -1);
    EXPECT_EQ(p.verticalPercent, CFIShape::kNotGiven);  // out of range: ignored
    EXPECT_EQ(p.verticalAlignment, CFIShape::kUnsetAlignment);
}

TEST(VmlStyleTest, StaticAndAbsolutePositionSwapTheTopLevelFlags) {
    CFIShape s = TopLevel();
    s.flags = CFIShape::kFloating | CFIShape::kTopGraphicFrame;
    mw::ApplyVmlStyle(u"position:static", s, 96, 96);
    EXPECT_EQ(s.flags, CFIShape::kInline);
    mw::ApplyVmlStyle(u"position:absolute", s, 96, 96);
    // Going back to absolute restores kFloating but not kTopGraphicFrame, which the static
    // position had removed.
    EXPECT_EQ(s.flags, CFIShape::kFloating);
}

// A missing or unusable item falls back to a default, 0 for the origin and 1000 for the size. A
// size of zero is also replaced by 1000, except for a group, which keeps it. A space separates
// items as well as a comma, and overflow stops at the largest value.
TEST(VmlCoordinatesTest, OriginAndSizeWithDefaults) {
    struct Case {
        const char16_t* value;
        bool origin, group;
        int32_t x, y;
    } cases[] = {
        {u"0,0", false, false, 1000, 1000},
        {u"0,0", false, true, 0, 0},
        {u"21600,21600", false, false, 21600, 21600},
        {u"500 250", false, false, 500, 250},
        {u"7", false, false, 7, 1000},
        {u"-5,-6", true, false, -5, -6},
        {u",9", true, false, 0, 9},
        {u"999999999999999,1", true, false, std::numeric_limits<int32_t>::max(), 1},
        {u"x,y", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        CFIShape s;
        // The group flag has to be set before the call, since it decides what happens to a zero
        // size.
        if (c.group) s.flags = CFIShape::kGroup;
        mw::ApplyVmlCoordinates(c.value, c.origin, s);
        const int32_t* v = c.origin ? s.coordOrigin : s.coordSize;
        EXPECT_EQ(v[0], c.x);
        EXPECT_EQ(v[1], c.y);
    }
}

// Items go to left, top, right and bottom, with defaults 144, 72, 144 and 72 twips. Millimetres
// are rounded to the nearest twip: 1 mm is 56.7, so 57, and 2 mm is 113.4, so 113. A negative
// inset becomes 0, and items after the fourth are ignored.
TEST(VmlInsetTest, ItemsReplaceTheDefaultsInOrder) {
    struct Case {
        const char16_t* value;
        int32_t insets[4];
    } cases[] = {
        {u"0.05in,,0.05in", {72, 72, 72, 72}},
        {u"0,0,0,0", {0, 0, 0, 0}},  // bare numbers give 0
        {u"1mm 2mm 3mm 4mm", {57, 113, 170, 227}},
        {u"-1in,1pt", {0, 20, 144, 72}},
        {u"1pt,2pt,3pt,4pt,5pt,6pt,7pt,8pt", {20, 40, 60, 80}},
        {u"", {144, 72, 144, 72}},
    };
    for (const Case& c : cases) {
        CFIShape s;
        // A stale value in the first slot shows that the defaults are written even when the
        // attribute is empty.
        s.textInsets[0] = 1;
        mw::ApplyVmlInset(c.value, s);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.textInsets[k], c.insets[k]) << k;
    }
}

}  // namespace
