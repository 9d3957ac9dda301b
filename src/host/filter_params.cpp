/*
 * Reads and writes the host's parameter record by byte offset. The numeric loads and stores go
 * through the bounds check in Field, and String follows a pointer stored in the record.
 */
#include "host/filter_params.h"

#include "common/error.h"
#include "common/wide_string.h"
#include "host/le_bytes.h"
#include "platform/memory_query.h"

namespace mw {

uint8_t* FilterParams::Field(uint32_t at, uint32_t width) const {
    // The order matters: once `at` is known to be within size_, the subtraction can't wrap, and no
    // sum of offset and width is formed that could overflow.
    if (!bytes_ || at > size_ || width > size_ - at) ThrowError(kErrGeneral);
    return bytes_ + at;
}

uint16_t FilterParams::U16(uint32_t at) const {
    return hostfmt::Ld16(Field(at, 2));
}
uint32_t FilterParams::U32(uint32_t at) const {
    return hostfmt::Ld32(Field(at, 4));
}
uint64_t FilterParams::U64(uint32_t at) const {
    return hostfmt::Ld64(Field(at, 8));
}
void FilterParams::SetU16(uint32_t at, uint16_t v) {
    hostfmt::St16(Field(at, 2), v);
}
void FilterParams::SetU32(uint32_t at, uint32_t v) {
    hostfmt::St32(Field(at, 4), v);
}
void FilterParams::SetU64(uint32_t at, uint64_t v) {
    hostfmt::St64(Field(at, 8), v);
}

std::u16string FilterParams::String(uint32_t at) const {
    const char16_t* p = StringPointer(at);
    int64_t n = WStrLen(p);
    if (n <= 0) return {};
    return std::u16string(p, size_t(n));
}

std::vector<std::u16string> ReadFieldKeywordList(const char16_t* list) {
    std::vector<std::u16string> out;
    const char16_t* p = list;
    while (p && out.size() < kMaxFieldKeywords) {
        int64_t n = WStrLen(p);
        if (n <= 0) break;
        out.emplace_back(p, size_t(n));
        // Steps over the terminator to the next string; an empty one there has length 0 and ends
        // the list.
        p += n + 1;
    }
    return out;
}

}  // namespace mw
