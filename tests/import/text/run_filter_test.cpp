/*
 * Feeds text and small pieces of WordprocessingML straight into an import object, with no package
 * around them, and looks at what the object holds afterwards. Text goes in through InsertText and
 * is read back from the text store. Markup is parsed with a chosen handler for its root element
 * and is read back as comment text or as table levels. The fake fonts are declared ahead of the
 * import object in each test, so they are in place when its constructor sets up the default fonts.
 */
#include <gtest/gtest.h>

#include "import/core/cimport.h"
#include "support/fake_fonts.h"

namespace mwtest {
namespace {

// An import object with a main story, driven reader by reader.
class TextImport : public mw::CImport {
  public:
    // The default fonts go into the style's attributes first and are then copied to the run's.
    // Copied earlier, the run's attributes would miss them.
    TextImport() : mw::CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        NewTextStore();
        fonts_.SetupDefaultFonts(styleCharAttrs_);
        charAttrs_.Assign(styleCharAttrs_);
        phase_ = mw::kPhaseContent;
    }
    // The length is passed beside the pointer, so the view needs no null at its end; it must fit
    // an int32_t.
    void Insert(std::u16string_view text) {
        InsertText(text.data(), static_cast<int32_t>(text.size()));
    }
    const std::u16string& Text() const { return store_->text; }
    size_t RunCount() const { return store_->runs.size(); }
    // Parses `xml` (one element declaring the w prefix) with `root` as the
    // handler of the root element.
    void Parse(mw::ElementHandler root, const std::u16string& xml) {
        // The handler has to be installed before the reader runs, since the root element is the
        // first one the reader meets.
        InstallRootHandler(root);
        RunSaxReader(xml);
    }
    void SetCommentText(bool on) {
        if (on) {
            stateFlags_ |= kStateCommentText;
        } else {
            stateFlags_ &= ~kStateCommentText;
        }
    }
    const std::u16string& CommentText() const { return comments_.Text(); }
    mw::CharAttrSet& Run() { return charAttrs_; }
};

// Begins with a space, so it can follow an element's name directly, as in u"<w:p" + kW + u">".
const std::u16string kW =
    u" xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

TEST(TextFilterTest, ControlCharactersPlaceholdersAndSurrogates) {
    ScopedFakeFonts fonts;
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    // Each non-character gives one space. U+1FFFF is held as 0xD83F 0xDFFF, and the two units
    // together give one space, not two; a lone surrogate gives one space and leaves the x after it
    // alone.
    const Case cases[] = {
        {u"a\u0001b", u"ab"},
        {u"a\tb", u"a\tb"},
        {u"a\uFFFEb\uFDD0c\uFFFF", u"a b c "},
        {u"\U0001F600", u"\U0001F600"},
        {u"\U0001FFFF", u" "},                      // a pair for a non-character
        {std::u16string(1, 0xD800) + u"x", u" x"},  // a lone high surrogate
        {std::u16string(1, 0xDC00) + u"x", u" x"},  // a low surrogate first
        {std::u16string(1, 0xD83D), u" "},          // cut at the end of the text
    };
    for (const Case& c : cases) {
        TextImport im;
        im.Insert(c.in);
        EXPECT_EQ(im.Text(), c.out);
    }
}

// Plain ASCII goes in several characters at a time: a character that is not
// taken as it stands (a control character, 0x7F's neighbour 0x80, a space's
// neighbour 0x1F, a placeholder) is met wherever it falls in such a stretch.
TEST(TextFilterTest, EveryCharacterOfAnAsciiStretchIsFiltered) {
    ScopedFakeFonts fonts;
    struct Odd {
        char16_t in;
        std::u16string_view out;
    };
    const Odd odds[] = {{0x0001, u""},  {0x001F, u""},  {0x0080, u"\u0080"}, {0x00E9, u"\u00E9"},
                        {0xFFFE, u" "}, {u'\t', u"\t"}, {0x007F, u"\u007F"}, {u' ', u" "}};
    const std::u16string plain = u"abcdefghijkl";
    for (const Odd& odd : odds) {
        // The position runs up to and including the length, so the odd character also falls at the
        // very end: 13 places for 12 letters. With 0xFFFE at 3 the result is "abc defghijkl", with
        // 0x0001 the letters are unchanged.
        for (size_t at = 0; at <= plain.size(); ++at) {
            std::u16string in = plain;
            in.insert(at, 1, odd.in);
            std::u16string want = plain;
            want.insert(at, odd.out);
            TextImport im;
            im.Insert(in);
            EXPECT_EQ(im.Text(), want) << int(odd.in) << " at " << at;
        }
    }
}

TEST(TextFilterTest, HiddenRunInsertsNothingAndEqualCharactersShareARun) {
    ScopedFakeFonts fonts;
    TextImport im;
    im.Run().flags |= mw::kRunVanish;
    im.Insert(u"hidden");
    EXPECT_EQ(im.Text(), u"");
    im.Run().flags &= ~mw::kRunVanish;
    im.Insert(u"ab");
    im.Insert(u"cd");
    EXPECT_EQ(im.Text(), u"abcd");
    // The same object took the hidden text before, so a count of one also shows that the hidden
    // text left no run behind.
    EXPECT_EQ(im.RunCount(), 1u);
}

TEST(TextFilterTest, LeavingHebrewForLatinInTheSameFontFlushesARun) {
    ScopedFakeFonts fonts;
    TextImport im;
    im.Insert(u"\u05D0\u05D1");
    // The test compares with the count at this point and leaves the attributes alone between the
    // two inserts, so only the change of script can add the run.
    const size_t hebrewRuns = im.RunCount();
    im.Insert(u"ab");
    EXPECT_EQ(im.RunCount(), hebrewRuns + 1);
}

TEST(CommentTextTest, ParagraphsEndWithCrLfAndBreaksAddNothing) {
    ScopedFakeFonts fonts;
    TextImport im;
    im.SetCommentText(true);
    im.Parse(&mw::CImport::DispatchBlockContent,
             u"<w:p" + kW +
                 u"><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>a</w:t><w:tab/>"
                 u"<w:br/><w:noBreakHyphen/><w:softHyphen/><w:cr/><w:delText>x</w:delText>"
                 u"<w:instrText>y</w:instrText></w:r><w:ins w:id=\"1\"><w:r><w:t>no</w:t></w:r>"
                 u"</w:ins><w:bdo w:val=\"rtl\"><w:r><w:t>b</w:t></w:r></w:bdo></w:p>");
    // From the first run come "a", the tab and a plain hyphen for w:noBreakHyphen. The w:br,
    // w:softHyphen, w:cr, w:delText and w:instrText add nothing, nor does the run inside w:ins.
    // The w:bdo wraps its "b" in U+202E and U+202C, and the paragraph's end gives the CR LF.
    EXPECT_EQ(im.CommentText(), u"a\t-\u202Eb\u202C\r\n");
    EXPECT_EQ(im.Text(), u"");
}

TEST(StructureWalkTest, TableRowRunsAndCellEnds) {
    ScopedFakeFonts fonts;
    TextImport im;
    const std::u16string row2 = u"<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>";
    const std::u16string row3 =
        u"<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>";
    im.Parse(&mw::CImport::ScanBlockContent,
             u"<w:tbl" + kW + u"><w:tblPr/>" + row2 + row2 +
                 u"<w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/></w:tc>"
                 u"<w:tc><w:p/></w:tc></w:tr>" +
                 row3 + u"</w:tbl>");
    ASSERT_EQ(im.tableLevels_.size(), 2u);
    const auto& outer = im.tableLevels_[0];
    const auto& inner = im.tableLevels_[1];
    ASSERT_EQ(outer.rowRuns.size(), 2u);
    // A row run is first row, last row, cells per row, with rows counted from 1. Rows 1 to 3 have
    // two cells each and share a run; row 4 has three and starts another.
    EXPECT_EQ(outer.rowRuns[0], (std::array<uint32_t, 3>{1, 3, 2}));
    EXPECT_EQ(outer.rowRuns[1], (std::array<uint32_t, 3>{4, 4, 3}));
    // Two, two, two and three cells. The nested table's single cell is not among them, as it
    // belongs to the inner level.
    EXPECT_EQ(outer.cellEnds.size(), 9u);
    EXPECT_EQ(inner.parentElement, outer.element);
    EXPECT_EQ(inner.depth, 2u);
    EXPECT_EQ(im.tableDepth_, 0u);
    EXPECT_NE(im.lastScannedParagraph_, 0u);
}

}  // namespace
}  // namespace mwtest
