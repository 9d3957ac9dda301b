// Splitting a story into blocks, cutting a story, and table cell formulas.
#include <algorithm>

#include "host/le_bytes.h"
#include "host/pool_access.h"
#include "host/story_split_state.h"
#include "host/tblock.h"
#include "host/text_store.h"

namespace mw {

using namespace hostfmt;

namespace {

// Sizes here count characters. A story no longer than the target is written as one block, and
// cutting goes on only while more than this remains.
constexpr uint32_t kBlockTarget = 20000;
// When the nearest cut lies below this minimum, later cuts are merged into it as long as the head
// stays within the target, so short tables and texts share a block.
constexpr uint32_t kBlockMinimum = 10000;
// The most that is taken from a single ordinary paragraph. A longer one has to be broken inside.
constexpr uint32_t kTextCap = 64000;
// The search for a line break inside an overlong paragraph runs down from the cap and stops above
// this floor. A head made that way has at least 40001 characters.
constexpr uint32_t kLineBreakFloor = 40000;
// The head of a cut holds c characters and its final 0: c + 1 fits a block.
constexpr uint32_t kRowCap = hostblock::kMaxBlockChars - 1;

// A place where the story may be divided. The position is that of the last character in front of
// the cut, counted from 1 over the whole story, so the split base has to be subtracted before it
// is compared with a block size.
struct CutEntry {
    uint32_t pos;
    uint32_t kind;  // 0 end of ordinary text, 1 end of a row or of a whole table
};

}  // namespace

// Sets up the queues that let each cut pick out just the items it needs. Objects and shapes queue
// by anchor, marks and the various ranges by start, each entry remembering its index in the
// store's list. The lists are not reordered or shortened until EndSplit, so these indexes stay
// valid through all the cuts.
void TextStore::BeginSplit(StorySplitState& split) {
    ForgetReaches();
    split = StorySplitState{};
    split.objects.Build(objects.size(), [&](size_t i) { return objects[i]->anchorPosition; });
    split.shapes.Build(shapes.size(), [&](size_t i) { return shapes[i]->anchorPosition; });
    split.marks.Build(marks.size(), [&](size_t i) { return marks[i].start; });
    split.ranges.Build(ranges.size(), [&](size_t i) { return ranges[i].start; });
    split.fieldRanges.Build(fieldRanges.size(),
                            [&](size_t i) { return fieldRanges[i].data.start; });
    split.revisions.Build(revisions.size(), [&](size_t i) { return revisions[i].start; });
    // Grids whose cells are not all there never reach a block once a cut is
    // made; the others queue under the end of their first row.
    const auto& cells = tables.cells;
    split.grids.Build(tables.grids.size(), [&](size_t i) -> uint64_t {
        const TableGridEntry& g = tables.grids[i];
        const uint64_t n = uint64_t(g.rows) * g.columns;
        if (n == 0 || g.firstCell + n > cells.size()) return UINT64_MAX;
        return cells[g.firstCell + g.columns - 1].end;
    });
    // The key of UINT64_MAX merely sorts an incomplete grid last. Dropping it also marks it as
    // gone, which makes EndSplit leave it out of the rebuilt grid list.
    for (size_t i = 0; i < tables.grids.size(); ++i) {
        const TableGridEntry& g = tables.grids[i];
        const uint64_t n = uint64_t(g.rows) * g.columns;
        if (n == 0 || g.firstCell + n > cells.size()) split.grids.Drop(i);
    }
    // Counts, per grid, the rows already handed to earlier heads. A table can spread over several
    // blocks while its entry and cells stay untouched in the store.
    split.gridRowsTaken.assign(tables.grids.size(), 0);
}

// Does in one pass what the cuts put off: removes everything the heads received and shifts what is
// left so that positions count from the start of the tail. Before this runs, stored positions
// still refer to the whole story and need split.base to be read. Without a cut there is nothing to
// shift, and the lists stay as they are.
void TextStore::EndSplit(StorySplitState& split) {
    ForgetReaches();
    if (split.cuts == 0) return;
    const StorySplitState& s = split;
    // Paragraphs, runs, sections, comments and permissions are handed over from the front, so a
    // plain count says how many to erase. The lists with queues can lose entries anywhere and go
    // through EraseGone instead.
    paragraphs.erase(paragraphs.begin(), paragraphs.begin() + ptrdiff_t(s.paragraphs));
    for (auto& p : paragraphs) {
        p.start = s.Rel(p.start);
        p.end = s.Rel(p.end);
    }
    lastParagraphEnd = paragraphs.empty() ? 0 : paragraphs.back().end;
    CompactParaFormats(true);

    runs.erase(runs.begin(), runs.begin() + ptrdiff_t(s.runs));
    for (auto& r : runs) r.start = s.Rel(r.start);
    RunsChangedFrom(0);
    CompactCharFormats(true);
    attributes1.DropFront(s.attributeDrops[0]);
    attributes2.DropFront(s.attributeDrops[1]);

    sectionRanges.erase(sectionRanges.begin(), sectionRanges.begin() + ptrdiff_t(s.sections));
    for (auto& r : sectionRanges) {
        r.start = s.Rel(r.start);
        // An end of 0 means the range is still open. It has to stay 0 rather than be shifted like
        // a position.
        if (r.end) r.end = s.Rel(r.end);
    }
    EraseGone(objects, s.objects, [&](auto& o) { o->anchorPosition -= s.base; });
    EraseGone(shapes, s.shapes, [&](auto& sh) { sh->ShiftAnchor(-int64_t(s.base)); });
    EraseGone(marks, s.marks, [&](BookmarkMark& m) { m.start = s.Rel(m.start); });
    InvalidateMarkIndex();
    EraseGone(ranges, s.ranges, [&](HostRangeRecord& r) {
        r.start = s.Rel(r.start);
        r.end = s.Rel(r.end);
    });
    EraseGone(fieldRanges, s.fieldRanges, [&](FieldRangeRecord& r) {
        r.data.start = s.Rel(r.data.start);
        r.data.end = s.Rel(r.data.end);
    });
    EraseGone(revisions, s.revisions, [&](RevisionRecord& r) {
        r.start = s.Rel(r.start);
        r.end = s.Rel(r.end);
    });
    comments.erase(comments.begin(), comments.begin() + ptrdiff_t(s.comments));
    for (auto& c : comments) {
        c.start = s.Rel(c.start);
        c.end = s.Rel(c.end);
    }
    permissions.erase(permissions.begin(), permissions.begin() + ptrdiff_t(s.permissions));
    for (auto& p : permissions) {
        p->start = s.Rel(p->start);
        p->end = s.Rel(p->end);
    }

    // Cells are addressed by index from their grid, so both lists are rebuilt together. Removing
    // cells in place would leave the firstCell and lastCell of later grids pointing at the wrong
    // ones.
    BlockTableState& t = tables;
    if (!t.grids.empty()) {
        std::vector<TableGridEntry> tailGrids;
        std::vector<TableCell> tailCells;
        for (size_t gi = 0; gi < t.grids.size(); ++gi) {
            if (s.grids.Gone(gi)) continue;
            TableGridEntry r = t.grids[gi];
            const uint32_t taken = s.gridRowsTaken[gi];
            r.rows -= taken;
            r.firstCell = uint32_t(tailCells.size());
            // Skips the rows that heads already own. With 5 rows of 3 columns and 2 rows taken,
            // the tail keeps the cells from firstCell + 6 up to but not including firstCell + 15,
            // and the grid is left with 3 rows.
            const uint64_t first = t.grids[gi].firstCell + uint64_t(taken) * r.columns;
            const uint64_t last = t.grids[gi].firstCell + uint64_t(t.grids[gi].rows) * r.columns;
            for (uint64_t k = first; k < last; ++k) {
                TableCell c = t.cells[k];
                c.start = s.Rel(c.start);
                c.end = s.Rel(c.end);
                tailCells.push_back(c);
            }
            r.lastCell = uint32_t(tailCells.size());
            tailGrids.push_back(r);
        }
        t.grids = std::move(tailGrids);
        t.cells = std::move(tailCells);
        t.CompactTableRecords(*this, true);
    }
    // Clearing the state also sets the base back, so a caller that still needs the number of
    // consumed characters must read it beforehand.
    split = StorySplitState{};
}

// Hands the paragraphs up to the cut to the head and gives them ids in the head's own format list.
// With `mid` the cut falls inside a paragraph, which then exists on both sides: the head's copy
// ends at the head's last character and the tail's begins right behind the cut. The caller must
// have set head.lastParagraphEnd before, as it is read here for that copy.
void TextStore::MoveParagraphsTo(TextStore& head, StorySplitState& split, uint32_t pos, bool mid) {
    const StorySplitState& s = split;
    const size_t front = s.paragraphs;
    size_t n = front;
    while (n < paragraphs.size() && s.Rel(paragraphs[n].end) < pos) ++n;
    // paragraphs[n] is the first one ending at or behind pos.
    const size_t movedEnd = std::min(n + 1, paragraphs.size());
    // The head is new: its list takes the moved paragraphs in place.
    std::vector<ParagraphRecord>& moved = head.paragraphs;
    moved.assign(paragraphs.begin() + ptrdiff_t(front), paragraphs.begin() + ptrdiff_t(movedEnd));
    for (auto& p : moved) {
        p.start = s.Rel(p.start);
        p.end = s.Rel(p.end);
    }
    if (mid) {
        if (!moved.empty()) moved.back().end = head.lastParagraphEnd;
        if (n < paragraphs.size()) paragraphs[n].start = s.Abs(pos + 1);
        split.paragraphs = n;
    } else {
        // The paragraph that ends at the cut went over whole, so the tail begins with the one
        // after it. In the mid case the count stops one short, because the divided paragraph is
        // still needed.
        split.paragraphs = movedEnd;
    }
    // Format ids count from 1 and 0 in the map means not copied yet. The first paragraph using a
    // format appends it to the head, and later ones reuse the new id. If the paragraphs use
    // formats 7, 3 and 7, the head gets two formats and the ids become 1, 2 and 1.
    auto& map = ResetIdMap(uint32_t(paraFormats.size()));
    head.paraFormats.Clear();
    for (auto& p : moved) {
        if (p.format == 0 || p.format > paraFormats.size()) ThrowError(kErrGeneral);
        if (!map[p.format]) {
            head.paraFormats.Append(paraFormats[p.format - 1]);
            map[p.format] = uint32_t(head.paraFormats.size());
        }
        p.format = uint16_t(map[p.format]);
    }
    ReleaseIdMap();
    // Taken from the paragraphs actually moved, and set before the terminator is appended.
    // MoveSectionRangesTo reads this value afterwards as the end of the head.
    head.lastParagraphEnd = head.paragraphs.empty() ? 0 : head.paragraphs.back().end;
    head.AppendTerminator();
    // The first paragraph left starts at 1 at the least.
    const uint32_t next = s.Abs(pos);
    if (split.paragraphs < paragraphs.size() && paragraphs[split.paragraphs].start <= next)
        paragraphs[split.paragraphs].start = next + 1;
}

// Passes section ranges to the head, dividing the one that reaches over the cut. If the runs left
// no tail, all remaining ranges go over and the last is closed at the head's end. Otherwise the
// divided range is copied to the head with its end pulled in, and the original goes on behind the
// cut.
void TextStore::MoveSectionRangesTo(TextStore& head, StorySplitState& split, uint32_t pos,
                                    bool tailEmpty, bool) {
    const StorySplitState& s = split;
    const uint32_t hl = head.lastParagraphEnd;
    auto relEnd = [&](uint32_t e) { return e ? s.Rel(e) : 0; };
    auto toHead = [&](SectionRangeRecord r) {
        r.start = s.Rel(r.start);
        r.end = relEnd(r.end);
        head.sectionRanges.push_back(r);
    };
    const size_t front = s.sections;
    if (tailEmpty) {
        for (size_t i = front; i < sectionRanges.size(); ++i) toHead(sectionRanges[i]);
        if (front < sectionRanges.size()) head.sectionRanges.back().end = hl;
        split.sections = sectionRanges.size();
        return;
    }
    size_t n = front;
    while (n < sectionRanges.size() && relEnd(sectionRanges[n].end) != 0 &&
           relEnd(sectionRanges[n].end) < pos)
        ++n;
    // This matters when the head is longer than the cut, as after a forced cut with its added line
    // break. For a cut at 64000 the head ends at 64001, so a range ending at 64000 is complete and
    // goes over whole instead of being divided.
    if (n < sectionRanges.size() && relEnd(sectionRanges[n].end) != 0 &&
        relEnd(sectionRanges[n].end) < hl)
        ++n;
    for (size_t i = front; i < n; ++i) toHead(sectionRanges[i]);
    split.sections = n;
    if (n == sectionRanges.size()) return;
    toHead(sectionRanges[n]);
    head.sectionRanges.back().end = hl;
    // An end at or before the cut reads as open from here on (see relEnd).
    sectionRanges[n].start = s.Abs(pos + 1);
}

// Moves the objects anchored at or before the cut. The bound is one higher because TakeBelow
// excludes it, and it is computed in 64 bits so that adding 1 cannot wrap.
void TextStore::MoveObjectsTo(TextStore& head, StorySplitState& split, uint32_t pos) {
    ForgetReaches();
    for (size_t i : split.objects.TakeBelow(uint64_t(split.Abs(pos)) + 1)) {
        auto& o = objects[i];
        // The anchor is rebased here, with the base as it was before this cut. The Drop below
        // marks the entry as gone, so EndSplit does not shift the same object again.
        o->anchorPosition -= split.base;
        head.objects.push_back(o);
        split.objects.Drop(i);
    }
}

void TextStore::MoveShapesTo(TextStore& head, StorySplitState& split, uint32_t pos) {
    ForgetReaches();
    for (size_t i : split.shapes.TakeBelow(uint64_t(split.Abs(pos)) + 1)) {
        auto& sh = shapes[i];
        sh->ShiftAnchor(-int64_t(split.base));
        head.shapes.push_back(sh);
        split.shapes.Drop(i);
    }
}

// Gives the head the rows that end at or before the cut. A grid cut between rows yields an entry
// in the head with just those rows, while the store's own entry stays and its taken count grows.
// Table records are copied on first use and renumbered in the same way as paragraph formats.
void TextStore::MoveTablesFrom(TextStore& head, StorySplitState& split, uint32_t pos) {
    BlockTableState& t = tables;
    if (t.grids.empty()) return;
    const StorySplitState& s = split;
    // Once a cut was made the tail's records are compacted: a reference
    // outside them reads as none.
    const bool compacted = s.cuts > 0;
    auto& map = ResetIdMap(uint32_t(t.tableRecords.size()));
    auto toHead = [&](TableCell c) {
        c.start = s.Rel(c.start);
        c.end = s.Rel(c.end);
        if (c.tableRecord && c.tableRecord <= t.tableRecords.size()) {
            if (!map[c.tableRecord]) {
                head.tables.tableRecords.Append(t.tableRecords[c.tableRecord - 1]);
                map[c.tableRecord] = uint32_t(head.tables.tableRecords.size());
            }
            c.tableRecord = uint16_t(map[c.tableRecord]);
        } else if (compacted && !t.tableRecords.empty()) {
            c.tableRecord = 0;
        }
        head.tables.cells.push_back(c);
    };
    const uint64_t bound = uint64_t(s.Abs(pos)) + 1;
    // The rows of grid `gi` not taken yet that end before the cut.
    auto headRowsOf = [&](size_t gi) {
        const TableGridEntry& g = t.grids[gi];
        const uint32_t taken = split.gridRowsTaken[gi];
        // Starts at the first row not taken yet, so the end of row r is the last cell of that row,
        // at index (r + 1) * columns - 1. With 3 columns the first row ends at index 2 and the
        // second at index 5.
        const TableCell* cells = &t.cells[g.firstCell + uint64_t(taken) * g.columns];
        const uint32_t rows = g.rows - taken;
        uint32_t headRows = 0;
        while (headRows < rows && cells[uint64_t(headRows + 1) * g.columns - 1].end < bound)
            ++headRows;
        return headRows;
    };
    const std::vector<size_t>& below = split.grids.TakeBelow(bound);
    // The head's lists get what they take in one allocation each.
    uint64_t headCells = 0;
    // The row counts are worked out once for the reservation and again in the loop below. Both
    // give the same result, since a grid's taken count changes only after its rows were counted
    // there.
    for (size_t gi : below) headCells += uint64_t(headRowsOf(gi)) * t.grids[gi].columns;
    head.tables.cells.reserve(head.tables.cells.size() + size_t(headCells));
    head.tables.grids.reserve(head.tables.grids.size() + below.size());
    for (size_t gi : below) {
        const TableGridEntry& g = t.grids[gi];
        uint32_t& taken = split.gridRowsTaken[gi];
        const TableCell* cells = &t.cells[g.firstCell + uint64_t(taken) * g.columns];
        const uint32_t rows = g.rows - taken;
        const uint32_t headRows = headRowsOf(gi);
        // A grid marked as one unit may not be spread over blocks. The cut list has no cut inside
        // such a grid, so getting here means that the cut and the table do not agree.
        if (headRows < rows && g.oneUnit) ThrowError(kErrGeneral);
        TableGridEntry h = g;
        h.rows = headRows;
        h.firstCell = uint32_t(head.tables.cells.size());
        for (uint64_t k = 0; k < uint64_t(headRows) * g.columns; ++k) toHead(cells[k]);
        h.lastCell = uint32_t(head.tables.cells.size());
        head.tables.grids.push_back(h);
        taken += headRows;
        if (headRows < rows)
            split.grids.Requeue(gi, cells[uint64_t(headRows + 1) * g.columns - 1].end);
        else
            split.grids.Drop(gi);
    }
    ReleaseIdMap();
}

// Writes the story as a series of blocks. It first lists the allowed cuts at table and row ends,
// then repeatedly takes a head of suitable size from the front, fills a new store with its share
// of every list and writes it. Whatever is left at the end is written from this store itself,
// after its positions were rebased.
uint32_t TextStore::SplitIntoBlocks(TBlockList& out) {
    blocksWritten = 0;
    RenumberRunAttributes(false);
    if (TextLength() <= kBlockTarget || paragraphs.empty()) {
        WriteBlock(out);
        blocksWritten = 0;
        return 0;
    }
    // Cut list from the table grid entries.
    std::vector<CutEntry> cuts;
    uint32_t prev = 0;
    const auto& grids = tables.grids;
    const auto& cells = tables.cells;
    for (size_t gi = 0; gi < grids.size(); ++gi) {
        const TableGridEntry& g = grids[gi];
        const uint64_t n = uint64_t(g.rows) * g.columns;
        if (n == 0 || g.firstCell + n > cells.size()) continue;
        const uint32_t firstStart = cells[g.firstCell].start;
        const uint32_t end = cells[g.firstCell + n - 1].end;
        if (!g.oneUnit) {
            // A grid that ends inside the part already covered, such as a table nested in a cell,
            // adds no cuts. Cutting there would divide a row of the outer table.
            if (end <= prev) continue;
            // Adds a cut in front of the table if at least one character of text lies between.
            // With the last table ending at 100, a start at 101 leaves no text, while a start at
            // 102 gives a cut at 101.
            if (firstStart >= prev + 2) cuts.push_back({firstStart - 1, 0});
            for (uint32_t r = 0; r < g.rows; ++r)
                cuts.push_back({cells[g.firstCell + uint64_t(r + 1) * g.columns - 1].end, 1});
            prev = end;
        } else {
            // Here the table gets one cut behind its last cell and none after its rows. The grids
            // whose cells lie within its cell range are then skipped, as their ends must not
            // become cuts either.
            if (firstStart > prev + 1) cuts.push_back({firstStart - 1, 0});
            cuts.push_back({end, 1});
            prev = end;
            while (gi + 1 < grids.size() && grids[gi + 1].lastCell < g.lastCell) ++gi;
        }
    }
    // If only the final character follows the last table, the table's cut is moved to include it.
    // A table ending at 30000 in a story ending at 30001 is cut at 30001, so no block is made for
    // one character.
    uint32_t remaining = paragraphs.back().end;
    if (prev && prev + 1 == remaining && !cuts.empty())
        cuts.back().pos = remaining;
    else
        cuts.push_back({remaining, 0});
    // Grids need not come in the order of their text positions, but the loop below consumes the
    // cuts strictly from the front.
    std::sort(cuts.begin(), cuts.end(),
              [](const CutEntry& a, const CutEntry& b) { return a.pos < b.pos; });

    size_t cutHead = 0;  // entries before it are consumed
    // Cut entries keep story positions; the head of each cut is counted from
    // split.base.
    StorySplitState split;
    BeginSplit(split);
    RunsChangedFrom(0);
    // However the loop ends, the tail is rebased once: each cut costs the
    // head's length rather than the story's.
    struct EndOnExit {
        // This guard is declared after `split` and so destroyed before it, while the state is
        // still valid. It also covers the early return and any exception in the loop.
        TextStore& store;
        StorySplitState& split;
        bool done = false;
        void Finish() {
            if (done) return;
            // Set before the work starts. If EndSplit throws, the destructor must not run it a
            // second time over lists that are half rebased.
            done = true;
            // EndSplit resets the state, so the base is saved first. The text is erased last and
            // by exactly the amount the positions were shifted.
            const uint32_t consumed = split.base;
            store.EndSplit(split);
            store.text.erase(0, consumed);
        }
        ~EndOnExit() {
            // A destructor running during another exception would end the program if it threw, so
            // errors from the rebase stay inside.
            try {
                Finish();
            } catch (...) {
            }
        }
    } endOnExit{*this, split};
    // Each round finds c, the length of the next head counted from split.base, from the kind and
    // distance of the nearest cut. Leaving the loop means that the rest goes out as the last
    // block.
    while (remaining > kBlockTarget) {
        if (cutHead >= cuts.size()) break;
        const uint32_t base = split.base;
        const CutEntry e0{cuts[cutHead].pos - base, cuts[cutHead].kind};
        uint32_t c = 0;
        bool forced = false, mid = false;
        if (e0.pos < kBlockMinimum) {
            c = e0.pos;
            // Takes the farthest cut within the target. With cuts at 4000, 9000, 15000 and 26000
            // the head gets 15000 characters.
            for (size_t k = cutHead; k < cuts.size() && cuts[k].pos - base <= kBlockTarget; ++k)
                c = cuts[k].pos - base;
        } else if (e0.kind == 1) {
            // A row that ends at or beyond the minimum closes the block there. Rows are not
            // divided, so it may exceed the target, and one that does not fit a block at all is an
            // error.
            c = e0.pos;
            if (c > kRowCap) ThrowError(kErrGeneral);
        } else if (e0.pos <= kBlockTarget) {
            c = e0.pos;
        } else {
            // An end that would leave just the final character behind counts as the end of the
            // story, which makes the loop stop instead of producing a tail of one character.
            auto clampEnd = [&](uint32_t e) { return e + 1 >= remaining ? remaining : e; };
            if (split.paragraphs >= paragraphs.size()) ThrowError(kErrGeneral);
            const uint32_t firstEnd = clampEnd(split.Rel(paragraphs[split.paragraphs].end));
            // The first paragraph alone exceeds the target. Up to the cap it becomes a block of
            // its own, and beyond that it is broken in the middle.
            if (firstEnd > kBlockTarget) {
                c = firstEnd;
                if (c > kTextCap) {
                    mid = true;
                    c = 0;
                    for (uint32_t p = kTextCap; p > kLineBreakFloor; --p)
                        if (text[base + p - 1] == 11) {
                            // The line break (11) turns into a paragraph end (10), so the head
                            // closes with a proper paragraph. It is changed in this store before
                            // the head copies its text. With a break at 52000 the head takes 52000
                            // characters including it.
                            text[base + p - 1] = 10;
                            c = p;
                            break;
                        }
                    if (!c) {
                        c = kTextCap;
                        // Without a line break in range the head is cut at the cap and gets an
                        // added 10 of its own. The head is then one character longer than what it
                        // takes from the story.
                        forced = true;
                    }
                }
            } else {
                // Walk the paragraph ends; an end is good outside fields.
                size_t ri = split.runs;
                // Tells whether the run holding position e is ordinary text. The run index only
                // moves forward, so the ends must be passed in rising order, as the walk below
                // does.
                auto good = [&](uint32_t e) {
                    while (ri < runs.size() && runs[ri].End() - base < e) ++ri;
                    return ri >= runs.size() || runs[ri].runKind == 0;
                };
                // g is the last end outside a field and prevEnd the last end of any kind. With
                // ends at 8000 (good) and 23000 (inside a field) the cut falls back to 8000; if
                // 23000 is good, it is used. Without any good end so far the walk goes on past the
                // target until it finds one, meets the next cut or reaches the cap.
                uint32_t g = 0, prevEnd = 0;
                for (size_t pi = split.paragraphs; pi < paragraphs.size(); ++pi) {
                    const uint32_t e = clampEnd(split.Rel(paragraphs[pi].end));
                    const bool isGood = good(e);
                    if (e >= kTextCap) {
                        // A paragraph reaching the cap cannot be added. If all ends before it lie
                        // in fields, the last of them is used all the same, since dividing a field
                        // is preferred to exceeding the cap.
                        c = g ? g : prevEnd;
                        break;
                    }
                    if (e >= kBlockTarget && g) {
                        c = isGood ? e : g;
                        break;
                    }
                    if (e >= e0.pos) {
                        c = e0.pos;
                        break;
                    }
                    if (isGood && e >= kBlockTarget) {
                        c = e;
                        break;
                    }
                    if (isGood) g = e;
                    prevEnd = e;
                }
                if (c == 0) c = std::min(e0.pos, remaining);
            }
        }
        // A cut that leaves nothing, or only the final character, is not made. The remaining text
        // is then written as one block, even if it is longer than the target.
        if (c == 0 || c + 1 >= remaining) break;
        if (c > kRowCap) ThrowError(kErrGeneral);
        remaining -= c;
        while (cutHead < cuts.size() && cuts[cutHead].pos - base <= c) ++cutHead;

        auto head = std::make_unique<TextStore>(*owner_);
        head->Init();
        head->tables.Reserve();
        // The head's own positions start at 1 again, so it carries the offset of its first
        // character in the story.
        head->basePosition = basePosition;
        // Room for the line break of a forced cut and the final 0 as well.
        head->text.reserve(size_t(c) + 2);
        head->text.assign(text, base, c);
        // The tail's count is exact: a tail without special characters has
        // none to hand on.
        head->specialCount = specialCount ? CountSpecialChars(head->text) : 0;
        specialCount -= std::min(specialCount, head->specialCount);
        if (forced) head->text.push_back(10);
        // The head ends behind the added line break if there is one. MoveParagraphsTo reads this
        // value, so it has to be set before that call.
        head->lastParagraphEnd = head->flushedLength = forced ? c + 1 : c;
        MoveParagraphsTo(*head, split, c, mid);
        // The runs are divided before sections and marks because both need to know whether
        // anything was left for the tail.
        const bool tailEmpty = SplitRunsAt(*head, split, c, forced) != 0;
        CopyAttributeRecordsToHead(*head, split);
        MoveSectionRangesTo(*head, split, c, tailEmpty, forced);
        MoveObjectsTo(*head, split, c);
        MoveShapesTo(*head, split, c);
        MoveTablesFrom(*head, split, c);
        SplitPermissionsAt(*head, split, c);
        MoveRevisionsTo(*head, split, c);
        MoveMarksTo(*head, split, c, tailEmpty);
        MoveFieldRangesTo(*head, split, c);
        SplitCommentsAt(*head, split, c);
        CutRangesForHead(*head, split, c);
        // The base moves only after all lists were divided, as each of the calls above converts
        // positions with the old one.
        split.base += c;
        ++split.cuts;
        head->blocksWritten = blocksWritten;
        head->WriteBlock(out);
        blocksWritten = head->blocksWritten;
        basePosition += c;
        flushedLength -= std::min(flushedLength, c);
        if (tailEmpty) return 0;
    }
    endOnExit.Finish();
    WriteBlock(out);
    blocksWritten = 0;
    return 0;
}

void TextStore::CutRangesForHead(TextStore& head, StorySplitState& split, uint32_t pos) {
    // Bookmark ranges travel like the other ranges: those starting before the
    // cut go to the head (ending at the cut at most), the rest move back.
    const StorySplitState& s = split;
    const uint32_t cut = s.Abs(pos);
    // A range that reaches over the cut is divided and queued again under its new start. For a cut
    // at 100, a range from 90 to 150 gives the head 90 to 100 and keeps 100 to 150 for the next
    // round. One ending exactly at the cut goes over whole.
    for (size_t i : split.ranges.TakeBelow(cut)) {
        HostRangeRecord& r = ranges[i];
        HostRangeRecord h = r;
        h.start = s.Rel(r.start);
        h.end = s.Rel(r.end);
        // A name id is an index into the pool of its own store. The name is therefore added to the
        // head's pool and the new id is stored, limited to what 16 bits can hold.
        if (h.nameId && h.nameId <= PoolCount(firstNames))
            h.nameId = uint16_t(
                std::min<uint32_t>(head.firstNames.Add(PoolString(firstNames, h.nameId)), 0xFFFF));
        if (h.end > pos) {
            h.end = pos;
            r.start = cut;
            split.ranges.Requeue(i, cut);
        } else {
            split.ranges.Drop(i);
        }
        head.ranges.push_back(h);
    }
}

// Removes the first table that reaches beyond `pos`, with all grids after it, and returns the
// position the text may be cut at. Tables are not shortened: for one covering 501 to 800, a cut at
// 700 becomes a cut at 500. A table starting behind `pos` leaves the position as it is.
uint32_t TextStore::CutTablesAt(uint32_t pos) {
    auto& t = tables;
    for (size_t gi = 0; gi < t.grids.size(); ++gi) {
        const TableGridEntry& g = t.grids[gi];
        const uint64_t n = uint64_t(g.rows) * g.columns;
        if (n == 0 || g.firstCell + n > t.cells.size()) continue;
        if (t.cells[g.firstCell + n - 1].end <= pos) continue;
        // Read before the lists shrink, because `g` refers to an entry that the resize below
        // destroys.
        const uint32_t start = t.cells[g.firstCell].start;
        t.cells.resize(g.firstCell);
        t.grids.resize(gi);
        if (t.cells.empty())
            t.tableRecords.Clear();
        else
            t.CompactTableRecords(*this, true);
        return std::min(pos, start ? start - 1 : 0);
    }
    return pos;
}

// Moves the cut back to the end of a whole paragraph and drops the rest. With paragraphs 1 to 40
// and 41 to 90, a cut at 70 becomes 40. A cut at 30 would leave none, so the result is 0 and one
// paragraph is kept for the terminator.
uint32_t TextStore::CutParagraphsAt(uint32_t pos) {
    size_t i = 0;
    while (i < paragraphs.size() && paragraphs[i].end <= pos) ++i;
    if (i == paragraphs.size()) return pos;
    uint32_t np = pos == 0 ? 0 : paragraphs[i].start - 1;
    if (np != 0) {
        paragraphs.resize(i);
        CompactParaFormats(true);
        return np;
    }
    paragraphs.resize(1);
    paragraphs[0].start = 1;
    paragraphs[0].end = 1;
    // The format is copied before the list is cleared. The remaining empty paragraph keeps the
    // look of the first one but not its list settings, and its format becomes the only entry, with
    // id 1.
    HostParaFormat f = paraFormats[paragraphs[0].format - 1];
    f.ResetListBlock();
    paraFormats.Clear();
    paraFormats.Append(f);
    paragraphs[0].format = 1;
    ForgetParaFormatUses();
    return 0;
}

// Shortens the story to at most `pos` characters in place, without a second store. Tables and then
// paragraphs may each lower the position, and the runs, text and ranges must all be cut at the
// final value. The order of the first calls is therefore fixed.
void TextStore::CutAt(uint32_t pos) {
    ForgetReaches();
    // A block holds pos characters and its final 0.
    pos = std::min(pos, kRowCap);
    if (TextLength() <= pos) return;
    // The filters further down keep anchors at position 0, so a request for an empty story clears
    // these lists outright.
    if (pos == 0) {
        objects.clear();
        shapes.clear();
        ranges.clear();
        permissions.clear();
    }
    pos = CutTablesAt(pos);
    pos = CutParagraphsAt(pos);
    CutRunsAt(pos);
    text.resize(pos);
    if (specialCount) specialCount = CountSpecialChars(text);
    lastParagraphEnd = flushedLength = pos;
    // An empty story still holds its final 0, and the one paragraph left covers just that
    // character.
    if (pos == 0) {
        text.push_back(0);
        if (!paragraphs.empty()) paragraphs[0].end = 1;
    } else {
        AppendTerminator();
        // The final paragraph covers the terminator; the runs reach it too.
        if (!runs.empty() && runs.back().End() < TextLength() && runs.back().length)
            runs.back().length = TextLength() - runs.back().start + 1;
    }
    std::erase_if(objects, [&](const auto& o) { return o->anchorPosition > pos; });
    std::erase_if(shapes, [&](const auto& s) { return s->anchorPosition > pos; });
    CutRangesAt(pos);
    CutPermissionsAt(pos);
    CutRevisionsAt(pos);
    CutMarksAt(pos);
    CutCommentsAt(pos);
}

// Returns a bit for each direction word that is the sole argument of a listed function.
// "SUM(ABOVE)+MAX( left )" gives 0x100000 | 0x400000, while "SUM(ABOVE, LEFT)" gives 0. Direction
// words match in either letter case; function names are compared as written, in capitals.
uint32_t TextStore::FindFormulaDirections(std::u16string_view text) {
    static const char16_t* const kFunctions[] = {u"AVERAGE", u"COUNT",   u"MAX",
                                                 u"MIN",     u"PRODUCT", u"SUM"};
    static const struct {
        const char16_t* word;
        uint32_t bit;
    } kWords[] = {
        {u"ABOVE", 0x100000}, {u"BELOW", 0x200000}, {u"LEFT", 0x400000}, {u"RIGHT", 0x800000}};
    // Only ASCII letters are raised, one for one, so a position found in this copy is also valid
    // in `text`.
    std::u16string upper(text);
    for (auto& ch : upper)
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
    uint32_t result = 0;
    for (const auto& w : kWords) {
        const std::u16string_view word(w.word);
        for (size_t at = upper.find(word); at != std::u16string::npos;
             at = upper.find(word, at + 1)) {
            if (at == 0) continue;
            size_t i = at;
            while (i > 0 && text[i - 1] <= 32) --i;
            if (i == 0 || text[i - 1] != u'(') continue;
            --i;
            while (i > 0 && text[i - 1] <= 32) --i;
            size_t j = i;
            while (j > 0 && text[j - 1] >= u'A' && text[j - 1] <= u'Z') --j;
            const std::u16string_view name = text.substr(j, i - j);
            bool isFunction = false;
            for (const char16_t* f : kFunctions)
                if (name == f) isFunction = true;
            if (!isFunction) continue;
            size_t k = at + word.size();
            while (k < text.size() && text[k] >= 1 && text[k] <= 32) ++k;
            if (k >= text.size() || text[k] != u')') continue;
            result |= w.bit;
            // One match is enough to set the bit. Rejected places continue the search, so a later
            // proper use of the same word is still found.
            break;
        }
    }
    return result;
}

namespace {
// Strips all characters up to and including the blank, control characters among them. Text made up
// of nothing else gives an empty string.
std::u16string Trim(std::u16string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] <= 32) ++a;
    while (b > a && s[b - 1] <= 32) --b;
    return std::u16string(s.substr(a, b - a));
}
}  // namespace

// Turns a formula field that fills the current table cell into cell data: direction flags, number
// format and formula text. The field's characters are then deleted. If any check before that
// fails, the field stays in the text as it is.
void TextStore::ConvertCellFormula() {
    if (pendingFormulaId == 0) return;
    const uint32_t id = pendingFormulaId;
    // Taken off at once, so that each way out leaves no formula pending for the next cell.
    pendingFormulaId = 0;
    BuilderCell* cell = tables.builder ? tables.builder->CurrentCell() : nullptr;
    if (!cell) return;
    uint32_t lastIndex = 0, firstStart = 0, lastEnd = 0;
    if (!GetRunExtent(id, &lastIndex, &firstStart, &lastEnd)) return;
    // The field must begin with the cell and have just one character behind it. A cell with other
    // text besides the field is not converted.
    if (firstStart != cell->start || lastEnd + 1 != TextLength()) return;
    const size_t at = attributes2.Find(uint16_t(id));
    if (at == SIZE_MAX) return;
    const auto& bytes = attributes2.Bytes();
    HostAttributeRecord h;
    HostAttributeRecord::DecodeFrom(bytes.data() + at, bytes.data() + bytes.size(), &h);
    const size_t payload = at + HostAttributeRecord::kHeadSize;
    if (h.kind != 7 || h.length < 15 || payload + h.length > bytes.size()) return;
    std::u16string data;
    // The payload is a series of 16-bit little-endian characters. An odd byte at the end is
    // ignored.
    for (uint32_t k = 0; k + 1 < h.length; k += 2)
        data.push_back(char16_t(Ld16(&bytes[payload + k])));
    if (data.size() < 3) return;
    std::vector<std::u16string> words;
    size_t s = 0;
    // Words are separated by 0. Running one step past the data also picks up a last word without a
    // closing 0, and since empty words are dropped, reading the first character of a word later
    // needs no check.
    for (size_t k = 0; k <= data.size(); ++k)
        if (k == data.size() || data[k] == 0) {
            auto w = Trim(std::u16string_view(data).substr(s, k - s));
            if (!w.empty()) words.push_back(std::move(w));
            s = k + 1;
        }
    if (words.size() < 2 || words[0] != u"=") return;
    size_t k = 1;
    if (words[k][0] == u'\\') return;
    std::u16string formula;
    // The formula is made of the words after "=" up to the first one that starts with a backslash,
    // joined by blanks.
    for (; k < words.size() && words[k][0] != u'\\'; ++k)
        formula += (formula.empty() ? u"" : u" ") + words[k];
    cell->flags |= FindFormulaDirections(formula);
    std::u16string numberFormat;
    while (k < words.size()) {
        std::u16string sw = words[k++];
        for (; k < words.size() && words[k][0] != u'\\'; ++k) sw += u" " + words[k];
        // The first switch with # supplies the number format. The words \# and "0.00" are joined
        // to \# "0.00"; removing two characters, the blanks and the quotes leaves 0.00. Other
        // switches are passed over.
        if (numberFormat.empty() && sw.size() > 2 && sw[1] == u'#') {
            numberFormat = Trim(std::u16string_view(sw).substr(2));
            if (numberFormat.size() >= 3 && numberFormat.front() == u'"' &&
                numberFormat.back() == u'"')
                numberFormat = numberFormat.substr(1, numberFormat.size() - 2);
        }
    }
    CStringTable& pool = owner_->CellNames();
    if (!numberFormat.empty())
        cell->formatIndex = pool.Add(owner_->NormaliseNumberSeparators(numberFormat));
    cell->formulaIndex = pool.Add(owner_->NormaliseNumberSeparators(formula));
    cell->formulaFlag = 1;
    // Ending the attribute can change the runs, so the extent found earlier is read again before
    // it is used for deleting.
    if (owner_->EndFieldAttribute(*this, id)) GetRunExtent(id, &lastIndex, &firstStart, &lastEnd);
    if (lastEnd >= firstStart && firstStart >= 1 && lastEnd <= TextLength() && lastEnd >= 1 &&
        runs.size() && lastIndex) {
        // Adds up the runs that lie entirely inside the field. If there are none, nothing is
        // deleted.
        uint32_t covered = 0;
        for (uint32_t r = 0; r < runs.size(); ++r)
            if (runs[r].start >= firstStart && runs[r].End() <= lastEnd) covered += runs[r].length;
        if (covered) DeleteRange(firstStart, lastEnd, 0, 0);
    }
}

// Closes the current cell and returns the text length. The character after a table that has just
// ended is deleted first and the formula converted next. Both can shorten the text, and the
// builder must receive the final length as the end of the cell.
uint32_t TextStore::EndTableCell() {
    if (tableEndPosition && tableEndPosition + 1 == TextLength())
        DeleteRange(TextLength(), TextLength(), 0, 0);
    tableEndPosition = 0;
    ConvertCellFormula();
    if (tables.builder) tables.builder->EndCell(TextLength());
    return TextLength();
}

}  // namespace mw
