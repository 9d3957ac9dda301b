/*
 * Checks the parsers that turn document texts into numbers: lengths with units, coordinates,
 * angles, percentages, widths and fractions, and also some mappings of names and codes. Lengths
 * are expected in EMU, twips or half points, where an inch is 914400 EMU or 1440 twips and a point
 * is 12700 EMU or 20 twips. Most tables go through one helper, which checks the value on success
 * and an untouched output on failure. Many rows sit right at a limit, so that a wrapped or
 * truncated result differs from the expected one.
 */
#include "common/measure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Exact only for ASCII, which is enough for the texts shown in failure messages.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Runs a parser on each case; `expected` empty means failure with the output
// left at its sentinel.
template <typename T, typename Parser>
void CheckTable(Parser parse,
                std::initializer_list<std::pair<const char16_t*, std::optional<T>>> cases) {
    for (const auto& [text, expected] : cases) {
        // A row should not expect 77 as a result, because it would also pass if the parser
        // reported success without writing.
        T out = static_cast<T>(77);
        const bool ok = parse(std::u16string(text), &out);
        if (expected) {
            EXPECT_TRUE(ok) << Narrow(text);
            EXPECT_EQ(*expected, out) << Narrow(text);
        } else {
            EXPECT_FALSE(ok) << Narrow(text);
            EXPECT_EQ(static_cast<T>(77), out) << Narrow(text);
        }
    }
}

constexpr std::nullopt_t kFail = std::nullopt;

TEST(UniversalMeasureTest, CoreForms) {
    // Binds the default factor, so that one table can run with bare numbers refused and another
    // with bare numbers scaled. The factor is the EMU value of one unit when the text names none.
    auto emu = [](uint32_t factor) {
        return [factor](const std::u16string& t, uint64_t* out) {
            return mw::ParseUniversalMeasure(t.c_str(), out, factor);
        };
    };
    // Factor 0 means that a bare number has no meaning and fails. The units pc and pi are the
    // same, 12 points or 152400 EMU. A fraction needs a digit behind the point, but the whole part
    // may be missing.
    CheckTable<uint64_t>(
        emu(0), {
                    {u"1in", 914400},   {u"+1in", 914400},  {u"2.54cm", 914400}, {u"1.5pt", 19050},
                    {u"10mm", 360000},  {u"1pc", 152400},   {u"1pi", 152400},    {u".5in", 457200},
                    {u"1.0in", 914400}, {u"3ptxyz", 38100},  // behind the unit: ignored
                    {u"12", kFail},                          // no default factor
                    {u"12x", kFail},    {u"1km", kFail},    {u"-1in", kFail},    {u"", kFail},
                    {u"in", kFail},     {u"1.in", kFail},   {u".in", kFail},     {u"++1in", kFail},
                });
    // 635 EMU are one twip, so 12 gives 12 x 635 = 7620. An unknown unit is treated like none here
    // and also takes the factor, while a known unit ignores it.
    CheckTable<uint64_t>(emu(635), {
                                       {u"12", 7620},
                                       {u"12x", 7620},
                                       {u"1.5", 952},  // truncated
                                       {u"1in", 914400},
                                   });
}

TEST(UniversalMeasureTest, ViewEndsTheText) {
    // Values arrive as views into the reader's buffer: the characters behind
    // the view belong to the next attribute and must not be read.
    const std::u16string buffer = u"12pt1.5in";
    uint64_t emu = 0;
    // The view holds just "12" although "pt" follows in the buffer; reading on would give 12 x
    // 12700 = 152400.
    EXPECT_TRUE(mw::ParseUniversalMeasure(std::u16string_view(buffer).substr(0, 2), &emu, 635));
    EXPECT_EQ(emu, 12u * 635);  // the default factor, not points
    EXPECT_TRUE(mw::ParseUniversalMeasure(std::u16string_view(buffer).substr(4, 5), &emu, 0));
    // 1.5 x 914400.
    EXPECT_EQ(emu, 1371600u);
    emu = 77;
    // The view ends in the middle of the unit, leaving "12p", which is no known unit and has no
    // factor to fall back on.
    EXPECT_FALSE(mw::ParseUniversalMeasure(std::u16string_view(buffer).substr(0, 3), &emu, 0));
    // An empty view and a null pointer fail even with a default factor.
    EXPECT_FALSE(mw::ParseUniversalMeasure(std::u16string_view(), &emu, 635));
    EXPECT_FALSE(mw::ParseUniversalMeasure(static_cast<const char16_t*>(nullptr), &emu, 635));
    EXPECT_EQ(emu, 77u);

    uint32_t twips = 0;
    EXPECT_TRUE(mw::ParseTwipsMeasure(std::u16string_view(buffer).substr(0, 4), &twips));
    // 12 points x 20 twips.
    EXPECT_EQ(twips, 240u);
    int32_t signedTwips = 0;
    // The 0 behind the view must not be taken into the value.
    const std::u16string negative = u"-1in0";
    EXPECT_TRUE(
        mw::ParseSignedTwipsMeasure(std::u16string_view(negative).substr(0, 4), &signedTwips));
    EXPECT_EQ(signedTwips, -1440);
    int32_t percent = 0;
    const std::u16string pct = u"50%";
    // The last argument demands a percent sign, and the view stops just before it.
    EXPECT_FALSE(mw::ParseSignedPercentage(std::u16string_view(pct).substr(0, 2), &percent, true));
    EXPECT_TRUE(mw::ParseSignedPercentage(pct, &percent, true));
    // Percentages are kept in thousandths of a percent.
    EXPECT_EQ(percent, 50000);
}

TEST(UniversalMeasureTest, OverflowFailsInsteadOfWrapping) {
    auto emu = [](const std::u16string& t, uint64_t* out) {
        return mw::ParseUniversalMeasure(t.c_str(), out, 635);
    };
    // The last whole-inch row that passes is 20173000000000 x 914400, which stays just below 2^64,
    // while 20175200000000 inches go past it. The row with nine decimals is 1027288.9 EMU and
    // comes out as 1027289, so values with a unit are rounded there.
    CheckTable<uint64_t>(emu, {
                                  {u"18446744073709551615", kFail},  // x 635
                                  {u"18446744073709551616in", kFail},
                                  {u"20175200000000in", kFail},  // product beyond 2^64
                                  {u"20173000000000in", 18446191200000000000ull},
                                  {u"1.123456789in", 1027289},
                                  {u"1.1234567891in", kFail},  // fraction beyond 32 bits
                                  {u"99999999999999999999.5in", kFail},
                              });
}

TEST(MeasureTest, TwipsAndHalfPoints) {
    // A bare number is already in twips, and text behind it such as the x in 12x is ignored.
    // 3000000in would be 4320000000 twips, more than the 4294967295 that fit.
    CheckTable<uint32_t>(mw::ParseTwipsMeasure, {
                                                    {u"1440", 1440},
                                                    {u"+5", 5},
                                                    {u"1in", 1440},
                                                    {u"2.54cm", 1440},
                                                    {u"1.5pt", 30},
                                                    {u"12x", 12},
                                                    {u"-1in", kFail},
                                                    {u"-1", kFail},
                                                    {u"4294967295", 4294967295u},
                                                    {u"4294967296", kFail},  // no wrap to 0
                                                    {u"3000000in", kFail},   // beyond u32 twips
                                                });
    // The limit is checked with the sign in mind: -2147483648 is accepted although its magnitude
    // does not fit as a positive value. 4294967297 has 1 in its low 32 bits, so a plain cast would
    // look like a success.
    CheckTable<int32_t>(mw::ParseSignedTwipsMeasure, {
                                                         {u"-1in", -1440},
                                                         {u"-1", -1},
                                                         {u"1in", 1440},
                                                         {u"-0.5pt", -10},
                                                         {u"-2147483648", INT32_MIN},
                                                         {u"4294967297", kFail},  // not 1
                                                         {u"-1.5in", -2160},
                                                     });
    // A bare number is taken as half points, so 12 stays 12 while 12pt becomes 24. Unlike in the
    // twips parser, unknown text behind the number is an error.
    CheckTable<uint32_t>(mw::ParseHalfPointMeasure, {
                                                        {u"24", 24},
                                                        {u"12pt", 24},
                                                        {u"12", 12},
                                                        {u"10.5pt", 21},
                                                        {u"12x", kFail},
                                                        {u"-12pt", kFail},
                                                    });
    // -0.25pt is half of a half point and goes to 0, not to -1.
    CheckTable<int32_t>(mw::ParseSignedHalfPoints, {
                                                       {u"-24", -24},
                                                       {u"-12pt", -24},
                                                       {u"-0.25pt", 0},
                                                       {u"9999999999", kFail},
                                                   });
}

TEST(MeasureTest, Coordinates) {
    // Bare numbers are EMU. 3000in is 2743200000 EMU and exceeds the signed 32-bit range.
    CheckTable<int32_t>(mw::ParseCoordinate32, {
                                                   {u"914400", 914400},
                                                   {u"1in", 914400},
                                                   {u"-1in", -914400},
                                                   {u"2147483647", INT32_MAX},
                                                   {u"2147483648", kFail},
                                                   {u"3000in", kFail},
                                                   {u"x", kFail},
                                               });
    // Zero is allowed; a minus sign fails for bare numbers and for measures alike.
    CheckTable<int32_t>(mw::ParseNonNegativeCoordinate32, {
                                                              {u"0", 0},
                                                              {u"2pt", 25400},
                                                              {u"-1", kFail},
                                                              {u"-1pt", kFail},
                                                          });
    // The upper limit is inclusive and equals 1584 x 12700, so both spellings of it pass and one
    // EMU more fails.
    CheckTable<int32_t>(mw::ParseLineWidth, {
                                                {u"12700", 12700},
                                                {u"20116800", 20116800},
                                                {u"20116801", kFail},
                                                {u"1584pt", 20116800},
                                                {u"-1", kFail},
                                            });
    // The range is not symmetric: the lower limit lies further from zero than the upper one. The
    // row with 13123359580052in gives about 1.2 x 10^19, which fits an unsigned 64-bit value but
    // would turn negative in a signed one.
    CheckTable<int64_t>(mw::ParseEmuOrMeasure,
                        {
                            {u"27273042316900", 27273042316900},
                            {u"-27273042329600", -27273042329600},
                            {u"27273042316901", kFail},
                            {u"-2in", -1828800},
                            {u"13123359580052in", kFail},  // beyond i64, within u64
                        });
    // Takes plain unsigned numbers only, so a unit is refused even where the length would be in
    // range.
    CheckTable<uint64_t>(mw::ParseEmuValue, {
                                                {u"27273042316900", 27273042316900},
                                                {u"27273042316901", kFail},
                                                {u"-1", kFail},
                                                {u"1in", kFail},
                                            });
    // Angles are in 60000ths of a degree: 360 x 60000 = 21600000, and the full circle itself is
    // still valid.
    CheckTable<int32_t>(mw::ParseAngle, {
                                            {u"21600000", 21600000},
                                            {u"0", 0},
                                            {u"21600001", kFail},
                                            {u"-1", kFail},
                                        });
}

TEST(MeasureTest, Percentages) {
    // Calls the parser with two arguments, so a missing percent sign is accepted.
    auto signedPct = [](const std::u16string& t, int32_t* v) {
        return mw::ParseSignedPercentage(t, v);
    };
    // With a percent sign the value is scaled by 1000 and rounded: 0.0005% is 0.5 and becomes 1.
    // Without it the number is taken as it stands, so 50 stays 50. Surplus decimals do not make
    // the text fail, in contrast to lengths.
    CheckTable<int32_t>(signedPct, {
                                       {u"50%", 50000},
                                       {u"12.5%", 12500},
                                       {u"50", 50},
                                       {u"-33.3333%", -33333},
                                       {u"0.0005%", 1},  // rounded
                                       {u"100%junk", 100000},
                                       {u"12.%", kFail},
                                       {u"%", kFail},
                                       {u"50", 50},
                                       {u"2147483%", 2147483000},
                                       {u"2147484%", kFail},  // x 1000 beyond i32
                                       {u"1.12345678901234567890%", 1123},
                                   });
    int32_t v = 77;
    // In strict mode the same bare 50 fails and leaves the output alone.
    EXPECT_FALSE(mw::ParseSignedPercentage(u"50", &v, true));
    EXPECT_EQ(77, v);
    EXPECT_TRUE(mw::ParseSignedPercentage(u"50%", &v, true));
    EXPECT_EQ(50000, v);

    auto bounded = [](const std::u16string& t, int32_t* out) {
        return mw::ParseBoundedSignedPercentage(t, out);
    };
    // The limits are 100000 on both sides and inclusive, so 100.001%, which is 100001, is just
    // outside.
    CheckTable<int32_t>(bounded, {{u"-100%", -100000}, {u"100.001%", kFail}, {u"-100001", kFail}});
    auto positive = [](const std::u16string& t, int32_t* out) {
        return mw::ParsePositivePercentage(t, out);
    };
    // Zero counts as valid here, and the upper limit is 100%.
    CheckTable<int32_t>(positive, {{u"100%", 100000}, {u"0", 0}, {u"-1", kFail}, {u"101%", kFail}});
    auto nonNegative = [](const std::u16string& t, int32_t* out) {
        return mw::ParseNonNegativePercentage(t, out);
    };
    // Only the lower limit applies, so values above 100% pass.
    CheckTable<int32_t>(nonNegative, {{u"250%", 250000}, {u"-1%", kFail}});
    // Out-of-range numbers are clamped to 100 and 600 and do not fail, but a percent sign is
    // refused.
    CheckTable<int32_t>(mw::ParseBoundedPercent,
                        {{u"0", 100}, {u"700", 600}, {u"150", 150}, {u"-5", 100}, {u"50%", kFail}});
}

TEST(MeasureTest, NumberOrPercentAndWidth) {
    struct Case {
        const char16_t* text;
        bool ok;
        int32_t value;
        // Tells the caller how to read the value, since 1440 could be a plain number as well as
        // twips.
        uint32_t kind;
    } cases[] = {
        {u"5000", true, 5000, mw::kValueNumber},
        {u"50%", true, 50000, mw::kValuePercent},
        {u"1in", true, 1440, mw::kValueTwips},
        {u"-0.5in", true, -720, mw::kValueTwips},
        {u"4294967296", false, 0, 0},  // no low-32-bit wrap
        {u"auto", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 77;
        uint32_t kind = 77;
        EXPECT_EQ(c.ok, mw::ParseWidthValue(c.text, &value, &kind)) << Narrow(c.text);
        EXPECT_EQ(c.ok ? c.value : 77, value) << Narrow(c.text);
        // Both outputs must stay untouched on failure, not just the value.
        EXPECT_EQ(c.ok ? c.kind : 77u, kind) << Narrow(c.text);
    }
    int32_t value = 77;
    uint32_t kind = 77;
    // The narrower parser accepts no unit, although ParseWidthValue accepts the same text.
    EXPECT_FALSE(mw::ParseNumberOrPercent(u"1in", &value, &kind));
    EXPECT_EQ(77, value);
}

// This parser has no failure result: unreadable text, unknown units and overflow all give 0, the
// same as a real 0in. Exponents are understood, so 1e2pt is 100 points or 2000 twips.
TEST(LengthWithUnitTest, Table) {
    struct Case {
        const char16_t* text;
        // The dpi converts pixels: 96px at 96 dpi is one inch, and a dpi of 0 gives 0 without a
        // division. The base is what percentages refer to, so 50% of 200 is 100, and em values use
        // a hundredth of it: 2 x 300 / 100 = 6. The unit applies to numbers without one of their
        // own, except that kVmlPlainNumber ignores any unit in the text.
        uint32_t dpi, base, unit;
        // Rounded to the nearest whole number: 1cm is 566.9 twips and gives 567. The largest point
        // value that fits here is 107374182, as 20 x 107374183 exceeds the signed 32-bit range.
        int32_t twips;
    } cases[] = {
        {u"72pt", 96, 0, mw::kVmlNoUnit, 1440},
        {u"1in", 96, 0, mw::kVmlNoUnit, 1440},
        {u"50%", 96, 200, mw::kVmlNoUnit, 100},
        {u"96px", 96, 0, mw::kVmlNoUnit, 1440},
        {u"96px", 0, 0, mw::kVmlNoUnit, 0},
        {u"1e2pt", 96, 0, mw::kVmlNoUnit, 2000},
        {u"1E+1pt", 96, 0, mw::kVmlNoUnit, 200},
        {u"1000e-1pt", 96, 0, mw::kVmlNoUnit, 2000},
        {u"2em", 96, 300, mw::kVmlNoUnit, 6},
        {u"1ex", 96, 0, mw::kVmlNoUnit, 0},
        {u"2.54cm", 96, 0, mw::kVmlNoUnit, 1440},
        {u"1cm", 96, 0, mw::kVmlNoUnit, 567},
        {u"10mm", 96, 0, mw::kVmlNoUnit, 567},
        {u"1pc", 96, 0, mw::kVmlNoUnit, 240},
        {u"-1in", 96, 0, mw::kVmlNoUnit, -1440},
        {u"+1in", 96, 0, mw::kVmlNoUnit, 1440},
        {u"0.5in", 96, 0, mw::kVmlNoUnit, 720},
        {u"1.5", 96, 0, mw::kVmlPlainNumber, 2},
        {u"7pt", 96, 0, mw::kVmlPlainNumber, 7},  // the unit is ignored
        {u"7furlong", 96, 0, mw::kVmlPlainNumber, 7},
        {u"12", 96, 0, mw::kVmlPt, 240},
        {u"12", 96, 0, mw::kVmlNoUnit, 0},
        {u"12", 96, 50, mw::kVmlPercent, 6},
        {u"914400", 96, 0, mw::kVmlEmu, 1440},
        {u"635.0", 96, 0, mw::kVmlEmu, 1},
        {u"12furlong", 96, 0, mw::kVmlPt, 0},
        {u"12 pt", 96, 0, mw::kVmlNoUnit, 0},
        {u"0in", 96, 0, mw::kVmlNoUnit, 0},
        {u"abc", 96, 0, mw::kVmlPt, 0},
        {u"", 96, 0, mw::kVmlPt, 0},
        {u"12", 96, 0, 9, 0},  // not a unit code
        // Overflow gives 0 instead of a wrapped value.
        {u"107374183pt", 96, 0, mw::kVmlNoUnit, 0},
        {u"107374182pt", 96, 0, mw::kVmlNoUnit, 2147483640},
        {u"99999999999999999999999pt", 96, 0, mw::kVmlNoUnit, 0},
        {u"1e400pt", 96, 0, mw::kVmlNoUnit, 0},
        {u"1e-400pt", 96, 0, mw::kVmlNoUnit, 0},
        {u"1e10pt", 96, 0, mw::kVmlNoUnit, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.twips, mw::ParseLengthWithUnit(c.text, c.dpi, c.base, c.unit))
            << Narrow(c.text) << " unit " << c.unit;
    }
}

TEST(VmlFractionTest, Table) {
    // Results are in 65536ths, so .5 gives 32768. A trailing f marks a number already in that
    // unit. Anything above one whole is clamped to 65536, even when the digits would overflow,
    // while negative numbers are refused. The row of threes gives 21845.3 and ends as 21845.
    CheckTable<uint32_t>(mw::ParseVmlFraction, {
                                                   {u".5", 32768},
                                                   {u"0.5", 32768},
                                                   {u"  .25", 16384},
                                                   {u"45875f", 45875},
                                                   {u"70000f", 65536},
                                                   {u"99999999999999999999f", 65536},
                                                   {u"2", 65536},
                                                   {u"1.5", 65536},
                                                   {u"0", 0},
                                                   {u"0.0", 0},
                                                   {u"0.333333333333333", 21845},
                                                   {u"", kFail},
                                                   {u"  ", kFail},
                                                   {u".", kFail},
                                                   {u"0.", kFail},
                                                   {u"-0.5", kFail},
                                                   {u"x", kFail},
                                               });
}

TEST(ValueConversionTest, StrictNamespaces) {
    std::u16string out = u"unchanged";
    // Besides swapping the leading part, the mapping puts the year between the two last segments.
    EXPECT_TRUE(mw::MapStrictNamespace(u"http://purl.oclc.org/ooxml/wordprocessingml/main", out));
    EXPECT_EQ(u"http://schemas.openxmlformats.org/wordprocessingml/2006/main", out);
    EXPECT_TRUE(
        mw::MapStrictNamespace(u"http://purl.oclc.org/ooxml/officeDocument/customProperties", out));
    EXPECT_EQ(u"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties", out);
    EXPECT_TRUE(mw::MapStrictNamespace(u"http://purl.oclc.org/ooxml/drawingml/chart", out));
    EXPECT_EQ(u"http://schemas.openxmlformats.org/drawingml/2006/chart", out);
    // Reset once, because none of the failing calls below may change it.
    out = u"unchanged";
    // A name that is already in the target form counts as not mapped, so false does not mean that
    // the name is unusable.
    EXPECT_FALSE(mw::MapStrictNamespace(
        u"http://schemas.openxmlformats.org/wordprocessingml/2006/main", out));
    // One missing letter is enough to fail, so names are compared in full.
    EXPECT_FALSE(mw::MapStrictNamespace(u"http://purl.oclc.org/ooxml/wordprocessingml/mai", out));
    EXPECT_FALSE(mw::MapStrictNamespace(u"http://purl.oclc.org/ooxml/", out));
    EXPECT_EQ(u"unchanged", out);
}

TEST(ValueConversionTest, TabLeaders) {
    EXPECT_EQ(mw::kLeaderNone, mw::TabLeaderToXml(0));
    EXPECT_EQ(mw::kLeaderDot, mw::TabLeaderToXml(1));
    EXPECT_EQ(mw::kLeaderMiddleDot, mw::TabLeaderToXml(2));
    EXPECT_EQ(mw::kLeaderHyphen, mw::TabLeaderToXml(3));
    EXPECT_EQ(mw::kLeaderUnderscore, mw::TabLeaderToXml(4));
    // Codes above 4 fall back to no leader.
    EXPECT_EQ(mw::kLeaderNone, mw::TabLeaderToXml(5));
    // The five host codes survive the trip to XML and back.
    for (uint8_t host = 0; host <= 4; ++host)
        EXPECT_EQ(host, mw::TabLeaderFromXml(mw::TabLeaderToXml(host)));
    // The heavy leader has no host code of its own and shares 4 with the underscore, so it would
    // return as an underscore.
    EXPECT_EQ(4, mw::TabLeaderFromXml(mw::kLeaderHeavy));
    EXPECT_EQ(0, mw::TabLeaderFromXml(6));
}

TEST(ValueConversionTest, LineBorderStyles) {
    // These names describe borders drawn as lines, including compound and wavy ones.
    for (const char16_t* name : {u"single", u"double", u"dashed", u"thinThickThinSmallGap",
                                 u"threeDEngrave", u"wave", u"dashDotStroked"})
        EXPECT_TRUE(mw::IsLineBorderStyleName(name)) << Narrow(name);
    // none and nil mean that there is no line, while apples and zigZagStitch are art borders.
    // Single fails because names are case-sensitive.
    for (const char16_t* name :
         {u"none", u"nil", u"custom", u"apples", u"zigZagStitch", u"Single", u""})
        EXPECT_FALSE(mw::IsLineBorderStyleName(name)) << Narrow(name);
}

}  // namespace
