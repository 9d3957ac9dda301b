// mwdocx: the command-line host. It talks to libmwdocx only through its
// exports, as any host would.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "command.h"

namespace mwtool {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace mwtool

namespace {

int Usage() {
    auto commands = mwtool::Commands();
    std::sort(commands.begin(), commands.end(),
              [](const mwtool::Command& a, const mwtool::Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(stderr, "usage:\n");
    for (const auto& c : commands) std::fprintf(stderr, "  mwdocx %s %s\n", c.name, c.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const auto& c : mwtool::Commands()) {
        if (std::strcmp(c.name, argv[1]) == 0) {
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    return Usage();
}
