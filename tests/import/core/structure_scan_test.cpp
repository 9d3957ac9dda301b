// Both passes read the main document, headers and footers with the scanner:
// the structure pass checks less than the XML parser in the markup it skips,
// the content pass checks all of it. A malformed part must still fail the
// import with the parser's code, whatever step after the structure pass
// would otherwise fail first, and a sound one be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace {

using mwtest::ImportFromHGlobal;
using mwtest::kWordNs;
using mwtest::MakeDocx;

const std::string kW = std::string(kWordNs);
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// A fault the scanner skips: a repeated attribute inside a run.
const std::string kBadRun =
    "<w:p><w:r><w:rPr><w:b w:val='1' w:val='0'/></w:rPr><w:t>x</w:t></w:r></w:p>";
const std::string kGoodRun = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
const std::string kHeaderSection =
    "<w:sectPr><w:headerReference w:type='default' r:id='rH'/></w:sectPr>";

std::string Document(const std::string& body) {
    return "<w:document xmlns:w='" + kW + "' xmlns:r='" + kRelNs + "'><w:body>" + body +
           "</w:body></w:document>";
}

// A package whose main document has a header part.
std::string WithHeader(const std::string& document, const std::string& header) {
    const std::string types =
        "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
        "<Default Extension='rels' "
        "ContentType='application/vnd.openxmlformats-package.relationships+xml'/>"
        "<Default Extension='xml' ContentType='application/xml'/>"
        "<Override PartName='/word/document.xml' ContentType='application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml'/></Types>";
    const std::string rels =
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rH' Type='" +
        kRelNs + "/header' Target='header1.xml'/></Relationships>";
    return MakeDocx({{"[Content_Types].xml", types},
                     {"word/_rels/document.xml.rels", rels},
                     {"word/document.xml", document},
                     {"word/header1.xml", header}});
}

TEST(StructureScan, MalformedPartsFailAsTheParserMakesThemFail) {
    struct Case {
        const char* what;
        std::string docx;
        uint16_t result;
    };
    const std::vector<Case> cases = {
        {"fault in a skipped run", MakeDocx({{"word/document.xml", Document(kBadRun + kGoodRun)}}),
         2},
        // The scanner reads the document through; the missing body would
        // give 1, the parser refuses the document first.
        {"fault in a skipped element, no body",
         MakeDocx({{"word/document.xml",
                    "<w:document xmlns:w='" + kW + "'><w:other>" + kBadRun +
                        "</w:other></w:document>"}}),
         2},
        {"no body, content after the root",
         MakeDocx({{"word/document.xml", "<w:document xmlns:w='" + kW + "'/><x/>"}}), 2},
        // Only the content pass reads a w:pPr of a table cell or a header.
        {"fault in the w:pPr of a table cell",
         MakeDocx({{"word/document.xml",
                    Document("<w:tbl><w:tr><w:tc><w:p><w:pPr><w:jc w:val='1' w:val='2'/>"
                             "</w:pPr></w:p></w:tc></w:tr></w:tbl>" +
                             kGoodRun)}}),
         2},
        {"header with a fault in a w:pPr",
         WithHeader(Document(kGoodRun + kHeaderSection),
                    "<w:hdr xmlns:w='" + kW +
                        "'><w:p><w:pPr><w:jc w:val='1' w:val='2'/></w:pPr></w:p></w:hdr>"),
         2},
        {"fault in read markup",
         MakeDocx({{"word/document.xml",
                    Document("<w:p><w:pPr><w:sectPr><w:pgSz w:w='1' w:w='2'/></w:sectPr>"
                             "</w:pPr></w:p>")}}),
         2},
        {"header with a fault in a skipped run",
         WithHeader(Document(kGoodRun + kHeaderSection),
                    "<w:hdr xmlns:w='" + kW + "'>" + kBadRun + "</w:hdr>"),
         2},
        // No content pass follows for a header of the wrong root: the parser
        // refused it in the structure pass.
        {"header of the wrong root with a fault",
         WithHeader(Document(kGoodRun + kHeaderSection),
                    "<w:ftr xmlns:w='" + kW + "'>" + kBadRun + "</w:ftr>"),
         2},
        {"sound header", WithHeader(Document(kGoodRun + kHeaderSection),
                                    "<w:hdr xmlns:w='" + kW + "'>" + kGoodRun + "</w:hdr>"),
         0},
        {"header of the wrong root, well formed",
         WithHeader(Document(kGoodRun + kHeaderSection),
                    "<w:ftr xmlns:w='" + kW + "'>" + kGoodRun + "</w:ftr>"),
         0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, ImportFromHGlobal(c.docx)) << c.what;
}

// Faults that only a check of all markup finds: in subtrees both passes
// skip, or in comments and processing instructions.
TEST(StructureScan, ContentPassRefusesWhatTheParserRefuses) {
    const std::string unknown = "<u:x xmlns:u='urn:unknown'>";
    std::string manyAttributes = "<u:y";
    for (int i = 0; i <= 10000; ++i) manyAttributes += " a" + std::to_string(i) + "='1'";
    manyAttributes += "/>";
    struct Case {
        const char* what;
        std::string body;
        uint16_t result;
    };
    const std::vector<Case> cases = {
        {"repeated attribute in an unknown element",
         "<w:p>" + unknown + "<u:y a='1' a='2'/></u:x><w:r><w:t>x</w:t></w:r></w:p>", 2},
        {"undeclared prefix in an unknown element", "<w:p>" + unknown + "<q:y/></u:x></w:p>", 2},
        {"control character in a comment in a run",
         std::string("<w:p><w:r><!-- \x01 --><w:t>x</w:t></w:r></w:p>"), 2},
        {"colon in a processing instruction's target", "<w:p><w:r><?a:b?><w:t>x</w:t></w:r></w:p>",
         2},
        {"invalid UTF-8 in an unknown element's text", "<w:p>" + unknown + "\xC3(</u:x></w:p>", 2},
        {"too many attributes in an unknown element",
         "<w:p>" + unknown + manyAttributes + "</u:x></w:p>", 2},
        {"sound comments, processing instructions and CDATA",
         "<w:p><w:r><!-- c --><?pi data?><w:t>a<![CDATA[<b>]]>&amp;</w:t></w:r></w:p>" + unknown +
             "<u:y a='1'/><!-- \xC3\xA9 --></u:x>",
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ImportFromHGlobal(MakeDocx({{"word/document.xml", Document(c.body)}})))
            << c.what;
        EXPECT_EQ(c.result,
                  ImportFromHGlobal(WithHeader(Document(kGoodRun + kHeaderSection),
                                               "<w:hdr xmlns:w='" + kW + "'>" + c.body + "</w:hdr>")))
            << "header: " << c.what;
    }
}

// The structure pass skips the w:pPr of table cells whole: the elements it
// holds still count, so that cells, sections and content controls after it
// meet their records in the content pass.
TEST(StructureScan, SkippedCellPropertiesKeepTheElementCount) {
    auto body = [](const std::string& cellProperties) {
        const std::string cell = "<w:tc><w:tcPr><w:tcW w:w='2000' w:type='dxa'/></w:tcPr><w:p>" +
                                 cellProperties +
                                 "<w:r><w:t>a</w:t></w:r></w:p><w:p>" + cellProperties +
                                 "<w:r><w:t>b</w:t></w:r><w:sdt><w:sdtPr><w:text/></w:sdtPr>"
                                 "<w:sdtContent><w:r><w:t>c</w:t></w:r></w:sdtContent></w:sdt>"
                                 "</w:p></w:tc>";
        return "<w:tbl><w:tblGrid><w:gridCol w:w='2000'/><w:gridCol w:w='2000'/></w:tblGrid>"
               "<w:tr>" + cell + cell + "</w:tr><w:tr>" + cell + cell + "</w:tr></w:tbl>"
               "<w:p><w:pPr><w:jc w:val='left'/><w:sectPr><w:pgSz w:w='10000'/></w:sectPr>"
               "</w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
               "<w:sdt><w:sdtPr><w:text/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>two</w:t>"
               "</w:r></w:p></w:sdtContent></w:sdt>"
               "<w:sectPr><w:pgSz w:w='11000'/></w:sectPr>";
    };
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    const std::string rich =
        "<w:pPr xmlns:mc='" + mc + "'><w:keepNext/><w:spacing w:after='0'/>"
        "<mc:AlternateContent><mc:Choice Requires='w'><w:ind w:left='10'/></mc:Choice>"
        "<mc:Fallback><w:ind w:left='20'/></mc:Fallback></mc:AlternateContent>"
        "<w:rPr><w:b/><w:i/></w:rPr><w:sectPr><w:pgSz w:w='9000'/><w:cols w:num='2'/></w:sectPr>"
        "</w:pPr>";
    mwtest::ImportedDocument plain(MakeDocx({{"word/document.xml", Document(body(""))}}));
    mwtest::ImportedDocument skipped(MakeDocx({{"word/document.xml", Document(body(rich))}}));
    ASSERT_EQ(plain.Code(), 0);
    ASSERT_EQ(skipped.Code(), 0);
    EXPECT_EQ(mwtest::Utf8(skipped.MainText()), mwtest::Utf8(plain.MainText()));
    EXPECT_EQ(skipped.Paragraphs().size(), plain.Paragraphs().size());
    ASSERT_EQ(skipped.View().sections.size(), 2u);
    ASSERT_EQ(plain.View().sections.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(skipped.View().sections[i].record, plain.View().sections[i].record) << i;
}

}  // namespace
