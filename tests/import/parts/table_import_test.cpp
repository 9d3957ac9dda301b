// Tables through MV_Import: the host document's table sets, cells and cell
// formats as HostBufferReader reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "host/block_table_state.h"
#include "host/host_block_format.h"
#include "host/le_bytes.h"
#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_document.h"
#include "support/importfields_harness.h"

namespace mwtest {
namespace {

struct Grid {
    uint32_t rows = 0, columns = 0;
    std::vector<mw::HostCellRecord> cells;
};

// The table sets of a block, its cell formats and its text.
struct Tables {
    std::vector<Grid> grids;
    std::vector<mw::HostCellFormat> formats;
    std::u16string text;

    // The text of a cell without its final paragraph mark.
    std::u16string CellText(const mw::HostCellRecord& c) const {
        if (c.end < c.start || c.start == 0) return u"";
        return text.substr(c.start - 1, c.end - c.start);
    }
    const mw::HostCellFormat& Format(const mw::HostCellRecord& c) const {
        return formats.at(c.tableRecord - 1);
    }
};

Tables Read(const ImportedDocument& doc) {
    Tables t;
    const mw::HostBufferReader& r = *doc.MainStory().At(0);
    t.text = r.Text();
    const mw::BlockSection& s = r.tableSets;
    if (s.present) {
        const uint8_t* p = s.data;
        const uint8_t* limit = s.data + s.bytes;
        for (uint32_t g = 0; g < s.count; ++g) {
            Grid grid;
            grid.rows = mw::hostfmt::Ld16(p + mw::HostTableGridHead::kRows);
            grid.columns = mw::hostfmt::Ld16(p + mw::HostTableGridHead::kColumns);
            p += mw::hostblock::kTableGridHeadSize;
            for (uint32_t k = 0; k < grid.rows * grid.columns; ++k) {
                mw::HostCellRecord c;
                EXPECT_TRUE(mw::HostCellRecord::DecodeFrom(p, limit, &c));
                p += mw::HostCellRecord::kSize;
                grid.cells.push_back(c);
            }
            t.grids.push_back(grid);
        }
    }
    for (uint32_t i = 0; i < r.tableRecords.count; ++i) {
        mw::TableRecord80 rec;
        std::copy_n(r.tableRecords.data + i * mw::hostblock::kTableRecordBaseSize,
                    mw::hostblock::kTableRecordBaseSize, rec.bytes.begin());
        if (r.tableRecordExt.present)
            std::copy_n(r.tableRecordExt.data + i * mw::hostblock::kTableRecordExtSize,
                        mw::hostblock::kTableRecordExtSize,
                        rec.bytes.begin() + mw::hostblock::kTableRecordBaseSize);
        mw::HostCellFormat f;
        EXPECT_TRUE(mw::HostCellFormat::DecodeFrom(rec.bytes.data(), rec.bytes.data() + rec.bytes.size(), &f));
        t.formats.push_back(f);
    }
    return t;
}

std::string Tc(const std::string& text, const std::string& tcPr = "") {
    return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + "<w:p><w:r><w:t>" +
           text + "</w:t></w:r></w:p></w:tc>";
}

std::string Tr(const std::string& cells, const std::string& trPr = "") {
    return "<w:tr>" + (trPr.empty() ? "" : "<w:trPr>" + trPr + "</w:trPr>") + cells + "</w:tr>";
}

std::string Tbl(const std::string& rows, const std::string& tblPr = "",
                const std::string& grid = "") {
    return "<w:tbl>" + (tblPr.empty() ? "" : "<w:tblPr>" + tblPr + "</w:tblPr>") +
           (grid.empty() ? "" : "<w:tblGrid>" + grid + "</w:tblGrid>") + rows + "</w:tbl>";
}

std::string Cols(std::initializer_list<int> widths) {
    std::string s;
    for (int w : widths) s += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    return s;
}

Tables Import(const std::string& body, const std::string& styles = "") {
    ScopedFakeFonts fonts;
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", DocumentXml(body + "<w:p/>")}};
    if (!styles.empty()) {
        parts.emplace_back(
            "word/_rels/document.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
            "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>");
        parts.emplace_back("word/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" +
                                                  std::string(kWordNs) + "\">" + styles + "</w:styles>");
    }
    ImportedDocument doc(MakeDocx(parts));
    EXPECT_EQ(doc.Code(), 0);
    if (doc.Code() != 0) return {};
    return Read(doc);
}

TEST(TableImport, RowsAndCellsKeepTheirTextInTheirCells) {
    const Tables t = Import(Tbl(Tr(Tc("a") + Tc("b") + Tc("c")) + Tr(Tc("d") + Tc("e") + Tc("f")) +
                                Tr(Tc("g") + Tc("h")),
                                "", Cols({1000, 1000, 1000})));
    // Rows without vertical merges are one table set each.
    ASSERT_EQ(t.grids.size(), 3u);
    EXPECT_EQ(t.grids[0].columns, 3u);
    EXPECT_EQ(t.grids[2].columns, 2u);
    std::u16string all;
    for (const auto& g : t.grids)
        for (const auto& c : g.cells) all += t.CellText(c) + u"|";
    EXPECT_EQ(all, u"a|b|c|d|e|f|g|h|");
    EXPECT_EQ(t.grids[0].cells[1].leftEdge, 1000u);
    EXPECT_EQ(t.grids[0].cells[1].width, 1000u);
}

TEST(TableImport, TablesThatCannotBeBuiltKeepTheirText) {
    // A table with a row of no cells, then 40 tables each nested in the
    // cell of the one before: more than the host holds.
    std::string nested;
    for (int i = 0; i < 40; ++i)
        nested += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>n" + std::to_string(i) + "</w:t></w:r></w:p>";
    for (int i = 0; i < 40; ++i) nested += "</w:tc></w:tr></w:tbl><w:p/>";
    const Tables t = Import(Tbl("<w:tr></w:tr>" + Tr(Tc("kept"))) + nested);
    EXPECT_NE(t.text.find(u"kept"), std::u16string::npos);
    for (int i = 0; i < 40; ++i) {
        const std::string n = "n" + std::to_string(i);
        EXPECT_NE(t.text.find(std::u16string(n.begin(), n.end())), std::u16string::npos) << n;
    }
    // The tables the host holds are built; the deeper ones are paragraphs
    // of the deepest cell, which keeps them all.
    ASSERT_EQ(t.grids.size(), 32u);
    const auto& deepest = t.grids[31].cells[0];
    EXPECT_NE(t.CellText(deepest).find(u"n39"), std::u16string::npos);
}

TEST(TableImport, WidthsGridAndPlacement) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<uint32_t> lefts, widths;
    } cases[] = {
        {"tcW spanning two new columns", Tbl(Tr(Tc("a", "<w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:gridSpan w:val=\"2\"/>"))),
         {0}, {2000}},
        {"tblW 5000 with cells of 6000", Tbl(Tr(Tc("a", "<w:tcW w:w=\"3000\" w:type=\"dxa\"/>") + Tc("b", "<w:tcW w:w=\"3000\" w:type=\"dxa\"/>")),
                                             "<w:tblW w:w=\"5000\" w:type=\"dxa\"/>", Cols({3000, 3000})),
         {0, 2500}, {2500, 2500}},
        {"gridBefore beyond the grid", Tbl(Tr(Tc("a"), "<w:gridBefore w:val=\"5\"/>"), "", Cols({1000, 1000, 1000})),
         {0}, {3000}},
        {"pct 2500 of 9000", Tbl(Tr(Tc("a") + Tc("b")), "<w:tblW w:w=\"2500\" w:type=\"pct\"/>", Cols({3000, 3000})),
         {0, 2250}, {2250, 2250}},
        {"dxa 0 is automatic", Tbl(Tr(Tc("a") + Tc("b")), "<w:tblW w:w=\"0\" w:type=\"dxa\"/>", Cols({3000, 3000})),
         {0, 3000}, {3000, 3000}},
        {"centred 4000 in 9000", Tbl(Tr(Tc("a")), "<w:jc w:val=\"center\"/>", Cols({4000})), {2500}, {4000}},
        // The first cell's margin (108 by default), at least half its left
        // border, is taken from the indent: a border of 240 twips gives 120,
        // one of 120 twips leaves 108, a margin of 200 wins.
        {"indent less half the left border",
         Tbl(Tr(Tc("a", "<w:tcBorders><w:left w:val=\"single\" w:sz=\"96\"/></w:tcBorders>")),
             "<w:tblInd w:w=\"1000\" w:type=\"dxa\"/>", Cols({4000})),
         {880}, {4000}},
        {"indent less the default margin",
         Tbl(Tr(Tc("a", "<w:tcBorders><w:left w:val=\"single\" w:sz=\"48\"/></w:tcBorders>")),
             "<w:tblInd w:w=\"1000\" w:type=\"dxa\"/>", Cols({4000})),
         {892}, {4000}},
        {"indent less the first cell's margin",
         Tbl(Tr(Tc("a", "<w:tcBorders><w:left w:val=\"single\" w:sz=\"48\"/></w:tcBorders>"
                        "<w:tcMar><w:left w:w=\"200\" w:type=\"dxa\"/></w:tcMar>")),
             "<w:tblInd w:w=\"1000\" w:type=\"dxa\"/>", Cols({4000})),
         {800}, {4000}},
        {"absurd widths and spans", Tbl(Tr(Tc("a", "<w:tcW w:w=\"2147483647\" w:type=\"dxa\"/><w:gridSpan w:val=\"1000000000\"/>") +
                                           Tc("b", "<w:tcW w:w=\"-5\" w:type=\"dxa\"/>")),
                                        "<w:tblW w:w=\"-7\" w:type=\"pct\"/>"),
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text width of 11880 - 2 x 1440 = 9000.
        std::string body = c.body;
        body += "<w:sectPr><w:pgSz w:w=\"11880\"/><w:pgMar w:left=\"1440\" w:right=\"1440\"/></w:sectPr>";
        const Tables t = Import(body);
        ASSERT_EQ(t.grids.size(), 1u);
        if (c.lefts.empty()) {
            for (const auto& cell : t.grids[0].cells) EXPECT_LE(cell.width, 31680u * 64);
            continue;
        }
        ASSERT_EQ(t.grids[0].cells.size(), c.lefts.size());
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            EXPECT_EQ(t.grids[0].cells[i].leftEdge, c.lefts[i]) << i;
            EXPECT_EQ(t.grids[0].cells[i].width, c.widths[i]) << i;
        }
    }
}

TEST(TableImport, BordersMarginsShadingAndRowFlags) {
    const std::string border = "w:val=\"single\" w:sz=\"16\" w:color=\"FF0000\"";
    const Tables t = Import(Tbl(
        Tr(Tc("a", "<w:tcBorders><w:top " + border + "/></w:tcBorders><w:tcMar><w:left w:w=\"300\" w:type=\"dxa\"/></w:tcMar>"
                   "<w:shd w:val=\"clear\" w:fill=\"000000\"/><w:vAlign w:val=\"center\"/>") +
               Tc("b", "<w:shd w:val=\"clear\" w:fill=\"808080\"/>"),
           "<w:cantSplit/><w:tblHeader/><w:trHeight w:val=\"400\" w:hRule=\"exact\"/>"),
        "<w:tblBorders><w:left " + border + "/><w:insideV w:val=\"single\" w:sz=\"8\"/></w:tblBorders>"
        "<w:tblCellMar><w:top w:w=\"50\" w:type=\"dxa\"/><w:right w:w=\"90\" w:type=\"dxa\"/></w:tblCellMar>",
        Cols({2000, 2000})));
    ASSERT_EQ(t.grids.size(), 1u);
    const auto& a = t.Format(t.grids[0].cells[0]);
    const auto& b = t.Format(t.grids[0].cells[1]);
    EXPECT_EQ(a.border[0], 40u);  // table left border, 2 pt
    EXPECT_EQ(a.border[1], 40u);  // own top border
    EXPECT_EQ(a.border[2], 20u);  // insideV between the cells
    EXPECT_EQ(b.border[0], 20u);
    EXPECT_EQ(b.border[2], 0u);   // no right border anywhere
    EXPECT_EQ(a.colour[0], 0x0000FFu);
    EXPECT_EQ(a.colour[3], 0x40000000u);
    // tcMar with only left keeps the table's other margins; the left margin
    // is less the left border.
    EXPECT_EQ(a.margin[0], 260u);
    EXPECT_EQ(a.margin[1], 50u);
    EXPECT_EQ(a.margin[2], 70u);
    EXPECT_EQ(b.margin[0], 88u);
    EXPECT_EQ(a.shading, 0u);
    EXPECT_EQ(a.verticalAlign, 1u);
    EXPECT_EQ(a.rowFlags, 2u | 8u);
    EXPECT_EQ(a.rowHeight, 400u);
}

TEST(TableImport, BlackFillWhitensAutomaticText) {
    ScopedFakeFonts fonts;
    ImportedDocument doc(MakeSimpleDocx(
        Tbl(Tr(Tc("dark", "<w:shd w:val=\"clear\" w:fill=\"000000\"/>") +
               Tc("grey", "<w:shd w:val=\"clear\" w:fill=\"808080\"/>"))) +
        "<w:p/>"));
    ASSERT_EQ(doc.Code(), 0);
    mw::TextRun run;
    mw::HostCharFormat format;
    ASSERT_TRUE(doc.RunAt(1, run, format));
    EXPECT_EQ(run.textColour, 0x00FFFFFFu);
    ASSERT_TRUE(doc.RunAt(6, run, format));
    EXPECT_NE(run.textColour, 0x00FFFFFFu);
}

TEST(TableImport, HorizontalAndVerticalMerges) {
    const Tables h = Import(Tbl(Tr(Tc("x", "<w:hMerge w:val=\"restart\"/>") + Tc("y", "<w:hMerge/>") +
                                   Tc("", "<w:hMerge w:val=\"continue\"/>")),
                                "", Cols({1000, 1000, 1000})));
    ASSERT_EQ(h.grids.size(), 1u);
    ASSERT_EQ(h.grids[0].cells.size(), 3u);
    EXPECT_EQ(h.grids[0].cells[0].mergeFlags, 4u);
    EXPECT_EQ(h.grids[0].cells[1].mergeFlags, 1u);
    EXPECT_EQ(h.grids[0].cells[2].mergeFlags, 1u);
    // The merged cell's text joins the first cell; the first spans all.
    EXPECT_EQ(h.CellText(h.grids[0].cells[0]), u"x\ny");
    EXPECT_EQ(h.grids[0].cells[0].width, 3000u);

    const Tables v = Import(Tbl(Tr(Tc("top", "<w:vMerge w:val=\"restart\"/>") + Tc("1")) +
                                Tr("<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>" + Tc("2")) +
                                Tr("<w:tc><w:tcPr><w:vMerge w:val=\"continue\"/></w:tcPr><w:p/></w:tc>" + Tc("3")),
                                "", Cols({1000, 1000})));
    ASSERT_EQ(v.grids.size(), 1u);
    EXPECT_EQ(v.grids[0].rows, 3u);
    EXPECT_EQ(v.grids[0].cells[2].mergeFlags, 2u);
    EXPECT_EQ(v.grids[0].cells[4].mergeFlags, 2u);

    // A continue that matches no cell above keeps its text and loses only
    // its top border.
    const std::string top = "<w:tcBorders><w:top w:val=\"single\" w:sz=\"8\"/></w:tcBorders>";
    const Tables u = Import(Tbl(Tr(Tc("wide", "<w:gridSpan w:val=\"2\"/>")) +
                                Tr(Tc("kept", "<w:vMerge/>" + top) + Tc("z")),
                                "", Cols({1000, 1000})));
    ASSERT_EQ(u.grids.size(), 2u);
    EXPECT_EQ(u.CellText(u.grids[1].cells[0]), u"kept");
    EXPECT_EQ(u.grids[1].cells[0].mergeFlags, 0u);
    EXPECT_EQ(u.Format(u.grids[1].cells[0]).border[1], 0u);
}

TEST(TableImport, NestedTablesFollowTheirRowAndShareFormats) {
    const Tables t = Import(
        Tbl(Tr(Tc("a") + "<w:tc>" + Tbl(Tr(Tc("in1") + Tc("in2")), "", Cols({500, 500})) + "<w:p/></w:tc>") +
                Tr(Tc("b") + Tc("c")),
            "", Cols({2000, 2000})) +
        "<w:p/>" + Tbl(Tr(Tc("second") + Tc("table")), "", Cols({2000, 2000})));
    ASSERT_EQ(t.grids.size(), 4u);
    EXPECT_EQ(t.grids[1].columns, 2u);
    EXPECT_EQ(t.CellText(t.grids[1].cells[0]), u"in1");
    // The nested table's edges are within its parent cell.
    EXPECT_EQ(t.grids[1].cells[0].leftEdge, 0u);
    EXPECT_EQ(t.grids[1].cells[1].leftEdge, 500u);
    EXPECT_EQ(t.CellText(t.grids[3].cells[0]), u"second");
    // Equal cells of the two outer tables share one format.
    EXPECT_EQ(t.grids[2].cells[0].tableRecord, t.grids[3].cells[0].tableRecord);
}

TEST(TableImport, RowsInCustomXmlAndContentControlsBuild) {
    // (A table in a comment, which gives plain paragraphs, is checked by
    // the comments reader's tests.)
    const Tables t = Import(
        "<w:tbl><w:customXml w:element=\"x\"><w:tr>" + Tc("cx") + "</w:tr></w:customXml>"
        "<w:sdt><w:sdtContent><w:tr>" + Tc("sdt") + "</w:tr></w:sdtContent></w:sdt></w:tbl>");
    ASSERT_EQ(t.grids.size(), 2u);
    EXPECT_EQ(t.CellText(t.grids[0].cells[0]), u"cx");
    EXPECT_EQ(t.CellText(t.grids[1].cells[0]), u"sdt");
}

std::string Fill(const std::string& rgb) {
    return "<w:tcPr><w:shd w:val=\"clear\" w:fill=\"" + rgb + "\"/></w:tcPr>";
}

// A table style whose conditional parts fill the cells (as COLORREF:
// band1Horz 0x0000FF, band2Horz 0xFF0000), firstRow green with a bottom border, firstCol grey,
// nwCell yellow.
const std::string kBandStyle =
    "<w:style w:type=\"paragraph\" w:styleId=\"Para\"><w:name w:val=\"Para\"/></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Bands\"><w:name w:val=\"Bands\"/>"
    "<w:tblPr><w:tblStyleRowBandSize w:val=\"1\"/></w:tblPr>"
    "<w:tblStylePr w:type=\"band1Horz\">" + Fill("FF0000") + "</w:tblStylePr>"
    "<w:tblStylePr w:type=\"band2Horz\">" + Fill("0000FF") + "</w:tblStylePr>"
    "<w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:tcBorders><w:bottom w:val=\"single\" "
    "w:sz=\"24\"/></w:tcBorders><w:shd w:val=\"clear\" w:fill=\"00FF00\"/></w:tcPr></w:tblStylePr>"
    "<w:tblStylePr w:type=\"nwCell\">" + Fill("FFFF00") + "</w:tblStylePr>"
    "</w:style>";

TEST(TableImport, TableStyleConditionalPartsAndBanding) {
    struct Case {
        const char* name;
        std::string tblPr;
        std::vector<uint32_t> firstCellFills;  // cell 2 of each row (cell 1 is firstCol)
    } cases[] = {
        // Look 0x4A0: the first row is the header, then bands of one row.
        {"default look", "<w:tblStyle w:val=\"Bands\"/>", {0x00FF00, 0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000}},
        // A band size of 5 counts as 3.
        {"band size 5", "<w:tblStyle w:val=\"Bands\"/><w:tblStyleRowBandSize w:val=\"5\"/>",
         {0x00FF00, 0x0000FF, 0x0000FF, 0x0000FF, 0xFF0000}},
        // No header row: the first row is a band.
        {"no first row", "<w:tblStyle w:val=\"Bands\"/><w:tblLook w:val=\"0080\"/>",
         {0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}},
        // A paragraph style named as table style gives no style.
        {"paragraph style", "<w:tblStyle w:val=\"Para\"/>", {0x50000000, 0x50000000, 0x50000000, 0x50000000, 0x50000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rows;
        for (int r = 0; r < 5; ++r) rows += Tr(Tc("a") + Tc("b"));
        const Tables t = Import(Tbl(rows, c.tblPr, Cols({1000, 1000})), kBandStyle);
        ASSERT_EQ(t.grids.size(), 5u);
        for (size_t r = 0; r < 5; ++r) {
            const auto& f = t.Format(t.grids[r].cells[1]);
            EXPECT_EQ(f.shading, c.firstCellFills[r]) << "row " << r;
        }
        if (std::string(c.name) == "default look") {
            // The firstRow part's bottom border reaches the first row's cells;
            // the top-left cell (firstRow, firstCol, nwCell) takes nwCell's fill.
            EXPECT_EQ(t.Format(t.grids[0].cells[1]).border[3], 60u);
            EXPECT_EQ(t.Format(t.grids[1].cells[1]).border[3], 0u);
            EXPECT_EQ(t.Format(t.grids[0].cells[0]).shading, 0x00FFFFu);
        }
    }
}

// The import makes a cell's format again only where its inputs change,
// and copies it where the last cell of its place in a row of its kind had
// the same: every input still shows, across rows and across tables.
TEST(TableImport, CellFormatsFollowEachInputAcrossRowsAndTables) {
    auto table = [](const std::string& insideSize, bool varied) {
        std::string rows;
        for (int r = 0; r < 4; ++r) {
            const std::string middle = varied && r == 3 ? "<w:vAlign w:val=\"center\"/>" : "";
            rows += Tr(Tc("a") + Tc("b", middle) + Tc("c"),
                       varied && r == 2 ? "<w:trHeight w:val=\"500\" w:hRule=\"exact\"/>" : "");
        }
        return Tbl(rows,
                   "<w:tblBorders><w:insideH w:val=\"single\" w:sz=\"" + insideSize +
                       "\"/><w:insideV w:val=\"single\" w:sz=\"8\"/></w:tblBorders>",
                   Cols({1000, 1000, 1000}));
    };
    const Tables t = Import(table("8", true) + "<w:p/>" + table("16", false) + "<w:p/>" +
                            table("8", true));
    ASSERT_EQ(t.grids.size(), 12u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const bool varied = k != 1;
        for (size_t r = 0; r < 4; ++r) {
            const Grid& g = t.grids[k * 4 + r];
            ASSERT_EQ(g.cells.size(), 3u);
            for (size_t c = 0; c < 3; ++c) {
                const mw::HostCellFormat& f = t.Format(g.cells[c]);
                EXPECT_EQ(f.border[0], c == 0 ? 0 : 20) << r << "," << c;       // insideV
                EXPECT_EQ(f.border[2], c == 2 ? 0 : 20) << r << "," << c;
                EXPECT_EQ(f.border[1], r == 0 ? 0 : varied ? 20 : 40) << r << "," << c;  // insideH
                EXPECT_EQ(f.border[3], r == 3 ? 0 : varied ? 20 : 40) << r << "," << c;
                EXPECT_EQ(f.rowHeight, varied && r == 2 ? 500 : 0) << r << "," << c;
                EXPECT_EQ(f.verticalAlign, varied && r == 3 && c == 1 ? 1u : 0u) << r << "," << c;
            }
        }
    }
    // The third table makes the first table's formats: the story holds them
    // once.
    for (size_t i = 0; i < 4; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(t.grids[8 + i].cells[c].tableRecord, t.grids[i].cells[c].tableRecord);
    EXPECT_NE(t.grids[1].cells[1].tableRecord, t.grids[5].cells[1].tableRecord);
}

// A cell's paragraphs take the formatting of the style's conditional parts
// whatever stands before them in the cell.
TEST(TableImport, CellParagraphsAfterOtherContentKeepTheCellsFormatting) {
    ScopedFakeFonts fonts;
    const std::string loud =
        "<w:style w:type=\"table\" w:styleId=\"Loud\"><w:name w:val=\"Loud\"/>"
        "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>";
    auto cell = [](const std::string& before, const std::string& text) {
        return "<w:tc>" + before + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
    };
    auto row = [&](const std::string& n) {
        return Tr(cell("<w:bookmarkStart w:id=\"" + n + "\" w:name=\"m" + n + "\"/>", "bm" + n) +
                  "<w:tc><w:sdt><w:sdtContent><w:p><w:r><w:t>sd" + n +
                  "</w:t></w:r></w:p></w:sdtContent></w:sdt></w:tc>" +
                  cell("", "pl" + n));
    };
    const std::string body =
        Tbl(row("0") + row("1"), "<w:tblStyle w:val=\"Loud\"/>", Cols({1000, 1000, 1000})) +
        "<w:p/>";
    ImportedDocument doc(MakeDocx(
        {{"word/document.xml", DocumentXml(body)},
         {"word/_rels/document.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
          "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>"},
         {"word/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" +
                                 std::string(kWordNs) + "\">" + loud + "</w:styles>"}}));
    ASSERT_EQ(doc.Code(), 0);
    const std::u16string text = doc.MainStory().At(0)->Text();
    for (const char16_t* word : {u"bm0", u"sd0", u"pl0", u"bm1", u"sd1", u"pl1"}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(word)));
        const size_t at = text.find(word);
        ASSERT_NE(at, std::u16string::npos);
        mw::TextRun run;
        mw::HostCharFormat format;
        ASSERT_TRUE(doc.RunAt(uint32_t(at) + 1, run, format));
        const bool firstRow = word[2] == u'0';
        EXPECT_EQ(mw::hostfmt::Ld16(&format.bytes[mw::HostCharFormat::kWeight]) == 700, firstRow);
    }
}

TEST(TableImport, StylePartBordersReachEveryTableOfTheirStyle) {
    // Tables of two styles in turn, one nested in a cell of the first: each
    // table's first row takes the firstRow bottom border of its own style.
    const std::string thin =
        "<w:style w:type=\"table\" w:styleId=\"Thin\"><w:name w:val=\"Thin\"/>"
        "<w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:tcBorders><w:bottom w:val=\"single\" "
        "w:sz=\"8\"/></w:tcBorders></w:tcPr></w:tblStylePr></w:style>";
    auto table = [](const std::string& style, const std::string& firstCell) {
        return Tbl(Tr(firstCell + Tc("b")) + Tr(Tc("c") + Tc("d")),
                   "<w:tblStyle w:val=\"" + style + "\"/>", Cols({2000, 2000}));
    };
    const std::string nested = "<w:tc>" + table("Thin", Tc("x")) + "<w:p/></w:tc>";
    const Tables t = Import(table("Bands", nested) + "<w:p/>" + table("Thin", Tc("a")) + "<w:p/>" +
                                table("Bands", Tc("a")),
                            kBandStyle + thin);
    // Grids in order: the outer table's first row, the nested table's rows,
    // the outer table's second row, then the two tables after it.
    ASSERT_EQ(t.grids.size(), 8u);
    std::vector<uint32_t> bottoms;
    for (const Grid& g : t.grids) bottoms.push_back(uint32_t(t.Format(g.cells[1]).border[3]));
    EXPECT_EQ(bottoms, std::vector<uint32_t>({60, 20, 0, 0, 20, 0, 60, 0}));
}

TEST(TableImport, FormulaCellsMakeTheNumbersAboveNumeric) {
    ScopedFakeFonts fonts;
    const std::string sum =
        "<w:tc><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>"
        " = SUM(ABOVE) </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:tc>";
    // The host asks to keep fields (host flag 0x80000).
    MW_FILTER_PARAMS params{};
    params.hostVersion = 1800;
    params.hostFlags = 0x80000;
    ImportedDocument doc(
        MakeSimpleDocx(Tbl(Tr("<w:tc><w:p><w:r><w:t xml:space=\"preserve\">  1</w:t></w:r></w:p></w:tc>" + Tc("x")) + Tr(Tc("2") + Tc("y")) + Tr(sum + Tc("z")), "",
                           Cols({1000, 1000})) +
                       "<w:p/>"),
        &params);
    ASSERT_EQ(doc.Code(), 0);
    const mw::HostBufferReader& r = *doc.MainStory().At(0);
    ASSERT_TRUE(r.cellExt.present);
    std::vector<uint8_t> types;
    for (uint32_t i = 0; i < r.cellExt.count; ++i) {
        mw::HostCellExtension e;
        ASSERT_TRUE(mw::HostCellExtension::DecodeFrom(
            r.cellExt.data + i * mw::hostblock::kCellExtensionSize,
            r.cellExt.data + r.cellExt.count * mw::hostblock::kCellExtensionSize, &e));
        types.push_back(e.valueType);
    }
    // The number cells above the formula are numeric; the text cells and
    // the other column are not.
    EXPECT_EQ(types, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));
}

TEST(TableImport, ColumnPermissionEndsAtItsLastColumn) {
    ScopedFakeFonts fonts;
    ImportedDocument doc(MakeSimpleDocx(
        Tbl(Tr("<w:permStart w:id=\"1\" w:ed=\"ann\" w:colFirst=\"2\" w:colLast=\"2\"/>" +
               Tc("a") + Tc("b") + Tc("c") + Tc("d")) +
                Tr(Tc("e") + Tc("f") + Tc("g") + Tc("h") + "<w:permEnd w:id=\"1\"/>"),
            "", Cols({1000, 1000, 1000, 1000})) +
        "<w:p/>"));
    ASSERT_EQ(doc.Code(), 0);
    const mw::HostBufferReader& r = *doc.MainStory().At(0);
    ASSERT_EQ(r.permissions.count, 1u);
    const mw::HostRangeRecord p = r.Permission(0);
    // The third cell of the row ("c" and its mark).
    EXPECT_EQ(p.start, 4u);
    EXPECT_EQ(p.end, 6u);
}

struct PositionView : FieldHarness {
    using FieldHarness::FieldHarness;
    std::vector<mw::BookmarkMark>& Marks() { return store_->marks; }
};

TEST(TableImport, RangeMarkersKnowTheirCell) {
    PositionView im;
    im.Parse(u"<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc><w:tbl><w:tr><w:tc><w:p>"
             u"<w:bookmarkStart w:id='1' w:name='inner'/><w:r><w:t>x</w:t></w:r></w:p>"
             u"</w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl><w:p/>");
    ASSERT_EQ(im.Marks().size(), 1u);
    const auto& position = im.Marks()[0].tablePosition;
    EXPECT_EQ(position[0], 2u);  // nesting level
    EXPECT_EQ(position[2], 1u);  // row
    EXPECT_EQ(position[3], 1u);  // cell
    // The parent cell: row 0, cell 1, reported 1-based.
    EXPECT_EQ(position[5], 1u);
    EXPECT_EQ(position[6], 2u);
    // In a row, in a cell, and the cell starts here.
    EXPECT_EQ(position[7] & 0xFu, 1u | 2u | 4u | 8u);
}

}  // namespace
}  // namespace mwtest
