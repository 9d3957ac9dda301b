/*
 * Merges border sets, resets paragraph attributes and edits tab stops by binary search, which
 * relies on the list staying ascending by position without duplicates.
 */
#include "import/props/attr_sets.h"

#include <algorithm>

namespace mw {

void MergeBorderSet(BorderSet& target, const BorderSet& source) {
    for (std::size_t i = 0; i < kSideCount; ++i) {
        // A side of kind kBorderNone counts as given, so it replaces a visible border in the
        // target.
        if (source.sides[i].kind != kBorderNotGiven) target.sides[i] = source.sides[i];
    }
}

bool IsValidTabPosition(const TabStop& tab) {
    return tab.position >= 1 && tab.position <= 32766;
}

void ParaAttrSet::Reset() {
    static_cast<ParaAttrValues&>(*this) = ParaAttrValues();
    // The assignment above covers just the base values; borders and tabs belong to ParaAttrSet
    // itself.
    borders.Reset(kBorderNone);
    tabs.clear();
}

void ParaAttrSet::AddTab(const TabStop& tab) {
    if (!IsValidTabPosition(tab)) return;
    if (tab.kind < 1 || tab.kind > 8) return;  // bar tabs and unknown kinds
    const auto at = std::lower_bound(
        tabs.begin(), tabs.end(), tab.position,
        [](const TabStop& stop, int32_t position) { return stop.position < position; });
    if (tab.kind == kTabClear) {
        if (at != tabs.end() && at->position == tab.position) tabs.erase(at);
        return;
    }
    if (at == tabs.end() || at->position > tab.position) {
        tabs.insert(at, tab);
    } else {
        at->kind = tab.kind;
        at->leader = tab.leader;
    }
}

}  // namespace mw
