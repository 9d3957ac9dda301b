// The theme's fill, background-fill and line style lists.
#include <gtest/gtest.h>

#include <string>

#include "import/core/cimport.h"

namespace mwtest {
namespace {

using mw::ElementCode;

// The choice and dash fields hold element codes as plain integers, with -1 for no choice, so the
// enum is cast before it is compared.
int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

class ThemeStyleImport : public mw::CImport {
  public:
    ThemeStyleImport() : mw::CImport(mw::ImportArguments{}) { CreateXmlWriter(); }
    // The fragment must use the prefix a, which the wrapper binds to the strict or the
    // transitional namespace.
    void Read(const std::u16string& formatScheme, bool strict) {
        const std::u16string ns = strict ? u"http://purl.oclc.org/ooxml/drawingml/main"
                                         : u"http://schemas.openxmlformats.org/drawingml/2006/main";
        // The handler goes in before the reader runs, because RunSaxReader is given nothing but
        // the text.
        InstallRootHandler(&CImport::OnThemeRoot);
        RunSaxReader(u"<a:theme xmlns:a=\"" + ns + u"\"><a:themeElements>" + formatScheme +
                     u"</a:themeElements></a:theme>");
    }
    using CImport::theme_;
};

// The line list has an a:extLst between its first two lines and the background list ends in an
// a:effectLst. The two strays are treated differently: the first is dropped, the second takes up
// an index.
const std::u16string kFormatScheme =
    u"<a:fmtScheme name=\"F\"><a:fillStyleLst>"
    u"<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    u"<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\">"
    u"<a:tint val=\"50000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"/>"
    u"</a:gs></a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill>"
    u"<a:noFill/></a:fillStyleLst>"
    u"<a:lnStyleLst><a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill>"
    u"<a:schemeClr val=\"phClr\"><a:shade val=\"95000\"/></a:schemeClr></a:solidFill>"
    u"<a:prstDash val=\"solid\"/></a:ln><a:extLst/><a:ln w=\"25400\"/><a:ln w=\"38100\"/>"
    u"</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
    u"</a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
    u"<a:blipFill><a:blip/></a:blipFill><a:effectLst/></a:bgFillStyleLst></a:fmtScheme>";

TEST(ThemeStyleListsTest, EntriesInDocumentOrder) {
    for (bool strict : {false, true}) {
        // A new object per namespace keeps the entries of the first pass out of the counts of the
        // second.
        ThemeStyleImport import;
        import.Read(kFormatScheme, strict);
        const auto& fills = import.theme_.fillStyles;
        ASSERT_EQ(fills.size(), 3u);
        EXPECT_EQ(fills[0]->choice, Code(ElementCode::solidFill));
        EXPECT_EQ(fills[0]->solidFill->colour.scheme, 14);  // phClr stays symbolic
        EXPECT_EQ(fills[1]->choice, Code(ElementCode::gradFill));
        // Both members are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(fills[1]->gradFill && fills[1]->gradFill->gsLst && fills[1]->gradFill->shade);
        EXPECT_EQ(fills[1]->gradFill->gsLst->stops.size(), 2u);
        EXPECT_EQ(fills[1]->gradFill->shade->ang, 16200000);
        EXPECT_EQ(fills[2]->choice, Code(ElementCode::noFill));

        // Every child of the background list is an entry, so that the
        // indices of a style reference keep their meaning.
        const auto& backgrounds = import.theme_.bgFillStyles;
        ASSERT_EQ(backgrounds.size(), 3u);
        // Red is the low byte: the text FF0000 is read as 0x0000FF.
        EXPECT_EQ(backgrounds[0]->solidFill->colour.rgb, 0x0000FFu);
        EXPECT_EQ(backgrounds[1]->choice, Code(ElementCode::blipFill));
        // The a:effectLst is no fill, so its entry has no choice, yet it still holds index 2.
        EXPECT_EQ(backgrounds[2]->choice, -1);

        const auto& lines = import.theme_.lineStyles;
        ASSERT_EQ(lines.size(), 3u);  // a:extLst is no line
        // Widths stay in EMU, 12700 to the point: 9525 is 0.75 pt, 25400 is 2 pt.
        EXPECT_EQ(lines[0]->w, 9525);
        EXPECT_EQ(lines[0]->fill.choice, Code(ElementCode::solidFill));
        // This is the code of the dash element, not its val "solid".
        EXPECT_EQ(lines[0]->dash, Code(ElementCode::prstDash));
        EXPECT_EQ(lines[1]->w, 25400);
        EXPECT_EQ(lines[2]->w, 38100);
    }
}

TEST(ThemeStyleListsTest, ThemeWithoutFormatSchemeHasEmptyLists) {
    ThemeStyleImport import;
    import.Read(u"<a:clrScheme name=\"C\"/>", false);
    EXPECT_TRUE(import.theme_.fillStyles.empty());
    EXPECT_TRUE(import.theme_.bgFillStyles.empty());
    EXPECT_TRUE(import.theme_.lineStyles.empty());
}

}  // namespace
}  // namespace mwtest
