/*
 * Checks which font, slot, charset and code page are chosen for one character of a run. Choose
 * works from the run's attributes, the character and the font records, and the caller stores the
 * result in list.choice, as Take does here. For characters below 0x80 the import may skip a
 * repeated choice. The repeat tests cover both halves of that: a taken choice chooses itself
 * again, and the noted key stops matching once an input it covers changes.
 */
#include <gtest/gtest.h>

#include "import/text/fonts.h"
#include "support/fake_fonts.h"

namespace mw {
namespace {

// One character can belong to several code pages, each a bit of the mask. U+0401 has bit 2, the
// bit for 1251 in the signature test below, and bit 17; U+4E00 has none.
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
    // Each slot gets a font of its own, so a font index tells which slot was used. The order is
    // ascii, eastAsia, hAnsi, cs and must match the slot constants.
    void SetUp() override {
        attrs.fonts.fonts = {list.FontIndexByName(u"Ascii"), list.FontIndexByName(u"EastAsia"),
                             list.FontIndexByName(u"HAnsi"), list.FontIndexByName(u"Cs")};
    }
    FontChoice Choose(char16_t ch) { return list.Choose(attrs, ch, false, 0); }

    // Declared before list, so the fake fonts are in place when list is built and outlive it.
    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    CharAttrSet attrs;
};

// Takes a choice as the import does: a change of font, charset or language
// records Hebrew or Arabic text left in a font of that charset as ANSI.
void Take(ImportFonts& list, FontChoice next) {
    // A reference to the stored choice, so the comparison has to come before the assignment at the
    // end.
    const FontChoice& current = list.choice;
    if ((next.fontIndex != current.fontIndex || next.effectiveCharset != current.effectiveCharset ||
         next.language != current.language) &&
        next.effectiveCharset == kCharsetLeftBidi) {
        next.effectiveCharset = kCharsetAnsi;
    }
    list.choice = next;
}

// The import skips a choice for a character below 0x80 that repeats the last
// one under the same inputs: that holds only if such a choice, once taken,
// chooses itself again for any such character, whatever came before it.
TEST_F(FontChoiceTest, ChoiceBelow0x80IsItsOwnRepeat) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t language;  // of the run's slot
        uint8_t charset;    // of the run's fonts
        bool formatsOnly;
    };
    const Case cases[] = {
        {"plain", 0, 0x0409, 0, false},
        {"rtl Hebrew", kRunRtl, 0x040D, 0, false},
        {"rtl Arabic", kRunRtl, 0x0401, 0, false},
        {"rtl Farsi", kRunRtl, 0x0429, 0, false},
        {"rtl Urdu", kRunRtl, 0x0420, 0, false},
        {"rtl English", kRunRtl, 0x0409, 0, false},
        {"rtl no language", kRunRtl, kLanguageNone, 0, false},
        {"rtl formats only", kRunRtl, 0x040D, 0, true},
        {"complex script", kRunCs, 0x0401, 0, false},
        {"Hebrew font", 0, 0x0409, kCharsetHebrew, false},
        {"Arabic font rtl", kRunRtl, 0x0409, kCharsetArabic, false},
        {"symbol font", kRunRtl, 0x040D, kCharsetSymbol, false},
        {"Cyrillic font", 0, 0x0419, 204, false},
        {"Mac font", 0, 0x0409, kCharsetMac, false},
    };
    // Characters of different scripts, so that x does not always follow the same stored choice. 14
    // cases, 6 earlier characters and 5 later ones give 420 repeats.
    const char16_t before[] = {u'A', 0x05D0, 0x0627, 0x4E00, 0x0416, 0x00E9};
    for (const Case& c : cases) {
        for (const char16_t previous : before) {
            SCOPED_TRACE(::testing::Message() << c.name << " after U+" << std::hex
                                              << static_cast<int>(previous));
            ImportFonts fresh;
            CharAttrSet a;
            a.fonts.fonts.fill(fresh.FontIndexByName(u"Ascii"));
            a.fonts.fonts[kFontEastAsia] = fresh.FontIndexByName(u"EastAsia");
            // The ascii, hAnsi and cs slots share one record at this point, so both turns set the
            // same charset; the East Asian font keeps its own.
            for (const uint32_t slot : {kFontAscii, kFontCs}) {
                fresh.Records()[a.fonts.fonts[slot]].charset = c.charset;
            }
            a.languages = {c.language, 0x0409, c.language};
            // The earlier character is taken before the run's flags are set, so x may follow a
            // change of run as well.
            Take(fresh, fresh.Choose(a, previous, c.formatsOnly, kCharsetHebrew));
            a.flags = c.flags;
            Take(fresh, fresh.Choose(a, u'x', c.formatsOnly, kCharsetHebrew));
            const FontChoice taken = fresh.choice;
            for (const char16_t next : {u'\x01', u'\r', u'x', u'7', u'\x7F'}) {
                // The charset passed is now 0, not Hebrew as it was for x: once a choice is taken
                // it must no longer depend on that argument. The choices made here are not stored,
                // so each starts from the same one.
                EXPECT_TRUE(SameFontChoice(fresh.Choose(a, next, c.formatsOnly, 0), taken));
            }
        }
    }
}

TEST_F(FontChoiceTest, SteadyChoiceBelow0x80HoldsUntilAnInputChanges) {
    Take(list, Choose(u'a'));
    list.NoteAsciiChoice(list.AsciiKeyOf(attrs, false));
    EXPECT_TRUE(list.AsciiChoiceSteady(attrs, false));
    // What the choice for such a character does not read changes nothing.
    CharAttrSet other = attrs;
    other.size = 40;
    other.flags |= kRunBold;
    other.fonts.fonts[kFontEastAsia] = other.fonts.fonts[kFontAscii];
    other.languages[1] = 2052;
    EXPECT_TRUE(list.AsciiChoiceSteady(other, false));

    struct Change {
        const char* name;
        void (*apply)(CharAttrSet&);
    };
    const Change changes[] = {
        {"font", [](CharAttrSet& a) { a.fonts.fonts[kFontAscii] = a.fonts.fonts[kFontCs]; }},
        {"theme font", [](CharAttrSet& a) { a.fonts.themeFonts[kFontAscii] = 0; }},
        {"language", [](CharAttrSet& a) { a.languages[0] = 0x040C; }},
        {"right to left", [](CharAttrSet& a) { a.flags |= kRunRtl; }},
        {"complex script", [](CharAttrSet& a) { a.flags |= kRunCs; }},
        {"check-box request", [](CharAttrSet& a) { a.flags |= kRunCheckBoxRequest; }},
    };
    // Theme font 0 is pointed at the Cs font, so the theme change below leads to a font other than
    // the run's own.
    list.themeFonts[0] = attrs.fonts.fonts[kFontCs];
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Each change starts from a fresh copy, so a single differing input must be enough to end
        // the steady state.
        CharAttrSet changed = attrs;
        change.apply(changed);
        EXPECT_FALSE(list.AsciiChoiceSteady(changed, false));
    }
    EXPECT_FALSE(list.AsciiChoiceSteady(attrs, true));

    // A choice made elsewhere, a record added, a choice not noted as steady.
    const FontChoice kept = list.choice;
    list.choice = FontChoice{};
    EXPECT_FALSE(list.AsciiChoiceSteady(attrs, false));
    // Putting the old choice back is enough to be steady again, so what counts is the content of
    // list.choice, not that it was written.
    list.choice = kept;
    EXPECT_TRUE(list.AsciiChoiceSteady(attrs, false));
    // A new record ends the steady state though the run is unchanged; noting the key again
    // restores it.
    list.FontIndexByName(u"Added");
    EXPECT_FALSE(list.AsciiChoiceSteady(attrs, false));
    list.NoteAsciiChoice(list.AsciiKeyOf(attrs, false));
    EXPECT_TRUE(list.AsciiChoiceSteady(attrs, false));
    EXPECT_TRUE(list.AsciiRepeatKeepsChoice());
    // A choice that consumed a check-box request is not repeated, and callers
    // that leave repeats out are told so.
    CharAttrSet box = attrs;
    box.flags |= kRunCheckBoxRequest;
    list.NoteAsciiChoice(list.AsciiKeyOf(box, false));
    EXPECT_FALSE(list.AsciiRepeatKeepsChoice());
    EXPECT_FALSE(list.AsciiChoiceSteady(attrs, false));
    EXPECT_FALSE(list.AsciiChoiceSteady(box, false));
}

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
    // Hint 2 is the eastAsia hint. It moves U+00B0 and U+2013 to the East Asian slot at once, but
    // U+00E9 and U+0101 stay in hAnsi until the East Asian language is 2052, Chinese.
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
    // Stored so that the Latin letter is chosen with Hebrew as the current charset. It keeps the
    // font but must not inherit the charset.
    list.choice = c;
    // Latin text after it in the same font leaves Hebrew.
    const FontChoice latin = Choose(u'a');
    EXPECT_EQ(latin.fontIndex, c.fontIndex);
    EXPECT_NE(latin.effectiveCharset, c.effectiveCharset);
}

TEST_F(FontChoiceTest, RtlRunDecidesFromTheLanguage) {
    attrs.flags |= kRunRtl;
    // Language slot 2 decides in a right-to-left run, even for a digit.
    attrs.languages[2] = 0x040D;  // Hebrew
    EXPECT_EQ(Choose(u'1').effectiveCharset, kCharsetHebrew);
    attrs.languages[2] = 0x0401;  // Arabic
    EXPECT_EQ(Choose(u'1').effectiveCharset, kCharsetArabic);
    attrs.languages[2] = 0x0420;  // Urdu
    EXPECT_EQ(Choose(u'1').effectiveCharset, kCharsetArabic);
    attrs.languages[2] = kLanguageNone;
    // Without a language the last argument decides: Hebrew gives Hebrew and 0 gives Arabic. With
    // formats only set, the result is ANSI.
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
    // The signature narrows the choice. U+00E9 has the mask 0x1D3, which shares bit 0 alone with
    // 0x5, so charset 0 remains; the Cyrillic letter lands on bit 2, charset 204.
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
    // The Ascii face has a glyph for A alone, so U+2610 must come from another font. Both faces
    // are added before SetupDefaultFonts, which sets checkBoxFont.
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
    // checkBoxFont holds the index plus one, leaving 0 for no font.
    EXPECT_EQ(c.fontIndex, list.checkBoxFont - 1);
    // Choose clears the request in the caller's attributes, so one request serves one character.
    EXPECT_EQ(attrs.flags & kRunCheckBoxRequest, 0u);
}

TEST_F(FontChoiceTest, MacCharsetUsesTheMacCodePage) {
    list.Records()[attrs.fonts.fonts[kFontAscii]].charset = kCharsetMac;
    EXPECT_EQ(Choose(u'A').codePage, 10000u);
}

}  // namespace
}  // namespace mw
