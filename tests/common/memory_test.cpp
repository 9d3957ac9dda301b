/*
 * Checks what callers rely on in the module heap helpers: fresh blocks read as zero, MemAlloc
 * throws when it fails while HeapAllocate and HeapBlock give null, and the heap returns on demand
 * after a detach. The tests share one module heap and one of them tears it down, so each has to
 * release its blocks before it ends.
 */
#include "common/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/module_state.h"

namespace {

TEST(MemoryTest, MemAllocIsZeroFilledAfterReuse) {
    // Freed blocks are dirty; the next allocations must still read as zero.
    for (int round = 0; round < 2; ++round) {
        auto* a = static_cast<uint8_t*>(mw::MemAlloc(256));
        auto* b = static_cast<uint8_t*>(mw::MemAlloc(256));
        // The OR is zero only if both bytes are.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(0, a[i] | b[i]);
        std::memset(a, 0xAB, 256);
        std::memset(b, 0xCD, 256);
        mw::MemFree(a);
        mw::MemFree(b);
    }
    void* empty = mw::MemAlloc(0);
    EXPECT_NE(nullptr, empty);
    mw::MemFree(empty);
    mw::MemFree(nullptr);
}

TEST(MemoryTest, FailureThrowsBadAllocation) {
    try {
        // 2^50 bytes exceed the address space of a Windows process, so this fails without using up
        // memory.
        mw::MemAlloc(uint64_t{1} << 50);
        FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ("bad allocation", e.what());
    }
    EXPECT_EQ(nullptr, mw::HeapAllocate(uint64_t{1} << 50, 8));
}

TEST(MemoryTest, HeapIsSetUpOnDemand) {
    mw::OnProcessDetach();
    EXPECT_EQ(nullptr, mw::ModuleHeap());
    void* p = mw::MemAlloc(4);
    EXPECT_NE(nullptr, mw::ModuleHeap());
    mw::MemFree(p);
}

TEST(MemoryTest, HeapAllocatorGivesZeroedElements) {
    std::vector<uint32_t, mw::HeapAllocator<uint32_t>> v;
    v.reserve(64);
    // reserve constructs no elements, so zeros seen here can only come from the allocator.
    const uint32_t* raw = v.data();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(0u, raw[i]);
    v.assign(10, 7);
    EXPECT_EQ(7u, v[9]);
}

TEST(MemoryTest, SecureZero) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    // Clears indexes 4 to 11; the neighbours 3 and 12 show that neither end overruns.
    mw::SecureZero(buf + 4, 8);
    EXPECT_EQ('x', buf[3]);
    EXPECT_EQ(0, buf[4]);
    EXPECT_EQ(0, buf[11]);
    EXPECT_EQ('x', buf[12]);
    mw::SecureZero(nullptr, 0);
}

TEST(HeapBlockTest, ResetCopiesAndFrees) {
    mw::HeapBlock block;
    const char text[] = "abcdef";
    uint8_t* p = block.Reset(4, text);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4u, block.Size());
    EXPECT_EQ(0, std::memcmp(p, "abcd", 4));
    p = block.Reset(8, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0, p[i]);
    // A zero size wins over a non-null source and empties the block.
    EXPECT_EQ(nullptr, block.Reset(0, text));
    EXPECT_EQ(0u, block.Size());
    EXPECT_EQ(nullptr, block.Data());
}

TEST(HeapBlockTest, AllocateReportsFailureAsNull) {
    mw::HeapBlock block;
    ASSERT_NE(nullptr, block.Allocate(16));
    EXPECT_EQ(16u, block.Size());
    // A failed request also gives up the 16 bytes held before.
    EXPECT_EQ(nullptr, block.Allocate(uint64_t{1} << 50));
    EXPECT_EQ(0u, block.Size());
    mw::HeapBlock other;
    other.Reset(3, "xyz");
    block = std::move(other);
    EXPECT_EQ(3u, block.Size());
    EXPECT_EQ(nullptr, other.Data());
}

}  // namespace
