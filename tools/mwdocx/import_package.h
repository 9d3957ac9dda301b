// The driver's import of a DOCX package held in memory, shared by the
// `import` and `dump` commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mwtool {

// Reads the whole file into `out`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Whether bytes read from `path` are a package to import: a zip or an OLE
// compound file, or a name with a .docx, .docm, .dotx or .dotm extension.
bool LooksLikePackage(const std::string& path, const std::vector<uint8_t>& bytes);

// Imports the package through MV_Import (host version 1800, no parameter
// record) and copies the host document into `document`. Returns MV_Import's
// result code (0 on success).
uint16_t ImportPackage(const std::vector<uint8_t>& package, std::vector<uint8_t>& document);

}  // namespace mwtool
