// DrawingML colour values as the import keeps them: the colour element that
// was read with its literal values, the transforms that followed it, and the
// resulting colour as RGB and as HSL. The theme's colour slots and every
// colour of a fill, line or shape style are records of this type.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "xml/name_tables.h"

namespace mw {

// The drawing model's fill and line records (the theme's style lists hold
// them).
namespace ooxml {
class EG_FillProperties;
class CT_LineProperties;
}  // namespace ooxml

// The colour word of a colour that is not given.
inline constexpr uint32_t kColourUnset = 0xFF000000u;
// The alpha of a colour without an alpha (above 100000: not given).
inline constexpr uint32_t kAlphaUnset = 0xFFFFFFFFu;

// Indices of the theme colour slots, in the order of the sorted theme colour
// names (w:themeColor and the scheme names of a:schemeClr share them).
enum ThemeColourSlot : uint32_t {
    kThemeAccent1 = 0,
    kThemeAccent6 = 5,
    kThemeBackground1 = 6,
    kThemeBackground2 = 7,
    kThemeDark1 = 8,
    kThemeDark2 = 9,
    kThemeFollowedHyperlink = 10,
    kThemeHyperlink = 11,
    kThemeLight1 = 12,
    kThemeLight2 = 13,
    kThemeNone = 14,  // also the symbolic placeholder colour "phClr"
    kThemeText1 = 15,
    kThemeText2 = 16,
    kThemeColourSlotCount = 17,
};

// Whether `index` names a theme colour slot that can hold a colour: 0..16
// except 14.
constexpr bool IsThemeColourIndex(uint32_t index) {
    return index < kThemeColourSlotCount && index != kThemeNone;
}

// A colour as hue, saturation and luminance, each 0..1.
struct HslColour {
    double hue = 0;
    double saturation = 0;
    double luminance = 0;

    // Store x clamped to 0..1.
    void SetHue(double x);
    void SetSaturation(double x);
    void SetLuminance(double x);
    bool IsZero() const { return hue == 0 && saturation == 0 && luminance == 0; }
};

// One colour transform: the ElementCode of its element and its value (0 for
// the transforms without a value).
struct ColourTransform {
    uint32_t code = 0;
    int32_t value = 0;
};

struct ColourValue {
    int32_t choice = -1;                          // ElementCode of the colour element; -1 none
    uint32_t scRed = 0, scGreen = 0, scBlue = 0;  // a:scrgbClr, 1/1000 %
    uint32_t srgb = kColourUnset;                 // a:srgbClr as COLORREF
    int32_t hue = 0;                              // a:hslClr, 1/60000 degree
    uint32_t saturation = 0, luminance = 0;       // a:hslClr, 1/1000 %
    uint32_t system = kColourUnset;               // a:sysClr as COLORREF
    int32_t scheme = -1;                          // a:schemeClr kept symbolic
    uint32_t preset = kColourUnset;               // a:prstClr as COLORREF
    std::vector<ColourTransform> transforms;      // in document order
    HslColour hsl;                                // the current colour
    uint32_t rgb = kColourUnset;                  // the current colour
    uint32_t alpha = kAlphaUnset;                 // 1/1000 %

    // rgb = value; hsl from it (zeros when value is kColourUnset).
    void SetRgb(uint32_t value);
    // hsl from rgb (zeros when rgb is kColourUnset).
    void SyncHslFromRgb();
    // rgb from hsl; kColourUnset when all three hsl values are 0.
    void UpdateRgbFromHsl();
    // An unset colour takes `defaultRgb` (hsl from it), an unset alpha
    // (above 100000) `defaultAlpha`; returns the resulting rgb.
    uint32_t DefaultTo(uint32_t defaultRgb, uint32_t defaultAlpha);
    // Every field of `source`, its transforms entry by entry.
    void CopyFrom(const ColourValue& source);
};

// Applies one transform to `colour` (unknown codes do nothing).
void ApplyColourTransform(ColourValue& colour, const ColourTransform& transform);
// Applies each transform of `transforms` in order.
void ApplyColourTransforms(ColourValue& colour, const std::vector<ColourTransform>& transforms);

// The COLORREF of a DrawingML preset colour name (short forms, exact case);
// false for another name.
bool LookupPresetColour(std::u16string_view name, uint32_t* colour);
// The theme colour slot of an a:schemeClr name ("accent1" ... "tx2"); -1 for
// another name.
int32_t LookupSchemeColour(std::u16string_view name);

}  // namespace mw
