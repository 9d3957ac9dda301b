/*
 * Decides which bookmark and object names are hidden, generated or referred to by a field, and
 * makes names unique by putting a numbered prefix in front. The two functions that make names
 * unique try the name as it is where the rules allow, then count up through the caller's counter
 * until the string table takes a new entry. Numbered builds the prefixes and NumberedPrefixLength
 * recognises them, so the two must change together. Hidden classes, field keywords and references
 * ignore ASCII case, while generated prefixes and "TOC_" are matched exactly.
 */
#include "host/bookmark_names.h"

#include <array>

#include "common/string_table.h"
#include "host/field_vocabulary.h"

namespace mw {

namespace {

constexpr std::u16string_view kBookmarkPrefix = u"mvbm_";
constexpr std::u16string_view kIdPrefix = u"_mv_id_";

char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Only `name` is folded, so `prefix` must be given in upper case; a lower-case letter in it would
// never match.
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
    // "mvbm_12_x" gives 5 + 2 + 1 = 8. "mvbm_12" gives 0 for want of the closing underscore,
    // "mvbm__x" for want of digits.
    if (i == digitsStart || i >= name.size() || name[i] != u'_') return 0;
    return uint32_t(i + 1);
}

std::u16string Numbered(std::u16string_view prefix, uint32_t number, std::u16string_view name) {
    std::u16string out(prefix);
    const std::string digits = std::to_string(number);
    // Appended through iterators because the narrow digits must be widened to char16_t one by one.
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
    // A name that merely begins with a listed text is hidden, so "_Reference" falls under "_REF".
    // No entry is a prefix of another, so their order does not matter.
    for (const auto& [prefix, cls] : kClasses) {
        if (StartsWithNoCase(name, prefix)) return cls;
    }
    return kNotHidden;
}

bool IsReferableHiddenBookmark(std::u16string_view name) {
    switch (ClassifyHiddenBookmark(name)) {
        case kHiddenHlk:
        case kHiddenHlt:
        case kHiddenRef:
        case kHiddenOleLink:
            return true;
        // Names that are not hidden end here too, so false alone does not tell that a name is
        // hidden.
        default:
            return false;
    }
}

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The next word of an instruction from `at`: a quoted text without its
// quotation marks, else the characters up to the next blank; `at` moves past
// it. Empty at the end.
std::u16string_view NextWord(std::u16string_view text, size_t& at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size()) return {};
    if (text[at] == u'"') {
        const size_t from = ++at;
        // Without a closing quotation mark the word runs to the end of the instruction; otherwise
        // `at` ends up just behind the mark.
        const size_t close = text.find(u'"', from);
        at = close == std::u16string_view::npos ? text.size() : close + 1;
        return text.substr(from, (close == std::u16string_view::npos ? text.size() : close) - from);
    }
    const size_t from = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    return text.substr(from, at - from);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view upper) {
    return a.size() == upper.size() && StartsWithNoCase(a, upper);
}

}  // namespace

std::u16string FieldInstructionBookmark(std::u16string_view instruction) {
    size_t at = 0;
    while (at < instruction.size() && IsBlank(instruction[at])) ++at;
    const size_t keywordStart = at;
    while (at < instruction.size() && !IsBlank(instruction[at]) && instruction[at] != u'"' &&
           instruction[at] != u'\\') {
        ++at;
    }
    const std::u16string_view keyword = instruction.substr(keywordStart, at - keywordStart);
    // The keyword is empty when the instruction is blank or starts with a quotation mark or a
    // backslash.
    if (keyword.empty() || keyword[0] == u'=') return {};
    if (EqualsNoCase(keyword, u"REF") || EqualsNoCase(keyword, u"PAGEREF") ||
        EqualsNoCase(keyword, u"NOTEREF")) {
        // A switch in place of the argument means that no bookmark is given: PAGEREF _Ref12 \h
        // yields "_Ref12", REF \h yields nothing.
        const std::u16string_view name = NextWord(instruction, at);
        return name.empty() || name[0] == u'\\' ? std::u16string() : std::u16string(name);
    }
    if (EqualsNoCase(keyword, u"HYPERLINK")) {
        // Passes over the target and other switches until \l, whose next word is the location:
        // HYPERLINK "a.htm" \l "Part2" skips a.htm, meets \l and yields "Part2".
        for (std::u16string_view word = NextWord(instruction, at); !word.empty();
             word = NextWord(instruction, at)) {
            if (word.size() == 2 && word[0] == u'\\' && (word[1] == u'l' || word[1] == u'L')) {
                return std::u16string(NextWord(instruction, at));
            }
        }
        return {};
    }
    // An unknown keyword is taken as the bookmark itself; a known field that is not handled above
    // refers to none.
    if (FieldKeywordIndex(keyword) == kFieldUnknown) return std::u16string(keyword);
    return {};
}

void BookmarkReferences::Add(std::u16string_view name) {
    if (name.empty()) return;
    std::u16string key(name);
    // Contains folds its argument the same way, and the two loops must agree or lookups fail.
    // Characters outside a to z stay as they are and are compared exactly.
    for (char16_t& c : key) c = UpperAscii(c);
    keys_.insert(std::move(key));
}

void BookmarkReferences::AddFromInstruction(std::u16string_view instruction) {
    Add(FieldInstructionBookmark(instruction));
}

bool BookmarkReferences::Contains(std::u16string_view name) const {
    if (name.empty() || keys_.empty()) return false;
    std::u16string key(name);
    for (char16_t& c : key) c = UpperAscii(c);
    return keys_.count(key) != 0;
}

uint32_t NumberedBookmarkPrefixLength(std::u16string_view name) {
    return NumberedPrefixLength(name, kBookmarkPrefix);
}

bool IsTocBookmarkName(std::u16string_view name) {
    return name.size() >= 4 && name.substr(0, 4) == u"TOC_";
}

uint32_t TocNameToBookmark(std::u16string_view name, std::u16string& out) {
    // `out` is emptied before `name` is read, so `name` must not be a view into `out`.
    out.clear();
    if (name.size() < 5 || !IsTocBookmarkName(name)) return 0;
    uint64_t number = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (!IsDigit(name[i])) return 0;
        number = number * 10 + uint32_t(name[i] - u'0');
        // Checked after each digit, so the 64-bit number cannot wrap however many digits follow.
        if (number > 0xFFFFFFFFull) return 0;
    }
    if (number == 0) return 0;
    out = u"_Toc";
    // The digits are copied as written, not rebuilt from the number: "TOC_0012" gives "_Toc0012"
    // and returns 12.
    out.append(name.substr(4));
    return uint32_t(number);
}

uint32_t TocNumber(std::u16string_view name) {
    std::u16string ignored;
    return TocNameToBookmark(name, ignored);
}

uint32_t MakeUniqueBookmarkName(std::u16string_view name, CStringTable& table, uint32_t& counter,
                                bool unique, bool checkHidden) {
    // A name that already looks generated is prefixed again, so that taking off one prefix gives
    // back the name as it came: with the counter at 7, "mvbm_3_x" becomes "mvbm_8_mvbm_3_x".
    const bool plain = !name.empty() && NumberedBookmarkPrefixLength(name) == 0 &&
                       !(checkHidden && ClassifyHiddenBookmark(name) != kNotHidden);
    if (plain) {
        bool added = false;
        const uint32_t id = table.AddEx(name, &added);
        if (added || !unique) return id;
    }
    // The counter belongs to the caller and goes up with each attempt, so later calls that share
    // it do not retry old numbers. An empty name ends as the prefix alone, such as "mvbm_1_".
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
    // Only the outermost prefix goes: "_mv_id_4__mv_id_2_a" loses 9 characters and leaves
    // "_mv_id_2_a".
    name.erase(0, length);
    return true;
}

void AddIgnoreMarker(std::u16string& name) {
    // Does not look for a marker already there, so a second call adds a second one.
    name.insert(0, kIgnoreMarker);
}

bool IsIgnoreMarkerName(std::u16string_view name) {
    return name.substr(0, kIgnoreMarker.size()) == kIgnoreMarker;
}

bool HasGeneratedPrefix(std::u16string_view name) {
    return IsIgnoreMarkerName(name) || IdNamePrefixLength(name) != 0;
}

uint32_t MakeUniqueIdName(std::u16string_view name, CStringTable& table, uint32_t& counter) {
    // A name that happens to begin with the ignore marker is prefixed too; it then starts with
    // "_mv_id_", and IsIgnoreMarkerName no longer holds for it.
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
