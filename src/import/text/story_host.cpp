// The story state kept by the host document builder: the text store of the
// story being built, its section ranges, its blocks and the host document
// written at the end.
#include <algorithm>

#include "common/error.h"
#include "host/host_document.h"
#include "host/host_document_output.h"
#include "host/host_objects_writer.h"
#include "host/host_parameters.h"
#include "host/le_bytes.h"
#include "host/sections.h"
#include "import/core/cimport.h"

namespace mw {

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
    DropUnreferencedHiddenBookmarks();
    store.FinishImport();
    if (storyKind_ == kStoryMain) {
        docData_.SetRangesWithStrings(store.ranges, store.firstNames);
    } else if (textBoxShape_ != nullptr && textBoxShape_->docData != nullptr &&
               (storyKind_ == kStoryMainTextBox || storyKind_ == kStoryHeaderFooterTextBox)) {
        textBoxShape_->docData->SetRangesWithStrings(store.ranges, store.firstNames);
    }
    if ((stateFlags_ & kStateFinalParagraphDone) == 0) {
        // The story ended without its final paragraph: close the last
        // paragraph when text follows its mark, then end the text.
        const uint32_t length = store.TextLength();
        const uint32_t lastEnd = store.paragraphs.empty() ? 0 : store.paragraphs.back().end;
        if (length > 0 && lastEnd < length) {
            AppendChar(u'\n', false);
            CommitParagraph();
        }
        FlushCharFormat(1);
        store.AppendTerminator();
    }
    if (store.runs.empty() || store.charFormats.empty() || store.paragraphs.empty() ||
        store.paraFormats.empty()) {
        ThrowError(kErrGeneral);
    }
    store.DropEmptyRuns();
    // A story without text that holds a field run (a page number, say) is
    // not empty: a text box keeps it.
    const bool fieldRun = std::any_of(store.runs.begin(), store.runs.end(),
                                      [](const TextRun& run) { return run.attrId != 0; });
    // The story's formats are only read from here on: their index goes
    // before the blocks are written.
    store.charFormats.ReleaseIndex();
    TBlockList blocks;
    if (storyKind_ == kStoryHeaderFooter) {
        constexpr uint32_t kHeaderFooterLimit = 65535;
        store.CutAt(kHeaderFooterLimit);
        store.blocksWritten = 0;
        store.WriteBlock(blocks);
        store.blocksWritten = 0;
    } else {
        store.SplitIntoBlocks(blocks);
    }
    // Form-field placeholders in the story: their widths are limited in each
    // written block of the main story and the headers and footers; a text
    // box's shape is marked for its layout to do it.
    const bool formFieldWidths = store.fieldResultFlag != 0;
    constexpr uint32_t kLargestWidth = 2147483647;
    for (std::shared_ptr<TBlock>& block : blocks) {
        if (formFieldWidths && block != nullptr) {
            if (storyKind_ == kStoryMain || storyKind_ == kStoryHeaderFooter) {
                // A private copy of the bytes before they are changed.
                uint8_t* bytes = block->bytes.Resize(block->Size());
                ScanBlockForAnchors(bytes, block->Size(), 1, kLargestWidth);
            } else if (textBoxShape_ != nullptr) {
                textBoxShape_->anchorFlags |= CFIShape::kBlockWithAnchors;
            }
        }
        switch (storyKind_) {
            case kStoryMain:
                mainBlocks_.push_back(std::move(block));
                break;
            case kStoryHeaderFooter:
                if (SectionRecord* section = sections_.Current();
                    section != nullptr && headerFooterSlot_ < kHeaderFooterSlotCount) {
                    section->slotBlocks[headerFooterSlot_].push_back(std::move(block));
                }
                break;
            default:
                if (textBoxShape_ != nullptr &&
                    (fieldRun || !IsEmptyTextBoxToDrop(*textBoxShape_, store.TextLength()))) {
                    AttachBlockToShape(*textBoxShape_, std::move(block));
                }
                break;
        }
    }
}

void CImport::ReleaseStory() {
    stateFlags_ &= ~kStateFinalParagraphDone;
    // Field runs, a pending cell field and content controls belong to the
    // story that made them.
    ClearFieldRunState();
    fields_.pendingCellField = 0;
    ClearContainers();
    ownedStore_.reset();
    store_ = nullptr;
}

uint32_t CImport::CurrentTextLength() const {
    return store_ != nullptr ? store_->TextLength() : 0;
}

void CImport::CloseStoreSection(uint32_t end) {
    if (store_ == nullptr) return;
    store_->currentSectionEnd = end;
    if (!store_->sectionRanges.empty()) store_->sectionRanges.back().end = end;
}

void CImport::OpenStoreSection(uint32_t number, uint32_t start) {
    if (store_ == nullptr) return;
    store_->sectionRanges.push_back(SectionRangeRecord{number, start, 0});
}

void CImport::BeginMainContentPass() {
    sections_.BeginContentPass();
    if (store_ != nullptr && store_->sectionRanges.empty()) {
        store_->sectionRanges.push_back(SectionRangeRecord{1, 1, 0});
    }
}

void CImport::SetDocumentPaths() {
    mw::SetDocumentPaths(hostExchange_.params, hostExchange_.hyperlinkBase, docData_);
}

namespace {

// The import's side of the host document writer: the main story, the
// document data and one host section entry per imported section.
class ImportDocumentOwner : public HostDocumentOwner {
  public:
    ImportDocumentOwner(uint16_t version, TBlockList& blocks, CDocData& docData,
                        std::vector<HostSectionEntry>& entries, HWND window, bool evenAndOdd,
                        HostStoryOwner& objects, uint32_t dpiX, uint32_t dpiY)
        : version_(version),
          blocks_(blocks),
          docData_(docData),
          entries_(entries),
          window_(window),
          evenAndOdd_(evenAndOdd) {
        objectContext_.owner = &objects;
        objectContext_.docData = &docData;
        objectContext_.window = window;
        objectContext_.dpiX = dpiX;
        objectContext_.dpiY = dpiY;
        objectContext_.version = version;
    }
    uint16_t HostVersion() const override { return version_; }
    TBlockList& MainBlocks() override { return blocks_; }
    std::vector<SharedBuffer>& MainObjectRecords() override { return objectRecords_; }
    CDocData& DocData() override { return docData_; }
    HostSectionList Sections() override {
        HostSectionList list;
        for (HostSectionEntry& e : entries_) list.push_back(&e);
        return list;
    }
    bool EvenAndOddHeaders() const override { return evenAndOdd_; }
    HWND HostWindow() const override { return window_; }
    // The objects of the main story, then those of each slot's first block.
    void ResolveMainStoryObjects() override {
        objectContext_.mainRecords = &objectRecords_;
        objectContext_.sections = Sections();
        objectContext_.slotSection = entries_.empty() ? nullptr : &entries_.front();
        objectWriter_.ResolveBlockObjects(blocks_, true);
    }
    void ResolveSlotObjects(HostSectionEntry& s, uint32_t slot) override {
        TBlockList& blocks = s.slots[slot].blocks;
        if (blocks.empty() || blocks.front() == nullptr) return;
        objectContext_.slotSection = &s;
        TBlockList first{blocks.front()};
        objectWriter_.ResolveBlockObjects(first, false);
    }

  private:
    uint16_t version_;
    TBlockList& blocks_;
    CDocData& docData_;
    std::vector<HostSectionEntry>& entries_;
    HWND window_;
    bool evenAndOdd_;
    std::vector<SharedBuffer> objectRecords_;
    ObjectWriterContext objectContext_;
    HostObjectsWriter objectWriter_{objectContext_};
};

// The host section entry of an imported section: its host block (page
// geometry, columns, page borders), its header and footer slots (part names
// and blocks, which move into the entry), own-story bits, link flags and
// source sections.
void FillSectionEntry(SectionRecord& section, HostSectionEntry& entry) {
    HostSectionFields& r = entry.record;
    r = section.host;
    r.parts |= section.ownSlots;
    r.flags |= section.linkFlags;
    r.defaultHeaderSource = section.defaultHeaderSource;
    r.firstHeaderSource = section.firstHeaderSource;
    r.defaultFooterSource = section.defaultFooterSource;
    r.firstFooterSource = section.firstFooterSource;
    entry.columns = section.hostColumns;
    entry.columnWidths = section.hostColumnWidths;
    entry.columnSpacings = section.hostColumnSpacings;
    entry.pageBorder = section.hostPageBorder;
    entry.titlePage = (section.flags & SectionRecord::kTitlePage) != 0;
    entry.evenHeaderSource = section.evenHeaderSource;
    entry.evenFooterSource = section.evenFooterSource;
    for (uint32_t slot = 0; slot < kHeaderFooterSlotCount && slot < kHostSlotCount; ++slot) {
        entry.slots[slot].partName = section.slotParts[slot];
        entry.slots[slot].blocks = std::move(section.slotBlocks[slot]);
        section.slotBlocks[slot].clear();
    }
}

}  // namespace

void CImport::WriteHostDocument() {
    hostfmt::St32(docData_.MutableHeader().data() + CDocData::kHdrBackground, documentBackground_);
    std::vector<SectionRecord>& sections = sections_.Records();
    std::vector<HostSectionEntry> entries(sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        FillSectionEntry(sections[i], entries[i]);
    }
    ImportDocumentOwner owner(static_cast<uint16_t>(hostVersion_), mainBlocks_, docData_, entries,
                              hostWindow_, settings_.EvenAndOddHeaders(), *this, dpiX_, dpiY_);
    HGLOBAL handle = mw::WriteHostDocument(owner, &mainBlockArena_);
    resultMemory_.Attach(handle, nullptr);
}

void CImport::ReturnDocumentInfo() {
    DocumentOutput out;
    out.hostFlags = hostExchange_.params.hostFlags;
    out.docData = &docData_;
    out.info = &hostExchange_.info;
    out.customProperties = &hostExchange_.customProperties;
    out.protection.record = &hostExchange_.protection;
    out.protection.word = hostExchange_.protectionWord;
    out.protection.declaredNone = hostExchange_.protectionDeclaredNone;
    mw::ReturnDocumentInfo(filterParams_, out);
}

}  // namespace mw
