/*
 * Turns the bytes of a font's 'name' table into a list of family names in falling order of rank.
 * ReadFontFamilyNames first checks the head, the name records and the language-tag records against
 * the table's size, then walks the name records once. A record that qualifies is decoded, ranked
 * by FontNameRank and placed by InsertByRank, unless its name is already listed with at least that
 * rank. Be16 and DecodeUtf16Be check no bounds, so the range tests must stay ahead of them.
 */
#include "export/parts/font_names.h"

#include <new>

#include "common/wide_string.h"

namespace mw {

namespace {

constexpr size_t kTableHeadSize = 6;
constexpr size_t kNameRecordSize = 12;
constexpr size_t kLangTagRecordSize = 4;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kNameIdFamily = 1;
constexpr uint16_t kLanguageTagBase = 0x8000;

// REQUIRES: at + 1 lies in t. The bytes 04 09 give 0x0409, which is 1033.
uint16_t Be16(std::span<const uint8_t> t, size_t at) {
    return uint16_t(t[at] << 8 | t[at + 1]);
}

// UTF-16BE text of `length` bytes at `at`. REQUIRES: the range lies in t.
std::u16string DecodeUtf16Be(std::span<const uint8_t> t, size_t at, size_t length) {
    std::u16string out;
    out.reserve(length / 2);
    // An odd last byte is dropped: a length of 5 gives two code units.
    for (size_t i = 0; i + 1 < length; i += 2) out.push_back(char16_t(Be16(t, at + i)));
    return out;
}

// Places `record` by rank: behind the last record of rank at least its own,
// never before the pinned first record.
void InsertByRank(std::vector<FontNameRecord>& list, FontNameRecord record, size_t pinned) {
    // With ranks 4, 3, 1 in the list, a new record of rank 3 goes to index 2, behind the 3 already
    // there, which keeps table order within a rank.
    size_t at = list.size();
    while (at > pinned && list[at - 1].rank < record.rank) --at;
    list.insert(list.begin() + ptrdiff_t(at), std::move(record));
}

}  // namespace

int32_t FontNameRank(uint32_t language, uint32_t userLcid) {
    if (userLcid != 0 && language == userLcid) return 4;
    switch (language) {
        case 1033:
            return 3;
        case 1028:
        case 2052:
        case 1041:
        case 1042:
            return 2;
        default:
            return 1;
    }
}

int ReadFontFamilyNames(std::span<const uint8_t> table, std::vector<FontNameRecord>& list,
                        uint32_t userLcid) {
    if (list.size() > 1) list.resize(1);
    const size_t pinned = list.size();
    try {
        if (table.size() < kTableHeadSize) return 0;
        const uint16_t format = Be16(table, 0);
        const size_t count = Be16(table, 2);
        const size_t stringOffset = Be16(table, 4);
        // Count is a 16-bit value, so the sum is at most 6 + 65535 * 12 = 786426 and cannot
        // overflow.
        const size_t recordsEnd = kTableHeadSize + count * kNameRecordSize;
        if (format > 1 || recordsEnd > table.size()) return 0;
        if (stringOffset < recordsEnd || stringOffset > table.size()) return 0;
        size_t tagCount = 0;
        size_t tagRecords = 0;
        if (format == 1) {
            if (recordsEnd + 2 > stringOffset) return 0;
            tagCount = Be16(table, recordsEnd);
            tagRecords = recordsEnd + 2;
            if (tagRecords + tagCount * kLangTagRecordSize > stringOffset) return 0;
        }
        const size_t stringArea = table.size() - stringOffset;
        for (size_t i = 0; i < count; ++i) {
            const size_t r = kTableHeadSize + i * kNameRecordSize;
            const uint16_t platform = Be16(table, r);
            const uint16_t encoding = Be16(table, r + 2);
            const uint16_t languageId = Be16(table, r + 4);
            const uint16_t nameId = Be16(table, r + 6);
            const size_t length = Be16(table, r + 8);
            const size_t offset = Be16(table, r + 10);
            // The offset is tested first, so that stringArea - offset cannot wrap below zero.
            if (offset > stringArea || length > stringArea - offset || length < 2) continue;
            if (platform != kPlatformWindows || nameId != kNameIdFamily) continue;
            if (encoding != 0 && encoding != 1 && encoding != 10) continue;
            FontNameRecord record;
            record.name = DecodeUtf16Be(table, stringOffset + offset, length);
            if (languageId < kLanguageTagBase) {
                record.language = languageId;
            } else if (format == 1 && size_t(languageId - kLanguageTagBase) < tagCount) {
                // Language id 0x8001 selects the second tag record, 4 bytes after the first. Such
                // a name keeps language 0, and a tag whose text is out of range is left empty
                // without losing the name.
                const size_t t = tagRecords + size_t(languageId - kLanguageTagBase) * 4;
                const size_t tagLength = Be16(table, t);
                const size_t tagOffset = Be16(table, t + 2);
                if (tagOffset <= stringArea && tagLength <= stringArea - tagOffset)
                    record.languageTag = DecodeUtf16Be(table, stringOffset + tagOffset, tagLength);
            }
            record.rank = FontNameRank(record.language, userLcid);
            size_t same = list.size();
            for (size_t k = 0; k < list.size(); ++k)
                if (EqualsNoCase(list[k].name, record.name)) {
                    same = k;
                    break;
                }
            if (same == list.size()) {
                InsertByRank(list, std::move(record), pinned);
            } else if (same >= pinned && record.rank > list[same].rank) {
                // A name found again under a better language moves up to that language's place.
                // The pinned record is left alone even then.
                list.erase(list.begin() + ptrdiff_t(same));
                InsertByRank(list, std::move(record), pinned);
            }
        }
    } catch (const std::bad_alloc&) {
        if (list.size() > pinned) list.resize(pinned);
        return 0;
    }
    return 1;
}

}  // namespace mw
