// Locations the tests use: the source tree, the shared corpus, the built
// library and host driver.
#pragma once

#include <string>

namespace mwtest {

std::string SourceDir();
std::string CorpusDir();   // ../shared/corpus beside the repository
std::string SharedDir();   // ../shared beside the repository
std::string LibraryPath(); // the built libmwdocx.so
std::string ToolPath();    // the built mwdocx host driver
bool HaveCorpus();

}  // namespace mwtest
