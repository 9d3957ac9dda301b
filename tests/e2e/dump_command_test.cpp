// `mwdocx dump` of the bundled sample: a package is imported and printed, and
// the saved host document of `mwdocx import` prints the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/test_paths.h"

namespace {

// Runs `command` through the shell and returns its standard output and exit
// status.
std::string RunShell(const std::string& command, int* status) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    // A shell that could not be started reports -1, so the callers' checks for status 0 fail as
    // they do for a failed command.
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) out.append(chunk.data(), n);
    *status = pclose(p);
    // The status is the raw value from pclose, not a plain exit code, so it should only be
    // compared with 0. Standard error is not part of the text unless the command redirects it.
    return out;
}

class DumpCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/mwdocx-dump-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        sample_ = dir_ + "/sample.docx";
        int status = 0;
        RunShell(
            "sh '" + mwtest::SourceDir() + "/tests/data/sample/make_sample.sh' '" + sample_ + "'",
            &status);
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // sample.
        ASSERT_EQ(status, 0) << "the sample package could not be made";
    }
    void TearDown() override {
        int status = 0;
        RunShell("rm -rf '" + dir_ + "'", &status);
    }
    std::string dir_, sample_;
};

TEST_F(DumpCommand, ImportsAPackageAndPrintsIt) {
    int status = 0;
    const std::string out =
        RunShell("'" + mwtest::ToolPath() + "' dump '" + sample_ + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("host document:"), std::string::npos);
    // The doubled backslashes match a printed backslash and letter: the dump shows tabs and line
    // ends in escaped form.
    EXPECT_NE(out.find("Tabs:\\tleft\\tcentre\\tright\\n"), std::string::npos) << out;
    // A size of 24 half-points is 12 points, or 240 twentieths of a point.
    EXPECT_NE(out.find("height -240"), std::string::npos);  // sz 24
    // Automatic spacing counts in 240ths of a line, so 360 is one and a half lines, or 150 per
    // cent, which is 0x96.
    EXPECT_NE(out.find("line 0x0096"), std::string::npos);  // 360 auto
    EXPECT_NE(out.find("sections: 1"), std::string::npos);
}

TEST_F(DumpCommand, SavedHostDocumentPrintsTheSame) {
    int status = 0;
    const std::string tool = "'" + mwtest::ToolPath() + "'";
    const std::string direct = RunShell(tool + " dump '" + sample_ + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string saved = dir_ + "/sample.host";
    RunShell(tool + " import '" + sample_ + "' '" + saved + "'", &status);
    ASSERT_EQ(status, 0);
    // Equal output alone would prove little if both runs failed and printed nothing, so the status
    // of each run is checked as well.
    EXPECT_EQ(RunShell(tool + " dump '" + saved + "'", &status), direct);
    EXPECT_EQ(status, 0);
}

TEST_F(DumpCommand, BrokenPackageFails) {
    const std::string broken = dir_ + "/broken.docx";
    std::FILE* f = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The text begins with the zip signature, so the first four bytes look right and the failure
    // has to come from what follows.
    std::fputs("PK\x03\x04 not really a zip", f);
    std::fclose(f);
    int status = 0;
    RunShell("'" + mwtest::ToolPath() + "' dump '" + broken + "' 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

}  // namespace

// A failed import names what the result code means, not only its number.
TEST_F(DumpCommand, AFailedImportSaysWhatItsCodeMeans) {
    const std::string bad = dir_ + "/not-a-package.docx";
    int status = 0;
    // The doubled backslashes leave the octal escapes for the shell's printf, which turns them
    // into the bytes 3 and 4.
    RunShell("printf 'PK\\003\\004 this is no zip archive at all' > '" + bad + "'", &status);
    ASSERT_EQ(status, 0);
    // Error output is merged in, because RunShell would otherwise return standard output only and
    // could miss the message.
    const std::string out = RunShell(
        "'" + mwtest::ToolPath() + "' import '" + bad + "' '" + dir_ + "/out' 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("import failed: "), std::string::npos) << out;
    EXPECT_NE(out.find(" ("), std::string::npos) << out;
    EXPECT_EQ(out.find("unknown result code"), std::string::npos) << out;
}
