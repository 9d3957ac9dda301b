// Binary search over the constant sorted tables of names and values, and the
// compile-time check that such a table is sorted.
//
// Tables are sorted ascending by the ordinal order of their UTF-16 code units
// (unsigned), a string that begins another sorting first; the NoCase forms
// need the table sorted the same way after A..Z are lowered. A value's number
// is its index. All searches run lo = -1, hi = count, halving while
// hi - lo > 1, never allocate, and return -1 when the key is absent (also for
// a null key or a count below 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// True when `table[0..count)` is strictly ascending in ordinal UTF-16 order
// of `key(row)`. Usable in constant expressions, so a table's order is held
// by a static_assert beside it.
template <typename Row, typename Key>
constexpr bool IsStrictlySorted(const Row* table, std::size_t count, Key key) {
    for (std::size_t i = 1; i < count; ++i) {
        if (!(std::u16string_view(key(table[i - 1])) < std::u16string_view(key(table[i])))) {
            return false;
        }
    }
    return true;
}

// Index of the row whose key equals `name` exactly, or -1. Never allocates.
// REQUIRES: the table is strictly sorted by `key`; every key is NUL-terminated.
template <typename Row, typename Key>
int32_t FindSorted(std::u16string_view name, const Row* table, std::size_t count, Key key) {
    int32_t lo = -1;
    int32_t hi = static_cast<int32_t>(count);
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        const int cmp = name.compare(std::u16string_view(key(table[mid])));
        if (cmp == 0) return mid;
        if (cmp > 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return -1;
}

// The key of a table whose rows are the strings themselves.
struct StringKey {
    constexpr const char16_t* operator()(const char16_t* s) const { return s; }
};

// Index of the zero-terminated key in an array of string pointers.
// REQUIRES: table holds count NUL-terminated strings, sorted.
int32_t FindInSortedTable(const char16_t* key, const char16_t* const* table, int32_t count);

// The same for a counted key (length code units, holding no zero unit); an
// entry longer than the key compares greater. With `prefix`, an entry that
// ends before the key does (a prefix of the key) matches.
int32_t FindInSortedTableN(const char16_t* key, size_t length, const char16_t* const* table,
                           int32_t count, bool prefix = false);

// Searches strings[index[0..count)], the index array listing the strings in
// sorted order; returns the matching string's number index[mid].
// REQUIRES: every index[i] addresses a valid entry of strings.
int32_t FindInSortedIndex(const char16_t* key, const char16_t* const* strings,
                          const uint32_t* index, int32_t count);
int32_t FindInSortedIndex(const char16_t* key, const std::u16string* strings, const uint32_t* index,
                          int32_t count);

// Searches an array of count records of `stride` bytes whose first field is
// a NUL-terminated string pointer; returns the record's index.
// REQUIRES: stride >= sizeof(const char16_t*); records holds count records.
int32_t FindInSortedRecords(const char16_t* key, const void* records, size_t stride, int32_t count);

// The same for a counted key (no prefix option).
int32_t FindInSortedRecordsN(const char16_t* key, size_t length, const void* records, size_t stride,
                             int32_t count);

// Ordinal search with A..Z lowered on both sides.
// REQUIRES: the table is sorted by that order.
int32_t FindInSortedTableNoCase(const char16_t* key, const char16_t* const* table, int32_t count);
int32_t FindInSortedIndexNoCase(const char16_t* key, const char16_t* const* strings,
                                const uint32_t* index, int32_t count);
int32_t FindInSortedIndexNoCase(const char16_t* key, const std::u16string* strings,
                                const uint32_t* index, int32_t count);

}  // namespace mw
