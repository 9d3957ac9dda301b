// The widths of form fields in finished host text blocks: a form field keeps
// its width (the field mode of its run) within what its table cell and its
// paragraph leave free.
#pragma once

#include <cstdint>

namespace mw {

// Walks `count` consecutive HostTextBlocks at [blocks, blocks + size) and, for
// every U+0002 placeholder whose covering run has an extension record, limits
// the run's field mode: to maxWidth (never below minimum), then to the inner
// width of the table cell at the position and to that width less the
// paragraph's indents, each becoming minimum when it is at or below minimum.
// Changed widths are written into the blocks. Returns the number of runs
// changed. Throws mw::exception 1 for a block that does not read.
// REQUIRES: blocks points at size writable bytes.
uint32_t LimitFormFieldWidths(uint8_t* blocks, uint64_t size, uint32_t count, uint32_t maxWidth,
                              uint32_t minimum);

}  // namespace mw
