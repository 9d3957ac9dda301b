// `mwdocx import IN.docx OUT`: imports a DOCX package and saves the host
// document buffer it gives.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "import_package.h"
#include "mwdocx/mwdocx.h"
#include "result_codes.h"

namespace mwtool {

// Appends to `out` without clearing it, so callers pass an empty vector. After a read error the
// bytes read so far stay in `out`.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    // fread gives 0 both at the end of the file and on an error, so the stream's error flag has to
    // tell them apart, and it must be read before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool LooksLikePackage(const std::string& path, const std::vector<uint8_t>& bytes) {
    static const uint8_t kZip[4] = {'P', 'K', 3, 4};
    static const uint8_t kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The size test comes first so that memcmp stays inside the buffer; a shorter file falls
    // through to the test of its name.
    if (bytes.size() >= sizeof kZip && std::memcmp(bytes.data(), kZip, sizeof kZip) == 0)
        return true;
    if (bytes.size() >= sizeof kCompound &&
        std::memcmp(bytes.data(), kCompound, sizeof kCompound) == 0)
        return true;
    // The name decides only when the leading bytes did not, so an empty or damaged file called
    // a.DOCX still counts as a package and fails in the import.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "docx" || ext == "docm" || ext == "dotx" || ext == "dotm";
}

uint16_t ImportPackage(const std::vector<uint8_t>& package, std::vector<uint8_t>& document) {
    document.clear();
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, package.size());
    // The same number DescribeResult words as out of memory, so callers handle this failure like a
    // result of the import itself.
    if (input == nullptr) return 3;
    if (!package.empty()) {
        std::copy(package.begin(), package.end(), static_cast<uint8_t*>(GlobalLock(input)));
        GlobalUnlock(input);
    }
    // The slot works both ways: it carries the host version in and, on success, holds the handle
    // of the host document on return.
    uint64_t slot = 1800;
    const uint16_t rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0);
    // Freed before the result is looked at, so that success and failure both release the input.
    GlobalFree(input);
    if (rc != 0) return rc;
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    const size_t size = GlobalSize(handle);
    const auto* data = static_cast<const uint8_t*>(GlobalLock(handle));
    // The bytes are copied out while the handle is locked, since it is freed below.
    if (data != nullptr) document.assign(data, data + size);
    GlobalUnlock(handle);
    GlobalFree(handle);
    return 0;
}

}  // namespace mwtool

namespace {

int CmdImport(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mwdocx import IN.docx OUT\n");
        return 2;
    }
    std::vector<uint8_t> package;
    if (!mwtool::ReadWholeFile(args[0], package)) {
        std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
        return 1;
    }
    std::vector<uint8_t> document;
    const uint16_t rc = mwtool::ImportPackage(package, document);
    if (rc != 0) {
        std::fprintf(stderr, "import failed: %s\n", mwtool::DescribeResult(rc).c_str());
        return 1;
    }
    // The output is opened only after the import has succeeded, so a failed import leaves an
    // existing file untouched.
    std::FILE* out = std::fopen(args[1].c_str(), "wb");
    bool written = out != nullptr;
    if (written) {
        written = std::fwrite(document.data(), 1, document.size(), out) == document.size();
        // fclose stands left of && so that it runs even after a short write; it flushes buffered
        // bytes, so its failure counts as a write failure.
        written = std::fclose(out) == 0 && written;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", args[1].c_str());
        return 1;
    }
    std::printf("host document: %zu bytes\n", document.size());
    return 0;
}

mwtool::CommandRegistration reg({"import",
                                 "IN.docx OUT     import a DOCX package, save the host document",
                                 CmdImport});

}  // namespace
