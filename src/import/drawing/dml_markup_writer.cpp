// The stored drawing markup: the shape tree writers (shapes, groups,
// canvases, non-visual properties and locks) and the property writers
// (transforms, geometry, fills, colours, lines, text-body properties).
#include "import/drawing/dml_markup_writer.h"

#include <algorithm>
#include <cstdio>

#include "host/cfi_shape.h"
#include "import/drawing/dml_shape_state.h"
#include "import/drawing/dml_vocabulary.h"
#include "xml/dom_writer.h"

namespace mw {

using namespace ooxml;

namespace {

using E = ElementCode;

// The model keeps its element choices as int32_t, so a choice is compared with Code(E::x), or cast
// back to ElementCode before it names an element.
constexpr int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// The enum value is used directly as the index, so kNamespaceTable must keep the order of
// NamespaceId. There is no range check here.
const char16_t* Uri(NamespaceId id) {
    return kNamespaceTable[static_cast<size_t>(id)].uri;
}

// The writers of one element kind share the document; `Add` appends a child
// element in the namespace of the kind.
struct Writer {
    // Borrowed, not owned: the document must outlive the writer. The methods are const because
    // they change the tree behind this pointer and not the writer itself.
    XmlDocument* document;

    // Elements come out in the order they are added, and the DrawingML schema fixes the sequence
    // of most children. The order of calls in the methods below is therefore part of the format:
    // moving a call moves its element.
    XmlElement* Add(XmlElement* parent, ElementCode code, NamespaceId ns) const {
        XmlElement* element = nullptr;
        AppendDomElement(element, document, parent, code, NamespacePrefix(ns), Uri(ns));
        return element;
    }
    // An a: element (Strict DrawingML main).
    XmlElement* A(XmlElement* parent, ElementCode code) const {
        return Add(parent, code, NamespaceId::kStrictDrawingmlMain);
    }
    // A wp: element (Strict wordprocessingDrawing).
    XmlElement* Wp(XmlElement* parent, ElementCode code) const {
        return Add(parent, code, NamespaceId::kStrictDrawingmlWordprocessingDrawing);
    }

    void Int(XmlElement* e, std::u16string_view name, int32_t v) const {
        SetDomAttributeInt(document, e, name, v);
    }
    void UInt(XmlElement* e, std::u16string_view name, uint32_t v) const {
        SetDomAttributeUInt(document, e, name, v);
    }
    void Int64(XmlElement* e, std::u16string_view name, int64_t v) const {
        SetDomAttributeInt64(document, e, name, v);
    }
    // Unlike Flag, this writes false as well, for attributes where an explicit false must be told
    // apart from an absent one.
    void Bool(XmlElement* e, std::u16string_view name, bool v) const {
        SetDomAttributeBool(document, e, name, v);
    }
    // "1" when set, nothing otherwise.
    void Flag(XmlElement* e, std::u16string_view name, uint8_t v) const {
        if (v != 0) SetDomAttributeBool(document, e, name, true);
    }
    void Text(XmlElement* e, std::u16string_view name, std::u16string_view v) const {
        SetDomAttribute(document, e, name, v);
    }
    // The word at `index` of `list`; nothing for a negative or unknown index.
    void Word(XmlElement* e, std::u16string_view name, WordList list, int32_t index) const {
        const std::u16string_view word = WordAt(list, index);
        if (!word.empty()) SetDomAttribute(document, e, name, word);
    }
    // A coordinate is either the name of a guide or a number. The name wins when both are there,
    // and with neither the attribute is left out, so callers that need it test Given() first.
    void Coordinate(XmlElement* e, std::u16string_view name, const AdjCoordinate& c) const {
        if (!c.name.empty()) {
            Text(e, name, c.name);
        } else if (c.value != kUnsetCoordinate) {
            Int64(e, name, c.value);
        }
    }
    // The same rule as Coordinate, with a 32-bit number and its own unset marker.
    void Angle(XmlElement* e, std::u16string_view name, const AdjAngle& a) const {
        if (!a.name.empty()) {
            Text(e, name, a.name);
        } else if (a.value != kUnsetInt) {
            Int(e, name, a.value);
        }
    }

    // Makes no test of its own: callers check that the point is given, otherwise pt or pos could
    // come out without x or y.
    void Point(XmlElement* parent, ElementCode code, const CT_AdjPoint2D& p) const {
        XmlElement* e = A(parent, code);
        Coordinate(e, u"x", p.x);
        Coordinate(e, u"y", p.y);
    }
    // Both numbers are written as they are, zero included, with no check for an unset value. Used
    // for the offset and extent pairs of transforms.
    void XY(XmlElement* parent, ElementCode code, std::u16string_view x, int64_t xv,
            std::u16string_view y, int64_t yv) const {
        XmlElement* e = A(parent, code);
        Int64(e, x, xv);
        Int64(e, y, yv);
    }
    // A rectangle with no side set gives no element. Otherwise just the sides that were set are
    // written, and a reader takes the schema default of 0 for the others.
    void RelativeRect(XmlElement* parent, ElementCode code, const CT_RelativeRect& r) const {
        if (!r.AnySide()) return;
        XmlElement* e = A(parent, code);
        if (r.l != kUnsetInt) Int(e, u"l", r.l);
        if (r.t != kUnsetInt) Int(e, u"t", r.t);
        if (r.r != kUnsetInt) Int(e, u"r", r.r);
        if (r.b != kUnsetInt) Int(e, u"b", r.b);
    }

    void Colour(XmlElement* parent, const ColourValue& colour) const;
    void Fill(XmlElement* parent, const EG_FillProperties& fill) const;
    void Gradient(XmlElement* parent, const CT_GradientFillProperties& g) const;
    void Pattern(XmlElement* parent, const CT_PatternFillProperties& p) const;
    void Line(XmlElement* parent, const CT_LineProperties& line) const;
    void LineEnd(XmlElement* parent, ElementCode code, const CT_LineEndProperties& end) const;
    void ShapeProperties(XmlElement* parent, const CT_ShapeProperties& sp) const;
    void GroupProperties(XmlElement* parent, const CT_GroupShapeProperties& gp) const;
    void GuideList(XmlElement* parent, ElementCode code, const CT_GeomGuideList& list) const;
    void CustomGeometry(XmlElement* parent, const CT_CustomGeometry2D& g) const;
    void Path(XmlElement* parent, const CT_Path2D& path) const;
    void BodyProperties(XmlElement* parent, const CT_TextBodyProperties& b) const;
    void NonVisual(XmlElement* parent, const CT_NonVisualDrawingProps& p) const;
    // Locks can be any type with these ten members, so spLocks and cxnSpLocks share the code. A
    // lock that belongs to one of them alone, such as noTextEdit, is written by the caller.
    template <typename Locks>
    void ShapeLocks(XmlElement* e, const Locks& l) const {
        Flag(e, u"noGrp", l.noGrp);
        Flag(e, u"noSelect", l.noSelect);
        Flag(e, u"noRot", l.noRot);
        Flag(e, u"noChangeAspect", l.noChangeAspect);
        Flag(e, u"noMove", l.noMove);
        Flag(e, u"noResize", l.noResize);
        Flag(e, u"noEditPoints", l.noEditPoints);
        Flag(e, u"noAdjustHandles", l.noAdjustHandles);
        Flag(e, u"noChangeArrowheads", l.noChangeArrowheads);
        Flag(e, u"noChangeShapeType", l.noChangeShapeType);
    }
};

// An unset colour adds nothing, so the caller's wrapper element stays without a colour child.
// Callers that must avoid this test the colour before they create the wrapper.
void Writer::Colour(XmlElement* parent, const ColourValue& colour) const {
    if (colour.rgb == kColourUnset) return;
    // Six digits and the terminating zero fit in the eight bytes. The masks keep each part at two
    // digits, so the length is always six.
    char hex[8];
    // Red is in the low byte and blue in the third, while the markup wants red first. The value
    // 0xFF8000 has red 00, green 80 and blue FF, and is written as 0080FF.
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", colour.rgb & 0xFFu, (colour.rgb >> 8) & 0xFFu,
                  (colour.rgb >> 16) & 0xFFu);
    const std::u16string value(hex, hex + 6);
    XmlElement* e = A(parent, E::srgbClr);
    Text(e, u"val", value);
    // Alpha counts in thousandths of a percent, so 100000 is fully opaque. That is also the
    // meaning of a missing alpha child, so it is written just for lower values: 50000 gives half
    // opacity.
    if (colour.alpha < 100000) Int(A(e, E::alpha), u"val", static_cast<int32_t>(colour.alpha));
}

// Adds at most one element, picked by fill.choice. An explicit noFill has to be kept, because a
// missing fill leaves a reader free to take one from elsewhere, such as the shape's style. Callers
// place this call where the schema expects the fill.
void Writer::Fill(XmlElement* parent, const EG_FillProperties& fill) const {
    switch (static_cast<E>(fill.choice)) {
        case E::noFill:
        case E::grpFill:
            A(parent, static_cast<E>(fill.choice));
            return;
        case E::solidFill: {
            XmlElement* e = A(parent, E::solidFill);
            if (fill.solidFill) Colour(e, fill.solidFill->colour);
            return;
        }
        // The choice and its details are stored apart. When the details are missing, a bare
        // gradFill still records which kind of fill was chosen.
        case E::gradFill:
            if (fill.gradFill) {
                Gradient(parent, *fill.gradFill);
            } else {
                A(parent, E::gradFill);
            }
            return;
        case E::pattFill:
            if (fill.pattFill) {
                Pattern(parent, *fill.pattFill);
            } else {
                A(parent, E::pattFill);
            }
            return;
        default:
            // No choice, or a blip fill: the markup keeps no pictures.
            return;
    }
}

void Writer::Gradient(XmlElement* parent, const CT_GradientFillProperties& g) const {
    XmlElement* e = A(parent, E::gradFill);
    Word(e, u"flip", kTileFlipModes, g.flip);
    // A negative value means the attribute was not given, so nothing is written. 0 is written as
    // false and 1 or more as true.
    if (g.rotWithShape >= 0) Bool(e, u"rotWithShape", g.rotWithShape >= 1);
    // A stop holds a colour in the schema: stops whose colour never resolved
    // (a placeholder colour left symbolic) are left out, and the list is
    // written only while it keeps the two stops it needs.
    if (g.gsLst) {
        const std::vector<CT_GradientStop>& stops = g.gsLst->stops;
        const auto coloured = std::count_if(stops.begin(), stops.end(), [](const CT_GradientStop& s) {
            return s.colour.rgb != kColourUnset;
        });
        // With three stops of which one is unresolved, two remain and the list is written. With
        // two stops of which one is unresolved, a single stop remains and gsLst is left out, while
        // the gradFill element itself stays.
        if (coloured >= 2) {
            XmlElement* list = A(e, E::gsLst);
            for (const CT_GradientStop& stop : stops) {
                // The same test as in the count above, so the list holds exactly the number of
                // stops that was counted. The two tests must change together.
                if (stop.colour.rgb == kColourUnset) continue;
                XmlElement* gs = A(list, E::gs);
                if (stop.pos != kUnsetU32) UInt(gs, u"pos", stop.pos);
                Colour(gs, stop.colour);
            }
        }
    }
    // The shade is linear or follows a path, never both, and comes between gsLst and tileRect as
    // the schema requires.
    if (g.shade && g.shade->choice == Code(E::lin)) {
        XmlElement* lin = A(e, E::lin);
        // -1 marks a missing angle and must be caught before the cast, which would turn it into
        // 4294967295.
        if (g.shade->ang != -1) UInt(lin, u"ang", static_cast<uint32_t>(g.shade->ang));
        if (g.shade->scaled >= 0) Bool(lin, u"scaled", g.shade->scaled != 0);
    } else if (g.shade && g.shade->choice == Code(E::path)) {
        XmlElement* path = A(e, E::path);
        Word(path, u"path", kPathShadeTypes, g.shade->path);
        RelativeRect(path, E::fillToRect, g.shade->fillToRect);
    }
    RelativeRect(e, E::tileRect, g.tileRect);
}

void Writer::Pattern(XmlElement* parent, const CT_PatternFillProperties& p) const {
    XmlElement* e = A(parent, E::pattFill);
    Word(e, u"prst", kPresetPatterns, p.prst);
    // A negative choice means the colour was not given, and its wrapper is left out too. The
    // foreground must precede the background in pattFill.
    if (p.fgClr.choice >= 0) Colour(A(e, E::fgClr), p.fgClr);
    if (p.bgClr.choice >= 0) Colour(A(e, E::bgClr), p.bgClr);
}

void Writer::LineEnd(XmlElement* parent, ElementCode code, const CT_LineEndProperties& end) const {
    // No arrowhead is the same as no element, so width and length are dropped along with a type of
    // none. A negative type means that none was given.
    if (end.type < 0 || end.type == kLineEndNone) return;
    XmlElement* e = A(parent, code);
    Word(e, u"type", kLineEndTypes, end.type);
    Word(e, u"w", kLineEndSizes, end.w);
    Word(e, u"len", kLineEndSizes, end.len);
}

// The children follow the schema sequence for a line: fill, dash, join, head end, tail end.
// Attributes that were not given are left out, so that a reader can still take them from
// elsewhere.
void Writer::Line(XmlElement* parent, const CT_LineProperties& line) const {
    XmlElement* e = A(parent, E::ln);
    // Negative means not given. A width of 0 is a real value and is written.
    if (line.w >= 0) Int(e, u"w", line.w);
    Word(e, u"cap", kLineCaps, line.cap);
    Word(e, u"cmpd", kCompoundLines, line.cmpd);
    Word(e, u"algn", kPenAlignments, line.algn);
    Fill(e, line.fill);
    // A preset dash without a known name would not re-export.
    if (line.dash == Code(E::prstDash) && line.prstDash >= 0) {
        Word(A(e, E::prstDash), u"val", kPresetDashes, line.prstDash);
    } else if (line.dash == Code(E::custDash) && line.custDash) {
        XmlElement* list = A(e, E::custDash);
        for (const CT_DashStop& stop : line.custDash->stops) {
            XmlElement* ds = A(list, E::ds);
            UInt(ds, u"d", stop.d);
            UInt(ds, u"sp", stop.sp);
        }
    }
    // Round and bevel joins carry no data, so the stored code itself names the empty element. A
    // miter join is handled apart because it may have a limit.
    if (line.join == Code(E::round) || line.join == Code(E::bevel)) {
        A(e, static_cast<E>(line.join));
    } else if (line.join == Code(E::miter)) {
        XmlElement* miter = A(e, E::miter);
        if (line.lim != kUnsetU32) UInt(miter, u"lim", line.lim);
    }
    LineEnd(e, E::headEnd, line.headEnd);
    LineEnd(e, E::tailEnd, line.tailEnd);
}

// The list element is written even when it holds no guides. The order of the guides is kept, since
// a formula may refer to the guides before it.
void Writer::GuideList(XmlElement* parent, ElementCode code, const CT_GeomGuideList& list) const {
    XmlElement* e = A(parent, code);
    for (const CT_GeomGuide& guide : list.guides) {
        XmlElement* gd = A(e, E::gd);
        Text(gd, u"name", guide.name);
        Text(gd, u"fmla", guide.fmla);
    }
}

void Writer::Path(XmlElement* parent, const CT_Path2D& path) const {
    XmlElement* e = A(parent, E::path);
    // Width and height set the coordinate space of the path's points, which is scaled to the size
    // of the shape, so they belong with the points and are written even when zero.
    Int64(e, u"w", static_cast<int64_t>(path.w));
    Int64(e, u"h", static_cast<int64_t>(path.h));
    Word(e, u"fill", kPathFillModes, path.fill);
    Bool(e, u"stroke", path.stroke != 0);
    Bool(e, u"extrusionOk", path.extrusionOk != 0);
    // Commands refer to their data by index: first points into path.arcs for an arc and into
    // path.points for the other drawing commands. A command that fails a check is skipped alone,
    // and the ones after it are still written.
    for (const PathCommand& command : path.commands) {
        const auto code = static_cast<E>(command.code);
        if (code == E::close) {
            A(e, E::close);
            continue;
        }
        if (code == E::arcTo) {
            // The range test comes first, so that an index past the end never reaches the array.
            if (command.first >= path.arcs.size() || !path.arcs[command.first].Given()) continue;
            const CT_Path2DArcTo& arc = path.arcs[command.first];
            XmlElement* a = A(e, E::arcTo);
            Coordinate(a, u"wR", arc.wR);
            Coordinate(a, u"hR", arc.hR);
            Angle(a, u"stAng", arc.stAng);
            Angle(a, u"swAng", arc.swAng);
            continue;
        }
        // Move and line take one point, a quadratic curve two and a cubic curve three. An unknown
        // code keeps the starting value of 1 and is dropped by the test below, as it is neither
        // moveTo nor lnTo.
        uint32_t needed = 1;
        if (code == E::quadBezTo) needed = 2;
        if (code == E::cubicBezTo) needed = 3;
        if (code != E::moveTo && code != E::lnTo && needed == 1) continue;
        // Only a command with all its points, each with both coordinates,
        // is written: an incomplete one would make the export fail.
        if (command.count != needed || command.first > path.points.size() ||
            path.points.size() - command.first < needed) {
            continue;
        }
        bool complete = true;
        for (uint32_t i = 0; i < needed; ++i)
            complete = complete && path.points[command.first + i].Given();
        // Checked before the element is created, so a skipped command leaves no half-filled
        // element behind.
        if (!complete) continue;
        XmlElement* c = A(e, code);
        for (uint32_t i = 0; i < needed; ++i) Point(c, E::pt, path.points[command.first + i]);
    }
}

// Adds the parts in the order the schema sets for custGeom: adjust values, guides, handles,
// connection sites, text rectangle, paths.
void Writer::CustomGeometry(XmlElement* parent, const CT_CustomGeometry2D& g) const {
    XmlElement* e = A(parent, E::custGeom);
    if (g.avLst) GuideList(e, E::avLst, *g.avLst);
    if (g.gdLst) GuideList(e, E::gdLst, *g.gdLst);
    if (g.ahLst) {
        XmlElement* list = A(e, E::ahLst);
        for (const AdjustHandle& h : g.ahLst->handles) {
            // The kind says which of the two pointers applies, and the pointer is still tested. A
            // handle without a full position is dropped, since pos is a required child. Its guide
            // references and limits are optional and may be missing.
            if (h.kind == Code(E::ahXY) && h.xy && h.xy->pos.Given()) {
                const CT_XYAdjustHandle& xy = *h.xy;
                XmlElement* a = A(list, E::ahXY);
                if (!xy.gdRefX.empty()) Text(a, u"gdRefX", xy.gdRefX);
                Coordinate(a, u"minX", xy.minX);
                Coordinate(a, u"maxX", xy.maxX);
                if (!xy.gdRefY.empty()) Text(a, u"gdRefY", xy.gdRefY);
                Coordinate(a, u"minY", xy.minY);
                Coordinate(a, u"maxY", xy.maxY);
                Point(a, E::pos, xy.pos);
            } else if (h.kind == Code(E::ahPolar) && h.polar && h.polar->pos.Given()) {
                const CT_PolarAdjustHandle& p = *h.polar;
                XmlElement* a = A(list, E::ahPolar);
                if (!p.gdRefR.empty()) Text(a, u"gdRefR", p.gdRefR);
                Coordinate(a, u"minR", p.minR);
                Coordinate(a, u"maxR", p.maxR);
                if (!p.gdRefAng.empty()) Text(a, u"gdRefAng", p.gdRefAng);
                Angle(a, u"minAng", p.minAng);
                Angle(a, u"maxAng", p.maxAng);
                Point(a, E::pos, p.pos);
            }
        }
    }
    if (g.cxnLst) {
        XmlElement* list = A(e, E::cxnLst);
        for (const CT_ConnectionSite& site : g.cxnLst->sites) {
            if (!site.pos.Given()) continue;
            XmlElement* cxn = A(list, E::cxn);
            Angle(cxn, u"ang", site.ang);
            Point(cxn, E::pos, site.pos);
        }
    }
    // The rectangle needs its four sides, so one missing side drops the whole element, and a
    // reader falls back to its default text area.
    if (g.rect && g.rect->l.Given() && g.rect->t.Given() && g.rect->r.Given() &&
        g.rect->b.Given()) {
        XmlElement* rect = A(e, E::rect);
        Coordinate(rect, u"l", g.rect->l);
        Coordinate(rect, u"t", g.rect->t);
        Coordinate(rect, u"r", g.rect->r);
        Coordinate(rect, u"b", g.rect->b);
    }
    // Written even when there are no paths, because pathLst is the one child that custGeom must
    // have.
    XmlElement* paths = A(e, E::pathLst);
    for (const CT_Path2D& path : g.pathLst) Path(paths, path);
}

// spPr itself is written even when the model holds nothing for it. Inside it the order is
// transform, geometry, fill, line, as the schema requires.
void Writer::ShapeProperties(XmlElement* parent, const CT_ShapeProperties& sp) const {
    XmlElement* e = Wp(parent, E::spPr);
    Word(e, u"bwMode", kBlackWhiteModes, sp.bwMode);
    if (sp.xfrm) {
        const CT_Transform2D& x = *sp.xfrm;
        XmlElement* xfrm = A(e, E::xfrm);
        // The angle is in 60000ths of a degree, so 5400000 is a quarter turn. A given 0 is written
        // here, whereas GroupProperties leaves it out.
        if (x.rot != kUnsetInt) Int(xfrm, u"rot", x.rot);
        Flag(xfrm, u"flipH", x.flipH);
        Flag(xfrm, u"flipV", x.flipV);
        XY(xfrm, E::off, u"x", x.off.x, u"y", x.off.y);
        XY(xfrm, E::ext, u"cx", x.ext.cx, u"cy", x.ext.cy);
    }
    // The preset and custom geometries exclude each other. With another code, or a custom geometry
    // without its data, no geometry element is written.
    if (sp.geometry == Code(E::prstGeom)) {
        XmlElement* g = A(e, E::prstGeom);
        Word(g, u"prst", kPresetShapes, sp.prstGeom.prst);
        if (sp.prstGeom.avLst) GuideList(g, E::avLst, *sp.prstGeom.avLst);
    } else if (sp.geometry == Code(E::custGeom) && sp.custGeom) {
        CustomGeometry(e, *sp.custGeom);
    }
    Fill(e, sp.fill);
    if (sp.ln) Line(e, *sp.ln);
}

void Writer::GroupProperties(XmlElement* parent, const CT_GroupShapeProperties& gp) const {
    XmlElement* e = Wp(parent, E::grpSpPr);
    Word(e, u"bwMode", kBlackWhiteModes, gp.bwMode);
    if (gp.xfrm) {
        const CT_GroupTransform2D& x = *gp.xfrm;
        XmlElement* xfrm = A(e, E::xfrm);
        // Zero and unset both mean an unrotated group, so neither is written.
        if (x.rot != 0 && x.rot != kUnsetInt) Int(xfrm, u"rot", x.rot);
        Flag(xfrm, u"flipH", x.flipH);
        Flag(xfrm, u"flipV", x.flipV);
        XY(xfrm, E::off, u"x", x.off.x, u"y", x.off.y);
        XY(xfrm, E::ext, u"cx", x.ext.cx, u"cy", x.ext.cy);
        // chOff and chExt set the coordinate space of the child shapes, which is mapped onto off
        // and ext. With chExt.cx 1000 and ext.cx 2000, a child 300 wide is shown 600 wide. The two
        // pairs must therefore be kept together.
        XY(xfrm, E::chOff, u"x", x.chOff.x, u"y", x.chOff.y);
        XY(xfrm, E::chExt, u"cx", x.chExt.cx, u"cy", x.chExt.cy);
    }
    Fill(e, gp.fill);
}

// Numbers and Bool attributes are written without a test for unset, so the model must already hold
// final values for them. The Word attributes drop out when their index is unknown, and upright is
// written just when it is set.
void Writer::BodyProperties(XmlElement* parent, const CT_TextBodyProperties& b) const {
    XmlElement* e = Wp(parent, E::bodyPr);
    Int(e, u"rot", b.rot);
    Bool(e, u"spcFirstLastPara", b.spcFirstLastPara != 0);
    Word(e, u"vertOverflow", kTextVertOverflow, b.vertOverflow);
    Word(e, u"horzOverflow", kTextHorzOverflow, b.horzOverflow);
    Word(e, u"vert", kTextVerticalTypes, b.vert);
    Word(e, u"wrap", kTextWrappingTypes, b.wrap);
    Int(e, u"lIns", b.lIns);
    Int(e, u"tIns", b.tIns);
    Int(e, u"rIns", b.rIns);
    Int(e, u"bIns", b.bIns);
    Int(e, u"numCol", b.numCol);
    Int(e, u"spcCol", b.spcCol);
    Bool(e, u"rtlCol", b.rtlCol != 0);
    Bool(e, u"fromWordArt", b.fromWordArt != 0);
    Word(e, u"anchor", kTextAnchoringTypes, b.anchor);
    Bool(e, u"anchorCtr", b.anchorCtr != 0);
    Bool(e, u"forceAA", b.forceAA != 0);
    Flag(e, u"upright", b.upright);
    Bool(e, u"compatLnSpc", b.compatLnSpc != 0);
}

// id and name are required attributes of cNvPr, so both are written even when the name is empty.
void Writer::NonVisual(XmlElement* parent, const CT_NonVisualDrawingProps& p) const {
    XmlElement* e = Wp(parent, E::cNvPr);
    UInt(e, u"id", p.id);
    Text(e, u"name", p.name);
    Flag(e, u"hidden", p.hidden);
}

}  // namespace

// Fills an element that the caller has already added to the document. The calls follow the child
// order of wsp: non-visual properties first, then spPr, then bodyPr, the last two in every case.
void WriteWordprocessingShape(const CT_WordprocessingShape& shape, XmlDocument* document,
                              XmlElement* element) {
    const Writer w{document};
    w.Flag(element, u"normalEastAsianFlow", shape.normalEastAsianFlow);
    if (shape.cNvPr) w.NonVisual(element, *shape.cNvPr);
    if (shape.cNvSpPr) {
        XmlElement* e = w.Wp(element, E::cNvSpPr);
        w.Flag(e, u"txBox", shape.cNvSpPr->txBox);
        if (shape.cNvSpPr->spLocks) {
            XmlElement* locks = w.A(e, E::spLocks);
            w.ShapeLocks(locks, *shape.cNvSpPr->spLocks);
            // Connector locks have no noTextEdit, which is why it is written here and not in
            // ShapeLocks.
            w.Flag(locks, u"noTextEdit", shape.cNvSpPr->spLocks->noTextEdit);
        }
    }
    if (shape.cNvCnPr) {
        XmlElement* e = w.Wp(element, E::cNvCnPr);
        if (shape.cNvCnPr->cxnSpLocks)
            w.ShapeLocks(w.A(e, E::cxnSpLocks), *shape.cNvCnPr->cxnSpLocks);
    }
    w.ShapeProperties(element, shape.spPr);
    w.BodyProperties(element, shape.bodyPr);
}

// Writes just the group's own properties. The caller adds the child shapes afterwards with
// WriteShapeChildren, since they must follow grpSpPr.
void WriteGroupShapeElements(const CT_WordprocessingGroup& group, XmlDocument* document,
                             XmlElement* element) {
    const Writer w{document};
    if (group.cNvPr) w.NonVisual(element, *group.cNvPr);
    // Written even without locks, because the schema requires cNvGrpSpPr in a group while its lock
    // child is optional.
    XmlElement* nv = w.Wp(element, E::cNvGrpSpPr);
    if (group.grpSpLocks) {
        const CT_GroupLocking& l = *group.grpSpLocks;
        XmlElement* locks = w.A(nv, E::grpSpLocks);
        w.Flag(locks, u"noGrp", l.noGrp);
        w.Flag(locks, u"noUngrp", l.noUngrp);
        w.Flag(locks, u"noSelect", l.noSelect);
        w.Flag(locks, u"noRot", l.noRot);
        w.Flag(locks, u"noChangeAspect", l.noChangeAspect);
        w.Flag(locks, u"noMove", l.noMove);
        w.Flag(locks, u"noResize", l.noResize);
    }
    w.GroupProperties(element, group.grpSpPr);
}

// The bg and whole elements are kept even when they turn out empty, for example when the
// background has no fill choice. Child shapes must be added after them.
void WriteCanvasElements(const CT_WordprocessingCanvas& canvas, XmlDocument* document,
                         XmlElement* element) {
    const Writer w{document};
    if (canvas.bg) w.Fill(w.Wp(element, E::bg), canvas.bg->fill);
    if (canvas.whole) {
        XmlElement* whole = w.Wp(element, E::whole);
        if (canvas.whole->ln) w.Line(whole, *canvas.whole->ln);
    }
}

// Goes one level deep and does not call itself, so shapes inside a nested group are not reached.
void WriteShapeChildren(const CFIShape& group, XmlDocument* document, XmlElement* element) {
    const Writer w{document};
    for (const std::shared_ptr<CFIShape>& child : group.children) {
        // The tests run from left to right, so a null child or one without drawing state is
        // skipped before its fields are read. A shape code without a shape model is skipped as
        // well.
        if (!child || !child->drawing || child->drawing->elementCode != Code(E::wsp) ||
            !child->drawing->shapeModel) {
            continue;
        }
        // A child keeps the offset in its transform, which gives its place inside the group. Only
        // the outermost drawing has its offset reset, in WriteShapeModelXml.
        WriteWordprocessingShape(*child->drawing->shapeModel, document, w.Wp(element, E::wsp));
    }
}

bool WriteShapeModelXml(CFIShape& shape, std::string& bytes) {
    // Cleared first, so that the early returns below leave no bytes from a previous call.
    bytes.clear();
    ShapeDrawingState* state = shape.drawing.get();
    if (state == nullptr) return false;
    const int32_t code = state->elementCode;
    // The element code and the matching model must both be there. The code can equal just one of
    // the three values, so at most one of these flags is true, and the last branch below can rely
    // on a canvas.
    const bool isShape = code == Code(E::wsp) && state->shapeModel;
    const bool isGroup = code == Code(E::wgp) && state->groupModel;
    const bool isCanvas = code == Code(E::wpc) && state->canvasModel;
    if (!isShape && !isGroup && !isCanvas) return false;

    std::unique_ptr<XmlDocument> document;
    if (!CreateDomDocument(document)) return false;
    // The declaration is added ahead of the root because XML allows nothing before it.
    AddDomXmlDeclaration(document.get());
    static constexpr NamespaceId kDeclared[] = {NamespaceId::kStrictDrawingmlMain,
                                                NamespaceId::kStrictDrawingmlWordprocessingDrawing};
    XmlElement* root = nullptr;
    const NamespaceId w = NamespaceId::kStrictWordprocessingmlMain;
    CreateDomRootElement(root, document.get(), E::document, NamespacePrefix(w), Uri(w), kDeclared,
                         nullptr);
    AppendDomChild(root, document.get());
    const Writer writer{document.get()};
    // The code was checked above, so this element is wsp, wgp or wpc, added as the child of the
    // document root.
    XmlElement* element = writer.Wp(root, static_cast<E>(code));
    if (isShape) {
        // This changes the caller's model, not a copy: after the call the old offset is gone.
        // Size, rotation and flips stay. A shape at 914400, 457200 is stored at 0, 0, so the
        // offset is not counted again on top of the anchor's position.
        if (state->shapeModel->spPr.xfrm) state->shapeModel->spPr.xfrm->off = CT_Point2D{};
        WriteWordprocessingShape(*state->shapeModel, document.get(), element);
    } else if (isGroup) {
        // Just the group's own offset is cleared. Its chOff and the children's offsets share
        // another coordinate space and must stay as they are, or the children would shift inside
        // the group.
        if (state->groupModel->grpSpPr.xfrm) state->groupModel->grpSpPr.xfrm->off = CT_Point2D{};
        WriteGroupShapeElements(*state->groupModel, document.get(), element);
        WriteShapeChildren(shape, document.get(), element);
    } else {
        // A canvas has no transform in what is written here, so there is no offset to reset.
        WriteCanvasElements(*state->canvasModel, document.get(), element);
        WriteShapeChildren(shape, document.get(), element);
    }
    document->Save(bytes);
    // An empty result after saving counts as failure, so true always comes with some markup in
    // bytes.
    return !bytes.empty();
}

}  // namespace mw
