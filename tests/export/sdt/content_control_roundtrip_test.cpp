// Content controls through the whole round trip: packages built in the test
// go through MV_Import and MV_Export, and the exported w:sdt elements, their
// levels and the text they hold are compared with the ones written.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "support/docx_fixture.h"
#include "support/round_trip.h"
#include "support/text_count.h"

namespace {

// The host keeps fields (content controls among them) as fields.
constexpr uint32_t kKeepFields = MW_HOST_FIELD_KEYWORDS | MW_HOST_FIELD_FLAG_400;

std::string Sdt(const std::string& tag, const std::string& content) {
    return "<w:sdt><w:sdtPr><w:tag w:val=\"" + tag + "\"/></w:sdtPr><w:sdtContent>" + content +
           "</w:sdtContent></w:sdt>";
}

std::string R(const std::string& text) {
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string P(const std::string& content) {
    return "<w:p>" + content + "</w:p>";
}

// The body's w:sdt (with its tag), w:sdtContent and w:p elements and the
// text of its runs, in order.
std::string Shape(const std::string& document) {
    const std::string d = std::regex_replace(document, std::regex(">\\s+<"), "><");
    std::string out;
    const std::regex token(
        "<(/?)w:(sdt|sdtContent|p)>|<w:tag w:val=\"([^\"]*)\"/>|<w:t[^>]*>([^<]*)</w:t>");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), token); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (m[3].matched) {
            out += "#" + m[3].str() + " ";
        } else if (m[4].matched) {
            out += "'" + m[4].str() + "'";
        } else {
            out += (m[1].length() ? "/" : "") + m[2].str() + " ";
        }
    }
    return out;
}

// The host keeps a content control as a field, and a run belongs to one
// field only: a control inside another is written as content of the outer
// one, which keeps its properties and every character of both.
TEST(ContentControlRoundTrip, NestedControlsKeepTheOuterOneAndAllText) {
    const struct {
        const char* what;
        std::string body;
        std::string shape;
    } cases[] = {
        {"run in block", Sdt("outer", P(R("a ") + Sdt("inner", R("word")) + R(" b"))),
         "sdt #outer sdtContent p 'a word b'/p /sdtContent /sdt "},
        {"block in block", Sdt("outer", P(R("one")) + Sdt("inner", P(R("two")))),
         "sdt #outer sdtContent p 'one'/p p 'two'/p /sdtContent /sdt "},
        {"run in run",
         P(R("x ") + Sdt("outer", R("y ") + Sdt("inner", R("z"))) + R(" w")),
         "p 'x 'sdt #outer sdtContent 'y z'/sdtContent /sdt ' w'/p "},
        {"three levels",
         Sdt("outer", P(R("one")) + Sdt("middle", P(R("two ") + Sdt("inner", R("three"))))),
         "sdt #outer sdtContent p 'one'/p p 'two three'/p /sdtContent /sdt "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml =
            mwtest::RoundTripPart(mwtest::MakeSimpleDocx(c.body + P(R("after"))),
                                  "word/document.xml", kKeepFields);
        EXPECT_EQ(Shape(xml), c.shape + "p 'after'/p ");
    }
}

// The texts of the document's runs, in order.
std::vector<std::string> Texts(const std::string& document) {
    std::vector<std::string> out;
    const std::regex token("<w:t[ >][^>]*>([^<]*)</w:t>|<w:t>([^<]*)</w:t>");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), token);
         it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    return out;
}

using mwtest::Count;

// Large tables and runs of paragraphs inside a control (over several host
// blocks), and inside a cell of a table in a control, are written out as
// they end: they come back whole, in order, inside their control.
TEST(ContentControlRoundTrip, LargeTablesInAControlOrACellComeBackWholeAndInOrder) {
    const std::string grid = "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    std::vector<std::string> expected{"before"};
    auto rows = [&](const std::string& prefix, int n) {
        std::string t = "<w:tbl><w:tblPr/>" + grid;
        for (int i = 0; i < n; ++i) {
            const std::string a = prefix + std::to_string(i) + " a long enough cell text";
            const std::string b = prefix + std::to_string(i) + "b";
            t += "<w:tr><w:tc>" + P(R(a)) + "</w:tc><w:tc>" + P(R(b)) + "</w:tc></w:tr>";
            expected.push_back(a);
            expected.push_back(b);
        }
        return t + "</w:tbl>";
    };
    std::string content;
    for (int i = 0; i < 300; ++i) {
        content += P(R("p" + std::to_string(i)));
        expected.push_back("p" + std::to_string(i));
    }
    content += rows("big", 700) + P(R("mid"));
    expected.push_back("mid");
    content += "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"5000\"/></w:tblGrid><w:tr><w:tc>" +
               P(R("above"));
    expected.push_back("above");
    content += rows("inner", 300);
    content += P(R("below")) + "</w:tc></w:tr></w:tbl>" + P(R("last"));
    expected.push_back("below");
    expected.push_back("last");
    expected.push_back("after");
    const std::string xml = mwtest::RoundTripPart(
        mwtest::MakeSimpleDocx(P(R("before")) + Sdt("big", content) + P(R("after"))),
        "word/document.xml", kKeepFields);
    EXPECT_EQ(Texts(xml), expected);
    EXPECT_EQ(Count(xml, "<w:sdt>"), 1u);
    EXPECT_EQ(Count(xml, "<w:tr>"), 1001u);
    EXPECT_EQ(Count(xml, "<w:tbl>"), 3u);
    // The control holds everything but the first and last paragraphs.
    const size_t open = xml.find("<w:sdtContent>"), close = xml.find("</w:sdtContent>");
    ASSERT_NE(close, std::string::npos);
    EXPECT_LT(xml.find(">before<"), open);
    EXPECT_LT(open, xml.find(">p0<"));
    EXPECT_LT(xml.find(">last<"), close);
    EXPECT_GT(xml.find(">after<"), close);
}

// A table whose rows are each in a row-level control goes out control by
// control: every row comes back in its own control, in order.
TEST(ContentControlRoundTrip, RowControlsOfALargeTableComeBackWholeAndInOrder) {
    std::string rows;
    std::vector<std::string> expected{"before"};
    for (int i = 0; i < 600; ++i) {
        const std::string text = "row " + std::to_string(i) + " with some text to fill blocks";
        rows += Sdt("r" + std::to_string(i), "<w:tr><w:tc>" + P(R(text)) + "</w:tc></w:tr>");
        expected.push_back(text);
    }
    expected.push_back("after");
    const std::string xml = mwtest::RoundTripPart(
        mwtest::MakeSimpleDocx(P(R("before")) +
                               "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid>" +
                               rows + "</w:tbl>" + P(R("after"))),
        "word/document.xml", kKeepFields);
    EXPECT_EQ(Texts(xml), expected);
    EXPECT_EQ(Count(xml, "<w:sdt>"), 600u);
    EXPECT_EQ(Count(xml, "<w:tbl>"), 1u);
    EXPECT_NE(xml.find("<w:tag w:val=\"r599\"/>"), std::string::npos);
}

}  // namespace
