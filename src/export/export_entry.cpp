// MV_Export: the export road is not built yet.
#include "common/error.h"

extern "C" MWDOCX_API uint16_t MV_Export(HGLOBAL, HANDLE, HGLOBAL*, void*, uint32_t*) {
    return mw::RunGuarded([] { mw::ThrowError(mw::kErrGeneral); });
}
