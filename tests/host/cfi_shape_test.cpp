// The shape tree: building it, walking it, and shapes travelling with the
// blocks of a story.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "host/cfi_shape.h"
#include "host/host_object.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;

namespace {

// Builds a shape without a parent. Tests that depend on the level, the anchor or the geometry set
// these themselves.
std::shared_ptr<CFIShape> Shape(uint32_t id = 0, uint32_t nameId = 0, uint32_t flags = 0) {
    auto s = std::make_shared<CFIShape>();
    s->id = id;
    s->nameId = nameId;
    s->flags = flags;
    return s;
}

TEST(ShapeTree, ChildrenTakeTheirPlaceAndTheAnchorStoryOfTheirParent) {
    auto top = Shape();
    top->level = 1;
    top->flags = CFIShape::kGroup | CFIShape::kPageAnchored;
    // The four values reach the children as story kind, story number, section index and anchor
    // position, in that order.
    top->SetChildSpace(2, 3, 4, 17);
    auto group = Shape(0, 0, CFIShape::kGroup);
    auto first = Shape();
    auto deep = Shape();
    // A child attached before its group joins the tree follows the group.
    group->AttachToParent(deep);
    // The method is called on the parent and takes the child: afterwards first->parent is top.
    top->AttachToParent(first);
    top->AttachToParent(group);

    EXPECT_EQ(first->parent, top.get());
    EXPECT_EQ(group->parent, top.get());
    EXPECT_EQ(deep->parent, group.get());
    // Indexes in the parent count from 1, in the order of attachment.
    EXPECT_EQ(first->indexInParent, 1u);
    EXPECT_EQ(group->indexInParent, 2u);
    EXPECT_EQ(group->level, 2u);
    for (const auto& s : {first, group, deep}) {
        EXPECT_EQ(s->storyKind, 2u);
        EXPECT_EQ(s->storyNumber, 3u);
        EXPECT_EQ(s->sectionIndex, 4u);
        EXPECT_EQ(s->anchorPosition, 17u);
        EXPECT_NE(s->flags & CFIShape::kInGroup, 0u);
    }
    // The page-anchored flag comes down from the top shape, whereas kInGroup marks only shapes
    // that have a parent.
    EXPECT_NE(group->flags & CFIShape::kPageAnchored, 0u);
    EXPECT_EQ(top->flags & CFIShape::kInGroup, 0u);

    // Moving the anchor moves the whole tree.
    top->ShiftAnchor(-10);
    // 17 - 10 = 7, checked on the grandchild to show that the shift goes down more than one level.
    // SetStoryIndex below sets an absolute position instead.
    EXPECT_EQ(deep->anchorPosition, 7u);
    top->SetStoryIndex(30);
    EXPECT_EQ(deep->anchorPosition, 30u);
    EXPECT_EQ(first->anchorPosition, 30u);

    // A removed child leaves no gap in the numbering.
    auto third = Shape();
    top->AttachToParent(third);
    // Resetting the pointer leaves an empty slot in the vector. RenumberChildren removes it, so
    // three entries become two and group moves from index 2 to 1.
    top->children[0].reset();
    top->RenumberChildren();
    ASSERT_EQ(top->children.size(), 2u);
    EXPECT_EQ(top->children[0], group);
    EXPECT_EQ(group->indexInParent, 1u);
    EXPECT_EQ(third->indexInParent, 2u);
    EXPECT_EQ(third->parent, top.get());
}

TEST(ShapeTree, FindShapeByIdSearchesDepthFirst) {
    // top(id 1) { a(id 2) { b(id 5, name 9, by name) }, c(id 5) }, d(id 6)
    auto top = Shape(1);
    auto a = Shape(2, 0, CFIShape::kGroup);
    auto b = Shape(5, 9, CFIShape::kSecondIdKey);
    auto c = Shape(5, 9);
    auto d = Shape(6);
    a->AttachToParent(b);
    top->AttachToParent(a);
    top->AttachToParent(c);
    // The empty first entry checks that the search passes over null pointers.
    const ShapeList list{nullptr, top, d};
    struct Case {
        uint32_t id;
        uint8_t mode;
        std::shared_ptr<CFIShape> expected;
    };
    // b is reached before c and has the same id and name, so a search for id 5 in mode 0 returns c
    // only if it really passes over b.
    const Case cases[] = {
        {1, 0, top}, {2, 0, a},       {6, 0, d},       {5, 0, c},  // b is found by its name only
        {9, 1, b},   {0, 0, nullptr}, {7, 0, nullptr}, {2, 1, nullptr},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FindShapeById(list, k.id, k.mode), k.expected) << k.id << " " << int(k.mode);
}

// Each paragraph is length - 1 letters and a line break, so paragraph i starts at i * length. The
// length must be at least 1, because length - 1 would wrap around for 0.
std::u16string Paragraphs(size_t count, size_t length) {
    std::u16string s;
    for (size_t i = 0; i < count; ++i) s += std::u16string(length - 1, u'a' + i % 26) + u'\n';
    return s;
}

TEST(ShapeTree, ShapesTravelWithTheBlockOfTheirAnchor) {
    HostStoryOwner owner;
    TextStore s(owner);
    const auto cf = mwtest::CharFormat(-200);
    const auto pf = mwtest::ParaFormat();
    // 201 paragraphs of 100 characters: the story is cut after 20000.
    const std::u16string text = Paragraphs(201, 100);
    // 99 characters are handed over each time, leaving out the line break at the end of each
    // stretch of 100.
    for (size_t at = 0; at < text.size(); at += 100)
        mwtest::AppendParagraph(s, std::u16string_view(text).substr(at, 99), cf, pf);
    mwtest::Finish(s);

    auto early = Shape(1);
    early->SetStoryIndex(50);
    auto group = Shape(2, 0, CFIShape::kGroup);
    auto child = Shape(3);
    group->AttachToParent(child);
    // With the cut after 20000 characters, this anchor falls into the second block at 20050 -
    // 20000 = 50. The child was attached before, so it moves along.
    group->SetStoryIndex(20050);
    // Only top-level shapes are listed; the child is reached through its group.
    s.shapes = {early, group};

    TBlockList blocks;
    s.SplitIntoBlocks(blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->shapes, ShapeList{early});
    EXPECT_EQ(blocks[1]->shapes, ShapeList{group});
    // Positions are relative to the block, for the group's subtree too.
    EXPECT_EQ(early->anchorPosition, 50u);
    EXPECT_EQ(group->anchorPosition, 50u);
    EXPECT_EQ(child->anchorPosition, 50u);

    // The story's shapes come back in block order; empty blocks and entries
    // are passed over, and the children stay with their group.
    blocks.insert(blocks.begin() + 1, nullptr);
    blocks[0]->shapes.push_back(nullptr);
    const ShapeList found = ShapesOfBlocks(blocks);
    EXPECT_EQ(found, (ShapeList{early, group}));
    EXPECT_EQ(found[1]->children, ShapeList{child});
    EXPECT_TRUE(ShapesOfBlocks({}).empty());
}

TEST(ShapeTree, PageAnchoredFlagFollowsTheVerticalReferenceOfTopLevelShapes) {
    auto top = Shape(0, 0, CFIShape::kGroup);
    top->level = 1;
    auto child = Shape();
    top->AttachToParent(child);
    // The value passed here decides the flag: 1 sets it and 2 clears it. The child is checked as
    // well because the flag is handed down the tree.
    top->SetWrapType(1);  // page
    EXPECT_NE(top->flags & CFIShape::kPageAnchored, 0u);
    EXPECT_NE(child->flags & CFIShape::kPageAnchored, 0u);
    top->SetWrapType(2);  // paragraph
    EXPECT_EQ(child->flags & CFIShape::kPageAnchored, 0u);
    // A child's own reference does not change the flag.
    child->SetWrapType(1);
    EXPECT_EQ(child->flags & CFIShape::kPageAnchored, 0u);
}

TEST(ShapeTree, DefaultsOfPositions) {
    auto s = Shape();
    s->level = 1;
    // The flag starts out set so that the test can see it cleared once the vertical reference
    // falls back to paragraph.
    s->flags = CFIShape::kPageAnchored;
    s->horizontalPercent = 25000;
    s->verticalAlignment = 2;
    s->verticalPercent = 5000;
    s->ApplyDefaults();
    EXPECT_EQ(s->horizontalReference, 2u);  // column
    EXPECT_EQ(s->verticalReference, 2u);    // paragraph: no longer page-anchored
    EXPECT_EQ(s->flags & CFIShape::kPageAnchored, 0u);
    // A percentage without an alignment is kept, and the alignment is marked unset. Where both are
    // given, as for the vertical position, the percentage is dropped.
    EXPECT_EQ(s->horizontalAlignment, CFIShape::kUnsetAlignment);  // the percentage stays
    EXPECT_EQ(s->horizontalPercent, 25000);
    EXPECT_EQ(s->verticalPercent, CFIShape::kNotGiven);  // the alignment wins
    auto plain = Shape();
    plain->ApplyDefaults();
    // With neither an alignment nor a percentage, the alignment becomes 0.
    EXPECT_EQ(plain->horizontalAlignment, 0);
    EXPECT_EQ(plain->verticalAlignment, 0);
}

TEST(ShapeTree, TextAreaLessInsetsAndBorder) {
    auto s = Shape();
    s->right = 3000;
    s->bottom = 1000;
    s->UpdateTextArea(96);  // two pixels: 30 twips
    // Left and top are still 0, so the full width is 3000. The default insets take 288 from the
    // width and 144 from the height, and at 96 dpi a pixel is 1440 / 96 = 15 twips.
    EXPECT_EQ(s->textAreaWidth, 3000 - 288 - 30);
    EXPECT_EQ(s->textAreaHeight, 1000 - 144 - 30);
    s->flags |= CFIShape::kHasLine;
    s->lineWidth = 40;
    s->UpdateTextArea(50);  // below 96 counts as 96
    // With a line, the border costs the line width on both sides, 2 * 40 = 80, instead of the two
    // pixels.
    EXPECT_EQ(s->textAreaWidth, 3000 - 288 - 80);
    s->left = INT32_MAX;  // a rectangle turned inside out: stays in range
    s->right = INT32_MIN;
    s->UpdateTextArea(96);
    // The true difference is close to -2^32 and does not fit 32 bits. The result has to stop at
    // INT32_MIN, as signed overflow would be undefined.
    EXPECT_EQ(s->textAreaWidth, INT32_MIN);
}

TEST(ShapeTree, GroupGeometryPlacesChildrenAndPassesTheWrap) {
    auto group = Shape(0, 0, CFIShape::kGroup);
    group->level = 1;
    group->left = 1000;
    group->top = 2000;
    group->right = 5000;
    group->bottom = 6000;
    // The origin of the coordinate space in which the children's rectangles are given.
    group->contentRect[0] = 100;
    group->contentRect[1] = 100;
    group->wrapType = 2;
    group->wrapDistances[0] = 50;
    auto empty = Shape();
    auto picture = Shape();
    picture->object = MakeCObject();
    picture->left = 600;
    picture->top = 100;
    picture->right = 1600;
    picture->bottom = 600;
    group->AttachToParent(empty);
    group->AttachToParent(picture);
    group->FinishGeometry();
    // The offset within the content space is added to the group's corner: 1000 + (600 - 100) =
    // 1500 across and 2000 + (100 - 100) = 2000 down.
    EXPECT_EQ(picture->pageX, 1500);
    EXPECT_EQ(picture->pageY, 2000);
    // A shape without an object or children of its own does not take over the group's wrap.
    EXPECT_EQ(empty->wrapDistances[0], 0);
    EXPECT_EQ(picture->wrapDistances[0], 50 + 500);  // its offset from the group's edge
    EXPECT_EQ(picture->wrapType, 2u);
    group->OffsetTree(10, -10);
    // FinishGeometry has already turned the left edge from 600 into the page position 1500, and
    // the offset of 10 is added to that.
    EXPECT_EQ(picture->left, 1510);
    EXPECT_EQ(group->contentRect[1], 90);
}

TEST(ShapeTree, HeaderShapesMustFitHalfThePage) {
    const struct {
        uint32_t storyKind, flags;
        int32_t bottom;
        bool fits;
    } cases[] = {
        {2, 0, 7920, true},
        {2, 0, 8000, false},
        {2, CFIShape::kPageAnchored, 8000, true},
        {0, 0, 8000, true},
        {2, CFIShape::kIgnored, 10, false},
    };
    for (const auto& c : cases) {
        auto s = Shape(0, 0, c.flags);
        s->level = 1;
        s->storyKind = c.storyKind;
        // With the top at 100, a bottom of 8000 means a height of only 7900. That case still
        // fails, so it is the bottom edge that is compared with half the page, 15840 / 2 = 7920,
        // and 7920 itself fits.
        s->top = 100;
        s->bottom = c.bottom;
        EXPECT_EQ(s->CheckAnchorFits(15840), c.fits) << c.bottom;
        // A failed check marks the shape as ignored, and a shape already marked fails whatever its
        // bottom is.
        EXPECT_EQ((s->flags & CFIShape::kIgnored) != 0, !c.fits);
    }
}

TEST(ShapeTree, DrawingShapesAreFoundByTheirNumericIdInModeTwo) {
    // Both shapes have id 7, so only kSecondIdKey tells them apart: mode 0 passes over the flagged
    // shape although it comes first, and mode 2 returns it.
    auto dml = Shape(7, 0, CFIShape::kSecondIdKey);
    auto vml = Shape(7);
    const ShapeList list{dml, vml};
    EXPECT_EQ(FindShapeById(list, 7, 0), vml);
    EXPECT_EQ(FindShapeById(list, 7, 2), dml);
    EXPECT_EQ(FindShapeById(list, 0, 2), nullptr);
}

}  // namespace
