// The story state kept by the host document builder: the text store of the
// story being built, its section ranges, its blocks and the host document
// written at the end.
#include "common/error.h"
#include "host/host_document.h"
#include "host/le_bytes.h"
#include "import/cimport.h"

namespace mw {

// Builds each story in a text store, cuts the finished text into blocks, files them by story kind
// and finally writes the host document from the main story's blocks. ownedStore_ owns the store
// and store_ is a plain alias, so both change together here and in ReleaseStory. NewTextStore has
// to run before CommitTextBlock, which uses store_ without a null test, while the section and
// length methods accept a missing store. Header, footer and text box blocks go to their section or
// shape; WriteHostDocument passes on mainBlocks_.
void CImport::NewTextStore() {
    ownedStore_.reset();
    store_ = nullptr;
    auto store = std::make_unique<TextStore>(static_cast<HostStoryOwner&>(*this));
    store->Init();
    ownedStore_ = std::move(store);
    store_ = ownedStore_.get();
}

bool CImport::StoreHoldsText() const {
    return store_ != nullptr && store_->TextLength() > 0;
}

void CImport::CommitTextBlock() {
    TextStore& store = *store_;
    store.FinishImport();
    if (storyKind_ == kStoryMain) {
        docData_.SetRangesWithStrings(store.ranges, store.Owner().DocumentStrings());
    }
    if (store.runs.empty() || store.charFormats.empty() || store.paragraphs.empty() ||
        store.paraFormats.empty()) {
        // Tested before DropEmptyRuns, so a store that holds only empty runs still passes.
        ThrowError(kErrGeneral);
    }
    store.DropEmptyRuns();
    TBlockList blocks;
    if (storyKind_ == kStoryHeaderFooter) {
        constexpr uint32_t kHeaderFooterLimit = 65535;
        // A header or footer becomes a single block, so its text is cut at the limit first; the
        // other kinds may be split into several blocks.
        store.CutAt(kHeaderFooterLimit);
        store.blocksWritten = 0;
        store.WriteBlock(blocks);
        store.blocksWritten = 0;
    } else {
        store.SplitIntoBlocks(blocks);
    }
    for (std::shared_ptr<TBlock>& block : blocks) {
        switch (storyKind_) {
            case kStoryMain:
                mainBlocks_.push_back(std::move(block));
                break;
            case kStoryHeaderFooter:
                if (sectionIndex_ < sections_.size() &&
                    headerFooterSlot_ < kHeaderFooterSlotCount) {
                    // The index tests keep a block without a valid section and slot out of the
                    // arrays; it is released with the local list.
                    sections_[sectionIndex_].slotBlocks[headerFooterSlot_].push_back(
                        std::move(block));
                }
                break;
            default:
                if (textBoxShape_ != nullptr &&
                    !IsEmptyTextBoxToDrop(*textBoxShape_, store.TextLength())) {
                    textBoxShape_->blocks.push_back(std::move(block));
                }
                break;
        }
    }
}

void CImport::ReleaseStory() {
    stateFlags_ &= ~kStateFinalParagraphDone;
    ownedStore_.reset();
    store_ = nullptr;
}

uint32_t CImport::CurrentTextLength() const {
    return store_ != nullptr ? store_->TextLength() : 0;
}

void CImport::CloseStoreSection(uint32_t end) {
    if (store_ == nullptr) return;
    // The end is noted even when no range is open; otherwise it also replaces the 0 that the last
    // range was opened with.
    store_->currentSectionEnd = end;
    if (!store_->sectionRanges.empty()) store_->sectionRanges.back().end = end;
}

void CImport::OpenStoreSection(uint32_t number, uint32_t start) {
    if (store_ == nullptr) return;
    store_->sectionRanges.push_back(SectionRangeRecord{number, start, 0});
}

void CImport::BeginMainContentPass() {
    sectionIndex_ = 0;
    if (!sections_.empty()) sections_[0].startPosition = 1;
    if (store_ != nullptr && store_->sectionRanges.empty()) {
        // Positions and section numbers start at 1 here. A range that already exists is kept, so a
        // repeated call adds no second one.
        store_->sectionRanges.push_back(SectionRangeRecord{1, 1, 0});
    }
}

void CImport::ResetStoryDefaultsSeam() {}

std::vector<std::shared_ptr<CFIShape>> CImport::ShapesOfBlocks(
    const std::vector<std::shared_ptr<TBlock>>& blocks) const {
    std::vector<std::shared_ptr<CFIShape>> shapes;
    for (const std::shared_ptr<TBlock>& block : blocks) {
        if (block == nullptr) continue;
        for (const std::shared_ptr<StoryShape>& shape : block->shapes) {
            // Shapes of other types fail the cast and are left out; the result keeps block order.
            if (auto s = std::dynamic_pointer_cast<CFIShape>(shape)) shapes.push_back(s);
        }
    }
    return shapes;
}

void CImport::SetDocumentPaths() {}

void CImport::WriteHostDocument() {
    // The block list handed to the writer is never empty: a document without main text gets one
    // block filled as an empty story.
    if (mainBlocks_.empty()) {
        auto empty = std::make_shared<TBlock>();
        empty->FillEmptyStory();
        mainBlocks_.push_back(std::move(empty));
    }
    // The background has to be in the header before the writer reads docData_ below.
    hostfmt::St32(docData_.MutableHeader().data() + CDocData::kHdrBackground, documentBackground_);
    const std::vector<SharedBuffer> objectRecords;
    const std::vector<SharedBuffer> sectionEntries;
    HostDocumentParts parts;
    // The parts hold bare pointers, so the two local vectors must outlive the write call.
    parts.blocks = &mainBlocks_;
    parts.objectRecords = &objectRecords;
    parts.docData = &docData_;
    parts.sections = &sectionEntries;
    HGLOBAL handle = WriteHostDocumentHandle(parts);
    resultMemory_.Attach(handle, nullptr);
}

void CImport::ReturnDocumentInfo() {}

}  // namespace mw
