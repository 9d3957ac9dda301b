/*
 * Builds metafile bytes in one growing vector and walks the records of existing ones. When
 * writing, each drawing call opens a record with BeginRecord, stating its parameter size up front,
 * and then appends the parameters through the Put helpers. Finish adds the end record and fills
 * the header space that the constructor set aside, so it has to come last. When reading,
 * WmfRecordReader moves a single offset forward from record to record, and ReadWmfWindow drives it
 * until it has both window records.
 */
#include "platform/wmf_writer.h"

#include <cstring>
#include <stdexcept>

namespace mw::platform {
namespace {

constexpr uint16_t kMemoryMetafile = 1;
constexpr uint16_t kHeaderWords = kWmfHeaderSize / 2;
constexpr uint16_t kMetafileVersion = 0x0300;

// Stores byte by byte, so the result is little-endian on any host and p needs no alignment.
void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void StoreU32(uint8_t* p, uint32_t v) {
    StoreU16(p, static_cast<uint16_t>(v));
    StoreU16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LoadU32(const uint8_t* p) {
    // Each half is widened before the shift; a high half such as 0x9AC6 shifted left by 16 as a
    // plain int would overflow.
    return uint32_t(LoadU16(p)) | uint32_t(LoadU16(p + 2)) << 16;
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;

// Saturates instead of wrapping: 30000 + 10000 = 40000 becomes 32767, where a bare cast would give
// -25536.
int16_t Clamp16(int32_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

}  // namespace

WmfRecordReader::WmfRecordReader(const uint8_t* data, size_t size)
    : data_(data), size_(data == nullptr ? 0 : size) {
    if (size_ >= kPlaceableSize && LoadU32(data_) == kPlaceableKey) at_ = kPlaceableSize;
    // The header states its own length in words at offset 2, so 9 means 18 bytes and a longer
    // header is skipped whole. Too few bytes for a header gives 0, which the next test rejects;
    // null data ends up there too, as its size was set to 0.
    const size_t headerBytes = size_ - at_ >= kWmfHeaderSize ? LoadU16(data_ + at_ + 2) * size_t(2) : 0;
    if (headerBytes < kWmfHeaderSize || headerBytes > size_ - at_) {
        damaged_ = true;
        at_ = size_;
        return;
    }
    at_ += headerBytes;
}

bool WmfRecordReader::Next(uint16_t* function, const uint8_t** params, size_t* paramBytes) {
    // at_ never passes size_, so the subtraction cannot wrap. Running out of bytes here ends the
    // walk without setting damaged_.
    if (size_ - at_ < kWmfRecordHeadSize) return false;
    // The doubling needs 64 bits: 0x80000000 words would wrap to 0 in 32.
    const uint64_t recordBytes = uint64_t(LoadU32(data_ + at_)) * 2;
    // The lower bound also guarantees progress, since a record of size 0 would leave at_ where it
    // is and the walk would never end.
    if (recordBytes < kWmfRecordHeadSize || recordBytes > size_ - at_) {
        damaged_ = true;
        at_ = size_;
        return false;
    }
    *function = LoadU16(data_ + at_ + 4);
    // Moving at_ to the end makes later calls return false as well, whatever bytes follow the end
    // record.
    if (*function == META_EOF) {
        at_ = size_;
        return false;
    }
    *params = data_ + at_ + kWmfRecordHeadSize;
    *paramBytes = size_t(recordBytes) - kWmfRecordHeadSize;
    at_ += size_t(recordBytes);
    return true;
}

bool ReadWmfWindow(const uint8_t* data, size_t size, WmfRect* out) {
    WmfRecordReader records(data, size);
    uint16_t function = 0;
    const uint8_t* p = nullptr;
    size_t n = 0;
    bool haveOrg = false, haveExt = false;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    while ((!haveOrg || !haveExt) && records.Next(&function, &p, &n)) {
        // Both records hold y before x.
        if (n < 4 || (function != META_SETWINDOWORG && function != META_SETWINDOWEXT)) continue;
        // The cast to a signed type restores negative coordinates: 0xFFF6 is read as -10.
        const auto second = static_cast<int16_t>(LoadU16(p)), first = static_cast<int16_t>(LoadU16(p + 2));
        if (function == META_SETWINDOWORG && !haveOrg) {
            x = first, y = second, haveOrg = true;
        } else if (function == META_SETWINDOWEXT && !haveExt) {
            cx = first, cy = second, haveExt = true;
        }
    }
    // A missing origin is fine because x and y started at 0. The extent is added to the origin, so
    // origin (10, 20) with extent (100, 50) gives the rectangle 10, 20, 110, 70.
    if (!haveExt) return false;
    *out = WmfRect{x, y, Clamp16(int32_t(x) + cx), Clamp16(int32_t(y) + cy)};
    return true;
}

WmfWriter::WmfWriter() {
    bytes_.resize(kWmfHeaderSize);
}

// Rounds the size up to whole words: 7 parameter bytes give (6 + 7 + 1) / 2 = 7 words, or 14
// bytes. The caller must then append exactly the announced parameters plus a zero byte if their
// count is odd, or every later record is misplaced.
void WmfWriter::BeginRecord(uint16_t function, size_t parameterBytes) {
    const size_t words = (kWmfRecordHeadSize + parameterBytes + 1) / 2;
    if (words > UINT32_MAX) throw std::length_error("metafile record too large");
    const auto w = static_cast<uint32_t>(words);
    if (w > largestRecordWords_) largestRecordWords_ = w;
    PutU32(w);
    PutU16(function);
}

void WmfWriter::PutU16(uint16_t v) {
    uint8_t b[2];
    StoreU16(b, v);
    bytes_.insert(bytes_.end(), b, b + 2);
}

void WmfWriter::PutU32(uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
}

void WmfWriter::PutBytes(const uint8_t* p, size_t n) {
    if (n > 0) bytes_.insert(bytes_.end(), p, p + n);
}

void WmfWriter::SetWindowOrg(int16_t x, int16_t y) {
    BeginRecord(META_SETWINDOWORG, 4);
    PutU16(static_cast<uint16_t>(y));
    PutU16(static_cast<uint16_t>(x));
}

void WmfWriter::SetWindowExt(int16_t cx, int16_t cy) {
    BeginRecord(META_SETWINDOWEXT, 4);
    PutU16(static_cast<uint16_t>(cy));
    PutU16(static_cast<uint16_t>(cx));
}

void WmfWriter::SetMapMode(uint16_t mode) {
    BeginRecord(META_SETMAPMODE, 2);
    PutU16(mode);
}

void WmfWriter::Escape(uint16_t function, const uint8_t* data, uint16_t size) {
    BeginRecord(META_ESCAPE, 4 + size_t(size));
    PutU16(function);
    PutU16(size);
    PutBytes(data, size);
    if (size % 2 != 0) bytes_.push_back(0);
}

void WmfWriter::SetBkColor(COLORREF colour) {
    BeginRecord(META_SETBKCOLOR, 4);
    PutU32(colour);
}

void WmfWriter::SetStretchBltMode(uint16_t mode) {
    BeginRecord(META_SETSTRETCHBLTMODE, 2);
    PutU16(mode);
}

void WmfWriter::Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    BeginRecord(META_RECTANGLE, 8);
    PutU16(static_cast<uint16_t>(bottom));
    PutU16(static_cast<uint16_t>(right));
    PutU16(static_cast<uint16_t>(top));
    PutU16(static_cast<uint16_t>(left));
}

void WmfWriter::ExtTextOut(int16_t x, int16_t y, uint16_t options, const WmfRect& rect,
                           std::u16string_view text) {
    const bool withRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    // Checked before BeginRecord, so that a throw leaves no half-written record behind.
    if (text.size() > INT16_MAX) throw std::length_error("metafile text too long");
    // Rounds up to an even count: 5 characters take 6 bytes, the last being the zero appended at
    // the end.
    const size_t textBytes = (text.size() + 1) & ~size_t{1};
    BeginRecord(META_EXTTEXTOUT, 8 + (withRect ? 8 : 0) + textBytes);
    PutU16(static_cast<uint16_t>(y));
    PutU16(static_cast<uint16_t>(x));
    PutU16(static_cast<uint16_t>(text.size()));
    PutU16(options);
    if (withRect) {
        PutU16(static_cast<uint16_t>(rect.left));
        PutU16(static_cast<uint16_t>(rect.top));
        PutU16(static_cast<uint16_t>(rect.right));
        PutU16(static_cast<uint16_t>(rect.bottom));
    }
    for (char16_t c : text) bytes_.push_back(static_cast<uint8_t>(c));
    if (text.size() % 2 != 0) bytes_.push_back(0);
}

void WmfWriter::StretchDib(const WmfRect& dest, const WmfRect& source, uint16_t usage,
                           uint32_t rasterOp, const uint8_t* dib, size_t dibSize) {
    // Parameters: raster operation (u32), usage, then the source and the
    // destination rectangles as height, width, y, x.
    constexpr size_t kFixedParameterBytes = 4 + 2 + 8 + 8;
    BeginRecord(META_STRETCHDIB, kFixedParameterBytes + dibSize);
    PutU32(rasterOp);
    PutU16(usage);
    PutU16(static_cast<uint16_t>(source.bottom - source.top));
    PutU16(static_cast<uint16_t>(source.right - source.left));
    PutU16(static_cast<uint16_t>(source.top));
    PutU16(static_cast<uint16_t>(source.left));
    PutU16(static_cast<uint16_t>(dest.bottom - dest.top));
    PutU16(static_cast<uint16_t>(dest.right - dest.left));
    PutU16(static_cast<uint16_t>(dest.top));
    PutU16(static_cast<uint16_t>(dest.left));
    PutBytes(dib, dibSize);
    if (dibSize % 2 != 0) bytes_.push_back(0);
}

// The end record goes in first so that the total includes it. With one SetMapMode call the total
// is 9 + 4 + 3 = 16 words and the largest record is 4.
std::vector<uint8_t> WmfWriter::Finish() {
    BeginRecord(META_EOF, 0);
    const size_t totalWords = bytes_.size() / 2;
    if (totalWords > UINT32_MAX) throw std::length_error("metafile too large");
    // Taken only after the last append, which may have moved the buffer.
    uint8_t* h = bytes_.data();
    StoreU16(h + 0, kMemoryMetafile);
    StoreU16(h + 2, kHeaderWords);
    StoreU16(h + 4, kMetafileVersion);
    StoreU32(h + 6, static_cast<uint32_t>(totalWords));
    StoreU16(h + 10, 0);  // objects
    StoreU32(h + 12, largestRecordWords_);
    StoreU16(h + 16, 0);  // parameters
    std::vector<uint8_t> out;
    out.swap(bytes_);
    // Restores the state the constructor sets up, so the writer can start another metafile.
    bytes_.resize(kWmfHeaderSize);
    largestRecordWords_ = 0;
    return out;
}

}  // namespace mw::platform
