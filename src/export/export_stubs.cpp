// Seams of the writers that arrive later: fields and form fields, tables,
// the table of contents, comments parts, objects and content controls. Each
// seam has the simplest behaviour its writer allows: a field without its
// export data is written as plain text (its result runs), objects and content
// controls are skipped, and no table structure is written.
#include "export/exporter.h"
#include "export/position_marks.h"

namespace mw {

// ---- fields: the result text is written as plain runs.
void CExporter::CollectFields() {}
void CExporter::WriteFieldStart(DomNode*, bool) {}
void CExporter::WriteFieldEnd(DomNode*) {}

// ---- tables: cells are written as the paragraphs they hold.
void CExporter::BuildTables() {}
bool CExporter::EnterTables(DomNode*&, uint32_t, uint32_t) {
    return false;
}
void CExporter::EndCell(DomNode*&, uint32_t) {}

// ---- objects and frames: skipped.
void CExporter::CollectAllObjects() {}
void CExporter::WriteObject(DomNode*, ExportObject*, bool) {}
void CExporter::WriteFrame(DomNode*) {}
void CExporter::AdvanceObjectIndex() {
    ++objectIndex;
}

// ---- comments parts.
void CExporter::WriteComments() {}

// ---- content controls: none are opened.
void CExporter::ClearSdtState() {}
void CExporter::NextSdtRange(DomNode*&) {}
void CExporter::SdtBeforeParagraph(DomNode*&) {}

// ---- table of contents marks.
void CExporter::WriteTocSdtStart(DomNode*, PositionMark&) {}
void CExporter::WriteTocSdtEnd(DomNode*, PositionMark&) {}
void CExporter::WriteTocFieldStart(DomNode*, PositionMark&) {}
void CExporter::WritePageRefField(DomNode*, PositionMark&) {}
void CExporter::WriteTocFieldEnd(DomNode*, PositionMark&) {}

}  // namespace mw
