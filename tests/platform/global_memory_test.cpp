/*
 * Checks the GlobalAlloc family of calls. A movable handle has to be locked to get an address,
 * while a fixed handle is itself the address. GlobalFree reports success with null and failure by
 * returning the handle it was given.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemoryTest, MovableHandleLocksAndKeepsItsBytesAcrossReAlloc) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(16u, GlobalSize(h));
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0, p[i]);
    std::memcpy(p, "abcdefghijklmnop", 16);
    EXPECT_EQ(0, GlobalUnlock(h));
    // The handle stays the same though the block may move, so the address must be fetched again
    // with GlobalLock.
    EXPECT_EQ(h, GlobalReAlloc(h, 4096, GMEM_MOVEABLE));
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(0, std::memcmp(p, "abcdefghijklmnop", 16));
    // The bytes added by growing, 16 to 4095, read as zero too.
    EXPECT_EQ(0, p[4095]);
    GlobalUnlock(h);
    EXPECT_EQ(nullptr, GlobalFree(h));
    EXPECT_FALSE(mw::platform::IsGlobalHandle(h));
}

TEST(GlobalMemoryTest, ZeroSizeMovableHandleCannotBeLocked) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(nullptr, GlobalLock(h));
    EXPECT_EQ(0u, GlobalSize(h));
    EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemoryTest, FixedHandleIsItsAddress) {
    HGLOBAL h = GlobalAlloc(GPTR, 8);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, GlobalLock(h));
    EXPECT_EQ(8u, GlobalSize(h));
    EXPECT_EQ(nullptr, GlobalReAlloc(h, 64, GMEM_FIXED));  // may not move
    // With leave to move, the result replaces h, which is not used again.
    HGLOBAL moved = GlobalReAlloc(h, 64, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(64u, GlobalSize(moved));
    EXPECT_EQ(nullptr, GlobalFree(moved));
}

TEST(GlobalMemoryTest, UnknownHandlesFailSafely) {
    int local = 0;
    EXPECT_EQ(nullptr, GlobalLock(&local));
    EXPECT_EQ(0u, GlobalSize(&local));
    // An address that was never allocated here comes back unchanged, the sign of failure.
    EXPECT_EQ(&local, GlobalFree(&local));
    EXPECT_EQ(nullptr, GlobalFree(nullptr));
}

}  // namespace
