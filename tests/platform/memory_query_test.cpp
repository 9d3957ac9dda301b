/*
 * Checks the queries that tell whether a range of memory can be read or written, without touching
 * it. The fixture lays out three neighbouring pages with different protection, so that ranges can
 * be placed inside one page or across a border. Expected results follow from the page borders and
 * do not depend on the page size.
 */
#include "platform/memory_query.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using mw::platform::IsBadReadRange;
using mw::platform::IsBadWriteRange;
using mw::platform::ReadableBytesAt;

// Three pages: read-write, read-only, no access (a guard page).
class MemoryQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        base_ = static_cast<char*>(
            mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(MAP_FAILED, base_);
        ASSERT_EQ(0, mprotect(base_ + page_, page_, PROT_READ));
        ASSERT_EQ(0, mprotect(base_ + 2 * page_, page_, PROT_NONE));
    }
    void TearDown() override { munmap(base_, 3 * page_); }
    char* rw() { return base_; }
    char* ro() { return base_ + page_; }
    char* guard() { return base_ + 2 * page_; }
    size_t page_ = 0;
    char* base_ = nullptr;
};

// An empty range is never bad here, even at null, while a single byte at null is.
TEST_F(MemoryQueryTest, ZeroAndNull) {
    EXPECT_FALSE(IsBadReadRange(nullptr, 0));
    EXPECT_TRUE(IsBadReadRange(nullptr, 1));
    EXPECT_FALSE(IsBadWriteRange(nullptr, 0));
    EXPECT_TRUE(IsBadWriteRange(nullptr, 1));
    EXPECT_EQ(0u, ReadableBytesAt(nullptr));
}

TEST_F(MemoryQueryTest, ProtectionOfEachPage) {
    EXPECT_FALSE(IsBadReadRange(rw(), page_));
    EXPECT_FALSE(IsBadWriteRange(rw(), page_));
    EXPECT_FALSE(IsBadReadRange(ro() + 10, 100));
    EXPECT_TRUE(IsBadWriteRange(ro() + 10, 100));
    EXPECT_TRUE(IsBadReadRange(guard(), 1));
    EXPECT_TRUE(IsBadWriteRange(guard(), 1));
}

TEST_F(MemoryQueryTest, RangesAcrossMappings) {
    // Read-write into read-only: readable, not writable.
    EXPECT_FALSE(IsBadReadRange(rw() + page_ - 8, 16));
    EXPECT_TRUE(IsBadWriteRange(rw() + page_ - 8, 16));
    // Into the guard page: bad either way, even by one byte.
    EXPECT_FALSE(IsBadReadRange(rw(), 2 * page_));
    // Two pages can be read; the one extra byte is the first of the guard page.
    EXPECT_TRUE(IsBadReadRange(rw(), 2 * page_ + 1));
    EXPECT_TRUE(IsBadReadRange(ro() + page_ - 4, 8));
}

TEST_F(MemoryQueryTest, UnmappedAndWrappingRanges) {
    // Leaves a real hole, unlike the guard page, which is mapped but closed.
    ASSERT_EQ(0, munmap(guard(), page_));
    EXPECT_TRUE(IsBadReadRange(guard(), 1));
    EXPECT_EQ(0u, ReadableBytesAt(guard()));
    // Start plus length runs past the top of the address space; a wrapped end must not make the
    // range look small.
    EXPECT_TRUE(IsBadReadRange(rw(), UINT64_MAX));
    // Puts a page back at the same address, so that TearDown unmaps pages of this test and not
    // something mapped there since.
    ASSERT_NE(MAP_FAILED,
              mmap(guard(), page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0));
}

TEST_F(MemoryQueryTest, ReadableBytesToTheEndOfTheMapping) {
    // Counts from the address to the end of the read-only page, where readable memory stops.
    EXPECT_EQ(page_ - 100, ReadableBytesAt(ro() + 100));
    EXPECT_EQ(0u, ReadableBytesAt(guard() + 5));
    // The read-write page is a mapping of its own after the mprotect split.
    EXPECT_EQ(page_, ReadableBytesAt(rw()));
}

TEST(MemoryQuery, StackAndStaticData) {
    int local = 0;
    static const char kText[] = "constant";
    EXPECT_FALSE(IsBadWriteRange(&local, sizeof local));
    EXPECT_FALSE(IsBadReadRange(kText, sizeof kText));
    // The cast just fits the parameter type. Constant data lies in read-only memory, so the range
    // must be reported as not writable.
    EXPECT_TRUE(IsBadWriteRange(const_cast<char*>(kText), sizeof kText));
}

}  // namespace
