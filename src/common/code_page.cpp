/*
 * Turns bytes in a code page into UTF-16, finds the single byte for a character, and resolves
 * charset names to charset bytes. MultiByteToWString lends a heap block to MultiByteToWStringCore,
 * which settles the input length first and then branches by code page: a plain copy, the
 * kWindows1252 table or the platform. In the other direction MapToSymbolPrivateUse builds on
 * WideCharToCodePageByte, which tries UnicodeToWindows1252 before it asks the platform. Charset
 * names go through two sorted constant tables, each searched with a lowered and a squeezed key. No
 * state is kept here between calls.
 */
#include "common/code_page.h"

#include <cstring>
#include <iterator>

#include "common/sorted_lookup.h"
#include "common/wide_string.h"
#include "platform/code_page.h"
#include "platform/memory_query.h"

namespace mw {

// clang-format off
const char16_t kWindows1252[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// clang-format on

namespace {

// Length in code units of zero-terminated UTF-16 at p (any alignment), or -1
// when no terminator lies within the readable memory at p.
int64_t Utf16LengthAt(const uint8_t* p) {
    // Scans byte pairs, so p needs no alignment. The test on i + 1 keeps both bytes of a pair
    // inside the readable area; an odd last byte is never looked at.
    const uint64_t readable = platform::ReadableBytesAt(p);
    for (uint64_t i = 0; i + 1 < readable; i += 2) {
        if (p[i] == 0 && p[i + 1] == 0) return static_cast<int64_t>(i / 2);
    }
    return -1;
}

// Copies with memcpy because bytes may be unaligned for char16_t. The units are taken in the byte
// order of the host.
void CopyUtf16(std::u16string& out, const uint8_t* bytes, size_t units) {
    out.resize(units);
    std::memcpy(out.data(), bytes, units * sizeof(char16_t));
}

// One row of the right-to-left script ranges, in ascending order.
struct UnicodeRange {
    char16_t first;
    char16_t last;
    uint8_t charset;
};
// Must stay ascending and free of overlaps: LookupUnicodeRangeCode stops at the first range that
// begins above the character.
constexpr UnicodeRange kRightToLeftRanges[] = {
    {0x0590, 0x05FF, 177}, {0x0600, 0x077F, 178}, {0x08A0, 0x08FF, 178}, {0xFB1D, 0xFB4F, 177},
    {0xFB50, 0xFDCF, 178}, {0xFDF0, 0xFDFF, 178}, {0xFE70, 0xFEFE, 178},
};

// A charset name and the charset it gives (0: none).
struct CharsetName {
    // Keep name as the first member: FindCharsetName passes the search a row size and a count, but
    // nothing that says which field holds the key.
    const char16_t* name;
    uint8_t charset;
};

// Common names, sorted.
constexpr CharsetName kCommonCharsetNames[] = {
    {u"big5", 136},           {u"gbk", 134},
    {u"iso-8859-1", 0},       {u"iso-8859-9", 162},
    {u"iso88591", 0},         {u"iso88599", 162},
    {u"ks c-5601-1992", 130}, {u"ks_c-5601-1987", 129},
    {u"ksc56011987", 129},    {u"ksc56011992", 130},
    {u"macintosh", 77},       {u"shift_jis", 128},
    {u"shiftjis", 128},       {u"windows-1250", 238},
    {u"windows-1251", 204},   {u"windows-1252", 0},
    {u"windows-1253", 161},   {u"windows-1255", 177},
    {u"windows-1256", 178},   {u"windows-1257", 186},
    {u"windows-1258", 163},   {u"windows-874", 222},
};

// The names of the character-set registry that give a charset, sorted. Every
// other registry name and every further alias gives none, so that they end
// in the same result as a name that is not listed at all.
constexpr CharsetName kRegistryCharsetNames[] = {
    {u"big5", 136},
    {u"gb2312", 134},
    {u"ibm437", 254},
    {u"ibm850", 255},
    {u"johab", 130},
    {u"ks c-5601-1992", 130},
    {u"ks_c_5601-1987", 129},
    {u"macintosh", 77},
    {u"shift_jis", 128},
    {u"windows-1250", 238},
    {u"windows-1251", 204},
    {u"windows-1253", 161},
    {u"windows-1254", 162},
    {u"windows-1255", 177},
    {u"windows-1256", 178},
    {u"windows-1257", 186},
    {u"windows-1258", 163},
    {u"windows-874", 222},
    {u"x-mac-arabic", 84},
    {u"x-mac-ce", 88},
    {u"x-mac-chinesesimp", 80},
    {u"x-mac-chinesetrad", 81},
    {u"x-mac-cyrillic", 89},
    {u"x-mac-greek", 85},
    {u"x-mac-hebrew", 83},
    {u"x-mac-japanese", 78},
    {u"x-mac-korean", 79},
    {u"x-mac-thai", 87},
    {u"x-mac-turkish", 86},
};

constexpr auto kCharsetNameKey = [](const CharsetName& row) { return row.name; };
// The lookup relies on sorted rows, so an unsorted or duplicate name stops the build here instead
// of making a row unreachable at run time.
static_assert(IsStrictlySorted(kCommonCharsetNames, std::size(kCommonCharsetNames),
                               kCharsetNameKey));
static_assert(IsStrictlySorted(kRegistryCharsetNames, std::size(kRegistryCharsetNames),
                               kCharsetNameKey));

// Keeps two outcomes apart: -1 means the name is not in this table, 0 means it is listed but gives
// no charset. CharsetNameToCharset goes on to the next lookup only for -1.
template <size_t N>
int32_t FindCharsetName(const std::u16string& key, const CharsetName (&table)[N]) {
    const int32_t row =
        FindInSortedRecords(key.c_str(), table, sizeof(CharsetName), static_cast<int32_t>(N));
    return row < 0 ? -1 : table[row].charset;
}

// Only letters and digits, without the leading zeros of numbers.
std::u16string Squeeze(const std::u16string& key) {
    // Expects a key that is already lowered, since A..Z would be dropped like punctuation.
    std::u16string squeezed;
    for (const char16_t c : key) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && !(c >= u'a' && c <= u'z')) continue;
        // A zero is kept only when the last kept character is a digit. "ibm-0437" becomes
        // "ibm437", while "windows-1250" keeps its final zero. Punctuation is already gone at this
        // point, so digit groups it separated count as one number: "8859-01" becomes "885901".
        if (c == u'0') {
            const bool afterDigit =
                !squeezed.empty() && squeezed.back() >= u'0' && squeezed.back() <= u'9';
            if (!afterDigit) continue;
        }
        squeezed.push_back(c);
    }
    return squeezed;
}

}  // namespace

bool MultiByteToWString(std::u16string& out, const uint8_t* bytes, int32_t length,
                        uint32_t codePage) {
    // The block lives for this one call. A caller with many strings can hold its own block and
    // call the core directly, which allocates again only when the block is too small.
    HeapBlock temp;
    return MultiByteToWStringCore(temp, out, bytes, length, codePage);
}

bool MultiByteToWStringCore(HeapBlock& temp, std::u16string& out, const uint8_t* bytes,
                            int32_t length, uint32_t codePage) {
    // Emptied first and filled only on the successful paths, so every return of false leaves out
    // empty.
    out.clear();
    if (length < 0) {
        if (bytes == nullptr) return false;
        if (codePage == kCodePageUtf16) {
            // This path copies straight from the input and returns before temp is touched. Zero
            // units is a success here, unlike the empty byte string below.
            const int64_t units = Utf16LengthAt(bytes);
            if (units < 0) return false;
            CopyUtf16(out, bytes, static_cast<size_t>(units));
            return true;
        }
        const int64_t n = StrLen(reinterpret_cast<const char*>(bytes));
        // The length is 32-bit from here on, so a longer string is refused rather than cut by the
        // cast.
        if (n <= 0 || n > INT32_MAX) return false;
        length = static_cast<int32_t>(n);
    }
    if (length == 0) return true;
    if (bytes == nullptr) return false;

    // Computed in 64 bits, because doubling a length near INT32_MAX would overflow 32. A length of
    // 10 needs 22 bytes: ten code units and one spare.
    const uint64_t needed = static_cast<uint64_t>(length) * 2 + 2;
    // A block that is large enough is reused as it is. This runs before the code page is looked
    // at, so a failed allocation fails the UTF-16 and table conversions too, although they do not
    // use the block.
    if (temp.Size() < needed && temp.Reset(needed, nullptr) == nullptr) return false;

    if (codePage == kCodePageUtf16) {
        // An odd last byte is dropped: 5 bytes give 2 code units.
        CopyUtf16(out, bytes, static_cast<size_t>(length) / 2);
        return true;
    }
    if (codePage == kCodePageWindows1252 || codePage == kCodePageSymbol) {
        out.resize(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i) out[static_cast<size_t>(i)] = kWindows1252[bytes[i]];
        return true;
    }
    // Code page 0 skips the check because it is the placeholder for the ANSI code page, not a
    // number of its own.
    if (codePage != 0 && !platform::IsValidCodePage(codePage)) return false;
    auto* units = reinterpret_cast<char16_t*>(temp.Data());
    // The output limit is length code units, which the block holds with one to spare. The platform
    // reports failure as 0, hence the test for less than 1.
    const int32_t n = platform::MultiByteToWideChar(
        codePage, 0, reinterpret_cast<const char*>(bytes), length, units, length);
    if (n < 1) return false;
    out.assign(units, static_cast<size_t>(n));
    return true;
}

uint8_t UnicodeToWindows1252(char16_t c) {
    // Everything below 0x100 returns unchanged, also 0x80..0x9F, so U+0080 gives 0x80 just as
    // U+20AC does through the scan below. A result of 0 means no byte, except for U+0000 itself.
    if (c < 0x100) return static_cast<uint8_t>(c);
    for (unsigned b = 0x80; b < 0xA0; ++b) {
        if (kWindows1252[b] == c) return static_cast<uint8_t>(b);
    }
    return 0;
}

char16_t WideCharToCodePageByte(char16_t c, uint32_t codePage) {
    if (c < 0x80) return c;
    // Must come before the next test, which would otherwise accept everything from U+F100 up as
    // well.
    if (c >= 0xF100) return 0;
    if (c >= 0xF000) return c & 0xFF;
    // Windows-1252 wins over the requested code page: U+00E9 gives 0xE9 even when codePage is
    // 1251.
    const uint8_t b = UnicodeToWindows1252(c);
    if (b != 0) return b;
    char bytes[16] = {};
    BOOL usedDefault = 0;
    const int32_t n = platform::WideCharToMultiByte(
        codePage, platform::WC_COMPOSITECHECK | platform::WC_DEFAULTCHAR | platform::WC_DISCARDNS,
        &c, 1, bytes, sizeof(bytes), nullptr, &usedDefault);
    // More than one byte means a double-byte character, and a used default character means the
    // code page has no match; neither is a single byte for c.
    if (n != 1 || usedDefault != 0 || bytes[0] == 0) return 0;
    char16_t back = 0;
    // Converting back catches near matches, where the platform picks a similar character's byte
    // without reporting the default character.
    if (platform::MultiByteToWideChar(codePage, 0, bytes, 1, &back, 1) != 1 || back != c) return 0;
    // The cast through unsigned char prevents sign extension: where char is signed, byte 0xE0
    // would otherwise become 0xFFE0.
    return static_cast<unsigned char>(bytes[0]);
}

char16_t MapToSymbolPrivateUse(char16_t c, uint32_t codePage) {
    if (c >= 0xF020 && c <= 0xF0FF) return c;
    const char16_t b = WideCharToCodePageByte(c, codePage);
    // For example U+0041 gives byte 0x41 and so U+F041. The byte never exceeds 0xFF, so only 0
    // reaches the last return.
    if (b >= 0x20 && b <= 0xFF) return static_cast<char16_t>(0xF000 + b);
    if (b >= 1 && b < 0x20) return b;
    return 0xF020;
}

uint8_t LookupUnicodeRangeCode(char16_t c) {
    for (const UnicodeRange& range : kRightToLeftRanges) {
        // The ranges ascend, so a character below this one lies in a gap and no later range can
        // hold it: U+0780 stops at the range that begins at U+08A0.
        if (c < range.first) return 0;
        if (c <= range.last) return range.charset;
    }
    return 0;
}

bool Utf32ToUtf16(const uint32_t* codePoints, uint64_t n, std::u16string& out) {
    out.clear();
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t cp = codePoints[i];
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // Worked example: U+1F600 less 0x10000 is 0xF600; shifted right by 10 it is 0x3D,
            // giving 0xD83D. The low half needs no subtraction, because 0x10000 has no bits in the
            // low ten: 0x200 gives 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return true;
}

bool CharsetNameToCharset(const std::u16string& name, int32_t* charset) {
    std::u16string key = name;
    ToLowerAscii(key);
    const std::u16string squeezed = Squeeze(key);
    // The order runs from exact to loose, and from common names to the registry. "IBM-437" misses
    // three times and is found as "ibm437" in the registry table, giving 254.
    int32_t found = FindCharsetName(key, kCommonCharsetNames);
    if (found < 0) found = FindCharsetName(squeezed, kCommonCharsetNames);
    if (found < 0) found = FindCharsetName(key, kRegistryCharsetNames);
    if (found < 0) found = FindCharsetName(squeezed, kRegistryCharsetNames);
    // A listed name with charset 0, such as "windows-1252", ends the search above but still
    // reports false, the same as an unknown name.
    if (found <= 0) return false;
    *charset = found;
    return true;
}

}  // namespace mw
