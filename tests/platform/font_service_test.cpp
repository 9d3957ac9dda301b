/*
 * Checks font lookup by family name, first with a fake catalogue and then with the fonts installed
 * on the machine. Both go through Fonts(), whose answer changes while a ScopedFakeFonts object
 * lives. The system tests cannot know which fonts exist, so they try a few common names or list
 * the families with fontconfig itself, and skip when there is nothing to check. FindFace fills a
 * FontFaceInfo, which is then compared with the name asked for.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/font_service.h"
#include "platform/sax_reader.h"
#include "support/fake_fonts.h"

namespace mw::platform {
namespace {

// Case is folded for A to Z alone: an accented letter differs from its capital, and a trailing
// blank counts.
TEST(FontServiceTest, NamesCompareWithAsciiLettersFolded) {
    EXPECT_TRUE(FontNamesEqual(u"Times New Roman", u"TIMES new roman"));
    EXPECT_FALSE(FontNamesEqual(u"Times", u"Times "));
    EXPECT_FALSE(FontNamesEqual(u"\u00E9", u"\u00C9"));
}

TEST(FontServiceTest, TestCatalogueReplacesTheSystem) {
    {
        // The inner block limits the life of the fake catalogue. After it ends, the same lookup
        // must fail again.
        mwtest::ScopedFakeFonts fonts;
        mwtest::FakeFace face = mwtest::LatinFace(u"Fake Sans");
        // With a single glyph in the face, 'a' must be found and 'b' must not.
        face.glyphs = {U'a'};
        fonts.Add(face);
        FontFaceInfo info;
        EXPECT_TRUE(Fonts().FindFace(u"fake sans", &info));
        EXPECT_EQ(info.signature.csb[0], 3u);
        EXPECT_TRUE(Fonts().HasGlyph(u"Fake Sans", U'a'));
        EXPECT_FALSE(Fonts().HasGlyph(u"Fake Sans", U'b'));
        EXPECT_FALSE(Fonts().FindFace(u"Other", &info));
    }
    FontFaceInfo info;
    EXPECT_FALSE(Fonts().FindFace(u"Fake Sans", &info));
}

// The system service over fontconfig and FreeType: checked against a face the
// machine has, whichever it is.
TEST(FontServiceTest, SystemServiceReadsAnInstalledFace) {
    FontFaceInfo info;
    const std::u16string candidates[] = {u"DejaVu Sans", u"Liberation Sans", u"FreeSans"};
    // Points into candidates, and stays null if none of the names is installed.
    const std::u16string* found = nullptr;
    for (const std::u16string& name : candidates) {
        if (Fonts().FindFace(name, &info)) {
            found = &name;
            break;
        }
    }
    if (found == nullptr) GTEST_SKIP() << "no known face installed";
    EXPECT_TRUE(FontNamesEqual(info.familyNames.at(0), *found));
    EXPECT_NE(info.signature.usb[0], 0u);
    EXPECT_NE(info.signature.csb[0] & 1u, 0u);  // Latin 1
    // The low two bits hold the pitch; the higher bits hold the family and are masked off.
    EXPECT_EQ(info.pitchAndFamily & 3, kVariablePitch);
    EXPECT_TRUE(Fonts().HasGlyph(*found, U'A'));
    // This is a private use character at the very end of Unicode, which an ordinary text font does
    // not cover.
    EXPECT_FALSE(Fonts().HasGlyph(*found, 0x10FFFD));
    std::u16string lower = *found;
    // ASCII capitals and small letters lie 32 apart, 'A' being 65 and 'a' 97; other characters are
    // kept.
    for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
    EXPECT_TRUE(Fonts().FindFace(lower, &info));
    EXPECT_FALSE(Fonts().FindFace(u"No Such Face Anywhere 123", &info));
    EXPECT_FALSE(Fonts().FindFace(u"", &info));
}

// Every family name fontconfig lists for an installed face, the secondary
// names of faces included, is found under that name in any case of its
// letters, and only with its exact blanks.
TEST(FontServiceTest, SystemServiceFindsEveryListedFamily) {
    // A configuration of the test's own, so the list is made apart from the service under test.
    // The caller has to destroy it.
    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* faces = FcFontList(config, pattern, objects);
    std::vector<std::u16string> families;
    for (int i = 0; faces != nullptr && i < faces->nfont; ++i) {
        FcChar8* name = nullptr;
        // A face may carry several family names; n walks them until fontconfig reports no further
        // match.
        for (int n = 0; FcPatternGetString(faces->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
             ++n) {
            std::u16string wide;
            // The name belongs to the pattern, so it is copied out as UTF-16 before the font set
            // is destroyed below.
            AppendUtf8AsUtf16(wide, name,
                              std::char_traits<char>::length(reinterpret_cast<const char*>(name)));
            families.push_back(std::move(wide));
        }
    }
    if (faces != nullptr) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (families.empty()) GTEST_SKIP() << "no face installed";
    for (const std::u16string& family : families) {
        // Narrowing each unit garbles names beyond ASCII, but this text is shown in failure
        // messages alone.
        SCOPED_TRACE(std::string(family.begin(), family.end()));
        FontFaceInfo info;
        ASSERT_TRUE(Fonts().FindFace(family, &info));
        // The name asked for comes first in the result, even where the face lists it as a
        // secondary name.
        EXPECT_EQ(info.familyNames.at(0), family);
        std::u16string upper = family;
        for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
        EXPECT_TRUE(Fonts().FindFace(upper, &info));
        EXPECT_FALSE(Fonts().FindFace(family + u" ", &info));
    }
}

// Of a family's faces the upright one of regular weight and width is taken,
// not a condensed, light or bold face that also carries the family's name.
TEST(FontServiceTest, SystemServiceTakesTheRegularFace) {
    FontFaceInfo info;
    // This call also fills info for the checks below, so it must come before them.
    if (!Fonts().FindFace(u"DejaVu Sans", &info)) GTEST_SKIP() << "DejaVu Sans not installed";
    EXPECT_EQ(info.weight, 400);
    for (const std::u16string& name : info.familyNames) {
        EXPECT_NE(name, u"DejaVu Sans Condensed");
        EXPECT_NE(name, u"DejaVu Sans Light");
    }
    // The condensed family is optional. Asked for by its own name, it must be found, again in
    // regular weight.
    if (Fonts().FindFace(u"DejaVu Sans Condensed", &info)) {
        EXPECT_EQ(info.weight, 400);
        EXPECT_EQ(info.familyNames.at(0), u"DejaVu Sans Condensed");
    }
}

}  // namespace
}  // namespace mw::platform
