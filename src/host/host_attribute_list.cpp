/*
 * Keeps attribute records back to back in one byte array, each a fixed head followed by as many
 * data bytes as its length field says. Records are addressed by byte offset, which holds only
 * until records are removed, reordered or replaced. count_ and the per-id counts in idCounts_ must
 * match the bytes: Add and RenameRun adjust the counts in place, while Remove, CopyFrom and
 * OrderByRuns build a new array and hand it to Assign.
 */
#include "host/host_attribute_list.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/host_records.h"

namespace mw {

using namespace hostfmt;

void HostAttributeRecord::EncodeTo(uint8_t* p) const {
    St16(p + kId, id);
    St8(p + kKind, kind);
    p[3] = p[4] = p[5] = 0;
    St32(p + kValue, value);
    St32(p + kLength, length);
}

// Only the head is checked against limit; the data length is returned as stored. On false, out is
// unchanged.
bool HostAttributeRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit,
                                     HostAttributeRecord* out) {
    if (limit - p < ptrdiff_t(kHeadSize)) return false;
    out->id = Ld16(p + kId);
    out->kind = Ld8(p + kKind);
    out->value = Ld32(p + kValue);
    out->length = Ld32(p + kLength);
    return true;
}

bool IsFieldRunKind(uint8_t k) {
    return (k >= 1 && k <= 9) || k == 14 || k == 15 || k == 17;
}

size_t HostAttributeList::RecordSize(size_t at) const {
    return kHead + Ld32(bytes_.data() + at + HostAttributeRecord::kLength);
}

// The count is taken as given and must match the records in bytes; only the per-id counts are
// derived here.
void HostAttributeList::Assign(std::vector<uint8_t> bytes, uint32_t count) {
    bytes_ = std::move(bytes);
    count_ = count;
    Recount();
}

void HostAttributeList::Recount() {
    // One counter for every possible 16-bit id, so an id can index the table directly.
    idCounts_.assign(65536, 0);
    ForEach([&](size_t, const HostAttributeRecord& h) {
        ++idCounts_[h.id];
        return true;
    });
}

size_t HostAttributeList::Find(uint16_t id) const {
    if (!HasId(id)) return SIZE_MAX;
    size_t found = SIZE_MAX;
    ForEach([&](size_t at, const HostAttributeRecord& h) {
        if (h.id != id) return true;
        found = at;
        return false;
    });
    return found;
}

// Keeps one record per id: if the id exists, its offset is returned and the other arguments are
// ignored. A copyLength of 0 copies the full length; with length 10 and copyLength 4, four bytes
// are copied and six stay zero. data must not point into this list, because the resize can move
// its bytes.
size_t HostAttributeList::Add(uint16_t id, uint8_t kind, uint32_t value, uint32_t length,
                              const void* data, uint32_t copyLength) {
    if (length > HostAttributeRecord::kMaxLength) ThrowError(kErrGeneral);
    const size_t old = Find(id);
    if (old != SIZE_MAX) return old;
    const size_t at = bytes_.size();
    bytes_.resize(at + kHead + length);
    HostAttributeRecord h{id, kind, value, length};
    h.EncodeTo(bytes_.data() + at);
    const uint32_t n = copyLength ? std::min(copyLength, length) : length;
    if (data && n) std::memcpy(bytes_.data() + at + kHead, data, n);
    ++count_;
    if (idCounts_.empty()) idCounts_.assign(65536, 0);
    ++idCounts_[id];
    return at;
}

bool HostAttributeList::Remove(uint16_t id) {
    if (!HasId(id)) return false;
    std::vector<uint8_t> kept;
    uint32_t keptCount = 0;
    bool removed = false;
    ForEach([&](size_t at, const HostAttributeRecord& h) {
        const size_t n = kHead + h.length;
        if (h.id == id) {
            removed = true;
        } else {
            kept.insert(kept.end(), bytes_.begin() + ptrdiff_t(at),
                        bytes_.begin() + ptrdiff_t(at + n));
            ++keptCount;
        }
        return true;
    });
    if (removed) Assign(std::move(kept), keptCount);
    return removed;
}

// Id 0 takes over the whole source; any other id replaces the contents with just the records of
// that id.
void HostAttributeList::CopyFrom(const HostAttributeList& src, uint16_t id) {
    if (id == 0) {
        if (&src != this) Assign(src.bytes_, src.count_);
        return;
    }
    std::vector<uint8_t> kept;
    uint32_t keptCount = 0;
    src.ForEach([&](size_t at, const HostAttributeRecord& h) {
        if (h.id == id) {
            kept.insert(kept.end(), src.bytes_.begin() + ptrdiff_t(at),
                        src.bytes_.begin() + ptrdiff_t(at + kHead + h.length));
            ++keptCount;
        }
        return true;
    });
    Assign(std::move(kept), keptCount);
}

// Sorts records by the first run that uses their id and drops those no run uses. Runs with ids 7,
// 3, 7 turn records 3, 5, 7 into 7, 3.
void HostAttributeList::OrderByRuns(const std::vector<TextRun>& runs) {
    std::unordered_map<uint16_t, size_t> firstUse;
    // emplace keeps an existing entry, so the earliest run sets the rank.
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].attrId) firstUse.emplace(runs[i].attrId, i);
    struct Item {
        size_t rank, seq, at, size;
    };
    std::vector<Item> items;
    size_t seq = 0;
    ForEach([&](size_t at, const HostAttributeRecord& h) {
        auto it = firstUse.find(h.id);
        if (it != firstUse.end()) items.push_back({it->second, seq, at, kHead + h.length});
        ++seq;
        return true;
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.rank < b.rank; });
    std::vector<uint8_t> out;
    for (const Item& it : items)
        out.insert(out.end(), bytes_.begin() + ptrdiff_t(it.at),
                   bytes_.begin() + ptrdiff_t(it.at + it.size));
    Assign(std::move(out), uint32_t(items.size()));
}

// Renames consecutive records from offset at, stops at the first with another id and returns its
// offset, or the end of the bytes.
size_t HostAttributeList::RenameRun(size_t at, uint16_t oldId, uint16_t newId) {
    while (at + kHead <= bytes_.size() && Ld16(bytes_.data() + at) == oldId) {
        St16(bytes_.data() + at, newId);
        --idCounts_[oldId];
        ++idCounts_[newId];
        at += RecordSize(at);
    }
    return at;
}

void HostAttributeList::Clear() {
    bytes_.clear();
    count_ = 0;
    idCounts_.clear();
}

void HostAttributeList::DropFront(uint32_t n) {
    size_t at = 0;
    uint32_t i = 0;
    // Stops at the last record when n exceeds the count, so i is the number really dropped.
    for (; i < n && i < count_ && at + kHead <= bytes_.size(); ++i) at += RecordSize(at);
    bytes_.erase(bytes_.begin(), bytes_.begin() + ptrdiff_t(std::min(at, bytes_.size())));
    count_ -= i;
    if (count_ == 0) bytes_.clear();
    Recount();
}

}  // namespace mw
