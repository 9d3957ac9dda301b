// The program's error model: one exception type carrying an error code, the
// operations that raise it, and the rule by which the document entry points
// turn whatever reaches them into a 16-bit result code.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/win_types.h"

namespace mw {

// Error codes (u32 inside the filter, u16 at the entry points).
enum ErrorCode : uint32_t {
    kErrSuccess = 0,
    kErrInvalidInput = 1,       // no input, too small, not a package, bad host buffer
    kErrInconsistent = 2,       // records that contradict each other
    kErrOutOfMemory = 3,
    kErrRead = 4,               // read failure or truncated input
    kErrWrite = 5,              // write failure or output not writable
    kErrGeneral = 9,            // failed DOM or other COM call, any other exception
    kErrUnsupportedVersion = 10,
    kErrStructured = 4096,      // a translated structured exception; reported as 9
};

// The program's exception. Carries no message of its own; `what` is the base's.
class exception : public std::exception {
public:
    explicit exception(uint32_t code) : code(code) {}
    uint32_t code;
};

// Stands for the COM error object raised when a COM call fails through a
// smart pointer (for example E_POINTER from a null interface).
class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr) : hr(hr) {}
    HRESULT Error() const { return hr; }
    HRESULT hr;
};

// Throws mw::exception with `code`. Never returns.
[[noreturn]] void ThrowError(uint32_t code);

// Throws mw::exception after a failed COM call: 3 for E_OUTOFMEMORY and
// STG_E_INSUFFICIENTMEMORY, 1 for STG_E_FILEALREADYEXISTS, else `code`.
[[noreturn]] void ThrowHResultError(HRESULT hr, uint32_t code);

// The structured-exception translator: always throws mw::exception(4096).
// Linux has no structured exceptions; kept so that the mapping stays whole.
[[noreturn]] void TranslateStructuredException(uint32_t exceptionCode, void* info);

// The calling thread's last error as a signed value.
int32_t SaveLastError();

// HRESULT for the last error: `fallback` when it is 0, itself when negative,
// else 0x80070000 | (error & 0xFFFF).
HRESULT HResultFromLastError(HRESULT fallback);

// COM apartment set-up is a no-op on Linux; InitCom reports whether the
// caller must balance it with UninitCom.
bool InitCom();
void UninitCom();

// Maps the exception currently being handled to an entry-point result code.
// REQUIRES: called inside a catch block.
uint16_t MapCurrentException();

// The entry-point guard: runs `body` (construct, run, destroy the working
// object) and maps what it throws. Returns 9 when the module is not set up.
template <typename Body>
uint16_t RunGuarded(Body&& body);

bool ModuleIsSetUp();

template <typename Body>
uint16_t RunGuarded(Body&& body) {
    const bool balance = InitCom();
    uint16_t result = 0;
    if (!ModuleIsSetUp()) {
        result = kErrGeneral;
    } else {
        try {
            body();
        } catch (...) {
            result = MapCurrentException();
        }
    }
    if (balance) UninitCom();
    return result;
}

}  // namespace mw
