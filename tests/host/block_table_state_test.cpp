// The story's table state: cell ranges after deletions, checked against a
// plain rebuild of the surviving characters.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/block_table_state.h"

namespace mw {
namespace {

// Cells that partition the positions 1..n, some of them empty.
std::vector<TableCell> Partition(std::mt19937& rng, uint32_t n) {
    std::vector<TableCell> cells;
    uint32_t next = 1;
    while (next <= n) {
        TableCell c;
        c.start = next;
        const uint32_t length = rng() % 4 == 0 ? 0 : 1 + rng() % 6;
        c.end = length == 0 ? next - 1 : std::min(n, next + length - 1);
        cells.push_back(c);
        next = c.end + 1;
    }
    return cells;
}

TEST(BlockTableState, CellRangesAfterDeletionsMatchARebuild) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        const uint32_t n = 1 + rng() % 60;
        BlockTableState state;
        state.cells = Partition(rng, n);
        // The cell of every position, before the deletions.
        std::vector<int> owner(n + 1, -1);
        for (size_t k = 0; k < state.cells.size(); ++k)
            for (uint32_t p = state.cells[k].start; p <= state.cells[k].end; ++p) owner[p] = int(k);
        std::vector<int> alive(owner.begin() + 1, owner.end());  // position p at index p-1
        for (int d = 0; d < 3 && !alive.empty(); ++d) {
            const uint32_t from = 1 + rng() % uint32_t(alive.size());
            const uint32_t to = from + rng() % uint32_t(alive.size() - from + 1);
            state.AdjustCellRanges(from, to, 0);
            alive.erase(alive.begin() + (from - 1), alive.begin() + to);
        }
        uint32_t expectedStart = 1;
        for (size_t k = 0; k < state.cells.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "round " << round << " cell " << k);
            const TableCell& c = state.cells[k];
            uint32_t first = 0, last = 0;
            for (size_t i = 0; i < alive.size(); ++i) {
                if (alive[i] != int(k)) continue;
                if (first == 0) first = uint32_t(i + 1);
                last = uint32_t(i + 1);
            }
            // The cells still partition the text: each starts behind the
            // one before, and holds exactly its surviving characters.
            EXPECT_EQ(c.start, expectedStart);
            if (first != 0) {
                EXPECT_EQ(c.start, first);
                EXPECT_EQ(c.end, last);
            } else {
                EXPECT_EQ(c.end + 1, c.start);
            }
            expectedStart = c.end + 1;
        }
        EXPECT_EQ(expectedStart, alive.size() + 1);
    }
}

}  // namespace
}  // namespace mw
