/*
 * Converts single-byte text to UTF-16 after checking its code page; failure gives nullopt, which
 * stays distinct from the empty string returned for empty input.
 */
#include "host/single_byte_text.h"

#include <cstdint>

#include "common/code_page.h"
#include "platform/code_page.h"
#include "platform/system_values.h"

namespace mw {

uint32_t HostAnsiCodePage() {
    return platform::GetACP();
}

bool IsKnownCodePage(uint32_t codePage) {
    if (codePage == kCodePageWindows1252) return true;
    // Code page 0 is refused here; HostAnsiCodePage supplies the page to use instead.
    if (codePage == 0) return false;
    return platform::IsValidCodePage(codePage);
}

std::optional<std::u16string> DecodeSingleByteText(uint32_t codePage, const uint8_t* bytes,
                                                   size_t n) {
    if (!IsKnownCodePage(codePage)) return std::nullopt;
    std::u16string out;
    if (n == 0) return out;
    // A larger length would not survive the cast to int32_t below.
    if (n > size_t(INT32_MAX)) return std::nullopt;
    if (!MultiByteToWString(out, bytes, int32_t(n), codePage)) return std::nullopt;
    return out;
}

}  // namespace mw
