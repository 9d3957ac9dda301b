// A Windows metafile (WMF) written record by record into memory, standing in
// for a GDI metafile device context (CreateMetaFile ... CloseMetaFile and
// GetMetaFileBitsEx). Records are little-endian; sizes are counted in 16-bit
// words as the format requires.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace mw::platform {

// Metafile header and record layout.
constexpr size_t kWmfHeaderSize = 18;     // nine words
constexpr size_t kWmfRecordHeadSize = 6;  // u32 size in words, u16 function
constexpr size_t kWmfEofRecordSize = 6;

// Record functions.
constexpr uint16_t META_EOF = 0x0000;
constexpr uint16_t META_SETBKCOLOR = 0x0201;
constexpr uint16_t META_SETSTRETCHBLTMODE = 0x0107;
constexpr uint16_t META_SETMAPMODE = 0x0103;
constexpr uint16_t META_ESCAPE = 0x0626;
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_RECTANGLE = 0x041B;
constexpr uint16_t META_EXTTEXTOUT = 0x0A32;
constexpr uint16_t META_STRETCHDIB = 0x0F43;

constexpr uint16_t ETO_OPAQUE = 0x0002;
constexpr uint16_t ETO_CLIPPED = 0x0004;
constexpr uint16_t COLORONCOLOR = 3;
constexpr uint16_t DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;

struct WmfRect {
    int16_t left, top, right, bottom;
};

class WmfWriter {
  public:
    // An empty memory metafile: the header is written by Finish.
    WmfWriter();

    // Records. Coordinates are logical units of the metafile (16 bits each).
    void SetWindowOrg(int16_t x, int16_t y);
    void SetWindowExt(int16_t cx, int16_t cy);
    void SetBkColor(COLORREF colour);
    void SetStretchBltMode(uint16_t mode);
    void SetMapMode(uint16_t mode);
    // An escape record: the escape function, the byte count and the bytes
    // (padded to a whole word). REQUIRES: data points at size bytes.
    void Escape(uint16_t function, const uint8_t* data, uint16_t size);
    void Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
    // ExtTextOutW of UTF-16 `text` (written as single bytes, each unit's
    // low byte); `rect` is written when options hold ETO_OPAQUE or ETO_CLIPPED.
    void ExtTextOut(int16_t x, int16_t y, uint16_t options, const WmfRect& rect,
                    std::u16string_view text);
    // StretchDIBits: `dib` is a packed bitmap (header, colour table, pixels).
    // REQUIRES: dib points at dibSize bytes; dibSize < 2^32 bytes.
    void StretchDib(const WmfRect& dest, const WmfRect& source, uint16_t usage, uint32_t rasterOp,
                    const uint8_t* dib, size_t dibSize);

    // Appends the end record, fills the header (total and largest record size
    // in words) and returns the metafile bits. The writer is empty afterwards.
    std::vector<uint8_t> Finish();

  private:
    void BeginRecord(uint16_t function, size_t parameterBytes);
    void PutU16(uint16_t v);
    void PutU32(uint32_t v);
    void PutBytes(const uint8_t* p, size_t n);

    std::vector<uint8_t> bytes_;
    uint32_t largestRecordWords_ = 0;
};

// Walks the records of the WMF bits at [data, data + size), with or without a
// placeable header in front, up to the end record. Each step checks the
// record against the bytes left, so a damaged metafile ends the walk.
class WmfRecordReader {
  public:
    // REQUIRES: data points at size readable bytes (or size is 0).
    WmfRecordReader(const uint8_t* data, size_t size);

    // The next record: its function and parameter bytes. False at the end
    // record, at the end of the bytes, and for a header or record that does
    // not fit (damaged() tells these apart).
    bool Next(uint16_t* function, const uint8_t** params, size_t* paramBytes);
    bool damaged() const { return damaged_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool damaged_ = false;
};

// The window the WMF bits set up (their first SetWindowOrg, at 0 0 when
// there is none, and first SetWindowExt), as a rectangle in the metafile's
// logical units. False when the bits set no window extent or are damaged
// before it.
// REQUIRES: data points at size readable bytes (or size is 0).
bool ReadWmfWindow(const uint8_t* data, size_t size, WmfRect* out);

}  // namespace mw::platform
