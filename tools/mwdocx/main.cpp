// mwdocx: the command-line host. It talks to libmwdocx only through its
// exports, as any host would.
#include <cstdio>
#include <cstring>
#include <string>

#include "mwdocx/mwdocx.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: mwdocx info\n");
    return 2;
}

int CmdInfo() {
    MW_FILTER_INFO info{};
    info.size = sizeof info;
    GetFilterInfo(&info);
    std::printf("filter info: size %u, versions %u/%u, flags %u, kind %u, properties 0x%08X, %u\n",
                info.size, info.version1, info.version2, info.flags, info.kind, info.properties,
                info.extra);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "info") return CmdInfo();
    return Usage();
}
