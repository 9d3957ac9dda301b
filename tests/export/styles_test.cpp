/*
 * Packs host style records into bytes, runs them through BuildStyleEntries and AssignStyleNames,
 * and checks the names, ids, aliases and entry numbers that result. The naming tests go through
 * Assign, which needs the two calls in that order; the failure test hands damaged records straight
 * to BuildStyleEntries. The entries vector counts from 0, while alias, map and the two lookups
 * give entry numbers from 1, with 0 for none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "export/parts/styles_export.h"
#include "host/le_bytes.h"

namespace {

using namespace mw;

struct StyleInput {
    std::u16string name;
    uint16_t type = 1;
    uint16_t flags = 0;  // bits 0-1: host built-in
    uint16_t builtin = 0;
    uint8_t outline = 0;
};

// Appends one record: a head of kHeadSize bytes, then the name in UTF-16 with its terminator. The
// record starts zeroed, so the terminator and the head fields not set here stay 0. "Normal" gives
// (6 + 1) * 2 = 14 name bytes.
void AppendStyle(std::vector<uint8_t>& out, const StyleInput& s) {
    const uint32_t nameBytes = uint32_t(s.name.size() + 1) * 2;
    std::vector<uint8_t> r(hoststyle::kHeadSize + nameBytes, 0);
    hostfmt::St32(r.data() + hoststyle::kSize, uint32_t(r.size()));
    hostfmt::St16(r.data() + hoststyle::kType, s.type);
    hostfmt::St16(r.data() + hoststyle::kFlags, s.flags);
    hostfmt::St16(r.data() + hoststyle::kNameBytes, uint16_t(nameBytes));
    hostfmt::St16(r.data() + hoststyle::kBuiltinIndex, s.builtin);
    r[hoststyle::kOutline] = s.outline;
    for (size_t i = 0; i < s.name.size(); ++i)
        hostfmt::St16(r.data() + hoststyle::kHeadSize + 2 * i, s.name[i]);
    out.insert(out.end(), r.begin(), r.end());
}

struct Named {
    std::u16string name, id;
};

// The end that BuildStyleEntries returns must be the end of the bytes, which shows that the given
// count of records used them up exactly. The texts are copied out in entry order, so result i
// belongs to input i.
std::vector<Named> Assign(const std::vector<StyleInput>& inputs, ExportStyleTable& table,
                          std::vector<uint8_t>& bytes) {
    for (const auto& s : inputs) AppendStyle(bytes, s);
    const uint8_t* end =
        BuildStyleEntries(table, bytes.data(), bytes.data() + bytes.size(), uint32_t(inputs.size()));
    EXPECT_EQ(end, bytes.data() + bytes.size());
    AssignStyleNames(table);
    std::vector<Named> out;
    for (const auto& e : table.entries)
        out.push_back({std::u16string(table.NameText(e)), std::u16string(table.IdText(e))});
    return out;
}

TEST(Styles, HeadingNamesMatchTheirOutlineLevel) {
    ExportStyleTable table;
    std::vector<uint8_t> bytes;
    // The last number of an input is the outline level, counted from 1: "heading 2" with 2 agrees,
    // "heading 3" with 4 does not. A builtin of -1 marks an entry that got no built-in heading.
    auto n =
        Assign({{u"Normal"}, {u"heading 2", 1, 0, 0, 2}, {u"heading 3", 1, 0, 0, 4}}, table, bytes);
    EXPECT_EQ(u"Normal", n[0].id);
    EXPECT_EQ(u"heading 2", n[1].name);
    EXPECT_EQ(u"Heading2", n[1].id);
    EXPECT_EQ(2, table.entries[1].builtin);
    // Outline level 4 does not match "heading 3": it keeps a name of its own.
    EXPECT_NE(u"Heading3", n[2].id);
    EXPECT_NE(u"heading 3", n[2].name);
    EXPECT_EQ(-1, table.entries[2].builtin);
}

TEST(Styles, HostMarkedClaimWinsOverANameClaim) {
    ExportStyleTable table;
    std::vector<uint8_t> bytes;
    // Flags 3 with built-in 1 claim heading 1 for "Titel 1", although a style of that very name
    // comes first. The loser gets a "1" appended to its name, so "heading 11" is no eleventh
    // level.
    auto n =
        Assign({{u"Normal"}, {u"heading 1", 1, 0, 0, 1}, {u"Titel 1", 1, 3, 1, 1}}, table, bytes);
    EXPECT_EQ(u"heading 1", n[2].name);
    EXPECT_EQ(u"Heading1", n[2].id);
    EXPECT_EQ(u"heading 11", n[1].name);
    EXPECT_EQ(u"Heading11", n[1].id);
}

TEST(Styles, TocLevelsTakeTheTocStyles) {
    ExportStyleTable table;
    std::vector<uint8_t> bytes;
    auto n =
        Assign({{u"Normal"}, {u"TOC_Level3"}, {u"TOC_Level9"}, {u"TOC_Level10"}}, table, bytes);
    EXPECT_EQ(u"toc 3", n[1].name);
    EXPECT_EQ(u"TOC3", n[1].id);
    EXPECT_EQ(u"TOC9", n[2].id);
    EXPECT_EQ(3u, table.entries[3].alias);  // TOC_Level10 stands for TOC_Level9
    // The map is indexed by the record's number from 1, so the fourth record leads to entry 3.
    EXPECT_EQ(3u, table.map[4]);
    EXPECT_EQ(kStyleTocRow, table.entries[1].flags);
}

TEST(Styles, TocLevel10AloneBecomesTocNine) {
    ExportStyleTable table;
    std::vector<uint8_t> bytes;
    auto n = Assign({{u"Normal"}, {u"TOC_Level10"}}, table, bytes);
    EXPECT_EQ(0u, table.entries[1].alias);
    EXPECT_EQ(u"TOC9", n[1].id);
    EXPECT_EQ(9, table.entries[1].outline);
}

TEST(Styles, CustomAndDuplicateNamesStayUnique) {
    ExportStyleTable table;
    std::vector<uint8_t> bytes;
    auto n = Assign({{u"Normal"}, {u"My Style"}, {u"My Style"}, {u"Body", 2}}, table, bytes);
    EXPECT_EQ(u"My Style", n[1].name);
    EXPECT_EQ(u"My Style1", n[2].name);
    EXPECT_EQ(u"My Style1", n[2].id);
    EXPECT_EQ(u"Body", n[3].id);
}

TEST(Styles, LookupByIdAndNameSkipsAliases) {
    ExportStyleTable table;
    std::vector<uint8_t> bytes;
    Assign({{u"Normal"},
            {u"heading 2", 1, 0, 0, 2},
            {u"TOC_Level9"},
            {u"TOC_Level10"},
            {u"My Style"},
            {u"My Style"}},
           table, bytes);
    struct Case {
        const char16_t* text;
        bool byId;
        uint32_t entry;
    };
    const Case cases[] = {
        {u"Heading2", true, 2},    {u"heading 2", false, 2},   {u"TOC9", true, 3},
        {u"toc 9", false, 3},      {u"TOC_Level10", false, 0},  // only the alias has it
        {u"My Style1", true, 6},   {u"My Style", false, 5},    {u"Normal", true, 1},
        {u"Nonexistent", true, 0}, {u"Nonexistent", false, 0},
    };
    for (const Case& c : cases) {
        // The text first becomes a string index, then the index becomes an entry number. An
        // unknown text and a name that belongs to an alias alone both end in 0.
        const uint32_t index = c.byId ? table.ids.Find(c.text) : table.names.Find(c.text);
        const uint32_t found = c.byId ? table.FindById(index) : table.FindByName(index);
        EXPECT_EQ(found, c.entry) << std::string(
            c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    EXPECT_EQ(table.FindById(0), 0u);
    EXPECT_EQ(table.FindByName(0), 0u);
}

TEST(Styles, TruncatedOrShortRecordsFailWithNine) {
    std::vector<uint8_t> bytes;
    AppendStyle(bytes, {u"Normal"});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t count;
    };
    std::vector<Case> cases;
    cases.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3), 1});
    cases.push_back({"count beyond records", bytes, 2});
    auto small = bytes;
    hostfmt::St32(small.data(), hoststyle::kHeadSize);  // size without the name
    cases.push_back({"size without name", small, 1});
    auto longName = bytes;
    hostfmt::St16(longName.data() + hoststyle::kNameBytes, 0xFFFF);
    cases.push_back({"name beyond size", longName, 1});
    for (const auto& c : cases) {
        // A fresh table for each case keeps what a failed build left behind out of the next one.
        ExportStyleTable table;
        try {
            BuildStyleEntries(table, c.bytes.data(), c.bytes.data() + c.bytes.size(), c.count);
            ADD_FAILURE() << c.what;
        } catch (const mw::exception& e) {
            EXPECT_EQ(9u, e.code) << c.what;
        }
    }
}

}  // namespace
