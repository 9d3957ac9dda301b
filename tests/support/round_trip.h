// MV_Import followed by MV_Export of a package built in a test, with the
// exported parts read back as text.
#pragma once

#include <cstdint>
#include <string>

namespace mwtest {

// The package that the export writes for the import of `docx`; empty when
// either step fails (reported as a test failure). `hostFlags`: the host's
// filter flags of the import (MW_HOST_..., e.g. to keep fields), none when 0.
std::string RoundTripPackage(const std::string& docx, uint32_t hostFlags = 0);

// The part `name` (e.g. "word/document.xml") of the package that the export
// writes for the import of `docx` (RoundTripPackage); empty when either step
// fails or the package lacks the part.
std::string RoundTripPart(const std::string& docx, const std::string& name,
                          uint32_t hostFlags = 0);

}  // namespace mwtest
