#include <gtest/gtest.h>

#include "platform/font_service.h"
#include "support/fake_fonts.h"

namespace mw::platform {
namespace {

TEST(FontServiceTest, NamesCompareWithAsciiLettersFolded) {
    EXPECT_TRUE(FontNamesEqual(u"Times New Roman", u"TIMES new roman"));
    EXPECT_FALSE(FontNamesEqual(u"Times", u"Times "));
    EXPECT_FALSE(FontNamesEqual(u"\u00E9", u"\u00C9"));
}

TEST(FontServiceTest, TestCatalogueReplacesTheSystem) {
    {
        mwtest::ScopedFakeFonts fonts;
        mwtest::FakeFace face = mwtest::LatinFace(u"Fake Sans");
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
    EXPECT_EQ(info.pitchAndFamily & 3, kVariablePitch);
    EXPECT_TRUE(Fonts().HasGlyph(*found, U'A'));
    EXPECT_FALSE(Fonts().HasGlyph(*found, 0x10FFFD));
    std::u16string lower = *found;
    for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
    EXPECT_TRUE(Fonts().FindFace(lower, &info));
    EXPECT_FALSE(Fonts().FindFace(u"No Such Face Anywhere 123", &info));
    EXPECT_FALSE(Fonts().FindFace(u"", &info));
}

}  // namespace
}  // namespace mw::platform
