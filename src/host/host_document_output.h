// The last step of an import: the host document written from the import's
// main-story blocks, its object records, the document data and the finished
// section table into one global memory handle; and the operations that keep
// the main story's object records and document ranges in step with late
// edits of its text.
#pragma once

#include <cstdint>
#include <vector>

#include "common/shared_buffer.h"
#include "host/cdoc_data.h"
#include "host/sections.h"
#include "host/tblock.h"
#include "mwdocx/mwdocx.h"

namespace mw {

// What the writer reads of the import object. The import object implements
// it (or holds an implementation); the hooks of the object writer default to
// doing nothing.
class HostDocumentOwner : public SectionFinishHooks {
  public:
    // The host version word written into the buffer (1800).
    virtual uint16_t HostVersion() const = 0;
    virtual TBlockList& MainBlocks() = 0;
    // Object records of the main story (36-byte head each), ordered by anchor.
    virtual std::vector<SharedBuffer>& MainObjectRecords() = 0;
    virtual CDocData& DocData() = 0;
    // The sections in order.
    virtual HostSectionList Sections() = 0;
    // The settings' even-and-odd-headers flag.
    virtual bool EvenAndOddHeaders() const = 0;

    // Resolves the objects of the main story's blocks and renumbers their
    // character ranges; every placeholder it deletes goes through
    // AdjustForDeletedChar.
    virtual void ResolveMainStoryObjects() {}
    // Releases the shared drawing objects still waiting for placement.
    virtual void ReleasePendingDrawings() {}
    // The host window that measures headers and footers (null: none).
    virtual HWND HostWindow() const { return nullptr; }

    // Places the shapes of a header and footer pair (HeaderFooterLayout over
    // HostWindow, the document data and the host version).
    void LayOutHeaderFooterPair(HostSectionEntry& s, uint32_t header, uint32_t footer) override;
};

// Writes the whole host document into a new movable global memory handle
// (every byte written): resolves the main story's objects,
// finishes the sections, and writes the header, the blocks (the empty story
// when there are none), the object records, the document data and the
// section table. The main story's object records are emptied afterwards.
// When the blocks still lie back to back in `arena` (see
// WriteHostDocumentInArena) its memory becomes the handle's and the blocks
// give up their bytes. Fails with 3 when the handle cannot be allocated, 9
// when a count does not fit its field.
HGLOBAL WriteHostDocument(HostDocumentOwner& owner, SharedArena* arena = nullptr);

// Object records of the main story (36-byte head, payload of P bytes, the
// placement part the last L bytes of it with the anchor as u32 at 26).

// The record's anchor (1-based position), 0 when it has none or its placement
// part is not valid (44 <= L <= P, the record holding 36 + P bytes).
uint32_t ObjectRecordAnchor(const SharedBuffer& record);
// Sets the anchor. REQUIRES: ObjectRecordAnchor(record) != 0.
void SetObjectRecordAnchor(SharedBuffer& record, uint32_t anchor);

// One character was inserted at pos: anchors at or after it move by 1.
void ShiftObjectRecordsAt(std::vector<SharedBuffer>& records, uint32_t pos);
// The characters first..last were removed: records anchored in them go,
// later anchors move back by last - first + 1.
void RemoveObjectRecordsInRange(std::vector<SharedBuffer>& records, uint32_t first, uint32_t last);

// One character was inserted at (removed from) pos of the main story: the
// document ranges and the object records follow.
void AdjustForInsertedChar(CDocData& doc, std::vector<SharedBuffer>& records, uint32_t pos);
void AdjustForDeletedChar(CDocData& doc, std::vector<SharedBuffer>& records, uint32_t pos);
// Placeholders at the ascending positions of the main story were deleted:
// the document ranges follow, and so do the object records, a record
// anchored at a deleted placeholder keeping its object at the character
// that took the placeholder's place.
void AdjustForDeletedPlaceholders(CDocData& doc, std::vector<SharedBuffer>& records,
                                  const std::vector<uint32_t>& positions);

}  // namespace mw
