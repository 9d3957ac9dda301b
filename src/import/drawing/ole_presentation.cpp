/*
 * Turns PNG or EMF bytes into Windows metafile bits for an object's cached presentation. A PNG is
 * decoded to 24-bit rows, packed behind a bitmap header and passed to DibToWmf; an EMF must pass
 * IsEmfHeader before it is wrapped. Both converters report failure as a count of 0, and the byte
 * helpers fix the little-endian order whatever the machine.
 */
#include "import/drawing/ole_presentation.h"

#include <cstring>
#include <limits>
#include <vector>

#include "common/metafile.h"
#include "platform/emf_in_wmf.h"
#include "platform/png_decoder.h"

namespace mw {
namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr size_t kEmfMinHeaderSize = 88;
constexpr size_t kEmfSignatureOffset = 40;
constexpr uint32_t kEmfSignature = 0x464D4520u;  // " EMF"

uint32_t LoadU32(const uint8_t* p) {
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

}  // namespace

uint32_t PngToMetafile(const uint8_t* bytes, size_t length, SharedBuffer& out) {
    platform::BgrBitmap bitmap;
    if (!platform::DecodePngToBgr(bytes, length, std::numeric_limits<int16_t>::max(), &bitmap))
        return 0;
    // A packed bitmap: the header (top-down rows: negative height, 24 bits,
    // BI_RGB) and the rows as decoded.
    std::vector<uint8_t> dib(kBitmapInfoHeaderSize + bitmap.pixels.size(), 0);
    // The buffer starts zeroed, so the header fields not stored below (image size, resolution,
    // palette counts) stay 0, which BI_RGB allows.
    uint8_t* h = dib.data();
    StoreU32(h + 0, static_cast<uint32_t>(kBitmapInfoHeaderSize));
    StoreU32(h + 4, bitmap.width);
    // A height of 2 is stored as 0xFFFFFFFE, that is -2; the limit given to the decoder keeps the
    // signed cast in range.
    StoreU32(h + 8, static_cast<uint32_t>(-static_cast<int32_t>(bitmap.height)));
    StoreU16(h + 12, 1);
    StoreU16(h + 14, 24);
    StoreU32(h + 16, BI_RGB);
    std::memcpy(h + kBitmapInfoHeaderSize, bitmap.pixels.data(), bitmap.pixels.size());
    return DibToWmf(dib.data(), dib.size(), out);
}

uint32_t EmfToWmf(const uint8_t* bytes, size_t length, SharedBuffer& out) {
    if (!IsEmfHeader(bytes, length)) return 0;
    const std::vector<uint8_t> bits = platform::EmfToWinMetafile(bytes, length);
    // Tested before `out` is resized, so a failure leaves it alone; a larger size would not fit
    // the 32-bit count returned.
    if (bits.empty() || bits.size() > UINT32_MAX) return 0;
    std::memcpy(out.Resize(bits.size(), 0), bits.data(), bits.size());
    return static_cast<uint32_t>(bits.size());
}

bool IsEmfHeader(const uint8_t* bytes, size_t length) {
    // The length test must come first: the loads below reach up to byte 43.
    if (bytes == nullptr || length < kEmfMinHeaderSize) return false;
    const uint32_t headerSize = LoadU32(bytes + 4);
    return LoadU32(bytes) == kEmrHeader && LoadU32(bytes + kEmfSignatureOffset) == kEmfSignature &&
           headerSize >= kEmfMinHeaderSize && headerSize <= length;
}

}  // namespace mw
