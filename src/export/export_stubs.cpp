// Seams of the writers that arrive later: fields and form fields, tables,
// the table of contents, comments parts, objects and content controls, and
// (until their writers land, each announcing itself with its
// MW_EXPORT_HAVE_* macro in exporter.h) the formatting parts. Each seam has
// the simplest behaviour its writer allows: a field without its export data
// is written as plain text (its result runs), objects and content controls
// are skipped, no table structure is written, and formatting writes only
// what the package needs to stay valid.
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

#ifndef MW_EXPORT_HAVE_PROPERTY_WRITERS
uint32_t CExporter::WriteParagraphProperties(DomNode* pPr, const ExportStyleEntry*) {
    return pPr != nullptr ? 1 : 0;
}
uint32_t CExporter::WriteRunProperties(DomNode* rPr, const HostCharFormat*, const ExportStyleEntry*,
                                       const ExportStyleEntry*) {
    return rPr != nullptr ? 1 : 0;
}
void CExporter::FormatColor(uint32_t colour, std::u16string& out, bool hash) {
    out.clear();
    if (colour == 0x40000000 || colour == 0x50000000 || colour == 0x80000000 ||
        colour == 0xFF000000) {
        out = u"auto";
        return;
    }
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    if (hash) out.push_back(u'#');
    const uint8_t rgb[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    for (uint8_t v : rgb) {
        out.push_back(kHex[v >> 4]);
        out.push_back(kHex[v & 15]);
    }
}
void CExporter::WriteShading(DomNode*, uint32_t) {}
bool CExporter::GetLanguageTag(uint16_t, std::u16string& out) {
    out.clear();
    return false;
}
#endif

#ifndef MW_EXPORT_HAVE_STYLES_PART
const uint8_t* CExporter::BuildStyleTable(const uint8_t*, const uint8_t* limit, uint32_t) {
    return limit;
}
void CExporter::WriteStylesPart() {}
ExportStyleEntry* CExporter::StyleEntry(uint32_t) const {
    return nullptr;
}
uint32_t CExporter::StyleKind(const ExportStyleEntry*) const {
    return 0;
}
std::u16string_view CExporter::StyleIdText(const ExportStyleEntry*) const {
    return {};
}
ExportStyleEntry* CExporter::DefaultParagraphStyle() const {
    return nullptr;
}
#endif

#ifndef MW_EXPORT_HAVE_FONT_TABLE
uint32_t CExporter::RegisterFontByName(std::u16string_view, uint8_t, uint8_t, bool) {
    return 0;
}
void CExporter::RegisterStoryFonts() {}
void CExporter::WriteFontTablePart() {}
#endif

#ifndef MW_EXPORT_HAVE_NUMBERING
void CExporter::RegisterParagraphList() {}
void CExporter::ResetListState() {}
void CExporter::WriteNumberingPart() {}
#endif

#ifndef MW_EXPORT_HAVE_SETTINGS
void CExporter::WriteSettingsPart() {}
#endif

#ifndef MW_EXPORT_HAVE_DOC_PROPERTIES
void CExporter::WriteCorePropertiesPart() {}
void CExporter::WriteAppPropertiesPart() {}
void CExporter::WriteCustomPropertiesPart() {}
#endif

}  // namespace mw
