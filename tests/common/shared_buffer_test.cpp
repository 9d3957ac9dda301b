#include "common/shared_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/global_memory.h"

namespace {

using mw::SharedBuffer;

void Fill(SharedBuffer& b, uint64_t n) {
    b.Resize(n);
    for (uint64_t i = 0; i < n; ++i) b.Data()[i] = static_cast<uint8_t>(i + 1);
}

TEST(SharedBufferTest, NewStorageIsZeroFilled) {
    SharedBuffer b;
    uint8_t* p = b.Resize(100, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(100u, b.Size());
    EXPECT_EQ(100u, b.Capacity());
    for (int i = 0; i < 100; ++i) ASSERT_EQ(0, p[i]);
}

TEST(SharedBufferTest, ShrinkAndGrowWithinCapacity) {
    SharedBuffer b;
    Fill(b, 100);
    const uint8_t* storage = b.Data();
    b.Resize(40, SharedBuffer::kZeroCut);
    EXPECT_EQ(storage, b.Data());
    b.Resize(100, 0);
    EXPECT_EQ(storage, b.Data());
    EXPECT_EQ(40, b.Data()[39]);
    for (int i = 40; i < 100; ++i) ASSERT_EQ(0, b.Data()[i]) << i;

    Fill(b, 100);
    b.Resize(40, 0);
    b.Resize(100, 0);  // mode 0: the old bytes reappear
    EXPECT_EQ(41, b.Data()[40]);
    EXPECT_EQ(100, b.Data()[99]);

    b.Resize(40, 0);
    b.Resize(100, SharedBuffer::kZeroCut);  // added bytes read as zero
    EXPECT_EQ(40, b.Data()[39]);
    EXPECT_EQ(0, b.Data()[40]);
    EXPECT_EQ(0, b.Data()[99]);
}

TEST(SharedBufferTest, ModeIsInOut) {
    SharedBuffer b;
    Fill(b, 100);
    uint32_t mode = 9;
    b.ResizeMode(50, mode);
    EXPECT_EQ(11u, mode);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(0, b.Data()[i]);  // content and cut-off zeroed
    mode = 9;
    b.ResizeMode(60, mode);  // growing leaves the mode alone
    EXPECT_EQ(9u, mode);
}

TEST(SharedBufferTest, TrimGivesBackCapacity) {
    SharedBuffer b;
    Fill(b, 100);
    b.Resize(10, SharedBuffer::kTrim);
    EXPECT_EQ(10u, b.Capacity());
    EXPECT_EQ(10u, b.Size());
    EXPECT_EQ(10, b.Data()[9]);
    b.Resize(5, SharedBuffer::kTrim | SharedBuffer::kNoContent);
    EXPECT_EQ(5u, b.Capacity());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, b.Data()[i]);
}

TEST(SharedBufferTest, GrowthIsAddedBeyondCapacity) {
    SharedBuffer b;
    b.SetGrowth(64);
    Fill(b, 10);
    EXPECT_EQ(74u, b.Capacity());
    const uint8_t* storage = b.Data();
    b.Resize(70);
    EXPECT_EQ(storage, b.Data());
    EXPECT_EQ(10, b.Data()[9]);
    b.Resize(80, SharedBuffer::kNoContent);
    EXPECT_EQ(144u, b.Capacity());
    EXPECT_EQ(0, b.Data()[9]);
}

TEST(SharedBufferTest, UnzeroedKeepsContentAndZeroesTheRoomBeyond) {
    // kUnzeroed leaves only the bytes up to the new size to the caller: what
    // was kept is copied, and the growth room still reads as zero once the
    // buffer grows into it. Zeroing modes win over it.
    SharedBuffer b;
    b.SetGrowth(64);
    Fill(b, 10);
    uint8_t* p = b.Resize(100, SharedBuffer::kUnzeroed);
    EXPECT_EQ(164u, b.Capacity());
    for (int i = 0; i < 10; ++i) ASSERT_EQ(i + 1, p[i]) << i;
    std::memset(p + 10, 0xAB, 90);
    b.Resize(164);
    for (int i = 100; i < 164; ++i) ASSERT_EQ(0, b.Data()[i]) << i;

    SharedBuffer z;
    z.Resize(300, SharedBuffer::kUnzeroed | SharedBuffer::kZeroCut);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(0, z.Data()[i]) << i;
}

TEST(SharedBufferTest, CopyOnWrite) {
    SharedBuffer a;
    Fill(a, 20);
    SharedBuffer b(a);
    EXPECT_FALSE(a.IsUnique());
    EXPECT_EQ(a.Data(), b.Data());
    b.Resize(30);
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_TRUE(a.IsUnique());
    EXPECT_TRUE(b.IsUnique());
    b.Data()[0] = 99;
    EXPECT_EQ(1, a.Data()[0]);
    EXPECT_EQ(20, b.Data()[19]);
    EXPECT_EQ(0, b.Data()[20]);
    // Resizing a shared buffer to its own size also unshares it.
    SharedBuffer c(a);
    c.Resize(20);
    EXPECT_NE(a.Data(), c.Data());
    EXPECT_EQ(20, c.Data()[19]);
}

TEST(SharedBufferTest, ResizeToZeroReleasesAndResetsFlags) {
    SharedBuffer b;
    b.SetFlags(SharedBuffer::kWipe);
    b.SetGrowth(8);
    Fill(b, 10);
    EXPECT_EQ(nullptr, b.Resize(0));
    EXPECT_EQ(nullptr, b.Data());
    EXPECT_EQ(0u, b.Capacity());
    EXPECT_EQ(0u, b.Flags());
    EXPECT_EQ(8u, b.Growth());
}

TEST(SharedBufferTest, CopyAssignmentAndMove) {
    SharedBuffer a;
    a.SetGrowth(5);
    a.SetFlags(SharedBuffer::kWipe);
    Fill(a, 10);
    SharedBuffer b;
    Fill(b, 50);
    b = a;
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(10u, b.Size());
    EXPECT_EQ(10u, b.Capacity());
    EXPECT_EQ(5u, b.Growth());
    EXPECT_EQ(SharedBuffer::kWipe, b.Flags());
    EXPECT_EQ(0, std::memcmp(a.Data(), b.Data(), 10));

    SharedBuffer c;
    c = std::move(a);
    EXPECT_EQ(10u, c.Size());
    EXPECT_EQ(nullptr, a.Data());
    EXPECT_EQ(0u, a.Size());
    EXPECT_EQ(0u, a.Growth());
    EXPECT_EQ(0u, a.Flags());

    SharedBuffer empty;
    c = empty;
    EXPECT_EQ(nullptr, c.Data());
    EXPECT_EQ(0u, c.Size());
}

// Wiping: every storage block released by a wipe-flagged buffer is observed
// just before it is freed and must hold no trace of the secret.
class WipeTest : public ::testing::Test {
  protected:
    static inline int released = 0;
    static inline int leaked = 0;
    static void Observe(const uint8_t* bytes, uint64_t n) {
        ++released;
        for (uint64_t i = 0; i + 3 <= n; ++i) {
            if (std::memcmp(bytes + i, "pwd", 3) == 0) ++leaked;
        }
    }
    void SetUp() override {
        released = leaked = 0;
        mw::SetStorageReleaseObserver(&Observe);
    }
    void TearDown() override { mw::SetStorageReleaseObserver(nullptr); }
    static SharedBuffer Secret() {
        SharedBuffer b;
        b.SetFlags(SharedBuffer::kWipe);
        b.Assign("pwd-pwd-pwd", 11);
        return b;
    }
};

TEST_F(WipeTest, ClearAndDestruction) {
    {
        SharedBuffer b = Secret();
        b.Clear();
        SharedBuffer c = Secret();
    }
    EXPECT_EQ(2, released);
    EXPECT_EQ(0, leaked);
}

TEST_F(WipeTest, ReallocationAndShrinking) {
    SharedBuffer b = Secret();
    b.Resize(1000);  // reallocation replaces the storage
    b.Resize(4, SharedBuffer::kTrim);
    b.Resize(2, SharedBuffer::kTrim | SharedBuffer::kNoContent);
    EXPECT_EQ(3, released);
    EXPECT_EQ(0, leaked);
    EXPECT_EQ(SharedBuffer::kWipe, b.Flags());  // still a secret buffer
}

TEST_F(WipeTest, SharedBlockIsWipedByItsLastOwner) {
    auto* secret = new SharedBuffer(Secret());
    SharedBuffer plain(*secret);  // shares without the wipe flag of its own
    plain.SetFlags(0);
    secret->Clear();  // still shared: nothing is released yet
    EXPECT_EQ(0, released);
    delete secret;
    plain.Clear();
    EXPECT_EQ(1, released);
    EXPECT_EQ(0, leaked);

    // A shared secret that is unshared by a resize leaves the block to its
    // other owner, which wipes it at the end.
    SharedBuffer a = Secret();
    {
        SharedBuffer b(a);
        a.Resize(5);
        EXPECT_EQ(1, released);  // the block stays with b
    }
    EXPECT_EQ(2, released);
    EXPECT_EQ(0, leaked);
}

TEST_F(WipeTest, MoveAssignmentWipesWhatItDrops) {
    SharedBuffer target = Secret();
    SharedBuffer source;
    source.Assign("x", 1);
    target = std::move(source);
    EXPECT_EQ(1, released);
    EXPECT_EQ(0, leaked);
    SharedBuffer copy;
    copy = Secret();  // copy of a temporary: the temporary's block is wiped
    copy.Clear();
    EXPECT_EQ(0, leaked);
}

TEST_F(WipeTest, BuffersWithoutTheFlagAreNotWiped) {
    {
        SharedBuffer b;
        b.Assign("pwd", 3);
    }
    EXPECT_EQ(1, released);
    EXPECT_EQ(1, leaked);
}

TEST(SharedBytesTest, AssignAndShare) {
    mw::SharedBytes a;
    EXPECT_EQ(nullptr, a.Assign(0, "x"));
    uint8_t* p = a.Assign(3, "abc");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(3u, a.Size());
    mw::SharedBytes b = a;
    EXPECT_EQ(a.Data(), b.Data());
    a.Assign(2, nullptr);
    EXPECT_EQ(0, a.Data()[0]);
    EXPECT_EQ(0, std::memcmp(b.Data(), "abc", 3));
    EXPECT_EQ(nullptr, a.Assign(0, nullptr));
    EXPECT_EQ(0u, a.Size());
}

TEST(SharedArenaTest, SlicesLieBackToBackAndKeepTheArena) {
    mw::SharedArena arena;
    ASSERT_TRUE(arena.Reserve(64, 4));
    EXPECT_FALSE(arena.Reserve(64, 4));  // holds memory already
    SharedBuffer a, b, c;
    uint8_t* pa = arena.TakeSlice(a, 10);
    uint8_t* pb = arena.TakeSlice(b, 20);
    EXPECT_EQ(arena.Data() + 4, pa);
    EXPECT_EQ(pa + 10, pb);
    EXPECT_EQ(10u, a.Size());
    EXPECT_EQ(10u, a.Capacity());
    EXPECT_EQ(2u, arena.Slices());
    // A slice that does not fit is refused, and so is every later one.
    EXPECT_EQ(nullptr, arena.TakeSlice(c, 31));
    EXPECT_EQ(nullptr, arena.TakeSlice(c, 1));
    std::memset(pa, 'a', 10);
    // Edits within the size stay in place; growth moves the buffer out.
    EXPECT_EQ(pa, a.Resize(10));
    uint8_t* moved = a.Resize(11);
    EXPECT_NE(pa, moved);
    EXPECT_EQ('a', moved[9]);
    EXPECT_EQ(0, moved[10]);
    EXPECT_EQ(1u, arena.Slices());
    // A shared slice holds the arena too.
    SharedBuffer share(b);
    uint64_t reserved = 0;
    EXPECT_EQ(nullptr, arena.HandOver(8, &reserved));
    b.Clear();
    EXPECT_EQ(nullptr, arena.HandOver(8, &reserved));
    share.Clear();
    // Bytes beyond the reservation are added, the content kept.
    uint8_t* p = arena.HandOver(100, &reserved);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reserved);
    EXPECT_EQ('a', p[4]);
    EXPECT_EQ(nullptr, arena.Data());
    EXPECT_EQ(0u, arena.Slices());
    mw::platform::FreeGlobalBytes(p, reserved);
}

TEST(SharedArenaTest, SlicesOutliveTheArena) {
    SharedBuffer a;
    {
        mw::SharedArena arena;
        ASSERT_TRUE(arena.Reserve(16, 0));
        std::memcpy(arena.TakeSlice(a, 3), "abc", 3);
        EXPECT_EQ(nullptr, arena.TakeSlice(a, 0));
    }
    EXPECT_EQ(0, std::memcmp(a.Data(), "abc", 3));
    SharedBuffer copy;
    copy = a;
    a.Clear();
    EXPECT_EQ(0, std::memcmp(copy.Data(), "abc", 3));
}

}  // namespace
