#include <cstdio>

#include "command.h"
#include "mwdocx/mwdocx.h"

namespace {

int CmdInfo(const std::vector<std::string>&) {
    MW_FILTER_INFO info{};
    info.size = sizeof info;
    GetFilterInfo(&info);
    std::printf("filter info: size %u, versions %u/%u, flags %u, kind %u, properties 0x%08X, %u\n",
                info.size, info.version1, info.version2, info.flags, info.kind, info.properties,
                info.extra);
    return 0;
}

mwtool::CommandRegistration reg({"info", "                print the filter information", CmdInfo});

}  // namespace
