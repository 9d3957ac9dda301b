// `export HOSTDOC OUT.docx` converts a host document file into a DOCX package
// written to OUT.docx (through the export's file output); `roundtrip IN.docx
// OUT.docx` imports a DOCX package and exports the host document it gives,
// passing the document information from the import to the export through one
// parameter record, as a host that opens and saves a document does; like such
// a host it asks the import to keep fields and hyperlinks as host fields, so
// that the export writes them as fields again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "mwdocx/mwdocx.h"
#include "result_codes.h"

namespace {

// The version of the host document the driver asks for and accepts.
constexpr uint64_t kHostVersion = 1800;
// The protection-flag bit that marks the protection string as a marker
// string (not a password).
constexpr uint32_t kProtectionIsMarker = 0x400;

// A global memory handle that the driver owns and frees.
class OwnedHandle {
  public:
    explicit OwnedHandle(HGLOBAL h = nullptr) : handle_(h) {}
    ~OwnedHandle() {
        if (handle_ != nullptr) GlobalFree(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HGLOBAL Get() const { return handle_; }

  private:
    HGLOBAL handle_;
};

// Reads the file at `path` straight into a movable handle (one zero byte for
// an empty file), so that the host document is held once. Null when the file
// cannot be read (`*outOfMemory` false) or the handle cannot be had (true).
HGLOBAL ReadFileToHandle(const std::string& path, bool* outOfMemory) {
    *outOfMemory = false;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size == 0 ? 1 : size);
    if (h == nullptr) {
        close(fd);
        *outOfMemory = true;
        return nullptr;
    }
    auto* p = static_cast<char*>(GlobalLock(h));
    size_t done = 0;
    while (p != nullptr && done < size) {
        const ssize_t n = read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (p != nullptr) GlobalUnlock(h);
    close(fd);
    if (p == nullptr || done != size) {
        // A file that shrank while it was read, or a read error.
        GlobalFree(h);
        *outOfMemory = p == nullptr;
        return nullptr;
    }
    return h;
}

// The file at `path` in a handle; prints why not and answers null when it
// cannot be had.
HGLOBAL OpenInput(const std::string& path) {
    bool outOfMemory = false;
    HGLOBAL h = ReadFileToHandle(path, &outOfMemory);
    if (h == nullptr) {
        if (outOfMemory) {
            std::fprintf(stderr, "out of memory\n");
        } else {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
        }
    }
    return h;
}

// Exports `doc` to the file at `path` (created if needed, cut behind the
// package); prints the package size. 0 on success.
int ExportToFile(HGLOBAL doc, const std::string& path, void* params) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    uint32_t size = 0;
    const uint16_t code = MV_Export(doc, MW_HANDLE_FROM_FD(fd), nullptr, params, &size);
    const bool closed = close(fd) == 0;
    if (code != 0) {
        std::fprintf(stderr, "export failed: %s\n", mwtool::DescribeResult(code).c_str());
        return 1;
    }
    if (!closed) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %u bytes\n", path.c_str(), size);
    return 0;
}

int RunExport(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mwdocx export HOSTDOC OUT.docx\n");
        return 2;
    }
    OwnedHandle doc(OpenInput(args[0]));
    if (doc.Get() == nullptr) return 1;
    return ExportToFile(doc.Get(), args[1], nullptr);
}

int RunRoundTrip(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mwdocx roundtrip IN.docx OUT.docx\n");
        return 2;
    }
    OwnedHandle package(OpenInput(args[0]));
    if (package.Get() == nullptr) return 1;

    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.hostVersion = uint16_t(kHostVersion);
    // The driver holds bookmarks over text as ranges, as the export writes
    // them back; without MW_HOST_BOOKMARK_FLAG every bookmark would come back
    // as a point at its start.
    params.hostFlags = MW_HOST_TITLE | MW_HOST_DOCUMENT_INFO | MW_HOST_CUSTOM_PROPERTIES |
                       MW_HOST_PROTECTION | MW_HOST_FIELD_KEYWORDS | MW_HOST_FIELD_FLAG_400 |
                       MW_HOST_BOOKMARK_FLAG;
    uint64_t slot = kHostVersion;
    const uint16_t importCode =
        MV_Import(package.Get(), INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
    // The handles the import handed back belong to the driver from here on.
    OwnedHandle title(params.title), info(params.documentInfo), custom(params.customProperties),
        marker(params.protectionMarker);
    if (importCode != 0) {
        std::fprintf(stderr, "import failed: %s\n", mwtool::DescribeResult(importCode).c_str());
        return 1;
    }
    OwnedHandle doc(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
    std::printf("%s: host document of %zu bytes\n", args[0].c_str(), GlobalSize(doc.Get()));

    // The protection marker the import gave goes back as the protection
    // string; the locked text stays valid until the export returns.
    params.protectionString = nullptr;
    const WCHAR* markerText = nullptr;
    if (marker.Get() != nullptr && GlobalSize(marker.Get()) >= 2 * sizeof(WCHAR)) {
        markerText = static_cast<const WCHAR*>(GlobalLock(marker.Get()));
        const size_t units = GlobalSize(marker.Get()) / sizeof(WCHAR);
        bool terminated = false;
        for (size_t i = 0; markerText != nullptr && i < units && !terminated; ++i) {
            terminated = markerText[i] == 0;
        }
        if (terminated) {
            params.protectionString = markerText;
            params.protectionFlags |= kProtectionIsMarker;
        }
    }
    const int rc = ExportToFile(doc.Get(), args[1], &params);
    if (markerText != nullptr) GlobalUnlock(marker.Get());
    return rc;
}

const mwtool::CommandRegistration kExport{
    {"export", "HOSTDOC OUT.docx  convert a host document into a DOCX package", RunExport}};
const mwtool::CommandRegistration kRoundTrip{
    {"roundtrip", "IN.docx OUT.docx import a DOCX package and export it again", RunRoundTrip}};

}  // namespace
