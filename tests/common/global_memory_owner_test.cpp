/*
 * Checks the owner of global memory handles and the helper that copies text into such a handle.
 * The owner caches the locked pointer, and on destruction it unlocks the block and frees it unless
 * it is flagged as not owned. The tests watch this from outside through the count of live handles
 * and by using a handle after its owner has gone.
 */
#include "common/global_memory_owner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/global_memory.h"

namespace {

using mw::GlobalMemory;
using mw::platform::LiveGlobalHandleCount;

TEST(GlobalMemoryTest, MovableLockCachesAndFrees) {
    // Taken as a baseline because other code in the process may hold handles too.
    const size_t live = LiveGlobalHandleCount();
    {
        GlobalMemory mem;
        mem.Allocate(16, GHND);
        ASSERT_NE(nullptr, mem.Handle());
        EXPECT_EQ(0u, mem.Flags() & GlobalMemory::kFixed);
        void* p = mem.Lock();
        EXPECT_EQ(p, mem.Lock());
        EXPECT_EQ(16u, mw::GlobalHandleSize(mem.Handle()));
        // One Unlock is enough after two Lock calls, since the second call returned the cached
        // pointer.
        mem.Unlock();
        EXPECT_EQ(nullptr, mem.Locked());
        EXPECT_EQ(live + 1, LiveGlobalHandleCount());
    }
    EXPECT_EQ(live, LiveGlobalHandleCount());
}

TEST(GlobalMemoryTest, FixedMemoryIsItsOwnPointer) {
    GlobalMemory mem;
    void* p = mem.AllocateLocked(GPTR, 8);
    EXPECT_EQ(mem.Handle(), p);
    EXPECT_NE(0u, mem.Flags() & GlobalMemory::kFixed);
    mem.Free();
    EXPECT_EQ(nullptr, mem.Handle());
    EXPECT_EQ(0u, mem.Flags());
}

TEST(GlobalMemoryTest, ZeroSizeAndLockFailure) {
    GlobalMemory mem;
    // A size of 0 gives null and leaves no handle behind.
    EXPECT_EQ(nullptr, mem.AllocateLocked(GHND, 0));
    EXPECT_EQ(nullptr, mem.Handle());
    // A zero-size movable handle cannot be locked: Lock throws.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    mem.Attach(h, nullptr);
    EXPECT_THROW(mem.Lock(), std::bad_alloc);
    mem.Free();
    EXPECT_FALSE(mw::platform::IsGlobalHandle(h));
}

TEST(GlobalMemoryTest, NotOwnedHandlesSurvive) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    {
        GlobalMemory mem;
        const uint32_t flags = GlobalMemory::kNotOwned;
        mem.Attach(h, &flags);
        // Null flags would otherwise stand for defaults; here they must not clear kNotOwned.
        mem.Attach(h, nullptr);  // the same handle: kept as it is
        EXPECT_EQ(GlobalMemory::kNotOwned, mem.Flags());
        ASSERT_NE(nullptr, mem.Lock());
    }
    EXPECT_TRUE(mw::platform::IsGlobalHandle(h));
    // The lock was balanced: the handle can be reallocated freely.
    EXPECT_EQ(h, GlobalReAlloc(h, 100, 0));
    GlobalFree(h);

    GlobalMemory empty;
    empty.Attach(nullptr, nullptr);
    EXPECT_EQ(nullptr, empty.Handle());
}

TEST(WStringToHGlobalTest, TextWithTerminator) {
    HGLOBAL h = mw::WStringToHGlobal(u"ab", false);
    ASSERT_NE(nullptr, h);
    // Two characters and the terminator at two bytes each.
    EXPECT_EQ(6u, GlobalSize(h));
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    const uint8_t expected[] = {'a', 0, 'b', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, p, 6));
    GlobalUnlock(h);
    // GlobalFree returns null on success.
    EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(WStringToHGlobalTest, EmptyText) {
    // The second argument decides what empty text gives: null, or a block with only the
    // terminator.
    EXPECT_EQ(nullptr, mw::WStringToHGlobal(u"", false));
    HGLOBAL h = mw::WStringToHGlobal(u"", true);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(2u, GlobalSize(h));
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    EXPECT_EQ(0, p[0]);
    GlobalUnlock(h);
    GlobalFree(h);
}

}  // namespace
