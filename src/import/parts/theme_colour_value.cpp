// ColourValue operations, the colour transforms and the name tables of
// DrawingML preset and scheme colours.
#include "import/parts/theme_colour_value.h"

#include <algorithm>
#include <iterator>

#include "common/colour.h"
#include "common/value_format.h"

namespace mw {

namespace {

double Clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// A value "taken as unsigned" and limited to `limit`.
uint32_t UnsignedAtMost(int64_t value, uint32_t limit) {
    // A negative value wraps to a large number and so ends at `limit`, not at 0: -1 becomes
    // 4294967295 and then 255 for a limit of 255.
    return std::min(static_cast<uint32_t>(value), limit);
}

// `rrggbb` has red in the high byte, the reverse of COLORREF; LookupPresetColour swaps the bytes
// on the way out.
struct PresetColour {
    std::u16string_view name;
    uint32_t rrggbb;
};

// Must stay in strictly ascending order of `name`, compared by code unit (capitals before small
// letters), because LookupPresetColour searches it by halves. Two names may share a colour, as
// "aqua" and "cyan" do.
constexpr PresetColour kPresetColours[] = {
    {u"aliceBlue", 0xF0F8FF},      {u"antiqueWhite", 0xFAEBD7},
    {u"aqua", 0x00FFFF},           {u"aquamarine", 0x7FFFD4},
    {u"azure", 0xF0FFFF},          {u"beige", 0xF5F5DC},
    {u"bisque", 0xFFE4C4},         {u"black", 0x000000},
    {u"blanchedAlmond", 0xFFEBCD}, {u"blue", 0x0000FF},
    {u"blueViolet", 0x8A2BE2},     {u"brown", 0xA52A2A},
    {u"burlyWood", 0xDEB887},      {u"cadetBlue", 0x5F9EA0},
    {u"chartreuse", 0x7FFF00},     {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50},          {u"cornflowerBlue", 0x6495ED},
    {u"cornsilk", 0xFFF8DC},       {u"crimson", 0xDC143C},
    {u"cyan", 0x00FFFF},           {u"deepPink", 0xFF1493},
    {u"deepSkyBlue", 0x00BFFF},    {u"dimGray", 0x696969},
    {u"dkBlue", 0x00008B},         {u"dkCyan", 0x008B8B},
    {u"dkGoldenrod", 0xB8860B},    {u"dkGray", 0xA9A9A9},
    {u"dkGreen", 0x006400},        {u"dkKhaki", 0xBDB76B},
    {u"dkMagenta", 0x8B008B},      {u"dkOliveGreen", 0x556B2F},
    {u"dkOrange", 0xFF8C00},       {u"dkOrchid", 0x9932CC},
    {u"dkRed", 0x8B0000},          {u"dkSalmon", 0xE9967A},
    {u"dkSeaGreen", 0x8FBC8F},     {u"dkSlateBlue", 0x483D8B},
    {u"dkSlateGray", 0x2F4F4F},    {u"dkTurquoise", 0x00CED1},
    {u"dkViolet", 0x9400D3},       {u"dodgerBlue", 0x1E90FF},
    {u"firebrick", 0xB22222},      {u"floralWhite", 0xFFFAF0},
    {u"forestGreen", 0x228B22},    {u"fuchsia", 0xFF00FF},
    {u"gainsboro", 0xDCDCDC},      {u"ghostWhite", 0xF8F8FF},
    {u"gold", 0xFFD700},           {u"goldenrod", 0xDAA520},
    {u"gray", 0x808080},           {u"green", 0x008000},
    {u"greenYellow", 0xADFF2F},    {u"honeydew", 0xF0FFF0},
    {u"hotPink", 0xFF69B4},        {u"indianRed", 0xCD5C5C},
    {u"indigo", 0x4B0082},         {u"ivory", 0xFFFFF0},
    {u"khaki", 0xF0E68C},          {u"lavender", 0xE6E6FA},
    {u"lavenderBlush", 0xFFF0F5},  {u"lawnGreen", 0x7CFC00},
    {u"lemonChiffon", 0xFFFACD},   {u"lime", 0x00FF00},
    {u"limeGreen", 0x32CD32},      {u"linen", 0xFAF0E6},
    {u"ltBlue", 0xADD8E6},         {u"ltCoral", 0xF08080},
    {u"ltCyan", 0xE0FFFF},         {u"ltGoldenrodYellow", 0xFAFAD2},
    {u"ltGray", 0xD3D3D3},         {u"ltGreen", 0x90EE90},
    {u"ltPink", 0xFFB6C1},         {u"ltSalmon", 0xFFA07A},
    {u"ltSeaGreen", 0x20B2AA},     {u"ltSkyBlue", 0x87CEFA},
    {u"ltSlateGray", 0x778899},    {u"ltSteelBlue", 0xB0C4DE},
    {u"ltYellow", 0xFFFFE0},       {u"magenta", 0xFF00FF},
    {u"maroon", 0x800000},         {u"medAquamarine", 0x66CDAA},
    {u"medBlue", 0x0000CD},        {u"medOrchid", 0xBA55D3},
    {u"medPurple", 0x9370DB},      {u"medSeaGreen", 0x3CB371},
    {u"medSlateBlue", 0x7B68EE},   {u"medSpringGreen", 0x00FA9A},
    {u"medTurquoise", 0x48D1CC},   {u"medVioletRed", 0xC71585},
    {u"midnightBlue", 0x191970},   {u"mintCream", 0xF5FFFA},
    {u"mistyRose", 0xFFE4E1},      {u"moccasin", 0xFFE4B5},
    {u"navajoWhite", 0xFFDEAD},    {u"navy", 0x000080},
    {u"oldLace", 0xFDF5E6},        {u"olive", 0x808000},
    {u"oliveDrab", 0x6B8E23},      {u"orange", 0xFFA500},
    {u"orangeRed", 0xFF4500},      {u"orchid", 0xDA70D6},
    {u"paleGoldenrod", 0xEEE8AA},  {u"paleGreen", 0x98FB98},
    {u"paleTurquoise", 0xAFEEEE},  {u"paleVioletRed", 0xDB7093},
    {u"papayaWhip", 0xFFEFD5},     {u"peachPuff", 0xFFDAB9},
    {u"peru", 0xCD853F},           {u"pink", 0xFFC0CB},
    {u"plum", 0xDDA0DD},           {u"powderBlue", 0xB0E0E6},
    {u"purple", 0x800080},         {u"red", 0xFF0000},
    {u"rosyBrown", 0xBC8F8F},      {u"royalBlue", 0x4169E1},
    {u"saddleBrown", 0x8B4513},    {u"salmon", 0xFA8072},
    {u"sandyBrown", 0xF4A460},     {u"seaGreen", 0x2E8B57},
    {u"seaShell", 0xFFF5EE},       {u"sienna", 0xA0522D},
    {u"silver", 0xC0C0C0},         {u"skyBlue", 0x87CEEB},
    {u"slateBlue", 0x6A5ACD},      {u"slateGray", 0x708090},
    {u"snow", 0xFFFAFA},           {u"springGreen", 0x00FF7F},
    {u"steelBlue", 0x4682B4},      {u"tan", 0xD2B48C},
    {u"teal", 0x008080},           {u"thistle", 0xD8BFD8},
    {u"tomato", 0xFF6347},         {u"turquoise", 0x40E0D0},
    {u"violet", 0xEE82EE},         {u"wheat", 0xF5DEB3},
    {u"white", 0xFFFFFF},          {u"whiteSmoke", 0xF5F5F5},
    {u"yellow", 0xFFFF00},         {u"yellowGreen", 0x9ACD32},
};

// The position of a name is its slot number, so this order has to match ThemeColourSlot: "accent1"
// is 0, "bg1" 6, "phClr" 14 and "tx2" 16.
constexpr std::u16string_view kSchemeColourNames[] = {
    u"accent1", u"accent2",  u"accent3", u"accent4", u"accent5", u"accent6", u"bg1", u"bg2", u"dk1",
    u"dk2",     u"folHlink", u"hlink",   u"lt1",     u"lt2",     u"phClr",   u"tx1", u"tx2",
};

// The strict comparison rejects duplicates as well as misplaced names.
constexpr bool PresetsSorted() {
    for (size_t i = 1; i < std::size(kPresetColours); ++i) {
        if (!(kPresetColours[i - 1].name < kPresetColours[i].name)) return false;
    }
    return true;
}
constexpr bool SchemeNamesSorted() {
    for (size_t i = 1; i < std::size(kSchemeColourNames); ++i) {
        if (!(kSchemeColourNames[i - 1] < kSchemeColourNames[i])) return false;
    }
    return true;
}
// A misplaced entry stops the build instead of making a lookup miss silently. Adding a preset
// means changing the count here too.
static_assert(std::size(kPresetColours) == 140 && PresetsSorted());
// This checks the count and the sorting, but not that each name stands at the index its enum
// constant gives.
static_assert(std::size(kSchemeColourNames) == kThemeColourSlotCount && SchemeNamesSorted());

// Shift 0 selects red, 8 green and 16 blue, as in a COLORREF.
uint32_t Component(uint32_t rgb, uint32_t shift) {
    return (rgb >> shift) & 0xFF;
}

// The shift of the RGB byte a component transform changes; -1 for others.
int32_t ComponentShift(ElementCode code) {
    using E = ElementCode;
    // The result also serves as a test: ApplyColourTransform takes its RGB byte path for 0 or more
    // and goes on to the other transforms for -1.
    switch (code) {
        case E::red:
        case E::redMod:
        case E::redOff:
            return 0;
        case E::green:
        case E::greenMod:
        case E::greenOff:
            return 8;
        case E::blue:
        case E::blueMod:
        case E::blueOff:
            return 16;
        default:
            return -1;
    }
}

}  // namespace

// The hue stops at the ends and does not wrap round: 0.9 plus an offset of 0.2 is stored as 1.
void HslColour::SetHue(double x) {
    hue = Clamp01(x);
}
void HslColour::SetSaturation(double x) {
    saturation = Clamp01(x);
}
void HslColour::SetLuminance(double x) {
    luminance = Clamp01(x);
}

// Changes both forms of the current colour together. The literal fields, `choice` and `alpha` stay
// as they are.
void ColourValue::SetRgb(uint32_t value) {
    rgb = value;
    SyncHslFromRgb();
}

void ColourValue::SyncHslFromRgb() {
    // Tested before the mask below, which would strip the marker and turn "not given" into black.
    if (rgb == kColourUnset) {
        hsl = HslColour{};
        return;
    }
    RgbToHsl(rgb & 0xFFFFFFu, &hsl.hue, &hsl.saturation, &hsl.luminance);
}

void ColourValue::UpdateRgbFromHsl() {
    // The test needs all three values to be exactly 0. A luminance of 0 with some hue or
    // saturation left still goes through HslToRgb and gives a real colour.
    rgb = hsl.IsZero() ? kColourUnset : HslToRgb(hsl.hue, hsl.saturation, hsl.luminance);
}

// Each transform works on one form of the colour and then derives the other, so `rgb` and `hsl`
// agree again for the next transform. The component transforms and comp, gray and inv change
// `rgb`; those of hue, saturation and luminance, with shade and tint, change `hsl`; the alpha ones
// touch only `alpha`. Nothing is added to `colour.transforms`; OnColourTransformChild does that
// itself.
void ApplyColourTransform(ColourValue& colour, const ColourTransform& transform) {
    using E = ElementCode;
    const int64_t v = transform.value;
    // `p` reads the value as a percentage (100000 is 1.0) and `h` as a share of a full turn
    // (5400000 is 0.25). Which one is meaningful depends on the code.
    const double p = v / 100000.0;
    const double h = v / 21600000.0;
    const auto code = static_cast<E>(transform.code);

    if (const int32_t shift = ComponentShift(code); shift >= 0) {
        const auto s = static_cast<uint32_t>(shift);
        const uint32_t c = Component(colour.rgb, s);
        uint32_t next = c;
        if (code == E::red || code == E::green || code == E::blue) {
            // The plain forms ignore the old byte: 40000 gives 255 * 40000 / 100000 = 102.
            next = UnsignedAtMost(MulDiv(255, transform.value, 100000), 255);
        } else if (code == E::redMod || code == E::greenMod || code == E::blueMod) {
            // The Mod forms scale the old byte: 200 with 200000 gives 400, limited to 255.
            next = UnsignedAtMost(MulDiv(static_cast<int32_t>(c), transform.value, 100000), 255);
        } else {
            // An offset is a share of the full 255, not of the old byte. It is clamped as a signed
            // number so that it can end at 0: 40 with -20000 is 40 - 51 = -11, stored as 0.
            next = static_cast<uint32_t>(
                std::clamp<int64_t>(int64_t{c} + MulDiv(255, transform.value, 100000), 0, 255));
        }
        // Only the chosen byte changes, but the top byte is cleared too, so an unset colour
        // becomes a real one whose other components are 0.
        colour.rgb = (colour.rgb & ~(0xFFu << s) & 0x00FFFFFFu) | (next << s);
        colour.SyncHslFromRgb();
        return;
    }

    HslColour& hsl = colour.hsl;
    switch (code) {
        case E::alpha:
            colour.alpha = UnsignedAtMost(v, 100000);
            return;
        case E::alphaMod:
            // An alpha that is not given counts as fully opaque, so alphaMod 50000 on it yields
            // 50000. The limit also makes the value fit the int32_t cast below.
            colour.alpha = std::min<uint32_t>(colour.alpha, 100000);
            colour.alpha = UnsignedAtMost(
                MulDiv(static_cast<int32_t>(colour.alpha), transform.value, 100000), 100000);
            return;
        case E::alphaOff:
            colour.alpha = std::min<uint32_t>(colour.alpha, 100000);
            // `v` is 64 bits wide, so the sum is signed and may fall below 0 before the clamp:
            // 30000 with -50000 ends at 0.
            colour.alpha = static_cast<uint32_t>(std::clamp<int64_t>(colour.alpha + v, 0, 100000));
            return;
        case E::comp:
        case E::gray:
        case E::inv: {
            // Without this test an unset colour would be treated as black, and inv would turn it
            // into white bytes under the unset marker.
            if (colour.rgb != kColourUnset) {
                const uint32_t r = Component(colour.rgb, 0);
                const uint32_t g = Component(colour.rgb, 8);
                const uint32_t b = Component(colour.rgb, 16);
                // comp and gray leave a grey as it is; comp would otherwise turn every grey into
                // black, since each component equals the maximum. inv applies to greys as well.
                const bool grey = r == g && g == b;
                uint32_t nr = r, ng = g, nb = b;
                if (code == E::inv) {
                    nr = 255 - r;
                    ng = 255 - g;
                    nb = 255 - b;
                } else if (!grey && code == E::comp) {
                    // Each component is taken from the largest one, not from 255: (200, 100, 50)
                    // becomes (0, 100, 150), where inv gives (55, 155, 205).
                    const uint32_t m = std::max({r, g, b});
                    nr = m - r;
                    ng = m - g;
                    nb = m - b;
                } else if (!grey) {
                    // The plain average, rounded down: (200, 100, 50) gives 350 / 3 = 116 for all
                    // three.
                    nr = ng = nb = (r + g + b) / 3;
                }
                colour.rgb = (colour.rgb & 0xFF000000u) | nr | (ng << 8) | (nb << 16);
            }
            colour.SyncHslFromRgb();
            return;
        }
        case E::hue:
            hsl.SetHue(h);
            break;
        case E::hueMod:
            // hueMod is a percentage and uses `p`, while hue and hueOff are angles and use `h`.
            hsl.SetHue(hsl.hue * p);
            break;
        case E::hueOff:
            hsl.SetHue(hsl.hue + h);
            break;
        case E::sat:
            hsl.SetSaturation(p);
            break;
        case E::satMod:
            hsl.SetSaturation(hsl.saturation * p);
            break;
        case E::satOff:
            hsl.SetSaturation(hsl.saturation + p);
            break;
        case E::lum:
            hsl.SetLuminance(p);
            break;
        case E::lumMod:
        case E::shade:
            // shade is the same operation as lumMod here: 50000 halves the luminance and keeps hue
            // and saturation.
            hsl.SetLuminance(hsl.luminance * p);
            break;
        case E::lumOff:
            hsl.SetLuminance(hsl.luminance + p);
            break;
        case E::tint:
            // Moves the luminance towards 1 by the share missing from 100 %: 0.4 with 75000 gives
            // 0.4 * 0.75 + 0.25 = 0.55. 100000 changes nothing and 0 gives 1.
            hsl.SetLuminance(hsl.luminance * p + (1 - p));
            break;
        default:
            // Returns instead of breaking, so an unknown code does not send `rgb` through a
            // needless conversion from `hsl`.
            return;
    }
    // `hsl` keeps its exact doubles and only `rgb` is rounded to bytes, so a run such as lumMod
    // then lumOff does not add up rounding errors.
    colour.UpdateRgbFromHsl();
}

// Fills colour and alpha independently of each other, so a colour given without an alpha keeps its
// RGB and takes only `defaultAlpha`.
uint32_t ColourValue::DefaultTo(uint32_t defaultRgb, uint32_t defaultAlpha) {
    // Goes through SetRgb so that `hsl` follows the default too.
    if (rgb == kColourUnset) SetRgb(defaultRgb);
    if (alpha > 100000) alpha = defaultAlpha;
    return rgb;
}

void ColourValue::CopyFrom(const ColourValue& source) {
    if (this != &source) *this = source;
}

// The order matters: on a luminance of 0.5, lumMod 50000 then lumOff 50000 gives 0.25 + 0.5 =
// 0.75, the other way round 1.0 * 0.5 = 0.5. The loop does not change `colour.transforms`, so a
// caller may pass that list itself.
void ApplyColourTransforms(ColourValue& colour, const std::vector<ColourTransform>& transforms) {
    for (const ColourTransform& t : transforms) ApplyColourTransform(colour, t);
}

bool LookupPresetColour(std::u16string_view name, uint32_t* colour) {
    const auto it =
        std::lower_bound(std::begin(kPresetColours), std::end(kPresetColours), name,
                         [](const PresetColour& e, std::u16string_view n) { return e.name < n; });
    // The search returns the first name not less than `name`, so a hit still needs the comparison,
    // and the end test must come first. On a miss `*colour` is not written.
    if (it == std::end(kPresetColours) || it->name != name) return false;
    // Swaps red and blue for COLORREF: "coral", 0xFF7F50 in the table, comes out as 0x507FFF.
    const uint32_t v = it->rrggbb;
    *colour = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    return true;
}

int32_t LookupSchemeColour(std::u16string_view name) {
    const auto it =
        std::lower_bound(std::begin(kSchemeColourNames), std::end(kSchemeColourNames), name);
    // "accent7", for example, lands on "bg1", which differs, and so yields -1.
    if (it == std::end(kSchemeColourNames) || *it != name) return -1;
    // The offset in the sorted table is the slot number itself, always below
    // kThemeColourSlotCount, so ReadSchemeColour uses it directly as an index.
    return static_cast<int32_t>(it - std::begin(kSchemeColourNames));
}

}  // namespace mw
