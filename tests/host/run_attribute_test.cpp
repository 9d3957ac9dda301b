/*
 * Checks what a TextStore reports about the runs of an attribute id, and what ending an attribute
 * does to them, against reference functions that simply walk the run vector. The stories come from
 * seeded random steps, so a failing seed can be replayed exactly. Steps add attribute records,
 * runs or edits; then store and reference get the same question and must agree. The last test
 * covers the comparison of two runs on which the reference merging relies.
 */
#include <gtest/gtest.h>

#include <random>

#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;

namespace {

// The first stretch of runs carrying id, found by a plain walk from the start.
struct Extent {
    // first and last are one-based run numbers, start and end are character positions. All four at
    // zero mean that no run carries the id.
    uint32_t first = 0, last = 0, start = 0, end = 0;
    bool operator==(const Extent&) const = default;
};

Extent Reference(const TextStore& s, uint32_t id) {
    Extent e;
    for (size_t i = 0; i < s.runs.size(); ++i) {
        if (s.runs[i].attrId != id) continue;
        // The stretch ends at the first run with another id, so later runs of the same id do not
        // count: with ids 1, 2, 1 the extent of 1 is run 1 alone.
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
                // Only the local stack is popped; the store is not told. An id closed before any
                // run was added has a record but no run. With nothing open, action 1 adds a run
                // instead.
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
        // Id 0 marks runs without an attribute, so the store must answer with an empty extent
        // although Reference would find such runs. The last round asks for an id that was never
        // added.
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
        // n.ids is tested because the draw below takes a remainder by it. The same id can be drawn
        // twice, so ending an id that no run carries any more is covered too.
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
    // Four runs of three characters cover 1-3, 4-6, 7-9 and 10-12, so id 2 lies wholly between two
    // runs of id 1.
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

// The runs after EndRunAttribute, by a plain walk of the runs from the first
// (the story's single format is never removed).
uint32_t ReferenceEnd(std::vector<TextRun>& runs, uint16_t id, bool dropEmpty) {
    bool first = true;
    // Merges run i with at most one neighbour on each side. i is a reference and steps back when
    // the run joins the one before it, so the outer loop goes on behind the merged run. With equal
    // attributes, lengths 3, 3, 3 and i = 1 become 6, 3 with i = 0, then a single 9.
    auto mergeAround = [&](size_t& i) {
        if (i > 0 && runs[i].SameAttributes(runs[i - 1])) {
            runs[i - 1].length += runs[i].length;
            runs.erase(runs.begin() + ptrdiff_t(i));
            --i;
        }
        if (i + 1 < runs.size() && runs[i + 1].SameAttributes(runs[i])) {
            runs[i].length += runs[i + 1].length;
            runs.erase(runs.begin() + ptrdiff_t(i + 1));
        }
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].attrId != id) continue;
        const uint8_t kind = runs[i].runKind;
        runs[i].ClearFieldAttribute();
        if (first) {
            first = false;
            const bool isLast = i + 1 == runs.size();
            // Just the first run of id can be dropped, and only if it is empty and no further run
            // of id follows directly. Without dropEmpty it must also be the last run and of kind
            // 4.
            const bool drop = dropEmpty || (isLast && runs[i].length == 0 && kind == 4);
            if (drop && runs[i].length == 0 && (isLast || runs[i + 1].attrId != id)) {
                runs.erase(runs.begin() + ptrdiff_t(i));
                if (!isLast) mergeAround(i);
                return 1;
            }
        }
        mergeAround(i);
    }
    return 0;
}

// 0 means that no run carries id. If the last run carries it, the trailing stretch decides: 2 with
// text, 1 without. Otherwise the first stretch decides, and there two adjacent runs count as 2
// even when both are empty.
uint32_t ReferenceState(const TextStore& s, uint16_t id) {
    const auto& runs = s.runs;
    if (runs.empty()) return 0;
    if (runs.back().attrId == id) {
        for (size_t i = runs.size(); i-- > 0;) {
            if (runs[i].attrId != id) return 1;
            if (runs[i].length) return 2;
        }
        return 1;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].attrId != id) continue;
        if (i + 1 < runs.size() && runs[i + 1].attrId == id) return 2;
        return runs[i].length ? 2 : 1;
    }
    return 0;
}

bool SameRuns(const std::vector<TextRun>& a, const std::vector<TextRun>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i].SameAttributes(b[i]) || a[i].start != b[i].start || a[i].length != b[i].length)
            return false;
    return true;
}

// Attributes that overlap in any way (runs of an id anywhere, before and
// behind runs of smaller and larger ids, empty marker runs among them), with
// edits of the runs between the queries: the first run of every id, the
// state, and the result of ending an id agree with plain walks of the runs.
TEST(RunAttributes, OverlappingAttributesMatchPlainWalks) {
    const char16_t payload[] = u"X";
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        HostStoryOwner owner;
        TextStore s(owner);
        const uint16_t format =
            uint16_t(InternCharFormat(s.charFormats, mwtest::CharFormat(-200), false));
        s.AppendText(u"start");
        TextRun plain;
        plain.format = format;
        s.AppendRun(plain);
        std::vector<uint16_t> live;
        uint16_t ids = 0;
        // Also asks for one id that was not handed out yet. A failed ASSERT leaves only the
        // lambda, so the steps after it still run.
        auto check = [&](const char* what) {
            for (uint16_t id = 1; id <= ids + 1; ++id) {
                Extent e;
                e.first = s.GetRunExtent(id, &e.last, &e.start, &e.end);
                ASSERT_EQ(e, Reference(s, id)) << what << " seed " << seed << " id " << id;
                ASSERT_EQ(s.RunStateOf(id), ReferenceState(s, id)) << what << " " << seed;
            }
        };
        for (int step = 0; step < 300; ++step) {
            const uint32_t action = rng() % 10;
            if (action <= 1 || live.empty()) {
                live.push_back(++ids);
                s.AddRunAttribute(ids, 7, 0, sizeof(payload), payload, 0, 0);
            } else if (action <= 5) {
                // A run of any live id (or none), with or without text.
                if (rng() % 3) s.AppendText(u"abc");
                TextRun r;
                r.format = format;
                // About one run in four carries no id; the others take any live one, so ids need
                // not nest as they do in NestedStory. Kind 4 is the one ReferenceEnd treats
                // specially.
                r.attrId = rng() % 4 ? live[rng() % live.size()] : 0;
                r.runKind = uint8_t(rng() % 2 ? 4 : 7);
                s.AppendRun(r);
            } else if (action == 6) {
                const size_t k = rng() % live.size();
                const uint16_t id = live[k];
                live.erase(live.begin() + ptrdiff_t(k));
                std::vector<TextRun> expected = s.runs;
                const bool dropEmpty = rng() % 2;
                const uint32_t result = ReferenceEnd(expected, id, dropEmpty);
                ASSERT_EQ(s.EndRunAttribute(id, dropEmpty), result) << seed;
                ASSERT_TRUE(SameRuns(s.runs, expected)) << "end " << id << " seed " << seed;
            } else if (action == 7 && s.TextLength() > 8) {
                // With a text length of 9, from is 6 to 8 and to reaches up to 11, so a range may
                // go beyond the text.
                const uint32_t from = 6 + rng() % (s.TextLength() - 6);
                const uint32_t to = from + rng() % 4;
                if (rng() % 2)
                    s.ClearFieldAttributeInRange(from, to);
                else
                    s.MarkRunsInRange(from, to);
            } else if (action == 8) {
                s.MergeLastRuns();
            } else if (action == 9 && s.TextLength() > 12) {
                const uint32_t from = 6 + rng() % (s.TextLength() - 10);
                const uint32_t to = std::min<uint32_t>(from + rng() % 3, s.TextLength());
                // The positions are one-based and inclusive, and the text is cut separately to
                // keep it in step with the runs: 6 to 8 erases three characters from index 5.
                s.DeleteRunRange(from, to, 0);
                s.text.erase(from - 1, to - from + 1);
            }
            if (step % 7 == 0) check("step");
        }
        check("end");
    }
}

// Two runs have the same attributes unless a member other than start and
// length differs; each member is changed alone.
TEST(RunAttributes, SameAttributesSeesEveryMemberButStartAndLength) {
    const TextRun base;
    TextRun moved = base;
    moved.start = 9;
    moved.length = 4;
    EXPECT_TRUE(base.SameAttributes(moved));
    EXPECT_TRUE(moved.SameAttributes(base));

    // Lambdas without captures convert to the plain function pointer. A row must set a value other
    // than the member's default, or the two runs would rightly compare equal.
    struct Change {
        const char* name;
        void (*apply)(TextRun&);
    };
    const Change changes[] = {
        {"textColour", [](TextRun& r) { r.textColour = 1; }},
        {"shading", [](TextRun& r) { r.shading = 1; }},
        {"fieldValue", [](TextRun& r) { r.fieldValue = 1; }},
        {"format", [](TextRun& r) { r.format = 1; }},
        {"shift", [](TextRun& r) { r.shift = -1; }},
        {"attrId", [](TextRun& r) { r.attrId = 1; }},
        {"style", [](TextRun& r) { r.style = 1; }},
        {"language", [](TextRun& r) { r.language = 1; }},
        {"fieldMode", [](TextRun& r) { r.fieldMode = 1; }},
        {"scale", [](TextRun& r) { r.scale = 1; }},
        {"spacing", [](TextRun& r) { r.spacing = 0x8000; }},
        {"fieldFlags", [](TextRun& r) { r.fieldFlags = 0x80; }},
        {"runKind", [](TextRun& r) { r.runKind = 1; }},
        {"markerFlags", [](TextRun& r) { r.markerFlags = 1; }},
        {"byte12", [](TextRun& r) { r.byte12 = 1; }},
        {"subKind", [](TextRun& r) { r.subKind = 1; }},
        {"flags", [](TextRun& r) { r.flags = 0x80; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TextRun other = moved;
        change.apply(other);
        EXPECT_FALSE(base.SameAttributes(other));
        EXPECT_FALSE(other.SameAttributes(base));
    }
}

}  // namespace
