// The font table part: a font's w:name, w:altName and charset as the font
// service describes the face, whichever of its family names a run asked for.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "export/parts/font_names.h"
#include "export/parts/font_table_export.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "platform/sax_reader.h"
#include "support/docx_validator.h"
#include "support/fake_fonts.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"

namespace {

using mwtest::PartText;

// Exports a document of one run in `face`; returns the package.
std::string ExportRunInFace(std::u16string_view face) {
    mwtest::HostDocBuilder b;
    mw::HostCharFormat format = mwtest::CharFormat(-240);
    format.SetWideFaceName(face);
    mwtest::AppendRunText(b.store, u"text", format);
    b.EndParagraph();
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL out = nullptr;
    const uint16_t code = MV_Export(doc, INVALID_HANDLE_VALUE, &out, nullptr, nullptr);
    GlobalFree(doc);
    EXPECT_EQ(code, 0);
    std::string package;
    if (out != nullptr) {
        package = mwtest::HGlobalToBytes(out);
        GlobalFree(out);
    }
    return package;
}

// The w:font element of the table whose w:name is `name`, empty when none.
std::string FontElement(const std::string& fontTable, const std::string& name) {
    const std::regex font("<w:font w:name=\"([^\"]*)\"[\\s\\S]*?</w:font>");
    for (auto it = std::sregex_iterator(fontTable.begin(), fontTable.end(), font);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == name) return it->str();
    }
    return {};
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    mw::platform::AppendUtf16AsUtf8(out, s);
    return out;
}

// A Japanese face known by an English and a Japanese family name.
mwtest::FakeFace JapaneseFace() {
    mwtest::FakeFace face = mwtest::LatinFace(u"Fake Mincho");
    face.localizedNames = {{u"\u507D\u660E\u671D", 1041}};
    face.signature.csb = {0x00020001u, 0};  // Latin 1 and Japanese
    return face;
}

TEST(FontTableNames, LocalizedFamilyNameGivesFaceNameAndAltName) {
    const std::u16string japanese = u"\u507D\u660E\u671D";
    struct Case {
        std::u16string asked;
        std::u16string name, altName;
    };
    const Case cases[] = {
        {japanese, japanese, u"Fake Mincho"},
        {u"Fake Mincho", u"Fake Mincho", japanese},
    };
    for (const Case& c : cases) {
        mwtest::ScopedFakeFonts fonts;
        fonts.Add(JapaneseFace());
        const std::string package = ExportRunInFace(c.asked);
        const std::string table = PartText(package, "word/fontTable.xml");
        const std::string font = FontElement(table, Utf8(c.name));
        ASSERT_FALSE(font.empty()) << table;
        EXPECT_NE(font.find("<w:altName w:val=\"" + Utf8(c.altName) + "\"/>"), std::string::npos)
            << font;
        EXPECT_NE(font.find("<w:charset w:val=\"80\"/>"), std::string::npos) << font;
        // The other name is a key of the same entry, not a font of its own.
        EXPECT_TRUE(FontElement(table, Utf8(c.altName)).empty()) << table;
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

TEST(FontTableNames, FaceWithOneNameHasNoAltName) {
    mwtest::ScopedFakeFonts fonts;
    fonts.Add(mwtest::LatinFace(u"Fake Sans"));
    const std::string table = PartText(ExportRunInFace(u"Fake Sans"), "word/fontTable.xml");
    const std::string font = FontElement(table, "Fake Sans");
    ASSERT_FALSE(font.empty()) << table;
    EXPECT_EQ(font.find("w:altName"), std::string::npos) << font;
}

TEST(FontTableNames, EastAsianCharsetFollowsTheLanguagesOfTheNames) {
    // A face covering the Japanese and the simplified Chinese code pages,
    // named in Chinese only: its charset is the Chinese one, not Japanese.
    mwtest::ScopedFakeFonts fonts;
    mwtest::FakeFace face = mwtest::LatinFace(u"Fake Song");
    face.localizedNames = {{u"\u5B8B\u4F53", 2052}};
    face.signature.csb = {0x00060001u, 0};
    fonts.Add(face);
    const std::string table = PartText(ExportRunInFace(u"Fake Song"), "word/fontTable.xml");
    const std::string font = FontElement(table, "Fake Song");
    ASSERT_FALSE(font.empty()) << table;
    EXPECT_NE(font.find("<w:charset w:val=\"86\"/>"), std::string::npos) << font;
}

// The system font service gives the 'name' table of the regular face of a
// family, whose family names the name reader finds with their languages.
TEST(FontTableNames, SystemServiceGivesTheNameTable) {
    const std::u16string candidates[] = {u"DejaVu Sans", u"Liberation Sans", u"FreeSans"};
    for (const std::u16string& family : candidates) {
        mw::platform::FontFaceInfo info;
        if (!mw::platform::Fonts().FindFace(family, &info)) continue;
        ASSERT_FALSE(info.nameTable.empty());
        std::vector<mw::FontNameRecord> names;
        EXPECT_EQ(mw::ReadFontFamilyNames(info.nameTable, names, 1033), 1);
        bool english = false;
        for (const auto& n : names) english = english || (n.name == family && n.language == 1033);
        EXPECT_TRUE(english) << Utf8(family);
        // A face named in English only: no alternative name.
        const std::string table = PartText(ExportRunInFace(family), "word/fontTable.xml");
        const std::string font = FontElement(table, Utf8(family));
        ASSERT_FALSE(font.empty()) << table;
        EXPECT_EQ(font.find("w:altName"), std::string::npos) << font;
        return;
    }
    GTEST_SKIP() << "no known face installed";
}

}  // namespace

namespace {

// The table's lookup: exact keys first, then the smallest key equal without
// ASCII case, which becomes a key itself; many fonts stay a hashed lookup.
TEST(ExportFontTableFind, ExactThenSmallestFoldedKey) {
    mw::ExportFontTable table;
    table.AddName(u"arial", 2);
    table.AddName(u"Arial", 1);
    table.AddName(u"ARIAL", 3);
    table.AddName(u"Arial", 9);  // a key keeps its first entry
    table.AddName(std::u16string(u"Ab\0x", 4), 4);
    struct Case {
        std::u16string name;
        uint32_t entry;
        bool folded;
    };
    const Case cases[] = {
        {u"arial", 2, false},
        {u"Arial", 1, false},
        {u"aRIAL", 3, true},  // "ARIAL" is the smallest of the three
        {u"aRIAL", 3, false},  // now a key of its own
        {u"Arial ", 0, false},
        {u"\u00c4rial", 0, false},  // only a..z fold
        {std::u16string(u"AB\0y", 4), 4, true},  // the comparison ends at a zero unit
        {std::u16string(u"AB\0", 3), 0, false},
    };
    for (const Case& c : cases) {
        bool folded = !c.folded;
        EXPECT_EQ(c.entry, table.Find(c.name, &folded));
        EXPECT_EQ(c.folded, folded);
    }
    for (uint32_t i = 0; i < 200000; ++i) {
        const std::string digits = std::to_string(i);
        table.AddName(u"Font " + std::u16string(digits.begin(), digits.end()), i + 10);
    }
    bool folded = false;
    EXPECT_EQ(199999u + 10, table.Find(u"FONT 199999", &folded));
    EXPECT_TRUE(folded);
}

}  // namespace
