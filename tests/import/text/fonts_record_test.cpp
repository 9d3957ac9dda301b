/*
 * Pins down how a font record is normalised, completed and written as a host character format, and
 * how a list of such records finds a font or adds it. Record tests start from Named, run one step
 * and compare the fields. List tests compare the numbers handed back, which come in two kinds:
 * FontIndexByName and FindOrAddFont count from zero, while FindOrAddFontByName counts from one.
 * Tests that complete records or use a list create a ScopedFakeFonts first, and it has to stay in
 * scope for as long as the fonts are looked up.
 */
#include <gtest/gtest.h>

#include "host/host_records.h"
#include "import/text/fonts.h"
#include "support/fake_fonts.h"

namespace mw {
namespace {

// The charset is written after Default has run, so the record holds exactly the value the test
// names, still without normalisation.
FontRecord Named(std::u16string_view name, uint8_t charset = 0) {
    FontRecord r = FontRecord::Default(name);
    r.charset = charset;
    return r;
}

// One row: name and charset go into the record, and the other four are what SetAlternativeNames
// must leave in it.
struct NormalisationCase {
    std::u16string name;
    uint8_t charset;
    std::u16string face;
    uint8_t wantCharset;
    uint8_t wantPitch;
    std::u16string alt;
};

TEST(FontNormalisation, WellKnownNames) {
    // A known name can replace the charset or respect it. Symbol turns 0 and 1 into 2 but keeps
    // 161, and Russian Baltica turns 0 into 204 but keeps 238, while Courier New sets 128 back to
    // 0. Arial shows that the incoming charset is mapped too: 78 becomes 128 and 239 becomes 0.
    const NormalisationCase cases[] = {
        {u"wingdings", 0, u"Wingdings", 2, 2, u""},
        {u"Wingdings 2", 0, u"Wingdings 2", 2, 2, u""},
        {u"Wingdings-Regular", 0, u"Wingdings", 2, 2, u""},
        {u"Zapf Dingbats", 0, u"ZapfDingbats", 2, 2, u""},
        {u"Symbol", 0, u"Symbol", 2, 2, u""},
        {u"Symbol", 161, u"Symbol", 161, 2, u""},  // specific charset kept
        {u"Symbol", 1, u"Symbol", 2, 2, u""},
        {u"MS LineDraw", 0, u"MS LineDraw", 2, 1, u""},
        {u"Bookshelf Symbol 7", 0, u"Bookshelf Symbol 7", 2, 2, u""},
        {u"Courier", 0, u"Courier", 0, 0x30, u""},
        {u"Courier New", 128, u"Courier New", 0, 0, u""},
        {u"Times New Roman", 0, u"Times New Roman", 0, 18, u""},
        {u"Russian Baltica", 0, u"Russian Baltica", 204, 0, u""},
        {u"Russian Baltica", 238, u"Russian Baltica", 238, 0, u""},
        {u"MS Gothic", 0, u"MS Gothic", 128, 0, u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
        {u"\uFF2D\uFF33 \u660E\u671D", 0, u"\uFF2D\uFF33 \u660E\u671D", 128, 0, u"MS Mincho"},
        {u"Arial", 78, u"Arial", 128, 0, u""},
        {u"Arial", 239, u"Arial", 0, 0, u""},
        {u"Wingdingsx", 0, u"Wingdingsx", 0, 0, u""},  // strict prefix row refuses
    };
    for (const NormalisationCase& c : cases) {
        FontRecord r = Named(c.name, c.charset);
        r.SetAlternativeNames(false);
        // The label narrows each UTF-16 unit to a char, so full-width names print garbled on
        // failure; the comparison itself uses the full units.
        EXPECT_EQ(r.FaceName(), c.face) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(r.charset, c.wantCharset) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(r.pitchAndFamily, c.wantPitch) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(r.AltName(), c.alt);
    }
}

TEST(FontNormalisation, EmptyNameKeepsCharsetAndHeavyWeightIsCleared) {
    // 250 must survive because there is no name to judge it by; with a name, an odd charset may be
    // changed, as Arial with 239 is above.
    FontRecord r = Named(u"", 250);
    r.weight = 1000;
    r.SetAlternativeNames(false);
    EXPECT_EQ(r.charset, 250);
    EXPECT_EQ(r.weight, 0);
}

TEST(FontRecordTest, NameMatchingFoldsOnlyAsciiLetters) {
    FontRecord r = Named(u"Arial");
    EXPECT_TRUE(r.MatchesName(u"ARIAL"));
    EXPECT_FALSE(r.MatchesName(u"Arial "));
    FontRecord e = Named(u"\u00C9cole");
    EXPECT_FALSE(e.MatchesName(u"\u00E9cole"));
    // The stored name is cut at the limit but the name asked for is not, so a 40-unit name fails
    // to match the very record made from it.
    const std::u16string longName(40, u'x');
    FontRecord l = Named(longName);
    EXPECT_EQ(l.FaceName().size(), kFontNameMaxLength);
    EXPECT_FALSE(l.MatchesName(longName));
    // A name ends at its first zero unit, as a terminated face name does.
    FontRecord z = Named(std::u16string(u"Ari\0al", 6));
    EXPECT_EQ(z.FaceName(), u"Ari");
    EXPECT_TRUE(z.MatchesName(u"ARI"));
    // A longer name set over a short one must come back whole, with nothing left of the old end at
    // the third unit.
    z.SetFaceName(u"Courier New");
    EXPECT_EQ(z.FaceName(), u"Courier New");
}

// Every byte of the format comes from the record, whatever the target held.
TEST(FontRecordTest, CharFormatLayout) {
    FontRecord r = Named(u"Arial", 204);
    r.width = 0x0102;
    r.escapement = 0x0304;
    r.orientation = -2;
    r.weight = 700;
    r.italic = 1;
    r.underline = 2;
    r.strikeOut = 3;
    r.outPrecision = 4;
    r.clipPrecision = 5;
    r.pitchAndFamily = 0x22;
    HostCharFormat f;
    // 0xAA is none of the expected values, so a byte that ToCharFormat leaves unwritten fails one
    // of the checks below.
    f.bytes.fill(0xAA);
    r.ToCharFormat(f);
    // Two-byte fields are stored low byte first: 700 is 0x02BC and gives BC 02, and -2 gives FE
    // FF. The test does not set the first pair, 0xFF38 or -200, nor the 2 before 0x22; both come
    // from Default.
    const uint8_t head[] = {0x38, 0xFF, 0x02, 0x01, 0x04, 0x03, 0xFE, 0xFF, 0xBC, 0x02,
                            1,    2,    3,    204,  4,    5,    2,    0x22};
    for (size_t i = 0; i < sizeof(head); ++i) EXPECT_EQ(f.bytes[i], head[i]) << i;
    // The attribute bytes between the fixed fields and the wide name are zero.
    for (size_t i = HostCharFormat::kFaceName; i < HostCharFormat::kWideFaceName; ++i)
        EXPECT_EQ(f.bytes[i], 0) << i;
    EXPECT_EQ(f.WideFaceName(), u"Arial");
    EXPECT_EQ(f.bytes[HostCharFormat::kWideFaceName], 'A');
    EXPECT_EQ(f.bytes[HostCharFormat::kWideFaceName + 1], 0);
    // "Arial" takes five units of two bytes, so everything from the tenth byte of the wide name to
    // the end of the format must be zero.
    for (size_t i = HostCharFormat::kWideFaceName + 10; i < HostCharFormat::kSize; ++i)
        EXPECT_EQ(f.bytes[i], 0) << i;
}

TEST(FontRecordTest, CompletionTakesSignatureOnlyFromInstalledFaces) {
    mwtest::ScopedFakeFonts fonts;
    mwtest::FakeFace gothic = mwtest::LatinFace(u"MS Gothic");
    gothic.glyphs = {U'A', 0x2610, 0x2612};
    gothic.otherNames = {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"};
    fonts.Add(gothic);
    fonts.Add(mwtest::LatinFace(u"Plain"));

    FontRecord g = Named(u"MS Gothic");
    g.CompleteCharsetInfo();
    EXPECT_EQ(g.checkBoxGlyphs, 1);
    EXPECT_EQ(g.signatureValid, 1);
    EXPECT_EQ(g.signatureCodePages, 3u);

    // infoComplete says that completion has run, not that a face was found. signatureValid tells
    // the two apart, and the preset 7 shows that a failed lookup does not clear the code pages.
    FontRecord missing = Named(u"Nowhere");
    missing.signatureCodePages = 7;
    missing.CompleteCharsetInfo();
    EXPECT_EQ(missing.signatureValid, 0);
    EXPECT_EQ(missing.signatureCodePages, 7u);  // kept
    EXPECT_EQ(missing.infoComplete, 1);

    FontRecord plain = Named(u"Plain");
    plain.CompleteCharsetInfo();
    EXPECT_EQ(plain.checkBoxGlyphs, 1);  // glyph set empty: all glyphs
    // The count is taken after the first completion, so equality shows that the second one did not
    // go back to the catalogue.
    const size_t queries = fonts.catalogue().Queries();
    plain.CompleteCharsetInfo();  // once only
    EXPECT_EQ(fonts.catalogue().Queries(), queries);
}

TEST(ImportFontsTest, LongNameGivesOneRecord) {
    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    // The record keeps 31 of the 45 units. Since MatchesName refuses an uncut name, the list has
    // to allow for the cut when it searches, or the second call would add a duplicate.
    const std::u16string name(45, u'Q');
    const uint32_t first = list.FontIndexByName(name);
    const uint32_t second = list.FontIndexByName(name);
    EXPECT_EQ(first, second);
    EXPECT_EQ(list.Records().size(), 1u);
    EXPECT_EQ(list.Records()[0].FaceName(), std::u16string(31, u'Q'));
}

TEST(ImportFontsTest, IndexByNameFindsCaseInsensitivelyAndAddsUnknown) {
    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    EXPECT_EQ(list.FontIndexByName(u"Arial"), 0u);
    EXPECT_EQ(list.FontIndexByName(u"arial"), 0u);
    EXPECT_EQ(list.FontIndexByName(u"Verdana"), 1u);
    // The empty name is a font like any other here: it gets its own record once and is found again
    // afterwards.
    EXPECT_EQ(list.FontIndexByName(u""), 2u);
    EXPECT_EQ(list.FontIndexByName(u""), 2u);
    // An empty attribute value comes as a view without storage.
    EXPECT_EQ(list.FontIndexByName(std::u16string_view{}), 2u);
}

TEST(ImportFontsTest, FindOrAddByNameFindsTheOtherJapaneseForm) {
    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    const uint32_t gothic = list.FindOrAddFontByName(u"MS Gothic");
    EXPECT_EQ(gothic, 1u);
    EXPECT_EQ(list.Records()[0].charset, 128);
    // Adding "MS Gothic" normalised the record, which gave it charset 128 and the Japanese name as
    // its alternative. The search matches that alternative, so no second record appears.
    EXPECT_EQ(list.FindOrAddFontByName(u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"), gothic);
    // The same record as above, now counted from zero.
    EXPECT_EQ(list.FontIndexByName(u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"), 0u);
    EXPECT_EQ(list.Records().size(), 1u);
}

TEST(ImportFontsTest, FindOrAddByNamePrefersCharsetThenLastAnsiAfterTheFirst) {
    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    list.AppendFontRecord(Named(u"Arial", 204), false);  // 1
    list.AppendFontRecord(Named(u"Arial", 238), false);  // 2
    // "Arial" normalises to charset 0: no equal charset; no ansi record after
    // the first match, so the first match.
    EXPECT_EQ(list.FindOrAddFontByName(u"Arial"), 1u);
    list.AppendFontRecord(Named(u"Arial", 161), false);  // 3
    FontRecord ansi = Named(u"Arial", 0);
    list.Records().push_back(ansi);  // 4, charset 0: equal charset
    // Record 4 wins over the earlier matches 1 to 3 because its charset equals the normalised one.
    EXPECT_EQ(list.FindOrAddFontByName(u"Arial"), 4u);
    EXPECT_EQ(list.FindOrAddFontByName(u"Symbol"), 5u);
    list.AppendFontRecord(Named(u"Marlett", 2), false);
    EXPECT_EQ(list.FindOrAddFontByName(u"Marlett"), 6u);

    // "Russian Baltica" normalises to charset 204: among the other name
    // matches the last ANSI one behind the first wins.
    list.Records().push_back(Named(u"Russian Baltica", 238));  // 7
    // Two records with charset 0 are needed to tell the last from the next: a search that stopped
    // at the first of them would give 8.
    list.Records().push_back(Named(u"Russian Baltica", 0));    // 8
    list.Records().push_back(Named(u"Russian Baltica", 0));    // 9
    EXPECT_EQ(list.FindOrAddFontByName(u"Russian Baltica"), 9u);
}

TEST(ImportFontsTest, FindOrAddFontMatchesNameAndCharsetAndTakesPitch) {
    mwtest::ScopedFakeFonts fonts;
    ImportFonts list;
    list.Records().push_back(Named(u"Cambria", 0));
    // FindOrAddFont takes its query from current, so that has to be filled before the call.
    list.current = Named(u"CAMBRIA", 0);
    list.current.pitchAndFamily = 0x12;
    EXPECT_EQ(list.FindOrAddFont(), 0u);
    // A match is not read-only: the pitch of current is copied into the stored record.
    EXPECT_EQ(list.Records()[0].pitchAndFamily, 0x12);
    // The name alone is not enough for a match; another charset makes a new record.
    list.current = Named(u"Cambria", 204);
    EXPECT_EQ(list.FindOrAddFont(), 1u);
}

TEST(ImportFontsTest, DefaultFontsAndCheckBoxFont) {
    // Both blocks share this set, while the fake fonts and the list are new in each.
    CharAttrSet defaults;
    {
        mwtest::ScopedFakeFonts fonts;
        mwtest::FakeFace gothic = mwtest::LatinFace(u"MS Gothic");
        gothic.glyphs = {0x2610, 0x2612};
        fonts.Add(gothic);
        ImportFonts list;
        list.SetupDefaultFonts(defaults);
        EXPECT_EQ(list.Records()[list.defaultFont].FaceName(), u"Times New Roman");
        EXPECT_EQ(defaults.fonts.fonts[kFontCs], list.defaultFont);
        EXPECT_EQ(list.checkBoxFont, 2u);
        // 128 is the charset that normalisation gives MS Gothic, not one the test sets.
        EXPECT_EQ(list.checkBoxCharset, 128);
    }
    {
        mwtest::ScopedFakeFonts fonts;  // MS Gothic not installed
        ImportFonts list;
        list.SetupDefaultFonts(defaults);
        // Zero means that there is no check box font, so checkBoxFont has to be tested before it
        // is used to pick a record.
        EXPECT_EQ(list.checkBoxFont, 0u);
    }
}

}  // namespace
}  // namespace mw
