/*
 * Checks how a signature line is assembled from attributes that come in a lower-case and a
 * mixed-case spelling. Each case feeds a fresh mw::SignatureLine through TakeAttribute, because
 * values accumulate in the object, and then reads back its flag and its tab-separated text. The
 * last checks call the boolean parser directly, with a fallback value.
 */
#include "import/drawing/signature_line.h"

#include <gtest/gtest.h>

namespace {

using mw::AttributeCode;

TEST(SignatureLineTest, BothSpellingsFillOneTextOfFiveTabs) {
    mw::SignatureLine vml;
    EXPECT_TRUE(vml.TakeAttribute(AttributeCode::issignatureline, u"t"));
    EXPECT_TRUE(vml.TakeAttribute(AttributeCode::suggestedsigner, u"A"));
    EXPECT_TRUE(vml.TakeAttribute(AttributeCode::suggestedsigner2, u"B"));
    // A foreign attribute is refused, so the return value tells a caller whether the attribute was
    // consumed.
    EXPECT_FALSE(vml.TakeAttribute(AttributeCode::id, u"x"));
    EXPECT_TRUE(vml.isSignatureLine);
    // Six fields give five tabs; the four fields not given stay empty but keep their separators.
    EXPECT_EQ(vml.Text(), u"A\tB\t\t\t\t");

    mw::SignatureLine dml;
    dml.TakeAttribute(AttributeCode::suggestedSigner, u"signer");
    dml.TakeAttribute(AttributeCode::suggestedSigner2, u"signer2");
    dml.TakeAttribute(AttributeCode::addlxml, u"addlXml");  // the other spelling
    dml.TakeAttribute(AttributeCode::suggestedSignerEmail, u"email");
    EXPECT_EQ(dml.Text(), u"signer\tsigner2\taddlXml\temail\t\t");
}

TEST(SignatureLineTest, TheFlagOfEachSpelling) {
    struct Case {
        AttributeCode code;
        const char16_t* value;
        bool expected;
    } cases[] = {
        {AttributeCode::issignatureline, u"x", true},
        {AttributeCode::issignatureline, u"false", false},
        {AttributeCode::issignatureline, u"f", false},
        {AttributeCode::isSignatureLine, u"0", false},
        {AttributeCode::isSignatureLine, u"1", true},
        {AttributeCode::isSignatureLine, u"junk", true},
    };
    for (const Case& c : cases) {
        mw::SignatureLine s;
        s.TakeAttribute(c.code, c.value);
        // Text that is no known false word leaves the flag set, as "x" and "junk" show.
        EXPECT_EQ(s.isSignatureLine, c.expected);
    }
    // The flag is already true before any attribute is taken.
    EXPECT_TRUE(mw::SignatureLine{}.isSignatureLine);
    // A recognised word beats the second argument: "f" gives false despite true, and "true" gives
    // true despite false.
    EXPECT_FALSE(mw::ParseVmlBoolean(u"f", true));
    EXPECT_TRUE(mw::ParseVmlBoolean(u"true", false));
    EXPECT_TRUE(mw::ParseVmlBoolean(u"yes", true));
    EXPECT_FALSE(mw::ParseVmlBoolean(u"", false));
}

}  // namespace
