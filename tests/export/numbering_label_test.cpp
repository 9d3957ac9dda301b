// The list label's run properties in /word/numbering.xml: a numbered label
// takes the font, boldness, slant, strike, underline, size, colour and
// shading of the run at its paragraph's start; a bullet label never slants,
// strikes or underlines.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/le_bytes.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_validator.h"
#include "support/fake_fonts.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"

namespace {

using mw::HostCharFormat;
using mw::HostParaFormat;
using mw::hostfmt::St16;

using mwtest::PartText;

// Builds a document of one list paragraph in memory, exports it and checks the run properties of
// list level 0 in the numbering part. Label holds the values that vary; ExportListParagraph writes
// them into the host's paragraph and character records and returns the package, from which
// FirstLevelRunProperties cuts the w:rPr the tests search. The defaults describe a bold, slanted,
// struck and double underlined decimal label, so a test changes only the field it is about.
struct Label {
    uint16_t kind = 3;  // 2 bullet, 3 decimal
    uint16_t weight = 700;
    uint8_t italic = 1, strike = 1, underline = 2;
    int16_t height = -300;  // 15 pt
    uint32_t colour = 0x00336699;
    uint32_t shading = 0x00CCDDEE;
};

// A document of one list paragraph whose first run has the label's format.
std::string ExportListParagraph(const Label& label) {
    mwtest::HostDocBuilder b;
    HostParaFormat pf = mwtest::ParaFormat(720);
    uint8_t* list = &pf.bytes[HostParaFormat::kListBlock];
    St16(list, label.kind);
    St16(list + 2, 1);  // level 1
    list[4] = 9;        // tab after the label
    list[7] = 1;        // start value
    // The indent is negative, a hanging first line; the cast keeps the bits of -360 for the
    // unsigned store.
    St16(&pf.bytes[HostParaFormat::kFirstIndent], uint16_t(-360));
    HostCharFormat cf = mwtest::CharFormat(label.height);
    cf.SetWideFaceName(u"Fake Serif");
    St16(&cf.bytes[HostCharFormat::kWeight], label.weight);
    cf.bytes[HostCharFormat::kItalic] = label.italic;
    cf.bytes[HostCharFormat::kStrikeOut] = label.strike;
    cf.bytes[HostCharFormat::kUnderline] = label.underline;
    mw::TextStore& s = b.store;
    // The text goes in before its run, which is built by hand because colour and shading are set
    // on the run and AppendRunText takes only a character format.
    s.AppendText(u"item");
    mw::TextRun r;
    r.format = uint16_t(mw::InternCharFormat(s.charFormats, cf, false));
    r.textColour = label.colour;
    r.shading = label.shading;
    s.AppendRun(r);
    mwtest::AppendRunText(s, u"\n", cf);
    s.AddParagraph(mw::ParagraphRecord{}, pf);
    HGLOBAL doc = b.BuildHandle();
    // Stays null when the export hands back no package; the result is then an empty string.
    HGLOBAL out = nullptr;
    EXPECT_EQ(MV_Export(doc, INVALID_HANDLE_VALUE, &out, nullptr, nullptr), 0);
    GlobalFree(doc);
    std::string package;
    if (out != nullptr) {
        package = mwtest::HGlobalToBytes(out);
        GlobalFree(out);
    }
    return package;
}

// The w:rPr of the first w:lvl of the numbering part.
std::string FirstLevelRunProperties(const std::string& numbering) {
    std::smatch m;
    // [\s\S] also crosses line breaks, which a dot does not, and the lazy repeats stop at the
    // nearest w:rPr and its first end tag.
    const std::regex rPr("<w:lvl w:ilvl=\"0\"[\\s\\S]*?(<w:rPr>[\\s\\S]*?</w:rPr>)");
    return std::regex_search(numbering, m, rPr) ? m[1].str() : std::string();
}

TEST(NumberingLabel, NumberedLabelTakesTheFirstRunsFormat) {
    mwtest::ScopedFakeFonts fonts;
    fonts.Add(mwtest::LatinFace(u"Fake Serif"));
    const std::string package = ExportListParagraph(Label{});
    const std::string rPr = FirstLevelRunProperties(PartText(package, "word/numbering.xml"));
    ASSERT_FALSE(rPr.empty());
    // The host keeps red in the lowest byte, so 0x00336699 is written as 996633 and 0x00CCDDEE as
    // EEDDCC. A height of 15 pt is w:sz 30, counted in half-points.
    for (const char* expected :
         {"w:ascii=\"Fake Serif\"", "w:hAnsi=\"Fake Serif\"", "w:eastAsia=\"Fake Serif\"",
          "w:cs=\"Fake Serif\"", "w:hint=\"default\"", "<w:b w:val=\"on\"/>", "<w:i w:val=\"on\"/>",
          "<w:strike w:val=\"on\"/>", "<w:color w:val=\"996633\"/>", "<w:position w:val=\"0\"/>",
          "<w:sz w:val=\"30\"/>", "<w:u w:val=\"double\"/>", "w:fill=\"EEDDCC\""}) {
        EXPECT_NE(rPr.find(expected), std::string::npos) << expected << " in " << rPr;
    }
    EXPECT_EQ(mwtest::ValidateDocx(package), "");
}

TEST(NumberingLabel, UnderlineBitsAndBulletLabels) {
    mwtest::ScopedFakeFonts fonts;
    struct Case {
        Label label;
        const char* u;
        const char* i;
    };
    Label words;
    words.underline = 4 | 1;
    Label single;
    single.underline = 1;
    Label none;
    none.underline = 8;  // no low bit: no underline
    Label bullet;
    bullet.kind = 2;
    // The bullet's run still has the default slant and double underline, so "none" and "off" can
    // only come from the label's kind.
    const Case cases[] = {{words, "words", "on"},
                          {single, "single", "on"},
                          {none, "none", "on"},
                          {bullet, "none", "off"}};
    for (const Case& c : cases) {
        const std::string package = ExportListParagraph(c.label);
        const std::string rPr = FirstLevelRunProperties(PartText(package, "word/numbering.xml"));
        EXPECT_NE(rPr.find(std::string("<w:u w:val=\"") + c.u + "\"/>"), std::string::npos) << rPr;
        EXPECT_NE(rPr.find(std::string("<w:i w:val=\"") + c.i + "\"/>"), std::string::npos) << rPr;
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

}  // namespace
