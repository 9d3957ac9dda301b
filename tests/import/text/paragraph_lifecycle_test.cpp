/*
 * Imports small documents written as markup and checks the paragraphs that come out: their text,
 * their closing mark and the bytes of their host format. In each test fake fonts are set up first,
 * Import turns the markup into a story, and paragraphs are then picked by text with Find or by
 * position. The story closes with a paragraph whose mark is zero, which counts in the paragraph
 * totals.
 */
#include <gtest/gtest.h>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns the story. A failed import is thus recorded and the test goes on.
ImportedStory Import(const std::string& body) {
    ImportedStory story;
    EXPECT_EQ(ImportMainStory(MakeSimpleDocx(body), &story), 0);
    return story;
}

// Joins two bytes, low byte first, and reads them as signed: 98 FE is 0xFE98, which gives -360.
int16_t I16(const mw::HostParaFormat& f, uint32_t at) {
    return static_cast<int16_t>(f.bytes[at] | (f.bytes[at + 1] << 8));
}

// The paragraph of the story whose text is `text`.
const StoryParagraph* Find(const ImportedStory& s, std::u16string_view text) {
    // The whole text must be equal and the first such paragraph wins, so tests give their
    // paragraphs distinct texts. The pointer leads into the story, which has to outlive it.
    for (const StoryParagraph& p : s.paragraphs) {
        if (p.text == text) return &p;
    }
    return nullptr;
}

TEST(ParagraphTest, SpacingIndentsAndOutline) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\" w:before=\"120\""
        " w:after=\"240\"/><w:ind w:left=\"720\" w:hanging=\"360\" w:firstLine=\"100\"/>"
        "<w:outlineLvl w:val=\"2\"/></w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:ind w:left=\"720\" w:firstLine=\"100\" w:hanging=\"360\"/>"
        "<w:outlineLvl w:val=\"10\"/></w:pPr><w:r><w:t>two</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:ind w:left=\"720\" w:firstLine=\"100\"/></w:pPr>"
        "<w:r><w:t>three</w:t></w:r></w:p>");
    const StoryParagraph* one = Find(s, u"one");
    ASSERT_NE(one, nullptr);
    // With the auto rule 240 stands for one line, so 360 is one and a half lines, stored as 150
    // percent.
    EXPECT_EQ(I16(one->format, mw::HostParaFormat::kLineSpacing), 150);
    EXPECT_EQ(I16(one->format, mw::HostParaFormat::kSpaceBefore), 120);
    EXPECT_EQ(I16(one->format, mw::HostParaFormat::kSpaceAfter), 240);
    // A hanging indent is stored as a negative first-line indent. It wins over firstLine in either
    // attribute order; the second paragraph has them the other way round.
    EXPECT_EQ(I16(one->format, mw::HostParaFormat::kFirstIndent), -360);  // hanging kept
    // Levels are stored one higher, so level 2 becomes 3 and zero is left for a paragraph without
    // an outline level.
    EXPECT_EQ(one->format.bytes[mw::HostParaFormat::kOutline], 3);
    const StoryParagraph* two = Find(s, u"two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(I16(two->format, mw::HostParaFormat::kFirstIndent), -360);  // the later wins
    EXPECT_EQ(two->format.bytes[mw::HostParaFormat::kOutline], 0);        // 10 ignored
    const StoryParagraph* three = Find(s, u"three");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(I16(three->format, mw::HostParaFormat::kFirstIndent), 100);
}

TEST(ParagraphTest, AlignmentWithUnknownValueIsLeft) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>c</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:jc w:val=\"sideways\"/></w:pPr><w:r><w:t>u</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>l</w:t></w:r></w:p>");
    const StoryParagraph* centre = Find(s, u"c");
    const StoryParagraph* unknown = Find(s, u"u");
    const StoryParagraph* left = Find(s, u"l");
    ASSERT_TRUE(centre && unknown && left);
    // Without this check the next one would also pass if alignment never reached the format at
    // all.
    EXPECT_NE(centre->format, left->format);
    EXPECT_EQ(unknown->format, left->format);
}

TEST(ParagraphTest, TabStops) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"center\" w:pos=\"2000\" w:leader=\"dot\"/>"
        "<w:tab w:val=\"left\" w:pos=\"1000\"/><w:tab w:val=\"bar\" w:pos=\"1500\"/>"
        "<w:tab w:val=\"nonsense\" w:pos=\"1700\"/></w:tabs></w:pPr>"
        "<w:r><w:t>t</w:t></w:r></w:p>");
    const StoryParagraph* p = Find(s, u"t");
    ASSERT_NE(p, nullptr);
    // A stop takes four bytes: leader, kind, then the position with its low byte first. The stops
    // come out sorted, 1000 before 2000 although written the other way round. The bar stop at 1500
    // and the unknown one at 1700 take no entry, or they would stand between the two.
    const uint8_t* tabs = &p->format.bytes[mw::HostParaFormat::kTabs];
    EXPECT_EQ(tabs[2] | (tabs[3] << 8), 1000);
    EXPECT_EQ(tabs[1], 1);  // left
    EXPECT_EQ(tabs[6] | (tabs[7] << 8), 2000);
    EXPECT_EQ(tabs[5], 3);  // centre
    EXPECT_NE(tabs[4], 0);  // a leader
}

TEST(ParagraphTest, ParagraphWithoutStopsTakesTheDefaultStops) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:t>plain</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:t>rtl</w:t></w:r></w:p>");
    struct Case {
        std::u16string_view text;
        uint8_t kind;  // host left 1, right 2
    };
    for (const Case c : {Case{u"plain", 1}, Case{u"rtl", 2}}) {
        const StoryParagraph* p = Find(s, c.text);
        ASSERT_NE(p, nullptr);
        const uint8_t* tabs = &p->format.bytes[mw::HostParaFormat::kTabs];
        // The default stops lie 720 apart, from 720 for the first to 10080 for the fourteenth. A
        // right-to-left paragraph has the same positions but right-aligned stops.
        for (uint32_t i = 0; i < 14; ++i) {
            EXPECT_EQ(tabs[4 * i + 1], c.kind) << i;
            EXPECT_EQ(tabs[4 * i + 2] | (tabs[4 * i + 3] << 8), 720 * (i + 1)) << i;
        }
    }
}

TEST(ParagraphTest, EmptyParagraphWithHiddenMarkDisappears) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import(
        "<w:p><w:r><w:t>a</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr></w:p>"
        "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>kept</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>b</w:t></w:r></w:p>");
    // Three paragraphs with text and the story end. The empty one with the hidden mark is gone,
    // while "kept" has a hidden mark too but stays because it has text.
    ASSERT_EQ(s.paragraphs.size(), 4u);
    EXPECT_EQ(s.paragraphs[0].text, u"a");
    EXPECT_EQ(s.paragraphs[1].text, u"kept");
    EXPECT_EQ(s.paragraphs[2].text, u"b");
    EXPECT_EQ(s.paragraphs[3].mark, u'\0');
}

TEST(ParagraphTest, MarkPropertiesDoNotReachTheRuns) {
    ScopedFakeFonts fonts;
    const ImportedStory s =
        Import("<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:t>plain</w:t></w:r></w:p>");
    const StoryRun* run = s.RunWith(u"plain");
    ASSERT_NE(run, nullptr);
    // The bold stands in the run properties of the paragraph, which format its mark; leaking into
    // the text would give 700 here.
    EXPECT_EQ(run->Weight(), 400);
    // The paragraph mark carries the mark's properties.
    const StoryRun* mark = s.RunWith(u"\n");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Weight(), 700);
}

TEST(ParagraphTest, EmptyDocumentHasOneStoryEnd) {
    ScopedFakeFonts fonts;
    const ImportedStory s = Import("");
    // Even a body without paragraphs gives the closing one, so the list is not empty.
    ASSERT_EQ(s.paragraphs.size(), 1u);
    EXPECT_EQ(s.paragraphs[0].mark, u'\0');
}

}  // namespace
}  // namespace mwtest
