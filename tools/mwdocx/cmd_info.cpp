// `mwdocx info`: the filter information of GetFilterInfo and the version read
// from the library's version resource.
#include <cstdio>

#include "command.h"
#include "common/module_state.h"
#include "mwdocx/mwdocx.h"

namespace {

int CmdInfo(const std::vector<std::string>&) {
    MW_FILTER_INFO info{};
    // The record states its own size before the call; the rest starts as zero, so a field the call
    // leaves alone prints as 0.
    info.size = sizeof info;
    GetFilterInfo(&info);
    std::printf("filter info: size %u, versions %u/%u, flags %u, kind %u, properties 0x%08X, %u\n",
                info.size, info.version1, info.version2, info.flags, info.kind, info.properties,
                info.extra);
    uint32_t version[4] = {};
    // The four numbers are printed only when the read succeeds. A version that cannot be read is
    // reported as unknown and does not change the exit code, which stays 0.
    if (mw::ReadModuleVersion(mw::ModuleHandle(), version)) {
        std::printf("library version: %u.%u.%u.%u\n", version[0], version[1], version[2],
                    version[3]);
    } else {
        std::printf("library version: unknown\n");
    }
    return 0;
}

mwtool::CommandRegistration reg({"info", "                print the filter information and version",
                                 CmdInfo});

}  // namespace
