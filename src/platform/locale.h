// Locale services with the semantics of the Win32 functions the filter calls:
// locale names (language tags) and locale identifiers both ways, locale
// information (ISO language and country names, separators, short date
// format) and date formatting by picture. Backed by ICU; the separators and
// the short date format of a locale can be fixed by tests.
//
// LCIDs 0, LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT stand for the
// user's default locale (SystemValues().userLcid) where information is read.
// Failures return 0 and set the last error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/time.h"
#include "platform/win_types.h"

namespace mw::platform {

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Buffer size for a locale name, terminator included.
constexpr int32_t LOCALE_NAME_MAX_LENGTH = 85;

using LCTYPE = uint32_t;
constexpr LCTYPE LOCALE_SLIST = 0x0C;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x1F;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x59;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x5A;
constexpr LCTYPE LOCALE_SNAME = 0x5C;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

constexpr uint32_t DATE_SHORTDATE = 0x1;

// The LCID of a locale name ("en-US", "de-DE", "es-ES_tradnl"; ASCII case
// ignored), 0 when the name is malformed or names no locale with an
// identifier. flags must be 0.
LCID LocaleNameToLCID(const char16_t* name, uint32_t flags);

// Writes the locale name of an LCID ("en-US") with its terminator; returns
// the number of code units written (with count 0: needed), 0 for an LCID
// without a name. flags must be 0.
int32_t LCIDToLocaleName(LCID lcid, char16_t* name, int32_t count, uint32_t flags);

// Writes one item of locale information with its terminator: the ISO 639
// language, the ISO 3166 country (fails when the locale has none), the
// locale name, the decimal, thousands and list separators, the short date
// picture. Returns the number of code units written (with count 0: needed).
int32_t GetLocaleInfoW(LCID lcid, LCTYPE type, char16_t* data, int32_t count);

// Formats the date of `date` (null: today, local time) by a picture (null:
// the locale's short date format) with the locale's day and month names:
// d dd ddd dddd, M MM MMM MMMM, y yy yyyy, g gg, 'quoted text'; other
// characters are copied. flags: 0 or DATE_SHORTDATE (only without a
// picture). Output sizing as GetLocaleInfoW.
int32_t GetDateFormatW(LCID lcid, uint32_t flags, const SYSTEMTIME* date, const char16_t* format,
                       char16_t* out, int32_t count);

// What a locale's separators and short date are.
struct LocaleFormats {
    std::u16string decimalSeparator;
    std::u16string thousandSeparator;
    std::u16string listSeparator;
    std::u16string shortDate;  // a picture for GetDateFormatW
};

// The formats of a locale: an override when one is set for it, else ICU's
// (the list separator is ";" where the decimal separator is ",", else ",").
// False for an LCID without a locale.
bool GetLocaleFormats(LCID lcid, LocaleFormats* formats);

// Fixes the formats of one LCID (after resolving the default LCIDs) until
// ClearLocaleFormatOverrides; for tests.
void OverrideLocaleFormats(LCID lcid, const LocaleFormats& formats);
void ClearLocaleFormatOverrides();

}  // namespace mw::platform
