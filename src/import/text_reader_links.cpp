// The links from the paragraph and run readers to the readers that other
// parts of the import provide: tables, styles, lists, sections, comments and
// drawn objects. Until such a reader is part of the import, its link does the
// least the dispatch needs: no style, list or table exists, and every other
// element is skipped with its subtree.
#include "import/cimport.h"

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

// ---- styles and lists

bool CImport::LinkSelectStyleByIndex(uint32_t) {
    return false;
}

uint32_t CImport::LinkFindStyleIndex(const std::u16string&) {
    return 0;
}

uint32_t CImport::LinkDefaultParagraphStyle() const {
    return 0;
}

uint32_t CImport::LinkDefaultCharacterStyle() const {
    return 0;
}

uint16_t CImport::LinkHostStyleId(uint32_t) const {
    return 0;
}

int32_t CImport::LinkBuiltinStyleIndex(uint32_t) const {
    return -1;
}

void CImport::LinkApplyStyleTokens(uint32_t, ParaAttrSet*, CharAttrSet*, uint8_t) {}

void CImport::LinkParagraphNumberingToHost(bool) {}

}  // namespace mw
