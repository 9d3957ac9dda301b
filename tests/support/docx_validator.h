// Schema validation of written packages with the shared validate-docx tool.
#pragma once

#include <string>

namespace mwtest {

// True when the validator (../shared/tools/validate-docx) and /usr/bin/python3 exist.
bool HaveValidator();

// Validates a package's WordprocessingML parts. Returns "" when they are
// valid or when the validator is not available (see HaveValidator), else the
// validator's report.
std::string ValidateDocx(const std::string& packageBytes);

}  // namespace mwtest
