/*
 * Checks the conversion between language tags and numeric locale identifiers in both directions.
 * Values may be written as a number or as a tag, and the tables pin down which reading wins.
 * Failed parses must leave the number alone, while a failed lookup of a tag clears the string.
 */
#include "common/language_tag.h"

#include <gtest/gtest.h>

namespace mw {
namespace {

TEST(LanguageTag, ParseLanguageValue) {
    struct Case {
        const char16_t* text;
        bool ok;
        uint32_t lcid;
    };
    const Case cases[] = {
        {u"0409", true, 0x0409},  {u"1033", true, 0x1033},  // four digits are always hexadecimal
        {u"040c", true, 0x040C},  {u"9", true, 9},          // decimal
        {u"de-DE", true, 0x0407}, {u"en-US", true, 0x0409}, {u"es-ES_tradnl", true, 0x040A},
        {u"zh-TW", true, 0x0404}, {u"xx-YY", false, 0},     {u"En-tteCar", false, 0},
        {u"", false, 0},          {u"-1", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t lcid = 0xDEAD;
        EXPECT_EQ(ParseLanguageValue(c.text, &lcid), c.ok) << std::u16string_view(c.text).size();
        EXPECT_EQ(lcid, c.ok ? c.lcid : 0xDEADu);
    }
    uint32_t lcid = 5;
    // The numeric parser alone accepts no tags, and it refuses zero as well.
    EXPECT_FALSE(ParseLcidNumber(u"de-DE", &lcid));
    EXPECT_FALSE(ParseLcidNumber(u"00", &lcid));
    EXPECT_EQ(lcid, 5u);
}

TEST(LanguageTag, TagsAndIdentifiers) {
    EXPECT_EQ(LanguageTagToLcid(u"de-DE"), 0x0407u);
    EXPECT_EQ(LanguageTagToLcid(u"nonsense-tag-!"), 0u);
    // Old content shows that success replaces the string; the failing call further down must empty
    // it.
    std::u16string tag = u"stale";
    EXPECT_TRUE(LcidToLanguageTag(0x0409, tag));
    EXPECT_EQ(tag, u"en-US");
    EXPECT_TRUE(LcidToLanguageTag(0x0419, tag));
    EXPECT_EQ(tag, u"ru-RU");
    EXPECT_FALSE(LcidToLanguageTag(0x1000, tag));
    EXPECT_TRUE(tag.empty());
    // Every identifier that gives a tag comes back from it.
    for (uint16_t lcid :
         {0x0401, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C,
          0x040D, 0x0410, 0x0411, 0x0412, 0x0413, 0x0415, 0x0416, 0x0419, 0x041D, 0x041E,
          0x041F, 0x0804, 0x0809, 0x080A, 0x0816, 0x0C0A, 0x0C04, 0x241A, 0x0843}) {
        ASSERT_TRUE(LcidToLanguageTag(lcid, tag)) << lcid;
        EXPECT_EQ(LanguageTagToLcid(tag), lcid) << lcid;
    }
    EXPECT_TRUE(ResolveLocaleFunctions().localeNameToLcid != nullptr);
}

}  // namespace
}  // namespace mw
