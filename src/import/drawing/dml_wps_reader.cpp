// wps:wsp: a word-processing shape. A shape marked as a text box becomes a
// host text frame whose w:txbxContent is captured and replayed later as a
// story of its own; any other shape becomes a host drawing whose model is
// kept as stored markup. The shape's wps:style references the theme's fill
// and line styles, which fill what the shape's own spPr leaves unset.
#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_fill_ops.h"
#include "import/drawing/dml_markup_writer.h"
#include "import/drawing/dml_reader_util.h"
#include "import/drawing/dml_shape_state.h"
#include "import/drawing/dml_units.h"
#include "import/drawing/dml_vocabulary.h"

namespace mw {

using namespace ooxml;
using namespace dmlread;

namespace {

using A = AttributeCode;
using E = ElementCode;

constexpr int32_t Ns(NamespaceId id) { return static_cast<int32_t>(id); }

// A shape's children are accepted from three namespaces: the 2010 one, the 2008 one and the strict
// drawing one. OnWpsShapeChild treats them alike except for the textbox element, which it takes
// from the 2008 namespace alone.
bool IsShapeNamespace(int32_t ns) {
    return ns == Ns(NamespaceId::kWord2010WordprocessingShape) ||
           ns == Ns(NamespaceId::kWord2008WordprocessingShape) ||
           ns == Ns(NamespaceId::kStrictDrawingmlWordprocessingDrawing);
}

// The columns of a text body: 1..16.
constexpr int32_t kMaxColumns = 16;

// Recolours the phClr placeholders of `fill` (a copy of the theme entry
// `source`) with `colour`: each stop or solid colour that is phClr takes the
// reference's colour with the theme entry's transforms applied; afterwards no
// colour keeps transforms (the RGB holds them).
void RecolourPlaceholders(EG_FillProperties& fill, const EG_FillProperties& source,
                          const ColourValue& colour) {
    // A negative choice means the reference carried no colour. The fill then stays exactly as
    // copied, with its placeholders and their transforms in place.
    if (colour.choice < 0) return;
    // The theme colour is passed separately because CopyFrom overwrites the target. The transforms
    // to apply are those of the theme entry, so they are read from the untouched source.
    auto recolour = [&](ColourValue& target, const ColourValue* theme) {
        const bool placeholder = target.choice == static_cast<int32_t>(E::schemeClr) &&
                                 target.scheme == static_cast<int32_t>(kThemeNone);
        if (placeholder) {
            target.CopyFrom(colour);
            if (theme != nullptr) ApplyColourTransforms(target, theme->transforms);
        }
        target.transforms.clear();
    };
    if (fill.choice == static_cast<int32_t>(E::gradFill) && fill.gradFill && fill.gradFill->gsLst) {
        std::vector<CT_GradientStop>& stops = fill.gradFill->gsLst->stops;
        const std::vector<CT_GradientStop>* themeStops =
            source.gradFill && source.gradFill->gsLst ? &source.gradFill->gsLst->stops : nullptr;
        for (size_t k = 0; k < stops.size(); ++k) {
            // Stops are paired by position, which works because `fill` was copied from `source`. A
            // stop without a counterpart gets a null theme colour and takes the reference's colour
            // without theme transforms.
            const ColourValue* theme =
                themeStops != nullptr && k < themeStops->size() ? &(*themeStops)[k].colour : nullptr;
            recolour(stops[k].colour, theme);
        }
    } else if (fill.choice == static_cast<int32_t>(E::solidFill) && fill.solidFill) {
        recolour(fill.solidFill->colour, source.solidFill ? &source.solidFill->colour : nullptr);
    }
}

}  // namespace

// The result is borrowed from the current shape's drawing state and is null when there is no
// shape, no state or no model. The child handlers test for null because their elements can arrive
// in any of these states.
CT_WordprocessingShape* CImport::CurrentShapeModel() const {
    if (currentShape_ == nullptr || currentShape_->drawing == nullptr) return nullptr;
    return currentShape_->drawing->shapeModel.get();
}

// The model is built locally and moved into the shape's state once BeginContainedShape has
// accepted the element. If that call refuses, the model is dropped and no handlers are pushed
// here.
void CImport::BeginWpsShape(bool top) {
    auto model = MakeWordprocessingShape();
    while (NextAttribute()) {
        if (cursor_.code == static_cast<int32_t>(A::normalEastAsianFlow))
            model->normalEastAsianFlow = FlagValue(cursor_.value);
    }
    constexpr uint32_t kTopShape = CFIShape::kSecondIdKey | CFIShape::kTopGraphicFrame;
    if (!BeginContainedShape(top, kTopShape, &CImport::EndDrawingShape)) return;
    CFIShape& shape = *currentShape_;
    // A shape inside a group keeps the kind it already has. Outside a group the shape and its host
    // object are set to the same kind, which CommitShape may later change to a text frame on both.
    if ((shape.flags & CFIShape::kInGroup) == 0) {
        shape.kind = CObject::kDrawing;
        if (shape.object != nullptr) shape.object->kind = CObject::kDrawing;
    }
    ShapeDrawingState& state = DrawingStateOf(shape);
    state.shapeModel = std::move(model);
    state.elementCode = static_cast<int32_t>(E::wsp);
    shape.flags &= ~CFIShape::kHasLine;
    PushHandlerPair(&CImport::OnWpsShapeChild, &CImport::EndDrawingShape);
}

void CImport::OnWpsShapeChild() {
    CT_WordprocessingShape* m = CurrentShapeModel();
    if (m == nullptr) return;
    const int32_t ns = CurrentNs();
    // The drawing namespace is dealt with first, and an extension list is the one child taken from
    // it. The switch below therefore sees elements of the shape namespaces alone.
    if (IsDrawingmlNamespace(ns)) {
        if (CurrentIs(E::extLst)) BeginExtensionList();
        return;
    }
    if (!IsShapeNamespace(ns)) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::cNvPr:
            m->cNvPr = MakeNonVisualDrawingProps();
            BeginNonVisualProps(*m->cNvPr);
            return;
        case E::cNvSpPr:
            m->cNvSpPr = MakeNonVisualDrawingShapeProps();
            while (NextAttribute()) {
                if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::txBox))
                    m->cNvSpPr->txBox = FlagValue(cursor_.value);
            }
            PushHandlerPair(&CImport::OnShapeNonVisualPropsChild, &CImport::PopHandler);
            return;
        case E::cNvCnPr:
            m->cNvCnPr = MakeNonVisualConnectorProperties();
            PushHandlerPair(&CImport::OnConnectorPropsChild, &CImport::PopHandler);
            return;
        case E::spPr:
            BeginShapeProperties(m->spPr);
            return;
        case E::style:
            // The style is held in shapeStyle_ just while its element is open. OnShapeStyleChild
            // fills it, and EndShapeStyle merges it into the model and frees it.
            shapeStyle_ = MakeShapeStyle();
            PushHandlerPair(&CImport::OnShapeStyleChild, &CImport::EndShapeStyle);
            return;
        case E::txbx:
            // The link attributes belong to the txbx start tag, so they are read before the
            // handlers for its children are pushed. A story found this way is already stored in
            // the shape when those children arrive.
            ReadLinkedTextBox();
            PushHandlerPair(&CImport::OnTextBoxChild, &CImport::PopHandler);
            return;
        case E::textbox:
            if (ns == Ns(NamespaceId::kWord2008WordprocessingShape))
                PushHandlerPair(&CImport::OnTextBoxChild, &CImport::PopHandler);
            return;
        case E::bodyPr:
            BeginBodyProperties(m->bodyPr);
            return;
        default:
            return;
    }
}

void CImport::OnShapeNonVisualPropsChild() {
    CT_WordprocessingShape* m = CurrentShapeModel();
    if (m == nullptr || !m->cNvSpPr || !IsDrawingmlNamespace(CurrentNs()) || !CurrentIs(E::spLocks))
        return;
    m->cNvSpPr->spLocks = MakeShapeLocking();
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs)
            SetLock(*m->cNvSpPr->spLocks, static_cast<AttributeCode>(cursor_.code), cursor_.value);
    }
}

void CImport::OnConnectorPropsChild() {
    CT_WordprocessingShape* m = CurrentShapeModel();
    if (m == nullptr || !m->cNvCnPr || !IsDrawingmlNamespace(CurrentNs())) return;
    CT_NonVisualConnectorProperties& c = *m->cNvCnPr;
    if (CurrentIs(E::cxnSpLocks)) {
        c.cxnSpLocks = MakeConnectorLocking();
        while (NextAttribute()) {
            if (cursor_.ns == cursor_.elementNs)
                SetLock(*c.cxnSpLocks, static_cast<AttributeCode>(cursor_.code), cursor_.value);
        }
    } else if (CurrentIs(E::stCxn) || CurrentIs(E::endCxn)) {
        // Both connection elements share one loop, and the reference picks the end to fill. A
        // value that is not an unsigned number is skipped and leaves its field alone: with id="7"
        // and idx="x", id becomes 7 and idx keeps its value.
        CT_Connection& connection = CurrentIs(E::stCxn) ? c.stCxn : c.endCxn;
        while (NextAttribute()) {
            if (cursor_.ns != cursor_.elementNs) continue;
            uint32_t v = 0;
            if (!ParseUInt32(cursor_.value, &v)) continue;
            if (cursor_.code == static_cast<int32_t>(A::id)) connection.id = v;
            if (cursor_.code == static_cast<int32_t>(A::idx)) connection.idx = v;
        }
    }
}

void CImport::BeginBodyProperties(CT_TextBodyProperties& b) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        const std::u16string& v = cursor_.value;
        int32_t n = 0;
        // An unknown word gives a negative index and leaves the field as it was, so a bad value
        // cannot replace the default with an invalid one.
        auto word = [&](WordList list, int32_t& out) {
            const int32_t i = WordIndex(list, v);
            if (i >= 0) out = i;
        };
        // A negative inset is stored as 0, while text that does not parse leaves the field
        // unchanged. A parsed -5 therefore becomes 0, but "abc" keeps the previous inset.
        auto inset = [&](int32_t& out) {
            if (ParseCoordinate32(v, &n)) out = std::max(n, 0);
        };
        switch (static_cast<A>(cursor_.code)) {
            case A::rot:
                if (ParseInt32(v, &n)) b.rot = n;
                break;
            case A::lIns: inset(b.lIns); break;
            case A::tIns: inset(b.tIns); break;
            case A::rIns: inset(b.rIns); break;
            case A::bIns: inset(b.bIns); break;
            case A::numCol:
                // Unlike the other attributes, a bad column count resets the field. Text that does
                // not parse, 0 and 17 all give 1; a count above the limit is not cut down to 16.
                b.numCol = ParseInt32(v, &n) && n >= 1 && n <= kMaxColumns ? n : 1;
                break;
            case A::spcCol:
                if (ParseNonNegativeCoordinate32(v, &n)) b.spcCol = n;
                break;
            case A::vertOverflow: word(kTextVertOverflow, b.vertOverflow); break;
            case A::horzOverflow: word(kTextHorzOverflow, b.horzOverflow); break;
            case A::vert: word(kTextVerticalTypes, b.vert); break;
            case A::wrap: word(kTextWrappingTypes, b.wrap); break;
            case A::anchor: word(kTextAnchoringTypes, b.anchor); break;
            case A::spcFirstLastPara: b.spcFirstLastPara = FlagValue(v); break;
            case A::rtlCol: b.rtlCol = FlagValue(v); break;
            case A::fromWordArt: b.fromWordArt = FlagValue(v); break;
            case A::anchorCtr: b.anchorCtr = FlagValue(v); break;
            case A::forceAA: b.forceAA = FlagValue(v); break;
            case A::upright: b.upright = FlagValue(v); break;
            case A::compatLnSpc: b.compatLnSpc = FlagValue(v); break;
            default: break;
        }
    }
    // The reader keeps the address of `b`, and OnBodyPropertiesChild gets it back through TopFor.
    // The properties must therefore stay where they are until the element ends.
    drawingReader_.Push(&b, DmlModelKind::kBodyProperties);
    PushHandlerPair(&CImport::OnBodyPropertiesChild, &CImport::EndDrawingModel);
}

void CImport::OnBodyPropertiesChild() {
    auto* b =
        drawingReader_.TopFor<CT_TextBodyProperties>(DmlModelKind::kBodyProperties, CurrentNs());
    if (b == nullptr) return;
    if (CurrentIs(E::noAutofit) || CurrentIs(E::normAutofit) || CurrentIs(E::spAutoFit)) {
        // The autofit choice is stored as the element code itself. If several of these elements
        // occur, the last one wins.
        b->autofit = CurrentCode();
    }
}

void CImport::OnTextBoxChild() {
    const int32_t ns = CurrentNs();
    if (!CurrentIs(E::txbxContent) ||
        !(IsWordmlNamespace(ns) || ns == Ns(NamespaceId::kWord2006Wordml))) {
        return;
    }
    // No new capture is asked for while one is running. A text box met inside a captured story is
    // thus left to the outer recording instead of starting a second one.
    if ((stateFlags_ & kStateCapturing) == 0) elementFlags_ |= kElemCaptureRequest;
}

// ---------------------------------------------------------------------------
// wps:style

void CImport::OnShapeStyleChild() {
    if (shapeStyle_ == nullptr || !IsDrawingmlNamespace(CurrentNs())) return;
    CT_ShapeStyle& y = *shapeStyle_;
    uint32_t idx = 0;
    if (CurrentIs(E::fillRef)) {
        // A missing idx counts as 0, which refers to no style. An idx that is present but does not
        // parse abandons the reference before anything is stored.
        if (FindAttribute(A::idx) && !ParseUInt32(cursor_.value, &idx)) return;
        y.fillRef.idx = idx;
        constexpr uint32_t kBackground = 1000;
        // Indexes count from 1 in the fill list and from 1001 in the background list, and both 0
        // and 1000 mean none. With three background fills, 1001 to 1003 are usable and 1004 is
        // not. The colour is read for usable indexes alone, because EndFillReference indexes the
        // lists without checking again.
        const bool usable = idx < kBackground ? idx != 0 && idx <= theme_.fillStyles.size()
                                              : idx != kBackground &&
                                                    idx - kBackground <= theme_.bgFillStyles.size();
        if (usable) BeginColour(y.fillRef.colour, &CImport::EndFillReference);
    } else if (CurrentIs(E::lnRef)) {
        if (FindAttribute(A::idx) && !ParseUInt32(cursor_.value, &idx)) return;
        y.lnRef.idx = idx;
        // This range test protects EndLineReference, which subtracts 1 and indexes the theme's
        // line styles directly.
        if (idx != 0 && idx <= theme_.lineStyles.size())
            BeginColour(y.lnRef.colour, &CImport::EndLineReference);
    }
}

void CImport::EndFillReference() {
    if (shapeStyle_ == nullptr) return;
    CT_ShapeStyle& y = *shapeStyle_;
    const uint32_t idx = y.fillRef.idx;
    // Index 3 selects fillStyles[2], and 1002 selects bgFillStyles[1]. A theme slot may still hold
    // a null entry, in which case the style's fill stays unset.
    const std::shared_ptr<EG_FillProperties>& entry =
        idx > 1000 ? theme_.bgFillStyles[idx - 1001] : theme_.fillStyles[idx - 1];
    if (entry == nullptr) return;
    // The theme entry is shared, so it is copied first and the placeholders are recoloured in the
    // copy. Changing the entry itself would carry this shape's colour into the next shape that
    // refers to it.
    CopyFill(y.fill, *entry);
    RecolourPlaceholders(y.fill, *entry, y.fillRef.colour);
}

void CImport::EndLineReference() {
    if (shapeStyle_ == nullptr) return;
    CT_ShapeStyle& y = *shapeStyle_;
    const std::shared_ptr<CT_LineProperties>& entry = theme_.lineStyles[y.lnRef.idx - 1];
    if (entry == nullptr) return;
    CopyLine(y.ln, *entry);
    // A line's colour sits in its own fill, so the same recolouring serves lines, with the line
    // reference's colour in place of the fill reference's.
    RecolourPlaceholders(y.ln.fill, entry->fill, y.lnRef.colour);
}

void CImport::EndShapeStyle() {
    // The merge works on what spPr has stored by the time the style element ends. It must come
    // before the reset, which frees the fill and line being merged.
    ApplyStyleLine();
    shapeStyle_.reset();
}

void CImport::ApplyStyleLine() {
    CT_WordprocessingShape* m = CurrentShapeModel();
    if (m == nullptr || shapeStyle_ == nullptr) return;
    const CT_ShapeStyle& y = *shapeStyle_;
    // Without a line of its own the shape takes a full copy of the style's line; otherwise the two
    // are merged. Despite its name, the method also merges the style's fill into the shape's.
    if (m->spPr.ln == nullptr) {
        CopyLine(ResetLine(m->spPr.ln), y.ln);
    } else {
        MergeLine(*m->spPr.ln, y.ln);
    }
    MergeFill(m->spPr.fill, y.fill);
}

// ---------------------------------------------------------------------------
// The end of wps:wsp

bool CImport::CommitShape() {
    CFIShape* s = currentShape_;
    CObject* o = currentObject_;
    CT_WordprocessingShape* m = CurrentShapeModel();
    if (s == nullptr || o == nullptr || m == nullptr || (s->flags & CFIShape::kIgnored) != 0) {
        return false;
    }
    if (s->id == 0) {
        // A shape with neither an id nor a cNvPr is accepted as it stands. The return leaves its
        // kind, its text insets and any captured text untouched.
        if (m->cNvPr == nullptr) return true;
        if (!ApplyNonVisualIdentity(*s, *o, *m->cNvPr)) return false;
    }
    // A plain rectangle that holds a text box story is a text frame even
    // without txBox: stored as a drawing, its text would be lost.
    const bool textRectangle = (s->flags & CFIShape::kHasTextBox) != 0 &&
                               m->spPr.custGeom == nullptr &&
                               (m->spPr.prstGeom.prst == -1 || m->spPr.prstGeom.prst == kPresetRect);
    if ((m->cNvSpPr != nullptr && m->cNvSpPr->txBox) || textRectangle) {
        // The shape and its host object must change kind together, since EndDrawingShape chooses
        // the output path by the shape's kind while the record is written from the object's.
        s->kind = o->kind = CObject::kTextFrame;
        s->vmlShapeType = 202;
    }
    if (m->cNvSpPr != nullptr) {
        if (m->cNvSpPr->spLocks != nullptr)
            ApplyMoveResizeLocks(*s, o, m->cNvSpPr->spLocks->noMove, m->cNvSpPr->spLocks->noResize);
    }
    const CT_TextBodyProperties& b = m->bodyPr;
    // The order is left, top, right, bottom. The model holds the insets in EMU, so 91440, a tenth
    // of an inch, becomes 144 twips.
    s->textInsets[0] = TwipsOf(b.lIns);
    s->textInsets[1] = TwipsOf(b.tIns);
    s->textInsets[2] = TwipsOf(b.rIns);
    s->textInsets[3] = TwipsOf(b.bIns);
    // This has to follow the choice of kind above. An ellipse with text but no txBox stays a
    // drawing, so its captured story is dropped; content and flag go together so that they keep
    // agreeing.
    if ((s->flags & CFIShape::kHasTextBox) != 0 && s->kind != CObject::kTextFrame) {
        s->textBoxContent.clear();
        s->flags &= ~CFIShape::kHasTextBox;
    }
    return true;
}

void CImport::EndDrawingShape() {
    CFIShape* s = currentShape_;
    // The parent is read first because the shape may have been discarded by the time the current
    // shape is set back to it.
    CFIShape* parent = s != nullptr ? s->parent : nullptr;
    if (CT_WordprocessingShape* m = CurrentShapeModel(); m != nullptr) {
        // The flags are cleared so that fill and line are judged afresh from the model, into which
        // EndShapeStyle has by now merged the theme's style.
        s->flags &= ~(CFIShape::kHasLine | CFIShape::kHasFill);
        ApplyShapeFill(m->spPr.fill);
        if (m->spPr.ln != nullptr) ApplyShapeLine(*m->spPr.ln);
    }
    if (CommitShape()) {
        s->ApplyDefaults();
        // A shape in a group is neither emitted nor discarded here. A floating shape must pass the
        // anchor check before any markup is written; after that a text frame is emitted directly,
        // while a drawing is emitted if its markup could be written and discarded otherwise.
        if ((s->flags & CFIShape::kInGroup) != 0) {
            // Its group or canvas decides.
        } else if ((s->flags & CFIShape::kFloating) != 0 && !CheckAnchorFits(*s)) {
            DiscardShape(s);
        } else if (s->kind == CObject::kTextFrame) {
            EmitShape(*s);
        } else if (s->kind == CObject::kDrawing && WriteShapeModelXml(*s, *s->object)) {
            EmitShape(*s);
        } else {
            DiscardShape(s);
        }
    } else {
        DiscardShape(s);
    }
    SetCurrentShape(parent);
}

bool CImport::WriteShapeModelXml(CFIShape& shape, CObject& object) {
    // The old payload is cleared before the writer runs, so that each failure path below leaves an
    // empty payload with length 0.
    object.data.Clear();
    object.dataVersion = 100;
    object.payloadOffset = 16;
    object.payloadLength = 0;
    std::string bytes;
    // Any failure of the writer leaves the object without markup (it then
    // becomes a placeholder); only running out of memory fails the import.
    try {
        // The mw:: prefix selects the free function; without it the call would look up this
        // member. The size test keeps the length within the 32-bit payloadLength.
        if (!mw::WriteShapeModelXml(shape, bytes) || bytes.size() >= 0xFFFFFFFFu) return false;
    } catch (const exception&) {
        return false;
    }
    object.data.Assign(bytes.data(), bytes.size());
    object.payloadLength = static_cast<uint32_t>(bytes.size());
    return true;
}

}  // namespace mw
