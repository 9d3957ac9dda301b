// The value readers of VML shapes: the CSS-like `style` attribute, the child
// coordinates (`coordorigin`, `coordsize`) and a text box's `inset`, each
// applied to one shape. VML is outside input: every length goes through the
// bounded length parser (a value that does not fit gives 0), every number is
// clamped to its range, and unknown names and values are ignored.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/cfi_shape.h"

namespace mw {

// z-index values at or above this negative bound are raised by it; lower
// values are behind the text at the bottom of the order.
constexpr int32_t kVmlZIndexBehindBase = 503316480;

// Applies the pairs of a `style` value to `shape`. While the attributes are
// read, `right` and `bottom` of the shape hold its width and height. Lengths
// need a unit unless the shape has kInGroup with child coordinates (then a
// bare number is a child coordinate); `dpiX` and `dpiY` convert pixels.
void ApplyVmlStyle(std::u16string_view style, CFIShape& shape, uint32_t dpiX, uint32_t dpiY);

// `coordorigin` (origin true) or `coordsize` of `shape`: up to two integers
// separated by commas or blanks. A missing origin number is 0; a size number
// below 1 or missing is 1000, or 0 for a group.
void ApplyVmlCoordinates(std::u16string_view value, bool origin, CFIShape& shape);

// `inset` of a text box: the insets restart at 144, 72, 144, 72 twips and up
// to four lengths (left, top, right, bottom) replace them; an empty item
// keeps its default, a negative length becomes 0, items beyond four are
// ignored.
void ApplyVmlInset(std::u16string_view value, CFIShape& shape);

}  // namespace mw
