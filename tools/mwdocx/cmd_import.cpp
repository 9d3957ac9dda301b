// `mwdocx import IN.docx OUT`: imports a DOCX package and saves the host
// document buffer it gives.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "command.h"
#include "mwdocx/mwdocx.h"

namespace {

int CmdImport(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mwdocx import IN.docx OUT\n");
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
        return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (input == nullptr) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    if (!bytes.empty()) {
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(GlobalLock(input)));
        GlobalUnlock(input);
    }
    uint64_t slot = 1800;
    const uint16_t rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0);
    GlobalFree(input);
    if (rc != 0) {
        std::fprintf(stderr, "import failed with code %u\n", rc);
        return 1;
    }
    HGLOBAL document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    const size_t size = GlobalSize(document);
    const char* data = static_cast<const char*>(GlobalLock(document));
    std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    GlobalUnlock(document);
    GlobalFree(document);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", args[1].c_str());
        return 1;
    }
    std::printf("host document: %zu bytes\n", size);
    return 0;
}

mwtool::CommandRegistration reg({"import",
                                 "IN.docx OUT     import a DOCX package, save the host document",
                                 CmdImport});

}  // namespace
