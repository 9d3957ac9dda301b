/*
 * Numbers relationships from a shared atomic counter and formats the ids as text. CRIdOwner draws
 * from the counter for each 0 it is given, so its stored ids are settled at construction.
 */
#include "package/rid_owner.h"

#include <atomic>
#include <cstdio>

namespace mw {
namespace {

std::atomic<uint32_t> relationshipCounter{0};

}  // namespace

uint32_t NextRelationshipId() {
    // fetch_add returns the old value, hence the + 1. Relaxed order is enough because the counter
    // guards no other data.
    return relationshipCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::u16string FormatRelationshipId(uint32_t id) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%05u", id);
    std::u16string out = u"rId";
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    return out;
}

CRIdOwner::CRIdOwner(std::initializer_list<uint32_t> ids)
    : count_(static_cast<uint32_t>(ids.size())) {
    if (ids.size() == 0) throw ErrBadIDCount();
    // The first id lives in first_, so id number i is at more_[i - 1], and a single id needs no
    // allocation.
    if (ids.size() > 1) more_ = std::make_unique<uint32_t[]>(ids.size() - 1);
    uint32_t i = 0;
    for (uint32_t id : ids) {
        if (id == 0) id = NextRelationshipId();
        if (i == 0)
            first_ = id;
        else
            more_[i - 1] = id;
        ++i;
    }
}

uint32_t CRIdOwner::Id(int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= count_) throw ErrBadIDIndex();
    return index == 0 ? first_ : more_[static_cast<size_t>(index) - 1];
}

std::u16string& CRIdOwner::GetIdString(std::u16string& out, int32_t index) const {
    out = FormatRelationshipId(Id(index));
    return out;
}

}  // namespace mw
