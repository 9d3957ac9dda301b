// The drawing model's defaults, gradient normalisation and averaging, and the
// copy and merge of fills and lines.
#include <gtest/gtest.h>

#include <initializer_list>

#include "import/drawing/dml_fill_ops.h"
#include "import/drawing/dml_model.h"
#include "host/cfi_shape.h"
#include "import/drawing/dml_shape_state.h"
#include "import/drawing/dml_vocabulary.h"

namespace mwtest {
namespace {

using namespace mw::ooxml;
using mw::ColourValue;
using mw::ElementCode;
using mw::kColourUnset;

// Exercises the drawing model on objects built in memory, with no markup involved. Stop, Gradient
// and SolidFill build the input, a sort, normalise, average, copy or merge function runs on it,
// and the fields are compared afterwards. The averaging cases normalise their gradients first.
// Copying has to duplicate the child objects while merging may share them, so those cases compare
// pointers or write through one side and read the other. Code turns an element code into the
// int32_t kept in the choice fields.
int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// The model counts in EMU and the host shape in twips of 635 EMU, so both sets of defaults have to
// agree: 91440 / 635 = 144, 45720 / 635 = 72 and 114300 / 635 = 180.
TEST(DmlModelTest, Defaults) {
    const CT_Anchor anchor;
    const CT_TextBodyProperties body;
    const CT_Transform2D shapeXfrm;
    const CT_GroupTransform2D groupXfrm;
    const CT_Path2D path;
    const mw::CFIShape shape;
    // Both columns are int64_t so that signed and unsigned fields fit one table: 0x80000000u stays
    // 2147483648 and would not match a signed field with the same bits.
    const struct {
        const char* what;
        int64_t value;
        int64_t expected;
    } cases[] = {
        {"anchor distL", anchor.distL, 114300},
        {"anchor distR", anchor.distR, 114300},
        {"anchor distT", anchor.distT, 0},
        {"anchor distB", anchor.distB, 0},
        {"bodyPr lIns", body.lIns, 91440},
        {"bodyPr tIns", body.tIns, 45720},
        {"bodyPr rIns", body.rIns, 91440},
        {"bodyPr bIns", body.bIns, 45720},
        {"bodyPr numCol", body.numCol, 1},
        {"bodyPr autofit", body.autofit, Code(ElementCode::noAutofit)},
        {"shape rot", shapeXfrm.rot, kUnsetInt},
        {"group rot", groupXfrm.rot, 0},
        {"path stroke", path.stroke, 1},
        {"path extrusionOk", path.extrusionOk, 1},
        {"shape inset left", shape.textInsets[0], 144},
        {"shape inset top", shape.textInsets[1], 72},
        {"shape inset right", shape.textInsets[2], 144},
        {"shape inset bottom", shape.textInsets[3], 72},
        {"shape wrap left", shape.wrapDistances[0], 180},
        {"shape wrap top", shape.wrapDistances[1], 0},
        {"shape wrap right", shape.wrapDistances[2], 180},
        {"shape wrap bottom", shape.wrapDistances[3], 0},
        {"shape line width", shape.lineWidth, 15},
        {"shape wrap mode", shape.wrapType, 3},
        {"shape fill alpha", shape.opacity, 0x10000},
        {"shape fill colour", shape.fillColour, 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
    // These fields hold indexes into word tables. Checking the word instead of the number keeps
    // the case valid if a table is reordered.
    EXPECT_EQ(WordAt(kTextAnchoringTypes, body.anchor), u"t");
    EXPECT_EQ(WordAt(kTextVerticalTypes, body.vert), u"horz");
    EXPECT_EQ(WordAt(kTextWrappingTypes, body.wrap), u"square");
    EXPECT_EQ(WordAt(kTextVertOverflow, body.vertOverflow), u"overflow");
    EXPECT_EQ(WordAt(kTextHorzOverflow, body.horzOverflow), u"overflow");
    EXPECT_EQ(WordAt(kPathFillModes, path.fill), u"norm");
}

// Leaving rgb at kColourUnset skips SetRgb, which gives a stop with a position but no colour, as
// the cut case below needs.
CT_GradientStop Stop(uint32_t pos, uint32_t rgb = kColourUnset) {
    CT_GradientStop stop;
    stop.pos = pos;
    if (rgb != kColourUnset) stop.colour.SetRgb(rgb);
    return stop;
}

// The stop list is a separate object that a new gradient does not have yet, so it is created
// before the stops are assigned.
CT_GradientFillProperties Gradient(std::initializer_list<CT_GradientStop> stops) {
    CT_GradientFillProperties g;
    g.gsLst = MakeGradientStopList();
    g.gsLst->stops = stops;
    return g;
}

// Reads through gsLst unchecked: the gradient must have a list, which is why the case without one
// asserts it first.
std::vector<uint32_t> Positions(const CT_GradientFillProperties& g) {
    std::vector<uint32_t> out;
    for (const CT_GradientStop& s : g.gsLst->stops) out.push_back(s.pos);
    return out;
}

// Position 0 comes with colours 2 and 4 and the later one, 4, stays. The two stops without a
// position count as equal too, so 6 replaces 5, and they sort behind the rest: six stops become
// four.
TEST(DmlGradientTest, SortKeepsTheLastOfEqualPositions) {
    std::vector<CT_GradientStop> stops = {Stop(100000, 1), Stop(0, 2),         Stop(50000, 3),
                                          Stop(0, 4),      Stop(kUnsetU32, 5), Stop(kUnsetU32, 6)};
    SortGradientStops(stops);
    // The loop below reads four elements, so a wrong size has to end the case here.
    ASSERT_EQ(stops.size(), 4u);
    const uint32_t pos[] = {0, 50000, 100000, kUnsetU32};
    const uint32_t rgb[] = {4, 3, 1, 6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(stops[i].pos, pos[i]) << i;
        EXPECT_EQ(stops[i].colour.rgb, rgb[i]) << i;
    }
}

TEST(DmlGradientTest, Normalize) {
    // A list that already runs from 0 to 100000 is only sorted. A flip and rotWithShape that were
    // not given become 0 and 1.
    CT_GradientFillProperties sorted = Gradient({Stop(100000, 1), Stop(0, 2), Stop(50000, 3)});
    NormalizeGradientStops(sorted);
    EXPECT_EQ(Positions(sorted), (std::vector<uint32_t>{0, 50000, 100000}));
    EXPECT_EQ(sorted.flip, 0);
    EXPECT_EQ(sorted.rotWithShape, 1);

    // Both stops share 30000, so only the later colour, 2, is left. The list then gets a second
    // stop, opaque white at 100000.
    CT_GradientFillProperties twins = Gradient({Stop(30000, 1), Stop(30000, 2)});
    NormalizeGradientStops(twins);
    EXPECT_EQ(Positions(twins), (std::vector<uint32_t>{30000, 100000}));
    EXPECT_EQ(twins.gsLst->stops[0].colour.rgb, 2u);
    EXPECT_EQ(twins.gsLst->stops[1].colour.rgb, 0xFFFFFFu);
    EXPECT_EQ(twins.gsLst->stops[1].colour.alpha, 100000u);

    CT_GradientFillProperties none;
    // In a flip, -1 means not given. MergeFill replaces it with the style's value, normalising
    // with 0. The absent list becomes black at 0 and white at 100000.
    none.flip = -1;
    NormalizeGradientStops(none);
    ASSERT_TRUE(none.gsLst);
    EXPECT_EQ(Positions(none), (std::vector<uint32_t>{0, 100000}));
    EXPECT_EQ(none.gsLst->stops[0].colour.rgb, 0u);
    EXPECT_EQ(none.gsLst->stops[1].colour.rgb, 0xFFFFFFu);
    EXPECT_EQ(none.flip, 0);
    EXPECT_EQ(none.rotWithShape, 1);

    // The list ends before the first later stop without a colour.
    CT_GradientFillProperties cut =
        Gradient({Stop(0, 1), Stop(20000, 2), Stop(40000, 3), Stop(60000), Stop(80000, 5)});
    // An alpha above 100000, which is fully opaque, is cut to 100000. The stop at 80000 goes
    // although it has a colour, because the uncoloured one at 60000 ends the list before it.
    cut.gsLst->stops[2].colour.alpha = 200000;
    NormalizeGradientStops(cut);
    EXPECT_EQ(Positions(cut), (std::vector<uint32_t>{0, 20000, 40000}));
    EXPECT_EQ(cut.gsLst->stops[2].colour.alpha, 100000u);
}

// Both lists lie evenly around the middle, so either colour weighs one half: 255 / 2 = 127.5 is
// cut to 127, or 0x7F, in the two channels used.
TEST(DmlGradientTest, AverageWeighsByPosition) {
    for (const auto& stops :
         {std::initializer_list<CT_GradientStop>{Stop(0, 0xFF), Stop(100000, 0xFF0000)},
          std::initializer_list<CT_GradientStop>{Stop(25000, 0xFF), Stop(75000, 0xFF0000)}}) {
        CT_GradientFillProperties g = Gradient(stops);
        NormalizeGradientStops(g);
        const ColourValue average = AverageGradientColour(g);
        EXPECT_EQ(average.rgb, 0x7F007Fu);  // (127, 0, 127)
        EXPECT_EQ(average.alpha, 100000u);
    }
    // Without stops the result is the unset colour, which a caller can tell from black.
    EXPECT_EQ(AverageGradientColour(CT_GradientFillProperties{}).rgb, kColourUnset);
}

// ---- copy and merge

EG_FillProperties SolidFill(uint32_t rgb, uint32_t alpha = mw::kAlphaUnset) {
    EG_FillProperties fill;
    // SetFillChoiceSolid selects the choice, creates the child and returns it, so the writes below
    // go straight into the fill.
    ColourValue& c = SetFillChoiceSolid(fill).colour;
    if (rgb != kColourUnset) c.SetRgb(rgb);
    c.alpha = alpha;
    return fill;
}

TEST(DmlCopyMergeTest, CopyIsIndependentOfItsSource) {
    EG_FillProperties theme;
    CT_GradientFillProperties& g = SetFillChoiceGradient(theme);
    g.gsLst = MakeGradientStopList();
    g.gsLst->stops = {Stop(0, 1), Stop(100000, 2)};
    g.gsLst->stops[0].colour.transforms.push_back({static_cast<uint32_t>(ElementCode::alpha), 5});
    ResetShade(g).choice = Code(ElementCode::lin);
    SetFillChoiceSolid(theme);  // a child of another choice is not copied
    // The call above moved the choice to solidFill. Setting it back leaves a fill with two
    // children of which only the gradient is selected.
    theme.choice = Code(ElementCode::gradFill);

    // The target starts with a solid child of its own, which the copy must remove.
    EG_FillProperties copy = SolidFill(0x123456);
    CopyFill(copy, theme);
    EXPECT_EQ(copy.choice, Code(ElementCode::gradFill));
    EXPECT_FALSE(copy.solidFill);
    ASSERT_TRUE(copy.gradFill && copy.gradFill->gsLst && copy.gradFill->shade);
    EXPECT_NE(copy.gradFill, theme.gradFill);
    EXPECT_NE(copy.gradFill->gsLst, theme.gradFill->gsLst);
    // Different pointers alone would not prove a deep copy, so the copy is changed and the theme
    // has to keep colour 1 and the unset angle -1.
    copy.gradFill->gsLst->stops[0].colour.SetRgb(0xABCDEF);
    copy.gradFill->shade->ang = 7;
    EXPECT_EQ(theme.gradFill->gsLst->stops[0].colour.rgb, 1u);
    EXPECT_EQ(theme.gradFill->shade->ang, -1);
    EXPECT_EQ(copy.gradFill->gsLst->stops[0].colour.transforms.size(), 1u);
    // A copy that cleared its target first would lose the gradient here.
    CopyFill(copy, copy);  // the same object: nothing happens
    EXPECT_TRUE(copy.gradFill);

    CT_LineProperties line;
    line.w = 100;
    SetDashChoiceCustom(line).stops.push_back({1, 2});
    SetFillChoiceSolid(line.fill).colour.SetRgb(0xFF);
    CT_LineProperties lineCopy;
    CopyLine(lineCopy, line);
    // The dash list and the fill child of a line must be duplicates as well: emptying the copy's
    // list leaves the one stop in the source.
    lineCopy.custDash->stops.clear();
    lineCopy.fill.solidFill->colour.SetRgb(0);
    EXPECT_EQ(line.custDash->stops.size(), 1u);
    EXPECT_EQ(line.fill.solidFill->colour.rgb, 0xFFu);
    EXPECT_EQ(lineCopy.w, 100);
}

// A fill without a choice takes the style's, one with the same choice has its gaps filled, and one
// with another choice stays as it is.
TEST(DmlCopyMergeTest, MergeFill) {
    const EG_FillProperties style = SolidFill(0xFF0000, 40000);
    EG_FillProperties unset;
    MergeFill(unset, style);
    EXPECT_EQ(unset.choice, Code(ElementCode::solidFill));
    // Since the child is shared, a later write through either fill shows in the other.
    EXPECT_EQ(unset.solidFill, style.solidFill);  // shared, not copied

    EG_FillProperties own = SolidFill(0x00FF00);
    MergeFill(own, style);
    EXPECT_EQ(own.solidFill->colour.rgb, 0x00FF00u);
    // Alpha is merged apart from the colour: green stays while the style's 40000 fills the gap.
    EXPECT_EQ(own.solidFill->colour.alpha, 40000u);

    EG_FillProperties noColour = SolidFill(kColourUnset);
    MergeFill(noColour, style);
    EXPECT_EQ(noColour.solidFill->colour.rgb, 0xFF0000u);
    // The HSL values have to follow the RGB value. Pure red has a saturation above 0.
    EXPECT_GT(noColour.solidFill->colour.hsl.saturation, 0.0);

    EG_FillProperties gradient;
    SetFillChoiceGradient(gradient);
    MergeFill(gradient, style);
    EXPECT_EQ(gradient.choice, Code(ElementCode::gradFill));
    EXPECT_FALSE(gradient.solidFill);

    EG_FillProperties styleGradient;
    CT_GradientFillProperties& sg = SetFillChoiceGradient(styleGradient);
    sg.gsLst = MakeGradientStopList();
    ResetShade(sg) = EG_ShadeProperties{Code(ElementCode::lin), 90, 1, {}, -1};
    sg.flip = 3;
    sg.tileRect.l = 5;
    EG_FillProperties shapeGradient;
    CT_GradientFillProperties& dg = SetFillChoiceGradient(shapeGradient);
    // Both shades are of kind lin, so the missing angle and scaling can come from the style.
    ResetShade(dg).choice = Code(ElementCode::lin);
    dg.flip = -1;
    MergeFill(shapeGradient, styleGradient);
    EXPECT_EQ(dg.gsLst, sg.gsLst);
    EXPECT_EQ(dg.shade->ang, 90);
    EXPECT_EQ(dg.shade->scaled, 1);
    EXPECT_EQ(dg.flip, 3);
    EXPECT_EQ(dg.tileRect.l, 5);
}

// Each attribute is merged by itself, even inside headEnd, where w and len come from the style
// although the shape gives a type.
TEST(DmlCopyMergeTest, MergeLine) {
    CT_LineProperties style;
    style.w = 12700;
    style.cap = 1;
    style.dash = Code(ElementCode::prstDash);
    style.prstDash = 4;
    style.join = Code(ElementCode::miter);
    style.lim = 800000;
    style.headEnd = {0, 1, 2};
    SetFillChoiceSolid(style.fill).colour.SetRgb(0xFF);

    CT_LineProperties shape;
    shape.w = 9525;
    shape.join = Code(ElementCode::miter);
    shape.headEnd.type = 0;
    MergeLine(shape, style);
    EXPECT_EQ(shape.w, 9525);  // given: kept
    EXPECT_EQ(shape.cap, 1);   // missing: the style's
    EXPECT_EQ(shape.dash, Code(ElementCode::prstDash));
    EXPECT_EQ(shape.prstDash, 4);
    EXPECT_EQ(shape.lim, 800000u);
    EXPECT_EQ(shape.headEnd.w, 1);
    EXPECT_EQ(shape.headEnd.len, 2);
    EXPECT_EQ(shape.fill.choice, Code(ElementCode::solidFill));

    // A miter limit belongs to a miter join, so the style's 800000 is not passed to a round one.
    CT_LineProperties round;
    round.join = Code(ElementCode::round);
    MergeLine(round, style);
    EXPECT_EQ(round.lim, kUnsetU32);  // another join keeps its own
}

}  // namespace
}  // namespace mwtest
