// Numbering is not read yet. The numbering reader replaces these functions:
// CImport::ImportNumbering reads the numbering part into the document's
// lists, CImport::ParagraphNumberingToHost gives a numbered paragraph its
// host list format, and CImport::ResetListLevelState clears the list-level
// state at a story's paragraph defaults. Until then the step finds nothing
// to do and no paragraph is numbered.
#include "common/error.h"
#include "import/core/cimport.h"

namespace mw {

void CImport::ImportNumbering() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
}

void CImport::ParagraphNumberingToHost(bool) {}

void CImport::ResetListLevelState() {}

}  // namespace mw
