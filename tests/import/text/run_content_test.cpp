/*
 * Imports runs of markup and checks what reaches the story: the characters, the host format of
 * each tested run and the extra run values such as colour, shading, shift and language. Fake fonts
 * are set up first, then a document is built around the markup and imported. Text is compared
 * through the paragraphs, while formatting is read from the run that RunWith finds by a piece of
 * its text. Sample texts therefore have to be distinct within a document, or a check would read
 * the wrong run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

// A failed import is recorded but the story still comes back, possibly empty. For that reason
// tests check the paragraph list before they index it.
ImportedStory Import(const std::string& body) {
    ImportedStory story;
    EXPECT_EQ(ImportMainStory(MakeSimpleDocx(body), &story), 0);
    return story;
}

TEST(RunContentTest, TextAndParagraphMarks) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>"
        "<w:p><w:r><w:t xml:space=\"preserve\">World </w:t></w:r></w:p>");
    // The last paragraph of the main text keeps its mark; the story end
    // follows as an empty paragraph of its own.
    ASSERT_EQ(s.paragraphs.size(), 3u);
    EXPECT_EQ(s.paragraphs[0].text, u"Hello");
    EXPECT_EQ(s.paragraphs[0].mark, u'\n');
    // The trailing space survives because the text element asks for its white space to be
    // preserved.
    EXPECT_EQ(s.paragraphs[1].text, u"World ");
    EXPECT_EQ(s.paragraphs[1].mark, u'\n');
    EXPECT_EQ(s.paragraphs[2].text, u"");
    EXPECT_EQ(s.paragraphs[2].mark, u'\0');
}

TEST(RunContentTest, AnEmptyLastParagraphEndsTheStory) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import("<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p/>");
    // Two, not three: the empty paragraph in the markup itself becomes the story end, and no
    // further one is added.
    ASSERT_EQ(s.paragraphs.size(), 2u);
    EXPECT_EQ(s.paragraphs[1].text, u"");
    EXPECT_EQ(s.paragraphs[1].mark, u'\0');
}

TEST(RunContentTest, TextFilter) {
    ScopedFakeFonts fonts;
    const ImportedStory s =
        Import("<w:p><w:r><w:t>a&#x9;b&#xFDD0;c&#x1FFFF;d&#x1F600;</w:t></w:r></w:p>");
    ASSERT_FALSE(s.paragraphs.empty());
    // The noncharacters U+FDD0 and U+1FFFF each become one space instead of vanishing, so the
    // letters around them stay apart. The tab passes, and U+1F600 lies beyond 16 bits and comes
    // out as a surrogate pair.
    EXPECT_EQ(s.paragraphs[0].text, u"a\tb c d\U0001F600");
}

TEST(RunContentTest, LongAsciiTextKeepsEveryCharacterAcrossWideningChunks) {
    // Kept ASCII is widened in chunks of 512 units: text that ends, or is
    // broken by a tab or a character beyond ASCII, at and around a chunk's
    // end comes out whole.
    ScopedFakeFonts fonts;
    // The lengths lie just below, at and above 8, 512 and 1024. With 504 letters the tab stands at
    // offset 504 and the digits run from 505 to 514, across the end of the first chunk.
    for (size_t n : {7u, 8u, 504u, 505u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 1600u}) {
        std::string markup;
        std::u16string expected;
        for (size_t i = 0; i < n; ++i) {
            const char c = char('a' + i % 26);
            markup += c;
            expected += char16_t(c);
        }
        // The last character is two bytes in the markup but one unit in the story, so from here on
        // the input and output offsets differ.
        markup += "\t0123456789\xC3\xA9";
        expected += u"\t0123456789\u00E9";
        // Letters behind the break show that copying resumes at the right place after it.
        for (size_t i = 0; i < n / 2; ++i) {
            markup += 'Z';
            expected += u'Z';
        }
        const ImportedStory s = Import("<w:p><w:r><w:t>" + markup + "</w:t></w:r></w:p>");
        ASSERT_FALSE(s.paragraphs.empty()) << n;
        EXPECT_EQ(s.paragraphs[0].text, expected) << n;
    }
}

TEST(RunContentTest, ShortTextKeepsABreakWhereverItStands) {
    // Kept ASCII is taken sixteen and eight bytes at a time, and a rest
    // shorter than sixteen bytes behind text already taken in one step over
    // the last sixteen bytes: a tab or a character beyond ASCII at any place
    // of a short text comes out where it stood. One paragraph a case.
    ScopedFakeFonts fonts;
    struct Break {
        const char* markup;
        char16_t unit;
    };
    for (const Break& b : {Break{"\t", u'\t'}, Break{"\xC3\xA9", u'\u00E9'}}) {
        // Up to 40 letters covers texts shorter than one step of eight, and those of two full
        // steps of sixteen with a rest.
        for (size_t n = 1; n <= 40; ++n) {
            std::string body;
            std::vector<std::u16string> expected;
            for (size_t at = 0; at <= n; ++at) {
                std::string markup;
                std::u16string text;
                // The loop runs one turn past the last letter so that a break can also stand at
                // the very end; that turn adds no letter.
                for (size_t i = 0; i <= n; ++i) {
                    if (i == at) {
                        markup += b.markup;
                        text += b.unit;
                    }
                    if (i == n) break;
                    // The letters shift with the position, so a byte taken twice or left out
                    // changes the text. For n = 1 the only letter is b.
                    const char c = char('a' + (i + n) % 26);
                    markup += c;
                    text += char16_t(c);
                }
                // Preserving white space matters here, since the tab stands first or last in some
                // of the cases.
                body += "<w:p><w:r><w:t xml:space=\"preserve\">" + markup + "</w:t></w:r></w:p>";
                expected.push_back(text);
            }
            const ImportedStory s = Import(body);
            // There are n + 1 cases for n letters, one for each place of the break. The story end
            // may add a paragraph, so the count is a lower bound that keeps the loop below in
            // range.
            ASSERT_GE(s.paragraphs.size(), expected.size()) << n;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(s.paragraphs[i].text, expected[i]) << n << " " << i;
            }
        }
    }
}

TEST(RunContentTest, SpecialCharacters) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/>"
        "<w:br w:type=\"page\"/><w:br w:type=\"column\"/><w:br w:type=\"bogus\"/>"
        "<w:softHyphen/><w:noBreakHyphen/></w:r></w:p>");
    ASSERT_FALSE(s.paragraphs.empty());
    // A plain break and a carriage return both give \v, a page break \f and a column break \x0E.
    // The break of unknown type adds nothing, which is why \x1F for the soft hyphen follows
    // directly. The non-breaking hyphen becomes an ordinary one.
    EXPECT_EQ(s.paragraphs[0].text, u"a\tb\vc\v\f\x0E\x1F-");
}

TEST(RunContentTest, HiddenRunInsertsNothing) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:rPr><w:vanish/></w:rPr><w:t>secret</w:t><w:tab/><w:br/></w:r>"
        "<w:r><w:t>shown</w:t></w:r></w:p>");
    ASSERT_FALSE(s.paragraphs.empty());
    // Hiding covers the tab and the break as well as the text; either of them would otherwise
    // stand before "shown".
    EXPECT_EQ(s.paragraphs[0].text, u"shown");
}

TEST(RunContentTest, SizeBoldItalicAndComplexScript) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>twelve</w:t></w:r>"
        "<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>bold</w:t></w:r>"
        "<w:r><w:rPr><w:rtl/><w:bCs/><w:szCs w:val=\"30\"/></w:rPr><w:t>rtlbold</w:t></w:r>"
        "<w:r><w:rPr><w:rtl/><w:b/></w:rPr><w:t>rtlplain</w:t></w:r></w:p>");
    const StoryRun* twelve = s.RunWith(u"twelve");
    ASSERT_NE(twelve, nullptr);
    // Sizes are given in half-points and heights stored as negative twentieths of a point: 24 is
    // 12 points, hence -240. The bold run names no size and gets -200, which is 10 points.
    EXPECT_EQ(twelve->Height(), -240);
    EXPECT_EQ(twelve->Weight(), 400);
    EXPECT_EQ(twelve->Face(), u"Times New Roman");
    const StoryRun* bold = s.RunWith(u"bold");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->Weight(), 700);
    EXPECT_EQ(bold->format.bytes[mw::HostCharFormat::kItalic], 1);
    EXPECT_EQ(bold->Height(), -200);
    const StoryRun* rtlBold = s.RunWith(u"rtlbold");
    ASSERT_NE(rtlBold, nullptr);
    // A right-to-left run takes its weight and size from the complex-script properties, so bCs
    // gives 700 and szCs of 30 gives -300.
    EXPECT_EQ(rtlBold->Weight(), 700);
    EXPECT_EQ(rtlBold->Height(), -300);
    const StoryRun* rtlPlain = s.RunWith(u"rtlplain");
    ASSERT_NE(rtlPlain, nullptr);
    // The ordinary bold property does not count for a right-to-left run.
    EXPECT_EQ(rtlPlain->Weight(), 400);
}

TEST(RunContentTest, UnderlineKinds) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:rPr><w:u w:val=\"dotted\"/></w:rPr><w:t>dotted</w:t></w:r>"
        "<w:r><w:rPr><w:u w:val=\"words\"/></w:rPr><w:t>words</w:t></w:r>"
        "<w:r><w:rPr><w:u w:val=\"double\"/></w:rPr><w:t>double</w:t></w:r>"
        "<w:r><w:rPr><w:u w:val=\"thick\"/></w:rPr><w:t>thick</w:t></w:r>"
        "<w:r><w:rPr><w:u w:val=\"what\"/></w:rPr><w:t>unknown</w:t></w:r>"
        "<w:r><w:rPr><w:strike/></w:rPr><w:t>struck</w:t></w:r></w:p>");
    EXPECT_EQ(s.RunWith(u"dotted")->Underline(), 0);
    EXPECT_EQ(s.RunWith(u"words")->Underline(), 5);
    EXPECT_EQ(s.RunWith(u"double")->Underline(), 2);
    EXPECT_EQ(s.RunWith(u"thick")->Underline(), 1);
    // A kind that is not known still underlines, with the same value as thick.
    EXPECT_EQ(s.RunWith(u"unknown")->Underline(), 1);
    EXPECT_EQ(s.RunWith(u"struck")->format.bytes[mw::HostCharFormat::kStrikeOut], 1);
}

TEST(RunContentTest, Colours) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>red</w:t></w:r>"
        "<w:r><w:rPr><w:color w:val=\"FF0000\" w:themeColor=\"accent1\"/></w:rPr>"
        "<w:t>theme</w:t></w:r>"
        "<w:r><w:rPr><w:highlight w:val=\"yellow\"/></w:rPr><w:t>marked</w:t></w:r>"
        "<w:r><w:rPr><w:highlight w:val=\"none\"/>"
        "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"000080\"/></w:rPr><w:t>dark</w:t></w:r>"
        "<w:r><w:t>plain</w:t></w:r></w:p>");
    // Markup has red first, but the story keeps red in the lowest byte: FF0000 becomes 0x0000FF,
    // and the fill 000080 becomes 0x800000.
    EXPECT_EQ(s.RunWith(u"red")->run.textColour, 0x0000FFu);
    // The theme colour takes precedence over the red beside it, even when it cannot be resolved.
    EXPECT_EQ(s.RunWith(u"theme")->run.textColour, 0x40000000u);  // no theme part: automatic
    EXPECT_EQ(s.RunWith(u"marked")->run.shading, 0x00FFFFu);
    // A highlight of none does not block the shading, so the fill comes through.
    EXPECT_EQ(s.RunWith(u"dark")->run.shading, 0x800000u);
    // This run names no text colour. Automatic text on a fill this dark is turned white so that it
    // stays readable.
    EXPECT_EQ(s.RunWith(u"dark")->run.textColour, 0xFFFFFFu);
    EXPECT_EQ(s.RunWith(u"plain")->run.textColour, 0x40000000u);
    // Shading has its own value for automatic, different from that of the text colour.
    EXPECT_EQ(s.RunWith(u"plain")->run.shading, 0x50000000u);
}

TEST(RunContentTest, MalformedColoursAreIgnoredNotCutShort) {
    ScopedFakeFonts fonts;
    // Seven digits are no colour: neither the text colour nor the shading
    // fill takes the first six of them (red, black), and both stay automatic.
    const ImportedStory s = Import(
        "<w:p><w:r><w:rPr><w:color w:val=\"FF00001\"/></w:rPr><w:t>long</w:t></w:r>"
        "<w:r><w:rPr><w:color w:val=\"FF00\"/></w:rPr><w:t>short</w:t></w:r>"
        "<w:r><w:rPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"0000001\"/></w:rPr>"
        "<w:t>fill</w:t></w:r>"
        "<w:r><w:rPr><w:highlight w:val=\"yellowish\"/></w:rPr><w:t>light</w:t></w:r></w:p>");
    EXPECT_EQ(s.RunWith(u"long")->run.textColour, 0x40000000u);
    EXPECT_EQ(s.RunWith(u"short")->run.textColour, 0x40000000u);
    EXPECT_EQ(s.RunWith(u"fill")->run.shading, 0x50000000u);
    // A fill wrongly read as black would show up here too, because automatic text would then turn
    // white as on the dark fill in Colours.
    EXPECT_EQ(s.RunWith(u"fill")->run.textColour, 0x40000000u);
    // The name has to match as a whole; "yellow" at its start is not enough.
    EXPECT_EQ(s.RunWith(u"light")->run.shading, 0x50000000u);
}

TEST(RunContentTest, PositionSpacingScaleAndVerticalAlignment) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:rPr><w:position w:val=\"200\"/><w:spacing w:val=\"40\"/>"
        "<w:w w:val=\"150\"/><w:vertAlign w:val=\"superscript\"/><w:caps/></w:rPr>"
        "<w:t>up</w:t></w:r>"
        "<w:r><w:rPr><w:vertAlign w:val=\"subscript\"/><w:smallCaps/></w:rPr><w:t>down</w:t>"
        "</w:r></w:p>");
    const StoryRun* up = s.RunWith(u"up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->run.shift, 960);
    EXPECT_EQ(up->run.scale, 150);
    EXPECT_EQ(up->run.spacing, 40);
    // Vertical alignment and capitals set one bit each. Superscript with caps gives 0x11,
    // subscript with small caps gives 0x22, and the two pairs share no bit.
    EXPECT_EQ(up->run.flags, 0x11);
    EXPECT_EQ(s.RunWith(u"down")->run.flags, 0x22);
}

TEST(RunContentTest, EqualRunsMergeAndLanguageIsKept) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:t>one </w:t></w:r><w:r><w:t>two</w:t></w:r>"
        "<w:r><w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:t>drei</w:t></w:r></w:p>");
    const StoryRun* one = s.RunWith(u"one");
    ASSERT_NE(one, nullptr);
    // The run found through "one" also holds "two": neighbours with equal properties become one
    // run although the markup has two.
    EXPECT_NE(one->text.find(u"two"), std::u16string::npos);
    // 0x0407 is the Windows language identifier for German in Germany.
    EXPECT_EQ(s.RunWith(u"drei")->run.language, 0x0407);
}

TEST(RunContentTest, SymbolsTakeTheirFont) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:t>x</w:t><w:sym w:font=\"Wingdings\" w:char=\"F0E8\"/>"
        "<w:t>y</w:t></w:r></w:p>");
    ASSERT_FALSE(s.paragraphs.empty());
    // Symbol characters are written in the private range from F000. That offset is taken off, so
    // F0E8 is stored as 00E8 and the font gives it its shape.
    EXPECT_EQ(s.paragraphs[0].text, u"x\u00E8y");
    const StoryRun* sym = s.RunWith(u"\u00E8");
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->Face(), u"Wingdings");
    EXPECT_EQ(sym->Charset(), 2);
    // The symbol's font ends with the symbol and does not carry over to the rest of the run.
    EXPECT_EQ(s.RunWith(u"y")->Face(), u"Times New Roman");
}

TEST(RunContentTest, RunFontsAndFontTable) {
    ScopedFakeFonts fonts;
    // The second entry has no name and stands between two named ones, so the test also shows that
    // it does not keep the third from being read.
    const std::string fontTable =
        "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:font w:name=\"Arial Cyr\"><w:charset w:val=\"CC\"/><w:family w:val=\"swiss\"/></w:font>"
        "<w:font><w:charset w:characterSet=\"windows-1251\"/></w:font>"
        "<w:font w:name=\"Courier Cyr\"><w:charset w:characterSet=\"windows-1251\"/></w:font>"
        "</w:fonts>";
    // The last run names two fonts and holds one ASCII letter and one character beyond ASCII, so
    // that its text has to be split between them.
    const std::string doc = DocumentXml(
        "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Arial Cyr\"/></w:rPr><w:t>a</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:ascii=\"Courier Cyr\"/></w:rPr><w:t>b</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:ascii=\"Brand New\" w:hAnsi=\"Other\"/></w:rPr>"
        "<w:t>c\u00E9</w:t></w:r></w:p>");
    // The font table is found through this relationship of the main document; its target is
    // relative to the folder of that document.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/fontTable\" Target=\"fontTable.xml\"/></Relationships>";
    const std::string ct =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/></Types>";
    ImportedStory s;
    ASSERT_EQ(ImportMainStory(MakeDocx({{"word/document.xml", doc},
                                        {"word/_rels/document.xml.rels", rels},
                                        {"word/fontTable.xml", fontTable},
                                        {"[Content_Types].xml", ct}}),
                              &s),
              0);
    const StoryRun* a = s.RunWith(u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Face(), u"Arial Cyr");
    EXPECT_EQ(a->Charset(), 0);  // Transitional w:charset w:val is not read
    // The family is read although the charset of the same entry is not: swiss gives 0x20.
    EXPECT_EQ(a->format.bytes[mw::HostCharFormat::kPitchFamily], 0x20);
    const StoryRun* b = s.RunWith(u"b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Face(), u"Courier Cyr");
    // The charset given by name is read, and windows-1251 gives 204.
    EXPECT_EQ(b->Charset(), 204);
    // Neither font of this run is in the font table; the names are used as they stand.
    EXPECT_EQ(s.RunWith(u"c")->Face(), u"Brand New");
    EXPECT_EQ(s.RunWith(u"\u00E9")->Face(), u"Other");
}

TEST(RunContentTest, BidiOverrideAndDirectionalEmbedding) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:bdo w:val=\"rtl\"><w:r><w:t>a</w:t></w:r></w:bdo>"
        "<w:dir w:val=\"ltr\"><w:r><w:t>b</w:t></w:r></w:dir>"
        "<w:bdo w:val=\"sideways\"><w:r><w:t>c</w:t></w:r></w:bdo></w:p>");
    ASSERT_FALSE(s.paragraphs.empty());
    // Direction is kept as control characters in the text. The override opens with U+202E and the
    // embedding with U+202A, and U+202C closes both. With an unknown direction the content stays
    // but gets no controls, so nothing is left unclosed.
    EXPECT_EQ(s.paragraphs[0].text, u"\u202Ea\u202C\u202Ab\u202Cc");
}

TEST(RunContentTest, StrictAndTransitionalGiveTheSameStory) {
    ScopedFakeFonts fonts;
    // The body mixes alignment, bold, a size and a tab, so that text, run formats and paragraph
    // formats all have something to differ in.
    const std::string body =
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"28\"/>"
        "</w:rPr><w:t>Title</w:t></w:r></w:p><w:p><w:r><w:t>x</w:t><w:tab/></w:r></w:p>";
    ImportedStory transitional;
    ImportedStory strict;
    ASSERT_EQ(ImportMainStory(MakeSimpleDocx(body, false), &transitional), 0);
    ASSERT_EQ(ImportMainStory(MakeSimpleDocx(body, true), &strict), 0);
    EXPECT_EQ(transitional.text, strict.text);
    // Equal counts are required before the loop, which indexes both stories with one counter.
    ASSERT_EQ(transitional.runs.size(), strict.runs.size());
    for (size_t i = 0; i < strict.runs.size(); ++i) {
        EXPECT_EQ(transitional.runs[i].format, strict.runs[i].format);
    }
    ASSERT_EQ(transitional.paragraphs.size(), strict.paragraphs.size());
    for (size_t i = 0; i < strict.paragraphs.size(); ++i) {
        EXPECT_EQ(transitional.paragraphs[i].format, strict.paragraphs[i].format);
    }
}

}  // namespace
}  // namespace mwtest
