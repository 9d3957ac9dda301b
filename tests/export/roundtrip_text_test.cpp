// Tracked changes and special run content through the whole round trip: a
// package built in the test goes through MV_Import and MV_Export, and the
// exported main document is read back as the sequence of its text pieces,
// each with the tracked changes that enclose it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_fixture.h"
#include "support/round_trip.h"
#include "support/zip_fixture.h"

namespace {

// The exported word/document.xml of `docx` after import and export.
std::string RoundTripDocumentXml(const std::string& docx) {
    return mwtest::RoundTripPart(docx, "word/document.xml");
}

std::string AttributeOf(const std::string& attributes, const std::string& name) {
    const std::regex pattern(name + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(attributes, m, pattern) ? m[1].str() : std::string();
}

// The text pieces of a main document in order, one string each: the
// enclosing tracked changes from the outside in, "ins(author)" or
// "del(author)" joined by "/", then ":" and the piece ("t:" or "delText:"
// before the text, "br", "softHyphen"); a paragraph mark is "P", with
// "+del(author)" or "+ins(author)" when it carries a tracked change.
std::vector<std::string> TextPieces(const std::string& xml) {
    std::vector<std::string> pieces;
    std::vector<std::string> changes;  // enclosing w:ins / w:del
    std::string paragraphMark;
    bool inMarkProperties = false;  // inside w:pPr/w:rPr
    bool inParagraphProperties = false;
    std::string textKind;  // "t" or "delText" while inside one
    const std::regex token("<(/?)(w:[A-Za-z]+)([^>]*?)(/?)>|([^<]+)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[5].matched) {
            if (!textKind.empty()) {
                std::string prefix;
                for (const std::string& c : changes) prefix += (prefix.empty() ? "" : "/") + c;
                pieces.push_back(prefix + ":" + textKind + ":" + m[5].str());
            }
            continue;
        }
        const bool closing = m[1].length() > 0;
        const bool empty = m[4].length() > 0;
        const std::string name = m[2].str();
        const std::string attributes = m[3].str();
        if (name == "w:pPr") {
            inParagraphProperties = !closing && !empty;
        } else if (name == "w:rPr" && inParagraphProperties) {
            inMarkProperties = !closing && !empty;
        } else if ((name == "w:ins" || name == "w:del") && !closing) {
            const std::string change =
                name.substr(2) + "(" + AttributeOf(attributes, "w:author") + ")";
            if (inMarkProperties) {
                paragraphMark += "+" + change;
            } else if (!empty) {
                changes.push_back(change);
            }
        } else if ((name == "w:ins" || name == "w:del") && closing && !changes.empty()) {
            changes.pop_back();
        } else if (name == "w:t" || name == "w:delText") {
            textKind = closing || empty ? "" : name.substr(2);
        } else if ((name == "w:br" || name == "w:softHyphen") && !closing) {
            std::string prefix;
            for (const std::string& c : changes) prefix += (prefix.empty() ? "" : "/") + c;
            pieces.push_back(prefix + ":" + name.substr(2));
        } else if (name == "w:p" && (closing || empty)) {
            pieces.push_back("P" + paragraphMark);
            paragraphMark.clear();
        }
    }
    return pieces;
}

// The pieces of `body` after the round trip.
std::vector<std::string> RoundTripPieces(const std::string& body) {
    return TextPieces(RoundTripDocumentXml(mwtest::MakeSimpleDocx(body)));
}

using Pieces = std::vector<std::string>;

TEST(RoundTripTrackedChanges, RunChangesKeepTheirKindAuthorAndNesting) {
    struct Case {
        const char* name;
        const char* body;
        Pieces pieces;
    };
    const Case cases[] = {
        {"deletion with a tab and a break between kept runs",
         "<w:p><w:r><w:t>keep</w:t></w:r>"
         "<w:del w:id=\"1\" w:author=\"Ann\"><w:r><w:tab/><w:delText>gone</w:delText><w:br/></w:r>"
         "</w:del><w:r><w:t>after</w:t></w:r></w:p>",
         {":t:keep", "del(Ann):delText:\tgone", "del(Ann):br", ":t:after", "P"}},
        {"insertion",
         "<w:p><w:r><w:t>a</w:t></w:r><w:ins w:id=\"1\" w:author=\"Bob\"><w:r><w:t>new</w:t></w:r>"
         "</w:ins></w:p>",
         {":t:a", "ins(Bob):t:new", "P"}},
        {"a move source is a deletion and its destination an insertion; range marks dropped",
         "<w:p><w:moveFromRangeStart w:id=\"9\" w:name=\"m\" w:author=\"Cy\"/>"
         "<w:moveFrom w:id=\"1\" w:author=\"Cy\"><w:r><w:t>moved</w:t></w:r></w:moveFrom>"
         "<w:moveFromRangeEnd w:id=\"9\"/><w:r><w:t>stay</w:t></w:r>"
         "<w:moveToRangeStart w:id=\"10\" w:name=\"m\" w:author=\"Cy\"/>"
         "<w:moveTo w:id=\"2\" w:author=\"Cy\"><w:r><w:t>moved</w:t></w:r></w:moveTo>"
         "<w:moveToRangeEnd w:id=\"10\"/></w:p>",
         {"del(Cy):delText:moved", ":t:stay", "ins(Cy):t:moved", "P"}},
        {"a deletion inside an insertion",
         "<w:p><w:ins w:id=\"1\" w:author=\"Ann\"><w:r><w:t>x</w:t></w:r>"
         "<w:del w:id=\"2\" w:author=\"Bob\"><w:r><w:delText>y</w:delText></w:r></w:del>"
         "<w:r><w:t>z</w:t></w:r></w:ins></w:p>",
         {"ins(Ann):t:x", "ins(Ann)/del(Bob):delText:y", "ins(Ann):t:z", "P"}},
        {"an insertion inside a move source: inserted, then moved away",
         "<w:p><w:moveFrom w:id=\"1\" w:author=\"Ann\"><w:ins w:id=\"2\" w:author=\"Ann\">"
         "<w:r><w:t>b</w:t></w:r></w:ins></w:moveFrom></w:p>",
         {"ins(Ann)/del(Ann):delText:b", "P"}},
        {"an author of UNKNOWN in any case is written as Unknown",
         "<w:p><w:del w:id=\"1\" w:author=\"unKnown\"><w:r><w:delText>d</w:delText></w:r></w:del>"
         "</w:p>",
         {"del(Unknown):delText:d", "P"}},
        {"a change without a valid id keeps its content as plain text",
         "<w:p><w:ins w:author=\"Ann\"><w:r><w:t>kept</w:t></w:r></w:ins>"
         "<w:del w:id=\"x\" w:author=\"Ann\"><w:r><w:delText>too</w:delText></w:r></w:del></w:p>",
         {":t:kepttoo", "P"}},
        {"a deleted paragraph mark and an inserted one",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"Ann\"/></w:rPr></w:pPr>"
         "<w:r><w:t>one</w:t></w:r></w:p>"
         "<w:p><w:pPr><w:rPr><w:ins w:id=\"2\" w:author=\"Bob\"/></w:rPr></w:pPr>"
         "<w:r><w:t>two</w:t></w:r></w:p><w:p><w:r><w:t>three</w:t></w:r></w:p>",
         {":t:one", "P+del(Ann)", ":t:two", "P+ins(Bob)", ":t:three", "P"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundTripPieces(c.body), c.pieces) << c.name;
    }
}

// Sets the TZ variable for the life of the object and restores it after.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            hadZone_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadZone_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::string saved_;
    bool hadZone_ = false;
};

// A revision date is read as the UTC instant it names and written in local
// time with the "Z" that word processors put there: in UTC it comes back
// unchanged, elsewhere it moves by the zone's offset.
TEST(RoundTripTrackedChanges, DatesAreReadAsUtcAndWrittenInLocalTime) {
    const std::string docx = mwtest::MakeSimpleDocx(
        "<w:p><w:del w:id=\"1\" w:author=\"Ann\" w:date=\"2020-02-28T18:36:03Z\"><w:r>"
        "<w:delText>dated</w:delText></w:r></w:del><w:ins w:id=\"2\" w:author=\"Ann\"><w:r>"
        "<w:t>undated</w:t></w:r></w:ins></w:p>");
    const struct {
        const char* zone;
        const char* written;
    } cases[] = {{"UTC0", "2020-02-28T18:36:03Z"}, {"JST-9", "2020-02-29T03:36:03Z"}};
    for (const auto& c : cases) {
        ScopedTimeZone tz(c.zone);
        const std::string xml = RoundTripDocumentXml(docx);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(xml, m, std::regex("<w:del ([^>]*)>"))) << c.zone;
        EXPECT_EQ(AttributeOf(m[1].str(), "w:date"), c.written) << c.zone;
        ASSERT_TRUE(std::regex_search(xml, m, std::regex("<w:ins ([^>]*)>"))) << c.zone;
        EXPECT_EQ(m[1].str().find("w:date"), std::string::npos) << m[1].str();
    }
}

TEST(RoundTripRunContent, HiddenTextHyphensAndSymbols) {
    struct Case {
        const char* name;
        const char* body;
        Pieces pieces;
    };
    const Case cases[] = {
        {"hidden runs are not kept, with their tabs, symbols and hyphens",
         "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden</w:t><w:tab/>"
         "<w:sym w:font=\"Symbol\" w:char=\"F0B7\"/><w:noBreakHyphen/></w:r>"
         "<w:r><w:rPr><w:vanish w:val=\"0\"/></w:rPr><w:t>b</w:t></w:r></w:p>",
         {":t:ab", "P"}},
        {"a hidden paragraph mark hides nothing of the paragraph's runs",
         "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>shown</w:t></w:r></w:p>",
         {":t:shown", "P"}},
        {"a non-breaking hyphen is a hyphen-minus, a soft hyphen stays one",
         "<w:p><w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t><w:softHyphen/><w:t>c</w:t></w:r>"
         "</w:p>",
         {":t:a-b", ":softHyphen", ":t:c", "P"}},
        {"a symbol in the private-use area keeps the byte of its font",
         "<w:p><w:r><w:t>x</w:t><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/>"
         "<w:sym w:font=\"Symbol\" w:char=\"F094\"/></w:r></w:p>",
         {":t:x", ":t:\xC3\xBC", ":t:\xE2\x80\x9D", "P"}},
        {"a symbol without a font or a character is dropped",
         "<w:p><w:r><w:t>x</w:t><w:sym w:char=\"F0B7\"/><w:sym w:font=\"Symbol\"/></w:r></w:p>",
         {":t:x", "P"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundTripPieces(c.body), c.pieces) << c.name;
    }
}

TEST(RoundTripRunContent, SymbolRunsCarryTheirFont) {
    const std::string xml = RoundTripDocumentXml(mwtest::MakeSimpleDocx(
        "<w:p><w:r><w:t>x</w:t><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/></w:r></w:p>"));
    const std::regex symbolRun(
        "<w:rFonts w:ascii=\"Wingdings\"[^>]*/>(?:(?!</w:r>)[\\s\\S])*"
        "<w:t[^>]*>\xC3\xBC</w:t>");
    EXPECT_TRUE(std::regex_search(xml, symbolRun)) << xml;
}

}  // namespace
