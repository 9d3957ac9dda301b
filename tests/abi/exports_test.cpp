// Loads the built shared library as a host would, resolves every export by
// name and calls it. Only the resolved functions are used: the library keeps
// its own handle table.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "support/test_paths.h"

namespace {

// Exercises the C interface of the built shared library through pointers looked up by name. The
// fixture loads the library before each test, fills one record of pointers whose types come from
// the public header, and unloads the library afterwards. The tests then cover hidden symbols, an
// info record that states its own size, global memory handles, the password pair and the refusal
// of missing input. Memory that an export hands out is locked, unlocked and freed through the
// exports of the same library.
struct Library {
    void* handle = nullptr;
    decltype(&::MV_Import) import = nullptr;
    decltype(&::MV_Export) exportDoc = nullptr;
    decltype(&::GetFilterInfo) getFilterInfo = nullptr;
    decltype(&::EncryptPassword) encryptPassword = nullptr;
    decltype(&::VerifyPassword) verifyPassword = nullptr;
    decltype(&::GlobalAlloc) globalAlloc = nullptr;
    decltype(&::GlobalReAlloc) globalReAlloc = nullptr;
    decltype(&::GlobalLock) globalLock = nullptr;
    decltype(&::GlobalUnlock) globalUnlock = nullptr;
    decltype(&::GlobalSize) globalSize = nullptr;
    decltype(&::GlobalFree) globalFree = nullptr;
};

class AbiTest : public ::testing::Test {
  protected:
    template <typename Fn>
    void Resolve(Fn& fn, const char* name) {
        // The ASSERT leaves only this helper, so SetUp goes on to the next name and one run
        // reports each missing export. The fatal failure still keeps the test body from running,
        // so no null pointer is called.
        fn = reinterpret_cast<Fn>(dlsym(lib_.handle, name));
        ASSERT_NE(nullptr, fn) << name;
    }
    void SetUp() override {
        // RTLD_NOW binds undefined symbols at load, so a missing dependency fails here and not in
        // a later call. RTLD_LOCAL keeps the library's symbols out of global lookup.
        lib_.handle = dlopen(mwtest::LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, lib_.handle) << dlerror();
        Resolve(lib_.import, "MV_Import");
        Resolve(lib_.exportDoc, "MV_Export");
        Resolve(lib_.getFilterInfo, "GetFilterInfo");
        Resolve(lib_.encryptPassword, "EncryptPassword");
        Resolve(lib_.verifyPassword, "VerifyPassword");
        Resolve(lib_.globalAlloc, "GlobalAlloc");
        Resolve(lib_.globalReAlloc, "GlobalReAlloc");
        Resolve(lib_.globalLock, "GlobalLock");
        Resolve(lib_.globalUnlock, "GlobalUnlock");
        Resolve(lib_.globalSize, "GlobalSize");
        Resolve(lib_.globalFree, "GlobalFree");
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the handle may still be null.
        if (lib_.handle != nullptr) dlclose(lib_.handle);
    }
    // `size` is what the record claims in its first four bytes, `bufferSize` what is really there.
    // The 0xAA fill makes a byte that the call wrote stand out from one it left alone.
    // `bufferSize` must be at least 4.
    std::vector<uint8_t> FilterInfo(uint32_t size, size_t bufferSize) {
        std::vector<uint8_t> buf(bufferSize, 0xAA);
        std::memcpy(buf.data(), &size, 4);
        lib_.getFilterInfo(reinterpret_cast<MW_FILTER_INFO*>(buf.data()));
        return buf;
    }
    Library lib_;
};

// dlsym compares the exact mangled string, so renaming a function or changing its parameters needs
// a new string here, or the lookup finds nothing whatever the visibility.
TEST_F(AbiTest, InternalsStayHidden) {
    EXPECT_EQ(nullptr, dlsym(lib_.handle, "_ZN2mw10ThrowErrorEj"));
    EXPECT_EQ(nullptr, dlsym(lib_.handle, "_ZN2mw8MemAllocEm"));
}

TEST_F(AbiTest, GetFilterInfoWritesTheRecord) {
    const uint8_t head[26] = {0x38, 0, 0, 0,    0x08, 0x07, 0, 0,    0x08, 0x07, 0, 0,    0x01,
                              0,    0, 0, 0x04, 0,    0,    0, 0xFF, 0,    0x20, 0, 0x2C, 0x01};
    std::vector<uint8_t> expected(head, head + 26);
    // The 26 listed bytes are followed by 30 zero bytes, up to the full record of 56.
    expected.resize(56, 0);

    std::vector<uint8_t> buf = FilterInfo(56, 64);
    EXPECT_EQ(expected, std::vector<uint8_t>(buf.begin(), buf.begin() + 56));
    EXPECT_EQ(0xAA, buf[56]);

    // A record that claims 8 bytes gets just the first 8, and its size field keeps the 8. Byte 8
    // and those after it stay 0xAA.
    buf = FilterInfo(8, 64);
    const uint8_t eight[] = {8, 0, 0, 0, 0x08, 0x07, 0, 0};
    EXPECT_EQ(0, std::memcmp(eight, buf.data(), 8));
    for (size_t i = 8; i < buf.size(); ++i) EXPECT_EQ(0xAA, buf[i]) << i;

    // A claim above the record's size is cut down: the size field comes back as 56, not 100, and
    // bytes 56 to 103 stay 0xAA although the claim covered most of them.
    buf = FilterInfo(100, 104);
    EXPECT_EQ(expected, std::vector<uint8_t>(buf.begin(), buf.begin() + 56));
    for (size_t i = 56; i < buf.size(); ++i) EXPECT_EQ(0xAA, buf[i]) << i;
}

TEST_F(AbiTest, GetFilterInfoLeavesBadRecordsUntouched) {
    // A claim of 3 does not even cover the four-byte size field, so nothing is written and the
    // field still holds 3.
    std::vector<uint8_t> buf = FilterInfo(3, 64);
    EXPECT_EQ(3, buf[0]);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(0, buf[i]);
    for (size_t i = 4; i < buf.size(); ++i) EXPECT_EQ(0xAA, buf[i]) << i;

    lib_.getFilterInfo(nullptr);

    // The record sits in a page made read-only after its size is stored. The call must return
    // without crashing, and since anonymous memory starts as zeros, bytes 4 to 55 must still read
    // 0.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, map);
    auto* record = static_cast<uint8_t*>(map);
    const uint32_t size = 56;
    std::memcpy(record, &size, 4);
    ASSERT_EQ(0, mprotect(map, page, PROT_READ));
    lib_.getFilterInfo(reinterpret_cast<MW_FILTER_INFO*>(record));
    EXPECT_EQ(56, record[0]);
    for (size_t i = 4; i < 56; ++i) EXPECT_EQ(0, record[i]) << i;
    munmap(map, page);
}

TEST_F(AbiTest, GlobalMemoryFunctions) {
    // GHND combines a moveable block with zeroed contents, which is why the last byte, p[9], must
    // be 0.
    HGLOBAL h = lib_.globalAlloc(GHND, 10);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(10u, lib_.globalSize(h));
    auto* p = static_cast<uint8_t*>(lib_.globalLock(h));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p[9]);
    // This byte is looked for again after the block has grown from 10 to 100 bytes.
    p[0] = 7;
    lib_.globalUnlock(h);
    // The lock is given up first because a moveable block may move when it is resized. From here
    // on `p` is stale and only `bigger` is used, as the handle may change too.
    HGLOBAL bigger = lib_.globalReAlloc(h, 100, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, bigger);
    EXPECT_EQ(100u, lib_.globalSize(bigger));
    EXPECT_EQ(7, static_cast<uint8_t*>(lib_.globalLock(bigger))[0]);
    lib_.globalUnlock(bigger);
    // GlobalFree reports success with a null handle.
    EXPECT_EQ(nullptr, lib_.globalFree(bigger));

    HGLOBAL empty = lib_.globalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, lib_.globalLock(empty));  // a zero-size handle cannot be locked
    EXPECT_EQ(nullptr, lib_.globalFree(empty));
}

TEST_F(AbiTest, PasswordExports) {
    EXPECT_EQ(1u, lib_.verifyPassword(u"", u""));
    HGLOBAL marker = lib_.encryptPassword(u"secret");
    ASSERT_NE(nullptr, marker);
    // The marker's text belongs to the handle, so the lock is held until both checks that read
    // `text` are done.
    const auto* text = static_cast<const WCHAR*>(lib_.globalLock(marker));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(1u, lib_.verifyPassword(u"secret", text));
    // Only the case of the first letter differs, and that is enough for a mismatch.
    EXPECT_EQ(0u, lib_.verifyPassword(u"Secret", text));
    lib_.globalUnlock(marker);
    EXPECT_EQ(nullptr, lib_.globalFree(marker));
}

TEST_F(AbiTest, DocumentExportsRefuseMissingInput) {
    uint64_t result = 1800;
    EXPECT_NE(0, lib_.import(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, nullptr, 0));
    // Starts as null so that the last check shows a refused export leaving no handle for the
    // caller to free.
    HGLOBAL output = nullptr;
    uint32_t size = 0;
    EXPECT_NE(0, lib_.exportDoc(nullptr, INVALID_HANDLE_VALUE, &output, nullptr, &size));
    EXPECT_EQ(nullptr, output);
}

}  // namespace
