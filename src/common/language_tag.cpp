/*
 * Converts between language tags and LCIDs through a table of two locale functions, and reads
 * language values that may be either. ParseLanguageValue tries the numeric forms first and hands
 * the text to LanguageTagToLcid only when they fail. The two conversions catch every exception and
 * report failure by their result, so callers need no handler.
 */
#include "common/language_tag.h"

#include <algorithm>
#include <iterator>

#include "common/value_parse.h"
#include "platform/locale.h"

namespace mw {

const LocaleFunctions& ResolveLocaleFunctions() {
    // Both services are part of the platform layer here, so both resolve.
    static const LocaleFunctions functions{&platform::LocaleNameToLCID,
                                           &platform::LCIDToLocaleName};
    return functions;
}

uint32_t LanguageTagToLcid(std::u16string_view tag) {
    try {
        const LocaleFunctions& functions = ResolveLocaleFunctions();
        // No other language service exists on this platform.
        if (functions.localeNameToLcid == nullptr) return 0;
        // Language tags are short: one that fits is terminated on the stack.
        char16_t buffer[platform::LOCALE_NAME_MAX_LENGTH + 1];
        // The view need not be zero-terminated, but the service expects it. The strict comparison
        // leaves room for the terminator; longer text goes through a heap string.
        if (tag.size() < std::size(buffer)) {
            std::copy(tag.begin(), tag.end(), buffer);
            buffer[tag.size()] = 0;
            return functions.localeNameToLcid(buffer, 0);
        }
        return functions.localeNameToLcid(std::u16string(tag).c_str(), 0);
    } catch (...) {
        return 0;
    }
}

bool LcidToLanguageTag(uint16_t lcid, std::u16string& tag) {
    tag.clear();
    try {
        const LocaleFunctions& functions = ResolveLocaleFunctions();
        char16_t name[platform::LOCALE_NAME_MAX_LENGTH] = {};
        // The returned length counts the terminator, so 1 means an empty name and falls through to
        // the ISO codes.
        if (functions.lcidToLocaleName != nullptr &&
            functions.lcidToLocaleName(lcid, name, platform::LOCALE_NAME_MAX_LENGTH, 0) > 1) {
            tag = name;
            return true;
        }
        char16_t language[platform::LOCALE_NAME_MAX_LENGTH] = {};
        if (platform::GetLocaleInfoW(lcid, platform::LOCALE_SISO639LANGNAME, language,
                                     platform::LOCALE_NAME_MAX_LENGTH) <= 1) {
            return false;
        }
        tag = language;
        char16_t country[platform::LOCALE_NAME_MAX_LENGTH] = {};
        // A missing country is no failure: the language alone, such as "en", is still a valid
        // result.
        if (platform::GetLocaleInfoW(lcid, platform::LOCALE_SISO3166CTRYNAME, country,
                                     platform::LOCALE_NAME_MAX_LENGTH) > 1) {
            tag += u'-';
            tag += country;
        }
        return true;
    } catch (...) {
        // An exception can arrive after the language was stored, so the tag is emptied again to
        // match the false result.
        tag.clear();
        return false;
    }
}

bool ParseLcidNumber(std::u16string_view text, uint32_t* lcid) {
    if (ParseHexDigits(text, lcid, 4)) return true;
    uint32_t value = 0;
    if (!ParseUInt32(text, &value) || value == 0) return false;
    *lcid = value;
    return true;
}

bool ParseLanguageValue(std::u16string_view text, uint32_t* lcid) {
    if (ParseLcidNumber(text, lcid)) return true;
    // Masking comes before the zero test, so an LCID with only high bits set counts as unknown.
    const uint32_t value = LanguageTagToLcid(text) & 0xFFFF;
    if (value == 0) return false;
    *lcid = value;
    return true;
}

}  // namespace mw
