// Theme font references through MV_Import: w:rFonts asciiTheme, hAnsiTheme,
// eastAsiaTheme and cstheme in the document defaults, styles and runs of a
// Transitional and a Strict package reach the host as the theme's major and
// minor Latin, East Asian and complex-script faces, installed or not.
#include <gtest/gtest.h>

#include <string>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_document.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

// The two namespaces a package of this kind uses for the theme and for its relationship types. The
// relationship base ends in a slash, as "theme" or "styles" is put straight behind it.
struct Flavour {
    const char* name;
    bool strict;
    const char* drawingNs;
    const char* relBase;
};

constexpr Flavour kFlavours[] = {
    {"Transitional", false, "http://schemas.openxmlformats.org/drawingml/2006/main",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"},
    {"Strict", true, "http://purl.oclc.org/ooxml/drawingml/main",
     "http://purl.oclc.org/ooxml/officeDocument/relationships/"},
};

// All six faces have different names, so the face of a run tells which entry it came from. The
// entry for Jpan is there to be passed over: East Asian text must get the face of a:ea, never
// "Other".
std::string ThemeXml(const Flavour& f) {
    return std::string("<a:theme xmlns:a=\"") + f.drawingNs +
           "\"><a:themeElements><a:fontScheme name=\"F\">"
           "<a:majorFont><a:latin typeface=\"Major Sans\"/><a:ea typeface=\"Major EA\"/>"
           "<a:cs typeface=\"Major CS\"/><a:font script=\"Jpan\" typeface=\"Other\"/>"
           "</a:majorFont>"
           "<a:minorFont><a:latin typeface=\"Minor Sans\"/><a:ea typeface=\"Minor EA\"/>"
           "<a:cs typeface=\"Minor CS\"/></a:minorFont>"
           "</a:fontScheme></a:themeElements></a:theme>";
}

// The document defaults point all four kinds of text at the minor fonts. Heading1 replaces only
// the ascii and hAnsi references, so its East Asian and complex-script text would still follow the
// defaults.
std::string StylesXml(const Flavour& f) {
    const std::string ns = f.strict ? std::string(kStrictWordNs) : std::string(kWordNs);
    return "<w:styles xmlns:w=\"" + ns +
           "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
           "w:eastAsiaTheme=\"minorEastAsia\" w:hAnsiTheme=\"minorHAnsi\" "
           "w:cstheme=\"minorBidi\"/></w:rPr></w:rPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
           "<w:name w:val=\"Normal\"/></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
           "<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" "
           "w:hAnsiTheme=\"majorHAnsi\"/></w:rPr></w:style></w:styles>";
}

// The flavour has to be the same in all parts: the relationship types, the package's own
// relationship, and the namespaces of the document, the theme and the styles.
std::string ThemedPackage(const Flavour& f, const std::string& body) {
    const std::string rels =
        std::string("<Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"") +
        f.relBase + "theme\" Target=\"theme/theme1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
        f.relBase + "styles\" Target=\"styles.xml\"/></Relationships>";
    DocxOptions options;
    options.strictRelationship = f.strict;
    return MakeDocx({{"word/document.xml", DocumentXml(body, f.strict)},
                     {"word/_rels/document.xml.rels", rels},
                     {"word/theme/theme1.xml", ThemeXml(f)},
                     {"word/styles.xml", StylesXml(f)}},
                    options);
}

TEST(ThemeFontImport, EveryReferenceTakesTheThemeFace) {
    // The letters outside ASCII are written as UTF-8 bytes. Each run has a text of its own, as the
    // text is what finds it in the imported story.
    const std::string body =
        "<w:p><w:r><w:t>defaults</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>styled</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Direct\" w:hAnsi=\"Direct\"/></w:rPr>"
        "<w:t>direct</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:asciiTheme=\"majorAscii\"/></w:rPr><w:t>majorAscii</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:asciiTheme=\"minorAscii\"/></w:rPr><w:t>minorAscii</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:hAnsiTheme=\"majorHAnsi\"/></w:rPr>"
        "<w:t>\xC3\xA9\xC3\xA9</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr>"
        "<w:t>\xE4\xB8\x80</w:t></w:r>"
        "<w:r><w:t>\xE4\xBA\x8C</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:cstheme=\"majorBidi\"/><w:rtl/></w:rPr>"
        "<w:t>\xD7\x90</w:t></w:r>"
        "<w:r><w:rPr><w:rtl/></w:rPr><w:t>\xD7\x91</w:t></w:r></w:p>";
    struct Case {
        const char16_t* text;
        const char16_t* face;
    };
    // The two letters U+00E9 take the hAnsi reference, which that run sets to major while its
    // ascii one stays minor, so "Major Sans" shows which of them was used. U+4E00 and U+05D0 have
    // major references of their own. U+4E8C and U+05D1 have none and come out with the minor faces
    // of the defaults. "Direct" is a plain name and stands in place of the theme's.
    const Case cases[] = {
        {u"defaults", u"Minor Sans"},   {u"styled", u"Major Sans"},
        {u"direct", u"Direct"},         {u"majorAscii", u"Major Sans"},
        {u"minorAscii", u"Minor Sans"}, {u"\u00E9\u00E9", u"Major Sans"},
        {u"\u4E00", u"Major EA"},       {u"\u4E8C", u"Minor EA"},
        {u"\u05D0", u"Major CS"},       {u"\u05D1", u"Minor CS"},
    };
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        // "Minor Sans" is installed, the others are not: either way the
        // theme's name stands.
        ScopedFakeFonts fonts;
        fonts.Add(LatinFace(u"Minor Sans"));
        ImportedStory story;
        ASSERT_EQ(ImportMainStory(ThemedPackage(f, body), &story), 0);
        for (const Case& c : cases) {
            // The run is asserted before its face is read, so a text that was split or lost ends
            // the test with its name and not with a null pointer.
            const StoryRun* run = story.RunWith(c.text);
            ASSERT_NE(run, nullptr) << Utf8(c.text);
            EXPECT_EQ(run->Face(), c.face) << Utf8(c.text);
        }
    }
}

// The reference is valid but the theme has no font scheme to answer it. The package has no styles
// part either, so nothing in it names a face and the run gets "Times New Roman".
TEST(ThemeFontImport, AThemeWithoutFontsLeavesReferencesToTheDefaultFont) {
    ScopedFakeFonts fonts;
    // The Transitional flavour, which must agree with DocumentXml and MakeDocx, both called here
    // without asking for Strict.
    const Flavour& f = kFlavours[0];
    std::string package = MakeDocx(
        {{"word/document.xml",
          DocumentXml("<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/></w:rPr>"
                      "<w:t>body</w:t></w:r></w:p>")},
         {"word/_rels/document.xml.rels",
          std::string("<Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"") +
              f.relBase + "theme\" Target=\"theme/theme1.xml\"/></Relationships>"},
         {"word/theme/theme1.xml", std::string("<a:theme xmlns:a=\"") + f.drawingNs +
                                       "\"><a:themeElements/></a:theme>"}});
    ImportedStory story;
    ASSERT_EQ(ImportMainStory(package, &story), 0);
    ASSERT_NE(story.RunWith(u"body"), nullptr);
    EXPECT_EQ(story.RunWith(u"body")->Face(), u"Times New Roman");
}

}  // namespace
}  // namespace mwtest
