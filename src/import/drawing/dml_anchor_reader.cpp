// The readers of w:drawing: wp:anchor (a floating drawing) and wp:inline (a
// drawing in the line of text). They start the drawing's shape, read its
// placement into the anchor or inline model, and when a:graphic starts turn
// that placement into the host fields of the shape and its object: position
// and reference frames, size, wrap, z-order, id, name, hyperlink and locks.
#include "common/measure.h"
#include "common/uri.h"
#include "common/value_parse.h"
#include "host/bookmark_names.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_reader_util.h"
#include "import/drawing/dml_shape_state.h"
#include "import/drawing/dml_units.h"

namespace mw {

using namespace ooxml;
using namespace dmlread;

namespace {

using A = AttributeCode;
using E = ElementCode;

// The wp and r namespaces each come in a transitional and a strict form, with separate ids for the
// same vocabulary. Both ids have to be accepted wherever one is, or a strict document would lose
// its drawings or its hyperlinks.
constexpr int32_t kNsWp = static_cast<int32_t>(NamespaceId::kDrawingmlWordprocessingDrawing);
constexpr int32_t kNsWpStrict =
    static_cast<int32_t>(NamespaceId::kStrictDrawingmlWordprocessingDrawing);
constexpr int32_t kNsWp14 = static_cast<int32_t>(NamespaceId::kWord2010WordprocessingDrawing);
constexpr int32_t kNsR = static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships);
constexpr int32_t kNsRStrict = static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships);

bool IsWpNamespace(int32_t ns) { return ns == kNsWp || ns == kNsWpStrict; }

// The sorted word lists of the placement attributes and their host codes.
constexpr std::u16string_view kHorizontalFrom[] = {
    u"character", u"column", u"insideMargin", u"leftMargin",
    u"margin",    u"outsideMargin", u"page", u"rightMargin"};
// Each word list is paired by position with the code array under it: "page" is at index 6 here, so
// it becomes 1. The models store the index, and ApplyAnchorPlacement looks up the code later with
// the array length written out as a literal. Adding a word therefore means changing the list, its
// codes and that bound together.
constexpr uint32_t kHorizontalFromCodes[] = {3, 2, 7, 4, 0, 6, 1, 5};
constexpr std::u16string_view kVerticalFrom[] = {
    u"bottomMargin", u"insideMargin", u"line", u"margin",
    u"outsideMargin", u"page", u"paragraph", u"topMargin"};
constexpr uint32_t kVerticalFromCodes[] = {5, 6, 3, 0, 7, 1, 2, 4};
constexpr std::u16string_view kHorizontalAlign[] = {u"center", u"inside", u"left", u"outside",
                                                    u"right"};
constexpr int32_t kHorizontalAlignCodes[] = {2, 4, 1, 5, 3};
constexpr std::u16string_view kVerticalAlign[] = {u"bottom", u"center", u"inside", u"outside",
                                                  u"top"};
constexpr int32_t kVerticalAlignCodes[] = {3, 2, 4, 5, 1};
constexpr std::u16string_view kWidthFrom[] = {u"insideMargin",    u"leftMargin", u"margin",
                                              u"outsideMargin",   u"page",       u"parentContainer",
                                              u"rightMargin"};
// The -1 belongs to parentContainer, a word that is recognised but has no host code.
// ApplyAnchorPlacement tests for it and then leaves the shape's relative width alone.
constexpr int32_t kWidthFromCodes[] = {4, 2, 0, 5, 1, -1, 3};
constexpr std::u16string_view kHeightFrom[] = {u"bottomMargin", u"insideMargin", u"keepAspectRatio",
                                               u"margin",       u"outsideMargin", u"page",
                                               u"topMargin"};
// The entry without a host code is keepAspectRatio here, and it is skipped in the same way as
// parentContainer in the width table.
constexpr int32_t kHeightFromCodes[] = {3, 4, -1, 0, 5, 1, 2};
constexpr std::u16string_view kWrapTexts[] = {u"bothSides", u"largest", u"left", u"right"};

// Text that does not parse leaves the target as it was. That keeps the model's starting value in
// place, including the kUnsetU32 mark by which the wrap distances are later recognised as not
// given.
void ReadU32(std::u16string_view text, uint32_t& out) {
    uint32_t v = 0;
    if (ParseUInt32(text, &v)) out = v;
}

// The pctPosHOffset and pctPosVOffset range.
constexpr int32_t kPercentLimit = 1000000;

}  // namespace

// ---------------------------------------------------------------------------
// w:drawing

void CImport::OnDrawingChild() {
    // Anything outside the two wp namespaces is passed over, so an element that merely shares the
    // local name anchor or inline does not start a shape.
    if (!IsWpNamespace(CurrentNs())) return;
    if (CurrentIs(E::anchor)) {
        BeginAnchor();
    } else if (CurrentIs(E::inline_)) {
        BeginInline();
    }
}

// Both references to the shape are dropped together. From here on CurrentAnchorModel returns null,
// and the child handlers that ask for it do nothing until the next drawing has begun a shape.
void CImport::EndDrawing() {
    topShape_.reset();
    SetCurrentShape(nullptr);
}

// The state is created on first use and owned by the shape through a shared pointer, so the
// returned reference is good only while the shape keeps that state.
ShapeDrawingState& CImport::DrawingStateOf(CFIShape& shape) {
    if (shape.drawing == nullptr) shape.drawing = std::make_shared<ShapeDrawingState>();
    return *shape.drawing;
}

// ---------------------------------------------------------------------------
// wp:anchor

void CImport::BeginAnchor() {
    // The current shape is cleared first so that BeginShape does not start with the shape of an
    // earlier drawing still current. BeginShape has to come before the model is attached, because
    // the next lines dereference currentShape_. The attributes only fill the CT_Anchor; nothing
    // reaches the host fields until a:graphic starts and ApplyAnchorPlacement runs.
    SetCurrentShape(nullptr);
    BeginShape(CFIShape::kSecondIdKey);
    auto anchor = MakeAnchor();
    DrawingStateOf(*currentShape_).anchorModel = anchor;
    CT_Anchor& a = *anchor;
    while (NextAttribute()) {
        // An attribute from a namespace other than the element's is skipped, so one with the same
        // local name cannot overwrite a placement value. The other attribute loops of this reader
        // keep the same rule, except the hyperlink one, which looks for the r namespace.
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::distT: ReadU32(cursor_.value, a.distT); break;
            case A::distB: ReadU32(cursor_.value, a.distB); break;
            case A::distL: ReadU32(cursor_.value, a.distL); break;
            case A::distR: ReadU32(cursor_.value, a.distR); break;
            case A::relativeHeight: ReadU32(cursor_.value, a.relativeHeight); break;
            case A::simplePos: a.simplePos = FlagValue(cursor_.value); break;
            case A::behindDoc: a.behindDoc = FlagValue(cursor_.value); break;
            case A::locked: a.locked = FlagValue(cursor_.value); break;
            case A::layoutInCell: a.layoutInCell = FlagValue(cursor_.value); break;
            case A::hidden: a.hidden = FlagValue(cursor_.value); break;
            case A::allowOverlap: a.allowOverlap = FlagValue(cursor_.value); break;
            default: break;
        }
    }
    PushHandlerPair(&CImport::OnAnchorChild, &CImport::PopHandler);
}

// The result is null for an inline drawing as well as when there is no shape, since only
// BeginAnchor sets anchorModel. The pointer is borrowed from the shape's drawing state and must
// not be kept beyond it.
CT_Anchor* CImport::CurrentAnchorModel() const {
    if (currentShape_ == nullptr || currentShape_->drawing == nullptr) return nullptr;
    return currentShape_->drawing->anchorModel.get();
}

void CImport::OnAnchorChild() {
    CT_Anchor* a = CurrentAnchorModel();
    if (a == nullptr) return;
    const int32_t ns = CurrentNs();
    if (ns == kNsWp14) {
        if (CurrentIs(E::sizeRelH)) {
            BeginSizeRelH();
        } else if (CurrentIs(E::sizeRelV)) {
            BeginSizeRelV();
        }
        // The return is unconditional, so a wp14 element other than the two relative sizes is
        // ignored here and never reaches the wp switch below.
        return;
    }
    if (IsDrawingmlNamespace(ns)) {
        if (CurrentIs(E::graphic)) {
            // Placement is applied before the handlers for the graphic's content are pushed, so
            // the host fields are already filled when that content is read. It sees only what the
            // anchor's attributes and the children before a:graphic have put into the model.
            ApplyAnchorPlacement();
            PushHandlerPair(&CImport::OnGraphicChild, &CImport::PopHandler);
        }
        return;
    }
    if (!IsWpNamespace(ns)) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::simplePos: {
            // The point starts with the unset mark so that an element without usable coordinates
            // can be told from one at 0,0. Only x is tested, and when it is still unset the whole
            // point becomes the default one.
            CT_Point2D point{kUnsetCoordinate, kUnsetCoordinate};
            ReadPoint(point);
            a->simplePosXY = point.x == kUnsetCoordinate ? CT_Point2D{} : point;
            return;
        }
        case E::positionH:
            while (NextAttribute()) {
                if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::relativeFrom))
                    a->positionH.relativeFrom = IndexOf(kHorizontalFrom, cursor_.value);
            }
            PushHandlerPair(&CImport::OnPositionHChild, &CImport::PopHandler);
            return;
        case E::positionV:
            while (NextAttribute()) {
                if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::relativeFrom))
                    a->positionV.relativeFrom = IndexOf(kVerticalFrom, cursor_.value);
            }
            PushHandlerPair(&CImport::OnPositionVChild, &CImport::PopHandler);
            return;
        case E::extent:
            ReadExtent(a->extent);
            return;
        case E::effectExtent:
            ReadEffectExtent(a->effectExtent);
            return;
        case E::wrapNone:
            // An explicit wrapNone is recorded like the other kinds, which keeps it distinct from
            // an anchor with no wrap element at all. wrapType holds a single element code, so if
            // several wrap elements occur the last one read decides.
            a->wrapType = static_cast<int32_t>(E::wrapNone);
            return;
        case E::wrapSquare:
            BeginWrapSquare(*a);
            return;
        case E::wrapTight:
            ReadWrapPath(*a, a->wrapTight, E::wrapTight);
            return;
        case E::wrapThrough:
            ReadWrapPath(*a, a->wrapThrough, E::wrapThrough);
            return;
        case E::wrapTopAndBottom:
            BeginWrapTopAndBottom(*a);
            return;
        case E::docPr:
            BeginNonVisualProps(a->docPr);
            return;
        case E::cNvGraphicFramePr:
            PushHandlerPair(&CImport::OnGraphicFramePropsChild, &CImport::PopHandler);
            return;
        default:
            return;
    }
}

void CImport::ReadExtent(CT_PositiveSize2D& extent) {
    // The -1 pair marks a size that was not read. A negative cx afterwards replaces the whole size
    // with the default one, so the mark itself does not get into the width arithmetic of the
    // placement.
    CT_PositiveSize2D size{-1, -1};
    ReadSize(size);
    extent = size.cx < 0 ? CT_PositiveSize2D{} : size;
}

void CImport::OnPositionHChild() {
    // Both wp and wp14 children are let through because the percentage form lives in wp14 while
    // align and posOffset belong to wp. Each branch only names the handler that will receive the
    // finished text; the value is parsed there.
    if (!IsWpNamespace(CurrentNs()) && CurrentNs() != kNsWp14) return;
    if (CurrentIs(E::align)) {
        BeginTextCollection(&CImport::EndAlignH);
    } else if (CurrentIs(E::posOffset)) {
        BeginTextCollection(&CImport::EndPosOffsetH);
    } else if (CurrentIs(E::pctPosHOffset) && CurrentNs() == kNsWp14) {
        BeginTextCollection(&CImport::EndPctPosH);
    }
}

void CImport::OnPositionVChild() {
    if (!IsWpNamespace(CurrentNs()) && CurrentNs() != kNsWp14) return;
    if (CurrentIs(E::align)) {
        BeginTextCollection(&CImport::EndAlignV);
    } else if (CurrentIs(E::posOffset)) {
        BeginTextCollection(&CImport::EndPosOffsetV);
    } else if (CurrentIs(E::pctPosVOffset) && CurrentNs() == kNsWp14) {
        BeginTextCollection(&CImport::EndPctPosV);
    }
}

// Every text handler in this reader goes through here first, even when it then finds no model,
// because the handler and the buffer are shared and must be free for the next element. The
// explicit clear is needed since a moved-from string is not guaranteed to be empty.
std::u16string CImport::TakeCollectedText() {
    ClearTextHandler();
    std::u16string text = std::move(collectedText_);
    collectedText_.clear();
    return text;
}

void CImport::EndAlignH() {
    const std::u16string text = TakeCollectedText();
    // What is stored is the position in the word list, not the host code. ApplyAnchorPlacement
    // checks the range before it uses the index, so a word outside the list leaves the shape's
    // alignment as it was.
    if (CT_Anchor* a = CurrentAnchorModel()) a->positionH.align = IndexOf(kHorizontalAlign, text);
}

void CImport::EndAlignV() {
    const std::u16string text = TakeCollectedText();
    if (CT_Anchor* a = CurrentAnchorModel()) a->positionV.align = IndexOf(kVerticalAlign, text);
}

void CImport::EndPosOffsetH() {
    const std::u16string text = TakeCollectedText();
    int32_t v = 0;
    CT_Anchor* a = CurrentAnchorModel();
    // An offset that does not parse leaves the field untouched. This matters because a parsed 0 is
    // a real offset that overrides an alignment, while kUnsetInt means that no offset was given.
    if (a != nullptr && ParseInt32(text, &v)) a->positionH.posOffset = v;
}

void CImport::EndPosOffsetV() {
    const std::u16string text = TakeCollectedText();
    int32_t v = 0;
    CT_Anchor* a = CurrentAnchorModel();
    if (a != nullptr && ParseInt32(text, &v)) a->positionV.posOffset = v;
}

void CImport::EndPctPosH() {
    const std::u16string text = TakeCollectedText();
    int32_t v = 0;
    CT_Anchor* a = CurrentAnchorModel();
    // A percentage outside the limit is dropped rather than clamped: 1000000 is still stored,
    // 1000001 leaves the field as it was. Both ends of the range are included, and negative values
    // are allowed because the position may lie before its reference edge.
    if (a != nullptr && ParseSignedPercentage(text, &v) && v >= -kPercentLimit &&
        v <= kPercentLimit) {
        a->positionH.pctPosHOffset = v;
    }
}

void CImport::EndPctPosV() {
    const std::u16string text = TakeCollectedText();
    int32_t v = 0;
    CT_Anchor* a = CurrentAnchorModel();
    if (a != nullptr && ParseSignedPercentage(text, &v) && v >= -kPercentLimit &&
        v <= kPercentLimit) {
        a->positionV.pctPosVOffset = v;
    }
}

void CImport::BeginSizeRelH() {
    // The model is used without a null test here and in BeginSizeRelV. That relies on
    // OnAnchorChild, which calls both only after it has found an anchor model for the current
    // shape; another caller would have to make the same check.
    CT_Anchor* a = CurrentAnchorModel();
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::relativeFrom))
            a->sizeRelH.relativeFrom = IndexOf(kWidthFrom, cursor_.value);
    }
    PushHandlerPair(&CImport::OnSizeRelHChild, &CImport::PopHandler);
}

void CImport::BeginSizeRelV() {
    CT_Anchor* a = CurrentAnchorModel();
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::relativeFrom))
            a->sizeRelV.relativeFrom = IndexOf(kHeightFrom, cursor_.value);
    }
    PushHandlerPair(&CImport::OnSizeRelVChild, &CImport::PopHandler);
}

void CImport::OnSizeRelHChild() {
    if (CurrentNs() == kNsWp14 && CurrentIs(E::pctWidth)) BeginTextCollection(&CImport::EndPctWidth);
}

void CImport::OnSizeRelVChild() {
    if (CurrentNs() == kNsWp14 && CurrentIs(E::pctHeight)) BeginTextCollection(&CImport::EndPctHeight);
}

void CImport::EndPctWidth() {
    const std::u16string text = TakeCollectedText();
    int32_t v = 0;
    CT_Anchor* a = CurrentAnchorModel();
    // Unlike the position percentages, this one must not be negative. ApplyAnchorPlacement treats
    // a value below 0 as not given, so storing one would be the same as having none.
    if (a != nullptr && ParseNonNegativePercentage(text, &v)) a->sizeRelH.pctWidth = v;
}

void CImport::EndPctHeight() {
    const std::u16string text = TakeCollectedText();
    int32_t v = 0;
    CT_Anchor* a = CurrentAnchorModel();
    if (a != nullptr && ParseNonNegativePercentage(text, &v)) a->sizeRelV.pctHeight = v;
}

void CImport::ReadEffectExtent(CT_EffectExtent& extent) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        int64_t v = 0;
        // Each side is parsed separately, and a failure skips only that side. The value is parsed
        // before the attribute is identified, so an unknown attribute costs a parse but changes
        // nothing.
        if (!ParseEmuOrMeasure(cursor_.value, &v)) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::l: extent.l = v; break;
            case A::t: extent.t = v; break;
            case A::r: extent.r = v; break;
            case A::b: extent.b = v; break;
            default: break;
        }
    }
}

void CImport::BeginWrapSquare(CT_Anchor& anchor) {
    // The kind is set before the handler pair is pushed because OnWrapChild reads wrapType to
    // decide which wrap model a nested effectExtent belongs to.
    anchor.wrapType = static_cast<int32_t>(E::wrapSquare);
    CT_WrapSquare& w = anchor.wrapSquare;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::distT: ReadU32(cursor_.value, w.distT); break;
            case A::distB: ReadU32(cursor_.value, w.distB); break;
            case A::distL: ReadU32(cursor_.value, w.distL); break;
            case A::distR: ReadU32(cursor_.value, w.distR); break;
            case A::wrapText: w.wrapText = IndexOf(kWrapTexts, cursor_.value); break;
            default: break;
        }
    }
    PushHandlerPair(&CImport::OnWrapChild, &CImport::PopHandler);
}

// Tight and through wrapping share one reader, with the caller supplying the target model and the
// element code to record. Only left and right distances are read, so ApplyAnchorPlacement keeps
// the anchor's own top and bottom distances for these kinds.
void CImport::ReadWrapPath(CT_Anchor& anchor, CT_WrapPath& wrap, ElementCode code) {
    anchor.wrapType = static_cast<int32_t>(code);
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::distL: ReadU32(cursor_.value, wrap.distL); break;
            case A::distR: ReadU32(cursor_.value, wrap.distR); break;
            case A::wrapText: wrap.wrapText = IndexOf(kWrapTexts, cursor_.value); break;
            default: break;
        }
    }
}

void CImport::BeginWrapTopAndBottom(CT_Anchor& anchor) {
    anchor.wrapType = static_cast<int32_t>(E::wrapTopAndBottom);
    CT_WrapTopBottom& w = anchor.wrapTopAndBottom;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::distT)) ReadU32(cursor_.value, w.distT);
        if (cursor_.code == static_cast<int32_t>(A::distB)) ReadU32(cursor_.value, w.distB);
    }
    PushHandlerPair(&CImport::OnWrapChild, &CImport::PopHandler);
}

void CImport::OnWrapChild() {
    CT_Anchor* a = CurrentAnchorModel();
    if (a == nullptr || !IsWpNamespace(CurrentNs()) || !CurrentIs(E::effectExtent)) return;
    // The two-way choice is enough because only BeginWrapSquare and BeginWrapTopAndBottom push
    // this handler. If another wrap kind pushed it, its extent would land in the top-and-bottom
    // model.
    ReadEffectExtent(a->wrapType == static_cast<int32_t>(E::wrapSquare)
                         ? a->wrapSquare.effectExtent
                         : a->wrapTopAndBottom.effectExtent);
}

// ---------------------------------------------------------------------------
// Non-visual properties (docPr and every cNvPr)

void CImport::BeginNonVisualProps(CT_NonVisualDrawingProps& props) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::id: ReadU32(cursor_.value, props.id); break;
            case A::name: props.name = cursor_.value; break;
            case A::hidden: props.hidden = FlagValue(cursor_.value); break;
            default: break;
        }
    }
    // The reader stack gets a plain pointer to the caller's props, so their owner has to stay
    // alive until the element ends. For docPr that owner is the anchor or inline model held by the
    // current shape. The end handler is EndDrawingModel instead of the usual PopHandler because a
    // model was pushed along with the handlers.
    drawingReader_.Push(&props, DmlModelKind::kNonVisualProps);
    PushHandlerPair(&CImport::OnNonVisualPropsChild, &CImport::EndDrawingModel);
}

void CImport::OnNonVisualPropsChild() {
    auto* props =
        drawingReader_.TopFor<CT_NonVisualDrawingProps>(DmlModelKind::kNonVisualProps, CurrentNs());
    if (props == nullptr || !CurrentIs(E::hlinkClick)) return;
    std::u16string id;
    while (NextAttribute()) {
        // The link is given as r:id, so this loop matches the relationship namespaces instead of
        // the element's own. An unqualified id does not count.
        if ((cursor_.ns == kNsR || cursor_.ns == kNsRStrict) &&
            cursor_.code == static_cast<int32_t>(A::id)) {
            id = cursor_.value;
        }
    }
    size_t at = 0;
    // The index is checked against the list again before it is used, so a lookup result outside
    // partRelationships_ ends the reading instead of indexing past the end.
    if (id.empty() || !FindRelationship(id, &at) || at >= partRelationships_.size()) return;
    const RelationshipRecord& r = partRelationships_[at];
    const bool hyperlink = r.type == static_cast<int32_t>(RelationshipTypeId::kHyperlink) ||
                           r.type == static_cast<int32_t>(RelationshipTypeId::kStrictHyperlink);
    // Only external hyperlink relationships are taken. For any other type, or for a target inside
    // the package, hlinkClick keeps its earlier value.
    if (!hyperlink || r.targetMode != kTargetExternal) return;
    std::u16string target = r.target;
    const std::u16string& base = hostExchange_.hyperlinkBase;
    if (!target.empty() && !base.empty()) {
        std::u16string baseText = base;
        UriParts baseParts{};
        const uint32_t folder = kUriBaseMode | kUriFolder;
        ParseUri(baseText, &baseParts, &folder);
        const UriParts noRebase{};
        // A result of 0 counts as failure. The target is then set back to the relationship's text,
        // so a link that cannot be joined to the hyperlink base is still kept in its original
        // form. Resolution works on copies, which leaves the relationship record and the host's
        // base string unchanged.
        if (ResolveUri(target, baseText, baseParts, std::u16string(), noRebase, nullptr) == 0) {
            target = r.target;
        }
    }
    props->hlinkClick = std::move(target);
}

void CImport::OnGraphicFramePropsChild() {
    CFIShape* shape = currentShape_;
    if (shape == nullptr || shape->drawing == nullptr || !IsDrawingmlNamespace(CurrentNs()) ||
        !CurrentIs(E::graphicFrameLocks)) {
        return;
    }
    ShapeDrawingState& state = *shape->drawing;
    // The same handler serves both kinds of drawing. BeginAnchor and BeginInline each start a
    // shape and attach one model to it, so the model that is present shows where the locks belong.
    CT_GraphicalObjectFrameLocking* locks =
        state.anchorModel ? &state.anchorModel->graphicFrameLocks
        : state.inlineModel ? &state.inlineModel->graphicFrameLocks
                            : nullptr;
    if (locks == nullptr) return;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        switch (static_cast<A>(cursor_.code)) {
            case A::noGrp: locks->noGrp = FlagValue(cursor_.value); break;
            case A::noDrilldown: locks->noDrilldown = FlagValue(cursor_.value); break;
            case A::noSelect: locks->noSelect = FlagValue(cursor_.value); break;
            case A::noChangeAspect: locks->noChangeAspect = FlagValue(cursor_.value); break;
            case A::noMove: locks->noMove = FlagValue(cursor_.value); break;
            case A::noResize: locks->noResize = FlagValue(cursor_.value); break;
            default: break;
        }
    }
    // With no object passed, only the shape's flags are updated. The object gets its share when
    // the placement is applied, from the lock values kept in the model.
    ApplyMoveResizeLocks(*shape, nullptr, locks->noMove, locks->noResize);
}

void CImport::ApplyMoveResizeLocks(CFIShape& shape, CObject* object, uint8_t noMove,
                                   uint8_t noResize) {
    // The two modes differ in whether they can clear a flag. Without an object, a lock of 0
    // removes the flag from the shape. With an object, locks are only added, to shape and object
    // alike: noMove 1 and noResize 0 set kNoMove on both and leave kNoResize however it stood.
    if (object == nullptr) {
        // The shape's flags follow the locks as read.
        shape.flags = noMove ? shape.flags | CFIShape::kNoMove : shape.flags & ~CFIShape::kNoMove;
        shape.flags =
            noResize ? shape.flags | CFIShape::kNoResize : shape.flags & ~CFIShape::kNoResize;
        return;
    }
    if (noMove) {
        shape.flags |= CFIShape::kNoMove;
        object->flags |= CObject::kNoMove;
    }
    if (noResize) {
        shape.flags |= CFIShape::kNoResize;
        object->flags |= CObject::kNoResize;
    }
}

bool CImport::ApplyNonVisualIdentity(CFIShape& shape, CObject& object,
                                     const CT_NonVisualDrawingProps& props) {
    // The id is copied before the name is examined, so even a shape that turns out to be ignored
    // carries it. The false result tells the caller to stop: for such a shape neither the
    // hyperlink nor the object's locks are set.
    shape.id = object.id = props.id;
    if (!props.name.empty()) {
        if (IsIgnoreMarkerName(props.name)) {
            shape.flags |= CFIShape::kIgnored;
            return false;
        }
        std::u16string name = props.name;
        StripIdNamePrefix(name);
        // A name that is empty once its prefix is stripped gets id 0 and adds nothing to the
        // document strings. A name that was empty from the start never reaches this point and
        // leaves the previous nameId alone.
        const uint32_t nameId = name.empty() ? 0 : DocumentStrings().Add(name);
        shape.nameId = object.nameId = nameId;
        // Both name flags describe the name the shape had before, so they are cleared now that
        // nameId has been replaced.
        shape.flags &= ~(CFIShape::kNameState | CFIShape::kNameTested);
    }
    object.hyperlink = props.hlinkClick;
    return true;
}

// ---------------------------------------------------------------------------
// Placement into the host fields

void CImport::ApplyAnchorPlacement() {
    CFIShape* shape = currentShape_;
    CT_Anchor* anchor = CurrentAnchorModel();
    if (shape == nullptr || anchor == nullptr || shape->object == nullptr) return;
    CFIShape& s = *shape;
    CObject& o = *s.object;
    const CT_Anchor& a = *anchor;
    // The array order is left, top, right, bottom. The anchor's distances go in first as defaults,
    // and the wrap switch further down replaces just those sides that the wrap element states
    // itself.
    s.wrapDistances[0] = TwipsOf(a.distL);
    s.wrapDistances[1] = TwipsOf(a.distT);
    s.wrapDistances[2] = TwipsOf(a.distR);
    s.wrapDistances[3] = TwipsOf(a.distB);
    s.drawingOrder = static_cast<int32_t>(a.relativeHeight);
    s.flags = a.behindDoc ? s.flags | CFIShape::kBehindText : s.flags & ~CFIShape::kBehindText;
    s.flags = a.layoutInCell ? s.flags | CFIShape::kLayoutInCell : s.flags & ~CFIShape::kLayoutInCell;
    // With simplePos the position comes from simplePosXY alone, and positionH and positionV are
    // not consulted. Code 1 is the one both reference tables give for "page", so the point is
    // measured from the page; alignments and percentages are reset so that they cannot compete
    // with it.
    if (a.simplePos) {
        s.horizontalReference = 1;
        s.horizontalAlignment = 0;
        s.horizontalPercent = CFIShape::kNotGiven;
        s.SetWrapType(1);
        s.verticalAlignment = 0;
        s.verticalPercent = CFIShape::kNotGiven;
        s.left = TwipsOf(a.simplePosXY.x);
        s.top = TwipsOf(a.simplePosXY.y);
    } else {
        s.left = s.top = 0;
        const CT_PosH& h = a.positionH;
        if (h.relativeFrom >= 0 && h.relativeFrom < 8)
            s.horizontalReference = kHorizontalFromCodes[h.relativeFrom];
        if (h.align >= 0 && h.align < 5) s.horizontalAlignment = kHorizontalAlignCodes[h.align];
        // An explicit offset wins over an alignment. If both were read, align "right" first gives
        // 3, and then the offset sets left and puts the alignment back to 0. The vertical axis
        // below follows the same rule.
        if (h.posOffset != kUnsetInt) {
            s.left = TwipsOf(h.posOffset);
            s.horizontalAlignment = 0;
        }
        s.horizontalPercent = h.pctPosHOffset;
        const CT_PosV& v = a.positionV;
        // SetWrapType is handed the vertical reference code here, for example 2 for "paragraph".
        // The text wrapping kind is a different value, assigned straight to the wrapType member in
        // the switch below.
        if (v.relativeFrom >= 0 && v.relativeFrom < 8) s.SetWrapType(kVerticalFromCodes[v.relativeFrom]);
        if (v.align >= 0 && v.align < 5) s.verticalAlignment = kVerticalAlignCodes[v.align];
        if (v.posOffset != kUnsetInt) {
            s.top = TwipsOf(v.posOffset);
            s.verticalAlignment = 0;
        }
        s.verticalPercent = v.pctPosVOffset;
        s.ApplyDefaults();
    }
    // A relative size needs its percentage: without wp14:pctWidth (or
    // pctHeight) the base alone means nothing to the host.
    const CT_SizeRelH& rw = a.sizeRelH;
    // All conditions must hold before either field is written, so base and percentage are stored
    // as a pair or not at all. A percentage of 0 counts as given.
    if (rw.relativeFrom >= 0 && rw.relativeFrom < 7 && rw.pctWidth >= 0 &&
        kWidthFromCodes[rw.relativeFrom] >= 0) {
        s.relativeWidthBase = static_cast<uint32_t>(kWidthFromCodes[rw.relativeFrom]);
        s.relativeWidth = rw.pctWidth;
    }
    const CT_SizeRelV& rh = a.sizeRelV;
    if (rh.relativeFrom >= 0 && rh.relativeFrom < 7 && rh.pctHeight >= 0 &&
        kHeightFromCodes[rh.relativeFrom] >= 0) {
        s.relativeHeightBase = static_cast<uint32_t>(kHeightFromCodes[rh.relativeFrom]);
        s.relativeHeight = rh.pctHeight;
    }
    bool wrapGiven = true;
    switch (static_cast<E>(a.wrapType)) {
        case E::wrapNone:
            s.wrapType = 3;
            break;
        case E::wrapSquare: {
            s.wrapType = 2;
            // The list follows the order of wrapDistances so that one index serves both. An
            // explicit 0 replaces the anchor's distance, because only kUnsetU32 means that the
            // attribute was absent.
            const uint32_t d[4] = {a.wrapSquare.distL, a.wrapSquare.distT, a.wrapSquare.distR,
                                   a.wrapSquare.distB};
            for (int i = 0; i < 4; ++i)
                if (d[i] != kUnsetU32) s.wrapDistances[i] = TwipsOf(d[i]);
            break;
        }
        case E::wrapTight:
        case E::wrapThrough: {
            const bool tight = a.wrapType == static_cast<int32_t>(E::wrapTight);
            const CT_WrapPath& w = tight ? a.wrapTight : a.wrapThrough;
            s.wrapType = tight ? 4 : 5;
            if (w.distL != kUnsetU32) s.wrapDistances[0] = TwipsOf(w.distL);
            if (w.distR != kUnsetU32) s.wrapDistances[2] = TwipsOf(w.distR);
            break;
        }
        case E::wrapTopAndBottom:
            s.wrapType = 1;
            if (a.wrapTopAndBottom.distT != kUnsetU32)
                s.wrapDistances[1] = TwipsOf(a.wrapTopAndBottom.distT);
            if (a.wrapTopAndBottom.distB != kUnsetU32)
                s.wrapDistances[3] = TwipsOf(a.wrapTopAndBottom.distB);
            break;
        // Without a wrap element the shape's wrapType stays as it was and kWrapGiven is not added,
        // which lets later code tell a stated wrapping from an inherited one.
        default:
            wrapGiven = false;
            break;
    }
    if (wrapGiven) s.flags |= CFIShape::kWrapGiven;
    // The sum is formed in 64 bits because left plus width can exceed 32 bits, and is then
    // clamped. With left 1000 and a converted width of 2000, right is 3000 and the object's width
    // 2000. Width and height are taken back from the clamped edges, so shape and object agree even
    // when the clamp has cut something off.
    s.right = static_cast<int32_t>(std::clamp<int64_t>(int64_t(s.left) + TwipsOf(a.extent.cx),
                                                       INT32_MIN, INT32_MAX));
    s.bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t(s.top) + TwipsOf(a.extent.cy),
                                                        INT32_MIN, INT32_MAX));
    o.width = s.right - s.left;
    o.height = s.bottom - s.top;
    if (!ApplyNonVisualIdentity(s, o, a.docPr)) return;
    ApplyMoveResizeLocks(s, &o, a.graphicFrameLocks.noMove, a.graphicFrameLocks.noResize);
}

// ---------------------------------------------------------------------------
// wp:inline

void CImport::BeginInline() {
    // The start mirrors BeginAnchor, with two differences: the shape is begun with kInline, and
    // the paragraph state is marked as holding a picture. Attributes of wp:inline are not read.
    SetCurrentShape(nullptr);
    BeginShape(CFIShape::kSecondIdKey | CFIShape::kInline);
    paraState_ |= kParaPicture;
    DrawingStateOf(*currentShape_).inlineModel = MakeInline();
    PushHandlerPair(&CImport::OnInlineChild, &CImport::PopHandler);
}

void CImport::OnInlineChild() {
    CFIShape* shape = currentShape_;
    if (shape == nullptr || shape->drawing == nullptr || !shape->drawing->inlineModel) return;
    CT_Inline& in = *shape->drawing->inlineModel;
    const int32_t ns = CurrentNs();
    if (IsDrawingmlNamespace(ns)) {
        if (CurrentIs(E::graphic)) {
            // As with an anchor, the placement uses the extent, docPr and locks read before
            // a:graphic. Position and wrap elements have no case in this handler, because an
            // inline drawing sits in the line of text.
            ApplyInlinePlacement();
            PushHandlerPair(&CImport::OnGraphicChild, &CImport::PopHandler);
        }
        return;
    }
    if (!IsWpNamespace(ns)) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::extent: ReadExtent(in.extent); return;
        case E::effectExtent: ReadEffectExtent(in.effectExtent); return;
        case E::docPr: BeginNonVisualProps(in.docPr); return;
        case E::cNvGraphicFramePr:
            PushHandlerPair(&CImport::OnGraphicFramePropsChild, &CImport::PopHandler);
            return;
        default: return;
    }
}

void CImport::ApplyInlinePlacement() {
    CFIShape* shape = currentShape_;
    if (shape == nullptr || shape->object == nullptr || shape->drawing == nullptr ||
        !shape->drawing->inlineModel) {
        return;
    }
    CFIShape& s = *shape;
    CObject& o = *s.object;
    const CT_Inline& in = *s.drawing->inlineModel;
    // ApplyDefaults runs before the edges are written, so the size from the extent has the last
    // word over anything it sets there.
    s.ApplyDefaults();
    s.right = TwipsOf(in.extent.cx);
    s.bottom = TwipsOf(in.extent.cy);
    // Right and bottom double as width and height, which holds only while left and top are 0. This
    // method does not set those two itself, so a change that gives an inline shape an offset would
    // have to subtract it here, as the anchor code does.
    o.width = s.right;
    o.height = s.bottom;
    if (!ApplyNonVisualIdentity(s, o, in.docPr)) return;
    ApplyMoveResizeLocks(s, &o, in.graphicFrameLocks.noMove, in.graphicFrameLocks.noResize);
}

}  // namespace mw
