/*
 * Runs the theme reader at three depths: single colour elements, a whole theme part, and complete
 * packages whose runs refer to the theme. The first two go through ThemeImport, which installs a
 * root handler, parses a text built in the test and exposes the resulting theme and font tables.
 * Colours are then checked as slots, as recorded transforms, or as answers of Resolve, which
 * remembers what it has answered. The package tests build a docx with its relationships and look
 * at the colour and face of the imported runs. Expected colours have red in the low byte, so
 * FF8000 in XML is 0x0080FF here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/colour.h"
#include "common/error.h"
#include "import/core/cimport.h"
#include "platform/system_values.h"
#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

using mw::ColourTransform;
using mw::ColourValue;
using mw::ElementCode;
using mw::kColourUnset;

constexpr char16_t kDrawingNs[] = u"http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr char16_t kStrictDrawingNs[] = u"http://purl.oclc.org/ooxml/drawingml/main";

// Parsed fields keep element codes as signed integers, where -1 means that no choice was read.
int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// The import object with the theme and colour readers run over XML texts.
class ThemeImport : public mw::CImport {
  public:
    // The default fonts have to exist before a theme is read, since theme font slots that get no
    // face of their own end up pointing at the default font.
    ThemeImport() : mw::CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        fonts_.SetupDefaultFonts(styleCharAttrs_);
    }

    // Reads `xml` as a theme part and completes it as the theme step does.
    void ReadTheme(const std::u16string& xml) {
        // 0xFFFFFFFF marks a slot as not set. FillUnsetThemeFonts looks for what the theme left
        // open, so the marks must be in place before the parse.
        fonts_.themeFonts.fill(0xFFFFFFFFu);
        InstallRootHandler(&CImport::OnThemeRoot);
        RunSaxReader(xml);
        // Complete enters the fonts that were read into the table; the fill step comes after it,
        // so that it meets just the slots the theme gave no font.
        theme_.Complete(fonts_.themeFonts);
        FillUnsetThemeFonts();
    }

    // Reads the colour element(s) `body` (DrawingML prefix a) into `colour`.
    void ReadColourXml(const std::u16string& body, ColourValue& colour, bool strict = false) {
        // Set before the parse, because StartColour takes no argument and finds its destination
        // through this pointer.
        target_ = &colour;
        const std::u16string xml = u"<a:wrap xmlns:a=\"" +
                                   std::u16string(strict ? kStrictDrawingNs : kDrawingNs) + u"\">" +
                                   body + u"</a:wrap>";
        // The cast turns a member of the derived class into the handler type of the base. It is
        // valid because the object the handler is called on is a ThemeImport. The a:wrap root lets
        // the body hold several sibling colour elements.
        InstallRootHandler(static_cast<mw::ElementHandler>(&ThemeImport::StartColour));
        RunSaxReader(xml);
    }

    // The slots run ascii, complex script, East Asian, hAnsi: 0 to 3 for the major fonts and 4 to
    // 7 for the minor ones. A slot holds an index into the font table, not a name, so it must have
    // been filled by ReadTheme first.
    std::u16string ThemeFontFace(uint32_t slot) const {
        return std::u16string(fonts_.RecordAt(fonts_.themeFonts[slot]).FaceName());
    }

    using CImport::fonts_;
    using CImport::phase_;
    using CImport::theme_;

  private:
    void StartColour() { ReadColour(*target_); }
    // Not owned. It is null until the first ReadColourXml and keeps pointing at the last colour
    // afterwards, so the handler must not run outside that call.
    ColourValue* target_ = nullptr;
};

// The elements are pasted in as they are and must use the prefix a, which is bound to the given
// namespace.
std::u16string Theme(const std::u16string& elements, const char16_t* ns = kDrawingNs) {
    return u"<a:theme xmlns:a=\"" + std::u16string(ns) + u"\" name=\"T\"><a:themeElements>" +
           elements + u"</a:themeElements></a:theme>";
}

// Besides plain values this holds a system colour, a preset name, a light1 with a transform of its
// own, whose copy can be followed into background1, and an accent6 whose val is no hex number.
const std::u16string kColourScheme =
    u"<a:clrScheme name=\"S\">"
    u"<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
    u"<a:lt1><a:srgbClr val=\"FFFFF0\"><a:lumMod val=\"95000\"/></a:srgbClr></a:lt1>"
    u"<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
    u"<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
    u"<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1>"
    u"<a:accent2><a:prstClr val=\"dkGoldenrod\"/></a:accent2>"
    u"<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>"
    u"<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>"
    u"<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>"
    u"<a:accent6><a:srgbClr val=\"not hex\"/></a:accent6>"
    u"<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>"
    u"<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>"
    u"</a:clrScheme>";

// The major East Asian and minor Latin typefaces are empty and fall back to the default face; the
// Jpan entry does not stand in for the former. The last name is too long for a font record, and
// its charset of 999 does not fit in a byte.
const std::u16string kFontScheme =
    u"<a:fontScheme name=\"F\">"
    u"<a:majorFont><a:latin typeface=\"Cambria\" pitchFamily=\"18\"/>"
    u"<a:ea typeface=\"\"/><a:cs typeface=\"Major CS\"/>"
    u"<a:font script=\"Jpan\" typeface=\"Other\"/></a:majorFont>"
    u"<a:minorFont><a:latin typeface=\"\"/><a:ea typeface=\"Minor EA\"/>"
    u"<a:cs typeface=\"A face name that is far longer than thirty-one characters\""
    u" charset=\"999\"/></a:minorFont>"
    u"</a:fontScheme>";

// ---------------------------------------------------------------------------
// Colour elements

#define W_NS "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

struct ColourCase {
    const char16_t* xml;
    ElementCode choice;  // ElementCode::Default for none
    // Red in the low byte, or kColourUnset when the element is recognised but its value is not
    // accepted.
    uint32_t rgb;
};

TEST(ThemeColourReaderTest, ColourElements) {
    // Index 8 is the window text colour of the system. It is asked for at run time because the
    // result comes from the system and not from lastClr, which the reader leaves aside.
    const uint32_t windowText = mw::platform::GetSysColor(8);
    // A rejected value still records which element was chosen; just the colour stays unset.
    // Components are judged one by one: with g 50000 and b 120000 the blue is out of range and
    // counts as 0, while green becomes half of 255, rounded to 0x80, giving 0x008000. In the same
    // way a hue of 21600001 and a saturation of 100001 drop out, and a luminance of 100000 alone
    // gives white. A hue of 7200000 is 120 degrees, which is green.
    const ColourCase cases[] = {
        {u"<a:srgbClr val=\"FF8000\"/>", ElementCode::srgbClr, 0x0080FFu},
        {u"<a:srgbClr val=\"FF80\"/>", ElementCode::srgbClr, kColourUnset},
        {u"<a:srgbClr val=\"GG0000\"/>", ElementCode::srgbClr, kColourUnset},
        {u"<a:srgbClr/>", ElementCode::srgbClr, kColourUnset},
        {u"<a:prstClr val=\"dkBlue\"/>", ElementCode::prstClr, 0x8B0000u},
        {u"<a:prstClr val=\"medPurple\"/>", ElementCode::prstClr, 0xDB7093u},
        {u"<a:prstClr val=\"ltSlateGray\"/>", ElementCode::prstClr, 0x998877u},
        {u"<a:prstClr val=\"darkBlue\"/>", ElementCode::prstClr, kColourUnset},
        {u"<a:prstClr val=\"DkBlue\"/>", ElementCode::prstClr, kColourUnset},
        {u"<a:scrgbClr r=\"100000\"/>", ElementCode::scrgbClr, 0x0000FFu},
        {u"<a:scrgbClr r=\"0\" g=\"50000\" b=\"120000\"/>", ElementCode::scrgbClr, 0x008000u},
        {u"<a:scrgbClr r=\"-5\"/>", ElementCode::scrgbClr, kColourUnset},
        {u"<a:hslClr hue=\"0\" sat=\"0\" lum=\"0\"/>", ElementCode::hslClr, kColourUnset},
        {u"<a:hslClr hue=\"0\" sat=\"100000\" lum=\"50000\"/>", ElementCode::hslClr, 0x0000FFu},
        {u"<a:hslClr hue=\"7200000\" sat=\"100%\" lum=\"50%\"/>", ElementCode::hslClr, 0x00FF00u},
        {u"<a:hslClr hue=\"21600001\" sat=\"100001\" lum=\"100000\"/>", ElementCode::hslClr,
         0xFFFFFFu},
        {u"<a:sysClr val=\"windowText\" lastClr=\"123456\"/>", ElementCode::sysClr, windowText},
        {u"<a:sysClr val=\"noSuchColour\" lastClr=\"123456\"/>", ElementCode::sysClr, kColourUnset},
        {u"<a:unknown val=\"FF0000\"/>", ElementCode::Default, kColourUnset},
        // Exactly six digits.
        {u"<a:srgbClr val=\"FF8000AA\"/>", ElementCode::srgbClr, kColourUnset},
        {u"<a:srgbClr val=\"FF8000 \"/>", ElementCode::srgbClr, kColourUnset},
        // Only the val of the element's own namespace counts, wherever it stands.
        {u"<a:srgbClr xmlns:w=\"" W_NS "\" w:val=\"00FF00\" val=\"FF8000\"/>",
         ElementCode::srgbClr, 0x0080FFu},
        {u"<a:srgbClr xmlns:w=\"" W_NS "\" w:val=\"00FF00\"/>", ElementCode::srgbClr,
         kColourUnset},
        {u"<a:prstClr xmlns:w=\"" W_NS "\" w:val=\"red\" val=\"dkBlue\"/>", ElementCode::prstClr,
         0x8B0000u},
        {u"<a:sysClr xmlns:w=\"" W_NS "\" w:val=\"bogus\" val=\"windowText\"/>",
         ElementCode::sysClr, windowText},
        // An unknown DrawingML sibling clears the choice; an element of another
        // namespace is no colour choice and leaves the colour read before it.
        {u"<a:srgbClr val=\"FF8000\"/><a:unknown/>", ElementCode::Default, 0x0080FFu},
        {u"<a:srgbClr val=\"FF8000\"/><w:ext xmlns:w=\"" W_NS "\"/>", ElementCode::srgbClr,
         0x0080FFu},
    };
    for (const ColourCase& c : cases) {
        // The same result is expected in both DrawingML namespaces, with a new import and colour
        // per pass so that nothing carries over.
        for (bool strict : {false, true}) {
            ThemeImport import;
            ColourValue colour;
            import.ReadColourXml(c.xml, colour, strict);
            // The XML is narrowed character by character for the failure message, which is enough
            // as the cases are plain ASCII.
            const std::string label(c.xml, c.xml + std::char_traits<char16_t>::length(c.xml));
            // Default in the table stands for the -1 of a colour without a choice.
            EXPECT_EQ(colour.choice, c.choice == ElementCode::Default ? -1 : Code(c.choice))
                << label;
            EXPECT_EQ(colour.rgb, c.rgb) << label;
        }
    }
}

TEST(ThemeColourReaderTest, LiteralValuesAndHslAreKept) {
    ThemeImport import;
    // The literal attribute values are kept next to the fractions computed from them.
    ColourValue hsl;
    import.ReadColourXml(u"<a:hslClr hue=\"10800000\" sat=\"40000\" lum=\"120000\"/>", hsl);
    EXPECT_EQ(hsl.hue, 10800000);
    EXPECT_EQ(hsl.saturation, 40000u);
    EXPECT_EQ(hsl.luminance, 0u);  // out of range: not kept
    // A full turn is 21600000, so 10800000 becomes 0.5; saturation is a share of 100000, so 40000
    // becomes 0.4.
    EXPECT_DOUBLE_EQ(hsl.hsl.hue, 0.5);
    EXPECT_DOUBLE_EQ(hsl.hsl.saturation, 0.4);

    ColourValue sc;
    import.ReadColourXml(u"<a:scrgbClr r=\"20000\" g=\"100000\" b=\"0\"/>", sc);
    EXPECT_EQ(sc.scRed, 20000u);
    EXPECT_EQ(sc.scGreen, 100000u);
    EXPECT_EQ(sc.rgb, 0x00FF33u);  // 255 * 0.2 = 51, no gamma
    // A colour given by components gets its HSL form as well, which the luminance transforms work
    // on.
    EXPECT_GT(sc.hsl.luminance, 0.0);

    ColourValue srgb;
    import.ReadColourXml(u"<a:srgbClr val=\"808080\"/>", srgb);
    // The value is repeated in srgb, the literal that belongs to this kind of element.
    EXPECT_EQ(srgb.srgb, 0x808080u);
    EXPECT_NEAR(srgb.hsl.luminance, 128 / 255.0, 1e-9);
}

// ---------------------------------------------------------------------------
// Transforms

TEST(ThemeColourReaderTest, TransformsAreRecordedAndAppliedInOrder) {
    ThemeImport import;
    ColourValue c;
    import.ReadColourXml(
        u"<a:srgbClr val=\"808080\"><a:lumMod val=\"75000\"/><a:gamma/>"
        u"<a:lumOff val=\"25000\"/><a:alpha val=\"120000\"/><a:alpha/>"
        u"<a:alpha val=\"50%\"/><a:hue val=\"21600001\"/><a:hueOff val=\"-60000\"/>"
        u"<a:unknown val=\"1\"/></a:srgbClr>",
        c);
    // Of ten children four are recorded. a:gamma and a:unknown are not taken, the alpha of 120000
    // and the hue of 21600001 are out of range, and the second alpha has no val. A rejected
    // transform neither leaves a gap nor stops the ones after it.
    ASSERT_EQ(c.transforms.size(), 4u);
    EXPECT_EQ(c.transforms[0].code, static_cast<uint32_t>(ElementCode::lumMod));
    EXPECT_EQ(c.transforms[0].value, 75000);
    EXPECT_EQ(c.transforms[1].code, static_cast<uint32_t>(ElementCode::lumOff));
    EXPECT_EQ(c.transforms[2].code, static_cast<uint32_t>(ElementCode::alpha));
    // A percentage is stored in the same unit as a plain number: 50% becomes 50000.
    EXPECT_EQ(c.transforms[2].value, 50000);
    EXPECT_EQ(c.transforms[3].code, static_cast<uint32_t>(ElementCode::hueOff));
    EXPECT_EQ(c.transforms[3].value, -60000);
    // Order matters: 0.502 * 0.75 + 0.25 is about 0.626, whereas offset before factor would give
    // about 0.564. The hue offset does not touch the luminance.
    EXPECT_NEAR(c.hsl.luminance, 128 / 255.0 * 0.75 + 0.25, 1e-9);
    EXPECT_EQ(c.alpha, 50000u);
    // The stored rgb has to follow the HSL values after the last transform, or the two forms of
    // the colour would disagree.
    EXPECT_EQ(c.rgb, mw::HslToRgb(c.hsl.hue, c.hsl.saturation, c.hsl.luminance));
}

TEST(ThemeColourReaderTest, TransformValueRanges) {
    struct Case {
        const char16_t* transform;
        bool accepted;
    };
    // The limits differ by kind. Tint stops at 100000 and shade at 0, while lumMod may be
    // negative. A factor such as alphaMod or redMod may exceed 100000 but alphaMod and greenMod
    // refuse a negative value. The alpha offset takes -100000 and refuses 100001, yet the blue
    // offset goes down to -300000. 99999999999 does not fit in 32 bits and is refused. a:inv needs
    // no val.
    const Case cases[] = {
        {u"<a:lumMod val=\"-5000\"/>", true},
        {u"<a:tint val=\"100001\"/>", false},
        {u"<a:shade val=\"-1\"/>", false},
        {u"<a:alphaMod val=\"250000\"/>", true},
        {u"<a:alphaMod val=\"-1\"/>", false},
        {u"<a:alphaOff val=\"-100000\"/>", true},
        {u"<a:alphaOff val=\"100001\"/>", false},
        {u"<a:red val=\"100001\"/>", false},
        {u"<a:redMod val=\"300000\"/>", true},
        {u"<a:greenMod val=\"-1\"/>", false},
        {u"<a:blueOff val=\"-300000\"/>", true},
        {u"<a:hueMod val=\"x\"/>", false},
        {u"<a:hueOff val=\"99999999999\"/>", false},
        {u"<a:inv/>", true},
        {u"<a:invGamma/>", false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty transform list, so the size alone tells whether the value
        // was accepted.
        ThemeImport import;
        ColourValue colour;
        import.ReadColourXml(
            u"<a:srgbClr val=\"FF0000\">" + std::u16string(c.transform) + u"</a:srgbClr>", colour);
        EXPECT_EQ(colour.transforms.size(), c.accepted ? 1u : 0u) << std::string(
            c.transform, c.transform + std::char_traits<char16_t>::length(c.transform));
    }
}

TEST(ThemeColourTransformTest, Effects) {
    ColourValue red;
    // SetRgb also brings the HSL form up to date; the luminance transform applied to a copy of
    // this colour further down depends on it.
    red.SetRgb(0x0000FF);

    ColourValue c = red;
    // The complement turns the hue by half a circle, from red to cyan. The value 0 is a filler, as
    // this transform has no amount.
    mw::ApplyColourTransform(c, {static_cast<uint32_t>(ElementCode::comp), 0});
    EXPECT_EQ(c.rgb, 0xFFFF00u);  // (0, 255, 255)

    ColourValue grey;
    grey.SetRgb(0x404040);
    c = grey;
    // A grey has no saturation, so neither turning the hue nor removing the colour changes it.
    mw::ApplyColourTransform(c, {static_cast<uint32_t>(ElementCode::comp), 0});
    mw::ApplyColourTransform(c, {static_cast<uint32_t>(ElementCode::gray), 0});
    EXPECT_EQ(c.rgb, 0x404040u);
    mw::ApplyColourTransform(c, {static_cast<uint32_t>(ElementCode::inv), 0});
    // Inversion works on the components: 0xFF - 0x40 is 0xBF.
    EXPECT_EQ(c.rgb, 0xBFBFBFu);

    ColourValue black;
    black.SetRgb(0);
    mw::ApplyColourTransform(black, {static_cast<uint32_t>(ElementCode::tint), 40000});
    // A tint keeps its share of the luminance and fills the rest with white: 0 * 0.4 + (1 - 0.4)
    // is 0.6.
    EXPECT_NEAR(black.hsl.luminance, 0.6, 1e-12);

    c = red;
    mw::ApplyColourTransform(c, {static_cast<uint32_t>(ElementCode::lumMod), -5000});
    // 0.5 * -0.05 would be -0.025; the luminance is held at 0 and the colour becomes black.
    EXPECT_EQ(c.hsl.luminance, 0.0);
    EXPECT_EQ(c.rgb, 0u);

    ColourValue unset;
    mw::ApplyColourTransform(unset, {static_cast<uint32_t>(ElementCode::alphaMod), 50000});
    EXPECT_EQ(unset.alpha, 50000u);  // the unset alpha counts as opaque
    // Called directly, the transform does not pass the range check of the reader. An alpha of -3
    // ends up as fully opaque, not as transparent.
    mw::ApplyColourTransform(unset, {static_cast<uint32_t>(ElementCode::alpha), -3});
    EXPECT_EQ(unset.alpha, 100000u);
    mw::ApplyColourTransform(unset, {static_cast<uint32_t>(ElementCode::inv), 0});
    // There are no components to invert, so an unset colour must stay unset and not turn into
    // white or black.
    EXPECT_EQ(unset.rgb, kColourUnset);
    mw::ApplyColourTransform(unset, {static_cast<uint32_t>(ElementCode::green), 100000});
    EXPECT_EQ(unset.rgb, 0x00FF00u);  // a component transform gives the colour
    mw::ApplyColourTransform(unset, {static_cast<uint32_t>(ElementCode::greenOff), -200000});
    // Full green less 200 percent is held at 0. The result is black, a set colour, and differs
    // from kColourUnset.
    EXPECT_EQ(unset.rgb, 0u);
}

// ---------------------------------------------------------------------------
// Scheme colours

TEST(ThemeColourReaderTest, SchemeColourCopiesTheSlotOrStaysSymbolic) {
    ThemeImport import;
    // The loop fills the placeholder slot too, so the phClr case below shows that this name stays
    // symbolic even when its slot holds a colour.
    for (ColourValue& slot : import.theme_.Colours()) {
        slot.choice = Code(ElementCode::srgbClr);
        slot.SetRgb(0x112233);
    }
    import.theme_.Colours()[1].transforms.push_back(
        {static_cast<uint32_t>(ElementCode::lumMod), 5});

    ColourValue accent2;
    import.ReadColourXml(u"<a:schemeClr val=\"accent2\"><a:alpha val=\"1000\"/></a:schemeClr>",
                         accent2);
    // Once the slot is copied, the choice is that of the slot and the scheme index is -1: nothing
    // is left to look up later.
    EXPECT_EQ(accent2.choice, Code(ElementCode::srgbClr));
    // The copied lumMod of 5 is carried along but not applied again. It would scale the luminance
    // to 0.005 percent and leave the colour practically black.
    EXPECT_EQ(accent2.rgb, 0x112233u);
    EXPECT_EQ(accent2.scheme, -1);
    ASSERT_EQ(accent2.transforms.size(), 2u);  // the slot's own, then the element's
    EXPECT_EQ(accent2.alpha, 1000u);

    ColourValue placeholder;
    import.ReadColourXml(u"<a:schemeClr val=\"phClr\"/>", placeholder);
    EXPECT_EQ(placeholder.choice, Code(ElementCode::schemeClr));
    EXPECT_EQ(placeholder.scheme, 14);

    import.theme_.Colours()[9] = ColourValue{};
    ColourValue unread;
    import.ReadColourXml(u"<a:schemeClr val=\"dk2\"/>", unread);
    EXPECT_EQ(unread.choice, Code(ElementCode::schemeClr));
    // An empty slot gives nothing to copy, so the element keeps its own choice and the slot index,
    // here 9 for dk2.
    EXPECT_EQ(unread.scheme, 9);
    EXPECT_EQ(unread.rgb, kColourUnset);

    ColourValue unknown;
    import.ReadColourXml(u"<a:schemeClr val=\"accent7\"/>", unknown);
    // An unknown name has no index either, which sets it apart from a known slot that is merely
    // empty.
    EXPECT_EQ(unknown.scheme, -1);
    EXPECT_EQ(unknown.rgb, kColourUnset);

    // A val of another namespace in front does not hide the element's own.
    ColourValue behind;
    import.ReadColourXml(u"<a:schemeClr xmlns:w=\"" W_NS "\" w:val=\"accent7\" val=\"phClr\"/>",
                         behind);
    EXPECT_EQ(behind.scheme, 14);
}

// ---------------------------------------------------------------------------
// The theme part

TEST(ThemePartTest, ColourSchemeAndFonts) {
    // Stands before the import object, whose constructor already sets up the default fonts.
    ScopedFakeFonts fakeFonts;
    for (const char16_t* ns : {kDrawingNs, kStrictDrawingNs}) {
        ThemeImport import;
        import.ReadTheme(Theme(kColourScheme + kFontScheme, ns));
        // The slots follow the alphabetical order of the short names: accents 0 to 5, bg1 and bg2
        // at 6 and 7, dk1 and dk2 at 8 and 9, folHlink 10, hlink 11, lt1 and lt2 at 12 and 13,
        // phClr 14, tx1 and tx2 at 15 and 16.
        const auto& slots = import.theme_.Colours();
        EXPECT_EQ(slots[0].rgb, 0x0000FFu);
        // dkGoldenrod is B8860B, stored with its bytes turned round.
        EXPECT_EQ(slots[1].rgb, 0x0B86B8u);
        EXPECT_EQ(slots[5].choice, Code(ElementCode::srgbClr));
        // The bad hex text of accent6 leaves the slot with a choice but without a colour.
        EXPECT_EQ(slots[5].rgb, kColourUnset);
        EXPECT_EQ(slots[11].rgb, 0xFF0000u);
        EXPECT_EQ(slots[10].rgb, 0x800080u);
        EXPECT_EQ(slots[8].rgb, mw::platform::GetSysColor(8));
        // The placeholder is no element of a colour scheme, so reading a theme leaves its slot
        // empty.
        EXPECT_EQ(slots[14].choice, -1);

        // background1 and text1 are full copies of light1 and dark1.
        for (auto [copy, from] : {std::pair{6, 12}, {7, 13}, {15, 8}, {16, 9}}) {
            EXPECT_EQ(slots[copy].choice, slots[from].choice);
            EXPECT_EQ(slots[copy].rgb, slots[from].rgb);
            EXPECT_EQ(slots[copy].srgb, slots[from].srgb);
            // The sizes must agree before the first transform of slot 6 is looked at below.
            ASSERT_EQ(slots[copy].transforms.size(), slots[from].transforms.size());
        }
        ASSERT_EQ(slots[6].transforms.size(), 1u);
        // The lumMod written in light1 has to arrive in background1 together with the colour.
        EXPECT_EQ(slots[6].transforms[0].value, 95000);
        // The base colour for drawings is light1 if the theme gives one; a later test covers the
        // fallback.
        EXPECT_EQ(import.theme_.DrawingBaseColour(), slots[12].rgb);

        EXPECT_EQ(import.ThemeFontFace(0), u"Cambria");
        EXPECT_EQ(import.ThemeFontFace(1), u"Major CS");
        EXPECT_EQ(import.ThemeFontFace(2), u"Times New Roman");  // empty typeface
        EXPECT_EQ(import.ThemeFontFace(4), u"Times New Roman");
        // The overlong name is cut to the limit, not dropped, and the charset that does not fit
        // does not cost the entry its face.
        EXPECT_EQ(import.ThemeFontFace(5).size(), mw::kFontNameMaxLength);
        EXPECT_EQ(import.ThemeFontFace(6), u"Minor EA");
        // majorHAnsi and minorHAnsi name the Latin faces as well.
        EXPECT_EQ(import.fonts_.themeFonts[3], import.fonts_.themeFonts[0]);
        EXPECT_EQ(import.fonts_.themeFonts[7], import.fonts_.themeFonts[4]);
        EXPECT_EQ(import.theme_.MajorLatinFont(), import.fonts_.themeFonts[0]);
        EXPECT_EQ(import.theme_.MinorLatinFont(), import.fonts_.themeFonts[4]);
        const mw::FontRecord& cambria = import.fonts_.RecordAt(import.fonts_.themeFonts[0]);
        EXPECT_EQ(cambria.pitchAndFamily, 18);
        // The record remembers which kind of theme font element it came from.
        EXPECT_EQ(cambria.themeSlot, Code(ElementCode::latin));
    }
}

TEST(ThemePartTest, WithoutFontSchemeEveryFontIsTheDefault) {
    ScopedFakeFonts fakeFonts;
    ThemeImport import;
    import.ReadTheme(Theme(kColourScheme));
    // ReadTheme has set the slots to 0xFFFFFFFF, so a slot missed by the fill step would show up
    // here.
    for (uint32_t font : import.fonts_.themeFonts) EXPECT_EQ(font, import.fonts_.defaultFont);
}

TEST(ThemePartTest, StyleListsLeaveTheFollowingSchemesReadable) {
    // The format scheme comes first here: its lists and their fills, lines
    // and colours must leave the theme elements to their reader.
    ScopedFakeFonts fakeFonts;
    ThemeImport import;
    import.ReadTheme(
        Theme(u"<a:fmtScheme name=\"M\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/>"
              u"</a:solidFill><a:noFill/><a:gradFill><a:gsLst/></a:gradFill></a:fillStyleLst>"
              u"<a:lnStyleLst><a:ln w=\"9525\"/></a:lnStyleLst><a:effectStyleLst/>"
              u"<a:bgFillStyleLst><a:noFill/></a:bgFillStyleLst></a:fmtScheme>" +
              kFontScheme + kColourScheme));
    // A handler left behind by one of the style lists would swallow the schemes after it, and
    // accent1 and the major font would be missing.
    EXPECT_EQ(import.theme_.Colours()[0].rgb, 0x0000FFu);
    EXPECT_EQ(import.ThemeFontFace(0), u"Cambria");
}

TEST(ThemePartTest, ForeignAndMisplacedElementsAreSkipped) {
    ScopedFakeFonts fakeFonts;
    ThemeImport import;
    import.ReadTheme(
        u"<a:theme xmlns:a=\"" + std::u16string(kDrawingNs) +
        u"\" xmlns:x=\"urn:other\"><x:themeElements><a:clrScheme><a:accent1>"
        u"<a:srgbClr val=\"00FF00\"/></a:accent1></a:clrScheme></x:themeElements>"
        u"<a:themeElements><a:clrScheme><x:accent1><a:srgbClr val=\"00FF00\"/></x:accent1>"
        u"<a:accent2><x:srgbClr val=\"00FF00\"/></a:accent2></a:clrScheme>"
        u"<a:latin typeface=\"Loose\"/></a:themeElements></a:theme>");
    // accent1 is offered twice: properly named but inside a foreign themeElements, and as a
    // foreign accent1 inside the real scheme. A foreign element must take its whole subtree with
    // it.
    EXPECT_EQ(import.theme_.Colours()[0].rgb, kColourUnset);
    EXPECT_EQ(import.theme_.Colours()[1].rgb, kColourUnset);
    // accent2 itself is accepted, but its one child belongs to another namespace and so counts as
    // no colour.
    EXPECT_EQ(import.theme_.Colours()[1].choice, -1);
    // An a:latin outside a major or minor font has no slot to go to and is passed over.
    for (uint32_t font : import.fonts_.themeFonts) EXPECT_EQ(font, import.fonts_.defaultFont);
    // With light1 unset the base colour falls back to the system's window text colour.
    EXPECT_EQ(import.theme_.DrawingBaseColour(), mw::platform::GetSysColor(8));
}

TEST(ThemePartTest, StepFailsWhileAParseIsInProgress) {
    ThemeImport import;
    import.phase_ = mw::kPhaseContent;
    try {
        import.ReadThemePart();
        // Reached when the step returns normally. An exception of another type is not caught here
        // and is reported by the test framework.
        ADD_FAILURE() << "no error";
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, mw::kErrGeneral);
    }
}

TEST(ThemePartTest, WithoutThemePartTheFontsAreTheDefault) {
    ThemeImport import;
    import.ReadThemePart();  // no package, no theme part name
    // The step still has to fill the font slots when there is nothing to parse, since runs may
    // name theme fonts regardless.
    for (uint32_t font : import.fonts_.themeFonts) EXPECT_EQ(font, import.fonts_.defaultFont);
    // The two 0xFFFFFFFF arguments mean no shade and no tint, so this asks for the plain slot,
    // which is unset.
    EXPECT_EQ(import.theme_.Resolve(0, 0xFFFFFFFFu, 0xFFFFFFFFu), kColourUnset);
}

// ---------------------------------------------------------------------------
// Theme colour requests

TEST(ThemeColourResolveTest, ShadeAndTint) {
    // Marks an absent shade or tint. Zero cannot serve, because it is a real amount with the
    // strongest effect.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Case {
        uint32_t index, shade, tint, rgb;
    };
    // Shade and tint run from 0 to 255, and 255 leaves the colour as it is. An unset slot stays
    // unset even with a tint of 0, which would otherwise give white, and an index without a slot
    // answers the same way instead of failing.
    const Case cases[] = {
        {0, kNone, kNone, 0x0000FFu},  // the slot's own colour
        {0, kNone, 0, 0xFFFFFFu},      // tint 0: white
        {0, 0, kNone, 0u},             // shade 0: black
        {0, 0, 0, 0xFFFFFFu},          // the tint wins
        {0, 255, kNone, 0x0000FFu},
        {12, kNone, 0, 0xFFFFFFu},
        {12, 0, kNone, 0u},
        {1, kNone, 0, kColourUnset},  // unset slot
        {14, kNone, kNone, kColourUnset},
        {17, kNone, kNone, kColourUnset},
        {0xFFFFFFFFu, kNone, kNone, kColourUnset},
    };
    for (const Case& c : cases) {
        // Resolve remembers its answers, so a shared object could hand a case the result of an
        // earlier one.
        ThemeImport import;
        import.theme_.Colours()[0].SetRgb(0x0000FF);
        import.theme_.Colours()[12].SetRgb(0x7F3F20);
        EXPECT_EQ(import.theme_.Resolve(c.index, c.shade, c.tint), c.rgb)
            << c.index << " " << c.shade << " " << c.tint;
    }

    ThemeImport import;
    import.theme_.Colours()[0].SetRgb(0x0000FF);
    const uint32_t shaded = import.theme_.Resolve(0, 0x80, kNone);
    // Red has hue 0, saturation 1 and luminance 0.5. A shade of 0x80 scales the luminance by
    // 128/255, from 0.5 to about 0.251.
    EXPECT_EQ(shaded, mw::HslToRgb(0, 1, 0.5 * 0x80 / 255.0));
    const uint32_t tinted = import.theme_.Resolve(0, kNone, 0x80);
    // The tint scales in the same way and then adds the missing share as white: 0.251 + 0.498 is
    // about 0.749.
    EXPECT_EQ(tinted, mw::HslToRgb(0, 1, 0.5 * 0x80 / 255.0 + (1 - 0x80 / 255.0)));
}

TEST(ThemeColourResolveTest, AnAnsweredRequestKeepsItsColour) {
    ThemeImport import;
    import.theme_.Colours()[3].SetRgb(0x00FF00);
    EXPECT_EQ(import.theme_.Resolve(3, 0xFFFFFFFFu, 0xFFFFFFFFu), 0x00FF00u);
    import.theme_.Colours()[3].SetRgb(0x0000FF);
    // The slot is now red but the earlier green comes back. Slots must therefore be final before
    // the first request for them.
    EXPECT_EQ(import.theme_.Resolve(3, 0xFFFFFFFFu, 0xFFFFFFFFu), 0x00FF00u);
    // Index, shade and tint together identify a request, so a different tint is worked out afresh.
    EXPECT_EQ(import.theme_.Resolve(3, 0xFFFFFFFFu, 0), 0xFFFFFFu);  // a new request
}

// ---------------------------------------------------------------------------
// Whole documents

std::string ThemedDocx(const std::string& body) {
    // The theme sets just dark1, light1, accent1 and the two Latin fonts. A run asking for accent2
    // therefore meets an empty slot.
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:themeElements><a:clrScheme name=\"S\">"
        "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
        "<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1></a:clrScheme>"
        "<a:fontScheme name=\"F\"><a:majorFont><a:latin typeface=\"Heading Face\"/></a:majorFont>"
        "<a:minorFont><a:latin typeface=\"Body Face\"/></a:minorFont></a:fontScheme>"
        "</a:themeElements></a:theme>";
    // The theme is found through this relationship of the main document; its target is relative to
    // the word folder.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
        "Target=\"theme/theme1.xml\"/></Relationships>";
    return MakeDocx({{"word/document.xml", DocumentXml(body)},
                     {"word/_rels/document.xml.rels", rels},
                     {"word/theme/theme1.xml", theme}});
}

TEST(ThemeDocumentTest, RunsTakeThemeColoursAndFonts) {
    ScopedFakeFonts fakeFonts;
    ImportedStory s;
    // The runs are looked up below, so a failed import must end the test at this point.
    ASSERT_EQ(ImportMainStory(
                  ThemedDocx("<w:p><w:r><w:rPr><w:color w:val=\"00FF00\" w:themeColor=\"accent1\"/>"
                             "</w:rPr><w:t>accent</w:t></w:r>"
                             "<w:r><w:rPr><w:color w:val=\"auto\" w:themeColor=\"text1\" "
                             "w:themeTint=\"00\"/></w:rPr><w:t>tinted</w:t></w:r>"
                             "<w:r><w:rPr><w:color w:themeColor=\"accent2\"/></w:rPr>"
                             "<w:t>unset</w:t></w:r>"
                             "<w:r><w:rPr><w:rFonts w:asciiTheme=\"majorAscii\" "
                             "w:hAnsiTheme=\"majorAscii\"/></w:rPr><w:t>heading</w:t></w:r>"
                             "<w:r><w:rPr><w:rFonts w:asciiTheme=\"minorAscii\" "
                             "w:hAnsiTheme=\"minorAscii\"/></w:rPr><w:t>body</w:t></w:r></w:p>"),
                  &s),
              0);
    // The theme colour wins over the literal w:val of 00FF00.
    EXPECT_EQ(s.RunWith(u"accent")->run.textColour, 0x0000FFu);
    // text1 is the black dark1, and a tint of 00 turns it white even though w:val says auto.
    EXPECT_EQ(s.RunWith(u"tinted")->run.textColour, 0xFFFFFFu);
    EXPECT_EQ(s.RunWith(u"unset")->run.textColour, 0x40000000u);  // automatic
    // The run names a theme slot, not a face; the name comes from the Latin font of that slot.
    EXPECT_EQ(s.RunWith(u"heading")->Face(), u"Heading Face");
    EXPECT_EQ(s.RunWith(u"body")->Face(), u"Body Face");
}

TEST(ThemeDocumentTest, TheSettingsColourMappingRenamesThemeSlots) {
    // t1 is mapped to accent1: a run in text1 takes the accent colour.
    ScopedFakeFonts fakeFonts;
    // dark1 is black and accent1 red, so the colour of the run tells which of the two slots was
    // used.
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:themeElements><a:clrScheme name=\"S\">"
        "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
        "<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1></a:clrScheme>"
        "</a:themeElements></a:theme>";
    // The mapping lies in the settings part, so it has to be known by the time the colour of the
    // run is resolved.
    const std::string settings =
        "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:clrSchemeMapping w:bg1=\"light1\" w:t1=\"accent1\"/></w:settings>";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
        "Target=\"theme/theme1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
        "Target=\"settings.xml\"/></Relationships>";
    const std::string body =
        "<w:p><w:r><w:rPr><w:color w:val=\"auto\" w:themeColor=\"text1\"/></w:rPr>"
        "<w:t>text</w:t></w:r></w:p>";
    ImportedStory s;
    ASSERT_EQ(ImportMainStory(MakeDocx({{"word/document.xml", DocumentXml(body)},
                                        {"word/_rels/document.xml.rels", rels},
                                        {"word/theme/theme1.xml", theme},
                                        {"word/settings.xml", settings}}),
                              &s),
              0);
    // Without the mapping text1 would lead to dark1 and give 0.
    EXPECT_EQ(s.RunWith(u"text")->run.textColour, 0x0000FFu);
}

TEST(ThemeDocumentTest, MalformedThemePartFailsLikeAnyPart) {
    ScopedFakeFonts fakeFonts;
    // The relationship stays the same in the three imports; what changes is whether the part it
    // names exists and what it holds.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
        "Target=\"theme/theme1.xml\"/></Relationships>";
    const std::string doc = DocumentXml("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    // A missing theme part is no error.
    ImportedStory s;
    // The relationship points to a part that the package does not contain, and the import still
    // succeeds.
    EXPECT_EQ(
        ImportMainStory(
            MakeDocx({{"word/document.xml", doc}, {"word/_rels/document.xml.rels", rels}}), &s),
        0);
    // Values the reader does not accept are skipped.
    EXPECT_EQ(ImportMainStory(
                  MakeDocx({{"word/document.xml", doc},
                            {"word/_rels/document.xml.rels", rels},
                            {"word/theme/theme1.xml",
                             "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
                             "main\"><a:themeElements><a:clrScheme><a:accent1><a:hslClr "
                             "hue=\"-1\" sat=\"1e999\" lum=\"99999999999999\"/><a:srgbClr/>"
                             "</a:accent1></a:clrScheme><a:fontScheme><a:majorFont><a:latin "
                             "charset=\"x\" pitchFamily=\"300\"/></a:majorFont></a:fontScheme>"
                             "</a:themeElements></a:theme>"}}),
                  &s),
              0);
    // A theme part that is not well-formed XML fails the import.
    EXPECT_NE(ImportMainStory(MakeDocx({{"word/document.xml", doc},
                                        {"word/_rels/document.xml.rels", rels},
                                        {"word/theme/theme1.xml", "<a:theme><unclosed>"}}),
                              &s),
              0);
}

}  // namespace
}  // namespace mwtest
