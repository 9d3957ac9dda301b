/*
 * Turns failures into mw::exception objects that carry a numeric code, and turns whatever was
 * caught back into a 16-bit result. The throwing helpers and MapCurrentException share nothing but
 * that code. HRESULT and last-error values are reduced to it or built here too.
 */
#include "common/error.h"

#include <new>

#include "platform/last_error.h"

namespace mw {

void ThrowError(uint32_t code) { throw exception(code); }

void ThrowHResultError(HRESULT hr, uint32_t code) {
    if (hr == E_OUTOFMEMORY || hr == STG_E_INSUFFICIENTMEMORY) throw exception(kErrOutOfMemory);
    if (hr == STG_E_FILEALREADYEXISTS) throw exception(kErrInvalidInput);
    throw exception(code);
}

void TranslateStructuredException(uint32_t, void*) { throw exception(kErrStructured); }

int32_t SaveLastError() { return static_cast<int32_t>(platform::GetLastError()); }

HRESULT HResultFromLastError(HRESULT fallback) {
    const int32_t err = SaveLastError();
    if (err == 0) return fallback;
    // A negative value already has the HRESULT failure bit, so it passes unwrapped; a positive 5
    // becomes 0x80070005.
    if (err < 0) return err;
    return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu));
}

bool InitCom() { return true; }
void UninitCom() {}

uint16_t MapCurrentException() {
    try {
        // Rethrowing lets the handlers below sort the exception by type.
        throw;
    } catch (const exception& e) {
        return static_cast<uint16_t>(e.code == kErrStructured ? kErrGeneral : e.code);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    } catch (const ComError& e) {
        return e.hr == E_OUTOFMEMORY ? kErrOutOfMemory : kErrGeneral;
    } catch (...) {
        return kErrGeneral;
    }
}

}  // namespace mw
