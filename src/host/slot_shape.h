// SlotShape: what the header and footer layout reads and changes of a shape
// anchored in a header or footer slot. The drawing import's shape derives
// from it and fills the placement fields when it reads the shape.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mw {

class SlotShape {
  public:
    virtual ~SlotShape() = default;

    static constexpr int32_t kNotGiven = int32_t(0x80000000);

    // The shape's rectangle in twips: horizontally from the left edge of the
    // text area, vertically from the top of the page.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The offsets the document gives relative to the shape's references.
    int32_t offsetX = 0, offsetY = 0;
    // Horizontal reference (0 text area, 1 page, 2 column, 3 character, 4 left
    // margin, 5 right margin, 6 outside margin, 7 inside margin), alignment (0
    // own offset, 1 left, 2 centre, 3 right, 4 inside, 5 outside, other
    // values: the percentage offset) and percentage offset (thousandths of a
    // percent, kNotGiven when none).
    uint32_t horizontalReference = 0;
    int32_t horizontalAlignment = 0;
    int32_t horizontalPercent = kNotGiven;
    // Vertical reference (0 body, 1 page, 4 top area, 5 bottom area, 6 inside,
    // 7 outside; others keep the position), alignment and percentage offset.
    uint32_t verticalReference = 1;
    int32_t verticalAlignment = 0;
    int32_t verticalPercent = kNotGiven;
    // Relative width: base (0 text width, 1 page, 2 left margin, 3 right
    // margin, 4 inside margin, 5 outside margin) and size in thousandths of a
    // percent (kNotGiven: none). Relative height: base 0 body height, 1 page,
    // 2 top margin, 3 bottom margin, 4 inside, 5 outside.
    uint32_t relativeWidthBase = 1;
    int32_t relativeWidth = kNotGiven;
    uint32_t relativeHeightBase = 1;
    int32_t relativeHeight = kNotGiven;
    // 1-based character position of the anchor in the slot's story.
    uint32_t anchorPosition = 0;
    // 1-based index of the shape's object record in its slot (0: none).
    uint32_t slotRecordIndex = 0;

    // The child shapes that move and scale with this one.
    std::vector<std::shared_ptr<SlotShape>> layoutChildren;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

using SlotShapeList = std::vector<std::shared_ptr<SlotShape>>;

}  // namespace mw
