// The tracked changes being read: the insertion and deletion open around
// runs, and those of the current paragraph mark, which cover the runs of the
// paragraph end once it is reached.
#pragma once

#include <cstdint>

namespace mw {

class TextStore;

// A tracked change being read (run or paragraph-mark insertion or deletion);
// id kNoRevision while none is open.
struct RevisionMark {
    static constexpr int32_t kNoRevision = static_cast<int32_t>(0x80000000u);
    int32_t id = kNoRevision;
    uint32_t author = 0;  // 1-based id in the author table; 0 unknown
    uint32_t kind = 0;    // 4096 insertion, 8192 deletion, 0 none
    uint64_t date = 0;    // FILETIME (UTC), 0 when not given
    bool IsOpen() const { return id != kNoRevision; }
    void Clear() { *this = RevisionMark{}; }
};

class ImportRevisions {
  public:
    // A w:ins or w:del around runs opened `record` (of kind 4096 insertion
    // or 8192 deletion); its end closes the run record of that kind (another
    // kind closes nothing).
    void OpenRun(const RevisionMark& record);
    void CloseRun(uint64_t kind);
    // At the end of a paragraph whose mark is inserted (or deleted): the
    // mark's record becomes the open run record of its kind.
    void ActivateMarkRevisions(bool markInserted, bool markDeleted);
    // Closes the run records that ActivateMarkRevisions opened.
    void ClearMarkRevisions(bool markInserted, bool markDeleted);
    // Adds each open run record to `store` over the run [start, end).
    void RecordRunRevisions(TextStore& store, uint32_t start, uint32_t end) const;

    RevisionMark runInsertion, runDeletion;
    RevisionMark paraMarkInsertion, paraMarkDeletion;
};

}  // namespace mw
