/*
 * Checks the library's entry points: the filter record it fills for the host, the set-up and
 * tear-down of its module state, its version resource and quiet loading of other libraries. The
 * record tests surround the caller's memory with marker bytes or protected pages, so a write
 * outside the announced size is noticed. The module state is shared by the whole process, so the
 * test that detaches the module must attach it again before later tests ask for its handle.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/module_state.h"
#include "mwdocx/mwdocx.h"
#include "platform/module.h"

namespace {

// The 26 leading bytes of a full record; 30 zero bytes follow.
const uint8_t kFullRecord[26] = {0x38, 0, 0, 0,    0x08, 0x07, 0, 0,    0x08, 0x07, 0, 0,    0x01,
                                 0,    0, 0, 0x04, 0,    0,    0, 0xFF, 0,    0x20, 0, 0x2C, 0x01};

// Calls GetFilterInfo on a buffer of 0xAA bytes whose first four bytes announce the record size,
// and returns the buffer for inspection. The buffer needs at least four bytes; making it larger
// than the announced size leaves marker bytes that reveal an overrun.
std::vector<uint8_t> CallWithSize(uint32_t size, size_t bufferSize) {
    std::vector<uint8_t> buf(bufferSize, 0xAA);
    std::memcpy(buf.data(), &size, 4);
    GetFilterInfo(reinterpret_cast<MW_FILTER_INFO*>(buf.data()));
    return buf;
}

TEST(FilterInfoTest, FullRecord) {
    std::vector<uint8_t> buf = CallWithSize(56, 60);
    EXPECT_EQ(0, std::memcmp(kFullRecord, buf.data(), 26));
    for (int i = 26; i < 56; ++i) EXPECT_EQ(0, buf[i]) << i;
    for (int i = 56; i < 60; ++i) EXPECT_EQ(0xAA, buf[i]) << i;
}

TEST(FilterInfoTest, SizeLimitsTheBytesWritten) {
    std::vector<uint8_t> buf = CallWithSize(8, 60);
    // The size field reports the bytes actually filled: 8 here, and 56 below although 100 was
    // announced.
    EXPECT_EQ(8, buf[0]);
    EXPECT_EQ(0x08, buf[4]);
    EXPECT_EQ(0x07, buf[5]);
    for (int i = 8; i < 60; ++i) EXPECT_EQ(0xAA, buf[i]) << i;

    buf = CallWithSize(100, 104);
    EXPECT_EQ(0, std::memcmp(kFullRecord, buf.data(), 26));
    for (int i = 56; i < 104; ++i) EXPECT_EQ(0xAA, buf[i]) << i;

    // Room for the size field alone, so the next field must keep its marker bytes.
    buf = CallWithSize(4, 8);
    EXPECT_EQ(4, buf[0]);
    EXPECT_EQ(0xAA, buf[4]);

    buf = CallWithSize(0xFFFFFFFFu, 60);  // unsigned comparison: limited to 56
    EXPECT_EQ(0x38, buf[0]);
    EXPECT_EQ(0xAA, buf[56]);
}

TEST(FilterInfoTest, RecordsLeftUntouched) {
    // A size of 3 cannot even cover the size field itself, so nothing is written.
    std::vector<uint8_t> buf = CallWithSize(3, 60);
    EXPECT_EQ(3, buf[0]);
    for (int i = 4; i < 60; ++i) EXPECT_EQ(0xAA, buf[i]);
    GetFilterInfo(nullptr);

    // Protection works on whole pages, so two are mapped to allow a record to straddle the
    // boundary between them.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* map = static_cast<uint8_t*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, map);
    // Read-only record.
    const uint32_t size = 56;
    std::memcpy(map, &size, 4);
    // Any write to the record would now fault, so the call has to detect this and return with the
    // memory unchanged.
    ASSERT_EQ(0, mprotect(map, page, PROT_READ));
    GetFilterInfo(reinterpret_cast<MW_FILTER_INFO*>(map));
    EXPECT_EQ(56, map[0]);
    // Anonymous mappings start out zeroed; a filled record would have 0x08 here.
    EXPECT_EQ(0, map[4]);
    // A record whose 56 bytes run into an unreadable page.
    ASSERT_EQ(0, mprotect(map, page, PROT_READ | PROT_WRITE));
    ASSERT_EQ(0, mprotect(map + page, page, PROT_NONE));
    // 40 bytes remain before the boundary, so a record of 56 would reach 16 bytes into the blocked
    // page.
    uint8_t* tail = map + page - 40;
    std::memcpy(tail, &size, 4);
    tail[4] = 0x55;
    GetFilterInfo(reinterpret_cast<MW_FILTER_INFO*>(tail));
    EXPECT_EQ(0x55, tail[4]);
    // Fewer than 4 readable bytes: not even the size is read.
    GetFilterInfo(reinterpret_cast<MW_FILTER_INFO*>(map + page - 2));
    munmap(map, 2 * page);
}

TEST(ModuleStateTest, AttachAndDetach) {
    EXPECT_TRUE(mw::ModuleIsSetUp());  // the library constructor ran
    EXPECT_NE(nullptr, mw::ModuleHandle());
    // Kept now because detaching clears the recorded handle, and attaching again needs it.
    HMODULE self = mw::ModuleHandle();
    EXPECT_EQ(self, mw::platform::CurrentModule());

    EXPECT_EQ(1, mw::DllMain(nullptr, mw::DLL_PROCESS_DETACH, nullptr));
    EXPECT_FALSE(mw::ModuleIsSetUp());
    EXPECT_EQ(nullptr, mw::ModuleHandle());
    // The guarded function does nothing, so the error comes solely from the module not being set
    // up.
    EXPECT_EQ(mw::kErrGeneral, mw::RunGuarded([] {}));

    // Thread notifications report success but must not set the module up.
    EXPECT_EQ(1, mw::DllMain(self, mw::DLL_THREAD_ATTACH, nullptr));
    EXPECT_FALSE(mw::ModuleIsSetUp());

    EXPECT_EQ(1, mw::DllMain(self, mw::DLL_PROCESS_ATTACH, nullptr));
    EXPECT_TRUE(mw::ModuleIsSetUp());
    EXPECT_EQ(0, mw::RunGuarded([] {}));
    // A second attach re-records the module.
    EXPECT_TRUE(mw::OnProcessAttach(self));
    EXPECT_EQ(self, mw::ModuleHandle());
}

TEST(ModuleVersionTest, ReadsTheCompiledInVersion) {
    // Starts from non-zero values so that the final 0 is known to have been written.
    uint32_t v[4] = {9, 9, 9, 9};
    ASSERT_TRUE(mw::ReadModuleVersion(mw::ModuleHandle(), v));
    EXPECT_EQ(uint32_t{MWDOCX_VERSION_MAJOR}, v[0]);
    EXPECT_EQ(uint32_t{MWDOCX_VERSION_MINOR}, v[1]);
    EXPECT_EQ(uint32_t{MWDOCX_VERSION_PATCH}, v[2]);
    EXPECT_EQ(0u, v[3]);
    EXPECT_FALSE(mw::ReadModuleVersion(nullptr, v));
    // The address of a local variable is not a module handle.
    int other = 0;
    EXPECT_FALSE(mw::ReadModuleVersion(&other, v));
}

// A well-formed block: key "VS_VERSION_INFO", fixed information at 40.
std::vector<uint8_t> VersionBlock() {
    const mw::platform::ResourceInfo* r = mw::platform::FindResource(
        mw::platform::CurrentModule(), mw::platform::VS_VERSION_INFO, mw::platform::RT_VERSION);
    const auto* bytes = static_cast<const uint8_t*>(mw::platform::LockResource(r));
    // Returns a copy, so tests can damage it without touching the loaded resource.
    return std::vector<uint8_t>(bytes, bytes + mw::platform::SizeofResource(nullptr, r));
}

TEST(ModuleVersionTest, ParseVersionBlockRefusesDamagedBlocks) {
    uint32_t v[4] = {};
    std::vector<uint8_t> good = VersionBlock();
    // 40 bytes up to the fixed information plus its 52 bytes.
    ASSERT_EQ(92u, good.size());
    ASSERT_TRUE(mw::ParseVersionBlock(good.data(), good.size(), v));

    struct Case {
        const char* what;
        // Lengths are little-endian 16-bit values at offsets 0 and 2, the type is at 4 and the key
        // starts at 6. Changing the low byte is enough, for instance 93 claims one byte more than
        // the 92 present.
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"total below 60", [](std::vector<uint8_t>& b) { b[0] = 59; }},
        {"total beyond the bytes", [](std::vector<uint8_t>& b) { b[0] = 93; }},
        {"value length below 52", [](std::vector<uint8_t>& b) { b[2] = 51; }},
        {"text type", [](std::vector<uint8_t>& b) { b[4] = 1; }},
        {"bad signature", [](std::vector<uint8_t>& b) { b[40] ^= 1; }},
        {"key not terminated",
         [](std::vector<uint8_t>& b) {
             // Gives each 16-bit unit from the key onwards a non-zero low byte, so no terminator
             // is left.
             for (size_t i = 6; i < b.size(); i += 2) b[i] = 'A';
         }},
        {"fixed information cut off",
         [](std::vector<uint8_t>& b) {
             // Terminator moved so that the fixed information starts too late.
             b[36] = 'A';
             b[37] = 0;
             // With units 38 to 62 filled, a terminator can be found at 64 at the earliest, and 64
             // + 52 already exceeds 92.
             for (size_t i = 38; i < 64; i += 2) b[i] = 'B';
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding another.
        std::vector<uint8_t> b = good;
        c.damage(b);
        EXPECT_FALSE(mw::ParseVersionBlock(b.data(), b.size(), v)) << c.what;
    }
    EXPECT_FALSE(mw::ParseVersionBlock(good.data(), 5, v));
    EXPECT_FALSE(mw::ParseVersionBlock(nullptr, 92, v));
}

TEST(ModuleStateTest, LoadLibrarySilently) {
    EXPECT_EQ(nullptr, mw::LoadLibrarySilently(nullptr));
    EXPECT_EQ(nullptr, mw::LoadLibrarySilently(u""));
    EXPECT_EQ(nullptr, mw::LoadLibrarySilently(u"no-such-library-here.so"));
    HMODULE m = mw::LoadLibrarySilently(u"libm.so.6");
    ASSERT_NE(nullptr, m);
    EXPECT_NE(nullptr, mw::platform::GetProcAddress(m, "cos"));
    EXPECT_EQ(1, mw::platform::FreeLibrary(m));
    EXPECT_EQ(0u, mw::platform::SetErrorMode(0));  // the previous mode was restored
}

}  // namespace
