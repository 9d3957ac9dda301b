/*
 * Gathers the bookmarks, edit permissions, comments and table of contents marks of one story from
 * its host blocks, and writes them as start and end elements while the exporter moves through the
 * text. Build turns block-relative ranges into marks at story positions and links them into one
 * list sorted by Before. The Fire methods then take due marks off the head, and Dispatch hands
 * each to the CExporter writer for its type. Ids and unique names come from the shared
 * ExportContext. BuildStoryModel has to run before marks can fire, and ReleaseStoryModel flushes
 * what is left.
 */
#include "export/position_marks.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "common/error.h"
#include "host/bookmark_names.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

// Rank at one position: ends, then points, then starts, then the rest.
uint32_t Rank(uint32_t type) {
    // Ends come first so that a range closing at a position is closed before another opens there:
    // with A over 2..5 and B over 5..9, position 5 gives the end of A, then the start of B.
    switch (MarkClass(type)) {
        case 3:
            return 0;
        case 1:
            return 1;
        case 2:
            return 2;
        default:
            return 3;
    }
}

// Counted in UTF-16 units, not in characters.
constexpr size_t kMaxAuthorLength = 255;

// A name of up to 255 units comes back unchanged, outer spaces included; spaces are trimmed only
// after a cut. If the 255 units kept are all spaces the result is empty, which AddComments
// replaces with "Unknown".
std::u16string TrimmedAuthor(std::u16string name) {
    if (name.size() > kMaxAuthorLength) {
        name.resize(kMaxAuthorLength);
        const size_t first = name.find_first_not_of(u' ');
        if (first == std::u16string::npos) return {};
        const size_t last = name.find_last_not_of(u' ');
        name = name.substr(first, last - first + 1);
    }
    return name;
}

// Range starts by what makes a range at the start of the next block their
// continuation (`Identity`) and by where their end mark stands, in the order
// they were made: the latest such start is found in logarithmic time, where
// a walk over every mark made so far would find it in linear time.
template <typename Identity, typename Mark>
class ContinuableStarts {
  public:
    // Reads the partner's position for the key, so the start must already be linked to its end
    // mark and that end mark must have its position. The growing made_ number keeps starts with
    // equal identity and position apart.
    void Add(const Identity& identity, Mark* start) {
        starts_.emplace(Key{identity, start->partner->position, made_++}, start);
    }

    // The latest start of `identity` whose end mark stands at `position`
    // (null when none); it is then kept as ending at `newEnd`, where the
    // caller moves its end mark.
    Mark* Continue(const Identity& identity, uint32_t position, uint32_t newEnd) {
        // SIZE_MAX sorts behind every real number for this identity and position, so the entry
        // just before the bound is the latest candidate. It may still belong to another identity
        // or position, hence the test after the step back.
        auto it = starts_.upper_bound(Key{identity, position, SIZE_MAX});
        if (it == starts_.begin()) return nullptr;
        --it;
        if (it->first.identity != identity || it->first.position != position) return nullptr;
        Key key = it->first;
        Mark* start = it->second;
        starts_.erase(it);
        // Only the position changes. The start keeps its old made number, so it still ranks by
        // when it was first made, and the new key cannot collide with another.
        key.position = newEnd;
        starts_.emplace(key, start);
        return start;
    }

  private:
    // The defaulted comparison goes by member order, and Continue depends on it: identity, then
    // position, then made. Reordering the members would break its search.
    struct Key {
        Identity identity;
        uint32_t position;
        size_t made;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, Mark*> starts_;
    size_t made_ = 0;
};

}  // namespace

// Gives 1 for points, 2 for starts, 3 for ends and 0 for the rest. The range tests rely on the
// numeric order of the type constants, so a new start or end type has to be numbered inside its
// range.
uint32_t MarkClass(uint32_t type) {
    if (type == kMarkPoint || type == kMarkTocPoint) return 1;
    if (type >= kMarkTocSdtStart && type <= kMarkPageRef) return 2;
    if (type >= kMarkTocFieldEnd && type <= kMarkTocSdtEnd) return 3;
    return 0;
}

ExportMarkModel::ExportMarkModel(CExporter& owner) : owner_(owner) {}
ExportMarkModel::~ExportMarkModel() = default;

// The model owns the mark through `owned`. The raw pointer stays valid when that vector grows,
// because only the unique_ptr moves and not the mark.
template <typename T>
T* ExportMarkModel::NewMark() {
    auto mark = std::make_unique<T>();
    T* raw = mark.get();
    owned.push_back(std::move(mark));
    return raw;
}

// The order matters: point bookmarks come after range bookmarks because they are checked against
// the range starts already in `owned`. Comments and the table of contents belong to the main story
// only. The reader returned comes from blocks_, so it must not be used after this model is gone.
HostBufferReader* ExportMarkModel::Build(const uint8_t* firstBlock, const uint8_t* limit,
                                         uint32_t blockCount, const DocDataView* docData,
                                         const CStringTable* strings, bool mainStory) {
    blocks_.Init(firstBlock, limit, blockCount, HostBufferReader::kKeepStrings);
    const size_t before = owned.size();
    if (docData != nullptr) AddDocumentBookmarks(*docData, strings);
    // The blocks' own bookmarks are read only when the document-wide list added none, either
    // because there is no docData or because it holds no ranges. Otherwise the two sources would
    // be mixed.
    if (owned.size() == before) AddBlockBookmarks();
    AddPermissions();
    if (mainStory) AddComments();
    AddPointBookmarks(mainStory);
    if (mainStory) BuildTocMarks();
    return blocks_.First();
}

// Takes ranges whose positions already count from the start of the story, so no block base is
// added. Names come from `strings` when given, else from the list loaded out of docData.
void ExportMarkModel::AddDocumentBookmarks(const DocDataView& docData,
                                           const CStringTable* strings) {
    std::vector<std::u16string> ownStrings;
    if (strings == nullptr) LoadRecordStringList(docData, ownStrings);
    ExportContext& shared = owner_.context;
    PositionMark* lastStart = nullptr;
    // Widened to 64 bits before multiplying, so that a large range count does not wrap.
    const uint8_t* limit = docData.ranges + uint64_t(docData.rangeCount) * HostRangeRecord::kSize;
    for (uint32_t i = 0; i < docData.rangeCount; ++i) {
        HostRangeRecord range;
        if (!HostRangeRecord::DecodeFrom(docData.ranges + uint64_t(i) * HostRangeRecord::kSize,
                                         limit, &range)) {
            ThrowError(kErrInvalidInput);
        }
        // Name ids count from 1 in both sources, hence the -1 for the vector. An id of 0 or one
        // past the end leaves the name empty, and the range is still exported.
        std::u16string name;
        if (strings != nullptr) {
            if (range.nameId != 0 && range.nameId <= strings->Count())
                name = strings->At(range.nameId);
        } else if (range.nameId != 0 && range.nameId <= ownStrings.size()) {
            name = ownStrings[range.nameId - 1];
        }
        auto* start = NewMark<RangeBookmarkMark>();
        auto* end = NewMark<RangeBookmarkMark>();
        start->range = end->range = range;
        start->localNameId = end->localNameId = localNames.Add(name);
        // localNameId keeps the name as read, for comparing ranges within this story; uniqueNameId
        // is the name that gets written, made unique in the table held by the shared context.
        start->uniqueNameId = end->uniqueNameId =
            MakeUniqueBookmarkName(name, shared.bookmarkNames, shared.bookmarkCounter, true,
                                   !owner_.KeepsHiddenBookmarkName(name));
        start->bookmarkId = end->bookmarkId = ++shared.idCounter;
        start->type = kMarkBookmarkStart;
        end->type = kMarkBookmarkEnd;
        start->position = range.start;
        end->position = range.end;
        start->start = end->start = range.start;
        start->end = end->end = range.end;
        start->partner = end;
        end->partner = start;
        // The previous start is a hint that saves walking from the head when ranges come sorted by
        // start. Insert checks it, so unsorted input costs time but not order.
        Insert(start, lastStart);
        Insert(end, start);
        lastStart = start;
    }
}

// Makes a start and end mark for each range of each block, except where a range carries on one
// from the block before; then the earlier end mark is moved and no new id or name is used up.
void ExportMarkModel::AddBlockBookmarks() {
    ExportContext& shared = owner_.context;
    PositionMark* lastStart = nullptr;
    // A range at the start of a block continues the latest range bookmark of
    // its name and kind that ends where the block starts.
    ContinuableStarts<std::pair<uint32_t, uint16_t>, RangeBookmarkMark> continued;
    for (auto& m : owned) {
        auto* r = dynamic_cast<RangeBookmarkMark*>(m.get());
        if (r && r->type == kMarkBookmarkStart) continued.Add({r->localNameId, r->range.word21}, r);
    }
    // 0xFFFFFFFF stands for a block in which no range has been read.
    uint32_t previousLastEnd = 0xFFFFFFFF;
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        HostBufferReader& reader = *blocks_.At(b);
        const uint32_t base = reader.firstPosition;
        uint32_t lastEnd = 0xFFFFFFFF;
        for (uint32_t i = 0; i < reader.bookmarks.count; ++i) {
            const HostRangeRecord range = reader.Bookmark(i);
            std::u16string name;
            reader.GetString(range.nameId, name);
            bool added = false;
            const uint32_t localId = localNames.AddEx(name, &added);
            const uint32_t start = base + range.start;
            const uint32_t end = base + range.end;
            // Ends up as the end of the last range read in this block, not the largest end. The
            // continuation test for the next block looks at this value alone.
            lastEnd = range.end;
            // Say block 0 starts at 0 with N() 100 and its last range is "x" over 80..100. If
            // block 1 starts at 100 with "x" over 0..30, Continue finds the end mark at 100 and
            // the result is one bookmark over 80..130. A name just added to localNames cannot have
            // an earlier start, so the search is skipped.
            if (range.start == 0 && b > 0 && previousLastEnd == blocks_.At(b - 1)->N() && !added) {
                RangeBookmarkMark* earlier = continued.Continue({localId, range.word21}, base, end);
                if (earlier != nullptr) {
                    RangeBookmarkMark* endMark = earlier->partner;
                    // The end mark must leave the list before its position changes: the list is
                    // sorted by position, and Insert ignores a mark that is still linked.
                    Remove(endMark);
                    endMark->position = end;
                    earlier->end = endMark->end = end;
                    Insert(endMark, earlier);
                    continue;
                }
            }
            auto* s = NewMark<RangeBookmarkMark>();
            auto* e = NewMark<RangeBookmarkMark>();
            s->range = e->range = range;
            s->localNameId = e->localNameId = localId;
            s->uniqueNameId = e->uniqueNameId =
                MakeUniqueBookmarkName(name, shared.bookmarkNames, shared.bookmarkCounter, true,
                                       !owner_.KeepsHiddenBookmarkName(name));
            s->bookmarkId = e->bookmarkId = ++shared.idCounter;
            s->type = kMarkBookmarkStart;
            e->type = kMarkBookmarkEnd;
            s->position = s->start = e->start = start;
            e->position = s->end = e->end = end;
            s->partner = e;
            e->partner = s;
            // Has to follow the assignments of partner and end position, which Add uses for its
            // key.
            continued.Add({localId, range.word21}, s);
            Insert(s, lastStart);
            Insert(e, s);
            lastStart = s;
        }
        previousLastEnd = lastEnd;
    }
}

namespace {

// The columns of a permission that covers whole cells of one table row, from
// the start of its first cell to the end of its last (as the import gives a
// column permission); -1 both otherwise.
void PermissionColumns(const HostBufferReader& block, const HostRangeRecord& range,
                       int32_t& firstColumn, int32_t& lastColumn) {
    // Both columns stay -1 unless the range covers whole cells from one cell's start to another's
    // end within a single row. WritePermStart then leaves the column attributes out.
    firstColumn = lastColumn = -1;
    if (range.end <= range.start) return;
    // A cell's stored start lies one past the range start, hence the +1 here and in the comparison
    // below. Rejecting a column count of 0 also guards the divisions further down.
    CellCursor first, last;
    if (block.FindCellAt(range.start + 1, first) != 1 || first.cell == nullptr ||
        block.FindCellAt(range.end, last) != 1 || last.cell == nullptr || first.columns == 0 ||
        first.columns != last.columns || first.tables != last.tables)
        return;
    if (hostfmt::Ld16(first.cell + HostCellRecord::kStart) != range.start + 1 ||
        hostfmt::Ld16(last.cell + HostCellRecord::kEnd) != range.end)
        return;
    // Cell numbers count from 1. With 4 columns, cells 6 and 7 give a = 5 and b = 6; both divide
    // to row 1, and the remainders give columns 1 and 2. Cells 4 and 5 give rows 0 and 1, so they
    // are refused.
    const uint32_t a = first.numberInTable - 1, b = last.numberInTable - 1;
    // The difference between the number in the block and the number in the table is the count of
    // cells before that table, so two cells with different values lie in different tables.
    if (a / first.columns != b / first.columns || b < a ||
        first.numberInBlock - first.numberInTable != last.numberInBlock - last.numberInTable)
        return;  // another row or another table
    firstColumn = int32_t(a % first.columns);
    lastColumn = int32_t(b % first.columns);
}

}  // namespace

// Works as AddBlockBookmarks does, with the editor in place of the name. The editor table is
// shared through the context, so whether an editor is new to it says nothing about this story, and
// Continue alone decides.
void ExportMarkModel::AddPermissions() {
    ExportContext& shared = owner_.context;
    PositionMark* lastStart = nullptr;
    // As for bookmarks, by editor and kind.
    ContinuableStarts<std::pair<uint32_t, uint16_t>, PermissionMark> continued;
    for (auto& m : owned) {
        auto* p = dynamic_cast<PermissionMark*>(m.get());
        if (p && p->type == kMarkPermStart) continued.Add({p->editorId, p->range.word21}, p);
    }
    uint32_t previousLastEnd = 0xFFFFFFFF;
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        HostBufferReader& reader = *blocks_.At(b);
        const uint32_t base = reader.firstPosition;
        uint32_t lastEnd = 0xFFFFFFFF;
        for (uint32_t i = 0; i < reader.permissions.count; ++i) {
            const HostRangeRecord range = reader.Permission(i);
            std::u16string editor;
            reader.GetString(range.nameId, editor);
            const uint32_t editorId = shared.editors.Add(editor);
            const uint32_t start = base + range.start;
            const uint32_t end = base + range.end;
            lastEnd = range.end;
            if (range.start == 0 && b > 0 && previousLastEnd == blocks_.At(b - 1)->N()) {
                PermissionMark* earlier = continued.Continue({editorId, range.word21}, base, end);
                if (earlier != nullptr) {
                    PermissionMark* endMark = earlier->partner;
                    Remove(endMark);
                    endMark->position = end;
                    earlier->end = endMark->end = end;
                    Insert(endMark, earlier);
                    continue;
                }
            }
            auto* s = NewMark<PermissionMark>();
            auto* e = NewMark<PermissionMark>();
            s->range = e->range = range;
            s->editorId = e->editorId = editorId;
            s->id = e->id = ++shared.idCounter;
            s->type = kMarkPermStart;
            e->type = kMarkPermEnd;
            s->position = s->start = e->start = start;
            e->position = s->end = e->end = end;
            s->partner = e;
            e->partner = s;
            // Takes the block-relative range, since the cells are looked up in this block's
            // reader. A permission that continues into later blocks keeps the columns found for
            // its first part.
            PermissionColumns(reader, range, s->firstColumn, s->lastColumn);
            e->firstColumn = s->firstColumn;
            e->lastColumn = s->lastColumn;
            continued.Add({editorId, range.word21}, s);
            Insert(s, lastStart);
            Insert(e, s);
            lastStart = s;
        }
        previousLastEnd = lastEnd;
    }
}

// Fills the shared context rather than `owned`: comment records and marks belong to the context
// and outlast this model. Whatever an earlier call left there is dropped first, including
// commentsWritten, whose pointers refer to the marks being deleted.
void ExportMarkModel::AddComments() {
    ExportContext& shared = owner_.context;
    shared.comments.clear();
    shared.commentMarks.clear();
    shared.commentsWritten.clear();
    PositionMark* lastStart = nullptr;
    uint32_t previousLastEnd = 0xFFFFFFFF;
    // A range at the start of a block continues the latest comment of the
    // same date, author, text and host id that ends where the block starts.
    using CommentIdentity = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t>;
    ContinuableStarts<CommentIdentity, CommentMark> continued;
    // The comments that reply to none, by (start, end, w:id): a reply's
    // parent is the first of them made over the same range, found without a
    // walk over every comment.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, ExportCommentRecord*> roots;
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        HostBufferReader& reader = *blocks_.At(b);
        const uint32_t base = reader.firstPosition;
        uint32_t lastEnd = 0xFFFFFFFF;
        for (uint32_t i = 0; i < reader.commentRanges.count; ++i) {
            const HostCommentRangeRecord c = reader.CommentRange(i);
            std::u16string author, text;
            reader.GetString(c.authorId, author);
            reader.GetString(c.textId, text);
            author = TrimmedAuthor(std::move(author));
            const uint32_t authorId =
                shared.commentAuthors.Add(author.empty() ? u"Unknown" : author);
            const uint32_t textId = shared.commentTexts.Add(text);
            const uint32_t start = base + c.start;
            const uint32_t end = base + c.end;
            lastEnd = c.end;
            const CommentIdentity identity{c.date, authorId, textId, c.id};
            if (c.start == 0 && b > 0 && previousLastEnd == blocks_.At(b - 1)->N()) {
                CommentMark* earlier = continued.Continue(identity, base, end);
                if (earlier != nullptr) {
                    CommentMark* endMark = earlier->partner;
                    Remove(endMark);
                    endMark->position = end;
                    earlier->end = endMark->end = end;
                    ExportCommentRecord* record = earlier->comment;
                    if (record->parent == nullptr) {
                        // The end is part of the key in `roots`, so the entry has to be found with
                        // the old record->end and given its new key before that field changes.
                        // Otherwise a later reply over the longer range would miss its parent.
                        // Replies with a parent are not in the map.
                        auto node = roots.extract({record->start, record->end, record->commentId});
                        if (!node.empty()) {
                            std::get<1>(node.key()) = end;
                            roots.insert(std::move(node));
                        }
                    }
                    record->end = end;
                    Insert(endMark, earlier);
                    continue;
                }
            }
            auto record = std::make_unique<ExportCommentRecord>();
            record->filetime = c.date;
            record->authorId = authorId;
            record->textId = textId;
            record->hostId = c.id;
            record->commentId = ++shared.idCounter;
            record->start = start;
            record->end = end;
            if (c.kind & hostblock::kCommentReplyBit) {
                // Searching with id 0 lands on the lowest comment id over exactly this range: with
                // comments 7 and 9 both over 10..20, a reply over 10..20 gets 7 as its parent.
                const auto first = roots.lower_bound({start, end, 0});
                if (first != roots.end() && std::get<0>(first->first) == start &&
                    std::get<1>(first->first) == end)
                    record->parent = first->second;
            }
            // A reply that found no parent is entered as well, so it can itself become the parent
            // of later replies over the same range.
            if (record->parent == nullptr)
                roots.emplace(std::tuple{start, end, record->commentId}, record.get());
            auto s = std::make_unique<CommentMark>();
            auto e = std::make_unique<CommentMark>();
            s->comment = e->comment = record.get();
            s->type = kMarkCommentStart;
            e->type = kMarkCommentEnd;
            // Level 0 lies below the minimum of FireBlockMarks, so comment marks wait for the
            // inline calls or FireAll.
            s->level = e->level = 0;
            s->position = s->start = e->start = start;
            e->position = s->end = e->end = end;
            s->partner = e.get();
            e->partner = s.get();
            // The raw pointers are taken before the unique_ptrs move into the context; the marks
            // themselves stay where they are.
            CommentMark* sRaw = s.get();
            CommentMark* eRaw = e.get();
            continued.Add(identity, sRaw);
            shared.comments.push_back(std::move(record));
            shared.commentMarks.push_back(std::move(s));
            shared.commentMarks.push_back(std::move(e));
            Insert(sRaw, lastStart);
            Insert(eRaw, sRaw);
            lastStart = sRaw;
        }
        previousLastEnd = lastEnd;
    }
}

// Collects points in two groups, table of contents points and ordinary ones, and links them only
// once all blocks are read. Marks without a name id or a readable name are skipped.
void ExportMarkModel::AddPointBookmarks(bool mainStory) {
    ExportContext& shared = owner_.context;
    std::vector<PointBookmarkMark*> tocPoints, points;
    // (name, position) of every range bookmark start and of every point
    // taken: a point that repeats one of them is left out.
    auto key = [](uint32_t localId, uint32_t position) {
        // The name id fills the upper 32 bits and the position the lower 32, so two different
        // pairs cannot share a key.
        return uint64_t(localId) << 32 | position;
    };
    std::unordered_set<uint64_t> taken;
    for (auto& owner : owned) {
        auto* r = dynamic_cast<RangeBookmarkMark*>(owner.get());
        if (r && r->type == kMarkBookmarkStart) taken.insert(key(r->localNameId, r->position));
    }
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        HostBufferReader& reader = *blocks_.At(b);
        const uint32_t base = reader.firstPosition;
        for (uint32_t i = 0; i < reader.marks.count; ++i) {
            const HostMarkRecord m = reader.Mark(i);
            if (m.nameId == 0) continue;
            std::u16string name;
            if (!reader.GetString(m.nameId, name)) continue;
            uint32_t position = base + m.start;
            std::u16string tocName;
            const uint32_t tocNumber = TocNameToBookmark(name, tocName);
            // A mark becomes a table of contents point only in the main story, with flag bit 0x100
            // set and a name that yields a nonzero number. These points have their own name table
            // and are not checked against `taken`.
            if (mainStory && (m.flags2 & 0x100) && tocNumber != 0) {
                auto* p = NewMark<PointBookmarkMark>();
                p->type = kMarkTocPoint;
                p->level = 1;
                p->tocNumber = tocNumber;
                p->localNameId = tocNames.Add(tocName);
                p->nameId = MakeUniqueBookmarkName(tocName, shared.bookmarkNames,
                                                   shared.bookmarkCounter, false, false);
                p->bookmarkId = ++shared.idCounter;
                // A heading's bookmark at the very end of a block belongs to
                // the start of the next one.
                if (m.start == reader.N() && !reader.lastBlock && b + 1 < blocks_.Count()) {
                    // Only the position moves, and only if there is a next block and this one is
                    // not flagged as the last; otherwise the point stays at the end of its block.
                    position = blocks_.At(b + 1)->firstPosition;
                }
                p->position = p->start = p->end = position;
                tocPoints.push_back(p);
                continue;
            }
            const uint32_t localId = localNames.Add(name);
            // The insert both tests and records the pair, so the first point of a name at a
            // position wins and a repeat uses up no id and no unique name.
            if (!taken.insert(key(localId, position)).second) continue;
            auto* p = NewMark<PointBookmarkMark>();
            p->type = kMarkPoint;
            p->level = 1;
            p->localNameId = localId;
            p->nameId = MakeUniqueBookmarkName(name, shared.bookmarkNames, shared.bookmarkCounter,
                                               true, !owner_.KeepsHiddenBookmarkName(name));
            p->bookmarkId = ++shared.idCounter;
            p->position = p->start = p->end = position;
            points.push_back(p);
        }
    }
    // Linked in list order, each searched from the one before: the walk
    // passes each mark of the list once. The sort is stable, so points at
    // one place keep the order in which they were found, as one by one
    // insertion from the head would give them.
    for (auto* group : {&tocPoints, &points}) {
        std::stable_sort(group->begin(), group->end(),
                         [this](const PositionMark* a, const PositionMark* b) {
                             return Before(a, b);
                         });
        // Starts afresh for each group, because the second group may begin before the last mark of
        // the first.
        PositionMark* hint = nullptr;
        for (auto* p : *group) {
            Insert(p, hint);
            hint = p;
        }
    }
}

// Sorts ranges that share a boundary so that they nest. At 20, the end of 10..20 comes before the
// end of 5..20, so the inner range closes first; at 5, the start of 5..30 comes before that of
// 5..20, so the outer one opens first. Marks equal in all tests are not before each other, and
// Insert then puts the newer one behind.
bool ExportMarkModel::Before(const PositionMark* a, const PositionMark* b) const {
    if (a->position != b->position) return a->position < b->position;
    const uint32_t ra = Rank(a->type), rb = Rank(b->type);
    if (ra != rb) return ra < rb;
    if (ra == 0 && a->start != b->start) return a->start > b->start;
    if (ra == 2 && a->end != b->end) return a->end > b->end;
    return a->type < b->type;
}

// Links a mark behind all marks it does not precede. A null or already linked mark is ignored, so
// moving a mark takes a Remove first.
void ExportMarkModel::Insert(PositionMark* mark, PositionMark* hint) {
    if (mark == nullptr || mark->linked) return;
    mark->linked = true;
    if (tail_ == nullptr) {
        mark->next = mark->previous = nullptr;
        head_ = tail_ = mark;
        return;
    }
    // Marks that arrive in order are appended here without a walk. It also guarantees that the
    // walk below stops at the tail at the latest.
    if (!Before(mark, tail_)) {
        mark->previous = tail_;
        mark->next = nullptr;
        tail_->next = mark;
        tail_ = mark;
        return;
    }
    PositionMark* cur = head_;
    // A hint is usable only if it is linked and the new mark does not go before it; starting
    // beyond the right place would break the order.
    if (hint != nullptr && hint->linked && !Before(mark, hint)) cur = hint;
    while (cur != nullptr && !Before(mark, cur)) cur = cur->next;
    // cur is the first mark that goes after the new one (not null: the tail is one).
    mark->next = cur;
    mark->previous = cur->previous;
    if (cur->previous != nullptr) {
        cur->previous->next = mark;
    } else {
        head_ = mark;
    }
    cur->previous = mark;
}

// Does nothing for a mark that is not linked. Clearing the links and the flag lets the same mark
// be inserted again at another position.
void ExportMarkModel::Remove(PositionMark* mark) {
    if (mark == nullptr || !mark->linked) return;
    if (mark->previous != nullptr) {
        mark->previous->next = mark->next;
    } else {
        head_ = mark->next;
    }
    if (mark->next != nullptr) {
        mark->next->previous = mark->previous;
    } else {
        tail_ = mark->previous;
    }
    mark->next = mark->previous = nullptr;
    mark->linked = false;
}

// Fires the head mark without looking at its position or level; that is up to the caller. Returns
// false when the list is empty or the writer wrote nothing. The mark is off the list either way,
// so the loops that call this always come to an end.
bool ExportMarkModel::Dispatch(DomNode* parent) {
    PositionMark* mark = head_;
    if (mark == nullptr) return false;
    Remove(mark);
    const uint32_t type = mark->type;
    // The type is saved first because the switch needs it; a writer that is handed the mark sees
    // kMarkFired in its type.
    mark->type = kMarkFired;
    CExporter& w = owner_;
    switch (type) {
        case kMarkPoint:
        case kMarkTocPoint: {
            auto* p = static_cast<PointBookmarkMark*>(mark);
            // A point has no extent, so its start and end are written side by side with one id. If
            // the start is refused, the end is left out too.
            if (w.WriteBookmarkStart(parent, p->bookmarkId, p->nameId) == 0) return false;
            w.WriteBookmarkEnd(parent, p->bookmarkId);
            return true;
        }
        case kMarkBookmarkStart: {
            auto* r = static_cast<RangeBookmarkMark*>(mark);
            if (w.flags & kExpCellOpen) r->partner->tableIndex = r->tableIndex = 1;
            return w.WriteBookmarkStart(parent, r->bookmarkId, r->uniqueNameId) != 0;
        }
        case kMarkBookmarkEnd: {
            auto* r = static_cast<RangeBookmarkMark*>(mark);
            return w.WriteBookmarkEnd(parent, r->bookmarkId) != 0;
        }
        case kMarkPermStart: {
            const uint32_t wrote = w.WritePermStart(*static_cast<PermissionMark*>(mark), parent);
            // Set only when a start element was really written, not merely because a permission
            // mark exists.
            if (wrote) w.context.permissionsWritten = true;
            return wrote != 0;
        }
        case kMarkPermEnd:
            return w.WritePermEnd(*static_cast<PermissionMark*>(mark), parent) != 0;
        case kMarkCommentStart:
            return w.WriteCommentRangeStart(*static_cast<CommentMark*>(mark), parent) != 0;
        case kMarkCommentEnd:
            return w.WriteCommentRangeEnd(*static_cast<CommentMark*>(mark), parent) != 0;
        case kMarkTocSdtStart:
            w.hooks.toc->WriteTocSdtStart(parent, *mark);
            return true;
        case kMarkTocSdtEnd:
            w.hooks.toc->WriteTocSdtEnd(parent, *mark);
            return true;
        case kMarkTocField:
            w.hooks.toc->WriteTocFieldStart(parent, *mark);
            return true;
        case kMarkPageRef:
            w.hooks.toc->WritePageRefField(parent, *mark);
            return true;
        case kMarkTocFieldEnd:
        case kMarkPageRefEnd:
            w.hooks.toc->WriteTocFieldEnd(parent, *mark);
            return true;
        default:
            return false;
    }
}

// Stops at the first mark that is not due, has the wrong level or is not a point when only points
// are wanted. It does not skip past such a mark, so one held back also holds back everything
// behind it and the list order is kept. With `position` at 10 and marks at 8, 10 and 12, the plain
// form fires 8 and 10, the strict one only 8.
void ExportMarkModel::FireWhile(DomNode* parent, int32_t maxLevel, int32_t minLevel,
                                bool pointsOnly, bool strictlyBefore) {
    while (head_ != nullptr) {
        const PositionMark* m = head_;
        const bool due = strictlyBefore ? m->position < position : m->position <= position;
        if (!due || m->level > maxLevel || m->level < minLevel) break;
        if (pointsOnly && MarkClass(m->type) != 1) break;
        Dispatch(parent);
    }
}

// Takes levels 1 and 2, so a level 0 mark at the head stops it.
void ExportMarkModel::FireBlockMarks(DomNode* parent) {
    FireWhile(parent, 2, 1, false, false);
}
// Fires points alone: a range start or end at the head stays for a later call, along with any
// points behind it.
void ExportMarkModel::FireParagraphStart(DomNode* parent) {
    FireWhile(parent, 1, 0, true, false);
}
void ExportMarkModel::FireInlineMarks(DomNode* parent) {
    FireWhile(parent, 1, 0, false, false);
}
// Leaves marks standing exactly at the current position in the list, unlike FireInlineMarks.
void ExportMarkModel::FireInlineMarksBefore(DomNode* parent) {
    FireWhile(parent, 1, 0, false, true);
}
void ExportMarkModel::FireAll(DomNode* parent) {
    while (head_ != nullptr) Dispatch(parent);
}

}  // namespace mw

// ---- the exporter's side: the story model and the writers of the marks

namespace mw {

// Clears the list and content control state carried over from the story before, then replaces the
// model. currentBlock points at a reader from that model, so the two are set and dropped together.
void CExporter::BuildStoryModel(const uint8_t* firstBlock, const uint8_t* limit,
                                uint32_t blockCount, const DocDataView* docDataView,
                                const CStringTable* strings) {
    ResetListState();
    hooks.sdt->ClearSdtState();
    markModel = std::make_unique<ExportMarkModel>(*this);
    currentBlock = markModel->Build(firstBlock, limit, blockCount, docDataView, strings,
                                    storyKind == kStoryMain);
}

// Given a parent, it writes every mark still waiting, so that ranges already opened get their
// ends; with null the remaining marks are discarded unwritten. A call without a model does
// nothing.
void CExporter::ReleaseStoryModel(DomNode* parentNode) {
    if (!markModel) return;
    if (parentNode != nullptr) markModel->FireAll(parentNode);
    markModel.reset();
    currentBlock = nullptr;
}

// nameId counts from 1. Nothing is added to the tree when it is 0 or past the table, and the 0
// returned tells Dispatch not to write a point's end.
uint32_t CExporter::WriteBookmarkStart(DomNode* parentNode, uint32_t id, uint32_t nameId) {
    const CStringTable& names = context.bookmarkNames;
    if (parentNode == nullptr || nameId == 0 || nameId > names.Count()) return 0;
    DomNode* node = AddW(parentNode, ElementCode::bookmarkStart);
    SetAttrUInt(node, u"w:id", id);
    SetAttr(node, u"w:name", names.At(nameId));
    return 1;
}

uint32_t CExporter::WriteBookmarkEnd(DomNode* parentNode, uint32_t id) {
    if (parentNode == nullptr) return 0;
    SetAttrUInt(AddW(parentNode, ElementCode::bookmarkEnd), u"w:id", id);
    return 1;
}

// Every check comes before the run is started and the id drawn, so a bad record leaves both the
// tree and the counters untouched.
uint32_t CExporter::WriteFieldBookmark(DomNode* parentNode, const uint8_t* record,
                                       uint64_t recordSize) {
    // The record gives a u32 byte length at 10 and the NUL-terminated UTF-16
    // name at 14; the name must end within that length.
    constexpr uint64_t kLengthAt = 10, kNameAt = 14;
    // At least 14 bytes are needed so that the length field at 10..13 can be read and the
    // subtraction on recordSize below cannot wrap.
    if (parentNode == nullptr || record == nullptr || recordSize < kNameAt) return 0;
    const uint32_t bytes = hostfmt::Ld32(record + kLengthAt);
    if (bytes == 0 || bytes > recordSize - kNameAt) return 0;
    std::u16string name;
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        const char16_t c = char16_t(hostfmt::Ld16(record + kNameAt + 2 * uint64_t(i)));
        if (c == 0) break;
        name.push_back(c);
    }
    // A name as long as the whole field means no NUL was found. With 8 bytes there are 4 units:
    // "abc" and a NUL give size 3 and pass, while four letters give size 4 and fail.
    if (name.empty() || name.size() >= bytes / 2) return 0;
    StartRun(parentNode);
    // The id is kept in the exporter after this call because the function writes only the start of
    // the bookmark.
    fieldBookmarkId = ++context.idCounter;
    const uint32_t nameId = MakeUniqueBookmarkName(
        name, context.bookmarkNames, context.bookmarkCounter, true, !KeepsHiddenBookmarkName(name));
    return WriteBookmarkStart(parentNode, fieldBookmarkId, nameId);
}

uint32_t CExporter::WritePermStart(const PermissionMark& mark, DomNode* parentNode) {
    const CStringTable& editorTable = context.editors;
    // An id of 0 passes this test on purpose: it names no editor and is written below as the group
    // "everyone".
    if (mark.editorId > editorTable.Count()) return 0;
    if (parentNode == nullptr) return 0;
    DomNode* node = AddW(parentNode, ElementCode::permStart);
    SetAttrUInt(node, u"w:id", mark.id);
    if (mark.editorId != 0) {
        SetAttr(node, u"w:ed", editorTable.At(mark.editorId));
    } else {
        SetAttr(node, u"w:edGrp", u"everyone");
    }
    // The last column is raised to the first if it is smaller, so the attributes never describe a
    // reversed span.
    if (mark.firstColumn >= 0) {
        SetAttrInt(node, u"w:colFirst", mark.firstColumn);
        SetAttrInt(node, u"w:colLast", std::max(mark.lastColumn, mark.firstColumn));
    }
    return 1;
}

uint32_t CExporter::WritePermEnd(const PermissionMark& mark, DomNode* parentNode) {
    if (parentNode == nullptr) return 0;
    SetAttrUInt(AddW(parentNode, ElementCode::permEnd), u"w:id", mark.id);
    return 1;
}

uint32_t CExporter::WriteCommentRangeStart(CommentMark& mark, DomNode* parentNode) {
    if (parentNode == nullptr || mark.comment == nullptr) return 0;
    SetAttrUInt(AddW(parentNode, ElementCode::commentRangeStart), u"w:id", mark.comment->commentId);
    // Stores the address of the mark, which stays valid after the model is released because the
    // context owns comment marks. The list holds comments in the order their starts were written.
    context.commentsWritten.push_back(&mark);
    return 1;
}

namespace {

// customXml and sdtContent can stand around whole paragraphs or inside one, so their code alone
// does not settle the matter and the caller decides through `flag`.
bool CanHoldRuns(ElementCode code, bool flag) {
    switch (code) {
        case ElementCode::p:
        case ElementCode::ins:
        case ElementCode::del:
        case ElementCode::moveFrom:
        case ElementCode::moveTo:
        case ElementCode::hyperlink:
        case ElementCode::fldSimple:
        case ElementCode::smartTag:
            return true;
        case ElementCode::customXml:
        case ElementCode::sdtContent:
            return flag;
        default:
            return false;
    }
}

}  // namespace

// Writes the range end and then a run holding the comment reference. The run needs a parent that
// accepts runs, so it may land in a different element than the range end.
uint32_t CExporter::WriteCommentRangeEnd(const CommentMark& mark, DomNode* parentNode) {
    if (parentNode == nullptr || mark.comment == nullptr) return 0;
    const uint32_t id = mark.comment->commentId;
    SetAttrUInt(AddW(parentNode, ElementCode::commentRangeEnd), u"w:id", id);
    DomNode* target = nullptr;
    if (CanHoldRuns(parentNode->code, false)) {
        target = parentNode;
    } else if (parentNode->code == ElementCode::customXml ||
               parentNode->code == ElementCode::sdtContent) {
        // An ancestor that holds runs shows that the wrapper stands inside a paragraph, so the run
        // can go straight into it. An sdt is passed over because it is only the shell around
        // sdtContent; without such an ancestor the paragraph lookup below takes over.
        for (DomNode* a = parentNode->parent; a != nullptr; a = a->parent) {
            if (a->code == ElementCode::sdt) continue;
            if (CanHoldRuns(a->code, false)) {
                target = parentNode;
                break;
            }
        }
    }
    if (target == nullptr) target = CZelDomTree::FindElement(parentNode, ElementCode::p);
    // Still counts as written, because the range end is already in the tree; only the reference
    // run is missing.
    if (target == nullptr) return 1;
    DomNode* r = AddW(target, ElementCode::r);
    SetAttrUInt(AddW(r, ElementCode::commentReference), u"w:id", id);
    return 1;
}

}  // namespace mw
