// The comments step of the import: the comments part (text, author, id and
// date of each comment) and the parts that complete it (reply links, durable
// ids, UTC dates), read into the main story's comment records. The range
// markers of the content pass later find these records by their w:id.
#include "import/parts/comments.h"

#include <string>

#include "common/date_time.h"
#include "common/error.h"
#include "common/value_parse.h"
#include "common/wide_string.h"
#include "host/host_parameters.h"
#include "host/text_store.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Fills the main story's comment records in up to four passes, each over one part. ReadComments
// first reads the comments themselves, where every comment element appends a record and its block
// content is collected until EndComment stores the text. The later passes add reply parents,
// durable ids and UTC dates to those records. They match entries by paragraph id or durable id and
// move a current position along with the entries, so parts in the same order need no search. That
// position and the two lookup indexes live in comments_ and are reset around the passes.
constexpr int32_t kNsW15 = static_cast<int32_t>(NamespaceId::kWord2012Wordml);
constexpr int32_t kNsW16Cid = static_cast<int32_t>(NamespaceId::kWord2016WordmlCid);
constexpr int32_t kNsW16Cex = static_cast<int32_t>(NamespaceId::kWord2018WordmlCex);
// Eight hexadecimal digits fill the 32 bits of an id.
constexpr uint32_t kIdHexDigits = 8;

// The FILETIME of a W3CDTF text parsed with `flags`; 0 when it is not valid.
uint64_t ParseFileTime(const std::u16string& text, uint32_t flags) {
    const DateTime when = DateTime::FromString(text, flags);
    uint64_t fileTime = 0;
    // Callers take 0 as no date and keep what the record already has.
    if (!when.IsSet() || !when.ToFileTime(&fileTime, 0)) return 0;
    return fileTime;
}

// Clears the comment-text mode bit when the comments part has been read,
// also when reading it failed.
class CommentTextMode {
  public:
    // Holds a reference to the flags, so the flags have to outlive this object. While the bit is
    // set, OnHyperlink opens no field for a link.
    explicit CommentTextMode(uint32_t& flags) : flags_(flags) {
        flags_ |= CImport::kStateCommentText;
    }
    ~CommentTextMode() { flags_ &= ~CImport::kStateCommentText; }
    CommentTextMode(const CommentTextMode&) = delete;
    CommentTextMode& operator=(const CommentTextMode&) = delete;

  private:
    uint32_t& flags_;
};

}  // namespace

// ---------------------------------------------------------------------------
// ImportComments

void ImportComments::Reset() {
    current_ = kNone;
    text_.clear();
    byParaId_.clear();
    byDurableId_.clear();
}

CommentRecord* ImportComments::Current(TextStore* store) const {
    // The bounds test makes a position outside the list count as no current record.
    if (store == nullptr || current_ >= store->comments.size()) return nullptr;
    return &store->comments[current_];
}

CommentRecord& ImportComments::Begin(TextStore& store) {
    // A new record makes the indexes outdated, and an empty index is the sign for FindThroughIndex
    // to build it again.
    text_.clear();
    byParaId_.clear();
    byDurableId_.clear();
    // Appended first, so the last position is the new record.
    CommentRecord& record = store.AppendEmptyComment();
    current_ = store.comments.size() - 1;
    return record;
}

void ImportComments::Advance(const TextStore* store) {
    if (store == nullptr || current_ == kNone) return;
    // Behind the last record the position becomes kNone and stays there; further entries are then
    // found through the index alone.
    current_ = current_ + 1 < store->comments.size() ? current_ + 1 : kNone;
}

namespace {

// The first record whose id (`field` of it) is `id`, through `index` (made
// from the records on first use).
CommentRecord* FindThroughIndex(TextStore& store, std::unordered_map<uint32_t, size_t>& index,
                                uint32_t CommentRecord::*field, uint32_t id) {
    // Built once and not updated, so the ids of `field` have to be final before the first search.
    // Where two records share an id, emplace keeps the earlier one.
    if (index.empty()) {
        index.reserve(store.comments.size());
        for (size_t i = 0; i < store.comments.size(); ++i)
            index.emplace(store.comments[i].*field, i);  // the first one stays
    }
    const auto found = index.find(id);
    return found != index.end() && found->second < store.comments.size()
               ? &store.comments[found->second]
               : nullptr;
}

}  // namespace

CommentRecord* ImportComments::FindForParaId(TextStore* store, uint32_t paraId) {
    // The current record is tried first, which avoids the index while entries and records run in
    // step. With records A, B, C and entries A, C, the second entry meets B, fails and finds C
    // through the index.
    CommentRecord* current = Current(store);
    if (current != nullptr && current->paraId == paraId) return current;
    return store != nullptr ? FindThroughIndex(*store, byParaId_, &CommentRecord::paraId, paraId)
                            : nullptr;
}

CommentRecord* ImportComments::FindForDurableId(TextStore* store, uint32_t durableId) {
    CommentRecord* current = Current(store);
    if (current != nullptr && current->durableId == durableId) return current;
    return store != nullptr
               ? FindThroughIndex(*store, byDurableId_, &CommentRecord::durableId, durableId)
               : nullptr;
}

// Each valid value overwrites the one before, so the last one set while a comment is current
// stays. A malformed value changes nothing.
void ImportComments::SetParaId(TextStore* store, const std::u16string& value) const {
    CommentRecord* record = Current(store);
    uint32_t paraId = 0;
    if (record != nullptr && ParseHexDigits(value, &paraId, kIdHexDigits)) {
        record->paraId = paraId;
    }
}

void ImportComments::Finish(TextStore* store, CStringTable& texts) {
    CommentRecord* record = Current(store);
    if (record != nullptr) {
        if (text_.empty()) {
            // A comment without text is flagged instead of erased, because erasing would shift the
            // positions of the other records.
            record->flags |= CommentRecord::kRemoved;
        } else {
            std::u16string_view text(text_);
            // Drops one closing line end, so Hi followed by \r\n is stored as Hi. A text that is
            // only \r\n has size 2 and is kept whole.
            if (text.size() > 2 && text.ends_with(u"\r\n")) text.remove_suffix(2);
            record->text = texts.Add(text);
        }
    }
    // Comes last because the view passed to Add points into text_.
    text_.clear();
}

// ---------------------------------------------------------------------------
// The step

void CImport::ReadComments() {
    // The step opens its own phases and must not start while another phase is being read.
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    const std::u16string& name = mainParts_[kCommentsPart].name;
    if (name.empty() || store_ == nullptr) return;
    Part part;
    if (!OpenPart(name, part)) return;
    comments_.Reset();
    {
        // The inner block ends the comment-text mode before the companion parts are read.
        CommentTextMode mode(stateFlags_);
        ParseWithRoot(part, kPhaseComments, &CImport::OnCommentsRoot);
    }
    comments_.Reset();
    // Fields met in comment text belong to no story.
    ForgetOpenFields();
    ClearFieldRunState();
    // Without records there is nothing the companion parts could complete.
    if (store_->comments.empty()) return;

    ReadPartStep(mainParts_[kCommentsExtendedPart].name, kPhaseCommentsExtended,
                 &CImport::OnCommentsExRoot);
    // The extensible part refers to comments by durable id, and the ids part is what supplies
    // those. It is therefore read second, and only when the ids step succeeded.
    if (ReadPartStep(mainParts_[kCommentIdsPart].name, kPhaseCommentIds,
                     &CImport::OnCommentsIdsRoot)) {
        ReadPartStep(mainParts_[kCommentsExtensiblePart].name, kPhaseCommentsExtensible,
                     &CImport::OnCommentsExtensibleRoot);
    }
    comments_.Reset();
}

// ---------------------------------------------------------------------------
// comments.xml

void CImport::OnCommentsRoot() {
    // With another root no handler is pushed, so OnComment is not set up for its children.
    if (!CurrentIsW(ElementCode::comments)) return;
    PushHandlerPair(&CImport::OnComment, &CImport::PopHandler);
}

void CImport::OnComment() {
    if (!CurrentIsW(ElementCode::comment) || store_ == nullptr) return;
    CommentRecord& record = comments_.Begin(*store_);
    bool idParsed = false;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::author)) {
            std::u16string author = cursor_.value;
            TrimSpaces(author);
            // An author made up of spaces counts as none and leaves the record's author as it was.
            if (!author.empty()) record.author = AddAuthorName(Authors(), author);
        } else if (AttributeIsW(AttributeCode::id)) {
            int32_t id = 0;
            if (ParseInt32(cursor_.value, &id)) {
                record.id = static_cast<uint32_t>(id);
                idParsed = true;
            }
        } else if (AttributeIsW(AttributeCode::date)) {
            // This date is read as local time. OnCommentExtensible replaces it when a valid UTC
            // date is found.
            const uint64_t date = ParseFileTime(cursor_.value, kDateLocalInput);
            if (date != 0) record.date = date;
        }
    }
    // Range markers find comments by this id, so a comment without one is flagged as removed. No
    // handler is pushed, and neither its content nor EndComment is processed for it.
    if (!idParsed) {
        record.flags |= CommentRecord::kRemoved;
        return;
    }
    PushHandlerPair(&CImport::DispatchStoryBlockContent, &CImport::EndComment);
}

void CImport::EndComment() {
    comments_.Finish(store_, CommentTexts());
}

// ---------------------------------------------------------------------------
// commentsExtended, commentsIds and commentsExtensible

void CImport::OnCommentsExRoot() {
    if (CurrentNs() != kNsW15 || !CurrentIs(ElementCode::commentsEx)) return;
    // Entries are matched from the start of the list again, since the pass before may have moved
    // the position.
    comments_.Rewind();
    PushHandlerPair(&CImport::OnCommentEx, &CImport::PopHandler);
}

void CImport::OnCommentEx() {
    if (CurrentNs() != kNsW15 || !CurrentIs(ElementCode::commentEx)) return;
    uint32_t paraId = 0;
    uint32_t parent = 0;
    bool parentMalformed = false;
    while (NextAttribute()) {
        if (cursor_.ns != kNsW15) continue;
        uint32_t value = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::paraId:
                if (ParseHexDigits(cursor_.value, &value, kIdHexDigits)) paraId = value;
                break;
            case AttributeCode::paraIdParent:
                if (ParseHexDigits(cursor_.value, &value, kIdHexDigits)) {
                    parent = value;
                    // A later well-formed parent makes up for an earlier malformed one.
                    parentMalformed = false;
                } else {
                    parentMalformed = true;
                }
                break;
            default:  // w15:done is not kept
                break;
        }
    }
    // Here 0 means that no usable id was read. It is not looked up, as it could match records
    // whose own id is still 0.
    CommentRecord* record = paraId != 0 ? comments_.FindForParaId(store_, paraId) : nullptr;
    // Without a parent attribute the link is set to 0, meaning no parent. A malformed parent
    // leaves the link as it was.
    if (record != nullptr && !parentMalformed) record->parentParaId = parent;
    // Advances even when nothing matched, which keeps position and entries in step.
    comments_.Advance(store_);
}

void CImport::OnCommentsIdsRoot() {
    if (CurrentNs() != kNsW16Cid || !CurrentIs(ElementCode::commentsIds)) return;
    comments_.Rewind();
    PushHandlerPair(&CImport::OnCommentId, &CImport::PopHandler);
}

void CImport::OnCommentId() {
    if (CurrentNs() != kNsW16Cid || !CurrentIs(ElementCode::commentId)) return;
    uint32_t paraId = 0;
    uint32_t durableId = 0;
    while (NextAttribute()) {
        if (cursor_.ns != kNsW16Cid) continue;
        uint32_t value = 0;
        if (cursor_.code == static_cast<int32_t>(AttributeCode::paraId)) {
            if (ParseHexDigits(cursor_.value, &value, kIdHexDigits)) paraId = value;
        } else if (cursor_.code == static_cast<int32_t>(AttributeCode::durableId)) {
            if (ParseHexDigits(cursor_.value, &value, kIdHexDigits)) durableId = value;
        }
    }
    CommentRecord* record =
        paraId != 0 && durableId != 0 ? comments_.FindForParaId(store_, paraId) : nullptr;
    if (record != nullptr) record->durableId = durableId;
    comments_.Advance(store_);
}

void CImport::OnCommentsExtensibleRoot() {
    if (CurrentNs() != kNsW16Cex || !CurrentIs(ElementCode::commentsExtensible)) return;
    comments_.Rewind();
    PushHandlerPair(&CImport::OnCommentExtensible, &CImport::PopHandler);
}

void CImport::OnCommentExtensible() {
    if (CurrentNs() != kNsW16Cex || !CurrentIs(ElementCode::commentExtensible)) return;
    uint32_t durableId = 0;
    uint64_t date = 0;
    while (NextAttribute()) {
        if (cursor_.ns != kNsW16Cex) continue;
        if (cursor_.code == static_cast<int32_t>(AttributeCode::durableId)) {
            uint32_t value = 0;
            if (ParseHexDigits(cursor_.value, &value, kIdHexDigits)) durableId = value;
        } else if (cursor_.code == static_cast<int32_t>(AttributeCode::dateUtc)) {
            date = ParseFileTime(cursor_.value, 0);
        }
    }
    // Without a durable id or a valid date the record keeps its date from the comments part.
    CommentRecord* record =
        durableId != 0 && date != 0 ? comments_.FindForDurableId(store_, durableId) : nullptr;
    if (record != nullptr) record->date = date;
    comments_.Advance(store_);
}

}  // namespace mw
