// Tables are not read yet. The table reader replaces these functions: it
// builds each table through the story's table builder (CImport::BeginTable,
// CTbl::BeginRow, CTbl::BeginCell), keeps the row revisions and the table
// position of range markers, restores a cell paragraph's table-style
// attributes and clears the table-nesting state at a story's paragraph
// defaults (CImport::ResetTableNesting). Until then a table's rows and cells
// are skipped with their subtrees and the readers that ask for the current
// table find none.
#include "import/core/cimport.h"

namespace mw {

void CImport::BeginTable() {}

void CImport::ResetTableNesting() {}

void CImport::BeginRow() {}

void CImport::BeginCell() {}

bool CImport::RestoreTableParagraphState() {
    return false;
}

void CImport::SetRowRevision(const RevisionMark&) {}

void CImport::UpdateTablePosition(std::array<uint32_t, 8>&) {}

uint32_t CImport::CurrentTableValue() const {
    return 0;
}

}  // namespace mw
