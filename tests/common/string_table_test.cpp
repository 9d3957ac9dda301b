/*
 * Tests a table that gives each distinct string a one-based id in insertion order and keeps a
 * second, sorted view of zero-based positions. An id of 0 means that nothing was found or stored,
 * so Add, Find and At can share ids without a separate error value. Adding a known string returns
 * its old id, while AddUnique alters the text until it is new. Clear and Reset both restart the
 * numbering, which makes earlier ids invalid.
 */
#include "common/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mw::CStringTable;

// Order() holds positions counted from zero, so they index Strings() directly; At() would need
// each position plus one.
std::vector<std::u16string> Sorted(const CStringTable& t) {
    std::vector<std::u16string> out;
    for (uint32_t pos : t.Order()) out.push_back(t.Strings()[pos]);
    return out;
}

TEST(StringTableTest, IdsInInsertionOrderAndOrdinalIndex) {
    CStringTable t;
    EXPECT_EQ(1u, t.Add(u"b"));
    bool added = false;
    EXPECT_EQ(2u, t.AddEx(u"a", &added));
    EXPECT_TRUE(added);
    EXPECT_EQ(1u, t.AddEx(u"b", &added));
    EXPECT_FALSE(added);
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), t.Order());
    // Each one-letter string takes 4 bytes, 2 for its code unit and 2 for the terminator.
    EXPECT_EQ(8u, t.ByteTotal());
    EXPECT_EQ(u"a", t.At(2));
    EXPECT_EQ(2u, t.Find(u"a"));
    EXPECT_EQ(0u, t.Find(u"c"));
}

TEST(StringTableTest, EmptyStringsAreNeverStored) {
    CStringTable t;
    EXPECT_EQ(0u, t.Find(u"x"));
    EXPECT_EQ(0u, t.Add(u""));
    EXPECT_EQ(0u, t.Find(u""));
    EXPECT_EQ(0u, t.AddUnique(u""));
    EXPECT_EQ(0u, t.Count());
}

TEST(StringTableTest, OrdinalOrder) {
    CStringTable t;
    for (const char16_t* s : {u"a", u"ab", u"A", u"\uFFFF", u"\u00E9", u"B", u"aa"}) t.Add(s);
    EXPECT_EQ((std::vector<std::u16string>{u"A", u"B", u"a", u"aa", u"ab", u"\u00E9", u"\uFFFF"}),
              Sorted(t));
    std::vector<uint32_t> rank;
    // The map is indexed by id and holds one-based ranks, with slot 0 left at 0. "a" has id 1 and
    // is third in sorted order, so rank[1] is 3.
    t.BuildRankMap(rank);
    // ids: a=1 ab=2 A=3 FFFF=4 e-acute=5 B=6 aa=7
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 5, 1, 7, 6, 2, 4}), rank);
    for (uint32_t id = 1; id <= t.Count(); ++id) EXPECT_EQ(id, t.Find(t.At(id)));
}

TEST(StringTableTest, ManyStringsKeepTheirIdsThroughIndexGrowth) {
    // Strings of the same hash-table home and of every length, added in a
    // scrambled order, each added twice; a copy and a cleared table agree.
    CStringTable t;
    std::vector<std::u16string> added;
    // A fixed seed makes the sequence of strings the same on each run, so a failure can be
    // repeated.
    uint32_t seed = 3;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Lengths run from 1 to 9 over three letters, so short strings recur often and the add
        // path meets both new and known text.
        std::u16string s(1 + (seed >> 8) % 9, u'a');
        for (char16_t& c : s) {
            seed = seed * 1103515245u + 12345u;
            c = char16_t(u'a' + (seed >> 12) % 3);
        }
        const uint32_t id = t.Add(s);
        // Ids are handed out without gaps, so only a new string can get an id above the number
        // collected so far.
        if (id > added.size()) added.push_back(s);
        ASSERT_EQ(s, t.At(id));
        ASSERT_EQ(id, t.Add(s));
    }
    ASSERT_EQ(added.size(), t.Count());
    const CStringTable copy = t;
    for (uint32_t id = 1; id <= t.Count(); ++id) {
        EXPECT_EQ(id, t.Find(added[id - 1]));
        EXPECT_EQ(id, copy.Find(added[id - 1]));
    }
    const std::vector<std::u16string> sorted = Sorted(t);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    t.Clear();
    EXPECT_EQ(0u, t.Find(added[0]));
    // Numbering starts again at 1 after Clear. The strings in added are distinct, so added[0] must
    // stay unknown when added[5] returns.
    EXPECT_EQ(1u, t.Add(added[5]));
    EXPECT_EQ(0u, t.Find(added[0]));
}

TEST(StringTableTest, AddUniqueNumbersDuplicates) {
    CStringTable t;
    EXPECT_EQ(1u, t.AddUnique(u"Heading"));
    EXPECT_EQ(2u, t.AddUnique(u"Heading"));
    EXPECT_EQ(3u, t.AddUnique(u"Heading"));
    // The number is appended to the requested name, starting at 1, so the second "Heading" is
    // stored as "Heading1".
    EXPECT_EQ(u"Heading1", t.At(2));
    EXPECT_EQ(u"Heading2", t.At(3));

    CStringTable x;
    x.Add(u"x");
    x.Add(u"x1");
    // "x1" is already taken, so the search for a free number goes on to "x2".
    EXPECT_EQ(3u, x.AddUnique(u"x"));
    EXPECT_EQ(u"x2", x.At(3));
}

TEST(StringTableTest, ResetAndClear) {
    CStringTable t;
    // Reset does not leave the table empty: it holds "." under id 1, which accounts for the 4
    // bytes.
    t.Reset();
    EXPECT_EQ(1u, t.Count());
    EXPECT_EQ(u".", t.At(1));
    EXPECT_EQ(4u, t.ByteTotal());
    t.Add(u"zz");
    t.Reset();
    EXPECT_EQ(1u, t.Count());
    EXPECT_EQ(4u, t.ByteTotal());
    t.Clear();
    EXPECT_EQ(0u, t.Count());
    EXPECT_EQ(0u, t.ByteTotal());
    EXPECT_TRUE(t.Order().empty());
}

TEST(StringTableTest, SerializeWritesTheHostForm) {
    CStringTable t;
    t.Reset();
    t.Add(u"ab");
    // "." needs 4 bytes and "ab" needs 6. The two extra bytes keep their 0xEE fill only if
    // Serialize stops at ByteTotal.
    std::vector<uint8_t> out(t.ByteTotal() + 2, 0xEE);
    uint8_t* end = t.Serialize(out.data());
    EXPECT_EQ(out.data() + 10, end);
    EXPECT_EQ((std::vector<uint8_t>{0x2E, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0, 0xEE, 0xEE}), out);
}

TEST(StringTableTest, AddChars) {
    CStringTable t;
    const char16_t text[] = u"ab";
    // The count of 3 takes in the terminator, but the stored text ends before it.
    EXPECT_EQ(1u, t.AddChars(text, 3));
    EXPECT_EQ(u"ab", t.At(1));
    EXPECT_EQ(2u, t.AddChars(u"abc", 0));  // to the terminator
    EXPECT_EQ(3u, t.AddChars(u"abc", 1));
    EXPECT_EQ(u"a", t.At(3));
    EXPECT_EQ(0u, t.AddChars(nullptr, 0));
    EXPECT_EQ(0u, t.AddChars(nullptr, 5));
    EXPECT_EQ(0u, t.AddChars(u"", 0));
}

TEST(StringTableTest, SplitTabsIntoTable) {
    CStringTable t;
    // The empty field between the two tabs is skipped, and the second "signer" is already in the
    // table.
    mw::SplitTabsIntoTable(u"signer\t\ttitle\tsigner", t);
    EXPECT_EQ((std::vector<std::u16string>{u"signer", u"title"}), t.Strings());
}

}  // namespace

// A name looked up again is answered from the last look-up; the answer must
// stay right after other names, a Clear, and for a table moved from.
TEST(StringTableTest, RepeatedLookUpsKeepTheirIds) {
    CStringTable t;
    bool added = true;
    EXPECT_EQ(t.Add(u"Heading1"), 1u);
    EXPECT_EQ(t.AddEx(u"Heading1", &added), 1u);
    EXPECT_FALSE(added);
    EXPECT_EQ(t.Add(u"Normal"), 2u);
    EXPECT_EQ(t.Add(u"Heading1"), 1u);
    EXPECT_EQ(t.Add(u"Heading"), 3u);  // a prefix of the last name is another name
    EXPECT_EQ(t.Count(), 3u);
    t.Clear();
    // Before the Clear this name had id 3; it must now be added afresh instead of being answered
    // with the remembered id.
    EXPECT_EQ(t.AddEx(u"Heading", &added), 1u);
    EXPECT_TRUE(added);
    CStringTable moved = std::move(t);
    EXPECT_EQ(moved.Add(u"Heading"), 1u);
    // The moved-from table holds no strings but kept its last id.
    const uint32_t id = t.Add(u"Other");
    EXPECT_EQ(id, t.Count());
    EXPECT_EQ(t.At(id), u"Other");
}
