// Lists through the whole round trip: a package built in the test goes
// through MV_Import and MV_Export, and the exported main document and
// numbering part are checked for the labels the original draws.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/numbering_fixture.h"
#include "support/round_trip.h"

namespace mwtest {
namespace {

struct RoundTrip {
    std::string document, numbering;
};

RoundTrip RoundTripLists(const std::string& docx) {
    RoundTrip r;
    r.document = RoundTripPart(docx, "word/document.xml");
    r.numbering = RoundTripPart(docx, "word/numbering.xml");
    return r;
}

// The w:pPr of each exported paragraph, in order.
std::vector<std::string> ParagraphProperties(const std::string& document) {
    std::vector<std::string> out;
    const std::regex p("<w:p>\\s*(<w:pPr>[\\s\\S]*?</w:pPr>)?");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), p);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

std::string Attr(const std::string& xml, const std::string& element, const std::string& name) {
    const std::regex e("<" + element + "\\b[^>]*\\b" + name + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(xml, m, e) ? m[1].str() : std::string("-");
}

// The w:lvl `ilvl` of abstract definition `id` in a numbering part.
std::string AbstractLevel(const std::string& numbering, const std::string& id, int ilvl) {
    std::smatch m;
    const std::regex a("<w:abstractNum w:abstractNumId=\"" + id + "\">([\\s\\S]*?)</w:abstractNum>");
    if (!std::regex_search(numbering, m, a)) return {};
    const std::string body = m[1].str();
    const std::regex l("<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">([\\s\\S]*?)</w:lvl>");
    return std::regex_search(body, m, l) ? m[1].str() : std::string();
}

// The abstract definition of instance `numId`.
std::string DefinitionOf(const std::string& numbering, const std::string& numId) {
    std::smatch m;
    const std::regex n("<w:num w:numId=\"" + numId + "\">\\s*<w:abstractNumId w:val=\"(\\d+)\"");
    return std::regex_search(numbering, m, n) ? m[1].str() : std::string();
}

const std::string kNumberedStyle =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
    "w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"ListNumber\"><w:name w:val=\"List Number\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
    "</w:style>";

// A paragraph that takes its style's list away keeps the indent it has: its
// w:ind is written in full next to w:numId 0, since readers drop the list's
// indents together with the list.
TEST(NumberingRoundTrip, ParagraphThatRemovesItsStylesListKeepsItsIndents) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "decimal", "%1.",
                          "<w:start w:val=\"1\"/><w:pPr><w:ind w:left=\"360\" "
                          "w:hanging=\"360\"/></w:pPr>")) +
        Num(1, 0);
    const std::string body =
        StyledPara("ListNumber", "one") +
        "<w:p><w:pPr><w:pStyle w:val=\"ListNumber\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
        "w:val=\"0\"/></w:numPr><w:ind w:left=\"360\"/></w:pPr><w:r><w:t>two</w:t></w:r></w:p>";
    const RoundTrip r = RoundTripLists(NumberingPackage(body, numbering, kNumberedStyle));
    const std::vector<std::string> pPr = ParagraphProperties(r.document);
    ASSERT_GE(pPr.size(), 2u);
    EXPECT_EQ(Attr(pPr[0], "w:ind", "w:left"), "-");  // as its style has it
    EXPECT_EQ(Attr(pPr[1], "w:numId", "w:val"), "0");
    EXPECT_EQ(Attr(pPr[1], "w:ind", "w:left"), "360");
    EXPECT_EQ(Attr(pPr[1], "w:ind", "w:firstLine"), "0");
}


// A tiered level below an ordinary one counts in the same list: its
// paragraphs keep the instance of the outer level and its text names both.
TEST(NumberingRoundTrip, TieredLevelGoesOnFromTheOuterNumber) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "decimal", "%1.") + Level(1, "decimal", "%1.%2.")) + Num(1, 0);
    const RoundTrip r = RoundTripLists(NumberingPackage(
        Para(1, 0, "one") + Para(1, 0, "two") + Para(1, 1, "two.one") + Para(1, 1, "two.two"),
        numbering));
    const std::vector<std::string> pPr = ParagraphProperties(r.document);
    ASSERT_GE(pPr.size(), 4u);
    const std::string numId = Attr(pPr[0], "w:numId", "w:val");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(Attr(pPr[i], "w:numId", "w:val"), numId) << i;
    const std::string def = DefinitionOf(r.numbering, numId);
    EXPECT_EQ(Attr(AbstractLevel(r.numbering, def, 0), "w:lvlText", "w:val"), "%1.");
    EXPECT_EQ(Attr(AbstractLevel(r.numbering, def, 1), "w:lvlText", "w:val"), "%1.%2.");

    // A separator of its own joins the numbers: the outer level's text
    // around its number stays out of the tiered one.
    const RoundTrip article = RoundTripLists(NumberingPackage(
        Para(1, 0, "one") + Para(1, 1, "one.one"),
        Abstract(0, Level(0, "upperRoman", "ARTICLE %1 - ") + Level(1, "decimal", "%1.%2")) +
            Num(1, 0)));
    const std::vector<std::string> articlePPr = ParagraphProperties(article.document);
    ASSERT_GE(articlePPr.size(), 2u);
    const std::string articleDef =
        DefinitionOf(article.numbering, Attr(articlePPr[1], "w:numId", "w:val"));
    EXPECT_EQ(Attr(AbstractLevel(article.numbering, articleDef, 0), "w:lvlText", "w:val"),
              "ARTICLE %1 - ");
    EXPECT_EQ(Attr(AbstractLevel(article.numbering, articleDef, 1), "w:lvlText", "w:val"),
              "%1.%2");
}

// Bullets keep their character and font: a bullet of a text font is written
// as itself, a bullet of the symbol font in the symbol area, and a circled
// number as its character.
TEST(NumberingRoundTrip, BulletsKeepTheirCharacterAndFont) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "bullet", "o",
                          "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier "
                          "New\"/></w:rPr>")) +
        Abstract(1, Level(0, "bullet", "\xef\x82\xb7",
                          "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\"/></w:rPr>")) +
        Abstract(2, Level(0, "decimalEnclosedCircle", "%1")) + Num(1, 0) + Num(2, 1) + Num(3, 2);
    const RoundTrip r = RoundTripLists(NumberingPackage(
        Para(1, 0, "o") + Para(2, 0, "dot") + Para(3, 0, "1") + Para(3, 0, "2"), numbering));
    const std::vector<std::string> pPr = ParagraphProperties(r.document);
    ASSERT_GE(pPr.size(), 4u);
    struct Expected {
        const char* text;
        const char* font;
    } expected[] = {{"o", "Courier New"},
                    {"\xef\x82\xb7", "Symbol"},
                    {"\xe2\x91\xa0", "-"},
                    {"\xe2\x91\xa1", "-"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string def = DefinitionOf(r.numbering, Attr(pPr[i], "w:numId", "w:val"));
        const std::string level = AbstractLevel(r.numbering, def, 0);
        EXPECT_EQ(Attr(level, "w:numFmt", "w:val"), "bullet");
        EXPECT_EQ(Attr(level, "w:lvlText", "w:val"), expected[i].text);
        if (std::string(expected[i].font) != "-") {
            EXPECT_EQ(Attr(level, "w:rFonts", "w:ascii"), expected[i].font);
        }
    }
}

}  // namespace
}  // namespace mwtest
