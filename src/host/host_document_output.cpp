/*
 * Writes the finished import into one global memory handle and keeps object record anchors in step
 * with edits of the main story's text. WriteHostDocument has the owner resolve its objects,
 * finishes and encodes the sections, then gives the writer pointers to the pieces. The edit
 * helpers reach the anchor through one offset calculation, where 0 means a record without a usable
 * anchor.
 */
#include "host/host_document_output.h"

#include <algorithm>

#include "host/header_footer_layout.h"
#include "host/host_document.h"
#include "host/le_bytes.h"

namespace mw {

using namespace hostfmt;

namespace {

constexpr uint32_t kPlacementMinSize = 44;
constexpr uint32_t kPlacementAnchorAt = 26;
static_assert(kPlacementAnchorAt + 4 <= kPlacementMinSize);

// Offset of the anchor field within the record, 0 when the placement part is
// not valid.
uint64_t AnchorOffset(const SharedBuffer& r) {
    if (r.Size() < hostdoc::kObjectRecordHeadSize) return 0;
    const uint8_t* p = r.Data();
    const uint32_t l = Ld32(p);
    const uint32_t payload = Ld32(p + hostdoc::kObjectPayloadAt);
    if (l < kPlacementMinSize || l > payload) return 0;
    if (uint64_t(hostdoc::kObjectRecordHeadSize) + payload > r.Size()) return 0;
    // The placement part is the tail of the payload. With a payload of 100 and a placement length
    // of 44 it starts at 36 + 100 - 44 = 92, so the anchor is at 118. A valid offset is never 0.
    return hostdoc::kObjectRecordHeadSize + uint64_t(payload) - l + kPlacementAnchorAt;
}

}  // namespace

uint32_t ObjectRecordAnchor(const SharedBuffer& r) {
    const uint64_t at = AnchorOffset(r);
    return at ? Ld32(r.Data() + at) : 0;
}

void SetObjectRecordAnchor(SharedBuffer& r, uint32_t anchor) {
    const uint64_t at = AnchorOffset(r);
    if (!at) return;
    // Records share storage when copied: this one gets its own bytes first.
    uint8_t* p = r.IsUnique() ? r.Data() : r.Resize(r.Size());
    St32(p + at, anchor);
}

void ShiftObjectRecordsAt(std::vector<SharedBuffer>& records, uint32_t pos) {
    // The list is ordered by anchor: nothing moves when the last anchored
    // record lies before the position.
    uint32_t lastAnchor = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if ((lastAnchor = ObjectRecordAnchor(*it)) != 0) break;
    if (lastAnchor < pos) return;
    bool moving = false;
    for (auto& r : records) {
        const uint32_t a = ObjectRecordAnchor(r);
        if (!a) continue;
        // The first record at or after pos switches moving on, and later anchored ones follow
        // without a comparison: with pos 7, anchors 3, 7, 9 become 3, 8, 10.
        if (!moving && a < pos) continue;
        moving = true;
        SetObjectRecordAnchor(r, a + 1);
    }
}

void RemoveObjectRecordsInRange(std::vector<SharedBuffer>& records, uint32_t first, uint32_t last) {
    if (last < first) return;
    const uint32_t count = last - first + 1;
    // The index stays after an erase, because the next record slides into its place. Removing 5 to
    // 7 turns anchors 4, 6, 9 into 4, 6.
    for (size_t i = 0; i < records.size();) {
        const uint32_t a = ObjectRecordAnchor(records[i]);
        if (a && a >= first) {
            if (a <= last) {
                records.erase(records.begin() + ptrdiff_t(i));
                continue;
            }
            SetObjectRecordAnchor(records[i], a - count);
        }
        ++i;
    }
}

void AdjustForInsertedChar(CDocData& doc, std::vector<SharedBuffer>& records, uint32_t pos) {
    doc.ShiftRangesAt(pos);
    ShiftObjectRecordsAt(records, pos);
}

void AdjustForDeletedChar(CDocData& doc, std::vector<SharedBuffer>& records, uint32_t pos) {
    doc.DeleteCharAt(pos);
    RemoveObjectRecordsInRange(records, pos, pos);
}

void AdjustForDeletedPlaceholders(CDocData& doc, std::vector<SharedBuffer>& records,
                                  const std::vector<uint32_t>& positions) {
    if (positions.empty()) return;
    doc.DeleteChars(positions);
    for (SharedBuffer& r : records) {
        const uint32_t a = ObjectRecordAnchor(r);
        // Counts the deleted positions strictly below the anchor. With 3 and 8 deleted, anchor 8
        // becomes 7 and anchor 10 becomes 8; the floor of 1 avoids 0, which would mean no anchor.
        const uint32_t before =
            uint32_t(std::lower_bound(positions.begin(), positions.end(), a) - positions.begin());
        if (a && before) SetObjectRecordAnchor(r, std::max<uint32_t>(a - before, 1));
    }
}

void HostDocumentOwner::LayOutHeaderFooterPair(HostSectionEntry& s, uint32_t header,
                                               uint32_t footer) {
    HeaderFooterLayout layout(HostWindow(), DocData(), HostVersion());
    layout.LayOutHeaderFooterPair(s, header, footer);
}

HGLOBAL WriteHostDocument(HostDocumentOwner& owner, SharedArena* arena) {
    TBlockList& blocks = owner.MainBlocks();
    // Has to come first: it can delete placeholders, and the blocks, document ranges and records
    // used below must already be final.
    owner.ResolveMainStoryObjects();
    HostSectionList sections = owner.Sections();
    FinishSections(sections, owner.EvenAndOddHeaders(), owner);
    owner.ReleasePendingDrawings();
    const std::vector<SharedBuffer> entries = EncodeSectionTable(sections);

    // The buffer holds at least one block: an empty story stands for none.
    TBlockList emptyStory;
    const TBlockList* written = &blocks;
    if (blocks.empty()) {
        emptyStory.push_back(MakeEmptyTBlock());
        written = &emptyStory;
    }
    std::vector<SharedBuffer>& objects = owner.MainObjectRecords();
    HostDocumentParts parts;
    parts.version = owner.HostVersion();
    parts.blocks = written;
    parts.objectRecords = &objects;
    parts.docData = &owner.DocData();
    parts.sections = &entries;
    // The arena is tried only for the owner's own blocks. A null result has changed nothing, so
    // the same parts can go to the ordinary writer.
    HGLOBAL h = arena != nullptr && written == &blocks ? WriteHostDocumentInArena(parts, *arena)
                                                        : nullptr;
    if (h == nullptr) h = WriteHostDocumentHandle(parts);
    objects.clear();
    return h;
}

}  // namespace mw
