/*
 * Checks the code that turns rectangles, packed bitmaps and cached OLE presentations into Windows
 * metafiles by parsing the bytes left in a SharedBuffer. Records walks such a result and verifies
 * the header totals, so the tests can concentrate on record functions and parameters. MakeDib
 * builds the bitmap input, sound or deliberately wrong, and Convert can pass it on with a
 * shortened size. A rejected bitmap must give 0 and leave the output buffer as it was. The OLE
 * tests wrap the same kinds of input in a compound storage and compare the outcome with the plain
 * bytes or the direct conversion.
 */
#include "common/metafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/wmf_writer.h"

namespace {

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The low word comes first. The cast matters: a uint16_t promotes to signed int, and shifting a
// high word such as 0x9AC6 left by 16 would overflow it.
uint32_t U32(const uint8_t* p) {
    return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}

// One metafile record. words counts 16-bit units and includes the three that hold the size and
// function; params points into the walked buffer, so a Record is usable only while that buffer
// stays alive and unchanged.
struct Record {
    uint32_t words;
    uint16_t function;
    const uint8_t* params;
};

// Walks the records of a memory metafile, checking the header's totals.
std::vector<Record> Records(const uint8_t* wmf, uint64_t size) {
    std::vector<Record> out;
    EXPECT_GE(size, 18u);
    EXPECT_EQ(1, U16(wmf));
    // The header gives its own length in words: 9 words are the 18 bytes after which the first
    // record starts.
    EXPECT_EQ(9, U16(wmf + 2));
    EXPECT_EQ(0x0300, U16(wmf + 4));
    EXPECT_EQ(size / 2, U32(wmf + 6));
    uint32_t largest = 0;
    for (uint64_t at = 18; at + 6 <= size;) {
        Record r{U32(wmf + at), U16(wmf + at + 4), wmf + at + 6};
        // A record under 3 words cannot hold its own size and function, and a count of 0 would
        // keep the loop in place. The 2ull factor makes the sum 64-bit, so a huge count cannot
        // wrap past the check.
        if (r.words < 3 || at + r.words * 2ull > size) {
            ADD_FAILURE() << "bad record at " << at;
            break;
        }
        largest = std::max(largest, r.words);
        out.push_back(r);
        at += r.words * 2ull;
        // Function 0 ends the metafile and must finish exactly at the stated size, with no bytes
        // after it.
        if (r.function == 0) {
            EXPECT_EQ(size, at);
            break;
        }
    }
    // The header must name the longest record in words, with the end record counted too.
    EXPECT_EQ(largest, U32(wmf + 12));
    return out;
}

TEST(PlaceableHeaderTest, WriteAndCheck) {
    uint8_t h[22];
    mw::WritePlaceableHeader(h, 0, 0, 100, 50, 1440);
    EXPECT_EQ(0x9AC6CDD7u, U32(h));
    EXPECT_EQ(100, U16(h + 10));
    EXPECT_EQ(50, U16(h + 12));
    EXPECT_EQ(1440, U16(h + 14));
    EXPECT_TRUE(mw::CheckPlaceableHeader(h, sizeof h, false));
    EXPECT_FALSE(mw::CheckPlaceableHeader(h, 21, false));
    uint8_t changed[22];
    std::memcpy(changed, h, 22);
    changed[10] ^= 1;
    EXPECT_FALSE(mw::CheckPlaceableHeader(changed, 22, false));
    // The checksum is an XOR of 16-bit words. Flipping bit 0 of word 0 cancels the flip already
    // made in word 5, so the checksum matches again and only the wrong key is left to reject.
    changed[0] ^= 1;
    EXPECT_FALSE(mw::CheckPlaceableHeader(changed, 22, false));
    // A zero checksum passes and is filled in on request.
    const uint16_t checksum = U16(h + 20);
    // The true checksum is 0xCDD7 ^ 0x9AC6 ^ 100 ^ 50 ^ 1440 = 0x52E7, so a restored value cannot
    // be confused with the zero stored here.
    h[20] = h[21] = 0;
    EXPECT_TRUE(mw::CheckPlaceableHeader(h, 22, false));
    EXPECT_EQ(0, U16(h + 20));
    EXPECT_TRUE(mw::CheckPlaceableHeader(h, 22, true));
    EXPECT_EQ(checksum, U16(h + 20));
    EXPECT_FALSE(mw::CheckPlaceableHeader(nullptr, 22, false));
}

TEST(GeneratedMetafileTest, OutlineRectangle) {
    mw::SharedBuffer buffer;
    // Starts with a larger buffer to show that neither the old size nor the old capacity survives
    // the call.
    buffer.Resize(1000);
    const uint8_t* p = mw::MakeMetafileHeader58(buffer, 200, 100);
    ASSERT_EQ(58u, buffer.Size());
    EXPECT_EQ(58u, buffer.Capacity());
    EXPECT_EQ(buffer.Data(), p);
    // 18 header bytes plus records of 10, 10, 14 and 6 bytes make 58, or 29 words; the 14-byte
    // rectangle is the longest at 7 words.
    EXPECT_EQ(29u, U32(p + 6));
    EXPECT_EQ(7u, U32(p + 12));
    const auto records = Records(p, 58);
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(0x020B, records[0].function);
    EXPECT_EQ(0, U16(records[0].params));
    EXPECT_EQ(0x020C, records[1].function);
    EXPECT_EQ(100, U16(records[1].params));      // y extent first
    EXPECT_EQ(200, U16(records[1].params + 2));  // then x
    EXPECT_EQ(0x041B, records[2].function);
    EXPECT_EQ(7u, records[2].words);
    EXPECT_EQ(100, U16(records[2].params));      // bottom
    EXPECT_EQ(200, U16(records[2].params + 2));  // right
    EXPECT_EQ(0, U16(records[2].params + 4));
    EXPECT_EQ(0, U16(records[2].params + 6));
    EXPECT_EQ(0x0000, records[3].function);
}

TEST(GeneratedMetafileTest, FilledRectangle) {
    mw::SharedBuffer buffer;
    const uint8_t* p = mw::MakeMetafileHeader76(buffer, 300, 40, 0x00112233);
    ASSERT_EQ(76u, buffer.Size());
    EXPECT_EQ(38u, U32(p + 6));
    EXPECT_EQ(11u, U32(p + 12));
    const auto records = Records(p, 76);
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ(0x0201, records[2].function);
    EXPECT_EQ(0x00112233u, U32(records[2].params));
    // An ExtTextOut with no characters and ETO_OPAQUE just fills its rectangle with the background
    // colour, so the record that sets the colour has to come before it.
    EXPECT_EQ(0x0A32, records[3].function);
    EXPECT_EQ(11u, records[3].words);
    const uint8_t* t = records[3].params;
    EXPECT_EQ(0, U16(t));      // y
    EXPECT_EQ(0, U16(t + 2));  // x
    EXPECT_EQ(0, U16(t + 4));  // string length
    EXPECT_EQ(2, U16(t + 6));  // ETO_OPAQUE
    // This rectangle is stored left, top, right, bottom from t + 8, the reverse of the
    // bottom-first order in the 0x041B record.
    EXPECT_EQ(300, U16(t + 12));
    EXPECT_EQ(40, U16(t + 14));
}

// A packed bitmap with the given header fields, the colour table and pixel
// bytes its header describes, and `extra` more bytes.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bitCount,
                             uint32_t compression = 0, uint32_t clrUsed = 0, int64_t extra = 0,
                             uint32_t sizeImage = 0) {
    std::vector<uint8_t> d(40);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    d[12] = 1;
    d[14] = static_cast<uint8_t>(bitCount);
    put32(16, compression);
    put32(20, sizeImage);
    put32(32, clrUsed);
    uint64_t table = 0;
    // Up to 8 bits, a zero clrUsed means a full table, such as 256 entries for 8 bits. Deeper
    // bitmaps have a table only when clrUsed asks for one.
    if (bitCount <= 8)
        table = clrUsed != 0 ? clrUsed : (1u << bitCount);
    else
        table = clrUsed;
    uint64_t masks = compression == 3 ? 12 : 0;
    // Widening before the negation keeps even the lowest int32_t height representable.
    const uint64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes.
    // Run-length data has no fixed row size, so its length is sizeImage.
    uint64_t pixels =
        compression == 1 || compression == 2
            ? sizeImage
            : (static_cast<uint64_t>(width < 0 ? 0 : width) * bitCount + 31) / 32 * 4 * h;
    // Only the added bytes become 0xAB; the 40 header bytes stay as set.
    d.resize(static_cast<size_t>(40 + masks + table * 4 + pixels + extra), 0xAB);
    return d;
}

// The default size stands for the whole vector; a smaller one simulates truncation without
// altering the header.
uint32_t Convert(const std::vector<uint8_t>& dib, mw::SharedBuffer& out, uint64_t size = ~0ull) {
    return mw::DibToWmf(dib.data(), size == ~0ull ? dib.size() : size, out);
}

TEST(DibToWmfTest, DrawsTheBitmapAtItsExtent) {
    const auto dib = MakeDib(3, 2, 24);  // stride 12 bytes
    ASSERT_EQ(40u + 24u, dib.size());
    mw::SharedBuffer out;
    const uint32_t n = Convert(dib, out);
    ASSERT_NE(0u, n);
    EXPECT_EQ(n, out.Size());
    const auto records = Records(out.Data(), out.Size());
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ(0x020C, records[1].function);
    EXPECT_EQ(2, U16(records[1].params));
    EXPECT_EQ(3, U16(records[1].params + 2));
    EXPECT_EQ(0x0107, records[2].function);
    EXPECT_EQ(3, U16(records[2].params));  // COLORONCOLOR
    const Record& blt = records[3];
    EXPECT_EQ(0x0F43, blt.function);
    EXPECT_EQ(0x00CC0020u, U32(blt.params));  // SRCCOPY
    EXPECT_EQ(0, U16(blt.params + 4));        // DIB_RGB_COLORS
    EXPECT_EQ(2, U16(blt.params + 6));        // source height, width
    EXPECT_EQ(3, U16(blt.params + 8));
    EXPECT_EQ(2, U16(blt.params + 14));  // destination height, width
    EXPECT_EQ(3, U16(blt.params + 16));
    // The bitmap follows 22 bytes of parameters and must be copied unchanged, header included.
    EXPECT_EQ(0, std::memcmp(blt.params + 22, dib.data(), dib.size()));
    // 3 words of size and function, 11 of parameters and 64 / 2 = 32 of bitmap make 46.
    EXPECT_EQ(3u + 11u + dib.size() / 2, blt.words);
}

TEST(DibToWmfTest, TopDownAndBottomUpGiveTheSameExtent) {
    mw::SharedBuffer up, down;
    ASSERT_NE(0u, Convert(MakeDib(5, 4, 8), up));
    ASSERT_NE(0u, Convert(MakeDib(5, -4, 8), down));
    ASSERT_EQ(up.Size(), down.Size());
    const auto a = Records(up.Data(), up.Size());
    const auto b = Records(down.Data(), down.Size());
    // One 32-bit read compares height and width together; the sign of a top-down height must not
    // reach the extent.
    EXPECT_EQ(U32(a[1].params), U32(b[1].params));
    EXPECT_EQ(4, U16(b[1].params));
}

TEST(DibToWmfTest, ColourTableHonoursClrUsedAndBitfields) {
    mw::SharedBuffer out;
    // 8 bits with 2 colours used: the table holds 2 entries, not 256.
    auto small = MakeDib(4, 1, 8, 0, 2);
    // Two 4-byte colours and one padded row follow the header. Assuming 256 colours would demand
    // 1024 table bytes and reject this bitmap.
    ASSERT_EQ(40u + 8u + 4u, small.size());
    EXPECT_NE(0u, Convert(small, out));
    EXPECT_EQ(0u, Convert(small, out, small.size() - 1));
    // More colours than the bit count allows.
    EXPECT_EQ(0u, Convert(MakeDib(4, 1, 1, 0, 3), out));
    // 32 bits with BI_BITFIELDS: three masks follow the header.
    auto fields = MakeDib(2, 2, 32, 3);
    ASSERT_EQ(40u + 12u + 16u, fields.size());
    mw::SharedBuffer withMasks;
    ASSERT_NE(0u, Convert(fields, withMasks));
    const auto records = Records(withMasks.Data(), withMasks.Size());
    // The masks must travel with the bitmap: 3 + 11 + 68 / 2 = 48 words.
    EXPECT_EQ(3u + 11u + fields.size() / 2, records[3].words);
    EXPECT_EQ(0u, Convert(fields, out, fields.size() - 1));
    // BI_BITFIELDS needs 16 or 32 bits.
    EXPECT_EQ(0u, Convert(MakeDib(2, 2, 24, 3), out));
    // A 24-bit bitmap may carry an optimisation palette.
    auto palette = MakeDib(1, 1, 24, 0, 4);
    ASSERT_EQ(40u + 16u + 4u, palette.size());
    EXPECT_NE(0u, Convert(palette, out));
}

TEST(DibToWmfTest, MalformedOrTruncatedBitmapsGiveZeroAndLeaveOutUnchanged) {
    mw::SharedBuffer out;
    // Known contents reveal any write made before a bitmap is rejected.
    out.Assign("keep", 4);
    const auto good = MakeDib(16, 16, 4);
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.end() - 1),  // one pixel byte short
        std::vector<uint8_t>(good.begin(), good.begin() + 39),
        MakeDib(0, 4, 24),
        MakeDib(4, 0, 24),
        MakeDib(-4, 4, 24),
        MakeDib(4, 4, 0),
        MakeDib(4, 4, 12),
        MakeDib(4, 4, 24, 7),
        MakeDib(40000, 1, 1),            // wider than a metafile coordinate
        MakeDib(8, -2, 8, 1, 0, 0, 16),  // RLE must be bottom-up
        MakeDib(8, 2, 8, 1, 0, 0, 0),    // RLE without an image size
        MakeDib(8, 2, 4, 1, 0, 0, 16),   // RLE8 with 4 bits
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(0u, Convert(bad[i], out)) << i;
        ASSERT_EQ(4u, out.Size());
        EXPECT_EQ(0, std::memcmp(out.Data(), "keep", 4));
    }
    // A huge height in the header with few bytes present.
    auto lying = MakeDib(1, 1, 32);
    // Makes the height 0x7FFF, which still fits a signed 16-bit coordinate, so the missing data
    // has to be noticed: 32767 rows of 4 bytes are claimed and 4 bytes are there.
    lying[8] = 0xFF;
    lying[9] = 0x7F;
    EXPECT_EQ(0u, Convert(lying, out));
    // A header size larger than the block.
    auto bigHeader = MakeDib(1, 1, 32);
    // The block is only 44 bytes long, so a 200-byte header would run past its end.
    bigHeader[0] = 200;
    EXPECT_EQ(0u, Convert(bigHeader, out));
    EXPECT_EQ(0u, mw::DibToWmf(nullptr, 100, out));
    // RLE data bounded by its image size.
    auto rle = MakeDib(8, 2, 8, 1, 0, 0, 16);
    EXPECT_NE(0u, Convert(rle, out));
    EXPECT_EQ(0u, Convert(rle, out, rle.size() - 1));
}

TEST(DibToWmfTest, GlobalMemoryBlock) {
    const auto dib = MakeDib(2, 2, 1);
    // GHND memory is movable, so it has to be locked to get a pointer for the copy.
    HGLOBAL h = GlobalAlloc(GHND, dib.size());
    ASSERT_NE(nullptr, h);
    std::memcpy(GlobalLock(h), dib.data(), dib.size());
    GlobalUnlock(h);
    mw::SharedBuffer out;
    EXPECT_NE(0u, mw::GlobalDibToWmf(h, out));
    // The handle still belongs to the caller after the conversion, which must not free it.
    GlobalFree(h);
    EXPECT_EQ(0u, mw::GlobalDibToWmf(nullptr, out));
}

TEST(ScaleRectTest, RoundsAndReportsOverflow) {
    MW_RECT r{10, -10, 15, 3};
    mw::ScaleRect(&r, 1, 2);
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(-5, r.top);
    EXPECT_EQ(8, r.right);  // 7.5 rounds up
    EXPECT_EQ(2, r.bottom);
    // Doubling INT32_MAX does not fit in 32 bits, so that field becomes -1 while top is still
    // scaled normally.
    r = MW_RECT{INT32_MAX, 0, 1, 1};
    mw::ScaleRect(&r, 2, 1);
    EXPECT_EQ(-1, r.left);
    EXPECT_EQ(0, r.top);
    r = MW_RECT{1, 2, 3, 4};
    // A zero divisor is reported as -1 as well, instead of causing a division fault.
    mw::ScaleRect(&r, 1, 0);
    EXPECT_EQ(-1, r.left);
    EXPECT_EQ(-1, r.bottom);
}

}  // namespace

namespace {

// Builds a root storage with a single presentation stream holding the given bits, the least that a
// cached picture needs here.
mw::platform::CompoundNode StorageWith(uint32_t format, uint32_t aspect, const std::vector<uint8_t>& bits) {
    mw::platform::CompoundNode root;
    root.type = mw::platform::kCfbTypeRoot;
    auto stream = mw::platform::MakeOlePresentationStream(format, 0, 100, 50, bits.data(), bits.size());
    // Overwrites the low byte of the aspect field in the finished stream; the values used, 1 for
    // content and 4 for icon, fit in it.
    stream[12] = static_cast<uint8_t>(aspect);
    root.SetStream(u"\x02OlePres000", stream);
    return root;
}

TEST(OlePresentationToWmfTest, CachedMetafileOrBitmapGivesMetafileBits) {
    mw::SharedBuffer wmf;
    ASSERT_NE(0u, mw::MakeMetafileHeader58(wmf, 20, 10) != nullptr);
    const std::vector<uint8_t> metafile(wmf.Data(), wmf.Data() + wmf.Size());
    mw::SharedBuffer out;
    // Format 3 is CF_METAFILEPICT: the bits are already a metafile and must come out byte for
    // byte.
    EXPECT_EQ(58u, mw::OlePresentationToWmf(StorageWith(3, 1, metafile), out));
    EXPECT_EQ(0, std::memcmp(out.Data(), metafile.data(), 58));

    const auto dib = MakeDib(3, 2, 24);
    mw::SharedBuffer fromDib;
    // Format 8 is CF_DIB, which has to give the same bytes as calling DibToWmf directly.
    const uint32_t n = mw::OlePresentationToWmf(StorageWith(8, 1, dib), fromDib);
    ASSERT_NE(0u, n);
    mw::SharedBuffer direct;
    EXPECT_EQ(n, mw::DibToWmf(dib.data(), dib.size(), direct));
    EXPECT_EQ(0, std::memcmp(fromDib.Data(), direct.Data(), n));
}

TEST(OlePresentationToWmfTest, OtherFormatsAspectsAndDamagedBitmapsGiveNothing) {
    mw::SharedBuffer out;
    // The size of 5 is a marker: it must still be there after all the rejected calls below.
    out.Resize(5, 0);
    const auto dib = MakeDib(3, 2, 24);
    EXPECT_EQ(0u, mw::OlePresentationToWmf(StorageWith(14, 1, dib), out));  // CF_ENHMETAFILE
    EXPECT_EQ(0u, mw::OlePresentationToWmf(StorageWith(8, 4, dib), out));   // icon aspect
    // Keeps the header and only 10 of the 24 pixel bytes.
    const std::vector<uint8_t> cut(dib.begin(), dib.begin() + 50);
    EXPECT_EQ(0u, mw::OlePresentationToWmf(StorageWith(8, 1, cut), out));
    mw::platform::CompoundNode empty;
    empty.type = mw::platform::kCfbTypeRoot;
    EXPECT_EQ(0u, mw::OlePresentationToWmf(empty, out));
    EXPECT_EQ(5u, out.Size());
}

}  // namespace
