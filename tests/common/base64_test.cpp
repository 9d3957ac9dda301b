/*
 * Checks Base64 encoding and decoding through the narrow, wide and raw-buffer functions. Encoded
 * results are compared with known texts and decoded back to the input. The decoder is lenient with
 * foreign characters and takes padding as the end, while wide input passes a narrowing step that
 * can refuse it as a whole.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pointer is good only while the string lives; a temporary made from a literal lasts until the
// full call expression ends.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Decode(const std::string& text) {
    std::vector<uint8_t> out;
    mw::Base64Decode(Bytes(text), static_cast<uint32_t>(text.size()), out);
    return std::string(out.begin(), out.end());
}

TEST(Base64Test, EncodesWithPadding) {
    // Lengths 3, 2 and 1 give no, one and two padding signs. The bytes FF FE FD split into the
    // six-bit values 63, 63, 59 and 61, which are "//79".
    const struct {
        std::string in, out;
    } cases[] = {
        {"abc", "YWJj"},      {"ab", "YWI="},           {"a", "YQ=="},
        {"abcd", "YWJjZA=="}, {"\xff\xfe\xfd", "//79"}, {std::string("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const auto& c : cases) {
        // The old contents must be replaced, not appended to.
        std::string out = "junk";
        mw::Base64Encode(Bytes(c.in), static_cast<uint32_t>(c.in.size()), out);
        EXPECT_EQ(c.out, out) << c.in;
        std::u16string wide = u"junk";
        mw::Base64EncodeWide(Bytes(c.in), static_cast<uint32_t>(c.in.size()), wide);
        EXPECT_EQ(std::u16string(c.out.begin(), c.out.end()), wide);
        EXPECT_EQ(c.in, Decode(c.out));
    }
}

TEST(Base64Test, EncodeOfNothingIsEmpty) {
    std::string out = "junk";
    // A null pointer counts as no input even with a size of 5.
    mw::Base64Encode(nullptr, 5, out);
    EXPECT_EQ("", out);
    mw::Base64Encode(Bytes("abc"), 0, out);
    EXPECT_EQ("", out);
}

TEST(Base64Test, DecodeSkipsForeignCharactersAndStopsAtPadding) {
    EXPECT_EQ("abc", Decode("YW Jj"));
    EXPECT_EQ("abc", Decode("Y\nW\rJ\tj"));
    // Two characters carry 12 bits, enough for one byte; a single one carries 6 and yields
    // nothing.
    EXPECT_EQ("a", Decode("YQ"));
    EXPECT_EQ("", Decode("Y"));
    EXPECT_EQ("a", Decode("YQ==YWJj"));  // "=" ends the input
    EXPECT_EQ("abc", Decode("YW[]Jj\x7f\x80\xff"));
    EXPECT_EQ("", Decode(""));
}

TEST(Base64Test, DecodeBoundHoldsForEveryLength) {
    // Arbitrary bytes, also outside the alphabet, never write past the bound.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += static_cast<char>('A' + i % 60);
        // One byte more than the bound is allocated, and it must still hold 0xAA after decoding.
        std::vector<uint8_t> out(mw::Base64DecodedBound(static_cast<uint32_t>(text.size())) + 1,
                                 0xAA);
        const uint32_t n =
            mw::Base64DecodeTo(Bytes(text), static_cast<uint32_t>(text.size()), out.data());
        ASSERT_LE(n, out.size() - 1);
        EXPECT_EQ(0xAA, out.back());
    }
}

TEST(Base64Test, WideDecodeNarrowsFirst) {
    std::vector<uint8_t> out{1, 2};
    const std::u16string text = u"YWJj";
    mw::Base64DecodeWide(text.data(), static_cast<uint32_t>(text.size()), out);
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c'}), out);

    // U+0100 is not skipped like a foreign character: narrowing fails, and the bytes of the
    // previous decode are cleared.
    const std::u16string wide = u"YW\u0100Jj";
    mw::Base64DecodeWide(wide.data(), static_cast<uint32_t>(wide.size()), out);
    EXPECT_TRUE(out.empty());

    // Both the padding and the zero unit come before the second group, so only the first is
    // decoded.
    const std::u16string zero(u"YQ==\0YWJj", 9);
    mw::Base64DecodeWide(zero.data(), static_cast<uint32_t>(zero.size()), out);
    EXPECT_EQ((std::vector<uint8_t>{'a'}), out);
}

TEST(Base64Test, NarrowAsciiStopsAtZeroAndRefusesWideUnits) {
    std::vector<uint8_t> out;
    const std::u16string text(u"ab\0cd", 5);
    EXPECT_EQ(2u, mw::NarrowAscii(text.data(), 5, out));
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b'}), out);
    // 0xFF is the largest unit that still fits a byte.
    const std::u16string latin = u"\u00ffx";
    EXPECT_EQ(2u, mw::NarrowAscii(latin.data(), 2, out));
    EXPECT_EQ(0xFF, out[0]);
    // One unit that is too wide discards the whole result, including the `a` before it.
    const std::u16string wide = u"a\u0100b";
    EXPECT_EQ(0u, mw::NarrowAscii(wide.data(), 3, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
