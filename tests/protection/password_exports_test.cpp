// EncryptPassword and VerifyPassword through the shared library's exports,
// and the host driver's protect and verify commands.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "mwdocx/mwdocx.h"
#include "support/test_paths.h"

namespace {

// Each test loads the library afresh and works through the pointers held here. A fatal failure in
// SetUp skips the test body, though TearDown still runs.
class PasswordExportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lib_ = dlopen(mwtest::LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, lib_) << dlerror();
        // The cast target is taken from the member itself, so the signature is stated once, at the
        // member's declaration.
        encrypt_ = reinterpret_cast<decltype(encrypt_)>(dlsym(lib_, "EncryptPassword"));
        verify_ = reinterpret_cast<decltype(verify_)>(dlsym(lib_, "VerifyPassword"));
        lock_ = reinterpret_cast<decltype(lock_)>(dlsym(lib_, "GlobalLock"));
        unlock_ = reinterpret_cast<decltype(unlock_)>(dlsym(lib_, "GlobalUnlock"));
        free_ = reinterpret_cast<decltype(free_)>(dlsym(lib_, "GlobalFree"));
        ASSERT_TRUE(encrypt_ && verify_ && lock_ && unlock_ && free_);
    }
    void TearDown() override {
        // lib_ is still null here when dlopen failed.
        if (lib_ != nullptr) dlclose(lib_);
    }

    // The marker string of EncryptPassword(password).
    std::u16string Encrypt(const char16_t* password) {
        // The result comes back as a global memory handle, which is locked for reading and then
        // released through the same library's functions. A null handle fails the test and gives an
        // empty string.
        HGLOBAL h = encrypt_(password);
        EXPECT_NE(nullptr, h);
        if (h == nullptr) return {};
        const auto* p = static_cast<const char16_t*>(lock_(h));
        // The text is copied before the unlock and free, because p points into the block.
        std::u16string marker = p != nullptr ? p : u"";
        unlock_(h);
        EXPECT_EQ(nullptr, free_(h));
        return marker;
    }

    void* lib_ = nullptr;
    HGLOBAL (*encrypt_)(const WCHAR*) = nullptr;
    UINT (*verify_)(const WCHAR*, const WCHAR*) = nullptr;
    void* (*lock_)(HGLOBAL) = nullptr;
    BOOL (*unlock_)(HGLOBAL) = nullptr;
    HGLOBAL (*free_)(HGLOBAL) = nullptr;
};

TEST_F(PasswordExportsTest, EmptyPasswordGivesTheMarkerOfAResetRecord) {
    // A null password must give the same marker as an empty one.
    const std::u16string expect =
        u"__MV_PERM__;__MV_ZEL_Begin__;none;0;1;;;;0;;hash;typeAny;;;;;;;;;;0;__MV_ZEL_End__;";
    EXPECT_EQ(expect, Encrypt(u""));
    EXPECT_EQ(expect, Encrypt(nullptr));
}

TEST_F(PasswordExportsTest, PasswordMarkerVerifies) {
    const std::u16string marker = Encrypt(u"Example");
    EXPECT_NE(std::u16string::npos, marker.find(u";SHA-512;"));
    // 1691282814 is 0x64CEED7E, the legacy key of "Example", written in decimal just before the
    // last field.
    EXPECT_NE(std::u16string::npos, marker.find(u";1691282814;1;__MV_ZEL_End__;"));
    // VerifyPassword returns 1 for a match and 0 otherwise, and letter case counts.
    EXPECT_EQ(1u, verify_(u"Example", marker.c_str()));
    EXPECT_EQ(0u, verify_(u"example", marker.c_str()));
    EXPECT_EQ(0u, verify_(u"", marker.c_str()));
    EXPECT_EQ(0u, verify_(nullptr, marker.c_str()));
    // With an empty or null marker the empty password is accepted, while a real password is
    // refused.
    EXPECT_EQ(1u, verify_(u"", u""));
    EXPECT_EQ(1u, verify_(nullptr, nullptr));
    EXPECT_EQ(0u, verify_(u"Example", u""));
    EXPECT_EQ(0u, verify_(u"Example", u"garbage"));
}

TEST_F(PasswordExportsTest, PublishedCorpusVectorVerifies) {
    // The values of the protected corpus document; only checked when present.
    struct stat st {};
    const std::string doc = mwtest::CorpusDir() + "/poi/document__bug56076.docx";
    if (::stat(doc.c_str(), &st) != 0) GTEST_SKIP() << "corpus file absent";
    // The algorithm name, field 3, is empty here, so SHA-1 has to follow from the 4 in field 10.
    const char16_t* marker =
        u"__MV_PERM__;__MV_ZEL_Begin__;readOnly;0;1;;MUHbcmpC9AnlLsd9v3lW0j30y6E=;"
        u"2Z+i7o/0EZyUNakVeWzU/w==;100000;rsaFull;hash;typeAny;4;;;;;;;;;0;__MV_ZEL_End__;";
    EXPECT_EQ(1u, verify_(u"Example", marker));
    EXPECT_EQ(0u, verify_(u"example", marker));
}

TEST_F(PasswordExportsTest, HugeSpinCountInAMarkerIsRefusedAtOnce) {
    // 2147483647 is the largest signed 32-bit value. It must be rejected before hashing starts, as
    // that many rounds would stall the test.
    const char16_t* marker =
        u"__MV_PERM__;__MV_ZEL_Begin__;readOnly;0;1;SHA-512;AAAA;AAAA;2147483647;;;;;;;;;;;;;0;"
        u"__MV_ZEL_End__;";
    EXPECT_EQ(0u, verify_(u"x", marker));
}

// Runs the host driver and returns its exit code and output.
int RunTool(const std::string& args, std::string* output) {
    // popen hands the line to a shell, so arguments with shell characters need quoting by the
    // caller.
    const std::string command = mwtest::ToolPath() + " " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 512> buffer{};
    output->clear();
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) *output += buffer.data();
    const int status = pclose(pipe);
    // A tool ended by a signal has no exit code and gives -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PasswordToolTest, ProtectThenVerify) {
    std::string marker;
    ASSERT_EQ(0, RunTool("protect Example", &marker));
    ASSERT_FALSE(marker.empty());
    marker.pop_back();  // newline
    EXPECT_EQ(0u, marker.find("__MV_PERM__;__MV_ZEL_Begin__;none;0;1;SHA-512;"));
    std::string out;
    // The single quotes keep the shell from taking each ";" in the marker as the end of a command.
    EXPECT_EQ(0, RunTool("verify Example '" + marker + "'", &out));
    EXPECT_EQ(1, RunTool("verify example '" + marker + "'", &out));
    // Exit code 2 marks the missing marker argument, as distinct from 1 for a wrong password.
    EXPECT_EQ(2, RunTool("verify Example", &out));
}

}  // namespace
