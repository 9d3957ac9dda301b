// Sub-commands of the host driver. Each command file registers its commands
// with a static `CommandRegistration`.
#pragma once

#include <string>
#include <vector>

namespace mwtool {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;  // one line: arguments and what it does
    CommandFn run;
};

std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command c) { Commands().push_back(c); }
};

}  // namespace mwtool
