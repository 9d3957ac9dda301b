// Value helpers of the formatting that paragraphs, runs, tables, cells and
// pages share: border line widths, widths against a total, the colour a
// shading shows and the width of the current text area.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "import/props/attr_sets.h"

namespace mw {

// Line width of a border in twips from its kind and sz (eighths of a point).
// Not given, nil and none give 0. With `forArt`, an art border (a kind that
// is no line style) counts sz as whole points.
uint32_t BorderWidthTwips(const Border& border, bool forArt);

// The w:space of a border (points) in twips, computed in 64 bits: a negative
// value gives 0, one whose twips pass 32 bits the largest.
uint32_t BorderSpaceTwips(int64_t points);

// Side of a border element (its ElementCode) of a paragraph, table, cell or
// page: top, left or start, bottom, right or end, between or insideH, bar or
// insideV; -1 for any other element.
int32_t BorderSideOf(int32_t code);

// True when the ST_Border position is a line style (not none, nil, custom
// or an art border).
bool IsLineBorderStyle(int32_t kind);

// A width in twips: dxa as it is, auto and nil 0, pct w fiftieths of a
// percent of `total` (rounded; 0 when total is 0; -1 when the result does
// not fit).
int32_t WidthToTwips(const WidthValue& width, uint32_t total);

// The w:w text of a CT_TblWidth or CT_Height as it fits `type`: a number or
// twips for dxa, a number (fiftieths of a percent) or a percentage for pct;
// false, with `w` unchanged, for any other combination.
bool ParseWidthForType(std::u16string_view text, uint32_t type, int32_t* w);

// Mixes `colour` over `base` by the pattern's share of the pattern colour,
// byte by byte (red, green, blue; the fourth byte becomes 0), into `base`.
// False, with `base` unchanged, for a pattern without a share (stripes,
// crosses, clear, nil) or outside the pattern table.
bool BlendShading(uint32_t colour, uint32_t& base, int32_t pattern);

// The theme fill and theme colour of a shading as the theme resolved them
// (kAutoColour when the shading names none or the theme has none).
struct ShadingThemeColours {
    uint32_t fill = kAutoColour;
    uint32_t colour = kAutoColour;
};

// The colour a shading shows: the resolved theme fill and theme colour win
// over the literal ones; an automatic colour is `windowText`. Pattern
// unknown gives `defaultColour`; clear and nil the fill (or `defaultColour`
// when it is automatic); solid the colour; other patterns blend the colour
// over the fill (white when the fill is automatic), or give the fill when
// they have no share.
uint32_t ResolveShadingColour(const Shading& shading, uint32_t defaultColour, uint32_t windowText,
                              const ShadingThemeColours& theme);

// True for a shading that shows the default colour whatever the theme: one
// of unknown pattern, or nil with no colours (most runs and paragraphs).
inline bool ShowsDefaultShading(const Shading& shading) {
    return shading.pattern == kShadingUnknown || shading == Shading{};
}

// The page and column geometry and story state from which the width of the
// current text area is computed.
struct TextAreaGeometry {
    uint32_t storyKind = 0;         // 0 main, 2 header or footer, 6 and 7 text boxes
    bool hasSection = false;        // section records exist and one is current
    uint32_t sectionPageWidth = 0;  // twips, with the two side margins below
    uint32_t sectionLeftMargin = 0;
    uint32_t sectionRightMargin = 0;
    uint32_t columnCount = 1;
    uint32_t columnSpacing = 0;
    bool equalColumns = true;
    int32_t firstColumnWidth = 0;
    uint32_t pageWidth = 0;  // the import object's page, used without a section
    uint32_t leftMargin = 0;
    uint32_t rightMargin = 0;
    bool hasTextBoxShape = false;  // a text-box shape is being filled
    int32_t textBoxWidth = 0;      // its recomputed text-area width
};

struct TextAreaWidth {
    uint32_t width = 0;
    bool unequalColumns = false;
};

// The width of the current text area. Equal columns share what the spacing
// leaves; spacing that leaves nothing gives 0.
TextAreaWidth ComputeTextAreaWidth(const TextAreaGeometry& geometry);

}  // namespace mw
