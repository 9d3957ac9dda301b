/*
 * Holds the table of built-in styles and answers lookups by name, style id, user-interface name
 * and table-of-contents level. The row table comes from the same include that makes the
 * BuiltinStyleIndex enumerators, so a row's position is its index. Key-sorted copies that point
 * back to those positions are built and checked at compile time. Each text lookup normalises its
 * input through KeyOf, searches a sorted copy with FindSorted and translates the hit back; the
 * level functions index kTocStyles directly.
 */
#include "xml/builtin_styles.h"

#include <algorithm>
#include <string_view>

#include "common/sorted_lookup.h"

namespace mw {
namespace {

using B = BuiltinStyleIndex;
using K = BuiltinStyleKind;

// An empty id becomes null, the value SortedBy skips, so a style without an id gets no row in
// kBuiltinStylesById.
constexpr const char16_t* IdOrNull(const char16_t* id) {
    return id[0] == u'\0' ? nullptr : id;
}

struct LookupKey {
    constexpr const char16_t* operator()(const BuiltinStyleLookupRow& r) const { return r.key; }
};

}  // namespace

// Too many rows do not compile; too few leave rows with a null name, which the count check in
// SortedBy catches.
constexpr BuiltinStyleRow kBuiltinStyles[kBuiltinStyleCount] = {
#define MW_BUILTIN_STYLE(id, uiName, name, styleId, kind) \
    {u"" uiName, u"" name, IdOrNull(u"" styleId), K::kind},
#include "xml/builtin_styles.inc"
#undef MW_BUILTIN_STYLE
};

namespace {

// The rows that have a value in `column`, sorted by it; built at compile time.
template <std::size_t N>
constexpr std::array<BuiltinStyleLookupRow, N> SortedBy(const char16_t* BuiltinStyleRow::*column) {
    std::array<BuiltinStyleLookupRow, N> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kBuiltinStyleCount; ++i) {
        if (kBuiltinStyles[i].*column != nullptr) {
            // A throw cannot be part of a constant expression, so a row count that disagrees with
            // N stops the build instead of raising an exception at run time.
            if (n == N) throw "more rows than the table holds";
            out[n++] = {kBuiltinStyles[i].*column, static_cast<int32_t>(i), 0};
        }
    }
    if (n != N) throw "fewer rows than the table holds";
    // The keys are compared as text in code unit order; comparing the pointers would sort by
    // address and break the search.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::u16string_view(a.key) < std::u16string_view(b.key);
    });
    return out;
}

}  // namespace

constexpr std::array<BuiltinStyleLookupRow, kBuiltinStyleCount> kBuiltinStylesByName =
    SortedBy<kBuiltinStyleCount>(&BuiltinStyleRow::name);
constexpr std::array<BuiltinStyleLookupRow, kBuiltinStyleIdCount> kBuiltinStylesById =
    SortedBy<kBuiltinStyleIdCount>(&BuiltinStyleRow::styleId);
constexpr std::array<BuiltinStyleLookupRow, kBuiltinStyleCount> kBuiltinStylesByUiName =
    SortedBy<kBuiltinStyleCount>(&BuiltinStyleRow::uiName);

// Strict order also rules out duplicate keys, so a key leads to one style only.
static_assert(IsStrictlySorted(kBuiltinStylesByName.data(), kBuiltinStyleCount, LookupKey()));
static_assert(IsStrictlySorted(kBuiltinStylesById.data(), kBuiltinStyleIdCount, LookupKey()));
static_assert(IsStrictlySorted(kBuiltinStylesByUiName.data(), kBuiltinStyleCount, LookupKey()));

namespace {

struct TocStyle {
    const char16_t* name;
    BuiltinStyleIndex style;
};

// The position in this array is the level: 0 is "[Normal]", 11 is "TOC_Title". Levels 9 and 10
// share kTOC9, so a style does not identify its level.
constexpr TocStyle kTocStyles[kTocStyleCount] = {
    {u"[Normal]", B::kNone},   {u"TOC_Level1", B::kTOC1},  {u"TOC_Level2", B::kTOC2},
    {u"TOC_Level3", B::kTOC3}, {u"TOC_Level4", B::kTOC4},  {u"TOC_Level5", B::kTOC5},
    {u"TOC_Level6", B::kTOC6}, {u"TOC_Level7", B::kTOC7},  {u"TOC_Level8", B::kTOC8},
    {u"TOC_Level9", B::kTOC9}, {u"TOC_Level10", B::kTOC9}, {u"TOC_Title", B::kTOCHeading},
};

struct TocLevelRow {
    const char16_t* name;
    int32_t level;
};

struct TocKey {
    constexpr const char16_t* operator()(const TocLevelRow& r) const { return r.name; }
};

// The level must be stored before sorting, because name order differs from level order:
// "TOC_Level10" lands between "TOC_Level1" and "TOC_Level2", and "[Normal]" comes last although
// its level is 0.
constexpr auto kTocByName = [] {
    std::array<TocLevelRow, kTocStyleCount> out{};
    for (std::size_t i = 0; i < kTocStyleCount; ++i) {
        out[i] = {kTocStyles[i].name, static_cast<int32_t>(i)};
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::u16string_view(a.name) < std::u16string_view(b.name);
    });
    return out;
}();
static_assert(IsStrictlySorted(kTocByName.data(), kTocStyleCount, TocKey()));

// The key the lookups search for; false for a null or empty text.
bool KeyOf(const char16_t* text, std::size_t length, std::u16string_view& key) {
    if (text == nullptr) return false;
    // A non-zero length is taken as it stands, without looking for a terminator, so the caller
    // must supply that many readable units.
    key = length == 0 ? std::u16string_view(text) : std::u16string_view(text, length);
    return !key.empty();
}

template <std::size_t N>
BuiltinStyleIndex Lookup(const std::array<BuiltinStyleLookupRow, N>& table, const char16_t* text,
                         std::size_t length) {
    std::u16string_view key;
    if (!KeyOf(text, length, key)) return B::kNone;
    const int32_t at = FindSorted(key, table.data(), N, LookupKey());
    // The position found belongs to the sorted copy; the stored index leads back to the row in
    // kBuiltinStyles.
    return at < 0 ? B::kNone : static_cast<BuiltinStyleIndex>(table[at].index);
}

}  // namespace

const BuiltinStyleRow& BuiltinStyle(BuiltinStyleIndex index) {
    return kBuiltinStyles[static_cast<std::size_t>(index)];
}

BuiltinStyleIndex FindBuiltinStyleByName(const char16_t* text, std::size_t length) {
    return Lookup(kBuiltinStylesByName, text, length);
}

BuiltinStyleIndex FindBuiltinStyleById(const char16_t* text, std::size_t length) {
    return Lookup(kBuiltinStylesById, text, length);
}

BuiltinStyleIndex FindBuiltinStyleByUiName(const char16_t* text, std::size_t length) {
    return Lookup(kBuiltinStylesByUiName, text, length);
}

// Level 0 is a hit, so callers must compare with -1 to detect a miss.
int32_t FindTocStyleLevel(const char16_t* text, std::size_t length) {
    std::u16string_view key;
    if (!KeyOf(text, length, key)) return -1;
    const int32_t at = FindSorted(key, kTocByName.data(), kTocStyleCount, TocKey());
    return at < 0 ? -1 : kTocByName[at].level;
}

// A -1 from FindTocStyleLevel converts to 4294967295 here, fails the range test and gives kNone.
BuiltinStyleIndex TocLevelStyleIndex(uint32_t level) {
    return level < kTocStyleCount ? kTocStyles[level].style : B::kNone;
}

const char16_t* TocLevelStyleName(uint32_t level) {
    return level < kTocStyleCount ? kTocStyles[level].name : nullptr;
}

}  // namespace mw
