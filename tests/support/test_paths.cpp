#include "support/test_paths.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace mwtest {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string SourceDir() {
    return MWDOCX_SOURCE_DIR;
}

// The shared folder beside the repository; MWDOCX_SHARED_DIR in the
// environment names another place (a clone elsewhere on the machine).
std::string SharedDir() {
    if (const char* env = getenv("MWDOCX_SHARED_DIR"); env != nullptr && *env != '\0') return env;
    return MWDOCX_SHARED_DIR;
}

std::string CorpusDir() {
    return SharedDir() + "/corpus";
}
std::string LibraryPath() {
    return MWDOCX_LIBRARY_PATH;
}
std::string ToolPath() {
    return MWDOCX_TOOL_PATH;
}

bool HaveCorpus() {
    return IsDirectory(CorpusDir());
}

}  // namespace mwtest
