// TextStore bookmark marks, bookmark ranges, table-of-contents marks and
// revisions.
#include <algorithm>

#include "host/pool_access.h"
#include "host/story_split_state.h"
#include "host/text_store.h"

namespace mw {

// Keeps a story's bookmarks, field ranges and revisions in step with its text. A mark takes
// TextLength() as its start when added and as its end when closed, so start counts the characters
// before it and the covered text is start + 1 to end. Deletions then shift, shrink or drop
// entries, and NormalizeMarks and FinishRevisions put the lists into their final form. When a
// story is split, the Move methods hand what lies before the cut to a head store through a shared
// StorySplitState. Renames must be applied before NormalizeMarks, which drops marks whose name is
// still pending.
void TextStore::AddMark(BookmarkMark mark) {
    mark.start = TextLength();
    marks.push_back(mark);
}

// Returns null for an unknown id, and an already closed mark as it stands, so a second close does
// not move its end.
BookmarkMark* TextStore::CloseMark(uint32_t id) {
    BookmarkMark* m = FindMarkById(id);
    if (!m || !(m->flags & BookmarkMark::kOpen)) return m;
    // Closed, the mark reaches the end of the text: deletions may touch it.
    const size_t at = size_t(m - marks.data());
    // The cached threshold changes from start + 1 to end + 1. Entries from this mark on are
    // running maxima that include the old value, so the next deletion has to work them out again.
    if (at < settledMarks_.size()) settledMarks_.resize(at);
    m->flags &= ~BookmarkMark::kOpen;
    m->end = TextLength();
    if (m->end <= m->start) m->flags |= BookmarkMark::kPoint;
    return m;
}

// The index catches up with the list on demand, so AddMark need not touch it. With a duplicate id,
// emplace keeps the first mark. The pointer goes into the vector and is lost when marks grows or
// shrinks.
BookmarkMark* TextStore::FindMarkById(uint32_t id) {
    // Every bookmark end looks its start up: the index keeps that linear.
    if (markIndexSize_ > marks.size()) InvalidateMarkIndex();
    for (; markIndexSize_ < marks.size(); ++markIndexSize_)
        markIndex_.emplace(marks[markIndexSize_].id, uint32_t(markIndexSize_));
    const auto it = markIndex_.find(id);
    return it == markIndex_.end() ? nullptr : &marks[it->second];
}

// The first match wins. nameId is a number in the owner's pool until NormalizeMarks rewrites it to
// one in firstNames.
BookmarkMark* TextStore::FindMarkByNameId(uint32_t nameId) {
    for (auto& m : marks)
        if (m.nameId == nameId) return &m;
    return nullptr;
}

// Takes out the characters from to to, both included. settledMarks_ runs parallel to the front of
// marks and holds a running maximum, so its last entry decides for the whole prefix: if that is
// 11, a deletion from 11 skips the prefix, while one from 10 clears it and walks the full list.
void TextStore::DeleteMarkRange(uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    const uint32_t dropped = BookmarkMark::kDropped | BookmarkMark::kDeletedWithText;
    // The settled prefix is left alone by a deletion behind its threshold:
    // each field result's deletion then walks only the marks added or closed
    // since the last one.
    if (settledMarks_.size() > marks.size() ||
        (!settledMarks_.empty() && from < settledMarks_.back()))
        settledMarks_.clear();
    // In place: a deletion neither copies the list nor, unless a mark goes,
    // drops the index of the ids.
    const size_t first = settledMarks_.size();
    size_t kept = first;
    auto keep = [&](size_t i) {
        if (kept != i) marks[kept] = marks[i];
        ++kept;
    };
    for (size_t i = first; i < marks.size(); ++i) {
        BookmarkMark& m = marks[i];
        // An end of 0 means not closed yet. With start 10, deleting 4 to 10 moves it to 3,
        // deleting from 11 on leaves it, and deleting 4 to 12 flags it. A flagged mark stays
        // listed, so CloseMark still finds its id; once it has an end, the next deletion that
        // walks it removes it.
        if (m.end == 0) {
            if (!(m.flags & dropped)) {
                if (from > m.start) {
                } else if (to > m.start) {
                    m.flags |= BookmarkMark::kDeletedWithText;
                } else {
                    m.start -= count;
                }
            }
            keep(i);
            continue;
        }
        if (m.flags & dropped) continue;
        if (from > m.end) {
        } else if (to <= m.start) {
            m.start -= count;
            m.end -= count;
        } else if (from > m.start && to <= m.end) {
            // The deletion lies within the covered text. With 10 and 20, deleting 12 to 15 leaves
            // 10 and 16; deleting 11 to 20 leaves 10 and 10, so an emptied mark stays. A deletion
            // that crosses a border takes the last branch, and the mark goes.
            m.end -= count;
        } else {
            continue;
        }
        keep(i);
    }
    if (kept != marks.size()) {
        marks.resize(kept);
        InvalidateMarkIndex();
    }
    // Every mark left is settled now: a closed one that lost its start went.
    for (size_t i = settledMarks_.size(); i < marks.size(); ++i) {
        const BookmarkMark& m = marks[i];
        uint32_t threshold = 0;
        if (m.end != 0) {
            // The first position from which a deletion leaves the mark alone, held at UINT32_MAX
            // instead of wrapping to 0.
            threshold = m.end == UINT32_MAX ? UINT32_MAX : m.end + 1;
        } else if (!(m.flags & dropped)) {
            threshold = m.start == UINT32_MAX ? UINT32_MAX : m.start + 1;
        }
        if (!settledMarks_.empty()) threshold = std::max(threshold, settledMarks_.back());
        settledMarks_.push_back(threshold);
    }
}

// Moves marks that cover text into ranges and keeps the rest as marks with a start and an end of
// 0. nameId changes from a number in the owner's pool to one in firstNames, so a second run over
// the same marks would look the new numbers up in the owner's pool.
void TextStore::NormalizeMarks() {
    const uint32_t removeFlags =
        BookmarkMark::kDropped | BookmarkMark::kDeletedWithText | BookmarkMark::kNamePending;
    CStringTable& pool = owner_->BookmarkNames();
    std::vector<BookmarkMark> kept;
    kept.reserve(marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        BookmarkMark m = marks[i];
        if (m.flags & BookmarkMark::kOpen) {
            m.flags &= ~BookmarkMark::kOpen;
            m.flags |= BookmarkMark::kPoint;
            m.end = m.start;
        }
        if (m.flags & removeFlags) {
            while (i + 1 < marks.size() && (marks[i + 1].flags & removeFlags)) ++i;
            continue;
        }
        std::u16string name;
        if (m.nameId && m.nameId <= PoolCount(pool)) name = PoolString(pool, m.nameId);
        if (m.prefixLength) {
            // With a prefix length of 4, a name of 9 characters keeps its last 5, while one of 4
            // is lost.
            if (name.size() > m.prefixLength) {
                name.erase(0, m.prefixLength);
            } else {
                name.clear();
                m.flags |= BookmarkMark::kNameLost;
            }
            m.prefixLength = 0;
        }
        m.nameId = name.empty() ? 0 : firstNames.Add(name);
        const uint32_t noRange = BookmarkMark::kDropped | BookmarkMark::kDeletedWithText |
                                 BookmarkMark::kFirstColumn | BookmarkMark::kLastColumn |
                                 BookmarkMark::kPoint;
        // The document's range list is numbered with 16 bits: a bookmark
        // past that is dropped.
        if (!(m.flags & noRange) && ranges.size() >= hostblock::kMaxBlockListRecords) continue;
        if (!(m.flags & noRange)) {
            HostRangeRecord r;
            r.start = m.start;
            r.end = m.end;
            r.kind = hostblock::kRangeKindBookmark;
            r.value = hostblock::kBookmarkRangeValue;
            r.nameId = uint16_t(std::min<uint32_t>(m.nameId, 0xFFFF));
            // A bookmark that AddRange refuses, or whose name number does not fit 16 bits, falls
            // through and stays as a mark at its start, unless its name was lost.
            if (m.nameId <= 0xFFFF && AddRange(r)) continue;
        }
        if (m.flags &
            (BookmarkMark::kNameLost | BookmarkMark::kDeletedWithText | BookmarkMark::kDropped))
            continue;
        m.end = 0;
        kept.push_back(m);
    }
    marks.swap(kept);
    InvalidateMarkIndex();
}

// Keeps ranges ordered by start, with a container ahead of what is nested in it. Returns false,
// with the list unchanged, for a duplicate, for a range that starts before an existing one, and
// for one that crosses another's end, such as 3 to 8 against 0 to 5.
bool TextStore::AddRange(const HostRangeRecord& r) {
    if (ranges.empty()) {
        ranges.push_back(r);
        largestRangeEnd = r.end;
        return true;
    }
    // Fast path: behind every range added so far.
    if (r.start >= largestRangeEnd && r.start > ranges.back().start) {
        ranges.push_back(r);
        largestRangeEnd = r.end;
        return true;
    }
    size_t sameStart = SIZE_MAX, insertAt = SIZE_MAX;
    bool haveContainer = false;
    uint32_t containerEnd = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const HostRangeRecord& x = ranges[i];
        if (x.start > r.start) return false;
        if (x.start == r.start && x.end == r.end) return false;
        // Same start but shorter, so the new range must go in front of it. With 0 to 10 and 2 to 4
        // listed, 2 to 8 lands between them.
        if (x.start == r.start && x.end < r.end) {
            if (sameStart == SIZE_MAX) sameStart = i;
            continue;
        }
        if (x.start <= r.start && x.end >= r.end) {
            haveContainer = true;
            containerEnd = x.end;
            insertAt = i + 1;
            continue;
        }
        if (x.start < r.start && x.end > r.start && x.end < r.end) return false;
        if (haveContainer && x.end <= containerEnd) insertAt = i + 1;
    }
    largestRangeEnd = std::max(largestRangeEnd, r.end);
    const size_t at = sameStart != SIZE_MAX  ? sameStart
                      : insertAt != SIZE_MAX ? insertAt
                                             : ranges.size();
    ranges.insert(ranges.begin() + ptrdiff_t(at), r);
    return true;
}

// A range that reaches past pos goes as a whole instead of being shortened. largestRangeEnd keeps
// its value, which at worst sends the next AddRange through its scan.
void TextStore::CutRangesAt(uint32_t pos) {
    std::erase_if(ranges, [&](const HostRangeRecord& r) { return r.end > pos; });
}

// Cuts from the first mark behind pos to the end of the list, so it relies on marks being in text
// order. A mark exactly at pos stays.
void TextStore::CutMarksAt(uint32_t pos) {
    auto it = std::find_if(marks.begin(), marks.end(),
                           [&](const BookmarkMark& m) { return m.start > pos; });
    marks.erase(it, marks.end());
    InvalidateMarkIndex();
}

// Hands marks up to and including pos to head. With an empty tail the limit is one lower, so marks
// at pos itself stay here. Names are added to head's pool, because a number from this store's pool
// means nothing there.
void TextStore::MoveMarksTo(TextStore& head, StorySplitState& split, uint32_t pos, bool tailEmpty) {
    if (tailEmpty && pos == 0) return;
    const uint32_t limit = tailEmpty ? (pos ? pos - 1 : 0) : pos;
    for (size_t i : split.marks.TakeBelow(uint64_t(split.Abs(limit)) + 1)) {
        BookmarkMark m = marks[i];
        m.start = split.Rel(m.start);
        if (m.nameId && m.nameId <= PoolCount(firstNames))
            m.nameId = head.firstNames.Add(PoolString(firstNames, m.nameId));
        head.marks.push_back(m);
        split.marks.Drop(i);
    }
}
// Fails without touching a mark if the old name is not in the pool, no mark carries it, or the
// first mark that does is not waiting for a name.
bool TextStore::TryRenameMark(const std::u16string& oldName, const std::u16string& newName) {
    CStringTable& pool = owner_->BookmarkNames();
    const uint32_t id = pool.Find(oldName);
    if (!id) return false;
    BookmarkMark* m = FindMarkByNameId(id);
    if (!m || !(m->flags & BookmarkMark::kNamePending)) return false;
    m->flags &= ~BookmarkMark::kNamePending;
    m->flags2 |= BookmarkMark::kRenamed;
    m->nameId = pool.Add(newName);
    return true;
}

// A rename that finds no pending mark is parked as two numbers in secondNames, for
// ApplyPendingMarkNames to try again.
void TextStore::SetMarkName(const std::u16string& oldName, const std::u16string& newName) {
    if (TryRenameMark(oldName, newName)) return;
    const uint32_t a = secondNames.Add(oldName);
    const uint32_t b = secondNames.Add(newName);
    pendingRenames.emplace_back(a, b);
}

void TextStore::ApplyPendingMarkNames() {
    std::vector<std::pair<uint32_t, uint32_t>> left;
    for (const auto& [a, b] : pendingRenames) {
        const bool ok = a && b && a <= PoolCount(secondNames) && b <= PoolCount(secondNames) &&
                        TryRenameMark(PoolString(secondNames, a), PoolString(secondNames, b));
        if (!ok) left.emplace_back(a, b);
    }
    pendingRenames.swap(left);
}

// The last try: pairs that still find no mark are given up.
void TextStore::FlushPendingMarkNames() {
    ApplyPendingMarkNames();
    pendingRenames.clear();
}

FieldRangeRecord& TextStore::PushFieldRange(const HostFieldRangeRecord& data,
                                            const std::u16string& name) {
    ApplyPendingMarkNames();
    FieldRangeRecord r;
    r.data = data;
    r.nameIndex = name.empty() ? 0 : secondNames.Add(name);
    fieldRanges.push_back(r);
    return fieldRanges.back();
}

// Closes the last range if its number matches; otherwise nothing changes. A range without text is
// dropped unless it has a name.
void TextStore::PopFieldRange(uint32_t markNumber) {
    if (fieldRanges.empty() || fieldRanges.back().data.markNumber != markNumber) return;
    FieldRangeRecord& r = fieldRanges.back();
    r.data.end = TextLength();
    if (TextLength() <= r.data.start && r.nameIndex == 0) fieldRanges.pop_back();
}

// Hands ranges that start before the cut to head and splits one that crosses it. In a first split
// at 12, a range 5 to 20 gives head 5 to 12 and leaves 12 to 20 here, requeued at the cut for the
// next head.
void TextStore::MoveFieldRangesTo(TextStore& head, StorySplitState& split, uint32_t pos) {
    const uint32_t cut = split.Abs(pos);
    for (size_t i : split.fieldRanges.TakeBelow(cut)) {
        FieldRangeRecord& r = fieldRanges[i];
        FieldRangeRecord h = r;
        h.data.start = split.Rel(r.data.start);
        h.data.end = split.Rel(r.data.end);
        if (h.nameIndex && h.nameIndex <= PoolCount(secondNames))
            h.nameIndex = head.secondNames.Add(PoolString(secondNames, h.nameIndex));
        if (h.data.end > pos) {
            h.data.end = pos;
            r.data.start = cut;
            split.fieldRanges.Requeue(i, cut);
        } else {
            split.fieldRanges.Drop(i);
        }
        head.fieldRanges.push_back(h);
    }
}
// Does not sort: entries should come by ascending start, because CutRevisionsAt and
// GroupAndMergeRevisions stop at the first one behind their limit.
void TextStore::AddRevision(const RevisionRecord& r) {
    revisions.push_back(r);
}

namespace {
bool SameAuthorKindDate(const RevisionRecord& a, const RevisionRecord& b) {
    return a.authorId == b.authorId && a.kind == b.kind && a.date == b.date;
}
}  // namespace

// Inserts ahead of entries with the same start. The flag is set even for a plain append and makes
// FinishRevisions run its extra merge pass.
void TextStore::InsertRevisionOrdered(const RevisionRecord& r) {
    revisionsOutOfOrder = 1;
    if (revisions.empty() || revisions.back().end <= r.start) {
        revisions.push_back(r);
        return;
    }
    auto it = std::find_if(revisions.begin(), revisions.end(),
                           [&](const RevisionRecord& x) { return x.start >= r.start; });
    const size_t at = size_t(it - revisions.begin());
    revisionReach_.Truncate(at);
    revisions.insert(it, r);
    size_t j = at + 1;
    // Entries that start inside the new revision and share its author, kind and date are absorbed.
    // After an erase j stays, since the next entry has moved into its place.
    while (j < revisions.size() && revisions[j].start < r.end) {
        if (SameAuthorKindDate(revisions[j], r))
            revisions.erase(revisions.begin() + ptrdiff_t(j));
        else
            ++j;
    }
}

// Gives the group a, b to ungrouped revisions that overlap from to to, and joins those that touch.
// The walk starts at first and returns the index where it stopped, so a caller moving forward
// through the text can pass the result to the next call.
size_t TextStore::GroupAndMergeRevisions(uint32_t from, uint32_t to, uint32_t a, uint32_t b,
                                         size_t first) {
    revisionReach_.Clear();
    std::vector<RevisionRecord>& rv = revisions;
    // The insertion and deletion that a later entry may extend; prevPair tells that they cover the
    // same text as one unit. A lone insertion ends a chain of deletions, and the other way round.
    size_t prevIns = SIZE_MAX, prevDel = SIZE_MAX;
    bool prevPair = false;
    std::vector<bool> drop(rv.size(), false);
    size_t i = first;
    for (; i < rv.size(); ++i) {
        if (drop[i]) continue;
        RevisionRecord& r = rv[i];
        if (r.start >= to) break;
        if (r.end <= from || r.HasGroup()) continue;
        r.groupA = a;
        r.groupB = b;
        if (r.kind == RevisionRecord::kInsertion) {
            size_t pairDel = SIZE_MAX;
            if (i + 1 < rv.size() && rv[i + 1].kind == RevisionRecord::kDeletion &&
                rv[i + 1].start == r.start && rv[i + 1].end == r.end && !rv[i + 1].HasGroup()) {
                pairDel = i + 1;
                rv[pairDel].groupA = a;
                rv[pairDel].groupB = b;
            }
            const bool isPair = pairDel != SIZE_MAX;
            bool merged = false;
            if (prevIns != SIZE_MAX && rv[prevIns].end == r.start &&
                rv[prevIns].authorId == r.authorId && rv[prevIns].date == r.date &&
                rv[prevIns].groupA == a && rv[prevIns].groupB == b && isPair == prevPair) {
                if (!isPair ||
                    (prevDel != SIZE_MAX && SameAuthorKindDate(rv[prevDel], rv[pairDel]) &&
                     rv[prevDel].end == rv[pairDel].start)) {
                    // Insertions 0 to 5 and 5 to 9 become 0 to 9. In a pair both halves are
                    // extended together or not at all.
                    rv[prevIns].end = r.end;
                    drop[i] = true;
                    if (isPair) {
                        rv[prevDel].end = rv[pairDel].end;
                        drop[pairDel] = true;
                    }
                    merged = true;
                }
            }
            if (!merged) {
                prevIns = i;
                prevDel = isPair ? pairDel : SIZE_MAX;
                prevPair = isPair;
            }
            if (isPair) ++i;
        } else if (r.kind == RevisionRecord::kDeletion) {
            if (prevDel != SIZE_MAX && !prevPair && rv[prevDel].end == r.start &&
                rv[prevDel].authorId == r.authorId && rv[prevDel].date == r.date &&
                rv[prevDel].groupA == a && rv[prevDel].groupB == b) {
                rv[prevDel].end = r.end;
                drop[i] = true;
            } else {
                prevDel = i;
                prevIns = SIZE_MAX;
                prevPair = false;
            }
        }
    }
    size_t result = i;
    size_t w = 0;
    for (size_t k = 0; k < rv.size(); ++k) {
        if (drop[k]) {
            // The result has to fit the compacted list: stopping at 6 with entries 3 and 4 dropped
            // gives 4.
            if (k < i) --result;
            continue;
        }
        rv[w++] = rv[k];
    }
    rv.resize(w);
    return result;
}

void TextStore::FinishRevisions() {
    if (revisions.empty()) return;
    GroupAndMergeRevisions(0, UINT32_MAX, 0, 0, 0);
    std::vector<RevisionRecord>& rv = revisions;
    if (revisionsOutOfOrder) {
        for (size_t i = 0; i < rv.size(); ++i) {
            if (rv[i].extra == 0) continue;
            size_t j = i + 1;
            // A pair's deletion stands between the insertion and its possible continuation, so the
            // search starts behind it.
            if (rv[i].kind == RevisionRecord::kInsertion && j < rv.size() &&
                rv[j].kind == RevisionRecord::kDeletion && rv[j].start == rv[i].start &&
                rv[j].end == rv[i].end)
                ++j;
            while (j < rv.size()) {
                const RevisionRecord& x = rv[j];
                if (x.start == rv[i].end && x.kind == rv[i].kind && x.groupA == rv[i].groupA &&
                    x.groupB == rv[i].groupB && x.extra == rv[i].extra &&
                    x.authorId == rv[i].authorId && x.date == rv[i].date) {
                    rv[i].end = x.end;
                    rv.erase(rv.begin() + ptrdiff_t(j));
                } else if (x.start > rv[i].end) {
                    break;  // the list is ordered by start
                } else {
                    ++j;
                }
            }
        }
    }
    for (size_t i = 0; i < rv.size(); ++i) {
        // Sets nested revisions with equal dates apart. Three over the same text with date d end
        // as d, d + 1 and d + 2: the first raises the other two, then the second raises the third
        // again.
        for (size_t j = i + 1; j < rv.size() && rv[j].end <= rv[i].end; ++j)
            // A revision without a date keeps none.
            if (rv[j].date != 0 && rv[j].date == rv[i].date) ++rv[j].date;
    }
}

namespace {
// A deletion from behind a revision's end leaves it; one without an end, or
// empty, goes at any deletion.
uint32_t RevisionReach(const RevisionRecord& r) {
    return r.end != 0 && r.start < r.end ? ReachBehind(r.end) : UINT32_MAX;
}
}  // namespace

// The callback returns true for a revision left without text. With 10 to 20, deleting 5 to 12
// gives 4 to 12, and deleting 12 to 25 gives 10 to 11.
void TextStore::DeleteRevisionRange(uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    TouchReaching(revisions, revisionReach_, erasedByDelete_, from, RevisionReach,
                  [&](RevisionRecord& r) {
                      if (r.start >= to) {
                          r.start -= count;
                          if (r.end) r.end -= count;
                          return false;
                      }
                      if (from <= r.start) r.start = from - 1;
                      if (r.end && r.end >= from) r.end = to > r.end ? from - 1 : r.end - count;
                      return r.start >= r.end;
                  });
}

// Relies on the order by start: the first revision starting at or behind pos ends the walk, and
// everything from it on is cut.
void TextStore::CutRevisionsAt(uint32_t pos) {
    revisionReach_.Clear();
    size_t i = 0;
    for (; i < revisions.size() && revisions[i].start < pos; ++i)
        if (revisions[i].end > pos) revisions[i].end = pos;
    revisions.resize(i);
}

// A revision across the cut is split as in MoveFieldRangesTo: head's part ends at pos, and the
// rest is requeued from the cut.
void TextStore::MoveRevisionsTo(TextStore& head, StorySplitState& split, uint32_t pos) {
    revisionReach_.Clear();
    const uint32_t cut = split.Abs(pos);
    for (size_t i : split.revisions.TakeBelow(cut)) {
        RevisionRecord& r = revisions[i];
        RevisionRecord h = r;
        h.start = split.Rel(r.start);
        h.end = split.Rel(r.end);
        if (h.end > pos) {
            h.end = pos;
            r.start = cut;
            split.revisions.Requeue(i, cut);
        } else {
            split.revisions.Drop(i);
        }
        head.revisions.push_back(h);
    }
}
}  // namespace mw
