// Conversion of the host's single-byte text (block text and single-byte face
// names) to UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mw {

// The system's ANSI code page that stands for code page 0 and unknown ones.
uint32_t HostAnsiCodePage();

// True when the code page can be converted.
bool IsKnownCodePage(uint32_t codePage);

// Converts n bytes of text in `codePage` (1252 through its fixed table; others
// through the system converter). Empty when the code page is unknown or the
// conversion fails.
std::optional<std::u16string> DecodeSingleByteText(uint32_t codePage, const uint8_t* bytes,
                                                   size_t n);

}  // namespace mw
