// The whole export: the input as a host document buffer in a global memory
// handle, through MV_Export into a new global memory handle, which is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mwdocx/mwdocx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, size);
    if (input == nullptr) return 0;
    if (size) {
        std::memcpy(GlobalLock(input), data, size);
        GlobalUnlock(input);
    }
    HGLOBAL package = nullptr;
    uint32_t packageSize = 0;
    MV_Export(input, INVALID_HANDLE_VALUE, &package, nullptr, &packageSize);
    GlobalFree(input);
    if (package != nullptr) GlobalFree(package);
    return 0;
}
