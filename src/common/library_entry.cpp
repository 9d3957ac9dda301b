// Library entry: process attach and detach run as the library's constructor
// and destructor; GetFilterInfo describes the filter to the host.
#include <cstring>

#include "common/error.h"
#include "common/module_state.h"
#include "platform/memory_query.h"
#include "platform/module.h"

namespace mw {

bool ModuleIsSetUp() {
    return ModuleHeap() != nullptr;
}

namespace {

// The FilterInfo record, little-endian.
constexpr uint32_t kFilterInfoSize = 56;
constexpr uint32_t kHostDataVersion = 1800;
static_assert(kFilterInfoSize == MW_FILTER_INFO_SIZE);

void PutU32(uint8_t* record, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A dlopen cannot be refused from a constructor: when no heap is obtained the
// module stays not set up and the document entry points fail with 9.
__attribute__((constructor)) void LibraryLoad() {
    DllMain(platform::CurrentModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void LibraryUnload() {
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
}  // namespace mw

extern "C" MWDOCX_API void GetFilterInfo(MW_FILTER_INFO* info) {
    using namespace mw;
    if (platform::IsBadReadRange(info, 4)) return;
    uint32_t n = 0;
    std::memcpy(&n, info, 4);
    if (n > kFilterInfoSize) n = kFilterInfoSize;
    uint8_t record[kFilterInfoSize] = {};
    PutU32(record, 0, n);
    PutU32(record, 4, kHostDataVersion);
    PutU32(record, 8, kHostDataVersion);
    PutU32(record, 12, 1);
    PutU32(record, 16, 4);
    PutU32(record, 20, 0x002000FFu);
    record[24] = 300 & 0xFF;
    record[25] = 300 >> 8;
    if (n < 4) return;
    if (platform::IsBadWriteRange(info, n)) return;
    std::memcpy(info, record, n);
}
