/*
 * Looks strings up in sorted arrays with one binary search loop and several comparisons. The
 * public functions turn null pointers away, then give Search a callback that orders the key
 * against the probed entry and one that turns a hit into the returned number. Case folding is
 * chosen at compile time through the Fold parameter. The search is right only if the table was
 * sorted by the same order that the comparison uses.
 */
#include "common/sorted_lookup.h"

#include <cstring>

namespace mw {

namespace {

inline char16_t Same(char16_t c) {
    return c;
}

// Only A to Z are folded; other letters compare by their code units. The order differs from the
// unfolded one: "_" sorts behind "Z" but before "z", so a table needs sorting after folding.
inline char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Ordinal comparison of two zero-terminated strings after `fold`.
template <char16_t (*Fold)(char16_t)>
int CompareTerminated(const char16_t* key, const char16_t* entry) {
    // The terminator takes part in the comparison, so "ab" sorts before "abc" and neither string
    // is read past its end.
    for (size_t i = 0;; ++i) {
        const char16_t a = Fold(key[i]);
        const char16_t b = Fold(entry[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
}

// Ordinal comparison of a counted key with a zero-terminated entry.
int CompareCounted(const char16_t* key, size_t length, const char16_t* entry, bool prefix) {
    for (size_t i = 0; i < length; ++i) {
        const char16_t b = entry[i];
        // The entry ended first, so it is a prefix of the key: for key "abcd" and entry "abc" this
        // is a match with `prefix`, else the key is greater. If several entries are prefixes, the
        // one probed first wins, not the longest.
        if (b == 0) return prefix ? 0 : 1;
        const char16_t a = key[i];
        if (a != b) return a < b ? -1 : 1;
    }
    return entry[length] == 0 ? 0 : -1;
}

// The binary search shared by every form: `compare(mid)` orders the key
// against entry mid; `result(mid)` is what a hit returns.
template <typename Compare, typename Result>
int32_t Search(int32_t count, Compare compare, Result result) {
    // Both bounds lie outside the range still open, so mid stays within 0 to count - 1. With count
    // 5 the first probe is -1 + 6 / 2 = 2; a count of 0 or less skips the loop.
    int32_t lo = -1;
    int32_t hi = count;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int cmp = compare(mid);
        if (cmp == 0) return result(mid);
        if (cmp > 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return -1;
}

int32_t Self(int32_t mid) {
    return mid;
}

const char16_t* RecordKey(const void* records, size_t stride, int32_t mid) {
    const char16_t* key = nullptr;
    // Copying the pointer out avoids assuming a record type or an alignment for the records.
    std::memcpy(&key,
                static_cast<const unsigned char*>(records) + stride * static_cast<size_t>(mid),
                sizeof(key));
    return key;
}

inline const char16_t* Text(const char16_t* s) {
    return s;
}
// Returns a pointer into the table's own string, so it stays valid during the comparison.
inline const char16_t* Text(const std::u16string& s) {
    return s.c_str();
}

template <char16_t (*Fold)(char16_t), typename Strings>
int32_t SearchIndex(const char16_t* key, Strings strings, const uint32_t* index, int32_t count) {
    if (key == nullptr || strings == nullptr || index == nullptr) return -1;
    // index[mid] is used twice, to find the string and as the result: with index {2, 0, 1} a hit
    // at mid 0 returns 2.
    return Search(
        count, [&](int32_t mid) { return CompareTerminated<Fold>(key, Text(strings[index[mid]])); },
        [&](int32_t mid) { return static_cast<int32_t>(index[mid]); });
}

}  // namespace

int32_t FindInSortedTable(const char16_t* key, const char16_t* const* table, int32_t count) {
    if (key == nullptr || table == nullptr) return -1;
    return Search(
        count, [&](int32_t mid) { return CompareTerminated<Same>(key, table[mid]); }, Self);
}

int32_t FindInSortedTableN(const char16_t* key, size_t length, const char16_t* const* table,
                           int32_t count, bool prefix) {
    if (key == nullptr || table == nullptr) return -1;
    return Search(
        count, [&](int32_t mid) { return CompareCounted(key, length, table[mid], prefix); }, Self);
}

int32_t FindInSortedIndex(const char16_t* key, const char16_t* const* strings,
                          const uint32_t* index, int32_t count) {
    return SearchIndex<Same>(key, strings, index, count);
}

int32_t FindInSortedIndex(const char16_t* key, const std::u16string* strings, const uint32_t* index,
                          int32_t count) {
    return SearchIndex<Same>(key, strings, index, count);
}

int32_t FindInSortedRecords(const char16_t* key, const void* records, size_t stride,
                            int32_t count) {
    // With a smaller stride, reading a key would run into the next record.
    if (key == nullptr || records == nullptr || stride < sizeof(const char16_t*)) return -1;
    return Search(
        count,
        [&](int32_t mid) { return CompareTerminated<Same>(key, RecordKey(records, stride, mid)); },
        Self);
}

int32_t FindInSortedRecordsN(const char16_t* key, size_t length, const void* records, size_t stride,
                             int32_t count) {
    if (key == nullptr || records == nullptr || stride < sizeof(const char16_t*)) return -1;
    return Search(
        count,
        [&](int32_t mid) {
            // Passing false demands the whole entry: key "abcd" does not match "abc".
            return CompareCounted(key, length, RecordKey(records, stride, mid), false);
        },
        Self);
}

int32_t FindInSortedTableNoCase(const char16_t* key, const char16_t* const* table, int32_t count) {
    if (key == nullptr || table == nullptr) return -1;
    return Search(
        count, [&](int32_t mid) { return CompareTerminated<Lower>(key, table[mid]); }, Self);
}

int32_t FindInSortedIndexNoCase(const char16_t* key, const char16_t* const* strings,
                                const uint32_t* index, int32_t count) {
    return SearchIndex<Lower>(key, strings, index, count);
}

int32_t FindInSortedIndexNoCase(const char16_t* key, const std::u16string* strings,
                                const uint32_t* index, int32_t count) {
    return SearchIndex<Lower>(key, strings, index, count);
}

}  // namespace mw
