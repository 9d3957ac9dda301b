// The numbering step, until its reader is part of the import (it finds
// nothing to do), and the structure-pass scanner of body children.
#include "common/error.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

void RequireIdle(uint32_t phase) {
    if (phase != kPhaseNone) ThrowError(kErrGeneral);
}

}  // namespace

void CImport::ImportNumbering() {
    RequireIdle(phase_);
}

void CImport::ScanBodyChild() {
    if (CurrentIsW(ElementCode::altChunk)) return;
    ScanBlockContent();
}

}  // namespace mw
