// TBlock::InsertObjectRecord: an inline object record (and its position
// record) added to a finished block, with its object character.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "host/tblock.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

namespace {

constexpr char16_t kObjectChar = 0x0001;
// This value lies in the range that TextStore::IsSpecialChar counts, so overwriting one in the
// text has to lower specialCount as well.
constexpr char16_t kObjectPlaceholder = 0xFDD0;

struct Insertion {
    uint64_t at;  // offset in the old bytes
    std::vector<uint8_t> bytes;
};

// The old bytes with the insertions placed at their offsets (stable for equal offsets).
std::vector<uint8_t> Assemble(const uint8_t* old, uint64_t size, std::vector<Insertion>& ins) {
    // The sort reorders the caller's vector, so an index into it taken earlier no longer names the
    // same insertion afterwards.
    std::stable_sort(ins.begin(), ins.end(),
                     [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
    uint64_t total = size;
    for (const Insertion& i : ins) total += i.bytes.size();
    std::vector<uint8_t> out;
    out.reserve(size_t(total));
    uint64_t from = 0;
    // With 10 old bytes and two insertions at offset 4, of 3 and 2 bytes, this copies old bytes 0
    // to 3, the 3 bytes, nothing, then the 2 bytes; the last six old bytes follow, 15 in all.
    for (const Insertion& i : ins) {
        out.insert(out.end(), old + from, old + i.at);
        out.insert(out.end(), i.bytes.begin(), i.bytes.end());
        from = i.at;
    }
    out.insert(out.end(), old + from, old + size);
    return out;
}

// Used here only on sections of a reader attached to the new byte vector, which is writable. The
// sections of the reader over the old block must stay as they are.
uint8_t* Mutable(const BlockSection& s) {
    return const_cast<uint8_t*>(s.data);
}

// u16 field += 1 when at or after the position (strictly after with `after`).
void Move16(uint8_t* p, uint32_t position, bool after = false) {
    const uint32_t v = Ld16(p);
    // For position 5, a value of 5 becomes 6, but stays 5 when `after` is set.
    if (after ? v > position : v >= position) St16(p, CheckedU16(uint64_t(v) + 1));
}

void Move32(uint8_t* p, uint32_t position) {
    const uint32_t v = Ld32(p);
    if (v >= position) {
        // Adding one to the largest value would wrap to 0, so it is refused.
        if (v == UINT32_MAX) ThrowError(kErrGeneral);
        St32(p, v + 1);
    }
}

// Start (u32 at 0) and end (u32 at 4) of every record of a range-like section.
void MoveRanges(const BlockSection& s, uint32_t size, uint32_t position, bool withEnd = true) {
    if (!s.present) return;
    uint8_t* p = Mutable(s);
    for (uint32_t i = 0; i < s.count; ++i, p += size) {
        Move32(p, position);
        if (withEnd) Move32(p + 4, position);
    }
}

}  // namespace

// Collects every added piece as an insertion at an offset of the old bytes, builds the new block
// in a separate vector, then patches counts and positions there. The block's own bytes are
// replaced only at the end, so a check that throws leaves them as they were. The result and
// *positionRecord point into the new bytes; the payload behind the record's head is zeroed for the
// caller to fill.
uint8_t* TBlock::InsertObjectRecord(uint32_t payloadSize, uint32_t position,
                                    bool replacePlaceholder, uint8_t** positionRecord) {
    if (positionRecord) *positionRecord = nullptr;
    HostBufferReader r;
    // The position section needs a place even when it is absent, because a new one may be inserted
    // there.
    r.Attach(bytes.Data(), bytes.Data() + Size(), HostBufferReader::kPlaceAbsent);
    if (r.BlockSize() != Size()) ThrowError(kErrInvalidInput);
    const uint8_t* old = bytes.Data();
    const uint32_t n = r.N();
    const uint32_t bpc = r.BytesPerChar();
    const std::u16string& text = r.Text();
    // The text takes one character more than the n counted ones, so with n = 10 and two bytes per
    // character the info part starts 22 bytes behind the header word.
    const uint64_t infoAt = kHeaderWordSize + (uint64_t(n) + 1) * bpc;

    if (position == 0 || position > n + 1) ThrowError(kErrGeneral);
    if (replacePlaceholder) {
        // The test of specialCount keeps the decrement at the end from wrapping below zero.
        if (position > n || text[position - 1] != kObjectPlaceholder || specialCount == 0)
            ThrowError(kErrGeneral);
    } else if (uint64_t(n) + 2 > kMaxBlockChars) {
        ThrowError(kErrGeneral);  // the block would pass its character limit
    }
    // Object characters without a record of their own (objects not written)
    // leave the new record behind the last one.
    const uint32_t objectCount = r.objects.count;
    // The object characters before the position give the index: with characters at 2 and 4 and
    // position 6 it is 2, or 1 when the block has just one record.
    const uint32_t objectIndex = std::min<uint32_t>(
        objectCount,
        uint32_t(std::count(text.begin(), text.begin() + (position - 1), kObjectChar)));
    const uint16_t newObjectCount = CheckedU16(uint64_t(objectCount) + 1);
    // An existing section must keep one record per object, so it grows even when the caller asks
    // for no position record; asking for one creates the section if needed.
    const bool keepPositions = r.objectPositions.present || positionRecord != nullptr;
    const uint64_t oldS = Ld32(old + infoAt + kInfoSizeField);
    // Adds up the largest possible growth, counting a run, its extension and a whole position
    // section even if they are not added. The later cast of the new size to 32 bits therefore
    // cannot cut it.
    if (oldS + kRunSize + kRunExtSize + kObjectHeadSize + uint64_t(payloadSize) +
            (uint64_t(objectCount) + 1) * kObjectPositionSize >
        0xFFFFFFFFull)
        ThrowError(kErrGeneral);

    // Which run takes the inserted character: the one covering the position,
    // else the last when it has no attribute id; else a new run is appended.
    const uint32_t runCount = r.runs.count;
    uint32_t growRun = UINT32_MAX;
    bool appendRun = false;
    if (!replacePlaceholder) {
        for (uint32_t i = 0; i < runCount; ++i) {
            const TextRun run = r.Run(i);
            // A run covers start to start + length - 1, so start 5 with length 3 takes positions 5
            // to 7. Empty runs cover nothing.
            if (run.length && run.start <= position &&
                position < uint32_t(run.start) + run.length) {
                growRun = i;
                break;
            }
        }
        if (growRun == UINT32_MAX) {
            if (r.Run(runCount - 1).attrId == 0)
                growRun = runCount - 1;
            else
                appendRun = true;
        }
    }

    std::vector<Insertion> ins;
    // Bytes added behind the text only; the inserted character does not count towards the info
    // size field.
    uint64_t sGrowth = 0;
    if (!replacePlaceholder) {
        // The low byte comes first and the rest stay 0, which gives the right character for either
        // width.
        std::vector<uint8_t> ch(bpc, 0);
        ch[0] = uint8_t(kObjectChar);
        ins.push_back({kHeaderWordSize + uint64_t(position - 1) * bpc, std::move(ch)});
    }
    if (appendRun) {
        // The new run copies the last one and so keeps its other fields; only attribute id, start
        // and length are set anew.
        const uint8_t* last = r.runs.data + uint64_t(runCount - 1) * kRunSize;
        std::vector<uint8_t> run(last, last + kRunSize);
        St32(&run[HostRunRecord::kAttrId], 0);
        St16(&run[HostRunRecord::kStart], CheckedU16(position));
        St16(&run[HostRunRecord::kLength], 1);
        ins.push_back({uint64_t(r.runs.data - old) + r.runs.bytes, std::move(run)});
        sGrowth += kRunSize;
        if (r.runExt.present) {
            // Extension records run parallel to the runs, so the new run needs one too, copied
            // from the same last run.
            const uint8_t* ext = r.runExt.data + uint64_t(runCount - 1) * kRunExtSize;
            ins.push_back({uint64_t(r.runExt.data - old) + r.runExt.bytes,
                           std::vector<uint8_t>(ext, ext + kRunExtSize)});
            sGrowth += kRunExtSize;
        }
    }
    const uint64_t objectAt = objectIndex < objectCount
                                  ? uint64_t(r.ObjectRecord(objectIndex, nullptr) - old)
                                  : uint64_t(r.objects.data - old) + r.objects.bytes;
    {
        std::vector<uint8_t> rec(kObjectHeadSize + size_t(payloadSize), 0);
        St32(&rec[kObjectHeadLength], payloadSize);
        sGrowth += rec.size();
        ins.push_back({objectAt, std::move(rec)});
    }
    // Slots are indexes in the order of insertion and hold only until Assemble sorts the vector.
    const size_t objectSlot = ins.size() - 1;
    size_t positionSlot = 0;
    uint64_t positionOffset = 0;  // of the new record within its insertion
    if (keepPositions) {
        // A new section holds a zeroed record for every object.
        uint64_t at = uint64_t(r.objectPositions.data - old);
        uint64_t count = 1;
        if (r.objectPositions.present) {
            at += uint64_t(objectIndex) * kObjectPositionSize;
        } else {
            // With two old objects and objectIndex 1, the new section gets three zeroed records
            // and the wanted one lies one record size into it.
            count = uint64_t(objectCount) + 1;
            positionOffset = uint64_t(objectIndex) * kObjectPositionSize;
        }
        positionSlot = ins.size();
        ins.push_back({at, std::vector<uint8_t>(size_t(count * kObjectPositionSize), 0)});
        sGrowth += count * kObjectPositionSize;
    }
    const uint64_t newS = oldS + sGrowth;

    // Where an insertion lands in the new bytes: behind every insertion at a
    // smaller offset and every earlier one at the same offset (Assemble keeps
    // their order).
    auto landing = [&](size_t k) {
        // If a 2-byte character goes in at 10, a 40-byte record at 100 and another piece after it
        // also at 100, that last piece lands at 100 + 2 + 40 = 142.
        uint64_t at = ins[k].at;
        for (size_t j = 0; j < ins.size(); ++j)
            if (ins[j].at < ins[k].at || (ins[j].at == ins[k].at && j < k))
                at += ins[j].bytes.size();
        return at;
    };
    // Both landings must be computed before Assemble, which sorts the insertions.
    const uint64_t newObjectAt = landing(objectSlot);
    const uint64_t newPositionAt = keepPositions ? landing(positionSlot) + positionOffset : 0;

    std::vector<uint8_t> out = Assemble(old, Size(), ins);
    const uint64_t newInfoAt = infoAt + (replacePlaceholder ? 0 : bpc);
    uint8_t* base = out.data();
    const uint32_t header = Ld32(base);
    if (replacePlaceholder) {
        // The placeholder needs two bytes per character, hence the step of 2 rather than bpc.
        St16(base + kHeaderWordSize + uint64_t(position - 1) * 2, kObjectChar);
    } else {
        // The character count sits in the low 16 bits; the upper half of the header word is kept.
        St32(base, (header & 0xFFFF0000u) | (n + 1));
    }
    // Size, counts and flags have to be right before the second reader is attached, since it finds
    // the sections through them.
    St32(base + newInfoAt + kInfoSizeField, uint32_t(newS));
    if (appendRun) St16(base + newInfoAt + kInfoRuns, CheckedU16(uint64_t(runCount) + 1));
    St16(base + newInfoAt + kInfoObjects, newObjectCount);
    if (keepPositions)
        St16(base + newInfoAt + kInfoFlags,
             uint16_t(Ld16(base + newInfoAt + kInfoFlags) | kFObjectPositions));

    if (!replacePlaceholder) {
        // Everything at or after the position follows the new character.
        HostBufferReader w;
        w.Attach(base, base + out.size(), 0);
        uint8_t* runs = Mutable(w.runs);
        // Stops at the old run count: an appended run already has its final start.
        for (uint32_t i = 0; i < runCount; ++i) {
            uint8_t* run = runs + uint64_t(i) * kRunSize;
            // With a growing run, the runs behind it in the list move by one. Runs 1 to 4 and 5 to
            // 7 with position 3 become 1 to 5 and 6 to 8. Without one, only runs that start behind
            // the position move.
            if (i == growRun) {
                St16(run + HostRunRecord::kLength,
                     CheckedU16(uint64_t(Ld16(run + HostRunRecord::kLength)) + 1));
            } else if (growRun != UINT32_MAX ? i > growRun
                                             : Ld16(run + HostRunRecord::kStart) > position) {
                St16(run + HostRunRecord::kStart,
                     CheckedU16(uint64_t(Ld16(run + HostRunRecord::kStart)) + 1));
            }
        }
        uint8_t* par = Mutable(w.paragraphs);
        for (uint32_t i = 0; i < w.paragraphs.count; ++i, par += kParagraphSize) {
            // A paragraph that starts at the position takes the character.
            Move16(par + HostParagraphRecord::kStart, position, true);
            // For position 5, a paragraph from 5 to 9 becomes 5 to 10, while one ending at 4
            // stays.
            Move16(par + HostParagraphRecord::kEnd, position);
        }
        const BlockSection* grids[] = {&w.tables, &w.tables20, &w.tableSets};
        for (const BlockSection* g : grids)
            if (g->present) ShiftTableCellsAt(Mutable(*g), g->data + g->bytes, g->count, position);
        if (w.sectionRanges.present) {
            uint8_t* s = Mutable(w.sectionRanges);
            for (uint32_t i = 0; i < w.sectionRanges.count; ++i, s += kSectionRangeSize) {
                Move16(s + HostSectionRange::kStart, position, true);
                // An end of 0 stays 0, as the position is at least 1.
                Move16(s + HostSectionRange::kEnd, position);
            }
        }
        // These starts count the characters before the range, so a start equal to the position
        // moves. With position 5, a range with start 4 and end 8 becomes 4 and 9 and takes in the
        // new character; a start of 5 becomes 6.
        MoveRanges(w.bookmarks, kRangeRecordSize, position);
        MoveRanges(w.permissions, kRangeRecordSize, position);
        MoveRanges(w.revisions, kRevisionRecordSize, position);
        MoveRanges(w.marks, kMarkRecordSize, position, false);
        MoveRanges(w.fieldRanges, kFieldRangeRecordSize, position);
        MoveRanges(w.commentRanges, kCommentRangeRecordSize, position);
    } else {
        // Replacing a placeholder leaves the text length alone, so no position moves; just the
        // count of special characters drops.
        --specialCount;
    }

    uint8_t* p = bytes.Assign(out.data(), out.size());
    if (positionRecord && keepPositions) *positionRecord = p + newPositionAt;
    return p + newObjectAt;
}

}  // namespace mw
