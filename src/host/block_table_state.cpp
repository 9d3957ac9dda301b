/*
 * Keeps the grids, cells and interned records of a story's tables while its text is edited, and
 * writes them out in binary form. Deletions shift the cell ranges; CompactTableRecords and
 * InternCellNames settle the record indices and name ids that the cells hold. The writers copy
 * these values as they find them, so neither step may run between one writer and the next. Each
 * writer takes the output position, returns the one behind its last byte, and writes nothing when
 * there are no grids.
 */
#include "host/interned_compaction.h"
#include "host/block_table_state.h"

#include <algorithm>

#include "host/le_bytes.h"
#include "host/pool_access.h"
#include "host/text_store.h"

namespace mw {

using namespace hostfmt;

void BlockTableState::Reserve() {
    grids.reserve(20);
    cells.reserve(20);
    tableRecords.Reserve(10);
}

uint32_t BlockTableState::AddRow(TableGridEntry entry) {
    if (entry.columns == 0) return 0;
    // Taken from the current cell count, so a grid must be added before its own cells: with 6
    // cells present it starts at index 6. The returned count doubles as a 1-based grid number,
    // which leaves 0 free for a refused entry.
    entry.firstCell = uint32_t(cells.size());
    grids.push_back(entry);
    return uint32_t(grids.size());
}

void AdjustRangeForDeletion(uint32_t* first, uint32_t* last, uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    // A first position inside the deletion moves to the character after it;
    // a last position inside it to the character before it.
    uint32_t f = *first, l = *last;
    // Range 5..9 with 3..6 deleted: count is 4, the first position becomes 3 and the last 9 - 4 =
    // 5, which are the three survivors. With 4..10 deleted the result is 4..3, an empty range.
    f = f > to ? f - count : (f >= from ? from : f);
    l = l > to ? l - count : (l >= from ? from - 1 : l);
    // Brings a range that came in with its last position further below the first to the one empty
    // form, last = first - 1.
    if (l + 1 < f) l = f - 1;
    *first = f;
    *last = l;
}

void BlockTableState::AdjustCellRanges(uint32_t from, uint32_t to, uint32_t) {
    if (from == 0 || to < from) return;
    // The open tables hold positions of their own, so they are adjusted before the return below,
    // which judges by `cells` alone.
    if (root) root->AdjustForDeletion(from, to);
    // A deletion behind every cell (the usual case: at the end of the text
    // while a later table is built) leaves them all.
    if (cellsReached > cells.size()) cellsReached = 0, cellsReach = 0;
    // Only cells added since the last call are scanned. Code that raises a position in a cell
    // already scanned must set cellsReached back to 0, or the return below could pass over a cell
    // that has to move.
    for (; cellsReached < cells.size(); ++cellsReached)
        cellsReach = std::max({cellsReach, cells[cellsReached].start, cells[cellsReached].end});
    if (from > cellsReach) return;
    for (auto& c : cells) AdjustRangeForDeletion(&c.start, &c.end, from, to);
}

void BlockTableState::CompactTableRecords(TextStore& store, bool renumber) {
    if (tableRecords.empty()) return;
    CompactByUse(tableRecords, cells, &TableCell::tableRecord,
                 store.ResetIdMap(uint32_t(tableRecords.size())), renumber);
    store.ReleaseIdMap();
}

bool BlockTableState::InternCellNames(const CStringTable& pool, CStringTable& block) {
    bool result = false;
    if (PoolCount(pool) != 0) {
        for (auto& c : cells) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t index = c.nameIndex[k];
                if (index == 0) continue;
                const uint32_t id = TranslateId(pool, index, block);
                // An id that does not fit the u16 field is not stored; the
                // field is cleared so that no stale id remains.
                c.nameIds[k] = id <= 0xFFFF ? uint16_t(id) : 0;
                // Slot 0 is stored in the cell record by WriteTables; slots 1 and 2 have room only
                // in the extension record, so only they ask for one.
                if (k > 0) result = true;
            }
        }
    }
    if (result) return true;
    for (const auto& c : cells)
        if (c.formulaFlag) return true;
    return false;
}

uint64_t BlockTableState::TotalGridCells() const {
    uint64_t n = 0;
    // Widened before the multiplication, since rows x columns can exceed 32 bits.
    for (const auto& g : grids) n += uint64_t(g.rows) * g.columns;
    return n;
}

uint8_t* BlockTableState::WriteTableRecords28(uint8_t* out) const {
    if (grids.empty()) return out;
    return PackTableRecords(out, tableRecords.items());
}

uint8_t* BlockTableState::WriteTableRecords52(uint8_t* out) const {
    if (grids.empty()) return out;
    return PackTableRecordExtensions(out, tableRecords.items());
}

uint8_t* BlockTableState::WriteTables(uint8_t* out) const {
    if (grids.empty()) return out;
    // Runs on across the grids without consulting firstCell, so `cells` must be in grid order:
    // after a 2 x 3 grid the next one starts at cells[6].
    size_t cell = 0;
    for (const auto& g : grids) {
        St16(out + HostTableGridHead::kRows, CheckedU16(g.rows));
        St16(out + HostTableGridHead::kColumns, CheckedU16(g.columns));
        out += HostTableGridHead::kSize;
        const uint64_t n = uint64_t(g.rows) * g.columns;
        for (uint64_t k = 0; k < n; ++k, ++cell) {
            HostCellRecord r;
            // Where a grid counts more cells than the list holds, default records fill the rest,
            // so the output still has rows x columns records.
            if (cell < cells.size()) {
                const TableCell& c = cells[cell];
                r.start = uint16_t(c.start);
                r.end = uint16_t(c.end);
                r.leftEdge = c.leftEdge;
                r.width = c.width;
                r.tableRecord = c.tableRecord;
                r.mergeFlags = c.mergeFlags;
                r.nameId = c.nameIds[0];
            }
            r.EncodeTo(out);
            out += HostCellRecord::kSize;
        }
    }
    return out;
}

uint8_t* BlockTableState::WriteCellRecords20(uint8_t* out) const {
    if (grids.empty()) return out;
    // Same count and order as in WriteTables, so extension k belongs to cell record k; a 2 x 3 and
    // a 1 x 2 grid give 8 of each.
    const uint64_t n = TotalGridCells();
    for (uint64_t k = 0; k < n; ++k) {
        HostCellExtension e;
        if (k < cells.size()) {
            const TableCell& c = cells[k];
            e.formulaId = c.nameIds[1];
            e.numberFormatId = c.nameIds[2];
            e.valueType = c.formulaFlag;
        }
        e.EncodeTo(out);
        out += HostCellExtension::kSize;
    }
    return out;
}

}  // namespace mw
