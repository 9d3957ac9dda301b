/*
 * Converts between a flat document image and its pieces, in one fixed order: header, consecutive
 * blocks, object records, a zero u32, document data, section table. Reading walks that order with
 * one bounds-checked cursor, since a part's start is known only once the part before it has been
 * stepped over. The result points into the caller's bytes, so those must outlive it. Writing first
 * adds up the exact size, then fills the bytes; the size sum and the writing code must change
 * together, because a leftover byte makes the write fail.
 */
#include "host/host_document.h"

#include <cstring>

#include "host/le_bytes.h"
#include "platform/global_memory.h"

namespace mw {

using namespace hostfmt;
using namespace hostdoc;

// Reads the decoded copy in record, not the source entry, so it shows bits that decoding has
// cleared, such as that of a malformed page border.
uint16_t DecodedSection::Parts() const {
    return Ld16(&record[HostSectionRecord::kParts]);
}
uint32_t DecodedSection::Flags() const {
    return Ld32(&record[HostSectionRecord::kFlags]);
}

namespace {

// The block carries no outer length here, so a temporary reader is attached to check and measure
// it. Only the position and size are kept, and the cursor then moves behind the block.
void TakeSlotBlock(ByteCursor& c, DecodedSection::Slot& slot) {
    HostBufferReader r;
    r.Attach(c.Pos(), c.Limit(), 0);
    slot.block = c.Pos();
    slot.blockBytes = r.BlockSize();
    c.Take(slot.blockBytes);
}

// Each object record is a fixed head followed by as many payload bytes as the head states. The
// slot's count is also added to total, which runs over all slots of the section.
void TakeSlotObjects(ByteCursor& c, DecodedSection::Slot& slot, uint32_t& total) {
    slot.objectCount = c.U16();
    slot.objects = c.Pos();
    for (uint32_t i = 0; i < slot.objectCount; ++i) {
        const uint8_t* h = c.Take(kObjectRecordHeadSize);
        c.Take(Ld32(h + kObjectPayloadAt));
    }
    total += slot.objectCount;
}

}  // namespace

// Decodes count entries into out and returns the position behind the last. An entry is a fixed
// record of length bytes followed by variable data up to entrySize. With length 100 and entrySize
// 120, the variable data is the 20 bytes from offset 100 and the next entry starts at 120.
const uint8_t* DecodeSectionTable(std::vector<DecodedSection>& out, const uint8_t* p,
                                  const uint8_t* limit, uint32_t count) {
    out.clear();
    using R = HostSectionRecord;
    for (uint32_t i = 0; i < count; ++i) {
        ByteCursor whole(p, limit, kErrInvalidInput);
        const uint8_t* head = whole.Take(8);
        const uint32_t entrySize = Ld32(head + R::kEntrySize);
        const uint32_t length = Ld32(head + R::kLength);
        // Keeps the start of the variable data from lying behind its end when the cursor below is
        // made.
        if (entrySize < 8 || length < 8 || length > entrySize) ThrowError(kErrInvalidInput);
        const uint8_t* entry = p;
        // A fresh cursor is needed because whole has already moved past the first 8 bytes, while
        // entrySize counts from the entry's start.
        ByteCursor(p, limit, kErrInvalidInput).Take(entrySize);
        ByteCursor c(entry + length, entry + entrySize, kErrInvalidInput);
        DecodedSection d;
        St32(&d.record[R::kEntrySize], R::kSize);
        St32(&d.record[R::kLength], R::kSize);
        // Presets for fields that a shorter record does not reach. They must be stored before the
        // copy below, which overwrites those the entry does contain.
        for (uint32_t at : {R::kHeaderDistance, R::kHeaderDistance + 2, R::kFooterDistance,
                            R::kFooterDistance + 2, R::kLeft, R::kTop, R::kRight, R::kBottom})
            St16(&d.record[at], 0xFFFF);
        // A record longer than R::kSize is cut here; its extra bytes are skipped because c starts
        // at entry + length.
        std::memcpy(d.record.data(), entry, std::min<uint32_t>(length, R::kSize));
        for (int s = 0; s < 4; ++s) d.slots[s].source = Ld16(&d.record[R::kSources + 2 * s]);
        const uint16_t f = d.Parts();
        const uint16_t blockFlags[4] = {R::kDefaultHeader, R::kFirstHeader, R::kDefaultFooter,
                                        R::kFirstFooter};
        const uint16_t objectFlags[4] = {R::kDefaultHeaderObjects, R::kFirstHeaderObjects,
                                         R::kDefaultFooterObjects, R::kFirstFooterObjects};
        // The data has no tags, so its order is the only guide: the blocks of all four slots come
        // first, then their object lists.
        for (int s = 0; s < 4; ++s)
            if (f & blockFlags[s]) TakeSlotBlock(c, d.slots[s]);
        for (int s = 0; s < 4; ++s)
            if (f & objectFlags[s]) TakeSlotObjects(c, d.slots[s], d.totalObjects);
        // An entry too short for the column block is not an error: it is taken as one column with
        // the equal-columns flag set.
        if (c.Left() < R::kColumnBlockSize) {
            St16(d.columns.data(), 1);
            St32(&d.record[R::kFlags], d.Flags() | R::kEqualColumns);
        } else {
            std::memcpy(d.columns.data(), c.Take(R::kColumnBlockSize), R::kColumnBlockSize);
            const uint32_t columns = Ld16(d.columns.data());
            // Spacings lie between columns, so there is one fewer than widths: 3 columns have 3
            // widths and 2 spacings, a single column has no spacings.
            if ((f & R::kColumnWidths) && columns) d.columnWidths = c.TakeArray(columns, 4);
            if ((f & R::kColumnSpacings) && columns >= 2)
                d.columnSpacings = c.TakeArray(columns - 1, 4);
            bool rest = true;
            if (f & R::kPageBorder) {
                // The border starts with its own u16 length, read only when a minimal border still
                // fits. A bad length does not fail the section: the flag is cleared in the record
                // and the even-page parts are skipped, since their start can no longer be found.
                const uint32_t len = c.Left() >= R::kPageBorderSize ? Ld16(c.Pos()) : 0;
                if (len >= R::kPageBorderSize && len <= c.Left()) {
                    d.pageBorder = c.Take(len);
                } else {
                    St16(&d.record[R::kParts], uint16_t(f & ~R::kPageBorder));
                    rest = false;
                }
            }
            if (rest) {
                // A source of 0 means the slot's own block follows; with another value no block is
                // stored here.
                if (f & R::kEvenHeader) {
                    d.slots[4].source = c.U16();
                    if (d.slots[4].source == 0) TakeSlotBlock(c, d.slots[4]);
                }
                if (f & R::kEvenFooter) {
                    d.slots[5].source = c.U16();
                    if (d.slots[5].source == 0) TakeSlotBlock(c, d.slots[5]);
                }
                if (f & R::kEvenHeaderObjects) TakeSlotObjects(c, d.slots[4], d.totalObjects);
                if (f & R::kEvenFooterObjects) TakeSlotObjects(c, d.slots[5], d.totalObjects);
            }
        }
        out.push_back(d);
        // Steps by the stated entry size, so variable data left unread is skipped.
        p = entry + entrySize;
    }
    return p;
}

void HostBufferHeader::EncodeTo(uint8_t* p) const {
    St16(p + kVersionAt, version);
    St16(p + kBlockCountAt, blockCount);
    St32(p + kFirstBlockAt, firstBlockOffset);
    St16(p + kObjectCountAt, objectCount);
    St32(p + kObjectAreaAt, objectAreaOffset);
}

// Returns false, with out untouched, for a null pointer or too few bytes. The values themselves
// are not judged here; ParseHostDocument does that.
bool HostBufferHeader::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostBufferHeader* out) {
    if (!p || limit < p || size_t(limit - p) < kSize) return false;
    out->version = Ld16(p + kVersionAt);
    out->blockCount = Ld16(p + kBlockCountAt);
    out->firstBlockOffset = Ld32(p + kFirstBlockAt);
    out->objectCount = Ld16(p + kObjectCountAt);
    out->objectAreaOffset = Ld32(p + kObjectAreaAt);
    return true;
}

HostDocumentView ParseHostDocument(const uint8_t* data, uint64_t size) {
    if (!data || size < HostBufferHeader::kSize + 1) ThrowError(kErrInvalidInput);
    HostDocumentView v;
    const uint8_t* limit = data + size;
    HostBufferHeader& h = v.header;
    if (!HostBufferHeader::DecodeFrom(data, limit, &h)) ThrowError(kErrInvalidInput);
    v.version = h.version;
    v.blockCount = h.blockCount;
    const uint32_t first = h.firstBlockOffset;
    // The first block may start behind the header's end, but not inside it. This test precedes the
    // version test, so a zero block count is reported as invalid input whatever the version.
    if (v.blockCount == 0 || first < HostBufferHeader::kSize) ThrowError(kErrInvalidInput);
    if (v.version != HostBufferHeader::kVersion) ThrowError(kErrUnsupportedVersion);
    if (first > size) ThrowError(kErrInvalidInput);
    v.firstBlock = data + first;
    v.blocksEnd = HostBufferProbe(v.firstBlock, limit, v.blockCount);
    ByteCursor c(v.blocksEnd, limit, kErrInvalidInput);
    v.objectCount = h.objectCount;
    if (v.objectCount) {
        // The stored offset must match the end found by walking the blocks: with the first block
        // at 100 and 400 bytes of blocks, only 500 passes. Without objects the offset is not
        // looked at.
        if (h.objectAreaOffset != uint64_t(v.blocksEnd - data)) ThrowError(kErrInvalidInput);
        v.objectArea = c.Pos();
        for (uint32_t i = 0; i < v.objectCount; ++i) {
            const uint8_t* h = c.Take(kObjectRecordHeadSize);
            c.Take(Ld32(h + kObjectPayloadAt));
        }
    }
    c.U32();  // the u32 0 before the document data
    v.docDataSize = c.U32();
    if (v.docDataSize) {
        v.docData = c.Take(v.docDataSize);
        if (!ValidateDocDataBlock(v.docData, v.docDataSize, &v.docDataView))
            ThrowError(kErrInvalidInput);
    }
    const uint32_t sections = c.U16();
    DecodeSectionTable(v.sections, c.Pos(), limit, sections);
    return v;
}

// The 4 and 2 are the zero u32 and the section count. Absent document data still takes 4 bytes,
// its size word of 0, so blocks of 100 bytes alone give the header size plus 110.
uint64_t HostDocumentSize(const HostDocumentParts& parts) {
    uint64_t n = HostBufferHeader::kSize + 4 + 2;
    if (parts.blocks)
        for (const auto& b : *parts.blocks) n += b->Size();
    if (parts.objectRecords)
        for (const auto& r : *parts.objectRecords) n += r.Size();
    n += parts.docData ? parts.docData->TotalBytes() : 4;
    if (parts.sections)
        for (const auto& s : *parts.sections) n += s.Size();
    return n;
}

namespace {

// The header the parts make; throws 9 when a count does not fit.
HostBufferHeader MakeHeader(const HostDocumentParts& parts) {
    const size_t blocks = parts.blocks ? parts.blocks->size() : 0;
    const size_t objects = parts.objectRecords ? parts.objectRecords->size() : 0;
    HostBufferHeader h;
    h.version = parts.version;
    h.blockCount = CheckedU16(blocks);
    h.objectCount = CheckedU16(objects);
    uint64_t blockBytes = 0;
    for (size_t i = 0; i < blocks; ++i) blockBytes += (*parts.blocks)[i]->Size();
    // The object area offset is a 32-bit field. Without objects it is stored as 0, so the limit
    // does not apply.
    if (objects && HostBufferHeader::kSize + blockBytes > 0xFFFFFFFFull) ThrowError(kErrGeneral);
    h.objectAreaOffset = objects ? uint32_t(HostBufferHeader::kSize + blockBytes) : 0;
    return h;
}

// Writes what follows the blocks: the object records, the document data and
// the section table.
void WriteAfterBlocks(const HostDocumentParts& parts, ByteWriter& w) {
    const size_t objects = parts.objectRecords ? parts.objectRecords->size() : 0;
    const size_t sections = parts.sections ? parts.sections->size() : 0;
    for (size_t i = 0; i < objects; ++i) {
        const SharedBuffer& r = (*parts.objectRecords)[i];
        w.Bytes(r.Data(), size_t(r.Size()));
    }
    w.U32(0);
    if (parts.docData)
        parts.docData->Serialize(w.Take(parts.docData->TotalBytes()));
    else
        w.U32(0);
    w.U16(CheckedU16(sections));
    for (size_t i = 0; i < sections; ++i) {
        const SharedBuffer& s = (*parts.sections)[i];
        w.Bytes(s.Data(), size_t(s.Size()));
    }
    // The writer must have been given exactly the bytes that remain; this catches a size sum that
    // disagrees with what was written.
    if (w.Left() != 0) ThrowError(kErrGeneral);
}

}  // namespace

// out must have room for HostDocumentSize(parts) bytes. Returns the position behind the last byte
// written.
uint8_t* WriteHostDocument(const HostDocumentParts& parts, uint8_t* out) {
    const uint64_t total = HostDocumentSize(parts);
    ByteWriter w(out, out + total);
    MakeHeader(parts).EncodeTo(w.Take(HostBufferHeader::kSize));
    if (parts.blocks)
        for (const auto& b : *parts.blocks) w.Bytes(b->bytes.Data(), size_t(b->Size()));
    WriteAfterBlocks(parts, w);
    return w.Pos();
}

// Builds the document around blocks that already lie in the arena, without copying them. Requires
// parts.blocks. A null return means the layout does not fit and nothing was changed, so the caller
// can still write the parts another way; later failures throw.
HGLOBAL WriteHostDocumentInArena(const HostDocumentParts& parts, SharedArena& arena) {
    const TBlockList& blocks = *parts.blocks;
    const uint8_t* at = arena.Data();
    if (at == nullptr || blocks.empty() || arena.Slices() != blocks.size()) return nullptr;
    at += HostBufferHeader::kSize;
    // Each block must start exactly where the one before ended, the first right behind the header
    // space. Sharing is refused because the bytes are about to be handed over.
    for (const auto& b : blocks) {
        const SharedBuffer& bytes = b->bytes;
        if (bytes.Data() != at || !bytes.IsUnique() || bytes.Flags() != 0) return nullptr;
        at += bytes.Size();
    }
    const uint64_t blocksEnd = uint64_t(at - arena.Data());
    // Size and header are computed while the blocks still hold their bytes; once cleared, they
    // could no longer supply their sizes.
    const uint64_t total = HostDocumentSize(parts);
    const HostBufferHeader header = MakeHeader(parts);
    // The blocks let go of their slices, which stay where they are; the
    // rest of the document is written behind them.
    for (auto& b : blocks) b->bytes.Clear();
    uint64_t reserved = 0;
    // From here p belongs to this function until the handle adopts it. Every failure path must
    // free it with the reserved size, not with total.
    uint8_t* p = arena.HandOver(total, &reserved);
    if (p == nullptr) ThrowError(kErrOutOfMemory);
    HGLOBAL h = nullptr;
    try {
        header.EncodeTo(p);
        ByteWriter w(p + blocksEnd, p + total);
        WriteAfterBlocks(parts, w);
        h = platform::AdoptGlobalBytes(p, size_t(total), size_t(reserved));
    } catch (...) {
        platform::FreeGlobalBytes(p, size_t(reserved));
        throw;
    }
    if (h == nullptr) {
        platform::FreeGlobalBytes(p, size_t(reserved));
        ThrowError(kErrOutOfMemory);
    }
    return h;
}

// Returns an unlocked movable handle that the caller owns. On failure the memory is unlocked and
// freed before the exception leaves.
HGLOBAL WriteHostDocumentHandle(const HostDocumentParts& parts) {
    const uint64_t size = HostDocumentSize(parts);
    // WriteHostDocument writes every byte (it fails when one is left), so
    // the handle is not zero-filled first.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size_t(size));
    if (!h) ThrowError(kErrOutOfMemory);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        ThrowError(kErrOutOfMemory);
    }
    try {
        WriteHostDocument(parts, p);
    } catch (...) {
        GlobalUnlock(h);
        GlobalFree(h);
        throw;
    }
    GlobalUnlock(h);
    return h;
}

}  // namespace mw
