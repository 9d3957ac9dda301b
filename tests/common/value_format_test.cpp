/*
 * Checks number-to-text formatting and rounded multiply-divide against fixed expected values. The
 * formatters write into a buffer the caller supplies, so one buffer serves call after call and
 * each text is compared before the next call overwrites it. The 64-bit and 32-bit multiply-divide
 * each get a table, because they treat failure differently: a zero divisor gives 0 in one and -1
 * in the other, and a quotient out of range saturates in one and gives -1 in the other.
 */
#include "common/value_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace mw {
namespace {

TEST(ValueFormat, FixedFormats) {
    char16_t buffer[kRadixTextSize];
    EXPECT_EQ(std::u16string(FormatInt(buffer, 0)), u"0");
    EXPECT_EQ(std::u16string(FormatInt(buffer, -2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(std::u16string(FormatUInt(buffer, 4294967295u)), u"4294967295");
    EXPECT_EQ(std::u16string(FormatHex8(buffer, 0xAB)), u"000000AB");
    EXPECT_EQ(std::u16string(FormatHex4(buffer, 0xAB)), u"00AB");
    // The digit count is a minimum width, not a limit: 0x12345 needs five digits and keeps all of
    // them.
    EXPECT_EQ(std::u16string(FormatHex4(buffer, 0x12345)), u"12345");
    const uint8_t panose[10] = {0x02, 0x0B, 0x06, 0x04, 0x02, 0x02, 0x02, 0x02, 0x02, 0xFF};
    EXPECT_EQ(std::u16string(FormatHex10(buffer, panose)), u"020B06040202020202FF");
}

TEST(ValueFormat, FormatIntRadix) {
    char16_t buffer[kRadixTextSize];
    EXPECT_EQ(std::u16string(FormatIntRadix(1800, buffer, 10, false)), u"1800");
    EXPECT_EQ(std::u16string(FormatIntRadix(255, buffer, 16, false)), u"ff");
    EXPECT_EQ(std::u16string(FormatIntRadix(35, buffer, 36, false)), u"z");
    // Base 2 gives the longest text, 32 digits for a 32-bit value, so kRadixTextSize must allow
    // for at least that many units.
    EXPECT_EQ(std::u16string(FormatIntRadix(0xFFFFFFFFu, buffer, 2, false)),
              u"11111111111111111111111111111111");
    EXPECT_EQ(std::u16string(FormatIntRadix(static_cast<uint32_t>(-5), buffer, 10, true)), u"-5");
    // With the signed flag the bits are read as two's complement. The magnitude here is 2^31,
    // which has no positive int32_t counterpart, so a plain signed negation would overflow.
    EXPECT_EQ(std::u16string(FormatIntRadix(0x80000000u, buffer, 10, true)), u"-2147483648");
    EXPECT_EQ(std::u16string(FormatIntRadix(7, buffer, 1, false)), u"");
    EXPECT_EQ(std::u16string(FormatIntRadix(7, buffer, 37, false)), u"");
}

TEST(ValueFormat, AppendNumberSuffix) {
    std::u16string out = u"old";
    // The return value is the number after the one appended, modulo 2^32, so 1 gives 2 and
    // 4294967295 below wraps to 0. The old content of the target is replaced.
    EXPECT_EQ(AppendNumberSuffix(u"Heading", out, 1), 2u);
    EXPECT_EQ(out, u"Heading1");
    // The target may be the base itself.
    EXPECT_EQ(AppendNumberSuffix(out, out, 4294967295u), 0u);
    EXPECT_EQ(out, u"Heading14294967295");
    std::u16string s = u"x";
    EXPECT_EQ(AppendUnsignedText(s, 0), 1u);
    EXPECT_EQ(s, u"x0");
}

TEST(ValueFormat, MulDiv64) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t a, b, c, result;
    };
    // Halves round away from zero whichever operand carries the sign: 5 * 1 / -2 is -2.5 and gives
    // -3, while -5 * 1 / -2 is 2.5 and gives 3.
    const Case cases[] = {
        {5, 1, -2, -3},
        {7, 3, 2, 11},
        {-7, 3, 2, -11},
        {-5, 1, -2, 3},
        {10, 1, 4, 3},  // 2.5 rounds away from zero
        {9, 1, 4, 2},   // 2.25
        {0, 5, 7, 0},
        {5, 0, 7, 0},
        {5, 7, 0, 0},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {kMax, 1, 1, kMax},
        {kMax, 2, 2, kMax},        // product needs 128 bits; double path
        {kMax, kMax, kMax, kMax},  // double path, saturated
        {kMin, 1, -1, kMax},       // quotient 2^63 saturates
        {1000000000000, 1000000000000, 1000000, 1000000000000000000},
        {1, 1, kMin, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv64(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(ValueFormat, MulDivAsWindowsGivesIt) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t a, b, c, result;
    };
    // The failure value -1 is also a possible true quotient, so a caller cannot tell the two apart
    // from the result alone.
    const Case cases[] = {
        {255, 50000, 100000, 128},  // 127.5 rounds away from zero
        {255, -50000, 100000, -128},
        {-255, 50000, -100000, 128},
        {255, 100000, 100000, 255},
        {5, 7, 0, -1},     // zero divisor
        {kMax, 2, 1, -1},  // quotient beyond 32 bits
        {kMin, -1, 1, -1},
        {kMax, kMax, kMax, kMax},  // the product fits in 64 bits
        {kMin, 1, 1, kMin},
        {0, 5, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
    }
}

}  // namespace
}  // namespace mw
