/*
 * Checks the bytes of the Windows metafiles that WmfWriter builds, and that ReadWmfWindow finds
 * the picture's window in them. Calls on the writer add records, and Finish returns the header,
 * the records and an end record, then leaves the writer empty for the next file. Sizes inside the
 * file count 16-bit words, and the numbers are little-endian, hence the two readers below.
 */
#include "platform/wmf_writer.h"

#include <gtest/gtest.h>

namespace {

// The index is not checked, so at + 1 must lie inside v.
uint16_t U16(const std::vector<uint8_t>& v, size_t at) {
    return static_cast<uint16_t>(v[at] | (v[at + 1] << 8));
}
uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
    // The upper half is made unsigned before the shift, as it could otherwise overflow a signed
    // int.
    return U16(v, at) | (static_cast<uint32_t>(U16(v, at + 2)) << 16);
}

TEST(WmfWriterTest, EmptyMetafileHasHeaderAndEnd) {
    mw::platform::WmfWriter wmf;
    const auto bits = wmf.Finish();
    // 18 bytes of header and 6 for the end record, which makes the 12 words read next.
    ASSERT_EQ(24u, bits.size());
    EXPECT_EQ(12u, U32(bits, 6));  // words
    EXPECT_EQ(3u, U32(bits, 12));  // the end record is the largest
    EXPECT_EQ(3u, U32(bits, 18));
    EXPECT_EQ(0, U16(bits, 22));
    // The writer starts over after Finish.
    EXPECT_EQ(bits, wmf.Finish());
}

TEST(WmfWriterTest, TextAndOddDibArePaddedToWords) {
    mw::platform::WmfWriter wmf;
    // x is 1 and y is 2, but the record stores y first, as checked below.
    wmf.ExtTextOut(1, 2, 0, mw::platform::WmfRect{}, u"abc");
    const uint8_t dib[3] = {7, 8, 9};
    wmf.StretchDib({0, 0, 1, 1}, {0, 0, 1, 1}, 0, mw::platform::SRCCOPY, dib, 3);
    const auto bits = wmf.Finish();
    // ExtTextOut: head 3 words, y, x, count, options, 2 words of text.
    size_t at = 18;
    EXPECT_EQ(9u, U32(bits, at));
    EXPECT_EQ(0x0A32, U16(bits, at + 4));
    EXPECT_EQ(2, U16(bits, at + 6));
    EXPECT_EQ(1, U16(bits, at + 8));
    EXPECT_EQ(3, U16(bits, at + 10));
    // The text starts at 14: 6 bytes of head and 8 of parameters. Its three characters fill two
    // words, the last byte being zero.
    EXPECT_EQ('a', bits[at + 14]);
    EXPECT_EQ('c', bits[at + 16]);
    EXPECT_EQ(0, bits[at + 17]);
    // The 9 words of the text record.
    at += 18;
    // 3 words of head, 11 of parameters, and 2 for the three bitmap bytes with their padding. At
    // 16 words this is also the largest record, which the header must state.
    EXPECT_EQ(3u + 11u + 2u, U32(bits, at));
    EXPECT_EQ(0x0F43, U16(bits, at + 4));
    EXPECT_EQ(9, bits[at + 6 + 22 + 2]);
    EXPECT_EQ(0, bits[at + 6 + 22 + 3]);
    EXPECT_EQ(bits.size() / 2, U32(bits, 6));
    EXPECT_EQ(16u, U32(bits, 12));
}

}  // namespace

namespace {

// window is compared only if found is true.
struct WindowCase {
    const char* name;
    std::vector<uint8_t> bits;
    bool found;
    mw::platform::WmfRect window;
};

// Builds a picture whose real window is set once, with origin and extent in either order.
std::vector<uint8_t> WithWindow(int16_t x, int16_t y, int16_t cx, int16_t cy, bool extFirst) {
    mw::platform::WmfWriter wmf;
    wmf.SetMapMode(8);
    if (extFirst) wmf.SetWindowExt(cx, cy);
    wmf.SetWindowOrg(x, y);
    if (!extFirst) wmf.SetWindowExt(cx, cy);
    wmf.SetWindowExt(1, 1);  // a later window is not the picture's
    return wmf.Finish();
}

TEST(WmfWriterTest, TheWindowIsReadFromTheFirstOriginAndExtent) {
    std::vector<uint8_t> headed = WithWindow(0, 0, 270, 239, true);
    headed.insert(headed.begin(), {0xD7, 0xCD, 0xC6, 0x9A});
    // With the four bytes before them these zeros make up a 22-byte placeable header. Its own box
    // is empty, so the window must come from the records behind it.
    headed.insert(headed.begin() + 4, 18, 0);
    std::vector<uint8_t> cut = WithWindow(0, 0, 270, 239, false);
    // Offset 18 is the low byte of the first record's size, which now reads 255 words.
    cut[18] = 0xFF;  // the first record claims more than the bits hold
    // 30000 + 10000 is 40000, beyond the 32767 of a signed 16-bit value, so the right edge is held
    // there; the bottom is -5 + 10 = 5.
    std::vector<uint8_t> clamped = WithWindow(30000, -5, 10000, 10, false);
    mw::platform::WmfWriter none;
    none.Rectangle(0, 0, 5, 5);
    const WindowCase cases[] = {
        {"origin then extent", WithWindow(10, 20, 2880, 2160, false), true, {10, 20, 2890, 2180}},
        {"extent then origin, placeable header", headed, true, {0, 0, 270, 239}},
        {"bounds clamped to 16 bits", clamped, true, {30000, -5, 32767, 5}},
        {"no window", none.Finish(), false, {}},
        {"damaged record", cut, false, {}},
        {"shorter than a header", std::vector<uint8_t>(10, 1), false, {}},
    };
    for (const WindowCase& c : cases) {
        mw::platform::WmfRect r{};
        EXPECT_EQ(mw::platform::ReadWmfWindow(c.bits.data(), c.bits.size(), &r), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(r.left, c.window.left) << c.name;
        EXPECT_EQ(r.top, c.window.top) << c.name;
        EXPECT_EQ(r.right, c.window.right) << c.name;
        EXPECT_EQ(r.bottom, c.window.bottom) << c.name;
    }
}

}  // namespace
