#include <gtest/gtest.h>

#include <vector>

#include "host/text_store.h"

using namespace mw;

namespace {

struct Input {
    uint32_t paraId, parentParaId, start;
    uint64_t date;
};

// The paragraph ids of the comments FinishComments keeps, in their order.
std::vector<uint32_t> Finished(const std::vector<Input>& inputs) {
    HostStoryOwner owner;
    TextStore store(owner);
    for (const Input& in : inputs) {
        CommentRecord& c = store.AppendEmptyComment();
        c.paraId = in.paraId;
        c.parentParaId = in.parentParaId;
        c.start = in.start;
        c.end = in.start + 3;
        c.date = in.date;
        c.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
    }
    store.FinishComments();
    std::vector<uint32_t> out;
    for (const CommentRecord& c : store.comments) {
        out.push_back(c.paraId);
        EXPECT_EQ(c.flags & CommentRecord::kResolving, 0u);
    }
    return out;
}

// A reply goes behind its thread's replies at the root's start that are not
// later than it, and stops at the first one at another start; the replies
// behind that one stay where they are.
TEST(TextStoreComments, RepliesFollowTheirRootByDateUpToOneAtAnotherStart) {
    const std::vector<Input> inputs = {
        {1, 0, 0, 10},   // root R
        {6, 0, 10, 15},  // root S, a later start
        {2, 1, 0, 30},   // a
        {3, 1, 0, 20},   // b: before a
        {4, 1, 5, 25},   // c, at another start: behind b, before a
        {5, 1, 0, 40},   // d: behind b, stopped by c
        {7, 2, 0, 35},   // e, a reply to a, of R's thread: behind b, before d
        {8, 6, 10, 16},  // a reply to S
    };
    EXPECT_EQ(Finished(inputs), (std::vector<uint32_t>{1, 3, 7, 5, 4, 2, 6, 8}));
}

// A parent chain that loops, or meets no comment, removes the chain and the
// replies below it; the rest stay.
TEST(TextStoreComments, LoopingOrBrokenParentChainsAreRemoved) {
    const std::vector<Input> inputs = {
        {1, 0, 0, 10},                 // root
        {2, 3, 0, 20},                 // 2 and 3 reply to each other
        {3, 2, 0, 21}, {4, 2, 0, 22},  // below the loop
        {5, 9, 0, 23},                 // its parent does not exist
        {6, 1, 0, 24},                 // a good reply
        {7, 7, 0, 25},                 // its own parent
    };
    EXPECT_EQ(Finished(inputs), (std::vector<uint32_t>{1, 6}));
}

// A long chain of replies, each to the one before, resolves in one walk and
// keeps its order.
TEST(TextStoreComments, LongReplyChainResolves) {
    std::vector<Input> inputs = {{1, 0, 0, 1}};
    for (uint32_t i = 2; i <= 20000; ++i) inputs.push_back({i, i - 1, 0, i});
    const std::vector<uint32_t> out = Finished(inputs);
    ASSERT_EQ(out.size(), 20000u);
    for (uint32_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i + 1);
}

}  // namespace
