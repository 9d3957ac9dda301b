/*
 * Answers Win32-style locale questions with ICU's data: it maps LCIDs to names and back, gives
 * separators and the short date picture, and formats dates. An LCID is turned into an ICU locale
 * ID by IcuLocaleOfLcid, and text results leave through Deliver, while failures go through Fail.
 * GetLocaleFormats looks in a mutex-guarded table of overrides before it asks ICU, so
 * GetLocaleInfoW and GetDateFormatW both see an override. ICU date patterns use another syntax
 * than date pictures, so PictureOfPattern must convert them before FormatDate reads them.
 */
#include "platform/locale.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/code_page.h"
#include "platform/last_error.h"
#include "platform/system_values.h"

namespace mw::platform {

namespace {

// The locale names of alternative sort orders, which are no language tags.
struct SortName {
    const char* name;
    LCID lcid;
};
// The bits above the low 16 hold the sort order: 0x10407 is order 1 over 0x0407. es-ES_tradnl has
// no such bits and is an identifier of its own.
constexpr SortName kSortNames[] = {
    {"de-DE_phoneb", 0x10407}, {"es-ES_tradnl", 0x0040A}, {"hu-HU_technl", 0x1040E},
    {"ja-JP_radstr", 0x40411}, {"ka-GE_modern", 0x10437}, {"zh-CN_stroke", 0x20804},
    {"zh-HK_radstr", 0x40C04}, {"zh-MO_radstr", 0x41404}, {"zh-MO_stroke", 0x21404},
    {"zh-SG_stroke", 0x21004}, {"zh-TW_pronun", 0x30404}, {"zh-TW_radstr", 0x40404},
};

// Returns 0, the failure value of the functions here that return a length or an LCID, so they can
// set the error and leave in one statement.
int32_t Fail(uint32_t error) {
    SetLastError(error);
    return 0;
}

// Copies text and its terminator with the Win32 sizing rules.
int32_t Deliver(const std::u16string& text, char16_t* out, int32_t count) {
    // The count includes the terminator: "en-US" needs 6.
    const int32_t needed = static_cast<int32_t>(text.size()) + 1;
    // A null buffer is accepted only with a count of 0, which asks for the size needed.
    if (count < 0 || (out == nullptr && count != 0)) return Fail(ERROR_INVALID_PARAMETER);
    if (count == 0) return needed;
    // Nothing is written when the text does not fit: "en-US" into 5 units fails and leaves the
    // buffer as it was.
    if (needed > count) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, text.c_str(), static_cast<size_t>(needed) * sizeof(char16_t));
    return needed;
}

// Replaces the placeholder identifiers by the user's LCID. If that is itself a placeholder, a
// fixed identifier is taken, so the result is never one.
LCID ResolveLcid(LCID lcid) {
    if (lcid == LOCALE_NEUTRAL || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) {
        const LCID user = SystemValues().userLcid;
        if (user == LOCALE_NEUTRAL || user == LOCALE_USER_DEFAULT ||
            user == LOCALE_SYSTEM_DEFAULT) {
            return 0x0409;
        }
        return user;
    }
    return lcid;
}

bool EqualsAsciiNoCase(const char* a, const std::string& b) {
    // Equal lengths are settled first, which keeps a[i] inside the string in the loop.
    if (std::strlen(a) != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Widens char by char, which is right only for ASCII. The table names, ICU tags and digits passed
// in are ASCII.
std::u16string Widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// The ICU locale ID of an LCID without keywords ("en_US"); empty when ICU
// knows no locale for it.
std::string IcuLocaleOfLcid(LCID lcid) {
    // These two stand for no particular language, so callers get the empty result that means no
    // locale.
    if (lcid == LOCALE_INVARIANT || lcid == 0) return {};
    for (const SortName& row : kSortNames) {
        // 0x10407 becomes 0x0407. The sort order is lost here, so LocaleNameOf has to look in the
        // table before it comes this way.
        if (row.lcid == lcid) lcid &= 0xFFFF;  // the locale of the default sort
    }
    char id[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(lcid, id, sizeof(id), &status);
    // ICU reports a result that fills the buffer without a terminator as a warning, not a failure,
    // so it needs a test of its own before the buffer is read as a string.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
    char base[ULOC_FULLNAME_CAPACITY] = {};
    status = U_ZERO_ERROR;
    // Drops keywords: "de_DE@collation=phonebook" becomes "de_DE".
    uloc_getBaseName(id, base, sizeof(base), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
    if (base[0] == 0 || std::strcmp(base, "root") == 0) return {};
    return base;
}

// Language, script, region and variant of an ICU locale ID with likely
// subtags added.
std::string LikelyKey(const char* id) {
    // Gives short and long forms of a locale one key: "zh_TW" and "zh_Hant_TW" both become
    // "zh_Hant_TW_", the last part being an empty variant.
    char full[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(id, full, sizeof(full), &status);
    if (U_FAILURE(status)) return {};
    char language[ULOC_LANG_CAPACITY] = {};
    char script[ULOC_SCRIPT_CAPACITY] = {};
    char region[ULOC_COUNTRY_CAPACITY] = {};
    char variant[ULOC_FULLNAME_CAPACITY] = {};
    // ICU calls do nothing once status holds a failure, so one check after the four is enough.
    uloc_getLanguage(full, language, sizeof(language), &status);
    uloc_getScript(full, script, sizeof(script), &status);
    uloc_getCountry(full, region, sizeof(region), &status);
    uloc_getVariant(full, variant, sizeof(variant), &status);
    if (U_FAILURE(status)) return {};
    return std::string(language) + "_" + script + "_" + region + "_" + variant;
}

// The locale name of an LCID ("en-US", "zh-TW", "es-ES_tradnl"); empty when
// there is none.
std::u16string LocaleNameOf(LCID lcid) {
    for (const SortName& row : kSortNames) {
        if (row.lcid == lcid) return Widen(row.name);
    }
    const std::string id = IcuLocaleOfLcid(lcid);
    if (id.empty()) return {};
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_toLanguageTag(id.c_str(), tag, sizeof(tag), false, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
    std::string name = tag;
    // Chinese locales with a region are named without their script.
    if ((name.rfind("zh-Hans-", 0) == 0 || name.rfind("zh-Hant-", 0) == 0) && name.size() > 8) {
        // Takes out the five characters after "zh": "zh-Hant-TW" becomes "zh-TW". The size test
        // above makes sure that something follows the script.
        name.erase(2, 5);
    }
    return Widen(name);
}

std::u16string FromUChars(const UChar* s, int32_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(s), static_cast<size_t>(n));
}

// Turns an ICU date pattern into a date picture of GetDateFormatW.
std::u16string PictureOfPattern(const std::u16string& pattern) {
    // The result keeps quotes and punctuation and rewrites runs of pattern letters: "M/d/yy"
    // becomes "M/d/yyyy", and "EEEE, d MMMM y" becomes "dddd, d MMMM yyyy".
    std::u16string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            // A quoted literal (or '') is the same in both syntaxes.
            size_t j = i + 1;
            // Looks for the closing quote. A doubled quote inside the literal is text and is
            // stepped over as a pair.
            while (j < pattern.size()) {
                if (pattern[j] == u'\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j stops at the end of the pattern. The minimum then copies
            // just what is left, and i moves past the end and stops the outer loop.
            out.append(pattern, i, std::min(j + 1, pattern.size()) - i);
            i = j + 1;
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter) {
            // Only ASCII letters are fields, so separators and letters of other scripts are copied
            // as they are.
            out.push_back(c);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
            case u'y':
            case u'u':
            case u'Y':
                // A year field of any length becomes the full year, so "yy" also shows four
                // digits.
                out += u"yyyy";
                break;
            case u'M':
            case u'L':
                // A date picture has no month form longer than four letters, so "MMMMM" is cut to
                // "MMMM".
                out.append(std::min<size_t>(run, 4), u'M');
                break;
            case u'd':
                out.append(std::min<size_t>(run, 2), u'd');
                break;
            case u'E':
            case u'c':
            case u'e':
                out += run >= 4 ? u"dddd" : u"ddd";
                break;
            case u'G':
                out += u"gg";
                break;
            default:
                break;  // fields a date picture cannot show
        }
        i += run;
    }
    return out;
}

// On false *formats may already hold the separators, so callers use it only on true.
bool IcuLocaleFormats(const std::string& id, LocaleFormats* formats) {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* number = unum_open(UNUM_DECIMAL, nullptr, 0, id.c_str(), nullptr, &status);
    if (U_FAILURE(status)) return false;
    UChar symbol[16];
    int32_t n = unum_getSymbol(number, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 16, &status);
    formats->decimalSeparator = U_SUCCESS(status) ? FromUChars(symbol, n) : u".";
    // Reset because ICU skips its work when it is handed a failed status. Without this, a missing
    // decimal symbol would cost the grouping symbol too.
    status = U_ZERO_ERROR;
    n = unum_getSymbol(number, UNUM_GROUPING_SEPARATOR_SYMBOL, symbol, 16, &status);
    formats->thousandSeparator = U_SUCCESS(status) ? FromUChars(symbol, n) : u",";
    unum_close(number);
    // Derived from the decimal separator rather than read from ICU. Where the comma is the decimal
    // sign, a list is split by semicolons, so "1,5;2,5" still reads as two numbers.
    formats->listSeparator = formats->decimalSeparator == u"," ? u";" : u",";

    status = U_ZERO_ERROR;
    UDateFormat* date =
        udat_open(UDAT_NONE, UDAT_SHORT, id.c_str(), nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status)) return false;
    UChar pattern[128];
    // false asks for the standard pattern letters instead of localised ones. PictureOfPattern
    // knows only the standard ones.
    n = udat_toPattern(date, false, pattern, 128, &status);
    udat_close(date);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
    formats->shortDate = PictureOfPattern(FromUChars(pattern, n));
    return true;
}

// The map is keyed by resolved LCIDs and must be touched only with the mutex held.
struct Overrides {
    std::mutex mutex;
    std::map<LCID, LocaleFormats> formats;
};

Overrides& TheOverrides() {
    static Overrides overrides;
    return overrides;
}

// Day and month names of a locale.
class DateSymbols {
  public:
    // Opens a date format just to reach its name tables. The constructor reports no failure, so
    // Valid() has to be checked before Get() is called.
    explicit DateSymbols(const std::string& id) {
        UErrorCode status = U_ZERO_ERROR;
        format_ = udat_open(UDAT_NONE, UDAT_SHORT, id.c_str(), nullptr, 0, nullptr, 0, &status);
        if (U_FAILURE(status)) format_ = nullptr;
    }
    ~DateSymbols() {
        if (format_ != nullptr) udat_close(format_);
    }
    // A copy would close the same ICU object twice.
    DateSymbols(const DateSymbols&) = delete;
    DateSymbols& operator=(const DateSymbols&) = delete;

    bool Valid() const { return format_ != nullptr; }

    // The base of `index` depends on the type: ICU counts weekdays from 1 (Sunday) and months from
    // 0. A failed look-up, or a name that does not fit, gives an empty string.
    std::u16string Get(UDateFormatSymbolType type, int32_t index) const {
        UChar text[64];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = udat_getSymbols(format_, type, index, text, 64, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
        return FromUChars(text, n);
    }

  private:
    UDateFormat* format_ = nullptr;
};

// Pads but never cuts: 7 with two digits gives "07", and 12 with one digit gives "12".
void AppendNumber(std::u16string& out, uint32_t value, size_t minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    out += Widen(digits);
}

// True when the picture shows the day of the month as a number, which takes
// the month names in their formatting (genitive) form.
bool ShowsDayNumber(const std::u16string& picture) {
    bool quoted = false;
    for (size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            // A doubled quote flips the flag twice and so leaves it unchanged, which lets this
            // scan do without a case for it.
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || c != u'd') {
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == u'd') ++run;
        // One or two d's are the day number, while longer runs are weekday names. "d MMMM" gives
        // true and "dddd, MMMM" false.
        if (run <= 2) return true;
        i += run;
    }
    return false;
}

// Reads the picture once from left to right. The month and weekday are used as table indexes
// without a check, so the date must be valid and its weekday filled in, as GetDateFormatW sees to.
std::u16string FormatDate(const DateSymbols& symbols, const SYSTEMTIME& date,
                          const std::u16string& picture) {
    const bool genitive = ShowsDayNumber(picture);
    std::u16string out;
    size_t i = 0;
    while (i < picture.size()) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            // This test comes before the literal loop, which would otherwise take the pair for an
            // empty literal and show nothing.
            if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                out.push_back(u'\'');  // '' outside quotes
                i += 2;
                continue;
            }
            ++i;
            // Copies the literal without its quotes. If the closing quote is missing, the rest of
            // the picture is shown as text.
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        out.push_back(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.push_back(picture[i++]);
            }
            continue;
        }
        // Letters that are no date field, such as h, are shown as they stand even outside quotes.
        if (c != u'd' && c != u'M' && c != u'y' && c != u'g') {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        i += run;
        switch (c) {
            case u'd':
                if (run <= 2) {
                    AppendNumber(out, date.wDay, run);
                } else {
                    // wDayOfWeek is 0 for Sunday and ICU's weekday tables start at 1, hence the +
                    // 1. The month case below goes the other way, from 1 to 12 down to 0 to 11.
                    out += symbols.Get(run == 3 ? UDAT_SHORT_WEEKDAYS : UDAT_WEEKDAYS,
                                       date.wDayOfWeek + 1);
                }
                break;
            case u'M':
                if (run <= 2) {
                    AppendNumber(out, date.wMonth, run);
                } else if (run == 3) {
                    out += symbols.Get(genitive ? UDAT_SHORT_MONTHS : UDAT_STANDALONE_SHORT_MONTHS,
                                       date.wMonth - 1);
                } else {
                    out += symbols.Get(genitive ? UDAT_MONTHS : UDAT_STANDALONE_MONTHS,
                                       date.wMonth - 1);
                }
                break;
            case u'y':
                // For 2005, "y" gives "5", "yy" gives "05", and three or more give "2005".
                if (run == 1) {
                    AppendNumber(out, date.wYear % 100, 1);
                } else if (run == 2) {
                    AppendNumber(out, date.wYear % 100, 2);
                } else {
                    AppendNumber(out, date.wYear, 1);
                }
                break;
            default:  // g, gg: the era
                // The length of the run makes no difference, and the same era entry is taken for
                // every year.
                out += symbols.Get(UDAT_ERAS, 1);
                break;
        }
    }
    return out;
}

}  // namespace

LCID LocaleNameToLCID(const char16_t* name, uint32_t flags) {
    if (name == nullptr || flags != 0) return static_cast<LCID>(Fail(ERROR_INVALID_PARAMETER));
    std::string tag;
    for (const char16_t* p = name; *p != 0; ++p) {
        // Only ASCII passes, so the narrowing below loses nothing. The length test also ends the
        // scan of an overlong string early.
        if (*p >= 0x80 || tag.size() >= LOCALE_NAME_MAX_LENGTH) {
            return static_cast<LCID>(Fail(ERROR_INVALID_PARAMETER));
        }
        tag.push_back(static_cast<char>(*p));
    }
    if (tag.empty()) return static_cast<LCID>(Fail(ERROR_INVALID_PARAMETER));
    // Tested before ICU because these names have an underscore part that is not a language subtag.
    for (const SortName& row : kSortNames) {
        if (EqualsAsciiNoCase(row.name, tag)) return row.lcid;
    }
    char id[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(tag.c_str(), id, sizeof(id), &parsed, &status);
    // ICU stops at the first subtag it cannot read and reports how far it came. Comparing that
    // with the whole length refuses a tag that is only partly understood.
    if (U_FAILURE(status) || parsed != static_cast<int32_t>(tag.size()) || id[0] == 0) {
        return static_cast<LCID>(Fail(ERROR_INVALID_PARAMETER));
    }
    const LCID lcid = uloc_getLCID(id);
    if (lcid == 0) return static_cast<LCID>(Fail(ERROR_INVALID_PARAMETER));
    // ICU falls back to the language's identifier for an unknown region or
    // script: accept only an identifier that stands for the same locale.
    const std::string back = IcuLocaleOfLcid(lcid);
    // The keys rather than the IDs are compared, because the way back may spell the same locale
    // differently, with or without its script.
    if (back.empty() || LikelyKey(back.c_str()) != LikelyKey(id)) {
        return static_cast<LCID>(Fail(ERROR_INVALID_PARAMETER));
    }
    return lcid;
}

int32_t LCIDToLocaleName(LCID lcid, char16_t* name, int32_t count, uint32_t flags) {
    if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
    // Only these two defaults are replaced. An lcid of 0 goes on as it is and fails below, as it
    // has no name.
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) lcid = ResolveLcid(lcid);
    const std::u16string text = LocaleNameOf(lcid);
    if (text.empty()) return Fail(ERROR_INVALID_PARAMETER);
    return Deliver(text, name, count);
}

bool GetLocaleFormats(LCID lcid, LocaleFormats* formats) {
    // Resolved first, so that a default LCID finds an override stored for the user's own locale.
    lcid = ResolveLcid(lcid);
    {
        // The lock covers only the search and the copy, and is released before ICU is asked.
        Overrides& overrides = TheOverrides();
        std::lock_guard<std::mutex> lock(overrides.mutex);
        const auto it = overrides.formats.find(lcid);
        if (it != overrides.formats.end()) {
            *formats = it->second;
            return true;
        }
    }
    const std::string id = IcuLocaleOfLcid(lcid);
    return !id.empty() && IcuLocaleFormats(id, formats);
}

void OverrideLocaleFormats(LCID lcid, const LocaleFormats& formats) {
    Overrides& overrides = TheOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    // Stored under the resolved LCID, the key that GetLocaleFormats searches for. A second call
    // for the same locale replaces the first.
    overrides.formats[ResolveLcid(lcid)] = formats;
}

void ClearLocaleFormatOverrides() {
    Overrides& overrides = TheOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    overrides.formats.clear();
}

int32_t GetLocaleInfoW(LCID lcid, LCTYPE type, char16_t* data, int32_t count) {
    lcid = ResolveLcid(lcid);
    // Removed so that the switch sees the bare type. The flag has no other effect here.
    type &= ~LOCALE_NOUSEROVERRIDE;
    std::u16string text;
    switch (type) {
        case LOCALE_SISO639LANGNAME:
        case LOCALE_SISO3166CTRYNAME: {
            const std::string id = IcuLocaleOfLcid(lcid);
            if (id.empty()) return Fail(ERROR_INVALID_PARAMETER);
            char part[ULOC_FULLNAME_CAPACITY] = {};
            UErrorCode status = U_ZERO_ERROR;
            if (type == LOCALE_SISO639LANGNAME) {
                uloc_getLanguage(id.c_str(), part, sizeof(part), &status);
            } else {
                uloc_getCountry(id.c_str(), part, sizeof(part), &status);
            }
            // ICU succeeds with an empty string when the locale lacks the part, for example a
            // region for "en". That counts as a failure here.
            if (U_FAILURE(status) || part[0] == 0) return Fail(ERROR_INVALID_PARAMETER);
            text = Widen(part);
            break;
        }
        case LOCALE_SNAME:
            text = LocaleNameOf(lcid);
            if (text.empty()) return Fail(ERROR_INVALID_PARAMETER);
            break;
        case LOCALE_SDECIMAL:
        case LOCALE_STHOUSAND:
        case LOCALE_SLIST:
        case LOCALE_SSHORTDATE: {
            LocaleFormats formats;
            if (!GetLocaleFormats(lcid, &formats)) return Fail(ERROR_INVALID_PARAMETER);
            text = type == LOCALE_SDECIMAL    ? formats.decimalSeparator
                   : type == LOCALE_STHOUSAND ? formats.thousandSeparator
                   : type == LOCALE_SLIST     ? formats.listSeparator
                                              : formats.shortDate;
            break;
        }
        default:
            return Fail(ERROR_INVALID_FLAGS);
    }
    return Deliver(text, data, count);
}

int32_t GetDateFormatW(LCID lcid, uint32_t flags, const SYSTEMTIME* date, const char16_t* format,
                       char16_t* out, int32_t count) {
    // A picture and a flag exclude each other. Without a picture, 0 and DATE_SHORTDATE both mean
    // the locale's short date.
    if ((flags & ~DATE_SHORTDATE) != 0 || (format != nullptr && flags != 0)) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    lcid = ResolveLcid(lcid);
    // The date alone counts: the time fields are neither checked nor shown,
    // and the day of the week follows from the date.
    SYSTEMTIME day{};
    if (date != nullptr) {
        day.wYear = date->wYear;
        day.wMonth = date->wMonth;
        day.wDay = date->wDay;
    } else {
        // Without a date, today is taken in local time: near midnight it can differ from the UTC
        // day.
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        SYSTEMTIME utc;
        if (!FileTimeToSystemTime(&now, &utc) || !SystemTimeToTzSpecificLocalTime(&utc, &day)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    }
    FILETIME fileTime;
    // The trip to a FILETIME and back refuses impossible dates such as 30 February and works out
    // wDayOfWeek, whatever the caller had put there.
    if (!SystemTimeToFileTime(&day, &fileTime) || !FileTimeToSystemTime(&fileTime, &day)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::u16string picture;
    if (format != nullptr) {
        picture = format;
    } else {
        LocaleFormats formats;
        // The picture may come from an override, but the day and month names below come from ICU
        // even then, so a locale unknown to ICU still fails.
        if (!GetLocaleFormats(lcid, &formats)) return Fail(ERROR_INVALID_PARAMETER);
        picture = formats.shortDate;
    }
    const std::string id = IcuLocaleOfLcid(lcid);
    if (id.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const DateSymbols symbols(id);
    if (!symbols.Valid()) return Fail(ERROR_INVALID_PARAMETER);
    return Deliver(FormatDate(symbols, day, picture), out, count);
}

}  // namespace mw::platform
