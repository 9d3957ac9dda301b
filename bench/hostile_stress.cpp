// `hostile_stress [SCALE] [CASE...]`: runs the hostile suite (tests/support/
// hostile_inputs.h) at SCALE (default the full scale) and prints, for each
// input, its case, number, size, result code, time and peak memory. Each input
// runs in a child process of its own, so that its peak resident size is its
// own and a crash is reported as a signal instead of ending the run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/hostile_inputs.h"

namespace {

bool Selected(const char* name, int argc, char** argv) {
    if (argc <= 2) return true;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t scale = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : mwtest::kFullScale;
    if (scale == 0) {
        std::fprintf(stderr, "usage: hostile_stress [SCALE] [CASE...]\n");
        return 2;
    }
    std::printf("%-28s %5s %12s %8s %10s %10s\n", "case", "input", "bytes", "result", "ms",
                "peak KB");
    int failures = 0;
    for (const mwtest::HostileCase& c : mwtest::HostileCases()) {
        if (!Selected(c.name, argc, argv)) continue;
        const std::vector<std::string> inputs = c.make(scale);
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::fflush(stdout);
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("fork");
                return 1;
            }
            if (pid == 0) _exit(mwtest::RunHostileInput(c.target, inputs[i]) & 0xFF);
            int status = 0;
            rusage usage{};
            if (wait4(pid, &status, 0, &usage) < 0) {
                std::perror("wait4");
                return 1;
            }
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            std::string outcome;
            bool bad = false;
            if (WIFSIGNALED(status)) {
                outcome = "signal " + std::to_string(WTERMSIG(status));
                bad = true;
            } else {
                const int rc = WEXITSTATUS(status);
                outcome = std::to_string(rc);
                bad = c.mustConvert && rc != 0;
            }
            if (bad) ++failures;
            std::printf("%-28s %5zu %12zu %8s %10.1f %10ld%s\n", c.name, i, inputs[i].size(),
                        outcome.c_str(), ms, usage.ru_maxrss, bad ? "  UNEXPECTED" : "");
        }
    }
    std::printf("%d unexpected outcomes\n", failures);
    return failures == 0 ? 0 : 1;
}
