// The readers of DrawingML fills (a:noFill, a:solidFill, a:gradFill,
// a:blipFill, a:pattFill, a:grpFill) and lines (a:ln), in both DrawingML main
// namespaces. Colours inside them are read by the colour-choice reader.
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

constexpr int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// A tri-state attribute that is present: true unless it parses as false.
int32_t ParseTriState(const std::u16string& text) {
    return ParseXsdBooleanOr(text, true) ? 1 : 0;
}

}  // namespace

// Returns true only when the element was taken as a fill, so a caller can try other meanings for a
// child that gets false. The namespace is tested first because the element code alone does not
// tell which vocabulary the element belongs to.
bool CImport::OnFillPropertiesChild(EG_FillProperties& fill) {
    if (!IsDrawingmlNamespace(CurrentNs())) return false;
    switch (static_cast<E>(CurrentCode())) {
        case E::noFill:
        case E::grpFill:
            // These two have no content to read, so the element code alone is the choice and no
            // handler is pushed.
            fill.choice = CurrentCode();
            break;
        case E::solidFill:
            BeginColour(SetFillChoiceSolid(fill).colour, &CImport::PopHandler);
            break;
        case E::gradFill:
            BeginGradientFill(SetFillChoiceGradient(fill));
            break;
        case E::blipFill:
            BeginBlipFill(SetFillChoiceBlip(fill));
            break;
        case E::pattFill:
            BeginPatternFill(SetFillChoicePattern(fill));
            break;
        default:
            return false;
    }
    // Set only after a match; both false returns leave the flags as they were.
    elementFlags_ |= kElemHandled;
    return true;
}

// Attributes from a namespace other than the element's are passed over. Shared by shape, group and
// line fills, so a change here affects a:gradFill inside a:ln too.
void CImport::BeginGradientFill(CT_GradientFillProperties& gradient) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::flip)) {
            gradient.flip = WordIndex(kTileFlipModes, cursor_.value);
        } else if (cursor_.code == static_cast<int32_t>(A::rotWithShape)) {
            gradient.rotWithShape = ParseTriState(cursor_.value);
        }
    }
    // The model is pushed under the same kind that OnGradientFillChild asks for; with differing
    // kinds the children would find no model. Only the address is handed over, so the gradient
    // must stay in place until its element ends.
    PushDrawingModel(&gradient, DmlModelKind::kGradient, &CImport::OnGradientFillChild);
}

void CImport::OnGradientFillChild() {
    auto* g =
        drawingReader_.TopFor<CT_GradientFillProperties>(DmlModelKind::kGradient, CurrentNs());
    if (g == nullptr) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::gsLst:
            // The stops get a model level of their own, so that each a:gs finds the list and not
            // the gradient on top.
            PushDrawingModel(&ResetGradientStops(*g), DmlModelKind::kGradientStopList,
                             &CImport::OnGradientStopListChild);
            return;
        case E::lin: {
            // a:lin and a:path fill the same shade object, and choice tells later code which of
            // the two was read. It has to be set after ResetShade has delivered the object.
            EG_ShadeProperties& shade = ResetShade(*g);
            shade.choice = Code(E::lin);
            ReadLinearShade(shade);
            return;
        }
        case E::path: {
            EG_ShadeProperties& shade = ResetShade(*g);
            shade.choice = Code(E::path);
            BeginPathShade(shade);
            return;
        }
        case E::tileRect:
            ReadRelativeRect(g->tileRect);
            return;
        default:
            return;
    }
}

void CImport::OnGradientStopListChild() {
    auto* list =
        drawingReader_.TopFor<CT_GradientStopList>(DmlModelKind::kGradientStopList, CurrentNs());
    if (list == nullptr || !CurrentIs(E::gs)) return;
    // The colour reader keeps a reference into this vector while the stop's children are read.
    // That holds because a:gs elements are siblings: the next emplace_back, which may move the
    // storage, comes only after this stop has ended. Stops are kept in document order, unsorted,
    // as SortGradientStops needs that order to choose among equal positions.
    CT_GradientStop& stop = list->stops.emplace_back();
    int32_t pos = 0;
    if (FindAttribute(A::pos) && cursor_.ns == cursor_.elementNs &&
        ParsePositivePercentage(cursor_.value, &pos)) {
        // Reached only for a position that parsed. Otherwise the stop stays in the list without
        // one, and sorting puts it last.
        stop.pos = static_cast<uint32_t>(pos);
    }
    BeginColour(stop.colour, &CImport::PopHandler);
}

void CImport::ReadLinearShade(EG_ShadeProperties& shade) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::ang)) {
            int32_t v = 0;
            // An angle that does not parse leaves the field as it was instead of storing the 0 in
            // v.
            if (ParseAngle(cursor_.value, &v)) shade.ang = v;
        } else if (cursor_.code == static_cast<int32_t>(A::scaled)) {
            shade.scaled = ParseTriState(cursor_.value);
        }
    }
}

void CImport::BeginPathShade(EG_ShadeProperties& shade) {
    if (FindAttribute(A::path) && cursor_.ns == cursor_.elementNs) {
        shade.path = WordIndex(kPathShadeTypes, cursor_.value);
    }
    // Pushed even when the path attribute is missing, since a:fillToRect is still to be read.
    PushDrawingModel(&shade, DmlModelKind::kShade, &CImport::OnPathShadeChild);
}

void CImport::OnPathShadeChild() {
    auto* shade = drawingReader_.TopFor<EG_ShadeProperties>(DmlModelKind::kShade, CurrentNs());
    if (shade != nullptr && CurrentIs(E::fillToRect)) {
        ReadRelativeRect(shade->fillToRect);
    }
}

void CImport::ReadRelativeRect(CT_RelativeRect& rect) {
    // The order left, top, right, bottom has to match the index SideOf returns: index 2, for
    // example, writes rect.r.
    int32_t* sides[4] = {&rect.l, &rect.t, &rect.r, &rect.b};
    while (NextAttribute()) {
        // A foreign attribute gets -1 and is then dropped by the same test as a name that is no
        // side. Sides that are absent or do not parse keep their value.
        const int32_t side = cursor_.ns == cursor_.elementNs ? dmlread::SideOf(cursor_.code) : -1;
        int32_t v = 0;
        if (side >= 0 && ParseSignedPercentage(cursor_.value, &v)) *sides[side] = v;
    }
}

void CImport::BeginPatternFill(CT_PatternFillProperties& pattern) {
    // FindAttribute leaves the cursor on the attribute it found, which is why cursor_ can be read
    // right after it.
    if (FindAttribute(A::prst) && cursor_.ns == cursor_.elementNs) {
        pattern.prst = WordIndex(kPresetPatterns, cursor_.value);
    }
    PushDrawingModel(&pattern, DmlModelKind::kPattern, &CImport::OnPatternFillChild);
}

void CImport::OnPatternFillChild() {
    auto* p = drawingReader_.TopFor<CT_PatternFillProperties>(DmlModelKind::kPattern, CurrentNs());
    if (p == nullptr) return;
    if (CurrentIs(E::fgClr)) {
        ReadColour(p->fgClr);
    } else if (CurrentIs(E::bgClr)) {
        ReadColour(p->bgClr);
    }
}

// A width that does not parse leaves w untouched, whereas the three word attributes store whatever
// WordIndex returns. Also used for the outline of a canvas.
void CImport::BeginLineProperties(CT_LineProperties& line) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::w: {
                int32_t v = 0;
                if (ParseLineWidth(cursor_.value, &v)) line.w = v;
                break;
            }
            case A::cap:
                line.cap = WordIndex(kLineCaps, cursor_.value);
                break;
            case A::cmpd:
                line.cmpd = WordIndex(kCompoundLines, cursor_.value);
                break;
            case A::algn:
                line.algn = WordIndex(kPenAlignments, cursor_.value);
                break;
            default:
                break;
        }
    }
    PushDrawingModel(&line, DmlModelKind::kLine, &CImport::OnLinePropertiesChild);
}

// There is no case for a:blipFill, in keeping with CopyLineFill, which never yields a blip fill
// for a line.
void CImport::OnLinePropertiesChild() {
    auto* line = drawingReader_.TopFor<CT_LineProperties>(DmlModelKind::kLine, CurrentNs());
    if (line == nullptr) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::noFill:
            line->fill.choice = Code(E::noFill);
            return;
        case E::solidFill:
            ReadColour(SetFillChoiceSolid(line->fill).colour);
            return;
        case E::gradFill:
            BeginGradientFill(SetFillChoiceGradient(line->fill));
            return;
        case E::pattFill:
            BeginPatternFill(SetFillChoicePattern(line->fill));
            return;
        case E::prstDash:
            if (FindAttribute(A::val)) {
                // The dash choice changes only together with a value; an a:prstDash without val
                // leaves an earlier dash in force.
                line->dash = Code(E::prstDash);
                line->prstDash = WordIndex(kPresetDashes, cursor_.value);
            }
            return;
        case E::custDash:
            PushDrawingModel(&SetDashChoiceCustom(*line), DmlModelKind::kDashStopList,
                             &CImport::OnDashStopListChild);
            return;
        case E::round:
        case E::bevel:
            // The element code itself is the join kind, as for a:miter below, which adds a limit.
            line->join = CurrentCode();
            return;
        case E::miter: {
            line->join = Code(E::miter);
            int32_t v = 0;
            // The join is a miter whether or not the limit can be read; only the limit depends on
            // it.
            if (FindAttribute(A::lim) && ParseNonNegativePercentage(cursor_.value, &v)) {
                line->lim = static_cast<uint32_t>(v);
            }
            return;
        }
        case E::headEnd:
            ReadLineEnd(line->headEnd);
            return;
        case E::tailEnd:
            ReadLineEnd(line->tailEnd);
            return;
        default:
            return;
    }
}

void CImport::ReadLineEnd(CT_LineEndProperties& end) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::type:
                end.type = WordIndex(kLineEndTypes, cursor_.value);
                break;
            case A::w:
                end.w = WordIndex(kLineEndSizes, cursor_.value);
                break;
            case A::len:
                end.len = WordIndex(kLineEndSizes, cursor_.value);
                break;
            default:
                break;
        }
    }
}

void CImport::OnDashStopListChild() {
    auto* list = drawingReader_.TopFor<CT_DashStopList>(DmlModelKind::kDashStopList, CurrentNs());
    if (list == nullptr || !CurrentIs(E::ds)) return;
    // Added before its attributes are read, so an a:ds without usable lengths still counts as an
    // entry, with default values. The reference is used only within this call, before another stop
    // can be appended.
    CT_DashStop& stop = list->stops.emplace_back();
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        int32_t v = 0;
        if (cursor_.code == static_cast<int32_t>(A::d) &&
            ParseNonNegativePercentage(cursor_.value, &v)) {
            stop.d = static_cast<uint32_t>(v);
        } else if (cursor_.code == static_cast<int32_t>(A::sp) &&
                   ParseNonNegativePercentage(cursor_.value, &v)) {
            stop.sp = static_cast<uint32_t>(v);
        }
    }
}

}  // namespace mw
