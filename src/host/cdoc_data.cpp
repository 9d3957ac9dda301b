/*
 * Holds the document data record in memory, writes it as one block and checks such a block before
 * it is read. The setters change a header field, the data it describes and size_ together, where
 * size_ counts the bytes behind the size word. Serialize relies on that sum, and
 * ValidateDocDataBlock walks the parts in the same order: header, second string, first string,
 * blob, string table, ranges, then the optional parts. LoadRecordStringList works on the view that
 * a successful check has filled.
 */
#include "host/cdoc_data.h"

#include <algorithm>
#include <cstring>

#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "host/pool_access.h"

namespace mw {

using namespace hostfmt;

CDocData::CDocData() {
    InitHeader(header_.data());
}

void CDocData::InitHeader(uint8_t* h) {
    // The zeroed lengths, counts and flags match the empty members of a new object, whose size_
    // starts as the header alone.
    std::memset(h, 0, kHeaderSize);
    St16(h + kHdrSize, kHeaderSize);
    St32(h + kHdrPageWidth, 12240);
    St32(h + kHdrPageHeight, 15840);
    St16(h + kHdrLeft, 1800);
    St16(h + kHdrTop, 1440);
    St16(h + kHdrRight, 1800);
    St16(h + kHdrBottom, 1440);
    St32(h + kHdrBackground, 0x80000000);
}

void CDocData::SetString(std::u16string& dst, uint32_t field, std::u16string_view s) {
    // The old length is known from the header field, so it has to leave size_ before the field is
    // overwritten.
    size_ -= Ld16(&header_[field]);
    const std::u16string_view cut = s.substr(0, std::min(s.size(), kMaxStringUnits));
    dst.assign(cut);
    // Counts bytes with the closing zero: "abc" takes 3 x 2 + 2 = 8. An empty string takes none,
    // not even a terminator, and putString in Serialize follows the same rule. At the cut of 32766
    // units the length is 65534, which still fits the field.
    const uint32_t bytes = dst.empty() ? 0 : uint32_t(dst.size() * 2 + 2);
    St16(&header_[field], uint16_t(bytes));
    size_ += bytes;
}

void CDocData::SetFirstString(std::u16string_view s) {
    SetString(first_, kHdrFirstLength, s);
}
void CDocData::SetSecondString(std::u16string_view s) {
    SetString(second_, kHdrSecondLength, s);
}

void CDocData::SetBlob(uint16_t count, const SharedBuffer& blob) {
    // Tested before anything changes, so a refused blob leaves the record as it was. The old blob
    // is still part of size_ here, which makes the limit a little stricter than the final size
    // needs.
    if (blob.Size() > 0xFFFFFFF0ull - size_) ThrowError(kErrGeneral);
    St16(&header_[kHdrBlobCount], count);
    size_ = uint32_t(size_ - blob_.Size() + blob.Size());
    blob_.ShareFrom(blob);
}

void CDocData::ClearBlob() {
    if (Ld16(&header_[kHdrBlobCount]) == 0) return;
    size_ -= uint32_t(blob_.Size());
    St16(&header_[kHdrBlobCount], 0);
    blob_.Clear();
}

void CDocData::SetStringTable(const CStringTable& table) {
    if (table.Count() > 0xFFFF || table.ByteTotal() > 0xFFFFFFF0ull - size_)
        ThrowError(kErrGeneral);
    size_ -= Ld32(&header_[kHdrStringBytes]);
    strings_ = table;
    St16(&header_[kHdrStringCount], uint16_t(strings_.Count()));
    St32(&header_[kHdrStringBytes], uint32_t(strings_.ByteTotal()));
    size_ += uint32_t(strings_.ByteTotal());
}

void CDocData::ClearStringTable() {
    if (Ld16(&header_[kHdrStringCount]) == 0) return;
    size_ -= Ld32(&header_[kHdrStringBytes]);
    strings_.Clear();
    St16(&header_[kHdrStringCount], 0);
    St32(&header_[kHdrStringBytes], 0);
}

void CDocData::SetRangesWithStrings(const std::vector<HostRangeRecord>& ranges,
                                    const CStringTable& pool) {
    if (ranges.size() > 0xFFFF) ThrowError(kErrGeneral);
    size_ -= uint32_t(ranges_.size() * HostRangeRecord::kSize);
    ranges_ = ranges;
    size_ += uint32_t(ranges_.size() * HostRangeRecord::kSize);
    St16(&header_[kHdrRangeCount], uint16_t(ranges_.size()));
    // The names go into a copy that is then set through SetStringTable, which keeps the limits,
    // header fields and size_ in one place. Until the loop has run, the records still hold indices
    // into `pool`.
    CStringTable table = strings_;
    for (auto& r : ranges_) r.nameId = CheckedU16(TranslateId(pool, r.nameId, table));
    SetStringTable(table);
}

void CDocData::SetExtension(uint32_t borderColour, uint16_t borderStyle) {
    // The 34 bytes are counted once; a second call replaces the contents and leaves size_ alone.
    if (!(Ld16(&header_[kHdrFlags]) & kFlagExtension)) size_ += kExtensionSize;
    St16(&header_[kHdrFlags], Ld16(&header_[kHdrFlags]) | kFlagExtension);
    extension_.fill(0);
    St32(extension_.data(), borderColour);
    St16(extension_.data() + 4, borderStyle);
}

void CDocData::DeleteCharAt(uint32_t pos) { DeleteChars({pos}); }

void CDocData::DeleteChars(const std::vector<uint32_t>& positions) {
    if (positions.empty()) return;
    // Characters deleted at or before a range position v.
    auto through = [&](uint32_t v) {
        // The positions must be ascending and free of duplicates: the binary search needs the
        // order, and a repeated position would count twice.
        return uint32_t(std::upper_bound(positions.begin(), positions.end(), v) - positions.begin());
    };
    std::vector<HostRangeRecord> kept;
    kept.reserve(ranges_.size());
    for (HostRangeRecord r : ranges_) {
        // By this arithmetic a range covers the characters start + 1 to end. With 5 and 6 deleted,
        // 4..8 becomes 4..6, while 4..6 becomes 4..4 and is dropped. Ranges that were empty
        // beforehand are shifted but kept.
        const bool covering = r.end > r.start;
        r.start -= std::min(r.start, through(r.start));
        r.end -= std::min(r.end, through(r.end));
        if (covering && r.end <= r.start) continue;
        kept.push_back(r);
    }
    size_ -= uint32_t((ranges_.size() - kept.size()) * HostRangeRecord::kSize);
    ranges_.swap(kept);
    St16(&header_[kHdrRangeCount], uint16_t(ranges_.size()));
}

void CDocData::ShiftRangesAt(uint32_t pos) {
    // With pos 5 the range 4..8 grows to 4..9 and takes in the new character, while 5..8 moves to
    // 6..9.
    for (auto& r : ranges_)
        if (r.end >= pos) {
            ++r.end;
            if (r.start >= pos) ++r.start;
        }
}

uint8_t* CDocData::Serialize(uint8_t* out) const {
    // The writer gets exactly TotalBytes(), so the check of the bytes left at the end detects a
    // size_ out of step with the parts.
    ByteWriter w(out, out + TotalBytes());
    w.U32(size_);
    if (size_ == 0) return w.Pos();
    w.Bytes(header_.data(), kHeaderSize);
    auto putString = [&](const std::u16string& s) {
        if (s.empty()) return;
        for (char16_t c : s) w.U16(uint16_t(c));
        w.U16(0);
    };
    putString(second_);
    putString(first_);
    w.Bytes(blob_.Data(), size_t(blob_.Size()));
    uint8_t* const strings = w.Take(strings_.ByteTotal());
    if (strings_.Serialize(strings) != strings + strings_.ByteTotal()) ThrowError(kErrGeneral);
    for (const auto& r : ranges_) {
        uint8_t* p = w.Take(HostRangeRecord::kSize);
        // Cleared first so that a byte EncodeTo does not set cannot carry over old buffer
        // contents.
        std::memset(p, 0, HostRangeRecord::kSize);
        r.EncodeTo(p);
    }
    // Extra bytes and parts A and B are not written here, so their header field and flags must be
    // zero in a record that is serialised.
    if (Ld16(&header_[kHdrFlags]) & kFlagExtension) w.Bytes(extension_.data(), kExtensionSize);
    if (w.Left() != 0) ThrowError(kErrGeneral);
    return w.Pos();
}

bool ValidateDocDataBlock(const uint8_t* h, uint64_t size, DocDataView* view) {
    if (!h || size < CDocData::kHeaderSize) return false;
    const uint32_t hs = Ld16(h + CDocData::kHdrSize);
    // A header longer than 48 bytes is accepted; the parts are then read from behind its stated
    // size.
    if (hs < CDocData::kHeaderSize || hs > size) return false;
    try {
        // A read past the end throws in the cursor, and the handler below turns that into false.
        ByteCursor c(h + hs, h + size, kErrInvalidInput);
        DocDataView v;
        v.header = h;
        v.secondLength = Ld16(h + CDocData::kHdrSecondLength);
        v.secondString = c.Take(v.secondLength);
        v.firstLength = Ld16(h + CDocData::kHdrFirstLength);
        v.firstString = c.Take(v.firstLength);
        v.blob = c.Pos();
        v.blobCount = Ld16(h + CDocData::kHdrBlobCount);
        for (uint32_t i = 0; i < v.blobCount; ++i) {
            const uint32_t len = Ld32(c.Take(4));
            // The length of a block includes its own 4 bytes, so 10 skips 6 more; a value below 4
            // would make the subtraction wrap.
            if (len < 4) return false;
            c.Take(len - 4);
        }
        v.blobBytes = uint64_t(c.Pos() - v.blob);
        v.stringCount = Ld16(h + CDocData::kHdrStringCount);
        v.stringBytes = Ld32(h + CDocData::kHdrStringBytes);
        if ((v.stringCount == 0) != (v.stringBytes == 0)) return false;
        v.strings = c.Take(v.stringBytes);
        v.rangeCount = Ld16(h + CDocData::kHdrRangeCount);
        v.ranges = c.TakeArray(v.rangeCount, HostRangeRecord::kSize);
        v.extraBytes = Ld32(h + CDocData::kHdrExtraBytes);
        v.extra = c.Take(v.extraBytes);
        const uint16_t flags = Ld16(h + CDocData::kHdrFlags);
        if (flags & CDocData::kFlagPartA) {
            v.partA = c.Pos();
            // Unlike in the blob, the length in front does not count itself.
            c.Take(c.U32());
        }
        if (flags & CDocData::kFlagPartB) {
            v.partB = c.Pos();
            c.Take(4);
            // The 2-byte length follows 4 fixed bytes, so a length of 10 makes part B 16 bytes
            // long.
            c.Take(c.U16());
        }
        if (flags & CDocData::kFlagExtension) v.extension = c.Take(CDocData::kExtensionSize);
        // Filled only on success, so a failed check leaves the caller's view untouched. Its
        // pointers lead into the block at `h`, which must outlive it.
        if (view) *view = v;
        return true;
    } catch (const mw::exception&) {
        return false;
    }
}

void LoadRecordStringList(const DocDataView& view, std::vector<std::u16string>& list) {
    list.clear();
    if (view.stringCount == 0) return;
    LoadPackedStringList(list, view.strings, view.stringCount, view.stringBytes);
}

uint64_t StringTableOffset(const uint8_t* h, uint64_t size) {
    DocDataView v;
    // The whole record is checked, so a part behind the strings that does not fit also gives 0. A
    // valid offset is at least 48, and a record without strings still gets one: the place where
    // they would stand.
    if (!ValidateDocDataBlock(h, size, &v)) return 0;
    return uint64_t(v.strings - h);
}

}  // namespace mw
