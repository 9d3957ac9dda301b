/*
 * Checks the host format that a run's properties turn into. Two tests import a small document
 * whole and examine the runs of its main story, found by their text or taken in order. The last
 * one works on the memo alone: it stores one form for a set of inputs, then varies the inputs one
 * at a time to see which of them make the memo give nothing back.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "import/text/run_format.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

// Extreme or malformed values in a run's position, spacing, scale, size and
// kerning: the import goes through and the host values stay in their ranges.
struct ExtremeCase {
    // The same text is written into w:position, w:spacing, w:w, w:sz and w:kern of one run; the
    // other fields are what the first four must come to. Kerning has no expected value, it only
    // has to be read without failing the import.
    const char* value;
    int16_t shift;
    int16_t spacing;
    uint16_t scale;
    int16_t height;
};

// One unit of w:position is ten of shift, so -1 gives -10, while spacing keeps its unit and -1
// stays -1. A scale or size that is not positive falls back to 100 and -200 instead of going to a
// lower limit. The number of 21 digits does not become the upper limit as 2147483647 does: it
// counts like text that is no number.
constexpr ExtremeCase kExtremeCases[] = {
    {"2147483647", 960, 31680, 600, -32760},
    {"-2147483648", -960, -31680, 100, -200},
    {"100000000000000000000", 0, 0, 100, -200},
    {"-1", -10, -1, 100, -200},
    {"", 0, 0, 100, -200},
    {"abc", 0, 0, 100, -200},
};

TEST(RunFormatTest, ExtremeValuesAreClamped) {
    ScopedFakeFonts fonts;
    std::string body;
    // All cases go into one document, a paragraph each; the text "case0", "case1" and so on is the
    // key that finds the run again.
    for (size_t i = 0; i < std::size(kExtremeCases); ++i) {
        const std::string v = kExtremeCases[i].value;
        body += "<w:p><w:r><w:rPr><w:position w:val=\"" + v + "\"/><w:spacing w:val=\"" + v +
                "\"/><w:w w:val=\"" + v + "\"/><w:sz w:val=\"" + v + "\"/><w:kern w:val=\"" + v +
                "\"/></w:rPr><w:t>case" + std::to_string(i) + "</w:t></w:r></w:p>";
    }
    ImportedStory s;
    ASSERT_EQ(ImportMainStory(MakeSimpleDocx(body), &s), 0);
    for (size_t i = 0; i < std::size(kExtremeCases); ++i) {
        const ExtremeCase& c = kExtremeCases[i];
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        const std::string name = "case" + std::to_string(i);
        const StoryRun* run = s.RunWith(std::u16string(name.begin(), name.end()));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->run.shift, c.shift);
        // The cast compares the low 16 bits as a signed number, so that 33856 counts as -31680.
        EXPECT_EQ(static_cast<int16_t>(run->run.spacing), c.spacing);
        EXPECT_EQ(run->run.scale, c.scale);
        EXPECT_EQ(run->Height(), c.height);
    }
}

// A paragraph's mark takes the form of the run before it when their inputs
// agree, and one of its own when its properties, or the fonts, differ.
TEST(RunFormatTest, MarkAfterARunOfTheSameOrOtherProperties) {
    ScopedFakeFonts fonts;
    const std::string body =
        "<w:p><w:r><w:t>same</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:rPr><w:b/><w:sz w:val=\"30\"/></w:rPr></w:pPr>"
        "<w:r><w:t>bold mark</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:rPr><w:rFonts w:ascii=\"Mark Font\" w:hAnsi=\"Mark Font\"/></w:rPr>"
        "</w:pPr><w:r><w:t>font mark</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>red</w:t></w:r></w:p>";
    ImportedStory s;
    ASSERT_EQ(ImportMainStory(MakeSimpleDocx(body), &s), 0);
    struct Expected {
        const char16_t* text;
        uint16_t weight;
        int16_t height;
        std::u16string face;
        uint32_t colour;
    };
    // The first paragraph's mark has the form of the runs on both sides, so all three make one
    // run. The bold mark stands alone with its size of 30 half-points, height -300. The last mark
    // does not take over the red of the run before it, as its own properties name no colour.
    // FF0000 in the file is 0x0000FF in the host, with red in the lowest byte.
    const Expected expected[] = {
        {u"same\nbold mark", 400, -200, u"Times New Roman", 0x40000000u},
        {u"\n", 700, -300, u"Times New Roman", 0x40000000u},
        {u"font mark", 400, -200, u"Times New Roman", 0x40000000u},
        {u"\n", 400, -200, u"Mark Font", 0x40000000u},
        {u"red", 400, -200, u"Times New Roman", 0x0000FFu},
        {u"\n", 400, -200, u"Times New Roman", 0x40000000u},
    };
    // The runs in order: the first paragraph's mark and the next run are one.
    ASSERT_EQ(s.runs.size(), std::size(expected));
    // The runs are compared by position, which is why the count above is asserted: with fewer runs
    // the index would pass the end.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        const StoryRun& run = s.runs[i];
        EXPECT_EQ(run.text, e.text);
        EXPECT_EQ(run.Weight(), e.weight);
        EXPECT_EQ(run.Height(), e.height);
        EXPECT_EQ(run.format.WideFaceName(), e.face);
        EXPECT_EQ(run.run.textColour, e.colour);
    }
}

// The kept form is given back only for the inputs it was made from.
TEST(RunFormatMemoTest, KeptFormOnlyForTheSameInputs) {
    mw::CharAttrSet a;
    mw::FontChoice choice;
    choice.fontIndex = 3;
    choice.language = 0x0409;
    mw::RunFormatMemo memo;
    // A new memo has no form to give, even for attributes that are all at their defaults.
    EXPECT_EQ(memo.Find(a, choice, 7), nullptr);
    mw::HostRunFormat form;
    form.colour = 0x123456u;
    // Remake returns the memo's own form for the new inputs, and the assignment fills it in place.
    memo.Remake(a, choice, 7) = form;
    const mw::HostRunFormat* kept = memo.Find(a, choice, 7);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->colour, 0x123456u);
    // What the form does not read.
    mw::CharAttrSet other = a;
    // The form takes its font and language from the font choice, so the style number, the
    // attributes' own language and the complex-script font can change without making the kept form
    // stale.
    other.style = 5;
    other.languages[0] = 0x040C;
    other.fonts.fonts[mw::kFontCs] = 9;
    EXPECT_NE(memo.Find(other, choice, 7), nullptr);

    struct Change {
        const char* name;
        void (*apply)(mw::CharAttrSet&, mw::FontChoice&);
    };
    // Each entry must set a value that differs from the one in the kept inputs. One that sets the
    // same value leaves the inputs equal, Find returns the form and the check fails.
    const Change changes[] = {
        {"font", [](mw::CharAttrSet&, mw::FontChoice& c) { c.fontIndex = 4; }},
        {"charset", [](mw::CharAttrSet&, mw::FontChoice& c) { c.effectiveCharset = 204; }},
        {"language", [](mw::CharAttrSet&, mw::FontChoice& c) { c.language = 0x040C; }},
        {"bold", [](mw::CharAttrSet& x, mw::FontChoice&) { x.flags |= mw::kRunBold; }},
        {"size", [](mw::CharAttrSet& x, mw::FontChoice&) { x.size = 22; }},
        {"cs size", [](mw::CharAttrSet& x, mw::FontChoice&) { x.csSize = 22; }},
        {"colour", [](mw::CharAttrSet& x, mw::FontChoice&) { x.colour = 0xFF; }},
        {"theme colour", [](mw::CharAttrSet& x, mw::FontChoice&) { x.themeColour = 1; }},
        {"theme shade", [](mw::CharAttrSet& x, mw::FontChoice&) { x.themeShade = 0x80; }},
        {"theme tint", [](mw::CharAttrSet& x, mw::FontChoice&) { x.themeTint = 0x80; }},
        {"highlight", [](mw::CharAttrSet& x, mw::FontChoice&) { x.highlight = 0xFFFF; }},
        {"underline", [](mw::CharAttrSet& x, mw::FontChoice&) { x.underline = 12; }},
        {"position", [](mw::CharAttrSet& x, mw::FontChoice&) { x.position = 6; }},
        {"scale", [](mw::CharAttrSet& x, mw::FontChoice&) { x.scale = 90; }},
        {"spacing", [](mw::CharAttrSet& x, mw::FontChoice&) { x.spacing = 20; }},
        {"vertical alignment", [](mw::CharAttrSet& x, mw::FontChoice&) { x.vertAlign = 2; }},
        {"shading fill", [](mw::CharAttrSet& x, mw::FontChoice&) { x.shading.fill = 0xFF; }},
        {"shading theme", [](mw::CharAttrSet& x, mw::FontChoice&) { x.shading.themeFill = 2; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Every change starts from fresh copies, so exactly one input differs from the kept ones.
        // The memo is not remade in the loop and stays at the first form throughout.
        mw::CharAttrSet changed = a;
        mw::FontChoice changedChoice = choice;
        change.apply(changed, changedChoice);
        EXPECT_EQ(memo.Find(changed, changedChoice, 7), nullptr);
    }
    EXPECT_EQ(memo.Find(a, choice, 8), nullptr);  // the fonts changed
}

}  // namespace
}  // namespace mwtest
