// The import steps and structure-pass handlers of the document parts
// (properties, theme, settings, numbering, styles, comments, sections). Until
// their readers are part of the import each step finds nothing to do, the
// handlers skip their element with its subtree, and a document has the one
// default section.
#include "common/error.h"
#include "import/cimport.h"

namespace mw {

namespace {

void RequireIdle(uint32_t phase) {
    if (phase != kPhaseNone) ThrowError(kErrGeneral);
}

}  // namespace

void CImport::ImportNumbering() {
    RequireIdle(phase_);
}

void CImport::OnBodyChildSections() {
    if (!CurrentIsW(ElementCode::sectPr)) ScanBodyChild();
}

void CImport::EndBodySections() {
    if (sections_.empty()) {
        SectionRecord first;
        first.number = 1;
        sections_.push_back(std::move(first));
    }
}

void CImport::ScanBodyChild() {
    if (CurrentIsW(ElementCode::altChunk)) return;
    ScanBlockContent();
}

}  // namespace mw
