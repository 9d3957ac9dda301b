// `dump FILE` prints a host document buffer saved to a file in the library's
// stable text form.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command.h"
#include "common/error.h"
#include "host/host_dump.h"

namespace {

// Reads the whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int CmdDump(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mwdocx dump FILE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(args[0], bytes)) {
        std::fprintf(stderr, "mwdocx dump: cannot read %s\n", args[0].c_str());
        return 1;
    }
    std::string text;
    int rc = 0;
    try {
        mw::DumpHostDocument(bytes.data(), bytes.size(), text);
    } catch (const mw::exception& e) {
        std::fprintf(stderr, "mwdocx dump: not a valid host document (error %u)\n", e.code);
        rc = 1;
    } catch (const std::exception&) {
        std::fprintf(stderr, "mwdocx dump: failed\n");
        rc = 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return rc;
}

mwtool::CommandRegistration reg({"dump",
                                 "FILE           print a host document buffer saved to a file",
                                 CmdDump});

}  // namespace
