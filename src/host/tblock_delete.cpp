// Character deletion in finished blocks: the placeholders left in a block
// once its objects are written are removed, and every record that refers to
// character positions follows. All deletions of a call are applied in one
// rewrite of the block, so that a block with many placeholders costs one
// read and one pack.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/host_attribute_list.h"
#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "host/tblock.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

namespace {

// DeleteChars refuses both of these characters: records elsewhere in the block belong to them, an
// object record to the first and the end of a paragraph record to the second.
constexpr char16_t kObjectChar = 0x0001;
constexpr char16_t kParagraphMark = 0x000A;
constexpr uint32_t kUnpackedRunSize = kRunSize + kRunExtSize;

bool IsPlaceholder(char16_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF; }

// The deleted positions, ascending, with the counts every position field
// needs: Before(v) characters deleted in front of position v, Through(v)
// those at or in front of it.
struct Deleted {
    // Held by reference, so the vector must outlive this object and stay unchanged. Both searches
    // need it ascending and free of duplicates. With {3, 4, 7}, Before(4) is 1, Through(4) is 2
    // and Before(7) is 2.
    const std::vector<uint32_t>& d;
    uint32_t Before(uint64_t v) const {
        return uint32_t(std::lower_bound(d.begin(), d.end(), v) - d.begin());
    }
    uint32_t Through(uint64_t v) const {
        return uint32_t(std::upper_bound(d.begin(), d.end(), v) - d.begin());
    }
};

// One change of the block's length: `removed` bytes at `at` of the old bytes
// become `bytes`.
struct Splice {
    // Offsets count in the old block even when several splices are collected, so no splice has to
    // allow for another. Empty `bytes` makes it a plain removal.
    uint64_t at;
    uint64_t removed;
    std::vector<uint8_t> bytes;
};

uint64_t Offset(const HostBufferReader& r, const uint8_t* p) { return uint64_t(p - r.Begin()); }

// The whole of a counted section (count word included), empty when absent.
Splice CountedSection(const HostBufferReader& r, const BlockSection& s) {
    // The data pointer of an absent section still marks its place in the block, so this gives a
    // splice that changes nothing.
    if (!s.present) return {Offset(r, s.data), 0, {}};
    return {Offset(r, s.data) - kCountWordSize, kCountWordSize + s.bytes, {}};
}

// Keeps the attribute records whose id `drop` does not hold (sorted ids);
// returns the splice of the attribute area and the new count through *count.
Splice FilterAttributes(const HostBufferReader& r, const std::vector<uint16_t>& drop,
                        uint32_t* count) {
    // This area has no count word of its own; its count is kept in the info part, which is why the
    // caller gets the new one through *count and must store it there.
    const BlockSection& a = r.attributes;
    Splice sp{Offset(r, a.data), a.present ? a.bytes : 0, {}};
    *count = 0;
    if (!a.present) return sp;
    sp.bytes.reserve(size_t(a.bytes));
    ByteCursor c(a.data, a.data + a.bytes, kErrInvalidInput);
    for (uint32_t i = 0; i < a.count; ++i) {
        const uint8_t* head = c.Take(kAttributeHeadSize);
        const uint32_t length = Ld32(head + HostAttributeRecord::kLength);
        c.Take(length);
        if (std::binary_search(drop.begin(), drop.end(), Ld16(head + HostAttributeRecord::kId)))
            continue;
        // Head and payload lie next to each other, so one copy starting at the head takes both;
        // the cursor has already stepped over the payload.
        sp.bytes.insert(sp.bytes.end(), head, head + kAttributeHeadSize + uint64_t(length));
        ++*count;
    }
    return sp;
}

// The old bytes with the splices applied (sorted by offset, not overlapping).
std::vector<uint8_t> Assemble(const std::vector<uint8_t>& old, std::vector<Splice>& splices) {
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.at < b.at; });
    uint64_t size = old.size();
    for (const Splice& s : splices) size = size - s.removed + s.bytes.size();
    std::vector<uint8_t> out;
    out.reserve(size_t(size));
    uint64_t from = 0;
    for (const Splice& s : splices) {
        // An overlap would copy old bytes twice or backwards, so it fails. A splice may begin
        // exactly where the one before it ended.
        if (s.at < from) ThrowError(kErrGeneral);
        out.insert(out.end(), old.begin() + ptrdiff_t(from), old.begin() + ptrdiff_t(s.at));
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        from = s.at + s.removed;
    }
    out.insert(out.end(), old.begin() + ptrdiff_t(from), old.end());
    return out;
}

// Start (characters before, u32 at 0) and end (last character, u32 at 4) of
// the records of a range section follow the deletions; with `drop`, a range
// whose every character went is removed. Returns the section's splice when a
// record was removed (the whole section goes with its last record).
bool FollowRanges(const HostBufferReader& r, const BlockSection& s, uint32_t size,
                  const Deleted& del, bool drop, std::vector<uint8_t>& work, Splice* out) {
    if (!s.present) return false;
    // The records are changed in the working copy, which has the length of the old block, so
    // offsets from the reader fit it. If no record goes, these writes are the whole result and no
    // splice is needed.
    uint8_t* base = work.data() + Offset(r, s.data);
    std::vector<uint8_t> kept;
    uint32_t keptCount = 0;
    bool removed = false;
    for (uint32_t i = 0; i < s.count; ++i) {
        uint8_t* p = base + uint64_t(i) * size;
        const uint32_t start = Ld32(p), end = Ld32(p + 4);
        // Start counts the characters in front of the range, hence Through for both fields. A
        // range 2..5 covers characters 3 to 5: deleting 4 gives 2..4, deleting all three gives
        // 2..2.
        const uint32_t newStart = start - del.Through(start);
        const uint32_t newEnd = end - del.Through(end);
        St32(p, newStart);
        St32(p + 4, newEnd);
        // A range that was empty before the deletion fails end > start and is kept; only one
        // emptied by this deletion goes.
        if (drop && end > start && newEnd <= newStart) {
            removed = true;
            continue;
        }
        kept.insert(kept.end(), p, p + size);
        ++keptCount;
    }
    if (!removed) return false;
    *out = CountedSection(r, s);
    // With no record left the splice keeps its empty `bytes`, which removes the count word too and
    // tells DeleteChars to clear the section's flag.
    if (keptCount) {
        out->bytes.resize(kCountWordSize);
        St16(out->bytes.data(), uint16_t(keptCount));
        out->bytes.insert(out->bytes.end(), kept.begin(), kept.end());
    }
    return true;
}

// A u16 position field of a record that starts (or ends) at a character:
// it moves by the characters deleted before it.
void Follow16(uint8_t* p, const Deleted& del) { St16(p, uint16_t(Ld16(p) - del.Before(Ld16(p)))); }

// Walks the grids one after another, since each has its own number of cells. Start and end both
// move by Before, so with 4 deleted a field of 4 stays 4, now the next character, and 5 becomes 4.
void FollowTableCells(const HostBufferReader& r, const BlockSection& s, const Deleted& del,
                      std::vector<uint8_t>& work) {
    if (!s.present) return;
    uint8_t* base = work.data() + Offset(r, s.data);
    ByteCursor c(base, base + s.bytes, kErrInvalidInput);
    for (uint32_t t = 0; t < s.count; ++t) {
        const uint8_t* head = c.Take(kTableGridHeadSize);
        // Widened first: two u16 factors can give 4294836225, more than a signed 32-bit int holds.
        const uint64_t n = uint64_t(Ld16(head + HostTableGridHead::kRows)) *
                           Ld16(head + HostTableGridHead::kColumns);
        uint8_t* cells = const_cast<uint8_t*>(c.TakeArray(n, kCellRecordSize));
        for (uint64_t k = 0; k < n; ++k) {
            Follow16(cells + k * kCellRecordSize + HostCellRecord::kStart, del);
            Follow16(cells + k * kCellRecordSize + HostCellRecord::kEnd, del);
        }
    }
}

// Compares the format index and everything from kShift to the end, extension included. Other
// fields in front of kShift are not compared, so runs at different positions can match.
bool SameRunAttributes(const UnpackedRun& a, const UnpackedRun& b) {
    return std::memcmp(a.data() + HostRunRecord::kFormat, b.data() + HostRunRecord::kFormat, 2) == 0 &&
           std::memcmp(a.data() + HostRunRecord::kShift, b.data() + HostRunRecord::kShift,
                       kUnpackedRunSize - HostRunRecord::kShift) == 0;
}

// A checked reading of the block, which must fill its bytes exactly. The section pointers lead
// into those bytes, so offsets have to be taken before the bytes are replaced.
struct ReadBlock {
    HostBufferReader r;
    explicit ReadBlock(const TBlock& b) {
        r.Attach(b.bytes.Data(), b.bytes.Data() + b.Size(), HostBufferReader::kPlaceAbsent);
        if (r.BlockSize() != b.Size()) ThrowError(kErrInvalidInput);
    }
    // The info part follows the header word, the N characters and the final 0; with N = 10 and 2
    // bytes per character that is 22 bytes behind the header word.
    uint64_t InfoAt() const { return kHeaderWordSize + (uint64_t(r.N()) + 1) * r.BytesPerChar(); }
};

}  // namespace

void UnpackHostRun(UnpackedRun& out, const uint8_t* runs, const uint8_t* exts, uint32_t index) {
    std::memcpy(out.data(), runs + uint64_t(index) * kRunSize, kRunSize);
    uint8_t* ext = out.data() + kRunSize;
    if (exts) {
        std::memcpy(ext, exts + uint64_t(index) * kRunExtSize, kRunExtSize);
    } else {
        std::memset(ext, 0, kRunExtSize);
        St16(ext + HostRunRecord::kExtScale, 100);
    }
}

void TBlock::LoadRunsForEditing() {
    // Cleared before the block is read, so a block that fails to read leaves both lists empty.
    ClearEditLists();
    ReadBlock rb(*this);
    const HostBufferReader& r = rb.r;
    editRuns.resize(r.runs.count);
    for (uint32_t i = 0; i < r.runs.count; ++i)
        UnpackHostRun(editRuns[i], r.runs.data, r.runExt.present ? r.runExt.data : nullptr, i);
    editFormats.resize(r.charFormats.count);
    for (uint32_t i = 0; i < r.charFormats.count; ++i)
        ConvertHostCharFormat(editFormats[i], r.charFormats.data,
                              r.charFormatExt.present ? r.charFormatExt.data : nullptr, i);
}

void TBlock::ClearEditLists() {
    editRuns.clear();
    editFormats.clear();
}

// Works on the edit lists alone and leaves the bytes as they are. DeleteChars loads the lists
// again from the bytes, so a removal made here does not last through it.
bool TBlock::RemoveCharFormatIfUnused(uint32_t index) {
    if (index == 0 || index > editFormats.size()) return false;
    for (const UnpackedRun& run : editRuns)
        if (Ld16(run.data() + HostRunRecord::kFormat) == index) return false;
    editFormats.erase(editFormats.begin() + ptrdiff_t(index - 1));
    // Format indices are 1-based and must stay dense: with format 2 of 4 removed, runs using 3 now
    // use 2 and those using 4 use 3.
    for (UnpackedRun& run : editRuns) {
        uint8_t* f = run.data() + HostRunRecord::kFormat;
        if (Ld16(f) > index) St16(f, uint16_t(Ld16(f) - 1));
    }
    return true;
}

bool TBlock::RemoveAttributeRecords(uint16_t id) {
    ReadBlock rb(*this);
    if (!rb.r.attributes.present) return false;
    uint32_t count = 0;
    std::vector<Splice> splices{FilterAttributes(rb.r, {id}, &count)};
    // Nothing matched, so the bytes are not rewritten.
    if (count == rb.r.attributes.count) return false;
    std::vector<uint8_t> work(bytes.Data(), bytes.Data() + Size());
    const uint64_t infoAt = rb.InfoAt();
    std::vector<uint8_t> out = Assemble(work, splices);
    // The size field holds the number of bytes behind itself, hence the 4. The info part lies in
    // front of the attributes, so its offset is the same in the new bytes.
    St32(out.data() + infoAt + kInfoSizeField, uint32_t(out.size() - infoAt - 4));
    St16(out.data() + infoAt + kInfoAttributes, uint16_t(count));
    bytes.Assign(out.data(), out.size());
    return true;
}

bool TBlock::DeleteCharAt(uint32_t position) {
    return !DeleteChars({position}).empty();
}

std::vector<uint32_t> TBlock::DeleteSpecialChars() {
    std::vector<uint32_t> positions;
    {
        // The reader lives only in this scope, because DeleteChars replaces the bytes it is
        // attached to.
        ReadBlock rb(*this);
        const std::u16string& t = rb.r.Text();
        for (uint32_t i = 0; i < rb.r.N(); ++i)
            if (IsPlaceholder(t[i])) positions.push_back(i + 1);
    }
    std::vector<uint32_t> deleted;
    if (!positions.empty()) {
        LoadRunsForEditing();
        deleted = DeleteChars(positions);
        // The lists serve only this rewrite; emptying them keeps them from going stale when the
        // block is edited later.
        ClearEditLists();
    }
    // Also set when DeleteChars refused everything, as it does for a block that is not UTF-16.
    specialCount = 0;
    return deleted;
}

// Filters the positions, then handles each section in one of two ways: records that keep their
// size are changed in `work`, and sections that change length become splices. Assemble joins both,
// and the header and info fields are written last, at their new offsets. On success the edit lists
// stay filled and match the new bytes. The block's start, end, objects and shapes are not touched;
// the returned positions tell the caller what went.
std::vector<uint32_t> TBlock::DeleteChars(const std::vector<uint32_t>& positions) {
    ReadBlock rb(*this);
    const HostBufferReader& r = rb.r;
    const uint32_t n = r.N();
    std::vector<uint32_t> d;
    if (r.BytesPerChar() != 2) return d;
    const std::u16string& text = r.Text();
    for (uint32_t p : positions) {
        // Skips 0, positions behind the text, repeats and any that go backwards: {3, 3, 2, 5}
        // becomes {3, 5}. Deleted relies on this order.
        if (p == 0 || p > n || (!d.empty() && p <= d.back())) continue;
        if (text[p - 1] == kObjectChar || text[p - 1] == kParagraphMark) continue;
        d.push_back(p);
    }
    if (d.empty()) return d;
    const Deleted del{d};
    // The lists are taken from the bytes as they are, whatever edited them.
    LoadRunsForEditing();

    const uint8_t* old = bytes.Data();
    // Keeps the old length until Assemble, so each offset taken from the reader is valid in it.
    std::vector<uint8_t> work(old, old + Size());
    std::vector<Splice> splices;

    // Text.
    {
        Splice sp{kHeaderWordSize, (uint64_t(n) + 1) * 2, {}};
        sp.bytes.reserve(size_t(sp.removed));
        size_t next = 0;
        // Runs to n inclusive to copy the final 0, which no deleted position can name because
        // positions end at n.
        for (uint32_t i = 0; i <= n; ++i) {
            if (next < d.size() && d[next] == i + 1) {
                ++next;
                continue;
            }
            sp.bytes.push_back(uint8_t(text[i]));
            sp.bytes.push_back(uint8_t(text[i] >> 8));
        }
        splices.push_back(std::move(sp));
    }

    // Runs: a run that loses every character goes; equal runs that meet
    // across a removed one merge. One run always stays: a block without one
    // does not read.
    std::vector<UnpackedRun> runs;
    runs.reserve(editRuns.size());
    std::vector<uint16_t> droppedIds, keptIds;
    std::vector<uint32_t> droppedFormats;
    bool gap = false;
    for (size_t i = 0; i < editRuns.size(); ++i) {
        UnpackedRun run = editRuns[i];
        uint8_t* p = run.data();
        const uint32_t start = Ld16(p + HostRunRecord::kStart);
        const uint32_t length = Ld16(p + HostRunRecord::kLength);
        const uint32_t newStart = start - del.Before(start);
        uint32_t newLength = 0;
        // A run at 5 with length 4 ends at 8. Deleting 6 and 7 gives 8 - 2 + 1 - 5 = 2; deleting
        // all four gives 8 - 4 + 1 - 5 = 0. A run of length 0 has no last character and skips the
        // sum.
        if (length) {
            const uint32_t end = start + length - 1;
            newLength = end - del.Through(end) + 1 - newStart;
        }
        St16(p + HostRunRecord::kStart, uint16_t(newStart));
        St16(p + HostRunRecord::kLength, uint16_t(newLength));
        const uint16_t attrId = Ld16(p + HostRunRecord::kAttrId);
        // Runs that were empty before are kept. The last run stays even when emptied if no other
        // was kept, so that the list is not empty when packed below.
        if (length && newLength == 0 && !(runs.empty() && i + 1 == editRuns.size())) {
            if (attrId) droppedIds.push_back(attrId);
            droppedFormats.push_back(Ld16(p + HostRunRecord::kFormat));
            gap = true;
            continue;
        }
        // Only neighbours that a removed run had separated are joined; equal runs that already
        // touched stay apart. With runs 1..3, 4 and 5..6, the outer two alike, deleting 4 leaves
        // one run of length 3 + 2 = 5.
        if (gap && !runs.empty() && SameRunAttributes(runs.back(), run)) {
            uint8_t* prev = runs.back().data() + HostRunRecord::kLength;
            St16(prev, uint16_t(Ld16(prev) + newLength));
        } else {
            runs.push_back(run);
            if (attrId) keptIds.push_back(attrId);
        }
        gap = false;
    }
    editRuns = std::move(runs);

    // Attribute records that no remaining run carries go with their runs.
    std::sort(keptIds.begin(), keptIds.end());
    // Only ids of dropped runs are considered, so a record that no run carried to begin with
    // stays.
    std::vector<uint16_t> dropIds;
    for (uint16_t id : droppedIds)
        if (!std::binary_search(keptIds.begin(), keptIds.end(), id)) dropIds.push_back(id);
    // FilterAttributes looks ids up by binary search and needs them sorted.
    std::sort(dropIds.begin(), dropIds.end());
    dropIds.erase(std::unique(dropIds.begin(), dropIds.end()), dropIds.end());
    uint32_t attributeCount = r.attributes.present ? r.attributes.count : 0;
    if (!dropIds.empty()) splices.push_back(FilterAttributes(r, dropIds, &attributeCount));

    // Character formats that no remaining run uses go with their runs.
    std::vector<uint32_t> formatMap(editFormats.size() + 1);
    {
        std::vector<bool> used(editFormats.size() + 1, false);
        for (const UnpackedRun& run : editRuns) {
            const uint32_t f = Ld16(run.data() + HostRunRecord::kFormat);
            if (f < used.size()) used[f] = true;
        }
        std::vector<bool> keep(editFormats.size() + 1, true);
        // A format goes only if a dropped run used it and no remaining run does; formats unused
        // before the deletion are kept.
        for (uint32_t f : droppedFormats)
            if (f != 0 && f < keep.size() && !used[f]) keep[f] = false;
        std::vector<HostCharFormat> formats;
        for (uint32_t f = 1; f < keep.size(); ++f) {
            if (!keep[f]) continue;
            formats.push_back(editFormats[f - 1]);
            formatMap[f] = uint32_t(formats.size());
        }
        // With no format removed the indices still hold and the format sections are copied as they
        // are. Otherwise base and extension records are both rewritten, as they are matched by
        // index.
        if (formats.size() != editFormats.size()) {
            for (UnpackedRun& run : editRuns) {
                uint8_t* f = run.data() + HostRunRecord::kFormat;
                if (Ld16(f) < formatMap.size()) St16(f, uint16_t(formatMap[Ld16(f)]));
            }
            editFormats = std::move(formats);
            Splice base{Offset(r, r.charFormats.data), r.charFormats.bytes, {}};
            base.bytes.resize(editFormats.size() * size_t(kCharFormatBaseSize));
            PackCharFormats(base.bytes.data(), editFormats);
            splices.push_back(std::move(base));
            if (r.charFormatExt.present) {
                Splice ext{Offset(r, r.charFormatExt.data), r.charFormatExt.bytes, {}};
                ext.bytes.resize(editFormats.size() * size_t(kCharFormatExtSize));
                PackCharFormatExtensions(ext.bytes.data(), editFormats);
                splices.push_back(std::move(ext));
            }
        }
    }
    {
        Splice base{Offset(r, r.runs.data), r.runs.bytes, {}};
        base.bytes.resize(editRuns.size() * size_t(kRunSize));
        // Takes the runs as one unbroken array beginning at the first, which exists because the
        // loop above keeps at least one.
        PackUnpackedRuns(base.bytes.data(), editRuns.front().data(), editRuns.size());
        splices.push_back(std::move(base));
        // An extension section is written only where the block had one; the default extensions in
        // editRuns otherwise serve for comparison only.
        if (r.runExt.present) {
            Splice ext{Offset(r, r.runExt.data), r.runExt.bytes, {}};
            ext.bytes.resize(editRuns.size() * size_t(kRunExtSize));
            PackUnpackedRunExtensions(ext.bytes.data(), editRuns.front().data(), editRuns.size());
            splices.push_back(std::move(ext));
        }
    }

    // Paragraphs: the mark that ends one is never deleted.
    for (uint32_t i = 0; i < r.paragraphs.count; ++i) {
        uint8_t* p = work.data() + Offset(r, r.paragraphs.data) + uint64_t(i) * kParagraphSize;
        const uint32_t start = Ld16(p + HostParagraphRecord::kStart);
        const uint32_t end = Ld16(p + HostParagraphRecord::kEnd);
        St16(p + HostParagraphRecord::kStart, uint16_t(start - del.Before(start)));
        St16(p + HostParagraphRecord::kEnd, uint16_t(end - del.Through(end)));
    }
    // Anchored objects: one anchored at a deleted character keeps its
    // position, now that of the character behind it.
    if (r.frames.present) {
        uint8_t* p = work.data() + Offset(r, r.frames.data);
        ByteCursor c(p, p + r.frames.bytes, kErrInvalidInput);
        for (uint32_t i = 0; i < r.frames.count; ++i) {
            uint8_t* head = const_cast<uint8_t*>(c.Take(kFrameHeadSize));
            c.Take(Ld32(head + kFrameHeadLength));
            Follow16(head + hostobj::AnchoredHead::kAnchor, del);
        }
    }
    if (r.sectionRanges.present) {
        for (uint32_t i = 0; i < r.sectionRanges.count; ++i) {
            uint8_t* p =
                work.data() + Offset(r, r.sectionRanges.data) + uint64_t(i) * kSectionRangeSize;
            Follow16(p + HostSectionRange::kStart, del);
            Follow16(p + HostSectionRange::kEnd, del);
        }
    }
    for (const BlockSection* grid : {&r.tables, &r.tables20, &r.tableSets})
        FollowTableCells(r, *grid, del, work);

    uint16_t flags = r.Flags(), flags2 = r.Flags2();
    struct RangeSection {
        const BlockSection* section;
        uint32_t size;
        bool drop;
        uint16_t flag;   // of F
        uint16_t flag2;  // of F2
    };
    // Field ranges are kept even when all their characters go; the other kinds lose such records.
    // A 0 in either flag column leaves that flag word unchanged.
    const RangeSection ranges[] = {
        {&r.bookmarks, kRangeRecordSize, true, kFBookmarks, 0},
        {&r.permissions, kRangeRecordSize, true, kFPermissions, 0},
        {&r.revisions, kRevisionRecordSize, true, kFRevisions, 0},
        {&r.fieldRanges, kFieldRangeRecordSize, false, 0, kF2FieldRanges},
        {&r.commentRanges, kCommentRangeRecordSize, true, 0, kF2CommentRanges},
    };
    for (const RangeSection& rs : ranges) {
        Splice sp;
        if (!FollowRanges(r, *rs.section, rs.size, del, rs.drop, work, &sp)) continue;
        // An empty splice means the section is gone, and its flag must go with it or a reader
        // would expect a section at that place.
        if (sp.bytes.empty()) {
            flags &= uint16_t(~rs.flag);
            flags2 &= uint16_t(~rs.flag2);
        }
        splices.push_back(std::move(sp));
    }
    if (r.marks.present) {
        for (uint32_t i = 0; i < r.marks.count; ++i) {
            uint8_t* p = work.data() + Offset(r, r.marks.data) + uint64_t(i) * kMarkRecordSize;
            // Moves like the start of a range: a mark at 5 with 2 and 5 deleted goes to 3.
            St32(p, Ld32(p) - del.Through(Ld32(p)));
        }
    }
    if (flags & kFSecondFlags) {
        // The second flag word lies behind the revisions; it goes when no
        // section of its own is left.
        const uint64_t at = Offset(r, r.revisions.data) + r.revisions.bytes;
        if (flags2 == 0) {
            splices.push_back({at, kCountWordSize, {}});
            flags &= uint16_t(~kFSecondFlags);
        } else {
            St16(work.data() + at, flags2);
        }
    }

    std::vector<uint8_t> out = Assemble(work, splices);
    const uint32_t newN = n - uint32_t(d.size());
    // Each deleted character moves the info part forward by 2 bytes, so the old offset no longer
    // fits.
    const uint64_t newInfoAt = kHeaderWordSize + (uint64_t(newN) + 1) * 2;
    uint8_t* b = out.data();
    // The character count is in the low 16 bits; the upper 16 are kept as they were.
    St32(b, (Ld32(b) & 0xFFFF0000u) | newN);
    St32(b + newInfoAt + kInfoSizeField, uint32_t(out.size() - newInfoAt - 4));
    St16(b + newInfoAt + kInfoRuns, uint16_t(editRuns.size()));
    St16(b + newInfoAt + kInfoCharFormats, uint16_t(editFormats.size()));
    St16(b + newInfoAt + kInfoAttributes, uint16_t(attributeCount));
    St16(b + newInfoAt + kInfoFlags, flags);
    bytes.Assign(out.data(), out.size());
    // The positions belong to the old text, which the reader still holds as a string of its own.
    const uint32_t placeholders = uint32_t(
        std::count_if(d.begin(), d.end(), [&](uint32_t p) { return IsPlaceholder(text[p - 1]); }));
    // Limited to the current count, so that a count smaller than the placeholders removed ends at
    // 0 instead of wrapping round.
    specialCount -= std::min(specialCount, placeholders);
    return d;
}

}  // namespace mw
