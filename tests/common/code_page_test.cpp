/*
 * Checks conversions between code pages and Unicode, the mapping of characters into the symbol
 * font range, the detection of right-to-left ranges and the lookup of charset names. Many calls
 * reuse an output that already holds text, so the tests also show whether a failure clears it,
 * keeps the part converted so far or leaves it alone. Input comes either with a byte count or with
 * -1, which means that it ends at a zero.
 */
#include "common/code_page.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace mw {
namespace {

// The count is passed explicitly, so zero bytes inside `bytes` belong to the input. The stale
// start value shows that the output is replaced even when the conversion fails.
std::u16string Convert(const std::string& bytes, uint32_t codePage, bool* ok = nullptr) {
    std::u16string out = u"stale";
    const bool result = MultiByteToWString(out, reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<int32_t>(bytes.size()), codePage);
    if (ok != nullptr) *ok = result;
    return out;
}

TEST(CodePage, Windows1252TableAndReverse) {
    EXPECT_EQ(kWindows1252[0x41], u'A');
    EXPECT_EQ(kWindows1252[0x80], u'\u20AC');
    EXPECT_EQ(kWindows1252[0x9F], u'\u0178');
    // These five bytes have no printable character in 1252 and map to their own value, which lets
    // the round trip below hold for all 256 bytes.
    for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) EXPECT_EQ(kWindows1252[b], b);
    // Every byte maps back to itself.
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(UnicodeToWindows1252(kWindows1252[b]), b) << b;
    EXPECT_EQ(UnicodeToWindows1252(u'\u2013'), 150);
    // 0 is the answer for a character that 1252 lacks.
    EXPECT_EQ(UnicodeToWindows1252(u'\u0410'), 0);
}

TEST(CodePage, MultiByteToWString) {
    bool ok = false;
    EXPECT_EQ(Convert("\x80", 1252, &ok), u"\u20AC");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Convert("\x80", 42), u"\u20AC");
    EXPECT_EQ(Convert("\x81", 1252), u"\u0081");
    // Code page 1200 is little-endian UTF-16: five bytes make two units, and the odd last byte is
    // dropped.
    EXPECT_EQ(Convert(std::string("a\0b\0c", 5), 1200), u"ab");
    EXPECT_EQ(Convert("\xC0", 1251), u"\u0410");
    EXPECT_EQ(Convert("\x82\xA0", 932), u"\u3042");
    EXPECT_EQ(Convert("\xC0", 0), u"\u00C0");  // the ANSI code page, 1252
    // With no input the unknown code page does not matter; the same page fails as soon as there
    // are bytes to convert.
    EXPECT_EQ(Convert("", 12345, &ok), u"");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Convert("abc", 12345, &ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Convert("abc", 65000, &ok), u"");
    EXPECT_FALSE(ok);
}

TEST(CodePage, ZeroTerminatedInput) {
    std::u16string out = u"stale";
    // The terminating zero ends the input and is not part of the output.
    EXPECT_TRUE(MultiByteToWString(out, reinterpret_cast<const uint8_t*>("ab\x80"), -1, 1252));
    EXPECT_EQ(out, u"ab\u20AC");
    EXPECT_FALSE(MultiByteToWString(out, reinterpret_cast<const uint8_t*>(""), -1, 1252));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(MultiByteToWString(out, nullptr, -1, 1252));

    // For code page 1200 the end is a zero unit of two bytes. The zero high byte of `x` does not
    // end the text.
    const char16_t wide[] = u"xy";
    EXPECT_TRUE(MultiByteToWString(out, reinterpret_cast<const uint8_t*>(wide), -1, 1200));
    EXPECT_EQ(out, u"xy");
    const char16_t empty[] = u"";
    EXPECT_TRUE(MultiByteToWString(out, reinterpret_cast<const uint8_t*>(empty), -1, 1200));
    EXPECT_TRUE(out.empty());
}

TEST(CodePage, UnterminatedInputAtTheEndOfMemoryFails) {
    const long page = sysconf(_SC_PAGESIZE);
    void* map = mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* base = static_cast<uint8_t*>(map);
    // The second page becomes unreadable, so a scan that runs past the first would crash the test
    // unless the converter guards against it.
    ASSERT_EQ(mprotect(base + page, static_cast<size_t>(page), PROT_NONE), 0);
    // The last four readable bytes hold only `a`, with no terminator before the border, for both
    // the two-byte and the one-byte scan.
    uint8_t* tail = base + page - 4;
    std::memset(tail, 'a', 4);
    std::u16string out;
    EXPECT_FALSE(MultiByteToWString(out, tail, -1, 1200));
    EXPECT_FALSE(MultiByteToWString(out, tail, -1, 1252));
    EXPECT_TRUE(out.empty());
    munmap(map, static_cast<size_t>(page) * 2);
}

TEST(CodePage, SymbolMapping) {
    // A character already in the symbol range stays. Others become 0xF000 plus their byte in the
    // code page: `A` is 0x41 and gives U+F041.
    EXPECT_EQ(MapToSymbolPrivateUse(u'\uF041', 1252), u'\uF041');
    EXPECT_EQ(MapToSymbolPrivateUse(u'A', 1252), u'\uF041');
    EXPECT_EQ(MapToSymbolPrivateUse(u'\u0007', 1252), u'\u0007');
    // U+F020 is the fallback for characters without a byte in the code page, and for U+0000 as
    // well.
    EXPECT_EQ(MapToSymbolPrivateUse(u'\0', 1252), u'\uF020');
    EXPECT_EQ(MapToSymbolPrivateUse(u'\u3042', 1252), u'\uF020');
    EXPECT_EQ(MapToSymbolPrivateUse(u'\u0410', 1251), u'\uF0C0');
    // Code page 42 has no byte for this Cyrillic letter, whereas 1251 has 0xC0 and gives U+F0C0
    // above.
    EXPECT_EQ(MapToSymbolPrivateUse(u'\u0410', 42), u'\uF020');

    EXPECT_EQ(WideCharToCodePageByte(u'\u2013', 1251), 150);
    EXPECT_EQ(WideCharToCodePageByte(u'\u0410', 1251), 0xC0);
    EXPECT_EQ(WideCharToCodePageByte(u'\u0410', 1252), 0);
    // Symbol characters give their low byte, up to U+F0FF; the next one is outside the range.
    EXPECT_EQ(WideCharToCodePageByte(u'\uF0FF', 1252), 0xFF);
    EXPECT_EQ(WideCharToCodePageByte(u'\uF100', 1252), 0);
    // Code page 1251 has no such letter, yet the result is not 0 but 0xE9, its own value and also
    // its byte in 1252.
    EXPECT_EQ(WideCharToCodePageByte(u'\u00E9', 1251), 0xE9);
    // A character that needs two bytes in the code page is no single byte.
    EXPECT_EQ(WideCharToCodePageByte(u'\u3042', 932), 0);
    // From U+F100 up nothing maps, although half-width katakana is one byte in 932.
    EXPECT_EQ(WideCharToCodePageByte(u'\uFF71', 932), 0);
    EXPECT_EQ(WideCharToCodePageByte(u'\u0451', 1251), 0xB8);
    EXPECT_EQ(WideCharToCodePageByte(u'\u0410', 12345), 0);
}

TEST(CodePage, RightToLeftRanges) {
    EXPECT_EQ(LookupUnicodeRangeCode(u'\u05D0'), 177);
    EXPECT_EQ(LookupUnicodeRangeCode(u'\u0627'), 178);
    // U+077F and U+0780 are neighbours on the two sides of a range's end, as are U+FEFE and U+FEFF
    // below.
    EXPECT_EQ(LookupUnicodeRangeCode(u'\u077F'), 178);
    EXPECT_EQ(LookupUnicodeRangeCode(u'\u0780'), 0);
    EXPECT_EQ(LookupUnicodeRangeCode(u'\uFB1D'), 177);
    EXPECT_EQ(LookupUnicodeRangeCode(u'\uFEFE'), 178);
    EXPECT_EQ(LookupUnicodeRangeCode(u'\uFEFF'), 0);
    EXPECT_EQ(LookupUnicodeRangeCode(u'A'), 0);
}

TEST(CodePage, Utf32ToUtf16) {
    std::u16string out = u"stale";
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    const uint32_t emoji[] = {0x41, 0x1F600};
    EXPECT_TRUE(Utf32ToUtf16(emoji, 2, out));
    EXPECT_EQ(out, u"A\xD83D\xDE00");
    const uint32_t last[] = {0x10FFFF};
    EXPECT_TRUE(Utf32ToUtf16(last, 1, out));
    EXPECT_EQ(out, u"\xDBFF\xDFFF");
    // Conversion stops at the first value above 0x10FFFF: the `A` before it is kept and the 0x42
    // after it is never reached.
    const uint32_t tooLarge[] = {0x41, 0x110000, 0x42};
    EXPECT_FALSE(Utf32ToUtf16(tooLarge, 3, out));
    EXPECT_EQ(out, u"A");
    // A surrogate value is no character of its own in UTF-32 and is refused the same way.
    const uint32_t surrogate[] = {0x42, 0xDC00};
    EXPECT_FALSE(Utf32ToUtf16(surrogate, 2, out));
    EXPECT_EQ(out, u"B");
    EXPECT_TRUE(Utf32ToUtf16(nullptr, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(CodePage, CharsetNameToCharset) {
    struct Case {
        const char16_t* name;
        int32_t charset;  // 0: false
    };
    // Letter case does not matter, nor does the hyphen in GB-2312.
    const Case cases[] = {
        {u"KS_C_5601-1987", 129},
        {u"Shift-JIS", 128},
        {u"ISO-8859-1", 0},
        {u"GB-2312", 134},
        {u"gb2312", 134},
        {u"Big5", 136},
        {u"windows-1252", 0},
        {u"Windows-1254", 162},
        {u"ks_c_05601-1987", 129},
        {u"x-mac-cyrillic", 89},
        {u"IBM850", 255},
        {u"johab", 130},
        {u"utf-8", 0},
        {u"", 0},
        {u"latin2", 0},
    };
    for (const Case& c : cases) {
        // Starts at -7 so that the last check can tell an output left untouched, as a false result
        // requires, from one set to 0.
        int32_t charset = -7;
        // A failure prints the length of the name to help find the row.
        EXPECT_EQ(CharsetNameToCharset(c.name, &charset), c.charset > 0)
            << std::u16string_view(c.name).size();
        EXPECT_EQ(charset, c.charset > 0 ? c.charset : -7);
    }
}

}  // namespace
}  // namespace mw
