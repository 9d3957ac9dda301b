// ImportTheme: the theme's colour slots with their cached resolution, the
// drawing base colour and the core's Latin theme fonts.
#include "import/parts/theme_import.h"

#include <algorithm>

#include "common/colour.h"
#include "platform/system_values.h"

namespace mw {

namespace {

constexpr uint32_t kColourWindowText = 8;  // COLOR_WINDOWTEXT
constexpr uint32_t kNotGiven = 0xFFFFFFFFu;

}  // namespace

ImportTheme::ImportTheme() : drawingBaseColour_(platform::GetSysColor(kColourWindowText)) {}

void ImportTheme::ClearCache() {
    // The default shade and tint of an entry differ from the 0xFFFFFFFF that means not given, so
    // even a plain request misses after this and is worked out again.
    cache_.fill(CacheEntry{});
}

void ImportTheme::Complete(const std::array<uint32_t, 8>& themeFonts) {
    currentColour = nullptr;
    majorLatinFont_ = themeFonts[0];
    minorLatinFont_ = themeFonts[4];
    colours_[kThemeBackground1] = colours_[kThemeLight1];
    colours_[kThemeBackground2] = colours_[kThemeLight2];
    colours_[kThemeText1] = colours_[kThemeDark1];
    colours_[kThemeText2] = colours_[kThemeDark2];
    // Runs after the copies above, because it reads the background1 slot. If that slot is unset,
    // the window-text colour set by the constructor stays.
    const uint32_t base = Resolve(kThemeBackground1, kNotGiven, kNotGiven);
    if (base != kColourUnset) drawingBaseColour_ = base;
}

uint32_t ImportTheme::Resolve(uint32_t index, uint32_t shade, uint32_t tint) {
    if (!IsThemeColourIndex(index)) return kColourUnset;
    CacheEntry& cache = cache_[index];
    if (cache.shade == shade && cache.tint == tint) return cache.rgb;
    const ColourValue& slot = colours_[index];
    // A slot holds one answer, so requests that alternate between two shades of it recompute each
    // time.
    cache.shade = shade;
    cache.tint = tint;
    if (slot.rgb == kColourUnset) return kColourUnset;
    const bool shadeGiven = shade <= 255;
    const bool tintGiven = tint <= 255;
    if (!shadeGiven && !tintGiven) {
        cache.rgb = slot.rgb;
        return cache.rgb;
    }
    double l = slot.hsl.luminance;
    // A tint moves the luminance towards 1: with tint 128, 0.4 becomes about 0.70. Shade 128
    // scales 0.4 down to about 0.20.
    if (tintGiven) {
        const double t = tint / 255.0;
        l = l * t + (1 - t);
    } else {
        l = l * (shade / 255.0);
    }
    l = std::clamp(l, 0.0, 1.0);
    cache.rgb = HslToRgb(slot.hsl.hue, slot.hsl.saturation, l);
    return cache.rgb;
}

}  // namespace mw
