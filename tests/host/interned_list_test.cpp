// The interned record lists: look-ups find the earliest equal record however
// the list was built, grown, filtered or changed in place.
#include <gtest/gtest.h>

#include <vector>

#include "host/host_records.h"

namespace mw {
namespace {

StoryCharFormat Format(uint32_t n) {
    StoryCharFormat f;
    f.bytes[0] = uint8_t(n);
    f.bytes[1] = uint8_t(n >> 8);
    f.bytes[f.bytes.size() - 1] = uint8_t(n * 7);
    return f;
}

// The 1-based index of the first record equal to f, or 0: what Intern with
// findOnly must give.
uint32_t Scan(const CharFormatList& list, const StoryCharFormat& f) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == f) return uint32_t(i + 1);
    return 0;
}

TEST(InternedListTest, FindsTheEarliestEqualRecordThroughGrowth) {
    CharFormatList list;
    // Enough records to grow the index several times, with duplicates
    // appended behind their originals.
    for (uint32_t n = 0; n < 3000; ++n) {
        const uint32_t found = Scan(list, Format(n));
        const uint32_t expected = found ? found : uint32_t(list.size() + 1);
        EXPECT_EQ(expected, list.Intern(Format(n), false)) << n;
        if (n % 5 == 0) list.Append(Format(n / 2));
    }
    for (uint32_t n = 0; n < 3000; n += 7) {
        EXPECT_EQ(Scan(list, Format(n)), list.Intern(Format(n), true)) << n;
        EXPECT_EQ(Scan(list, Format(n)), list.Intern(Format(n), false)) << n;
    }
    const size_t before = list.size();
    EXPECT_EQ(0u, list.Intern(Format(5000), true));
    EXPECT_EQ(before, list.size());
    EXPECT_EQ(before + 1, list.Intern(Format(5000), false));
}

TEST(InternedListTest, LooksUpAfterRetainEraseModifyAndClear) {
    CharFormatList list;
    for (uint32_t n = 0; n < 100; ++n) list.Append(Format(n % 40));  // each of 0..39 up to 3 times
    std::vector<bool> keep(list.size());
    for (size_t i = 0; i < keep.size(); ++i) keep[i] = i % 3 != 0;
    list.Retain(keep);
    // Appends after a change that renumbered the records, before any look-up.
    list.Append(Format(7));
    list.Append(Format(200));
    for (uint32_t n = 0; n < 41; ++n)
        EXPECT_EQ(Scan(list, Format(n)), list.Intern(Format(n), true));
    EXPECT_EQ(Scan(list, Format(200)), list.Intern(Format(200), true));

    list.EraseAt(0);
    for (uint32_t n = 0; n < 41; ++n)
        EXPECT_EQ(Scan(list, Format(n)), list.Intern(Format(n), true));

    list.ModifyAll([](StoryCharFormat& f) { f.bytes[2] = 9; });
    StoryCharFormat moved = Format(3);
    moved.bytes[2] = 9;
    EXPECT_EQ(0u, list.Intern(Format(3), true));
    EXPECT_EQ(Scan(list, moved), list.Intern(moved, true));
    EXPECT_NE(0u, Scan(list, moved));

    list.Clear();
    EXPECT_EQ(0u, list.Intern(moved, true));
    EXPECT_EQ(1u, list.Intern(moved, false));
    EXPECT_EQ(1u, list.Intern(moved, true));
}

// A look-up repeated after a change in place still gives the earliest equal
// record, not the one the previous look-up found.
TEST(InternedListTest, RepeatedLookUpsFollowChangesInPlace) {
    CharFormatList list;
    list.Append(Format(1));
    list.Append(Format(2));
    EXPECT_EQ(2u, list.Intern(Format(2), false));
    list.ModifyAll([](StoryCharFormat& f) { f = Format(2); });
    EXPECT_EQ(1u, list.Intern(Format(2), false));

    list.Append(Format(3));  // [2, 2, 3]
    EXPECT_EQ(3u, list.Intern(Format(3), true));
    std::vector<bool> keep{false, true, true};
    list.Retain(keep);  // [2, 3]
    EXPECT_EQ(2u, list.Intern(Format(3), true));
    list.EraseAt(0);  // [3]
    EXPECT_EQ(1u, list.Intern(Format(3), true));
    list.Clear();
    EXPECT_EQ(0u, list.Intern(Format(3), true));
    EXPECT_EQ(1u, list.Intern(Format(4), false));
    EXPECT_EQ(1u, list.Intern(Format(4), false));
    EXPECT_EQ(1u, list.size());

    // Records appended without the index are found once it is rebuilt.
    list.AppendUnindexed(Format(5));
    list.AppendUnindexed(Format(4));
    EXPECT_EQ(2u, list.Intern(Format(5), true));
    EXPECT_EQ(1u, list.Intern(Format(4), true));
    EXPECT_EQ(3u, list.size());
}

// InternCharFormat compares a host form with the record the last look-up
// found before it makes the story form: it must give what Intern of the
// story form gives, through repeats and through changes that renumber or
// change the records. Formats 1 and 257 differ only in their head's last
// byte, 1 and 2 also in the wide face name.
TEST(InternedListTest, HostFormLookUpAgreesWithTheStoryForm) {
    CharFormatList viaHost;
    CharFormatList viaStory;
    const auto format = [](uint32_t n) {
        StoryCharFormat f = Format(n & 0xFF);
        f.bytes[StoryCharFormat::kHeadSize - 1] = uint8_t(n >> 8);
        return f;
    };
    const auto intern = [&](uint32_t n, bool findOnly) {
        const StoryCharFormat f = format(n);
        const uint32_t got = InternCharFormat(viaHost, f.ToHost(), findOnly);
        EXPECT_EQ(viaStory.Intern(f, findOnly), got) << "format " << n;
        return got;
    };
    const auto change = [&](auto&& apply) {
        apply(viaHost);
        apply(viaStory);
    };
    EXPECT_EQ(1u, intern(1, false));
    EXPECT_EQ(1u, intern(1, false));
    EXPECT_EQ(2u, intern(257, false));
    EXPECT_EQ(3u, intern(2, false));
    EXPECT_EQ(2u, intern(257, true));
    EXPECT_EQ(0u, intern(3, true));
    // The last found is now 2: a change in place makes record 1 equal to it.
    intern(257, false);
    change([&](CharFormatList& l) { l.ModifyAll([&](StoryCharFormat& f) { f = format(257); }); });
    EXPECT_EQ(1u, intern(257, false));
    change([](CharFormatList& l) { l.EraseAt(0); });  // [257, 257]
    EXPECT_EQ(1u, intern(257, true));
    change([](CharFormatList& l) { l.Retain({false, true}); });  // [257]
    EXPECT_EQ(0u, intern(1, true));
    EXPECT_EQ(1u, intern(257, true));
    change([](CharFormatList& l) { l.Clear(); });
    EXPECT_EQ(0u, intern(257, true));
    EXPECT_EQ(1u, intern(2, false));
    EXPECT_EQ(viaStory.size(), viaHost.size());
}

}  // namespace
}  // namespace mw
