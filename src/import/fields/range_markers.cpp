// Range markers: bookmarks, comment ranges and editable-range permissions
// recorded at the current text position of the story being built.
#include <algorithm>

#include "common/string_table.h"
#include "common/value_parse.h"
#include "host/bookmark_names.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Records bookmarks, comment ranges and editable ranges in the text store as their start and end
// elements are met. Starts and ends are paired by the w:id number alone, which each handler reads
// from the attributes before it touches the store. Hidden bookmarks that a field could refer to
// are also noted in fields_.hiddenBookmarks, and DropUnreferencedHiddenBookmarks later compares
// them with the references gathered while fields and links were read. Comment ranges attach to
// comment records that have to be in the store already.
constexpr uint32_t kMarkOpen = 0x1;
constexpr uint32_t kMarkPoint = 0x100;
// The column and contents flags contain the 0x100 bit of kMarkPoint, so setting one of them sets
// that bit too. An open mark with both columns has 0x1 | 0x110 | 0x120 = 0x131.
constexpr uint32_t kMarkFirstColumn = 0x110;
constexpr uint32_t kMarkLastColumn = 0x120;
constexpr uint32_t kMarkToc = 0x300;
// Differs from editor 0, which ReadPermStart uses for column limits that do not fit together.
constexpr int32_t kNoEditor = -1;

}  // namespace

// Writes *id only for a number that parses, so the caller's value survives a malformed or absent
// id. The loop runs through all attributes, and if the id came twice the last one would decide the
// result.
bool CImport::ReadMarkerId(int32_t* id) {
    bool valid = false;
    while (NextAttribute()) {
        if (!AttributeIsW(AttributeCode::id)) continue;
        int32_t v = 0;
        valid = ParseInt32(cursor_.value, &v);
        if (valid) *id = v;
    }
    return valid;
}

void CImport::OnBookmarkStart() {
    if (store_ == nullptr) return;
    BookmarkMark mark;
    mark.id = static_cast<uint32_t>(-1);
    mark.flags = kMarkOpen;
    if ((fields_.options & kOptionNoPointBookmarks) == 0) mark.flags |= kMarkPoint;
    FlushCharFormat(0);

    bool validId = false;
    int32_t id = -1;
    std::u16string name;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::id)) {
            validId = ParseInt32(cursor_.value, &id);
        } else if (AttributeIsW(AttributeCode::name)) {
            name = cursor_.value;
        } else if (AttributeIsW(AttributeCode::colFirst)) {
            mark.flags |= kMarkFirstColumn;
        } else if (AttributeIsW(AttributeCode::colLast)) {
            mark.flags |= kMarkLastColumn;
        }
    }
    // A bookmark needs both a numeric id and a name; without them nothing enters the name table or
    // the store.
    if (!validId || name.empty()) return;
    mark.id = static_cast<uint32_t>(id);
    // The first mark with an id wins. The test comes before AddEx so that a repeated id does not
    // add its name to the table.
    if (store_->FindMarkById(mark.id) != nullptr) return;

    bool added = false;
    mark.nameId = BookmarkNames().AddEx(name, &added);
    // A hidden bookmark that a field may refer to (a cross reference, a
    // link to a place) is kept until the story ends; then it stays only
    // when a field or link of the document names it, so that the reference
    // still finds its target.
    const bool referable = IsReferableHiddenBookmark(name);
    // A name new to the table is classified here. Contents bookmarks are taken in the main story
    // only, and other hidden ones only when a field may refer to them.
    if (added) {
        switch (ClassifyHiddenBookmark(name)) {
            case kNotHidden:
                break;
            case kHiddenToc:
                if (storyKind_ != kStoryMain) return;
                mark.flags |= kMarkToc;
                break;
            default:
                if (!referable) return;
                break;
        }
        mark.prefixLength = NumberedBookmarkPrefixLength(name);
        UpdateTablePosition(mark.tablePosition);
    }
    // The pair of mark id and name id lets DropUnreferencedHiddenBookmarks recognise this very
    // mark later.
    if (referable) fields_.hiddenBookmarks.emplace_back(mark.id, mark.nameId);
    store_->AddMark(mark);
}

void CImport::DropUnreferencedHiddenBookmarks() {
    std::vector<std::pair<uint32_t, uint32_t>>& hidden = fields_.hiddenBookmarks;
    if (store_ != nullptr && !hidden.empty()) {
        // Sorting by id, then name id, is what allows the binary search below.
        std::sort(hidden.begin(), hidden.end());
        const CStringTable& names = BookmarkNames();
        for (BookmarkMark& mark : store_->marks) {
            // Name id 0 makes the probe the smallest pair of its id. With (3,9) and (5,2) stored,
            // mark 5 probes (5,0) and lands on (5,2); mark 4 lands there as well and is passed
            // over because the ids differ.
            const auto at = std::lower_bound(hidden.begin(), hidden.end(),
                                             std::make_pair(mark.id, uint32_t(0)));
            if (at == hidden.end() || at->first != mark.id || at->second != mark.nameId) continue;
            // Name ids count from 1 to Count(), so the range is tested before At() is called. The
            // mark is only flagged, which keeps the list intact during the loop.
            if (mark.nameId == 0 || mark.nameId > names.Count() ||
                !fields_.bookmarkReferences.Contains(names.At(mark.nameId))) {
                mark.flags |= BookmarkMark::kDropped;
            }
        }
    }
    // Emptied even without a store, so that the notes of one story do not carry over to the next.
    hidden.clear();
}

void CImport::OnBookmarkEnd() {
    if (store_ == nullptr) return;
    int32_t id = 0;
    if (ReadMarkerId(&id)) store_->CloseMark(static_cast<uint32_t>(id));
}

void CImport::OnCommentRangeStart() {
    if (storyKind_ != kStoryMain || store_ == nullptr) return;
    int32_t id = 0;
    if (!ReadMarkerId(&id)) return;
    FlushCharFormat(0);
    CommentRecord* comment = store_->FindCommentById(static_cast<uint32_t>(id));
    if (comment == nullptr) return;
    // The first start counts. A start that comes after the end of the same comment is ignored too.
    if ((comment->flags & (CommentRecord::kStartSet | CommentRecord::kEndSet)) != 0) return;
    store_->StartCommentRange(*comment);
}

void CImport::OnCommentRangeEnd() {
    if (storyKind_ != kStoryMain || store_ == nullptr) return;
    int32_t id = 0;
    if (!ReadMarkerId(&id)) return;
    FlushCharFormat(0);
    CommentRecord* comment = store_->FindCommentById(static_cast<uint32_t>(id));
    // Only an earlier end blocks this one; a start is not required here.
    if (comment == nullptr || (comment->flags & CommentRecord::kEndSet) != 0) return;
    store_->EndCommentRange(*comment);
}

void CImport::ReadPermStart() {
    if (store_ == nullptr) return;
    int32_t id = -1;
    bool validId = false;
    int32_t firstColumn = -1, lastColumn = -1;
    bool firstGiven = false, lastGiven = false;
    int32_t editor = kNoEditor;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::id)) {
            validId = ParseInt32(cursor_.value, &id);
        } else if (AttributeIsW(AttributeCode::colFirst)) {
            firstGiven = ParseInt32(cursor_.value, &firstColumn);
        } else if (AttributeIsW(AttributeCode::colLast)) {
            lastGiven = ParseInt32(cursor_.value, &lastColumn);
        } else if (AttributeIsW(AttributeCode::ed)) {
            editor = static_cast<int32_t>(PermissionNames().Add(cursor_.value));
        }
        // w:edGrp names a group of editors; the host has no use for it.
    }
    if (!validId) return;
    // Column limits count only as a pair with equal values. First 1 and last 1 keep the editor and
    // column 1; first 0 and last 2, or just one of them, give editor 0 and no columns. A malformed
    // number counts as not given.
    if (firstGiven != lastGiven || (firstGiven && firstColumn != lastColumn)) editor = 0;
    const bool consistent = !firstGiven || firstColumn == lastColumn;
    if (consistent && editor != 0) {
        store_->AddPermissionRange(static_cast<uint32_t>(id), editor, firstGiven ? firstColumn : -1,
                                   lastGiven ? lastColumn : -1);
    } else {
        store_->AddPermissionRange(static_cast<uint32_t>(id), editor, -1, -1);
    }
}

void CImport::ReadPermEnd() {
    if (store_ == nullptr) return;
    int32_t id = 0;
    if (ReadMarkerId(&id)) store_->ClosePermissionRange(static_cast<uint32_t>(id));
}

}  // namespace mw
