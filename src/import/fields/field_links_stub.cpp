// The links from the readers of range markers, revisions, fields and content
// controls to the readers of sections, tables, document settings and
// drawings. Until those readers are part of the import: no table record
// exists and the content of a drawing is skipped. Link targets resolve against the document's
// hyperlink base.
#include "import/core/cimport.h"

namespace mw {

void CImport::OnDrawingChildSeam() {}

void CImport::EndDrawingSeam() {}

void CImport::SetRowRevisionSeam(const RevisionMark&) {}

void CImport::UpdateTablePositionSeam(std::array<uint32_t, 8>&) {}

uint32_t CImport::TableLevelValueSeam() const {
    return 0;
}

}  // namespace mw
