/*
 * Sends a package through import and export in memory and returns the result whole or as one part.
 * RoundTripPackage hands the handle that the import leaves in `slot` to the export, and
 * RoundTripPart opens the exported bytes as a zip. Failures are recorded without stopping the
 * test, and the caller gets an empty string.
 */
#include "round_trip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "zip_fixture.h"

namespace mwtest {

std::string RoundTripPackage(const std::string& docx, uint32_t hostFlags) {
    HGLOBAL input = BytesToHGlobal(docx);
    uint64_t slot = 1800;
    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.hostVersion = 1800;
    params.hostFlags = hostFlags;
    // Without host flags the import gets a null parameter pointer, so the version set above counts
    // only together with flags.
    const uint16_t importCode = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot,
                                          hostFlags != 0 ? &params : nullptr, 0);
    GlobalFree(input);
    EXPECT_EQ(importCode, 0);
    if (importCode != 0) return {};
    HGLOBAL host = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    const uint16_t exportCode = MV_Export(host, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(host);
    EXPECT_EQ(exportCode, 0);
    if (exportCode != 0 || package == nullptr) return {};
    std::string bytes = HGlobalToBytes(package);
    GlobalFree(package);
    return bytes;
}

std::string RoundTripPart(const std::string& docx, const std::string& name, uint32_t hostFlags) {
    const std::string bytes = RoundTripPackage(docx, hostFlags);
    // Returning here keeps a failed round trip from being reported a second time as a missing
    // part.
    if (bytes.empty()) return {};
    ZipPackage zip;
    Part part;
    std::vector<uint8_t> data;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())) ||
        zip.GetPartUtf8(name.c_str(), part) != 1 || part.GetData(data) != 0) {
        ADD_FAILURE() << "no " << name << " in the exported package";
        return {};
    }
    return std::string(data.begin(), data.end());
}

}  // namespace mwtest
