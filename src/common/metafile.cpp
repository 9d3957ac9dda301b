/*
 * Builds small Windows metafiles in memory, checks and writes the placeable header, and scales
 * rectangles. Generated metafiles are recorded with a WmfWriter, whose finished bits are then
 * copied into the caller's SharedBuffer. Bitmaps from global memory or an OLE storage go through
 * DibToWmf, which lets MeasureDib check every header field against the bytes present before
 * anything is drawn. A result of 0 from the bitmap and OLE functions means that no metafile was
 * produced.
 */
#include "common/metafile.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "common/value_format.h"
#include "platform/wmf_writer.h"

namespace mw {
namespace {

using platform::WmfRect;
using platform::WmfWriter;

// Assembles the value byte by byte, so p needs no alignment and the byte order of the machine does
// not matter.
uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t LoadU32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
    StoreU16(p, static_cast<uint16_t>(v));
    StoreU16(p + 2, static_cast<uint16_t>(v >> 16));
}

// XORs the words at offsets 0 to 18 and stops before the checksum field itself, so the result is
// the same whether or not that field is already filled.
uint16_t PlaceableChecksum(const uint8_t* header) {
    uint16_t sum = 0;
    for (uint64_t i = 0; i < kPlaceableChecksumOffset; i += 2) sum ^= LoadU16(header + i);
    return sum;
}

uint8_t* CopyInto(SharedBuffer& buffer, const std::vector<uint8_t>& bits) {
    // The old content need not survive the resize, because the copy overwrites all bits.size()
    // bytes.
    uint8_t* p = buffer.Resize(bits.size(), SharedBuffer::kTrim | SharedBuffer::kNoContent);
    std::memcpy(p, bits.data(), bits.size());
    return p;
}

// Packed-bitmap header fields.
constexpr uint64_t kOffWidth = 4;
constexpr uint64_t kOffHeight = 8;
constexpr uint64_t kOffBitCount = 14;
constexpr uint64_t kOffCompression = 16;
constexpr uint64_t kOffSizeImage = 20;
constexpr uint64_t kOffClrUsed = 32;
// Headers from this size on (V2 and later) hold the colour masks themselves.
constexpr uint64_t kHeaderWithMasksSize = 52;
constexpr uint32_t BI_ALPHABITFIELDS = 6;
// Largest extent a metafile coordinate holds.
constexpr int64_t kMaxMetafileExtent = std::numeric_limits<int16_t>::max();
// Largest bitmap placed in one metafile record.
constexpr uint64_t kMaxDibBytes = uint64_t{1} << 31;

// The number of bytes that the packed bitmap at dib occupies (header, masks,
// colour table, pixels), with its extent; 0 when it is malformed or does not
// fit in `size` bytes.
uint64_t MeasureDib(const uint8_t* dib, uint64_t size, int64_t* width, int64_t* height) {
    if (dib == nullptr || size < kBitmapInfoHeaderSize) return 0;
    const uint64_t headerSize = LoadU32(dib);
    if (headerSize < kBitmapInfoHeaderSize || headerSize > size) return 0;
    // Width and height are signed 32-bit fields. Widening them to 64 bits keeps the negation of
    // the height below from overflowing, even for -2147483648.
    const int64_t w = static_cast<int32_t>(LoadU32(dib + kOffWidth));
    const int64_t h = static_cast<int32_t>(LoadU32(dib + kOffHeight));
    const uint32_t bitCount = LoadU16(dib + kOffBitCount);
    const uint32_t compression = LoadU32(dib + kOffCompression);
    const uint64_t sizeImage = LoadU32(dib + kOffSizeImage);
    const uint64_t clrUsed = LoadU32(dib + kOffClrUsed);
    const int64_t absHeight = h < 0 ? -h : h;
    // A negative height marks a bitmap stored top row first, so only its magnitude is limited.
    // Keeping both extents within 32767 also makes the int16_t casts in DibToWmf lossless.
    if (w < 1 || h == 0 || w > kMaxMetafileExtent || absHeight > kMaxMetafileExtent) return 0;

    uint64_t tableEntries = 0;
    switch (bitCount) {
        case 1:
        case 2:
        case 4:
        case 8:
            // An indexed bitmap cannot use more colours than its bit count can address. A count of
            // 0 stands for the full table: 256 entries at 8 bits, 16 at 4 bits.
            if (clrUsed > (uint64_t{1} << bitCount)) return 0;
            tableEntries = clrUsed != 0 ? clrUsed : uint64_t{1} << bitCount;
            break;
        case 16:
        case 24:
        case 32:
            // An optional palette of biClrUsed entries.
            if (clrUsed > 256) return 0;
            tableEntries = clrUsed;
            break;
        default:
            return 0;
    }
    uint64_t masks = 0;
    uint64_t pixelBytes = 0;
    switch (compression) {
        case BI_RGB:
            break;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            if (bitCount != 16 && bitCount != 32) return 0;
            // With a shorter header the masks follow it as separate 32-bit values, three (12
            // bytes) or four with alpha (16 bytes), and must be counted in the total.
            if (headerSize < kHeaderWithMasksSize) masks = compression == BI_BITFIELDS ? 12 : 16;
            break;
        case BI_RLE8:
        case BI_RLE4:
            // The length of run-length data does not follow from the extent, so the header has to
            // state it. The bit count must match the compression, and top-down rows are refused.
            if (bitCount != (compression == BI_RLE8 ? 8u : 4u) || h < 0 || sizeImage == 0) return 0;
            pixelBytes = sizeImage;
            break;
        default:
            return 0;
    }
    if (pixelBytes == 0) {
        // Rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits has 120 bits: (120 +
        // 31) / 32 * 4 gives 16 bytes for 15 bytes of pixels.
        const uint64_t stride = (static_cast<uint64_t>(w) * bitCount + 31) / 32 * 4;
        pixelBytes = stride * static_cast<uint64_t>(absHeight);
    }
    // This sum cannot wrap: the header and image sizes come from 32-bit fields, the table has at
    // most 256 entries, and a stride of at most 131068 bytes is multiplied by at most 32767 rows.
    const uint64_t total = headerSize + masks + tableEntries * 4 + pixelBytes;
    if (total > size || total > kMaxDibBytes) return 0;
    *width = w;
    *height = absHeight;
    return total;
}

}  // namespace

void WritePlaceableHeader(uint8_t* header, int16_t left, int16_t top, int16_t right, int16_t bottom,
                          uint16_t unitsPerInch) {
    StoreU32(header + 0, kPlaceableKey);
    StoreU16(header + 4, 0);
    StoreU16(header + 6, static_cast<uint16_t>(left));
    StoreU16(header + 8, static_cast<uint16_t>(top));
    StoreU16(header + 10, static_cast<uint16_t>(right));
    StoreU16(header + 12, static_cast<uint16_t>(bottom));
    StoreU16(header + 14, unitsPerInch);
    StoreU32(header + 16, 0);
    // The checksum comes last because it covers the 20 bytes written above.
    StoreU16(header + kPlaceableChecksumOffset, PlaceableChecksum(header));
}

bool CheckPlaceableHeader(uint8_t* data, uint64_t size, bool fillChecksum) {
    if (data == nullptr || size < kPlaceableHeaderSize || LoadU32(data) != kPlaceableKey)
        return false;
    const uint16_t computed = PlaceableChecksum(data);
    const uint16_t stored = LoadU16(data + kPlaceableChecksumOffset);
    // A stored 0 counts as "not filled in" and is accepted whatever the computed value is. Any
    // other value has to match exactly.
    if (stored == 0) {
        if (fillChecksum) StoreU16(data + kPlaceableChecksumOffset, computed);
        return true;
    }
    return stored == computed;
}

uint8_t* MakeMetafileHeader58(SharedBuffer& buffer, uint16_t width, uint16_t height) {
    WmfWriter wmf;
    wmf.SetWindowOrg(0, 0);
    wmf.SetWindowExt(static_cast<int16_t>(width), static_cast<int16_t>(height));
    wmf.Rectangle(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    const std::vector<uint8_t> bits = wmf.Finish();
    // Ties the published size to the records written above: 10 bytes each for origin and extent,
    // 14 for the rectangle. Adding or removing a record must change kOutlineMetafileSize too.
    static_assert(platform::kWmfHeaderSize + 10 + 10 + 14 + platform::kWmfEofRecordSize ==
                  kOutlineMetafileSize);
    return CopyInto(buffer, bits);
}

uint8_t* MakeMetafileHeader76(SharedBuffer& buffer, uint16_t width, uint16_t height,
                              COLORREF colour) {
    WmfWriter wmf;
    wmf.SetWindowOrg(0, 0);
    wmf.SetWindowExt(static_cast<int16_t>(width), static_cast<int16_t>(height));
    // ETO_OPAQUE fills the rectangle with the current background colour, so the colour must be set
    // before the ExtTextOut record.
    wmf.SetBkColor(colour);
    const WmfRect rect{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    wmf.ExtTextOut(0, 0, platform::ETO_OPAQUE, rect, u"");
    const std::vector<uint8_t> bits = wmf.Finish();
    static_assert(platform::kWmfHeaderSize + 10 + 10 + 10 + 22 + platform::kWmfEofRecordSize ==
                  kFilledMetafileSize);
    return CopyInto(buffer, bits);
}

uint32_t DibToWmf(const uint8_t* dib, uint64_t size, SharedBuffer& out) {
    int64_t width = 0;
    int64_t height = 0;
    const uint64_t dibBytes = MeasureDib(dib, size, &width, &height);
    if (dibBytes == 0) return 0;
    try {
        const auto w = static_cast<int16_t>(width);
        const auto h = static_cast<int16_t>(height);
        const WmfRect whole{0, 0, w, h};
        WmfWriter wmf;
        wmf.SetWindowOrg(0, 0);
        wmf.SetWindowExt(w, h);
        wmf.SetStretchBltMode(platform::COLORONCOLOR);
        // Source and target are the same rectangle, so the record itself does not scale. Passing
        // dibBytes instead of size leaves out any bytes that follow the bitmap.
        wmf.StretchDib(whole, whole, platform::DIB_RGB_COLORS, platform::SRCCOPY, dib,
                       static_cast<size_t>(dibBytes));
        const std::vector<uint8_t> bits = wmf.Finish();
        uint8_t* p = out.Resize(bits.size(), 0);
        std::memcpy(p, bits.data(), bits.size());
        return static_cast<uint32_t>(bits.size());
    } catch (...) {
        // A failure while recording or copying empties the buffer, whereas a bitmap refused by
        // MeasureDib leaves it untouched.
        out.Resize(0, 0);
        return 0;
    }
}

uint32_t GlobalDibToWmf(HGLOBAL dib, SharedBuffer& out) {
    if (dib == nullptr) return 0;
    // The size of a global block may exceed that of the bitmap in it; MeasureDib only requires
    // that the bitmap fits.
    const size_t size = GlobalSize(dib);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    if (bytes == nullptr) return 0;
    const uint32_t n = DibToWmf(bytes, size, out);
    GlobalUnlock(dib);
    return n;
}

uint32_t OlePresentationToWmf(const platform::CompoundNode& storage, SharedBuffer& out) {
    // The first usable presentation in list order wins, whether metafile or bitmap. A bitmap that
    // DibToWmf refuses does not end the search.
    for (const platform::OlePresentation& p : platform::ReadOlePresentations(storage)) {
        if (p.aspect != platform::DVASPECT_CONTENT) continue;
        // Data shorter than a metafile header is passed over, as is data whose size would not fit
        // the 32-bit return value.
        if (p.clipboardFormat == platform::CF_METAFILEPICT && p.data.size() >= platform::kWmfHeaderSize &&
            p.data.size() <= UINT32_MAX) {
            uint8_t* bits = out.Resize(p.data.size(), 0);
            std::memcpy(bits, p.data.data(), p.data.size());
            return static_cast<uint32_t>(p.data.size());
        }
        if (p.clipboardFormat == platform::CF_DIB) {
            const uint32_t n = DibToWmf(p.data.data(), p.data.size(), out);
            if (n != 0) return n;
        }
    }
    return 0;
}

void ScaleRect(MW_RECT* r, int32_t multiplier, int32_t divisor) {
    auto scale = [&](int32_t v) -> int32_t {
        if (divisor == 0) return -1;
        // The range is checked on the 64-bit result: 2000000000 * 2 / 1 is 4000000000, beyond i32,
        // and gives -1. Each edge is handled alone, so one can become -1 while the others are
        // scaled.
        const int64_t result = MulDiv64(v, multiplier, divisor);
        if (result < std::numeric_limits<int32_t>::min() ||
            result > std::numeric_limits<int32_t>::max())
            return -1;
        return static_cast<int32_t>(result);
    };
    r->left = scale(r->left);
    r->top = scale(r->top);
    r->right = scale(r->right);
    r->bottom = scale(r->bottom);
}

}  // namespace mw
