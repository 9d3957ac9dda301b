// `dump FILE` prints a host document in the library's stable text form: a
// DOCX package (a zip, an OLE-wrapped package or a .docx-type name) is
// imported first; any other file is read as a saved host document buffer.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command.h"
#include "common/error.h"
#include "host/host_dump.h"
#include "import_package.h"
#include "result_codes.h"

namespace {

int CmdDump(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: mwdocx dump FILE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!mwtool::ReadWholeFile(args[0], bytes)) {
        std::fprintf(stderr, "mwdocx dump: cannot read %s\n", args[0].c_str());
        return 1;
    }
    if (mwtool::LooksLikePackage(args[0], bytes)) {
        std::vector<uint8_t> document;
        const uint16_t rc = mwtool::ImportPackage(bytes, document);
        if (rc != 0) {
            std::fprintf(stderr, "mwdocx dump: import failed: %s\n", mwtool::DescribeResult(rc).c_str());
            return 1;
        }
        bytes.swap(document);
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

mwtool::CommandRegistration reg(
    {"dump", "FILE           print a host document (a DOCX package is imported first)", CmdDump});

}  // namespace
