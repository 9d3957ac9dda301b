// The links from the story passes to the readers of block content and of the
// font table. Until those readers are part of the import, block content is
// skipped with its subtree and the font table step finds nothing to do.
#include "common/error.h"
#include "import/cimport.h"

namespace mw {

void CImport::OnStoryBlockContent(bool) {}

void CImport::EndStoryContent() {}

void CImport::ReadFontTableStep() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
}

}  // namespace mw
