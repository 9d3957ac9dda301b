/*
 * Writes the package to a temporary file, runs the Python script on it and turns the exit status
 * into a string: empty for 0, else the captured output or a fixed message.
 */
#include "support/docx_validator.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/test_paths.h"

namespace mwtest {

namespace {

std::string ValidatorPath() {
    return SharedDir() + "/tools/validate-docx";
}

}  // namespace

bool HaveValidator() {
    // The script needs only read access, since the interpreter is what gets executed.
    return access(ValidatorPath().c_str(), R_OK) == 0 && access("/usr/bin/python3", X_OK) == 0;
}

std::string ValidateDocx(const std::string& packageBytes) {
    if (!HaveValidator()) return std::string();
    char path[] = "/tmp/mwvalidate_XXXXXX.docx";
    // 5 is the length of ".docx", which follows the six X characters that mkstemps replaces.
    const int fd = mkstemps(path, 5);
    if (fd < 0) return "cannot create temp file";
    const bool written =
        write(fd, packageBytes.data(), packageBytes.size()) == ssize_t(packageBytes.size());
    close(fd);
    if (!written) {
        unlink(path);
        return "short write";
    }
    const std::string command = "/usr/bin/python3 " + ValidatorPath() + " " + path + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the script to end, so the file may be removed only after it.
    const int status = pipe ? pclose(pipe) : -1;
    unlink(path);
    return status == 0 ? std::string() : (output.empty() ? "validator failed" : output);
}

}  // namespace mwtest
