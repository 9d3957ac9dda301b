// Whole documents through MV_Import, read back through the host document
// readers: paragraph text, runs and their character formats, paragraph
// formats with tab stops, and the same host document from the Strict and the
// Transitional form of a document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/le_bytes.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace {

using mw::HostCharFormat;
using mw::HostParaFormat;
using mw::hostfmt::Ld16;
using mw::hostfmt::Ld32;
using mwtest::ImportedDocument;
using mwtest::MakeSimpleDocx;

// Ld16 gives an unsigned value, while heights are stored negative: without the cast, -240 would
// read as 65296 and no expected height would match.
int16_t Height(const HostCharFormat& f) {
    return static_cast<int16_t>(Ld16(&f.bytes[HostCharFormat::kHeight]));
}
uint16_t Weight(const HostCharFormat& f) {
    return Ld16(&f.bytes[HostCharFormat::kWeight]);
}
uint8_t Underline(const HostCharFormat& f) {
    return f.bytes[HostCharFormat::kUnderline];
}

// The run and character format of the first character of `text` in the
// main story.
struct RunInfo {
    // `run` and `format` mean something only when this is true, so the tests assert it before they
    // look at either.
    bool found = false;
    mw::TextRun run;
    HostCharFormat format;
};
// Finds the first occurrence in the whole main text, where neighbouring runs stand without a
// separator. A test's words must therefore not occur earlier inside other words, or the wrong run
// is examined.
RunInfo RunOf(const ImportedDocument& doc, const std::u16string& text) {
    RunInfo info;
    const size_t at = doc.MainText().find(text);
    if (at == std::u16string::npos) return info;
    // RunAt is asked for the zero-based index plus one: in "bigbold", "bold" starts at index 3 and
    // is looked up as 4.
    info.found = doc.RunAt(static_cast<uint32_t>(at + 1), info.run, info.format);
    return info;
}

// Neither argument is escaped, so `text` must not contain markup characters. `rPr` is inserted as
// ready XML and may hold several elements.
std::string RunXml(const std::string& rPr, const std::string& text) {
    return "<w:r><w:rPr>" + rPr + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Each kind of break has its own character in the story: a line break is \v, a page break \f, a
// column break \x0E and a soft hyphen \x1F. The non-breaking hyphen comes back as a plain '-'.
TEST(WholeDocument, ParagraphTextWithBreaksHyphensAndTabs) {
    ImportedDocument doc(MakeSimpleDocx(
        "<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t><w:br w:type=\"page\"/><w:t>three</w:t>"
        "<w:br w:type=\"column\"/><w:t>four</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>soft</w:t><w:softHyphen/><w:t>hard</w:t><w:noBreakHyphen/>"
        "<w:t>tab</w:t><w:tab/><w:t>end</w:t></w:r></w:p>"
        "<w:p/>"
        "<w:p><w:r><w:t>last</w:t></w:r></w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<mwtest::HostParagraph> paragraphs = doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 5u);
    // The literal is split behind \x0E because the 'f' of "four" is a hex digit and would be taken
    // into the escape. "hard" after \x1F needs no split, since 'h' is not one.
    EXPECT_EQ(paragraphs[0].text,
              u"one\vtwo\fthree\x0E"
              u"four");
    EXPECT_EQ(paragraphs[1].text, u"soft\x1Fhard-tab\tend");
    EXPECT_EQ(paragraphs[2].text, u"");
    EXPECT_EQ(paragraphs[3].text, u"last");
    // The story ends with its own empty final paragraph behind the last mark.
    EXPECT_EQ(paragraphs[4].text, u"");
    // Every paragraph mark reads as \n, so the empty third paragraph shows up as two in a row. The
    // final empty paragraph has no mark of its own, and the text ends with the one behind "last".
    EXPECT_EQ(doc.MainText(),
              u"one\vtwo\fthree\x0E"
              u"four\nsoft\x1Fhard-tab\tend\n\nlast\n");
}

TEST(WholeDocument, ControlCharactersAreDroppedAndPlaceholdersBecomeSpaces) {
    // Line feeds and carriage returns in w:t are dropped (tabs stay); the
    // characters the story uses as placeholders become spaces.
    ImportedDocument doc(MakeSimpleDocx(
        "<w:p><w:r><w:t xml:space=\"preserve\">a&#xD;b&#xA;c&#x9;d&#xFDD0;e&#xFDEF;f</w:t>"
        "</w:r></w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    ASSERT_GE(doc.Paragraphs().size(), 1u);
    // The carriage return between a and b and the line feed between b and c vanish, the tab stays,
    // and U+FDD0 and U+FDEF each become one space. The input uses character references because an
    // XML parser would turn a raw carriage return into a line feed before the import saw it.
    EXPECT_EQ(mwtest::Utf8(doc.Paragraphs()[0].text), "abc\td e f");
    // A control character the XML cannot carry makes the part malformed.
    ImportedDocument malformed(MakeSimpleDocx("<w:p><w:r><w:t>a&#x1;b</w:t></w:r></w:p>"));
    // XML 1.0 forbids U+0001 even as a character reference, so the parser rejects the whole part
    // and the import returns 2 instead of dropping the character.
    EXPECT_EQ(malformed.Code(), 2);
}

TEST(WholeDocument, CharacterFormats) {
    ImportedDocument doc(MakeSimpleDocx(
        "<w:p>" + RunXml("<w:sz w:val=\"24\"/>", "big") + RunXml("<w:b/>", "bold") +
        RunXml("<w:b w:val=\"0\"/>", "plain") + RunXml("<w:i/>", "slanted") +
        RunXml("<w:u w:val=\"double\"/>", "double") + RunXml("<w:u w:val=\"dotted\"/>", "dotted") +
        RunXml("<w:u w:val=\"words\"/>", "words") + RunXml("<w:u w:val=\"thick\"/>", "thick") +
        RunXml("<w:dstrike/>", "struck") + RunXml("<w:rFonts w:ascii=\"Courier New\"/>", "mono") +
        "</w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    struct Case {
        const char16_t* text;
        int16_t height;
        uint16_t weight;
        uint8_t italic, underline, strike;
    };
    // Heights are negative twips: w:sz counts half-points, so 24 is 12 pt, or 240 twips, and runs
    // without w:sz have 200. Underlines map to 1 for thick, 2 for double and 5 for words, while
    // dotted gives 0 in this field. A double strike sets the same flag as a strike.
    const Case cases[] = {
        {u"big", -240, 400, 0, 0, 0},    {u"bold", -200, 700, 0, 0, 0},
        {u"plain", -200, 400, 0, 0, 0},  {u"slanted", -200, 400, 1, 0, 0},
        {u"double", -200, 400, 0, 2, 0}, {u"dotted", -200, 400, 0, 0, 0},
        {u"words", -200, 400, 0, 5, 0},  {u"thick", -200, 400, 0, 1, 0},
        {u"struck", -200, 400, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const RunInfo r = RunOf(doc, c.text);
        ASSERT_TRUE(r.found) << mwtest::Utf8(c.text);
        EXPECT_EQ(Height(r.format), c.height) << mwtest::Utf8(c.text);
        EXPECT_EQ(Weight(r.format), c.weight) << mwtest::Utf8(c.text);
        EXPECT_EQ(r.format.bytes[HostCharFormat::kItalic], c.italic) << mwtest::Utf8(c.text);
        EXPECT_EQ(Underline(r.format), c.underline) << mwtest::Utf8(c.text);
        EXPECT_EQ(r.format.bytes[HostCharFormat::kStrikeOut], c.strike) << mwtest::Utf8(c.text);
    }
    // Checked outside the table because the face name is text and the table holds only numeric
    // fields. The run names just the w:ascii font.
    const RunInfo mono = RunOf(doc, u"mono");
    ASSERT_TRUE(mono.found);
    EXPECT_EQ(mwtest::Utf8(mono.format.WideFaceName()), "Courier New");
}

TEST(WholeDocument, TextAndShadingColours) {
    ImportedDocument doc(MakeSimpleDocx(
        "<w:p>" + RunXml("<w:color w:val=\"FF0000\"/>", "red") +
        RunXml("<w:color w:val=\"FF0000\" w:themeColor=\"accent1\"/>", "themed") +
        RunXml("<w:color w:val=\"auto\"/>", "auto") +
        RunXml("<w:highlight w:val=\"yellow\"/>", "marked") +
        RunXml("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"000000\"/>", "dark") +
        RunXml("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFF00\"/>", "light") + "</w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    struct Case {
        const char16_t* text;
        uint32_t colour, shading;
    };
    // Colours are stored as 0x00BBGGRR, so red FF0000 becomes 0x000000FF and yellow FFFF00 becomes
    // 0x0000FFFF. 0x40000000 stands for automatic text and 0x50000000 for no shading. Highlight
    // and w:shd fill end up in the same shading field, which is why "marked" and "light" expect
    // the same value.
    const Case cases[] = {
        {u"red", 0x000000FF, 0x50000000},
        // A theme colour decides over w:val; without a theme it is automatic.
        {u"themed", 0x40000000, 0x50000000},
        {u"auto", 0x40000000, 0x50000000},
        {u"marked", 0x40000000, 0x0000FFFF},
        // Automatic text on a dark shading turns white.
        {u"dark", 0x00FFFFFF, 0x00000000},
        {u"light", 0x40000000, 0x0000FFFF},
    };
    for (const Case& c : cases) {
        const RunInfo r = RunOf(doc, c.text);
        ASSERT_TRUE(r.found) << mwtest::Utf8(c.text);
        EXPECT_EQ(r.run.textColour, c.colour) << mwtest::Utf8(c.text);
        EXPECT_EQ(r.run.shading, c.shading) << mwtest::Utf8(c.text);
    }
}

// One tab stop as stored in the paragraph format: leader byte, kind byte, then a 16-bit position
// in twips. The kinds seen below are 1 for left, 2 for right and 3 for centre, and leader 1 is the
// dotted one.
struct Tab {
    uint8_t leader, kind;
    uint16_t position;
};
Tab TabAt(const HostParaFormat& f, uint32_t i) {
    const uint8_t* p = &f.bytes[HostParaFormat::kTabs + i * HostParaFormat::kTabSize];
    return {p[0], p[1], Ld16(p + 2)};
}

TEST(WholeDocument, ParagraphFormats) {
    ImportedDocument doc(MakeSimpleDocx(
        "<w:p><w:pPr><w:spacing w:before=\"120\" w:after=\"240\" w:line=\"360\" "
        "w:lineRule=\"auto\"/><w:ind w:left=\"720\" w:right=\"360\" w:hanging=\"360\"/></w:pPr>"
        "<w:r><w:t>spaced</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/>"
        "<w:tab w:val=\"center\" w:pos=\"4320\"/><w:tab w:val=\"right\" w:leader=\"dot\" "
        "w:pos=\"8640\"/><w:tab w:val=\"bar\" w:pos=\"9000\"/></w:tabs></w:pPr>"
        "<w:r><w:t>tabs</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>plain</w:t></w:r></w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<mwtest::HostParagraph> p = doc.Paragraphs();
    ASSERT_GE(p.size(), 3u);

    const HostParaFormat& spaced = p[0].format;
    // With the auto rule w:line counts 240ths of a line, so 360 / 240 = 1.5 lines, stored as 150
    // percent. The paragraph without spacing reads 100 at the end of this test.
    EXPECT_EQ(Ld16(&spaced.bytes[HostParaFormat::kLineSpacing]), 150);  // 360 auto
    EXPECT_EQ(Ld16(&spaced.bytes[HostParaFormat::kSpaceBefore]), 120);
    EXPECT_EQ(Ld16(&spaced.bytes[HostParaFormat::kSpaceAfter]), 240);
    EXPECT_EQ(Ld16(&spaced.bytes[HostParaFormat::kLeftIndent]), 720);
    EXPECT_EQ(Ld16(&spaced.bytes[HostParaFormat::kRightIndent]), 360);
    // A hanging indent is stored as a negative first-line indent relative to the left one: the
    // first line starts at 720 - 360 = 360 twips. The field needs the signed cast for that.
    EXPECT_EQ(static_cast<int16_t>(Ld16(&spaced.bytes[HostParaFormat::kFirstIndent])), -360);

    // Explicit stops in order (the bar tab is dropped), then default stops
    // every 720 twips behind the last one.
    const HostParaFormat& tabs = p[1].format;
    // The bar tab at 9000 would have been the fourth stop. Since it is dropped, the default stops
    // start after 8640, and the first of them is 8640 + 720 = 9360, a left tab without leader.
    const Tab expected[] = {{0, 1, 1440}, {0, 3, 4320}, {1, 2, 8640}, {0, 1, 9360}};
    for (uint32_t i = 0; i < 4; ++i) {
        const Tab t = TabAt(tabs, i);
        EXPECT_EQ(t.leader, expected[i].leader) << i;
        EXPECT_EQ(t.kind, expected[i].kind) << i;
        EXPECT_EQ(t.position, expected[i].position) << i;
    }
    EXPECT_EQ(Ld16(&p[2].format.bytes[HostParaFormat::kLineSpacing]), 100);
}

TEST(WholeDocument, StrictAndTransitionalGiveTheSameHostDocument) {
    // The body mixes what the two forms must agree on: justification, line spacing, tab stops, run
    // properties, breaks and fonts. It is built once, so the documents can differ only in their
    // form.
    const std::string body =
        "<w:p><w:pPr><w:jc w:val=\"center\"/><w:spacing w:line=\"360\" w:lineRule=\"auto\"/>"
        "<w:tabs><w:tab w:val=\"right\" w:pos=\"5000\"/></w:tabs></w:pPr>" +
        RunXml("<w:b/><w:sz w:val=\"28\"/><w:color w:val=\"00FF00\"/>", "Strict or not") +
        "<w:r><w:tab/><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p>"
        "<w:p>" +
        RunXml("<w:u w:val=\"double\"/><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>", "second") +
        "</w:p>";
    // The Strict document needs both switches, this one for the relationship and the `true` passed
    // to DocumentXml for the part itself.
    mwtest::DocxOptions strictOptions;
    strictOptions.strictRelationship = true;
    ImportedDocument transitional(
        mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(body, false)}}));
    ImportedDocument strict(
        mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(body, true)}}, strictOptions));
    ASSERT_EQ(transitional.Code(), 0);
    ASSERT_EQ(strict.Code(), 0);
    // The text is compared first because a difference in it is readable. The byte comparison after
    // it covers the entire host document, so nothing in the output may depend on the form or vary
    // between two imports.
    EXPECT_EQ(mwtest::Utf8(strict.MainText()), mwtest::Utf8(transitional.MainText()));
    EXPECT_EQ(strict.Bytes(), transitional.Bytes());
}

}  // namespace

namespace {

TEST(WholeDocument, SectionTableHoldsTheDocumentsSection) {
    ImportedDocument doc(MakeSimpleDocx("<w:p><w:r><w:t>text</w:t></w:r></w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    ASSERT_EQ(doc.View().sections.size(), 1u);
    const mw::DecodedSection& s = doc.View().sections[0];
    // The first section carries every continuation flag; no header or footer
    // story is its own; the page is the document's.
    EXPECT_EQ(Ld32(&s.record[mw::HostSectionRecord::kFlags]) & 0x3F0000u, 0x3F0000u);
    EXPECT_EQ(s.Parts() & 0x808F, 0);
    // 12240 x 15840 twips is 8.5 x 11 inches at 1440 twips to the inch. The body passed in names
    // no page size itself.
    EXPECT_EQ(Ld32(&s.record[mw::HostSectionRecord::kPageWidth]), 12240u);
    EXPECT_EQ(Ld32(&s.record[mw::HostSectionRecord::kPageHeight]), 15840u);
    // The column data begins with a 16-bit value, which is 1 for this single-column section.
    EXPECT_EQ(Ld16(s.columns.data()), 1);
}

}  // namespace
