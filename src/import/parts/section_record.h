// One imported section as the story passes read and write it: its number,
// the part names and story blocks of its six header and footer slots, and the
// slot fields of its host section record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sections.h"
#include "import/props/attr_sets.h"

namespace mw {

struct TBlock;

// Slots: 0 even-page header, 1 default header, 2 even-page footer, 3 default
// footer, 4 first-page header, 5 first-page footer.
constexpr uint32_t kHeaderFooterSlotCount = 6;
// The slot's bit in the slot words of the host section record.
constexpr std::array<uint16_t, kHeaderFooterSlotCount> kSlotBits = {0x80, 0x1, 0x8000,
                                                                    0x4,  0x2, 0x8};
// The slot's link flag: its story is that of the previous section.
constexpr std::array<uint32_t, kHeaderFooterSlotCount> kSlotLinkFlags = {
    0x100000, 0x10000, 0x200000, 0x40000, 0x20000, 0x80000};

// Most columns a section has.
constexpr uint32_t kMaxSectionColumns = 45;
// Number of names in the sorted number-format table; 13 is "decimal".
constexpr uint32_t kNumberFormatCount = 63;
constexpr uint32_t kNumberFormatDecimal = 13;

struct SectionRecord {
    // Flag word.
    static constexpr uint32_t kTitlePage = 0x1;
    static constexpr uint32_t kEqualColumns = 0x2;
    static constexpr uint32_t kColumnSeparator = 0x4;
    static constexpr uint32_t kPageNumberStartGiven = 0x8;
    // Text of the main story lies in the section (set by the structure pass).
    static constexpr uint32_t kHasText = 0x10;
    // Section types: positions in ("continuous", "evenPage", "nextColumn",
    // "nextPage", "oddPage").
    static constexpr uint32_t kTypeNextPage = 3;
    static constexpr uint32_t kOrientationPortrait = 1;

    uint32_t number = 0;  // 1-based
    uint32_t type = kTypeNextPage;
    uint32_t pageHeight = 15840;  // twips
    uint32_t pageWidth = 12240;
    int32_t left = 1440, top = 1440, right = 1440, bottom = 1440;
    uint32_t orientation = kOrientationPortrait;  // "landscape" 0, "portrait" 1
    uint32_t columnCount = 1;                     // 0 while w:col children are being collected
    std::array<uint32_t, kMaxSectionColumns> columnWidths{};
    // The first entry doubles as the spacing of equal-width columns.
    std::array<uint32_t, kMaxSectionColumns> columnSpacings{720};
    uint32_t headerDistance = 720;
    uint32_t footerDistance = 720;
    uint32_t pageNumberFormat = kNumberFormatDecimal;
    uint32_t pageNumberStart = 1;
    // Element number of the paragraph (or w:sectPr) that carries the section.
    uint32_t elementCounter = 0;
    BorderSet pageBorders{kBorderNone};
    uint32_t borderDisplay = 0;     // "allPages" 0, "firstPage" 1, "notFirstPage" 2
    uint32_t borderOffsetFrom = 1;  // "page" 0, "text" 1
    uint32_t borderZOrder = 1;      // "back" 0, "front" 1
    uint32_t flags = kEqualColumns;
    // The host's section block as Normalise fills it: the record fields, the
    // column block, unequal column widths and spacings, the page-border block
    // and the block's total length.
    HostSectionFields host;
    std::array<uint8_t, HostSectionRecord::kColumnBlockSize> hostColumns{};
    std::vector<uint32_t> hostColumnWidths;
    std::vector<uint32_t> hostColumnSpacings;
    std::array<uint8_t, HostSectionRecord::kPageBorderSize> hostPageBorder{};
    uint32_t hostLength = 0;
    uint32_t startPosition = 0;
    uint32_t endPosition = 0;
    // Part names of the slots, in slot order.
    std::array<std::u16string, kHeaderFooterSlotCount> slotParts;
    std::array<std::vector<std::shared_ptr<TBlock>>, kHeaderFooterSlotCount> slotBlocks;
    uint16_t slotsInUse = 0;
    // Fields of the host section record: the slots whose story this section
    // holds itself (offset 8), the link flags (38) and the numbers of the
    // sections whose default header, first-page header, default footer and
    // first-page footer are used (42, 44, 46, 48).
    uint16_t ownSlots = 0;
    uint32_t linkFlags = 0;
    uint16_t defaultHeaderSource = 0;
    uint16_t firstHeaderSource = 0;
    uint16_t defaultFooterSource = 0;
    uint16_t firstFooterSource = 0;
    // Numbers of the sections whose even-page header and footer are used.
    uint32_t evenHeaderSource = 0;
    uint32_t evenFooterSource = 0;

    // Normalises the geometry (negative margins, margins that fill the page,
    // header and footer distances of half the page or more, no columns) and
    // fills the host block; pageBorderWord holds the document's page-border
    // flags (0x2 surrounds the header, 0x4 the footer).
    void Normalise(uint32_t pageBorderWord);
    // Stores a number-format index; "bullet", "none" and indexes outside the
    // table give "decimal".
    void SetPageNumberFormat(int32_t index);

    // The section-number field of a slot (null for the even-page slots, whose
    // sources are the two u32 fields).
    uint32_t SourceOf(uint32_t slot) const;
    void SetSourceOf(uint32_t slot, uint32_t section);
};

inline uint32_t SectionRecord::SourceOf(uint32_t slot) const {
    switch (slot) {
        case 0:
            return evenHeaderSource;
        case 1:
            return defaultHeaderSource;
        case 2:
            return evenFooterSource;
        case 3:
            return defaultFooterSource;
        case 4:
            return firstHeaderSource;
        case 5:
            return firstFooterSource;
        default:
            return 0;
    }
}

inline void SectionRecord::SetSourceOf(uint32_t slot, uint32_t section) {
    switch (slot) {
        case 0:
            evenHeaderSource = section;
            break;
        case 1:
            defaultHeaderSource = static_cast<uint16_t>(section);
            break;
        case 2:
            evenFooterSource = section;
            break;
        case 3:
            defaultFooterSource = static_cast<uint16_t>(section);
            break;
        case 4:
            firstHeaderSource = static_cast<uint16_t>(section);
            break;
        case 5:
            firstFooterSource = static_cast<uint16_t>(section);
            break;
        default:
            break;
    }
}

}  // namespace mw
