// Every package of the shared corpus goes through MV_Import: sound packages
// import, the broken, hostile and encrypted ones the corpus names return an
// error code; none crashes or hangs (the sanitizer build checks the rest).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "support/test_paths.h"
#include "support/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

// Files whose failure is expected by the corpus's own description (names
// are source paths with "/" written as "__"), and files of poi/ that are no
// zip package at all (binary documents of other formats).
bool MayFail(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (folder != "poi") return false;
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    return has("clusterfuzz-testcase-") || has("crash-") || has("truncated62886.docx") ||
           has("zero-length.docx") || has("ExternalEntityInText.docx") || has("password") ||
           has("Password") || has("protected_agile.docx") || has("OPCCompliance_") ||
           bytes.rfind("PK", 0) != 0;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImportCorpus, EveryFile) {
    if (!mwtest::HaveCorpus()) GTEST_SKIP() << "no corpus";
    int files = 0;
    std::vector<std::string> unexpected;
    for (const auto& folder : fs::directory_iterator(mwtest::CorpusDir())) {
        if (!folder.is_directory()) continue;
        const std::string folderName = folder.path().filename().string();
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.is_regular_file()) paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            const std::string bytes = ReadFile(path);
            HGLOBAL input = bytes.empty() ? nullptr : mwtest::BytesToHGlobal(bytes);
            uint64_t slot = 1800;
            uint16_t rc = 0;
            if (input != nullptr) {
                rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0);
                GlobalFree(input);
            } else {
                rc = MV_Import(nullptr, INVALID_HANDLE_VALUE, bytes.data(), &slot, nullptr, 0);
            }
            if (rc == 0 && slot != 0) {
                GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
            }
            ++files;
            const std::string name = path.filename().string();
            if (rc != 0 && !MayFail(folderName, name, bytes)) {
                unexpected.push_back(folderName + "/" + name + ": " + std::to_string(rc));
            }
        }
    }
    EXPECT_GT(files, 0);
    for (const std::string& u : unexpected) ADD_FAILURE() << u;
}

}  // namespace
