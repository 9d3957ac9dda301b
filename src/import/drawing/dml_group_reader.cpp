// Groups (wpg:wgp with nested wpg:grpSp) and drawing canvases (wpc:wpc).
// Their children are shapes of their own under the container; at the
// container's end the tree is flattened for the host: a nested group
// dissolves into its parent, an inline top-level group gives each child its
// own object character, a floating one stays a floating shape whose children
// are placed at its anchor, and a canvas is stored as one drawing with its
// shapes while its pictures and text frames become objects of their own.
#include "common/measure.h"
#include "common/value_format.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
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

bool IsGroupNamespace(int32_t ns) {
    return ns == Ns(NamespaceId::kWord2010WordprocessingGroup) ||
           ns == Ns(NamespaceId::kStrictDrawingmlWordprocessingDrawing);
}
bool IsCanvasNamespace(int32_t ns) {
    return ns == Ns(NamespaceId::kWord2010WordprocessingCanvas) ||
           ns == Ns(NamespaceId::kStrictDrawingmlWordprocessingDrawing);
}
bool IsShapeElementNamespace(int32_t ns) {
    return ns == Ns(NamespaceId::kWord2010WordprocessingShape) ||
           ns == Ns(NamespaceId::kWord2008WordprocessingShape) ||
           ns == Ns(NamespaceId::kStrictDrawingmlWordprocessingDrawing);
}
bool IsPictureNamespace(int32_t ns) {
    return ns == Ns(NamespaceId::kDrawingmlPicture) ||
           ns == Ns(NamespaceId::kStrictDrawingmlPicture);
}

// Groups nest at most this deep; a deeper group is skipped with its
// content, so that hostile input cannot grow the shape tree (whose release
// recurses) without bound.
constexpr uint32_t kMaxShapeLevel = 64;

// The host object kinds that stand on their own when a container is
// flattened.
bool IsStandaloneObject(uint32_t kind) {
    // Text frames are not in this set; callers that want them as well test kTextFrame beside it.
    return kind == CObject::kPicture || kind == CObject::kOleObject || kind == CObject::kChart ||
           kind == CObject::kBarcode || kind == CObject::kSignatureLine;
}

// The a:xfrm of a picture's or shape's spPr; null for other children.
CT_Transform2D* ChildTransform(const CFIShape& child) {
    // Only pictures and shapes have a transform here. A group yields null, but a nested group has
    // already dissolved into its parent by the time the parent's children are placed.
    const ShapeDrawingState* state = child.drawing.get();
    if (state == nullptr) return nullptr;
    if (state->elementCode == static_cast<int32_t>(E::pic) && state->pictureModel)
        return state->pictureModel->spPr.xfrm.get();
    if (state->elementCode == static_cast<int32_t>(E::wsp) && state->shapeModel)
        return state->shapeModel->spPr.xfrm.get();
    return nullptr;
}

// The child's size and rectangle from its (mapped) transform.
void PlaceFromTransform(CFIShape& child, const CT_Transform2D& x) {
    // Expects a transform already mapped out of the group's child space. The object gets only the
    // size; the shape gets the rectangle too.
    const int32_t width = TwipsOf(x.ext.cx);
    const int32_t height = TwipsOf(x.ext.cy);
    if (child.object != nullptr) {
        child.object->width = width;
        child.object->height = height;
    }
    child.left = TwipsOf(x.off.x);
    child.top = TwipsOf(x.off.y);
    // Added in 64 bits and clamped, as the sum of two int32 values can overflow: left 2147483000
    // with width 1440 gives INT32_MAX, not a negative right edge.
    child.right = static_cast<int32_t>(std::clamp<int64_t>(int64_t(child.left) + width, INT32_MIN,
                                                           INT32_MAX));
    child.bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t(child.top) + height, INT32_MIN,
                                                            INT32_MAX));
}

// Saturating 64-bit sum.
int64_t AddSaturated(int64_t a, int64_t b) {
    int64_t r = 0;
    // A sum can overflow only when both terms have the same sign, so the sign of b alone tells the
    // direction: INT64_MAX + 1 yields INT64_MAX.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// The locks that a container passes on to children that leave it, in EndGroup for an inline group
// and in EndCanvas.
constexpr uint32_t kLockFlags = CFIShape::kNoMove | CFIShape::kNoResize;

}  // namespace

// Null when there is no current shape or it is not a group, which the group's handlers use as
// their guard.
CT_WordprocessingGroup* CImport::CurrentGroupModel() const {
    if (currentShape_ == nullptr || currentShape_->drawing == nullptr) return nullptr;
    return currentShape_->drawing->groupModel.get();
}

// ---------------------------------------------------------------------------
// Groups

void CImport::BeginGroup(bool top) {
    // A top group, reached from a:graphicData, reuses the shape already begun for its drawing, or
    // begins one if there is none. A group inside a group or canvas begins a new child shape each
    // time.
    CFIShape* current = currentShape_;
    if (top && current != nullptr && (current->flags & CFIShape::kIgnored) == 0) {
        current->flags |= CFIShape::kGroup;
        if ((current->flags & CFIShape::kInGroup) == 0) current->flags |= CFIShape::kTopGraphicFrame;
    } else if (top && current == nullptr) {
        BeginShape(CFIShape::kSecondIdKey | CFIShape::kTopGraphicFrame | CFIShape::kGroup);
    } else if (!top) {
        BeginShape(CFIShape::kSecondIdKey | CFIShape::kGroup);
        // A group at level 64 is still read and one at level 65 is marked ignored. The shape
        // exists already at this point, so EndGroup has to discard it.
        if (currentShape_->level > kMaxShapeLevel) currentShape_->flags |= CFIShape::kIgnored;
    }
    if ((currentShape_->flags & CFIShape::kIgnored) != 0) {
        // Without a child handler the content is not read. The end handler is still needed,
        // because EndGroup makes the parent the current shape again.
        PushEndHandler(&CImport::EndGroup);
        return;
    }
    CFIShape& shape = *currentShape_;
    // The model must exist before the child handler is pushed, since OnGroupChild gets it through
    // CurrentGroupModel. A nested wpg:grpSp is recorded as wgp too, so both kinds look alike to
    // later code.
    ShapeDrawingState& state = DrawingStateOf(shape);
    state.groupModel = MakeWordprocessingGroup();
    state.elementCode = static_cast<int32_t>(E::wgp);
    shape.flags &= ~CFIShape::kHasLine;
    PushHandlerPair(&CImport::OnGroupChild, &CImport::EndGroup);
}

void CImport::OnGroupChild() {
    CT_WordprocessingGroup* g = CurrentGroupModel();
    if (g == nullptr) return;
    const int32_t ns = CurrentNs();
    // The namespaces are tested one after another, from main DrawingML to the group's own. In main
    // DrawingML only the extension list matters, and everything else there ends here.
    if (IsDrawingmlNamespace(ns)) {
        if (CurrentIs(E::extLst)) BeginExtensionList();
        return;
    }
    if (IsPictureNamespace(ns)) {
        if (CurrentIs(E::pic)) BeginPicture(false);
        return;
    }
    if (CurrentIs(E::wsp) && IsShapeElementNamespace(ns)) {
        BeginWpsShape(false);
        return;
    }
    if (!IsGroupNamespace(ns)) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::grpSp:
            // Nesting goes through the handler stack: the inner group becomes the current shape,
            // and its EndGroup makes this one current again before the next sibling is read.
            BeginGroup(false);
            return;
        case E::grpSpPr:
            BeginGroupShapeProperties(g->grpSpPr);
            return;
        case E::cNvPr:
            // Kept in the model until CompleteGroup, which takes the identity from it if the shape
            // has no id by then.
            g->cNvPr = MakeNonVisualDrawingProps();
            BeginNonVisualProps(*g->cNvPr);
            return;
        case E::cNvGrpSpPr:
            PushHandlerPair(&CImport::OnGroupNonVisualChild, &CImport::PopHandler);
            return;
        default:
            return;
    }
}

void CImport::OnGroupNonVisualChild() {
    CT_WordprocessingGroup* g = CurrentGroupModel();
    if (g == nullptr || !IsDrawingmlNamespace(CurrentNs()) || !CurrentIs(E::grpSpLocks)) return;
    ReadGroupLocks(*g);
}

void CImport::ReadGroupLocks(CT_WordprocessingGroup& group) {
    group.grpSpLocks = MakeGroupLocking();
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs)
            SetLock(*group.grpSpLocks, static_cast<AttributeCode>(cursor_.code), cursor_.value);
    }
}

void CImport::BeginGroupShapeProperties(CT_GroupShapeProperties& properties) {
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs && cursor_.code == static_cast<int32_t>(A::bwMode))
            properties.bwMode = WordIndex(kBlackWhiteModes, cursor_.value);
    }
    PushDrawingModel(&properties, DmlModelKind::kGroupProperties,
                     &CImport::OnGroupShapePropertiesChild);
}

void CImport::OnGroupShapePropertiesChild() {
    auto* gp =
        drawingReader_.TopFor<CT_GroupShapeProperties>(DmlModelKind::kGroupProperties, CurrentNs());
    if (gp == nullptr) return;
    if (CurrentIs(E::xfrm)) {
        gp->xfrm = MakeGroupTransform2D();
        BeginGroupTransform(*gp->xfrm);
    } else if (CurrentIs(E::extLst)) {
        BeginExtensionList();
    } else if (!CurrentIs(E::scene3d)) {
        // The result can be ignored, because the fill reader leaves elements alone that are not
        // fills.
        OnFillPropertiesChild(gp->fill);
    }
}

void CImport::BeginGroupTransform(CT_GroupTransform2D& transform) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::rot)) {
            int32_t v = 0;
            if (ParseInt32(cursor_.value, &v)) transform.rot = v;
        } else if (cursor_.code == static_cast<int32_t>(A::flipH)) {
            ParseXsdBoolean(cursor_.value, &transform.flipH);
        } else if (cursor_.code == static_cast<int32_t>(A::flipV)) {
            ParseXsdBoolean(cursor_.value, &transform.flipV);
        }
    }
    PushDrawingModel(&transform, DmlModelKind::kGroupTransform, &CImport::OnGroupTransformChild);
}

void CImport::OnGroupTransformChild() {
    auto* x =
        drawingReader_.TopFor<CT_GroupTransform2D>(DmlModelKind::kGroupTransform, CurrentNs());
    if (x == nullptr) return;
    // off and ext place the group in its parent's space, while chOff and chExt give the space its
    // children are measured in. EndGroup maps from the second to the first.
    switch (static_cast<E>(CurrentCode())) {
        case E::off: ReadPoint(x->off); return;
        case E::chOff: ReadPoint(x->chOff); return;
        case E::ext: ReadSize(x->ext); return;
        case E::chExt: ReadSize(x->chExt); return;
        default: return;
    }
}

// False makes EndGroup discard the group with its children.
bool CImport::CompleteGroup() {
    CFIShape* s = currentShape_;
    CObject* o = currentObject_;
    CT_WordprocessingGroup* g = CurrentGroupModel();
    if (s == nullptr || o == nullptr || g == nullptr || (s->flags & CFIShape::kIgnored) != 0) {
        return false;
    }
    // An id set earlier is kept, and the group's own cNvPr is used only when there is none. With
    // neither, the group is still accepted but gets no locks and no content rectangle.
    if (s->id == 0) {
        if (g->cNvPr == nullptr) return true;
        if (!ApplyNonVisualIdentity(*s, *o, *g->cNvPr)) return false;
    }
    if (g->grpSpLocks != nullptr)
        ApplyMoveResizeLocks(*s, o, g->grpSpLocks->noMove, g->grpSpLocks->noResize);
    if (const CT_GroupTransform2D* x = g->grpSpPr.xfrm.get()) {
        // Left, top, right, bottom in the parent's space, not in the children's. An offset of 1440
        // twips and an extent of 2880 give a right edge of 4320.
        s->contentRect[0] = TwipsOf(x->off.x);
        s->contentRect[1] = TwipsOf(x->off.y);
        s->contentRect[2] = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t(s->contentRect[0]) + TwipsOf(x->ext.cx), INT32_MIN, INT32_MAX));
        s->contentRect[3] = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t(s->contentRect[1]) + TwipsOf(x->ext.cy), INT32_MIN, INT32_MAX));
    }
    return true;
}

// For children of an inline top group. A plain shape, of kind 0, becomes a drawing only once its
// markup has been written; if that fails, it is not emitted and keeps kind 0.
void CImport::EmitContainedChild(CFIShape& child, const std::shared_ptr<CFIShape>& entry) {
    if (IsStandaloneObject(child.kind) || child.kind == CObject::kTextFrame) {
        EmitShape(child, entry);
        return;
    }
    if (child.kind == 0 && child.drawing != nullptr &&
        child.drawing->elementCode == static_cast<int32_t>(E::wsp) && child.object != nullptr &&
        WriteShapeModelXml(child, *child.object)) {
        child.kind = child.object->kind = CObject::kDrawing;
        EmitShape(child, entry);
    }
}

// Inner groups end before outer ones, so each call sees children whose own nested groups are
// already gone. The parent is fetched first because DiscardShape may release the group. Each path
// ends by making the parent current.
void CImport::EndGroup() {
    CFIShape* s = currentShape_;
    CFIShape* parent = s != nullptr ? s->parent : nullptr;
    if (s == nullptr || (s->flags & CFIShape::kIgnored) != 0 || !CompleteGroup()) {
        DiscardShape(s);
        SetCurrentShape(parent);
        return;
    }
    s->ApplyDefaults();
    if (s->children.empty()) {
        DiscardShape(s);
        SetCurrentShape(parent);
        return;
    }
    const CT_WordprocessingGroup& g = *s->drawing->groupModel;
    // Copied, so the mapping below does not depend on the group's model; a group without a:xfrm
    // uses a default transform.
    const CT_GroupTransform2D x = g.grpSpPr.xfrm ? *g.grpSpPr.xfrm : CT_GroupTransform2D{};
    // Decides the fate of the children: in a nested group they move to the parent, in an inline
    // top group each is emitted, and in a floating one they stay below the group.
    const bool top = (s->flags & CFIShape::kInGroup) == 0;
    const bool floating = top && (s->flags & CFIShape::kFloating) != 0;
    const bool inlineTop = top && !floating && (s->flags & CFIShape::kInline) != 0;
    // The list is taken out so that the group does not hold the children while they are handed on.
    // A moved-from list is not certain to be empty, hence the clear.
    ShapeList children = std::move(s->children);
    s->children.clear();
    CObject& o = *s->object;
    // Remembered so that ClearFieldRunState at the end closes only a run opened here, never one
    // that was already active.
    const bool hyperlink = !FieldRunActive() && !o.hyperlink.empty() && inlineTop;
    if (hyperlink) BeginHyperlinkRun(1, o.hyperlink);
    // Extents below 1 switch scaling off, which also keeps a zero out of the divisor. Equal
    // extents need no scaling. Each axis is decided on its own.
    const bool scaleX = x.ext.cx >= 1 && x.chExt.cx >= 1 && x.ext.cx != x.chExt.cx;
    const bool scaleY = x.ext.cy >= 1 && x.chExt.cy >= 1 && x.ext.cy != x.chExt.cy;
    for (const std::shared_ptr<CFIShape>& k : children) {
        if (k == nullptr) continue;
        // Children of a floating group keep it as their parent, since the group itself is stored.
        if (!floating) k->parent = parent;
        if (CT_Transform2D* kx = ChildTransform(*k)) {
            // Maps the child into the group's parent space: subtract chOff, scale, add off. With
            // chOff 100, chExt 1000, ext 500 and off 50, a child at 300 of width 200 lands at (300
            // - 100) * 500 / 1000 + 50 = 150 with width 100. In nested groups the outer group
            // repeats this on the result. The model's own transform is changed, so each group must
            // do it once only.
            kx->off.x = AddSaturated(kx->off.x, -x.chOff.x);
            kx->off.y = AddSaturated(kx->off.y, -x.chOff.y);
            if (scaleX) {
                kx->off.x = MulDiv64(kx->off.x, x.ext.cx, x.chExt.cx);
                kx->ext.cx = MulDiv64(kx->ext.cx, x.ext.cx, x.chExt.cx);
            }
            if (scaleY) {
                kx->off.y = MulDiv64(kx->off.y, x.ext.cy, x.chExt.cy);
                kx->ext.cy = MulDiv64(kx->ext.cy, x.ext.cy, x.chExt.cy);
            }
            kx->off.x = AddSaturated(kx->off.x, x.off.x);
            kx->off.y = AddSaturated(kx->off.y, x.off.y);
            // Follows the mapping, because the rectangle in twips is derived from the mapped
            // values.
            PlaceFromTransform(*k, *kx);
        }
        if (inlineTop) {
            // The child now stands alone in the text, so it leaves the group, takes on its locks
            // and becomes level 1.
            k->flags = (k->flags | CFIShape::kInline | (s->flags & kLockFlags)) & ~CFIShape::kInGroup;
            k->level = 1;
            // This condition also does work: for a shape of kind 0 it writes the markup, and only
            // a successful write lets the shape in. Objects that stand on their own pass at the
            // first test and are not written.
            EmitContainedChild(*k, k);
        } else if (floating && (IsStandaloneObject(k->kind) ||
                                (k->kind == 0 && k->drawing != nullptr &&
                                 k->drawing->elementCode == static_cast<int32_t>(E::wsp) &&
                                 k->object != nullptr && WriteShapeModelXml(*k, *k->object)))) {
            if (k->kind == 0) k->kind = k->object->kind = CObject::kDrawing;
            // The child is tied to the text position at which the group is anchored.
            k->SetStoryIndex(s->anchorPosition);
            if (k->object != nullptr) {
                k->object->anchorPosition = s->anchorPosition;
                k->floatingObject = k->object;
            }
        }
    }
    if (!top) {
        // A nested group dissolves: its children take its place in the
        // parent. The group is normally the parent's last child, so only the
        // entries from its place on are touched.
        ShapeList& siblings = parent->children;
        // indexInParent counts from 1, and 0 means not set. The subtraction wraps for 0, but the
        // next line tests for that before the value is used. If the entry is not this group, the
        // list is searched instead.
        size_t at = s->indexInParent - 1;
        if (s->indexInParent == 0 || at >= siblings.size() || siblings[at].get() != s) {
            at = static_cast<size_t>(
                std::find_if(siblings.begin(), siblings.end(),
                             [s](const std::shared_ptr<CFIShape>& c) { return c.get() == s; }) -
                siblings.begin());
        }
        // Null entries must go before the insertion, as the renumbering loop dereferences each
        // entry.
        std::erase_if(children, [](const std::shared_ptr<CFIShape>& k) { return k == nullptr; });
        // If the search found nothing, at equals the size and the parent's list stays as it is.
        if (at < siblings.size()) {
            // Keeps the group alive while its entry is erased, which might drop the last reference
            // although s is still used below.
            std::shared_ptr<CFIShape> keep = std::move(siblings[at]);
            siblings.erase(siblings.begin() + static_cast<ptrdiff_t>(at));
            siblings.insert(siblings.begin() + static_cast<ptrdiff_t>(at), children.begin(),
                            children.end());
            // Entries before the group keep their numbers. Siblings A, G with G holding X, Y
            // become A, X, Y, numbered 1, 2, 3.
            for (size_t i = at; i < siblings.size(); ++i) {
                siblings[i]->parent = parent;
                siblings[i]->indexInParent = static_cast<uint32_t>(i + 1);
            }
            for (const std::shared_ptr<CFIShape>& k : children) k->level = parent->level + 1;
            keep->parent = nullptr;
        }
        // The dissolved group may be released by now, so the current pointers must not go on
        // referring to it.
        if (s == currentShape_) {
            currentShape_ = nullptr;
            currentObject_ = nullptr;
        }
    } else if (floating) {
        // The children go back under the group before the top shape is stored.
        s->children = std::move(children);
        if (store_ != nullptr && topShape_ != nullptr &&
            (topShape_->flags & CFIShape::kIgnored) == 0) {
            store_->shapes.push_back(topShape_);
        }
    } else {
        // Children of an inline group were emitted in the loop, so the emptied group is no longer
        // needed.
        DiscardShape(s);
    }
    if (hyperlink) ClearFieldRunState();
    SetCurrentShape(parent);
}

// ---------------------------------------------------------------------------
// Canvases

CT_WordprocessingCanvas* CImport::CurrentCanvasModel() const {
    if (currentShape_ == nullptr || currentShape_->drawing == nullptr) return nullptr;
    return currentShape_->drawing->canvasModel.get();
}

void CImport::BeginCanvas() {
    CFIShape* current = currentShape_;
    // A canvas inside a group is not read. It is marked ignored and gets only an end handler,
    // through which EndCanvas discards it and restores the parent.
    if (current != nullptr &&
        ((current->flags & CFIShape::kIgnored) != 0 || (current->flags & CFIShape::kInGroup) != 0)) {
        current->flags |= CFIShape::kIgnored;
        PushEndHandler(&CImport::EndCanvas);
        return;
    }
    if (current != nullptr) {
        current->flags |= CFIShape::kCanvas | CFIShape::kTopGraphicFrame;
    } else {
        BeginShape(CFIShape::kCanvas | CFIShape::kSecondIdKey | CFIShape::kTopGraphicFrame);
    }
    CFIShape& shape = *currentShape_;
    // Set before the children are read, because OnExtensionListChild accepts the host-object
    // extension of a canvas only on a shape of kind kDrawing.
    shape.kind = CObject::kDrawing;
    if (shape.object != nullptr) shape.object->kind = CObject::kDrawing;
    ShapeDrawingState& state = DrawingStateOf(shape);
    state.canvasModel = MakeWordprocessingCanvas();
    state.elementCode = static_cast<int32_t>(E::wpc);
    shape.flags &= ~(CFIShape::kHasLine | CFIShape::kHasFill);
    PushHandlerPair(&CImport::OnCanvasChild, &CImport::EndCanvas);
}

void CImport::OnCanvasChild() {
    CT_WordprocessingCanvas* w = CurrentCanvasModel();
    if (w == nullptr) return;
    const int32_t ns = CurrentNs();
    if (IsDrawingmlNamespace(ns)) {
        if (CurrentIs(E::extLst)) BeginExtensionList();
        return;
    }
    if (CurrentIs(E::pic) &&
        (IsPictureNamespace(ns) || ns == Ns(NamespaceId::kStrictDrawingmlWordprocessingDrawing))) {
        BeginPicture(false);
        return;
    }
    if (CurrentIs(E::wsp) && IsShapeElementNamespace(ns)) {
        BeginWpsShape(false);
        return;
    }
    if (CurrentIs(E::wgp) && (IsGroupNamespace(ns) ||
                              ns == Ns(NamespaceId::kWord2008WordprocessingGroup))) {
        // Begun as a nested group, so EndGroup dissolves it and its children become direct
        // children of the canvas.
        BeginGroup(false);
        return;
    }
    if (!IsCanvasNamespace(ns)) return;
    if (CurrentIs(E::bg)) {
        CT_BackgroundFormatting& bg = ResetBackground(*w);
        // The fill is pushed as a model here, so the element has to end with EndDrawingModel;
        // PopHandler would not match the push.
        drawingReader_.Push(&bg.fill, DmlModelKind::kFill);
        PushHandlerPair(&CImport::OnCanvasBackgroundChild, &CImport::EndDrawingModel);
    } else if (CurrentIs(E::whole)) {
        ResetWhole(*w);
        PushHandlerPair(&CImport::OnWholeChild, &CImport::PopHandler);
    }
}

void CImport::OnCanvasBackgroundChild() {
    if (auto* fill = drawingReader_.Top<EG_FillProperties>(DmlModelKind::kFill)) {
        // Top is not given the namespace, which is checked by the fill reader itself.
        OnFillPropertiesChild(*fill);
    }
}

void CImport::OnWholeChild() {
    CT_WordprocessingCanvas* w = CurrentCanvasModel();
    if (w == nullptr || w->whole == nullptr || !IsDrawingmlNamespace(CurrentNs()) ||
        !CurrentIs(E::ln)) {
        return;
    }
    BeginLineProperties(ResetLine(w->whole->ln));
}

void CImport::EndCanvas() {
    CFIShape* s = currentShape_;
    CFIShape* parent = s != nullptr ? s->parent : nullptr;
    CT_WordprocessingCanvas* w = CurrentCanvasModel();
    if (s == nullptr || (s->flags & CFIShape::kIgnored) != 0 || w == nullptr ||
        s->object == nullptr) {
        DiscardShape(s);
        SetCurrentShape(parent);
        return;
    }
    if (w->bg != nullptr) ApplyShapeFill(w->bg->fill);
    if (w->whole != nullptr && w->whole->ln != nullptr) ApplyShapeLine(*w->whole->ln);
    // Pictures, objects and text frames leave the canvas; its shapes stay in
    // its markup.
    // One pass over the children, so that a canvas of many pictures costs
    // linear time.
    ShapeList moved, kept;
    // A kind other than 0 marks a child that has become a host object and moves out; plain shapes
    // still have kind 0 and stay. Null entries are dropped.
    for (std::shared_ptr<CFIShape>& k : s->children) {
        if (k == nullptr) continue;
        (k->kind != 0 ? moved : kept).push_back(std::move(k));
    }
    s->children = std::move(kept);
    s->RenumberChildren();
    for (const std::shared_ptr<CFIShape>& k : moved) k->parent = nullptr;
    CObject& o = *s->object;
    const bool floating = (s->flags & CFIShape::kFloating) != 0;
    const bool hyperlink = !FieldRunActive() && !o.hyperlink.empty() && !floating;
    if (hyperlink) BeginHyperlinkRun(1, o.hyperlink);
    // Written while the kept shapes are still children, so that they go into the markup. Only then
    // is the list cleared and the canvas emitted, as one drawing.
    const bool stored = WriteShapeModelXml(*s, o);
    if (stored) {
        s->children.clear();
        s->flags &= ~CFIShape::kGroup;
        EmitShape(*s);
    }
    for (const std::shared_ptr<CFIShape>& k : moved) {
        CFIShape& child = *k;
        child.parent = parent;
        // A canvas has no child space of its own, so the transform is used unscaled, relative to
        // the canvas.
        if (const CT_Transform2D* kx = ChildTransform(child)) PlaceFromTransform(child, *kx);
        child.flags = (child.flags & ~CFIShape::kInGroup) | (s->flags & kLockFlags);
        child.level = 1;
        const bool standalone = IsStandaloneObject(child.kind);
        if (floating) {
            // These two bits are replaced by those of the canvas, while the child's other flags
            // stay.
            constexpr uint32_t kPlacement = CFIShape::kBehindText | CFIShape::kLayoutInCell;
            child.flags = (child.flags & ~kPlacement) | (s->flags & kPlacement) | CFIShape::kFloating;
            child.drawingOrder = s->drawingOrder;
            child.horizontalReference = s->horizontalReference;
            child.horizontalAlignment = s->horizontalAlignment;
            child.horizontalPercent = s->horizontalPercent;
            child.SetWrapType(s->verticalReference);
            child.verticalAlignment = s->verticalAlignment;
            child.verticalPercent = s->verticalPercent;
            child.relativeWidthBase = s->relativeWidthBase;
            child.relativeWidth = s->relativeWidth;
            child.relativeHeightBase = s->relativeHeightBase;
            child.relativeHeight = s->relativeHeight;
            // Shifts from canvas to anchor coordinates: with the canvas at 1000, a picture from
            // 200 to 700 ends up from 1200 to 1700. Clamped, since the sums can leave the int32
            // range.
            child.left = static_cast<int32_t>(std::clamp<int64_t>(int64_t(child.left) + s->left, INT32_MIN, INT32_MAX));
            child.right = static_cast<int32_t>(std::clamp<int64_t>(int64_t(child.right) + s->left, INT32_MIN, INT32_MAX));
            child.top = static_cast<int32_t>(std::clamp<int64_t>(int64_t(child.top) + s->top, INT32_MIN, INT32_MAX));
            child.bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t(child.bottom) + s->top, INT32_MIN, INT32_MAX));
            if (standalone || child.kind == CObject::kTextFrame) {
                child.SetStoryIndex(s->anchorPosition);
                EmitShape(child, k);
            }
        } else {
            child.flags |= CFIShape::kInline;
            if (standalone || child.kind == CObject::kTextFrame) EmitShape(child, k);
        }
    }
    if (hyperlink) ClearFieldRunState();
    // Not earlier, as the loop above still reads the flags, position and anchor of the canvas. The
    // moved children are emitted even when the canvas could not be written.
    if (!stored) DiscardShape(s);
    SetCurrentShape(parent);
}

}  // namespace mw
