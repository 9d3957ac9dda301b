/*
 * Checks how a ParaAttrSet becomes the packed little-endian paragraph record of the host. Build
 * initialises a HostParaFormat, lets BuildHostParaFormat fill it from the attributes and a
 * context, and the tests read fields back at their byte offsets. The context changes the outcome:
 * text width, table of contents, automatic spacing, default stops and definition mode. The last
 * test carries the result on into WriteStyleTabPart, which repacks the tabs for a style record.
 */
#include "import/props/para_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/le_bytes.h"

namespace mw {
namespace {

using hostfmt::Ld16;
using hostfmt::Ld32;
using hostfmt::LdI16;

// One tab slot of the host record: a leader byte, a kind byte and a 16-bit position, four bytes in
// all. Its kind numbers are the host's own and differ from the kTab values.
struct HostTab {
    uint8_t leader;
    uint8_t kind;
    uint16_t position;
    bool operator==(const HostTab&) const = default;
};

std::vector<HostTab> Tabs(const HostParaFormat& f) {
    std::vector<HostTab> out;
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        const uint8_t* p = &f.bytes[HostParaFormat::kTabs + 4 * i];
        const HostTab tab{p[0], p[1], Ld16(p + 2)};
        // An unused slot holds {0, 1, 32767}, which ends the list. A real stop cannot be mistaken
        // for it, since AddTab refuses position 32767.
        if (tab == HostTab{0, 1, 32767}) break;
        out.push_back(tab);
    }
    return out;
}

HostParaFormat Build(const ParaAttrSet& attrs, const ParaFormatContext& ctx = {}) {
    HostParaFormat f;
    // Init comes first so that fields the build leaves alone have defined contents.
    HostParaFormat::Init(f, nullptr);
    BuildHostParaFormat(attrs, ctx, f);
    return f;
}

TEST(ParaFormatTest, LineSpacing) {
    struct Case {
        int32_t line;
        uint32_t rule;
        uint16_t spacing;
        bool exact;
    };
    // Bit 0x8000 marks a distance in twips; without it the value is a percentage of single
    // spacing, 360 * 100 / 240 = 150. Exact heights are held between 20 and 32000, which keeps
    // them clear of the mark bit, and percentages between 1 and 10000. A negative automatic line
    // means an exact height of its absolute value, a zero at-least height means single spacing,
    // and the unknown rule 7 acts like automatic.
    const Case cases[] = {
        {360, kLineAuto, 150, false},
        {240, kLineAuto, 100, false},
        {10, kLineExact, 20 | 0x8000, true},
        {40000, kLineExact, 32000 | 0x8000, true},
        {0, kLineAtLeast, 100, false},
        {300, kLineAtLeast, 300 | 0x8000, false},
        {-300, kLineAuto, 300 | 0x8000, true},
        {2000000, kLineAuto, 10000, false},
        {0, kLineAuto, 1, false},
        {240, 7, 100, false},
    };
    for (const Case& c : cases) {
        ParaAttrSet attrs;
        attrs.line = c.line;
        attrs.lineRule = c.rule;
        const HostParaFormat f = Build(attrs);
        EXPECT_EQ(Ld16(&f.bytes[HostParaFormat::kLineSpacing]), c.spacing) << c.line;
        EXPECT_EQ((Ld16(&f.bytes[0]) & 0x2) != 0, c.exact) << c.line;
    }
}

TEST(ParaFormatTest, AlignmentFollowsDirection) {
    struct Case {
        uint32_t jc;
        bool bidi;
        uint16_t align;
    };
    // Left and right swap in a right-to-left paragraph: right becomes 0 and left 0x4000. Centred
    // text is 0x8000 in the right-to-left case too.
    const Case cases[] = {
        {kJcRight, true, 0},      {kJcLeft, true, 0x4000},   {kJcRight, false, 0x4000},
        {kJcBoth, false, 0xC000}, {kJcCenter, true, 0x8000}, {kJcLowKashida, false, 0xC200},
        {kJcNumTab, false, 0},
    };
    for (const Case& c : cases) {
        ParaAttrSet attrs;
        attrs.jc = c.jc;
        if (c.bidi) attrs.flags |= kParaBidi;
        // The temporary record lives until the end of this statement, so the value has to be read
        // out here and no pointer kept.
        const uint16_t flags = Ld16(&Build(attrs).bytes[0]);
        EXPECT_EQ(flags & 0xC200, c.align) << c.jc << " " << c.bidi;
        EXPECT_EQ((flags & 0x100) != 0, c.bidi);
        EXPECT_TRUE(flags & 0x20);  // widow control
    }
}

TEST(ParaFormatTest, IndentsSpacingAndOutline) {
    ParaAttrSet attrs;
    attrs.start = -100;
    attrs.end = 50000;
    attrs.hanging = 500;
    attrs.before = 240;
    attrs.after = 120;
    attrs.flags |= kParaAfterAutospacing;
    attrs.outlineLevel = 0;
    HostParaFormat f = Build(attrs);
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kLeftIndent]), 0);
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kRightIndent]), 32767);
    // The left indent was raised from -100 to 0, so the hang of 500 has no room left and shrinks
    // to 0.
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kFirstIndent]), 0);  // no hang past the margin
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kSpaceBefore]), 240);
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kSpaceAfter]), 0);
    // Outline level 0 is stored as 1.
    EXPECT_EQ(f.bytes[HostParaFormat::kOutline], 1);
    ParaFormatContext noAuto;
    noAuto.htmlAutoSpacing = false;
    f = Build(attrs, noAuto);
    // Automatic spacing hides the explicit 120 only while the context allows it.
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kSpaceAfter]), 120);
}

TEST(ParaFormatTest, BordersTakeTheFirstDrawnSide) {
    ParaAttrSet attrs;
    attrs.borders[kSideTop] = Border{kBorderDouble, 6, 80, 0, 0x0000FF, 14, -1, -1};
    attrs.borders[kSideLeft] = Border{kBorderThick, 12, 20, 0, kAutoColour, 14, -1, -1};
    HostParaFormat f = Build(attrs);
    EXPECT_EQ(Ld16(&f.bytes[HostParaFormat::kBorderFlags]), 0x4 | 0x1 | 0x0200 | 0x40 | 0x80);
    // The record has one width, distance and colour for the whole paragraph, and top supplies them
    // before left. The width is that of a single line, rounded to 15, although the border is
    // double.
    EXPECT_EQ(Ld16(&f.bytes[HostParaFormat::kBorderWidth]), (6 * 20 + 4) / 8);
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kBorderDistance]), 80);
    EXPECT_EQ(Ld32(&f.bytes[HostParaFormat::kBorderColour]), 0x0000FFu);

    ParaAttrSet thick;
    thick.borders[kSideBottom] = Border{kBorderThick, 1, 0, 0, kAutoColour, 14, -1, -1};
    thick.borders[kSideBetween].kind = kBorderNil;
    f = Build(thick);
    EXPECT_EQ(Ld16(&f.bytes[HostParaFormat::kBorderFlags]), 0x8 | 0x0220);
    // (1 * 20 + 4) / 8 is 3, which is raised to the minimum of 5.
    EXPECT_EQ(Ld16(&f.bytes[HostParaFormat::kBorderWidth]), 5);
    EXPECT_EQ(Ld32(&f.bytes[HostParaFormat::kBorderColour]), 0x40000000u);
}

TEST(ParaFormatTest, HangingIndentTabThenDefaultStops) {
    ParaAttrSet attrs;
    attrs.start = 720;
    attrs.hanging = 720;
    const std::vector<HostTab> tabs = Tabs(Build(attrs));
    ASSERT_EQ(tabs.size(), 14u);
    // The hanging indent puts a stop at 720, and default stops every 720 twips fill the other
    // slots up to 10080.
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(tabs[i], (HostTab{0, 1, uint16_t(720 * (i + 1))}));
}

TEST(ParaFormatTest, RightMarginTabEndsTheList) {
    ParaAttrSet attrs;
    attrs.AddTab({1440, kTabLeft, kLeaderNone});
    attrs.AddTab({8990, kTabRight, kLeaderDot});
    attrs.AddTab({9500, kTabLeft, kLeaderNone});
    ParaFormatContext ctx;
    ctx.textWidth = 9000;
    ParaFormatResult result;
    HostParaFormat f;
    HostParaFormat::Init(f, nullptr);
    result = BuildHostParaFormat(attrs, ctx, f);
    EXPECT_TRUE(result.hasRightMarginTab);
    // The right tab at 8990 lies 10 twips short of the 9000 text width and becomes the margin tab,
    // kind 5 with position 0. The stop at 9500 behind it is dropped and no default stops follow.
    EXPECT_EQ(Tabs(f), (std::vector<HostTab>{{0, 1, 1440}, {1, 5, 0}}));

    // In a table cell the same stop stays an ordinary right tab.
    attrs.frameFlags = kFrameInTableCell;
    EXPECT_EQ(Tabs(Build(attrs, ctx))[1], (HostTab{1, 2, 8990}));
}

TEST(ParaFormatTest, TocRightTabIsPulledInsideTheText) {
    ParaAttrSet attrs;
    attrs.end = 500;
    attrs.AddTab({9500, kTabRight, kLeaderDot});
    ParaFormatContext ctx;
    ctx.textWidth = 9000;
    ctx.tocParagraph = true;
    const HostParaFormat f = Build(attrs, ctx);
    EXPECT_EQ(LdI16(&f.bytes[HostParaFormat::kRightIndent]), 0);
    // The stop at 9500 lies beyond the 9000 text width, so it moves to 8999, one twip inside, and
    // the right indent of 500 is given up.
    EXPECT_EQ(Tabs(f), (std::vector<HostTab>{{1, 2, 8999}}));
}

TEST(ParaFormatTest, AtMostFourteenStops) {
    ParaAttrSet attrs;
    for (int i = 1; i <= 20; ++i) attrs.AddTab({i * 100, kTabCenter, kLeaderHyphen});
    const std::vector<HostTab> tabs = Tabs(Build(attrs));
    ASSERT_EQ(tabs.size(), 14u);
    // The first fourteen stops by position are kept, so the last one is 14 * 100 = 1400.
    EXPECT_EQ(tabs.back(), (HostTab{3, 3, 1400}));
}

TEST(ParaFormatTest, DefaultSetWhenNoStops) {
    std::vector<uint8_t> ltr(56, 0);
    // Kind 9 serves as a marker: finding it in the first and the last slot, at 13 * 4 + 1 = 53,
    // shows that the supplied set was taken over.
    for (int i = 0; i < 14; ++i) ltr[4 * i + 1] = 9;
    ParaFormatContext ctx;
    ctx.defaultTabsLtr = ltr.data();
    const HostParaFormat f = Build(ParaAttrSet(), ctx);
    EXPECT_EQ(f.bytes[HostParaFormat::kTabs + 1], 9);
    EXPECT_EQ(f.bytes[HostParaFormat::kTabs + 53], 9);
}

TEST(ParaFormatTest, StyleTabPartPacksLeaders) {
    ParaAttrSet attrs;
    attrs.AddTab({1000, kTabLeft, kLeaderDot});
    attrs.AddTab({2000, kTabDecimal, kLeaderUnderscore});
    ParaFormatContext ctx;
    ctx.definitionMode = true;
    HostParaFormat f;
    HostParaFormat::Init(f, nullptr);
    const ParaFormatResult result = BuildHostParaFormat(attrs, ctx, f);
    // Definition mode counts just the stops that were set, with no default stops added behind
    // them.
    EXPECT_EQ(result.usedTabSlots, 2u);
    // The slots stand at 170 in the style record and the leaders at 261; the
    // list block at 212 between them stays as it was.
    std::vector<uint8_t> record(274, 0xEE);
    // A slot shrinks to three bytes here, kind then position, because the leaders are stored
    // apart. Fourteen slots take 42 bytes and end at 212, right where the list block starts.
    WriteStyleTabPart(f, result.usedTabSlots, record.data());
    EXPECT_EQ(record[170], 1);
    EXPECT_EQ(Ld16(&record[171]), 1000);
    EXPECT_EQ(record[173], 4);
    EXPECT_EQ(Ld16(&record[174]), 2000);
    EXPECT_EQ(Ld16(&record[177]), 32767);
    EXPECT_EQ(Ld16(&record[210]), 32767);  // the last slot
    EXPECT_EQ(record[212], 0xEE);
    EXPECT_EQ(record[243], 0xEE);
    EXPECT_EQ(record[260], 0xEE);
    EXPECT_EQ(record[261], 0x41);  // dot 1 low, underscore 4 high
    EXPECT_EQ(record[262], 0);
    // Fourteen leaders at four bits each take seven bytes, 261 to 267, so this byte is the first
    // one left untouched.
    EXPECT_EQ(record[268], 0xEE);
}

}  // namespace
}  // namespace mw
