// Edits of finished blocks: the block string table, frame records, and the
// table cells that follow an inserted character.
#include <cstring>
#include <vector>

#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "host/tblock.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

namespace {

// The reader points into the block's bytes, and Splice resizes them. Offsets must therefore be
// taken before the first Splice and used from then on in place of pointers.
struct ReadBlock {
    HostBufferReader r;
    explicit ReadBlock(const TBlock& b, uint32_t options = HostBufferReader::kPlaceAbsent) {
        r.Attach(b.bytes.Data(), b.bytes.Data() + b.Size(), options);
    }
    uint64_t Offset(const uint8_t* p) const { return uint64_t(p - r.Begin()); }
    uint64_t InfoOffset() const {
        return kHeaderWordSize + (uint64_t(r.N()) + 1) * r.BytesPerChar();
    }
};

// Replaces `removed` bytes at `at` by `inserted` bytes (zeroed), moving S by
// the difference; returns the start of the inserted bytes.
uint8_t* Splice(TBlock& b, uint64_t infoAt, uint64_t at, uint64_t removed, uint64_t inserted) {
    const uint64_t size = b.Size();
    const uint32_t s = Ld32(b.bytes.Data() + infoAt + kInfoSizeField);
    // Computed and checked before anything is changed, so a size that does not fit leaves the
    // block as it was.
    const uint64_t newS = uint64_t(s) - removed + inserted;
    if (newS > 0xFFFFFFFFull) ThrowError(kErrGeneral);
    // Copied out first, since a shrinking Resize would cut it off. With 100 bytes, at = 40, 10
    // removed and 4 inserted, the 50 bytes from 50 on move to 44 and S falls by 6.
    std::vector<uint8_t> tail(b.bytes.Data() + at + removed, b.bytes.Data() + size);
    uint8_t* p = b.bytes.Resize(size - removed + inserted);
    std::memset(p + at, 0, size_t(inserted));
    if (!tail.empty()) std::memcpy(p + at + inserted, tail.data(), tail.size());
    St32(p + infoAt + kInfoSizeField, uint32_t(newS));
    return p + at;
}

void SetFlag(TBlock& b, uint64_t infoAt, uint16_t flag, bool on) {
    uint8_t* f = b.bytes.Data() + infoAt + kInfoFlags;
    St16(f, on ? uint16_t(Ld16(f) | flag) : uint16_t(Ld16(f) & ~flag));
}

}  // namespace

uint32_t TBlock::ReadStringTable(CStringTable& table) const {
    table.Clear();
    ReadBlock rb(*this, HostBufferReader::kKeepStrings);
    for (const auto& s : rb.r.Strings()) table.Add(s);
    return uint32_t(rb.r.Strings().size());
}

void TBlock::WriteStringTable(const CStringTable& table) {
    ReadBlock rb(*this);
    const BlockSection& sec = rb.r.strings;
    const uint64_t infoAt = rb.InfoOffset();
    // A present section starts at its count word, in front of the data; an absent one has only the
    // place where it would go.
    const uint64_t at = rb.Offset(sec.data) - (sec.present ? kCountWordSize : 0);
    const uint64_t oldBytes = sec.present ? kCountWordSize + sec.bytes : 0;
    const uint64_t newBytes = table.Empty() ? 0 : kCountWordSize + table.ByteTotal();
    // Checked before the first write, so a table with too many strings fails with the block
    // unchanged.
    const uint16_t count = CheckedU16(table.Count());
    uint8_t* p = nullptr;
    if (oldBytes == newBytes) {
        if (newBytes == 0) return;
        // Same size: written in place, in storage of this block's own.
        p = (bytes.IsUnique() ? bytes.Data() : bytes.Resize(bytes.Size())) + at;
    } else {
        p = Splice(*this, infoAt, at, oldBytes, newBytes);
    }
    if (newBytes) {
        St16(p, count);
        table.Serialize(p + kCountWordSize);
    }
    // The info part lies in front of the sections, so its offset is still right after the splice.
    SetFlag(*this, infoAt, kFStrings, newBytes != 0);
}

bool TBlock::AddStringId(const CStringTable& pool, uint32_t* id) {
    if (*id == 0 || *id > pool.Count()) {
        *id = 0;
        return false;
    }
    CStringTable own;
    ReadStringTable(own);
    // The block is rewritten only when the string was new to it; otherwise just the id changes.
    bool added = false;
    *id = own.AddEx(pool.At(*id), &added);
    if (added) WriteStringTable(own);
    return added;
}

uint8_t* TBlock::AddFrameRecord(uint32_t size) {
    if (size < kFrameHeadSize) return nullptr;
    ReadBlock rb(*this);
    const BlockSection& sec = rb.r.frames;
    const uint64_t infoAt = rb.InfoOffset();
    uint8_t* rec = nullptr;
    if (sec.present) {
        const uint64_t countAt = rb.Offset(sec.data) - kCountWordSize;
        // Checked before the splice, so a full section fails without having grown.
        const uint16_t count = CheckedU16(uint64_t(sec.count) + 1);
        // The new record goes behind the last one; the count word in front of the section keeps
        // its offset.
        rec = Splice(*this, infoAt, rb.Offset(sec.data) + sec.bytes, 0, size);
        St16(bytes.Data() + countAt, count);
    } else {
        // An absent section needs its count word as well, so both are inserted at once and the
        // record begins behind it.
        uint8_t* p = Splice(*this, infoAt, rb.Offset(sec.data), 0, uint64_t(size) + kCountWordSize);
        St16(p, 1);
        rec = p + kCountWordSize;
        SetFlag(*this, infoAt, kFFrames, true);
    }
    // The rest of the record is still zero from Splice; the stored length leaves out the head, so
    // a record of 60 bytes gets 0.
    St32(rec + kFrameHeadLength, size - kFrameHeadSize);
    return rec;
}

void ShiftTableCellsAt(uint8_t* tables, const uint8_t* limit, uint32_t count, uint32_t position) {
    ByteCursor c(tables, limit, kErrInvalidInput);
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t* head = c.Take(kTableGridHeadSize);
        const uint64_t n = uint64_t(Ld16(head + HostTableGridHead::kRows)) *
                           Ld16(head + HostTableGridHead::kColumns);
        uint8_t* cells = const_cast<uint8_t*>(c.TakeArray(n, kCellRecordSize));
        if (n == 0) continue;
        auto at = [&](uint64_t k, uint32_t field) { return cells + k * kCellRecordSize + field; };
        if (Ld16(at(n - 1, HostCellRecord::kEnd)) < position) continue;  // ends before it
        // Three cases: a table ending before the position was skipped above, one starting behind
        // it moves whole, and otherwise the first cell that ends at or after it grows and later
        // ones move. Cells 1..3, 4..6 and 7..9 with position 5 become 1..3, 4..7 and 8..10. A
        // position equal to the first start counts as inside that cell.
        const bool after = Ld16(at(0, HostCellRecord::kStart)) > position;
        bool grown = after;
        for (uint64_t k = 0; k < n; ++k) {
            uint8_t* first = at(k, HostCellRecord::kStart);
            uint8_t* last = at(k, HostCellRecord::kEnd);
            if (grown) {
                St16(first, CheckedU16(uint64_t(Ld16(first)) + 1));
                St16(last, CheckedU16(uint64_t(Ld16(last)) + 1));
            } else if (Ld16(last) >= position) {
                St16(last, CheckedU16(uint64_t(Ld16(last)) + 1));
                grown = true;
            }
        }
    }
}

}  // namespace mw
