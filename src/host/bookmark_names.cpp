#include "host/bookmark_names.h"

#include <array>

#include "common/string_table.h"

namespace mw {

namespace {

constexpr std::u16string_view kBookmarkPrefix = u"mvbm_";
constexpr std::u16string_view kIdPrefix = u"_mv_id_";

char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool StartsWithNoCase(std::u16string_view name, std::u16string_view prefix) {
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (UpperAscii(name[i]) != prefix[i]) return false;
    }
    return true;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Length of `prefix` + digits + "_" at the start of `name`; 0 when absent.
uint32_t NumberedPrefixLength(std::u16string_view name, std::u16string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return 0;
    size_t i = prefix.size();
    const size_t digitsStart = i;
    while (i < name.size() && IsDigit(name[i])) ++i;
    if (i == digitsStart || i >= name.size() || name[i] != u'_') return 0;
    return uint32_t(i + 1);
}

std::u16string Numbered(std::u16string_view prefix, uint32_t number, std::u16string_view name) {
    std::u16string out(prefix);
    const std::string digits = std::to_string(number);
    out.append(digits.begin(), digits.end());
    out.push_back(u'_');
    out.append(name);
    return out;
}

}  // namespace

uint32_t ClassifyHiddenBookmark(std::u16string_view name) {
    if (name.size() < 4) return kNotHidden;
    static constexpr std::array<std::pair<std::u16string_view, uint32_t>, 6> kClasses{{
        {u"_TOC", kHiddenToc},
        {u"_HLK", kHiddenHlk},
        {u"_HLT", kHiddenHlt},
        {u"_REF", kHiddenRef},
        {u"_GOBACK", kHiddenGoBack},
        {u"OLE_LINK", kHiddenOleLink},
    }};
    for (const auto& [prefix, cls] : kClasses) {
        if (StartsWithNoCase(name, prefix)) return cls;
    }
    return kNotHidden;
}

uint32_t NumberedBookmarkPrefixLength(std::u16string_view name) {
    return NumberedPrefixLength(name, kBookmarkPrefix);
}

bool IsTocBookmarkName(std::u16string_view name) {
    return name.size() >= 4 && name.substr(0, 4) == u"TOC_";
}

uint32_t TocNameToBookmark(std::u16string_view name, std::u16string& out) {
    out.clear();
    if (name.size() < 5 || !IsTocBookmarkName(name)) return 0;
    uint64_t number = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (!IsDigit(name[i])) return 0;
        number = number * 10 + uint32_t(name[i] - u'0');
        if (number > 0xFFFFFFFFull) return 0;
    }
    if (number == 0) return 0;
    out = u"_Toc";
    out.append(name.substr(4));
    return uint32_t(number);
}

uint32_t TocNumber(std::u16string_view name) {
    std::u16string ignored;
    return TocNameToBookmark(name, ignored);
}

uint32_t MakeUniqueBookmarkName(std::u16string_view name, CStringTable& table, uint32_t& counter,
                                bool unique, bool checkHidden) {
    const bool plain = !name.empty() && NumberedBookmarkPrefixLength(name) == 0 &&
                       !(checkHidden && ClassifyHiddenBookmark(name) != kNotHidden);
    if (plain) {
        bool added = false;
        const uint32_t id = table.AddEx(name, &added);
        if (added || !unique) return id;
    }
    for (;;) {
        bool added = false;
        const uint32_t id = table.AddEx(Numbered(kBookmarkPrefix, ++counter, name), &added);
        if (added) return id;
    }
}

uint32_t IdNamePrefixLength(std::u16string_view name) {
    return NumberedPrefixLength(name, kIdPrefix);
}

bool StripIdNamePrefix(std::u16string& name) {
    const uint32_t length = IdNamePrefixLength(name);
    if (length == 0) return false;
    name.erase(0, length);
    return true;
}

void AddIgnoreMarker(std::u16string& name) {
    name.insert(0, kIgnoreMarker);
}

bool IsIgnoreMarkerName(std::u16string_view name) {
    return name.substr(0, kIgnoreMarker.size()) == kIgnoreMarker;
}

bool HasGeneratedPrefix(std::u16string_view name) {
    return IsIgnoreMarkerName(name) || IdNamePrefixLength(name) != 0;
}

uint32_t MakeUniqueIdName(std::u16string_view name, CStringTable& table, uint32_t& counter) {
    if (!name.empty() && !HasGeneratedPrefix(name)) {
        bool added = false;
        const uint32_t id = table.AddEx(name, &added);
        if (added) return id;
    }
    for (;;) {
        bool added = false;
        const uint32_t id = table.AddEx(Numbered(kIdPrefix, ++counter, name), &added);
        if (added) return id;
    }
}

}  // namespace mw
