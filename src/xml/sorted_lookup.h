// Binary search over the sorted name tables of this folder. The tables are
// sorted ascending by the ordinal order of their UTF-16 code units, a string
// that is a prefix of another sorting first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mw::xmltables {

// True when `table[0..count)` is strictly ascending in ordinal UTF-16 order.
// Usable in constant expressions.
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

struct StringKey {
    constexpr const char16_t* operator()(const char16_t* s) const { return s; }
};

}  // namespace mw::xmltables
