/*
 * Checks which code page decodes single-byte text: HostBufferReader falls back to the system's
 * ANSI code page when a block names an unusable one, while DecodeSingleByteText refuses it. The
 * fixture sets that system value to 1251 before a test and resets it afterwards, so the expected
 * characters do not depend on the machine.
 */
#include "host/single_byte_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "platform/system_values.h"

using namespace mw;

namespace {

// A single-byte block of one character `c` (then 0) in `codePage`.
std::vector<uint8_t> SingleByteBlock(uint8_t c, uint32_t codePage) {
    std::vector<uint8_t> b(4 + 2);
    hostfmt::St32(b.data(), 1 | (1u << 16));
    b[4] = c;
    const size_t info = b.size();
    b.resize(info + 22 + 20 + 50 + 6 + 62 + 20);
    for (uint32_t at : {4u, 6u, 8u, 10u}) hostfmt::St16(&b[info + at], 1);
    hostfmt::St16(&b[info + 20], hostblock::kFCodePage);
    hostfmt::St16(&b[info + 22 + 20 + 50 + 4], 2);  // paragraph end
    hostfmt::St32(&b[b.size() - 4], codePage);
    // The info part starts with its own size, not counting these four bytes: 180 - 4 = 176. Its
    // last four bytes hold the code page.
    hostfmt::St32(&b[info], uint32_t(b.size() - info - 4));
    return b;
}

class SingleByteText : public ::testing::Test {
  protected:
    void SetUp() override { platform::SystemValues().ansiCodePage = 1251; }
    void TearDown() override { platform::ResetSystemValues(); }
};

TEST_F(SingleByteText, UnconvertibleCodePagesFallBackToTheAnsiCodePage) {
    EXPECT_EQ(HostAnsiCodePage(), 1251u);
    // 0xC0 is U+0410 in 1251, U+00C0 in 1252 and 1250's U+0154.
    const struct {
        uint32_t codePage;
        char16_t expected;
    } cases[] = {{0, 0x0410},    {1200, 0x0410}, {65000, 0x0410}, {12345, 0x0410},
                 {1252, 0x00C0}, {1250, 0x0154}, {1251, 0x0410}};
    for (const auto& c : cases) {
        const auto b = SingleByteBlock(0xC0, c.codePage);
        HostBufferReader r;
        r.Attach(b.data(), b.data() + b.size(), 0);
        EXPECT_EQ(r.Text()[0], c.expected) << c.codePage;
    }
}

TEST_F(SingleByteText, DecodeRefusesCodePagesThatAreNotSingleOrMultiByte) {
    const uint8_t bytes[] = {'a', 0};
    EXPECT_FALSE(DecodeSingleByteText(1200, bytes, 2));
    EXPECT_FALSE(DecodeSingleByteText(65000, bytes, 2));
    EXPECT_FALSE(IsKnownCodePage(0));
    EXPECT_TRUE(IsKnownCodePage(1252));
    const auto t = DecodeSingleByteText(932, bytes, 2);
    ASSERT_TRUE(t);
    // The length passed in counts the closing zero, which stays in the result; without its
    // explicit length the expected string would stop before it.
    EXPECT_EQ(*t, std::u16string(u"a\0", 2));
}

}  // namespace
