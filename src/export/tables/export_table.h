// The export table model: the tables of one host text block as a tree of
// mw::exp::CTable (nested tables are children of the table whose cell holds
// them; a table that a section break divides becomes two pieces), each with
// its grid of cells, merges, interned cell formats, sorted column boundaries
// and table-level borders and margins. The table writer walks the tree while
// the story writer writes the block's paragraphs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_records.h"

namespace mw {

namespace exp {

// Cell flags. Only 1, 2 and 4 come from the host; the others are derived.
inline constexpr uint16_t kCellMergedLeft = 0x1;      // continues the cell to its left
inline constexpr uint16_t kCellMergedAbove = 0x2;     // continues the cell above
inline constexpr uint16_t kCellMergeStart = 0x4;      // starts a horizontal merge
// A vertical continuation that holds one empty paragraph of its own (the
// import keeps that paragraph): written as a continuation with that paragraph.
inline constexpr uint16_t kCellOwnMark = 0x2000;
inline constexpr uint16_t kCellVMergeStart = 0x4000;  // starts (or goes on with) a vertical merge
inline constexpr uint16_t kCellOrphanAbove = 0x8000;  // a continuation in the first row
inline constexpr uint16_t kCellHostFlags = kCellMergedLeft | kCellMergedAbove | kCellMergeStart;

// Table flags.
inline constexpr uint32_t kTableFollowsTable = 16;   // begins right after another table
inline constexpr uint32_t kTableFollowedTable = 32;  // another table begins right after it
inline constexpr uint32_t kTableHeldMarks = 64;      // holds marks of its current row
// The second piece of a table that a section break divides: it follows the
// first piece but is written as a table of its own.
inline constexpr uint32_t kTableAfterSectionBreak = 128;

// A table that directly follows its previous sibling, not across a section
// break, goes on in the same w:tbl: the host keeps a table as groups of rows.

// Table borders, in the order of the border arrays.
enum TableSide : uint32_t { kTop = 0, kLeft, kBottom, kRight, kInsideH, kInsideV, kSideCount };

struct Cell {
    uint16_t first = 0;  // 1-based positions in the block, inclusive
    uint16_t last = 0;   // last < first: an empty cell
    uint32_t leftEdge = 0;
    uint32_t width = 0;
    uint16_t format = 0;  // 1-based into the table's formats
    uint16_t flags = 0;
    uint16_t nameId = 0;  // block string id, 0 none
    HostCellExtension extension;
    uint32_t span = 1;  // grid columns covered, 0 for a horizontal continuation

    bool Empty() const { return last < first; }
    uint64_t RightEdge() const { return uint64_t(leftEdge) + width; }
};

struct VerticalMerge {
    uint32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    uint64_t leftEdge = 0, rightEdge = 0;
};

class CTable {
  public:
    CTable() = default;
    // Empties every field and vector, keeping the vectors' storage.
    void Clear();

    CTable* parent = nullptr;
    CTable* nextSibling = nullptr;
    CTable* firstChild = nullptr;
    CTable* lastChild = nullptr;
    uint32_t depth = 0;  // root 0, top-level tables 1, nested tables 2 and deeper
    uint32_t rows = 0, columns = 0;
    uint32_t row = 0, column = 0;  // current row and column while written
    uint32_t first = 0, last = 0;  // 1-based text positions, inclusive
    uint32_t heldMarks = 0, ownHeldMarks = 0;
    // Row revision of the row being written: bits 1 inserted, 2 deleted.
    uint32_t insertAuthor = 0, deleteAuthor = 0, revisionBits = 0;
    uint64_t insertDate = 0, deleteDate = 0;
    std::array<uint32_t, kSideCount> borderWidth{};  // eighths of a point, 0 none
    std::array<uint32_t, kSideCount> borderColour{};
    std::array<uint32_t, 4> margin{};  // top, left, bottom, right (twips)
    uint32_t flags = 0;
    std::vector<Cell> cells;  // rows x columns, row-major
    std::vector<VerticalMerge> merges;
    TableRecordList formatRecords;        // interned 80-byte cell formats
    std::vector<HostCellFormat> formats;  // formatRecords decoded, same order
    // Column boundaries (twips), sorted, distinct, of the table's own cells.
    std::vector<uint64_t> boundaries;
    // The first of the tables written as one w:tbl with this one (null when
    // this is the first): its boundaries are those of them all.
    const CTable* gridHead = nullptr;
    const std::vector<uint64_t>& Grid() const {
        return gridHead ? gridHead->boundaries : boundaries;
    }

    // Goes on in the w:tbl of its previous sibling (see kTableAfterSectionBreak).
    bool ContinuesPrevious() const {
        return (flags & kTableFollowsTable) && !(flags & kTableAfterSectionBreak);
    }

    Cell& At(uint32_t r, uint32_t c) { return cells[size_t(r) * columns + c]; }
    const Cell& At(uint32_t r, uint32_t c) const { return cells[size_t(r) * columns + c]; }
    const Cell& Current() const { return At(row, column); }
    // The format of a cell. REQUIRES: the cell's index is an interned one.
    const HostCellFormat& Format(const Cell& c) const { return formats[c.format - 1]; }
    // Interns an 80-byte format; returns its 1-based index (9 past 65535).
    uint16_t Intern(const TableRecord80& record);
    // Interns `record` with the fields of `format`.
    uint16_t Intern(TableRecord80 record, const HostCellFormat& format);

    // Among the children of `container`: 0 none, 1 `position` lies inside a
    // child (*out), 2 before the first child, 3 after the last, 4 between
    // two children (*out the one before).
    static uint32_t ChildAt(const CTable* container, uint32_t position, const CTable** out);
    // The row and column of the cell that holds `position`; false when the
    // table is empty, the position is outside it or no cell of its row holds it.
    static bool CellAt(const CTable* table, uint32_t position, uint32_t* row, uint32_t* column,
                       const Cell** rowFirst, const Cell** cell);
};

// Makes `head` (the first of the tables written as one w:tbl) and the tables
// written with it use `grid`, a grid already written; false, with nothing
// changed, when one of their edges is not among its boundaries.
bool AdoptGrid(CTable& head, const std::vector<uint64_t>& grid);

// Converts a border width in twips to eighths of a point (0 below 1, then
// 1 to 255).
uint32_t TwipsToEighthPoints(int32_t twips);

// The table tree of one block, in a pool of tables reused from block to block.
class TableModel {
  public:
    // Called when a section break inside a table is moved out of it: the
    // 0-based section-break record and the position it moves to.
    using MoveSectionBreak = std::function<void(uint32_t record, uint32_t position)>;

    // Builds the tree of `block`; throws 9 for inconsistent tables (an empty
    // grid, a bad position or format, overlapping tables, cell edges that do
    // not line up).
    void Build(const HostBufferReader& block, const MoveSectionBreak& moveBreak);
    void Clear();

    CTable* Root() { return used_ ? pool_[0].get() : nullptr; }
    uint32_t MaxDepth() const { return maxDepth_; }
    // levels[d]: the next table to enter at nesting level d (null none).
    std::vector<CTable*> levels;

    // Sets levels[from], levels[from + 1], ... to `table` and the chain of
    // its first children; null from there on.
    void FillLevels(uint32_t from, CTable* table);

  private:
    CTable* NewTable();
    void AddTables(const HostBufferReader& block, const BlockSection& list, bool withExtensions,
                   uint64_t* blockCell);
    void InitCells(CTable& t, const HostBufferReader& block, const uint8_t* cells,
                   const uint8_t* extensions);
    void LinkTree(std::vector<CTable*>& tables);
    // Gives the tables written as one w:tbl the union of their boundaries.
    void ShareGrids();
    // JoinMerges on each pair of tables written as one w:tbl.
    void JoinMergesAcrossTables();
    void SplitAtSectionBreaks(const HostBufferReader& block, const MoveSectionBreak& moveBreak);
    CTable* SplitTable(CTable& t, uint32_t row);

    std::vector<std::unique_ptr<CTable>> pool_;
    uint32_t used_ = 0;
    uint32_t maxDepth_ = 0;
    // Host format index -> interned index of the table being filled, valid
    // where cacheOwner_ names that table.
    std::vector<uint16_t> cache_;
    std::vector<uint32_t> cacheOwner_;
};

// The steps of the model on one table, exposed for the split.
void NormaliseMerges(CTable& t);
void CollectVerticalMerges(CTable& t);
// A table written in the w:tbl of the table above it: its first row's
// vertical continuations (flag 0x8000) that line up with cells of the last
// row above continue those cells (flag 2, the cells above 0x4000); the others
// stay as they are.
void JoinMerges(CTable& above, CTable& below);
void ComputeColumnBoundaries(CTable& t);
// The cells' grid spans over the table's boundaries; 9 for an edge that is
// not among them.
void ComputeSpans(CTable& t);
void ComputeTableBorders(CTable& t);

}  // namespace exp
}  // namespace mw
