// The whole export: the input as a host document buffer in a global memory
// handle, through MV_Export into a new global memory handle, which is freed.
// Inputs above kMaxInputBytes are skipped, so that a large seed does not stall
// the run under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mwdocx/mwdocx.h"

namespace {
constexpr size_t kMaxInputBytes = 1024 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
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
