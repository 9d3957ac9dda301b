// Tracked changes: w:ins, w:del, w:moveTo and w:moveFrom around runs, on a
// paragraph mark and on a table row, read into the import's revision records.
// A move destination counts as an insertion, a move source as a deletion.
#include "import/fields/revisions.h"

#include "common/date_time.h"
#include "common/value_parse.h"
#include "host/host_records.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Reads tracked insertions and deletions into RevisionMark slots and writes them to the text store
// as records over character ranges. A change around runs fills a run slot on its start and empties
// it on its end. A change on a paragraph mark waits in its own slot, with a bit in paraState_,
// until ActivateMarkRevisions moves it to the run slot for the paragraph end. RecordRunRevisions
// then adds one record for each open slot, so it has to be called between opening and closing.
constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kNsWStrict = static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
constexpr uint32_t kInsertion = RevisionRecord::kInsertion;
constexpr uint32_t kDeletion = RevisionRecord::kDeletion;
// Bits of paraState_, set by OnParagraphMarkRevision and read when the mark's revisions are
// activated and cleared.
constexpr uint32_t kParagraphMarkInserted = 0x10;
constexpr uint32_t kParagraphMarkDeleted = 0x20;

bool IsDeletionCode(uint32_t code) {
    return code == static_cast<uint32_t>(ElementCode::del) ||
           code == static_cast<uint32_t>(ElementCode::moveFrom);
}

bool IsInsertionCode(uint32_t code) {
    return code == static_cast<uint32_t>(ElementCode::ins) ||
           code == static_cast<uint32_t>(ElementCode::moveTo);
}

}  // namespace

// The result depends on the id alone; author and date are optional and stay 0 when unknown or
// malformed.
bool CImport::ReadRevisionAttributes(RevisionMark& record) {
    bool valid = false;
    while (NextAttribute()) {
        // Attribute codes are compared without their namespace below, so attributes of other
        // namespaces have to be passed over first.
        if (cursor_.ns != kNsW && cursor_.ns != kNsWStrict) continue;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::author:
                record.author = cursor_.value.empty() ||
                                        IsUnknownName(cursor_.value.data(), cursor_.value.size())
                                    ? 0
                                    : Authors().Add(cursor_.value);
                break;
            case AttributeCode::date: {
                // Cleared first, so a date that does not parse or convert leaves 0.
                record.date = 0;
                const DateTime when = DateTime::FromString(cursor_.value, 0);
                uint64_t fileTime = 0;
                if (when.IsSet() && when.ToFileTime(&fileTime, 0)) record.date = fileTime;
                break;
            }
            case AttributeCode::id: {
                int32_t id = 0;
                valid = ParseInt32(cursor_.value, &id);
                if (valid) record.id = id;
                break;
            }
            default:
                break;
        }
    }
    // The reserved id makes IsOpen() false, so a record without a valid id does not count as an
    // open change.
    if (!valid) record.id = RevisionMark::kNoRevision;
    return valid;
}

void CImport::OnRevisionMark(uint32_t elementCode) {
    RevisionMark record;
    if (!ReadRevisionAttributes(record)) {
        // Without an id the change cannot be tracked; its content is still
        // part of the document.
        PushHandlerPair(&CImport::OnRevisionContent, &CImport::PopHandler);
        return;
    }
    if (IsDeletionCode(elementCode)) {
        record.kind = kDeletion;
    } else if (IsInsertionCode(elementCode)) {
        record.kind = kInsertion;
    } else {
        return;
    }
    revisions_.OpenRun(record);
    // Keeps the kind with the element so that EndRevisionMark can read it back from
    // Current().context and close the slot that was opened here.
    SetElementContext(record.kind);
    PushHandlerPair(&CImport::OnRevisionContent, &CImport::EndRevisionMark);
}

void CImport::OnRevisionContent() {
    DispatchRunContent();
}

void CImport::EndRevisionMark() {
    revisions_.CloseRun(Current().context);
}

void CImport::OnParagraphMarkRevision() {
    const uint32_t code = static_cast<uint32_t>(CurrentCode());
    if (IsDeletionCode(code)) {
        // Cleared before reading so that an attribute missing on this mark does not keep the value
        // of an earlier paragraph.
        revisions_.paraMarkDeletion.Clear();
        // The state bit is set only with a valid id, yet the element counts as handled either way.
        if (ReadRevisionAttributes(revisions_.paraMarkDeletion)) {
            revisions_.paraMarkDeletion.kind = kDeletion;
            paraState_ |= kParagraphMarkDeleted;
        }
    } else if (IsInsertionCode(code)) {
        revisions_.paraMarkInsertion.Clear();
        if (ReadRevisionAttributes(revisions_.paraMarkInsertion)) {
            revisions_.paraMarkInsertion.kind = kInsertion;
            paraState_ |= kParagraphMarkInserted;
        }
    } else {
        return;
    }
    elementFlags_ |= kElemHandled;
}

// Returns true for the four revision elements, even when the id is malformed, because the element
// has been consumed. On false no attribute has been read, and the caller can try other meanings.
bool CImport::ReadMarkRevision() {
    if (CurrentNs() != kNsW && CurrentNs() != kNsWStrict) return false;
    const uint32_t code = static_cast<uint32_t>(CurrentCode());
    if (!IsDeletionCode(code) && !IsInsertionCode(code)) return false;
    OnParagraphMarkRevision();
    return true;
}

void CImport::OnRevisionMarkHere() {
    OnRevisionMark(static_cast<uint32_t>(CurrentCode()));
}

// There is one slot for each kind, so an insertion and a deletion can be open over the same run. A
// record of another kind is ignored.
void ImportRevisions::OpenRun(const RevisionMark& record) {
    if (record.kind == kInsertion) {
        runInsertion = record;
    } else if (record.kind == kDeletion) {
        runDeletion = record;
    }
}

void ImportRevisions::CloseRun(uint64_t kind) {
    if (kind == kInsertion) {
        runInsertion.Clear();
    } else if (kind == kDeletion) {
        runDeletion.Clear();
    }
}

// The mark's slot is emptied after the move so that the next paragraph does not take it over. A
// run record of the same kind that is still open is replaced.
void ImportRevisions::ActivateMarkRevisions(bool markInserted, bool markDeleted) {
    if (markInserted) {
        runInsertion = paraMarkInsertion;
        paraMarkInsertion.Clear();
    }
    if (markDeleted) {
        runDeletion = paraMarkDeletion;
        paraMarkDeletion.Clear();
    }
}

void ImportRevisions::ClearMarkRevisions(bool markInserted, bool markDeleted) {
    if (markInserted) runInsertion.Clear();
    if (markDeleted) runDeletion.Clear();
}

void ImportRevisions::RecordRunRevisions(TextStore& store, uint32_t start, uint32_t end) const {
    // With both slots open, a run from 10 to 15 gets two records, one for each kind, over the same
    // range.
    for (const RevisionMark* mark : {&runInsertion, &runDeletion}) {
        if (!mark->IsOpen()) continue;
        RevisionRecord record;
        record.start = start;
        record.end = end;
        record.authorId = mark->author;
        record.kind = mark->kind;
        record.date = mark->date;
        store.AddRevision(record);
    }
}

void CImport::ActivateMarkRevisions() {
    revisions_.ActivateMarkRevisions((paraState_ & kParagraphMarkInserted) != 0,
                                     (paraState_ & kParagraphMarkDeleted) != 0);
}

// Has to see the same paraState_ bits as ActivateMarkRevisions did; if they were reset in between,
// the run slots would stay open into later text.
void CImport::ClearMarkRevisions() {
    revisions_.ClearMarkRevisions((paraState_ & kParagraphMarkInserted) != 0,
                                  (paraState_ & kParagraphMarkDeleted) != 0);
}

void CImport::RecordRunRevisions(uint32_t start, uint32_t end) {
    if (store_ != nullptr) revisions_.RecordRunRevisions(*store_, start, end);
}

void CImport::ReadRowRevision(uint32_t elementCode) {
    RevisionMark record;
    if (!ReadRevisionAttributes(record)) return;
    // Rows take only w:del and w:ins. The move elements, which count around runs and on paragraph
    // marks, set no row revision.
    if (elementCode == static_cast<uint32_t>(ElementCode::del)) {
        record.kind = kDeletion;
    } else if (elementCode == static_cast<uint32_t>(ElementCode::ins)) {
        record.kind = kInsertion;
    } else {
        return;
    }
    SetRowRevision(record);
}

}  // namespace mw
