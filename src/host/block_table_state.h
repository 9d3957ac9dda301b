// The tables of a story: grid entries, cells and interned table records,
// with the writers that put them into a HostTextBlock.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

#include "host/host_records.h"
#include "host/story_objects.h"

namespace mw {

class CStringTable;
class TextStore;

// One table (or row group) of the state.
struct TableGridEntry {
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t firstCell = 0;  // 0-based index into the cell list
    uint32_t lastCell = 0;   // 1-based index of the last cell
    uint32_t oneUnit = 0;    // set: the table must not be divided between rows
};

// One cell of the story's tables (its extension record's builder bytes stay zero).
struct TableCell {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t leftEdge = 0;     // twips from the table's left edge
    uint32_t width = 0;        // twips
    uint16_t tableRecord = 0;  // 1-based
    uint16_t mergeFlags = 0;   // 4 first of a horizontal merge, 1 merged left, 2 merged above
    std::array<uint16_t, 3> nameIds{};  // block string table ids, filled when written
    uint8_t formulaFlag = 0;
    std::array<uint32_t, 3> nameIndex{};  // into the owner's cell-name pool
};

// Moves the range [*first, *last] (1-based, inclusive; empty when *last is
// *first - 1) over the deletion of positions from..to: what lies behind
// moves back, what the deletion covers goes, so the range afterwards holds
// exactly the characters of it that survive (an empty range where none do).
void AdjustRangeForDeletion(uint32_t* first, uint32_t* last, uint32_t from, uint32_t to);

class BlockTableState {
  public:
    // The builder of the story's current table (null when none is open) and
    // the outermost open table, which owns the tables nested in it.
    HostTableBuilder* builder = nullptr;
    std::unique_ptr<HostTableBuilder> root;
    uint32_t level = 0;
    uint32_t openRecords = 0;
    std::vector<TableGridEntry> grids;
    std::vector<TableCell> cells;
    TableRecordList tableRecords;
    // The highest position the first cellsReached cells hold; deletions only
    // move positions back, so it stays an upper bound for them.
    uint32_t cellsReach = 0;
    size_t cellsReached = 0;

    bool HasTables() const { return !grids.empty(); }
    void Reserve();
    // Appends a grid entry (none without columns: 0); returns the entry count.
    uint32_t AddRow(TableGridEntry entry);
    // The characters from..to were deleted: cells move back or shrink, also
    // those of the open tables.
    void AdjustCellRanges(uint32_t from, uint32_t to, uint32_t keepId);
    // Drops table records no cell uses; renumbers the cells' indices.
    void CompactTableRecords(TextStore& store, bool renumber);
    // Enters the cells' names into the block table; true when some cell needs
    // its extension record.
    bool InternCellNames(const CStringTable& cellNames, CStringTable& blockTable);
    // Total number of cells of all grids (rows x columns summed).
    uint64_t TotalGridCells() const;

    uint8_t* WriteTableRecords28(uint8_t* out) const;
    uint8_t* WriteTableRecords52(uint8_t* out) const;
    uint8_t* WriteTables(uint8_t* out) const;
    uint8_t* WriteCellRecords20(uint8_t* out) const;
};

}  // namespace mw
