#include "support/test_paths.h"

#include <sys/stat.h>

namespace mwtest {

std::string SourceDir() { return MWDOCX_SOURCE_DIR; }
std::string CorpusDir() { return MWDOCX_CORPUS_DIR; }
std::string SharedDir() { return MWDOCX_SHARED_DIR; }
std::string LibraryPath() { return MWDOCX_LIBRARY_PATH; }
std::string ToolPath() { return MWDOCX_TOOL_PATH; }

bool HaveCorpus() {
    struct stat st {};
    return ::stat(MWDOCX_CORPUS_DIR, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace mwtest
