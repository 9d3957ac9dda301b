// Unit conversion of the drawing readers.
#pragma once

#include <algorithm>
#include <cstdint>

namespace mw {

// Twips of a signed EMU value: (emu + 317) / 635, truncated toward zero, the
// result clamped to the i32 range.
inline int32_t TwipsOf(int64_t emu) {
    if (emu > INT64_MAX - 317) emu = INT64_MAX - 317;
    return static_cast<int32_t>(std::clamp<int64_t>((emu + 317) / 635, INT32_MIN, INT32_MAX));
}

}  // namespace mw
