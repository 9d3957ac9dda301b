// Both passes read the main document, headers and footers with the scanner:
// the structure pass checks less than the XML parser in the markup it skips,
// the content pass checks all of it. A malformed part must still fail the
// import with the parser's code, whatever step after the structure pass
// would otherwise fail first, and a sound one be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_fixture.h"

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

}  // namespace
