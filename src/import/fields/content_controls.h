// Helpers of the content-control readers: the stored markup of a content
// control as the host keeps it in its field's attribute record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// The StoredSdtMarkup payload: the field keyword, U+0000, the captured w:sdt
// markup without its content, U+0000, U+0000.
std::u16string MakeStoredSdtMarkup(std::u16string_view keyword, std::u16string_view markup);

// The markup part of a StoredSdtMarkup payload (between its first and second
// U+0000), from its first "<" on; empty when the payload has no such part.
std::u16string_view StoredSdtMarkupText(std::u16string_view payload);

// The index of a w:lock value among "contentLocked", "sdtContentLocked",
// "sdtLocked", "unlocked"; -1 when unknown.
int32_t SdtLockIndex(std::u16string_view value);

}  // namespace mw
