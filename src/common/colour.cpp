/*
 * Converts colour notations to COLORREF, and COLORREF to and from HSL. The text parsers layer on
 * each other: ParseColourOrAuto and ParseLegacyColour sort out their own special forms and hand
 * the rest to the hexadecimal parser or the name tables. Names are found by binary search in two
 * constant sorted tables; a system colour name gives a row, which SystemColourOfIndex turns into
 * the platform's current colour. Parsers write their output only once the value is known to be
 * good.
 */
#include "common/colour.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/value_parse.h"
#include "common/wide_string.h"
#include "platform/system_values.h"

namespace mw {
namespace {

struct NamedColour {
    std::u16string_view name;
    COLORREF colour;
};

// Sorted by name.
constexpr NamedColour kNamedColours[] = {
    {u"aqua", 0x00FFFF00},    {u"black", 0x00000000},  {u"blue", 0x00FF0000},
    {u"fuchsia", 0x00FF00FF}, {u"gray", 0x00808080},   {u"green", 0x00008000},
    {u"lime", 0x0000FF00},    {u"maroon", 0x00000080}, {u"navy", 0x00800000},
    {u"olive", 0x00008080},   {u"purple", 0x00800080}, {u"red", 0x000000FF},
    {u"silver", 0x00C0C0C0},  {u"teal", 0x00808000},   {u"white", 0x00FFFFFF},
    {u"yellow", 0x0000FFFF},
};

struct SystemColourName {
    std::u16string_view name;
    uint32_t index;  // GetSysColor index
};

// Sorted by name (ordinal UTF-16 order); the row is the position.
constexpr SystemColourName kSystemColourNames[kSystemColourNameCount] = {
    {u"3dDkShadow", 21},
    {u"3dLight", 22},
    {u"activeBorder", 10},
    {u"activeCaption", 2},
    {u"appWorkspace", 12},
    {u"background", 1},
    {u"btnFace", 15},
    {u"btnHighlight", 20},
    {u"btnShadow", 16},
    {u"btnText", 18},
    {u"captionText", 9},
    {u"gradientActiveCaption", 27},
    {u"gradientInactiveCaption", 28},
    {u"grayText", 17},
    {u"highlight", 13},
    {u"highlightText", 14},
    {u"hotLight", 26},
    {u"inactiveBorder", 11},
    {u"inactiveCaption", 3},
    {u"inactiveCaptionText", 19},
    {u"infoBk", 24},
    {u"infoText", 23},
    {u"menu", 4},
    {u"menuBar", 30},
    {u"menuHighlight", 29},
    {u"menuText", 7},
    {u"scrollBar", 0},
    {u"window", 5},
    {u"windowFrame", 6},
    {u"windowText", 8},
};

// Binary search by UTF-16 code unit, so case counts and both tables must stay in that order; a
// misplaced row may never be found. lower_bound gives the first name not less than the key, hence
// the equality test.
template <typename Row, size_t N>
const Row* FindByName(const Row (&table)[N], std::u16string_view name) {
    const Row* it =
        std::lower_bound(std::begin(table), std::end(table), name,
                         [](const Row& r, std::u16string_view k) { return r.name < k; });
    return it != std::end(table) && it->name == name ? it : nullptr;
}

// Swaps the outer bytes: 0x123456 becomes 0x00563412. The top byte of the result is always 0.
COLORREF FromRgbValue(uint32_t rrggbb) {
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

}  // namespace

bool ParseHexColour(std::u16string_view text, COLORREF* colour) {
    const std::u16string_view digits = text.starts_with(u'#') ? text.substr(1) : text;
    uint32_t value = 0;
    // The length is tested after the "#" is removed, so a lone "#" fails. "#F80" is read as FF8800
    // and stored as 0x000088FF.
    const bool ok = digits.size() == 3   ? ParseDoubledHexDigits(digits, &value, 3)
                    : digits.size() == 6 ? ParseHexDigits(digits, &value, 6)
                                         : false;
    if (!ok) return false;
    *colour = FromRgbValue(value);
    return true;
}

int32_t ParseShadeOrTint(std::u16string_view text) {
    uint32_t value = 0;
    // With at most two digits the value stays within 0xFF, so -1 cannot be mistaken for a result.
    if (text.size() > 2 || !ParseHexDigits(text, &value, 2)) return -1;
    return static_cast<int32_t>(value);
}

bool ParseColourOrAuto(std::u16string_view text, COLORREF* colour) {
    if (text.empty()) return false;
    // kColourAuto has its top byte set, which no hexadecimal colour produces, so "auto" stays
    // distinct from black.
    if (text == u"auto") {
        *colour = kColourAuto;
        return true;
    }
    return ParseHexColour(text, colour);
}

bool ParseLegacyColour(std::u16string_view text, COLORREF* colour) {
    if (text.empty()) return false;
    // Without a "[" find returns npos and substr takes the whole text. "red [10]" becomes "red "
    // and is then trimmed, which is why a copy is needed.
    std::u16string s(text.substr(0, text.find(u'[')));
    TrimSpaces(s);
    if (s.empty()) return false;
    // Text with "#" is settled here and never tried as a name; hexadecimal digits without "#" are
    // tried only as names. The two name tables share no entry, so their order does not matter.
    if (s[0] == u'#') return ParseHexColour(s, colour);
    return ParseNamedColour(s, colour) || ParseSystemColourName(s, colour);
}

bool ParseNamedColour(std::u16string_view text, COLORREF* colour) {
    const NamedColour* row = FindByName(kNamedColours, text);
    if (row == nullptr) return false;
    *colour = row->colour;
    return true;
}

bool ParseSystemColourName(std::u16string_view text, COLORREF* colour) {
    const SystemColourName* row = FindByName(kSystemColourNames, text);
    if (row == nullptr) return false;
    // The argument is the position in the sorted table, not the GetSysColor index: "3dDkShadow" is
    // row 0 and index 21.
    return SystemColourOfIndex(static_cast<uint32_t>(row - kSystemColourNames), colour);
}

bool SystemColourOfIndex(uint32_t row, COLORREF* colour) {
    if (row >= kSystemColourNameCount) return false;
    const uint32_t index = kSystemColourNames[row].index;
    const COLORREF c = platform::GetSysColor(index);
    // GetSysColor returns 0 both for black and for an unknown index; the brush tells the two
    // apart.
    if (c == 0 && !platform::HasSysColorBrush(index)) return false;
    *colour = c;
    return true;
}

COLORREF HslToRgb(double h, double s, double l) {
    // Truncates rather than rounds: 0.5 gives 127.
    auto byte = [](double v) {
        return static_cast<uint32_t>(static_cast<int64_t>(v * 255) & 0xFF);
    };
    if (s == 0) {
        const uint32_t grey = static_cast<uint32_t>(static_cast<int64_t>(l * 255)) & 0xFF;
        return grey | (grey << 8) | (grey << 16);
    }
    // q and p are the highest and lowest channel levels. For h 0, s 1, l 0.5 they are 1 and 0, and
    // the result is pure red, 0x000000FF.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto hue = [&](double t) {
        // One step of wrapping is enough, as h is within 0..1 and is shifted by a third at most.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 1.0 / 2) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    const uint32_t r = byte(hue(h + 1.0 / 3));
    const uint32_t g = byte(hue(h));
    const uint32_t b = byte(hue(h - 1.0 / 3));
    return r | (g << 8) | (b << 16);
}

void RgbToHsl(COLORREF c, double* h, double* s, double* l) {
    const int r = c & 0xFF;
    const int g = (c >> 8) & 0xFF;
    const int b = (c >> 16) & 0xFF;
    const int maxC = std::max({r, g, b});
    const int minC = std::min({r, g, b});
    const double sum = (maxC + minC) / 255.0;
    *l = sum / 2;
    // Greys leave here because d would be 0 and is a divisor below. Black and white would also
    // make the saturation divisor 0.
    if (maxC == minC) {
        *h = 0;
        *s = 0;
        return;
    }
    const double d = (maxC - minC) / 255.0;
    *s = *l > 0.5 ? d / (2 - sum) : d / sum;
    const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
    double hue;
    if (maxC == r)
        hue = ((gf - bf) / d) / 6;
    else if (maxC == g)
        hue = ((bf - rf) / d + 2) / 6;
    else
        hue = ((rf - gf) / d + 4) / 6;
    // Happens when red is highest and blue exceeds green: magenta gives -1/6, which wraps to 5/6.
    if (hue < 0) hue += 1;
    *h = hue;
}

}  // namespace mw
