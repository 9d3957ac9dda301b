/*
 * Runs small WordprocessingML bodies through the import and compares the story text that comes
 * out, to fix how elements inside a body or paragraph are treated. Unknown content is dropped
 * together with its runs, markers add nothing, and wrappers pass their runs or paragraphs through.
 * Each test sets up fake fonts first, has its markup wrapped in a simple package and reads the
 * resulting story, in most tests through a helper that returns the first paragraph.
 */
#include <gtest/gtest.h>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

// The return code is checked with EXPECT because ASSERT cannot be used in a function that returns
// a value. A story without paragraphs gives a text of its own, which keeps that case apart from an
// empty first paragraph.
std::u16string FirstParagraph(const std::string& body) {
    ImportedStory story;
    EXPECT_EQ(ImportMainStory(MakeSimpleDocx(body), &story), 0);
    return story.paragraphs.empty() ? u"<none>" : story.paragraphs[0].text;
}

// The math element is tried in its own namespace and in the w namespace; the x and y runs inside
// must not reach the text, although runs are known elements.
TEST(DispatchTest, UnknownParagraphContentIsSkippedWithItsRuns) {
    ScopedFakeFonts fonts;
    EXPECT_EQ(FirstParagraph("<w:p><w:r><w:t>a</w:t></w:r>"
                             "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/"
                             "officeDocument/2006/math\"><w:r><w:t>x</w:t></w:r></m:oMath>"
                             "<w:oMath><w:r><w:t>y</w:t></w:r></w:oMath>"
                             "<w:r><w:t>b</w:t></w:r></w:p>"),
              u"ab");
}

TEST(DispatchTest, MarkersAndProofingAreConsumed) {
    ScopedFakeFonts fonts;
    EXPECT_EQ(FirstParagraph("<w:p><w:proofErr w:type=\"spellStart\"/><w:r><w:t>a</w:t></w:r>"
                             "<w:proofErr w:type=\"spellEnd\"/><w:bookmarkStart w:id=\"0\""
                             " w:name=\"x\"/><w:moveFromRangeStart w:id=\"1\"/>"
                             "<w:subDoc/><w:r><w:t>b</w:t></w:r><w:bookmarkEnd w:id=\"0\"/>"
                             "</w:p>"),
              u"ab");
}

TEST(DispatchTest, WrappersAreTransparent) {
    ScopedFakeFonts fonts;
    EXPECT_EQ(FirstParagraph("<w:p><w:customXml w:element=\"e\"><w:customXmlPr/>"
                             "<w:customXml><w:r><w:t>a</w:t></w:r></w:customXml></w:customXml>"
                             "<w:smartTag w:element=\"s\"><w:smartTagPr/><w:r><w:t>b</w:t></w:r>"
                             "</w:smartTag><w:hyperlink w:anchor=\"x\"><w:r><w:t>c</w:t></w:r>"
                             "</w:hyperlink><w:sdt><w:sdtPr/><w:sdtContent><w:r><w:t>d</w:t>"
                             "</w:r></w:sdtContent></w:sdt></w:p>"),
              u"abcd");
    EXPECT_EQ(FirstParagraph("<w:customXml><w:sdt><w:sdtContent><w:p><w:r><w:t>block</w:t></w:r>"
                             "</w:p></w:sdtContent></w:sdt></w:customXml>"),
              u"block");
}

TEST(DispatchTest, RunTextIsWidenedOnceWithTheCharactersItAlwaysHad) {
    // Run text reaches the story straight from the scanner's UTF-8: joined
    // pieces, references and CDATA, characters above U+FFFF, placeholders
    // and controls come out as they did through UTF-16.
    ScopedFakeFonts fonts;
    // Long plain stretches on both sides of a two-byte character: 10001 code units are expected.
    const std::string ascii(5000, 'q');
    const struct {
        std::string t;
        std::u16string text;
    } cases[] = {
        {"plain text", u"plain text"},
        {"a\tb", u"a\tb"},
        {"x&amp;y&#x41;<![CDATA[<z>]]>&#x1F600;w", u"x&yA<z>\U0001F600w"},
        {"\xC3\xA9t\xE2\x82\xAC \xF0\x9F\x98\x80!", u"\u00e9t\u20ac \U0001F600!"},
        {"p\xEF\xB7\x90q\xF0\x9F\xBF\xBEr", u"p q r"},  // placeholders become spaces
        {"a\r\nb&#13;c<!-- note -->d", u"abcd"},           // line ends and CR are dropped
        {ascii + "\xC3\xA9" + ascii, std::u16string(ascii.begin(), ascii.end()) + u"\u00e9" +
                                          std::u16string(ascii.begin(), ascii.end())},
    };
    // The text is pasted in as markup, so references, CDATA and comments are resolved by the
    // parser. U+1FFFE, four bytes in the input, yields one space and not one for each half of a
    // surrogate pair.
    for (const auto& c : cases) {
        EXPECT_EQ(FirstParagraph("<w:p><w:r><w:t xml:space=\"preserve\">" + c.t +
                                 "</w:t></w:r></w:p>"),
                  c.text)
            << c.t.substr(0, 40);
    }
    // Text no handler reads (outside a run) adds nothing.
    EXPECT_EQ(FirstParagraph("<w:p>stray<w:r><w:t>a</w:t></w:r>text</w:p>"), u"a");
}

TEST(DispatchTest, AltChunkAndSectPrAtBodyLevelAddNothing) {
    ScopedFakeFonts fonts;
    ImportedStory story;
    ASSERT_EQ(ImportMainStory(MakeSimpleDocx("<w:altChunk r:id=\"x\" xmlns:r=\"http://schemas."
                                             "openxmlformats.org/officeDocument/2006/"
                                             "relationships\"/><w:p><w:r><w:t>a</w:t></w:r>"
                                             "</w:p><w:sectPr/>"),
                              &story),
              0);
    // The two characters compared are the run's text and its paragraph mark; whatever follows them
    // in the story is not checked.
    EXPECT_EQ(story.text.substr(0, 2), u"a\n");
}

}  // namespace
}  // namespace mwtest
