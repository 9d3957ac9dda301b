/*
 * Checks the value semantics of the paragraph and character attribute sets: their initial state,
 * resetting, copying, the sorted tab list and the merging of borders. A ParaAttrSet owns its tab
 * stops in a vector beside plain fields, so copying and resetting have to treat both parts. Most
 * checks compare whole sets with ==, which also catches a field that a copy or reset forgot.
 */
#include "import/props/attr_sets.h"

#include <gtest/gtest.h>

#include <vector>

namespace mw {
namespace {

// Reduces the stops to their positions in list order, so a comparison checks order and uniqueness
// but not kind or leader.
std::vector<int32_t> Positions(const ParaAttrSet& attrs) {
    std::vector<int32_t> out;
    for (const TabStop& tab : attrs.tabs) out.push_back(tab.position);
    return out;
}

TEST(ParaAttrSetTest, ResetGivesTheInitialValuesAndKeepsTabStorage) {
    ParaAttrSet attrs;
    // Twenty stops make the vector allocate, so the capacity compared after Reset is not simply
    // zero.
    for (int i = 1; i <= 20; ++i) attrs.AddTab({i * 100, kTabLeft, kLeaderNone});
    const std::size_t capacity = attrs.tabs.capacity();
    attrs.flags = 0;
    attrs.line = 360;
    attrs.jc = kJcRight;
    attrs.borders[kSideTop].kind = kBorderDouble;
    attrs.shading.pattern = kShadingSolid;
    attrs.frame.xAlign = 3;
    attrs.Reset();

    // Widow control is on in the initial state, so Reset cannot just clear the flags; the test set
    // them to 0 beforehand.
    EXPECT_EQ(attrs.flags, kParaWidowControl);
    EXPECT_EQ(attrs.line, 240);
    EXPECT_EQ(attrs.lineRule, kLineAuto);
    EXPECT_EQ(attrs.outlineLevel, 9u);
    EXPECT_EQ(attrs.jc, kJcLeft);
    EXPECT_EQ(attrs.textDirection, -1);
    EXPECT_EQ(attrs.textAlignment, 1u);
    EXPECT_EQ(attrs.textboxTightWrap, 4u);
    EXPECT_EQ(attrs.frame, FrameProps());
    EXPECT_EQ(attrs.frame.dropCap, 2u);
    EXPECT_EQ(attrs.frame.hAnchor, 2u);
    EXPECT_EQ(attrs.borders, BorderSet(kBorderNone));
    EXPECT_EQ(attrs.shading, Shading(kShadingNil, kAutoColour, kAutoColour));
    EXPECT_TRUE(attrs.tabs.empty());
    EXPECT_EQ(attrs.tabs.capacity(), capacity);
    // The fresh set is the reference for the fields not named above, so a new member with its own
    // default is covered here once == compares it.
    EXPECT_EQ(attrs, ParaAttrSet());
}

TEST(ParaAttrSetTest, AssignCopiesEveryFieldAndTheTabList) {
    ParaAttrSet withTabs;
    withTabs.AddTab({720, kTabLeft, kLeaderNone});
    withTabs.AddTab({1440, kTabRight, kLeaderNone});
    withTabs.line = 360;
    withTabs.borders[kSideBar].kind = kBorderTriple;
    withTabs.frame.y = -5;
    withTabs.frameFlags = kFrameGiven;

    ParaAttrSet target;
    target.Assign(withTabs);
    EXPECT_EQ(target, withTabs);
    EXPECT_EQ(Positions(target), (std::vector<int32_t>{720, 1440}));

    // An empty list replaces one with stops; the plain fields follow too.
    const ParaAttrSet plain;
    target.Assign(plain);
    EXPECT_EQ(target, plain);
    EXPECT_TRUE(target.tabs.empty());

    // Copying between sets without stops leaves the lists alone.
    ParaAttrSet other;
    other.jc = kJcCenter;
    target.Assign(other);
    EXPECT_EQ(target, other);

    target = withTabs;  // operator= is the same copy
    EXPECT_EQ(target, withTabs);
    // Assigning a set to itself must not clear the tab list before reading from it.
    target.Assign(target);
    EXPECT_EQ(target, withTabs);
    const ParaAttrSet copy(target);
    EXPECT_EQ(copy, withTabs);
}

TEST(CharAttrSetTest, InitialValues) {
    const CharAttrSet attrs;
    EXPECT_EQ(attrs.size, 20u);
    EXPECT_EQ(attrs.csSize, 20u);
    EXPECT_EQ(attrs.scale, 100u);
    EXPECT_EQ(attrs.underline, kUnderlineNone);
    EXPECT_EQ(attrs.colour, kAutoColour);
    EXPECT_EQ(attrs.highlight, kAutoColour);
    EXPECT_EQ(attrs.themeColour, kThemeColourNone);
    EXPECT_EQ(attrs.fonts.hint, 1u);
    // Unset is -1 here because 0 is the position of a real name in the value tables.
    EXPECT_EQ(attrs.fonts.themeFonts[kFontCs], -1);
    EXPECT_EQ(attrs.languages[2], 0x400u);
    EXPECT_EQ(attrs.shading.pattern, kShadingNil);
}

TEST(ParaAttrSetTest, AddTabKeepsSortedUniqueStops) {
    struct Case {
        const char* name;
        std::vector<TabStop> adds;
        std::vector<int32_t> positions;
    };
    // The stops go in one by one through AddTab, so the order inside adds matters: a clear acts
    // only on stops added before it. Positions 0 and 32767 are both refused, which leaves 1 to
    // 32766 as the range that is stored. Leader 4 is the position of "none" among the leader
    // names.
    const std::vector<Case> cases = {
        {"appends and inserts in order",
         {{720, kTabLeft, 4}, {2880, kTabRight, 4}, {1440, kTabCenter, 4}},
         {720, 1440, 2880}},
        {"same position replaces", {{720, kTabLeft, 4}, {720, kTabDecimal, kLeaderDot}}, {720}},
        {"clear removes the stop at its position",
         {{720, kTabLeft, 4}, {1440, kTabLeft, 4}, {2160, kTabLeft, 4}, {1440, kTabClear, 4}},
         {720, 2160}},
        {"clear elsewhere changes nothing",
         {{720, kTabLeft, 4}, {1000, kTabClear, 4}, {5000, kTabClear, 4}},
         {720}},
        {"clear on an empty list", {{720, kTabClear, 4}}, {}},
        {"bar, unknown and out-of-range stops are not stored",
         {{720, kTabBar, 4},
          {800, -1, 4},
          {900, 9, 4},
          {0, kTabLeft, 4},
          {32767, kTabLeft, 4},
          {32766, kTabStart, 4},
          {1, kTabNum, 4}},
         {1, 32766}},
    };
    for (const Case& c : cases) {
        ParaAttrSet attrs;
        for (const TabStop& tab : c.adds) attrs.AddTab(tab);
        EXPECT_EQ(Positions(attrs), c.positions) << c.name;
    }
    ParaAttrSet attrs;
    attrs.AddTab({720, kTabLeft, kLeaderNone});
    attrs.AddTab({720, kTabDecimal, kLeaderDot});
    ASSERT_EQ(attrs.tabs.size(), 1u);
    // Replacing takes over the kind and leader too, which the position list above cannot show.
    EXPECT_EQ(attrs.tabs[0], (TabStop{720, kTabDecimal, kLeaderDot}));
}

TEST(BorderSetTest, MergeCopiesOnlyGivenSides) {
    BorderSet target(kBorderNone);
    target[kSideTop].kind = kBorderDouble;
    target[kSideTop].sz = 4;
    // kBorderNotGiven marks a side the source says nothing about. It differs from kBorderNone,
    // which is a value of its own and stays in the untouched sides of the target.
    BorderSet source(kBorderNotGiven);
    source[kSideBottom].kind = kBorderThick;
    source[kSideBottom].sz = 12;
    source[kSideBottom].colour = 0xFF;
    MergeBorderSet(target, source);
    EXPECT_EQ(target[kSideTop].kind, kBorderDouble);
    EXPECT_EQ(target[kSideTop].sz, 4u);
    // A given side is copied whole, with size and colour, not just its kind.
    EXPECT_EQ(target[kSideBottom], source[kSideBottom]);
    for (std::size_t side : {kSideLeft, kSideRight, kSideBetween, kSideBar}) {
        EXPECT_EQ(target[side].kind, kBorderNone);
    }
    const BorderSet unset(kBorderNotGiven);
    // The constructor argument sets the kind alone; the theme fields still start as unset.
    EXPECT_EQ(unset[kSideBar].themeColour, kThemeColourNone);
    EXPECT_EQ(unset[kSideBar].themeTint, -1);
}

}  // namespace
}  // namespace mw
