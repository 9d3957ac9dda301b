/*
 * Exercises lookups over tables of UTF-16 strings that are already in ascending order, answering a
 * found key with an index and an absent one with -1. The same search is tried on plain pointer
 * tables, on records that start with a name pointer, and through a separate array of sorted
 * positions. Counted forms take the key length from the caller, and the case-blind forms need a
 * table sorted without regard to case.
 */
#include "common/sorted_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw {
namespace {

// The order is part of the test: digits come before letters, and "off" precedes "on" because f is
// below n.
const char16_t* const kOnOff[] = {u"0", u"1", u"false", u"off", u"on", u"true"};
const char16_t* const kEntities[] = {u"amp;", u"apos;", u"gt;", u"lt;", u"quot;"};

TEST(SortedLookup, WholeKeys) {
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(FindInSortedTable(kOnOff[i], kOnOff, 6), i);
    EXPECT_EQ(FindInSortedTable(u"on", kOnOff, 6), 4);
    EXPECT_EQ(FindInSortedTable(u"On", kOnOff, 6), -1);
    EXPECT_EQ(FindInSortedTable(u"o", kOnOff, 6), -1);
    EXPECT_EQ(FindInSortedTable(u"onx", kOnOff, 6), -1);
    EXPECT_EQ(FindInSortedTable(u"", kOnOff, 6), -1);
    // The count alone bounds the search: with 1 only "0" can be found, with 0 nothing can.
    EXPECT_EQ(FindInSortedTable(u"0", kOnOff, 1), 0);
    EXPECT_EQ(FindInSortedTable(u"0", kOnOff, 0), -1);
    EXPECT_EQ(FindInSortedTable(nullptr, kOnOff, 6), -1);
    // Code units compare unsigned: U+FFFF sorts after ASCII.
    const char16_t* const wide[] = {u"a", u"z", u"\uFFFF"};
    EXPECT_EQ(FindInSortedTable(u"\uFFFF", wide, 3), 2);
}

TEST(SortedLookup, CountedKeysAndPrefix) {
    const char16_t key[] = u"apos;x";
    // In prefix mode the key may run on past the entry, so the six units "apos;x" match the five
    // of "apos;". Without it the whole counted key must equal the entry.
    EXPECT_EQ(FindInSortedTableN(key, 6, kEntities, 5, true), 1);
    EXPECT_EQ(FindInSortedTableN(key, 6, kEntities, 5, false), -1);
    EXPECT_EQ(FindInSortedTableN(key, 5, kEntities, 5, false), 1);
    // An entry longer than the key compares greater.
    EXPECT_EQ(FindInSortedTableN(key, 4, kEntities, 5, true), -1);
    EXPECT_EQ(FindInSortedTableN(u"quot;;;", 7, kEntities, 5, true), 4);
    EXPECT_EQ(FindInSortedTableN(u"onabc", 2, kOnOff, 6), 4);
}

struct Record {
    const char16_t* name;
    int32_t value;
    int32_t padding;
};
const Record kRecords[] = {{u"alpha", 1, 0}, {u"beta", 2, 0}, {u"gamma", 3, 0}};

TEST(SortedLookup, Records) {
    EXPECT_EQ(FindInSortedRecords(u"beta", kRecords, sizeof(Record), 3), 1);
    EXPECT_EQ(FindInSortedRecords(u"gamma", kRecords, sizeof(Record), 3), 2);
    EXPECT_EQ(FindInSortedRecords(u"delta", kRecords, sizeof(Record), 3), -1);
    // A record size of 2 is too small to hold the name pointer, so even a name that is present
    // gives -1.
    EXPECT_EQ(FindInSortedRecords(u"beta", kRecords, 2, 3), -1);
    EXPECT_EQ(FindInSortedRecordsN(u"alphabet", 5, kRecords, sizeof(Record), 3), 0);
    EXPECT_EQ(FindInSortedRecordsN(u"alphabet", 8, kRecords, sizeof(Record), 3), -1);
}

TEST(SortedLookup, IndexedAndNoCase) {
    const std::vector<std::u16string> strings = {u"b", u"A", u"ab", u"a"};
    const uint32_t order[] = {1, 3, 2, 0};  // "A" < "a" < "ab" < "b"
    EXPECT_EQ(FindInSortedIndex(u"ab", strings.data(), order, 4), 2);
    // The result indexes the unsorted strings, not the order array: "A" stands first in the order,
    // yet the answer is 1.
    EXPECT_EQ(FindInSortedIndex(u"A", strings.data(), order, 4), 1);
    EXPECT_EQ(FindInSortedIndex(u"B", strings.data(), order, 4), -1);
    const char16_t* const raw[] = {u"b", u"A", u"ab", u"a"};
    EXPECT_EQ(FindInSortedIndex(u"b", raw, order, 4), 0);

    const char16_t* const mixed[] = {u"Alpha", u"beta", u"GAMMA"};
    EXPECT_EQ(FindInSortedTableNoCase(u"ALPHA", mixed, 3), 0);
    EXPECT_EQ(FindInSortedTableNoCase(u"Beta", mixed, 3), 1);
    EXPECT_EQ(FindInSortedTableNoCase(u"gamma", mixed, 3), 2);
    EXPECT_EQ(FindInSortedTableNoCase(u"On", kOnOff, 6), 4);
    EXPECT_EQ(FindInSortedTableNoCase(u"delta", mixed, 3), -1);
    const uint32_t mixedOrder[] = {2, 0, 1};
    const char16_t* const shuffled[] = {u"beta", u"GAMMA", u"alpha"};
    EXPECT_EQ(FindInSortedIndexNoCase(u"Gamma", shuffled, mixedOrder, 3), 1);
}

}  // namespace
}  // namespace mw
