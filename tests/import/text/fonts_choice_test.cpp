#include <gtest/gtest.h>

#include "import/text/fonts.h"
#include "support/fake_fonts.h"

namespace mw {
namespace {

TEST(CharCodePageMaskTest, ExamplesOfTheCodePages) {
    EXPECT_EQ(CharCodePageMask(0x00A0), 0x101FFu);
    EXPECT_EQ(CharCodePageMask(0x20AC), 0x101FFu);
    EXPECT_EQ(CharCodePageMask(0x00E9), 0x1D3u);
    EXPECT_EQ(CharCodePageMask(0x0401), 0x20004u);
    EXPECT_EQ(CharCodePageMask(0x05D0), 0x20u);
    EXPECT_EQ(CharCodePageMask(0x0627), 0x40u);
    EXPECT_EQ(CharCodePageMask(0x0E01), 0x10000u);
    EXPECT_EQ(CharCodePageMask(0x2116), 0x20004u);
    EXPECT_EQ(CharCodePageMask(0x2122), 0x1FFu);
    EXPECT_EQ(CharCodePageMask(0x4E00), 0u);
}

class FontChoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        attrs.fonts.fonts = {list.FontIndexByName(u"Ascii"), list.FontIndexByName(u"EastAsia"),
                             list.FontIndexByName(u"HAnsi"), list.FontIndexByName(u"Cs")};
    }
    FontChoice Choose(char16_t ch) { return list.Choose(attrs, ch, false, 0); }

    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    CharAttrSet attrs;
};

TEST_F(FontChoiceTest, SlotsWithoutHint) {
    EXPECT_EQ(Choose(u'A').slot, kFontAscii);
    EXPECT_EQ(Choose(0x00E9).slot, kFontHAnsi);
    EXPECT_EQ(Choose(0x4E00).slot, kFontEastAsia);
    EXPECT_EQ(Choose(0x4E00).languageSlot, 1u);
    EXPECT_EQ(Choose(0x4E00).fontIndex, attrs.fonts.fonts[kFontEastAsia]);
    EXPECT_EQ(Choose(0x05D0).slot, kFontAscii);
    EXPECT_EQ(Choose(0x2013).slot, kFontHAnsi);
}

TEST_F(FontChoiceTest, EastAsiaHint) {
    attrs.fonts.hint = 2;
    EXPECT_EQ(Choose(0x00B0).slot, kFontEastAsia);
    EXPECT_EQ(Choose(0x00E9).slot, kFontHAnsi);
    EXPECT_EQ(Choose(0x2013).slot, kFontEastAsia);
    EXPECT_EQ(Choose(0x0101).slot, kFontHAnsi);
    attrs.languages[1] = 2052;
    EXPECT_EQ(Choose(0x00E9).slot, kFontEastAsia);
    EXPECT_EQ(Choose(0x0101).slot, kFontEastAsia);
    EXPECT_EQ(Choose(0x1E00).slot, kFontEastAsia);
}

TEST_F(FontChoiceTest, ComplexScriptRunsUseTheCsSlot) {
    attrs.flags |= kRunCs;
    const FontChoice c = Choose(u'A');
    EXPECT_EQ(c.slot, kFontCs);
    EXPECT_EQ(c.languageSlot, 2u);
}

TEST_F(FontChoiceTest, HebrewLetterWithoutRtlGivesHebrewCharset) {
    const FontChoice c = Choose(0x05D0);
    EXPECT_EQ(c.slot, kFontAscii);
    EXPECT_EQ(c.effectiveCharset, kCharsetHebrew);
    EXPECT_EQ(c.codePage, 1255u);
    list.choice = c;
    // Latin text after it in the same font leaves Hebrew.
    const FontChoice latin = Choose(u'a');
    EXPECT_EQ(latin.fontIndex, c.fontIndex);
    EXPECT_NE(latin.effectiveCharset, c.effectiveCharset);
}

TEST_F(FontChoiceTest, RtlRunDecidesFromTheLanguage) {
    attrs.flags |= kRunRtl;
    attrs.languages[2] = 0x040D;  // Hebrew
    EXPECT_EQ(Choose(u'1').effectiveCharset, kCharsetHebrew);
    attrs.languages[2] = 0x0401;  // Arabic
    EXPECT_EQ(Choose(u'1').effectiveCharset, kCharsetArabic);
    attrs.languages[2] = 0x0420;  // Urdu
    EXPECT_EQ(Choose(u'1').effectiveCharset, kCharsetArabic);
    attrs.languages[2] = kLanguageNone;
    EXPECT_EQ(list.Choose(attrs, u'1', false, kCharsetHebrew).effectiveCharset, kCharsetHebrew);
    EXPECT_EQ(list.Choose(attrs, u'1', false, 0).effectiveCharset, kCharsetArabic);
    EXPECT_EQ(list.Choose(attrs, u'1', true, 0).effectiveCharset, kCharsetAnsi);
}

TEST_F(FontChoiceTest, FontCharsetGivesItsCodePage) {
    list.Records()[attrs.fonts.fonts[kFontAscii]].charset = 204;
    const FontChoice c = Choose(u'A');
    EXPECT_EQ(c.effectiveCharset, 204);
    EXPECT_EQ(c.codePage, 1251u);
    EXPECT_EQ(c.signatureBits, 4u);
    EXPECT_EQ(c.runCodePage, 1251u);
}

TEST_F(FontChoiceTest, SignatureRefinesTheCharsetOfANonLatinCharacter) {
    FontRecord& r = list.Records()[attrs.fonts.fonts[kFontHAnsi]];
    r.signatureValid = 1;
    r.signatureCodePages = 0x5;           // 1252 and 1251
    const FontChoice c = Choose(0x0416);  // Cyrillic Zhe
    EXPECT_EQ(c.effectiveCharset, 204);
    EXPECT_EQ(c.codePage, 1251u);
    const FontChoice e = Choose(0x00E9);
    EXPECT_EQ(e.effectiveCharset, 0);
}

TEST_F(FontChoiceTest, ThemeReferenceSelectsTheThemeFont) {
    list.themeFonts[4] = list.FontIndexByName(u"Minor");
    attrs.fonts.themeFonts[kFontAscii] = 4;
    EXPECT_EQ(Choose(u'A').fontIndex, list.themeFonts[4]);
}

TEST_F(FontChoiceTest, CheckBoxRequestFallsBackToTheCheckBoxFont) {
    mwtest::FakeFace gothic = mwtest::LatinFace(u"MS Gothic");
    gothic.glyphs = {0x2610, 0x2612};
    fonts.Add(gothic);
    mwtest::FakeFace ascii = mwtest::LatinFace(u"Ascii");
    ascii.glyphs = {U'A'};
    fonts.Add(ascii);
    CharAttrSet defaults;
    list.SetupDefaultFonts(defaults);
    ASSERT_NE(list.checkBoxFont, 0u);
    attrs.flags |= kRunCheckBoxRequest;
    const FontChoice c = Choose(0x2610);
    EXPECT_EQ(c.fontIndex, list.checkBoxFont - 1);
    EXPECT_EQ(attrs.flags & kRunCheckBoxRequest, 0u);
}

TEST_F(FontChoiceTest, MacCharsetUsesTheMacCodePage) {
    list.Records()[attrs.fonts.fonts[kFontAscii]].charset = kCharsetMac;
    EXPECT_EQ(Choose(u'A').codePage, 10000u);
}

}  // namespace
}  // namespace mw
