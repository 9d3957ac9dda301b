// The table builder of the import: one CTbl per w:tbl collects the table,
// row and cell properties, the rows with their cells and text positions and
// the grid, resolves each finished row into cell formats and grid columns,
// and when the outermost table ends lays the grid out in twips, resolves
// merges and hands the rows, cells and interned cell formats to the story's
// BlockTableState.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/block_table_state.h"
#include "host/host_block_format.h"
#include "host/story_objects.h"
#include "host/text_store.h"
#include "import/props/attr_sets.h"
#include "import/props/token_list.h"

namespace mw {

class CImport;
class TextStore;
struct HostCellFormat;
struct StyleRecord;

// The table's w:tblPr.
struct TablePropRecord {
    uint32_t style = 0;    // 1-based style index, 0 none
    uint32_t look = 0x4A0;  // firstRow 0x20, lastRow 0x40, firstColumn 0x80, lastColumn 0x100,
                            // noHBand 0x200, noVBand 0x400
    bool fixedLayout = false;
    bool bidiVisual = false;
    uint32_t colBandSize = 0;  // 0..3
    uint32_t rowBandSize = 0;  // 0..3
    int32_t indent = 0;
    uint32_t alignment = 4;  // center 0, end 1, left 2, right 3, start 4
    WidthValue width{kWidthDxa, 0};
    int32_t widthTwips = 0;
    BorderSet borders{kBorderNotGiven};
    BorderSet styleBorders{kBorderNotGiven};
    std::array<uint32_t, 4> margins{108, 0, 108, 0};  // left, top, right, bottom
    Shading shading;
    int32_t firstCellMargin = -1;  // -1 until the first row stored it
};

inline constexpr uint32_t kMarginNotGiven = 0x80000000u;

// The order in which a table style's conditional parts apply, later ones
// overriding earlier ones (the wholeTable part applies with the style).
inline constexpr TableCondition kConditionOrder[] = {
    kCondBand1Horz, kCondBand2Horz, kCondBand1Vert, kCondBand2Vert, kCondFirstCol, kCondLastCol,
    kCondFirstRow,  kCondLastRow,   kCondNwCell,    kCondNeCell,    kCondSwCell,   kCondSeCell,
};

// A row's properties: the table's, then w:tblPrEx and w:trPr.
struct RowPropRecord {
    uint32_t look = 0x4A0;
    bool fixedLayout = false;
    bool bidiVisual = false;
    uint32_t colBandSize = 0;
    uint32_t rowBandSize = 0;
    int32_t indent = 0;
    int32_t alignment = -1;  // -1: the table's
    WidthValue width{kWidthDxa, 0};
    int32_t widthTwips = 0;
    BorderSet borders{kBorderNotGiven};
    std::array<uint32_t, 4> margins{kMarginNotGiven, kMarginNotGiven, kMarginNotGiven,
                                    kMarginNotGiven};
    Shading shading;
    WidthValue before{kWidthDxa, 0};
    WidthValue after{kWidthDxa, 0};
    int32_t gridBefore = 0;
    int32_t gridAfter = 0;
    uint32_t mask = 0;   // conditional mask of the row
    int32_t height = 0;  // >0 at least, <0 exact, 0 auto
    bool cantSplit = false;
    bool tblHeader = false;
};

// Merge flags of a cell's properties and build flags.
inline constexpr uint32_t kHMergeRestart = 1, kHMergeContinue = 2, kVMergeRestart = 4,
                          kVMergeContinue = 8;

// The cell borders of a table style's conditional parts, by part type, and
// the mask of the parts that give at least one side.
struct StylePartBorders {
    std::array<BorderSet, kTableConditionCount> parts;
    uint32_t mask = 0;
    const StyleRecord* style = nullptr;  // the style they were read from
};

// A cell's w:tcPr.
struct CellPropRecord {
    WidthValue width{kWidthDxa, 0};
    BorderSet borders{kBorderNotGiven};
    // The conditional parts' cell borders of the table style the cell was
    // begun under (null without one); only the parts in partBorderMask apply.
    const StylePartBorders* partBorders = nullptr;
    uint32_t partBorderMask = 0;
    std::array<uint32_t, 4> margins{kMarginNotGiven, kMarginNotGiven, kMarginNotGiven,
                                    kMarginNotGiven};
    Shading shading{kShadingUnknown};
    uint32_t mask = 0;
    uint32_t gridSpan = 1;
    int32_t vAlign = 3;  // both 0, bottom 1, center 2, top 3
    uint32_t merge = 0;
    uint32_t columnCounter = 0;
};

// What a row gives the host formats of its cells besides their own
// properties.
struct RowFormatInputs {
    BorderSet borders{kBorderNotGiven};
    BorderSet styleBorders{kBorderNotGiven};
    Shading shading;
    uint32_t rowFlags = 0;  // kRowFirst, kRowLast
    uint32_t bandCounter = 0;
    uint32_t colBandSize = 0;
    uint32_t rowBandSize = 0;
    uint32_t cantSplit = 0;
    uint32_t tblHeader = 0;
    int32_t height = 0;
};

// What a cell's properties give its host format (its width and span give
// only the grid).
struct CellFormatInputs {
    BorderSet borders{kBorderNotGiven};
    const StylePartBorders* partBorders = nullptr;  // null where partBorderMask is 0
    uint32_t partBorderMask = 0;                    // the parts of the cell's mask that apply
    uint32_t columnCounter = 0;
    std::array<uint32_t, 4> margins{};
    Shading shading{kShadingUnknown};
    int32_t vAlign = 0;
};

// A cell as the builder keeps it; the BuilderCell part is what the text
// store's formula conversion writes (start is the first text position).
struct TableCellRecord : BuilderCell {
    uint32_t end = 0;        // last text position
    uint32_t leftEdge = 0;   // first grid column until the grid is resolved
    uint32_t width = 0;      // grid column behind the cell until then
    uint16_t format = 0;     // 1-based, local to the table until handed over
    uint16_t hostMerge = 0;  // 4 first of a horizontal merge, 1 merged left, 2 merged above
    uint32_t nameIndex = 0;  // mv26:name in the cell-name pool
    uint32_t gridSpan = 1;
    WidthValue tcWidth{kWidthDxa, 0};
    uint32_t lastParagraph = 0;  // element number of the cell's last w:p
    // flags: 1, 2, 4, 8 merge flags; 16 first cell; 32 last cell; 64 holds
    // a nested table; 128 merged away; formula directions 0x100000..0x800000.
};

inline constexpr uint32_t kCellFirst = 16, kCellLast = 32, kCellNested = 64,
                          kCellMergedAway = 128;
inline constexpr uint32_t kFormulaDirections = 0xF00000u;

struct TableRowRecord {
    // The row's cells in the table's cell list.
    uint32_t firstCell = 0;
    uint32_t cellCount = 0;
    uint32_t flags = 0;  // cell flags or'ed, 0x400 first, 0x800 last, 0x1000 cantSplit,
                         // 0x2000 tblHeader, 0x4000 continues the merges above
    uint32_t alignment = 4;
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    bool bidiVisual = false;
    bool leftAligned = true;
    int32_t indent = 0;  // the row's w:tblInd
};

inline constexpr uint32_t kRowFirst = 0x400, kRowLast = 0x800, kRowCantSplit = 0x1000,
                          kRowHeader = 0x2000, kRowContinues = 0x4000;

// The last host cell formats made for each kind of row (first, last, both,
// neither) and each place of a cell in it (middle, first, last, only), and
// what they were made of: rows alike in a table, and tables alike in a
// document, make the same formats, which are then copied instead of chosen
// side by side again. Held by the import for all its tables; a table's
// number tells whose format list `index` is in.
struct TableFormatMemo {
    struct Cell {
        CellFormatInputs inputs;
        HostCellFormat format;
        TableRecord80 record;  // `format` encoded
        uint64_t table = 0;    // number of the table `index` belongs to; 0 none
        uint16_t index = 0;
    };
    struct Row {
        RowFormatInputs inputs;
        bool valid = false;
        uint32_t cellsValid = 0;  // bit per place
        std::array<Cell, 4> cells;
    };
    std::array<Row, 4> rows;
    uint64_t tables = 0;  // table numbers given out
    // The emptied format, row, cell and row cell property lists of tables
    // handed over, kept with their storage for the next tables (one set for
    // each level of nesting at most).
    struct Lists {
        TableRecordList formats;
        std::vector<TableRowRecord> rows;
        std::vector<TableCellRecord> cells;
        std::vector<CellPropRecord> rowCellProps;
    };
    static constexpr size_t kSpareLists = 32;
    std::vector<Lists> spareLists;
};

// What the structure pass records of a table, found again by the element
// number of its w:tbl.
struct TableStructure {
    std::vector<std::array<uint32_t, 3>> rowRuns;  // first row, last row (1-based), cells
    std::vector<uint32_t> cellEnds;                // last w:p of each cell, in order
    uint32_t element = 0;
    uint32_t depth = 0;
    uint32_t rows = 0;
    uint32_t cells = 0;  // cells of the row being scanned
    uint32_t parentElement = 0;
};

class CTbl final : public HostTableBuilder {
  public:
    // The deepest nesting of tables built; a deeper w:tbl keeps its text as
    // paragraphs of the deepest table.
    static constexpr uint32_t kMaxDepth = 32;
    // The most grid columns one cell spans.
    static constexpr uint32_t kMaxSpan = 64;
    // The widest table or cell in twips.
    static constexpr int32_t kMaxWidth = 31680;

    CTbl(CImport& im, TextStore& store, CTbl* parent, TableStructure structure,
         uint32_t firstPosition);

    // HostTableBuilder.
    void EndCell(uint32_t textLength) override;
    BuilderCell* CurrentCell() override;
    bool RegisterColumnPermission(const std::shared_ptr<RangePermData>& perm) override;
    void AdjustForDeletion(uint32_t first, uint32_t last) override;

    void BeginRow(uint32_t position);
    void EndRow(uint32_t position);
    void BeginCell(uint32_t position);
    // Closes the table at `position` (its w:tbl end).
    void Close(uint32_t position);
    // The outermost table: lays out the grid, resolves the merges and writes
    // the rows into `state`.
    void HandOver(BlockTableState& state);
    // A table nested in the current cell.
    CTbl* AddNested(TableStructure structure, uint32_t firstPosition);
    CTbl* Parent() const { return parent_; }
    uint32_t Level() const { return structure_.depth; }
    bool InRow() const { return (flags_ & kInRow) != 0; }
    bool InCell() const { return (flags_ & kInCell) != 0; }
    // The recorded last paragraph of the current cell (0 none).
    uint32_t CurrentCellLastParagraph() const;
    // The eight-word table position of a range marker at `position`.
    void GetCellPosition(std::array<uint32_t, 8>& record, uint32_t position) const;
    // Table style state for paragraphs: the cell's paragraph state made
    // current in the import; false when the table has no style.
    bool RestoreParagraphState();
    // The import's paragraph and run state as the row's or cell's start left
    // it: loaded only where something other than a paragraph, which sets its
    // own, may read it (a child of the row or cell other than a paragraph,
    // the end of a row or cell without one).
    void LoadPendingParagraphState();
    void ApplyTableStyle(uint32_t style);
    void SetRowLook(uint32_t look);
    // The current row's w:ins (kind 4096) or w:del (8192); at the row's end
    // the host gets a revision over the row's text, which the export reads
    // back as the row's mark.
    void SetRowRevision(uint32_t kind, uint32_t author, uint64_t date);

    TablePropRecord table;
    RowPropRecord row;
    // The cell properties the row's cells begin with; the current cell's
    // own are Cell() (the last of the row's list while a cell is open).
    CellPropRecord cell;
    CellPropRecord& Cell() { return InCell() && currentCell != nullptr ? rowCellProps_.back() : cell; }
    TableCellRecord* currentCell = nullptr;
    uint32_t gridTotal = 0;
    // Appends a w:gridCol width.
    void AddGridColumn(uint32_t width);
    // The percentage base of the table (text width when it was made).
    uint32_t BaseWidth() const { return baseWidth_; }

  private:
    // Build flags of the table besides the row flags it collects.
    static constexpr uint32_t kInCell = 0x100, kInRow = 0x40000, kHasNested = 64,
                              kClosed = 0x1000000;
    struct GridColumn {
        uint32_t width = 0;
        uint32_t current = 0;
        uint32_t edge = 0;
    };
    struct SavedProps {
        SavedProps(const TablePropRecord& t, const RowPropRecord& r, const CellPropRecord& c)
            : table(t), row(r), cell(c) {}
        TablePropRecord table;
        RowPropRecord row;
        CellPropRecord cell;
    };
    // The import's paragraph and run state as a table or cell makes it.
    struct ParagraphState {
        ParagraphState() = default;
        ParagraphState(const ParaAttrSet& p, const CharAttrSet& c) : para(p), chars(c) {}
        ParaAttrSet para;
        CharAttrSet chars;
    };

    // Table style (table_style.cpp): the conditional parts of the row's
    // mask into the table and row properties, and of the cell's mask into
    // the cell's properties `props`, borders and paragraph state.
    void ApplyRowConditionalParts();
    void ApplyCellConditionalParts(CellPropRecord& props);
    void FinishRow();
    // Chooses one border side of the cell `cellIndex` of `cellCount` of the
    // current row into the format `f`.
    void ResolveSide(const CellPropRecord& p, size_t cellIndex, size_t cellCount, BorderSide side,
                     HostCellFormat& f, uint32_t bandCounter);
    // The format memo's entry for the current row's kind, made the row's
    // (its cells' formats forgotten) where its inputs differ.
    TableFormatMemo::Row& NoteRowFormatInputs(uint32_t rowFlags, uint32_t bandCounter);
    // The host format of the cell `cellIndex` of `cellCount` of the current
    // row, from the memo where the cell's inputs match the last ones of its
    // place; `index` gets its 1-based index in the table's format list.
    const HostCellFormat& CellFormat(TableFormatMemo::Row& memo, const CellPropRecord& p,
                                     size_t cellIndex, size_t cellCount, uint32_t bandCounter,
                                     uint16_t& index);
    void AddGridWidth(int64_t delta);
    void ResolveGrid(int64_t space);
    void ApplyHorizontalMerges(size_t rowIndex);
    void ApplyVerticalMerges();
    void ClearCellBorders(TableCellRecord& c, uint32_t mask);
    void CopyCellBorders(TableCellRecord& c, uint32_t source, uint32_t mask);
    void NormaliseFormulaOperands();
    void NormaliseNumberCell(TableCellRecord& c);
    void EmitRows(BlockTableState& state);
    // The cells of the table and of the tables nested in it.
    size_t CellCount() const;
    void RemapFormats(BlockTableState& state);
    // The table's and the current cell's paragraph state (as a new set
    // holds it before the first row or cell made it).
    ParagraphState& TableState();
    ParagraphState& CellState();
    void LoadParagraphState(const ParagraphState& state);
    void CloseColumnRanges(TableRowRecord& r);
    std::span<TableCellRecord> CellsOf(const TableRowRecord& r) {
        return {cells_.data() + r.firstCell, r.cellCount};
    }
    std::span<const TableCellRecord> CellsOf(const TableRowRecord& r) const {
        return {cells_.data() + r.firstCell, r.cellCount};
    }

    CImport& im_;
    TextStore& store_;
    CTbl* parent_ = nullptr;
    uint32_t parentRow_ = 0, parentCell_ = 0;
    TableStructure structure_;
    size_t rowRun_ = 0;  // first structure row run not passed yet
    std::vector<std::unique_ptr<CTbl>> nested_;
    std::vector<TableRowRecord> rows_;
    // The cells of all rows in order; a row holds its range of them.
    std::vector<TableCellRecord> cells_;
    uint32_t rowCount_ = 0, cellCount_ = 0, runningCells_ = 0;
    uint32_t flags_ = 0;
    TableRecordList formats_;
    const StyleRecord* style_ = nullptr;
    uint32_t first_ = 0, last_ = 0;
    std::vector<GridColumn> grid_;
    uint32_t baseWidth_ = 0;
    uint32_t rowBandFlag_ = 32, rowBandCounter_ = 0;
    uint32_t colBandFlag_ = 128, colBandCounter_ = 0;
    // Made when first needed: a table's own construction stays small.
    std::optional<SavedProps> saved_;            // the properties as the first row began
    std::optional<CellPropRecord> rowCellSaved_;  // the cell properties as the row's first cell began
    uint32_t expectedCells_ = 0;
    friend class CImport;
    std::optional<ParagraphState> tableState_;
    std::optional<ParagraphState> cellState_;
    bool cellStateIsTable_ = false;  // the current cell's paragraph state is the table's
    // The paragraph state the row's or cell's start has not loaded yet.
    enum PendingState : uint8_t { kPendingNone, kPendingTable, kPendingCell };
    PendingState pendingState_ = kPendingNone;
    uint32_t rowStart_ = 0;
    // The properties of the row's cells, the current one's last.
    std::vector<CellPropRecord> rowCellProps_;
    uint32_t cellsEnded_ = 0;  // the row's cells that ended
    uint32_t rowBandCounterAtStart_ = 0;  // the row band counter as the current row began
    std::vector<std::shared_ptr<RangePermData>> columnPerms_;
    std::array<RevisionRecord, 2> rowRevisions_{};  // insertion, deletion; kind 0 none
    // The current style's conditional-part cell borders (null when it gives
    // none), held by the import for every table of the style.
    const StylePartBorders* currentPartBorders_ = nullptr;
    uint64_t number_ = 0;  // the table's number in the import's format memo
};

}  // namespace mw
