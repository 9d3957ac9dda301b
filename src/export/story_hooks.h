// The story writer's hooks: the places where the writers of fields, tables,
// the table of contents, objects and frames, and content controls take over
// while a story is written. Each exporter holds one implementation of each
// interface, made by the factory of its capability's folder (fields/,
// tables/, objects/, sdt/); a writer replaces its folder's implementation
// without touching the story loop or CExporter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mw {

class CExporter;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree
namespace exp {
class CTable;
}
struct ExportObject;
struct PositionMark;

// Fields and form fields of the current block.
class FieldHooks {
  public:
    virtual ~FieldHooks() = default;
    // Gathers the field records of the current block (at each block start).
    virtual void CollectFields() = 0;
    // The start of the field of the run being loaded (openFieldId) into
    // `parent`; `atCharacter2` when the field's first character is U+0002.
    virtual void WriteFieldStart(DomNode* parent, bool atCharacter2) = 0;
    // The end of the open field into `parent`.
    virtual void WriteFieldEnd(DomNode* parent) = 0;
};

// Tables of the current block.
class TableHooks {
  public:
    virtual ~TableHooks() = default;
    // Makes the table tree of the current block and sets the exporter's
    // tableLevel, nextTableStart and cellEnd.
    virtual void BuildTables() = 0;
    // Called when nextTableStart lies between the current position and
    // paragraph.end: enters the tables that start at the current position
    // (currentParent becomes the first w:tc) or cuts the paragraph at the
    // next table's start (kExpParagraphCut set, paragraph.end moved there).
    virtual void EnterTables() = 0;
    // Called after a paragraph that reaches cellEnd: closes the cell and
    // opens the next cell, row or enclosing table; true when a table closed.
    virtual bool EndCell() = 0;
    // Called at the end of a block: closes the tables still open (their
    // cells run past the block's last paragraph).
    virtual void EndTables() = 0;
    // The root of the current block's table tree (null when the block has
    // no tables), for the content-control ranges.
    virtual const exp::CTable* TableRoot() { return nullptr; }
};

// The table-of-contents marks of the position-mark model.
class TocHooks {
  public:
    virtual ~TocHooks() = default;
    virtual void WriteTocSdtStart(DomNode* parent, PositionMark& mark) = 0;
    virtual void WriteTocSdtEnd(DomNode* parent, PositionMark& mark) = 0;
    virtual void WriteTocFieldStart(DomNode* parent, PositionMark& mark) = 0;
    virtual void WritePageRefField(DomNode* parent, PositionMark& mark) = 0;
    virtual void WriteTocFieldEnd(DomNode* parent, PositionMark& mark) = 0;
};

// Objects and the document frame.
class ObjectHooks {
  public:
    virtual ~ObjectHooks() = default;
    // Fills the exporter's object lists from the host document (once, before
    // the first story).
    virtual void CollectAllObjects() = 0;
    // The object list the story reads for `list` (0 main story, 1 headers and
    // footers) and kind: the exporter's, or in a child exporter the parent
    // frame's child list (null when there is none); and the index of its
    // next unwritten object.
    virtual std::vector<ExportObject*>* ObjectList(uint32_t list, bool anchored) = 0;
    virtual uint32_t& ObjectIndex(uint32_t list, bool anchored) = 0;
    // Writes the next object of list `list` (inline or anchored) into
    // `parent` and advances that list's index; false when the list has no
    // further object.
    virtual bool WriteObject(DomNode* parent, uint32_t list, bool anchored) = 0;
    // Writes the document frame into `paragraph`.
    virtual void WriteFrame(DomNode* paragraph) = 0;
    // Skips one inline object of list `list` (its character is suppressed).
    virtual void AdvanceObjectIndex(uint32_t list) = 0;
};

// Content controls.
class SdtHooks {
  public:
    virtual ~SdtHooks() = default;
    // Forgets every open control (at each story start).
    virtual void ClearSdtState() = 0;
    // Prepares the next range (`restart` at a block start); false when the
    // control open from the previous block ends there.
    virtual bool NextSdtRange(bool restart) = 0;
    // Opens a block-level control that starts at the current position
    // (currentParent becomes its w:sdtContent).
    virtual void SdtBeforeParagraph() = 0;
    // True when a run-level control starts at the current position;
    // OpenSdtContent then writes it into `parent` and returns its
    // w:sdtContent.
    virtual bool IsAtSdtRunStart() = 0;
    virtual DomNode* OpenSdtContent(DomNode* parent) = 0;
    // Ends the open control (the caller leaves its w:sdtContent and w:sdt)
    // and prepares the next range.
    virtual void CloseSdt() = 0;
    // The open run-level control ends here (at a field end) or ended before
    // the current position.
    virtual bool IsAtSdtRunEnd() = 0;
    virtual bool IsPastSdtRunEnd() = 0;
    // The open block-level control ends within the current paragraph.
    virtual bool IsSdtBlockEndInParagraph() = 0;
    // The table writer's calls. A cell-level (`row` false) or row-level
    // control that starts with the cell or row whose first position is
    // `position`, at the current table depth, is written into `parent`; the
    // result is the parent of the w:tc or w:tr (`parent` when no control
    // starts there).
    virtual DomNode* OpenTableSdt(DomNode* parent, bool row, uint32_t position) {
        (void)row, (void)position;
        return parent;
    }
    // At the end of a cell (`row` false) or row: ends the open control of
    // that level at the current depth (for a cell also a block-level one,
    // which cannot outlive its cell); true when one ended.
    virtual bool CloseTableSdt(bool row) {
        (void)row;
        return false;
    }
};

// True when `container` and every element above it are written front to
// back, each start tag final before its children come (a story's body or
// header, content controls, tables, rows, cells, comments): its finished
// children may then go out ahead (CZelDomTree::WriteFinishedChildren). Not
// below a paragraph, whose properties are completed after its runs (a text
// box's story).
bool IsWrittenInOrder(const DomNode* container);

// The hooks of one exporter.
struct StoryHooks {
    std::unique_ptr<FieldHooks> fields;
    std::unique_ptr<TableHooks> tables;
    std::unique_ptr<TocHooks> toc;
    std::unique_ptr<ObjectHooks> objects;
    std::unique_ptr<SdtHooks> sdt;
};

// The factories, one in each capability's folder; each hook works on the
// story state of `exporter`, which outlives it.
std::unique_ptr<FieldHooks> MakeFieldHooks(CExporter& exporter);
std::unique_ptr<TableHooks> MakeTableHooks(CExporter& exporter);
std::unique_ptr<TocHooks> MakeTocHooks(CExporter& exporter);
std::unique_ptr<ObjectHooks> MakeObjectHooks(CExporter& exporter);
std::unique_ptr<SdtHooks> MakeSdtHooks(CExporter& exporter);

// All five hooks of `exporter`.
StoryHooks MakeStoryHooks(CExporter& exporter);

}  // namespace mw
