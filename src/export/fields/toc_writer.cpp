// The writers of the table-of-contents marks: the content control of the
// "Table of Contents" gallery around a TOC, the TOC field inside it and the
// PAGEREF fields around the entries' page numbers.
#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/fields/field_chars.h"
#include "export/position_marks.h"
#include "export/story_hooks.h"

namespace mw {

namespace {

// The paragraph that receives a field character fired outside paragraphs:
// the parent itself when it holds runs, else its last paragraph.
DomNode* RunParent(DomNode* parent) {
    if (parent == nullptr) return nullptr;
    switch (parent->code) {
        case ElementCode::p:
        case ElementCode::ins:
        case ElementCode::del:
        case ElementCode::hyperlink:
        case ElementCode::smartTag:
            return parent;
        default:
            break;
    }
    DomNode* last = nullptr;
    for (DomNode* c = parent->firstChild; c != nullptr; c = c->nextSibling) {
        if (c->code == ElementCode::p) last = c;
    }
    return last;
}

class TocWriter final : public TocHooks {
  public:
    explicit TocWriter(CExporter& exporter) : ex_(exporter) {}

    void WriteTocSdtStart(DomNode* parent, PositionMark& mark) override {
        const ExportToc* toc = static_cast<TocMark&>(mark).toc;
        if (parent == nullptr || toc == nullptr) return;
        DomNode* sdt = AddW(parent, ElementCode::sdt);
        DomNode* properties = AddW(sdt, ElementCode::sdtPr);
        SetAttrUInt(AddW(properties, ElementCode::id), u"w:val", toc->sdtId);
        DomNode* part = AddW(properties, ElementCode::docPartObj);
        AddWVal(part, ElementCode::docPartGallery, u"Table of Contents");
        AddW(part, ElementCode::docPartUnique);
        ex_.currentParent = AddW(sdt, ElementCode::sdtContent);
    }

    void WriteTocSdtEnd(DomNode*, PositionMark&) override {
        DomNode* content = ex_.currentParent;
        if (content == nullptr || content->code != ElementCode::sdtContent ||
            content->parent == nullptr || content->parent->parent == nullptr) {
            return;
        }
        ex_.currentParent = content->parent->parent;
    }

    void WriteTocFieldStart(DomNode* parent, PositionMark& mark) override {
        const ExportToc* toc = static_cast<TocMark&>(mark).toc;
        DomNode* runs = RunParent(parent);
        if (toc == nullptr || runs == nullptr) return;
        instruction_.assign(u"TOC ");
        instruction_.append(toc->instruction);
        WriteStart(runs);
    }

    void WritePageRefField(DomNode* parent, PositionMark& mark) override {
        const uint32_t nameId = static_cast<TocMark&>(mark).nameId;
        const CStringTable& names = ex_.context.bookmarkNames;
        DomNode* runs = RunParent(parent);
        if (runs == nullptr || nameId == 0 || nameId > names.Count()) return;
        instruction_.assign(u"PAGEREF ");
        instruction_.append(names.At(nameId));
        instruction_.append(u" \\h");
        WriteStart(runs);
    }

    void WriteTocFieldEnd(DomNode* parent, PositionMark&) override {
        DomNode* runs = RunParent(parent);
        if (runs == nullptr) return;
        ex_.flags |= kExpComplexFieldOpen;
        WriteFldChar(ex_, runs, FldCharType::kEnd);
    }

  private:
    void WriteStart(DomNode* runs) {
        // The TOC and PAGEREF fields nest around the story's own fields:
        // the open-field state of those is kept as it was.
        const uint32_t open = ex_.flags & kExpComplexFieldOpen;
        WriteFldChar(ex_, runs, FldCharType::kBegin);
        if (!WriteInstrText(ex_, runs, instruction_)) ThrowError(kErrGeneral);
        WriteFldChar(ex_, runs, FldCharType::kSeparate);
        ex_.flags = (ex_.flags & ~kExpComplexFieldOpen) | open;
    }

    CExporter& ex_;
    std::u16string instruction_;
};

}  // namespace

std::unique_ptr<TocHooks> MakeTocHooks(CExporter& exporter) {
    return std::make_unique<TocWriter>(exporter);
}

}  // namespace mw
