/*
 * Converts between FILETIME counts, calendar fields and local time by way of one common form,
 * signed seconds since 1970. Fields become seconds through DaysFromCivil and seconds become fields
 * through CivilFromDays, so those two must stay exact inverses. The public functions that take a
 * SYSTEMTIME check it with FieldsValid first, because UnixSecondsOf does no checking. The
 * local-time pair asks the C library only for the zone offset and does the calendar work here.
 */
#include "platform/time.h"

#include <ctime>

namespace mw::platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

bool IsLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days from 1970-01-01 to the given civil date (negative before it).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // Years are counted from 1 March, so a leap day comes last and shifts no later month.
    // 1970-01-01 belongs to year 1969: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March to February become 0 to 11, and (153 * n + 2) / 5 gives the days before month n: 0,
    // 31, 61, 92. As m is unsigned, adding -3 wraps round to the right result.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int64_t* y, uint32_t* m, uint32_t* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. Day 1460, the leap day closing the first
    // four years, gives 1459 / 365 = 3, where a plain division would give year 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

bool FieldsValid(const SYSTEMTIME& st) {
    return st.wYear >= kMinSystemYear && st.wYear <= kMaxSystemYear && st.wMonth >= 1 &&
           st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= GregorianDaysInMonth(st.wMonth, st.wYear) && st.wHour < 24 &&
           st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// Seconds since 1970 of the fields read as UTC (no range check).
int64_t UnixSecondsOf(const SYSTEMTIME& st) {
    return DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kSecondsPerDay + st.wHour * 3600 +
           st.wMinute * 60 + st.wSecond;
}

// Fills `st` from Unix seconds and milliseconds; false for a year outside
// 1601..maxYear.
bool SystemTimeFromUnixSeconds(int64_t seconds, uint16_t ms, SYSTEMTIME* st,
                               int64_t maxYear = kMaxSystemYear) {
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    // Division truncates towards zero, so times before 1970 need a borrow: -1 second gives day 0,
    // rest -1, which becomes day -1, rest 86399, or 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    int64_t y;
    uint32_t m, d;
    CivilFromDays(days, &y, &m, &d);
    // Tested before the first write, so `st` is untouched on failure.
    if (y < kMinSystemYear || y > maxYear) return false;
    st->wYear = static_cast<uint16_t>(y);
    st->wMonth = static_cast<uint16_t>(m);
    st->wDay = static_cast<uint16_t>(d);
    // 1970-01-01 was a Thursday.
    st->wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);
    st->wHour = static_cast<uint16_t>(rest / 3600);
    st->wMinute = static_cast<uint16_t>(rest / 60 % 60);
    st->wSecond = static_cast<uint16_t>(rest % 60);
    st->wMilliseconds = ms;
    return true;
}

}  // namespace

uint32_t GregorianDaysInMonth(uint32_t month, uint32_t year) {
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (ft == nullptr || st == nullptr) return false;
    const uint64_t v = FileTimeToU64(*ft);
    if (v >> 63) return false;
    const uint64_t totalSeconds = v / kFileTimeUnitsPerSecond;
    const auto ms =
        static_cast<uint16_t>(v % kFileTimeUnitsPerSecond / kFileTimeUnitsPerMillisecond);
    const int64_t unixSeconds =
        static_cast<int64_t>(totalSeconds) - kDays1601To1970 * kSecondsPerDay;
    // Every value below 2^63 converts (the last ones fall in the year 30828).
    return SystemTimeFromUnixSeconds(unixSeconds, ms, st, kMaxSystemYear + 1);
}

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (st == nullptr || ft == nullptr || !FieldsValid(*st)) return false;
    const int64_t seconds = UnixSecondsOf(*st) + kDays1601To1970 * kSecondsPerDay;
    *ft = U64ToFileTime(static_cast<uint64_t>(seconds) * kFileTimeUnitsPerSecond +
                        st->wMilliseconds * kFileTimeUnitsPerMillisecond);
    return true;
}

bool TzSpecificLocalTimeToSystemTime(const SYSTEMTIME* local, SYSTEMTIME* utc) {
    if (local == nullptr || utc == nullptr || !FieldsValid(*local)) return false;
    // localtime_r need not read TZ itself; tzset makes a changed zone take effect.
    tzset();
    // The zone offset at the instant the local fields name. The offset is
    // taken at a first guess and corrected once, which settles it except in
    // the hour that a change to daylight time skips.
    const int64_t asUtc = UnixSecondsOf(*local);
    auto offsetAt = [](int64_t t, long* offset) {
        const time_t tt = static_cast<time_t>(t);
        tm parts{};
        if (localtime_r(&tt, &parts) == nullptr) return false;
        *offset = parts.tm_gmtoff;
        return true;
    };
    // Take a zone that goes from +1 to +2 hours at 01:00 UTC. Local 01:30 first gives +2, then +1
    // at 23:30 UTC, and the third look at 00:30 UTC confirms +1. The skipped 02:30 gives +2, +1,
    // +2; nothing settles, so the first offset stays and the result is 00:30 UTC.
    long offset = 0;
    if (!offsetAt(asUtc, &offset)) return false;
    long second = 0;
    if (!offsetAt(asUtc - offset, &second)) return false;
    if (second != offset) {
        long third = 0;
        if (!offsetAt(asUtc - second, &third)) return false;
        offset = third == second ? second : offset;
    }
    // Can still fail at the edges: early on 1601-01-01 in a zone ahead of UTC falls in 1600.
    return SystemTimeFromUnixSeconds(asUtc - offset, local->wMilliseconds, utc);
}

bool SystemTimeToTzSpecificLocalTime(const SYSTEMTIME* utc, SYSTEMTIME* local) {
    if (utc == nullptr || local == nullptr || !FieldsValid(*utc)) return false;
    tzset();
    const time_t t = static_cast<time_t>(UnixSecondsOf(*utc));
    tm parts{};
    if (localtime_r(&t, &parts) == nullptr) return false;
    return SystemTimeFromUnixSeconds(UnixSecondsOf(*utc) + parts.tm_gmtoff, utc->wMilliseconds,
                                     local);
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t v = kUnixEpochFileTime +
                       static_cast<uint64_t>(now.tv_sec) * kFileTimeUnitsPerSecond +
                       static_cast<uint64_t>(now.tv_nsec) / 100;
    *ft = U64ToFileTime(v);
}

}  // namespace mw::platform
