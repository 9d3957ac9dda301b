/*
 * Checks the relationship id text, the process-wide counter behind it and CRIdOwner, which takes
 * the ids it is given and draws a new one from the counter for each 0. Tests that compare exact
 * counter values need either a fresh process or no other draw in between.
 */
#include "package/rid_owner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using mw::CRIdOwner;

// Five digits is a minimum width, not a limit: 1 is padded to 00001, while the largest 32-bit
// value keeps its ten digits.
TEST(RelationshipIdTest, FormatsWithAtLeastFiveDigits) {
    EXPECT_EQ(u"rId00001", mw::FormatRelationshipId(1));
    EXPECT_EQ(u"rId00000", mw::FormatRelationshipId(0));
    EXPECT_EQ(u"rId99999", mw::FormatRelationshipId(99999));
    EXPECT_EQ(u"rId123456", mw::FormatRelationshipId(123456));
    EXPECT_EQ(u"rId4294967295", mw::FormatRelationshipId(4294967295u));
}

// Other tests may already have drawn ids in this process, so the check runs in a child process and
// reports through its exit status.
TEST(RelationshipIdTest, FirstIdOfAFreshProcessIsOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-runs the binary: a fresh counter
    EXPECT_EXIT(
        {
            const CRIdOwner owner({0});
            std::u16string text;
            std::exit(owner.GetIdString(text, 0) == u"rId00001" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RelationshipIdTest, CounterNeverRepeatsAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            // Each thread appends only to its own vector, so the counter is the only thing the
            // threads share.
            for (int i = 0; i < kPerThread; ++i) drawn[t].push_back(mw::NextRelationshipId());
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<uint32_t> all;
    for (const auto& ids : drawn) all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    // With 40,000 distinct ids, last minus first plus one equals the count only if no number was
    // skipped. This needs the eight threads to be the only ones drawing.
    EXPECT_EQ(all.back() - all.front() + 1, all.size());
}

TEST(RelationshipIdTest, OwnerTakesGivenIdsAndDrawsForZero) {
    const uint32_t before = mw::NextRelationshipId();
    const CRIdOwner drawn({0});
    // Holds only because nothing draws an id between the two statements.
    EXPECT_EQ(before + 1, drawn.Id(0));
    const CRIdOwner given({42});
    std::u16string text;
    EXPECT_EQ(u"rId00042", given.GetIdString(text, 0));
    EXPECT_THROW(given.GetIdString(text, 1), CRIdOwner::ErrBadIDIndex);
    EXPECT_THROW(given.GetIdString(text, -1), CRIdOwner::ErrBadIDIndex);
    EXPECT_THROW(CRIdOwner({}), CRIdOwner::ErrBadIDCount);
    try {
        given.Id(5);
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(mw::kErrGeneral, e.code);
    }
}

}  // namespace
