/*
 * Packs an EMF into a WMF as a run of comment escapes and joins such a run back together. The
 * writing side cuts the bytes into chunks, puts a header with running sizes before each, and ends
 * with mapping records taken from the EMF's bounds. The reading side walks the records, uses those
 * sizes to check that a piece continues the ones before it, and hands over the result only when it
 * is complete and starts with an EMF header.
 */
#include "platform/emf_in_wmf.h"

#include <algorithm>
#include <cstring>

#include "platform/wmf_writer.h"

namespace mw::platform {
namespace {

constexpr uint16_t kMfComment = 0x000F;
constexpr uint32_t kWmfcIdentifier = 0x43464D57u;  // "WMFC"
constexpr uint32_t kCommentTypeEmf = 1;
constexpr uint32_t kCommentVersion = 0x00010000u;
// Identifier, type, version, checksum, flags, record count, this record's
// size, bytes remaining, total size.
constexpr size_t kCommentHeadSize = 34;
constexpr size_t kEmfMinHeader = 88;
constexpr uint16_t kMmAnisotropic = 8;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The length test comes first, so the reads at offsets 0 and 40 stay inside the buffer.
bool IsEmf(const uint8_t* p, size_t n) {
    return p != nullptr && n >= kEmfMinHeader && Le32(p) == 1 && Le32(p + 40) == 0x464D4520u;
}

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

std::vector<uint8_t> EmfToWinMetafile(const uint8_t* emf, size_t size) {
    // The upper limit keeps the rounding sum for the record count and the stepping loop offset
    // from wrapping in 32 bits.
    if (!IsEmf(emf, size) || size > UINT32_MAX - kEmfCommentChunk) return {};
    // The checksum makes the XOR of the EMF's words and itself all ones.
    uint16_t x = 0;
    for (size_t k = 0; k + 1 < size; k += 2) x ^= Le16(emf + k);
    // An odd last byte counts as the low half of a word. For words 0x1234 and 0x00FF the XOR is
    // 0x12CB and the checksum 0xED34.
    if (size % 2 != 0) x ^= emf[size - 1];
    const uint16_t checksum = static_cast<uint16_t>(~x);
    const auto total = static_cast<uint32_t>(size);
    const uint32_t records = (total + kEmfCommentChunk - 1) / kEmfCommentChunk;

    WmfWriter wmf;
    std::vector<uint8_t> piece(kCommentHeadSize + kEmfCommentChunk);
    // An EMF of 20000 bytes gives 3 pieces of 8192, 8192 and 3616 bytes, with 11808, 3616 and 0
    // bytes remaining.
    for (uint32_t at = 0; at < total; at += kEmfCommentChunk) {
        const uint32_t n = std::min(kEmfCommentChunk, total - at);
        uint8_t* h = piece.data();
        Put32(h + 0, kWmfcIdentifier);
        Put32(h + 4, kCommentTypeEmf);
        Put32(h + 8, kCommentVersion);
        Put16(h + 12, checksum);
        Put32(h + 14, 0);  // flags
        Put32(h + 18, records);
        Put32(h + 22, n);
        Put32(h + 26, total - at - n);
        Put32(h + 30, total);
        std::memcpy(h + kCommentHeadSize, emf + at, n);
        wmf.Escape(kMfComment, h, static_cast<uint16_t>(kCommentHeadSize + n));
    }
    // The EMF's bounds (device units, inclusive) as the window.
    const int64_t left = int32_t(Le32(emf + 8)), top = int32_t(Le32(emf + 12));
    const int64_t right = int32_t(Le32(emf + 16)), bottom = int32_t(Le32(emf + 20));
    wmf.SetMapMode(kMmAnisotropic);
    wmf.SetWindowOrg(Clamp16(left), Clamp16(top));
    // Inclusive bounds need the +1: 0 to 99 is 100 units wide. The 64-bit difference cannot
    // overflow, and an extent of 40000 is clamped to 32767.
    wmf.SetWindowExt(Clamp16(right - left + 1), Clamp16(bottom - top + 1));
    return wmf.Finish();
}

bool EmfFromWinMetafile(const uint8_t* wmf, size_t size, std::vector<uint8_t>* out) {
    if (wmf == nullptr || out == nullptr) return false;
    WmfRecordReader records(wmf, size);
    std::vector<uint8_t> emf;
    uint32_t total = 0;
    bool started = false;
    uint16_t function = 0;
    const uint8_t* r = nullptr;
    size_t params = 0;
    while (records.Next(&function, &r, &params)) {
        const bool comment = function == META_ESCAPE && params >= 4 + kCommentHeadSize &&
                             Le16(r) == kMfComment && Le32(r + 4) == kWmfcIdentifier &&
                             Le32(r + 8) == kCommentTypeEmf;
        if (comment) {
            const uint8_t* h = r + 4;
            const uint32_t n = Le32(h + 22), remaining = Le32(h + 26), whole = Le32(h + 30);
            const size_t byteCount = Le16(r + 2);
            // The piece has to fit the escape's byte count, and that count the record, or the
            // insert below would read past the record.
            if (byteCount > params - 4 || byteCount < kCommentHeadSize + uint64_t(n)) return false;
            if (!started) {
                // The whole EMF cannot be larger than the metafile carrying it.
                if (whole == 0 || whole > size) return false;
                total = whole;
                emf.reserve(whole);
                started = true;
            }
            // Bytes gathered, this piece and the rest must add up to the total. With 20000 bytes,
            // a repeated first piece gives 8192 + 8192 + 11808 = 28192 and is refused.
            if (whole != total || uint64_t(emf.size()) + n + remaining != total) return false;
            emf.insert(emf.end(), h + kCommentHeadSize, h + kCommentHeadSize + n);
            if (remaining == 0) break;
        } else if (started) {
            return false;  // the pieces must follow one another
        }
    }
    // The size test also catches a metafile that ends before its last piece.
    if (!started || emf.size() != total || !IsEmf(emf.data(), emf.size())) return false;
    out->swap(emf);
    return true;
}

}  // namespace mw::platform
