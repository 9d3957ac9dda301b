#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/story_split_state.h"

using namespace mw;

namespace {

// Keys in list order: ascending (the run), falling back (the heap), mixed,
// equal keys, and lists that grow back over keys taken before.
std::vector<std::vector<uint64_t>> KeyLists() {
    std::vector<std::vector<uint64_t>> lists = {
        {},
        {5},
        {1, 2, 3, 4, 5, 6},
        {6, 5, 4, 3, 2, 1},
        {10, 3, 3, 11, 2, 12, 12, 1, 40, 39},
        {7, 7, 7, 7},
        // A row's grid followed by the grids of the tables nested in it.
        {100, 90, 80, 70, 200, 190, 180, 300},
    };
    std::mt19937 random(17);
    for (int k = 0; k < 40; ++k) {
        std::vector<uint64_t> keys(size_t(random() % 60));
        uint64_t at = 0;
        for (auto& key : keys) {
            at += random() % 8;
            key = random() % 4 == 0 ? random() % (at + 1) : at;
        }
        lists.push_back(keys);
    }
    return lists;
}

}  // namespace

// Every take returns exactly the entries below the bound in index order, as
// a plain scan of the keys does, also for entries queued again under a
// later key.
TEST(CutQueue, TakesWhatAScanOfTheKeysTakes) {
    std::mt19937 random(5);
    for (const auto& keys : KeyLists()) {
        CutQueue queue;
        queue.Build(keys.size(), [&](size_t i) { return keys[i]; });
        std::vector<uint64_t> model(keys);
        std::vector<bool> queued(keys.size(), true);
        uint64_t bound = 0;
        size_t left = keys.size();
        for (int step = 0; step < 200 && left != 0; ++step) {
            bound += random() % 12;
            std::vector<size_t> expected;
            for (size_t i = 0; i < model.size(); ++i)
                if (queued[i] && model[i] < bound) expected.push_back(i);
            const std::vector<size_t> taken = queue.TakeBelow(bound);
            ASSERT_EQ(taken, expected) << "bound " << bound;
            for (size_t i : taken) {
                if (random() % 3 == 0) {
                    model[i] = bound + random() % 20;
                    queue.Requeue(i, model[i]);
                } else {
                    queued[i] = false;
                    queue.Drop(i);
                    --left;
                }
            }
        }
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(queue.Gone(i), !queued[i]);
    }
}
