/*
 * Builds OpenType name tables in memory and checks which family names ReadFontFamilyNames takes
 * from them and in what order. NameTable lays out records and strings in big-endian form, and
 * several tests then change single bytes to damage the table. The list passed in is also the
 * output: a first entry already in it stays pinned and the rest is replaced. A return of 1 means a
 * readable table, even one without usable names, and 0 a malformed one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/parts/font_names.h"

namespace {

using mw::FontNameRecord;
using mw::ReadFontFamilyNames;

struct NameInput {
    uint16_t platform = 3, encoding = 1, language = 1033, nameId = 1;
    std::u16string text;
};

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// A 'name' table of the given records (format 0, or 1 with language tags).
std::vector<uint8_t> NameTable(const std::vector<NameInput>& names,
                               const std::vector<std::u16string>& tags = {}) {
    std::vector<uint8_t> strings;
    // Returns the byte offset inside the string area, which is what a record stores; the area
    // itself is appended last.
    auto addString = [&](const std::u16string& s) {
        const size_t at = strings.size();
        for (char16_t c : s) Put16(strings, c);
        return at;
    };
    std::vector<uint8_t> t;
    const bool format1 = !tags.empty();
    Put16(t, format1 ? 1 : 0);
    Put16(t, uint16_t(names.size()));
    // The header takes 6 bytes, each record 12 and, in format 1, the tag count 2 and each tag 4:
    // one record with one tag puts the strings at 6 + 12 + 6 = 24.
    const size_t head = 6 + names.size() * 12 + (format1 ? 2 + tags.size() * 4 : 0);
    Put16(t, uint16_t(head));
    for (const auto& n : names) {
        const size_t at = addString(n.text);
        Put16(t, n.platform);
        Put16(t, n.encoding);
        Put16(t, n.language);
        Put16(t, n.nameId);
        Put16(t, uint16_t(n.text.size() * 2));
        Put16(t, uint16_t(at));
    }
    if (format1) {
        Put16(t, uint16_t(tags.size()));
        for (const auto& tag : tags) {
            const size_t at = addString(tag);
            Put16(t, uint16_t(tag.size() * 2));
            Put16(t, uint16_t(at));
        }
    }
    t.insert(t.end(), strings.begin(), strings.end());
    return t;
}

std::vector<std::u16string> Names(const std::vector<FontNameRecord>& list) {
    std::vector<std::u16string> out;
    for (const auto& r : list) out.push_back(r.name);
    return out;
}

TEST(FontNames, OrderedByRankBehindThePinnedFaceName) {
    auto table = NameTable({{3, 1, 1041, 1, u"JaName"},
                            {3, 1, 1033, 1, u"EnName"},
                            {3, 1, 1031, 1, u"DeName"},
                            {3, 1, 1036, 1, u"FrName"}});
    std::vector<FontNameRecord> list{{u"Face", u"", 0, 0}, {u"stale", u"", 0, 0}};
    // With 1031 as the wanted language the German name gets rank 4 and comes right after Face,
    // then English. The old second entry is gone.
    ASSERT_EQ(1, ReadFontFamilyNames(table, list, 1031));
    EXPECT_EQ((std::vector<std::u16string>{u"Face", u"DeName", u"EnName", u"JaName", u"FrName"}),
              Names(list));
    EXPECT_EQ(4, list[1].rank);
    EXPECT_EQ(1041u, list[3].language);
}

TEST(FontNames, OnlyWindowsFamilyNamesOfKnownEncodingsAndLength) {
    // Each of the first four records fails one condition: platform, name id, encoding or empty
    // text.
    auto table = NameTable({{1, 0, 0, 1, u"Mac"},
                            {3, 1, 1033, 4, u"FullName"},
                            {3, 3, 1033, 1, u"BadEncoding"},
                            {3, 1, 1033, 1, u""},
                            {3, 10, 1033, 1, u"Wide"}});
    std::vector<FontNameRecord> list;
    ASSERT_EQ(1, ReadFontFamilyNames(table, list, 0));
    EXPECT_EQ((std::vector<std::u16string>{u"Wide"}), Names(list));

    std::vector<FontNameRecord> none;
    EXPECT_EQ(1, ReadFontFamilyNames(NameTable({{1, 0, 0, 1, u"Mac"}}), none, 0));
    EXPECT_TRUE(none.empty());
}

TEST(FontNames, OneLengthByteNameIsIgnored) {
    auto table = NameTable({{3, 1, 1033, 1, u"A"}});
    // Low byte of the first record's length, which sits 8 bytes into the record: the 2 bytes of
    // "A" become 1, less than a UTF-16 unit.
    table[6 + 8 + 1] = 1;  // length 1 byte
    std::vector<FontNameRecord> list;
    EXPECT_EQ(1, ReadFontFamilyNames(table, list, 0));
    EXPECT_TRUE(list.empty());
}

TEST(FontNames, DuplicateNameKeepsTheBetterRankOnce) {
    // "Same" and "SAME" differ only in case and count as one name. The English record, though last
    // in the table, has the better rank, so its spelling is kept.
    auto table =
        NameTable({{3, 1, 1036, 1, u"Same"}, {3, 1, 1041, 1, u"Other"}, {3, 1, 1033, 1, u"SAME"}});
    std::vector<FontNameRecord> list;
    ASSERT_EQ(1, ReadFontFamilyNames(table, list, 0));
    ASSERT_EQ((std::vector<std::u16string>{u"SAME", u"Other"}), Names(list));
    EXPECT_EQ(3, list[0].rank);
}

TEST(FontNames, LanguageTagsOfFormatOne) {
    // Language id 0x8000 refers to the first language tag of a format 1 table.
    auto table = NameTable({{3, 1, 0x8000, 1, u"Tagged"}}, {u"de-CH"});
    std::vector<FontNameRecord> list;
    ASSERT_EQ(1, ReadFontFamilyNames(table, list, 0));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(u"de-CH", list[0].languageTag);
    EXPECT_EQ(0u, list[0].language);
    EXPECT_EQ(1, list[0].rank);
}

TEST(FontNames, MalformedTablesGiveZeroAndKeepOnlyThePinnedName) {
    const auto good = NameTable({{3, 1, 1033, 1, u"Name"}});
    struct Case {
        const char* what;
        std::vector<uint8_t> table;
    };
    std::vector<Case> cases;
    cases.push_back({"short", {0, 0, 0}});
    auto format2 = good;
    format2[1] = 2;
    cases.push_back({"format 2", format2});
    auto tooMany = good;
    // 200 records would need 2400 bytes after the header, but the whole table has 26.
    tooMany[3] = 200;
    cases.push_back({"count beyond table", tooMany});
    auto lowOffset = good;
    // The strings start at 18, behind the one record; 4 lies inside the header.
    lowOffset[5] = 4;
    cases.push_back({"string offset inside records", lowOffset});
    auto highOffset = good;
    highOffset[4] = 0x7F;
    cases.push_back({"string offset beyond table", highOffset});
    auto tags = NameTable({{3, 1, 1033, 1, u"N"}}, {u"x"});
    tags[6 + 12] = 0x40;  // language-tag count far beyond the table
    cases.push_back({"tag count", tags});
    for (const auto& c : cases) {
        std::vector<FontNameRecord> list{{u"Face", u"", 0, 0}, {u"x", u"", 0, 0}};
        EXPECT_EQ(0, ReadFontFamilyNames(c.table, list, 0)) << c.what;
        EXPECT_EQ((std::vector<std::u16string>{u"Face"}), Names(list)) << c.what;
    }
}

TEST(FontNames, StringsRunningPastTheTableAreSkipped) {
    auto table = NameTable({{3, 1, 1033, 1, u"Name"}, {3, 1, 1041, 1, u"Two"}});
    // Low byte of the second record's offset: 8 becomes 240, while the string area has 14 bytes.
    // Only that record is dropped, and the result is still 1.
    table[6 + 12 + 11] = 0xF0;  // second string offset beyond the string area
    std::vector<FontNameRecord> list;
    ASSERT_EQ(1, ReadFontFamilyNames(table, list, 0));
    EXPECT_EQ((std::vector<std::u16string>{u"Name"}), Names(list));
}

}  // namespace
