/*
 * Completes the header and footer slots of imported sections and serialises each section as a
 * fixed record followed by optional parts. FinishSections walks the sections once in order,
 * moving, carrying or filling slots, and the flags it leaves in record.parts decide what EntrySize
 * counts and EncodeEntry writes, so it has to run before EncodeSectionTable. EntrySize and
 * EncodeEntry mirror each other branch by branch: a change in one needs the same change in the
 * other. A slot uses the same bit in layoutWord, accumulated and filled as its block flag in
 * record.parts.
 */
#include "host/sections.h"

#include <cstring>

#include "host/le_bytes.h"

namespace mw {

using namespace hostfmt;
using R = HostSectionRecord;

namespace {

// The slots whose blocks and object lists follow the record, in entry order.
constexpr uint32_t kLeadingSlots[4] = {kSlotDefaultHeader, kSlotFirstHeader, kSlotDefaultFooter,
                                       kSlotFirstFooter};

// Built on first use and kept until the program ends, so SlotBlock can hand out a reference to it.
const TBlock& EmptyBlock() {
    static const std::shared_ptr<TBlock> empty = MakeEmptyTBlock();
    return *empty;
}

// The block written for a slot: its first block, the empty block when it has
// none (a flagged slot always writes a block the reader can step over).
const TBlock& SlotBlock(const HeaderFooterSlotState& s) {
    // A null first block or one of size 0 counts as none; later blocks in the list are not looked
    // at.
    if (!s.blocks.empty() && s.blocks.front() && s.blocks.front()->Size() != 0)
        return *s.blocks.front();
    return EmptyBlock();
}

// Starts at 2 for the u16 count, so a flagged slot without records still takes 2 bytes.
uint64_t ObjectListSize(const HeaderFooterSlotState& s) {
    uint64_t n = 2;
    for (const auto& r : s.objectRecords) n += r.Size();
    return n;
}

void WriteObjectList(ByteWriter& w, const HeaderFooterSlotState& s) {
    w.U16(CheckedU16(s.objectRecords.size()));
    for (const auto& r : s.objectRecords) w.Bytes(r.Data(), size_t(r.Size()));
}

void WriteBlock(ByteWriter& w, const TBlock& b) {
    w.Bytes(b.bytes.Data(), size_t(b.Size()));
}

}  // namespace

void HostSectionFields::EncodeTo(uint8_t* p, uint32_t entrySize) const {
    std::memset(p, 0, R::kSize);
    // The entry size spans the record and all that follows it, while the length field holds the
    // record's own size.
    St32(p + R::kEntrySize, entrySize);
    St32(p + R::kLength, R::kSize);
    St16(p + R::kParts, parts);
    St16(p + R::kHeaderDistance, headerDistance);
    // Each distance fills two adjacent u16 fields with the same value.
    St16(p + R::kHeaderDistance + 2, headerDistance);
    St16(p + R::kFooterDistance, footerDistance);
    St16(p + R::kFooterDistance + 2, footerDistance);
    St32(p + R::kPageWidth, pageWidth);
    St32(p + R::kPageHeight, pageHeight);
    St16(p + R::kLeft, leftMargin);
    St16(p + R::kTop, topMargin);
    St16(p + R::kRight, rightMargin);
    St16(p + R::kBottom, bottomMargin);
    St32(p + R::kFlags, flags);
    St16(p + R::kSources, defaultHeaderSource);
    St16(p + R::kSources + 2, firstHeaderSource);
    St16(p + R::kSources + 4, defaultFooterSource);
    St16(p + R::kSources + 6, firstFooterSource);
}

uint32_t HostSectionEntry::AddSlotObjectRecord(const SharedBuffer& rec, uint32_t slot,
                                               bool needsLayout) {
    if (rec.Empty() || slot >= kHostSlotCount) return 0;
    HeaderFooterSlotState& s = slots[slot];
    // The first record also pays for the list's u16 count, which keeps objectBytes equal to
    // ObjectListSize: records of 10 and 6 bytes give 2 + 10 + 6 = 18.
    if (s.objectRecords.empty()) s.objectBytes += 2;
    s.objectRecords.push_back(rec);
    s.objectBytes += uint32_t(rec.Size());
    record.parts |= kSlotObjectFlag[slot];
    if (needsLayout) layoutWord |= kSlotBlockFlag[slot];
    return uint32_t(s.objectRecords.size());
}

// Leaves partName and the slot's bits in record.parts and accumulated alone; a caller that drops
// the slot has to clear those bits itself.
void HostSectionEntry::ClearSlot(uint32_t slot) {
    HeaderFooterSlotState& s = slots[slot];
    s.blocks.clear();
    s.objectRecords.clear();
    s.objectBytes = 0;
    s.shapes.clear();
    layoutWord &= uint16_t(~kSlotBlockFlag[slot]);
}

// Replaces the slot's lists but not partName, record.parts or accumulated, so the caller must
// bring the flags in line with the new content.
void HostSectionEntry::CopySlot(const HostSectionEntry& source, uint32_t slot) {
    const HeaderFooterSlotState& from = source.slots[slot];
    HeaderFooterSlotState& to = slots[slot];
    to.blocks = from.blocks;
    to.objectRecords = from.objectRecords;
    to.objectBytes = from.objectBytes;
    to.shapes = from.shapes;
    // Swaps in this slot's layout bit and keeps the others: 0x5 here and 0x2 in the source give
    // 0x7 for kSlotFirstHeader, whose bit is 0x2.
    layoutWord =
        uint16_t((layoutWord & ~kSlotBlockFlag[slot]) | (source.layoutWord & kSlotBlockFlag[slot]));
}

void HostSectionEntry::AssignHeaderFooterLists(const HostSectionEntry& source) {
    if (&source == this) return;
    for (uint32_t slot = 0; slot < kHostSlotCount; ++slot) {
        CopySlot(source, slot);
        slots[slot].partName = source.slots[slot].partName;
    }
    // CopySlot has merged the six slot bits already; this also brings over any bits outside them.
    layoutWord = source.layoutWord;
}

void HostSectionEntry::TakeFirstPageSlot(const HostSectionEntry& source, uint32_t slot) {
    // Without this test ClearSlot would empty the source before it is copied.
    if (&source == this) return;
    const uint16_t blockFlag = kSlotBlockFlag[slot];
    const uint16_t objectFlag = kSlotObjectFlag[slot];
    ClearSlot(slot);
    record.parts &= uint16_t(~(blockFlag | objectFlag));
    accumulated &= uint16_t(~(blockFlag | objectFlag));
    record.flags &= ~kSlotContinuationFlag[slot];
    if (slot == kSlotFirstHeader)
        record.firstHeaderSource = 0;
    else
        record.firstFooterSource = 0;
    CopySlot(source, slot);
    // The flags are rebuilt from what arrived, not copied from the source's parts: FinishSections
    // calls this in its step 1, before step 2 has set the source's block flags.
    uint16_t set = 0;
    if (slots[slot].objectBytes != 0) set |= objectFlag;
    if (!slots[slot].blocks.empty()) set |= blockFlag;
    record.parts |= set;
    accumulated |= set;
}

void HostSectionEntry::TakeFirstPageHeader(const HostSectionEntry& source) {
    TakeFirstPageSlot(source, kSlotFirstHeader);
}

void HostSectionEntry::TakeFirstPageFooter(const HostSectionEntry& source) {
    TakeFirstPageSlot(source, kSlotFirstFooter);
}

// Goes by record.parts: blocks or records in a slot whose flag is clear add nothing.
uint64_t HostSectionEntry::EntrySize() const {
    const uint16_t f = record.parts;
    uint64_t n = R::kSize;
    for (uint32_t slot : kLeadingSlots)
        if (f & kSlotBlockFlag[slot]) n += SlotBlock(slots[slot]).Size();
    for (uint32_t slot : kLeadingSlots)
        if (f & kSlotObjectFlag[slot]) n += ObjectListSize(slots[slot]);
    n += R::kColumnBlockSize;
    const uint32_t count = Ld16(columns.data());
    if ((f & R::kColumnWidths) && count) n += 4ull * count;
    // Spacings lie between columns, so there is one fewer than widths: count 3 with both flags set
    // adds 12 + 8 = 20 bytes.
    if ((f & R::kColumnSpacings) && count >= 2) n += 4ull * (count - 1);
    if (f & R::kPageBorder) n += R::kPageBorderSize;
    // A nonzero source stands in for the block, and the part is then just the 2-byte section
    // number.
    if (f & R::kEvenHeader)
        n += 2 + (evenHeaderSource ? 0 : SlotBlock(slots[kSlotEvenHeader]).Size());
    if (f & R::kEvenFooter)
        n += 2 + (evenFooterSource ? 0 : SlotBlock(slots[kSlotEvenFooter]).Size());
    if (f & R::kEvenHeaderObjects) n += ObjectListSize(slots[kSlotEvenHeader]);
    if (f & R::kEvenFooterObjects) n += ObjectListSize(slots[kSlotEvenFooter]);
    return n;
}

uint8_t* HostSectionEntry::EncodeEntry(uint8_t* out) const {
    const uint64_t size = EntrySize();
    // The record stores the entry size in 32 bits, so a larger entry fails before anything is
    // written.
    if (size > 0xFFFFFFFFull) ThrowError(kErrGeneral);
    ByteWriter w(out, out + size);
    const uint16_t f = record.parts;
    record.EncodeTo(w.Take(R::kSize), uint32_t(size));
    for (uint32_t slot : kLeadingSlots)
        if (f & kSlotBlockFlag[slot]) WriteBlock(w, SlotBlock(slots[slot]));
    for (uint32_t slot : kLeadingSlots)
        if (f & kSlotObjectFlag[slot]) WriteObjectList(w, slots[slot]);
    w.Bytes(columns.data(), columns.size());
    const uint32_t count = Ld16(columns.data());
    // The column count, not the vector's length, rules how many values go out, as in EntrySize:
    // missing ones are written as 0 and surplus ones are left out.
    if ((f & R::kColumnWidths) && count)
        for (uint32_t i = 0; i < count; ++i) w.U32(i < columnWidths.size() ? columnWidths[i] : 0);
    if ((f & R::kColumnSpacings) && count >= 2)
        for (uint32_t i = 0; i + 1 < count; ++i)
            w.U32(i < columnSpacings.size() ? columnSpacings[i] : 0);
    if (f & R::kPageBorder) {
        uint8_t* border = w.Take(R::kPageBorderSize);
        std::memcpy(border, pageBorder.data(), R::kPageBorderSize);
        // The block's first u16 is its own size, whatever pageBorder holds there.
        St16(border, R::kPageBorderSize);
    }
    if (f & R::kEvenHeader) {
        w.U16(CheckedU16(evenHeaderSource));
        if (!evenHeaderSource) WriteBlock(w, SlotBlock(slots[kSlotEvenHeader]));
    }
    if (f & R::kEvenFooter) {
        w.U16(CheckedU16(evenFooterSource));
        if (!evenFooterSource) WriteBlock(w, SlotBlock(slots[kSlotEvenFooter]));
    }
    if (f & R::kEvenHeaderObjects) WriteObjectList(w, slots[kSlotEvenHeader]);
    if (f & R::kEvenFooterObjects) WriteObjectList(w, slots[kSlotEvenFooter]);
    // Bytes left over mean that EntrySize counted something the steps above did not write.
    if (w.Left() != 0) ThrowError(kErrGeneral);
    return w.Pos();
}

namespace {

// The running state of FinishSections (1-based section numbers, 0 none).
struct FinishCounters {
    // Last section with its own or a filled-in block for the slot. For the first-page slots it
    // also moves along unbroken continuations.
    uint32_t lastWithSlot[kHostSlotCount] = {};
    // Section that holds the first-page block itself; unlike lastWithSlot it stays put while later
    // sections continue it, so it is the number to write as a source.
    uint32_t firstHeaderSource = 0;
    uint32_t firstFooterSource = 0;
};

// Replaces the blocks but keeps the slot's object records and shapes. CarryFirstPage reads the
// filled bit to avoid naming this section as a source.
void FillWithEmpty(HostSectionEntry& s, uint32_t slot, const std::shared_ptr<TBlock>& empty) {
    HeaderFooterSlotState& st = s.slots[slot];
    st.blocks.clear();
    st.blocks.push_back(empty);
    const uint16_t flag = kSlotBlockFlag[slot];
    s.record.parts |= flag;
    s.accumulated |= flag;
    s.filled |= flag;
}

// Step 5 of the finalisation for one slot: a section without the slot of its
// own continues the last section that had one.
void CarryFromEarlier(HostSectionEntry& s, uint32_t slot, uint32_t i, FinishCounters& c) {
    // If section 1 has a default header and section 2 has none, the counter becomes 1 and section
    // 2 gets continuation flag 0x10000 and accumulated bit 0x1. Its parts bit stays clear, so no
    // block is written for it.
    const uint16_t flag = kSlotBlockFlag[slot];
    if (s.record.parts & flag) {
        c.lastWithSlot[slot] = i;
    } else if (c.lastWithSlot[slot] && !(s.accumulated & flag)) {
        s.record.flags |= kSlotContinuationFlag[slot];
        s.accumulated |= flag;
    }
}

// Step 7 for the first-page header (slot 4) or footer (slot 5) of a section
// that shows a distinct first page.
void CarryFirstPage(const HostSectionList& sections, uint32_t slot, uint32_t i, FinishCounters& c,
                    const std::shared_ptr<TBlock>& empty) {
    HostSectionEntry& s = *sections[i - 1];
    const uint16_t flag = kSlotBlockFlag[slot];
    const uint32_t cont = kSlotContinuationFlag[slot];
    // Example: section 1 has a first-page header, sections 2 and 4 show a first page without their
    // own, section 3 shows none. Section 2 directly follows, so it continues and last becomes 2
    // while source stays 1. At section 4 last is 2, not 3, so the chain is broken and
    // firstHeaderSource is set to 1.
    uint32_t& last = c.lastWithSlot[slot];
    uint32_t& source = slot == kSlotFirstHeader ? c.firstHeaderSource : c.firstFooterSource;
    if (s.record.parts & flag) {
        last = source = i;
        return;
    }
    if (!last) return;
    if (s.accumulated & flag) {
        // A section already marked as continuing extends the chain, so the next one can continue
        // it as well.
        if ((s.record.flags & cont) && last == i - 1) last = i;
        return;
    }
    s.accumulated |= flag;
    if (last == i - 1) {
        s.record.flags |= cont;
        last = i;
    } else if (source >= 1 && source <= sections.size() && (sections[source - 1]->filled & flag)) {
        FillWithEmpty(s, slot, empty);
        last = source = i;
    } else {
        // last is left as it is, so a following section without its own block names the same
        // source again.
        const uint16_t number = CheckedU16(source);
        if (slot == kSlotFirstHeader)
            s.record.firstHeaderSource = number;
        else
            s.record.firstFooterSource = number;
    }
}

}  // namespace

uint64_t FinishSections(const HostSectionList& sections, bool evenAndOdd,
                        SectionFinishHooks& hooks) {
    const std::shared_ptr<TBlock> empty = MakeEmptyTBlock();
    FinishCounters c;
    uint64_t total = 0;
    const uint32_t n = uint32_t(sections.size());
    for (uint32_t i = 1; i <= n; ++i) {
        HostSectionEntry& s = *sections[i - 1];
        // 1. First-page slots of a section without a distinct first page go to
        //    the next section that shows one, unless one in between has its own.
        if (!s.titlePage) {
            for (uint32_t slot : {uint32_t(kSlotFirstHeader), uint32_t(kSlotFirstFooter)}) {
                if (s.slots[slot].blocks.empty()) continue;
                // j counts from 0 and i from 1, so the search starts at the section after s.
                for (uint32_t j = i; j < n; ++j) {
                    HostSectionEntry& t = *sections[j];
                    if (!t.slots[slot].blocks.empty()) break;
                    if (t.titlePage) {
                        if (slot == kSlotFirstHeader)
                            t.TakeFirstPageHeader(s);
                        else
                            t.TakeFirstPageFooter(s);
                        break;
                    }
                }
                // The move above has to come first, because clearing empties the slot. If no later
                // section took the content, it is dropped here.
                const uint16_t drop = kSlotBlockFlag[slot] | kSlotObjectFlag[slot];
                s.ClearSlot(slot);
                s.record.parts &= uint16_t(~drop);
                s.accumulated &= uint16_t(~drop);
                s.record.flags &= ~kSlotContinuationFlag[slot];
                if (slot == kSlotFirstHeader)
                    s.record.firstHeaderSource = 0;
                else
                    s.record.firstFooterSource = 0;
            }
        }
        // 2. The slots' own blocks.
        for (uint32_t slot = 0; slot < kHostSlotCount; ++slot) {
            if (s.slots[slot].blocks.empty()) continue;
            hooks.ResolveSlotObjects(s, slot);
            s.record.parts |= kSlotBlockFlag[slot];
        }
        // 3. Shapes that need layout.
        if (s.layoutWord & kAllLayoutBits) {
            // layoutWord is tested after the objects are resolved, so layout bits set by that hook
            // count. One set bit is enough to lay out all three pairs.
            hooks.LayOutHeaderFooterPair(s, kSlotFirstHeader, kSlotFirstFooter);
            hooks.LayOutHeaderFooterPair(s, kSlotDefaultHeader, kSlotDefaultFooter);
            hooks.LayOutHeaderFooterPair(s, kSlotEvenHeader, kSlotEvenFooter);
        }
        // 4, 5. Default header and footer carried from earlier sections.
        s.accumulated |= s.record.parts;
        CarryFromEarlier(s, kSlotDefaultHeader, i, c);
        CarryFromEarlier(s, kSlotDefaultFooter, i, c);
        // 6. Even-page header and footer; a shown pair gets both halves.
        if (evenAndOdd) {
            CarryFromEarlier(s, kSlotEvenHeader, i, c);
            CarryFromEarlier(s, kSlotEvenFooter, i, c);
            // Read after the carrying, so a carried half counts as present. With a = 0x1 the even
            // header is filled; with a = 0x80 the default header is.
            const uint16_t a = s.accumulated;
            if (a & (0x1 | 0x80)) {
                if (!(a & 0x1)) {
                    FillWithEmpty(s, kSlotDefaultHeader, empty);
                    c.lastWithSlot[kSlotDefaultHeader] = i;
                } else if (!(a & 0x80)) {
                    FillWithEmpty(s, kSlotEvenHeader, empty);
                    c.lastWithSlot[kSlotEvenHeader] = i;
                }
            }
            if (a & (0x4 | 0x8000)) {
                if (!(a & 0x4)) {
                    FillWithEmpty(s, kSlotDefaultFooter, empty);
                    c.lastWithSlot[kSlotDefaultFooter] = i;
                } else if (!(a & 0x8000)) {
                    FillWithEmpty(s, kSlotEvenFooter, empty);
                    c.lastWithSlot[kSlotEvenFooter] = i;
                }
            }
        }
        // 7. First-page header and footer of a section that shows a first page.
        if (s.titlePage) {
            CarryFirstPage(sections, kSlotFirstHeader, i, c, empty);
            CarryFirstPage(sections, kSlotFirstFooter, i, c, empty);
            // Read after CarryFirstPage, so a continued or referenced first-page slot is not
            // filled. With a = 0x1 the first-page header gets the empty block, and the footer
            // stays untouched as neither 0x4 nor 0x8000 is set.
            const uint16_t a = s.accumulated;
            if (a & 0x8085) {
                if (!(a & 0x2) && (a & (0x1 | 0x80))) {
                    FillWithEmpty(s, kSlotFirstHeader, empty);
                    c.lastWithSlot[kSlotFirstHeader] = c.firstHeaderSource = i;
                }
                if (!(a & 0x8) && (a & (0x4 | 0x8000))) {
                    FillWithEmpty(s, kSlotFirstFooter, empty);
                    c.lastWithSlot[kSlotFirstFooter] = c.firstFooterSource = i;
                }
            }
        }
        // 8. Even-page parts that only name their source.
        if (s.evenHeaderSource) s.record.parts |= R::kEvenHeader;
        // Both flags must be set before EntrySize runs, which counts the source number only under
        // its flag.
        if (s.evenFooterSource) s.record.parts |= R::kEvenFooter;
        // 9.
        total += s.EntrySize();
    }
    // Set after the loop, since step 1 can clear the first-page continuation flags. The sizes
    // already summed stay valid because the record's size is fixed.
    if (n) sections[0]->record.flags |= kAllContinuationFlags;
    return total;
}

std::vector<SharedBuffer> EncodeSectionTable(const HostSectionList& sections) {
    std::vector<SharedBuffer> out;
    out.reserve(sections.size());
    for (const HostSectionEntry* s : sections) {
        SharedBuffer b;
        // Taken from the entry's present state, so each buffer fits exactly what EncodeEntry
        // writes.
        const uint64_t size = s->EntrySize();
        uint8_t* p = b.Resize(size, SharedBuffer::kZeroAll);
        s->EncodeEntry(p);
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace mw
