// Dates and times of the document (properties, tracked changes, comments,
// date content controls): one UTC instant with the precision of its W3CDTF
// text, parsed from and formatted to that text and converted to and from the
// host's FILETIME values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/time.h"

namespace mw {

// Flags of DateTime::Parse, FromString and SetFromFileTime.
constexpr uint32_t kDateLocalInput = 0x1;    // the value is local time
constexpr uint32_t kDateZoneOptional = 0x2;  // a time without zone is UTC
// Flags of DateTime::Format and ToFileTime.
constexpr uint32_t kDateToLocal = 0x10000;      // convert to local time first
constexpr uint32_t kDateWithoutZone = 0x20000;  // "%04u-%02u-%02uT%02u:%02u:%02u"

// Precision values.
enum DatePrecision : uint32_t {
    kPrecisionUnset = 0,
    kPrecisionYear = 1,
    kPrecisionMonth = 2,
    kPrecisionDay = 3,
    kPrecisionMinute = 4,
    kPrecisionSecond = 5,
    kPrecisionMillisecond = 6,
};

class DateTime {
  public:
    // The default (unset) state: year 0, month 1, day 1, all else 0.
    DateTime();

    static DateTime FromFileTime(const platform::FILETIME* ft, uint32_t flags, int32_t precision);
    static DateTime FromString(const std::u16string& text, uint32_t flags);

    // Takes the instant `ft` (local time with kDateLocalInput unless ft is 0)
    // with `precision` (1..6, anything else means 6; 6 with zero milliseconds
    // becomes 5). A failed conversion leaves the default state and gives false.
    // REQUIRES: ft is not null.
    bool SetFromFileTime(const platform::FILETIME* ft, uint32_t flags, int32_t precision);

    // Parses W3CDTF text (blanks around it allowed): YYYY[-MM[-DD[Thh:mm[:ss[.f+]]zone]]]
    // with zone "Z", +hh:mm or -hh:mm (or nothing with kDateZoneOptional).
    // A failure leaves the default state and gives false.
    bool Parse(const std::u16string& text, uint32_t flags);

    // The instant as a FILETIME (local time with kDateToLocal; a zero value
    // stays 0). False when unset or when the conversion fails.
    // REQUIRES: ft is not null.
    bool ToFileTime(uint64_t* ft, uint32_t flags) const;

    // W3CDTF text of the value at its precision (see the flags). `out` is
    // emptied first; false when unset or when the conversion fails.
    bool Format(std::u16string& out, uint32_t flags) const;

    void Reset();
    bool IsSet() const { return precision != kPrecisionUnset; }

    platform::SYSTEMTIME time;
    uint64_t fileTime;
    uint32_t precision;
    uint16_t zone;  // 'Z' after a parsed time, else 0
};

// Days of `month` in `year`: 0 for a month outside 1..12; February has 29
// days when the year is not 0, divisible by 4 and not by 100 unless by 400.
int32_t DaysInMonth(int32_t month, uint32_t year);

}  // namespace mw
