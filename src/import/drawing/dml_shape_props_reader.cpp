// The readers of shape properties (spPr): the transform, preset and custom
// geometry with guides, adjust handles, connection sites, the text rectangle
// and paths. Fills and lines are read by the fill readers. Every a: element
// is taken in both DrawingML main namespaces; numbers that do not parse or
// lie outside their ranges leave the model's defaults.
#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_reader_util.h"
#include "import/drawing/dml_vocabulary.h"

namespace mw {

using namespace ooxml;

namespace {

using A = AttributeCode;
using E = ElementCode;

// Element codes are kept in the models as int32_t (geometry, handle kind, path command), so the
// enumerators are converted through here before they are stored or compared.
constexpr int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// An adjustable coordinate: a number (ST_Coordinate) or a guide name.
void ParseAdjCoordinate(const std::u16string& text, AdjCoordinate& out) {
    // Both parts are reset first, so the outcome never mixes with an earlier value: a number such
    // as 914400 leaves the name empty, a guide name such as adj1 leaves the value at
    // kUnsetCoordinate, and empty text leaves both unset.
    out.value = kUnsetCoordinate;
    out.name.clear();
    int64_t v = 0;
    if (ParseEmuOrMeasure(text, &v)) {
        // The number is tried first, so a name is kept only for text that does not parse as a
        // measure.
        out.value = v;
    } else if (!text.empty()) {
        out.name = text;
    }
}

// An adjustable angle: a number or a guide name (value kAngleGuide).
void ParseAdjAngle(const std::u16string& text, AdjAngle& out) {
    // kAngleGuide stays for empty text too, so the name has to be checked before the value is
    // taken as a guide reference.
    out.value = kAngleGuide;
    out.name.clear();
    int32_t v = 0;
    if (ParseInt32(text, &v)) {
        out.value = v;
    } else if (!text.empty()) {
        // Kept as written, with no check here that a guide of this name exists; the guide lists
        // may not have been read yet.
        out.name = text;
    }
}

// Gives 1 only for text that parses and is true. Malformed text counts as 0, the reverse of
// dmlread::FlagValue, which starts from true.
uint8_t ParseFlag(const std::u16string& text) {
    bool value = false;
    return ParseXsdBoolean(text, &value) && value ? 1 : 0;
}

}  // namespace

// Makes `model` the target of the child elements until the current element ends. The pointer is
// raw and loses its type, so the caller must keep the object in place that long, and `child` must
// ask TopFor for the same kind and type.
void CImport::PushDrawingModel(void* model, DmlModelKind kind, ElementHandler child) {
    drawingReader_.Push(model, kind);
    // Registering the end handler together with the child handler is what matches each Push with
    // one Pop.
    PushHandlerPair(child, &CImport::EndDrawingModel);
}

void CImport::EndDrawingModel() {
    drawingReader_.Pop();
}

void CImport::BeginShapeProperties(CT_ShapeProperties& properties) {
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::bwMode)) {
            // Unlike a number that fails to parse, an unknown word does overwrite the field, with
            // the -1 of WordIndex.
            properties.bwMode = WordIndex(kBlackWhiteModes, cursor_.value);
        }
    }
    PushDrawingModel(&properties, DmlModelKind::kShapeProperties, &CImport::OnShapePropertiesChild);
}

// Gets its target from the top of the model stack. Structured children are given a model and a
// reader of their own, and whatever is not named here is offered to the fill reader.
void CImport::OnShapePropertiesChild() {
    auto* sp =
        drawingReader_.TopFor<CT_ShapeProperties>(DmlModelKind::kShapeProperties, CurrentNs());
    if (sp == nullptr) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::xfrm:
            // A fresh model each time, so values of an earlier xfrm do not survive in a repeated
            // one.
            sp->xfrm = MakeTransform2D();
            BeginTransform(*sp->xfrm);
            return;
        case E::custGeom:
            // geometry records which kind came last. The custom model is not cleared when a
            // prstGeom follows, so code that uses the shape has to go by this code and not by
            // which member is filled.
            sp->geometry = Code(E::custGeom);
            sp->custGeom = MakeCustomGeometry2D();
            PushDrawingModel(sp->custGeom.get(), DmlModelKind::kCustomGeometry,
                             &CImport::OnCustomGeometryChild);
            return;
        case E::prstGeom:
            sp->geometry = Code(E::prstGeom);
            BeginPresetGeometry(sp->prstGeom);
            return;
        case E::ln:
            sp->ln = MakeLineProperties();
            BeginLineProperties(*sp->ln);
            return;
        // Named so that they do not reach the default branch, which would pass them to the fill
        // reader.
        case E::scene3d:
        case E::sp3d:
        case E::extLst:
            return;
        default:
            OnFillPropertiesChild(sp->fill);
            return;
    }
}

// Reads the attributes of the transform at once and leaves the position and size to
// OnTransformChild, since those are child elements.
void CImport::BeginTransform(CT_Transform2D& transform) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::rot: {
                int32_t v = 0;
                // Parsed into a local, so text that fails leaves the rotation as it was.
                if (ParseInt32(cursor_.value, &v)) transform.rot = v;
                break;
            }
            case A::flipH:
                transform.flipH = ParseFlag(cursor_.value);
                break;
            case A::flipV:
                transform.flipV = ParseFlag(cursor_.value);
                break;
            default:
                break;
        }
    }
    PushDrawingModel(&transform, DmlModelKind::kTransform, &CImport::OnTransformChild);
}

// off and ext carry their data in attributes, so they are read on the spot and no further model is
// pushed.
void CImport::OnTransformChild() {
    auto* x = drawingReader_.TopFor<CT_Transform2D>(DmlModelKind::kTransform, CurrentNs());
    if (x == nullptr) return;
    if (CurrentIs(E::off)) {
        ReadPoint(x->off);
    } else if (CurrentIs(E::ext)) {
        ReadSize(x->ext);
    }
}

// Takes a point only as a pair: x and y are gathered in locals and stored together.
void CImport::ReadPoint(CT_Point2D& point) {
    int64_t x = 0, y = 0;
    bool hasX = false, hasY = false;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::x)) hasX = ParseEmuOrMeasure(cursor_.value, &x);
        if (cursor_.code == static_cast<int32_t>(A::y)) hasY = ParseEmuOrMeasure(cursor_.value, &y);
    }
    // With x="100" and no readable y the point keeps its former value, rather than mixing a new x
    // with an old y.
    if (hasX && hasY) point = CT_Point2D{x, y};
}

// Works as ReadPoint does, both or neither, but with the unsigned parser.
void CImport::ReadSize(CT_PositiveSize2D& size) {
    uint64_t cx = 0, cy = 0;
    bool hasX = false, hasY = false;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::cx)) hasX = ParseEmuValue(cursor_.value, &cx);
        if (cursor_.code == static_cast<int32_t>(A::cy)) hasY = ParseEmuValue(cursor_.value, &cy);
    }
    // ParseEmuValue bounds both far below 2^63.
    if (hasX && hasY) size = CT_PositiveSize2D{static_cast<int64_t>(cx), static_cast<int64_t>(cy)};
}

// Turns the preset name into its index in kPresetShapes, for example "roundRect" into 151, and
// waits for an avLst only when the name is known.
void CImport::BeginPresetGeometry(CT_PresetGeometry2D& geometry) {
    int32_t prst = -1;
    // FindAttribute leaves the cursor on the attribute it found, which is why the namespace and
    // value can be read from cursor_ right after it.
    if (FindAttribute(A::prst) && cursor_.ns == cursor_.elementNs) {
        prst = WordIndex(kPresetShapes, cursor_.value);
    }
    if (prst < 0) {
        // An unknown or missing preset is a rectangle without adjust values.
        geometry.prst = kPresetRect;
        // Returning before the push means OnPresetGeometryChild is not installed, so adjust values
        // meant for another shape are not attached to the rectangle.
        return;
    }
    geometry.prst = prst;
    PushDrawingModel(&geometry, DmlModelKind::kPresetGeometry, &CImport::OnPresetGeometryChild);
}

void CImport::OnPresetGeometryChild() {
    auto* g =
        drawingReader_.TopFor<CT_PresetGeometry2D>(DmlModelKind::kPresetGeometry, CurrentNs());
    if (g == nullptr || !CurrentIs(E::avLst)) return;
    g->avLst = MakeGeomGuideList();
    PushDrawingModel(g->avLst.get(), DmlModelKind::kGuideList, &CImport::OnGuideListChild);
}

void CImport::OnGuideListChild() {
    auto* list = drawingReader_.TopFor<CT_GeomGuideList>(DmlModelKind::kGuideList, CurrentNs());
    if (list != nullptr && CurrentIs(E::gd)) ReadGuide(*list);
}

// Keeps a guide as two texts; the formula is not evaluated or checked here.
void CImport::ReadGuide(CT_GeomGuideList& list) {
    CT_GeomGuide guide;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::name)) guide.name = cursor_.value;
        if (cursor_.code == static_cast<int32_t>(A::fmla)) guide.fmla = cursor_.value;
    }
    // A guide needs both parts: a name without a formula adds nothing to the list. Guides stay in
    // document order, which matters because a formula may refer to guides before it.
    if (!guide.name.empty() && !guide.fmla.empty()) list.guides.push_back(std::move(guide));
}

// Sends each part of a custom geometry to its own model. Lists that are read through child
// elements are pushed; rect has only attributes and is read at once.
void CImport::OnCustomGeometryChild() {
    auto* g =
        drawingReader_.TopFor<CT_CustomGeometry2D>(DmlModelKind::kCustomGeometry, CurrentNs());
    if (g == nullptr) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::avLst:
        case E::gdLst: {
            // Both lists hold gd elements and share one handler, so only the destination differs.
            auto& slot = CurrentIs(E::avLst) ? g->avLst : g->gdLst;
            slot = MakeGeomGuideList();
            PushDrawingModel(slot.get(), DmlModelKind::kGuideList, &CImport::OnGuideListChild);
            return;
        }
        case E::ahLst:
            g->ahLst = MakeAdjustHandleList();
            PushDrawingModel(g->ahLst.get(), DmlModelKind::kAdjustHandleList,
                             &CImport::OnAdjustHandleListChild);
            return;
        case E::cxnLst:
            g->cxnLst = MakeConnectionSiteList();
            PushDrawingModel(g->cxnLst.get(), DmlModelKind::kConnectionSiteList,
                             &CImport::OnConnectionSiteListChild);
            return;
        case E::rect:
            g->rect = MakeGeomRect();
            ReadGeometryRect(*g->rect);
            return;
        case E::pathLst:
            // There is no separate list object: the geometry itself is pushed again under another
            // kind, and OnPathListChild appends to its pathLst.
            PushDrawingModel(g, DmlModelKind::kPathList, &CImport::OnPathListChild);
            return;
        default:
            return;
    }
}

void CImport::ReadGeometryRect(CT_GeomRect& rect) {
    // The order must match the indices of SideOf, 0 l, 1 t, 2 r, 3 b: attribute r gives 2 and so
    // fills rect.r.
    AdjCoordinate* sides[4] = {&rect.l, &rect.t, &rect.r, &rect.b};
    while (NextAttribute()) {
        // An attribute of another namespace is given -1, the same as one that names no side, and
        // is skipped below.
        const int32_t side = cursor_.ns == cursor_.elementNs ? dmlread::SideOf(cursor_.code) : -1;
        if (side >= 0) ParseAdjCoordinate(cursor_.value, *sides[side]);
    }
}

void CImport::OnAdjustHandleListChild() {
    auto* list =
        drawingReader_.TopFor<CT_AdjustHandleList>(DmlModelKind::kAdjustHandleList, CurrentNs());
    if (list == nullptr) return;
    if (CurrentIs(E::ahXY)) {
        AdjustHandle& h = list->handles.emplace_back();
        // kind tells which of the two members is set: xy here, polar in the branch below.
        h.kind = Code(E::ahXY);
        h.xy = MakeXYAdjustHandle();
        BeginXYAdjustHandle(*h.xy);
    } else if (CurrentIs(E::ahPolar)) {
        AdjustHandle& h = list->handles.emplace_back();
        h.kind = Code(E::ahPolar);
        h.polar = MakePolarAdjustHandle();
        BeginPolarAdjustHandle(*h.polar);
    }
}

void CImport::BeginXYAdjustHandle(CT_XYAdjustHandle& handle) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::gdRefX:
                // The reference is the name of the guide that the handle changes, so it is kept as
                // text and not parsed as a coordinate.
                handle.gdRefX = cursor_.value;
                break;
            case A::gdRefY:
                handle.gdRefY = cursor_.value;
                break;
            case A::minX:
                ParseAdjCoordinate(cursor_.value, handle.minX);
                break;
            case A::maxX:
                ParseAdjCoordinate(cursor_.value, handle.maxX);
                break;
            case A::minY:
                ParseAdjCoordinate(cursor_.value, handle.minY);
                break;
            case A::maxY:
                ParseAdjCoordinate(cursor_.value, handle.maxY);
                break;
            default:
                break;
        }
    }
    // The position is a child element. Its handler is shared with polar handles and connection
    // sites, which is why the point is pushed and not the handle.
    PushDrawingModel(&handle.pos, DmlModelKind::kAdjustPoint, &CImport::OnAdjustPositionChild);
}

void CImport::BeginPolarAdjustHandle(CT_PolarAdjustHandle& handle) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::gdRefR:
                handle.gdRefR = cursor_.value;
                break;
            case A::gdRefAng:
                handle.gdRefAng = cursor_.value;
                break;
            case A::minR:
                ParseAdjCoordinate(cursor_.value, handle.minR);
                break;
            case A::maxR:
                ParseAdjCoordinate(cursor_.value, handle.maxR);
                break;
            // Angle limits go through ParseAdjAngle, while the radius limits above are lengths and
            // go through ParseAdjCoordinate.
            case A::minAng:
                ParseAdjAngle(cursor_.value, handle.minAng);
                break;
            case A::maxAng:
                ParseAdjAngle(cursor_.value, handle.maxAng);
                break;
            default:
                break;
        }
    }
    PushDrawingModel(&handle.pos, DmlModelKind::kAdjustPoint, &CImport::OnAdjustPositionChild);
}

void CImport::OnAdjustPositionChild() {
    auto* point = drawingReader_.TopFor<CT_AdjPoint2D>(DmlModelKind::kAdjustPoint, CurrentNs());
    if (point != nullptr && CurrentIs(E::pos)) {
        ReadAdjustPoint(*point);
    }
}

// Sets each coordinate on its own, unlike ReadPoint: a missing y leaves point.y untouched while x
// is still taken.
void CImport::ReadAdjustPoint(CT_AdjPoint2D& point) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::x)) ParseAdjCoordinate(cursor_.value, point.x);
        if (cursor_.code == static_cast<int32_t>(A::y)) ParseAdjCoordinate(cursor_.value, point.y);
    }
}

void CImport::OnConnectionSiteListChild() {
    auto* list = drawingReader_.TopFor<CT_ConnectionSiteList>(DmlModelKind::kConnectionSiteList,
                                                              CurrentNs());
    if (list == nullptr || !CurrentIs(E::cxn)) return;
    // Added before anything is read, so every cxn keeps its place in the list even when its angle
    // or position is unreadable. Connectors refer to sites by index, and a dropped entry would
    // shift the later ones.
    CT_ConnectionSite& site = list->sites.emplace_back();
    if (FindAttribute(A::ang) && cursor_.ns == cursor_.elementNs) {
        ParseAdjAngle(cursor_.value, site.ang);
    }
    // This points into an element of the list. It stays usable because the next site is added only
    // after this cxn has ended and its entry has been popped.
    PushDrawingModel(&site.pos, DmlModelKind::kAdjustPoint, &CImport::OnAdjustPositionChild);
}

void CImport::OnPathListChild() {
    auto* g = drawingReader_.TopFor<CT_CustomGeometry2D>(DmlModelKind::kPathList, CurrentNs());
    if (g == nullptr || !CurrentIs(E::path)) return;
    // The reference, pushed below as a pointer, holds until the next path is appended, and that
    // happens only after this one has ended.
    CT_Path2D& path = g->pathLst.emplace_back();
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::w:
            case A::h: {
                uint64_t v = 0;
                // The break leaves the switch, so a size that does not parse keeps the default.
                if (!ParseEmuValue(cursor_.value, &v)) break;
                (static_cast<A>(cursor_.code) == A::w ? path.w : path.h) = v;
                break;
            }
            case A::fill:
                path.fill = WordIndex(kPathFillModes, cursor_.value);
                break;
            case A::stroke:
                // The fallback is true, so unreadable text does not turn the outline off.
                path.stroke = ParseXsdBooleanOr(cursor_.value, true) ? 1 : 0;
                break;
            case A::extrusionOk:
                path.extrusionOk = ParseXsdBooleanOr(cursor_.value, true) ? 1 : 0;
                break;
            default:
                break;
        }
    }
    PushDrawingModel(&path, DmlModelKind::kPath, &CImport::OnPathChild);
}

// Appends one command per drawing element. The coordinates live in two shared arrays of the path,
// points and arcs, and a command refers to its part of them by first and count.
void CImport::OnPathChild() {
    auto* path = drawingReader_.TopFor<CT_Path2D>(DmlModelKind::kPath, CurrentNs());
    if (path == nullptr) return;
    const auto code = static_cast<E>(CurrentCode());
    switch (code) {
        case E::close:
        case E::moveTo:
        case E::lnTo:
        case E::quadBezTo:
        case E::cubicBezTo:
        case E::arcTo:
            break;
        default:
            // Not a path command: it leaves no command behind.
            return;
    }
    PathCommand& command = path->commands.emplace_back();
    command.code = CurrentCode();
    // close has no coordinates, so first and count are left as they were made.
    if (code == E::close) return;
    if (code == E::arcTo) {
        // For an arc, first indexes arcs and not points. In moveTo, arcTo, lnTo the arc has first
        // 0 in arcs, and the lnTo has first 1 in points.
        command.first = static_cast<uint32_t>(path->arcs.size());
        command.count = 1;
        ReadArcTo(path->arcs.emplace_back());
        return;
    }
    // Taken before any pt is read. A cubicBezTo after a single moveTo has first 1 and, once
    // complete, count 3, covering points 1 to 3.
    command.first = static_cast<uint32_t>(path->points.size());
    // The same path is pushed once more, with a handler that accepts only pt elements.
    PushDrawingModel(path, DmlModelKind::kPath, &CImport::OnPathPointChild);
}

void CImport::OnPathPointChild() {
    auto* path = drawingReader_.TopFor<CT_Path2D>(DmlModelKind::kPath, CurrentNs());
    if (path == nullptr || path->commands.empty() || !CurrentIs(E::pt)) return;
    // The command being filled is the last one, since no other can be added until its element
    // ends.
    PathCommand& command = path->commands.back();
    uint32_t limit = 1;
    if (command.code == Code(E::quadBezTo)) limit = 2;
    if (command.code == Code(E::cubicBezTo)) limit = 3;
    // The count and the array grow together, so first + count stays equal to points.size(). A
    // curve with too few points keeps a count below its limit, and its extra points are ignored.
    if (command.count < limit) {
        ++command.count;
        ReadAdjustPoint(path->points.emplace_back());
    } else if (limit == 1) {
        // A second point of a moveTo or lnTo replaces the first.
        CT_AdjPoint2D& point = path->points[command.first];
        // Cleared first, so a coordinate missing from the new point does not keep the value of the
        // old one.
        point = CT_AdjPoint2D{};
        ReadAdjustPoint(point);
    }
}

// Radii are coordinates and angles are angles, and either may be a guide name. An attribute that
// is absent leaves its field as the model made it.
void CImport::ReadArcTo(CT_Path2DArcTo& arc) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::wR:
                ParseAdjCoordinate(cursor_.value, arc.wR);
                break;
            case A::hR:
                ParseAdjCoordinate(cursor_.value, arc.hR);
                break;
            case A::stAng:
                ParseAdjAngle(cursor_.value, arc.stAng);
                break;
            case A::swAng:
                ParseAdjAngle(cursor_.value, arc.swAng);
                break;
            default:
                break;
        }
    }
}

}  // namespace mw
