// The host side of one imported section: its HostSectionRecord, column and
// page-border blocks, and the six header and footer slots with their blocks,
// object records and shapes; the slot operations, the encoding of a section
// entry of the host document's section table, and the finalisation of all
// sections before output (FinishSections).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/shared_buffer.h"
#include "host/host_document.h"
#include "host/cfi_shape.h"
#include "host/tblock.h"

namespace mw {

// HeaderFooterSlot numbers.
enum HeaderFooterSlot : uint32_t {
    kSlotEvenHeader = 0,
    kSlotDefaultHeader = 1,
    kSlotEvenFooter = 2,
    kSlotDefaultFooter = 3,
    kSlotFirstHeader = 4,
    kSlotFirstFooter = 5,
};
constexpr uint32_t kHostSlotCount = 6;
// Section numbers are 16 bits wide: a document has at most this many.
constexpr uint32_t kMaxHostSections = 0xFFFF;
// The slot's block flag in F (also its layout bit and its bit in the
// accumulated and filled flags), its object-record flag in F and its
// continuation flag in G.
constexpr std::array<uint16_t, kHostSlotCount> kSlotBlockFlag = {0x80, 0x1, 0x8000, 0x4, 0x2, 0x8};
constexpr std::array<uint16_t, kHostSlotCount> kSlotObjectFlag = {0x10,  0x100, 0x20,
                                                                  0x400, 0x200, 0x800};
constexpr std::array<uint32_t, kHostSlotCount> kSlotContinuationFlag = {0x100000, 0x10000, 0x200000,
                                                                        0x40000,  0x20000, 0x80000};
// Continuation flags every first section carries.
constexpr uint32_t kAllContinuationFlags = 0x3F0000;
// Layout bits of all six slots.
constexpr uint16_t kAllLayoutBits = 0x808F;

// The decoded 50-byte HostSectionRecord (its entry size and length fields
// are written by the encoder).
struct HostSectionFields {
    uint16_t parts = 0;  // F
    uint16_t headerDistance = 0;
    uint16_t footerDistance = 0;
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    uint16_t leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
    uint32_t flags = 0;  // G
    // Sources (1-based section numbers, 0 none) of the default header, the
    // first-page header, the default footer and the first-page footer.
    uint16_t defaultHeaderSource = 0, firstHeaderSource = 0, defaultFooterSource = 0,
             firstFooterSource = 0;

    // Writes the record with the given entry size. REQUIRES: 50 bytes at p.
    void EncodeTo(uint8_t* p, uint32_t entrySize) const;
};

// One header or footer slot.
struct HeaderFooterSlotState {
    std::u16string partName;  // relationship id of the slot's part
    TBlockList blocks;        // only the first is written
    std::vector<SharedBuffer> objectRecords;
    uint32_t objectBytes = 0;  // the records' bytes plus the u16 count
    ShapeList shapes;
};

class HostSectionEntry {
  public:
    HostSectionFields record;
    // The 28-byte column block; its u16 at 0 is the column count.
    std::array<uint8_t, HostSectionRecord::kColumnBlockSize> columns{};
    // Column widths (F 0x1000) and spacings (F 0x2000), twips.
    std::vector<uint32_t> columnWidths;
    std::vector<uint32_t> columnSpacings;
    // The 44-byte page-border block (F 0x4000).
    std::array<uint8_t, HostSectionRecord::kPageBorderSize> pageBorder{};
    bool titlePage = false;
    uint32_t evenHeaderSource = 0;
    uint32_t evenFooterSource = 0;
    std::array<HeaderFooterSlotState, kHostSlotCount> slots;
    uint16_t layoutWord = 0;   // slots whose shapes need layout
    uint16_t accumulated = 0;  // slots the section shows, own or carried
    uint16_t filled = 0;       // slots that received the empty block

    // Appends a non-empty object record to the slot; returns its 1-based index
    // in the slot's list (0 for an empty record, which is not added). F gets
    // the slot's object-record flag; needsLayout sets the slot's layout bit.
    // REQUIRES: slot < 6.
    uint32_t AddSlotObjectRecord(const SharedBuffer& record, uint32_t slot, bool needsLayout);
    // Releases the slot's blocks, object records and shapes, zeroes its byte
    // total and clears its layout bit.
    void ClearSlot(uint32_t slot);
    // Copies the slot's block list, object records, byte total, shapes and
    // layout bit from source.
    void CopySlot(const HostSectionEntry& source, uint32_t slot);
    // Copies all six slots with their part names, the layout word and byte totals.
    void AssignHeaderFooterLists(const HostSectionEntry& source);
    // Replaces this section's first-page header (footer) by the source's
    // (nothing when source is this section).
    void TakeFirstPageHeader(const HostSectionEntry& source);
    void TakeFirstPageFooter(const HostSectionEntry& source);

    // Bytes of the section entry as EncodeEntry writes it.
    uint64_t EntrySize() const;
    // Writes the section entry. Fails with 9 when a count or source does not
    // fit its field. REQUIRES: EntrySize() bytes at out. Returns the end.
    uint8_t* EncodeEntry(uint8_t* out) const;

  private:
    void TakeFirstPageSlot(const HostSectionEntry& source, uint32_t slot);
};

// The ordered sections as FinishSections sees them; the caller's section
// records own the entries.
using HostSectionList = std::vector<HostSectionEntry*>;

// What FinishSections asks of the import while it completes the sections.
class SectionFinishHooks {
  public:
    virtual ~SectionFinishHooks() = default;
    // Resolves the objects of a slot's first block (in the mode that leaves the
    // main story's document ranges and object records alone).
    virtual void ResolveSlotObjects(HostSectionEntry&, uint32_t /*slot*/) {}
    // Places the shapes of a header and a footer slot.
    virtual void LayOutHeaderFooterPair(HostSectionEntry&, uint32_t /*header*/,
                                        uint32_t /*footer*/) {}
};

// Completes every section entry: first-page slots move to the section that
// shows a first page, headers and footers carry from section to section,
// missing slots receive one shared empty block, the continuation flags and
// sources are set. evenAndOdd is the document's even-and-odd-headers setting.
// Returns the total size of all section entries.
uint64_t FinishSections(const HostSectionList& sections, bool evenAndOdd,
                        SectionFinishHooks& hooks);

// Encodes every section entry into its own buffer, in order.
std::vector<SharedBuffer> EncodeSectionTable(const HostSectionList& sections);

}  // namespace mw
