/*
 * Collects one table of the imported document row by row and turns it into the host's cell and
 * grid records. BeginRow, BeginCell, EndCell and EndRow run in document order; a row's formats and
 * columns are worked out later, in FinishRow, when the next row begins or Close runs, so the
 * properties read meanwhile count. Values pass down from table to row to cell. HandOver then lays
 * out the grid, joins vertical merges, flags number cells and emits the rows, descending into
 * nested tables. Text positions are 1-based and inclusive, format indices 1-based with 0 for none,
 * and lengths are in twips.
 */
#include "import/parts/table_builder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "common/fixed_bytes.h"
#include "host/text_store.h"
#include "import/core/cimport.h"
#include "import/props/border_readers.h"

namespace mw {

namespace {

// Stored for a border side that has no width or whose colour stays unset.
constexpr uint32_t kNoColour = 0x40000000u;
// Handed to ResolveShadingColor with the shading. Its top byte is not zero, so the luminance test
// in FinishRow, which reads a value as RGB when that byte is zero, passes over it.
constexpr uint32_t kDefaultShading = 0x50000000u;
// Width of a grid column that a cell adds without a usable width of its own, see FinishRow.
constexpr uint32_t kNewColumnWidth = 283;
// The character that ends a paragraph in the story text.
constexpr char16_t kParagraphMark = 0x000A;

// Saturates instead of wrapping: a format index of 65536 stays at 65535, where a plain cast would
// make it 0, which means no format.
uint16_t ClampU16(int64_t v) {
    return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF));
}

// The product is taken in 64 bits before the division, and the division truncates: 100 * 200 / 300
// gives 66. Callers that scale several columns must therefore expect the sum to fall short.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
    return c == 0 ? 0 : a * b / c;
}

// A width in twips within the host's range (negative and absurd widths of
// the document give 0 or the widest table).
uint32_t TwipsOf(const WidthValue& w, uint32_t base) {
    return uint32_t(std::clamp<int32_t>(WidthToTwips(w, base), 0, CTbl::kMaxWidth));
}

// The cap of 0x7FFF keeps the width positive when ResolveSide stores it as int16_t.
uint32_t BorderWidth(const Border& b) {
    return b.kind == kBorderNotGiven ? 0 : std::min<uint32_t>(BorderWidthTwips(b, false), 0x7FFF);
}

// Formats are kept as packed records that several cells may share. To change one cell, decode its
// record here, edit the result, encode it and intern it as a new record.
HostCellFormat FormatOf(const TableRecord80& r) {
    HostCellFormat f;
    HostCellFormat::DecodeFrom(r.bytes.data(), r.bytes.data() + r.bytes.size(), &f);
    return f;
}

// True for a cell of one empty paragraph. Positions are 1-based, so the character at position
// first is text[first - 1]; the range checks come before that access.
bool TextIsOneMark(const std::u16string& text, uint32_t first, uint32_t last) {
    return first == last && first >= 1 && first <= text.size() && text[first - 1] == kParagraphMark;
}

}  // namespace

CTbl::CTbl(CImport& im, TextStore& store, CTbl* parent, TableStructure structure,
           uint32_t firstPosition)
    : im_(im), store_(store), parent_(parent), structure_(std::move(structure)),
      first_(firstPosition), baseWidth_(im.textWidth_), number_(++im.tableFormatMemo_.tables) {
    // The parent's counts include its open row and cell, so the place is count - 1: a table begun
    // in the parent's third row gets parentRow_ 2. The place must be read now, while that cell is
    // open; ResolveGrid uses it to find the space.
    if (parent_ != nullptr) {
        parentRow_ = parent_->rowCount_ ? parent_->rowCount_ - 1 : 0;
        parentCell_ = parent_->cellCount_ ? parent_->cellCount_ - 1 : 0;
    }
    // The structure pass counted the rows and cells; the format, row and
    // cell lists of earlier tables are reused with their storage.
    TableFormatMemo& memo = im.tableFormatMemo_;
    if (!memo.spareLists.empty()) {
        // The spare lists are empty when they arrive, as RemapFormats and EmitRows clear them
        // before they are put aside; what is gained is their capacity.
        TableFormatMemo::Lists& spare = memo.spareLists.back();
        formats_ = std::move(spare.formats);
        rows_ = std::move(spare.rows);
        cells_ = std::move(spare.cells);
        rowCellProps_ = std::move(spare.rowCellProps);
        memo.spareLists.pop_back();
    }
    rows_.reserve(structure_.rows);
    cells_.reserve(structure_.cellEnds.size());
}

CTbl* CTbl::AddNested(TableStructure structure, uint32_t firstPosition) {
    // The tables are held by pointer, so the address returned stays good when nested_ grows.
    nested_.push_back(std::make_unique<CTbl>(im_, store_, this, std::move(structure),
                                             firstPosition));
    flags_ |= kHasNested;
    // EmitRows looks at the row's flag to decide whether to search for nested tables, so a nested
    // table must be added while its row is the last one. The cell's flag moves along when a
    // horizontal merge takes the cell's text.
    if (!rows_.empty()) rows_.back().flags |= kCellNested;
    if (currentCell != nullptr) currentCell->flags |= kCellNested;
    return nested_.back().get();
}

void CTbl::AddGridColumn(uint32_t width) {
    // A grid never needs more columns than its cells can span; the columns
    // beyond that are dropped.
    if (grid_.size() >= kMaxSpan * 64) return;
    width = std::min<uint32_t>(width, kMaxWidth);
    if (grid_.empty()) grid_.reserve(16);
    grid_.push_back({width, width, 0});
    // gridTotal has to follow the current widths of the columns, because AddGridWidth uses it as
    // the divisor when it scales them.
    gridTotal += width;
}

// ---------------------------------------------------------------------------
// Paragraph state

CTbl::ParagraphState& CTbl::TableState() {
    // BeginRow fills this from the importer's attributes at the first row; a caller that comes
    // earlier gets a default state.
    if (!tableState_) tableState_.emplace();
    return *tableState_;
}

CTbl::ParagraphState& CTbl::CellState() {
    if (!cellState_) cellState_.emplace();
    return *cellState_;
}

void CTbl::LoadParagraphState(const ParagraphState& state) {
    im_.paraAttrs_.Assign(state.para);
    im_.charAttrs_.Assign(state.chars);
}

// BeginRow and BeginCell merely note which state is due. The load happens here, on demand, and
// clearing the note keeps it from being done twice.
void CTbl::LoadPendingParagraphState() {
    if (pendingState_ == kPendingTable) LoadParagraphState(TableState());
    else if (pendingState_ == kPendingCell) LoadParagraphState(CellState());
    pendingState_ = kPendingNone;
}

bool CTbl::RestoreParagraphState() {
    // A paragraph sets the whole state itself: a load still pending from
    // the row's or cell's start is not needed any more.
    pendingState_ = kPendingNone;
    // Without a table style nothing is loaded, and false tells the caller so.
    if (style_ == nullptr) return false;
    // BeginCell decided which of the two holds for the open cell; the cell state may be left over
    // from an earlier cell when cellStateIsTable_ is set.
    LoadParagraphState(cellStateIsTable_ ? TableState() : CellState());
    return true;
}

// ---------------------------------------------------------------------------
// Rows and cells

void CTbl::BeginRow(uint32_t position) {
    flags_ |= kInRow;
    rowStart_ = position;
    // The row above is finished first, while row, cell and rowCellProps_ still hold its values;
    // only then are the defaults put back. In the other order it would be formatted with the
    // defaults.
    if (!rows_.empty()) {
        FinishRow();
        pendingState_ = kPendingTable;
        table = saved_->table;
        row = saved_->row;
        cell = saved_->cell;
    } else {
        // The first row freezes the table's paragraph state and its table, row and cell defaults.
        // Table properties must be read by now: a change made to table after this is undone when
        // the next row restores the saved copy.
        tableState_.emplace(im_.paraAttrs_, im_.charAttrs_);
        saved_.emplace(table, row, cell);
    }
    TableRowRecord& r = rows_.emplace_back();
    // The cells of all rows share one list; a row knows its first index and its count.
    r.firstCell = uint32_t(cells_.size());
    rowRevisions_ = {};
    currentCell = nullptr;
    cellCount_ = 0;
    colBandFlag_ = 128;
    colBandCounter_ = 0;

    // The row starts from the table's values, and row properties read after this call replace
    // them.
    row.look = table.look;
    row.fixedLayout = table.fixedLayout;
    row.bidiVisual = table.bidiVisual;
    row.colBandSize = table.colBandSize;
    row.rowBandSize = table.rowBandSize;
    row.indent = table.indent;
    row.borders = table.borders;
    row.margins = table.margins;
    row.shading = table.shading;
    // A negative alignment means that the row gives none.
    if (row.alignment < 0) row.alignment = int32_t(table.alignment);

    row.mask = 0;
    // Look bit 0x200 turns row banding off. With rowBandSize 2 and the counter at 0, two rows
    // count 1 and 2; the third would count 3, so the counter returns to 1 and the flag changes
    // between 16 and 32.
    if ((row.look & 0x200) == 0 && row.rowBandSize != 0) {
        if (++rowBandCounter_ > row.rowBandSize) {
            rowBandCounter_ = 1;
            rowBandFlag_ = rowBandFlag_ == 32 ? 16 : 32;
        }
        row.mask |= rowBandFlag_;
    }
    if (rows_.size() == 1) {
        r.flags |= kRowFirst;
        // A styled first row takes part 0x800 in place of its band bits (0x30). The counter goes
        // back to 0 so that this row uses up no place in a band and the next row counts as 1.
        if ((row.look & 0x20) != 0) {
            row.mask = (row.mask | 0x800) & ~0x30u;
            rowBandCounter_ = 0;
        }
    }
    // The structure pass supplied the row count, so the last row is known at its start and its
    // conditional part can already shape the text read into it. Close sets the flag again for the
    // row that really came last.
    if (++rowCount_ == structure_.rows) {
        r.flags |= kRowLast;
        if ((row.look & 0x40) != 0) {
            row.mask = (row.mask | 0x400) & ~0x30u;
            rowBandCounter_ = 0;
        }
    }
    // FinishRow resolves this row's borders with the counter as it stands here, even if SetRowLook
    // resets the running counter later.
    rowBandCounterAtStart_ = rowBandCounter_;
    ApplyRowConditionalParts();
}

// Replaces the look inherited from the table. If it turns banding off, the band bits that BeginRow
// put into the mask are taken out again. Call it before the row's first cell: BeginCell copies the
// mask then, and later cells start from that copy.
void CTbl::SetRowLook(uint32_t look) {
    row.look = look;
    if ((look & 0x200) != 0) {
        rowBandCounter_ = 0;
        row.mask &= ~0x30u;
    }
}

void CTbl::BeginCell(uint32_t position) {
    if (rows_.empty()) return;
    // A cell begun again before its end starts over in its place.
    const bool again = InCell() && currentCell != nullptr;
    flags_ |= kInCell;
    TableRowRecord& r = rows_.back();
    // The first cell settles what the row's cells start from: the row's margins fill those the
    // cell defaults leave open, and the row's mask is taken over. Row margins or parts that change
    // after this no longer reach the cells.
    if (cellCount_ == 0) {
        for (size_t k = 0; k < 4; ++k)
            if (cell.margins[k] == kMarginNotGiven) cell.margins[k] = row.margins[k];
        cell.mask = row.mask;
        rowCellSaved_ = cell;
        // The third number of a run is the cell count of its rows. It is 0 when no run is left,
        // and then no cell is recognised here as the last; EndRow marks it afterwards.
        expectedCells_ = rowRun_ < structure_.rowRuns.size() ? structure_.rowRuns[rowRun_][2] : 0;
        // The structure pass counted the row's cells.
        rowCellProps_.reserve(expectedCells_);
    }
    // The cell's properties are made in their place in the row's list.
    if (again) rowCellProps_.back() = *rowCellSaved_;
    else rowCellProps_.push_back(*rowCellSaved_);
    CellPropRecord& props = rowCellProps_.back();
    // The pointer goes into cells_ and is renewed by the next cell, which may move the list.
    currentCell = &cells_.emplace_back();
    ++r.cellCount;
    // An end before the start means a cell without text. Begun at text length 10, the cell has
    // start 11 and end 10 until EndCell sets the real end.
    currentCell->start = position + 1;
    currentCell->end = position;
    ++cellCount_;
    // cellEnds has one entry per cell in table order, so the index runs on across rows.
    if (runningCells_ < structure_.cellEnds.size())
        currentCell->lastParagraph = structure_.cellEnds[runningCells_];
    ++runningCells_;
    const bool last = cellCount_ == expectedCells_;
    if (last) currentCell->flags |= kCellLast;
    // Column bands work like row bands, but BeginRow resets them, so a row begins with flag 128.
    // With colBandSize 2 the cells get 128, 128, 64, 64. Look bit 0x400 turns them off.
    if ((row.look & 0x400) == 0 && row.colBandSize != 0) {
        if (++colBandCounter_ > row.colBandSize) {
            colBandCounter_ = 1;
            colBandFlag_ = colBandFlag_ == 128 ? 64 : 128;
        }
        props.mask |= colBandFlag_;
    }
    if (cellCount_ == 1) {
        currentCell->flags |= kCellFirst;
        // The first column takes part 0x200, plus corner bit 4 in a styled first row or 1 in a
        // styled last row. Its band bits are dropped and the counter restarts: with colBandSize 1
        // the second cell gets 128 and the third 64.
        if ((row.look & 0x80) != 0) {
            props.mask |= 0x200;
            if ((props.mask & 0x800) != 0) props.mask |= 4;
            if ((props.mask & 0x400) != 0) props.mask |= 1;
            colBandCounter_ = 0;
            props.mask &= ~0xC0u;
        }
    }
    // The last column does the same with part 0x100 and corner bits 8 and 2. The only cell of a
    // row can take both column parts.
    if (last && (row.look & 0x100) != 0) {
        props.mask |= 0x100;
        if ((props.mask & 0x800) != 0) props.mask |= 8;
        if ((props.mask & 0x400) != 0) props.mask |= 2;
        colBandCounter_ = 0;
        props.mask &= ~0xC0u;
    }
    // The place within the band, from 1, or 0 for a styled outer column. ResolveSide tells from it
    // whether a side lies at the band's edge or inside it.
    props.columnCounter = colBandCounter_;
    // Only a style's conditional parts make the cell's paragraph state
    // differ from the table's: without them the table's stands for it.
    cellStateIsTable_ = style_ == nullptr || props.mask == 0;
    // The cell's state starts again from the table's before the parts are applied, so nothing of
    // the previous cell's parts remains.
    if (!cellStateIsTable_) {
        const ParagraphState& from = TableState();
        if (cellState_) {
            cellState_->para.Assign(from.para);
            cellState_->chars.Assign(from.chars);
        } else {
            cellState_.emplace(from.para, from.chars);
        }
        ApplyCellConditionalParts(props);
    }
    // Loading is put off, since a paragraph that calls RestoreParagraphState makes it needless.
    pendingState_ = cellStateIsTable_ ? kPendingTable : kPendingCell;
}

// Takes over what the cell's properties say about merge, span and width. The text length equals
// the position of the last character, so a cell begun at length 10 and ended at 15 covers 11 to
// 15. The properties stay in rowCellProps_ for FinishRow.
void CTbl::EndCell(uint32_t textLength) {
    if (!InCell() || currentCell == nullptr) return;
    flags_ &= ~kInCell;
    const CellPropRecord& props = rowCellProps_.back();
    currentCell->end = textLength;
    currentCell->flags |= props.merge;
    currentCell->gridSpan = std::clamp<uint32_t>(props.gridSpan, 1, kMaxSpan);
    currentCell->tcWidth = props.width;
    // FinishRow keeps as many property entries as cells were ended.
    ++cellsEnded_;
}

BuilderCell* CTbl::CurrentCell() {
    return InCell() ? currentCell : nullptr;
}

uint32_t CTbl::CurrentCellLastParagraph() const {
    // 0 stands for no open cell.
    return InCell() && currentCell != nullptr ? currentCell->lastParagraph : 0;
}

void CTbl::EndRow(uint32_t) {
    // Settles what depends on the row's text range. Formats and columns wait for FinishRow, which
    // needs to know first whether this was the last row.
    if (rows_.empty()) return;
    TableRowRecord& r = rows_.back();
    const auto cells = CellsOf(r);
    CloseColumnRanges(r);
    for (RevisionRecord& revision : rowRevisions_) {
        // Kind 0 is an unused slot. SetRowRevision left the positions open because the row's end
        // was not known then.
        if (revision.kind == 0 || cells.empty()) continue;
        // The range starts one position before the first character, so a row with cells at 11 to
        // 20 gives 10 to 20. A row without text gives an empty range, which is not inserted.
        revision.start = cells.front().start - 1;
        revision.end = cells.back().end;
        if (revision.end > revision.start) store_.InsertRevisionOrdered(revision);
    }
    rowRevisions_ = {};
    flags_ &= ~(kInRow | kInCell);
    if (!cells.empty()) cells.back().flags |= kCellLast;
    // The second number of a run is its last row, counted from 1: with runs ending at rows 3 and
    // 5, finishing row 3 moves on to the second run.
    if (rowRun_ < structure_.rowRuns.size() && structure_.rowRuns[rowRun_][1] <= rowCount_)
        ++rowRun_;
}

void CTbl::Close(uint32_t position) {
    last_ = position;
    flags_ = (flags_ & ~(kInRow | kInCell)) | kClosed;
    if (rows_.empty()) return;
    // This must come before FinishRow, because the last row's bottom borders are the table's outer
    // ones.
    rows_.back().flags |= kRowLast;
    FinishRow();
    // Horizontal merges copy borders between finished formats, so they wait until the last row has
    // its formats. FinishRow gathered the flag from the cells, which spares tables without merges
    // the walk.
    if ((flags_ & kHMergeContinue) != 0)
        for (size_t r = 0; r < rows_.size(); ++r)
            if ((rows_[r].flags & kHMergeContinue) != 0) ApplyHorizontalMerges(r);
}

void CTbl::GetCellPosition(std::array<uint32_t, 8>& record, uint32_t position) const {
    record[0] = structure_.depth;
    record[1] = structure_.element;
    // Row and cell are counted from 1, and so is the place in the parent, where 0 means that there
    // is no parent.
    record[2] = rowCount_;
    record[3] = cellCount_;
    record[4] = structure_.parentElement;
    record[5] = parent_ != nullptr ? parentRow_ + 1 : 0;
    record[6] = parent_ != nullptr ? parentCell_ + 1 : 0;
    // The low four bits are replaced and the rest of the word is kept: 1 in a row, 2 at the row's
    // start, 4 in a cell, 8 at the cell's start.
    uint32_t flags = record[7] & ~0xFu;
    if (InRow()) flags |= 1;
    if (InRow() && rowStart_ == position) flags |= 2;
    if (InCell()) flags |= 4;
    if (InCell() && currentCell != nullptr && currentCell->start == position + 1) flags |= 8;
    record[7] = flags;
}

void CTbl::SetRowRevision(uint32_t kind, uint32_t author, uint64_t date) {
    if (!InRow()) return;
    // One slot is for a deletion and one for the other kinds. A second revision for the same slot
    // replaces the first.
    RevisionRecord& slot = rowRevisions_[kind == RevisionRecord::kDeletion ? 1 : 0];
    slot = RevisionRecord{};
    slot.kind = kind;
    slot.authorId = author;
    slot.date = date;
}

bool CTbl::RegisterColumnPermission(const std::shared_ptr<RangePermData>& perm) {
    // A negative last column means that the permission is not bound to columns; false leaves it to
    // the caller. One that is accepted waits for the next EndRow.
    if (perm == nullptr || perm->lastColumn < 0) return false;
    columnPerms_.push_back(perm);
    return true;
}

void CTbl::CloseColumnRanges(TableRowRecord& r) {
    if (columnPerms_.empty()) return;
    // The permission covers the cells from its first to its last column of
    // this row (cells merged into their left neighbour not counted).
    std::vector<const TableCellRecord*> real;
    real.reserve(CellsOf(r).size());
    for (const auto& c : CellsOf(r))
        if ((c.flags & kHMergeContinue) == 0) real.push_back(&c);
    for (auto& p : columnPerms_) {
        // A permission in another state already has its range and is left as it is.
        if (p->state != RangePermData::kWaitingForCell) continue;
        const size_t firstColumn = size_t(std::max(p->firstColumn, 0));
        const size_t lastColumn = size_t(std::max(p->lastColumn, p->firstColumn));
        // A first column beyond the row leaves nothing to cover: the permission is closed without
        // a range and with editor 0.
        if (real.empty() || firstColumn >= real.size()) {
            p->editor = 0;
            p->state = RangePermData::kClosed;
            continue;
        }
        const TableCellRecord* a = real[firstColumn];
        // A last column beyond the row stops at the last real cell: columns 1 to 5 in a row of
        // four cover the cells 1 to 3, counted from 0.
        const TableCellRecord* b = real[std::min(lastColumn, real.size() - 1)];
        p->start = a->start - 1;
        p->end = b->end;
        p->state = RangePermData::kClosed;
    }
    columnPerms_.clear();
}

// ---------------------------------------------------------------------------
// Finishing a row: cell formats and grid columns

void CTbl::ResolveSide(const CellPropRecord& p, size_t cellIndex, size_t cellCount,
                       BorderSide side, HostCellFormat& f, uint32_t bandCounter) {
    // Works on the last row and on the current row and table values, so it is valid only while
    // that row is being finished. The first source that gives a border wins: the cell itself, the
    // style's conditional parts, the row, the table style.
    const TableRowRecord& r = rows_.back();
    const bool firstCell = cellIndex == 0;
    const bool lastCell = cellIndex + 1 == cellCount;
    const bool firstRow = (r.flags & kRowFirst) != 0;
    const bool lastRow = (r.flags & kRowLast) != 0;
    bool outer = false;
    // Inner sides have entries of their own in a border set: kSideBar between columns and
    // kSideBetween between rows.
    BorderSide inside = kSideBar;
    switch (side) {
        case kSideLeft:
            outer = firstCell;
            break;
        case kSideRight:
            outer = lastCell;
            break;
        case kSideTop:
            outer = firstRow;
            inside = kSideBetween;
            break;
        default:
            outer = lastRow;
            inside = kSideBetween;
            break;
    }
    const Border* chosen = nullptr;
    if (p.borders[side].kind != kBorderNotGiven) chosen = &p.borders[side];
    // partBorders is read only if a part that applies also has borders.
    if (chosen == nullptr && (p.mask & p.partBorderMask) != 0) {
        const bool horizontalSide = side == kSideLeft || side == kSideRight;
        for (const TableCondition part : kConditionOrder) {
            if ((p.mask & p.partBorderMask & kTableConditionBits[part]) == 0) continue;
            const bool rowPart = part == kCondFirstRow || part == kCondLastRow;
            const bool hBand = part == kCondBand1Horz || part == kCondBand2Horz;
            const bool vBand = part == kCondBand1Vert || part == kCondBand2Vert;
            const bool colPart = part == kCondFirstCol || part == kCondLastCol;
            // A side at the table's edge uses the part's own side. Elsewhere it depends on whether
            // the neighbour belongs to the same part: a first row runs across the columns, so the
            // borders between its cells are inside ones, while a first column's right side is its
            // own edge.
            bool useInside = false;
            if (!outer) {
                if (horizontalSide) {
                    useInside = rowPart || hBand;
                    // With colBandSize 3, the cell counted 1 has the band's left edge and the cell
                    // counted 3 its right edge; the sides between them are inside.
                    if (vBand) {
                        useInside = side == kSideLeft ? p.columnCounter > 1
                                                      : p.columnCounter < row.colBandSize;
                    }
                } else {
                    useInside = colPart || vBand;
                    // The same across rows, with the counter kept at the row's start.
                    if (hBand) {
                        useInside = side == kSideTop ? bandCounter > 1
                                                     : bandCounter < row.rowBandSize;
                    }
                }
            }
            const Border& b = p.partBorders->parts[part][useInside ? inside : side];
            // There is no early exit: a later part in kConditionOrder replaces an earlier one.
            if (b.kind != kBorderNotGiven) chosen = &b;
        }
    }
    if (chosen == nullptr) {
        const Border& b = row.borders[outer ? side : inside];
        if (b.kind != kBorderNotGiven) chosen = &b;
    }
    if (chosen == nullptr) {
        const Border& b = table.styleBorders[outer ? side : inside];
        if (b.kind != kBorderNotGiven) chosen = &b;
    }
    // Sides in the record's order: left, top, right, bottom.
    const size_t slot = side == kSideLeft ? 0 : side == kSideTop ? 1 : side == kSideRight ? 2 : 3;
    const uint32_t width = chosen != nullptr ? BorderWidth(*chosen) : 0;
    f.border[slot] = int16_t(width);
    uint32_t colour = kNoColour;
    // A side without width keeps kNoColour. Otherwise the theme colour comes first, then the
    // direct colour, and kNoColour if both are unset.
    if (width != 0) {
        colour = kColourUnset;
        if (chosen->themeColour != kThemeColourNone)
            colour = im_.theme_.Resolve(chosen->themeColour, uint32_t(chosen->themeShade),
                                        uint32_t(chosen->themeTint));
        if (colour == kColourUnset) colour = chosen->colour;
        if (colour == kColourUnset) colour = kNoColour;
    }
    f.colour[slot] = colour;
}

namespace {

// SameBytes compares raw memory, so padding in these types could make equal values look different.
// The check stops the build if a new field introduces any.
static_assert(std::has_unique_object_representations_v<BorderSet>);
static_assert(std::has_unique_object_representations_v<Shading>);

// Compared whole without an early exit: memcmp's branches, on records of
// a few sizes in turn, are mispredicted about once a row.
template <typename T>
bool SameBytes(const T& a, const T& b) {
    if constexpr (sizeof(T) >= 8) {
        return SameFixedBytes<sizeof(T)>(reinterpret_cast<const uint8_t*>(&a),
                                         reinterpret_cast<const uint8_t*>(&b));
    } else {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }
}

}  // namespace

// Finds the memo for this kind of row and brings its inputs up to date. Whatever CellFormat or
// ResolveSide reads from row or table must be both compared and copied here; a value left out
// would let a row reuse formats made for another one.
TableFormatMemo::Row& CTbl::NoteRowFormatInputs(uint32_t rowFlags, uint32_t bandCounter) {
    // Compared and copied field by field in place: no inputs record is
    // built for a row that matches.
    const uint32_t flags = rowFlags & (kRowFirst | kRowLast);
    // There are four entries: 0 for a middle row, 1 for the first, 2 for the last, 3 for a row
    // that is both. The different first row so does not push out what the middle rows share.
    TableFormatMemo::Row& memo =
        im_.tableFormatMemo_.rows[((flags & kRowFirst) != 0 ? 1 : 0) | ((flags & kRowLast) != 0 ? 2 : 0)];
    RowFormatInputs& in = memo.inputs;
    const uint32_t cantSplit = row.cantSplit ? 1 : 0, tblHeader = row.tblHeader ? 1 : 0;
    if (memo.valid && in.rowFlags == flags && in.bandCounter == bandCounter &&
        in.colBandSize == row.colBandSize && in.rowBandSize == row.rowBandSize &&
        in.cantSplit == cantSplit && in.tblHeader == tblHeader && in.height == row.height &&
        SameBytes(in.shading, row.shading) && SameBytes(in.borders, row.borders) &&
        SameBytes(in.styleBorders, table.styleBorders))
        return memo;
    in.borders = row.borders;
    in.styleBorders = table.styleBorders;
    in.shading = row.shading;
    in.rowFlags = flags;
    in.bandCounter = bandCounter;
    in.colBandSize = row.colBandSize;
    in.rowBandSize = row.rowBandSize;
    in.cantSplit = cantSplit;
    in.tblHeader = tblHeader;
    in.height = row.height;
    memo.valid = true;
    // Formats made from the old inputs no longer hold for any of the four cell places.
    memo.cellsValid = 0;
    return memo;
}

// Gives the cell's format and, in index, its number in this table's list. The format is remade
// only when the inputs differ from those of the last cell in the same place. The reference points
// into the memo and lasts until that place is remade.
const HostCellFormat& CTbl::CellFormat(TableFormatMemo::Row& memo, const CellPropRecord& p,
                                       size_t cellIndex, size_t cellCount, uint32_t bandCounter,
                                       uint16_t& index) {
    const size_t place = (cellIndex == 0 ? 1 : 0) | (cellIndex + 1 == cellCount ? 2 : 0);
    TableFormatMemo::Cell& m = memo.cells[place];
    CellFormatInputs& in = m.inputs;
    // Only parts that apply and also have borders affect the result. Reducing the mask, and
    // dropping the pointer when nothing remains, lets more cells match.
    const uint32_t partMask = p.mask & p.partBorderMask;
    const StylePartBorders* parts = partMask != 0 ? p.partBorders : nullptr;
    if ((memo.cellsValid & (1u << place)) != 0 && in.partBorderMask == partMask &&
        in.partBorders == parts && in.columnCounter == p.columnCounter && in.vAlign == p.vAlign &&
        in.margins == p.margins && SameBytes(in.shading, p.shading) &&
        SameBytes(in.borders, p.borders)) {
        // The memo lives in the importer and outlasts a table. The format still holds, but its
        // index belongs to the other table's list, so the record is interned again in this one.
        if (m.table != number_) {
            m.index = ClampU16(InternRecord80(formats_, m.record, false));
            m.table = number_;
        }
        index = m.index;
        return m.format;
    }
    in.borders = p.borders;
    in.partBorders = parts;
    in.partBorderMask = partMask;
    in.columnCounter = p.columnCounter;
    in.margins = p.margins;
    in.shading = p.shading;
    in.vAlign = p.vAlign;
    HostCellFormat& cf = m.format;
    // ResolveSide writes borders and colours only, so the rest of the previous cell's format has
    // to be wiped first.
    cf = HostCellFormat{};
    ResolveSide(p, cellIndex, cellCount, kSideLeft, cf, bandCounter);
    ResolveSide(p, cellIndex, cellCount, kSideRight, cf, bandCounter);
    ResolveSide(p, cellIndex, cellCount, kSideTop, cf, bandCounter);
    ResolveSide(p, cellIndex, cellCount, kSideBottom, cf, bandCounter);
    for (size_t k = 0; k < 4; ++k) {
        if (p.margins[k] == kMarginNotGiven) continue;
        int64_t v = std::min<uint32_t>(p.margins[k], kMaxWidth);
        // The left and right margins are stored without the border's width, so the borders must be
        // resolved before this. Margin 108 with border 10 gives 98; margin 5 gives -5, which is
        // clamped to 0.
        if (k == 0) v -= cf.border[0];
        if (k == 2) v -= cf.border[2];
        cf.margin[k] = ClampU16(v);
    }
    // A cell without shading of its own shows the row's.
    const Shading& shading = p.shading.pattern == kShadingUnknown ? row.shading : p.shading;
    cf.shading = im_.ResolveShadingColor(shading, kDefaultShading);
    // Values 1 and 2 change places between the document's numbering and the host's; others become
    // 0.
    cf.verticalAlign = p.vAlign == 1 ? 2 : p.vAlign == 2 ? 1 : 0;
    cf.rowFlags = 0;
    if (row.cantSplit) cf.rowFlags |= HostCellFormat::kRowCantSplit;
    if (row.tblHeader) cf.rowFlags |= HostCellFormat::kRowHeader;
    // The sign is dropped, so -400 is stored as 400. Widening to 64 bits first keeps the negation
    // of the smallest value from overflowing.
    cf.rowHeight = ClampU16(row.height < 0 ? -int64_t(row.height) : int64_t(row.height));
    m.record = TableRecord80{};
    cf.EncodeTo(m.record.bytes.data());
    m.index = ClampU16(InternRecord80(formats_, m.record, false));
    m.table = number_;
    // Marked valid last, when inputs, format, record and index belong together.
    memo.cellsValid |= 1u << place;
    index = m.index;
    return cf;
}

// Turns the collected properties of the last row into formats and grid columns. Both callers,
// BeginRow and Close, must still have row, table and rowCellProps_ as the row left them.
void CTbl::FinishRow() {
    if (rows_.empty()) return;
    TableRowRecord& r = rows_.back();
    const auto cells = CellsOf(r);
    // Percentage widths refer to the table's width if it is known, otherwise to the text width
    // taken when the table began.
    const uint32_t base = table.widthTwips > 0 ? uint32_t(table.widthTwips) : baseWidth_;
    const int32_t alignment = row.alignment < 0 ? int32_t(table.alignment) : row.alignment;
    r.alignment = uint32_t(alignment);
    r.bidiVisual = row.bidiVisual;
    r.indent = row.indent;
    // Alignments 2 and 4 stand at the left in a left-to-right table, 1 and 3 in a bidi one. 0 is
    // centred, as ResolveGrid shows.
    r.leftAligned = ((alignment == 2 || alignment == 4) && !row.bidiVisual) ||
                    ((alignment == 1 || alignment == 3) && row.bidiVisual);
    const size_t n = cells.size();
    // Only the cells that ended keep their properties, in the order they
    // ended; the others take the defaults.
    rowCellProps_.resize(cellsEnded_);
    // The loops below index the properties by cell, so the list must have exactly one entry for
    // each.
    rowCellProps_.resize(n);
    const uint32_t bandCounter = rowBandCounterAtStart_;
    if (parent_ != nullptr) {
        if (r.leftAligned) r.leftIndent = row.bidiVisual ? 0 : row.indent;
    } else {
        // Worked out once, from the first row finished. It also goes into saved_, because BeginRow
        // restores table from there and would otherwise lose it, and rows with other margins would
        // start at other places.
        if (table.firstCellMargin < 0) {
            const uint32_t m = n ? rowCellProps_[0].margins[0] : kMarginNotGiven;
            int32_t margin = m == kMarginNotGiven ? 0 : int32_t(std::min<uint32_t>(m, kMaxWidth));
            // Documents of most producers centre the first cell's left
            // border on the table's indent: the margin is at least half of it.
            if (n != 0 && (im_.settings_.status & ImportSettingsProps::kCellMarginCoversBorder)) {
                // A trial run for the left border alone; the cell's real format is made further
                // down. A border of 20 asks for a margin of at least 10.
                HostCellFormat f;
                ResolveSide(rowCellProps_[0], 0, n, kSideLeft, f, bandCounter);
                margin = std::max<int32_t>(margin, f.border[0] / 2);
            }
            table.firstCellMargin = margin;
            if (saved_) saved_->table.firstCellMargin = table.firstCellMargin;
        }
        // Moves the row left by the first cell's margin, so that the cell's text and not its
        // border stands at the indent: indent 0 with margin 108 gives -108.
        if (r.leftAligned)
            r.leftIndent = (row.bidiVisual ? 0 : row.indent) - std::max(table.firstCellMargin, 0);
    }
    r.rightIndent = row.bidiVisual && row.indent >= 1 ? row.indent : 0;

    // Grid start.
    uint32_t column = uint32_t(std::max(row.gridBefore, 0));
    // More skipped columns than the grid has cannot be placed: the row starts at column 0 and its
    // first cell spans the whole grid.
    if (column > grid_.size()) {
        column = 0;
        if (n) rowCellProps_[0].gridSpan = std::max<uint32_t>(uint32_t(grid_.size()), 1);
    } else if (column > 0) {
        // The preferred width before the row can widen the last skipped column. With columns of
        // 100 and 200 and a width of 400, the second grows to 300 and gridTotal by 100.
        const uint32_t before = TwipsOf(row.before, base);
        uint64_t sum = 0;
        for (uint32_t k = 0; k < column; ++k) sum += grid_[k].current;
        if (before != 0 && before > sum) {
            grid_[column - 1].current += uint32_t(before - sum);
            gridTotal += uint32_t(before - sum);
        }
    }

    TableFormatMemo::Row& memo = NoteRowFormatInputs(r.flags, bandCounter);
    for (size_t i = 0; i < n; ++i) {
        TableCellRecord& x = cells[i];
        CellPropRecord& p = rowCellProps_[i];
        x.gridSpan = std::clamp<uint32_t>(p.gridSpan, 1, kMaxSpan);
        x.tcWidth = p.width;
        // Merge flags that point outside the table are dropped: the first row has nothing above
        // it, the first cell nothing to its left and the last cell nothing to its right.
        if (rows_.size() == 1) x.flags &= ~kVMergeContinue;
        if (i == 0) x.flags &= ~kHMergeContinue;
        if (i + 1 == n) x.flags &= ~kHMergeRestart;
        // The row gathers its cells' flags and the table its rows', so later passes can tell at
        // once whether they have work.
        r.flags |= x.flags & (0xFFu | kFormulaDirections);

        const HostCellFormat& cf = CellFormat(memo, p, i, n, bandCounter, x.format);
        if ((cf.shading >> 24) == 0) {
            const uint32_t red = cf.shading & 0xFF, green = (cf.shading >> 8) & 0xFF,
                           blue = (cf.shading >> 16) & 0xFF;
            // Red is the lowest byte. The weights add up to 16843009, so white gives 255 *
            // 16843009 = 4294967295, which just fits in 32 bits, and the shift leaves 255. Pure
            // red gives 76 and pure blue 29, so of these two only blue falls under the limit of
            // 60.
            const uint32_t luminance = (5036060u * red + 9886846u * green + 1920103u * blue) >> 24;
            if (luminance <= 60 && x.end >= x.start) store_.MarkRunsInRange(x.start, x.end);
        }
        if (row.cantSplit) r.flags |= kRowCantSplit;
        if (row.tblHeader) r.flags |= kRowHeader;

        // Until ResolveGrid runs, leftEdge and width hold column numbers: the first column and the
        // one after the last. A cell spanning two columns from column 1 has 1 and 3.
        x.leftEdge = column;
        const uint32_t end = column + x.gridSpan;
        x.width = end;
        if (end > grid_.size()) {
            // Columns beyond the grid are added. A cell that begins exactly at the grid's end
            // shares its width among them: 601 over two columns gives 300 each, and the widening
            // below adds the missing twip. One that begins inside the grid cannot tell its share,
            // so the default width is used.
            const uint32_t added = end - uint32_t(grid_.size());
            const uint32_t w = TwipsOf(x.tcWidth, base);
            const uint32_t each =
                (w != 0 && column == grid_.size()) ? std::max<uint32_t>(w / added, 1) : kNewColumnWidth;
            for (uint32_t k = 0; k < added; ++k) grid_.push_back({0, each, 0});
            gridTotal += each * added;
        }
        column = end;
    }

    // Widen the grid where a cell needs more than its columns give.
    int64_t added = 0;
    for (size_t i = 0; i < n; ++i) {
        const TableCellRecord& x = cells[i];
        uint32_t spanEnd = x.width;
        // The first cell of a horizontal merge may use the columns of the cells merged into it.
        if ((x.flags & kHMergeRestart) != 0)
            for (size_t j = i + 1; j < n && (cells[j].flags & kHMergeContinue) != 0; ++j)
                spanEnd = cells[j].width;
        uint64_t s = 0;
        for (uint32_t k = x.leftEdge; k < spanEnd && k < grid_.size(); ++k) s += grid_[k].current;
        uint64_t w = TwipsOf(x.tcWidth, base);
        // With a table width of 5000, a total of 4800 and 100 already added in this row, the room
        // is 100, so the cell can grow by no more than that.
        if (x.tcWidth.type == kWidthPct && table.widthTwips > 0) {
            // A percentage is a share of the table width: it may fill the
            // grid up to that width, never push it beyond to be scaled back,
            // which would take the width from the other columns (the grid
            // is the producer's layout of the preferred widths).
            const int64_t room = int64_t(table.widthTwips) - int64_t(gridTotal) - added;
            w = std::min<uint64_t>(w, s + uint64_t(std::max<int64_t>(room, 0)));
        }
        // The whole shortfall goes to the last column spanned: a cell that wants 1000 over columns
        // of 300 and 400 widens the second to 700.
        if (w > s && spanEnd >= 1 && spanEnd <= grid_.size()) {
            grid_[spanEnd - 1].current += uint32_t(w - s);
            added += int64_t(w - s);
        }
    }
    // The widening changed the columns but not gridTotal. This brings the total up to date and
    // scales the columns back if a set table width is exceeded.
    AddGridWidth(added);
    // A table without a width takes that of its grid, after the scaling above so that its own
    // cells could still widen it. BeginRow restores the saved table, so the next row can widen the
    // grid again.
    if (table.widthTwips == 0) table.widthTwips = int32_t(std::min<uint32_t>(gridTotal, kMaxWidth));
    // Both must be empty before the next row's first cell, as the lists are matched by position.
    rowCellProps_.clear();
    cellsEnded_ = 0;
    flags_ |= r.flags;
}

// Adds delta to the total and, if a set table width is exceeded, scales the columns down to it.
// The early return also covers division by zero, since past it gridTotal is greater than a
// positive width.
void CTbl::AddGridWidth(int64_t delta) {
    gridTotal = uint32_t(std::clamp<int64_t>(int64_t(gridTotal) + delta, 0, UINT32_MAX));
    if (table.widthTwips <= 0 || gridTotal <= uint32_t(table.widthTwips) || grid_.empty()) return;
    uint64_t sum = 0;
    for (auto& g : grid_) {
        g.current = uint32_t(MulDiv64(g.current, table.widthTwips, gridTotal));
        sum += g.current;
    }
    // Truncation leaves a remainder, which the last column takes: three columns of 100 scaled to
    // 200 become 66 each, 198 together, and the last one gets 68.
    const int64_t diff = int64_t(sum) - table.widthTwips;
    grid_.back().current = uint32_t(std::max<int64_t>(int64_t(grid_.back().current) - diff, 0));
    gridTotal = uint32_t(table.widthTwips);
}

// ---------------------------------------------------------------------------
// Merges

void CTbl::ApplyHorizontalMerges(size_t rowIndex) {
    // Joins each run of continue cells to the restart cell on its left. In hostMerge, 4 marks the
    // cell that stays and 1 those merged into it. Merged cells keep their records, so the row's
    // cell count does not change.
    TableRowRecord& r = rows_[rowIndex];
    const auto cells = CellsOf(r);
    const size_t n = cells.size();
    for (size_t i = 0; i < n; ++i) {
        TableCellRecord& x = cells[i];
        if ((x.flags & kHMergeRestart) == 0) continue;
        size_t j = i + 1;
        for (; j < n && (cells[j].flags & kHMergeContinue) != 0; ++j) {
            TableCellRecord& m = cells[j];
            x.hostMerge |= 4;
            m.hostMerge |= 1;
            m.flags |= kCellMergedAway;
            r.flags |= kCellMergedAway;
            flags_ |= kCellMergedAway;
            // A merged cell's text joins the cell it is merged into (the two
            // are adjacent in the story); a cell of one empty paragraph
            // keeps it as its own.
            if (m.end >= m.start && !TextIsOneMark(store_.text, m.start, m.end) &&
                x.end + 1 == m.start) {
                x.end = m.end;
                // The merged cell is left with an empty range, and nested tables that stood in it
                // now belong to the joined cell, from whose width ResolveGrid takes their space.
                m.start = m.end + 1;
                for (auto& t : nested_)
                    if (t->parentRow_ == rowIndex && t->parentCell_ == j) t->parentCell_ = uint32_t(i);
                if ((m.flags & kCellNested) != 0) x.flags |= kCellNested;
            }
        }
        // The joined cell ends where the last merged one did, so it takes that cell's right side.
        if (j > i + 1 && cells[j - 1].format != x.format)
            CopyCellBorders(x, cells[j - 1].format, 0x8000);
        // The loop's own step then goes on with the first cell after the run.
        i = j - 1;
    }
}

void CTbl::ClearCellBorders(TableCellRecord& c, uint32_t mask) {
    // Cells without a format have nothing to clear. The record is edited as a copy and interned
    // anew, so cells that share the old one keep their borders.
    if (c.format == 0 || c.format > formats_.size()) return;
    TableRecord80 f = formats_.items()[c.format - 1];
    HostCellFormat cf = FormatOf(f);
    // Bits 1, 2, 4, 8: top, left, bottom, right border and margin; bits 16,
    // 32, 64, 128 the border width alone.
    constexpr size_t kSlotOf[4] = {1, 0, 3, 2};
    for (size_t k = 0; k < 4; ++k) {
        const size_t slot = kSlotOf[k];
        if ((mask & (1u << k)) != 0) {
            cf.border[slot] = 0;
            cf.margin[slot] = 0;
            cf.colour[slot] = kNoColour;
        }
        if ((mask & (16u << k)) != 0) {
            cf.border[slot] = 0;
            cf.colour[slot] = kNoColour;
        }
    }
    cf.EncodeTo(f.bytes.data());
    c.format = ClampU16(InternRecord80(formats_, f, false));
}

void CTbl::CopyCellBorders(TableCellRecord& c, uint32_t source, uint32_t mask) {
    if (c.format == 0 || c.format > formats_.size() || source == 0 || source > formats_.size())
        return;
    // Only this cell's copy is changed; the source record and others that use the old one stay as
    // they are.
    TableRecord80 f = formats_.items()[c.format - 1];
    HostCellFormat cf = FormatOf(f);
    const HostCellFormat from = FormatOf(formats_.items()[source - 1]);
    // Bits 0x1000, 0x2000, 0x4000, 0x8000: top, left, bottom, right.
    constexpr size_t kSlotOf[4] = {1, 0, 3, 2};
    for (size_t k = 0; k < 4; ++k) {
        if ((mask & (0x1000u << k)) == 0) continue;
        const size_t slot = kSlotOf[k];
        cf.border[slot] = from.border[slot];
        cf.margin[slot] = from.margin[slot];
        cf.colour[slot] = from.colour[slot];
    }
    cf.EncodeTo(f.bytes.data());
    c.format = ClampU16(InternRecord80(formats_, f, false));
}

// Needs ResolveGrid to have run, because edges are compared in twips, and horizontal merges to be
// applied, because cells merged away sideways are passed over. In hostMerge, 2 marks a cell joined
// to the one above.
void CTbl::ApplyVerticalMerges() {
    // A continue cell joins the merge above when a cell of the row above has
    // exactly its edges and the two rows can stand in one host grid (same
    // number of cells, the merged cells at the same index, the group within
    // one text block). Otherwise the merge shows by borders only. A
    // continue cell keeps its text: one that holds more than an empty
    // paragraph is not merged away.
    uint32_t chainStart = 0;
    std::vector<std::pair<size_t, size_t>> links;  // lower cell, upper cell
    size_t regionTop = 0;  // first row of the region the row above belongs to
    for (size_t ri = 0; ri < rows_.size(); ++ri) {
        TableRowRecord& r = rows_[ri];
        const auto cells = CellsOf(r);
        // A row counts as the start of a new region until its merge turns out consistent; then
        // regionTop is set back to this value at the end of the loop.
        const size_t top = regionTop;
        regionTop = ri;
        bool hasMerge = false;
        for (const auto& c : cells)
            if ((c.flags & (kVMergeRestart | kVMergeContinue)) != 0) hasMerge = true;
        // A row without merge flags ends the text chain, and the next merge starts a new one.
        // Positions begin at 1, so 0 can stand for no chain.
        if (!hasMerge || cells.empty()) {
            chainStart = 0;
            continue;
        }
        if (chainStart == 0) chainStart = cells.front().start;
        bool mayContinue = true;
        const uint32_t lastEnd = cells.back().end;
        // One chain of merged rows may cover at most 65534 positions. Starting at 100, a row that
        // ends at 65634 would make it 65535, so the chain starts again with this row, which then
        // may not join the one above.
        if (lastEnd > chainStart && lastEnd - chainStart + 1 >= 65535) {
            chainStart = cells.front().start;
            mayContinue = false;
        }
        if (ri == 0) {
            for (auto& c : cells)
                if ((c.flags & kVMergeContinue) != 0) ClearCellBorders(c, 1);
            continue;
        }
        const auto above = CellsOf(rows_[ri - 1]);
        links.clear();
        const bool sameCount = above.size() == cells.size();
        bool consistent = mayContinue && sameCount;
        size_t k = 0;  // walks the row above, whose edges ascend
        for (size_t i = 0; i < cells.size(); ++i) {
            TableCellRecord& c = cells[i];
            if ((c.flags & kVMergeContinue) == 0 || (c.hostMerge & 1) != 0) continue;
            const int64_t left = c.leftEdge, right = int64_t(c.leftEdge) + c.width;
            while (k < above.size() && int64_t(above[k].leftEdge) < left) ++k;
            size_t found = SIZE_MAX;
            // The cell above must also take part in a merge; equal edges alone are not enough.
            if (k < above.size() && int64_t(above[k].leftEdge) == left &&
                int64_t(above[k].leftEdge) + above[k].width == right &&
                (above[k].flags & (kVMergeRestart | kVMergeContinue)) != 0)
                found = k;
            if (found == SIZE_MAX) {
                // With no partner above, the cell just loses its top border.
                ClearCellBorders(c, 1);
                continue;
            }
            const bool empty = c.end < c.start || TextIsOneMark(store_.text, c.start, c.end);
            // One cell at another index, or one that holds text, decides for the row: either the
            // linked cells all join or none does.
            if (found != i || !empty) consistent = false;
            links.emplace_back(i, found);
        }
        for (const auto& [lower, upper] : links) {
            TableCellRecord& c = cells[lower];
            TableCellRecord& u = above[upper];
            if (consistent) {
                c.hostMerge |= 2;
                c.flags |= kCellMergedAway;
                // The region's top cell takes the bottom of the merged cell.
                if (upper < CellsOf(rows_[top]).size())
                    CopyCellBorders(CellsOf(rows_[top])[upper], c.format, 0x4000);
            } else {
                // The merge is only drawn: the line between the two cells goes away, and both stay
                // cells of their own.
                ClearCellBorders(c, 1);
                ClearCellBorders(u, 4);
                // Rows of other cell counts stand in host tables of their
                // own: an empty continue cell that lines up with the cell
                // above still carries the merge, which the export joins
                // across the two tables written as one.
                if (mayContinue && !sameCount &&
                    (c.end < c.start || TextIsOneMark(store_.text, c.start, c.end)))
                    c.hostMerge |= 2;
            }
        }
        if (consistent && !links.empty()) {
            // EmitRows puts rows with this flag into one grid entry with the row above.
            r.flags |= kRowContinues;
            regionTop = top;
        }
    }
    for (auto& t : nested_) t->ApplyVerticalMerges();
}

// ---------------------------------------------------------------------------
// Grid layout

void CTbl::ResolveGrid(int64_t space) {
    // Turns the column numbers in leftEdge and width into twips. It must run once per table, since
    // the fields change their meaning here, and after Close, which needs the column numbers for
    // the last row.
    space = std::clamp<int64_t>(space, 0, kMaxWidth);
    auto setEdges = [&] {
        uint64_t edge = 0;
        for (auto& g : grid_) {
            // Edges are running sums: widths 100 and 200 give edges 100 and 300. A column's left
            // edge is the edge of the one before it, and column 0 starts at 0.
            edge = std::min<uint64_t>(edge + g.current, kMaxWidth * uint64_t(64));
            g.edge = uint32_t(edge);
        }
    };
    setEdges();
    auto edgeBefore = [&](uint32_t column) -> uint32_t {
        return column == 0 || grid_.empty() ? 0 : grid_[std::min<size_t>(column, grid_.size()) - 1].edge;
    };
    auto rightAligned = [](const TableRowRecord& r) {
        return ((r.alignment == 1 || r.alignment == 3) && !r.bidiVisual) ||
               ((r.alignment == 2 || r.alignment == 4) && r.bidiVisual);
    };
    // The extent of a row: the right edge of its last cell's last column.
    auto extentOf = [&](const TableRowRecord& r) -> int64_t {
        return CellsOf(r).empty() ? 0 : edgeBefore(CellsOf(r).back().width);
    };
    if (parent_ != nullptr) {
        // Fit the columns into the parent cell: scale them when a row is
        // wider than the space. A row that stays too wide keeps its widths.
        int64_t largest = 0;
        for (const auto& r : rows_) {
            int64_t extent = extentOf(r);
            if (r.leftAligned && r.indent > 0) extent += r.indent;
            largest = std::max(largest, extent);
        }
        // A widest row of 6000 in a space of 3000 halves the columns. With no space known they
        // stay as they are.
        if (largest > space && space > 0) {
            for (auto& g : grid_) g.current = uint32_t(MulDiv64(g.current, space, largest));
            setEdges();
        }
    }
    // Each row's indent: left-aligned rows keep theirs; the others are
    // placed in the space by their alignment.
    std::vector<int64_t> indents(rows_.size(), 0);
    int64_t smallest = 0;
    for (size_t ri = 0; ri < rows_.size(); ++ri) {
        const TableRowRecord& r = rows_[ri];
        if (CellsOf(r).empty()) continue;
        // Skipped columns at the row's start are not part of the width that is aligned.
        const int64_t extent = extentOf(r) - edgeBefore(CellsOf(r).front().leftEdge);
        int64_t to = r.leftAligned ? r.leftIndent : 0;
        if (parent_ != nullptr) {
            if (extent <= space) {
                if (r.alignment == 0) to = (space - extent) / 2;
                else if (rightAligned(r)) to = space - extent;
                else if (to + extent > space) to = space - extent;
            }
            // A nested row does not start left of its cell, even if it is too wide for it.
            to = std::max<int64_t>(to, 0);
        } else if (!r.leftAligned && extent <= space) {
            if (r.alignment == 0) to = (space - extent) / 2;
            else if (rightAligned(r)) to = space - r.rightIndent - extent;
        }
        indents[ri] = to;
        // Starts at 0, so it is either 0 or the most negative indent.
        smallest = std::min(smallest, to);
    }
    // Cell edges are unsigned: a table that starts left of the text
    // (negative indent) is laid out from 0.
    for (size_t ri = 0; ri < rows_.size(); ++ri) {
        TableRowRecord& r = rows_[ri];
        r.leftIndent = int32_t(indents[ri]);
        for (auto& c : CellsOf(r)) {
            // Both edges are read before the two fields are overwritten, as the column numbers are
            // still needed.
            const uint32_t left = edgeBefore(c.leftEdge);
            const uint32_t right = edgeBefore(c.width);
            c.width = right > left ? right - left : 0;
            // With a smallest indent of -108, a row at -108 starts at 0 and a row at 0 starts at
            // 108, so their distance is kept.
            c.leftEdge = uint32_t(std::clamp<int64_t>(left + indents[ri] - smallest, 0, INT32_MAX));
            if (parent_ != nullptr && c.format != 0 && c.format <= formats_.size()) {
                const HostCellFormat f = FormatOf(formats_.items()[c.format - 1]);
                // A nested cell too narrow for its side borders and margins loses them; 10 is 2
                // for left plus 8 for right.
                if (int64_t(f.border[0]) + f.border[2] + f.margin[0] + f.margin[2] >
                    int64_t(c.width))
                    ClearCellBorders(c, 10);
            }
        }
    }
    // The remaining cell of a horizontal merge gets the merged cells' widths added, while those
    // keep their own. This comes before the nested tables, which take their space from the widened
    // cell.
    if ((flags_ & kCellMergedAway) != 0) {
        for (auto& r : rows_) {
            TableCellRecord* start = nullptr;
            for (auto& c : CellsOf(r)) {
                if ((c.hostMerge & 4) != 0 && (c.hostMerge & 1) == 0) start = &c;
                else if ((c.hostMerge & 1) != 0 && start != nullptr) start->width += c.width;
                else start = nullptr;
            }
        }
    }
    for (auto& t : nested_) {
        int64_t inner = 0;
        if (t->parentRow_ < rows_.size() && t->parentCell_ < CellsOf(rows_[t->parentRow_]).size()) {
            const TableCellRecord& c = CellsOf(rows_[t->parentRow_])[t->parentCell_];
            inner = c.width;
            if (c.format != 0 && c.format <= formats_.size()) {
                const HostCellFormat f = FormatOf(formats_.items()[c.format - 1]);
                // What is left for the nested table is the cell without its side margins and
                // borders.
                inner -= int64_t(f.margin[0]) + f.margin[2] + f.border[0] + f.border[2];
            }
        }
        t->ResolveGrid(std::max<int64_t>(inner, 0));
    }
}

// ---------------------------------------------------------------------------
// Number cells

void CTbl::NormaliseNumberCell(TableCellRecord& c) {
    // Sets formulaFlag for a cell that is empty or begins with a number. Cells already flagged or
    // merged away are left as they are.
    if (c.formulaFlag != 0 || (c.hostMerge & 3) != 0) return;
    if (c.end < c.start) {
        c.formulaFlag = 1;
        return;
    }
    const std::u16string& text = store_.text;
    const size_t end = std::min<size_t>(c.end, text.size());  // the mark is not text
    size_t k = c.start - 1;
    // Index of the paragraph mark, where the scan stops. For a cell at 11 to 14, k is 10 and last
    // is 13, so the text lies at 10 to 12; k equal to last means that there is only the mark.
    const size_t last = end > 0 ? end - 1 : 0;
    if (k >= last) {
        c.formulaFlag = 1;
        return;
    }
    while (k < last && (text[k] == u' ' || text[k] == u'\t')) ++k;
    // A cell of blanks is not flagged, unlike an empty one.
    if (k >= last) return;
    auto digit = [&](size_t i) { return i < last && text[i] >= u'0' && text[i] <= u'9'; };
    bool number = digit(k);
    // Blanks may follow a sign, so "- 5" counts. Only the beginning is looked at, so "12 m" counts
    // too, as does ",5".
    if (!number && (text[k] == u'+' || text[k] == u'-')) {
        size_t j = k + 1;
        while (j < last && text[j] == u' ') ++j;
        number = digit(j);
    }
    if (!number && (text[k] == u'.' || text[k] == u',')) number = digit(k + 1);
    if (number) c.formulaFlag = 1;
}

void CTbl::NormaliseFormulaOperands() {
    for (auto& r : rows_) {
        const auto cells = CellsOf(r);
        const size_t n = cells.size();
        // n stands for not found. Taking the first cell that refers to the right and the last that
        // refers to the left covers the operands of the others as well.
        size_t firstRight = n, lastLeft = n;
        for (size_t i = 0; i < n; ++i) {
            if ((cells[i].flags & 0x800000) != 0 && firstRight == n) firstRight = i;
            if ((cells[i].flags & 0x400000) != 0) lastLeft = i;
        }
        for (size_t i = firstRight + 1; i < n; ++i) NormaliseNumberCell(cells[i]);
        if (lastLeft != n)
            for (size_t i = 0; i < lastLeft; ++i) NormaliseNumberCell(cells[i]);
    }
    // Down and up the columns: the columns of cells whose formula refers to
    // the cells below (above) are marked while the rows keep their number of
    // cells.
    auto walk = [&](uint32_t bit, bool down) {
        std::vector<bool> marked;
        const size_t count = rows_.size();
        for (size_t step = 0; step < count; ++step) {
            const size_t ri = down ? step : count - 1 - step;
            const auto cells = CellsOf(rows_[ri]);
            // A row with another number of cells has other columns, so the marks start afresh
            // there.
            if (marked.size() != cells.size()) marked.assign(cells.size(), false);
            for (size_t i = 0; i < cells.size(); ++i) {
                if (marked[i]) NormaliseNumberCell(cells[i]);
                else if ((cells[i].flags & bit) != 0) marked[i] = true;
            }
        }
    };
    walk(0x200000, true);
    walk(0x100000, false);
    for (auto& t : nested_) t->NormaliseFormulaOperands();
}

// ---------------------------------------------------------------------------
// Hand-over

void CTbl::RemapFormats(BlockTableState& state) {
    // Moves from the table's own format list to the one shared in state. An entry of 0 in the map
    // means not interned yet. Only formats that cells still use are carried over; those replaced
    // by border changes stay behind.
    auto& map = store_.ResetIdMap(uint32_t(formats_.size()));
    for (auto& r : rows_) {
        for (auto& c : CellsOf(r)) {
            if (c.format == 0 || c.format > formats_.size()) {
                c.format = 0;
                continue;
            }
            uint32_t& to = map[c.format];
            if (to == 0) to = InternRecord80(state.tableRecords, formats_.items()[c.format - 1], false);
            c.format = ClampU16(to);
        }
    }
    store_.ReleaseIdMap();
    formats_.Clear();
}

void CTbl::EmitRows(BlockTableState& state) {
    // From here on the cells' format numbers refer to state's records, so nothing that edits a
    // format through formats_ may follow.
    RemapFormats(state);
    size_t next = 0;  // next nested table to emit or pass over
    for (size_t ri = 0; ri < rows_.size();) {
        size_t group = 1;
        // Vertically merged rows form one grid entry, which needs the same number of cells in each
        // of them.
        while (ri + group < rows_.size() && (rows_[ri + group].flags & kRowContinues) != 0 &&
               rows_[ri + group].cellCount == rows_[ri].cellCount)
            ++group;
        if (rows_[ri].cellCount == 0) {
            ri += group;
            continue;
        }
        TableGridEntry entry;
        entry.rows = uint32_t(group);
        entry.columns = rows_[ri].cellCount;
        entry.oneUnit = group > 1 ? 1 : 0;
        const uint32_t number = state.AddRow(entry);
        for (size_t g = 0; g < group; ++g) {
            for (const auto& c : CellsOf(rows_[ri + g])) {
                TableCell h;
                h.start = c.start;
                h.end = c.end;
                h.leftEdge = c.leftEdge;
                h.width = c.width;
                h.tableRecord = c.format;
                h.mergeFlags = c.hostMerge;
                h.formulaFlag = c.formulaFlag;
                h.nameIndex = {c.nameIndex, c.formulaIndex, c.formatIndex};
                state.cells.push_back(h);
            }
        }
        // The nested tables of the group's rows follow them.
        for (size_t g = 0; g < group; ++g) {
            const TableRowRecord& r = rows_[ri + g];
            if ((r.flags & kCellNested) == 0 || CellsOf(r).empty()) continue;
            const uint32_t rowFirst = CellsOf(r).front().start;
            const uint32_t rowLast = CellsOf(r).back().end;
            // Nested tables lie in position order, so one index passes over the list once. Those
            // that begin before the row's first cell are skipped.
            while (next < nested_.size() && nested_[next]->first_ <= rowLast) {
                if (nested_[next]->first_ >= rowFirst) nested_[next]->EmitRows(state);
                ++next;
            }
        }
        // Set after the nested tables, so that the entry's range of cells includes theirs.
        // AddRow's number is 1-based, with 0 for no entry.
        if (number != 0) state.grids[number - 1].lastCell = uint32_t(state.cells.size());
        ri += group;
    }
    // The lists serve the next tables.
    auto& spareLists = im_.tableFormatMemo_.spareLists;
    if (spareLists.size() < TableFormatMemo::kSpareLists) {
        // Clearing keeps the capacity for the next table. currentCell is reset because it pointed
        // into the list given away, and the table has no rows after this.
        rows_.clear();
        cells_.clear();
        rowCellProps_.clear();
        spareLists.push_back(
            {std::move(formats_), std::move(rows_), std::move(cells_), std::move(rowCellProps_)});
        currentCell = nullptr;
    }
}

size_t CTbl::CellCount() const {
    size_t n = cells_.size();
    for (const auto& t : nested_) n += t->CellCount();
    return n;
}

// Called on an outer table, since it lays the table out in the text width; nested ones are reached
// from there. The order matters: vertical merges compare the edges ResolveGrid makes, number cells
// skip merged ones, and EmitRows gives the lists away.
void CTbl::HandOver(BlockTableState& state) {
    // The story's cell list grows by this table's cells at most: one
    // reservation instead of a reallocation every doubling, still doubling
    // so that many small tables do not reallocate each time. The main
    // story reserves for its later tables too, as the structure pass
    // counted their cells (the tables not begun yet hold their counts):
    // its list is then made once, not copied into fresh memory again.
    const size_t need = state.cells.size() + CellCount();
    if (need > state.cells.capacity()) {
        size_t reserve = std::max(need, 2 * state.cells.capacity());
        if (im_.storyKind_ == kStoryMain) {
            size_t later = 0;
            for (const TableStructure& t : im_.tableLevels_) later += t.cellEnds.size();
            reserve = std::max(reserve, need + later);
        }
        state.cells.reserve(reserve);
    }
    ResolveGrid(int64_t(im_.textWidth_));
    // A table's flags do not include those of its nested tables, so the pass also runs when there
    // are any.
    if ((flags_ & (kVMergeContinue | kVMergeRestart)) != 0 || !nested_.empty())
        ApplyVerticalMerges();
    if ((flags_ & kFormulaDirections) != 0 || !nested_.empty()) NormaliseFormulaOperands();
    EmitRows(state);
}

// ---------------------------------------------------------------------------
// Deletions

void CTbl::AdjustForDeletion(uint32_t from, uint32_t to) {
    // Positions from and to are both deleted and are counted from 1, so 0 is not a position.
    if (to < from || from == 0) return;
    // While a nested table is open, all this table and the tables nested
    // before it hold lies before the nested table's first position (and
    // only moves back over deletions, as that position does): a deletion
    // from there on is the nested table's alone. The usual deletion, at the
    // end of the text, so walks only down the open tables.
    if (!nested_.empty()) {
        CTbl& open = *nested_.back();
        if ((open.flags_ & kClosed) == 0 && from >= open.first_) {
            open.AdjustForDeletion(from, to);
            return;
        }
    }
    const uint32_t count = to - from + 1;
    // Deleting 5 to 7 moves 10 to 7, sets 6 to 4 and leaves 3.
    auto length = [&](uint32_t& l) { l = l > to ? l - count : (l >= from ? from - 1 : l); };
    // Rows lie in position order: those that end before the deletion stay.
    for (size_t ri = rows_.size(); ri-- > 0;) {
        TableRowRecord& r = rows_[ri];
        bool before = true;
        for (auto& c : CellsOf(r)) {
            // A cell whose end lies directly before the deletion still counts as touched, which
            // also catches an empty cell starting at from.
            if (c.end + 1 >= from || c.start >= from) before = false;
            AdjustRangeForDeletion(&c.start, &c.end, from, to);
        }
        if (before && !CellsOf(r).empty()) break;
    }
    // The table's first position is adjusted as an empty range, so it moves by the same rule as
    // the start of an empty cell.
    uint32_t first = first_, lastPos = first_ - 1;
    AdjustRangeForDeletion(&first, &lastPos, from, to);
    first_ = first;
    // 0 means that the table is not closed yet and has no end to move.
    if (last_ != 0) length(last_);
    length(rowStart_);
    // The nested tables end in order: those that end before the deletion
    // are behind the first one found from the last (one whose end a
    // deletion moved to 0 holds nothing a later deletion moves).
    for (size_t k = nested_.size(); k-- > 0;) {
        CTbl& t = *nested_[k];
        if (t.last_ != 0 && t.last_ < from) break;
        t.AdjustForDeletion(from, to);
    }
}

}  // namespace mw
