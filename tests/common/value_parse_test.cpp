/*
 * Pins down how text becomes integers, bit masks and truth values. The strict parsers accept a
 * text or return false and leave the target alone, so the tests put a known value in the target
 * first and look for it again after a refusal. ParseLeadingInt32 has no failure result: it reads
 * the number at the front, ignores what follows and gives 0 when there is none. Empty, signed and
 * just-out-of-range texts mark the borders of each parser.
 */
#include "common/value_parse.h"

#include <gtest/gtest.h>

#include <limits>

namespace mw {
namespace {

// The value matters only when ok is true; for a refused text the test expects its own marker
// instead.
struct IntCase {
    const char16_t* text;
    bool ok;
    int64_t value;
};

TEST(ValueParse, ParseInt32Cases) {
    const IntCase cases[] = {
        {u"+7", true, 7},
        {u"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {u"2147483647", true, 2147483647},
        {u"2147483648", false, 0},
        {u"-2147483649", false, 0},
        {u"12a", false, 0},
        {u"", false, 0},
        {u"-", false, 0},
        {u"+", false, 0},
        {u" 1", false, 0},
        {u"1 ", false, 0},
        {u"--1", false, 0},
        {u"0007", true, 7},
        {u"99999999999999999999", false, 0},
    };
    for (const IntCase& c : cases) {
        // No row parses to 12345, so finding it afterwards shows that a refusal did not write to
        // the target.
        int32_t out = 12345;
        EXPECT_EQ(ParseInt32(c.text, &out), c.ok) << std::u16string_view(c.text).size();
        EXPECT_EQ(out, c.ok ? c.value : 12345);
    }
}

TEST(ValueParse, NarrowAndUnsignedRanges) {
    uint8_t u8 = 9;
    EXPECT_FALSE(ParseUInt8(u"256", &u8));
    EXPECT_FALSE(ParseUInt8(u"-1", &u8));
    EXPECT_EQ(u8, 9);
    // A minus sign is acceptable for an unsigned type as long as the magnitude is zero; "-1" above
    // is refused.
    EXPECT_TRUE(ParseUInt8(u"-0", &u8));
    EXPECT_EQ(u8, 0);
    EXPECT_TRUE(ParseUInt8(u"255", &u8));
    EXPECT_EQ(u8, 255);

    int8_t i8 = 0;
    EXPECT_TRUE(ParseInt8(u"-128", &i8));
    EXPECT_EQ(i8, -128);
    // The magnitude 128 is in range only with a minus sign. The target still holds -128 from the
    // accepted parse.
    EXPECT_FALSE(ParseInt8(u"128", &i8));
    EXPECT_EQ(i8, -128);

    uint32_t u32 = 1;
    EXPECT_TRUE(ParseUInt32(u"4294967295", &u32));
    EXPECT_EQ(u32, 4294967295u);
    EXPECT_FALSE(ParseUInt32(u"4294967296", &u32));
    EXPECT_FALSE(ParseUInt32(u"-1", &u32));
    EXPECT_TRUE(ParseUInt32(u"-0", &u32));
    EXPECT_EQ(u32, 0u);

    int64_t i64 = 0;
    EXPECT_TRUE(ParseInt64(u"9223372036854775807", &i64));
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(ParseInt64(u"-9223372036854775807", &i64));
    EXPECT_EQ(i64, -std::numeric_limits<int64_t>::max());
    // The magnitude 2^63 does not fit, so the i64 minimum itself is refused.
    EXPECT_FALSE(ParseInt64(u"-9223372036854775808", &i64));
    // This is 2^64, which would wrap to 0 in a 64-bit accumulator and look valid, so overflow has
    // to be noticed while the digits are added up.
    EXPECT_FALSE(ParseInt64(u"18446744073709551616", &i64));
    EXPECT_EQ(i64, -std::numeric_limits<int64_t>::max());
}

// Overflow is no error here, unlike in ParseUInt32: 4294967296 is 2^32 and yields 0. A plus sign
// is taken but a minus sign is not, and at least one digit is required.
TEST(ValueParse, ParseUnsignedDecimalWrapsModulo2To32) {
    uint32_t out = 7;
    EXPECT_TRUE(ParseUnsignedDecimal(u"4294967296", &out));
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(ParseUnsignedDecimal(u"+12", &out));
    EXPECT_EQ(out, 12u);
    out = 7;
    EXPECT_FALSE(ParseUnsignedDecimal(u"", &out));
    EXPECT_FALSE(ParseUnsignedDecimal(u"+", &out));
    EXPECT_FALSE(ParseUnsignedDecimal(u"-1", &out));
    EXPECT_FALSE(ParseUnsignedDecimal(u"1x", &out));
    EXPECT_EQ(out, 7u);
}

TEST(ValueParse, ParseLeadingInt32) {
    struct Case {
        const char16_t* text;
        bool clamp;
        int32_t value;
    };
    // Without clamping, 3000000000 keeps its 32 bits and reads as 3000000000 - 4294967296 =
    // -1294967296. The longer 99999999999 gives -1 with either sign, not its remainder modulo
    // 2^32, which would be 1215752191. With clamping, both stop at the int32_t limits.
    const Case cases[] = {
        {u"  -12abc", false, -12},
        {u"\t+5", false, 5},
        {u"3000000000", false, -1294967296},
        {u"3000000000", true, 2147483647},
        {u"-3000000000", true, std::numeric_limits<int32_t>::min()},
        {u"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {u"-2147483648", false, std::numeric_limits<int32_t>::min()},
        {u"99999999999", false, -1},
        {u"99999999999", true, 2147483647},
        {u"-99999999999", true, std::numeric_limits<int32_t>::min()},
        {u"-99999999999", false, -1},
        {u"4294967295", false, -1},
        {u"-", false, 0},
        {u"", false, 0},
        {u"x12", false, 0},
        {u"12 34", false, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLeadingInt32(c.text, c.clamp), c.value)
            << std::u16string_view(c.text).size() << " clamp " << c.clamp;
        // The view form gives the same, and reads nothing behind the view.
        const std::u16string padded = std::u16string(c.text) + u"987";
        // The three digits lie directly behind the view, so a read past its end would show up as a
        // wrong number: "-" would become -987 and "\t+5" would become 5987.
        const std::u16string_view view(padded.data(), padded.size() - 3);
        EXPECT_EQ(ParseLeadingInt32(view, c.clamp), c.value)
            << view.size() << " clamp " << c.clamp << " (view)";
    }
    EXPECT_EQ(ParseLeadingInt32(nullptr, true), 0);
    EXPECT_EQ(ParseLeadingInt32(std::u16string_view(), true), 0);
    // A zero unit ends the text in both forms.
    EXPECT_EQ(ParseLeadingInt32(std::u16string_view(u"12\0" u"34", 5), false), 12);
}

TEST(ValueParse, HexDoubledHexAndBinary) {
    uint32_t out = 5;
    // A lone "0" is accepted although two digits are asked for, whereas the equally short "1"
    // below is refused.
    EXPECT_TRUE(ParseHexDigits(u"0", &out, 2));
    EXPECT_EQ(out, 0u);
    out = 5;
    EXPECT_FALSE(ParseHexDigits(u"1G", &out, 2));
    EXPECT_FALSE(ParseHexDigits(u"1", &out, 2));
    // A count of 0 is refused, and so is 9, since eight hex digits already fill 32 bits.
    EXPECT_FALSE(ParseHexDigits(u"12", &out, 0));
    EXPECT_FALSE(ParseHexDigits(u"123456789", &out, 9));
    EXPECT_EQ(out, 5u);
    // Only the first six digits are read, so the trailing AA has no effect.
    EXPECT_TRUE(ParseHexDigits(u"00FF00AA", &out, 6));
    EXPECT_EQ(out, 0x00FF00u);
    EXPECT_TRUE(ParseHexDigits(u"deadBEEF", &out, 8));
    EXPECT_EQ(out, 0xDEADBEEFu);

    // Each digit stands for a pair, so F, 0 and A become FF, 00 and AA.
    EXPECT_TRUE(ParseDoubledHexDigits(u"F0A", &out, 3));
    EXPECT_EQ(out, 0xFF00AAu);
    out = 5;
    EXPECT_FALSE(ParseDoubledHexDigits(u"F0", &out, 3));
    EXPECT_FALSE(ParseDoubledHexDigits(u"F0Z", &out, 3));
    EXPECT_EQ(out, 5u);

    // The first character is the highest bit. Of twelve digits the leading 1 is bit 11 (0x800) and
    // the last is bit 0, together 0x801.
    EXPECT_TRUE(ParseBinaryMask(u"100000000001", &out, 12));
    EXPECT_EQ(out, 0x801u);
    EXPECT_TRUE(ParseBinaryMask(u"11111111111111111111111111111111", &out, 32));
    EXPECT_EQ(out, 0xFFFFFFFFu);
    out = 5;
    EXPECT_FALSE(ParseBinaryMask(u"102", &out, 3));
    EXPECT_FALSE(ParseBinaryMask(u"10", &out, 3));
    EXPECT_FALSE(ParseBinaryMask(u"1", &out, 0));
    EXPECT_EQ(out, 5u);
}

TEST(ValueParse, OnOffAndXsdBoolean) {
    struct Case {
        const char16_t* text;
        int onOff;  // -1 invalid
        int xsd;    // -1 invalid
    };
    // The words on and off are valid for ParseOnOff but not as XSD booleans, and upper case is
    // refused by both.
    const Case cases[] = {
        {u"0", 0, 0},     {u"1", 1, 1},   {u"false", 0, 0}, {u"true", 1, 1},
        {u"off", 0, -1},  {u"on", 1, -1}, {u"On", -1, -1},  {u"TRUE", -1, -1},
        {u"yes", -1, -1}, {u"", -1, -1},  {u"o", -1, -1},   {u"onn", -1, -1},
    };
    for (const Case& c : cases) {
        // Both targets start at values that a refusal must leave in place: true here, and 7 for
        // the byte, which is neither 0 nor 1.
        bool b = true;
        EXPECT_EQ(ParseOnOff(c.text, &b), c.onOff >= 0);
        if (c.onOff >= 0) {
            EXPECT_EQ(b, c.onOff == 1);
        } else {
            EXPECT_TRUE(b);
        }
        EXPECT_EQ(IsXsdBoolean(c.text), c.xsd >= 0);
        uint8_t byte = 7;
        EXPECT_EQ(ParseXsdBoolean(c.text, &byte), c.xsd >= 0);
        EXPECT_EQ(byte, c.xsd >= 0 ? c.xsd : 7);
        EXPECT_EQ(ParseXsdBooleanOr(c.text, true), c.xsd >= 0 ? c.xsd == 1 : true);
        // With a false fallback, an invalid text (-1) and a valid false (0) give the same answer,
        // so one comparison covers both.
        EXPECT_EQ(ParseXsdBooleanOr(c.text, false), c.xsd == 1);
    }
    // An embedded zero does not shorten the text.
    bool b = false;
    EXPECT_FALSE(ParseOnOff(std::u16string_view(u"on\0", 3), &b));
}

TEST(ValueParse, NormaliseOnOff) {
    std::u16string s = u"on";
    EXPECT_TRUE(NormaliseOnOff(s));
    EXPECT_EQ(s, u"true");
    s = u"off";
    EXPECT_TRUE(NormaliseOnOff(s));
    EXPECT_EQ(s, u"false");
    // The result tells whether the text is valid, not whether it changed: "1" returns true and
    // stays as it is, and only the words on and off are rewritten.
    s = u"1";
    EXPECT_TRUE(NormaliseOnOff(s));
    EXPECT_EQ(s, u"1");
    s = u"yes";
    EXPECT_FALSE(NormaliseOnOff(s));
    EXPECT_EQ(s, u"yes");
}

}  // namespace
}  // namespace mw
