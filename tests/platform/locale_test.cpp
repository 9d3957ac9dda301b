/*
 * Checks the locale calls: names to identifiers and back, locale facts such as separators, and
 * date formatting. The helpers Info, Name and Date give each call a large enough buffer and turn a
 * result of 0 into "<fail>", so that a table of expectations can cover failures as well. The
 * user's locale and the format overrides are state shared by the whole process, which the fixture
 * resets after each test. Direct calls are used where the returned length or the last error
 * matters.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"
#include "platform/last_error.h"
#include "platform/system_values.h"

namespace mw::platform {
namespace {

std::u16string Info(LCID lcid, LCTYPE type) {
    char16_t buffer[128] = {};
    return GetLocaleInfoW(lcid, type, buffer, 128) > 0 ? std::u16string(buffer) : u"<fail>";
}

std::u16string Name(LCID lcid) {
    char16_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    return LCIDToLocaleName(lcid, buffer, LOCALE_NAME_MAX_LENGTH, 0) > 0 ? std::u16string(buffer)
                                                                         : u"<fail>";
}

// A null picture asks for the locale's short date. The weekday field stays 0, yet the tests expect
// the right weekday name, so it has to be worked out from the date.
std::u16string Date(LCID lcid, uint16_t year, uint16_t month, uint16_t day,
                    const char16_t* picture) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = 99;  // the time is not looked at
    char16_t buffer[256] = {};
    return GetDateFormatW(lcid, 0, &st, picture, buffer, 256) > 0 ? std::u16string(buffer)
                                                                  : u"<fail>";
}

// Undoes overrides and changed system values after each test, even a failed one, since they would
// otherwise alter the results of later tests.
class LocaleTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ClearLocaleFormatOverrides();
        ResetSystemValues();
    }
};

// Names match without regard to case, and a language alone is enough, as "en" shows. Unknown
// regions, underscores and malformed tags give 0, while a variant or private part after a known
// locale is dropped, so "en-US-x-private" still gives 0x0409.
TEST_F(LocaleTest, NamesToIdentifiers) {
    struct Case {
        const char16_t* name;
        LCID lcid;
    };
    const Case cases[] = {
        {u"en-US", 0x0409},
        {u"EN-us", 0x0409},
        {u"de-DE", 0x0407},
        {u"en-GB", 0x0809},
        {u"zh-CN", 0x0804},
        {u"zh-TW", 0x0404},
        {u"sr-Latn-RS", 0x241A},
        {u"uz-Cyrl-UZ", 0x0843},
        {u"ar-SA", 0x0401},
        {u"en", 0x0009},
        {u"es-ES_tradnl", 0x040A},
        {u"ES-es_TRADNL", 0x040A},
        {u"en-XX", 0},
        {u"xx-YY", 0},
        {u"", 0},
        {u"en_US", 0},
        {u"x-none", 0},
        {u"En-tte", 0},
        {u"de-\u00C4", 0},
        {u"und", 0},
        {u"ca-ES-valencia", 0x0803},
        {u"En-tteCar", 0},
        {u"en-US-x-private", 0x0409},
    };
    for (const Case& c : cases) {
        // The message gives the length of the name, which helps to find the row.
        EXPECT_EQ(LocaleNameToLCID(c.name, 0), c.lcid) << std::u16string_view(c.name).size();
    }
    EXPECT_EQ(LocaleNameToLCID(nullptr, 0), 0u);
    const std::u16string longName(200, u'a');
    EXPECT_EQ(LocaleNameToLCID(longName.c_str(), 0), 0u);
}

TEST_F(LocaleTest, IdentifiersToNames) {
    EXPECT_EQ(Name(0x0409), u"en-US");
    EXPECT_EQ(Name(0x0407), u"de-DE");
    EXPECT_EQ(Name(0x0404), u"zh-TW");
    EXPECT_EQ(Name(0x0804), u"zh-CN");
    EXPECT_EQ(Name(0x241A), u"sr-Latn-RS");
    EXPECT_EQ(Name(0x040A), u"es-ES_tradnl");
    EXPECT_EQ(Name(0x0C0A), u"es-ES");
    EXPECT_EQ(Name(0x0009), u"en");
    // The default identifier is resolved first, so the name is that of the user's locale, not of
    // the constant.
    EXPECT_EQ(Name(LOCALE_USER_DEFAULT), u"en-US");
    EXPECT_EQ(Name(0x1000), u"<fail>");
    EXPECT_EQ(Name(0x0000), u"<fail>");
    EXPECT_EQ(Name(0xFFFF), u"<fail>");

    char16_t small[3];
    EXPECT_EQ(LCIDToLocaleName(0x0409, small, 3, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // With no buffer the call returns the room needed: five characters of "en-US" and the
    // terminator make 6, so the 3 above were too few.
    EXPECT_EQ(LCIDToLocaleName(0x0409, nullptr, 0, 0), 6);
}

TEST_F(LocaleTest, LocaleInformation) {
    EXPECT_EQ(Info(0x0407, LOCALE_SISO639LANGNAME), u"de");
    EXPECT_EQ(Info(0x0407, LOCALE_SISO3166CTRYNAME), u"DE");
    // A language without a region has no country to report.
    EXPECT_EQ(Info(0x0009, LOCALE_SISO3166CTRYNAME), u"<fail>");
    EXPECT_EQ(Info(0x0411, LOCALE_SNAME), u"ja-JP");
    EXPECT_EQ(Info(0x0409, LOCALE_SDECIMAL), u".");
    EXPECT_EQ(Info(0x0409, LOCALE_STHOUSAND), u",");
    EXPECT_EQ(Info(0x0409, LOCALE_SLIST), u",");
    EXPECT_EQ(Info(0x0409, LOCALE_SSHORTDATE), u"M/d/yyyy");
    EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL), u",");
    EXPECT_EQ(Info(0x0407, LOCALE_STHOUSAND), u".");
    EXPECT_EQ(Info(0x0407, LOCALE_SLIST), u";");
    EXPECT_EQ(Info(0x0407, LOCALE_SSHORTDATE), u"dd.MM.yyyy");
    EXPECT_EQ(Info(0x0411, LOCALE_SSHORTDATE), u"yyyy/MM/dd");
    // The flag is combined with the information type and must be stripped before the type is
    // looked up.
    EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), u",");
    EXPECT_EQ(Info(0x1000, LOCALE_SDECIMAL), u"<fail>");
    EXPECT_EQ(Info(0x0409, 0x12345), u"<fail>");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST_F(LocaleTest, DefaultLocaleFollowsTheUserLcidAndOverridesHold) {
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u".");
    // Takes effect at once for the user default, the system default and identifier 0 alike.
    SystemValues().userLcid = 0x0407;
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u",");
    EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME), u"de");
    EXPECT_EQ(Info(0, LOCALE_SLIST), u";");

    // The values are, in order, the decimal sign, the thousands separator, the list separator and
    // the short date picture. They hold for 0x0407 alone; 0x0409 keeps its own.
    OverrideLocaleFormats(0x0407, {u"#", u"_", u"|", u"yyyy-MM-dd"});
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u"#");
    EXPECT_EQ(Info(0x0407, LOCALE_STHOUSAND), u"_");
    EXPECT_EQ(Info(0x0407, LOCALE_SLIST), u"|");
    EXPECT_EQ(Date(0x0407, 2024, 3, 5, nullptr), u"2024-03-05");
    EXPECT_EQ(Info(0x0409, LOCALE_SDECIMAL), u".");
    ClearLocaleFormatOverrides();
    EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL), u",");
}

TEST_F(LocaleTest, DateFormatting) {
    EXPECT_EQ(Date(0x0409, 2024, 3, 5, nullptr), u"3/5/2024");
    EXPECT_EQ(Date(0x0407, 2024, 3, 5, nullptr), u"05.03.2024");
    EXPECT_EQ(Date(0x0409, 2024, 3, 5, u"dddd, MMMM d, yyyy"), u"Tuesday, March 5, 2024");
    EXPECT_EQ(Date(0x0409, 2024, 3, 5, u"ddd dd MMM yy y"), u"Tue 05 Mar 24 24");
    // One y drops the leading zero of the two-digit year, so 2009 gives 9 and then 09.
    EXPECT_EQ(Date(0x0409, 2009, 12, 31, u"y/yy"), u"9/09");
    // Quoted text is copied as it stands, and a doubled quote gives one quote, both inside quoted
    // text and on its own.
    EXPECT_EQ(Date(0x0409, 2024, 3, 5, u"'day' d 'o''clock' ''"), u"day 5 o'clock '");
    EXPECT_EQ(Date(0x0407, 2024, 3, 5, u"dddd, d. MMMM yyyy"), u"Dienstag, 5. M\u00E4rz 2024");
    // The month name takes its formatting form beside a day number.
    EXPECT_EQ(Date(0x0419, 2024, 1, 5, u"d MMMM"), u"5 \u044F\u043D\u0432\u0430\u0440\u044F");
    EXPECT_EQ(Date(0x0419, 2024, 1, 5, u"MMMM"), u"\u044F\u043D\u0432\u0430\u0440\u044C");

    // 2023 is no leap year, there is no month 13, and years before 1601 are out of range:
    // impossible dates fail and are not adjusted.
    EXPECT_EQ(Date(0x0409, 2023, 2, 29, nullptr), u"<fail>");
    EXPECT_EQ(Date(0x0409, 2024, 13, 1, nullptr), u"<fail>");
    EXPECT_EQ(Date(0x0409, 1600, 1, 1, nullptr), u"<fail>");

    // The third field is the weekday and the fourth the day, so this is 5 March 2024.
    SYSTEMTIME st{2024, 3, 0, 5, 0, 0, 0, 0};
    char16_t buffer[32];
    // "3/5/2024" has 8 characters, and the terminator makes 9.
    EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &st, nullptr, buffer, 32), 9);
    // A flag that chooses a format and a picture of one's own exclude each other.
    EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &st, u"d", buffer, 32), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &st, nullptr, buffer, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &st, nullptr, nullptr, 0), 9);
    // Today, in local time.
    EXPECT_GT(GetDateFormatW(0x0409, 0, nullptr, u"yyyy", buffer, 32), 4);
}

}  // namespace
}  // namespace mw::platform
