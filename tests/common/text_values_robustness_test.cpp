// Random and hostile texts through the parsers of dates, URIs, measures and
// colours: every call must return without reading out of bounds (the
// sanitizer build checks this) and keep its documented invariants.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/colour.h"
#include "common/date_time.h"
#include "common/measure.h"
#include "common/uri.h"

namespace {

// Lengths run from 0 to 24, so empty text is tried too. The alphabet favours digits, separators
// and escape marks, which reach the parsers' special cases.
std::u16string RandomText(std::mt19937& rng) {
    static const char16_t kAlphabet[] = u"0123456789-+.:/\\?#%@|[]eEfTZ ptinxmc%AaFf\u00e9\u20ac";
    std::uniform_int_distribution<int> length(0, 24);
    // std::size counts the terminator, so the last real character sits at size minus 2; the bounds
    // of the distribution are inclusive.
    std::uniform_int_distribution<size_t> pick(0, std::size(kAlphabet) - 2);
    std::u16string s;
    for (int n = length(rng); n > 0; --n) s.push_back(kAlphabet[pick(rng)]);
    return s;
}

TEST(TextValuesRobustnessTest, RandomTexts) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = RandomText(rng);

        mw::DateTime d;
        // Modes 0 to 3 take turns. Whatever mode accepted the text, the formatted date must parse
        // back to the same fileTime.
        if (d.Parse(text, i & 3)) {
            std::u16string out;
            EXPECT_TRUE(d.Format(out, 0));
            mw::DateTime again;
            EXPECT_TRUE(again.Parse(out, 0));
            EXPECT_EQ(d.fileTime, again.fileTime);
        }

        for (uint32_t options : {0u, 1u, 3u, 0x10u}) {
            // ParseUri rewrites its argument, so each option set starts from a fresh copy and the
            // offsets are checked against the rewritten text.
            std::u16string uri = text;
            mw::UriParts parts;
            mw::ParseUri(uri, &parts, &options);
            EXPECT_EQ(uri.size(), parts.length);
            EXPECT_LE(parts.mainEnd, parts.length);
            // The sum is widened to 64 bits so that a huge start and length cannot wrap round and
            // pass.
            EXPECT_LE(uint64_t{parts.pathStart} + parts.pathLength, parts.mainEnd);
            if (parts.queryStart != 0) {
                EXPECT_LE(uint64_t{parts.queryStart} + parts.queryLength, parts.length);
            }
            if (parts.fragmentStart != 0) {
                EXPECT_EQ(uint64_t{parts.fragmentStart} + parts.fragmentLength, parts.length);
            }
        }
        std::u16string base = u"http://h/a/b/";
        mw::UriParts baseParts;
        const uint32_t baseMode = 1;
        mw::ParseUri(base, &baseParts, &baseMode);
        std::u16string reference = text;
        const uint32_t decode = 0x40;
        const uint32_t n = mw::ResolveUri(reference, base, baseParts, base, baseParts, &decode);
        EXPECT_EQ(n, reference.size());
        std::u16string decoded = text;
        mw::PercentDecode(decoded);
        // An escape takes three units and yields at most one, so decoding can never lengthen the
        // text.
        EXPECT_LE(decoded.size(), text.size());

        uint32_t u = 0;
        int32_t s = 0;
        int64_t e = 0;
        // Random text has no expected value here, so the results are ignored and only a clean
        // return counts.
        mw::ParseTwipsMeasure(text, &u);
        mw::ParseSignedTwipsMeasure(text, &s);
        mw::ParseEmuOrMeasure(text, &e);
        mw::ParseVmlFraction(text, &u);
        mw::ParseSignedPercentage(text, &s);
        uint32_t kind = 0;
        mw::ParseWidthValue(text, &s, &kind);
        mw::ParseLengthWithUnit(text, 96, 1000, i % 12);
        COLORREF c = 0;
        mw::ParseLegacyColour(text, &c);
        mw::ParseColourOrAuto(text, &c);
    }
}

}  // namespace
