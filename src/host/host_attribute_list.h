// HostAttributeRecord: the variable record that carries field data, link
// targets, names and object texts of runs (14-byte head and payload), and the
// byte list in which a story keeps such records back to back.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_block_format.h"

namespace mw {

struct TextRun;

struct HostAttributeRecord {
    static constexpr uint32_t kHeadSize = hostblock::kAttributeHeadSize;
    static constexpr uint32_t kId = 0, kKind = 2, kValue = 6, kLength = 10;
    static_assert(kLength + 4 == kHeadSize);
    // Largest payload a record may carry (its total size must fit a u32).
    static constexpr uint32_t kMaxLength = 0xFFFFFFF1u;

    uint16_t id = 0;
    uint8_t kind = 0;
    uint32_t value = 0;
    uint32_t length = 0;

    void EncodeTo(uint8_t* p) const;  // the head only
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostAttributeRecord* out);
};

// True for the run kinds whose runs belong to a field with a data record.
bool IsFieldRunKind(uint8_t runKind);

// Records back to back with their count. Offsets into `bytes` stay valid only
// until the next change.
class HostAttributeList {
  public:
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint32_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    // Appends a record unless one with the id is present; returns the offset of
    // the (new or old) record's head. `data` supplies copyLength bytes (all of
    // length when copyLength is 0; null leaves zeros). Length above kMaxLength: 9.
    size_t Add(uint16_t id, uint8_t kind, uint32_t value, uint32_t length, const void* data,
               uint32_t copyLength);
    // Offset of the first record with the id, or SIZE_MAX.
    size_t Find(uint16_t id) const;
    // Removes every record with the id; true when any was removed.
    bool Remove(uint16_t id);
    // Keeps the records of `src` with the id (all of them for id 0).
    void CopyFrom(const HostAttributeList& src, uint16_t id);
    // Orders the records by the first run carrying their id (stable within an
    // id) and drops those no run carries.
    void OrderByRuns(const std::vector<TextRun>& runs);
    // Renames the records [at, ...) carrying oldId contiguously to newId,
    // starting at byte offset `at`; returns the offset behind them.
    size_t RenameRun(size_t at, uint16_t oldId, uint16_t newId);
    void Clear();
    // Takes the first n records' bytes off the front.
    void DropFront(uint32_t n);

    // Walks the records: calls f(offset, head) for each; stops when f is false.
    template <typename F>
    void ForEach(F&& f) const {
        size_t at = 0;
        for (uint32_t i = 0; i < count_ && at + kHead <= bytes_.size(); ++i) {
            HostAttributeRecord h;
            HostAttributeRecord::DecodeFrom(bytes_.data() + at, bytes_.data() + bytes_.size(), &h);
            if (!f(at, h)) return;
            at += kHead + h.length;
        }
    }
    // Size of the record at `at`, head included.
    size_t RecordSize(size_t at) const;
    void Assign(std::vector<uint8_t> bytes, uint32_t count);
    bool HasId(uint16_t id) const { return !idCounts_.empty() && idCounts_[id] != 0; }

  private:
    static constexpr size_t kHead = HostAttributeRecord::kHeadSize;
    void Recount();
    std::vector<uint8_t> bytes_;
    uint32_t count_ = 0;
    std::vector<uint32_t> idCounts_;  // records per id, so that absent ids cost nothing
};

}  // namespace mw
