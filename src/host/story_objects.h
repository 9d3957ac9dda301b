// The narrow views of host objects and table builders that a TextStore
// needs. The drawing import derives its objects from these, the table import
// its builder; the store only moves anchors and asks the builder to end
// cells. Shapes are CFIShape trees (cfi_shape.h).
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
    // The characters from..to (1-based) were deleted from the story: the
    // open tables' positions follow.
    virtual void AdjustForDeletion(uint32_t from, uint32_t to) = 0;
};

}  // namespace mw
