// The import's theme: the colour slots read from the theme's colour scheme
// (with the resolution of a theme colour request and its shade or tint), the
// drawing base colour, the fill and line style lists, and the Latin theme
// fonts of the core. The theme readers of CImport fill it; every reader that
// meets a theme colour asks it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "import/parts/theme_colour_value.h"

namespace mw {

class ImportTheme {
  public:
    ImportTheme();

    // The 17 colour slots, by ThemeColourSlot.
    std::array<ColourValue, kThemeColourSlotCount>& Colours() { return colours_; }
    const std::array<ColourValue, kThemeColourSlotCount>& Colours() const { return colours_; }

    // The RGB of theme colour `index` with shade or tint (0..255 each,
    // 0xFFFFFFFF not given; the tint wins) applied to its luminance;
    // kColourUnset for an index that is no usable slot or an unset slot.
    // Answers are cached per slot for the last shade and tint asked.
    uint32_t Resolve(uint32_t index, uint32_t shade, uint32_t tint);
    // Forgets the cached answers (after the slots changed).
    void ClearCache();

    // After the theme's parse: the background and text slots copied from
    // light and dark, the drawing base colour from background1, and the
    // core's major and minor Latin fonts taken from `themeFonts` (slots 0
    // and 4).
    void Complete(const std::array<uint32_t, 8>& themeFonts);

    // The colour the drawing readers take as base: background1 once the
    // theme gave one, else the system's window-text colour.
    uint32_t DrawingBaseColour() const { return drawingBaseColour_; }
    // The core's major and minor Latin theme fonts (0xFFFFFFFF none).
    uint32_t MajorLatinFont() const { return majorLatinFont_; }
    uint32_t MinorLatinFont() const { return minorLatinFont_; }

    // The theme's fill, background fill and line style lists.
    std::vector<std::shared_ptr<ooxml::EG_FillProperties>> fillStyles;
    std::vector<std::shared_ptr<ooxml::EG_FillProperties>> bgFillStyles;
    std::vector<std::shared_ptr<ooxml::CT_LineProperties>> lineStyles;
    // The colour the colour-element readers fill; null outside a colour.
    ColourValue* currentColour = nullptr;

  private:
    struct CacheEntry {
        uint32_t rgb = kColourUnset;
        uint32_t shade = 0xFFFFFFFEu;
        uint32_t tint = 0xFFFFFFFEu;
    };
    std::array<ColourValue, kThemeColourSlotCount> colours_{};
    std::array<CacheEntry, kThemeColourSlotCount> cache_{};
    uint32_t drawingBaseColour_;
    uint32_t majorLatinFont_ = 0xFFFFFFFFu;
    uint32_t minorLatinFont_ = 0xFFFFFFFFu;
};

}  // namespace mw
