// Conversion of a paragraph's attribute set into the host's 109-byte
// paragraph format: alignment and flags, indents, spacing and line spacing,
// borders, shading colour, outline level and the 14 host tab slots
// (including the tabs the host does not compute itself: the tab at a
// hanging indent, default tab stops and a right tab at the right margin).
#pragma once

#include <cstdint>

#include "host/host_records.h"
#include "import/props/attr_sets.h"

namespace mw {

// What the conversion needs besides the attribute set.
struct ParaFormatContext {
    uint32_t textWidth = 0;             // W: width of the current text area, twips
    uint32_t defaultTabInterval = 720;  // d, twips
    // The prepared 14 default tab slots (56 bytes, HostParaFormat layout) for
    // left-to-right and right-to-left paragraphs; null gives empty slots.
    const uint8_t* defaultTabsLtr = nullptr;
    const uint8_t* defaultTabsRtl = nullptr;
    uint32_t shadingColour = 0x50000000u;  // the resolved colour of the paragraph's shading
    bool definitionMode = false;           // a style definition is being converted
    bool listLabelEmitted = false;         // a list label was emitted for the paragraph
    bool insideTocField = false;
    bool unequalColumns = false;  // the section has columns of unequal width
    bool tocParagraph = false;    // the paragraph's style is a TOC level or TOC title style
    bool headerFooter = false;    // the paragraph lies in a header or footer
    bool textBoxFilling = false;  // a text box is being filled
    // A TOC paragraph of the main story in a section of unequal columns and
    // more than one column: the right-margin tab needs no 20-twip match.
    bool tocColumnsWaiver = false;
    bool framedPageNumber = false;  // a framed page number is being read
    bool htmlAutoSpacing = true;    // auto-spacing suppresses the space before and after
    bool roundTrip = false;         // the document was written by this filter
    bool tabAtHangingIndent = true;
};

// What the conversion found that its caller needs.
struct ParaFormatResult {
    uint32_t usedTabSlots = 0;       // explicit or generated stops written (0..14)
    bool hasRightMarginTab = false;  // a kind-5 stop was written
};

// Writes the paragraph format of `attrs` into `format`. Bytes 20 to 43 (the
// list part, written by the numbering code) are left as they are; its list
// kind byte (offset 24) is read.
ParaFormatResult BuildHostParaFormat(const ParaAttrSet& attrs, const ParaFormatContext& context,
                                     HostParaFormat& format);

// Rewrites the tab part of a host style record from a paragraph format: its
// 14 three-byte slots (at hoststyle::kTabSlots) all kind 1 at 32767 and its 7
// leader bytes (at hoststyle::kLeaders) 0, then, when `usedTabSlots` is not 0,
// the 14 slots of `format` with their leaders packed (even slot low four bits,
// odd slot high).
// REQUIRES: styleRecord holds hoststyle::kHeadSize bytes.
void WriteStyleTabPart(const HostParaFormat& format, uint32_t usedTabSlots, uint8_t* styleRecord);

}  // namespace mw
