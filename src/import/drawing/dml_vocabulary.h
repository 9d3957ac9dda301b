// The sorted word lists of the DrawingML enumerations that the drawing model
// keeps as indices: the readers look a word up, the stored-markup writer
// writes the word at an index.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mw::ooxml {

using WordList = std::span<const std::u16string_view>;

extern const WordList kBlackWhiteModes;     // ST_BlackWhiteMode (11)
extern const WordList kPresetShapes;        // ST_ShapeType (186)
extern const WordList kPathFillModes;       // ST_PathFillMode (6)
extern const WordList kPathShadeTypes;      // ST_PathShadeType (3)
extern const WordList kTileFlipModes;       // ST_TileFlipMode (4)
extern const WordList kPresetPatterns;      // ST_PresetPatternVal (54)
extern const WordList kLineCaps;            // ST_LineCap (3)
extern const WordList kCompoundLines;       // ST_CompoundLine (5)
extern const WordList kPenAlignments;       // ST_PenAlignment (2)
extern const WordList kPresetDashes;        // ST_PresetLineDashVal (11)
extern const WordList kLineEndTypes;        // ST_LineEndType (6)
extern const WordList kLineEndSizes;        // ST_LineEndWidth and ST_LineEndLength (3)
extern const WordList kTextVertOverflow;    // ST_TextVertOverflowType (3)
extern const WordList kTextHorzOverflow;    // ST_TextHorzOverflowType (2)
extern const WordList kTextVerticalTypes;   // ST_TextVerticalType (7)
extern const WordList kTextWrappingTypes;   // ST_TextWrappingType (2)
extern const WordList kTextAnchoringTypes;  // ST_TextAnchoringType (5)

// The index of `word` in `list` (exact, case-sensitive); -1 when absent.
int32_t WordIndex(WordList list, std::u16string_view word);
// The word at `index`; empty for an index outside the list.
std::u16string_view WordAt(WordList list, int32_t index);

// The index of the preset shape "rect", taken for an unknown preset.
inline constexpr int32_t kPresetRect = 141;
// The index of the line end type "none".
inline constexpr int32_t kLineEndNone = 2;

}  // namespace mw::ooxml
