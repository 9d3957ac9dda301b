// CStringTable: a set of unique, non-empty wide strings numbered 1, 2, ... in
// insertion order, with a hash index for look-ups (the ordinal order is made
// when asked for), written in the host's form (a run of zero-terminated
// UTF-16LE strings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

class CStringTable {
  public:
    // The id of s, adding it when absent; 0 for an empty s.
    uint32_t Add(std::u16string_view s);

    // Add; *added (when not null) tells whether the string was new.
    uint32_t AddEx(std::u16string_view s, bool* added);

    // Add of the characters at text: up to the first zero within n code units
    // when n > 0, else up to the terminator. 0 for a null, unreadable or empty
    // text.
    uint32_t AddChars(const char16_t* text, uint32_t n);

    // Adds s, or when s is present the first of s1, s2, ... that is absent.
    uint32_t AddUnique(std::u16string_view s);

    // The id of s; 0 when s is empty or absent.
    uint32_t Find(std::u16string_view s) const;

    // out[0] = 0 and out[id] = the 1-based place of string id in ordinal order.
    // Sorts the strings: O(n log n).
    void BuildRankMap(std::vector<uint32_t>& out) const;

    // Removes every string.
    void Clear();

    // Empties the table and adds "." as id 1.
    void Reset();

    // Writes every string in id order with its zero terminator as UTF-16LE and
    // returns the position behind the last byte.
    // REQUIRES: out has room for ByteTotal() bytes.
    uint8_t* Serialize(uint8_t* out) const;

    // Number of strings (the largest id).
    uint32_t Count() const { return static_cast<uint32_t>(strings_.size()); }
    bool Empty() const { return strings_.empty(); }

    // The string of `id`. REQUIRES: 1 <= id <= Count().
    const std::u16string& At(uint32_t id) const { return strings_[id - 1]; }

    // The strings in id order (id i is element i - 1).
    const std::vector<std::u16string>& Strings() const { return strings_; }

    // The size of the serialised table: the sum of length * 2 + 2.
    uint64_t ByteTotal() const { return byteTotal_; }

    // Positions into Strings() in ordinal order (code unit by code unit,
    // unsigned, a prefix first). Sorts the strings: O(n log n).
    std::vector<uint32_t> Order() const;

  private:
    // The 32-bit hash of s the index is keyed by.
    static size_t Hash(std::u16string_view s);
    // The slot of s (of hash `hash`) in slots_: the one holding its id, else
    // the empty slot where it would go. REQUIRES: slots_ is not empty.
    size_t Search(std::u16string_view s, size_t hash) const;
    // Makes room for one more string, the index at most half full.
    void ReserveSlot();

    std::vector<std::u16string> strings_;
    // Open addressing, a power of two in size: each slot an id (0 empty) and
    // the string's hash above it.
    std::vector<uint64_t> slots_;
    uint64_t byteTotal_ = 0;
    // The id Add found or gave last (0 none): callers look the same name up
    // again and again (a style id for each paragraph or cell), and one
    // comparison answers them without hashing.
    uint32_t lastId_ = 0;
};

// Adds the pieces of s between U+0009 characters to table in order (empty
// pieces are not stored, repeated ones keep their first id).
void SplitTabsIntoTable(std::u16string_view s, CStringTable& table);

}  // namespace mw
