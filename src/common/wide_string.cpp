/*
 * Edits and compares UTF-16 strings by ASCII letter rules, and measures raw strings whose memory
 * may not be readable. The comparisons fold single units through FoldUpper, so their inputs stay
 * unchanged. The length functions share CheckedLength, which asks the platform how far it may read
 * before touching the memory and reports failure as -1. The editing functions change the caller's
 * string in place.
 */
#include "common/wide_string.h"

#include "common/memory.h"
#include "platform/memory_query.h"

namespace mw {
namespace {

constexpr char16_t FoldUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

// Counts the elements of T before the first zero, reading only memory that
// the memory map reports readable and never more than `limit` elements.
// -1 for null or when the readable memory ends before a zero and the limit.
template <typename T>
int64_t CheckedLength(const T* s, uint64_t limit) {
    if (s == nullptr) return -1;
    const auto* p = s;
    uint64_t count = 0;
    while (count < limit) {
        // Asked again whenever a readable stretch is used up, since a string may run on into the
        // next one.
        const uint64_t readable = platform::ReadableBytesAt(p);
        uint64_t units = readable / sizeof(T);
        if (units == 0) return -1;  // unreadable, or a unit straddles the end
        // Keeps the scan within limit, so that count reaches it exactly and never passes it.
        if (units > limit - count) units = limit - count;
        for (uint64_t i = 0; i < units; ++i) {
            if (p[i] == T{0}) return static_cast<int64_t>(count + i);
        }
        count += units;
        p += units;
    }
    // No zero was met within limit: for "abcdef" and a limit of 4 the result is 4.
    return static_cast<int64_t>(count);
}

}  // namespace

bool ToLowerAscii(std::u16string& s) {
    bool changed = false;
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + (u'a' - u'A'));
            changed = true;
        }
    }
    return changed;
}

bool ToUpperAscii(std::u16string& s) {
    bool changed = false;
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') {
            c = FoldUpper(c);
            changed = true;
        }
    }
    return changed;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = FoldUpper(a[i]);
        if (x != FoldUpper(b[i])) return false;
        // The units are equal here, so a zero in x is a zero in both, and whatever follows it is
        // not compared.
        if (x == 0) return true;
    }
    return true;
}

bool EqualsNoCaseN(const char16_t* a, const char16_t* b, uint64_t n) {
    if (n == 0) return true;
    // Two null pointers are equal, one null differs from any string.
    if (a == nullptr || b == nullptr) return a == b;
    for (uint64_t i = 0; i < n; ++i) {
        const char16_t x = FoldUpper(a[i]);
        if (x != FoldUpper(b[i])) return false;
        if (x == 0) return true;
    }
    return true;
}

int64_t StrLen(const char* s) {
    return CheckedLength(s, UINT64_MAX);
}

int64_t WStrLen(const char16_t* s) {
    return CheckedLength(s, UINT64_MAX);
}

int64_t WStrNLen(const char16_t* s, uint32_t n) {
    // Comes before the pointer check, so a null pointer with n = 0 gives 0 and not -1.
    if (n == 0) return 0;
    return CheckedLength(s, n);
}

uint32_t TrimSpaces(std::u16string& s) {
    const size_t first = s.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        s.clear();
        return 0;
    }
    const size_t last = s.find_last_not_of(u' ');
    // The tail goes first, because erasing the front would shift the position held in last.
    s.erase(last + 1);
    s.erase(0, first);
    return static_cast<uint32_t>(s.size());
}

void ReplaceChar(std::u16string& s, char16_t from, char16_t to) {
    for (char16_t& c : s) {
        if (c == from) c = to;
    }
}

void ReplaceTabsWithCommas(std::u16string& s) {
    ReplaceChar(s, u'\t', u',');
}

void ReplaceCommasWithTabs(std::u16string& s) {
    ReplaceChar(s, u',', u'\t');
}

void WipeString(std::u16string& s) {
    if (s.empty()) return;
    // Must come before clear(), after which the size is 0 and nothing would be wiped.
    SecureZero(s.data(), s.size() * sizeof(char16_t));
    s.clear();
}

void SplitAtTabs(std::u16string_view s, std::vector<std::u16string>& out) {
    out.clear();
    if (!s.empty()) {
        size_t start = 0;
        // start is the position behind the latest tab, so two adjacent tabs give an empty piece.
        for (size_t tab = s.find(u'\t'); tab != std::u16string_view::npos;
             tab = s.find(u'\t', start)) {
            out.emplace_back(s.substr(start, tab - start));
            start = tab + 1;
        }
        // After a trailing tab start equals the size and no piece is added: "a" and a tab give "a"
        // and three padding entries.
        if (start < s.size()) out.emplace_back(s.substr(start));
    }
    while (out.size() < 4) out.emplace_back();
}

}  // namespace mw
