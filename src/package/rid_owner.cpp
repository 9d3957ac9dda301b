#include "package/rid_owner.h"

#include <atomic>
#include <cstdio>

namespace mw {
namespace {

std::atomic<uint32_t> relationshipCounter{0};

}  // namespace

uint32_t NextRelationshipId() {
    return relationshipCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::u16string FormatRelationshipId(uint32_t id) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%05u", id);
    std::u16string out = u"rId";
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    return out;
}

CRIdOwner::CRIdOwner(std::initializer_list<uint32_t> ids) : ids_(ids) {
    if (ids_.empty()) throw ErrBadIDCount();
    for (uint32_t& id : ids_) {
        if (id == 0) id = NextRelationshipId();
    }
}

uint32_t CRIdOwner::Id(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= ids_.size()) throw ErrBadIDIndex();
    return ids_[static_cast<size_t>(index)];
}

std::u16string& CRIdOwner::GetIdString(std::u16string& out, int32_t index) const {
    out = FormatRelationshipId(Id(index));
    return out;
}

}  // namespace mw
