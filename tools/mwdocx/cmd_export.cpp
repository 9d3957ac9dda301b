// `export HOSTDOC OUT.docx` converts a host document file into a DOCX package
// written to OUT.docx (through the export's file output).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "mwdocx/mwdocx.h"

namespace {

int RunExport(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mwdocx export HOSTDOC OUT.docx\n");
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    HGLOBAL doc = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (doc == nullptr) return 1;
    void* p = GlobalLock(doc);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(doc);
    const int fd = open(args[1].c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open %s\n", args[1].c_str());
        GlobalFree(doc);
        return 1;
    }
    uint32_t size = 0;
    const uint16_t code = MV_Export(doc, MW_HANDLE_FROM_FD(fd), nullptr, nullptr, &size);
    close(fd);
    GlobalFree(doc);
    if (code != 0) {
        std::fprintf(stderr, "MV_Export failed with %u\n", unsigned(code));
        return 1;
    }
    std::printf("%s: %u bytes\n", args[1].c_str(), size);
    return 0;
}

const mwtool::CommandRegistration kExport{
    {"export", "HOSTDOC OUT.docx  convert a host document into a DOCX package", RunExport}};

}  // namespace
