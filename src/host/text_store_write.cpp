// TextStore::WriteBlock: one HostTextBlock from a finished store.
#include <algorithm>
#include <bit>
#include <cstring>

#include "host/le_bytes.h"
#include "host/pool_access.h"
#include "host/tblock.h"
#include "host/text_store.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

// Packs the store's text, runs, formats and side lists into one contiguous byte block and appends
// it to the output list. Name ids are first rewritten in place to ids of a string table local to
// the block, then every section is measured, the memory is taken, and the sections are written in
// a fixed order. Translation has to come before measuring because it fills the table whose size is
// counted. Measuring and writing are separate passes steered by the same two flag words, so a
// change to a section must be made in both.
void TextStore::WriteBlock(TBlockList& out) {
    // A block holds at most kMaxBlockChars characters and ends with 0.
    if (text.empty() || text.back() != 0 || text.size() > kMaxBlockChars) ThrowError(kErrGeneral);
    // Comes before the emptiness check and before names are translated, so that a format removed
    // here adds no name to the block's table and is not counted in q.
    DropUnusedParaFormats();
    if (runs.empty() || charFormats.empty() || paragraphs.empty() || paraFormats.empty())
        ThrowError(kErrGeneral);
    // The closing 0 is written but not counted: text of three characters plus the 0 has size 4, so
    // n is 3 and the text takes 8 bytes.
    const uint32_t n = uint32_t(text.size() - 1);
    // Local copies: bits for the sections this block turns out to have are added to them, and the
    // owner's base flags stay as they are for the next block.
    uint16_t f = owner_->baseFlags;
    uint16_t f2 = owner_->baseFlags2;

    // A block numbers its bookmark ranges and marks with 16 bits: the ones
    // past that are dropped before their names enter the block's string
    // table; the text they mark stays.
    if (ranges.size() > kMaxBlockListRecords) ranges.resize(kMaxBlockListRecords);
    if (marks.size() > kMaxBlockListRecords) {
        marks.resize(kMaxBlockListRecords);
        InvalidateMarkIndex();
    }

    // Block string table: every name id becomes an id of the block's table.
    CStringTable block;
    // List name ids are translated only when the paragraph format extensions will be written; the
    // same flag guards that section below.
    if (f & kFParaFormatExt) {
        CStringTable& docs = owner_->DocumentStrings();
        paraFormats.ModifyAll([&](HostParaFormat& pf) {
            for (uint32_t at : HostParaFormat::kListNameIds)
                St16(&pf.bytes[at], CheckedU16(TranslateId(docs, Ld16(&pf.bytes[at]), block)));
        });
    }
    if (PoolCount(firstNames))
        for (auto& r : ranges) r.nameId = CheckedU16(TranslateId(firstNames, r.nameId, block));
    {
        CStringTable& eds = owner_->PermissionNames();
        // With no editor names, or an id of 0 or less, the editor becomes 0; an id of -3, for
        // example, is stored as 0 and adds nothing to the string table.
        for (auto& p : permissions)
            p->editor = (PoolCount(eds) == 0 || p->editor <= 0)
                            ? 0
                            : int32_t(TranslateId(eds, uint32_t(p->editor), block));
    }
    CStringTable& authors = owner_->Authors();
    if (PoolCount(authors))
        for (auto& r : revisions) r.authorId = TranslateId(authors, r.authorId, block);
    if (PoolCount(firstNames))
        for (auto& m : marks) m.nameId = TranslateId(firstNames, m.nameId, block);
    if (PoolCount(secondNames))
        for (auto& r : fieldRanges)
            if (r.nameIndex)
                r.data.nameId = CheckedU16(TranslateId(secondNames, r.nameIndex, block));
    for (auto& c : comments) {
        c.author = TranslateId(authors, c.author, block);
        c.text = TranslateId(owner_->CommentTexts(), c.text, block);
    }

    // Optional sections and their sizes.
    uint64_t sections = 0;
    auto counted = [&](size_t count, uint32_t size) {
        // Called for its range check alone, since the count is later written as a 16-bit word in
        // front of the records.
        CheckedU16(count);
        return uint64_t(count) * size + kCountWordSize;
    };
    if (!sectionRanges.empty())
        f |= kFSectionRanges, sections += counted(sectionRanges.size(), kSectionRangeSize);
    if (!ranges.empty()) f |= kFBookmarks, sections += counted(ranges.size(), kRangeRecordSize);
    if (!permissions.empty())
        f |= kFPermissions, sections += counted(permissions.size(), kRangeRecordSize);
    if (!revisions.empty())
        f |= kFRevisions, sections += counted(revisions.size(), kRevisionRecordSize);
    if (!marks.empty()) f2 |= kF2Marks, sections += counted(marks.size(), kMarkRecordSize);
    if (!fieldRanges.empty())
        f2 |= kF2FieldRanges, sections += counted(fieldRanges.size(), kFieldRangeRecordSize);
    if (!comments.empty())
        f2 |= kF2CommentRanges, sections += counted(comments.size(), kCommentRangeRecordSize);

    // Objects: the count is written only when the object code writes a record
    // for every object, so that the count and the records agree.
    uint64_t objectBytes = 0;
    uint32_t objectCount = 0;
    if (!objects.empty()) {
        objectBytes = owner_->MeasureObjectRecords(objects);
        if (objectBytes) {
            objectCount = CheckedU16(objects.size());
            owner_->TranslateObjectNames(objects, block);
            f |= kFObjectPositions;
            // No count word is added here, unlike the sections sized by counted(): the object
            // count already stands in the block's fixed head.
            sections += uint64_t(objectCount) * kObjectPositionSize;
        }
    }
    uint64_t gridCells = 0;
    uint32_t tableRecordCount = 0;
    if (tables.HasTables()) {
        f |= kFTableRecordExt | kFTableSets;
        tableRecordCount = CheckedU16(tables.tableRecords.size());
        gridCells = tables.TotalGridCells();
        CheckedU16(tables.grids.size());
        // Table records are written in two separate parts, base and extension, so kTableRecordSize
        // must cover both. The one count word belongs to the grids; the number of table records is
        // in the fixed head.
        sections += uint64_t(tableRecordCount) * kTableRecordSize +
                    tables.grids.size() * uint64_t(kTableGridHeadSize) +
                    gridCells * kCellRecordSize + kCountWordSize;
        if (tables.InternCellNames(owner_->CellNames(), block)) {
            f2 |= kF2CellExt;
            sections += gridCells * kCellExtensionSize;
        }
    }
    const uint64_t attributeCount = uint64_t(attributes1.Count()) + attributes2.Count();
    // The sum is checked, not each list: 40000 and 30000 attributes would each fit 16 bits, but
    // their total of 70000 does not.
    CheckedU16(attributeCount);
    const uint64_t attributeBytes =
        attributeCount ? attributes1.Bytes().size() + attributes2.Bytes().size() : 0;
    // The string table is measured only after the last step that can add a name. A name interned
    // below this point would make the table larger than the space counted for it.
    if (PoolCount(block)) {
        CheckedU16(PoolCount(block));
        f |= kFStrings;
        sections += PoolBytes(block) + kCountWordSize;
    }
    if (f2) f |= kFSecondFlags;

    const uint64_t r = CheckedU16(runs.size()), cf = CheckedU16(charFormats.size()),
                   p = CheckedU16(paragraphs.size()), q = CheckedU16(paraFormats.size());
    // s counts the bytes behind its own 32-bit size word, starting with the nine 16-bit words of
    // the fixed head. Character format extensions are included at first and taken off again below
    // when their flag is missing.
    uint64_t s = kInfoCountedSize + kRunSize * r + (kCharFormatBaseSize + kCharFormatExtSize) * cf +
                 kParagraphSize * p + kParaFormatBaseSize * q + objectBytes + sections +
                 attributeBytes;
    if (f & kFParaFormatExt) s += kParaFormatExtSize * q;
    if (f & kFRunExt) s += kRunExtSize * r;
    if (f & kFParagraphExt) s += kParagraphExtSize * p;
    // These two bytes are the second flags word itself; the sections it announces are counted
    // separately.
    if (f & kFSecondFlags) s += 2;
    if (f2 & kF2ParaFormatExt2) s += kParaFormatExt2Size * q;
    if (!(f & kFCharFormatExt)) s -= kCharFormatExtSize * cf;
    if (s > 0xFFFFFFFFull - 16) ThrowError(kErrGeneral);

    auto tb = MakeTBlock(basePosition, basePosition + n, specialCount);
    tb->objects = objects;
    tb->shapes = shapes;
    const uint64_t total = kHeaderWordSize + 2ull * (n + 1) + 4 + s;
    // The head word and the text are written whole; the records behind them
    // may leave bytes unwritten, which read as zero.
    const uint64_t textEnd = kHeaderWordSize + 2ull * (n + 1);
    SharedArena* arena = owner_->BlockArena();
    uint8_t* base = arena != nullptr ? arena->TakeSlice(tb->bytes, total) : nullptr;
    // Used when the owner has no arena or the arena gives no slice; the block then holds its own
    // buffer. Its memory is not zeroed, which the clearing below depends on being done for.
    if (base == nullptr) base = tb->bytes.Resize(total, SharedBuffer::kUnzeroed);
    std::memset(base + textEnd, 0, size_t(total - textEnd));
    ByteWriter w(base, base + total);

    w.U32(n | kUtf16HeaderBits);
    // The text goes in as it stands: the block stores it as UTF-16LE.
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is the native layout");
    w.Bytes(text.data(), 2 * text.size());
    w.U32(uint32_t(s));
    w.U16(uint16_t(r));
    w.U16(uint16_t(cf));
    w.U16(uint16_t(p));
    w.U16(uint16_t(q));
    w.U16(uint16_t(objectCount));
    w.U16(0);
    w.U16(uint16_t(tableRecordCount));
    w.U16(uint16_t(attributeCount));
    w.U16(f);

    // Reserves exactly the measured bytes and requires the packer to end at their last byte, so a
    // record size that disagrees with its packer fails here and not in a later section.
    auto put = [&](auto packer, const auto& list, uint64_t bytes) {
        uint8_t* at = w.Take(bytes);
        if (packer(at, list) != at + bytes) ThrowError(kErrGeneral);
    };
    // The block stores no section offsets, so each section's place follows from the counts, the
    // flags and this order. Moving one shifts everything behind it.
    put(PackRuns, runs, kRunSize * r);
    put(PackStoryCharFormats, charFormats.items(), kCharFormatBaseSize * cf);
    put(PackParagraphs, paragraphs, kParagraphSize * p);
    put(PackParaFormats, paraFormats.items(), kParaFormatBaseSize * q);
    // Tests the count and not the list: objects that measured as zero bytes leave the count at 0,
    // and nothing is written for them.
    if (objectCount) {
        uint8_t* at = w.Take(objectBytes);
        if (owner_->WriteObjectRecords(at, objects) != at + objectBytes) ThrowError(kErrGeneral);
    }
    if (tableRecordCount) {
        uint8_t* at = w.Take(uint64_t(kTableRecordBaseSize) * tableRecordCount);
        tables.WriteTableRecords28(at);
    }
    if (attributeCount) {
        // Both attribute lists go in back to back under the single count in the head, the first
        // list always leading.
        w.Bytes(attributes1.Bytes().data(), attributes1.Bytes().size());
        w.Bytes(attributes2.Bytes().data(), attributes2.Bytes().size());
    }
    if (f & kFCharFormatExt)
        put(PackStoryCharFormatExtensions, charFormats.items(), kCharFormatExtSize * cf);
    if (f & kFParaFormatExt)
        put(PackParaFormatExtensions, paraFormats.items(), kParaFormatExtSize * q);
    if (f & kFRunExt) put(PackRunExtensions, runs, kRunExtSize * r);
    if (f & kFParagraphExt) put(PackParagraphExtensions, paragraphs, kParagraphExtSize * p);
    if (f & kFSectionRanges) {
        w.U16(uint16_t(sectionRanges.size()));
        for (const auto& sr : sectionRanges) {
            HostSectionRange h{CheckedU16(sr.number), CheckedU16(sr.start), CheckedU16(sr.end)};
            h.EncodeTo(w.Take(kSectionRangeSize));
        }
        // Emptied once written, so the next block does not repeat these ranges. The other lists
        // are not cleared in this method.
        sectionRanges.clear();
    }
    if (f & kFStrings) {
        w.U16(uint16_t(PoolCount(block)));
        uint8_t* at = w.Take(PoolBytes(block));
        block.Serialize(at);
    }
    if (f & kFObjectPositions) {
        uint8_t* at = w.Take(uint64_t(kObjectPositionSize) * objectCount);
        if (owner_->FillObjectPositions(at, objects) !=
            at + uint64_t(kObjectPositionSize) * objectCount)
            ThrowError(kErrGeneral);
    }
    if (f & kFTableRecordExt)
        tables.WriteTableRecords52(w.Take(uint64_t(kTableRecordExtSize) * tableRecordCount));
    if (f & kFTableSets) {
        w.U16(uint16_t(tables.grids.size()));
        const uint64_t bytes =
            tables.grids.size() * uint64_t(kTableGridHeadSize) + gridCells * kCellRecordSize;
        uint8_t* at = w.Take(bytes);
        if (tables.WriteTables(at) != at + bytes) ThrowError(kErrGeneral);
    }
    if (f & kFBookmarks) {
        w.U16(uint16_t(ranges.size()));
        for (const auto& rr : ranges) rr.EncodeTo(w.Take(kRangeRecordSize));
    }
    if (f & kFPermissions) {
        w.U16(uint16_t(permissions.size()));
        for (const auto& pp : permissions) {
            HostRangeRecord h;
            h.start = pp->start;
            h.end = pp->end;
            // Permissions use the same record layout as bookmarks, in a section of their own, and
            // are told apart by this kind.
            h.kind = kRangeKindPermission;
            h.nameId = CheckedU16(uint32_t(std::max(pp->editor, 0)));
            h.EncodeTo(w.Take(kRangeRecordSize));
        }
    }
    if (f & kFRevisions) {
        w.U16(uint16_t(revisions.size()));
        for (const auto& rv : revisions) {
            HostRevisionRecord h;
            h.start = rv.start;
            h.end = rv.end;
            // Author ids are wider in the store than in the record, so the narrowing is checked
            // here, after translation.
            h.authorId = CheckedU16(rv.authorId);
            h.date = rv.date;
            h.kind = uint16_t(rv.kind);
            h.EncodeTo(w.Take(kRevisionRecordSize));
        }
    }
    if (f & kFSecondFlags) {
        w.U16(f2);
        // No count word precedes these records: there is one for each grid cell, and the grids
        // written earlier give that number.
        if (f2 & kF2CellExt) tables.WriteCellRecords20(w.Take(gridCells * kCellExtensionSize));
        if (f2 & kF2Marks) {
            w.U16(uint16_t(marks.size()));
            for (const auto& m : marks) {
                HostMarkRecord h;
                h.start = m.start;
                h.flags2 = uint16_t(m.flags2);
                h.nameId = CheckedU16(m.nameId);
                h.EncodeTo(w.Take(kMarkRecordSize));
            }
        }
        if (f2 & kF2ParaFormatExt2)
            put(PackParaFormatLeaders, paraFormats.items(), kParaFormatExt2Size * q);
        if (f2 & kF2FieldRanges) {
            w.U16(uint16_t(fieldRanges.size()));
            for (const auto& fr : fieldRanges) fr.data.EncodeTo(w.Take(kFieldRangeRecordSize));
        }
        if (f2 & kF2CommentRanges) {
            w.U16(uint16_t(comments.size()));
            for (const auto& c : comments) {
                HostCommentRangeRecord h;
                h.start = c.start;
                h.end = c.end;
                h.id = CheckedU16(c.id);
                // Any nonzero depth sets the reply bit, so depths 1 and 3 give the same kind and
                // the nesting level itself is not stored.
                h.kind = uint16_t(kCommentKind | (c.depth ? kCommentReplyBit : 0));
                h.authorId = CheckedU16(c.author);
                h.date = c.date;
                h.textId = CheckedU16(c.text);
                h.EncodeTo(w.Take(kCommentRangeRecordSize));
            }
        }
    }
    // Catches a section that was measured but never written. It throws before the block is listed
    // or the position moves, though the ids translated above stay changed in the store.
    if (w.Left() != 0) ThrowError(kErrGeneral);
    ++blocksWritten;
    // Advances by n without the closing 0, so blocks join without a gap: from position 100 with n
    // of 3, the next block starts at 103.
    basePosition += n;
    out.push_back(std::move(tb));
}

}  // namespace mw
