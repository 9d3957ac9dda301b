/*
 * Shifts the anchors of a whole shape tree and searches such trees depth first by id, skipping
 * null entries.
 */
#include "host/story_objects.h"

namespace mw {

void StoryShape::ShiftAnchor(int64_t delta) {
    // The 64-bit sum allows a negative delta: 10 with -3 gives 7.
    anchorPosition = uint32_t(int64_t(anchorPosition) + delta);
    for (auto& c : children)
        if (c) c->ShiftAnchor(delta);
}

std::shared_ptr<StoryShape> FindShapeById(const std::vector<std::shared_ptr<StoryShape>>& list,
                                          uint32_t id, uint8_t mode) {
    for (const auto& s : list) {
        if (!s) continue;
        const bool second = (s->flags & StoryShape::kFlagSecondId) != 0;
        // Mode 0 compares id and rejects 0; other modes compare secondId, on flagged shapes only.
        if (mode == 0 ? (id != 0 && s->id == id && !second) : (s->secondId == id && second))
            return s;
        if (!s->children.empty())
            if (auto found = FindShapeById(s->children, id, mode)) return found;
    }
    return nullptr;
}

}  // namespace mw
