// The import's attribute records: one border line, the six borders of a
// paragraph, table or cell, a shading, a width, and the character and
// paragraph attribute sets filled from formatting elements and styles.
//
// Enumerated values are kept as the position of the value's name in the
// alphabetical list of the standard's names for its simple type (see
// import/props/value_tables.h). The records are plain values: copying copies every
// field; only the tab-stop list of a ParaAttrSet owns memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "common/measure.h"

namespace mw {

// The COLORREF that stands for "automatic" (no colour given).
inline constexpr uint32_t kAutoColour = 0xFF000000u;
// Theme colour position of "none".
inline constexpr uint32_t kThemeColourNone = 14;

// Border kinds (positions in the ST_Border names) used by the import.
inline constexpr int32_t kBorderNotGiven = -2;
inline constexpr int32_t kBorderDouble = 61;
inline constexpr int32_t kBorderNil = 108;
inline constexpr int32_t kBorderNone = 109;
inline constexpr int32_t kBorderThick = 156;
inline constexpr int32_t kBorderTriple = 183;

// Shading patterns (positions in the ST_Shd names).
inline constexpr int32_t kShadingUnknown = -1;
inline constexpr int32_t kShadingClear = 0;
inline constexpr int32_t kShadingNil = 5;
inline constexpr int32_t kShadingSolid = 30;

// One border line (CT_Border).
struct Border {
    int32_t kind = kBorderNone;  // ST_Border position; kBorderNotGiven for a side not given
    uint32_t sz = 0;             // line width in eighths of a point
    uint32_t space = 0;          // distance from the text in twips
    uint32_t flags = 0;          // kBorderShadow | kBorderFrame
    uint32_t colour = kAutoColour;
    uint32_t themeColour = kThemeColourNone;
    int32_t themeShade = -1;  // 0..255, -1 none
    int32_t themeTint = -1;   // 0..255, -1 none

    static constexpr uint32_t kShadow = 0x1;
    static constexpr uint32_t kFrame = 0x2;

    // Sets the given kind, sz, space and flags 0, automatic colour, no theme
    // colour, shade and tint.
    void Reset(int32_t newKind) { *this = Border{.kind = newKind}; }
    bool operator==(const Border&) const = default;
};

// Sides of a BorderSet.
enum BorderSide : std::size_t {
    kSideTop = 0,
    kSideLeft = 1,  // left or start
    kSideBottom = 2,
    kSideRight = 3,    // right or end
    kSideBetween = 4,  // between (paragraphs) or insideH (tables)
    kSideBar = 5,      // bar (paragraphs) or insideV (tables)
    kSideCount = 6,
};

// The six borders of a paragraph, table, cell or page.
struct BorderSet {
    std::array<Border, kSideCount> sides;

    // Every side gets `kind` with the other fields as Border::Reset gives.
    // Callers pass kBorderNone for no border and kBorderNotGiven for sides
    // not given.
    // Inline: tables and cells make many sets, and constant stores serve.
    explicit BorderSet(int32_t kind = kBorderNone) { Reset(kind); }
    void Reset(int32_t kind) {
        for (Border& side : sides) side.Reset(kind);
    }

    Border& operator[](std::size_t side) { return sides[side]; }
    const Border& operator[](std::size_t side) const { return sides[side]; }
    bool operator==(const BorderSet&) const = default;
};

// Copies each side of `source` whose kind is not kBorderNotGiven onto the same
// side of `target`; the other sides of `target` stay.
void MergeBorderSet(BorderSet& target, const BorderSet& source);

// A shading (CT_Shd).
struct Shading {
    int32_t pattern = kShadingNil;  // ST_Shd position; kShadingUnknown when not given or unknown
    uint32_t colour = kAutoColour;
    uint32_t themeColour = kThemeColourNone;
    int32_t themeShade = -1;
    int32_t themeTint = -1;
    uint32_t fill = kAutoColour;
    uint32_t themeFill = kThemeColourNone;
    int32_t themeFillShade = -1;
    int32_t themeFillTint = -1;

    // The given pattern, colour and fill; no theme colours, shades or tints.
    constexpr explicit Shading(int32_t pattern = kShadingNil, uint32_t colour = kAutoColour,
                               uint32_t fill = kAutoColour)
        : pattern(pattern), colour(colour), fill(fill) {}
    bool operator==(const Shading&) const = default;
};

// A CT_TblWidth or CT_Height value.
inline constexpr uint32_t kWidthAuto = 0;
inline constexpr uint32_t kWidthDxa = 1;
inline constexpr uint32_t kWidthNil = 2;
inline constexpr uint32_t kWidthPct = 3;

struct WidthValue {
    uint32_t type = kWidthDxa;
    int32_t w = 0;  // twips for dxa, fiftieths of a percent for pct
    bool operator==(const WidthValue&) const = default;
};

// Font slots of a run, in the order of the w:rFonts attributes.
enum FontSlot : std::size_t {
    kFontAscii = 0,
    kFontEastAsia = 1,
    kFontHAnsi = 2,
    kFontCs = 3,
    kFontSlotCount = 4,
};

// The fonts of a run.
struct RunFontSet {
    uint32_t hint = 1;                             // 0 "cs", 1 "default", 2 "eastAsia"
    std::array<uint32_t, kFontSlotCount> fonts{};  // indexes into the import's font list
    std::array<int32_t, kFontSlotCount> themeFonts{-1, -1, -1, -1};  // ST_Theme positions
    bool operator==(const RunFontSet&) const = default;
};

// On/off properties of a run (CharAttrSet::flags).
inline constexpr uint32_t kRunBold = 0x1;
inline constexpr uint32_t kRunBoldCs = 0x2;
inline constexpr uint32_t kRunItalic = 0x4;
inline constexpr uint32_t kRunItalicCs = 0x8;
inline constexpr uint32_t kRunCaps = 0x10;
inline constexpr uint32_t kRunSmallCaps = 0x20;
inline constexpr uint32_t kRunStrike = 0x40;
inline constexpr uint32_t kRunDoubleStrike = 0x80;
inline constexpr uint32_t kRunNoProof = 0x1000;
inline constexpr uint32_t kRunVanish = 0x4000;
inline constexpr uint32_t kRunRtl = 0x10000;
inline constexpr uint32_t kRunCs = 0x20000;
inline constexpr uint32_t kRunSpecVanish = 0x40000;

// Underline positions (ST_Underline) the import relies on.
inline constexpr uint32_t kUnderlineNone = 11;
inline constexpr uint32_t kUnderlineSingle = 12;

// Language identifier when none is given.
inline constexpr uint32_t kLanguageNone = 0x0400;

// The formatting of a run.
struct CharAttrSet {
    uint32_t style = 0;  // 1-based StyleRecord index; 0 none
    RunFontSet fonts;
    uint32_t colour = kAutoColour;
    uint32_t themeColour = kThemeColourNone;
    int32_t themeShade = -1;
    int32_t themeTint = -1;
    int32_t spacing = 0;               // twips, -31680..31680
    uint32_t scale = 100;              // percent, 1..600
    int32_t position = 0;              // half-points
    uint32_t size = 20;                // half-points
    uint32_t csSize = 20;              // half-points
    uint32_t highlight = kAutoColour;  // COLORREF; kAutoColour none
    uint32_t underline = kUnderlineNone;
    Shading shading;
    uint32_t vertAlign = 0;  // 0 baseline, 1 subscript, 2 superscript
    std::array<uint32_t, 3> languages{kLanguageNone, kLanguageNone,
                                      kLanguageNone};  // val, eastAsia, bidi
    uint32_t flags = 0;                                // kRun... bits

    // Field-by-field copy; self-assignment does nothing.
    void Assign(const CharAttrSet& other) {
        if (this != &other) *this = other;
    }
    // Applies a property token list (import/props/token_list.h) in list order.
    // Option bit 0 (kApplyToggle) toggles the on/off properties of style
    // inheritance; bit 1 (kApplyKeepSize) takes a size of 24 only over 20.
    void ApplyTokens(std::span<const uint32_t> list, uint8_t options);

    static constexpr uint8_t kApplyToggle = 0x1;
    static constexpr uint8_t kApplyKeepSize = 0x2;

    bool operator==(const CharAttrSet&) const = default;
};

// The attributes of w:framePr.
struct FrameProps {
    uint32_t dropCap = 2;  // "drop" 0, "margin" 1, "none" 2
    int32_t lines = 1;
    uint32_t w = 0, h = 0, vSpace = 0, hSpace = 0;  // twips
    uint32_t wrap = 0;     // "around" 0, "auto" 1, "none" 2, "notBeside" 3, "through" 4, "tight" 5
    uint32_t hAnchor = 2;  // "margin" 0, "page" 1, "text" 2
    uint32_t vAnchor = 2;
    int32_t x = 0;
    int32_t xAlign = -1;  // "center" 0, "inside" 1, "left" 2, "outside" 3, "right" 4; -1 not given
    int32_t y = 0;
    int32_t yAlign = -1;  // "bottom" 0, "center" 1, "inline" 2, "inside" 3, "outside" 4, "top" 5
    uint32_t hRule = 0;   // "atLeast" 0, "auto" 1, "exact" 2
    uint8_t anchorLock = 0;
    bool operator==(const FrameProps&) const = default;
};

// Tab kinds (ST_TabJc positions) and leaders (ST_TabTlc positions).
inline constexpr int32_t kTabBar = 0;
inline constexpr int32_t kTabCenter = 1;
inline constexpr int32_t kTabClear = 2;
inline constexpr int32_t kTabDecimal = 3;
inline constexpr int32_t kTabEnd = 4;
inline constexpr int32_t kTabLeft = 5;
inline constexpr int32_t kTabNum = 6;
inline constexpr int32_t kTabRight = 7;
inline constexpr int32_t kTabStart = 8;
// Leader values: TabLeaderValue of common/measure.h.

struct TabStop {
    int32_t position = 0;  // twips, valid 1..32766
    int32_t kind = -1;     // kTab...; -1 unknown
    uint32_t leader = kLeaderNone;
    bool operator==(const TabStop&) const = default;
};

// True when 1 <= position <= 32766.
bool IsValidTabPosition(const TabStop& tab);

// On/off properties of a paragraph (ParaAttrSet::flags).
inline constexpr uint32_t kParaKeepNext = 0x1;
inline constexpr uint32_t kParaKeepLines = 0x2;
inline constexpr uint32_t kParaPageBreakBefore = 0x4;
inline constexpr uint32_t kParaWidowControl = 0x8;
inline constexpr uint32_t kParaSuppressLineNumbers = 0x10;
inline constexpr uint32_t kParaSuppressAutoHyphens = 0x20;
inline constexpr uint32_t kParaKinsoku = 0x40;
inline constexpr uint32_t kParaWordWrap = 0x80;
inline constexpr uint32_t kParaOverflowPunct = 0x100;
inline constexpr uint32_t kParaTopLinePunct = 0x200;
inline constexpr uint32_t kParaAutoSpaceDE = 0x400;
inline constexpr uint32_t kParaAutoSpaceDN = 0x800;
inline constexpr uint32_t kParaBidi = 0x1000;
inline constexpr uint32_t kParaAdjustRightInd = 0x2000;
inline constexpr uint32_t kParaSnapToGrid = 0x4000;
inline constexpr uint32_t kParaContextualSpacing = 0x8000;
inline constexpr uint32_t kParaMirrorIndents = 0x10000;
inline constexpr uint32_t kParaSuppressOverlap = 0x20000;
inline constexpr uint32_t kParaBeforeAutospacing = 0x40000;
inline constexpr uint32_t kParaAfterAutospacing = 0x80000;

// ParaAttrSet::frameFlags.
inline constexpr uint32_t kFrameInTableCell = 0x1;
inline constexpr uint32_t kFrameGiven = 0x2;

// Line rules (ST_LineSpacingRule positions).
inline constexpr uint32_t kLineAtLeast = 0;
inline constexpr uint32_t kLineAuto = 1;
inline constexpr uint32_t kLineExact = 2;

// Paragraph alignments (ST_Jc positions).
inline constexpr uint32_t kJcBoth = 0;
inline constexpr uint32_t kJcCenter = 1;
inline constexpr uint32_t kJcDistribute = 2;
inline constexpr uint32_t kJcEnd = 3;
inline constexpr uint32_t kJcHighKashida = 4;
inline constexpr uint32_t kJcLeft = 5;
inline constexpr uint32_t kJcLowKashida = 6;
inline constexpr uint32_t kJcMediumKashida = 7;
inline constexpr uint32_t kJcNumTab = 8;
inline constexpr uint32_t kJcRight = 9;
inline constexpr uint32_t kJcStart = 10;
inline constexpr uint32_t kJcThaiDistribute = 11;

// The plain values of a paragraph's formatting but its borders.
struct ParaAttrValues {
    uint32_t style = 0;  // 1-based StyleRecord index; 0 none
    FrameProps frame;
    uint32_t numId = 0;
    uint32_t ilvl = 0;
    Shading shading;
    uint32_t before = 0;  // twips
    int32_t beforeLines = 0;
    uint32_t after = 0;  // twips
    int32_t afterLines = 0;
    int32_t line = 240;
    uint32_t lineRule = kLineAuto;
    int32_t start = 0;  // left indent, twips
    int32_t end = 0;    // right indent, twips
    uint32_t hanging = 0;
    uint32_t firstLine = 0;
    int32_t startChars = 0;
    int32_t endChars = 0;
    int32_t hangingChars = 0;
    int32_t firstLineChars = 0;
    uint32_t jc = kJcLeft;
    int32_t textDirection = -1;
    uint32_t textAlignment = 1;     // "auto" 0, "baseline" 1, "bottom" 2, "center" 3, "top" 4
    uint32_t textboxTightWrap = 4;  // "allLines" 0 ... "none" 4
    uint32_t outlineLevel = 9;      // 0..9
    uint32_t divId = 0;
    uint32_t cnfStyle = 0;
    uint32_t flags = kParaWidowControl;
    uint32_t frameFlags = 0;

    bool operator==(const ParaAttrValues&) const = default;
};

// The formatting of a paragraph. Copied at every paragraph: the values and
// the borders are two block moves each small enough to stay vector moves.
struct ParaAttrSet : ParaAttrValues {
    BorderSet borders{kBorderNone};
    std::vector<TabStop> tabs;  // ascending by position, positions unique

    ParaAttrSet() = default;
    ParaAttrSet(const ParaAttrSet&) = default;
    ParaAttrSet(ParaAttrSet&&) = default;
    ParaAttrSet& operator=(const ParaAttrSet& other) {
        Assign(other);
        return *this;
    }
    ParaAttrSet& operator=(ParaAttrSet&&) = default;
    // Every field to its initial value; the tab list is emptied but keeps its
    // storage.
    void Reset();
    // Field-by-field copy including the tab list; self-assignment does nothing.
    // Most paragraphs have no tabs of their own: an empty list copies over an
    // empty one without touching it.
    void Assign(const ParaAttrSet& other) {
        if (this == &other) return;
        static_cast<ParaAttrValues&>(*this) = other;
        borders = other.borders;
        if (!(tabs.empty() && other.tabs.empty())) tabs = other.tabs;
    }
    // Inserts, replaces or clears a tab stop: an invalid position, a bar tab
    // or an unknown kind is ignored; a clear removes the stop at its position.
    void AddTab(const TabStop& tab);
    // Applies a property token list (import/props/token_list.h) in list order.
    void ApplyTokens(std::span<const uint32_t> list);

    bool operator==(const ParaAttrSet&) const = default;
};

// The sets are copied at every paragraph and run: block moves.
static_assert(std::is_trivially_copyable_v<CharAttrSet>);
static_assert(std::is_trivially_copyable_v<ParaAttrValues>);

}  // namespace mw

// The helpers and records built on these sets that the import object holds:
// value helpers of borders, shading and widths, property token lists and the
// host paragraph format.
#include "import/props/border_readers.h"  // IWYU pragma: export
#include "import/props/para_format.h"     // IWYU pragma: export
#include "import/props/token_list.h"      // IWYU pragma: export
