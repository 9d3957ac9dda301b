// The table writer: the table hooks of the story writer. Before a paragraph
// it enters the tables that start in it (w:tbl, w:tr, w:tc), after a
// paragraph it closes the cell that the paragraph ends and opens the next
// cell, row or enclosing table, following the block's table tree.
#include <algorithm>
#include <array>
#include <iterator>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/position_marks.h"
#include "export/story_hooks.h"
#include "export/tables/export_table.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

using exp::Cell;
using exp::CTable;
using F = HostCellFormat;
using EC = ElementCode;

// Twips measures are written within the host's range of page measures.
constexpr int64_t kMaxTwips = 31680;
constexpr int32_t kDefaultMarkHeight = 240;
constexpr uint16_t kRevisionInsert = 0x1000, kRevisionDelete = 0x2000;

int64_t ClampTwips(int64_t v) {
    return std::clamp<int64_t>(v, -kMaxTwips, kMaxTwips);
}

void SetTwips(DomNode* node, int64_t twips) {
    SetAttrInt(node, wattr::w, int32_t(ClampTwips(twips)));
    SetAttr(node, wattr::type, u"dxa");
}

// A continuation without text of its own: its w:tc is complete at once.
bool IsVerticalContinuation(const Cell& c) {
    return (c.flags & (exp::kCellMergedAbove | exp::kCellOrphanAbove)) != 0 &&
           !(c.flags & exp::kCellOwnMark);
}

// The index of an edge among the grid's boundaries (the edges are always
// among them).
size_t BoundaryIndex(const std::vector<uint64_t>& grid, uint64_t edge) {
    return size_t(std::lower_bound(grid.begin(), grid.end(), edge) - grid.begin());
}

class TableWriter final : public TableHooks {
  public:
    explicit TableWriter(CExporter& exporter) : ex_(exporter) {}

    void BuildTables() override;
    void EnterTables() override;
    bool EndCell() override;
    void EndTables() override;
    const CTable* TableRoot() override { return model_.Root(); }

  private:
    // The borders and margins that a w:tbl carries (those of the first of
    // the tables it holds), against which its cells are written.
    struct Look {
        std::array<uint32_t, exp::kSideCount> borderWidth{};
        std::array<uint32_t, exp::kSideCount> borderColour{};
        std::array<uint32_t, 4> margin{};
    };
    // The elements open at one nesting level.
    struct Open {
        DomNode* tbl = nullptr;
        DomNode* tr = nullptr;
        DomNode* tc = nullptr;
        Look look;
    };
    // A top-level w:tbl that the block's last table leaves open for the
    // first table of the next block, with the grid it was written with.
    struct Carried {
        DomNode* tbl = nullptr;
        Look look;
        std::vector<uint64_t> grid;
    };

    CTable* NextAt(uint32_t level) const {
        return level < model_.levels.size() ? model_.levels[level] : nullptr;
    }
    Open& Level() { return open_[ex_.tableLevel]; }

    void WriteTableStart(CTable& t);
    // Writes t as the next rows of the w:tbl carried from the previous block.
    void ContinueTable(CTable& t);
    // The block after `block` in the story (null for its last).
    const HostBufferReader* NextBlock(const HostBufferReader& block) const;
    // The last top-level table of `model`, built for `block`, when the first
    // table of `next` goes on in its w:tbl (null otherwise).
    static CTable* TableGoingOn(exp::TableModel& model, const HostBufferReader& block,
                                const HostBufferReader* next);
    // The first of the tables written in one w:tbl with the top-level `t`.
    static CTable* ChainHead(CTable* t);
    // Gives the w:tbl that `head` begins and that goes on into the next
    // blocks the union of the grids of all its rows.
    void ShareGridAhead(CTable& head);
    void WriteTableGrid(const CTable& t, DomNode* grid);
    void WriteRowStart(CTable& t);
    void ReadRowRevision(CTable& t);
    void WriteCellStart(const CTable& t);
    void WriteBorder(DomNode* parent, EC side, uint32_t width, uint32_t colour, bool cell);
    void WriteCellExtension(DomNode* tcPr, const Cell& c);
    void WriteEmptyParagraph(DomNode* parent);
    void LeaveCell();
    // Moves the cell-open flag to the state of the current level.
    void SyncCellFlag();

    CExporter& ex_;
    exp::TableModel model_;
    exp::TableModel ahead_;  // the model of a later block, for ShareGridAhead
    std::vector<uint64_t> grid_, merged_;
    CTable* current_ = nullptr;
    std::vector<Open> open_;  // by nesting level; [0] unused
    Carried carried_;
    CTable* continuing_ = nullptr;  // the table of this block that goes on in carried_
    CTable* goingOn_ = nullptr;     // the table of this block whose w:tbl is carried on
    std::u16string text_;
};

void TableWriter::BuildTables() {
    EndTables();
    ex_.tableLevel = 0;
    ex_.nextTableStart = 0;
    ex_.cellEnd = 0;
    current_ = nullptr;
    if (ex_.currentBlock == nullptr) {
        carried_ = Carried{};
        goingOn_ = continuing_ = nullptr;
        model_.Clear();
        return;
    }
    // A section break inside a table is moved behind it (main story only:
    // the other stories have no sections).
    exp::TableModel::MoveSectionBreak move;
    if (ex_.storyKind == kStoryMain) {
        move = [this](uint32_t record, uint32_t position) {
            ex_.DeleteSectionsInRange(record, position);
        };
    }
    model_.Build(*ex_.currentBlock, move);
    open_.assign(model_.levels.size(), Open{});
    // A table cut by the block boundary goes on in the w:tbl of the previous
    // block.
    const HostBufferReader& block = *ex_.currentBlock;
    continuing_ = nullptr;
    CTable* first = NextAt(1);
    if (carried_.tbl != nullptr && block.number > 1 && first != nullptr && first->first == 1 &&
        exp::AdoptGrid(*first, carried_.grid)) {
        continuing_ = first;
        first->flags |= exp::kTableFollowsTable;
    } else {
        carried_ = Carried{};
    }
    goingOn_ = TableGoingOn(model_, block, NextBlock(block));
    if (goingOn_ != nullptr) {
        goingOn_->flags |= exp::kTableFollowedTable;
        CTable* head = ChainHead(goingOn_);
        if (head != continuing_) ShareGridAhead(*head);
    }
    if (first != nullptr) {
        ex_.nextTableStart = first->first;
        ex_.cellEnd = first->cells.front().last;
    }
}

const HostBufferReader* TableWriter::NextBlock(const HostBufferReader& block) const {
    if (block.lastBlock || ex_.markModel == nullptr) return nullptr;
    const HostBufferList& blocks = ex_.markModel->Blocks();
    if (block.number == 0 || block.number >= blocks.Count() ||
        blocks.At(block.number - 1) != &block) {
        return nullptr;
    }
    return blocks.At(block.number);
}

CTable* TableWriter::TableGoingOn(exp::TableModel& model, const HostBufferReader& block,
                                  const HostBufferReader* next) {
    CTable* root = model.Root();
    if (next == nullptr || root == nullptr || root->lastChild == nullptr) return nullptr;
    CTable* last = root->lastChild;
    if (last->last != block.N()) return nullptr;
    CellCursor cell;
    next->FindCellAt(1, cell);
    if (cell.cell == nullptr) return nullptr;
    // A section that ends with the table ends the table too.
    const uint32_t sections = block.sectionRanges.count;
    if (sections != 0 && next->sectionRanges.count != 0 &&
        block.SectionRange(sections - 1).number != next->SectionRange(0).number) {
        return nullptr;
    }
    return last;
}

CTable* TableWriter::ChainHead(CTable* t) {
    CTable* head = nullptr;
    for (CTable* c = t->parent->firstChild; c != nullptr; c = c->nextSibling) {
        if (head == nullptr || !c->ContinuesPrevious()) head = c;
        if (c == t) break;
    }
    return head;
}

void TableWriter::ShareGridAhead(CTable& head) {
    // Each later block is built once more here, only for the w:tbl's first
    // block: the blocks after it adopt the grid made here.
    grid_ = head.boundaries;
    const HostBufferReader* block = ex_.currentBlock;
    for (const HostBufferReader* next = NextBlock(*block); next != nullptr;
         block = next, next = NextBlock(*next)) {
        ahead_.Build(*next, nullptr);
        CTable* root = ahead_.Root();
        CTable* first = root != nullptr ? root->firstChild : nullptr;
        if (first == nullptr || first->first != 1) break;
        merged_.clear();
        std::set_union(grid_.begin(), grid_.end(), first->boundaries.begin(),
                       first->boundaries.end(), std::back_inserter(merged_));
        grid_.swap(merged_);
        CTable* last = TableGoingOn(ahead_, *next, NextBlock(*next));
        if (last == nullptr || ChainHead(last) != first) break;
    }
    ahead_.Clear();
    // The grid holds the head's own boundaries: the adoption succeeds.
    exp::AdoptGrid(head, grid_);
}

void TableWriter::EnterTables() {
    CTable* t = NextAt(ex_.tableLevel + 1);
    while (t != nullptr && t->first <= ex_.paragraph.end && t->first >= ex_.paragraph.start) {
        ex_.nextTableStart = t->first;
        ex_.cellEnd = t->cells.front().last;
        if (t->first != ex_.blockPosition) {
            // The paragraph's text before the table is written first.
            ex_.paragraph.end = uint16_t(t->first);
            ex_.flags |= kExpParagraphCut;
            const std::u16string& text = ex_.currentBlock->Text();
            if (t->first >= 2 && t->first - 2 < text.size() && text[t->first - 2] == 0x000B) {
                ex_.lineBreakBeforeTable = t->first;
            }
            return;
        }
        ++ex_.tableLevel;
        current_ = t;
        t->row = t->column = 0;
        if (t == continuing_) {
            ContinueTable(*t);
        } else {
            WriteTableStart(*t);
        }
        if (IsVerticalContinuation(t->Current())) {
            // A first cell without text of its own is complete at once.
            WriteEmptyParagraph(ex_.currentParent);
            EndCell();
            return;
        }
        t = NextAt(ex_.tableLevel + 1);
    }
    ex_.nextTableStart = (t != nullptr && t->first <= ex_.cellEnd) ? t->first : 0;
}

void TableWriter::WriteTableStart(CTable& t) {
    DomNode* parent = ex_.currentParent;
    if (parent == nullptr) return;
    DomNode* tbl = AddW(parent, EC::tbl);
    DomNode* tblPr = AddW(tbl, EC::tblPr);
    DomNode* w = AddW(tblPr, EC::tblW);
    SetAttr(w, wattr::w, u"0");
    SetAttr(w, wattr::type, u"auto");
    AddWVal(tblPr, EC::jc, u"left");
    SetTwips(AddW(tblPr, EC::tblInd), t.Grid().empty() ? 0 : int64_t(t.Grid().front()));
    DomNode* borders = AddW(tblPr, EC::tblBorders);
    static constexpr EC kSides[] = {EC::top,   EC::left,    EC::bottom,
                                    EC::right, EC::insideH, EC::insideV};
    for (uint32_t s = 0; s < exp::kSideCount; ++s) {
        WriteBorder(borders, kSides[s], t.borderWidth[s], t.borderColour[s], false);
    }
    SetAttr(AddW(tblPr, EC::tblLayout), wattr::type, u"fixed");
    DomNode* mar = AddW(tblPr, EC::tblCellMar);
    static constexpr EC kMarginSides[] = {EC::top, EC::left, EC::bottom, EC::right};
    for (uint32_t s = 0; s < 4; ++s) SetTwips(AddW(mar, kMarginSides[s]), t.margin[s]);
    WriteTableGrid(t, AddW(tbl, EC::tblGrid));
    Level() = Open{tbl, nullptr, nullptr, Look{t.borderWidth, t.borderColour, t.margin}};
    ex_.currentParent = tbl;
    WriteRowStart(t);
}

void TableWriter::ContinueTable(CTable& t) {
    Level() = Open{carried_.tbl, nullptr, nullptr, carried_.look};
    carried_ = Carried{};
    continuing_ = nullptr;
    ex_.currentParent = Level().tbl;
    WriteRowStart(t);
}

void TableWriter::WriteTableGrid(const CTable& t, DomNode* grid) {
    const std::vector<uint64_t>& b = t.Grid();
    for (size_t i = 1; i < b.size(); ++i) {
        const int64_t width = ClampTwips(int64_t(b[i] - b[i - 1]));
        SetAttrInt(AddW(grid, EC::gridCol), wattr::w, int32_t(width));
    }
}

void TableWriter::WriteBorder(DomNode* parent, EC side, uint32_t width, uint32_t colour,
                              bool cell) {
    DomNode* b = AddW(parent, side);
    if (width == 0) {
        SetAttr(b, wattr::val, cell ? u"nil" : u"none");
        return;
    }
    SetAttr(b, wattr::val, u"single");
    SetAttrUInt(b, wattr::sz, width);
    SetAttr(b, wattr::space, u"0");
    ex_.FormatColor(colour, text_, false);
    SetAttr(b, wattr::color, text_);
}

void TableWriter::ReadRowRevision(CTable& t) {
    t.revisionBits = 0;
    const HostBufferReader& block = *ex_.currentBlock;
    const uint32_t count = block.revisions.count;
    if (count == 0) return;
    const uint32_t rowFirst = t.At(t.row, 0).first;
    const uint32_t rowLast = t.At(t.row, t.columns - 1).last;
    uint32_t low = 0;
    if (t.depth >= 2 && t.parent != nullptr && t.parent->rows != 0) {
        low = std::max<uint32_t>(t.parent->Current().first, 1) - 1;
    }
    // The records are sorted by start: the first that may count is found by
    // bisection, the scan ends at the first that starts inside the row.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (block.Revision(mid).start < low) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (uint32_t i = lo; i < count; ++i) {
        const HostRevisionRecord r = block.Revision(i);
        if (uint64_t(r.start) + 1 > rowFirst) break;
        if (r.end < rowLast) continue;
        if (r.kind & kRevisionInsert) {
            t.revisionBits = (t.revisionBits & ~2u) | 1u;
            t.insertAuthor = ex_.AddBlockAuthor(block, r.authorId);
            t.insertDate = r.date;
        }
        if (r.kind & kRevisionDelete) {
            t.revisionBits |= 2u;
            t.deleteAuthor = ex_.AddBlockAuthor(block, r.authorId);
            t.deleteDate = r.date;
        }
    }
}

void TableWriter::WriteRowStart(CTable& t) {
    Open& level = Level();
    if (level.tbl == nullptr) return;
    ReadRowRevision(t);
    int32_t height = 0;
    uint8_t rowFlags = 0;
    uint16_t lastFormat = 0;
    for (uint32_t c = 0; c < t.columns; ++c) {
        const Cell& x = t.At(t.row, c);
        if (x.format == lastFormat) continue;
        lastFormat = x.format;
        const F& f = t.Format(x);
        height = std::max<int32_t>(height, f.rowHeight);
        rowFlags |= f.rowFlags;
    }
    const uint64_t rowLeft = t.At(t.row, 0).leftEdge;
    const uint64_t rowRight = t.At(t.row, t.columns - 1).RightEdge();
    const std::vector<uint64_t>& grid = t.Grid();
    const size_t before = BoundaryIndex(grid, rowLeft);
    const size_t rightIndex = std::min(BoundaryIndex(grid, rowRight), grid.size());
    const size_t after = rightIndex + 1 < grid.size() ? grid.size() - 1 - rightIndex : 0;

    // A row-level content control that begins here goes around the w:tr.
    DomNode* tr = AddW(ex_.hooks.sdt->OpenTableSdt(level.tbl, true, t.At(t.row, 0).first), EC::tr);
    DomNode* trPr = AddW(tr, EC::trPr);
    if (rowFlags & F::kRowCantSplit) AddW(trPr, EC::cantSplit);
    if (rowFlags & F::kRowHeader) AddW(trPr, EC::tblHeader);
    if (before > 0) {
        SetAttrUInt(AddW(trPr, EC::gridBefore), wattr::val, uint32_t(before));
        SetTwips(AddW(trPr, EC::wBefore), int64_t(rowLeft - grid.front()));
    }
    if (after > 0) {
        SetAttrUInt(AddW(trPr, EC::gridAfter), wattr::val, uint32_t(after));
        SetTwips(AddW(trPr, EC::wAfter), int64_t(grid.back() - rowRight));
    }
    if (height > 0) {
        DomNode* h = AddW(trPr, EC::trHeight);
        SetAttrInt(h, wattr::val, int32_t(ClampTwips(height)));
        SetAttr(h, wattr::hRule, u"atLeast");
    }
    // The row's revision marks close w:trPr, as its content model asks.
    if (t.revisionBits & 1) {
        ex_.WriteRevisionMark(trPr, EC::ins, t.insertAuthor,
                              {uint32_t(t.insertDate), uint32_t(t.insertDate >> 32)});
    }
    if (t.revisionBits & 2) {
        ex_.WriteRevisionMark(trPr, EC::del, t.deleteAuthor,
                              {uint32_t(t.deleteDate), uint32_t(t.deleteDate >> 32)});
    }
    CZelDomTree::DropIfEmpty(trPr);
    t.revisionBits = 0;
    level.tr = tr;
    ex_.currentParent = tr;
    WriteCellStart(t);
}

void TableWriter::WriteCellStart(const CTable& t) {
    Open& level = Level();
    if (level.tr == nullptr) return;
    const Cell& c = t.Current();
    const F& f = t.Format(c);
    // Sides and margins are compared with those the w:tbl carries.
    const Look& head = level.look;
    ex_.flags |= kExpCellOpen;
    DomNode* tc = AddW(ex_.hooks.sdt->OpenTableSdt(level.tr, false, c.first), EC::tc);
    DomNode* tcPr = AddW(tc, EC::tcPr);
    SetTwips(AddW(tcPr, EC::tcW), int64_t(c.width));
    if (c.span != 1) SetAttrUInt(AddW(tcPr, EC::gridSpan), wattr::val, c.span);
    if (c.flags & exp::kCellMergedAbove) {
        AddWVal(tcPr, EC::vMerge, u"continue");
    } else if (c.flags & exp::kCellVMergeStart) {
        AddWVal(tcPr, EC::vMerge, u"restart");
    }

    // Borders: each side that differs from the table's border it meets.
    const bool firstRow = t.row == 0, lastRow = t.row + 1 == t.rows;
    bool lastInRow = true;
    for (uint32_t k = t.column + 1; k < t.columns && lastInRow; ++k) {
        lastInRow = (t.At(t.row, k).flags & exp::kCellMergedLeft) != 0;
    }
    struct Side {
        EC code;
        F::Side cellSide;
        uint32_t table;  // the table border compared with, kNotCompared none
    };
    constexpr uint32_t kNotCompared = exp::kSideCount;
    // Next to another table the outer side is always written.
    const uint32_t top = (t.flags & exp::kTableFollowsTable) ? kNotCompared : exp::kTop;
    const uint32_t bottom = (t.flags & exp::kTableFollowedTable) ? kNotCompared : exp::kBottom;
    const Side sides[] = {
        {EC::top, F::kTop, firstRow ? top : uint32_t(exp::kInsideH)},
        {EC::left, F::kLeft, uint32_t(t.column == 0 ? exp::kLeft : exp::kInsideV)},
        {EC::bottom, F::kBottom, lastRow ? bottom : uint32_t(exp::kInsideH)},
        {EC::right, F::kRight, uint32_t(lastInRow ? exp::kRight : exp::kInsideV)},
    };
    DomNode* borders = nullptr;
    for (const Side& s : sides) {
        const uint32_t width = exp::TwipsToEighthPoints(f.border[s.cellSide]);
        const uint32_t colour = f.colour[s.cellSide];
        if (s.table != kNotCompared && width == head.borderWidth[s.table] &&
            colour == head.borderColour[s.table]) {
            continue;
        }
        if (borders == nullptr) borders = AddW(tcPr, EC::tcBorders);
        WriteBorder(borders, s.code, width, colour, true);
    }

    ex_.WriteShading(tcPr, f.shading);

    const int64_t margins[4] = {std::max<int32_t>(f.margin[F::kTop], 0),
                                std::max<int32_t>(f.margin[F::kLeft] + f.border[F::kLeft], 0),
                                std::max<int32_t>(f.margin[F::kBottom], 0),
                                std::max<int32_t>(f.margin[F::kRight] + f.border[F::kRight], 0)};
    static constexpr EC kMarginSides[] = {EC::top, EC::left, EC::bottom, EC::right};
    DomNode* mar = nullptr;
    for (uint32_t s = 0; s < 4; ++s) {
        if (margins[s] == int64_t(head.margin[s])) continue;
        if (mar == nullptr) mar = AddW(tcPr, EC::tcMar);
        SetTwips(AddW(mar, kMarginSides[s]), margins[s]);
    }

    static constexpr const char16_t* kAlign[] = {u"top", u"center", u"bottom"};
    if (f.verticalAlign < 3) AddWVal(tcPr, EC::vAlign, kAlign[f.verticalAlign]);
    WriteCellExtension(tcPr, c);
    // A cell-level content control that begins here opens inside the w:tc
    // once the content-control export handles table levels.
    level.tc = tc;
    ex_.currentParent = tc;
}

void TableWriter::WriteCellExtension(DomNode* tcPr, const Cell& c) {
    const HostCellExtension& e = c.extension;
    if (c.nameId == 0 && e.formulaId == 0 && e.numberFormatId == 0 && e.valueType == 0) return;
    const char16_t* prefix = NamespacePrefix(NamespaceId::kMv2600);
    const std::u16string uri(NamespaceUri(NamespaceId::kMv2600));
    DomNode* ext = CZelDomTree::AddElement(tcPr, EC::tcPr, prefix, uri.c_str());
    const std::pair<EC, uint16_t> texts[] = {
        {EC::name, c.nameId}, {EC::f, e.formulaId}, {EC::numFmt, e.numberFormatId}};
    for (const auto& [code, id] : texts) {
        if (id == 0 || !ex_.currentBlock->GetString(id, text_)) continue;
        DomNode* node = CZelDomTree::AddElement(ext, code, prefix, uri.c_str());
        SetDomAttributeNS(node->document, node, u"space", u"xml", u"preserve");
        CZelDomTree::SetText(node, text_);
    }
    if (e.valueType != 0) {
        DomNode* node = CZelDomTree::AddElement(ext, EC::t, prefix, uri.c_str());
        SetDomAttributeUInt(node->document, node, u"mv26:val", e.valueType);
    }
}

void TableWriter::WriteEmptyParagraph(DomNode* parent) {
    if (parent == nullptr) return;
    int32_t height = kDefaultMarkHeight;
    if (ex_.run.hasFormat) {
        const int16_t h = hostfmt::LdI16(ex_.run.format.bytes.data() + HostCharFormat::kHeight);
        if (h != 0) height = h;
    }
    DomNode* p = AddW(parent, EC::p);
    DomNode* pPr = AddW(p, EC::pPr);
    ex_.WriteParagraphProperties(pPr, nullptr);
    ex_.WriteParagraphMarkSize(pPr, height);
}

void TableWriter::SyncCellFlag() {
    if (ex_.tableLevel != 0 && Level().tc != nullptr) {
        ex_.flags |= kExpCellOpen;
    } else {
        ex_.flags &= ~kExpCellOpen;
    }
}

void TableWriter::LeaveCell() {
    Open& level = Level();
    if (level.tc != nullptr) {
        ex_.currentParent = level.tc->parent;
        level.tc = nullptr;
    }
    // A cell-level content control of this level ends with the cell.
    if (ex_.hooks.sdt->CloseTableSdt(false) && level.tr != nullptr) ex_.currentParent = level.tr;
    ex_.flags &= ~kExpCellOpen;
}

bool TableWriter::EndCell() {
    if (current_ == nullptr || ex_.tableLevel == 0 || ex_.currentParent == nullptr) return false;
    bool closed = false;
    bool skipped = false;
    // Every pass moves to a later cell or row, or leaves a table: the loop
    // ends within the cells and levels of the tree.
    for (;;) {
        CTable& t = *current_;
        if (!skipped) LeaveCell();
        skipped = false;
        if (t.column + 1 < t.columns) {
            ++t.column;
            const Cell& c = t.Current();
            ex_.cellEnd = c.last;
            if (c.flags & exp::kCellMergedLeft) {
                skipped = true;
                continue;
            }
            WriteCellStart(t);
            if (!IsVerticalContinuation(c)) break;
            WriteEmptyParagraph(ex_.currentParent);
            continue;
        }
        // The row is complete.
        Open& level = Level();
        if (level.tr != nullptr) {
            ex_.currentParent = level.tr->parent;
            level.tr = nullptr;
        }
        // A row-level content control ends with its row.
        const bool rowControl = ex_.hooks.sdt->CloseTableSdt(true);
        if (rowControl && level.tbl != nullptr) ex_.currentParent = level.tbl;
        ex_.markModel->FireBlockMarks(ex_.currentParent);
        // A table goes out row by row wherever its part is written front to
        // back (in the body, a header, a content control or another table's
        // cell): the rows before the one just complete (its w:tr, or the
        // w:sdt around it) are final.
        if (level.tbl != nullptr && ex_.currentParent == level.tbl &&
            IsWrittenInOrder(level.tbl)) {
            CZelDomTree::WriteFinishedChildren(level.tbl, rowControl ? EC::sdt : EC::tr);
        }
        ++t.row;
        if (t.row < t.rows) {
            t.column = 0;
            ex_.cellEnd = t.Current().last;
            WriteRowStart(t);
            if (!IsVerticalContinuation(t.Current())) break;
            WriteEmptyParagraph(ex_.currentParent);
            continue;
        }
        // The table is complete. A table that follows it directly goes on
        // in the same w:tbl.
        if (t.nextSibling != nullptr && t.nextSibling->ContinuesPrevious()) {
            CTable& next = *t.nextSibling;
            model_.FillLevels(ex_.tableLevel, &next);
            current_ = &next;
            next.row = next.column = 0;
            ex_.cellEnd = next.Current().last;
            ex_.currentParent = level.tbl;
            WriteRowStart(next);
            if (!IsVerticalContinuation(next.Current())) break;
            WriteEmptyParagraph(ex_.currentParent);
            continue;
        }
        closed = true;
        if (level.tbl != nullptr) {
            ex_.currentParent = level.tbl->parent;
            // The next block's first table goes on in this w:tbl.
            if (&t == goingOn_) carried_ = Carried{level.tbl, level.look, t.Grid()};
            level.tbl = nullptr;
        }
        ex_.markModel->FireBlockMarks(ex_.currentParent);
        model_.FillLevels(ex_.tableLevel, t.nextSibling);
        --ex_.tableLevel;
        if (ex_.tableLevel == 0) {
            current_ = nullptr;
            ex_.cellEnd = 0;
            ex_.nextTableStart = t.nextSibling != nullptr ? t.nextSibling->first : 0;
            SyncCellFlag();
            break;
        }
        current_ = t.parent;
        ex_.cellEnd = current_->Current().last;
        SyncCellFlag();
        if (ex_.cellEnd > ex_.paragraph.end) break;
        // The enclosing cell ends with the table: it gets its closing paragraph.
        WriteEmptyParagraph(ex_.currentParent);
    }
    if (ex_.cellEnd != 0) {
        const CTable* next = NextAt(ex_.tableLevel + 1);
        if (next != nullptr && next->first <= ex_.cellEnd) ex_.nextTableStart = next->first;
    }
    return closed;
}

void TableWriter::EndTables() {
    // Tables whose cells run past the block's last paragraph are closed at
    // its end, each open cell with a paragraph of its own.
    while (ex_.tableLevel != 0 && ex_.tableLevel < open_.size()) {
        Open& level = Level();
        if (level.tc != nullptr) WriteEmptyParagraph(level.tc);
        if (level.tbl != nullptr) ex_.currentParent = level.tbl->parent;
        level = Open{};
        --ex_.tableLevel;
    }
    ex_.tableLevel = 0;
    ex_.cellEnd = 0;
    ex_.nextTableStart = 0;
    ex_.flags &= ~kExpCellOpen;
    current_ = nullptr;
}

}  // namespace

std::unique_ptr<TableHooks> MakeTableHooks(CExporter& exporter) {
    return std::make_unique<TableWriter>(exporter);
}

}  // namespace mw
