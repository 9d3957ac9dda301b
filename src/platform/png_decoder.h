// PNG pictures decoded to 24-bit BGR rows, the form in which a picture is
// drawn into a metafile: palettes and low bit depths are expanded, grey
// becomes RGB, 16-bit samples are cut to 8 and an alpha channel is dropped
// (the colours stay as they are). Decoding runs on libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw::platform {

// Pictures larger than this many pixels are refused.
constexpr uint64_t kMaxPngPixels = uint64_t{64} << 20;

struct BgrBitmap {
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;          // (3 * width + 3) & ~3: rows padded to 4 bytes
    std::vector<uint8_t> pixels;  // height rows of stride bytes, top row first
};

// Decodes the PNG at `data`. False for bytes that are not a whole PNG, for a
// damaged one, and for a picture wider or higher than `maxSide` pixels or
// of more than kMaxPngPixels; `out` is left empty then.
// REQUIRES: data points at size readable bytes (or size is 0).
bool DecodePngToBgr(const uint8_t* data, size_t size, uint32_t maxSide, BgrBitmap* out);

}  // namespace mw::platform
