// Content controls through the whole round trip: packages built in the test
// go through MV_Import and MV_Export, and the exported w:sdt elements, their
// levels and the text they hold are compared with the ones written.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "mwdocx/mwdocx.h"
#include "support/docx_fixture.h"
#include "support/round_trip.h"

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

}  // namespace
