// Theme fonts through the whole round trip: the faces that theme references
// resolve to on import are the ones the export writes in w:rFonts, in the
// styles and in the font table.
#include <gtest/gtest.h>

#include <string>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/round_trip.h"

namespace {

// Builds a package whose styles and runs name no face directly: fonts appear only as theme
// references, so a face name found in the export must have been resolved through the theme part.
// The test below asks for three parts of this one package's round trip in turn: styles, font table
// and document.
std::string ThemedPackage() {
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:themeElements><a:fontScheme name=\"F\">"
        "<a:majorFont><a:latin typeface=\"Heading Sans\"/><a:ea typeface=\"\"/>"
        "<a:cs typeface=\"\"/></a:majorFont>"
        "<a:minorFont><a:latin typeface=\"Body Sans\"/><a:ea typeface=\"\"/>"
        "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";
    // The document defaults refer to the minor font and Heading1 to the major one. Normal sets no
    // font, so it resolves to Body Sans through the defaults, while Heading1 overrides that with
    // Heading Sans.
    const std::string styles =
        "<w:styles xmlns:w=\"" + std::string(mwtest::kWordNs) +
        "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
        "w:hAnsiTheme=\"minorHAnsi\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" "
        "w:hAnsiTheme=\"majorHAnsi\"/></w:rPr></w:style></w:styles>";
    // Targets are relative to the folder of document.xml, so theme/theme1.xml means
    // word/theme/theme1.xml and must match the part names given to MakeDocx.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
        "Target=\"theme/theme1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    // The second paragraph names no style and so takes the default one, Normal.
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Body text</w:t></w:r></w:p>";
    return mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(body)},
                             {"word/_rels/document.xml.rels", rels},
                             {"word/theme/theme1.xml", theme},
                             {"word/styles.xml", styles}});
}

TEST(ThemeFontRoundTrip, StylesAndFontTableCarryTheThemeFaces) {
    mwtest::ScopedFakeFonts fonts;  // neither face is installed
    const std::string package = ThemedPackage();
    const std::string styles = mwtest::RoundTripPart(package, "word/styles.xml");
    // The match spans both attributes, so it also depends on w:hAnsi directly following w:ascii in
    // the output.
    EXPECT_NE(styles.find("w:ascii=\"Body Sans\" w:hAnsi=\"Body Sans\""), std::string::npos)
        << styles;
    EXPECT_NE(styles.find("w:ascii=\"Heading Sans\" w:hAnsi=\"Heading Sans\""),
              std::string::npos)
        << styles;
    const std::string fontTable = mwtest::RoundTripPart(package, "word/fontTable.xml");
    EXPECT_NE(fontTable.find("w:name=\"Body Sans\""), std::string::npos) << fontTable;
    EXPECT_NE(fontTable.find("w:name=\"Heading Sans\""), std::string::npos) << fontTable;
    const std::string document = mwtest::RoundTripPart(package, "word/document.xml");
    // The input never mentions this face, so finding it would mean a fallback font had replaced a
    // theme face. A document naming no font at all passes too.
    EXPECT_EQ(document.find("Times New Roman"), std::string::npos) << document;
}

}  // namespace
