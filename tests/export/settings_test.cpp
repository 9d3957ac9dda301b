/*
 * Exports small documents built in memory and checks the text of single package parts: settings,
 * font table, numbering and core properties. Each test fills a builder with one plain paragraph
 * and passes it to a shared helper, which runs the whole export and returns the requested part as
 * a string to search.
 */
#include <gtest/gtest.h>

#include <string>

#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/host_doc_fixture.h"
#include "support/zip_fixture.h"

namespace {

std::string ExportPart(mwtest::HostDocBuilder& b, std::string_view name) {
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    // A function that returns a value cannot use ASSERT, so a failing code is only recorded here
    // and the null check below ends the call with empty text.
    EXPECT_EQ(0, MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size));
    GlobalFree(doc);
    if (!package) return {};
    const std::string bytes = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    return mwtest::PartText(bytes, name);
}

TEST(Settings, AlwaysDefaultTabStopAndCompatibilityFifteen) {
    mwtest::HostDocBuilder b;
    b.Paragraph(u"text");
    const std::string s = ExportPart(b, "word/settings.xml");
    ASSERT_FALSE(s.empty());
    // The value is in twips: 1134 / 567 per centimetre is 2 cm.
    EXPECT_NE(s.find("<w:defaultTabStop w:val=\"1134\"/>"), std::string::npos) << s;
    EXPECT_NE(s.find("w:name=\"compatibilityMode\""), std::string::npos) << s;
    EXPECT_NE(s.find("w:val=\"15\""), std::string::npos) << s;
    EXPECT_NE(s.find("mc:Ignorable=\"mv24 mv25\""), std::string::npos) << s;
    // Neither protection nor a read-only recommendation.
    EXPECT_EQ(s.find("documentProtection"), std::string::npos) << s;
    EXPECT_EQ(s.find("mvProtect"), std::string::npos) << s;
    // The settings schema is a sequence, so the tab stop has to come before the compatibility
    // block.
    const size_t tab = s.find("defaultTabStop"), compat = s.find("<w:compat>");
    EXPECT_LT(tab, compat);
}

TEST(FontTable, DefaultFontsWithCharsetFamilyAndPitch) {
    mwtest::HostDocBuilder b;
    b.Paragraph(u"text");
    const std::string f = ExportPart(b, "word/fontTable.xml");
    ASSERT_FALSE(f.empty());
    const size_t arial = f.find("<w:font w:name=\"Arial\">");
    const size_t times = f.find("<w:font w:name=\"Times New Roman\">");
    const size_t symbol = f.find("<w:font w:name=\"Symbol\">");
    ASSERT_NE(arial, std::string::npos) << f;
    ASSERT_NE(times, std::string::npos) << f;
    ASSERT_NE(symbol, std::string::npos) << f;
    EXPECT_LT(arial, times);
    EXPECT_LT(times, symbol);
    // Searching from the font's own offset keeps a match in an earlier entry from counting.
    EXPECT_NE(f.find("<w:family w:val=\"swiss\"/>", arial), std::string::npos) << f;
    EXPECT_NE(f.find("<w:pitch w:val=\"variable\"/>", arial), std::string::npos) << f;
    EXPECT_NE(f.find("<w:charset w:val=\"02\"/>", symbol), std::string::npos) << f;
    EXPECT_NE(f.find("<w:family w:val=\"roman\"/>", times), std::string::npos) << f;
}

TEST(Numbering, DocumentWithoutListsWritesNoNumberingPart) {
    mwtest::HostDocBuilder b;
    b.Paragraph(u"text");
    // Empty text is what the helper's result must be for a part the export leaves out.
    EXPECT_TRUE(ExportPart(b, "word/numbering.xml").empty());
    EXPECT_TRUE(ExportPart(b, "docProps/core.xml").empty());
}

}  // namespace
