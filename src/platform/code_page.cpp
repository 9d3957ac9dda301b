/*
 * Converts text between byte code pages and UTF-16 through ICU converters, reporting failure the
 * Win32 way: a 0 result with the last error set. Both conversions check their arguments, resolve a
 * pseudo code page to a real one, and then either map symbol bytes by arithmetic or borrow a
 * converter from a per-thread cache. ICU runs twice, first to measure and then to write into a
 * local string, so the caller's buffer is touched only after the whole conversion has succeeded.
 * Cached converters outlive the call, so each conversion must set its own callbacks and clear
 * leftover state before relying on them.
 */
#include "platform/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/system_values.h"
#include "platform/win_types.h"

namespace mw::platform {

namespace {

constexpr uint32_t kOemCodePage = 437;
constexpr uint32_t kMacCodePage = 10000;
constexpr uint32_t kGb18030CodePage = 54936;
// Of these accepted bits only MB_ERR_INVALID_CHARS changes a conversion. The others pass the flag
// check and have no further effect, except that the symbol code page rejects any nonzero flags.
constexpr uint32_t kMultiByteFlags = MB_PRECOMPOSED | 0x2 | 0x4 | MB_ERR_INVALID_CHARS;
constexpr uint32_t kWideCharFlags = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                    WC_ERR_INVALID_CHARS | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;

// Code pages whose ICU name is not "windows-<number>".
struct NamedCodePage {
    uint32_t codePage;
    const char* name;
};
constexpr NamedCodePage kNamedCodePages[] = {
    {37, "ibm-37"},         {500, "ibm-500"},      {875, "ibm-875"},       {1026, "ibm-1026"},
    {1047, "ibm-1047"},     {20932, "euc-jp"},     {50220, "iso-2022-jp"}, {50221, "iso-2022-jp"},
    {50222, "iso-2022-jp"}, {28591, "iso-8859-1"}, {38598, "iso-8859-8"},  {50225, "iso-2022-kr"},
    {51932, "euc-jp"},      {52936, "hz-gb-2312"},
};

// Code pages ICU converts that are not byte code pages for these functions.
bool IsExcludedCodePage(uint32_t codePage) {
    // ICU could open these, so they have to be turned away by number before a name is built for
    // them.
    return codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001 ||
           codePage == CP_UTF7;
}

// These numbers never reach ICU. Callers resolve them first, and CP_SYMBOL, which ResolveCodePage
// leaves unchanged, is handled before a converter is requested.
bool IsPseudoCodePage(uint32_t codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP ||
           codePage == CP_THREAD_ACP || codePage == CP_SYMBOL;
}

// The table is searched first, and any other number is formatted, so 932 gives "windows-932". The
// longest possible result, "windows-4294967295", is 18 characters and fits the 32-byte buffer with
// its terminator.
void ConverterName(uint32_t codePage, char (&name)[32]) {
    for (const NamedCodePage& row : kNamedCodePages) {
        if (row.codePage == codePage) {
            std::snprintf(name, sizeof(name), "%s", row.name);
            return;
        }
    }
    std::snprintf(name, sizeof(name), "windows-%u", codePage);
}

// A few open converters per thread (ICU converters are not shared between
// threads); closed when the thread ends.
class ConverterCache {
  public:
    ~ConverterCache() {
        for (Entry& e : entries_) {
            if (e.converter != nullptr) ucnv_close(e.converter);
        }
    }

    // The converter of a real code page, reset; null when there is none.
    UConverter* Get(uint32_t codePage) {
        // Pseudo code pages give null here, so IsValidCodePage(CP_ACP) is false even though the
        // conversions accept CP_ACP.
        if (IsExcludedCodePage(codePage) || IsPseudoCodePage(codePage)) return nullptr;
        for (Entry& e : entries_) {
            if (e.converter != nullptr && e.codePage == codePage) {
                // A stateful encoding such as iso-2022-jp may have stopped in a shifted state, or
                // with part of a character pending. Without the reset that state would leak into
                // the next text.
                ucnv_reset(e.converter);
                return e.converter;
            }
        }
        char name[32];
        ConverterName(codePage, name);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
        // A failed open returns before a slot is chosen, so an unknown code page does not push a
        // working converter out of the cache.
        if (U_FAILURE(status) || converter == nullptr) return nullptr;
        // Slots are replaced in rotation, regardless of recent use: with 8 slots, the ninth
        // distinct code page closes the converter in slot 0. A pointer from Get is therefore good
        // only until later calls on the same thread replace its slot, and should not be kept.
        Entry& slot = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        if (slot.converter != nullptr) ucnv_close(slot.converter);
        slot.codePage = codePage;
        slot.converter = converter;
        return converter;
    }

  private:
    struct Entry {
        uint32_t codePage = 0;
        UConverter* converter = nullptr;
    };
    std::array<Entry, 8> entries_{};
    size_t next_ = 0;
};

UConverter* ConverterFor(uint32_t codePage) {
    thread_local ConverterCache cache;
    return cache.Get(codePage);
}

// Returns 0 as well as setting the error, so callers can write `return Fail(...)` in one step.
int32_t Fail(uint32_t error) {
    SetLastError(error);
    return 0;
}

// Copies a finished conversion to the caller's buffer with the Win32 sizing
// rules.
template <typename Unit>
int32_t Deliver(const std::basic_string<Unit>& result, Unit* out, int32_t outCount) {
    const int32_t size = static_cast<int32_t>(result.size());
    // An empty result counts as a failure because 0 is the error return and could not be told
    // apart from success.
    if (size == 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    // A size query must return before the copy, since `out` may be null when outCount is 0.
    if (outCount == 0) return size;
    // Nothing is copied partially: a result of 5 units with outCount 4 fails and leaves `out` as
    // it was.
    if (size > outCount) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, result.data(), result.size() * sizeof(Unit));
    return size;
}

// What the from-Unicode callback does with a character the code page lacks.
struct FromUnicodeContext {
    bool stop;             // fail the conversion
    bool useSubstitution;  // write the converter's own substitution
    const char* defaultChar;
    int32_t defaultLength;
    bool usedDefault;
};

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                         int32_t, UChar32, UConverterCallbackReason reason, UErrorCode* status) {
    // ICU also calls this for events that carry no character, for example from ucnv_reset between
    // the two passes. Writing a substitute then would be wrong.
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    auto* ctx = static_cast<FromUnicodeContext*>(const_cast<void*>(context));
    if (ctx->stop) return;  // keep the error: the conversion fails
    *status = U_ZERO_ERROR;
    // The status was cleared just above because ICU's write helpers do nothing when handed a
    // failure status, and because a remaining error would end the conversion.
    if (ctx->useSubstitution) {
        ucnv_cbFromUWriteSub(args, 0, status);
    } else {
        ucnv_cbFromUWriteBytes(args, ctx->defaultChar, ctx->defaultLength, 0, status);
        ctx->usedDefault = true;
    }
}

// Puts the plain substitution callback back when the conversion ends, so that
// no converter keeps a pointer to a finished call's context.
struct CallbackDetacher {
    UConverter* converter;
    ~CallbackDetacher() {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                              &status);
    }
};

}  // namespace

uint32_t ResolveCodePage(uint32_t codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
            return GetACP();
        case CP_OEMCP:
            return kOemCodePage;
        case CP_MACCP:
            return kMacCodePage;
        default:
            return codePage;
    }
}

bool IsValidCodePage(uint32_t codePage) {
    return ConverterFor(codePage) != nullptr;
}

int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* bytes, int32_t length,
                            char16_t* out, int32_t outCount) {
    if (bytes == nullptr || length == 0 || length < -1 || outCount < 0 ||
        (out == nullptr && outCount != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((flags & ~kMultiByteFlags) != 0) return Fail(ERROR_INVALID_FLAGS);
    // With length -1 the terminator is counted and converted like any other byte: "ab" gives a
    // count of 3 and, in a single-byte code page, 3 units ending in zero. With an explicit length
    // no terminator is added.
    const size_t count = length < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(length);
    if (count > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    codePage = ResolveCodePage(codePage);

    std::u16string result;
    if (codePage == CP_SYMBOL) {
        if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
        result.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            // Control bytes keep their value and the rest move to the private use area: 0x41
            // becomes U+F041, while 0x0A stays U+000A.
            result[i] = b < 0x20 ? b : static_cast<char16_t>(0xF000 + b);
        }
        return Deliver(result, out, outCount);
    }

    UConverter* converter = ConverterFor(codePage);
    if (converter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    UErrorCode status = U_ZERO_ERROR;
    // Set on every call, because a cached converter still has the callback chosen by the previous
    // one.
    ucnv_setToUCallBack(converter,
                        (flags & MB_ERR_INVALID_CHARS) != 0 ? UCNV_TO_U_CALLBACK_STOP
                                                            : UCNV_TO_U_CALLBACK_SUBSTITUTE,
                        nullptr, nullptr, nullptr, &status);
    const int32_t needed =
        ucnv_toUChars(converter, nullptr, 0, bytes, static_cast<int32_t>(count), &status);
    // Overflow is the expected outcome of measuring with a null buffer, and `needed` is then the
    // full length. Any other failure means the input could not be decoded.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    result.resize(static_cast<size_t>(needed));
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    // The capacity is exactly `needed`, leaving no room for ICU's terminator. ICU reports that as
    // a warning, which U_FAILURE does not count as an error.
    const int32_t written = ucnv_toUChars(converter, result.data(), needed, bytes,
                                          static_cast<int32_t>(count), &status);
    if (U_FAILURE(status)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    result.resize(static_cast<size_t>(written));
    return Deliver(result, out, outCount);
}

int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int32_t length,
                            char* out, int32_t outCount, const char* defaultChar,
                            BOOL* usedDefault) {
    if (text == nullptr || length == 0 || length < -1 || outCount < 0 ||
        (out == nullptr && outCount != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((flags & ~kWideCharFlags) != 0) return Fail(ERROR_INVALID_FLAGS);
    size_t count = static_cast<size_t>(length);
    if (length < 0) {
        count = 0;
        while (text[count] != 0) ++count;
        ++count;
    }
    if (count > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    codePage = ResolveCodePage(codePage);
    // Tested after resolving, so if CP_ACP stands for UTF-8 the stricter UTF-8 argument rules
    // apply to it as well.
    const bool unicodePage = codePage == CP_UTF8 || codePage == kGb18030CodePage;
    if (unicodePage) {
        if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
        if (defaultChar != nullptr || usedDefault != nullptr) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
    } else if ((flags & WC_ERR_INVALID_CHARS) != 0) {
        return Fail(ERROR_INVALID_FLAGS);
    }

    const char* substitute = defaultChar != nullptr ? defaultChar : "?";
    // The default character is held to one or two bytes, so a longer string such as "abc"
    // contributes only "ab".
    const int32_t substituteLength =
        static_cast<int32_t>(std::min<size_t>(std::max<size_t>(std::strlen(substitute), 1), 2));
    // Cleared before converting, so it reads 0 if the conversion itself fails. The argument
    // failures above leave it untouched.
    if (usedDefault != nullptr) *usedDefault = 0;

    std::string result;
    if (codePage == CP_SYMBOL) {
        if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
        bool used = false;
        for (size_t i = 0; i < count; ++i) {
            const char16_t c = text[i];
            if (c < 0x20) {
                result.push_back(static_cast<char>(c));
            } else if (c >= 0xF020 && c <= 0xF0FF) {
                result.push_back(static_cast<char>(c & 0xFF));
            } else {
                result.append(substitute, static_cast<size_t>(substituteLength));
                used = true;
            }
        }
        if (used && usedDefault != nullptr) *usedDefault = 1;
        return Deliver(result, out, outCount);
    }

    UConverter* converter = ConverterFor(codePage);
    if (converter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    FromUnicodeContext context{unicodePage && (flags & WC_ERR_INVALID_CHARS) != 0, unicodePage,
                               substitute, substituteLength, false};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, FromUnicodeCallback, &context, nullptr, nullptr, &status);
    // Declared after `context`, so it is destroyed first and the converter lets go of the context
    // while it still exists.
    const CallbackDetacher detacher{converter};
    // Also a lasting setting on the cached converter, so it is written both ways instead of only
    // being switched off.
    ucnv_setFallback(converter, (flags & WC_NO_BEST_FIT_CHARS) == 0);
    const int32_t needed =
        ucnv_fromUChars(converter, nullptr, 0, text, static_cast<int32_t>(count), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    result.resize(static_cast<size_t>(needed));
    status = U_ZERO_ERROR;
    // The measuring pass runs the same callback and may already have set this; only the writing
    // pass should decide it.
    context.usedDefault = false;
    ucnv_reset(converter);
    const int32_t written = ucnv_fromUChars(converter, result.data(), needed, text,
                                            static_cast<int32_t>(count), &status);
    if (U_FAILURE(status)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    result.resize(static_cast<size_t>(written));
    // Set before delivery, so the caller learns of a replaced character even from a size query or
    // when the buffer proves too small.
    if (context.usedDefault && usedDefault != nullptr) *usedDefault = 1;
    return Deliver(result, out, outCount);
}

}  // namespace mw::platform
