// Compaction of an interned record list against the items that refer to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw {

// Drops the records of `list` that no item refers to and renumbers the items'
// 1-based references (`field` is a pointer to the item's u16 member); with
// `renumber` the references are rewritten even when nothing was dropped.
// `map` is scratch space of at least list.size() + 1 zeroed entries.
// REQUIRES: List has size(), empty() and Retain(const std::vector<bool>&).
template <typename List, typename Items, typename Field>
void CompactByUse(List& list, Items& items, Field field, std::vector<uint32_t>& map,
                  bool renumber) {
    std::vector<bool> used(list.size(), false);
    bool outOfRange = false;  // a reference above the list, which becomes 0
    for (const auto& item : items) {
        const uint32_t ref = item.*field;
        if (ref >= 1 && ref <= used.size())
            used[ref - 1] = true;
        else if (ref != 0)
            outOfRange = true;
    }
    uint32_t next = 0;
    bool removed = false;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i])
            map[i + 1] = ++next;
        else
            removed = true;
    }
    if (removed) list.Retain(used);
    // Without a removal the map is the identity on the list, so only
    // references above it change.
    if (removed || (renumber && outOfRange))
        for (auto& item : items) {
            const uint32_t ref = item.*field;
            item.*field = static_cast<uint16_t>(ref < map.size() ? map[ref] : 0);
        }
}

}  // namespace mw
