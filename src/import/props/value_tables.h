// The sorted name lists of the enumerated attribute values that the import's
// formatting readers look up. A value's number is the position of its name
// in the list (ordinal UTF-16 order).
#pragma once

#include <cstdint>
#include <string_view>

namespace mw {

// One sorted list of names. The lists defined here also carry a hash index
// (each name's length and a table of slots holding position + 1, 0 for a
// free slot, a power of two long); a list without one is searched.
struct ValueTable {
    const char16_t* const* names;
    int32_t count;
    const uint8_t* lengths = nullptr;
    const uint8_t* slots = nullptr;
    uint32_t slotMask = 0;
};

// Position of `text` in `table`, or -1 when it is not listed (exact,
// case-sensitive match of the whole text).
int32_t FindValue(const ValueTable& table, std::u16string_view text);
// Name at `position`; empty for a position outside the table.
std::u16string_view ValueName(const ValueTable& table, int32_t position);

extern const ValueTable kBorderValues;            // ST_Border, 199 names
extern const ValueTable kShadingValues;           // ST_Shd, 38 names
extern const ValueTable kThemeColourValues;       // ST_ThemeColor, 17 names
extern const ValueTable kJcValues;                // ST_Jc, 12 names
extern const ValueTable kTabKindValues;           // ST_TabJc, 9 names
extern const ValueTable kTabLeaderValues;         // ST_TabTlc, 6 names
extern const ValueTable kNumberFormatValues;      // ST_NumberFormat, 63 names
extern const ValueTable kUnderlineValues;         // ST_Underline, 18 names
extern const ValueTable kTextDirectionValues;     // ST_TextDirection, 12 names
extern const ValueTable kTextAlignmentValues;     // ST_TextAlignment, 5 names
extern const ValueTable kTextboxTightWrapValues;  // ST_TextboxTightWrap, 5 names
extern const ValueTable kLineRuleValues;          // ST_LineSpacingRule and ST_HeightRule
extern const ValueTable kThemeFontValues;         // ST_Theme, 8 names
extern const ValueTable kHintValues;              // ST_Hint, 3 names
extern const ValueTable kHighlightValues;         // ST_HighlightColor, 17 names
extern const ValueTable kVertAlignValues;         // "baseline", "subscript", "superscript"
extern const ValueTable kDropCapValues;           // ST_DropCap
extern const ValueTable kFrameWrapValues;         // ST_Wrap
extern const ValueTable kFrameAnchorValues;       // ST_HAnchor and ST_VAnchor
extern const ValueTable kFrameXAlignValues;       // ST_XAlign
extern const ValueTable kFrameYAlignValues;       // ST_YAlign
extern const ValueTable kWidthTypeValues;         // ST_TblWidth
extern const ValueTable kTableLayoutValues;       // ST_TblLayoutType
extern const ValueTable kMergeValues;             // ST_Merge
extern const ValueTable kVerticalJcValues;        // ST_VerticalJc

inline constexpr int32_t kBorderValueCount = 199;
inline constexpr int32_t kShadingValueCount = 38;
inline constexpr uint32_t kThemeColourValueCount = 17;

// Position of an ST_ThemeColor name; 14 ("none") when it is not listed.
uint32_t ThemeColorIndex(std::u16string_view text);

// The COLORREF of a highlight colour name; 0xFF000000 for "none" and for a
// name that is not listed.
uint32_t HighlightColour(std::u16string_view text);

// Share of the pattern colour, in per mille, of an ST_Shd position; 0 for
// the stripes, crosses, "clear", "nil" and positions outside the table.
uint32_t ShadingPatternPerMille(int32_t pattern);

}  // namespace mw
