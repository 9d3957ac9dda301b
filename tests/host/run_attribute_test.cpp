#include <gtest/gtest.h>

#include <random>

#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;

namespace {

// The first stretch of runs carrying id, found by a plain walk from the start.
struct Extent {
    uint32_t first = 0, last = 0, start = 0, end = 0;
    bool operator==(const Extent&) const = default;
};

Extent Reference(const TextStore& s, uint32_t id) {
    Extent e;
    for (size_t i = 0; i < s.runs.size(); ++i) {
        if (s.runs[i].attrId != id) continue;
        size_t j = i;
        while (j + 1 < s.runs.size() && s.runs[j + 1].attrId == id) ++j;
        return {uint32_t(i + 1), uint32_t(j + 1), s.runs[i].start, s.runs[j].End()};
    }
    return e;
}

// A story of nested attributes (fields inside fields, some ended early),
// its runs carrying the innermost open id.
struct NestedStory {
    HostStoryOwner owner;
    TextStore s{owner};
    uint32_t ids = 0;

    explicit NestedStory(uint32_t seed, int steps) {
        std::mt19937 rng(seed);
        const uint16_t format =
            uint16_t(InternCharFormat(s.charFormats, mwtest::CharFormat(-200), false));
        std::vector<uint32_t> open;
        const char16_t payload[] = u"X";
        for (int k = 0; k < steps; ++k) {
            const uint32_t action = rng() % 6;
            if (action == 0 && ids < 60000) {
                open.push_back(++ids);
                s.AddRunAttribute(uint16_t(ids), 7, 0, sizeof(payload), payload, 0, 0);
            } else if (action == 1 && !open.empty()) {
                open.pop_back();
            } else {
                s.AppendText(u"ab");
                TextRun r;
                r.format = format;
                r.attrId = open.empty() ? 0 : uint16_t(open.back());
                s.AppendRun(r);
            }
        }
    }
};

TEST(RunAttributes, ExtentsMatchAWalkFromTheStart) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        NestedStory n(seed, 400);
        for (uint32_t id = 0; id <= n.ids + 1; ++id) {
            Extent e;
            e.first = n.s.GetRunExtent(id, &e.last, &e.start, &e.end);
            EXPECT_EQ(e, id ? Reference(n.s, id) : Extent{}) << seed << " " << id;
        }
    }
}

TEST(RunAttributes, EndingAnAttributeClearsEveryRunOfIt) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        NestedStory n(seed, 400);
        std::mt19937 rng(seed + 100);
        for (int k = 0; k < 30 && n.ids; ++k) {
            const uint32_t id = 1 + rng() % n.ids;
            const bool carried = Reference(n.s, id).first != 0;
            uint64_t length = 0;
            for (const auto& r : n.s.runs) length += r.length;
            n.s.EndRunAttribute(id, 0);
            uint64_t after = 0;
            for (const auto& r : n.s.runs) {
                EXPECT_NE(r.attrId, id) << seed;
                after += r.length;
            }
            EXPECT_EQ(after, length);
            if (carried) {
                EXPECT_EQ(n.s.attributes2.Find(uint16_t(id)), SIZE_MAX);
            }
            // Every other attribute keeps its first stretch.
            for (uint32_t other = 1; other <= n.ids; ++other) {
                Extent e;
                e.first = n.s.GetRunExtent(other, &e.last, &e.start, &e.end);
                ASSERT_EQ(e, Reference(n.s, other)) << seed << " " << other;
            }
        }
    }
}

// An id whose runs all lie before a run of an enclosing attribute is found
// through its attribute record.
TEST(RunAttributes, FinishedInnerAttributeBeforeItsOuterOne) {
    HostStoryOwner owner;
    TextStore s(owner);
    const auto cf = mwtest::CharFormat(-200);
    const char16_t payload[] = u"X";
    s.AddRunAttribute(1, 7, 0, sizeof(payload), payload, 0, 0);
    s.AddRunAttribute(2, 7, 0, sizeof(payload), payload, 0, 0);
    for (uint16_t id : {uint16_t(1), uint16_t(2), uint16_t(1), uint16_t(0)}) {
        s.AppendText(u"abc");
        TextRun r;
        r.format = uint16_t(InternCharFormat(s.charFormats, cf, false));
        r.attrId = id;
        s.AppendRun(r);
    }
    uint32_t last = 0, start = 0, end = 0;
    EXPECT_EQ(s.GetRunExtent(2, &last, &start, &end), 2u);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(s.GetRunExtent(1, &last, &start, &end), 1u);
    EXPECT_EQ(end, 3u);
    s.EndRunAttribute(2, 0);
    EXPECT_EQ(s.GetRunExtent(2, &last, &start, &end), 0u);
}

}  // namespace
