/*
 * Holds an instant both as a SYSTEMTIME and as a 64-bit FILETIME count, together with the
 * precision it was given in. Parse and SetFromFileTime both reset the object, work in local
 * variables and store the result only when every step has succeeded, so a failed call leaves the
 * reset state. Input marked as local is converted to UTC on the way in; ToFileTime and Format
 * convert back to local time only on request. The precision decides how much of the date Format
 * prints.
 */
#include "common/date_time.h"

#include <cstdio>

#include "common/wide_string.h"

namespace mw {
namespace {

using platform::FILETIME;
using platform::SYSTEMTIME;

// FILETIME counts units of 100 ns: 60 seconds of 10,000,000 units each.
constexpr uint64_t kUnitsPerMinute = 600000000;

// Reads exactly `count` decimal digits at `pos` (the next character must not
// be a digit); advances pos.
bool ReadFixedDigits(const std::u16string& s, size_t& pos, size_t count, uint32_t* value) {
    // pos and value change only on success. With count 4, "20245" fails because of the fifth
    // digit, so a longer number is never read in part.
    if (pos + count > s.size()) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = s[pos + i];
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (pos + count < s.size() && s[pos + count] >= u'0' && s[pos + count] <= u'9') return false;
    pos += count;
    *value = v;
    return true;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Steps over c only when it is there. The parser chains it with ReadFixedDigits through ||, so
// evaluation from left to right is what moves pos forward.
bool Expect(const std::u16string& s, size_t& pos, char16_t c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// Widens each char by itself, which is correct only for ASCII, such as the digits and separators
// Format writes.
void AppendAscii(std::u16string& out, const char* text) {
    for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
}

}  // namespace

DateTime::DateTime() {
    Reset();
}

void DateTime::Reset() {
    time = SYSTEMTIME{};
    // Month and day start at 1 because a SYSTEMTIME has no month 0 or day 0.
    time.wMonth = 1;
    time.wDay = 1;
    fileTime = 0;
    precision = kPrecisionUnset;
    zone = 0;
}

DateTime DateTime::FromFileTime(const FILETIME* ft, uint32_t flags, int32_t precision) {
    DateTime d;
    // The result of the call is dropped. After a failure the returned object is in its reset
    // state, with precision kPrecisionUnset; FromString works the same way.
    d.SetFromFileTime(ft, flags, precision);
    return d;
}

DateTime DateTime::FromString(const std::u16string& text, uint32_t flags) {
    DateTime d;
    d.Parse(text, flags);
    return d;
}

bool DateTime::SetFromFileTime(const FILETIME* ft, uint32_t flags, int32_t wanted) {
    Reset();
    SYSTEMTIME st{};
    if (!platform::FileTimeToSystemTime(ft, &st)) return false;
    // A FILETIME of 0 is not shifted by the time zone, so it stays 0. ToFileTime makes the same
    // exception on the way out.
    if ((flags & kDateLocalInput) != 0 && platform::FileTimeToU64(*ft) != 0) {
        SYSTEMTIME utc{};
        if (!platform::TzSpecificLocalTimeToSystemTime(&st, &utc)) return false;
        st = utc;
    }
    FILETIME back{};
    // Converting back drops the part below a millisecond, which a SYSTEMTIME cannot hold, so that
    // time and fileTime describe the same instant.
    if (!platform::SystemTimeToFileTime(&st, &back)) return false;
    time = st;
    fileTime = platform::FileTimeToU64(back);
    // A wanted precision outside 1..6 means millisecond. When the milliseconds are 0 that falls to
    // second, so Format does not print ".000".
    precision = wanted >= 1 && wanted <= 6 ? static_cast<uint32_t>(wanted) : kPrecisionMillisecond;
    if (precision == kPrecisionMillisecond && time.wMilliseconds == 0) precision = kPrecisionSecond;
    return true;
}

bool DateTime::Parse(const std::u16string& input, uint32_t flags) {
    Reset();
    std::u16string s = input;
    TrimSpaces(s);
    if (s.empty()) return false;

    SYSTEMTIME st{};
    // Parts missing from the text keep these values: "2024" is stored as the first of January, and
    // only the precision tells that the month and day were not given.
    st.wMonth = 1;
    st.wDay = 1;
    uint32_t parsedPrecision = kPrecisionUnset;
    uint16_t parsedZone = 0;
    int64_t offsetUnits = 0;  // to add to the parsed instant to reach UTC

    // Reads from the largest part to the smallest and raises parsedPrecision after each one. Text
    // may end after the year, month or day; such a date has no zone designator, so parsedZone
    // stays 0.
    auto parse = [&]() -> bool {
        size_t pos = 0;
        uint32_t v = 0;
        if (!ReadFixedDigits(s, pos, 4, &v) || v < platform::kMinSystemYear ||
            v > platform::kMaxSystemYear)
            return false;
        st.wYear = static_cast<uint16_t>(v);
        parsedPrecision = kPrecisionYear;
        if (pos == s.size()) return true;

        if (!Expect(s, pos, u'-') || !ReadFixedDigits(s, pos, 2, &v) || v < 1 || v > 12)
            return false;
        st.wMonth = static_cast<uint16_t>(v);
        parsedPrecision = kPrecisionMonth;
        if (pos == s.size()) return true;

        // The year and month are already stored in st, so the day is checked against the real
        // month length: 2023-02-29 fails, 2024-02-29 passes.
        if (!Expect(s, pos, u'-') || !ReadFixedDigits(s, pos, 2, &v) || v < 1 ||
            static_cast<int32_t>(v) > DaysInMonth(st.wMonth, st.wYear))
            return false;
        st.wDay = static_cast<uint16_t>(v);
        parsedPrecision = kPrecisionDay;
        if (pos == s.size()) return true;

        // Hour and minute are required together, so there is no precision for an hour alone. Hour
        // 24 and second 60 are refused.
        if (!Expect(s, pos, u'T') || !ReadFixedDigits(s, pos, 2, &v) || v > 23) return false;
        st.wHour = static_cast<uint16_t>(v);
        if (!Expect(s, pos, u':') || !ReadFixedDigits(s, pos, 2, &v) || v > 59) return false;
        st.wMinute = static_cast<uint16_t>(v);
        parsedPrecision = kPrecisionMinute;
        if (pos < s.size() && s[pos] == u':') {
            ++pos;
            if (!ReadFixedDigits(s, pos, 2, &v) || v > 59) return false;
            st.wSecond = static_cast<uint16_t>(v);
            parsedPrecision = kPrecisionSecond;
            if (pos < s.size() && s[pos] == u'.') {
                ++pos;
                if (pos >= s.size() || !IsDigit(s[pos])) return false;
                uint32_t fraction = 0;
                uint32_t scale = 1;
                // All digits are consumed, but only the first six count, which keeps scale at
                // 1,000,000 or less.
                for (size_t used = 0; pos < s.size() && IsDigit(s[pos]); ++pos, ++used) {
                    if (used < 6) {
                        fraction = fraction * 10 + (s[pos] - u'0');
                        scale *= 10;
                    }
                }
                // Truncates, so the result never reaches 1000: ".5" is 5 * 1000 / 10 = 500, and
                // ".999999" gives 999.
                st.wMilliseconds = static_cast<uint16_t>(uint64_t{fraction} * 1000 / scale);
                parsedPrecision = kPrecisionMillisecond;
            }
        }

        // Zone designator.
        if (pos == s.size()) {
            if ((flags & kDateZoneOptional) == 0) return false;
        } else if (s[pos] == u'Z') {
            ++pos;
        } else if (s[pos] == u'+' || s[pos] == u'-') {
            const bool ahead = s[pos] == u'+';
            ++pos;
            uint32_t hh = 0;
            uint32_t mm = 0;
            if (!ReadFixedDigits(s, pos, 2, &hh) || hh > 23 || !Expect(s, pos, u':') ||
                !ReadFixedDigits(s, pos, 2, &mm) || mm > 59)
                return false;
            // A time ahead of UTC is made UTC by subtracting: "+02:00" is 120 minutes, so
            // offsetUnits is -72,000,000,000.
            const int64_t units = static_cast<int64_t>((hh * 60 + mm) * kUnitsPerMinute);
            offsetUnits = ahead ? -units : units;
        } else {
            return false;
        }
        // Refuses anything behind the zone designator.
        if (pos != s.size()) return false;
        // Set for an offset too, and for a time whose missing designator the flags allow: what is
        // stored is UTC, and the written offset is not kept.
        parsedZone = u'Z';
        return true;
    };
    if (!parse()) return false;

    if ((flags & kDateLocalInput) != 0) {
        SYSTEMTIME utc{};
        if (!platform::TzSpecificLocalTimeToSystemTime(&st, &utc)) return false;
        st = utc;
    }
    FILETIME ft{};
    if (!platform::SystemTimeToFileTime(&st, &ft)) return false;
    const uint64_t base = platform::FileTimeToU64(ft);
    // The sum below is unsigned and would wrap to a huge value if the result lay before FILETIME
    // 0, the start of 1601. 1601-01-01T00:00+01:00 is refused for that reason.
    if (offsetUnits < 0 && base < static_cast<uint64_t>(-offsetUnits)) return false;
    // The cast of a negative offset wraps modulo 2^64, so the addition subtracts as intended.
    const uint64_t shifted = base + static_cast<uint64_t>(offsetUnits);
    SYSTEMTIME result{};
    FILETIME shiftedFt = platform::U64ToFileTime(shifted);
    FILETIME check{};
    // The shifted instant must still be one a SYSTEMTIME can hold.
    if (!platform::FileTimeToSystemTime(&shiftedFt, &result) ||
        !platform::SystemTimeToFileTime(&result, &check))
        return false;
    time = result;
    fileTime = shifted;
    precision = parsedPrecision;
    zone = parsedZone;
    return true;
}

bool DateTime::ToFileTime(uint64_t* ft, uint32_t flags) const {
    if (!IsSet()) return false;
    if ((flags & kDateToLocal) == 0) {
        *ft = fileTime;
        return true;
    }
    // Matches SetFromFileTime: 0 passes through without a time zone shift, which could otherwise
    // move it before the first FILETIME.
    if (fileTime == 0) {
        *ft = 0;
        return true;
    }
    SYSTEMTIME local{};
    FILETIME out{};
    if (!platform::SystemTimeToTzSpecificLocalTime(&time, &local) ||
        !platform::SystemTimeToFileTime(&local, &out))
        return false;
    *ft = platform::FileTimeToU64(out);
    return true;
}

bool DateTime::Format(std::u16string& out, uint32_t flags) const {
    out.clear();
    if (!IsSet()) return false;
    // Works on a copy, so the stored UTC time stays as it is.
    SYSTEMTIME t = time;
    if ((flags & kDateToLocal) != 0 && !platform::SystemTimeToTzSpecificLocalTime(&time, &t))
        return false;
    // The longest usual form, "2024-03-01T12:30:45.123Z", has 24 characters and fits with room to
    // spare.
    char buffer[48];
    const unsigned y = t.wYear, mo = t.wMonth, d = t.wDay, h = t.wHour, mi = t.wMinute,
                   s = t.wSecond, ms = t.wMilliseconds;
    // This form ignores the precision and always runs to the second: a date parsed from "2024"
    // prints as "2024-01-01T00:00:00" when no local conversion is asked for.
    if ((flags & kDateWithoutZone) != 0) {
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u", y, mo, d, h, mi, s);
    } else {
        switch (precision) {
            case kPrecisionYear:
                std::snprintf(buffer, sizeof buffer, "%04u", y);
                break;
            case kPrecisionMonth:
                std::snprintf(buffer, sizeof buffer, "%04u-%02u", y, mo);
                break;
            case kPrecisionDay:
                std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", y, mo, d);
                break;
            case kPrecisionMinute:
                std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02uZ", y, mo, d, h, mi);
                break;
            case kPrecisionSecond:
                std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02uZ", y, mo, d, h,
                              mi, s);
                break;
            // Covers millisecond precision and any value without a case of its own.
            default:
                std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", y, mo,
                              d, h, mi, s, ms);
                break;
        }
    }
    AppendAscii(out, buffer);
    return true;
}

int32_t DaysInMonth(int32_t month, uint32_t year) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            // Gregorian rule: 1900 has 28 days, 2000 has 29. Year 0 would pass the division tests
            // and is excluded, so it counts as a common year.
            return year != 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28;
        default:
            // A month outside 1..12 has no days, so a check of a day against this result fails for
            // every day from 1 up.
            return 0;
    }
}

}  // namespace mw
