// The shape stack of the drawing import: starting, nesting and discarding
// shapes, the host fill and line fields, and pending OLE objects.
#include <gtest/gtest.h>

#include "import/drawing/dml_model.h"
#include "import/drawing/dml_test_import.h"

namespace mwtest {
namespace {

using mw::CFIShape;
using mw::CObject;
using mw::ElementCode;
using namespace mw::ooxml;

// The model keeps its choices as plain int32_t, so element codes are converted before they are
// compared or assigned.
int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

TEST(ShapeStackTest, TopLevelShapesAreFloatingUnlessInline) {
    DrawingImport import;
    import.BeginShape(CFIShape::kSecondIdKey);
    ASSERT_NE(import.currentShape_, nullptr);
    // topShape_ is the owning pointer and currentShape_ a raw one to the same shape, so
    // currentShape_ is valid only while its owner keeps the shape.
    EXPECT_EQ(import.topShape_.get(), import.currentShape_);
    EXPECT_EQ(import.currentShape_->level, 1u);
    EXPECT_EQ(import.currentShape_->anchorPosition, 1u);
    EXPECT_NE(import.currentShape_->flags & CFIShape::kFloating, 0u);
    ASSERT_NE(import.currentObject_, nullptr);
    EXPECT_NE(import.currentObject_->flags & CObject::kFromDrawingML, 0u);

    import.SetCurrentShape(nullptr);
    import.BeginShape(CFIShape::kSecondIdKey | CFIShape::kInline);
    EXPECT_EQ(import.currentShape_->flags & CFIShape::kFloating, 0u);
    // With the current shape reset to null beforehand, the second shape starts at the top again
    // and takes the place of the first in topShape_.
    EXPECT_EQ(import.topShape_.get(), import.currentShape_);
}

TEST(ShapeStackTest, GroupInsideInlineDrawingBecomesTheInlineShape) {
    DrawingImport import;
    import.BeginShape(CFIShape::kSecondIdKey | CFIShape::kInline);
    // Kept to tell reuse from creation: the next BeginShape must return this same shape with the
    // group flag added, not a new child.
    CFIShape* inlineShape = import.currentShape_;
    import.BeginShape(CFIShape::kSecondIdKey | CFIShape::kGroup);
    EXPECT_EQ(import.currentShape_, inlineShape);
    EXPECT_NE(inlineShape->flags & CFIShape::kGroup, 0u);
    EXPECT_TRUE(inlineShape->children.empty());

    // Below the group a child starts, a nested group too.
    import.BeginShape(CFIShape::kSecondIdKey | CFIShape::kGroup);
    CFIShape* child = import.currentShape_;
    EXPECT_NE(child, inlineShape);
    EXPECT_EQ(child->parent, inlineShape);
    // Levels count from 1 at the top, so a direct child of the inline group is at 2.
    EXPECT_EQ(child->level, 2u);
    EXPECT_EQ(import.parentShape_, inlineShape);
    EXPECT_NE(child->flags & CFIShape::kInGroup, 0u);
}

TEST(ShapeStackTest, PendingSizeGoesToTheNextShapeOnly) {
    DrawingImport import;
    import.pendingObjectSize_ = {300, 400};
    import.BeginShape(0);
    EXPECT_EQ(import.currentObject_->width, 300);
    EXPECT_EQ(import.currentObject_->height, 400);
    // The size is consumed by the shape that takes it; left in place, it would be applied to the
    // next one as well.
    EXPECT_EQ(import.pendingObjectSize_[0], 0u);
    import.pendingObjectSize_ = {300, 0};
    import.BeginShape(0);
    // A size with one side zero is not applied even in part: the width stays 0 although 300 was
    // pending, and the pending value is still cleared.
    EXPECT_EQ(import.currentObject_->width, 0);
    EXPECT_EQ(import.pendingObjectSize_[0], 0u);
}

TEST(ShapeStackTest, DiscardRenumbersTheSiblings) {
    DrawingImport import;
    import.BeginShape(CFIShape::kSecondIdKey | CFIShape::kGroup);
    CFIShape* group = import.currentShape_;
    CFIShape* children[3];
    // Each round returns to the group before starting a shape, so the three become siblings
    // instead of starting from the previous child.
    for (CFIShape*& c : children) {
        import.SetCurrentShape(group);
        import.BeginShape(CFIShape::kSecondIdKey);
        c = import.currentShape_;
    }
    import.DiscardShape(children[0]);
    // Discarding a shape that is not current leaves the current one alone.
    EXPECT_EQ(import.currentShape_, children[2]);
    ASSERT_EQ(group->children.size(), 2u);
    EXPECT_EQ(group->children[0].get(), children[1]);
    // indexInParent counts from 1 while the vector counts from 0, so the child now in slot 0 has
    // index 1 and the one after it 2.
    EXPECT_EQ(children[1]->indexInParent, 1u);
    EXPECT_EQ(children[2]->indexInParent, 2u);
    import.DiscardShape(children[2]);
    // Discarding the current shape clears currentShape_; it does not fall back to the parent
    // group.
    EXPECT_EQ(import.currentShape_, nullptr);
    ASSERT_EQ(group->children.size(), 1u);
    import.DiscardShape(group);
    EXPECT_EQ(import.topShape_, nullptr);
}

TEST(ShapeStackTest, FillsBecomeHostFillColourAndAlpha) {
    DrawingImport import;
    import.BeginShape(CFIShape::kSecondIdKey);
    // One shape takes all the fills in turn, so each step also shows that values from the fill
    // before it are replaced.
    CFIShape& shape = *import.currentShape_;

    // ApplyShapeFill changes the model it is given: a fill with no choice made comes back as an
    // explicit noFill.
    EG_FillProperties none;
    import.ApplyShapeFill(none);
    EXPECT_EQ(none.choice, Code(ElementCode::noFill));
    EXPECT_EQ(shape.flags & CFIShape::kHasFill, 0u);

    EG_FillProperties half;
    SetFillChoiceSolid(half).colour.SetRgb(0x123456);
    // Alpha is in thousandths of a percent and the host opacity is a fraction of 0x10000: 50000 /
    // 100000 * 65536 = 32768, or 0x8000.
    half.solidFill->colour.alpha = 50000;
    import.ApplyShapeFill(half);
    EXPECT_NE(shape.flags & CFIShape::kHasFill, 0u);
    EXPECT_EQ(shape.fillColour, 0x123456u);
    EXPECT_EQ(shape.opacity, 0x8000u);

    // A picture fill shows the default colour and is stored as a solid fill.
    EG_FillProperties picture;
    SetFillChoiceBlip(picture);
    import.ApplyShapeFill(picture);
    EXPECT_EQ(picture.choice, Code(ElementCode::solidFill));
    EXPECT_EQ(shape.fillColour, import.theme_.DrawingBaseColour());
    // Back to fully opaque, although the fill before it left 0x8000.
    EXPECT_EQ(shape.opacity, 0x10000u);

    // A gradient becomes its average colour.
    EG_FillProperties gradient;
    // The stops sit at the two ends, 0 and 100000, and differ only in blue, so the average is
    // (0x00 + 0xFE) / 2 = 0x7F.
    CT_GradientStopList& stops = ResetGradientStops(SetFillChoiceGradient(gradient));
    stops.stops.resize(2);
    stops.stops[0].pos = 0;
    stops.stops[0].colour.SetRgb(0x000000);
    stops.stops[1].pos = 100000;
    stops.stops[1].colour.SetRgb(0x0000FE);
    import.ApplyShapeFill(gradient);
    EXPECT_EQ(gradient.choice, Code(ElementCode::solidFill));
    ASSERT_NE(gradient.solidFill, nullptr);
    EXPECT_EQ(shape.fillColour, 0x00007Fu);
}

TEST(ShapeStackTest, LineDefaultsAreNormalisedInTheModel) {
    DrawingImport import;
    import.BeginShape(CFIShape::kSecondIdKey);
    CFIShape& shape = *import.currentShape_;
    // The width, dash, miter limit and line ends are left unset here, so the values checked for
    // them below are filled in by ApplyShapeLine.
    CT_LineProperties line;
    SetFillChoiceSolid(line.fill).colour.SetRgb(0x00FF00);
    line.join = Code(ElementCode::miter);
    line.cmpd = 2;  // thickThin
    import.ApplyShapeLine(line);
    EXPECT_NE(shape.flags & CFIShape::kHasLine, 0u);
    EXPECT_EQ(shape.lineColour, 0x00FF00u);
    // The host width is in twips, at 635 EMU each: the default of 9525 EMU gives 15, and the 12700
    // set further down gives 20.
    EXPECT_EQ(shape.lineWidth, 15u);
    EXPECT_EQ(line.w, 9525);
    EXPECT_EQ(line.dash, Code(ElementCode::prstDash));
    EXPECT_EQ(line.prstDash, 6);
    // The limit is filled in because the join is a miter; the bevel join below leaves it at
    // kUnsetU32.
    EXPECT_EQ(line.lim, 800000u);
    EXPECT_EQ(line.headEnd.type, 2);
    EXPECT_EQ(line.tailEnd.len, 1);
    EXPECT_EQ(shape.lineCompound, 2u);

    // Applied to the same shape, so the line flag and the compound value of 2 set above must be
    // cleared. The width is still passed on although no line is shown.
    CT_LineProperties noLine;
    noLine.join = Code(ElementCode::bevel);
    noLine.w = 12700;
    import.ApplyShapeLine(noLine);
    EXPECT_EQ(shape.flags & CFIShape::kHasLine, 0u);
    EXPECT_EQ(noLine.join, Code(ElementCode::bevel));
    EXPECT_EQ(noLine.lim, kUnsetU32);
    EXPECT_EQ(shape.lineWidth, 20u);
    EXPECT_EQ(shape.lineCompound, 0u);
}

TEST(ShapeStackTest, PendingOleObjectsMatchByKeyAndOrigin) {
    DrawingImport import;
    // Both objects carry key 7 and differ only in the flag given to MakeCOleObject, so the key
    // alone cannot choose between them.
    auto vml = mw::MakeCOleObject(false);
    vml->shapeId = 7;
    auto dml = mw::MakeCOleObject(true);
    dml->shapeId = 7;
    auto unkeyed = mw::MakeCOleObject(false);
    import.pendingOleObjects_ = {unkeyed, vml, dml};

    CObject object;
    import.AttachPendingOleObject(object, 0, false);
    // Key 0 matches nothing, even with an object waiting that was never given a key.
    EXPECT_EQ(object.oleObject, nullptr);

    CFIShape shape;
    shape.id = 7;
    shape.flags = CFIShape::kSecondIdKey;
    import.AttachOleObjectToShape(object, shape);
    // vml comes earlier in the list and has the same key, so taking dml shows that the origin is
    // compared too.
    EXPECT_EQ(object.oleObject, dml);
    // An attached object leaves the pending list and cannot be given to a second shape.
    EXPECT_EQ(import.pendingOleObjects_.size(), 2u);

    CObject other;
    // Without kSecondIdKey the shape is looked up by nameId and among objects of the other origin;
    // id is still 7 but no longer decides.
    shape.flags = 0;
    shape.nameId = 7;
    import.AttachOleObjectToShape(other, shape);
    EXPECT_EQ(other.oleObject, vml);
    // The object without a key is the one left over.
    EXPECT_EQ(import.pendingOleObjects_.size(), 1u);
}

}  // namespace
}  // namespace mwtest
