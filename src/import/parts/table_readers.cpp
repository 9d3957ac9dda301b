// The element readers of tables: w:tbl, w:tr and w:tc open and close the
// story's table builder (CTbl), and w:tblGrid, w:tblPr, w:tblPrEx, w:trPr,
// w:tcPr and the maker's cell extension fill its property records. A table
// that cannot be built (in comment text, without a structure-pass record,
// with a row of no cells, nested deeper than the host holds) is read as
// plain block content, so that its text stays.
#include <algorithm>

#include "common/measure.h"
#include "common/value_parse.h"
#include "host/text_store.h"
#include "import/core/cimport.h"
#include "import/parts/table_builder.h"
#include "import/props/border_readers.h"

namespace mw {

namespace {

// The jc values of tables, in alphabetical order.
int32_t TableAlignmentOf(const std::u16string& v) {
    // The index of the name is the result: center 0, end 1, left 2, right 3, start 4.
    // TableAlignmentOfJc in table_style.cpp returns the same numbers, so the order must not change
    // on one side alone, and the loop bound of 5 must follow the array's length.
    static const char16_t* const kNames[] = {u"center", u"end", u"left", u"right", u"start"};
    for (int32_t i = 0; i < 5; ++i)
        if (v == kNames[i]) return i;
    // Callers test for a negative result and then leave the alignment as it was, so an unknown jc
    // does not undo one taken from the style.
    return -1;
}

// A table or cell width as the builder keeps it: nil, an unknown type and
// non-positive dxa or pct widths are automatic.
WidthValue CheckedWidth(WidthValue w) {
    // The comparison with kWidthPct relies on the order of the width type constants. A dxa width
    // of 0 becomes {kWidthAuto, 0}, while a dxa width of 1 passes unchanged.
    if (w.type > kWidthPct || w.type == kWidthNil ||
        ((w.type == kWidthDxa || w.type == kWidthPct) && w.w < 1))
        return {kWidthAuto, 0};
    return w;
}

}  // namespace

// The table whose records may be written now. It is null while a flat table is open, even inside a
// built one, so the properties, rows and cells of the flat table cannot end up in the enclosing
// table's records.
CTbl* CImport::CurrentTable() const {
    if (store_ == nullptr || store_->tables.level == 0 || flatTables_ != 0) return nullptr;
    return static_cast<CTbl*>(store_->tables.builder);
}

// Unlike CurrentTable this ignores flatTables_: while a flat table is read inside a cell, the
// enclosing built table is still returned. Use it for reading values, not for filling records.
CTbl* CImport::OpenTable() const {
    if (store_ == nullptr || store_->tables.level == 0) return nullptr;
    return static_cast<CTbl*>(store_->tables.builder);
}

// ---------------------------------------------------------------------------
// w:tbl

void CImport::BeginTable() {
    // The test on flatTables_ makes a table inside a flat table flat as well. Testing the level
    // before it is raised lets the depth reach kMaxDepth but not pass it.
    bool build = store_ != nullptr && (stateFlags_ & kStateCommentText) == 0 && flatTables_ == 0 &&
                 store_->tables.level < CTbl::kMaxDepth;
    TableStructure structure;
    if (build) {
        // Records are in document order of their w:tbl starts.
        const uint32_t element = elementStarts_;
        // The binary search needs tableLevels_ sorted by element. An inexact hit means that there
        // is no record for this start, and the table is then read flat.
        auto it = std::lower_bound(
            tableLevels_.begin(), tableLevels_.end(), element,
            [](const TableLevelRecord& r, uint32_t e) { return r.element < e; });
        if (it == tableLevels_.end() || it->element != element) {
            build = false;
        } else {
            // A record with no rows, or with a run whose third value is 0, refuses the whole table
            // here, before anything has been opened in the builder.
            build = it->rows != 0;
            for (const auto& run : it->rowRuns)
                if (run[2] == 0) build = false;
            structure = std::move(*it);
            // The level has not been raised yet, so an outermost table gets depth 1 and a table in
            // one of its cells gets depth 2.
            structure.depth = store_->tables.level + 1;
            // The structure has been moved out, so the record is marked as used: with rows at 0 a
            // second lookup of it would fail the test above and read flat.
            it->rows = 0;
        }
    }
    if (!build) {
        // Counted rather than flagged, because flat tables nest: CurrentTable must stay null until
        // the outermost of them has ended. The child handler is the same as for a built table and
        // finds a null table.
        ++flatTables_;
        PushHandlerPair(&CImport::OnTableChild, &CImport::EndFlatTable);
        return;
    }
    BlockTableState& state = store_->tables;
    store_->tableEndPosition = 0;
    // Percentages of the table are of the current text width, which a
    // table before the story's first paragraph must not find unset.
    if (state.level == 0) UpdateTextAreaWidth();
    // The table's first position is one past the text so far: with 100 characters stored, it is
    // 101.
    const uint32_t first = store_->TextLength() + 1;
    // The outermost table is owned by state.root, and state.builder is a plain pointer to the
    // innermost open one. The structure is moved into the table on both paths and must not be read
    // after this.
    if (state.level == 0) {
        state.root = std::make_unique<CTbl>(*this, *store_, nullptr, std::move(structure), first);
        state.builder = state.root.get();
    } else {
        state.builder = static_cast<CTbl*>(state.builder)->AddNested(std::move(structure), first);
    }
    // Raised once the builder is in place, because CurrentTable and OpenTable take a level above 0
    // as the sign that state.builder can be used.
    ++state.level;
    // Content of the table starts from the style's paragraph and character attributes, not from
    // what the paragraph before the table left behind.
    paraAttrs_.Assign(styleParaAttrs_);
    charAttrs_.Assign(styleCharAttrs_);
    PushHandlerPair(&CImport::OnTableChild, &CImport::EndTable);
}

// Paired with the count in BeginTable. The test keeps the counter from passing below zero if
// ResetTableNesting has cleared it in between.
void CImport::EndFlatTable() {
    if (flatTables_ > 0) --flatTables_;
}

// Closes the innermost table at the current text length, then either returns to its parent or, for
// the outermost, hands the result to the story's table state and destroys the builder.
void CImport::EndTable() {
    CTbl* t = CurrentTable();
    if (t == nullptr) return;
    BlockTableState& state = store_->tables;
    const uint32_t position = store_->TextLength();
    // Records where the last table ended. BeginTable and BeginCell set it back to 0, so a value
    // other than 0 means that neither has opened a built table or cell since.
    store_->tableEndPosition = position;
    t->Close(position);
    --state.level;
    // A nested table gives the builder back to its parent and stops here. The root stays alive
    // until the outermost table ends.
    if (state.level > 0 && t->Parent() != nullptr) {
        state.builder = t->Parent();
        return;
    }
    // The plain pointer is cleared before the root goes, so that nothing can reach a destroyed
    // table through it. HandOver has to run before the reset, while the table still exists.
    state.level = 0;
    state.builder = nullptr;
    CTbl* root = static_cast<CTbl*>(state.root.get());
    if (root != nullptr) root->HandOver(state);
    state.root.reset();
}

// Handles the children of built and flat tables alike. For a flat table, tblGrid and tblPr are
// consumed here without a reader for their children, while the rest is dispatched as usual, which
// keeps the text.
void CImport::OnTableChild() {
    CTbl* t = CurrentTable();
    if (CurrentIsW(ElementCode::tblGrid)) {
        if (t != nullptr) PushHandlerPair(&CImport::OnGridCol, &CImport::PopHandler);
        return;
    }
    if (CurrentIsW(ElementCode::tblPr)) {
        if (t != nullptr) PushHandlerPair(&CImport::OnTblPrChild, &CImport::PopHandler);
        return;
    }
    DispatchTableContent();
}

void CImport::OnGridCol() {
    CTbl* t = CurrentTable();
    if (t == nullptr || !CurrentIsW(ElementCode::gridCol)) return;
    while (NextAttribute()) {
        // The width must be in the namespace of the gridCol element itself. Columns are appended
        // in document order, and an element without a readable width appends none.
        if (!AttributeIsW(AttributeCode::w) || cursor_.ns != CurrentNs()) continue;
        uint32_t twips = 0;
        if (ParseTwipsMeasure(cursor_.value, &twips)) t->AddGridColumn(twips);
    }
}

// Direct properties go straight into the table record, the same one that ApplyTableStyle fills.
// What is read after tblStyle therefore overrides the style, and a tblStyle read later would
// overwrite the properties it gives.
void CImport::OnTblPrChild() {
    CTbl* t = CurrentTable();
    if (t == nullptr || !IsWordmlNamespace(CurrentNs())) return;
    TablePropRecord& p = t->table;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::jc:
            if (FindAttribute(AttributeCode::val) && IsWordmlNamespace(cursor_.ns)) {
                const int32_t a = TableAlignmentOf(cursor_.value);
                if (a >= 0) p.alignment = uint32_t(a);
            }
            return;
        case ElementCode::shd:
            ReadShdAttributes(p.shading);
            return;
        case ElementCode::tblBorders:
            // Each side starts as not given, so that EndTableBorders can tell the sides named in
            // this element from the others. The scratch set is shared by the table, row and cell
            // readers.
            scratchBorders_.Reset(kBorderNotGiven);
            PushHandlerPair(&CImport::ReadBorderElement, &CImport::EndTableBorders);
            return;
        case ElementCode::tblCellMar:
            // Starts from the margins in force, since EndTableCellMargins writes back all four: a
            // side the element leaves out keeps the value from the style.
            cellMargins_ = p.margins;
            PushHandlerPair(&CImport::ReadCellMarginElement, &CImport::EndTableCellMargins);
            return;
        case ElementCode::tblInd: {
            const WidthValue w = ReadWidthAttributes();
            // An indent counts only in twips; a percentage or automatic one becomes 0. Negative
            // indents are kept, down to -kMaxWidth.
            p.indent = w.type == kWidthDxa ? std::clamp(w.w, -CTbl::kMaxWidth, CTbl::kMaxWidth) : 0;
            return;
        }
        case ElementCode::tblLayout:
            // The attribute is looked up first, so that cursor_.value is not compared when there
            // is no type. A missing or different type turns a fixed layout from the style off.
            p.fixedLayout = FindAttribute(AttributeCode::type) && cursor_.value == u"fixed";
            return;
        case ElementCode::tblLook:
            p.look = ReadTblLook();
            return;
        case ElementCode::tblStyle:
            // Without usable styles the index is 0, which ApplyTableStyle takes as no style and
            // which also drops one applied before.
            if (FindAttribute(AttributeCode::val) && IsWordmlNamespace(cursor_.ns))
                t->ApplyTableStyle(styles_.unavailable ? 0 : styles_.FindIndex(cursor_.value));
            return;
        case ElementCode::tblStyleColBandSize:
        case ElementCode::tblStyleRowBandSize: {
            if (!ReadValInt(0)) return;
            // Band sizes are held to 0 through 3: a value of 5 becomes 3 and -1 becomes 0. The
            // clamp comes before the cast, as a negative number would otherwise turn into a huge
            // unsigned one.
            const uint32_t size = uint32_t(std::clamp(cursor_.intValue, 0, 3));
            if (CurrentIs(ElementCode::tblStyleColBandSize)) p.colBandSize = size;
            else p.rowBandSize = size;
            return;
        }
        case ElementCode::tblW:
            p.width = CheckedWidth(ReadWidthAttributes());
            // Derived from the checked width, so this must follow the line above. A percentage is
            // resolved against the table's base width.
            p.widthTwips = std::clamp(WidthToTwips(p.width, t->BaseWidth()), 0, CTbl::kMaxWidth);
            return;
        case ElementCode::bidiVisual:
            p.bidiVisual = ReadOnOff();
            return;
        default:
            return;
    }
}

void CImport::EndTableBorders() {
    // Replaces the whole set, sides not given included. The style's borders are not lost by this,
    // because they are kept apart in styleBorders.
    if (CTbl* t = CurrentTable()) t->table.borders = scratchBorders_;
}

void CImport::EndTableCellMargins() {
    if (CTbl* t = CurrentTable()) t->table.margins = cellMargins_;
}

// ---------------------------------------------------------------------------
// w:tr

void CImport::BeginRow() {
    CTbl* t = CurrentTable();
    // A row of a flat table, or one met with no table, gets a plain pop as its end handler, so
    // EndRow does not run for a row that was not begun.
    if (t == nullptr) {
        PushHandlerPair(&CImport::OnRowChild, &CImport::PopHandler);
        return;
    }
    t->BeginRow(store_->TextLength());
    PushHandlerPair(&CImport::OnRowChild, &CImport::EndRow);
}

void CImport::EndRow() {
    if (CTbl* t = CurrentTable()) {
        // Paragraph state still pending, as in a row whose content has not loaded it, is loaded
        // before the builder ends the row.
        t->LoadPendingParagraphState();
        t->EndRow(store_->TextLength());
    }
}

void CImport::OnRowChild() {
    CTbl* t = CurrentTable();
    if (CurrentIsW(ElementCode::tblPrEx)) {
        if (t != nullptr) PushHandlerPair(&CImport::OnTblPrExChild, &CImport::PopHandler);
        return;
    }
    if (CurrentIsW(ElementCode::trPr)) {
        if (t != nullptr) PushHandlerPair(&CImport::OnTrPrChild, &CImport::PopHandler);
        return;
    }
    // A cell loads its own paragraph state; any other content sees the
    // table's, as the row's start left it.
    if (t != nullptr && !CurrentIsW(ElementCode::tc)) t->LoadPendingParagraphState();
    DispatchRowContent();
}

// Exceptions for one row: the values go into the row record and leave the table's own record
// untouched for the other rows.
void CImport::OnTblPrExChild() {
    CTbl* t = CurrentTable();
    if (t == nullptr || !IsWordmlNamespace(CurrentNs())) return;
    RowPropRecord& p = t->row;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::shd:
            ReadShdAttributes(p.shading);
            return;
        case ElementCode::tblBorders:
            scratchBorders_.Reset(kBorderNotGiven);
            PushHandlerPair(&CImport::ReadBorderElement, &CImport::EndRowBorders);
            return;
        case ElementCode::tblCellMar:
            // The base is the table's margins and not the row's: sides missing from this element
            // take the table's values when EndRowCellMargins writes all four back.
            cellMargins_ = t->table.margins;
            PushHandlerPair(&CImport::ReadCellMarginElement, &CImport::EndRowCellMargins);
            return;
        case ElementCode::tblInd: {
            const WidthValue w = ReadWidthAttributes();
            p.indent = w.type == kWidthDxa ? std::clamp(w.w, -CTbl::kMaxWidth, CTbl::kMaxWidth) : 0;
            return;
        }
        case ElementCode::tblLayout:
            p.fixedLayout = FindAttribute(AttributeCode::type) && cursor_.value == u"fixed";
            return;
        case ElementCode::tblLook:
            t->SetRowLook(ReadTblLook());
            return;
        case ElementCode::tblW:
            p.width = CheckedWidth(ReadWidthAttributes());
            return;
        case ElementCode::jc:
            if (FindAttribute(AttributeCode::val) && IsWordmlNamespace(cursor_.ns)) {
                const int32_t a = TableAlignmentOf(cursor_.value);
                if (a >= 0) p.alignment = a;
            }
            return;
        default:
            return;
    }
}

void CImport::EndRowBorders() {
    // Merged into the row's set, where EndTableBorders replaces the table's.
    if (CTbl* t = CurrentTable()) MergeBorderSet(t->row.borders, scratchBorders_);
}

void CImport::EndRowCellMargins() {
    if (CTbl* t = CurrentTable()) t->row.margins = cellMargins_;
}

void CImport::OnTrPrChild() {
    CTbl* t = CurrentTable();
    if (t == nullptr || !IsWordmlNamespace(CurrentNs())) return;
    RowPropRecord& p = t->row;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::cantSplit:
            p.cantSplit = ReadOnOff();
            return;
        case ElementCode::tblHeader:
            p.tblHeader = ReadOnOff();
            return;
        case ElementCode::trHeight: {
            // These values hold when an attribute is missing: no hRule means atLeast, and no val
            // means a height of 0.
            int32_t rule = 0;  // atLeast 0, auto 1, exact 2
            uint32_t value = 0;
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                if (cursor_.code == static_cast<int32_t>(AttributeCode::hRule)) {
                    // A rule that is neither atLeast nor exact is read as auto, unknown words
                    // included.
                    rule = cursor_.value == u"atLeast" ? 0 : cursor_.value == u"exact" ? 2 : 1;
                } else if (cursor_.code == static_cast<int32_t>(AttributeCode::val)) {
                    if (!ParseTwipsMeasure(cursor_.value, &value)) value = 0;
                }
            }
            // Limited while still unsigned, so that a very large value cannot turn negative in the
            // cast and be taken for an exact height.
            const int32_t v = int32_t(std::min<uint32_t>(value, 31680));
            // The sign carries the rule: 400 twips give 400 for atLeast, -400 for exact and 0 for
            // auto. ReadRowTokens in table_style.cpp uses the same encoding.
            p.height = rule == 0 ? v : rule == 2 ? -v : 0;
            return;
        }
        case ElementCode::wBefore:
            p.before = ReadWidthAttributes();
            return;
        case ElementCode::wAfter:
            p.after = ReadWidthAttributes();
            return;
        case ElementCode::jc:
            if (FindAttribute(AttributeCode::val) && IsWordmlNamespace(cursor_.ns)) {
                const int32_t a = TableAlignmentOf(cursor_.value);
                if (a >= 0) p.alignment = a;
            }
            return;
        case ElementCode::gridBefore:
        case ElementCode::gridAfter: {
            if (!ReadValInt(0)) return;
            // Negative counts become 0 and large ones stop at kMaxSpan, so later users of the grid
            // offsets need not expect values outside that range.
            const int32_t v = std::clamp<int32_t>(cursor_.intValue, 0, int32_t(CTbl::kMaxSpan));
            if (CurrentIs(ElementCode::gridBefore)) p.gridBefore = v;
            else p.gridAfter = v;
            return;
        }
        case ElementCode::ins:
        case ElementCode::del:
            // The element code is passed on so that one reader can tell an inserted row from a
            // deleted one.
            ReadRowRevision(uint32_t(CurrentCode()));
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// w:tc

void CImport::BeginCell() {
    CTbl* t = CurrentTable();
    // A cell outside a row has no row record to belong to. It is read with a plain end handler, so
    // its blocks are still dispatched but EndCell does not run.
    if (t == nullptr || !t->InRow()) {
        PushHandlerPair(&CImport::OnCellChild, &CImport::PopHandler);
        return;
    }
    // Forgets a table end recorded before this cell, such as that of a table nested in the
    // previous cell.
    store_->tableEndPosition = 0;
    t->BeginCell(store_->TextLength());
    PushHandlerPair(&CImport::OnCellChild, &CImport::EndCell);
}

// The order matters: pending paragraph state is loaded first, then the store ends the cell, and
// the position it returns is where the cell's field run is ended.
void CImport::EndCell() {
    CTbl* t = CurrentTable();
    if (t == nullptr) return;
    t->LoadPendingParagraphState();
    const uint32_t position = store_->EndTableCell();
    EndCellFieldRun(position);
}

void CImport::OnCellChild() {
    CTbl* t = CurrentTable();
    if (CurrentIsW(ElementCode::tcPr)) {
        if (t != nullptr) PushHandlerPair(&CImport::OnTcPrChild, &CImport::PopHandler);
        return;
    }
    // An altChunk in a cell is dropped here, before it can load pending state or be dispatched as
    // a block.
    if (CurrentIsW(ElementCode::altChunk)) return;
    // A paragraph sets its own paragraph state; any other content sees the
    // cell's, as the cell's start left it.
    if (t != nullptr && !CurrentIsW(ElementCode::p)) t->LoadPendingParagraphState();
    DispatchBlockContent();
}

void CImport::OnTcPrChild() {
    CTbl* t = CurrentTable();
    if (t == nullptr) return;
    // The extension is a tcPr inside the w:tcPr, in a namespace of its own, so it has to be
    // recognised before the test for the WordprocessingML namespaces.
    if (CurrentIs(ElementCode::tcPr) && CurrentNs() == static_cast<int32_t>(NamespaceId::kMv2600)) {
        PushHandlerPair(&CImport::OnCellExtensionChild, &CImport::PopHandler);
        return;
    }
    if (!IsWordmlNamespace(CurrentNs())) return;
    CellPropRecord& p = t->Cell();
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::gridSpan:
            if (ReadValInt(1))
                p.gridSpan = uint32_t(std::clamp<int32_t>(cursor_.intValue, 1, int32_t(CTbl::kMaxSpan)));
            return;
        case ElementCode::vAlign:
            if (FindAttribute(AttributeCode::val)) {
                const std::u16string_view v = cursor_.value;
                // The numbers follow the alphabetical order of the words, from both at 0 to top at
                // 3. An unknown word gives -1.
                p.vAlign = v == u"both" ? 0 : v == u"bottom" ? 1 : v == u"center" ? 2 : v == u"top" ? 3 : -1;
            }
            return;
        case ElementCode::vMerge:
        case ElementCode::hMerge: {
            const bool vertical = CurrentIs(ElementCode::vMerge);
            // A merge element without a val means continue, so that is the default. A val that is
            // neither restart nor continue leaves the cell's merge bits as they were.
            uint32_t flag = vertical ? kVMergeContinue : kHMergeContinue;
            if (FindAttribute(AttributeCode::val)) {
                if (cursor_.value == u"restart") flag = vertical ? kVMergeRestart : kHMergeRestart;
                else if (cursor_.value != u"continue") return;
            }
            // Bits 0 and 1 hold the horizontal state, bits 2 and 3 the vertical one. The mask ~12u
            // clears the vertical pair and ~3u the horizontal, so either element can be read first
            // without erasing the other's result.
            p.merge = (p.merge & (vertical ? ~12u : ~3u)) | flag;
            return;
        }
        case ElementCode::shd:
            ReadShdAttributes(p.shading);
            return;
        case ElementCode::tcBorders:
            scratchBorders_.Reset(kBorderNotGiven);
            PushHandlerPair(&CImport::ReadBorderElement, &CImport::EndCellBorders);
            return;
        case ElementCode::tcMar:
            // Built in layers, since EndCellMargins overwrites all four sides: the row's margins,
            // then those the cell already has, then the sides in this element. With a row margin
            // of 100 and nothing given for the cell, that side stays 100.
            cellMargins_ = t->row.margins;
            for (size_t k = 0; k < 4; ++k)
                if (p.margins[k] != kMarginNotGiven) cellMargins_[k] = p.margins[k];
            PushHandlerPair(&CImport::ReadCellMarginElement, &CImport::EndCellMargins);
            return;
        case ElementCode::tcW:
            p.width = CheckedWidth(ReadWidthAttributes());
            return;
        default:
            return;
    }
}

void CImport::EndCellBorders() {
    if (CTbl* t = CurrentTable()) MergeBorderSet(t->Cell().borders, scratchBorders_);
}

void CImport::EndCellMargins() {
    if (CTbl* t = CurrentTable()) t->Cell().margins = cellMargins_;
}

void CImport::OnCellExtensionChild() {
    CTbl* t = CurrentTable();
    // The values below are written through currentCell, so a table alone is not enough: a cell
    // must be open too.
    if (t == nullptr || t->currentCell == nullptr ||
        CurrentNs() != static_cast<int32_t>(NamespaceId::kMv2600))
        return;
    if (CurrentIs(ElementCode::f) || CurrentIs(ElementCode::name) || CurrentIs(ElementCode::numFmt)) {
        // The three elements share one end handler, which uses this saved code to pick the field
        // that receives the text.
        cellExtensionElement_ = CurrentCode();
        BeginTextCollection(&CImport::EndCellExtensionText);
        return;
    }
    if (CurrentIs(ElementCode::t) && FindAttribute(AttributeCode::val)) {
        uint32_t v = 0;
        // The flag is stored in one byte. Larger values are ignored, because 256 would otherwise
        // wrap round to 0.
        if (ParseUInt32(cursor_.value, &v) && v <= 255) t->currentCell->formulaFlag = uint8_t(v);
    }
}

void CImport::EndCellExtensionText() {
    ClearTextHandler();
    // A moved-from string has no guaranteed content, so it is cleared explicitly to keep this text
    // out of the next collection.
    std::u16string text = std::move(collectedText_);
    collectedText_.clear();
    CTbl* t = CurrentTable();
    if (t == nullptr || t->currentCell == nullptr || text.empty()) return;
    // The cell stores just the id of its text. Empty text returns before this and leaves the field
    // as it was.
    const uint32_t id = CellNames().Add(text);
    switch (static_cast<ElementCode>(cellExtensionElement_)) {
        case ElementCode::f:
            t->currentCell->formulaIndex = id;
            break;
        case ElementCode::name:
            t->currentCell->nameIndex = id;
            break;
        // This is numFmt, the remaining one of the three codes that OnCellExtensionChild lets
        // through.
        default:
            t->currentCell->formatIndex = id;
            break;
    }
}

// ---------------------------------------------------------------------------
// Seams of the other readers

bool CImport::RestoreTableParagraphState() {
    // False also while a flat table is open, in which case the caller has to set the paragraph
    // state itself.
    CTbl* t = CurrentTable();
    return t != nullptr && t->RestoreParagraphState();
}

void CImport::SetRowRevision(const RevisionMark& record) {
    if (CTbl* t = CurrentTable()) t->SetRowRevision(record.kind, record.author, record.date);
}

void CImport::UpdateTablePosition(std::array<uint32_t, 8>& position) {
    if (CTbl* t = CurrentTable()) t->GetCellPosition(position, store_->TextLength());
}

uint32_t CImport::CurrentTableValue() const {
    // Uses OpenTable, so a flat table nested in a cell still reports the last paragraph of the
    // enclosing built cell. The result is 0 outside tables.
    const CTbl* t = OpenTable();
    return t != nullptr ? t->CurrentCellLastParagraph() : 0;
}

void CImport::ResetTableNesting() {
    tableDepth_ = 0;
    currentTableLevel_ = -1;
    // A count left over here would keep CurrentTable null and make BeginTable read each later
    // table flat.
    flatTables_ = 0;
}

}  // namespace mw
