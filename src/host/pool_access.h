// The few reads of a CStringTable that the host writers make, in one place.
#pragma once

#include <cstdint>
#include <string>

#include "common/string_table.h"

namespace mw {

inline uint32_t PoolCount(const CStringTable& t) {
    return uint32_t(t.Count());
}
// The string with the 1-based id. REQUIRES: 1 <= id <= PoolCount(t).
inline const std::u16string& PoolString(const CStringTable& t, uint32_t id) {
    return t.At(id);
}
inline uint64_t PoolBytes(const CStringTable& t) {
    return t.ByteTotal();
}
// Interns the string of `id` from `src` into `dst`: 0 for id 0 or beyond src.
inline uint32_t TranslateId(const CStringTable& src, uint32_t id, CStringTable& dst) {
    if (id == 0 || id > PoolCount(src)) return 0;
    return dst.Add(PoolString(src, id));
}

}  // namespace mw
