// The narrow views of host objects, shapes and table builders that a
// TextStore needs. The drawing import derives its objects and shapes from
// these, the table import its builder; the store only moves anchors and asks
// the builder to end cells.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mw {

// A host object anchored at a character of a story (the drawing import's
// object record derives from it).
class StoryObject {
  public:
    virtual ~StoryObject() = default;
    uint32_t anchorPosition = 0;  // 1-based character position
    uint32_t nameId = 0;
    uint32_t secondNameId = 0;
};

// A shape anchored in a story, with its children.
class StoryShape {
  public:
    virtual ~StoryShape() = default;
    // Moves the anchor of this shape and all its descendants by delta.
    virtual void ShiftAnchor(int64_t delta);

    static constexpr uint32_t kFlagKeepAtDelete = 1u << 2;
    static constexpr uint32_t kFlagSecondId = 1u << 27;

    uint32_t id = 0;
    uint32_t secondId = 0;
    uint32_t flags = 0;
    uint32_t anchorPosition = 0;
    std::vector<std::shared_ptr<StoryShape>> children;
};

// Depth-first search of a shape tree. Mode 0: id equals and flag bit 27 clear
// (id 0 finds nothing); mode 1: second id equals and bit 27 set.
std::shared_ptr<StoryShape> FindShapeById(const std::vector<std::shared_ptr<StoryShape>>& list,
                                          uint32_t id, uint8_t mode);

struct RangePermData;

// The table builder's current cell as the formula conversion writes it.
struct BuilderCell {
    uint32_t start = 0;
    uint8_t formulaFlag = 0;
    uint32_t formulaIndex = 0;  // second name index (cell-name pool)
    uint32_t formatIndex = 0;   // third name index
    uint32_t flags = 0;
};

// The table builder of a story, as far as the store calls it.
class HostTableBuilder {
  public:
    virtual ~HostTableBuilder() = default;
    // Ends the current cell at the given text length.
    virtual void EndCell(uint32_t textLength) = 0;
    // The cell being built, or null.
    virtual BuilderCell* CurrentCell() = 0;
    // Registers a column-range permission with the table being built and its
    // enclosing tables; false when none can take it (it becomes inactive).
    virtual bool RegisterColumnPermission(const std::shared_ptr<RangePermData>& perm) = 0;
};

}  // namespace mw
