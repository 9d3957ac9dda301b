// The table builder's cell ranges over deletions made while tables are
// open (finished cells, open cells, nested tables open and closed), checked
// against every cell's range moved over each deletion one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "host/block_table_state.h"
#include "import/parts/table_builder.h"
#include "support/importfields_harness.h"

namespace mwtest {
namespace {

class TableHarness : public FieldHarness {
  public:
    mw::CImport& Import() { return *this; }
    mw::TextStore& Store() { return *store_; }
};

using Range = std::pair<uint32_t, uint32_t>;

// Builds tables nested up to four deep with deletions between the steps:
// mostly at the end of the text (the import's case), else anywhere short of
// the marks of ended cells (so that every ended cell and table keeps text
// and is handed over).
std::vector<Range> Build(std::mt19937& rng, bool atEnd, std::vector<Range>& expected) {
    TableHarness h;
    uint32_t length = 0;
    std::vector<bool> mark;  // position p at p - 1
    auto root = std::make_unique<mw::CTbl>(h.Import(), h.Store(), nullptr, mw::TableStructure{},
                                           length + 1);
    mw::CTbl* t = root.get();
    // The open cell of each open table, as an index into `expected`.
    std::vector<size_t> openCell{SIZE_MAX};
    for (int step = 0; step < 120; ++step) {
        const uint32_t r = rng() % 100;
        if (r < 15 && length > 0) {
            uint32_t from = 1 + rng() % length, to = from + rng() % (length - from + 1);
            if (atEnd && r < 12) from = to = length;
            const auto firstMark = std::find(mark.begin() + (from - 1), mark.begin() + to, true);
            to = uint32_t(firstMark - mark.begin());
            if (to < from) continue;
            mark.erase(mark.begin() + (from - 1), mark.begin() + to);
            root->AdjustForDeletion(from, to);  // as the story's table state passes it on
            for (auto& [first, last] : expected)
                mw::AdjustRangeForDeletion(&first, &last, from, to);
            length -= to - from + 1;
        } else if (t->InCell()) {
            if (r < 55) {
                const uint32_t added = 1 + rng() % 3;
                length += added;
                mark.insert(mark.end(), added, false);
            } else if (r < 70 && openCell.size() < 4) {
                t = t->AddNested(mw::TableStructure{}, length + 1);
                openCell.push_back(SIZE_MAX);
            } else {
                ++length;  // the cell's mark
                mark.push_back(true);
                t->EndCell(length);
                expected[openCell.back()].second = length;
                openCell.back() = SIZE_MAX;
            }
        } else if (t->InRow() && r < 75) {
            t->BeginCell(length);
            expected.emplace_back(length + 1, length);
            openCell.back() = expected.size() - 1;
        } else if (r < 90 || openCell.size() == 1) {
            if (t->InRow()) t->EndRow(length);
            t->BeginRow(length);
        } else {
            if (t->InRow()) t->EndRow(length);
            t->Close(length);
            t = t->Parent();
            openCell.pop_back();
        }
    }
    // Everything still open ends.
    for (;;) {
        if (t->InCell()) {
            ++length;
            t->EndCell(length);
            expected[openCell.back()].second = length;
        }
        if (t->InRow()) t->EndRow(length);
        t->Close(length);
        openCell.pop_back();
        if (t->Parent() == nullptr) break;
        t = t->Parent();
    }
    mw::BlockTableState state;
    root->HandOver(state);
    std::vector<Range> got;
    for (const mw::TableCell& c : state.cells) got.emplace_back(c.start, c.end);
    return got;
}

TEST(TableDeletion, CellRangesFollowEveryDeletion) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<Range> expected;
        std::vector<Range> got = Build(rng, round % 2 == 0, expected);
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace mwtest
