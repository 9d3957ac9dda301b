// The whole import: the input as a package in a global memory handle, through
// MV_Import with a filter parameter record; the host document and every handle
// the import hands back are freed. An input in the parts form (fuzz_parts.h)
// is zipped first; inputs above kMaxInputBytes are skipped, so that a large
// seed does not stall the run under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz_parts.h"
#include "mwdocx/mwdocx.h"

namespace {
constexpr size_t kMaxInputBytes = 256 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    std::string zipped;
    if (mwfuzz::IsPartsForm(data, size)) {
        zipped = mwfuzz::PartsToZip(data, size);
        data = reinterpret_cast<const uint8_t*>(zipped.data());
        size = zipped.size();
    }
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, size);
    if (input == nullptr) return 0;
    if (size) {
        std::memcpy(GlobalLock(input), data, size);
        GlobalUnlock(input);
    }
    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.hostVersion = 1800;
    params.hostFlags = MW_HOST_TITLE | MW_HOST_FIELD_KEYWORDS | MW_HOST_DOCUMENT_INFO |
                       MW_HOST_BOOKMARK_FLAG | MW_HOST_CUSTOM_PROPERTIES | MW_HOST_PROTECTION;
    static const WCHAR kKeywords[] = u"PAGE\0DATE\0";
    params.fieldKeywords = kKeywords;
    uint64_t slot = 1800;
    const uint16_t rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
    GlobalFree(input);
    if (rc == 0) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
    for (HGLOBAL h :
         {params.title, params.documentInfo, params.customProperties, params.protectionMarker})
        if (h) GlobalFree(h);
    return 0;
}
