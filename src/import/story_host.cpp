// The story state kept by the host document builder: the text store of the
// story being built, its section ranges, its blocks and the host document
// written at the end. Until the builder is part of the import, a story holds
// no text and the host document is empty.
#include "common/error.h"
#include "import/cimport.h"

namespace mw {

void CImport::NewTextStore() {
    ownedStore_.reset();
    store_ = nullptr;
}

bool CImport::StoreHoldsText() const {
    return false;
}

void CImport::CommitTextBlock() {}

void CImport::ReleaseStory() {
    stateFlags_ &= ~kStateFinalParagraphDone;
    ownedStore_.reset();
    store_ = nullptr;
}

uint32_t CImport::CurrentTextLength() const {
    return 0;
}

void CImport::CloseStoreSection(uint32_t) {}

void CImport::OpenStoreSection(uint32_t, uint32_t) {}

void CImport::BeginMainContentPass() {
    sectionIndex_ = 0;
    if (!sections_.empty()) sections_[0].startPosition = 1;
}

void CImport::ResetStoryDefaultsSeam() {}

std::vector<std::shared_ptr<CFIShape>> CImport::ShapesOfBlocks(
    const std::vector<std::shared_ptr<TBlock>>&) const {
    return {};
}

void CImport::SetDocumentPaths() {}

void CImport::WriteHostDocument() {}

void CImport::ReturnDocumentInfo() {}

}  // namespace mw
