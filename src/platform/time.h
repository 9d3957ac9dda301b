// FILETIME and SYSTEMTIME with the Win32 conversion functions the filter
// calls. The calendar arithmetic is our own (proleptic Gregorian, as Win32);
// local time comes from the C library's current time zone (TZ).
#pragma once

#include <cstdint>

namespace mw::platform {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, split as in Win32.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;      // 1..12
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;        // 1..31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;
constexpr uint64_t kFileTimeUnitsPerMillisecond = 10000;
// FILETIME of 1970-01-01 00:00 UTC.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
// Years that a SYSTEMTIME may hold.
constexpr uint16_t kMinSystemYear = 1601;
constexpr uint16_t kMaxSystemYear = 30827;

inline uint64_t FileTimeToU64(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFileTime(uint64_t v) {
    return FILETIME{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

// Days in a month of the Gregorian calendar; 0 for a month outside 1..12.
uint32_t GregorianDaysInMonth(uint32_t month, uint32_t year);

// FileTimeToSystemTime: false for a value with the top bit set. Fills the day
// of the week.
bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);

// SystemTimeToFileTime: false unless every field lies in its range (year
// 1601..30827, valid day of the month, ms < 1000); the day of week is ignored.
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);

// TzSpecificLocalTimeToSystemTime for the current time zone (the zone
// argument of Win32 is always null here): local time to UTC.
bool TzSpecificLocalTimeToSystemTime(const SYSTEMTIME* local, SYSTEMTIME* utc);

// SystemTimeToTzSpecificLocalTime for the current time zone: UTC to local.
bool SystemTimeToTzSpecificLocalTime(const SYSTEMTIME* utc, SYSTEMTIME* local);

// GetSystemTimeAsFileTime: the current time, UTC.
void GetSystemTimeAsFileTime(FILETIME* ft);

}  // namespace mw::platform
