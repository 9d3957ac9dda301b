/*
 * Checks the colour parsers, the system colour lookups and the conversions between RGB and HSL
 * against literal values. A COLORREF keeps red in its lowest byte, so the text FF0000 is expected
 * as 0x000000FF. Parser tables run through one helper that fills the output with a sentinel
 * beforehand, which exposes a parser that writes on failure. Some tests change the process-wide
 * system values and count on the fixture to reset them afterwards, so the tests can run in any
 * order.
 */
#include "common/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system_values.h"

namespace {

// Converts each UTF-16 unit to one char, which is exact only for ASCII; the result serves failure
// messages.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

class ColourTest : public ::testing::Test {
  protected:
    // Runs even when an ASSERT has ended the test body early, so changed system colours and
    // brushes do not leak into the next test.
    void TearDown() override { mw::platform::ResetSystemValues(); }
};

struct Case {
    const char16_t* text;
    bool ok;
    COLORREF colour;
};

template <typename Parser>
void Check(Parser parse, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // No row expects this value as a colour, so finding it afterwards proves that a failed
        // parse left the output alone.
        COLORREF out = 0x12345678;
        EXPECT_EQ(c.ok, parse(c.text, &out)) << Narrow(c.text);
        EXPECT_EQ(c.ok ? c.colour : 0x12345678u, out) << Narrow(c.text);
    }
}

TEST_F(ColourTest, HexAndAuto) {
    // Three digits are doubled one by one: #abc stands for AABBCC and is stored as 0x00CCBBAA. The
    // result for auto has its top byte set, which keeps it apart from black.
    Check(mw::ParseColourOrAuto,
          {
              {u"auto", true, 0xFF000000},
              {u"FF0000", true, 0x000000FF},
              {u"00ff80", true, 0x0080FF00},
              {u"#123456", true, 0x00563412},
              // Only three or six digits make a colour: a longer or shorter
              // value is malformed and not cut to fit.
              {u"1234567", false, 0},
              {u"FF00001", false, 0},
              {u"#1234567", false, 0},
              {u"12345", false, 0},
              {u"#ff00", false, 0},
              {u"abcd", false, 0},
              {u"f00", true, 0x000000FF},
              {u"#abc", true, 0x00CCBBAA},
              {u"Auto", false, 0},
              {u"", false, 0},
              {u"f", false, 0},
              {u"#f", false, 0},
              {u"ff", false, 0},
              {u"GG0000", false, 0},
          });
}

TEST_F(ColourTest, ShadeAndTintAreExactlyTwoDigits) {
    // Failure is reported as -1, which no two hexadecimal digits can give. The lone 0 is accepted
    // as 0, while the lone F is refused.
    const struct {
        const char16_t* text;
        int32_t value;
    } cases[] = {{u"BF", 0xBF}, {u"0a", 0x0A}, {u"0", 0},  {u"BFF", -1},
                 {u"F", -1},    {u"G0", -1},   {u"", -1},   {u"FF ", -1}};
    for (const auto& c : cases) EXPECT_EQ(c.value, mw::ParseShadeOrTint(c.text)) << Narrow(c.text);
}

TEST_F(ColourTest, LegacyColours) {
    // btnFace resolves to system index 15, so a distinctive value there shows that the colour is
    // looked up at run time. A bracketed number behind a colour is dropped, but "[5]" alone is
    // refused.
    mw::platform::SystemValues().systemColours[15] = 0x00ABCDEF;
    Check(mw::ParseLegacyColour, {
                                     {u"#f00", true, 0x000000FF},
                                     {u"red [3]", true, 0x000000FF},
                                     {u"  teal  ", true, 0x00808000},
                                     {u"fuchsia", true, 0x00FF00FF},
                                     {u"#00FF00 [12]", true, 0x0000FF00},
                                     {u"#00FF001", false, 0},
                                     {u"btnFace", true, 0x00ABCDEF},
                                     {u"windowText", true, 0x00000000},
                                     {u"buttonFace", false, 0},
                                     {u"Red", false, 0},
                                     {u"[5]", false, 0},
                                     {u"   ", false, 0},
                                     {u"", false, 0},
                                     {u"#zzz", false, 0},
                                 });
}

TEST_F(ColourTest, SystemColourNamesAndRows) {
    COLORREF c = 0;
    ASSERT_TRUE(mw::ParseSystemColourName(u"window", &c));
    EXPECT_EQ(mw::platform::GetSysColor(5), c);
    ASSERT_TRUE(mw::ParseSystemColourName(u"3dDkShadow", &c));
    EXPECT_EQ(mw::platform::GetSysColor(21), c);
    ASSERT_TRUE(mw::ParseSystemColourName(u"menuBar", &c));
    EXPECT_EQ(mw::platform::GetSysColor(30), c);
    // Names are case-sensitive, so the capital W is enough to fail.
    EXPECT_FALSE(mw::ParseSystemColourName(u"Window", &c));
    // Row 0 is the first name in sorted order, 3dDkShadow (index 21).
    mw::platform::SystemValues().systemColours[21] = 0x00010203;
    ASSERT_TRUE(mw::SystemColourOfIndex(0, &c));
    EXPECT_EQ(0x00010203u, c);
    // Rows and system indices are separate numberings: index 30 is valid above as menuBar, but row
    // 30 is refused.
    EXPECT_FALSE(mw::SystemColourOfIndex(30, &c));
    // Black counts only when the system has a brush for the index.
    mw::platform::SystemValues().systemColours[21] = 0;
    // A non-zero start value shows that black was really written and not just left over.
    c = 0x55;
    ASSERT_TRUE(mw::SystemColourOfIndex(0, &c));
    EXPECT_EQ(0u, c);
    mw::platform::SystemValues().systemColourBrushes[21] = false;
    c = 0x55;
    EXPECT_FALSE(mw::SystemColourOfIndex(0, &c));
    EXPECT_EQ(0x55u, c);
}

TEST_F(ColourTest, HslConversions) {
    // 0.5 x 255 is 127.5 and is expected as 0x7F, so channels are truncated and not rounded.
    EXPECT_EQ(0x007F7F7Fu, mw::HslToRgb(0, 0, 0.5));
    EXPECT_EQ(0x000000FFu, mw::HslToRgb(0, 1, 0.5));
    // Hue is a fraction of the full circle: one third is green and two thirds are blue.
    EXPECT_EQ(0x0000FF00u, mw::HslToRgb(1.0 / 3, 1, 0.5));
    EXPECT_EQ(0x00FF0000u, mw::HslToRgb(2.0 / 3, 1, 0.5));
    EXPECT_EQ(0x00FFFFFFu, mw::HslToRgb(0.3, 0.7, 1.0));
    double h = -1, s = -1, l = -1;
    mw::RgbToHsl(0x000000FF, &h, &s, &l);
    EXPECT_DOUBLE_EQ(0, h);
    EXPECT_DOUBLE_EQ(1, s);
    EXPECT_DOUBLE_EQ(0.5, l);
    mw::RgbToHsl(0x00FF00FF, &h, &s, &l);  // magenta: negative hue wraps
    // With red as the maximum, the hue is (0 - 1) / 6 = -1/6, and adding one turn gives 5/6.
    EXPECT_NEAR(5.0 / 6, h, 1e-12);
    // For grey the maximum equals the minimum, so hue and saturation have to be 0 without dividing
    // by the difference. Both variables still hold magenta's non-zero values here.
    mw::RgbToHsl(0x00808080, &h, &s, &l);
    EXPECT_DOUBLE_EQ(0, h);
    EXPECT_DOUBLE_EQ(0, s);
    // Round trips within one unit per channel.
    for (COLORREF c : {0x00336699u, 0x00C0FFEEu, 0x00102030u, 0x00FFAA00u, 0x000A0B0Cu}) {
        mw::RgbToHsl(c, &h, &s, &l);
        const COLORREF back = mw::HslToRgb(h, s, l);
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = (c >> shift) & 0xFF, b = (back >> shift) & 0xFF;
            EXPECT_LE(std::abs(a - b), 1) << std::hex << c;
        }
    }
}

}  // namespace
