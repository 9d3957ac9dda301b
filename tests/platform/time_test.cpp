/*
 * Checks the conversions between calendar fields (SYSTEMTIME) and FILETIME, a 64-bit count of 100
 * ns steps from the start of 1601, and those between UTC and local time. Most tests convert a
 * value and then convert it back, comparing fields; others check that dates out of range or
 * impossible are refused. The local time tests choose their zone through the TZ variable, which
 * belongs to the whole process, so ScopedTimeZone puts it back afterwards.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using mw::platform::FILETIME;
using mw::platform::FileTimeToSystemTime;
using mw::platform::FileTimeToU64;
using mw::platform::SYSTEMTIME;
using mw::platform::SystemTimeToFileTime;
using mw::platform::U64ToFileTime;

// Leaves wDayOfWeek at 0 whatever the date is, so the conversion to FILETIME must work without a
// correct weekday.
SYSTEMTIME Make(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                uint16_t s = 0, uint16_t ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        // Remembers whether TZ was set at all, since an empty TZ is not the same as none.
        hadOld_ = old != nullptr;
        // Copied before setenv, which may invalidate the string that getenv returned.
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ, as not every time function reads it again by
        // itself.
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

TEST(FileTimeTest, KnownInstantsConvertBothWays) {
    // ft is the expected count. For 1970 it is 134774 days after 1601, or 11644473600 seconds,
    // times 10000000. The weekday follows from the same days: 134774 leaves 3 when divided by 7,
    // and Monday (1) plus 3 is Thursday (4).
    struct Case {
        SYSTEMTIME st;
        uint64_t ft;
        uint16_t dayOfWeek;
    } cases[] = {
        {Make(1601, 1, 1), 0, 1},                                        // a Monday
        {Make(1970, 1, 1), 116444736000000000ull, 4},                    // Thursday
        {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},  // Tuesday
        {Make(2024, 5, 1, 10, 20, 30), 133590324300000000ull, 3},        // Wednesday
    };
    for (const Case& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
        EXPECT_EQ(c.ft, FileTimeToU64(ft)) << c.st.wYear;
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(c.st.wYear, back.wYear);
        EXPECT_EQ(c.st.wMonth, back.wMonth);
        EXPECT_EQ(c.st.wDay, back.wDay);
        EXPECT_EQ(c.st.wHour, back.wHour);
        EXPECT_EQ(c.st.wMinute, back.wMinute);
        EXPECT_EQ(c.st.wSecond, back.wSecond);
        EXPECT_EQ(c.st.wMilliseconds, back.wMilliseconds);
        // Compared with the expected column and not with c.st, whose weekday is 0.
        EXPECT_EQ(c.dayOfWeek, back.wDayOfWeek) << c.st.wYear;
    }
}

// The two directions end at different points. 30827 is the last year accepted as calendar fields,
// while a FILETIME is converted as long as its top bit is clear, which reaches into 30828. A date
// read from such a value can't be turned back into a FILETIME.
TEST(FileTimeTest, LastYearAndTopBit) {
    SYSTEMTIME last = Make(30827, 12, 31, 23, 59, 59, 999);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&last, &ft));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(30827, back.wYear);
    FILETIME top = U64ToFileTime(0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(FileTimeToSystemTime(&top, &back));
    EXPECT_EQ(30828, back.wYear);
    top = U64ToFileTime(0x8000000000000000ull);
    EXPECT_FALSE(FileTimeToSystemTime(&top, &back));
}

TEST(FileTimeTest, InvalidFieldsAreRefused) {
    // Values just past a limit: the years on either side of the range, month 0 and 13, day 0, hour
    // 24, minute and second 60, millisecond 1000. 1900 has no 29 February, as it divides by 100
    // but not by 400.
    const SYSTEMTIME bad[] = {
        Make(1600, 12, 31),      Make(30828, 1, 1),          Make(2023, 2, 29),
        Make(1900, 2, 29),       Make(2024, 13, 1),          Make(2024, 0, 1),
        Make(2024, 4, 31),       Make(2024, 1, 0),           Make(2024, 1, 1, 24),
        Make(2024, 1, 1, 0, 60), Make(2024, 1, 1, 0, 0, 60), Make(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : bad) {
        // An arbitrary mark, to show that a refused conversion leaves the output as it was.
        FILETIME ft = U64ToFileTime(42);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft))
            << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(42u, FileTimeToU64(ft));
    }
    // 2000 divides by 400, so this 29 February exists.
    SYSTEMTIME leap = Make(2000, 2, 29);
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
}

TEST(LocalTimeTest, UtcZoneIsIdentity) {
    ScopedTimeZone zone("UTC0");
    SYSTEMTIME utc = Make(2024, 5, 1, 10, 20, 30, 5);
    SYSTEMTIME local{};
    ASSERT_TRUE(mw::platform::SystemTimeToTzSpecificLocalTime(&utc, &local));
    EXPECT_EQ(10, local.wHour);
    // The C library's struct tm has no milliseconds, so a conversion that goes through it must
    // carry them over separately.
    EXPECT_EQ(5, local.wMilliseconds);
}

// In a TZ rule the sign counts westwards, so -1 means one hour ahead of UTC. M3.5.0 is the last
// Sunday in March, at 02:00 unless stated otherwise, and M10.5.0/3 the last Sunday in October at
// 03:00.
TEST(LocalTimeTest, ZoneWithDaylightTimeConvertsBothWays) {
    // Central European rules written out, so that no zone database is needed.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        SYSTEMTIME utc;
        uint16_t localDay, localHour;
    } cases[] = {
        {Make(2024, 1, 15, 12, 0, 0, 250), 15, 13},  // winter: +1
        {Make(2024, 7, 15, 12, 0, 0, 250), 15, 14},  // summer: +2
        {Make(2024, 12, 31, 23, 30), 1, 0},          // crosses into the next year
    };
    for (const Case& c : cases) {
        SYSTEMTIME local{};
        ASSERT_TRUE(mw::platform::SystemTimeToTzSpecificLocalTime(&c.utc, &local));
        EXPECT_EQ(c.localDay, local.wDay);
        EXPECT_EQ(c.localHour, local.wHour);
        EXPECT_EQ(c.utc.wMilliseconds, local.wMilliseconds);
        // SYSTEMTIME has no flag for daylight time, so the way back must work out the offset from
        // the date alone.
        SYSTEMTIME back{};
        ASSERT_TRUE(mw::platform::TzSpecificLocalTimeToSystemTime(&local, &back));
        EXPECT_EQ(c.utc.wYear, back.wYear);
        EXPECT_EQ(c.utc.wDay, back.wDay);
        EXPECT_EQ(c.utc.wHour, back.wHour);
        EXPECT_EQ(c.utc.wMinute, back.wMinute);
        EXPECT_EQ(c.utc.wMilliseconds, back.wMilliseconds);
    }
    // A local time inside the hour skipped in spring still converts.
    SYSTEMTIME skipped = Make(2024, 3, 31, 2, 30);
    SYSTEMTIME utc{};
    EXPECT_TRUE(mw::platform::TzSpecificLocalTimeToSystemTime(&skipped, &utc));
    EXPECT_EQ(31, utc.wDay);
    // On 31 March 2024 clocks go from 02:00 straight to 03:00, so 02:30 doesn't exist. Taken with
    // the winter offset it is 01:30 UTC, with the summer offset 00:30, and either is accepted.
    EXPECT_TRUE(utc.wHour == 0 || utc.wHour == 1);
}

TEST(LocalTimeTest, ResultOutsideTheYearsFails) {
    ScopedTimeZone zone("XXX+5");  // five hours behind UTC
    // 01:00 UTC less five hours is 20:00 on 31 December 1600, before the first year that can be
    // represented.
    SYSTEMTIME first = Make(1601, 1, 1, 1);
    SYSTEMTIME local{};
    EXPECT_FALSE(mw::platform::SystemTimeToTzSpecificLocalTime(&first, &local));
    // Must be refused as mktime would not: that function would quietly roll the date over to 1
    // March.
    SYSTEMTIME bad = Make(2023, 2, 29);
    EXPECT_FALSE(mw::platform::TzSpecificLocalTimeToSystemTime(&bad, &local));
}

TEST(FileTimeTest, CurrentTimeIsAfter2020) {
    FILETIME now{};
    mw::platform::GetSystemTimeAsFileTime(&now);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&now, &st));
    // Only a lower bound, so the test doesn't expire. It would catch a count from 1970 passed off
    // as one from 1601, which would land in the seventeenth century.
    EXPECT_GE(st.wYear, 2020);
}

}  // namespace
