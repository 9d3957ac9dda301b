/*
 * Turns the host's table records for one text block into a linked tree of grids ready to be
 * written. Each record is decoded into cells whose merge flags are repaired first, because
 * vertical merges, column boundaries and table borders are then worked out from them in that
 * order. Finished tables are nested by text position, and a top-level table that a section break
 * falls inside is divided. Only then are column grids shared and merges joined between
 * neighbouring tables, since the split changes which tables count as continuing one another. Cells
 * refer to formats by a 1-based index that has meaning only within their own table.
 */
#include "export/tables/export_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/error.h"
#include "export/property_writers.h"
#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"

namespace mw::exp {

using namespace hostblock;
using hostfmt::Ld16;

namespace {

// Cell::format is 16 bits wide and 1-based, so 65535 is the highest index that can be stored.
constexpr uint32_t kFormatLimit = 0xFFFF;
constexpr char16_t kParagraphEnd = 0x000A;

// The first cell after `c` in its row that is not a horizontal continuation
// (the row's column count when the continuations reach its end).
uint32_t AfterContinuations(const CTable& t, uint32_t r, uint32_t c) {
    // Starting at c + 1 makes the result greater than c even with no continuation, so callers may
    // subtract 1 to get the group's last cell.
    uint32_t d = c + 1;
    while (d < t.columns && (t.At(r, d).flags & kCellMergedLeft)) ++d;
    return d;
}

// The right edge of the cell group that starts at column c: the cell and the
// horizontal continuations that follow it.
uint64_t GroupRightEdge(const CTable& t, uint32_t r, uint32_t c) {
    // Only the last cell of the group counts; widths are not added up. The result is 64-bit
    // because a 32-bit left edge plus a 32-bit width can pass 32 bits.
    return t.At(r, AfterContinuations(t, r, c) - 1).RightEdge();
}

uint32_t ClampMargin(int32_t twips) {
    return uint32_t(std::max(0, twips));
}

}  // namespace

uint32_t TwipsToEighthPoints(int32_t twips) {
    // The test comes before the cast, since a negative width would otherwise become a huge
    // unsigned one.
    return twips < 1 ? 0 : BorderWidthEighths(uint32_t(twips));
}

// NewTable hands out pooled objects that an earlier block may have used, so a field added to
// CTable has to be reset here too, or old links and flags would show up in the next block.
void CTable::Clear() {
    parent = nextSibling = firstChild = lastChild = nullptr;
    depth = rows = columns = row = column = first = last = 0;
    heldMarks = ownHeldMarks = 0;
    insertAuthor = deleteAuthor = revisionBits = 0;
    insertDate = deleteDate = 0;
    borderWidth.fill(0);
    borderColour.fill(0);
    margin.fill(0);
    flags = 0;
    cells.clear();
    merges.clear();
    formatRecords.Clear();
    formats.clear();
    boundaries.clear();
    gridHead = nullptr;
}

uint16_t CTable::Intern(const TableRecord80& record) {
    // Equal records get the same index, so cells that look alike share one format.
    const uint32_t index = InternRecord80(formatRecords, record, false);
    if (index > kFormatLimit) ThrowError(kErrGeneral);
    // An index past the end of formats means the record was new. With 3 formats held, index 4 is
    // decoded and appended while index 2 is a repeat and adds nothing. This keeps formats parallel
    // to formatRecords.
    if (index > formats.size()) {
        HostCellFormat f;
        HostCellFormat::DecodeFrom(record.bytes.data(), record.bytes.data() + record.bytes.size(),
                                   &f);
        formats.push_back(f);
    }
    return uint16_t(index);
}

// The record is taken by value, so a caller can pass an entry of this table's own formatRecords
// and the stored entry stays as it was for the other cells that use it.
uint16_t CTable::Intern(TableRecord80 record, const HostCellFormat& format) {
    format.EncodeTo(record.bytes.data());
    return Intern(record);
}

// Relies on the children being in position order without overlap, as LinkTree leaves them. With
// children at 5-9 and 20-30, position 3 gives 2 and the first child, 12 gives 4 and the child at
// 5-9, and 40 gives 3 and the last child.
uint32_t CTable::ChildAt(const CTable* container, uint32_t position, const CTable** out) {
    *out = nullptr;
    if (container == nullptr || container->firstChild == nullptr) return 0;
    const CTable* before = nullptr;
    for (const CTable* c = container->firstChild; c != nullptr; c = c->nextSibling) {
        if (position < c->first) {
            *out = before ? before : c;
            return before ? 4 : 2;
        }
        if (position <= c->last) {
            *out = c;
            return 1;
        }
        before = c;
    }
    *out = before;
    return 3;
}

bool CTable::CellAt(const CTable* t, uint32_t position, uint32_t* row, uint32_t* column,
                    const Cell** rowFirst, const Cell** cell) {
    if (t == nullptr || t->rows == 0 || t->columns == 0 || position < t->first ||
        position > t->last) {
        return false;
    }
    // The row is the first whose last cell ends at or after the position, so only one cell per row
    // is looked at until the row is found.
    uint32_t r = 0;
    while (r < t->rows && t->At(r, t->columns - 1).last < position) ++r;
    if (r == t->rows) return false;
    for (uint32_t c = 0; c < t->columns; ++c) {
        const Cell& x = t->At(r, c);
        // An empty cell has last < first and can never match. The outputs are written only on a
        // match, so after false they hold whatever the caller put there.
        if (x.first <= position && position <= x.last) {
            *row = r;
            *column = c;
            *rowFirst = &t->At(r, 0);
            *cell = &x;
            return true;
        }
    }
    return false;
}

// ---- one table

void NormaliseMerges(CTable& t) {
    // Rows go from top to bottom because a row's vertical continuations set flags in the row
    // above, whose horizontal flags must be settled by then.
    for (uint32_t r = 0; r < t.rows; ++r) {
        for (uint32_t c = 0; c < t.columns; ++c) {
            Cell& x = t.At(r, c);
            // Column 0 has no left neighbour to continue, and a continuation with text of its own
            // must stay a real cell to keep that text.
            if ((x.flags & kCellMergedLeft) && (c == 0 || !x.Empty())) x.flags &= ~kCellMergedLeft;
            if (x.flags & kCellMergedAbove) {
                // A vertical continuation that holds text becomes an ordinary cell, unless the
                // text is just its own paragraph mark.
                if (!x.Empty() && !(x.flags & kCellOwnMark)) {
                    x.flags &= ~kCellMergedAbove;
                } else if (r == 0) {
                    // There is no row above inside this table, but the preceding table may supply
                    // one. The orphan flag keeps the request for JoinMerges, which runs once the
                    // tables are linked.
                    x.flags = uint16_t((x.flags & ~kCellMergedAbove) | kCellOrphanAbove);
                }
            }
        }
        // A merge start is the cell right before a continuation.
        for (uint32_t c = 0; c < t.columns; ++c) {
            Cell& x = t.At(r, c);
            const bool start = c + 1 < t.columns && (t.At(r, c + 1).flags & kCellMergedLeft);
            // The host's start flag is replaced by what the right neighbour shows. In a run of
            // three merged cells the middle one gets the flag as well, so test kCellMergedLeft
            // first, as ComputeSpans does.
            x.flags = uint16_t(start ? (x.flags | kCellMergeStart) : (x.flags & ~kCellMergeStart));
        }
        if (r == 0) continue;
        // Each vertical continuation (with its horizontal merge) lines up with
        // cells of the row above; those cells start or go on with the merge.
        // The row above is walked once, left to right.
        uint32_t above = 0;
        for (uint32_t c = 0; c < t.columns; ++c) {
            Cell& x = t.At(r, c);
            if (!(x.flags & kCellMergedAbove) || (x.flags & kCellMergedLeft)) continue;
            const uint32_t end = AfterContinuations(t, r, c);
            // The whole horizontal group becomes a vertical continuation, not just its first cell.
            for (uint32_t k = c + 1; k < end; ++k) t.At(r, k).flags |= kCellMergedAbove;
            // The group has to match the outer edges of one or more cells above. A group from 1000
            // to 3000 fits under cells 1000-2000 and 2000-3000: the loop flags the first, and the
            // second must end at exactly 3000. A left or right edge with no match above is an
            // error.
            const uint64_t left = x.leftEdge, right = t.At(r, end - 1).RightEdge();
            while (above < t.columns && t.At(r - 1, above).leftEdge != left) ++above;
            if (above == t.columns) ThrowError(kErrGeneral);
            while (above < t.columns && t.At(r - 1, above).RightEdge() < right) {
                t.At(r - 1, above++).flags |= kCellVMergeStart;
            }
            if (above == t.columns || t.At(r - 1, above).RightEdge() != right) {
                ThrowError(kErrGeneral);
            }
            t.At(r - 1, above++).flags |= kCellVMergeStart;
            // Horizontal continuations that follow the matched cell belong to its group, so they
            // are flagged too, without comparing their edges.
            while (above < t.columns && (t.At(r - 1, above).flags & kCellMergedLeft)) {
                t.At(r - 1, above++).flags |= kCellVMergeStart;
            }
            // The loop's own increment then moves on to the first cell after the group.
            c = end - 1;
        }
    }
}

// Works like the alignment step of NormaliseMerges, but across two tables, where edges that don't
// match are no error and the cell just stays an orphan. Only flags change; the merges lists of
// both tables are left alone.
void JoinMerges(CTable& above, CTable& below) {
    if (above.rows == 0 || below.rows == 0) return;
    const uint32_t r = above.rows - 1;
    uint32_t a = 0;  // walks the last row above, left to right
    for (uint32_t c = 0; c < below.columns; ++c) {
        Cell& x = below.At(0, c);
        if (!(x.flags & kCellOrphanAbove) || (x.flags & kCellMergedLeft)) continue;
        const uint32_t end = AfterContinuations(below, 0, c);
        const uint64_t left = x.leftEdge, right = GroupRightEdge(below, 0, c);
        while (a < above.columns && above.At(r, a).leftEdge < left) ++a;
        // The walk stays where it stopped, so an orphan further right can still find its match.
        if (a == above.columns || above.At(r, a).leftEdge != left) continue;
        // Extends over as many cells above as are needed to reach the group's right edge, which
        // the last of them must hit exactly.
        uint32_t last = a;
        while (last + 1 < above.columns && above.At(r, last).RightEdge() < right) ++last;
        if (above.At(r, last).RightEdge() != right) continue;
        for (uint32_t k = a; k <= last; ++k) above.At(r, k).flags |= kCellVMergeStart;
        for (uint32_t k = c; k < end; ++k) {
            Cell& y = below.At(0, k);
            y.flags = uint16_t((y.flags & ~kCellOrphanAbove) | kCellMergedAbove);
        }
        a = last + 1;
        c = end - 1;
    }
}

// Follows merges down the rows by their left and right edges, because the same edges can sit at
// different column indexes in different rows. Needs the flags from NormaliseMerges. The merges are
// listed in the order they end, not the order they start.
void CollectVerticalMerges(CTable& t) {
    struct Open {
        VerticalMerge merge;
        uint32_t firstCell = 0;  // index into cells
        uint32_t lastCell = 0;
    };
    std::vector<Open> open;
    std::unordered_map<uint64_t, uint32_t> byEdges;  // key -> index into open
    auto key = [](uint64_t left, uint64_t right) { return (left << 32) ^ right; };
    auto close = [&](Open& o) {
        // A start that was never extended is dropped. This happens when one wide continuation lies
        // under two narrower cells: its edges match neither of them, so both starts remain one row
        // high.
        if (o.merge.lastRow <= o.merge.firstRow) return;
        t.merges.push_back(o.merge);
        Cell& lastCell = t.cells[o.lastCell];
        const HostCellFormat& from = t.Format(t.cells[o.firstCell]);
        // The format is edited as a copy and interned afterwards, so other cells with the old
        // format keep it. Intern may grow formats and move its elements, so `from` must not be
        // read after that call.
        HostCellFormat f = t.Format(lastCell);
        f.border[HostCellFormat::kBottom] = from.border[HostCellFormat::kBottom];
        f.margin[HostCellFormat::kBottom] = from.margin[HostCellFormat::kBottom];
        f.colour[HostCellFormat::kBottom] = from.colour[HostCellFormat::kBottom];
        lastCell.format = t.Intern(t.formatRecords[lastCell.format - 1], f);
    };
    for (uint32_t r = 0; r < t.rows; ++r) {
        for (uint32_t c = 0; c < t.columns; ++c) {
            Cell& x = t.At(r, c);
            if (x.flags & kCellMergedLeft) continue;
            const uint32_t end = AfterContinuations(t, r, c);
            const uint64_t left = x.leftEdge, right = GroupRightEdge(t, r, c);
            const uint32_t index = r * t.columns + c;
            // A middle cell of a merge carries both flags. It has to extend the open merge instead
            // of starting another.
            if ((x.flags & kCellVMergeStart) && !(x.flags & kCellMergedAbove)) {
                Open o;
                o.merge = {r, r, c, end - 1, left, right};
                o.firstCell = o.lastCell = index;
                auto [it, fresh] = byEdges.try_emplace(key(left, right), uint32_t(open.size()));
                // A fresh start below an open merge with the same edges ends that merge. Rows 0-1
                // and rows 2-3 merged in one column therefore give two entries.
                if (!fresh) {
                    close(open[it->second]);
                    open[it->second] = o;
                } else {
                    open.push_back(o);
                }
            } else if (x.flags & kCellMergedAbove) {
                auto it = byEdges.find(key(left, right));
                if (it == byEdges.end()) continue;
                Open& o = open[it->second];
                // Entries still open here end in the previous row or in this one, so this skips a
                // second cell with the same edges in one row.
                if (o.merge.lastRow + 1 != r) continue;
                o.merge.lastRow = r;
                o.lastCell = index;
                // The continuation takes the side borders of the merge's first cell.
                const HostCellFormat& from = t.Format(t.cells[o.firstCell]);
                HostCellFormat f = t.Format(x);
                for (uint32_t side : {HostCellFormat::kLeft, HostCellFormat::kRight}) {
                    f.border[side] = from.border[side];
                    f.margin[side] = from.margin[side];
                    f.colour[side] = from.colour[side];
                }
                x.format = t.Intern(t.formatRecords[x.format - 1], f);
            }
        }
        // Merges not extended in this row end with it.
        for (size_t i = 0; i < open.size();) {
            // An entry stays open only if it reached this row and another row follows; in the last
            // row they are all closed.
            if (open[i].merge.lastRow == r && r + 1 < t.rows) {
                ++i;
                continue;
            }
            close(open[i]);
            byEdges.erase(key(open[i].merge.leftEdge, open[i].merge.rightEdge));
            // The last entry fills the gap, so its index in byEdges has to be updated. The counter
            // i is not advanced, because the moved entry has yet to be checked.
            if (i + 1 != open.size()) {
                open[i] = open.back();
                byEdges[key(open[i].merge.leftEdge, open[i].merge.rightEdge)] = uint32_t(i);
            }
            open.pop_back();
        }
    }
}

// Collects the cells' left edges and each row's outer right edge. Rows with cells 0-1000,
// 1000-3000 and 0-2000, 2000-3000 give 0, 1000, 2000, 3000, so their spans come out as 1, 2 and 2,
// 1.
void ComputeColumnBoundaries(CTable& t) {
    std::vector<uint64_t>& b = t.boundaries;
    b.clear();
    b.reserve(t.cells.size() + t.rows);
    for (const Cell& x : t.cells) b.push_back(x.leftEdge);
    for (uint32_t r = 0; r < t.rows; ++r) b.push_back(t.At(r, t.columns - 1).RightEdge());
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    // gridHead is still null at this stage, as ShareGrids sets it later, so the spans are measured
    // on the list just built.
    ComputeSpans(t);
}

void ComputeSpans(CTable& t) {
    const std::vector<uint64_t>& b = t.Grid();
    auto index = [&](uint64_t edge) {
        auto it = std::lower_bound(b.begin(), b.end(), edge);
        if (it == b.end() || *it != edge) ThrowError(kErrGeneral);
        // Signed, so a right edge that lies before the cell's left edge gives a negative
        // difference, which the lower bound of 1 below absorbs.
        return int64_t(it - b.begin());
    };
    for (uint32_t r = 0; r < t.rows; ++r) {
        const uint64_t rowRight = t.At(r, t.columns - 1).RightEdge();
        for (uint32_t c = 0; c < t.columns; ++c) {
            Cell& x = t.At(r, c);
            if (x.flags & kCellMergedLeft) {
                x.span = 0;
                continue;
            }
            uint64_t right;
            if (x.flags & kCellMergeStart) {
                const uint32_t d = AfterContinuations(t, r, c);
                // A cell is taken to end where the next one begins, not at its own left edge plus
                // width. Inner right edges are not in the boundary list, and looking one up could
                // throw.
                right = d < t.columns ? t.At(r, d).leftEdge : rowRight;
            } else {
                right = c + 1 < t.columns ? t.At(r, c + 1).leftEdge : x.RightEdge();
            }
            // A cell always covers at least one grid column.
            x.span = uint32_t(std::max<int64_t>(index(right) - index(x.leftEdge), 1));
        }
    }
}

// Needs at least one cell, which AddTables and the choice of split row guarantee. Must follow
// CollectVerticalMerges, which can change the formats read here.
void ComputeTableBorders(CTable& t) {
    using F = HostCellFormat;
    t.borderWidth.fill(0);
    t.borderColour.fill(0);
    const Cell& firstCell = t.At(0, 0);
    const F& f = t.Format(firstCell);
    auto set = [&](TableSide side, const F& from, F::Side s) {
        t.borderWidth[side] = TwipsToEighthPoints(from.border[s]);
        t.borderColour[side] = from.colour[s];
    };
    set(kTop, f, F::kTop);
    set(kLeft, f, F::kLeft);
    // The first cell's bottom edge is an inside line only if there is a second row; likewise its
    // right edge needs a second column.
    if (t.rows > 1) set(kInsideH, f, F::kBottom);
    if (t.columns > 1) set(kInsideV, f, F::kRight);
    // Margins come from the first real cell after column 0 in the top row, and from the first cell
    // when there is none.
    const F* m = &f;
    if (t.columns > 1) {
        for (uint32_t c = 1; c < t.columns; ++c) {
            if (!(t.At(0, c).flags & kCellMergedLeft)) {
                m = &t.Format(t.At(0, c));
                break;
            }
        }
    }
    // Left and right margins include the border on that side, top and bottom do not. A left margin
    // of 100 with a border of 15 gives 115, and a negative sum gives 0.
    t.margin = {ClampMargin(m->margin[F::kTop]),
                ClampMargin(int32_t(m->margin[F::kLeft]) + m->border[F::kLeft]),
                ClampMargin(m->margin[F::kBottom]),
                ClampMargin(int32_t(m->margin[F::kRight]) + m->border[F::kRight])};
    // Steps back over horizontal continuations, so the bottom and right borders come from the cell
    // that starts the last group.
    uint32_t c = t.columns - 1;
    while (c > 0 && (t.At(t.rows - 1, c).flags & kCellMergedLeft)) --c;
    const F& l = t.Format(t.At(t.rows - 1, c));
    set(kBottom, l, F::kBottom);
    set(kRight, l, F::kRight);
}

// ---- the tree

void TableModel::Clear() {
    for (uint32_t i = 0; i < used_; ++i) pool_[i]->Clear();
    used_ = 0;
    maxDepth_ = 0;
    levels.clear();
}

CTable* TableModel::NewTable() {
    // The pool holds pointers, so tables stay at the same address when it grows. The tree's raw
    // links and references such as those in SplitTable depend on this.
    if (used_ == pool_.size()) pool_.push_back(std::make_unique<CTable>());
    CTable* t = pool_[used_++].get();
    t->Clear();
    return t;
}

void TableModel::InitCells(CTable& t, const HostBufferReader& block, const uint8_t* cells,
                           const uint8_t* extensions) {
    // used_ has just been raised by NewTable, so it is a number unique to this table and never 0.
    // Cache entries of earlier tables thus go stale on their own, with no clearing between tables.
    const uint32_t owner = used_;
    const size_t n = size_t(t.rows) * t.columns;
    t.cells.resize(n);
    for (size_t i = 0; i < n; ++i) {
        HostCellRecord h;
        const uint8_t* p = cells + i * kCellRecordSize;
        HostCellRecord::DecodeFrom(p, p + kCellRecordSize, &h);
        Cell& x = t.cells[i];
        x.first = h.start;
        x.last = h.end;
        x.leftEdge = h.leftEdge;
        x.width = h.width;
        // Bits outside the host's three are masked off, so the derived flags start out clear.
        x.flags = h.mergeFlags & kCellHostFlags;
        // Looks for a cell one character long that is a paragraph end. Positions are 1-based, so a
        // cell at 12-12 is checked against Text()[11], and the test for at least 1 must come
        // before that subtraction.
        if ((x.flags & kCellMergedAbove) && x.first == x.last && x.first >= 1 &&
            x.first <= block.Text().size() && block.Text()[x.first - 1] == kParagraphEnd) {
            x.flags |= kCellOwnMark;
        }
        x.nameId = h.nameId;
        if (extensions != nullptr) {
            const uint8_t* e = extensions + i * kCellExtensionSize;
            HostCellExtension::DecodeFrom(e, e + kCellExtensionSize, &x.extension);
        }
        const uint32_t host = h.tableRecord;
        if (host < 1 || host > block.tableRecords.count) ThrowError(kErrGeneral);
        if (cacheOwner_[host] != owner) {
            TableRecord80 record;
            std::memcpy(record.bytes.data(),
                        block.tableRecords.data + uint64_t(host - 1) * kTableRecordBaseSize,
                        kTableRecordBaseSize);
            if (block.tableRecordExt.present) {
                std::memcpy(record.bytes.data() + kTableRecordBaseSize,
                            block.tableRecordExt.data + uint64_t(host - 1) * kTableRecordExtSize,
                            kTableRecordExtSize);
            } else {
                // Without the extension section the four colours are set to automatic before
                // interning, so they are defined when records are compared.
                for (uint32_t s = 0; s < 4; ++s) {
                    hostfmt::St32(record.bytes.data() + HostCellFormat::kColours + 4 * s,
                                  HostCellFormat::kAutomaticColour);
                }
            }
            cache_[host] = t.Intern(record);
            cacheOwner_[host] = owner;
        }
        x.format = cache_[host];
    }
}

// The section is a run of grid heads, each followed directly by rows times columns cell records.
// Sizes are checked against the bytes left before the pointer moves on.
void TableModel::AddTables(const HostBufferReader& block, const BlockSection& list,
                           bool withExtensions, uint64_t* blockCell) {
    if (!list.present) return;
    const uint8_t* p = list.data;
    const uint8_t* const end = list.data + list.bytes;
    for (uint32_t k = 0; k < list.count; ++k) {
        if (end - p < ptrdiff_t(kTableGridHeadSize)) ThrowError(kErrInvalidInput);
        const uint32_t rows = Ld16(p + HostTableGridHead::kRows),
                       columns = Ld16(p + HostTableGridHead::kColumns);
        const uint64_t n = uint64_t(rows) * columns;
        const uint8_t* cells = p + kTableGridHeadSize;
        if (uint64_t(end - cells) < n * kCellRecordSize) ThrowError(kErrInvalidInput);
        p = cells + n * kCellRecordSize;
        if (n == 0) ThrowError(kErrGeneral);
        const uint8_t* extensions = nullptr;
        // Extensions are matched by a cell count that runs on through the whole list. A table
        // takes them only if the section covers all its cells; otherwise its cells keep default
        // extensions.
        if (withExtensions && block.cellExt.present && *blockCell + n <= block.cellExt.count) {
            extensions = block.cellExt.data + *blockCell * kCellExtensionSize;
        }
        *blockCell += n;
        CTable& t = *NewTable();
        t.rows = rows;
        t.columns = columns;
        InitCells(t, block, cells, extensions);
        t.first = t.cells.front().first;
        t.last = t.cells.back().last;
        // Positions are 1-based, so 0 is invalid, and a table has to cover at least one position.
        if (t.first == 0 || t.first > t.last) ThrowError(kErrGeneral);
        NormaliseMerges(t);
        CollectVerticalMerges(t);
        ComputeColumnBoundaries(t);
        ComputeTableBorders(t);
    }
}

void TableModel::LinkTree(std::vector<CTable*>& tables) {
    // In position order (an enclosing table before the tables it holds), a
    // stack of the open containers gives each table its parent.
    std::stable_sort(tables.begin(), tables.end(), [](const CTable* a, const CTable* b) {
        // At an equal start the longer table comes first: of 5-40 and 5-12, the first becomes the
        // parent. With identical ranges the one listed earlier does.
        return a->first != b->first ? a->first < b->first : a->last > b->last;
    });
    CTable* root = pool_[0].get();
    std::vector<CTable*> stack{root};
    for (CTable* t : tables) {
        while (stack.size() > 1 && stack.back()->last < t->first) stack.pop_back();
        CTable* container = stack.back();
        // Tables must nest or stay apart; one that starts inside another and ends after it is an
        // error. The root has no range of its own and is exempt.
        if (container != root && t->last > container->last) ThrowError(kErrGeneral);
        if (CTable* before = container->lastChild) {
            before->nextSibling = t;
            // The earlier sibling ends before this one starts, so the difference is at least 1. A
            // table ending at 20 and one starting at 21 are adjacent; a start at 22 leaves a
            // position between them.
            if (t->first - before->last < 2) {
                before->flags |= kTableFollowedTable;
                t->flags |= kTableFollowsTable;
            }
        } else {
            container->firstChild = t;
        }
        container->lastChild = t;
        t->parent = container;
        t->depth = container->depth + 1;
        maxDepth_ = std::max(maxDepth_, t->depth);
        stack.push_back(t);
    }
}

// Moves the rows from `row` on into a new table placed right after t. The row must be from 1 to
// rows - 1, with no vertical merge crossing it, so both pieces have cells and each merge belongs
// to one piece.
CTable* TableModel::SplitTable(CTable& t, uint32_t row) {
    CTable& n = *NewTable();
    n.rows = t.rows - row;
    n.columns = t.columns;
    n.cells.assign(t.cells.begin() + ptrdiff_t(size_t(row) * t.columns), t.cells.end());
    // The copied indexes refer to t's formats, so each is looked up there and interned in the new
    // table.
    for (Cell& x : n.cells) x.format = n.Intern(t.formatRecords[x.format - 1]);
    n.first = n.cells.front().first;
    n.last = t.last;
    // Whatever directly followed t now follows the second piece, so that flag is carried over.
    n.flags = (t.flags & kTableFollowedTable) | kTableFollowsTable | kTableAfterSectionBreak;
    // Only children of the root are split, so the new piece is top-level as well.
    n.depth = 1;
    n.parent = t.parent;
    n.nextSibling = t.nextSibling;
    t.nextSibling = &n;
    if (t.parent->lastChild == &t) t.parent->lastChild = &n;
    // The nested tables after the split go with the second piece.
    CTable* before = nullptr;
    CTable* moved = t.firstChild;
    while (moved != nullptr && moved->first < n.first) {
        before = moved;
        moved = moved->nextSibling;
    }
    if (moved != nullptr) {
        n.firstChild = moved;
        n.lastChild = t.lastChild;
        for (CTable* c = moved; c != nullptr; c = c->nextSibling) c->parent = &n;
        if (before != nullptr) {
            before->nextSibling = nullptr;
            t.lastChild = before;
        } else {
            t.firstChild = t.lastChild = nullptr;
        }
    }
    for (const VerticalMerge& m : t.merges) {
        // Merges that start above the split stay with t. With a split at row 3, a merge over rows
        // 4-6 becomes rows 1-3 of the new piece.
        if (m.firstRow < row) continue;
        VerticalMerge x = m;
        x.firstRow -= row;
        x.lastRow -= row;
        n.merges.push_back(x);
    }
    std::erase_if(t.merges, [row](const VerticalMerge& m) { return m.firstRow >= row; });
    t.rows = row;
    t.cells.resize(size_t(row) * t.columns);
    t.last = n.first - 1;
    t.flags |= kTableFollowedTable;
    // Each piece may have lost edges that only the other one uses, and the last row of t is now a
    // different one, so boundaries and borders are computed again.
    for (CTable* x : {&t, &n}) {
        ComputeColumnBoundaries(*x);
        ComputeTableBorders(*x);
    }
    return &n;
}

// Breaks and top-level tables are walked forward together, which relies on the breaks being in
// position order. For a table at 10-90 with a break at 35 and a suitable row starting at 41, the
// pieces are 10-40 and 41-90, and the break moves to 40.
void TableModel::SplitAtSectionBreaks(const HostBufferReader& block,
                                      const MoveSectionBreak& moveBreak) {
    CTable* t = pool_[0]->firstChild;
    // The count is read on each pass: moving a break may remove the records
    // that it leaves empty.
    for (uint32_t i = 0; i < block.sectionRanges.count && t != nullptr; ++i) {
        const uint32_t at = block.SectionRange(i).end;
        while (t != nullptr && t->last <= at) t = t->nextSibling;
        if (t == nullptr) break;
        // The break lies before this table, so the table is kept for the next break.
        if (t->first > at) continue;
        // The break lies inside t: split before the first row after it that
        // no vertical merge crosses.
        for (uint32_t r = 1; r < t->rows; ++r) {
            const uint32_t start = t->At(r, 0).first;
            if (start <= at) continue;
            // When the next row starts at the same position, the split waits for that lower row.
            if (r + 1 < t->rows && t->At(r + 1, 0).first == start) continue;
            bool merged = false;
            for (uint32_t c = 0; c < t->columns && !merged; ++c) {
                // A row that starts a vertical merge is passed over too, not only one that
                // continues a merge from above.
                merged = (t->At(r, c).flags & (kCellMergedAbove | kCellVMergeStart)) != 0;
            }
            if (merged) continue;
            SplitTable(*t, r);
            break;
        }
        // After a split t is the first piece, so this is its end. If no row was suitable, it is
        // the end of the whole table. The next break then carries on with the second piece.
        if (moveBreak) moveBreak(i, t->last);
    }
}

void TableModel::ShareGrids() {
    std::vector<uint64_t> grid;
    // Each table in use is visited as a parent, the root included, which covers the siblings at
    // all nesting levels.
    for (uint32_t i = 0; i < used_; ++i) {
        CTable* c = pool_[i]->firstChild;
        while (c != nullptr) {
            CTable* end = c->nextSibling;
            while (end != nullptr && end->ContinuesPrevious()) end = end->nextSibling;
            // A table that nothing continues keeps its own boundaries and spans.
            if (c->nextSibling != end) {
                grid.clear();
                for (CTable* x = c; x != end; x = x->nextSibling) {
                    grid.insert(grid.end(), x->boundaries.begin(), x->boundaries.end());
                }
                std::sort(grid.begin(), grid.end());
                grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
                c->boundaries.swap(grid);
                for (CTable* x = c; x != end; x = x->nextSibling) {
                    // The link has to be set before ComputeSpans, which reads the grid through it.
                    // The head's spans are redone as well, because the union may have added
                    // boundaries inside its cells.
                    if (x != c) x->gridHead = c;
                    ComputeSpans(*x);
                }
            }
            c = end;
        }
    }
}

bool AdoptGrid(CTable& head, const std::vector<uint64_t>& grid) {
    // Both lists must be sorted for std::includes. Checking the head is enough, since its
    // boundaries already cover the tables that continue it.
    if (!std::includes(grid.begin(), grid.end(), head.boundaries.begin(), head.boundaries.end())) {
        return false;
    }
    head.boundaries = grid;
    ComputeSpans(head);
    // The continuing tables read the grid through gridHead, so only their spans need renewing.
    for (CTable* x = head.nextSibling; x != nullptr && x->ContinuesPrevious(); x = x->nextSibling) {
        ComputeSpans(*x);
    }
    return true;
}

void TableModel::JoinMergesAcrossTables() {
    for (uint32_t i = 0; i < used_; ++i) {
        for (CTable* a = pool_[i]->firstChild; a != nullptr; a = a->nextSibling) {
            if (a->nextSibling != nullptr && a->nextSibling->ContinuesPrevious()) {
                // A one-row table in the middle of a run is the lower one in one call and the
                // upper one in the next, so a merge can pass through it.
                JoinMerges(*a, *a->nextSibling);
            }
        }
    }
}

void TableModel::FillLevels(uint32_t from, CTable* table) {
    for (uint32_t d = from; d < levels.size(); ++d) {
        levels[d] = table;
        if (table != nullptr) table = table->firstChild;
    }
}

void TableModel::Build(const HostBufferReader& block, const MoveSectionBreak& moveBreak) {
    // Clearing first also removes what a Build that threw part-way left behind.
    Clear();
    const uint64_t total =
        uint64_t(block.tables.count) + block.tables20.count + block.tableSets.count;
    // With no tables there is no root either: Root() returns null and levels stays empty.
    if (total == 0) return;
    NewTable();  // the root
    // Host record indexes are 1-based, hence the extra slot. Owner 0 matches no table, so the
    // entries start out invalid.
    cache_.assign(size_t(block.tableRecords.count) + 1, 0);
    cacheOwner_.assign(size_t(block.tableRecords.count) + 1, 0);
    uint64_t blockCell = 0;
    AddTables(block, block.tables, false, &blockCell);
    AddTables(block, block.tables20, false, &blockCell);
    // Extension records are counted from the first cell of tableSets, so the cells of the two
    // earlier lists must not count.
    blockCell = 0;
    AddTables(block, block.tableSets, true, &blockCell);
    std::vector<CTable*> tables;
    tables.reserve(used_ - 1);
    for (uint32_t i = 1; i < used_; ++i) tables.push_back(pool_[i].get());
    LinkTree(tables);
    SplitAtSectionBreaks(block, moveBreak);
    ShareGrids();
    JoinMergesAcrossTables();
    // Leaves one slot past the deepest level: a depth of 2 gives four slots, with levels[3] null,
    // so a look one level below the deepest table finds nothing.
    levels.assign(size_t(maxDepth_) + 2, nullptr);
    FillLevels(1, pool_[0]->firstChild);
}

}  // namespace mw::exp
