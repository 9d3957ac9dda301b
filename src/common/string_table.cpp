#include "common/string_table.h"

#include <bit>
#include <cstddef>
#include <cstring>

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

bool CStringTable::Search(std::u16string_view s, size_t* index) const {
    int64_t lo = -1;
    int64_t hi = static_cast<int64_t>(order_.size());
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        const int c = Compare(s, strings_[order_[static_cast<size_t>(mid)]]);
        if (c == 0) {
            *index = static_cast<size_t>(mid);
            return true;
        }
        if (c > 0)
            lo = mid;
        else
            hi = mid;
    }
    *index = static_cast<size_t>(hi);
    return false;
}

uint32_t CStringTable::Add(std::u16string_view s) {
    return AddEx(s, nullptr);
}

uint32_t CStringTable::AddEx(std::u16string_view s, bool* added) {
    if (added != nullptr) *added = false;
    if (s.empty()) return 0;
    size_t place = 0;
    if (Search(s, &place)) return order_[place] + 1;
    strings_.emplace_back(s);
    try {
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(place),
                      static_cast<uint32_t>(strings_.size() - 1));
    } catch (...) {
        strings_.pop_back();
        throw;
    }
    byteTotal_ += s.size() * 2 + 2;
    if (added != nullptr) *added = true;
    return static_cast<uint32_t>(strings_.size());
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
        AppendNumberSuffix(s, candidate, k);
        if (Find(candidate) == 0) break;
    }
    return Add(candidate);
}

uint32_t CStringTable::Find(std::u16string_view s) const {
    if (s.empty() || strings_.empty()) return 0;
    size_t place = 0;
    return Search(s, &place) ? order_[place] + 1 : 0;
}

void CStringTable::BuildRankMap(std::vector<uint32_t>& out) const {
    out.assign(strings_.size() + 1, 0);
    for (size_t rank = 0; rank < order_.size(); ++rank) {
        out[order_[rank] + 1] = static_cast<uint32_t>(rank + 1);
    }
}

void CStringTable::Clear() {
    strings_.clear();
    order_.clear();
    byteTotal_ = 0;
}

void CStringTable::Reset() {
    if (!strings_.empty()) Clear();
    Add(u".");
}

uint8_t* CStringTable::Serialize(uint8_t* out) const {
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is the native layout");
    for (const std::u16string& s : strings_) {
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
