/*
 * Turns the text of VML attributes into fields of a CFIShape: the style list, the coordinate
 * origin or size, and the text inset. ApplyVmlStyle cuts the style into name and value pairs and
 * hands each to ApplyPair, which finds the name in a table and writes the matching field; the
 * other two entry points share SplitList. Pairs are applied from left to right, so when two write
 * the same field the later one wins. The shape's parent and flags decide how some values are read,
 * so both must be set before these functions run.
 */
#include "import/drawing/vml_style.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/measure.h"
#include "common/value_parse.h"

namespace mw {
namespace {

constexpr uint32_t kInGroupCoordinates = CFIShape::kInGroup;  // lengths are child coordinates

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The result is a view into the same characters, so it lives no longer than the caller's text.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A keyword's number in `names` (the position), or -1.
template <size_t N>
int32_t KeywordIndex(std::u16string_view value, const std::u16string_view (&names)[N]) {
    // Matching is exact and case-sensitive; with a repeated name the first position would win.
    for (size_t k = 0; k < N; ++k) {
        if (names[k] == value) return static_cast<int32_t>(k);
    }
    return -1;
}

// A keyword mapped to a number: pairs of name and value.
struct Keyword {
    std::u16string_view name;
    int32_t value;
};
// On a miss `out` keeps its old value, so callers read it only after a true result.
template <size_t N>
bool LookUp(std::u16string_view value, const Keyword (&table)[N], int32_t* out) {
    for (const Keyword& k : table) {
        if (k.name == value) {
            *out = k.value;
            return true;
        }
    }
    return false;
}

// An optional sign and at least one digit at the start (the rest ignored),
// clamped to i32.
bool LeadingInteger(std::u16string_view text, int32_t* out) {
    // "12px" gives 12, while "+", "px" and text with a leading blank fail and leave `out`
    // untouched.
    size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    // A view need not end in a null character, which the parser's pointer argument relies on,
    // hence the copy.
    const std::u16string copy(text);
    *out = ParseLeadingInt32(copy.c_str(), true);
    return true;
}

// `defaultUnit` is the unit handed to the parser for this property; callers choose it to fit the
// field they fill.
int32_t Length(std::u16string_view value, uint32_t dpi, uint32_t defaultUnit) {
    return ParseLengthWithUnit(std::u16string(value), dpi, 0, defaultUnit);
}

// Two spellings may share a number: "left" and "from-left" both give 1, as "top" and "from-top" do
// in the vertical table.
constexpr Keyword kHorizontalPosition[] = {{u"absolute", 0}, {u"left", 1},   {u"from-left", 1},
                                           {u"center", 2},   {u"right", 3},  {u"inside", 4},
                                           {u"outside", 5}};
constexpr Keyword kVerticalPosition[] = {{u"absolute", 0}, {u"top", 1},     {u"from-top", 1},
                                         {u"center", 2},   {u"bottom", 3},  {u"inside", 4},
                                         {u"outside", 5}};
constexpr Keyword kHorizontalRelative[] = {
    {u"margin", 0}, {u"page", 1}, {u"text", 2}, {u"char", 3}, {u"left-margin-area", 4},
    {u"right-margin-area", 5}, {u"inner-margin-area", 6}, {u"outer-margin-area", 7}};
constexpr Keyword kVerticalRelative[] = {
    {u"margin", 0}, {u"page", 1}, {u"text", 2}, {u"char", 3}, {u"line", 3},
    {u"top-margin-area", 4}, {u"bottom-margin-area", 5}, {u"inner-margin-area", 6},
    {u"outer-margin-area", 7}};
// The size bases have their own numbering and can't share the position tables: "left-margin-area"
// is 2 here but 4 in kHorizontalRelative.
constexpr Keyword kWidthBases[] = {{u"margin", 0},           {u"page", 1},
                                      {u"left-margin-area", 2}, {u"right-margin-area", 3},
                                      {u"inner-margin-area", 4}, {u"outer-margin-area", 5}};
constexpr Keyword kHeightBases[] = {{u"margin", 0},            {u"page", 1},
                                       {u"top-margin-area", 2},   {u"bottom-margin-area", 3},
                                       {u"inner-margin-area", 4}, {u"outer-margin-area", 5}};

// Names the style reader acts on, in the order of the switch below.
constexpr std::u16string_view kStyleNames[] = {
    u"height", u"left", u"margin-left", u"margin-top", u"mso-height-percent",
    u"mso-height-relative", u"mso-left-percent", u"mso-position-horizontal",
    u"mso-position-horizontal-relative", u"mso-position-vertical",
    u"mso-position-vertical-relative", u"mso-top-percent", u"mso-width-percent",
    u"mso-width-relative", u"mso-wrap-distance-bottom", u"mso-wrap-distance-left",
    u"mso-wrap-distance-right", u"mso-wrap-distance-top", u"position", u"top", u"width",
    u"z-index"};
// Each enumerator must equal the position of its name in kStyleNames, because ApplyPair switches
// on the index found there: "margin-top" is at position 3, and so is kMarginTop. A new name has to
// go into both lists at the same place, or every later name reaches the wrong case.
enum StyleName {
    kHeight, kLeft, kMarginLeft, kMarginTop, kHeightPercent, kHeightRelative, kLeftPercent,
    kPositionHorizontal, kPositionHorizontalRelative, kPositionVertical,
    kPositionVerticalRelative, kTopPercent, kWidthPercent, kWidthRelative, kWrapBottom,
    kWrapLeft, kWrapRight, kWrapTop, kPosition, kTop, kWidth, kZIndex,
};

// A percentage in tenths of a percent, stored in thousandths: accepted from
// -10000 to 10000; -10001 means unset.
void ApplyPercent(std::u16string_view value, int32_t* field, int32_t* alignment) {
    // For example "500" means 50 percent and is stored as 50000. Text without a leading number, or
    // a number outside the range, changes nothing.
    int32_t tenths = 0;
    if (!LeadingInteger(value, &tenths)) return;
    if (tenths == -10001) {
        *field = CFIShape::kNotGiven;
    } else if (tenths >= -10000 && tenths <= 10000) {
        *field = tenths * 100;
        // A percentage and an alignment keyword exclude each other, so an accepted percentage
        // drops the alignment. The unset value -10001 leaves the alignment alone.
        if (alignment != nullptr) *alignment = -1;
    }
}

void ApplyPair(std::u16string_view name, std::u16string_view value, CFIShape& shape,
               uint32_t dpiX, uint32_t dpiY) {
    const int32_t which = KeywordIndex(name, kStyleNames);
    // An unknown name is skipped without ending the style, so the pairs after it still apply.
    if (which < 0) return;
    // Worked out anew for every pair, so a flag set by an earlier "position:absolute" already
    // counts for the lengths that follow it. The flag alone isn't enough: the shape must also have
    // a parent.
    const bool childCoordinates = (shape.flags & kInGroupCoordinates) != 0 &&
                                  shape.parent != nullptr;
    const uint32_t shapeUnit = childCoordinates ? kVmlPlainNumber : kVmlNoUnit;
    const bool topLevel = shape.parent == nullptr;
    int32_t n = 0;
    switch (which) {
        case kLeft:
        case kMarginLeft:
            // "auto" leaves whatever the field already holds, here and for the other three bounds.
            if (value != u"auto") shape.left = Length(value, dpiX, shapeUnit);
            break;
        case kTop:
        case kMarginTop:
            if (value != u"auto") shape.top = Length(value, dpiY, shapeUnit);
            break;
        case kWidth:
            // `right` receives the width itself, not left plus width; `bottom` receives the height
            // in the same way.
            if (value != u"auto") shape.right = Length(value, dpiX, shapeUnit);
            break;
        case kHeight:
            if (value != u"auto") shape.bottom = Length(value, dpiY, shapeUnit);
            break;
        case kWrapLeft:
            // The array order is left, top, right, bottom, and horizontal distances use dpiX,
            // vertical ones dpiY.
            shape.wrapDistances[0] = Length(value, dpiX, kVmlEmu);
            break;
        case kWrapTop:
            shape.wrapDistances[1] = Length(value, dpiY, kVmlEmu);
            break;
        case kWrapRight:
            shape.wrapDistances[2] = Length(value, dpiX, kVmlEmu);
            break;
        case kWrapBottom:
            shape.wrapDistances[3] = Length(value, dpiY, kVmlEmu);
            break;
        case kPositionHorizontal:
            if (LookUp(value, kHorizontalPosition, &n)) {
                shape.horizontalAlignment = n;
                // The counterpart of ApplyPercent: a recognised keyword cancels an earlier
                // percentage, so whichever comes last in the style holds. An unknown keyword keeps
                // both fields.
                shape.horizontalPercent = CFIShape::kNotGiven;
            }
            break;
        case kPositionHorizontalRelative:
            if (LookUp(value, kHorizontalRelative, &n)) shape.horizontalReference = static_cast<uint32_t>(n);
            break;
        case kPositionVertical:
            if (LookUp(value, kVerticalPosition, &n)) {
                shape.verticalAlignment = n;
                shape.verticalPercent = CFIShape::kNotGiven;
            }
            break;
        case kPositionVerticalRelative:
            if (LookUp(value, kVerticalRelative, &n)) shape.SetWrapType(static_cast<uint32_t>(n));
            break;
        case kWidthRelative:
            if (LookUp(value, kWidthBases, &n)) shape.relativeWidthBase = static_cast<uint32_t>(n);
            break;
        case kHeightRelative:
            if (LookUp(value, kHeightBases, &n)) shape.relativeHeightBase = static_cast<uint32_t>(n);
            break;
        case kLeftPercent:
            ApplyPercent(value, &shape.horizontalPercent, &shape.horizontalAlignment);
            break;
        case kTopPercent:
            ApplyPercent(value, &shape.verticalPercent, &shape.verticalAlignment);
            break;
        case kWidthPercent:
            ApplyPercent(value, &shape.relativeWidth, nullptr);
            break;
        case kHeightPercent:
            ApplyPercent(value, &shape.relativeHeight, nullptr);
            break;
        case kPosition:
            if (value == u"absolute") {
                if (topLevel) {
                    // The placement flags are cleared before the new one is set, so that a
                    // top-level shape doesn't end up both inline and floating.
                    shape.flags &= ~(CFIShape::kInline | CFIShape::kPlacedInline |
                                     CFIShape::kTopGraphicFrame);
                    shape.flags |= CFIShape::kFloating;
                } else {
                    shape.flags |= CFIShape::kInGroup;
                }
            } else if (value == u"static" && topLevel) {
                shape.flags &= ~(CFIShape::kFloating | CFIShape::kPlacedInline |
                                 CFIShape::kTopGraphicFrame);
                shape.flags |= CFIShape::kInline;
            }
            break;
        case kZIndex:
            if (LeadingInteger(value, &n)) {
                if (n < 0) {
                    // The sign survives only in this flag, since the stored order is shifted by
                    // the base to start at 0.
                    shape.flags |= CFIShape::kBehindText;
                    // Values below the bound would stay negative in the
                    // unsigned order: they go to its bottom.
                    n = n >= -kVmlZIndexBehindBase ? n + kVmlZIndexBehindBase : 0;
                }
                shape.drawingOrder = n;
            }
            break;
        default:
            break;
    }
}

// Items of a list separated by commas or blanks: a comma with blanks around it
// is one separator; two commas enclose an empty item. At most `limit` items.
std::vector<std::u16string_view> SplitList(std::u16string_view text, size_t limit) {
    // The items are views into `text`. With a limit of 4, "1,,2" gives "1", an empty item and "2",
    // while "1 , 2" gives just two items. Blank text gives no items at all.
    std::vector<std::u16string_view> items;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    if (i == n) return items;
    while (items.size() < limit) {
        const size_t start = i;
        while (i < n && text[i] != u',' && !IsBlank(text[i])) ++i;
        items.push_back(text.substr(start, i - start));
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == u',') {
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
            if (i == n) {
                // A comma at the very end still announces an item, so "5," yields "5" and an empty
                // one if the limit allows.
                if (items.size() < limit) items.push_back({});
                break;
            }
        } else if (i == n) {
            break;
        }
    }
    return items;
}

}  // namespace

void ApplyVmlStyle(std::u16string_view style, CFIShape& shape, uint32_t dpiX, uint32_t dpiY) {
    size_t i = 0;
    const size_t n = style.size();
    while (i < n) {
        while (i < n && IsBlank(style[i])) ++i;
        const size_t colon = style.find(u':', i);
        // Also the normal way out when only blanks follow the last semicolon.
        if (colon == std::u16string_view::npos) return;
        const std::u16string_view name = Trim(style.substr(i, colon - i));
        i = colon + 1;
        while (i < n && IsBlank(style[i])) ++i;
        std::u16string_view value;
        // Inside quotes a semicolon belongs to the value, so the search for the separator starts
        // at the closing quote. Without a closing quote the value runs to the end of the style.
        if (i < n && (style[i] == u'"' || style[i] == u'\'')) {
            const size_t close = style.find(style[i], i + 1);
            const size_t end = close == std::u16string_view::npos ? n : close;
            value = style.substr(i + 1, end - i - 1);
            const size_t semicolon = style.find(u';', end);
            i = semicolon == std::u16string_view::npos ? n : semicolon + 1;
        } else {
            const size_t semicolon = style.find(u';', i);
            const size_t end = semicolon == std::u16string_view::npos ? n : semicolon;
            value = style.substr(i, end - i);
            i = semicolon == std::u16string_view::npos ? n : semicolon + 1;
        }
        value = Trim(value);
        // An empty name or value ends the whole reading, not just this pair: in "left:;top:5" the
        // top is never applied, though pairs before it stay applied.
        if (name.empty() || value.empty()) return;
        ApplyPair(name, value, shape, dpiX, dpiY);
    }
}

void ApplyVmlCoordinates(std::u16string_view value, bool origin, CFIShape& shape) {
    // The limit of 2 keeps the index within the two arrays below.
    const std::vector<std::u16string_view> items = SplitList(value, 2);
    int32_t numbers[2] = {0, 0};
    bool given[2] = {false, false};
    for (size_t k = 0; k < items.size(); ++k) given[k] = LeadingInteger(items[k], &numbers[k]);
    // Both entries are written even when the text holds fewer numbers, so earlier values never
    // survive a call.
    for (int k = 0; k < 2; ++k) {
        if (origin) {
            shape.coordOrigin[k] = given[k] ? numbers[k] : 0;
        } else {
            const bool group = (shape.flags & CFIShape::kGroup) != 0;
            // A size below 1 counts as missing. "2000" alone gives 2000 and 1000 for an ordinary
            // shape, but 2000 and 0 for a group, so kGroup must be set beforehand.
            shape.coordSize[k] = given[k] && numbers[k] >= 1 ? numbers[k] : (group ? 0 : 1000);
        }
    }
}

void ApplyVmlInset(std::u16string_view value, CFIShape& shape) {
    static constexpr int32_t kDefaults[4] = {144, 72, 144, 72};
    // Defaults go in first because missing and empty items are skipped below: ",50" keeps 144 for
    // the first inset and replaces only the second.
    std::copy(kDefaults, kDefaults + 4, shape.textInsets);
    const std::vector<std::u16string_view> items = SplitList(value, 4);
    for (size_t k = 0; k < items.size(); ++k) {
        const std::u16string_view item = Trim(items[k]);
        if (item.empty()) continue;
        // Negative insets are raised to 0. The limit of 4 given to SplitList keeps `k` inside
        // textInsets.
        shape.textInsets[k] = std::max(0, Length(item, 0, kVmlNoUnit));
    }
}

}  // namespace mw
