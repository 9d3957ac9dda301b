/*
 * Checks code page validity and conversion between code page bytes and UTF-16 against fixed
 * expected values. The successful conversions mostly go through two helpers that ask for the size
 * first and then convert, so those checks also prove that both calls agree on the length. Refused
 * input is passed to the conversion functions directly, usually followed by a check of the last
 * error, which has to be read before another call can replace it. The ANSI code page is shared
 * state, so the test that changes it also resets it.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/last_error.h"
#include "platform/system_values.h"

namespace mw::platform {
namespace {

// The null output with size 0 makes the first call return only the needed length. Passing the
// explicit size leaves the terminator out of the result. Empty input also yields "<fail>", because
// a length of 0 is refused.
std::u16string ToWide(uint32_t codePage, const std::string& bytes, uint32_t flags = 0) {
    const int32_t n = MultiByteToWideChar(codePage, flags, bytes.data(),
                                          static_cast<int32_t>(bytes.size()), nullptr, 0);
    if (n <= 0) return u"<fail>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int32_t>(bytes.size()),
                                  out.data(), n),
              n);
    return out;
}

// Both calls receive defaultChar and usedDefault, so the measured length includes replacements and
// the flag the caller sees comes from the second call.
std::string ToBytes(uint32_t codePage, const std::u16string& text, uint32_t flags = 0,
                    BOOL* usedDefault = nullptr, const char* defaultChar = nullptr) {
    const int32_t n =
        WideCharToMultiByte(codePage, flags, text.data(), static_cast<int32_t>(text.size()),
                            nullptr, 0, defaultChar, usedDefault);
    if (n <= 0) return "<fail>";
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, flags, text.data(), static_cast<int32_t>(text.size()),
                                  out.data(), n, defaultChar, usedDefault),
              n);
    return out;
}

TEST(PlatformCodePage, ValidCodePages) {
    for (uint32_t cp :
         {1250u, 1251u, 1252u, 1253u,  1254u, 1255u, 1256u,  1257u,  1258u,  874u,   932u,
          936u,  949u,  950u,  10000u, 437u,  850u,  20127u, 28591u, 65001u, 54936u, 20932u}) {
        EXPECT_TRUE(IsValidCodePage(cp)) << cp;
    }
    // CP_ACP (0) and CP_SYMBOL (42) are rejected here even though the conversions accept them:
    // they are selectors, not real code pages.
    for (uint32_t cp : {0u, 1u, 2u, 3u, 42u, 1200u, 1201u, 12000u, 65000u, 12345u, 99999u}) {
        EXPECT_FALSE(IsValidCodePage(cp)) << cp;
    }
}

TEST(PlatformCodePage, BytesToWide) {
    // The literal is split because a hex escape swallows every following hex digit, and "A" is
    // one.
    EXPECT_EQ(ToWide(1252,
                     "\x80\x81\x9F"
                     "A"),
              u"\u20AC\u0081\u0178A");
    EXPECT_EQ(ToWide(1251, "\xC0\xE0"), u"\u0410\u0430");
    EXPECT_EQ(ToWide(932,
                     "\x82\xA0"
                     "a"),
              u"\u3042a");
    EXPECT_EQ(ToWide(936, "\xC4\xE3"), u"\u4F60");
    // U+1F600 becomes a surrogate pair, so these seven bytes give three UTF-16 units.
    EXPECT_EQ(ToWide(65001, "\xE2\x82\xAC\xF0\x9F\x98\x80"), u"\u20AC\U0001F600");
    // Byte 0x01 stays as it is, while 0x20, 0x41 and 0xFF land at 0xF000 plus the byte.
    EXPECT_EQ(ToWide(CP_SYMBOL, std::string("\x01\x20\x41\xFF", 4)), u"\u0001\uF020\uF041\uF0FF");
    // CP_ACP follows the system's ANSI code page.
    EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u20AC");
    // EXPECT_EQ does not end the test on failure, so the reset below still runs and later tests
    // see the default page.
    SystemValues().ansiCodePage = 1251;
    EXPECT_EQ(ToWide(CP_ACP, "\xC0"), u"\u0410");
    ResetSystemValues();
}

TEST(PlatformCodePage, BytesToWideErrorsAndSizing) {
    char16_t out[4] = {};
    // Clears any earlier code, so the next check sees what this call set.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcdef", 6, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(65000, 0, "abc", 3, out, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0x100, "abc", 3, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // -1: the terminator is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, out, 4), 3);
    // Building the string from a bare pointer stops at the terminator, so this relies on the third
    // unit written.
    EXPECT_EQ(std::u16string(out), u"ab");
    // Invalid UTF-8 is replaced, or refused under MB_ERR_INVALID_CHARS.
    EXPECT_EQ(ToWide(65001,
                     "a\xFF"
                     "b"),
              u"a\uFFFDb");
    EXPECT_EQ(MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "a\xFF", 2, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // A lead byte without its trail byte.
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x82", 1, out, 4), 0);
}

TEST(PlatformCodePage, WideToBytes) {
    EXPECT_EQ(ToBytes(1252, u"\u20ACA\u00E9"),
              "\x80"
              "A\xE9");
    EXPECT_EQ(ToBytes(1251, u"\u0410"), "\xC0");
    EXPECT_EQ(ToBytes(932, u"\u3042"), "\x82\xA0");
    EXPECT_EQ(ToBytes(65001, u"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(ToBytes(CP_SYMBOL, u"\uF041\u0005"), "\x41\x05");

    // Neither 0 nor 1, so the check proves the conversion wrote the flag.
    BOOL used = 5;
    EXPECT_EQ(ToBytes(1252, u"a\u0410b", 0, &used), "a?b");
    EXPECT_EQ(used, 1);
    // The flag is still 1 from the previous call, so this shows that a lossless conversion clears
    // it.
    EXPECT_EQ(ToBytes(1252, u"ab", 0, &used), "ab");
    EXPECT_EQ(used, 0);
    EXPECT_EQ(
        ToBytes(1251, u"\u3042", WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_DISCARDNS, &used, "#"),
        "#");
    EXPECT_EQ(used, 1);

    // A lone surrogate in UTF-8: replaced, or refused with WC_ERR_INVALID_CHARS.
    EXPECT_EQ(ToBytes(65001, u"a\xD800"), "a\xEF\xBF\xBD");
    char out[8];
    EXPECT_EQ(
        WideCharToMultiByte(65001, WC_ERR_INVALID_CHARS, u"\xD800", 1, out, 8, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // UTF-8 takes no default character and no composite flags.
    EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, out, 8, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(65001, WC_COMPOSITECHECK, u"a", 1, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(WideCharToMultiByte(CP_SYMBOL, 0x250, u"a", 1, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // Ten bytes are needed and only eight fit.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abcdefghij", 10, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"ab", -1, out, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(out, "ab");
}

}  // namespace
}  // namespace mw::platform
