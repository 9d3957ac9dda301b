// The links from the paragraph and run readers to the readers that other
// parts of the import provide: fields and field runs, range markers, tracked
// changes, content controls, tables, styles, lists, sections and drawings.
// Until such a reader is part of the import, its link does the least the
// dispatch needs: no field is open, no style, list or table exists, the
// content of hyperlinks, simple fields, insertions and content controls is
// read as ordinary paragraph content, and every other element is skipped
// with its subtree.
#include "import/cimport.h"

namespace mw {

// ---- field runs

void CImport::LinkAppendChar(char16_t c, bool flush) {
    if (store_ == nullptr) return;
    LinkFlushPendingFieldResult();
    store_->AppendText(std::u16string_view(&c, 1));
    if (flush) FlushCharFormat(0);
}

void CImport::LinkFlushPendingFieldResult() {}

bool CImport::LinkFieldAllowsText() {
    return true;
}

bool CImport::LinkFieldRunActive() const {
    return false;
}

void CImport::LinkApplyFieldRun(TextRun&, uint32_t) {}

void CImport::LinkForgetOpenFields() {}

void CImport::LinkResumeBookmarkRun() {}

void CImport::LinkPageNumberField() {}

void CImport::LinkOnFieldChar() {}

void CImport::LinkOnInstrText() {}

void CImport::LinkOnSimpleField() {
    PushHandlerPair(&CImport::DispatchParagraphContent, &CImport::PopHandler);
}

void CImport::LinkOnHyperlink() {
    PushHandlerPair(&CImport::DispatchParagraphContent, &CImport::PopHandler);
}

// ---- tracked changes

void CImport::LinkActivateMarkRevisions() {}

void CImport::LinkRecordMarkRevisions(uint32_t, uint32_t) {}

void CImport::LinkClearMarkRevisions() {}

bool CImport::LinkReadMarkRevision() {
    return false;
}

void CImport::LinkOnRevisionMark() {
    // Inserted content is read where it stands; deleted content is left out.
    if (CurrentIs(ElementCode::ins) || CurrentIs(ElementCode::moveTo)) {
        PushHandlerPair(childHandler_, &CImport::PopHandler);
    }
}

// ---- range markers

void CImport::LinkReadPermStart() {}

void CImport::LinkReadPermEnd() {}

void CImport::LinkOnBookmarkStart() {}

void CImport::LinkOnBookmarkEnd() {}

void CImport::LinkOnCommentRangeStart() {}

void CImport::LinkOnCommentRangeEnd() {}

void CImport::LinkCommentParaId(const std::u16string&) {}

// ---- content controls

void CImport::LinkMatchContainers(uint32_t kind) {
    switch (kind) {
        case 0:
            PushHandlerPair(&CImport::LinkSdtRowChild, &CImport::PopHandler);
            break;
        case 1:
            PushHandlerPair(&CImport::LinkSdtRunChild, &CImport::PopHandler);
            break;
        case 2:
            PushHandlerPair(&CImport::LinkSdtBlockChild, &CImport::PopHandler);
            break;
        default:
            PushHandlerPair(&CImport::LinkSdtTableChild, &CImport::PopHandler);
            break;
    }
}

void CImport::LinkSdtBlockChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchBlockContent, &CImport::PopHandler);
    }
}

void CImport::LinkSdtTableChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchTableContent, &CImport::PopHandler);
    }
}

void CImport::LinkSdtRowChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchRowContent, &CImport::PopHandler);
    }
}

void CImport::LinkSdtRunChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchParagraphContent, &CImport::PopHandler);
    }
}

void CImport::LinkScanContainer(uint32_t kind) {
    switch (kind) {
        case 0:
            PushHandlerPair(&CImport::ScanSdtRowChild, &CImport::PopHandler);
            break;
        case 1:
            PushHandlerPair(&CImport::ScanSdtRunChild, &CImport::PopHandler);
            break;
        case 2:
            PushHandlerPair(&CImport::ScanSdtBlockChild, &CImport::PopHandler);
            break;
        default:
            PushHandlerPair(&CImport::ScanSdtTableChild, &CImport::PopHandler);
            break;
    }
}

// ---- drawings

void CImport::LinkOnDrawing() {}

void CImport::LinkBeginObject() {}

void CImport::LinkBeginPict() {}

// ---- tables

void CImport::LinkBeginTable() {}

void CImport::LinkBeginRow() {}

void CImport::LinkBeginCell() {}

bool CImport::LinkRestoreTableParagraphState() {
    return false;
}

uint32_t CImport::LinkCurrentTableValue() const {
    return 0;
}

// ---- sections, styles and lists

void CImport::LinkOnPPrSectPr() {}

bool CImport::LinkSectionLabelSuppressed() const {
    return false;
}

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
