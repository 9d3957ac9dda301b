/*
 * Stores distinct strings in arrival order and finds them again through an open-addressed hash
 * index; a string's id is its position in strings_ plus one. Additions end in AddEx, which grows
 * the index, searches it and then writes both containers, while look-ups share the same Search.
 * The two containers must change together, because an id taken from slots_ indexes strings_
 * directly. Sorting happens on request only and works on positions, so ids never move.
 */
#include "common/string_table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>

#include "common/value_format.h"
#include "common/wide_string.h"

namespace mw {
namespace {

// Ordinal order: code unit by code unit (unsigned), a prefix first.
int Compare(std::u16string_view a, std::u16string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

size_t CStringTable::Hash(std::u16string_view s) {
    // Only 32 bits are kept in a slot: the table's index uses those.
    return uint32_t(std::hash<std::u16string_view>{}(s));
}

namespace {
// A slot holds an id (0 none) in its low half and the string's hash in its
// high half, so that most probes compare no string.
uint64_t SlotOf(uint32_t id, size_t hash) {
    return uint64_t(id) | (uint64_t(hash) << 32);
}
}  // namespace

size_t CStringTable::Search(std::u16string_view s, size_t hash) const {
    // The size is a power of two, so the mask stands in for a modulo. The probe ends only at a
    // match or an empty slot; ReserveSlot ensures there is one by keeping half the slots free.
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = uint32_t(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots_[i];
        const uint32_t id = uint32_t(slot);
        if (id == 0 || (uint32_t(slot >> 32) == tag && strings_[id - 1] == s)) return i;
    }
}

void CStringTable::ReserveSlot() {
    // With 16 slots the eighth string still fits (8 * 2 = 16); the ninth needs 18 and doubles the
    // index to 32.
    if ((strings_.size() + 1) * 2 <= slots_.size()) return;
    const size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
    std::vector<uint64_t> slots(capacity, 0);
    slots_.swap(slots);
    const size_t mask = capacity - 1;
    for (const uint64_t slot : slots) {
        if (uint32_t(slot) == 0) continue;
        // The stored half holds all the bits Hash returns, so the home slot follows without
        // reading the string. The strings are unique, hence the first free slot will do.
        size_t i = size_t(slot >> 32) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

uint32_t CStringTable::Add(std::u16string_view s) {
    return AddEx(s, nullptr);
}

uint32_t CStringTable::AddEx(std::u16string_view s, bool* added) {
    if (added != nullptr) *added = false;
    if (s.empty()) return 0;
    // A table moved from keeps lastId_ over no strings: the bound covers it.
    if (lastId_ != 0 && lastId_ <= strings_.size() && strings_[lastId_ - 1] == s) return lastId_;
    // Must come before Search: growing moves the slots, and Search needs a non-empty index.
    ReserveSlot();
    const size_t hash = Hash(s);
    const size_t slot = Search(s, hash);
    if (slots_[slot] != 0) return lastId_ = uint32_t(slots_[slot]);
    strings_.emplace_back(s);
    slots_[slot] = SlotOf(static_cast<uint32_t>(strings_.size()), hash);
    byteTotal_ += s.size() * 2 + 2;
    if (added != nullptr) *added = true;
    return lastId_ = static_cast<uint32_t>(strings_.size());
}

uint32_t CStringTable::AddChars(const char16_t* text, uint32_t n) {
    const int64_t length = n != 0 ? WStrNLen(text, n) : WStrLen(text);
    if (length < 1) return 0;
    return Add(std::u16string_view(text, static_cast<size_t>(length)));
}

uint32_t CStringTable::AddUnique(std::u16string_view s) {
    if (s.empty() || Find(s) == 0) return Add(s);
    std::u16string candidate;
    // At most Count() numbered candidates can be present, so this ends.
    for (uint32_t k = 1;; ++k) {
        // With "a" and "a1" present, k = 1 is taken and "a2" is added.
        AppendNumberSuffix(s, candidate, k);
        if (Find(candidate) == 0) break;
    }
    return Add(candidate);
}

uint32_t CStringTable::Find(std::u16string_view s) const {
    // An empty table may have no slots for Search to probe. An absent string ends at a zero slot,
    // whose low half is the 0 to return.
    if (s.empty() || strings_.empty()) return 0;
    return uint32_t(slots_[Search(s, Hash(s))]);
}

std::vector<uint32_t> CStringTable::Order() const {
    std::vector<uint32_t> order(strings_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return Compare(strings_[a], strings_[b]) < 0;
    });
    return order;
}

void CStringTable::BuildRankMap(std::vector<uint32_t>& out) const {
    // Inverts the order: for "b", "a", "c" it is 1, 0, 2 and out becomes 0, 2, 1, 3.
    const std::vector<uint32_t> order = Order();
    out.assign(strings_.size() + 1, 0);
    for (size_t rank = 0; rank < order.size(); ++rank) {
        out[order[rank] + 1] = static_cast<uint32_t>(rank + 1);
    }
}

void CStringTable::Clear() {
    strings_.clear();
    slots_.clear();
    byteTotal_ = 0;
    lastId_ = 0;
}

void CStringTable::Reset() {
    if (!strings_.empty()) Clear();
    Add(u".");
}

uint8_t* CStringTable::Serialize(uint8_t* out) const {
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is the native layout");
    for (const std::u16string& s : strings_) {
        // The extra unit is the terminator c_str() supplies, matching the + 2 in byteTotal_.
        const size_t bytes = (s.size() + 1) * sizeof(char16_t);
        std::memcpy(out, s.c_str(), bytes);
        out += bytes;
    }
    return out;
}

void SplitTabsIntoTable(std::u16string_view s, CStringTable& table) {
    size_t start = 0;
    for (;;) {
        const size_t tab = s.find(u'\t', start);
        table.Add(s.substr(
            start, tab == std::u16string_view::npos ? std::u16string_view::npos : tab - start));
        if (tab == std::u16string_view::npos) break;
        start = tab + 1;
    }
}

}  // namespace mw
