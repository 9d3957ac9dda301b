// Tables through the whole round trip: packages built in the test go through
// MV_Import and MV_Export, and the exported tables are compared with the
// ones written: their count, rows, cells and merges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/round_trip.h"
#include "support/text_count.h"

namespace {

using mwtest::Count;

std::string Cell(uint32_t width, const std::string& text, const std::string& tcPr = "") {
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/>" + tcPr +
           "</w:tcPr><w:p>" + (text.empty() ? "" : "<w:r><w:t>" + text + "</w:t></w:r>") +
           "</w:p></w:tc>";
}

std::string Grid(std::initializer_list<uint32_t> widths) {
    std::string g = "<w:tblGrid>";
    for (uint32_t w : widths) g += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    return g + "</w:tblGrid>";
}

TEST(TableRoundTrip, TableLongerThanAHostBlockStaysOneTable) {
    // The host keeps at most some 20,000 characters in a block and cuts a
    // long table between rows; the rows of the next block go on in the same
    // w:tbl. In the second case the later rows use only some of the earlier
    // columns' edges, which still fit the grid already written.
    const std::string text(90, 'x');
    for (bool narrower : {false, true}) {
        std::string body = "<w:tbl><w:tblPr/>" + Grid({2000, 3000, 1000});
        for (int r = 0; r < 400; ++r) {
            body += "<w:tr>";
            if (narrower && r >= 200) {
                body += Cell(5000, text + std::to_string(r), "<w:gridSpan w:val=\"2\"/>") +
                        Cell(1000, "z");
            } else {
                body += Cell(2000, text + std::to_string(r)) + Cell(3000, "y") + Cell(1000, "z");
            }
            body += "</w:tr>";
        }
        body += "</w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>";
        const std::string xml =
            mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
        EXPECT_EQ(Count(xml, "<w:tbl>"), 1u) << narrower;
        EXPECT_EQ(Count(xml, "<w:tr>") + Count(xml, "<w:tr "), 400u) << narrower;
        EXPECT_EQ(Count(xml, "<w:tc>"), narrower ? 1000u : 1200u) << narrower;
        EXPECT_EQ(Count(xml, "<w:gridCol "), 3u) << narrower;
        EXPECT_NE(xml.find(text + "399"), std::string::npos);
    }
}

TEST(TableRoundTrip, TableWhoseLaterBlocksNeedNewColumnsSharesOneGrid) {
    // Rows in a later block with an edge that the earlier rows lack: the
    // w:tbl's grid, written before them, holds it already.
    const std::string text(90, 'x');
    const std::string span2 = "<w:gridSpan w:val=\"2\"/>";
    std::string body = "<w:tbl><w:tblPr/>" + Grid({1500, 500, 3000});
    for (int r = 0; r < 400; ++r) {
        body += "<w:tr>";
        if (r >= 300) {
            body += Cell(1500, text + std::to_string(r)) + Cell(3500, "y", span2);
        } else {
            body += Cell(2000, text + std::to_string(r), span2) + Cell(3000, "y");
        }
        body += "</w:tr>";
    }
    body += "</w:tbl><w:p/>";
    const std::string xml =
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    EXPECT_EQ(Count(xml, "<w:tbl>"), 1u);
    EXPECT_EQ(Count(xml, "<w:tc>"), 800u);
    // Edges 0, 1500, 2000 and 5000: every row spans two of the three columns.
    EXPECT_EQ(Count(xml, "<w:gridCol "), 3u);
    EXPECT_EQ(Count(xml, "<w:gridSpan w:val=\"2\"/>"), 400u);
    EXPECT_NE(xml.find(text + "399"), std::string::npos);
}

TEST(TableRoundTrip, VerticalMergeOfEmptyCellsIsKept) {
    // The continue cells hold one empty paragraph each, which the import
    // keeps; the export writes them as continuations again.
    const std::string vr = "<w:vMerge w:val=\"restart\"/>", vc = "<w:vMerge/>";
    std::string body = "<w:tbl><w:tblPr/>" + Grid({2000, 2000}) + "<w:tr>" +
                       Cell(2000, "top", vr) + Cell(2000, "a") + "</w:tr><w:tr>" +
                       Cell(2000, "", vc) + Cell(2000, "b") + "</w:tr><w:tr>" +
                       Cell(2000, "", vc) + Cell(2000, "c") + "</w:tr></w:tbl><w:p/>";
    const std::string xml =
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    EXPECT_EQ(Count(xml, "<w:vMerge w:val=\"restart\"/>"), 1u) << xml;
    EXPECT_EQ(Count(xml, "<w:vMerge w:val=\"continue\"/>"), 2u) << xml;
    EXPECT_EQ(Count(xml, "<w:tc>"), 6u);
    // Each continuation holds exactly one paragraph.
    const size_t at = xml.find("<w:vMerge w:val=\"continue\"/>");
    const size_t end = xml.find("</w:tc>", at);
    EXPECT_EQ(Count(xml.substr(at, end - at), "<w:p>") + Count(xml.substr(at, end - at), "<w:p "),
              1u);
}

TEST(TableRoundTrip, VerticalMergeBetweenRowsOfOtherCellCountsIsKept) {
    // The host keeps rows of two and of three cells as two tables; the merge
    // of the last column runs from one into the other.
    const std::string vr = "<w:vMerge w:val=\"restart\"/>", vc = "<w:vMerge/>";
    const std::string span2 = "<w:gridSpan w:val=\"2\"/>";
    std::string body = "<w:tbl><w:tblPr/>" + Grid({2000, 2000, 2000}) + "<w:tr>" +
                       Cell(4000, "wide", span2) + Cell(2000, "top", vr) + "</w:tr><w:tr>" +
                       Cell(2000, "a") + Cell(2000, "b") + Cell(2000, "", vc) + "</w:tr><w:tr>" +
                       Cell(2000, "c") + Cell(2000, "d") + Cell(2000, "", vc) +
                       "</w:tr></w:tbl><w:p/>";
    const std::string xml =
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    EXPECT_EQ(Count(xml, "<w:tbl>"), 1u);
    EXPECT_EQ(Count(xml, "<w:tc>"), 8u);
    EXPECT_EQ(Count(xml, "<w:vMerge w:val=\"restart\"/>"), 1u) << xml;
    EXPECT_EQ(Count(xml, "<w:vMerge w:val=\"continue\"/>"), 2u) << xml;
}

TEST(TableRoundTrip, ContinueCellWithTextKeepsItsTextAndNoMerge) {
    const std::string vr = "<w:vMerge w:val=\"restart\"/>", vc = "<w:vMerge/>";
    std::string body = "<w:tbl><w:tblPr/>" + Grid({2000}) + "<w:tr>" + Cell(2000, "top", vr) +
                       "</w:tr><w:tr>" + Cell(2000, "kept", vc) + "</w:tr></w:tbl><w:p/>";
    const std::string xml =
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    EXPECT_NE(xml.find("kept"), std::string::npos);
    EXPECT_EQ(Count(xml, "<w:vMerge w:val=\"continue\"/>"), 0u);
    EXPECT_EQ(Count(xml, "<w:tc>"), 2u);
}

TEST(TableRoundTrip, RowRevisionsAreKept) {
    // An inserted row and a deleted row of a table, each with its author and
    // date, and a row without a mark between them.
    const std::string ins =
        "<w:ins w:id=\"1\" w:author=\"Ann\" w:date=\"2020-01-02T03:04:00Z\"/>";
    const std::string del =
        "<w:del w:id=\"2\" w:author=\"Bob\" w:date=\"2021-05-06T07:08:00Z\"/>";
    std::string body = "<w:tbl><w:tblPr/>" + Grid({2000, 2000}) + "<w:tr><w:trPr>" + ins +
                       "</w:trPr>" + Cell(2000, "new") + Cell(2000, "row") + "</w:tr><w:tr>" +
                       Cell(2000, "plain") + Cell(2000, "row") + "</w:tr><w:tr><w:trPr>" + del +
                       "</w:trPr>" + Cell(2000, "old") + Cell(2000, "row") +
                       "</w:tr></w:tbl><w:p/>";
    const std::string xml =
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    const size_t row1 = xml.find("<w:tr>"), row2 = xml.find("<w:tr>", row1 + 1),
                 row3 = xml.find("<w:tr>", row2 + 1);
    ASSERT_NE(row3, std::string::npos) << xml;
    const std::string first = xml.substr(row1, row2 - row1), second = xml.substr(row2, row3 - row2),
                      third = xml.substr(row3);
    auto trPr = [](const std::string& row) {
        const size_t a = row.find("<w:trPr>"), b = row.find("</w:trPr>");
        return a == std::string::npos ? std::string() : row.substr(a, b - a);
    };
    EXPECT_NE(trPr(first).find("<w:ins "), std::string::npos) << first;
    EXPECT_NE(trPr(first).find("w:author=\"Ann\""), std::string::npos) << first;
    EXPECT_NE(trPr(first).find("2020-01-02T03:04:00Z"), std::string::npos) << first;
    EXPECT_EQ(trPr(second).find("<w:ins "), std::string::npos) << second;
    EXPECT_EQ(trPr(second).find("<w:del "), std::string::npos) << second;
    EXPECT_NE(trPr(third).find("<w:del "), std::string::npos) << third;
    EXPECT_NE(trPr(third).find("w:author=\"Bob\""), std::string::npos) << third;
    EXPECT_NE(second.find("plain"), std::string::npos);
}

}  // namespace

TEST(TableRoundTrip, PercentageCellWidthsKeepTheGridOfTheirTable) {
    // A table of 73% of the text width (6850 twips of 9360) whose grid
    // holds the producer's layout; the cells' preferred widths (16%, 21%,
    // 63%) disagree with it. They may fill the grid up to the table width,
    // not widen a column beyond it and have all columns scaled back, which
    // narrowed the first two a little more in every row.
    const std::string cells = "<w:tc><w:tcPr><w:tcW w:w=\"821\" w:type=\"pct\"/></w:tcPr>"
                              "<w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>"
                              "<w:tc><w:tcPr><w:tcW w:w=\"1035\" w:type=\"pct\"/></w:tcPr>"
                              "<w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>"
                              "<w:tc><w:tcPr><w:tcW w:w=\"3145\" w:type=\"pct\"/></w:tcPr>"
                              "<w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
    std::string body = "<w:tbl><w:tblPr><w:tblW w:w=\"3659\" w:type=\"pct\"/></w:tblPr>" +
                       Grid({1510, 1510, 3822});
    for (int r = 0; r < 4; ++r) body += "<w:tr>" + cells + "</w:tr>";
    body +=
        "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
    const std::string xml =
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml");
    std::vector<int> columns;
    for (size_t at = xml.find("<w:gridCol w:w=\""); at != std::string::npos;
         at = xml.find("<w:gridCol w:w=\"", at + 1)) {
        columns.push_back(std::stoi(xml.substr(at + 16)));
    }
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0], 1510);
    EXPECT_EQ(columns[1], 1510);
    EXPECT_GE(columns[2], 3822);
    EXPECT_LE(columns[0] + columns[1] + columns[2], 6850);
}
