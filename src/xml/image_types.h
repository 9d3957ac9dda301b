// The image parts a package may hold: the content type of a picture's file
// extension and the extension the package names it by.
#pragma once

#include <string>

#include "xml/name_tables.h"

namespace mw {

// The image content type of a file extension (without the dot). `canonical`
// is emptied, then set to the extension with A..Z lowered, replaced by the
// canonical extension where the table has one ("jpeg" becomes "jpg").
// kNoContentType for a null, unreadable, empty or unknown extension.
// REQUIRES: extension is null or NUL-terminated.
ContentTypeId ImageTypeFromExtension(const char16_t* extension, std::u16string& canonical);

// The same for a narrow extension, each byte widened.
ContentTypeId ImageTypeFromExtensionA(const char* extension, std::u16string& canonical);

}  // namespace mw
