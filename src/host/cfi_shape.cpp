/*
 * Keeps a tree of shapes consistent and works out where its members go. Changes to anchors, flags
 * and positions of a whole subtree run through one walker, which visits a shape before its
 * children. Attaching a child copies level and anchor story from the parent as they stand at that
 * moment. Rectangles of a group's children start in the group's own coordinate space, and
 * FinishGeometry moves them to where the group sits, growing bordered text shapes on the way. It
 * adds to the stored rectangles, so it must run once per shape.
 */
#include "host/cfi_shape.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "host/story_kind.h"
#include "host/tblock.h"

namespace mw {

namespace {

// Sums of twips that input may push to the ends of the 32-bit range stay in
// it: positions and sizes are computed in 64 bits and clamped.
int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Calls f on shape and every descendant, parents before children. The walk
// keeps its own stack, so a deep tree does not deepen the call stack.
template <typename F>
void ForEachInTree(CFIShape& shape, F&& f) {
    std::vector<CFIShape*> pending{&shape};
    while (!pending.empty()) {
        CFIShape* s = pending.back();
        pending.pop_back();
        f(*s);
        // Pushed last to first, so that the stack hands the children back in list order. The list
        // is read after f has run on s, and pending holds plain pointers, so f must not release a
        // shape that still waits there.
        for (auto it = s->children.rbegin(); it != s->children.rend(); ++it)
            if (*it) pending.push_back(it->get());
    }
}

}  // namespace

void CFIShape::AttachToParent(std::shared_ptr<CFIShape> child) {
    // Taken before the move below, which leaves child empty.
    CFIShape& c = *child;
    children.push_back(std::move(child));
    c.parent = this;
    // Read after the push, so the first child gets 1. The level comes from this shape as it is
    // now, so this shape needs its own level first.
    c.indexInParent = uint32_t(children.size());
    c.level = level + 1;
    c.SetChildSpace(storyKind, storyNumber, sectionIndex, anchorPosition);
    c.flags |= kInGroup;
    if (flags & kPageAnchored) c.flags |= kPageAnchored;
}

void CFIShape::RenumberChildren() {
    // Null entries go first so that the numbers have no gaps: A, null, B becomes A 1, B 2.
    std::erase_if(children, [](const std::shared_ptr<CFIShape>& c) { return c == nullptr; });
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->parent = this;
        children[i]->indexInParent = uint32_t(i + 1);
    }
}

void CFIShape::SetChildSpace(uint32_t kind, uint32_t number, uint32_t section, uint32_t position) {
    ForEachInTree(*this, [&](CFIShape& s) {
        s.storyKind = kind;
        s.storyNumber = number;
        s.sectionIndex = section;
        s.anchorPosition = position;
    });
}

void CFIShape::SetStoryIndex(uint32_t position) {
    ForEachInTree(*this, [&](CFIShape& s) { s.anchorPosition = position; });
}

void CFIShape::ShiftAnchor(int64_t delta) {
    ForEachInTree(*this, [&](CFIShape& s) {
        // Summed in 64 bits so that a negative delta subtracts: 10 and -3 give 7. The result is
        // narrowed without a clamp, so the caller must keep it in the unsigned 32-bit range.
        s.anchorPosition = uint32_t(int64_t(s.anchorPosition) + delta);
    });
}

void CFIShape::SetWrapType(uint32_t verticalCode) {
    verticalReference = verticalCode;
    // A child only stores the code; its page anchoring follows its top-level shape.
    if (level != 1) return;
    const bool page = verticalCode == 0 || verticalCode == 1 || (verticalCode >= 4 && verticalCode <= 7);
    if (page != ((flags & kPageAnchored) != 0)) SetPageAnchoredFlag(page);
}

void CFIShape::SetPageAnchoredFlag(bool on) {
    ForEachInTree(*this, [&](CFIShape& s) {
        if (on)
            s.flags |= kPageAnchored;
        else
            s.flags &= ~kPageAnchored;
    });
}

void CFIShape::ApplyDefaults() {
    if (horizontalReference == kUnsetReference) horizontalReference = 2;
    if (verticalReference == kUnsetReference) {
        verticalReference = 2;
        // Code 2 is not one of the page codes of SetWrapType, so the flag has to go with it.
        if (level == 1 && (flags & kPageAnchored)) SetPageAnchoredFlag(false);
    }
    // Both axes follow one rule through pointers to their fields. Alignment 1 with percent 50000
    // loses the percent; an unset alignment with 50000 stays unset, which leaves the percentage in
    // force; with neither, alignment 0 selects the shape's own offset.
    for (auto [alignment, percent] : {std::pair{&horizontalAlignment, &horizontalPercent},
                                      std::pair{&verticalAlignment, &verticalPercent}}) {
        if (*alignment != kUnsetAlignment)
            *percent = kNotGiven;
        else if (*percent == kNotGiven)
            *alignment = 0;
    }
}

void CFIShape::ClearPendingChildren() {
    if ((flags & kReplaceBlocks) == 0) return;
    // Cleared together with the blocks, so a second call keeps blocks added since. The child
    // shapes are not touched.
    flags &= ~kReplaceBlocks;
    blocks.clear();
}

void CFIShape::OffsetTree(int32_t dx, int32_t dy) {
    ForEachInTree(*this, [&](CFIShape& s) {
        // The rectangle of the shape the call starts from stays put; only its content rectangle
        // moves with the descendants.
        if (&s != this) {
            s.left = Clamp32(int64_t(s.left) + dx);
            s.right = Clamp32(int64_t(s.right) + dx);
            s.top = Clamp32(int64_t(s.top) + dy);
            s.bottom = Clamp32(int64_t(s.bottom) + dy);
        }
        if (s.flags & kGroup) {
            s.contentRect[0] = Clamp32(int64_t(s.contentRect[0]) + dx);
            s.contentRect[2] = Clamp32(int64_t(s.contentRect[2]) + dx);
            s.contentRect[1] = Clamp32(int64_t(s.contentRect[1]) + dy);
            s.contentRect[3] = Clamp32(int64_t(s.contentRect[3]) + dy);
        }
    });
}

void CFIShape::PropagatePosition() {
    ForEachInTree(*this, [&](CFIShape& s) {
        s.positionValue = positionValue;
        s.horizontalCode = horizontalCode;
        s.verticalCode = verticalCode;
    });
}

void CFIShape::UpdateTextArea(uint32_t dpi) {
    if (dpi < 96) dpi = 96;
    // Two pixels in twips, at 1440 to the inch: 30 at 96 dpi, 20 at 144. A line of 20 twips raises
    // 30 to 40, while one of 15 leaves it. With 3000 twips between left and right, the default
    // insets and an allowance of 30, the width is 3000 - 144 - 144 - 30 = 2682.
    int64_t allowance = 2880 / dpi;
    if (flags & kHasLine) allowance = std::max<int64_t>(allowance, 2 * int64_t(lineWidth));
    textAreaWidth = Clamp32(int64_t(right) - left - textInsets[0] - textInsets[2] - allowance);
    textAreaHeight = Clamp32(int64_t(bottom) - top - textInsets[1] - textInsets[3] - allowance);
}

void CFIShape::GrowByLine() {
    if (blocks.empty() || (flags & kHasLine) == 0) return;
    // A line of 15 twips splits into 7 and 8, so the rectangle gets exactly 15 wider and higher.
    // Nothing records the growth, so a second call would add it again.
    const int64_t half = lineWidth / 2, rest = int64_t(lineWidth) - half;
    left = Clamp32(left - half);
    top = Clamp32(top - half);
    right = Clamp32(right + rest);
    bottom = Clamp32(bottom + rest);
}

namespace {

// Decides whether a child can take over the wrap of its group in FinishGeometry.
bool HasContent(const CFIShape& s) {
    return !s.blocks.empty() || s.object != nullptr || s.floatingObject != nullptr;
}

}  // namespace

void CFIShape::FinishGeometry() {
    if ((flags & kGroup) == 0) {
        GrowByLine();
        pageX = left;
        pageY = top;
        return;
    }
    pageX = left;
    pageY = top;
    // Wrap type 3 is none: the children then keep their own distances and nothing is handed down.
    const bool keepWrap = wrapType == 3;
    CFIShape* firstText = nullptr;
    // Each group is placed in the coordinates of its parent; the walk keeps
    // its own stack of groups still to place.
    std::vector<CFIShape*> groups{this};
    while (!groups.empty()) {
        CFIShape* g = groups.back();
        groups.pop_back();
        // The shift from the group's content space to its place. With left 1000 and a content left
        // of 200, dx is 800 and a child at 300 lands at 1100. Sizes are not scaled.
        const int64_t dx = int64_t(g->left) - g->contentRect[0];
        const int64_t dy = int64_t(g->top) - g->contentRect[1];
        for (const std::shared_ptr<CFIShape>& child : g->children) {
            if (!child) continue;
            CFIShape& c = *child;
            if (!keepWrap) std::fill(std::begin(c.wrapDistances), std::end(c.wrapDistances), 0);
            // Has to come before pageX and pageY are taken, so that they include the border.
            c.GrowByLine();
            c.left = Clamp32(c.left + dx);
            c.right = Clamp32(c.right + dx);
            c.top = Clamp32(c.top + dy);
            c.bottom = Clamp32(c.bottom + dy);
            c.pageX = c.left;
            c.pageY = c.top;
            if (c.flags & kGroup) {
                // The content rectangle moves with the nested group, so the difference between the
                // two, which gives the group's own dx and dy when it is popped, stays as it was.
                for (int i : {0, 2}) c.contentRect[i] = Clamp32(c.contentRect[i] + dx);
                for (int i : {1, 3}) c.contentRect[i] = Clamp32(c.contentRect[i] + dy);
                groups.push_back(&c);
            } else if (firstText == nullptr && HasContent(c)) {
                // Nested groups wait on the stack, so a content child at this level wins over one
                // inside a nested group that precedes it in the list.
                firstText = &c;
            }
        }
    }
    if (keepWrap || firstText == nullptr) return;
    CFIShape& c = *firstText;
    // Measures the wrap from the chosen child's edges instead of the group's. For a group from
    // 1000 to 5000 with distances of 180 and a child from 1500 to 4000, left is 180 + 500 = 680
    // and right 180 + 1000 = 1180. The child's own distances are 0 by now, so a child that sticks
    // out further than the group's distance gets 0, not a negative value.
    auto distance = [](int64_t own, int64_t v) { return Clamp32(std::max<int64_t>(own, v)); };
    c.wrapDistances[0] = distance(c.wrapDistances[0], int64_t(wrapDistances[0]) + c.left - left);
    c.wrapDistances[1] = distance(c.wrapDistances[1], int64_t(wrapDistances[1]) + c.top - top);
    c.wrapDistances[2] = distance(c.wrapDistances[2], int64_t(wrapDistances[2]) + right - c.right);
    c.wrapDistances[3] = distance(c.wrapDistances[3], int64_t(wrapDistances[3]) + bottom - c.bottom);
    c.wrapType = wrapType;
}

void CFIShape::ShiftPageY(int32_t dy) {
    ForEachInTree(*this, [&](CFIShape& s) {
        // Only pageY changes; top and bottom keep their values.
        if (&s != this) s.pageY = Clamp32(int64_t(s.pageY) + dy);
    });
}

bool CFIShape::CheckAnchorFits(int32_t pageHeight) {
    if (flags & kIgnored) return false;
    if (storyKind != kStoryHeaderFooter || (flags & kPageAnchored) || level != 1) return true;
    const int64_t half = pageHeight / 2;
    // The height is tested too, since top may be negative: a page of 15840 has the half 7920, and
    // a shape from -1000 to 7000 ends high enough but is 8000 high. Once marked below, a shape
    // gives false on later calls whatever the page height.
    if (bottom <= half && int64_t(bottom) - top <= half) return true;
    flags |= kIgnored;
    return false;
}

bool CFIShape::IsPageAnchoredInHeaderFooter() const {
    return (flags & kPageAnchored) != 0 && storyKind == kStoryHeaderFooter;
}

bool CFIShape::IsInlinePictureFrame() const {
    return IsInlineFlag() && vmlShapeType == 75 && (kind == 0x8000 || kind == 0x8018);
}

bool CFIShape::IsInlineObject() const {
    return (IsInlineFlag() && !blocks.empty()) || IsInlinePictureFrame();
}

std::shared_ptr<CFIShape> FindShapeById(const ShapeList& list, uint32_t id, uint8_t mode) {
    // Depth first, in list order: each shape, then its children, then the
    // next shape. The stack holds the lists still being walked.
    std::vector<std::pair<const ShapeList*, size_t>> stack{{&list, 0}};
    while (!stack.empty()) {
        auto& [l, i] = stack.back();
        if (i >= l->size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before the emplace_back below, which may move the stack's entries and
        // leave l and i dangling. s refers into a shape list, so it stays valid.
        const std::shared_ptr<CFIShape>& s = (*l)[i++];
        if (!s) continue;
        const bool second = (s->flags & CFIShape::kSecondIdKey) != 0;
        // Modes 0 and 2 refuse id 0, the default of the field; mode 1 has no such test, so name id
        // 0 can match there. Any other mode finds nothing.
        const bool match = mode == 0   ? (id != 0 && s->id == id && !second)
                           : mode == 1 ? (s->nameId == id && second)
                           : mode == 2 ? (id != 0 && s->id == id && second)
                                       : false;
        if (match) return s;
        if (!s->children.empty()) stack.emplace_back(&s->children, 0);
    }
    return nullptr;
}

// The shared pointers are copied, so the result keeps its shapes alive.
ShapeList ShapesOfBlocks(const std::vector<std::shared_ptr<TBlock>>& blocks) {
    ShapeList shapes;
    for (const std::shared_ptr<TBlock>& block : blocks) {
        if (block == nullptr) continue;
        for (const std::shared_ptr<CFIShape>& shape : block->shapes)
            if (shape != nullptr) shapes.push_back(shape);
    }
    return shapes;
}

}  // namespace mw
