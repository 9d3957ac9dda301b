// The shape-property, geometry, fill and line readers, from markup snippets.
#include <gtest/gtest.h>

#include "import/drawing/dml_model.h"
#include "import/drawing/dml_test_import.h"
#include "import/drawing/dml_vocabulary.h"

namespace mwtest {
namespace {

using namespace mw::ooxml;
using mw::ElementCode;

// Runs the shape-property and line readers over short snippets and checks the model they fill.
// ReadSpPr and ReadLn wrap a snippet in its root element, let a new DrawingImport read it and
// return the model by value, while ReadPath narrows ReadSpPr to the first path of a custom
// geometry. As every call makes its own import object, no reader state passes from one snippet to
// the next. Many cases feed absent, unknown or out-of-range values, for which the model must keep
// a default or an unset mark.
int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

CT_ShapeProperties ReadSpPr(const std::u16string& body, const std::u16string& attributes = u"",
                            bool strict = false) {
    // The import object lives only for this call, and the returned model stays valid after it is
    // gone.
    DrawingImport import;
    CT_ShapeProperties sp;
    import.ReadShapeProperties(DmlElement(u"spPr", attributes, body, strict), sp);
    // The reader keeps the model it is filling on a stack while the element is open. Once the root
    // has closed, no shape-properties entry may be left there, or later content would be read into
    // a finished model.
    EXPECT_EQ(import.drawingReader_.Top<void>(mw::DmlModelKind::kShapeProperties), nullptr);
    return sp;
}

// A geometry without a path gives a default path after the failed expectation, so front() is not
// called on an empty list.
CT_Path2D ReadPath(const std::u16string& path) {
    CT_ShapeProperties sp =
        ReadSpPr(u"<a:custGeom><a:pathLst>" + path + u"</a:pathLst></a:custGeom>");
    EXPECT_EQ(sp.geometry, Code(ElementCode::custGeom));
    if (!sp.custGeom || sp.custGeom->pathLst.empty()) return {};
    return sp.custGeom->pathLst.front();
}

// Takes the attributes first because many line settings are attributes. The body is left out where
// only those matter.
CT_LineProperties ReadLn(const std::u16string& attributes, const std::u16string& body = u"") {
    DrawingImport import;
    CT_LineProperties line;
    import.ReadLine(DmlElement(u"ln", attributes, body), line);
    return line;
}

TEST(DmlShapePropertiesReaderTest, TransformInBothNamespaces) {
    // The loop binds the a: prefix first to the transitional namespace and then to the strict one;
    // the model must come out the same.
    for (bool strict : {false, true}) {
        // The a:xfrm inside scene3d has the same name as the shape's own but no values. It must
        // not replace the transform read before it. The rotation is in 60000ths of a degree, so
        // 5400000 is 90 degrees.
        const CT_ShapeProperties sp = ReadSpPr(
            u"<a:xfrm rot=\"5400000\" flipH=\"1\" flipV=\"false\"><a:off x=\"914400\" y=\"-12\"/>"
            u"<a:ext cx=\"100\" cy=\"200\"/></a:xfrm><a:scene3d><a:xfrm/></a:scene3d>",
            u"bwMode=\"gray\"", strict);
        ASSERT_TRUE(sp.xfrm);
        EXPECT_EQ(sp.xfrm->rot, 5400000);
        // Booleans are stored as integers, and both spellings count: "1" gives 1 and "false" gives
        // 0. A separate unset value can then mark an absent attribute.
        EXPECT_EQ(sp.xfrm->flipH, 1);
        EXPECT_EQ(sp.xfrm->flipV, 0);
        EXPECT_EQ(sp.xfrm->off.x, 914400);
        EXPECT_EQ(sp.xfrm->off.y, -12);
        EXPECT_EQ(sp.xfrm->ext.cx, 100);
        EXPECT_EQ(sp.xfrm->ext.cy, 200);
        EXPECT_EQ(sp.bwMode, WordIndex(kBlackWhiteModes, u"gray"));
    }
}

TEST(DmlShapePropertiesReaderTest, HostileTransformNumbersKeepTheDefaults) {
    // Coordinates beyond the schema's range, a missing coordinate and a rot
    // beyond 32 bits leave the defaults rather than wrapping.
    const CT_ShapeProperties sp = ReadSpPr(
        u"<a:xfrm rot=\"99999999999\"><a:off x=\"9223372036854775807\" y=\"1\"/>"
        u"<a:ext cx=\"5\"/></a:xfrm>",
        u"bwMode=\"purple\"");
    ASSERT_TRUE(sp.xfrm);
    EXPECT_EQ(sp.xfrm->rot, kUnsetInt);
    // A point is taken as a whole or not at all: y="1" is valid, yet it is dropped together with
    // the x that is out of range.
    EXPECT_EQ(sp.xfrm->off.x, 0);
    EXPECT_EQ(sp.xfrm->off.y, 0);
    // The same goes for a size: cx="5" is not kept when cy is absent.
    EXPECT_EQ(sp.xfrm->ext.cx, 0);
    // A word outside the table gives -1.
    EXPECT_EQ(sp.bwMode, -1);
    // One more than 27273042316900, the largest coordinate the schema allows, so this checks the
    // limit itself and not just a huge number.
    const CT_ShapeProperties big =
        ReadSpPr(u"<a:xfrm><a:ext cx=\"27273042316901\" cy=\"1\"/></a:xfrm>");
    EXPECT_EQ(big.xfrm->ext.cx, 0);
}

// A preset name is stored as its index in the word table, and its guides are kept only when the
// name is known.
TEST(DmlShapePropertiesReaderTest, PresetGeometry) {
    const CT_ShapeProperties known = ReadSpPr(
        u"<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 1\"/>"
        u"<a:gd fmla=\"val 2\"/><a:gd name=\"x\"/></a:avLst></a:prstGeom>");
    EXPECT_EQ(known.geometry, Code(ElementCode::prstGeom));
    EXPECT_EQ(known.prstGeom.prst, WordIndex(kPresetShapes, u"roundRect"));
    ASSERT_TRUE(known.prstGeom.avLst);
    ASSERT_EQ(known.prstGeom.avLst->guides.size(), 1u);  // a nameless or formula-less gd is dropped
    EXPECT_EQ(known.prstGeom.avLst->guides[0].fmla, u"val 1");

    // An unknown name, a name in the wrong case and no name at all end alike: the shape becomes
    // rect, index 141. The guides go as well, so an adjustment written for another preset does not
    // reach the rectangle.
    for (const char16_t* attribute : {u"prst=\"foo\"", u"prst=\"Rect\"", u""}) {
        const CT_ShapeProperties unknown =
            ReadSpPr(u"<a:prstGeom " + std::u16string(attribute) +
                     u"><a:avLst><a:gd name=\"adj\" fmla=\"val 1\"/></a:avLst></a:prstGeom>");
        EXPECT_EQ(unknown.prstGeom.prst, 141);
        EXPECT_EQ(WordAt(kPresetShapes, unknown.prstGeom.prst), u"rect");
        EXPECT_FALSE(unknown.prstGeom.avLst);
    }
}

TEST(DmlShapePropertiesReaderTest, CustomGeometryParts) {
    const CT_ShapeProperties sp = ReadSpPr(
        u"<a:custGeom><a:avLst/><a:gdLst><a:gd name=\"g\" fmla=\"*/ w 1 2\"/><a:gd name=\"n\"/>"
        u"</a:gdLst><a:ahLst><a:ahXY gdRefX=\"g\" minX=\"0\" maxX=\"w\"><a:pos x=\"g\" "
        u"y=\"10\"/></a:ahXY>"
        u"<a:ahPolar gdRefAng=\"a\" minAng=\"0\" maxAng=\"ang\"><a:pos x=\"1\" "
        u"y=\"2\"/></a:ahPolar>"
        u"<a:other/></a:ahLst><a:cxnLst><a:cxn ang=\"cd4\"><a:pos x=\"hc\" y=\"t\"/></a:cxn>"
        u"<a:cxn><a:pos x=\"1\" y=\"1\"/></a:cxn></a:cxnLst><a:rect l=\"l\" t=\"0\" r=\"r\" "
        u"b=\"b\"/>"
        u"</a:custGeom>");
    ASSERT_TRUE(sp.custGeom);
    const CT_CustomGeometry2D& g = *sp.custGeom;
    // An empty avLst still creates its list, which differs from having none.
    ASSERT_TRUE(g.avLst);
    EXPECT_TRUE(g.avLst->guides.empty());
    ASSERT_TRUE(g.gdLst);
    // The guide "n" has no formula and is dropped.
    ASSERT_EQ(g.gdLst->guides.size(), 1u);
    ASSERT_TRUE(g.ahLst);
    // The unknown child a:other adds no handle, so the indexes below stay 0 and 1.
    ASSERT_EQ(g.ahLst->handles.size(), 2u);
    const AdjustHandle& xy = g.ahLst->handles[0];
    EXPECT_EQ(xy.kind, Code(ElementCode::ahXY));
    ASSERT_TRUE(xy.xy);
    EXPECT_EQ(xy.xy->gdRefX, u"g");
    // A value in a geometry is either a number or the name of a guide. What parses as a number
    // goes into value, and other text goes into name.
    EXPECT_EQ(xy.xy->minX.value, 0);
    EXPECT_EQ(xy.xy->maxX.name, u"w");
    // A point whose x names a guide and whose y is a number.
    EXPECT_EQ(xy.xy->pos.x.name, u"g");
    // With a guide name the numeric half stays at its unset mark, so a caller can tell "named"
    // from the number 0.
    EXPECT_EQ(xy.xy->pos.x.value, kUnsetCoordinate);
    EXPECT_EQ(xy.xy->pos.y.value, 10);
    EXPECT_TRUE(xy.xy->pos.y.name.empty());
    const AdjustHandle& polar = g.ahLst->handles[1];
    ASSERT_TRUE(polar.polar);
    EXPECT_EQ(polar.polar->minAng.value, 0);
    EXPECT_EQ(polar.polar->maxAng.name, u"ang");
    // For angles a separate mark says that a name is given. An absent angle is kUnsetInt instead,
    // as the second connection site shows.
    EXPECT_EQ(polar.polar->maxAng.value, kAngleGuide);
    ASSERT_TRUE(g.cxnLst);
    ASSERT_EQ(g.cxnLst->sites.size(), 2u);
    EXPECT_EQ(g.cxnLst->sites[0].ang.name, u"cd4");
    EXPECT_EQ(g.cxnLst->sites[0].pos.y.name, u"t");
    EXPECT_EQ(g.cxnLst->sites[1].ang.value, kUnsetInt);
    // The letters here are guide names and not numbers, so only t="0" fills a value.
    ASSERT_TRUE(g.rect);
    EXPECT_EQ(g.rect->l.name, u"l");
    EXPECT_EQ(g.rect->t.value, 0);
}

TEST(DmlShapePropertiesReaderTest, PathCommands) {
    // The quadratic curve has one point too many and so does the cubic one, and an unknown command
    // with a point stands between them. None of these extra points may shift the ones that follow.
    const CT_Path2D path = ReadPath(
        u"<a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
        u"<a:lnTo><a:pt x=\"w\" y=\"5\"/></a:lnTo>"
        u"<a:arcTo wR=\"10\" hR=\"h\" stAng=\"cd2\" swAng=\"5400000\"/>"
        u"<a:quadBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" "
        u"y=\"3\"/></a:quadBezTo>"
        u"<a:unknownCommand><a:pt x=\"9\" y=\"9\"/></a:unknownCommand>"
        u"<a:cubicBezTo><a:pt x=\"4\" y=\"4\"/><a:pt x=\"5\" y=\"5\"/><a:pt x=\"6\" y=\"6\"/>"
        u"<a:pt x=\"7\" y=\"7\"/></a:cubicBezTo><a:close/></a:path>");
    EXPECT_EQ(path.w, 100u);
    EXPECT_EQ(path.h, 200u);
    ASSERT_EQ(path.commands.size(), 6u);  // the unknown child leaves no command
    const int32_t codes[] = {Code(ElementCode::moveTo),     Code(ElementCode::lnTo),
                             Code(ElementCode::arcTo),      Code(ElementCode::quadBezTo),
                             Code(ElementCode::cubicBezTo), Code(ElementCode::close)};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(path.commands[i].code, codes[i]) << i;
    // A command does not hold its points. It names a range, first and count, in the path's common
    // points list.
    EXPECT_EQ(path.commands[1].count, 1u);
    EXPECT_EQ(path.points[path.commands[1].first].x.name, u"w");
    const PathCommand& quad = path.commands[3];
    ASSERT_EQ(quad.count, 2u);  // a third point is ignored
    EXPECT_EQ(path.points[quad.first + 1].x.value, 2);
    const PathCommand& cubic = path.commands[4];
    ASSERT_EQ(cubic.count, 3u);
    EXPECT_EQ(path.points[cubic.first].x.value, 4);
    EXPECT_EQ(path.points[cubic.first + 2].y.value, 6);
    // One point for moveTo, one for lnTo, two for quadBezTo and three for cubicBezTo make 7, so
    // the surplus points were not stored at all.
    EXPECT_EQ(path.points.size(), 7u);
    ASSERT_EQ(path.arcs.size(), 1u);
    // For arcTo, first is an index into arcs and not into points.
    const CT_Path2DArcTo& arc = path.arcs[path.commands[2].first];
    EXPECT_EQ(arc.wR.value, 10);
    EXPECT_EQ(arc.hR.name, u"h");
    EXPECT_EQ(arc.stAng.name, u"cd2");
    EXPECT_EQ(arc.stAng.value, kAngleGuide);
    EXPECT_EQ(arc.swAng.value, 5400000);
    EXPECT_TRUE(arc.swAng.name.empty());
}

TEST(DmlShapePropertiesReaderTest, PathAttributes) {
    const CT_Path2D plain = ReadPath(u"<a:path/>");
    EXPECT_EQ(WordAt(kPathFillModes, plain.fill), u"norm");
    EXPECT_EQ(plain.stroke, 1);
    EXPECT_EQ(plain.extrusionOk, 1);
    EXPECT_EQ(plain.w, 0u);
    const CT_Path2D set =
        ReadPath(u"<a:path w=\"-5\" fill=\"none\" stroke=\"0\" extrusionOk=\"false\"/>");
    // A negative width cannot be held in the unsigned field and leaves the default 0 instead of
    // wrapping to a huge number.
    EXPECT_EQ(set.w, 0u);
    EXPECT_EQ(WordAt(kPathFillModes, set.fill), u"none");
    EXPECT_EQ(set.stroke, 0);
    EXPECT_EQ(set.extrusionOk, 0);
    // Unlike an absent fill, which keeps "norm", an unknown word gives -1.
    EXPECT_EQ(ReadPath(u"<a:path fill=\"bright\"/>").fill, -1);
}

TEST(DmlFillReaderTest, LaterFillWinsAndEarlierChildStays) {
    const CT_ShapeProperties sp = ReadSpPr(
        u"<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/><a:noFill/>");
    // The child of the earlier fill stays behind, so code that asks which fill applies must look
    // at choice and not at which child exists.
    EXPECT_EQ(sp.fill.choice, Code(ElementCode::noFill));
    ASSERT_TRUE(sp.fill.solidFill);
    // Markup writes colours as RRGGBB, while the model keeps red in the low byte: FF0000 becomes
    // 0x0000FF.
    EXPECT_EQ(sp.fill.solidFill->colour.rgb, 0x0000FFu);
}

TEST(DmlFillReaderTest, GradientFill) {
    // Read in the strict namespace, where percentages may carry a sign: "10%" must give the same
    // 10000 as thousandths of a percent would.
    const CT_ShapeProperties sp = ReadSpPr(
        u"<a:gradFill flip=\"xy\" rotWithShape=\"maybe\"><a:gsLst>"
        u"<a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:gs>"
        u"<a:gs><a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"100001\"/></a:gsLst>"
        u"<a:lin ang=\"5400000\" scaled=\"0\"/><a:tileRect l=\"-5000\" r=\"10%\"/></a:gradFill>",
        u"", true);
    ASSERT_EQ(sp.fill.choice, Code(ElementCode::gradFill));
    ASSERT_TRUE(sp.fill.gradFill);
    const CT_GradientFillProperties& g = *sp.fill.gradFill;
    EXPECT_EQ(g.flip, 2);
    EXPECT_EQ(g.rotWithShape, 1);  // a word that is not a boolean counts as true
    ASSERT_TRUE(g.gsLst);
    ASSERT_EQ(g.gsLst->stops.size(), 3u);
    EXPECT_EQ(g.gsLst->stops[0].pos, 0u);
    EXPECT_EQ(g.gsLst->stops[0].colour.alpha, 50000u);
    EXPECT_EQ(g.gsLst->stops[1].pos, 0xFFFFFFFFu);  // no pos
    // The placeholder colour keeps its index in the scheme table and is not resolved by the
    // reader.
    EXPECT_EQ(g.gsLst->stops[1].colour.scheme, 14);
    EXPECT_EQ(g.gsLst->stops[2].pos, 0xFFFFFFFFu);  // out of range
    ASSERT_TRUE(g.shade);
    EXPECT_EQ(g.shade->choice, Code(ElementCode::lin));
    EXPECT_EQ(g.shade->ang, 5400000);
    EXPECT_EQ(g.shade->scaled, 0);
    EXPECT_EQ(g.tileRect.l, -5000);
    EXPECT_EQ(g.tileRect.r, 10000);
    // Sides of the tile rectangle that are not given stay unset, apart from a given 0.
    EXPECT_EQ(g.tileRect.t, kUnsetInt);

    // The reader fills in no defaults of its own: without attributes rotWithShape stays unset, and
    // without gsLst there is no stop list. NormalizeGradientStops supplies both later.
    const CT_ShapeProperties path = ReadSpPr(
        u"<a:gradFill><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\""
        u" b=\"50000\"/></a:path></a:gradFill>");
    const CT_GradientFillProperties& p = *path.fill.gradFill;
    EXPECT_FALSE(p.gsLst);
    EXPECT_EQ(p.rotWithShape, kUnsetInt);
    ASSERT_TRUE(p.shade);
    EXPECT_EQ(p.shade->choice, Code(ElementCode::path));
    // "circle" is index 0 of its table, so 0 must not be read as "no path given".
    EXPECT_EQ(p.shade->path, 0);
    EXPECT_EQ(p.shade->fillToRect.b, 50000);
}

TEST(DmlFillReaderTest, PatternAndOtherFills) {
    const CT_ShapeProperties sp = ReadSpPr(
        u"<a:pattFill prst=\"ltDnDiag\"><a:fgClr><a:prstClr val=\"red\"/></a:fgClr>"
        u"<a:bgClr><a:srgbClr val=\"00FF00\"/></a:bgClr></a:pattFill>");
    ASSERT_TRUE(sp.fill.pattFill);
    EXPECT_EQ(WordAt(kPresetPatterns, sp.fill.pattFill->prst), u"ltDnDiag");
    EXPECT_EQ(sp.fill.pattFill->fgClr.rgb, 0x0000FFu);
    EXPECT_EQ(sp.fill.pattFill->bgClr.rgb, 0x00FF00u);
    // An unknown pattern name still creates the fill, with -1 in place of the pattern.
    EXPECT_EQ(ReadSpPr(u"<a:pattFill prst=\"pct99\"/>").fill.pattFill->prst, -1);
    EXPECT_EQ(ReadSpPr(u"<a:grpFill/>").fill.choice, Code(ElementCode::grpFill));
    const CT_ShapeProperties blip = ReadSpPr(u"<a:blipFill><a:blip/></a:blipFill>");
    EXPECT_EQ(blip.fill.choice, Code(ElementCode::blipFill));
    EXPECT_TRUE(blip.fill.blipFill);
    // An element that is not a fill leaves the choice at -1.
    EXPECT_EQ(ReadSpPr(u"<a:effectLst/>").fill.choice, -1);
}

TEST(DmlLineReaderTest, Attributes) {
    const CT_LineProperties line =
        ReadLn(u"w=\"12700\" cap=\"rnd\" cmpd=\"thickThin\" algn=\"in\"");
    EXPECT_EQ(line.w, 12700);
    EXPECT_EQ(WordAt(kLineCaps, line.cap), u"rnd");
    EXPECT_EQ(WordAt(kCompoundLines, line.cmpd), u"thickThin");
    EXPECT_EQ(WordAt(kPenAlignments, line.algn), u"in");
    // Neither value is accepted: the width is too large, and "round" is not a cap word, as the
    // attribute spells it "rnd".
    const CT_LineProperties wide = ReadLn(u"w=\"30000000\" cap=\"round\"");
    EXPECT_EQ(wide.w, kUnsetInt);  // beyond 20116800
    EXPECT_EQ(wide.cap, -1);
    // The limit itself is still valid.
    EXPECT_EQ(ReadLn(u"w=\"20116800\"").w, 20116800);
}

TEST(DmlLineReaderTest, Children) {
    // The blipFill at the end is not a fill that a line can have, so it must not replace the solid
    // choice before it.
    const CT_LineProperties line =
        ReadLn(u"",
               u"<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill><a:prstDash val=\"sysDot\"/>"
               u"<a:miter lim=\"800000\"/><a:headEnd type=\"triangle\" w=\"lg\" len=\"huge\"/>"
               u"<a:tailEnd type=\"none\"/><a:blipFill/>");
    EXPECT_EQ(line.fill.choice, Code(ElementCode::solidFill));
    EXPECT_EQ(line.fill.solidFill->colour.rgb, 0xFF0000u);
    EXPECT_EQ(line.dash, Code(ElementCode::prstDash));
    EXPECT_EQ(WordAt(kPresetDashes, line.prstDash), u"sysDot");
    EXPECT_EQ(line.join, Code(ElementCode::miter));
    EXPECT_EQ(line.lim, 800000u);
    EXPECT_EQ(WordAt(kLineEndTypes, line.headEnd.type), u"triangle");
    EXPECT_EQ(WordAt(kLineEndSizes, line.headEnd.w), u"lg");
    // An unknown length word spoils only its own field; the type and the width of the same line
    // end are kept.
    EXPECT_EQ(line.headEnd.len, -1);
    EXPECT_EQ(line.tailEnd.type, kLineEndNone);

    const CT_LineProperties other =
        ReadLn(u"",
               u"<a:prstDash/><a:miter/><a:custDash><a:ds d=\"400000\" sp=\"300000\"/><a:ds/>"
               u"</a:custDash><a:noFill/>");
    EXPECT_EQ(other.fill.choice, Code(ElementCode::noFill));
    EXPECT_EQ(other.dash, Code(ElementCode::custDash));  // the prstDash without val set nothing
    ASSERT_TRUE(other.custDash);
    ASSERT_EQ(other.custDash->stops.size(), 2u);
    EXPECT_EQ(other.custDash->stops[0].d, 400000u);
    // A dash stop without attributes still counts as a stop, with zeros for both lengths.
    EXPECT_EQ(other.custDash->stops[1].sp, 0u);
    EXPECT_EQ(other.join, Code(ElementCode::miter));
    // A miter join without a limit is set all the same, and the limit stays unset so that a style
    // can supply it.
    EXPECT_EQ(other.lim, kUnsetU32);
    EXPECT_EQ(ReadLn(u"", u"<a:prstDash/>").dash, -1);
    EXPECT_EQ(ReadLn(u"", u"<a:round/>").join, Code(ElementCode::round));
}

TEST(DmlFillReaderTest, ShapeLineThroughShapeProperties) {
    // The line's gradient is read through the same kind of fill reader as the shape's own fill,
    // but into the line's model. The two must not mix even though the line comes first.
    const CT_ShapeProperties sp = ReadSpPr(
        u"<a:ln w=\"9525\"><a:gradFill><a:gsLst><a:gs pos=\"0\">"
        u"<a:srgbClr val=\"000000\"/></a:gs></a:gsLst></a:gradFill></a:ln>"
        u"<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill>");
    ASSERT_TRUE(sp.ln);
    EXPECT_EQ(sp.ln->w, 9525);
    EXPECT_EQ(sp.ln->fill.choice, Code(ElementCode::gradFill));
    ASSERT_TRUE(sp.ln->fill.gradFill && sp.ln->fill.gradFill->gsLst);
    EXPECT_EQ(sp.ln->fill.gradFill->gsLst->stops.size(), 1u);
    // The line's content does not leak into the shape's own fill.
    EXPECT_EQ(sp.fill.choice, Code(ElementCode::solidFill));
    EXPECT_EQ(sp.fill.solidFill->colour.rgb, 0x563412u);
}

}  // namespace
}  // namespace mwtest
