/*
 * Checks which characters XML text may hold, the _xHHHH_ escapes that carry the others, and the
 * decoding of entities. The escaping functions rewrite a string in place, while the entity decoder
 * appends to its output and returns how many units it used. Encoder and decoder are tested apart
 * and then as a pair, because the encoder must also protect text that already looks like an
 * escape.
 */
#include "common/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlTextTest, ValidXmlCharacters) {
    // The rows sit on both sides of each border: the surrogates 0xD800 to 0xDFFF, the pair 0xFFFE
    // and 0xFFFF, and everything above 0x10FFFF are refused.
    const struct {
        uint32_t c;
        bool valid;
    } cases[] = {
        {0x0, false},    {0x8, false},     {0x9, true},       {0xA, true},         {0xB, false},
        {0xD, true},     {0x1F, false},    {0x20, true},      {0xD7FF, true},      {0xD800, false},
        {0xDFFF, false}, {0xE000, true},   {0xFFFD, true},    {0xFFFE, false},     {0xFFFF, false},
        {0x10000, true}, {0x10FFFF, true}, {0x110000, false}, {0xFFFFFFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.valid, mw::IsValidXmlChar(c.c)) << std::hex << c.c;
}

TEST(XmlTextTest, ControlCharacters) {
    EXPECT_TRUE(mw::IsControlCharacter(0));
    EXPECT_TRUE(mw::IsControlCharacter(0x1F));
    EXPECT_FALSE(mw::IsControlCharacter(0x20));
    EXPECT_FALSE(mw::IsControlCharacter(0x7E));
    EXPECT_TRUE(mw::IsControlCharacter(0x7F));
    EXPECT_TRUE(mw::IsControlCharacter(0x9F));
    EXPECT_FALSE(mw::IsControlCharacter(0xA0));
}

TEST(XmlTextTest, EscapeXmlTextReplacesTheFiveCharacters) {
    // The ampersands that the replacements bring in must not be escaped again, or "<" would end up
    // as "&amp;lt;".
    std::u16string s = u"a<b&\"c\"";
    mw::EscapeXmlText(s);
    EXPECT_EQ(u"a&lt;b&amp;&quot;c&quot;", s);
    s = u"'>x";
    mw::EscapeXmlText(s);
    EXPECT_EQ(u"&apos;&gt;x", s);
    // A zero unit ends the text: the "<b" behind it is dropped, not escaped.
    s = std::u16string(u"a&\0<b", 5);
    mw::EscapeXmlText(s);
    EXPECT_EQ(u"a&amp;", s);
}

TEST(XmlTextTest, DecodeXmlEscapes) {
    // Decoding is a single pass. In "_x005F_x0041_" the first escape yields an underscore, which
    // is not joined with the following "x0041_" to form a second escape. An escape needs a
    // lower-case x, exactly four hex digits and the closing underscore.
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"_x0041_", u"A"},
        {u"_x004_", u"_x004_"},
        {u"_x005F_x0041_", u"_x0041_"},
        {u"a_x0009_b_xd83d__xde00_", u"a\tb\U0001F600"},
        {u"_X0041_", u"_X0041_"},
        {u"_x00g1_", u"_x00g1_"},
        {u"__x0041_", u"_A"},
        {u"_x0041", u"_x0041"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string s = c.in;
        mw::DecodeXmlEscapes(s);
        EXPECT_EQ(c.out, s);
    }
}

TEST(XmlTextTest, EncodeXmlEscapes) {
    // A literal "_x0041_" has its first underscore encoded so that decoding restores it, while
    // "_x004_" is no escape and needs no protection. Unpaired surrogates are dropped, and a
    // noncharacter above 0xFFFF becomes two escapes, one per surrogate.
    const struct {
        std::u16string in;
        bool tabs;
        std::u16string out;
    } cases[] = {
        {u"a\u0001b", false, u"a_x0001_b"},
        {u"_x0041_", false, u"_x005f_x0041_"},
        {u"a\tb\nc", false, u"a\tb\nc"},
        {u"a\tb\nc", true, u"a_x0009_b_x000a_c"},
        {u"\u007f\u009f\u00a0", false, u"_x007f__x009f_\u00a0"},
        {u"\ufdd0\ufdef\ufdf0\ufffe\uffff", false, u"_xfdd0__xfdef_\ufdf0_xfffe__xffff_"},
        {u"\U0001F600", false, u"\U0001F600"},
        {u"\U0001FFFE", false, u"_xd83f__xdffe_"},
        {u"\U0010FFFF", false, u"_xdbff__xdfff_"},
        {u"a\xd800"
         u"b\xdc00",
         false, u"ab"},
        {std::u16string(u"ab\0\u0001", 4), false, u"ab"},
        {u"_x004_", false, u"_x004_"},
    };
    for (const auto& c : cases) {
        std::u16string s = c.in;
        mw::EncodeXmlEscapes(s, c.tabs);
        EXPECT_EQ(c.out, s);
    }
}

TEST(XmlTextTest, EscapesRoundTrip) {
    // None of these texts holds a zero or an unpaired surrogate, because encoding drops those and
    // they could not come back.
    const std::u16string texts[] = {u"plain", u"_x0041_ and _x005f_", u"a\u0001\u001f\ufffe z",
                                    u"\t\n_x0009_"};
    for (const auto& t : texts) {
        std::u16string s = t;
        mw::EncodeXmlEscapes(s, true);
        mw::DecodeXmlEscapes(s);
        EXPECT_EQ(t, s);
    }
}

}  // namespace

namespace {

TEST(XmlTextTest, DecodeXmlEntity) {
    // The text starts behind the ampersand, and consumed includes the semicolon if there is one.
    // An unknown name consumes nothing and yields "&", so the name stays as ordinary text. A bad
    // numeric reference is swallowed as far as it was read and yields nothing: "#1114112" is
    // 0x110000, just past the last code point.
    const struct {
        std::u16string text;
        uint64_t consumed;
        std::u16string appended;
    } cases[] = {
        {u"amp;x", 4, u"&"},
        {u"ampx", 3, u"&"},
        {u"apos;", 5, u"'"},
        {u"quot", 4, u"\""},
        {u"lt;gt;", 3, u"<"},
        {u"gt", 2, u">"},
        {u"am", 0, u"&"},
        {u"nbsp;", 0, u"&"},
        {u"#65;", 4, u"A"},
        {u"#x41", 4, u"A"},
        {u"#x41;rest", 5, u"A"},
        {u"#X41;", 1, u""},
        {u"#1;", 3, u""},
        {u"#1114112", 8, u""},
        {u"#x110000;", 9, u""},
        {u"#x10FFFF;", 9, u"\U0010FFFF"},
        {u"#x1F600;", 8, u"\U0001F600"},
        {u"#xFFFE;", 7, u""},
        {u"#99999999999999999999;", 22, u""},
        {u"#", 1, u""},
        {u"#x", 2, u""},
        {u"#x;", 3, u""},
        {u"#a", 1, u""},
        {u"#;", 2, u""},
        {u"#9", 2, u"\t"},
    };
    for (const auto& c : cases) {
        // The initial "<" shows that the decoder appends and keeps what the output already held.
        std::u16string out = u"<";
        EXPECT_EQ(c.consumed, mw::DecodeXmlEntity(c.text.data(), c.text.size(), out))
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(u"<" + c.appended, out) << std::string(c.text.begin(), c.text.end());
    }
    std::u16string out;
    EXPECT_EQ(0u, mw::DecodeXmlEntity(nullptr, 0, out));
    EXPECT_EQ(u"&", out);
    // Only n units are read.
    out.clear();
    // The semicolon lies beyond the two units allowed, so 2 and not 3 are consumed. Character 6 is
    // not valid in XML, hence the empty output.
    EXPECT_EQ(2u, mw::DecodeXmlEntity(u"#6;", 2, out));
    EXPECT_EQ(u"", out);
}

}  // namespace
