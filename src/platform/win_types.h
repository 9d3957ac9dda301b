// Win32 type names and constants that the filter code relies on, defined for
// Linux. Only what the code uses is here; no platform header is included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mwdocx/mwdocx.h"

using HRESULT = int32_t;
using COLORREF = uint32_t;
using LCID = uint32_t;
using HMODULE = void*;
using HINSTANCE = void*;
using HDC = void*;
using HEAP = void*;

// The casts keep the top bit, which makes each failure code a negative HRESULT; 0x80004005 would
// not fit int32_t as a positive value.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);

// Only the sign decides, so S_FALSE (1) counts as success. Compare with S_OK where the two must be
// told apart.
inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
inline constexpr bool Failed(HRESULT hr) { return hr < 0; }

// These are plain unsigned codes, not HRESULTs. Succeeded would accept ERROR_FILE_NOT_FOUND, as 2
// is not negative, so test them against ERROR_SUCCESS instead.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
