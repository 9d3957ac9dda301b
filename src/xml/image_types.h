// The image parts a package may hold: the content type of a picture's file
// extension and the extension the package names it by.
#pragma once

#include <string>
#include <string_view>

#include "xml/name_tables.h"

namespace mw {

// The image content type of a file extension (without the dot). `canonical`
// is emptied, then set to the extension with A..Z lowered, replaced by the
// canonical extension where the table has one ("jpeg" becomes "jpg").
// kNoContentType for a null, unreadable, empty or unknown extension.
// REQUIRES: extension is null or NUL-terminated.
ContentTypeId ImageTypeFromExtension(const char16_t* extension, std::u16string& canonical);

// The same for a narrow extension of known length, each byte widened; the
// extension ends at its first NUL if it has one.
ContentTypeId ImageTypeFromExtensionA(std::string_view extension, std::u16string& canonical);

}  // namespace mw
