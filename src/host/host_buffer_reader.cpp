/*
 * Splits a block into pointers to its arrays and optional sections, and answers lookups by index,
 * string number or text position. Attach walks the block once in storage order and fills the
 * sections, which the accessors then index without walking again, so it has to come first. The
 * sections point into the caller's buffer, which must therefore outlive the reader, while the text
 * is decoded into a string of its own. Blocks lie back to back: HostBufferParse and HostBufferList
 * start each Attach at the cursor the previous one left.
 */
#include "host/host_buffer_reader.h"

#include "host/host_attribute_list.h"
#include "host/le_bytes.h"
#include "host/single_byte_text.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

// Attach starts here, so a reader can be used for one block after another. A section missing from
// this list would keep pointing into the previous block whenever the new one lacks it.
void HostBufferReader::Clear() {
    BlockSection* all[] = {&runs,           &charFormats,   &paragraphs,    &paraFormats,
                           &objects,        &tables,        &tableRecords,  &attributes,
                           &attributesA,    &attributesB,   &charFormatExt, &codePageBlock,
                           &paraFormatExt,  &runExt,        &paragraphExt,  &tables20,
                           &frames,         &sectionRanges, &strings,       &objectPositions,
                           &tableRecordExt, &tableSets,     &bookmarks,     &permissions,
                           &revisions,      &cellExt,       &f2Records,     &marks,
                           &paraFormatExt2, &fieldRanges,   &commentRanges};
    for (BlockSection* s : all) *s = BlockSection{};
    tableSetCells = 0;
    begin_ = cursor_ = limit_ = nullptr;
    n_ = 0;
    bytesPerChar_ = 2;
    codePage_ = 0;
    flags_ = flags2_ = 0;
    text_.clear();
    stringStarts_.clear();
    stringList_.clear();
    // Makes Strings() build its list again for the next block. Without the reset it would go on
    // returning the cached one.
    stringListMade_ = false;
    objectAt_.clear();
    spanCopy_.clear();
}

namespace {

// Steps over a table list: per table 12 bytes and rows x columns cells.
BlockSection TakeTables(ByteCursor& c, uint32_t count, uint64_t* cells) {
    // The size is not known before the walk, so it starts at 0 and is set from the cursor at the
    // end.
    BlockSection s{c.Pos(), count, 0, true};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = c.Take(kTableGridHeadSize);
        // Widened before multiplying, because two 16-bit factors can exceed the range of int. A
        // table of 2 rows and 3 columns takes 12 + 6 x 18 = 120 bytes, and one with no rows takes
        // just its head.
        const uint64_t n = uint64_t(Ld16(head + HostTableGridHead::kRows)) *
                           Ld16(head + HostTableGridHead::kColumns);
        c.TakeArray(n, kCellRecordSize);
        // Adds to the total instead of setting it, so the caller has to start from 0, as Clear
        // does for tableSetCells.
        if (cells) *cells += n;
    }
    s.bytes = uint64_t(c.Pos() - s.data);
    return s;
}

// Steps over count records whose head of `head` bytes holds their u32 length at `at`.
BlockSection TakeVariable(ByteCursor& c, uint32_t count, uint32_t head, uint32_t at,
                          std::vector<const uint8_t*>* starts) {
    BlockSection s{c.Pos(), count, 0, true};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* h = c.Take(head);
        // Records of varying length cannot be found by multiplication, so the heads are noted
        // during this walk for later access by index.
        if (starts) starts->push_back(h);
        c.Take(Ld32(h + at));
    }
    s.bytes = uint64_t(c.Pos() - s.data);
    return s;
}

// The product is formed in 64 bits, since a count near the u32 limit times the record size would
// wrap in 32.
BlockSection TakeFixed(ByteCursor& c, uint32_t count, uint32_t size) {
    BlockSection s{c.Pos(), count, uint64_t(count) * size, true};
    c.TakeArray(count, size);
    return s;
}

// The u16 count stands in front of the records. It is read first, so the section's data begins at
// the first record and its size leaves out the count word.
BlockSection TakeCounted(ByteCursor& c, uint32_t size) {
    const uint32_t n = c.U16();
    return TakeFixed(c, n, size);
}

}  // namespace

// Unpacks count strings, each ended by a 0 character. An empty string is a lone 0 and still gets
// an entry, so string number k stays at index k - 1. A string that reaches the end of the bytes
// without its 0 raises an error, with the earlier strings already in the list.
void LoadPackedStringList(std::vector<std::u16string>& list, const uint8_t* p, uint32_t count,
                          uint64_t bytes) {
    list.clear();
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string s;
        for (;;) {
            if (at + 2 > bytes) ThrowError(kErrGeneral);
            const char16_t ch = char16_t(Ld16(p + at));
            at += 2;
            if (!ch) break;
            s.push_back(ch);
        }
        list.push_back(std::move(s));
    }
}

// Makes the same walk as LoadPackedStringList without copying characters, and returns the bytes
// used, final 0s included. Attach needs that size even when nobody wants the offsets, because the
// next section begins there. For "ab", "" and "c" the offsets are 0, 6 and 8, and the result is
// 12.
uint64_t IndexPackedStrings(const uint8_t* p, uint32_t count, uint64_t bytes,
                            std::vector<uint32_t>* starts) {
    if (starts != nullptr) starts->clear();
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets within a block are below 4 GiB: the block's size is a u32.
        if (starts != nullptr) starts->push_back(uint32_t(at));
        for (;;) {
            if (at + 2 > bytes) ThrowError(kErrGeneral);
            const char16_t ch = char16_t(Ld16(p + at));
            at += 2;
            if (!ch) break;
        }
    }
    return at;
}

void HostBufferReader::Attach(const uint8_t* block, const uint8_t* limit, uint32_t options) {
    Clear();
    // An error thrown here or further down leaves the reader cleared or partly filled, so it must
    // not be queried until a later Attach succeeds.
    if (!block || !limit || limit < block) ThrowError(kErrInvalidInput);
    begin_ = block;
    limit_ = limit;
    ByteCursor c(block, limit, kErrInvalidInput);
    const uint32_t header = c.U32();
    // The text has N characters and a final one behind them. A header of 0x00020005 means N = 5 in
    // UTF-16, so the text takes 6 x 2 = 12 bytes and the info block starts at byte 16. A size code
    // other than 2 is read as one byte per character.
    n_ = header & 0xFFFF;
    bytesPerChar_ = (header >> 16) == kUtf16Code ? 2 : 1;
    const uint8_t* textBytes = c.TakeArray(uint64_t(n_) + 1, bytesPerChar_);
    const uint8_t* info = c.Pos();
    const uint32_t s = c.U32();
    // Starts as an empty cursor and is replaced once the size is known. From then on it ends at
    // the block's own last byte, so the sections are measured against this block and not against
    // the ones behind it.
    ByteCursor b(c.Pos(), c.Pos(), kErrInvalidInput);
    {
        const uint8_t* body = c.Take(s);  // the whole block must be present
        b = ByteCursor(body, body + s, kErrInvalidInput);
    }
    // The next block's start follows from the stored size alone. Bytes behind the last known
    // section are skipped, so a block with more content than is read here does not upset the ones
    // after it.
    cursor_ = info + 4 + uint64_t(s);
    // The order of the names is the order of the words in the block. Declarators are evaluated
    // from left to right, so each call takes the next count, and the flag word follows the eight
    // of them.
    const uint32_t nr = b.U16(), ncf = b.U16(), np = b.U16(), nq = b.U16(), no = b.U16(),
                   nx = b.U16(), nt = b.U16(), na = b.U16();
    flags_ = b.U16();
    // These four arrays are required. The code further down relies on it, for instance when it
    // reads the last paragraph at np - 1.
    if (!nr || !ncf || !np || !nq) ThrowError(kErrInvalidInput);

    runs = TakeFixed(b, nr, kRunSize);
    charFormats = TakeFixed(b, ncf, kCharFormatBaseSize);
    paragraphs = TakeFixed(b, np, kParagraphSize);
    paraFormats = TakeFixed(b, nq, kParaFormatBaseSize);
    // Objects, tables, table records and attributes have no flag bit. They count as present when
    // their number in the info block is not 0.
    if (no) objects = TakeVariable(b, no, kObjectHeadSize, kObjectHeadLength, &objectAt_);
    if (nx) tables = TakeTables(b, nx, nullptr);
    if (nt) tableRecords = TakeFixed(b, nt, kTableRecordBaseSize);
    if (na) {
        // This walk measures the whole list, so the grouping below moves over records already
        // known to lie inside it.
        attributes = TakeVariable(b, na, kAttributeHeadSize, HostAttributeRecord::kLength, nullptr);
        // Group A: the leading records whose u16 at offset 2 is 0.
        ByteCursor g(attributes.data, attributes.data + attributes.bytes, kErrInvalidInput);
        uint32_t a = 0;
        while (a < na) {
            const uint8_t* h = g.Pos();
            // The first record with another value ends group A, and everything behind it belongs
            // to B, even a later 0. With the values 0, 0, 7, 0 group A has two records and B has
            // two.
            if (Ld16(h + 2) != 0) break;
            g.Take(kAttributeHeadSize + uint64_t(Ld32(h + HostAttributeRecord::kLength)));
            ++a;
        }
        attributesA = BlockSection{attributes.data, a, uint64_t(g.Pos() - attributes.data), true};
        attributesB = BlockSection{g.Pos(), na - a, attributes.bytes - attributesA.bytes, true};
    }
    // The extension arrays carry no count of their own. They have one entry per base record, in
    // the same order, so one index serves both.
    if (flags_ & kFCharFormatExt) charFormatExt = TakeFixed(b, ncf, kCharFormatExtSize);
    if (flags_ & kFCodePage) {
        codePageBlock = TakeFixed(b, 1, kCodePageBlockSize);
        codePage_ = Ld32(codePageBlock.data + kCodePageOffset);
    }
    if (flags_ & kFParaFormatExt) paraFormatExt = TakeFixed(b, nq, kParaFormatExtSize);
    if (flags_ & kFRunExt) runExt = TakeFixed(b, nr, kRunExtSize);
    if (flags_ & kFParagraphExt) paragraphExt = TakeFixed(b, np, kParagraphExtSize);
    // The count word is taken while the arguments are evaluated, before TakeTables notes its
    // start, so the section begins at the first table head.
    if (flags_ & kFTables20) tables20 = TakeTables(b, b.U16(), nullptr);
    if (flags_ & kFFrames)
        frames = TakeVariable(b, b.U16(), kFrameHeadSize, kFrameHeadLength, nullptr);
    if (flags_ & kFSectionRanges) sectionRanges = TakeCounted(b, kSectionRangeSize);
    if (flags_ & kFStrings) {
        const uint32_t count = b.U16();
        const uint8_t* p = b.Pos();
        // The strings are walked in any case to find where they end, but their offsets are kept
        // only with kKeepStrings. Without that option GetString finds nothing and Strings() is
        // empty, although the section is present.
        const uint64_t used = IndexPackedStrings(p, count, b.Left(),
                                                 (options & kKeepStrings) ? &stringStarts_ : nullptr);
        strings = BlockSection{p, count, used, true};
        b.Take(used);
    }
    // Uses the object count from the info block, so with the flag set and no objects the section
    // is present and empty.
    if (flags_ & kFObjectPositions) objectPositions = TakeFixed(b, no, kObjectPositionSize);
    if (flags_ & kFTableRecordExt) tableRecordExt = TakeFixed(b, nt, kTableRecordExtSize);
    // Also adds up the cells of all table sets, which gives the number of cell extensions further
    // down. This section therefore has to be read before the second flag word.
    if (flags_ & kFTableSets) tableSets = TakeTables(b, b.U16(), &tableSetCells);
    if (flags_ & kFBookmarks) bookmarks = TakeCounted(b, kRangeRecordSize);
    if (flags_ & kFPermissions) permissions = TakeCounted(b, kRangeRecordSize);
    if (flags_ & kFRevisions) revisions = TakeCounted(b, kRevisionRecordSize);
    if (flags_ & kFSecondFlags) {
        flags2_ = b.U16();
        if (flags2_ & kF2CellExt) {
            // The 64-bit total must fit the u32 count of a section. The cast below would otherwise
            // cut it and misplace the sections that follow.
            if (tableSetCells > UINT32_MAX) ThrowError(kErrInvalidInput);
            cellExt = TakeFixed(b, uint32_t(tableSetCells), kCellExtensionSize);
        }
        if (flags2_ & kF2Records)
            f2Records = TakeVariable(b, b.U16(), kF2RecordHeadSize, kF2RecordHeadLength, nullptr);
        if (flags2_ & kF2Marks) marks = TakeCounted(b, kMarkRecordSize);
        if (flags2_ & kF2ParaFormatExt2) paraFormatExt2 = TakeFixed(b, nq, kParaFormatExt2Size);
        if (flags2_ & kF2FieldRanges) fieldRanges = TakeCounted(b, kFieldRangeRecordSize);
        if (flags2_ & kF2CommentRanges) commentRanges = TakeCounted(b, kCommentRangeRecordSize);
    }

    // Gives absent sections a position: the end of the nearest present section before them. They
    // stay marked absent. The list has to follow the storage order, and the two attribute groups
    // are left out because they are parts of the attribute section.
    if (options & kPlaceAbsent) {
        const uint8_t* last = runs.data;
        BlockSection* order[] = {
            &runs,          &charFormats,    &paragraphs,      &paraFormats,    &objects,
            &tables,        &tableRecords,   &attributes,      &charFormatExt,  &codePageBlock,
            &paraFormatExt, &runExt,         &paragraphExt,    &tables20,       &frames,
            &sectionRanges, &strings,        &objectPositions, &tableRecordExt, &tableSets,
            &bookmarks,     &permissions,    &revisions,       &cellExt,        &f2Records,
            &marks,         &paraFormatExt2, &fieldRanges,     &commentRanges};
        for (BlockSection* sec : order) {
            if (sec->present)
                last = sec->data + sec->bytes;
            else
                sec->data = last;
        }
    }

    // Text.
    if (bytesPerChar_ == 2) {
        // Includes the final character, so text_ holds N + 1 units, and position N, which the Find
        // methods accept, has one too.
        text_.resize(n_ + 1);
        for (uint32_t i = 0; i <= n_; ++i) text_[i] = char16_t(Ld16(textBytes + 2 * i));
    } else {
        uint32_t cp = codePage_;
        // 1252 is taken as it is. A code page of 0, which is also the value when the block has no
        // code page section, or an unknown one falls back to the host's ANSI code page.
        if (cp != 1252 && (cp == 0 || !IsKnownCodePage(cp))) cp = HostAnsiCodePage();
        auto t = DecodeSingleByteText(cp, textBytes, size_t(n_) + 1);
        if (!t) ThrowError(kErrGeneral);
        // With other code pages the decoded length can differ from the byte count, so it is
        // compared with the end of the last paragraph. The final character is part of the decoded
        // length.
        if (cp != 1252) {
            const uint32_t lastEnd =
                Ld16(paragraphs.data + (np - 1) * kParagraphSize + HostParagraphRecord::kEnd);
            if (t->size() != size_t(lastEnd)) ThrowError(kErrGeneral);
        }
        text_ = std::move(*t);
    }
}

// The index is 0-based and not checked, so the caller keeps it below runs.count. The extension is
// passed as null when the block has none. Paragraph works the same way.
TextRun HostBufferReader::Run(uint32_t i) const {
    return HostRunRecord::DecodeFrom(
        runs.data + uint64_t(i) * kRunSize,
        runExt.present ? runExt.data + uint64_t(i) * kRunExtSize : nullptr);
}

ParagraphRecord HostBufferReader::Paragraph(uint32_t i) const {
    return HostParagraphRecord::DecodeFrom(
        paragraphs.data + uint64_t(i) * kParagraphSize,
        paragraphExt.present ? paragraphExt.data + uint64_t(i) * kParagraphExtSize : nullptr);
}

// Hands over the starts of the arrays together with the index, unlike Run, which steps to the
// record itself. The index is 0-based, while runs refer to formats by 1-based numbers.
HostCharFormat HostBufferReader::CharFormat(uint32_t i) const {
    HostCharFormat f;
    ConvertHostCharFormat(f, charFormats.data, charFormatExt.present ? charFormatExt.data : nullptr,
                          i);
    return f;
}

HostParaFormat HostBufferReader::ParaFormat(uint32_t i) const {
    HostParaFormat f;
    ConvertHostParaFormat(f, paraFormats.data, paraFormatExt.present ? paraFormatExt.data : nullptr,
                          paraFormatExt2.present ? paraFormatExt2.data : nullptr, i);
    return f;
}

namespace {
// The section's end serves as the limit. With an index equal to the count DecodeFrom fails and the
// result keeps the default values of its type, so callers compare with the count to tell the two
// apart.
template <typename R>
R DecodeAt(const BlockSection& s, uint32_t i) {
    R r;
    const uint8_t* p = s.data + uint64_t(i) * R::kSize;
    R::DecodeFrom(p, s.data + s.bytes, &r);
    return r;
}
}  // namespace

HostRangeRecord HostBufferReader::Bookmark(uint32_t i) const {
    return DecodeAt<HostRangeRecord>(bookmarks, i);
}
HostRangeRecord HostBufferReader::Permission(uint32_t i) const {
    return DecodeAt<HostRangeRecord>(permissions, i);
}
HostRevisionRecord HostBufferReader::Revision(uint32_t i) const {
    return DecodeAt<HostRevisionRecord>(revisions, i);
}
HostMarkRecord HostBufferReader::Mark(uint32_t i) const {
    return DecodeAt<HostMarkRecord>(marks, i);
}
HostFieldRangeRecord HostBufferReader::FieldRange(uint32_t i) const {
    return DecodeAt<HostFieldRangeRecord>(fieldRanges, i);
}
HostCommentRangeRecord HostBufferReader::CommentRange(uint32_t i) const {
    return DecodeAt<HostCommentRangeRecord>(commentRanges, i);
}
HostSectionRange HostBufferReader::SectionRange(uint32_t i) const {
    return DecodeAt<HostSectionRange>(sectionRanges, i);
}

// Uses the heads noted by Attach. The size covers head and payload, so a payload of 100 bytes
// gives 120. For an index out of range the result is null and *size is not written.
const uint8_t* HostBufferReader::ObjectRecord(uint32_t i, uint64_t* size) const {
    if (i >= objectAt_.size()) return nullptr;
    const uint8_t* h = objectAt_[i];
    if (size) *size = kObjectHeadSize + uint64_t(Ld32(h + kObjectHeadLength));
    return h;
}

// Numbers are 1-based and 0 means no string, hence the offset at number - 1. The output is cleared
// first, so it is empty after a false result, while an empty string in the table gives true.
bool HostBufferReader::GetString(uint32_t number, std::u16string& out) const {
    out.clear();
    if (number == 0 || number > stringStarts_.size()) return false;
    // Attach checked that every string ends within the section.
    for (const uint8_t* p = strings.data + stringStarts_[number - 1];; p += 2) {
        const char16_t ch = char16_t(Ld16(p));
        if (!ch) break;
        out.push_back(ch);
    }
    return true;
}

// Builds the list on the first call and keeps it, so blocks whose strings are never asked for cost
// nothing. The returned reference shows this block's strings until the next Clear or Attach.
// String number k is at index k - 1.
const std::vector<std::u16string>& HostBufferReader::Strings() const {
    if (!stringListMade_) {
        stringList_.clear();
        if (!stringStarts_.empty()) {
            LoadPackedStringList(stringList_, strings.data, uint32_t(stringStarts_.size()),
                                 strings.bytes);
        }
        stringListMade_ = true;
    }
    return stringList_;
}

// Moves the end of one section range and adjusts its successors so that the next one starts right
// behind it. With ranges 1-3, 4-6 and 7-9, index 0 and value 7, the second range is swallowed and
// the third becomes 8-9. *first and *last then both report 2, the number the removed range had
// before the call.
void HostBufferReader::SetRecordLevel(uint32_t index, uint32_t value, uint32_t* first,
                                      uint32_t* last) {
    uint32_t removedFirst = 0, removedLast = 0;
    // Reads the section's data pointer on each use, so it follows the switch to the private copy.
    // Writing through it is allowed only after that switch, because before it the pointer leads
    // into the caller's block.
    auto at = [&](uint32_t i) {
        return const_cast<uint8_t*>(sectionRanges.data) + uint64_t(i) * kSectionRangeSize;
    };
    if (sectionRanges.present && index < sectionRanges.count &&
        Ld16(at(index) + HostSectionRange::kEnd) != value) {
        const uint16_t end = CheckedU16(value);
        // The copy is made at the first change. Later calls find the section already pointing to
        // it and edit it further, so earlier changes are kept.
        if (spanCopy_.empty() || sectionRanges.data != spanCopy_.data()) {
            // MakeSpanRecordsWritable: the block stays as it is.
            spanCopy_.assign(sectionRanges.data, sectionRanges.data + sectionRanges.bytes);
            sectionRanges.data = spanCopy_.data();
        }
        St16(at(index) + HostSectionRange::kEnd, end);
        uint32_t i = index + 1;
        uint32_t number = index + 2;  // 1-based, as before any removal
        while (i < sectionRanges.count) {
            uint8_t* rec = at(i);
            // A range that already starts at value + 1 needs no change, and neither do those
            // behind it.
            if (Ld16(rec + HostSectionRange::kStart) == uint32_t(value) + 1) break;
            St16(rec + HostSectionRange::kStart, CheckedU16(uint64_t(value) + 1));
            // The range still has content from its new start on, so it stays. Otherwise it lies
            // wholly within the extended one and is removed.
            if (Ld16(rec + HostSectionRange::kEnd) >= uint32_t(value) + 1) break;
            // The next range moves into slot i, so i stays put while number goes on counting in
            // the old numbering.
            spanCopy_.erase(spanCopy_.begin() + ptrdiff_t(uint64_t(i) * kSectionRangeSize),
                            spanCopy_.begin() + ptrdiff_t(uint64_t(i + 1) * kSectionRangeSize));
            sectionRanges.data = spanCopy_.data();
            --sectionRanges.count;
            sectionRanges.bytes -= kSectionRangeSize;
            if (!removedFirst) removedFirst = number;
            removedLast = number;
            ++number;
        }
    }
    // Two zeros mean that nothing was removed, which includes an index out of range and an end
    // that already had the value.
    if (first) *first = removedFirst;
    if (last) *last = removedLast;
}

// Finds the first run whose last position is not before the given one, which relies on the runs
// being in text order. The result is 0 just for a position behind N. If no run reaches the
// position, the result is still 1 and the cursor stays as reset, so callers look at the cursor as
// well.
uint32_t HostBufferReader::FindRunAt(uint32_t position, RunCursor& cur) const {
    cur = RunCursor{};
    if (position > n_) return 0;
    for (uint32_t i = 0; i < runs.count; ++i) {
        const uint8_t* r = runs.data + uint64_t(i) * kRunSize;
        const uint32_t len = Ld16(r + HostRunRecord::kLength);
        // A run with start 5 and length 3 ends at 5 + 3 - 1 = 7. Empty runs are passed over first,
        // since they have no last position.
        if (!len || Ld16(r + HostRunRecord::kStart) + len - 1 < position) continue;
        cur.run = r;
        cur.number = i + 1;
        if (runExt.present) cur.ext = runExt.data + uint64_t(i) * kRunExtSize;
        const uint32_t f = Ld16(r + HostRunRecord::kFormat);
        // Format numbers are 1-based. One out of range leaves the format pointers unset, but the
        // run itself is still reported.
        if (f >= 1 && f <= charFormats.count) {
            cur.format = charFormats.data + uint64_t(f - 1) * kCharFormatBaseSize;
            if (charFormatExt.present)
                cur.formatExt = charFormatExt.data + uint64_t(f - 1) * kCharFormatExtSize;
        }
        break;
    }
    return 1;
}

// Paragraph records store just their end, so the first one that ends at or behind the position is
// the match. This needs ascending ends.
uint32_t HostBufferReader::FindParagraphAt(uint32_t position, ParagraphCursor& cur) const {
    cur = ParagraphCursor{};
    if (position > n_) return 0;
    for (uint32_t i = 0; i < paragraphs.count; ++i) {
        const uint8_t* p = paragraphs.data + uint64_t(i) * kParagraphSize;
        if (Ld16(p + HostParagraphRecord::kEnd) < position) continue;
        const uint32_t f = Ld16(p + HostParagraphRecord::kFormat);
        // Stricter than FindRunAt: a bad format number makes the whole lookup fail. The check
        // comes before the cursor is filled, so it is still in its reset state.
        if (f < 1 || f > paraFormats.count) return 0;
        cur.paragraph = p;
        cur.number = i + 1;
        cur.format = paraFormats.data + uint64_t(f - 1) * kParaFormatBaseSize;
        if (paraFormatExt.present)
            cur.formatExt = paraFormatExt.data + uint64_t(f - 1) * kParaFormatExtSize;
        if (paraFormatExt2.present)
            cur.formatExt2 = paraFormatExt2.data + uint64_t(f - 1) * kParaFormatExt2Size;
        return 1;
    }
    return 0;
}

// Searches the table sets and refuses blocks that have one of the two other table lists. A result
// of 1 with a reset cursor means that the position is in no table, while 0 means that the lookup
// failed.
uint32_t HostBufferReader::FindCellAt(uint32_t position, CellCursor& cur) const {
    cur = CellCursor{};
    if (position > n_ || tables.present || tables20.present) return 0;
    if (!tableSets.present) return 1;
    const uint8_t* p = tableSets.data;
    uint64_t blockCell = 0;
    for (uint32_t t = 0; t < tableSets.count; ++t) {
        const uint32_t rows = Ld16(p), cols = Ld16(p + 2);
        const uint64_t n = uint64_t(rows) * cols;
        const uint8_t* cells = p + kTableGridHeadSize;
        // Moved on before any of the skips below, so the next round starts at the next table head
        // in each case.
        p = cells + n * kCellRecordSize;
        if (n == 0) continue;
        const uint8_t* lastCell = cells + (n - 1) * kCellRecordSize;
        if (Ld16(lastCell + HostCellRecord::kEnd) < position) {
            // Cells of skipped tables count too, because the cell extensions run through all
            // tables of the block without a break.
            blockCell += n;
            continue;
        }
        // The table begins behind the position. The search ends here, which relies on the tables
        // being ordered by their start.
        if (Ld16(cells + HostCellRecord::kStart) > position) break;
        // Counts the tables around the position. The loop goes on after a hit, so a table nested
        // in this one and stored behind it replaces the cell found so far, and the innermost cell
        // remains.
        ++cur.tables;
        bool found = false;
        for (uint64_t k = 0; k < n; ++k) {
            const uint8_t* c = cells + k * kCellRecordSize;
            const uint32_t first = Ld16(c + HostCellRecord::kStart),
                           last = Ld16(c + HostCellRecord::kEnd);
            // A cell whose end lies before its start holds no text and is passed over.
            if (last < position || last < first) continue;
            const uint32_t rec = Ld16(c + HostCellRecord::kTableRecord);
            if (rec < 1 || rec > tableRecords.count) break;
            cur.cell = c;
            cur.numberInTable = uint32_t(k + 1);
            // If a table of 6 cells comes first, the third cell of the next one has k = 2 and the
            // number 6 + 2 + 1 = 9, and its extension is at index 8.
            cur.numberInBlock = uint32_t(blockCell + k + 1);
            cur.columns = cols;
            cur.tableRecord = tableRecords.data + uint64_t(rec - 1) * kTableRecordBaseSize;
            cur.tableRecordExt = tableRecordExt.present
                                     ? tableRecordExt.data + uint64_t(rec - 1) * kTableRecordExtSize
                                     : nullptr;
            cur.cellExt =
                cellExt.present ? cellExt.data + (blockCell + k) * kCellExtensionSize : nullptr;
            found = true;
            break;
        }
        // The position lies within the table's span, but no cell fits or its table record number
        // is invalid. The reset also drops a hit from an enclosing table.
        if (!found) {
            cur = CellCursor{};
            return 0;
        }
        blockCell += n;
    }
    return 1;
}

// Group 0 is looked up in the leading group A, and other values in B, where the u16 at offset 2
// has to match as well. The first match wins, and the pointer leads to the record's head inside
// the block.
const uint8_t* HostBufferReader::FindRecord(uint16_t id, uint16_t group) const {
    const BlockSection& s = group ? attributesB : attributesA;
    if (!s.present) return nullptr;
    const uint8_t* p = s.data;
    for (uint32_t i = 0; i < s.count; ++i) {
        if (Ld16(p) == id && Ld16(p + 2) == group) return p;
        p += kAttributeHeadSize + uint64_t(Ld32(p + HostAttributeRecord::kLength));
    }
    return nullptr;
}

// Attaches the same reader to count blocks in turn, so that it ends up on the last one, and
// returns the position behind it. With a count of 0 the reader is not touched and the result is
// first. Options of 0 mean that no string offsets are kept.
const uint8_t* HostBufferParse(HostBufferReader& reader, const uint8_t* first, const uint8_t* limit,
                               uint32_t count) {
    const uint8_t* p = first;
    for (uint32_t i = 0; i < count; ++i) {
        reader.Attach(p, limit, 0);
        p = reader.Cursor();
    }
    return p;
}

const uint8_t* HostBufferReader::Open(const uint8_t* first, const uint8_t* limit, uint32_t count) {
    // Needed for a count of 0, where no Attach would clear the previous block.
    Clear();
    return HostBufferParse(*this, first, limit, count);
}

// Walks the blocks with a temporary reader just to find where they end. Malformed input raises the
// same errors as in Attach.
const uint8_t* HostBufferProbe(const uint8_t* first, const uint8_t* limit, uint32_t count) {
    HostBufferReader r;
    return HostBufferParse(r, first, limit, count);
}

std::unique_ptr<HostBufferReader> MakeHostBufferReader(uint32_t options, const uint8_t* block,
                                                       const uint8_t* limit) {
    auto r = std::make_unique<HostBufferReader>();
    r->Attach(block, limit, options);
    return r;
}

// Creates one reader per block and keeps them all, so the buffer has to stay in place as long as
// the list is used. An empty list gives null, otherwise the result is the first reader, which the
// list still owns.
HostBufferReader* HostBufferList::Init(const uint8_t* first, const uint8_t* limit, uint32_t count,
                                       uint32_t options) {
    Clear();
    const uint8_t* p = first;
    uint32_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto r = std::make_unique<HostBufferReader>();
        r->Attach(p, limit, options);
        // Positions run through all blocks and leave out the final character of each. Blocks with
        // N = 5 and N = 3 cover 0 to 5 and 5 to 8, so one block's end is the next one's start.
        r->firstPosition = pos;
        pos += r->N();
        r->endPosition = pos;
        r->number = i + 1;
        p = r->Cursor();
        readers_.push_back(std::move(r));
    }
    end_ = p;
    if (readers_.empty()) return nullptr;
    readers_.back()->lastBlock = true;
    current_ = 0;
    fresh_ = true;
    return readers_.front().get();
}

HostBufferReader* HostBufferList::First() {
    if (readers_.empty()) return nullptr;
    current_ = 0;
    fresh_ = true;
    return readers_.front().get();
}

// Once the end is reached, current_ is set to the number of readers, so further calls keep
// returning null until First or Init starts over.
HostBufferReader* HostBufferList::Next() {
    if (current_ + 1 >= readers_.size()) {
        current_ = readers_.size();
        return nullptr;
    }
    fresh_ = false;
    return readers_[++current_].get();
}

// Destroys the readers, so pointers handed out by Init, First and Next become invalid.
void HostBufferList::Clear() {
    readers_.clear();
    current_ = 0;
    fresh_ = false;
    end_ = nullptr;
}

}  // namespace mw
