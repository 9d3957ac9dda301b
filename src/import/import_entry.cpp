// MV_Import: the import road is not built yet.
#include "common/error.h"

extern "C" MWDOCX_API uint16_t MV_Import(HGLOBAL, HANDLE, const void*, uint64_t*, void*, uintptr_t) {
    return mw::RunGuarded([] { mw::ThrowError(mw::kErrGeneral); });
}
