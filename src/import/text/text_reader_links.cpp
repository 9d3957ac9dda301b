// The links from the paragraph and run readers to the readers that other
// parts of the import provide: tables, lists, sections, comments and drawn
// objects. Until such a reader is part of the import, its link does the
// least the dispatch needs: no list or table exists, and every other element
// is skipped with its subtree.
#include "import/core/cimport.h"

namespace mw {

// ---- drawings

void CImport::LinkBeginObject() {}

void CImport::LinkBeginPict() {}

// ---- tables

void CImport::LinkBeginTable() {}

void CImport::LinkBeginRow() {}

void CImport::LinkBeginCell() {}

bool CImport::LinkRestoreTableParagraphState() {
    return false;
}

// ---- lists

void CImport::LinkParagraphNumberingToHost(bool) {}

}  // namespace mw
