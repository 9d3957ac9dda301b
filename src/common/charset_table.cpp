/*
 * Maps between Windows code pages, font-signature bits, charset numbers and the script suffixes
 * found at the end of font names. One constant table holds these facts, and each lookup is a
 * linear scan in which the first matching row wins. The Find methods return a row index or -1, and
 * the other lookups build on them or scan the table themselves. No state changes, so calls may
 * come in any order.
 */
#include "common/charset_table.h"

#include "common/wide_string.h"
#include "platform/code_page.h"

namespace mw {

namespace {

constexpr uint32_t Length(const char16_t* s) {
    uint32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

constexpr CharsetRow MakeRow(uint32_t codePage, uint32_t fsBit, uint8_t charset,
                             const char16_t* suffix) {
    return CharsetRow{codePage, fsBit, charset, suffix, suffix == nullptr ? 0 : Length(suffix)};
}

// The row order matters: it sets the indexes the Find methods return and the priority when a mask
// has several bits. Charset numbers and nonzero bits are unique to a row. Suffixes include their
// leading space.
constexpr CharsetRow kRows[CharsetTable::kRowCount] = {
    MakeRow(1252, 0x00000001, 0, u" Western"),
    MakeRow(1250, 0x00000002, 238, u" CE"),
    MakeRow(1251, 0x00000004, 204, u" Cyr"),
    MakeRow(1253, 0x00000008, 161, u" Greek"),
    MakeRow(1254, 0x00000010, 162, u" Tur"),
    MakeRow(1255, 0x00000020, 177, u" (Hebrew)"),
    MakeRow(1256, 0x00000040, 178, u" (Arabic)"),
    MakeRow(1257, 0x00000080, 186, u" Baltic"),
    MakeRow(1258, 0x00000100, 163, u" (Vietnamese)"),
    MakeRow(874, 0x00010000, 222, u" (Thai)"),
    MakeRow(932, 0x00020000, 128, nullptr),
    MakeRow(936, 0x00040000, 134, nullptr),
    MakeRow(949, 0x00080000, 129, nullptr),
    MakeRow(950, 0x00100000, 136, nullptr),
    MakeRow(1361, 0x00200000, 130, nullptr),
    MakeRow(10000, 0x20000000, 77, nullptr),
    MakeRow(42, 0x80000000, 2, nullptr),
    MakeRow(0, 0, 1, nullptr),
};

}  // namespace

const CharsetRow& CharsetTable::Row(uint32_t row) {
    // An index out of range gives the 1252 row. A -1 from a Find method becomes a huge unsigned
    // value and ends up there too.
    return kRows[row < kRowCount ? row : 0];
}

int32_t CharsetTable::FindByCharset(uint8_t charset) {
    for (uint32_t i = 0; i < kRowCount; ++i) {
        if (kRows[i].charset == charset) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CharsetTable::FindByFsBit(uint32_t mask) {
    if (mask == 0) return -1;
    for (uint32_t i = 0; i < kRowCount; ++i) {
        // With several bits set, the earliest row wins: 0x00020004 gives row 2 (1251), not row 10
        // (932). The last row has no bit and cannot match.
        if ((kRows[i].fsBit & mask) != 0) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CharsetTable::FindNameSuffix(const std::u16string& fontName) {
    size_t start = 0;
    return FindNameSuffix(fontName.data(), fontName.size(), &start);
}

int32_t CharsetTable::FindNameSuffix(const char16_t* name, size_t length, size_t* suffixStart) {
    if (name == nullptr || length == 0) return -1;
    for (uint32_t i = 0; i < kRowCount; ++i) {
        const uint32_t n = kRows[i].suffixLength;
        // Skips rows without a suffix and requires at least one character before it, so a font
        // named just " CE" does not match. For "Arial CE", 8 units less 3 puts suffixStart at 5.
        if (n == 0 || n >= length) continue;
        if (EqualsNoCaseN(name + (length - n), kRows[i].suffix, n)) {
            if (suffixStart != nullptr) *suffixStart = length - n;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool CharsetTable::SuffixText(uint32_t row, std::u16string& out) {
    out.clear();
    if (row >= kRowCount || kRows[row].suffix == nullptr) return false;
    out.assign(kRows[row].suffix, kRows[row].suffixLength);
    return true;
}

uint32_t CharsetTable::CodePageOfCharset(uint8_t charset) {
    const int32_t row = FindByCharset(charset);
    // 0 is the answer for an unknown charset and also for charset 1, whose row has code page 0.
    return row < 0 ? 0 : kRows[row].codePage;
}

uint32_t CharsetTable::FsBitOfCodePage(uint32_t codePage) {
    if (codePage == 0xFFFFFFFFu) return 0;
    for (uint32_t i = 0; i < kCodePageRowCount; ++i) {
        if (kRows[i].codePage == codePage) return kRows[i].fsBit;
    }
    return 0;
}

bool CharsetTable::InfoOfFsBits(uint32_t mask, uint32_t* fsBit, uint32_t* codePage,
                                uint8_t* charset) {
    // The outputs must not be null and stay untouched on failure. fsBit receives the matched row's
    // single bit, not the whole mask.
    const int32_t row = FindByFsBit(mask);
    if (row < 0) return false;
    *fsBit = kRows[row].fsBit;
    *codePage = kRows[row].codePage;
    *charset = kRows[row].charset;
    return true;
}

uint32_t InstalledCodePageMask() {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < CharsetTable::kCodePageRowCount; ++i) {
        // Asks the platform afresh on each call; nothing is cached.
        if (platform::IsValidCodePage(kRows[i].codePage)) mask |= kRows[i].fsBit;
    }
    return mask;
}

}  // namespace mw
