// Language tags ("en-US") and the 16-bit language identifiers (LCIDs) the
// host stores, both ways, and the parsing of the language values of the
// format (tags, or in older documents hexadecimal or decimal identifiers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace mw {

// The locale-name services, looked up once per process; either may be
// missing (null).
struct LocaleFunctions {
    LCID (*localeNameToLcid)(const char16_t* name, uint32_t flags);
    int32_t (*lcidToLocaleName)(LCID lcid, char16_t* name, int32_t count, uint32_t flags);
};
const LocaleFunctions& ResolveLocaleFunctions();

// The LCID of a language tag, 0 when it is unknown (or the service is
// missing). Never throws.
uint32_t LanguageTagToLcid(std::u16string_view tag);

// tag = the language tag of an LCID: the locale name, else the ISO 639
// language and, when there is one, "-" and the ISO 3166 country. False with
// tag empty when neither gives a name. Never throws.
bool LcidToLanguageTag(uint16_t lcid, std::u16string& tag);

// Four hexadecimal digits ("0409"; four digits are always hexadecimal, so
// "1033" is 0x1033), else a non-zero decimal number.
bool ParseLcidNumber(std::u16string_view text, uint32_t* lcid);

// ParseLcidNumber, else the LCID of a language tag whose low 16 bits are not
// 0 (those bits are stored). False leaves *lcid unchanged.
bool ParseLanguageValue(std::u16string_view text, uint32_t* lcid);

}  // namespace mw
