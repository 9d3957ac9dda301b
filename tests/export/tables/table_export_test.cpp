// Tables on export: host documents with tables built in the test go through
// MV_Export; the written w:tbl, w:tr and w:tc and their properties are
// checked, and every package is validated. The table model is checked on
// the host block itself where the tree's flags and merges matter.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/error.h"
#include "export/tables/export_table.h"
#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/le_bytes.h"
#include "mwdocx/mwdocx.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/fake_fonts.h"
#include "support/round_trip.h"
#include "support/host_doc_fixture.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace {

using mw::HostCellFormat;
using mwtest::HostCellInput;
using mwtest::HostDocBuilder;
using mwtest::PlainCellFormat;

// The code starts at 0xFFFF, which is neither success (0) nor the failure code the tests expect
// (9), so a code that was never set cannot pass for either.
struct Exported {
    uint16_t code = 0xFFFF;
    std::string package;
    std::string document;  // word/document.xml
};

// Hands the built document to MV_Export and takes the package back as a memory handle. Both
// handles are freed here, the package after its bytes are copied. When no package comes back, both
// strings stay empty, so a test that expects success must check the code and not just the absence
// of some element.
Exported Export(HostDocBuilder& b) {
    Exported out;
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    out.code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(doc);
    if (package != nullptr) {
        out.package = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
        // Without the indentation between elements.
        out.document = std::regex_replace(mwtest::PartText(out.package, "word/document.xml"),
                                          std::regex(">\\s+<"), "><");
    }
    return out;
}

// Exports and expects success and a valid package.
Exported ExportValid(HostDocBuilder& b) {
    // The two checks do not stop the test: a failed export still returns, with an empty document,
    // and the caller's own assertions then report on that.
    Exported e = Export(b);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    return e;
}

using mwtest::Count;

// The elements named `tag` (opening tags, e.g. "<w:tc>"), each up to its end tag.
std::vector<std::string> Elements(const std::string& text, const std::string& name) {
    // Takes the bare name, "w:tbl", because both tags are built from it. The search resumes one
    // character after each opening tag, not after the element, so nested elements are returned
    // too, each after the one that holds it. For a table inside a cell of another, the result is
    // the outer text first, then the inner. Text without a closing tag ends the search with what
    // was found so far.
    std::vector<std::string> out;
    const std::string open = "<" + name, close = "</" + name + ">";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        // The character after the name tells "<w:tc>" from longer names that begin the same way,
        // such as "<w:tcPr>".
        const char next = text[at + open.size()];
        if (next != '>' && next != ' ' && next != '/') continue;
        // Nested elements of the same name are balanced.
        size_t depth = 0, p = at;
        // Steps to whichever comes first, an opening or a closing tag. In
        // "<w:tbl><w:tbl></w:tbl></w:tbl>" the inner opening raises depth to 1, the first closing
        // tag brings it back to 0, and the second finds depth 0 and ends the outer element.
        for (;;) {
            const size_t o = text.find(open, p + 1), c = text.find(close, p + 1);
            if (c == std::string::npos) return out;
            if (o != std::string::npos && o < c) {
                const char n2 = text[o + open.size()];
                // A self-closing tag without attributes has no end tag to wait for and must not
                // raise the depth.
                if (n2 == '>' || n2 == ' ') ++depth;
                p = o;
                continue;
            }
            if (depth == 0) {
                out.push_back(text.substr(at, c + close.size() - at));
                break;
            }
            --depth;
            p = c;
        }
    }
    return out;
}

// A table of rows x columns cells of `width` twips, one paragraph "rXcY" per
// cell, with cell format `format`; the inputs are returned for changes.
std::vector<HostCellInput> Grid(HostDocBuilder& b, uint32_t rows, uint32_t columns, uint32_t width,
                               uint16_t format) {
    // Writes the paragraphs into the builder but no table: the caller still has to pass the cells
    // to Table, after any changes. Cells run row by row, so with 3 columns the cell r1c2 is at
    // index 1 * 3 + 2 = 5. Row and column are written as single digits, which limits both to 10.
    std::vector<HostCellInput> cells;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            HostCellInput s;
            // Positions count from 1, so the next paragraph starts one past the current length.
            // Cells written one after another therefore touch, with no position between them.
            s.first = b.Length() + 1;
            std::u16string text = u"r" + std::u16string(1, char16_t(u'0' + r)) + u"c" +
                                  std::u16string(1, char16_t(u'0' + c));
            s.last = b.Paragraph(text);
            s.leftEdge = c * width;
            s.width = width;
            s.format = format;
            cells.push_back(s);
        }
    }
    return cells;
}

// An empty cell at the current position (nothing written).
HostCellInput EmptyCell(HostDocBuilder& b, uint32_t left, uint32_t width, uint16_t format,
                       uint16_t flags) {
    // The range is empty because last is one less than first: at length 10 the cell gets first 11
    // and last 10. In these tests flag 1 continues the cell to the left and flag 2 the cell above.
    HostCellInput s;
    s.first = b.Length() + 1;
    s.last = b.Length();
    s.leftEdge = left;
    s.width = width;
    s.format = format;
    s.flags = flags;
    return s;
}

HostCellInput TextCell(HostDocBuilder& b, std::u16string_view text, uint32_t left, uint32_t width,
                      uint16_t format, uint16_t flags = 0) {
    // Writes one paragraph and makes it the cell's whole range, so the order of these calls is the
    // order of the text. Flag 4 is used below for the cell that starts a horizontal merge.
    HostCellInput s;
    s.first = b.Length() + 1;
    s.last = b.Paragraph(text);
    s.leftEdge = left;
    s.width = width;
    s.format = format;
    s.flags = flags;
    return s;
}

// The main block of a built host document, attached to `reader`.
void AttachMainBlock(const std::vector<uint8_t>& bytes, mw::HostBufferReader& reader) {
    // The four bytes at offset 4 hold the main block's distance from the start of the document.
    // The reader gets pointers into the caller's vector, which the tests keep in scope for as long
    // as they use the reader.
    const uint32_t first = mw::hostfmt::Ld32(bytes.data() + 4);
    reader.Attach(bytes.data() + first, bytes.data() + bytes.size(),
                  mw::HostBufferReader::kKeepStrings);
}

// ---- the grid, rows and cells

TEST(TableExport, PlainGridWithTheTableBordersWritesNoCellBorders) {
    HostDocBuilder b;
    b.Paragraph(u"before");
    // Border 20 and inner margin 108 on all sides of all cells: the table's own borders and
    // margins can then stand for every cell, so neither tcBorders nor tcMar is needed. The left
    // margin is 108 + 20 = 128.
    const uint16_t f = b.CellFormat(PlainCellFormat(20, 108));
    b.Table(2, 3, Grid(b, 2, 3, 2000, f));
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    ASSERT_EQ(Count(e.document, "<w:tbl>"), 1u);
    EXPECT_EQ(Count(e.document, "<w:tr>"), 2u);
    EXPECT_EQ(Count(e.document, "<w:tc>"), 6u);
    EXPECT_EQ(Count(e.document, "<w:gridCol w:w=\"2000\"/>"), 3u);
    EXPECT_EQ(Count(e.document, "<w:tcBorders>"), 0u);
    EXPECT_EQ(Count(e.document, "<w:tcMar>"), 0u);
    // 20 twips are 8 eighths of a point; the margins add the border width.
    EXPECT_NE(
        e.document.find("<w:top w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"auto\"/>"),
        std::string::npos);
    EXPECT_NE(e.document.find("<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"128\""),
              std::string::npos);
    EXPECT_NE(e.document.find("<w:tblLayout w:type=\"fixed\"/>"), std::string::npos);
    // Each cell holds its own paragraph, in order; the paragraphs around the
    // table stay outside it.
    const std::vector<std::string> cells = Elements(e.document, "w:tc");
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_NE(cells[0].find("r0c0"), std::string::npos);
    EXPECT_NE(cells[5].find("r1c2"), std::string::npos);
    // The angle brackets in the searched text match a whole run text, so a longer word or an
    // attribute that contains "after" does not count.
    const std::string table = Elements(e.document, "w:tbl").at(0);
    EXPECT_EQ(table.find(">before<"), std::string::npos);
    EXPECT_EQ(table.find(">after<"), std::string::npos);
}

TEST(TableExport, BorderWidthsInEighthsOfAPoint) {
    // An eighth of a point is 2.5 twips, so the result is twips * 2 / 5 rounded to the nearest: 3
    // gives 1.2 and thus 1, 4 gives 1.6 and thus 2. A visible border never rounds down to nothing,
    // so 1 twip (0.4) gives 1. Zero and negative widths give 0, and 800 twips, which would be 320,
    // stop at 255.
    const std::pair<int32_t, uint32_t> cases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {100, 40}, {800, 255}, {32767, 255}};
    for (const auto& [twips, eighths] : cases) {
        EXPECT_EQ(mw::exp::TwipsToEighthPoints(twips), eighths) << twips;
    }
}

TEST(TableExport, CellThatDiffersWritesOnlyItsOwnSides) {
    HostDocBuilder b;
    const uint16_t plain = b.CellFormat(PlainCellFormat(20, 108));
    HostCellFormat thick = PlainCellFormat(20, 108);
    thick.border[HostCellFormat::kBottom] = 100;
    // Host colours keep red in the lowest byte, so 0x0000FF is written as "FF0000". The shading
    // 0x00FF00 reads the same in both orders.
    thick.colour[HostCellFormat::kBottom] = 0x0000FF;  // red
    // A side without a border has to be written as "nil": if it were left out, the border of the
    // table would apply to the cell.
    thick.border[HostCellFormat::kRight] = 0;
    thick.verticalAlign = 1;
    thick.shading = 0x00FF00;
    const uint16_t odd = b.CellFormat(thick);
    // The table's borders come from its first and last cells: the odd one
    // is the first row's second cell.
    std::vector<HostCellInput> cells = Grid(b, 2, 2, 1500, plain);
    cells[1].format = odd;
    b.Table(2, 2, cells);
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    const std::vector<std::string> tc = Elements(e.document, "w:tc");
    ASSERT_EQ(tc.size(), 4u);
    // Just the two sides that differ are listed, bottom before right as the schema orders them.
    // The width is 100 * 2 / 5 = 40; top and left agree with the table and are absent.
    EXPECT_NE(tc[1].find("<w:tcBorders><w:bottom w:val=\"single\" w:sz=\"40\" w:space=\"0\" "
                         "w:color=\"FF0000\"/><w:right w:val=\"nil\"/></w:tcBorders>"),
              std::string::npos)
        << tc[1];
    EXPECT_NE(tc[1].find("<w:vAlign w:val=\"center\"/>"), std::string::npos);
    EXPECT_NE(tc[1].find("w:fill=\"00FF00\""), std::string::npos);
    // The table's margins come from the first row's second cell: without its
    // right border its right margin (inner + border) is 108, and the other
    // cells, 128, write theirs.
    EXPECT_EQ(tc[1].find("<w:tcMar>"), std::string::npos);
    EXPECT_NE(tc[0].find("<w:tcMar><w:right w:w=\"128\" w:type=\"dxa\"/></w:tcMar>"),
              std::string::npos);
    // The other three cells write no borders, not even the ones that share an edge with the odd
    // cell: the first cell to its left and the last one below its thick red bottom.
    for (size_t i : {0u, 2u, 3u}) EXPECT_EQ(tc[i].find("tcBorders"), std::string::npos) << i;
}

TEST(TableExport, HorizontalMergeWritesOneCellWithGridSpan) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    std::vector<HostCellInput> cells = Grid(b, 1, 3, 1000, f);
    // The merged cell carries the full width of 3000 itself, and the two empty cells after it keep
    // the row at the three cells that Table expects. They are not written; their columns appear as
    // the gridSpan of 3.
    cells.push_back(TextCell(b, u"wide", 0, 3000, f, 4));
    cells.push_back(EmptyCell(b, 1000, 1000, f, 1));
    cells.push_back(EmptyCell(b, 2000, 1000, f, 1));
    b.Table(2, 3, cells);
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    const std::vector<std::string> rows = Elements(e.document, "w:tr");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Count(rows[1], "<w:tc>"), 1u);
    EXPECT_NE(rows[1].find("<w:gridSpan w:val=\"3\"/>"), std::string::npos);
    EXPECT_NE(rows[1].find("wide"), std::string::npos);
}

TEST(TableExport, VerticalMergeRestartsThenContinuesWithEmptyParagraphs) {
    HostDocBuilder b;
    // Left 60 and bottom 80 differ from the plain 20, and so does the left colour, so the checks
    // can tell whether a side of a continuation came from the merge's first cell or from its own
    // format.
    HostCellFormat first = PlainCellFormat(20, 108);
    first.border[HostCellFormat::kLeft] = 60;
    first.border[HostCellFormat::kBottom] = 80;
    first.colour[HostCellFormat::kLeft] = 0x112233;
    const uint16_t top = b.CellFormat(first);
    const uint16_t plain = b.CellFormat(PlainCellFormat(20, 108));
    std::vector<HostCellInput> cells;
    cells.push_back(TextCell(b, u"merged", 0, 1000, top));
    cells.push_back(TextCell(b, u"b0", 1000, 1000, plain));
    // The continuations are stored with the plain format, so a left border of 60 in rows 1 and 2
    // can only come from the first cell.
    cells.push_back(EmptyCell(b, 0, 1000, plain, 2));
    cells.push_back(TextCell(b, u"b1", 1000, 1000, plain));
    cells.push_back(EmptyCell(b, 0, 1000, plain, 2));
    cells.push_back(TextCell(b, u"b2", 1000, 1000, plain));
    b.Table(3, 2, cells);
    b.Paragraph(u"after");
    const std::vector<uint8_t> bytes = b.Build();

    mw::HostBufferReader reader;
    AttachMainBlock(bytes, reader);
    mw::exp::TableModel model;
    model.Build(reader, nullptr);
    const mw::exp::CTable* t = model.Root()->firstChild;
    ASSERT_NE(t, nullptr);
    // The three cells of column 0 are one merge over rows 0 to 2, both ends included, and not one
    // merge for each continuation.
    ASSERT_EQ(t->merges.size(), 1u);
    EXPECT_EQ(t->merges[0].firstRow, 0u);
    EXPECT_EQ(t->merges[0].lastRow, 2u);
    // The continuations take the first cell's sides; the last also its bottom.
    const HostCellFormat& f1 = t->Format(t->At(1, 0));
    const HostCellFormat& f2 = t->Format(t->At(2, 0));
    EXPECT_EQ(f1.border[HostCellFormat::kLeft], 60);
    EXPECT_EQ(f1.colour[HostCellFormat::kLeft], 0x112233u);
    EXPECT_EQ(f1.border[HostCellFormat::kBottom], 20);
    EXPECT_EQ(f2.border[HostCellFormat::kLeft], 60);
    EXPECT_EQ(f2.border[HostCellFormat::kBottom], 80);

    HostDocBuilder again;  // the same document, exported
    const uint16_t top2 = again.CellFormat(first);
    const uint16_t plain2 = again.CellFormat(PlainCellFormat(20, 108));
    std::vector<HostCellInput> c2;
    c2.push_back(TextCell(again, u"merged", 0, 1000, top2));
    c2.push_back(TextCell(again, u"b0", 1000, 1000, plain2));
    c2.push_back(EmptyCell(again, 0, 1000, plain2, 2));
    c2.push_back(TextCell(again, u"b1", 1000, 1000, plain2));
    c2.push_back(EmptyCell(again, 0, 1000, plain2, 2));
    c2.push_back(TextCell(again, u"b2", 1000, 1000, plain2));
    again.Table(3, 2, c2);
    again.Paragraph(u"after");
    const Exported e = ExportValid(again);
    const std::vector<std::string> tc = Elements(e.document, "w:tc");
    ASSERT_EQ(tc.size(), 6u);
    EXPECT_NE(tc[0].find("<w:vMerge w:val=\"restart\"/>"), std::string::npos);
    // With two cells to a row, column 0 is at indexes 0, 2 and 4. A w:tc must hold at least one
    // paragraph, so a continuation without text still gets exactly one, with no run in it.
    for (size_t i : {2u, 4u}) {
        EXPECT_NE(tc[i].find("<w:vMerge w:val=\"continue\"/>"), std::string::npos) << tc[i];
        EXPECT_EQ(Count(tc[i], "<w:p>"), 1u) << tc[i];
        EXPECT_EQ(tc[i].find("<w:r>"), std::string::npos) << "an empty paragraph";
    }
    EXPECT_NE(tc[3].find("b1"), std::string::npos);
}

TEST(TableExport, ContinuationsThatHoldAParagraphOrStartATable) {
    // Column 0 continues the cell above: in row 1 through a cell of one empty
    // paragraph (kept and written as a continuation), in row 2 through a cell
    // with text (written as a cell of its own). Row 3 is a table of one cell
    // that touches the first and continues its last row's second column.
    HostDocBuilder b;
    // The second group's cells follow the first group's text directly, so both are written as one
    // w:tbl, and tc[6] and tc[7] are the cells of the last row.
    const uint16_t f = b.CellFormat(PlainCellFormat());
    std::vector<HostCellInput> cells;
    cells.push_back(TextCell(b, u"top", 0, 1000, f));
    cells.push_back(TextCell(b, u"a", 1000, 1000, f));
    cells.push_back(TextCell(b, u"", 0, 1000, f, 2));
    cells.push_back(TextCell(b, u"b", 1000, 1000, f));
    // Flag 2 asks for a continuation, but a continuation's content does not show in the merged
    // cell. The text wins over the flag, and so the merge from "top" ends after row 1.
    cells.push_back(TextCell(b, u"text", 0, 1000, f, 2));
    cells.push_back(TextCell(b, u"c", 1000, 1000, f));
    std::vector<HostCellInput> below;
    below.push_back(TextCell(b, u"wide", 0, 1000, f));
    below.push_back(EmptyCell(b, 1000, 1000, f, 2));
    b.Table(3, 2, cells);
    b.Table(1, 2, below);
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    ASSERT_EQ(Count(e.document, "<w:tbl>"), 1u);
    const std::vector<std::string> tc = Elements(e.document, "w:tc");
    ASSERT_EQ(tc.size(), 8u);
    EXPECT_NE(tc[0].find("<w:vMerge w:val=\"restart\"/>"), std::string::npos) << tc[0];
    EXPECT_NE(tc[2].find("<w:vMerge w:val=\"continue\"/>"), std::string::npos) << tc[2];
    EXPECT_EQ(Count(tc[2], "<w:p>"), 1u) << tc[2];
    EXPECT_EQ(tc[4].find("<w:vMerge"), std::string::npos) << tc[4];
    EXPECT_NE(tc[4].find("text"), std::string::npos);
    // "c" has no merge flag of its own. It must restart a merge because the cell below it, in the
    // other group, continues it; this link is found after the groups are joined.
    EXPECT_NE(tc[5].find("<w:vMerge w:val=\"restart\"/>"), std::string::npos) << tc[5];
    EXPECT_NE(tc[7].find("<w:vMerge w:val=\"continue\"/>"), std::string::npos) << tc[7];
    EXPECT_NE(e.document.find("after"), std::string::npos);
}

TEST(TableExport, RowThatStartsTwoBoundariesRightWritesGridBefore) {
    // Row 2 holds one cell at the third boundary; its grid of three cells is
    // filled with empty continuations.
    HostDocBuilder c;
    const uint16_t g = c.CellFormat(PlainCellFormat());
    std::vector<HostCellInput> wide = Grid(c, 1, 3, 1000, g);
    wide.push_back(TextCell(c, u"late", 2000, 1000, g));
    // Both fillers sit at the right edge with width 0, so the row's only real cell is the one from
    // 2000 to 3000. The two columns before it, 0 to 1000 and 1000 to 2000, become gridBefore 2
    // with a wBefore of 2000.
    wide.push_back(EmptyCell(c, 3000, 0, g, 1));
    wide.push_back(EmptyCell(c, 3000, 0, g, 1));
    c.Table(2, 3, wide);
    c.Paragraph(u"after");
    const Exported e = ExportValid(c);
    const std::vector<std::string> rows = Elements(e.document, "w:tr");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("<w:gridBefore w:val=\"2\"/><w:wBefore w:w=\"2000\" w:type=\"dxa\"/>"),
              std::string::npos)
        << rows[1];
    EXPECT_EQ(rows[0].find("gridBefore"), std::string::npos);
}

TEST(TableExport, NestedTableAtItsCellEndIsFollowedByAnEmptyParagraph) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    // The outer cell is filled by hand because its range has to span two paragraphs: it opens
    // before "outer text" and takes its end from the inner cell.
    HostCellInput outer;
    outer.first = b.Length() + 1;
    outer.leftEdge = 0;
    outer.width = 4000;
    outer.format = f;
    b.Paragraph(u"outer text");
    HostCellInput inner = TextCell(b, u"inner", 0, 2000, f);
    outer.last = inner.last;
    // Both tables are added side by side. Nothing marks the second as nested; that follows from
    // its range lying within the outer cell's range.
    b.Table(1, 1, {outer});
    b.Table(1, 1, {inner});
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    const std::vector<std::string> tables = Elements(e.document, "w:tbl");
    ASSERT_EQ(tables.size(), 2u);  // the outer one (holding the inner) and the inner
    const std::string& outerTable = tables[0];
    EXPECT_NE(outerTable.find("inner"), std::string::npos);
    EXPECT_EQ(outerTable.find(">after<"), std::string::npos);
    // Inside the outer cell: its paragraph, the nested table, an empty paragraph.
    const std::regex shape(
        "outer text.*</w:p><w:tbl>.*inner.*</w:tbl><w:p><w:pPr>.*?</w:pPr></w:p></w:tc>");
    // A cell's last child must be a paragraph, and here the nested table ends exactly where the
    // outer cell does, so an empty one has to follow it. The pattern needs the elements joined as
    // Export leaves them, because "." does not match a line break.
    EXPECT_TRUE(std::regex_search(outerTable, shape)) << outerTable;
}

TEST(TableExport, CellExtensionCarriesNameFormulaAndValueType) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    std::vector<HostCellInput> cells = Grid(b, 1, 2, 1000, f);
    // The three values are set before Table receives the cells. The extension holds them in the
    // fixed order name, formula, type; a cell with none of them, like the first, writes no
    // extension at all.
    cells[1].name = u"Total";
    cells[1].formula = u"=SUM(LEFT)";
    cells[1].valueType = 1;
    b.Table(1, 2, cells);
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    const std::vector<std::string> tc = Elements(e.document, "w:tc");
    ASSERT_EQ(tc.size(), 2u);
    EXPECT_EQ(tc[0].find("mv26:"), std::string::npos);
    EXPECT_NE(tc[1].find("<mv26:tcPr><mv26:name xml:space=\"preserve\">Total</mv26:name>"
                         "<mv26:f xml:space=\"preserve\">=SUM(LEFT)</mv26:f>"
                         "<mv26:t mv26:val=\"1\"/></mv26:tcPr>"),
              std::string::npos)
        << tc[1];
}

TEST(TableExport, RowRevisionIsWrittenAtTheEndOfTheRowProperties) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    // The revision's range opens at the length before the row, one less than the first cell's
    // first position, and closes at that cell's last. It covers row 0 completely and nothing of
    // row 1.
    const uint32_t before = b.Length();
    std::vector<HostCellInput> cells = Grid(b, 2, 1, 1000, f);
    // Header, cantSplit and height are row properties but are stored in a cell's format, here that
    // of the row's only cell. Row 1 keeps the plain format and so has no trPr.
    cells[0].format = b.CellFormat([] {
        HostCellFormat x = PlainCellFormat();
        x.rowFlags = HostCellFormat::kRowHeader | HostCellFormat::kRowCantSplit;
        x.rowHeight = 400;
        return x;
    }());
    b.Table(2, 1, cells);
    b.Revision(0x1000, u"Ann", before, cells[0].last);
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    const std::vector<std::string> rows = Elements(e.document, "w:tr");
    ASSERT_EQ(rows.size(), 2u);
    // The schema places w:ins after all the other row properties, so its position is checked along
    // with its author. The id may be any number.
    EXPECT_TRUE(std::regex_search(
        rows[0], std::regex("<w:trPr><w:cantSplit/><w:tblHeader/><w:trHeight w:val=\"400\" "
                            "w:hRule=\"atLeast\"/><w:ins w:id=\"[0-9]+\" w:author=\"Ann\"/>"
                            "</w:trPr>")))
        << rows[0];
    EXPECT_EQ(rows[1].find("<w:trPr>"), std::string::npos);
}

// ---- the tree

TEST(TableModel, NeighbouringTablesAreFlaggedOnlyWhenTheyTouch) {
    // The gap is the second table's first position minus the first one's last. 1 means that they
    // touch; the empty paragraph in between takes one position and makes it 2.
    for (uint32_t gap : {1u, 2u}) {
        HostDocBuilder b;
        const uint16_t f = b.CellFormat(PlainCellFormat());
        const std::vector<HostCellInput> first = Grid(b, 1, 1, 1000, f);
        if (gap == 2) b.Paragraph(u"");
        const std::vector<HostCellInput> second = Grid(b, 1, 1, 1000, f);
        b.Table(1, 1, first);
        b.Table(1, 1, second);
        b.Paragraph(u"after");
        const std::vector<uint8_t> bytes = b.Build();
        mw::HostBufferReader reader;
        AttachMainBlock(bytes, reader);
        mw::exp::TableModel model;
        model.Build(reader, nullptr);
        const mw::exp::CTable* a = model.Root()->firstChild;
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->nextSibling, nullptr);
        const uint32_t want = gap == 1 ? 1 : 0;
        // The flags come in pairs: the earlier table says that it is followed, the later one that
        // it follows. The first table must not have the second kind, whatever the gap.
        EXPECT_EQ((a->flags & mw::exp::kTableFollowedTable) != 0, want == 1) << gap;
        EXPECT_EQ((a->nextSibling->flags & mw::exp::kTableFollowsTable) != 0, want == 1) << gap;
        EXPECT_EQ(a->flags & mw::exp::kTableFollowsTable, 0u);
    }
}

TEST(TableModel, ChildAtAndCellAt) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    b.Paragraph(u"x");
    // Text, 2 x 2 table, text, one-cell table, text: this gives ChildAt a position of every kind,
    // before, inside, between and after the children.
    const std::vector<HostCellInput> first = Grid(b, 2, 2, 1000, f);
    b.Paragraph(u"between");
    const std::vector<HostCellInput> second = Grid(b, 1, 1, 1000, f);
    b.Table(2, 2, first);
    b.Table(1, 1, second);
    b.Paragraph(u"after");
    const std::vector<uint8_t> bytes = b.Build();
    mw::HostBufferReader reader;
    AttachMainBlock(bytes, reader);
    mw::exp::TableModel model;
    model.Build(reader, nullptr);
    const mw::exp::CTable* root = model.Root();
    const mw::exp::CTable* out = nullptr;
    // The result is 2 before the first child, 1 inside a child, 4 between two children and 3 after
    // the last one.
    EXPECT_EQ(mw::exp::CTable::ChildAt(root, 1, &out), 2u);
    EXPECT_EQ(mw::exp::CTable::ChildAt(root, first[3].last, &out), 1u);
    EXPECT_EQ(out, root->firstChild);
    // Two past the table's end lies inside the paragraph "between". For such a gap the table
    // handed back is the one before it.
    EXPECT_EQ(mw::exp::CTable::ChildAt(root, first[3].last + 2, &out), 4u);
    EXPECT_EQ(out, root->firstChild);
    EXPECT_EQ(mw::exp::CTable::ChildAt(root, second[0].last + 1, &out), 3u);
    EXPECT_EQ(out, root->lastChild);
    // Starting at 9 shows that CellAt really wrote both values, since the expected 1 cannot be
    // left over.
    uint32_t row = 9, column = 9;
    const mw::exp::Cell* rowFirst = nullptr;
    const mw::exp::Cell* cell = nullptr;
    ASSERT_TRUE(
        mw::exp::CTable::CellAt(root->firstChild, first[3].first, &row, &column, &rowFirst, &cell));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 1u);
    // The fourth cell is in row 1, and that row begins with the third, so rowFirst is the first
    // cell of the row that was hit, not of the table.
    EXPECT_EQ(rowFirst->first, first[2].first);
    EXPECT_FALSE(mw::exp::CTable::CellAt(root->firstChild, 1, &row, &column, &rowFirst, &cell));
}

TEST(TableExport, RowGroupsThatTouchAreWrittenAsOneTable) {
    // The host keeps a table as groups of rows: here a row of two cells and a
    // row of three. Touching groups share one w:tbl and its grid; a
    // paragraph between them keeps two tables.
    for (bool between : {false, true}) {
        HostDocBuilder b;
        const uint16_t f = b.CellFormat(PlainCellFormat());
        const std::vector<HostCellInput> two = Grid(b, 1, 2, 1500, f);
        if (between) b.Paragraph(u"between");
        const std::vector<HostCellInput> three = Grid(b, 1, 3, 1000, f);
        b.Table(1, 2, two);
        b.Table(1, 3, three);
        b.Paragraph(u"after");
        const Exported e = ExportValid(b);
        const std::vector<std::string> tables = Elements(e.document, "w:tbl");
        ASSERT_EQ(tables.size(), between ? 2u : 1u);
        // With the paragraph in place the number of tables is the whole check; the common grid
        // below exists just for the joined case.
        if (between) continue;
        EXPECT_EQ(Count(tables[0], "<w:tr>"), 2u);
        // Boundaries 0, 1000, 1500, 2000, 3000.
        EXPECT_EQ(Count(tables[0], "<w:gridCol "), 4u);
        const std::vector<std::string> rows = Elements(tables[0], "w:tr");
        // Both cells cross a boundary that comes from the other row: 0 to 1500 passes 1000, and
        // 1500 to 3000 passes 2000, so each spans two columns.
        EXPECT_EQ(Count(rows[0], "<w:gridSpan w:val=\"2\"/>"), 2u) << rows[0];
        // Here only the middle cell, 1000 to 2000, passes a foreign boundary, the one at 1500. The
        // outer two cover a single column each and write no span.
        EXPECT_EQ(Count(rows[1], "<w:gridSpan w:val=\"2\"/>"), 1u) << rows[1];
    }
}

TEST(TableExport, SectionBreakInsideATableSplitsIt) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    const std::vector<HostCellInput> cells = Grid(b, 3, 2, 1500, f);
    b.Table(3, 2, cells);
    b.Paragraph(u"after");
    // Section 1 ends inside the table's first row.
    b.SectionEnd(1, cells[0].last);
    // The second section ends with the text, and each of the two ends gets its own section record
    // below.
    b.SectionEnd(2, b.Length());
    b.AddSection({});
    b.AddSection({});
    const Exported e = ExportValid(b);
    const std::vector<std::string> tables = Elements(e.document, "w:tbl");
    ASSERT_EQ(tables.size(), 2u);
    // The break falls after the first cell of row 0, but a row cannot be divided, so the whole row
    // stays in the first piece and the other two rows form the second.
    EXPECT_EQ(Count(tables[0], "<w:tr>"), 1u);
    EXPECT_EQ(Count(tables[1], "<w:tr>"), 2u);
    EXPECT_EQ(Count(e.document, "<w:sectPr"), 2u);
    // The section's break paragraph stands between the two pieces.
    const size_t end1 = e.document.find("</w:tbl>");
    const size_t sect = e.document.find("<w:sectPr");
    const size_t start2 = e.document.find("<w:tbl>", end1);
    EXPECT_LT(end1, sect);
    EXPECT_LT(sect, start2);
    // The second piece follows the first directly: its top is written per cell.
    EXPECT_NE(Elements(tables[1], "w:tc").at(0).find("<w:tcBorders><w:top"), std::string::npos);
}

TEST(TableExport, ParagraphRunningIntoATableIsCutAtItsStart) {
    HostDocBuilder b;
    const uint16_t f = b.CellFormat(PlainCellFormat());
    // Run adds text without ending the paragraph, so in the host "lead" and "cell" share one
    // paragraph and the table starts in the middle of it. The export has to close the paragraph
    // before w:tbl and leave "cell" to the table.
    b.Run(u"lead");
    HostCellInput cell = TextCell(b, u"cell", 0, 2000, f);
    b.Table(1, 1, {cell});
    b.Paragraph(u"after");
    const Exported e = ExportValid(b);
    const std::vector<std::string> tables = Elements(e.document, "w:tbl");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].find("lead"), std::string::npos);
    EXPECT_NE(tables[0].find("cell"), std::string::npos);
    EXPECT_LT(e.document.find("lead"), e.document.find("<w:tbl>"));
}

// ---- inconsistent and hostile tables

TEST(TableExport, InconsistentTablesFailWithNine) {
    // Each case damages the structure in a way that has no sensible reading, and the export must
    // refuse it with code 9 instead of writing a package. Plain Export is used for that reason.
    struct Case {
        const char* what;
        std::function<void(HostDocBuilder&, uint16_t)> build;
    };
    const Case cases[] = {
        {"overlapping tables",
         [](HostDocBuilder& b, uint16_t f) {
             const std::vector<HostCellInput> g = Grid(b, 2, 1, 1000, f);
             HostCellInput tail = TextCell(b, u"tail", 0, 1000, f);
             b.Table(2, 1, g);
             // Starts in the first table's second row, ends after it.
             HostCellInput over = tail;
             // The range now runs from the second row of the first table to the end of "tail". It
             // is neither inside the first table nor after it, so it fits nowhere in the tree.
             over.first = g[1].first;
             b.Table(1, 1, {over});
         }},
        {"cell format 0",
         [](HostDocBuilder& b, uint16_t f) {
             std::vector<HostCellInput> g = Grid(b, 1, 1, 1000, f);
             // Formats are numbered from 1, so 0 names none.
             g[0].format = 0;
             b.Table(1, 1, g);
         }},
        {"cell format past the records",
         [](HostDocBuilder& b, uint16_t f) {
             std::vector<HostCellInput> g = Grid(b, 1, 1, 1000, f);
             // One format was added to this builder, so there is no record 7.
             g[0].format = 7;
             b.Table(1, 1, g);
         }},
        {"first position 0",
         [](HostDocBuilder& b, uint16_t f) {
             std::vector<HostCellInput> g = Grid(b, 1, 1, 1000, f);
             // Text positions count from 1 as well, so no cell can start at 0.
             g[0].first = 0;
             b.Table(1, 1, g);
         }},
        {"a continuation that lines up with nothing above",
         [](HostDocBuilder& b, uint16_t f) {
             std::vector<HostCellInput> g = Grid(b, 1, 1, 1000, f);
             // The row above has its edges at 0 and 1000. A continuation that starts at 500
             // matches neither, so there is no cell for it to continue.
             g.push_back(EmptyCell(b, 500, 1000, f, 2));
             b.Table(2, 1, g);
         }},
    };
    for (const Case& c : cases) {
        HostDocBuilder b;
        const uint16_t f = b.CellFormat(PlainCellFormat());
        c.build(b, f);
        b.Paragraph(u"after");
        EXPECT_EQ(Export(b).code, 9) << c.what;
    }
}

TEST(TableExport, HostileCellValuesStillGiveAValidPackage) {
    // The counterpart of the cases above: here values are out of range while the structure can
    // still be made sense of, so the export has to succeed, and with a package that validates.
    struct Case {
        const char* what;
        std::function<void(std::vector<HostCellInput>&, HostDocBuilder&)> change;
    };
    const Case cases[] = {
        {"absurd widths and edges",
         [](std::vector<HostCellInput>& g, HostDocBuilder&) {
             g[0].width = 0xFFFFFFFF;
             // Edge and width are close to the 32-bit limit, so their plain sum wraps around:
             // 0xFFFFFFF0 + 0xFFFFFFFF leaves 0xFFFFFFEF, a right edge to the left of the left
             // one.
             g[1].leftEdge = 0xFFFFFFF0;
             g[1].width = 0xFFFFFFFF;
         }},
        {"a last cell past the text",
         [](std::vector<HostCellInput>& g, HostDocBuilder&) { g[3].last = 60000; }},
        {"cells out of order",
         [](std::vector<HostCellInput>& g, HostDocBuilder&) { std::swap(g[1].last, g[2].last); }},
        {"merge flags everywhere",
         [](std::vector<HostCellInput>& g, HostDocBuilder&) {
             // All bits at once also mark the cells of the first row and first column as
             // continuations, where there is nothing above or to the left to continue.
             for (HostCellInput& c : g) c.flags = 0xFFFF;
         }},
        {"a table past the text",
         [](std::vector<HostCellInput>& g, HostDocBuilder&) {
             for (HostCellInput& c : g) {
                 // All four cells get the same range, far behind the last paragraph, so the table
                 // has no text that it could be placed around.
                 c.first = 50000;
                 c.last = 50001;
             }
         }},
    };
    for (const Case& c : cases) {
        HostDocBuilder b;
        // Every case also runs with a negative border, margin and row height and a vertical
        // alignment outside the known values, so each change is tested on top of a format that
        // needs correcting itself.
        HostCellFormat odd = PlainCellFormat(-300, -2000);
        odd.rowHeight = -5;
        odd.verticalAlign = 200;
        const uint16_t f = b.CellFormat(odd);
        std::vector<HostCellInput> g = Grid(b, 2, 2, 1000, f);
        // The change has to come before Table, which receives the cells as they are at that
        // moment.
        c.change(g, b);
        b.Table(2, 2, g);
        b.Paragraph(u"after");
        const Exported e = Export(b);
        EXPECT_EQ(e.code, 0) << c.what;
        EXPECT_EQ(mwtest::ValidateDocx(e.package), "") << c.what;
        // Only the balance of the tags is required, not a number of tables, so a case may end with
        // the table written or left out.
        EXPECT_EQ(Count(e.document, "<w:tbl>"), Count(e.document, "</w:tbl>")) << c.what;
    }
}

}  // namespace

namespace {

// A permission of one table column comes back as one: the import gives it
// the cells of that column in its row, the export names the column again.
TEST(TableExport, ColumnPermissionKeepsItsColumns) {
    mwtest::ScopedFakeFonts fonts;
    auto tc = [](const std::string& text) {
        return "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + text +
               "</w:t></w:r></w:p></w:tc>";
    };
    // Columns count from 0 in colFirst and colLast, so 1 names the middle one, with "b" and "f".
    // The first permission opens in row 0 and closes at the end of row 1; the second is an
    // ordinary range inside a paragraph and serves as the contrast.
    const std::string body =
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol "
        "w:w=\"1000\"/></w:tblGrid><w:tr><w:permStart w:id=\"1\" w:ed=\"ann\" "
        "w:colFirst=\"1\" w:colLast=\"1\"/>" +
        tc("a") + tc("b") + tc("c") + "</w:tr><w:tr>" + tc("e") + tc("f") + tc("g") +
        "<w:permEnd w:id=\"1\"/></w:tr></w:tbl><w:p/>" +
        "<w:p><w:permStart w:id=\"2\" w:edGrp=\"everyone\"/><w:r><w:t>d</w:t></w:r>"
        "<w:permEnd w:id=\"2\"/></w:p>";
    const std::string d = mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    std::smatch m;
    const std::regex perm("<w:permStart ([^>]*)/>");
    std::vector<std::string> starts;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), perm); it != std::sregex_iterator();
         ++it)
        starts.push_back((*it)[1].str());
    // Exactly two starts: one for the column and one for the paragraph. A column permission split
    // into one for each cell would raise the number.
    ASSERT_EQ(starts.size(), 2u) << d;
    EXPECT_NE(starts[0].find("w:colFirst=\"1\" w:colLast=\"1\""), std::string::npos) << starts[0];
    // The ordinary range must not pick up column attributes on the way through import and export.
    EXPECT_EQ(starts[1].find("w:colFirst"), std::string::npos) << starts[1];
    // The column's permission starts in the cell of "b".
    EXPECT_LT(d.find(">a<"), d.find("<w:permStart"));
    // Together with the check before it, this puts the start between "a" and "b", although the
    // input had it in front of the whole row.
    EXPECT_LT(d.find("<w:permStart"), d.find(">b<"));
}

}  // namespace
