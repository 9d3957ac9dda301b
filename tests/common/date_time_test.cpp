/*
 * Checks that date texts and FILETIME values turn into a DateTime and back with the right
 * precision, time zone and range. Parsing applies the zone offset at once, so the stored value is
 * in UTC and formatting shifts it only when local time is asked for. A failed parse has to return
 * the object to its unset state, in which both formatting and conversion to a FILETIME fail. Tests
 * that depend on local time fix the TZ variable for their own duration.
 */
#include "common/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using mw::DateTime;

std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Starts from junk text so that a failing Format has to clear its output: the expected result is
// then "<fail:>" with nothing inside.
std::string Formatted(const DateTime& d, uint32_t flags = 0) {
    std::u16string out = u"junk";
    if (!d.Format(out, flags)) return "<fail:" + Narrow(out) + ">";
    return Narrow(out);
}

// Sets the process-wide TZ variable for the lifetime of the object and then restores the old
// value, or removes the variable if there was none. Tests that use it must not run in parallel
// threads with other time zone code.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        // Copied because the pointer from getenv may become invalid once setenv changes the
        // variable.
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        // The C library picks up the new TZ value here, so the call is repeated after the
        // destructor restores it.
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(DateTimeTest, ValidTextsParseWithTheirPrecisionAndFormatBack) {
    struct Case {
        const char16_t* text;
        // The value 2 admits a time without a zone and reads it as UTC.
        uint32_t flags;
        // Counts the parts present: 1 year, 2 month, 3 day, 4 minutes, 5 seconds, 6 fraction.
        // Fraction digits beyond milliseconds are dropped, so .1234567 formats as .123.
        uint32_t precision;
        // Null marks a text that must be refused.
        const char* formatted;
    } cases[] = {
        {u"2024", 0, 1, "2024"},
        {u"2024-05", 0, 2, "2024-05"},
        {u"2024-02-29", 0, 3, "2024-02-29"},
        {u"2000-02-29", 0, 3, "2000-02-29"},
        {u"  2024-05-01  ", 0, 3, "2024-05-01"},
        {u"2024-05-01T10:20Z", 0, 4, "2024-05-01T10:20Z"},
        {u"2024-05-01T10:20:30Z", 0, 5, "2024-05-01T10:20:30Z"},
        {u"2024-05-01T10:20:30.1234567Z", 0, 6, "2024-05-01T10:20:30.123Z"},
        {u"2024-05-01T10:20:30.5Z", 0, 6, "2024-05-01T10:20:30.500Z"},
        {u"2024-05-01T12:00:00+02:00", 0, 5, "2024-05-01T10:00:00Z"},
        {u"2024-05-01T12:00:00-02:00", 0, 5, "2024-05-01T14:00:00Z"},
        {u"2024-05-01T23:30:00-01:00", 0, 5, "2024-05-02T00:30:00Z"},
        {u"2024-05-01T10:20:30", 2, 5, "2024-05-01T10:20:30Z"},
        {u"1601-01-01T00:00:00Z", 0, 5, "1601-01-01T00:00:00Z"},
        {u"30827-12-31", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::string name = Narrow(c.text);
        DateTime d;
        const bool ok = d.Parse(c.text, c.flags);
        if (c.formatted == nullptr) {
            EXPECT_FALSE(ok) << name;
            continue;
        }
        ASSERT_TRUE(ok) << name;
        EXPECT_EQ(c.precision, d.precision) << name;
        EXPECT_EQ(c.formatted, Formatted(d)) << name;
        // A zone exists only once there is a time of day. Offsets are already applied by then:
        // 23:30 at -01:00 becomes 00:30Z on the next day.
        EXPECT_EQ(c.precision >= 4 ? u'Z' : 0, d.zone) << name;
    }
}

TEST(DateTimeTest, InvalidTextsFailAndLeaveTheUnsetState) {
    const char16_t* bad[] = {
        u"",
        u"   ",
        u"2023-02-29",
        u"1600-01-01",
        u"1601-01-01T00:00:00+01:00",  // before the first representable instant
        u"2024-5-1",
        u"2024-05-1",
        u"20245",
        u"24-05-01",
        u"2024-13",
        u"2024-00",
        u"2024-04-31",
        u"2024-05-01T10:20:30",  // no zone without the flag
        u"2024-05-01T24:00Z",
        u"2024-05-01T10:60Z",
        u"2024-05-01T10:20:60Z",
        u"2024-05-01T10:20:30.Z",
        u"2024-05-01T10Z",
        u"2024-05-01T10:20:30+2:00",
        u"2024-05-01T10:20:30+24:00",
        u"2024-05-01T10:20:30+02:60",
        u"2024-05-01T10:20:30+0200",
        u"2024-05-01T10:20:30Zx",
        u"2024-05-01Z",
        u"2024-05-01 10:20Z",
        u"\t2024",  // only blanks are trimmed
    };
    for (const char16_t* text : bad) {
        DateTime d;
        // Parses a good value first, so the checks below prove that the failing call reset the
        // fields and did not merely leave a fresh object alone.
        ASSERT_TRUE(d.Parse(u"2020-01-01T01:02:03Z", 0));
        EXPECT_FALSE(d.Parse(text, 0)) << Narrow(text);
        EXPECT_FALSE(d.IsSet());
        EXPECT_EQ(0, d.time.wYear);
        EXPECT_EQ(1, d.time.wMonth);
        EXPECT_EQ(1, d.time.wDay);
        EXPECT_EQ(0u, d.fileTime);
        EXPECT_EQ("<fail:>", Formatted(d));
    }
}

TEST(DateTimeTest, FileTimeOfParsedValue) {
    DateTime d = DateTime::FromString(u"1970-01-01T00:00:00.001Z", 0);
    uint64_t ft = 0;
    ASSERT_TRUE(d.ToFileTime(&ft, 0));
    // FILETIME counts units of 100 ns, so one millisecond adds 10000.
    EXPECT_EQ(mw::platform::kUnixEpochFileTime + 10000, ft);
    // Days count from Sunday as 0, and 1 January 1970 was a Thursday.
    EXPECT_EQ(4, d.time.wDayOfWeek);
    DateTime unset;
    ft = 7;
    EXPECT_FALSE(unset.ToFileTime(&ft, 0));
    EXPECT_EQ(7u, ft);
}

TEST(DateTimeTest, FromFileTimePrecision) {
    mw::platform::FILETIME ft = mw::platform::U64ToFileTime(mw::platform::kUnixEpochFileTime);
    DateTime d = DateTime::FromFileTime(&ft, 0, 6);
    EXPECT_EQ(5u, d.precision);  // zero milliseconds
    EXPECT_EQ("1970-01-01T00:00:00Z", Formatted(d));
    // 1230000 units are 123 ms, so the requested precision of 6 is kept this time.
    ft = mw::platform::U64ToFileTime(mw::platform::kUnixEpochFileTime + 1230000);
    EXPECT_EQ(6u, DateTime::FromFileTime(&ft, 0, 6).precision);
    EXPECT_EQ(6u, DateTime::FromFileTime(&ft, 0, 0).precision);  // out of 1..6: 6
    EXPECT_EQ(6u, DateTime::FromFileTime(&ft, 0, 9).precision);
    EXPECT_EQ(3u, DateTime::FromFileTime(&ft, 0, 3).precision);
    EXPECT_EQ("1970-01-01", Formatted(DateTime::FromFileTime(&ft, 0, 3)));
    // A FILETIME with the top bit set is out of range and must give an unset value.
    ft = mw::platform::U64ToFileTime(0x8000000000000000ull);
    d = DateTime::FromFileTime(&ft, 0, 6);
    EXPECT_FALSE(d.IsSet());
}

TEST(DateTimeTest, LocalTimeConversions) {
    // POSIX rule: one hour ahead of UTC in winter and two in summer, from the last Sunday in March
    // to the last Sunday in October. The minus sign means east of Greenwich.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Local input: the text is read as local time.
    DateTime d;
    // The flag overrides the Z in the text: 12:00 in July is summer time, hence 10:00 UTC.
    ASSERT_TRUE(d.Parse(u"2024-07-01T12:00:00Z", mw::kDateLocalInput));
    EXPECT_EQ("2024-07-01T10:00:00Z", Formatted(d));
    // Output in local time keeps the Z designator, or drops the zone.
    ASSERT_TRUE(d.Parse(u"2024-01-15T12:00:00Z", 0));
    EXPECT_EQ("2024-01-15T13:00:00Z", Formatted(d, mw::kDateToLocal));
    EXPECT_EQ("2024-01-15T13:00:00", Formatted(d, mw::kDateToLocal | mw::kDateWithoutZone));
    EXPECT_EQ("2024-01-15T12:00:00", Formatted(d, mw::kDateWithoutZone));
    uint64_t utc = 0, local = 0;
    ASSERT_TRUE(d.ToFileTime(&utc, 0));
    ASSERT_TRUE(d.ToFileTime(&local, mw::kDateToLocal));
    // 3600 seconds of winter offset at 10000000 units per second.
    EXPECT_EQ(utc + 3600ull * 10000000, local);
    // A local FILETIME becomes UTC, except 0.
    mw::platform::FILETIME ft = mw::platform::U64ToFileTime(local);
    DateTime back = DateTime::FromFileTime(&ft, mw::kDateLocalInput, 5);
    EXPECT_EQ(utc, back.fileTime);
    ft = mw::platform::U64ToFileTime(0);
    back = DateTime::FromFileTime(&ft, mw::kDateLocalInput, 5);
    // A zero FILETIME is a valid date, so IsSet cannot be judged by fileTime alone. Zero also
    // passes through the local conversion below without a shift.
    EXPECT_TRUE(back.IsSet());
    EXPECT_EQ(0u, back.fileTime);
    ASSERT_TRUE(back.ToFileTime(&local, mw::kDateToLocal));
    EXPECT_EQ(0u, local);
}

TEST(DateTimeTest, DaysInMonth) {
    EXPECT_EQ(31, mw::DaysInMonth(1, 2023));
    EXPECT_EQ(30, mw::DaysInMonth(11, 2023));
    EXPECT_EQ(28, mw::DaysInMonth(2, 2023));
    EXPECT_EQ(29, mw::DaysInMonth(2, 2024));
    EXPECT_EQ(28, mw::DaysInMonth(2, 1900));
    EXPECT_EQ(29, mw::DaysInMonth(2, 2000));
    // Year 0 is expected to have 28 days although it is divisible by 400.
    EXPECT_EQ(28, mw::DaysInMonth(2, 0));
    // A month outside 1 to 12 gives 0.
    EXPECT_EQ(0, mw::DaysInMonth(0, 2024));
    EXPECT_EQ(0, mw::DaysInMonth(13, 2024));
}

}  // namespace
