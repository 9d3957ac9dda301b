// Runs through the whole round trip where the export takes shortcuts: the
// text of a run appended in spans between the places where something else
// happens (marks, tabs, characters written otherwise), and the style base
// that run and paragraph properties are compared with, resolved once for a
// pair of styles and kept while the next run has the same pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "support/docx_fixture.h"
#include "support/round_trip.h"

namespace {

// The body of an exported main document as tokens in order: "t:TEXT" for
// each w:t, "[name" for a bookmark start, "]" for a bookmark end, "|" for a
// paragraph end.
std::vector<std::string> BodyTokens(const std::string& xml) {
    std::vector<std::string> tokens;
    const std::regex token(
        "<w:t(?: [^>]*)?>([^<]*)</w:t>|<w:bookmarkStart [^>]*w:name=\"([^\"]*)\"[^>]*/>|"
        "(<w:bookmarkEnd )|(</w:p>)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) tokens.push_back("t:" + m[1].str());
        if (m[2].matched) tokens.push_back("[" + m[2].str());
        if (m[3].matched) tokens.push_back("]");
        if (m[4].matched) tokens.push_back("|");
    }
    return tokens;
}

// Bookmarks over text are kept as ranges only with MW_HOST_BOOKMARK_FLAG.
std::vector<std::string> RoundTripTokens(const std::string& body) {
    return BodyTokens(mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml",
                                            MW_HOST_BOOKMARK_FLAG));
}

using Tokens = std::vector<std::string>;

TEST(RunTextSpans, TextStopsExactlyWhereSomethingElseHappens) {
    struct Case {
        const char* name;
        const char* body;
        Tokens tokens;
    };
    const Case cases[] = {
        {"a range inside text of one format cuts it at both ends",
         "<w:p><w:r><w:t>ab</w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"m\"/>"
         "<w:r><w:t>cd</w:t></w:r><w:bookmarkEnd w:id=\"1\"/><w:r><w:t>ef</w:t></w:r></w:p>",
         {"t:ab", "[m", "t:cd", "]", "t:ef", "|"}},
        {"a range of one character, and one at the paragraph's end",
         "<w:p><w:r><w:t>a</w:t></w:r><w:bookmarkStart w:id=\"2\" w:name=\"x\"/>"
         "<w:r><w:t>b</w:t></w:r><w:bookmarkEnd w:id=\"2\"/><w:r><w:t>c</w:t></w:r>"
         "<w:bookmarkStart w:id=\"3\" w:name=\"y\"/><w:r><w:t>d</w:t></w:r>"
         "<w:bookmarkEnd w:id=\"3\"/></w:p>",
         {"t:a", "[x", "t:b", "]", "t:c", "[y", "t:d", "]", "|"}},
        {"tabs, surrogate pairs and dropped direction marks stay in the text",
         "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b\xF0\x9F\x98\x80"
         "c\xE2\x80\xAA"
         "d</w:t></w:r></w:p>",
         {"t:a\tb\xF0\x9F\x98\x80"
          "cd",
          "|"}},
        {"a line break ends the text before it",
         "<w:p><w:r><w:t>ab</w:t><w:br/><w:t>cd</w:t></w:r></w:p>",
         {"t:ab", "t:cd", "|"}},
    };
    // One package for all cases: each case is a paragraph of its own.
    std::string body;
    Tokens expected;
    for (const Case& c : cases) {
        body += c.body;
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    }
    const Tokens tokens = RoundTripTokens(body);
    EXPECT_EQ(tokens, expected);
    // Which case went wrong.
    size_t at = 0;
    for (const Case& c : cases) {
        const bool same = at + c.tokens.size() <= tokens.size() &&
                          std::equal(c.tokens.begin(), c.tokens.end(), tokens.begin() + at);
        EXPECT_TRUE(same) << c.name;
        at += c.tokens.size();
    }
}

// The authors of the tracked changes around each exported text piece, in
// order: "ins(A)t:x", "ins(A)del(B)d:y", "t:z".
std::vector<std::string> ChangedPieces(const std::string& xml) {
    std::vector<std::string> out;
    std::string open;
    const std::regex token(
        "<w:(ins|del) [^>]*w:author=\"([^\"]*)\"[^>]*>|</w:(ins|del)>|"
        "<w:(t|delText)(?: [^>]*)?>([^<]*)</w:(?:t|delText)>");
    std::vector<size_t> marks;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            marks.push_back(open.size());
            open += m[1].str() + "(" + m[2].str() + ")";
        } else if (m[3].matched && !marks.empty()) {
            open.resize(marks.back());
            marks.pop_back();
        } else if (m[4].matched) {
            out.push_back(open + (m[4].str() == "t" ? "t:" : "d:") + m[5].str());
        }
    }
    return out;
}

TEST(RunRevisions, ManyChangesInOneParagraphEachKeepTheirAuthorsAndNesting) {
    // Single characters inserted and deleted in turn, every fourth deletion
    // inside an insertion, all in one paragraph (one host block).
    constexpr int kChanges = 3000;
    std::string body = "<w:p>";
    std::vector<std::string> expected;
    for (int i = 0; i < kChanges; ++i) {
        const std::string id = std::to_string(2 * i + 1);
        const std::string author = "A" + std::to_string(i % 7);
        const std::string c(1, char('a' + i % 26));
        if (i % 4 == 3) {
            body += "<w:ins w:id=\"" + id + "\" w:author=\"Outer\"><w:del w:id=\"" +
                    std::to_string(2 * i + 2) + "\" w:author=\"" + author +
                    "\"><w:r><w:delText>" + c + "</w:delText></w:r></w:del></w:ins>";
            expected.push_back("ins(Outer)del(" + author + ")d:" + c);
        } else if (i % 2 == 0) {
            body += "<w:ins w:id=\"" + id + "\" w:author=\"" + author + "\"><w:r><w:t>" + c +
                    "</w:t></w:r></w:ins>";
            expected.push_back("ins(" + author + ")t:" + c);
        } else {
            body += "<w:del w:id=\"" + id + "\" w:author=\"" + author + "\"><w:r><w:delText>" +
                    c + "</w:delText></w:r></w:del>";
            expected.push_back("del(" + author + ")d:" + c);
        }
    }
    body += "</w:p>";
    const std::vector<std::string> pieces = ChangedPieces(
        mwtest::RoundTripPart(mwtest::MakeSimpleDocx(body), "word/document.xml"));
    ASSERT_EQ(pieces.size(), expected.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_EQ(pieces[i], expected[i]) << "piece " << i;
    }
}

// The w:rPr of each exported run whose text is `text` (in document order).
std::vector<std::string> RunPropertiesOf(const std::string& xml, const std::string& text) {
    std::vector<std::string> out;
    const std::regex run("<w:r>((?:(?!</w:r>)[\\s\\S])*?)<w:t[^>]*>" + text + "</w:t>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), run);
         it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

TEST(RunPropertyBase, EachRunIsComparedWithItsOwnParagraphAndCharacterStyle) {
    const std::string styles =
        "<w:styles xmlns:w=\"" + std::string(mwtest::kWordNs) +
        "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Strong\"><w:name w:val=\"Strong Para\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Slant\"><w:name w:val=\"Slant\"/>"
        "<w:rPr><w:i/></w:rPr></w:style></w:styles>";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    // Bold runs in paragraphs of a bold and a plain style, in turn; italic
    // runs with and without an italic character style, in turn.
    std::string body;
    for (int i = 0; i < 2; ++i) {
        body += "<w:p><w:pPr><w:pStyle w:val=\"Strong\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
                "<w:t>inStrong</w:t></w:r></w:p>"
                "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>inNormal</w:t></w:r></w:p>"
                "<w:p><w:r><w:rPr><w:rStyle w:val=\"Slant\"/><w:i/></w:rPr><w:t>styled</w:t>"
                "</w:r><w:r><w:rPr><w:i/></w:rPr><w:t>plain</w:t></w:r></w:p>";
    }
    const std::string xml = mwtest::RoundTripPart(
        mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(body)},
                          {"word/_rels/document.xml.rels", rels},
                          {"word/styles.xml", styles}}),
        "word/document.xml");
    const std::regex bold("<w:b/>"), italic("<w:i/>"), slant("<w:rStyle w:val=\"Slant\"/>");
    const struct {
        const char* text;
        const std::regex* property;
        bool expected;
    } checks[] = {{"inStrong", &bold, false},
                  {"inNormal", &bold, true},
                  {"styled", &slant, true},
                  {"styled", &italic, false},
                  {"plain", &italic, true}};
    for (const auto& check : checks) {
        const std::vector<std::string> runs = RunPropertiesOf(xml, check.text);
        ASSERT_EQ(runs.size(), 2u) << check.text << "\n" << xml;
        for (const std::string& properties : runs) {
            EXPECT_EQ(std::regex_search(properties, *check.property), check.expected)
                << check.text << ": " << properties;
        }
    }
}

}  // namespace
