// ReachIndex: finds the records of a story list that a deletion can touch
// without walking the others. Each record has a reach: a deletion that starts
// at `from >= reach` leaves the record as it is (0 for a record no deletion
// touches). A max-tree over the reaches gives the records whose reach exceeds
// a deletion's start, each in O(log n), in list order.
//
// The index covers the first size() records of its list; records appended
// since are added by the caller before a query. A reach that is too high only
// makes a record visited that the deletion leaves, so a record whose position
// can only have fallen needs no update.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw {

class ReachIndex {
  public:
    size_t size() const { return size_; }
    void Clear() { Truncate(0); }

    // Forgets the records from `n` on (they are appended again before the
    // next query).
    void Truncate(size_t n) {
        if (n >= size_) return;
        for (size_t i = n; i < size_; ++i) Set(i, 0);
        size_ = n;
    }

    void Append(uint32_t reach) {
        if (size_ == capacity_) Grow();
        Set(size_++, reach);
    }

    // A record's reach changed; records not covered yet are left.
    void Update(size_t i, uint32_t reach) {
        if (i < size_) Set(i, reach);
    }

    // REQUIRES: i < size().
    void Set(size_t i, uint32_t reach) {
        size_t node = i + capacity_;
        tree_[node] = reach;
        for (node >>= 1; node; node >>= 1) {
            const uint32_t m = std::max(tree_[2 * node], tree_[2 * node + 1]);
            if (tree_[node] == m) break;
            tree_[node] = m;
        }
    }

    // The first record at or after `i` whose reach exceeds `from`; size()
    // when none does.
    size_t Next(size_t i, uint32_t from) const {
        if (i >= size_) return size_;
        size_t node = i + capacity_;
        if (tree_[node] <= from) {
            // Up to the nearest right neighbour whose subtree reaches, then
            // down to its first reaching leaf.
            for (;;) {
                if (node == 1) return size_;
                if ((node & 1) == 0 && tree_[node + 1] > from) {
                    ++node;
                    break;
                }
                node >>= 1;
            }
            while (node < capacity_) node = tree_[2 * node] > from ? 2 * node : 2 * node + 1;
        }
        const size_t found = node - capacity_;
        return found < size_ ? found : size_;
    }

  private:
    void Grow() {
        const size_t capacity = capacity_ ? capacity_ * 2 : 16;
        std::vector<uint32_t> tree(2 * capacity, 0);
        for (size_t i = 0; i < size_; ++i) tree[capacity + i] = tree_[capacity_ + i];
        for (size_t node = capacity; node-- > 1;)
            tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
        tree_.swap(tree);
        capacity_ = capacity;
    }

    std::vector<uint32_t> tree_;  // tree_[1] the root, leaves from capacity_
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// The reach of a record that nothing before position `p` touches: p + 1,
// saturated.
inline uint32_t ReachBehind(uint32_t p) {
    return p == UINT32_MAX ? UINT32_MAX : p + 1;
}

// Calls `apply` on every record of `list` that a deletion starting at `from`
// can touch, in list order, and erases the records for which it returns true
// (the others keep their order). `reach(record)` gives a record's reach;
// records appended since the last call are added to `index` first. `erased`
// is scratch storage, reused between calls.
template <typename List, typename Reach, typename Apply>
void TouchReaching(List& list, ReachIndex& index, std::vector<size_t>& erased, uint32_t from,
                   Reach reach, Apply apply) {
    if (index.size() > list.size()) index.Clear();
    for (size_t i = index.size(); i < list.size(); ++i) index.Append(reach(list[i]));
    erased.clear();
    for (size_t i = index.Next(0, from); i < index.size(); i = index.Next(i + 1, from)) {
        if (apply(list[i])) {
            erased.push_back(i);
        } else {
            index.Set(i, reach(list[i]));
        }
    }
    if (erased.empty()) return;
    // Compacted from the first erased record on; the index covers the records
    // before it and takes the rest again at the next call.
    size_t w = erased[0];
    for (size_t r = erased[0], e = 0; r < list.size(); ++r) {
        if (e < erased.size() && erased[e] == r) {
            ++e;
            continue;
        }
        if (w != r) list[w] = std::move(list[r]);
        ++w;
    }
    list.resize(w);
    index.Truncate(erased[0]);
}

}  // namespace mw
