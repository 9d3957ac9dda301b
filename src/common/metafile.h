// Metafile pieces shared by the host-object writer and the drawing import and
// export: the placeable metafile header, two small generated metafiles that
// stand in for an object (an outlined and a filled rectangle), a packed
// bitmap (DIB) drawn into a metafile, and rectangle scaling.
#pragma once

#include <cstdint>

#include "common/shared_buffer.h"
#include "mwdocx/mwdocx.h"
#include "platform/compound_file.h"
#include "platform/win_types.h"

namespace mw {

// The placeable (Aldus) metafile header, little-endian:
//   0 u32 key, 4 u16 handle (0), 6 i16 left, 8 i16 top, 10 i16 right,
//   12 i16 bottom, 14 u16 units per inch, 16 u32 reserved (0),
//   20 u16 checksum (XOR of the ten words at 0..18).
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint64_t kPlaceableHeaderSize = 22;
constexpr uint64_t kPlaceableChecksumOffset = 20;

// Sizes of the generated metafiles.
constexpr uint64_t kOutlineMetafileSize = 58;
constexpr uint64_t kFilledMetafileSize = 76;

// Packed-bitmap header (BITMAPINFOHEADER) size and compressions.
constexpr uint64_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Writes the 22-byte header with handle and reserved 0 and its checksum.
// REQUIRES: header points at 22 writable bytes.
void WritePlaceableHeader(uint8_t* header, int16_t left, int16_t top, int16_t right, int16_t bottom,
                          uint16_t unitsPerInch);

// True when data holds at least 22 bytes beginning with the key and a
// checksum that matches; a stored checksum of 0 is accepted and, with
// fillChecksum, replaced by the computed one.
// REQUIRES: data points at size bytes (writable with fillChecksum).
bool CheckPlaceableHeader(uint8_t* data, uint64_t size, bool fillChecksum);

// Fills `buffer` (resized to exactly 58 bytes) with a metafile that draws the
// outline of a width x height rectangle; returns its bytes.
uint8_t* MakeMetafileHeader58(SharedBuffer& buffer, uint16_t width, uint16_t height);

// Fills `buffer` (resized to exactly 76 bytes) with a metafile that fills a
// width x height rectangle with `colour`; returns its bytes.
uint8_t* MakeMetafileHeader76(SharedBuffer& buffer, uint16_t width, uint16_t height,
                              COLORREF colour);

// Draws the packed bitmap `dib` (header, optional masks and colour table,
// pixels) into a new metafile of the bitmap's extent and puts its bits into
// `out` (resized to their size). Returns the byte count, or 0 when the
// bitmap is malformed, larger than the bytes present, or wider or higher
// than a metafile coordinate can hold; `out` is left unchanged then.
// REQUIRES: dib points at size readable bytes (or size is 0).
uint32_t DibToWmf(const uint8_t* dib, uint64_t size, SharedBuffer& out);

// DibToWmf over the bytes of a global memory handle holding a packed bitmap.
uint32_t GlobalDibToWmf(HGLOBAL dib, SharedBuffer& out);

// The content presentation cached in the OLE storage `storage` as metafile
// bits in `out`: a cached metafile as it stands, else a cached packed bitmap
// drawn into a new metafile (DibToWmf). Presentations of other formats (an
// enhanced metafile, say) and of other aspects are passed over. Returns the
// byte count, or 0 with `out` unchanged when there is no such presentation.
uint32_t OlePresentationToWmf(const platform::CompoundNode& storage, SharedBuffer& out);

// Each field becomes MulDiv(field, multiplier, divisor): rounded half away
// from zero, -1 when divisor is 0 or the result does not fit i32.
// REQUIRES: r is not null.
void ScaleRect(MW_RECT* r, int32_t multiplier, int32_t divisor);

}  // namespace mw
