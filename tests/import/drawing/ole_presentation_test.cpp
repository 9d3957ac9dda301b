/*
 * Builds PNG and EMF pictures in memory, converts them to metafiles, and reads the resulting bytes
 * back by offset. The PNG tests encode a small picture with libpng, convert it, walk the
 * metafile's records to the packed bitmap and compare its header and pixels. The EMF tests fill a
 * byte buffer by hand, wrap it in a metafile and extract it again. Failure cases go through the
 * same entry points and expect a zero or false result with the output left empty.
 */
#include "import/drawing/ole_presentation.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "common/metafile.h"
#include "platform/emf_in_wmf.h"
#include "platform/png_decoder.h"

namespace {

// Writes a PNG of `width` x `height` from rows of `channels` samples of
// `depth` bits (colour type `type`); `palette` for palette pictures.
std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, int type, int depth,
                              const std::vector<std::vector<uint8_t>>& rows,
                              const std::vector<png_color>& palette = {}) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The callback finds its target through the io pointer, so libpng appends straight to out and
    // the vector must outlive the write struct.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // image data.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    // Each row must already be packed for its depth, and the number of rows must equal the height
    // given to png_set_IHDR.
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The upper half is widened to unsigned before the shift; as a promoted int, a value of 0x8000 or
// more would run into the sign bit.
uint32_t U32(const uint8_t* p) {
    return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}

// The packed bitmap inside the metafile's StretchDIBits record.
const uint8_t* FindDib(const mw::SharedBuffer& wmf, size_t* dibSize) {
    // The first record follows a header of nine 16-bit words, 18 bytes. A record opens with its
    // size in words (four bytes) and its function number (two bytes).
    const uint8_t* p = wmf.Data() + 18;
    const uint8_t* end = wmf.Data() + wmf.Size();
    while (p + 6 <= end) {
        const uint32_t words = U32(p);
        if (U16(p + 4) == 0x0F43) {
            *dibSize = words * 2 - 6 - 22;
            // Skips the six bytes of record header and 22 of parameters. For the 64-byte bitmap of
            // a 3 x 2 picture the record is 46 words long, and 46 * 2 - 6 - 22 gives 64 again.
            return p + 6 + 22;
        }
        // A size of zero would leave p where it is and loop for ever.
        if (words == 0) break;
        p += words * 2;
    }
    return nullptr;
}

struct PngCase {
    const char* what;
    int type, depth;
    std::vector<uint8_t> row;  // one row of 3 pixels
    std::vector<png_color> palette;
    // Blue comes first, as in the bitmap: palette entry {200, 100, 50} is expected as 50, 100,
    // 200.
    uint8_t firstPixelBgr[3];
};

TEST(PngToMetafileTest, EveryColourTypeBecomesA24BitTopDownBitmap) {
    const PngCase cases[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 1, 2, 3, 4, 5, 6}, {}, {30, 20, 10}},
        {"RGBA keeps the colours and drops alpha", PNG_COLOR_TYPE_RGBA, 8,
         {10, 20, 30, 0, 1, 2, 3, 128, 4, 5, 6, 255}, {}, {30, 20, 10}},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, {77, 0, 255}, {}, {77, 77, 77}},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 0, 1, 1, 2, 2}, {}, {9, 9, 9}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {1, 0, 1}, {{0, 0, 0}, {200, 100, 50}}, {50, 100, 200}},
        {"16-bit RGB keeps the high bytes", PNG_COLOR_TYPE_RGB, 16,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {0x9A, 0x56, 0x12}},
        {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1, {0x80}, {}, {255, 255, 255}},
    };
    for (const PngCase& c : cases) {
        // The same row is written twice, which lets the check on the second row compare the bitmap
        // with itself.
        const auto png = WritePng(3, 2, c.type, c.depth, {c.row, c.row}, c.palette);
        mw::SharedBuffer wmf;
        const uint32_t n = mw::PngToMetafile(png.data(), png.size(), wmf);
        ASSERT_NE(n, 0u) << c.what;
        EXPECT_EQ(n, wmf.Size());
        size_t dibSize = 0;
        const uint8_t* dib = FindDib(wmf, &dibSize);
        ASSERT_NE(dib, nullptr) << c.what;
        // 3 pixels wide: a stride of 12 bytes.
        ASSERT_EQ(dibSize, 40u + 12u * 2) << c.what;
        EXPECT_EQ(U32(dib + 4), 3u);
        // A negative height marks a bitmap whose first stored row is the top one, so the pixels at
        // offset 40 belong to the first PNG row.
        EXPECT_EQ(static_cast<int32_t>(U32(dib + 8)), -2);  // top-down
        EXPECT_EQ(U16(dib + 12), 1);
        EXPECT_EQ(U16(dib + 14), 24);
        EXPECT_EQ(U32(dib + 16), 0u);
        EXPECT_EQ(0, std::memcmp(dib + 40, c.firstPixelBgr, 3)) << c.what;
        // The second row starts at 40 + 12 = 52. Only the nine colour bytes are compared; the
        // three bytes of padding are left out.
        EXPECT_EQ(0, std::memcmp(dib + 40, dib + 52, 9)) << c.what;  // second row
    }
}

TEST(PngToMetafileTest, DamagedTruncatedAndOversizedPicturesGiveNoMetafile) {
    const std::vector<uint8_t> row(3 * 4, 7);
    const auto png = WritePng(4, 3, PNG_COLOR_TYPE_RGB, 8, {row, row, row});
    mw::SharedBuffer wmf;
    // The cuts fall at nothing, inside the eight-byte signature, right after it, after the header
    // chunk (8 + 25 = 33), halfway, and one byte before the 12-byte end chunk.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{8}, size_t{33}, png.size() / 2, png.size() - 13})
        EXPECT_EQ(mw::PngToMetafile(png.data(), cut, wmf), 0u) << cut;
    std::vector<uint8_t> damaged = png;
    damaged[damaged.size() / 2] ^= 0xFF;
    EXPECT_EQ(mw::PngToMetafile(damaged.data(), damaged.size(), wmf), 0u);
    // All the failed calls share wmf, so this shows that none of them left partial output behind.
    EXPECT_EQ(wmf.Size(), 0u);
    EXPECT_EQ(mw::PngToMetafile(nullptr, 0, wmf), 0u);

    // A header declaring 40000 x 40000 pixels is refused before any buffer
    // of that size exists: wider than a metafile and above the pixel cap.
    const std::vector<uint8_t> one(3, 1);
    std::vector<uint8_t> huge = WritePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {one});
    mw::platform::BgrBitmap bitmap;
    // Rewrites the big-endian width and height in a copy of the 1 x 1 picture; 40000 becomes 00 00
    // 9C 40. The offsets 16 and 20 follow the signature, the chunk length and the chunk type.
    auto patchSize = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> v = huge;
        for (int k = 0; k < 4; ++k) {
            v[16 + k] = static_cast<uint8_t>(w >> (24 - 8 * k));
            v[20 + k] = static_cast<uint8_t>(h >> (24 - 8 * k));
        }
        // The header's CRC over type and data.
        const uint32_t crc = static_cast<uint32_t>(::crc32(0, v.data() + 12, 17));
        for (int k = 0; k < 4; ++k) v[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        return v;
    };
    // Only the width breaks the limit of 32767 here; the pixel count stays small.
    const auto wide = patchSize(40000, 1);
    EXPECT_FALSE(mw::platform::DecodePngToBgr(wide.data(), wide.size(), 32767, &bitmap));
    // Both sides are below 32767, so the side limit alone does not cover this size.
    const auto many = patchSize(20000, 20000);  // 400 megapixels
    EXPECT_FALSE(mw::platform::DecodePngToBgr(many.data(), many.size(), 32767, &bitmap));
    EXPECT_TRUE(bitmap.pixels.empty());
}

TEST(IsEmfHeaderTest, RecognisesTheHeaderRecordOnly) {
    std::vector<uint8_t> emf(100, 0);
    // The smallest header accepted here: record type 1, a record size of 88 at offset 4 and the
    // signature bytes at offset 40. Each variant below changes one condition.
    emf[0] = 1;
    emf[4] = 88;
    emf[40] = 0x20, emf[41] = 0x45, emf[42] = 0x4D, emf[43] = 0x46;
    EXPECT_TRUE(mw::IsEmfHeader(emf.data(), emf.size()));
    EXPECT_FALSE(mw::IsEmfHeader(emf.data(), 87));
    auto h87 = emf;
    h87[4] = 87;
    EXPECT_FALSE(mw::IsEmfHeader(h87.data(), h87.size()));
    // The declared size of 101 exceeds the 100 bytes present.
    auto beyond = emf;
    beyond[4] = 101;
    EXPECT_FALSE(mw::IsEmfHeader(beyond.data(), beyond.size()));
    auto type2 = emf;
    type2[0] = 2;
    EXPECT_FALSE(mw::IsEmfHeader(type2.data(), type2.size()));
    mw::SharedBuffer out;
    EXPECT_EQ(mw::EmfToWmf(type2.data(), type2.size(), out), 0u);
    EXPECT_EQ(out.Size(), 0u);
}

TEST(EmfToWmfTest, TheMetafileCarriesTheEmfWholeInCommentRecords) {
    // An EMF of 20000 bytes takes three comment records of at most 8192.
    std::vector<uint8_t> emf(20000);
    for (size_t k = 0; k < emf.size(); ++k) emf[k] = static_cast<uint8_t>(k * 13 + 1);
    const uint8_t head[] = {1, 0, 0, 0, 88, 0, 0, 0};
    // Copied after the pattern loop, which would otherwise overwrite the record type and size.
    std::memcpy(emf.data(), head, sizeof head);
    emf[40] = 0x20, emf[41] = 0x45, emf[42] = 0x4D, emf[43] = 0x46;
    mw::SharedBuffer out;
    const uint32_t n = mw::EmfToWmf(emf.data(), emf.size(), out);
    ASSERT_GT(n, emf.size());
    ASSERT_EQ(out.Size(), n);
    const std::vector<uint8_t> wmf(out.Data(), out.Data() + n);
    EXPECT_EQ(wmf[0], 1);  // a memory metafile of nine header words
    EXPECT_EQ(wmf[2], 9);
    std::vector<uint8_t> back;
    ASSERT_TRUE(mw::platform::EmfFromWinMetafile(wmf.data(), wmf.size(), &back));
    EXPECT_EQ(back, emf);
    // With a placeable header in front it is found as well.
    std::vector<uint8_t> placed(22, 0);
    mw::WritePlaceableHeader(placed.data(), 0, 0, 100, 50, 1440);
    placed.insert(placed.end(), wmf.begin(), wmf.end());
    // Emptied so that the comparison below cannot pass on the result of the first extraction.
    back.clear();
    EXPECT_TRUE(mw::platform::EmfFromWinMetafile(placed.data(), placed.size(), &back));
    EXPECT_EQ(back, emf);

    // Pieces that do not join up, a metafile cut short inside them, and one
    // without them carry no EMF.
    std::vector<uint8_t> broken = wmf;
    broken[18 + 6 + 4 + 26] ^= 1;  // the first piece's remaining byte count
    std::vector<uint8_t> none;
    EXPECT_FALSE(mw::platform::EmfFromWinMetafile(broken.data(), broken.size(), &none));
    // The first 9000 bytes cannot hold an EMF of 20000, so extraction has to fail rather than
    // return the part it found.
    EXPECT_FALSE(mw::platform::EmfFromWinMetafile(wmf.data(), 9000, &none));
    mw::SharedBuffer plain;
    mw::MakeMetafileHeader58(plain, 100, 50);
    EXPECT_FALSE(mw::platform::EmfFromWinMetafile(plain.Data(), plain.Size(), &none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
