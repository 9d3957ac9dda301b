// MV_Import followed by MV_Export of a package built in a test, with the
// exported parts read back as text.
#pragma once

#include <cstdint>
#include <string>

namespace mwtest {

// The part `name` (e.g. "word/document.xml") of the package that the export
// writes for the import of `docx`; empty when either step fails (reported as
// a test failure) or the package lacks the part. `hostFlags`: the host's
// filter flags of the import (MW_HOST_..., e.g. to keep fields), none when 0.
std::string RoundTripPart(const std::string& docx, const std::string& name,
                          uint32_t hostFlags = 0);

}  // namespace mwtest
