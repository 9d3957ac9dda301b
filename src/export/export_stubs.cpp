// Seams of the writers that arrive later: fields and form fields, tables,
// the table of contents, objects and content controls. Each
// seam has the simplest behaviour its writer allows: a field without its
// export data is written as plain text (its result runs), objects are taken
// from their lists but not written, no table structure and no content
// control is written.
#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "export/position_marks.h"

namespace mw {

// ---- fields: the result text is written as plain runs.
void CExporter::CollectFields() {}
void CExporter::WriteFieldStart(DomNode*, bool) {}
void CExporter::WriteFieldEnd(DomNode*) {}

// ---- tables: cells are written as the paragraphs they hold.
void CExporter::BuildTables() {
    tableLevel = 0;
    nextTableStart = 0;
    cellEnd = 0;
}
void CExporter::EnterTables() {}
bool CExporter::EndCell() {
    return false;
}

// ---- objects and frames: taken in list order, nothing written.
void CExporter::CollectAllObjects() {}

std::vector<ExportObject*>* CExporter::ObjectList(uint32_t list, bool anchored) {
    if (parent != nullptr) {
        if (parentObject == nullptr || parentObject->kind != kObjectTextFrame) return nullptr;
        FrameState* owner = static_cast<FrameState*>(parentObject);
        return anchored ? &owner->anchoredChildren : &owner->inlineChildren;
    }
    if (list >= objectLists.size()) return nullptr;
    return &objectLists[list][anchored ? 1 : 0];
}

uint32_t& CExporter::ObjectIndex(uint32_t list, bool anchored) {
    return objectIndices[list < objectIndices.size() ? list : 0][anchored ? 1 : 0];
}

bool CExporter::WriteObject(DomNode*, uint32_t list, bool anchored) {
    const std::vector<ExportObject*>* objects = ObjectList(list, anchored);
    uint32_t& next = ObjectIndex(list, anchored);
    if (objects == nullptr || next >= objects->size()) return false;
    ++next;
    return true;
}

void CExporter::WriteFrame(DomNode*) {}

void CExporter::AdvanceObjectIndex(uint32_t list) {
    const std::vector<ExportObject*>* objects = ObjectList(list, false);
    uint32_t& next = ObjectIndex(list, false);
    if (objects != nullptr && next < objects->size()) ++next;
}

// ---- content controls: no range is found, none is opened.
void CExporter::ClearSdtState() {
    flags &= ~kExpSdtFlags;
}
bool CExporter::NextSdtRange(bool) {
    return true;
}
void CExporter::SdtBeforeParagraph() {}
bool CExporter::IsAtSdtRunStart() {
    return false;
}
DomNode* CExporter::OpenSdtContent(DomNode* parentNode) {
    return parentNode;
}
void CExporter::CloseSdt() {}
bool CExporter::IsAtSdtRunEnd() {
    return false;
}
bool CExporter::IsPastSdtRunEnd() {
    return false;
}
bool CExporter::IsSdtBlockEndInParagraph() {
    return false;
}

// ---- table of contents marks.
void CExporter::WriteTocSdtStart(DomNode*, PositionMark&) {}
void CExporter::WriteTocSdtEnd(DomNode*, PositionMark&) {}
void CExporter::WriteTocFieldStart(DomNode*, PositionMark&) {}
void CExporter::WritePageRefField(DomNode*, PositionMark&) {}
void CExporter::WriteTocFieldEnd(DomNode*, PositionMark&) {}

}  // namespace mw
