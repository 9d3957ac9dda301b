// The placeholder picture: a built-in 800 x 400 two-colour PNG (white with a
// small black mark near the top left corner, 11811 pixels per metre) in the
// host's picture record, used where a signature line has no picture of its
// own. The import recognises the same bytes when they come back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/shared_buffer.h"

namespace mw {

namespace placeholder {
constexpr size_t kPngSize = 173;
// Picture record: u16 marker at 2, u16 record length at 4, the type letters
// at 20, the image from 26.
constexpr uint32_t kMarkerAt = 2, kLengthAt = 4, kTypeAt = 20, kImageAt = 26;
constexpr uint16_t kMarker = 220;
constexpr uint32_t kRecordSize = kImageAt + kPngSize;
static_assert(kRecordSize <= 0xFFFF);
}  // namespace placeholder

// The PNG bytes (placeholder::kPngSize of them).
const uint8_t* PlaceholderPng();

// True when [data, data + size) are exactly the placeholder PNG.
bool IsPlaceholderPng(const uint8_t* data, size_t size);

// Grows `buffer` to at least placeholder::kRecordSize bytes, writes the
// zero-filled picture record holding the PNG at its start and returns the
// record size.
uint32_t MakePlaceholderPicture(SharedBuffer& buffer);

}  // namespace mw
