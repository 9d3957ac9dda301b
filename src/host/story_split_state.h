// The state TextStore::SplitIntoBlocks keeps while it cuts a story into
// blocks. What went to earlier blocks stays in the store's lists until the
// split ends, and the positions the lists keep still count from the story's
// start, so that each cut costs what its block holds rather than what is left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace mw {

// The elements of a list still in a store's tail, keyed by a position: takes
// those below a bound in list order. Lists mostly keep their elements in
// position order: the elements whose keys do not fall behind an earlier one
// are kept in a run read from the front, the others (and those queued again)
// in a heap.
class CutQueue {
  public:
    // Queues every element of a list of n from its key.
    template <typename KeyOf>
    void Build(size_t n, KeyOf keyOf) {
        run_.clear();
        heap_.clear();
        next_ = 0;
        run_.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = uint64_t(keyOf(i));
            if (run_.empty() || key >= run_.back().first) run_.emplace_back(key, i);
            else heap_.emplace_back(key, i);
        }
        std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
        gone_.assign(n, false);
    }
    // Removes the entries whose key is below `bound`; returns their indices in
    // ascending order. The vector stays valid until the next call.
    const std::vector<size_t>& TakeBelow(uint64_t bound) {
        taken_.clear();
        // The run's entries come in ascending index order.
        while (next_ < run_.size() && run_[next_].first < bound) taken_.push_back(run_[next_++].second);
        const auto fromRun = ptrdiff_t(taken_.size());
        while (!heap_.empty() && heap_.front().first < bound) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            taken_.push_back(heap_.back().second);
            heap_.pop_back();
        }
        if (taken_.size() > size_t(fromRun)) {
            std::sort(taken_.begin() + fromRun, taken_.end());
            std::inplace_merge(taken_.begin(), taken_.begin() + fromRun, taken_.end());
        }
        return taken_;
    }
    // Queues element `index` again (it stays in the tail) under a new key.
    void Requeue(size_t index, uint64_t key) {
        heap_.emplace_back(key, index);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    }
    // Marks element `index` as gone from the tail.
    void Drop(size_t index) { gone_[index] = true; }
    bool Gone(size_t index) const { return index < gone_.size() && gone_[index]; }

  private:
    std::vector<std::pair<uint64_t, size_t>> run_;  // keys in ascending order from next_
    size_t next_ = 0;
    std::vector<std::pair<uint64_t, size_t>> heap_;
    std::vector<size_t> taken_;
    std::vector<bool> gone_;
};

// Removes the elements a queue marks gone, keeping the order of the rest, and
// calls f on each that stays.
template <typename T, typename F>
void EraseGone(std::vector<T>& items, const CutQueue& queue, F f) {
    size_t w = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (queue.Gone(i)) continue;
        if (w != i) items[w] = std::move(items[i]);
        f(items[w]);
        ++w;
    }
    items.resize(w);
}

struct StorySplitState {
    // Characters of the story already handed to heads; a position p kept in
    // the lists stands for Rel(p) in what is left.
    uint32_t base = 0;
    uint32_t cuts = 0;
    // First element of each prefix list still in the tail.
    size_t paragraphs = 0;
    size_t runs = 0;
    size_t sections = 0;
    size_t comments = 0;
    size_t permissions = 0;
    // Attribute records dropped from the front of each list, and the byte
    // offset and index of the first record still there.
    uint32_t attributeDrops[2] = {0, 0};
    size_t attributeOffset[2] = {0, 0};
    uint32_t attributeIndex[2] = {0, 0};
    // Lists whose heads take every element below a position.
    CutQueue objects, shapes, marks, ranges, fieldRanges, revisions;
    // Tables: grids keyed by the end of their first row still in the tail,
    // with the rows of each grid that went to heads.
    CutQueue grids;
    std::vector<uint32_t> gridRowsTaken;

    uint32_t Rel(uint32_t p) const { return p > base ? p - base : 0; }
    uint32_t Abs(uint32_t rel) const { return base + rel; }
};

}  // namespace mw
