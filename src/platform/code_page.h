// Code-page conversion with the semantics of the Win32 functions the filter
// calls (IsValidCodePage, MultiByteToWideChar, WideCharToMultiByte), over
// ICU converters named as ICU names the Windows code pages ("windows-1252",
// "windows-932", ...).
//
// Supported: the pseudo code pages CP_ACP and CP_THREAD_ACP (the system's
// ANSI code page), CP_OEMCP (437), CP_MACCP (10000) and CP_SYMBOL (42,
// bytes 0x20..0xFF as U+F020..U+F0FF), and every code page that ICU can
// convert except UTF-16/UTF-32 (1200, 1201, 12000, 12001) and UTF-7 (65000).
// Failures return 0 and set the last error.
#pragma once

#include <cstdint>

#include "mwdocx/mwdocx.h"

namespace mw::platform {

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_OEMCP = 1;
constexpr uint32_t CP_MACCP = 2;
constexpr uint32_t CP_THREAD_ACP = 3;
constexpr uint32_t CP_SYMBOL = 42;
constexpr uint32_t CP_UTF7 = 65000;
constexpr uint32_t CP_UTF8 = 65001;

constexpr uint32_t MB_PRECOMPOSED = 0x1;
constexpr uint32_t MB_ERR_INVALID_CHARS = 0x8;

constexpr uint32_t WC_DISCARDNS = 0x10;
constexpr uint32_t WC_SEPCHARS = 0x20;
constexpr uint32_t WC_DEFAULTCHAR = 0x40;
constexpr uint32_t WC_ERR_INVALID_CHARS = 0x80;
constexpr uint32_t WC_COMPOSITECHECK = 0x200;
constexpr uint32_t WC_NO_BEST_FIT_CHARS = 0x400;

constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_INVALID_FLAGS = 1004;
constexpr uint32_t ERROR_NO_UNICODE_TRANSLATION = 1113;

// True when the code page (not a pseudo code page) can be converted here.
bool IsValidCodePage(uint32_t codePage);

// The code page a pseudo code page stands for (CP_ACP gives the system's
// ANSI code page); other code pages unchanged.
uint32_t ResolveCodePage(uint32_t codePage);

// Converts `length` bytes (-1: up to and including the terminating zero) to
// UTF-16. With outCount 0 returns the number of code units needed; else
// writes at most outCount units and returns the number written, failing with
// ERROR_INSUFFICIENT_BUFFER when they do not fit. Undecodable bytes become
// the replacement character, or fail with ERROR_NO_UNICODE_TRANSLATION under
// MB_ERR_INVALID_CHARS. A length of 0 fails with ERROR_INVALID_PARAMETER.
// REQUIRES: bytes holds length bytes (or is NUL-terminated for -1); out
// holds outCount units.
int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* bytes, int32_t length,
                            char16_t* out, int32_t outCount);

// Converts `length` UTF-16 code units (-1: up to and including the
// terminating zero) to the code page. Characters the code page cannot hold
// become `defaultChar` (null: "?") and set *usedDefault when given; best-fit
// mappings are used unless WC_NO_BEST_FIT_CHARS is set. WC_COMPOSITECHECK,
// WC_DISCARDNS, WC_SEPCHARS and WC_DEFAULTCHAR are accepted. For UTF-8 and
// GB18030 only WC_ERR_INVALID_CHARS is allowed and defaultChar and
// usedDefault must be null; CP_SYMBOL allows no flags. Output sizing and
// errors as for MultiByteToWideChar.
// REQUIRES: defaultChar is null or NUL-terminated.
int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int32_t length,
                            char* out, int32_t outCount, const char* defaultChar,
                            BOOL* usedDefault);

}  // namespace mw::platform
