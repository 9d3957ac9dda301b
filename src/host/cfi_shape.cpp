#include "host/cfi_shape.h"

#include <utility>

#include "host/tblock.h"

namespace mw {

namespace {

// Calls f on shape and every descendant, parents before children. The walk
// keeps its own stack, so a deep tree does not deepen the call stack.
template <typename F>
void ForEachInTree(CFIShape& shape, F&& f) {
    std::vector<CFIShape*> pending{&shape};
    while (!pending.empty()) {
        CFIShape* s = pending.back();
        pending.pop_back();
        f(*s);
        for (auto it = s->children.rbegin(); it != s->children.rend(); ++it)
            if (*it) pending.push_back(it->get());
    }
}

}  // namespace

void CFIShape::AttachToParent(std::shared_ptr<CFIShape> child) {
    CFIShape& c = *child;
    children.push_back(std::move(child));
    c.parent = this;
    c.indexInParent = uint32_t(children.size());
    c.level = level + 1;
    c.SetChildSpace(storyKind, storyNumber, sectionIndex, anchorPosition);
    c.flags |= kInGroup;
    if (flags & kPageAnchored) c.flags |= kPageAnchored;
}

void CFIShape::RenumberChildren() {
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

void CFIShape::SetAnchorPosition(uint32_t position) {
    ForEachInTree(*this, [&](CFIShape& s) { s.anchorPosition = position; });
}

void CFIShape::ShiftAnchor(int64_t delta) {
    ForEachInTree(*this, [&](CFIShape& s) {
        s.anchorPosition = uint32_t(int64_t(s.anchorPosition) + delta);
    });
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
        const std::shared_ptr<CFIShape>& s = (*l)[i++];
        if (!s) continue;
        const bool second = (s->flags & CFIShape::kSecondIdKey) != 0;
        if (mode == 0 ? (id != 0 && s->id == id && !second) : (s->nameId == id && second)) return s;
        if (!s->children.empty()) stack.emplace_back(&s->children, 0);
    }
    return nullptr;
}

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
