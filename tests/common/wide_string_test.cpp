/*
 * Exercises helpers that edit UTF-16 strings and length functions for raw pointers that may lead
 * to unreadable memory. The length tests use two adjacent pages, the second one unreadable, so
 * that a text can end exactly where further reading would fault. They expect -1 instead of a crash
 * when no terminator can be reached. The editing helpers are checked by the resulting text and,
 * where they return one, by the flag or length.
 */
#include "common/wide_string.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

using mw::EqualsNoCase;

TEST(WideStringTest, CaseFoldingIsAsciiOnly) {
    std::u16string s = u"Ab\u00C4z";
    // The result says whether anything changed, so a second call on the already lowered text
    // returns false.
    EXPECT_TRUE(mw::ToLowerAscii(s));
    EXPECT_EQ(u"ab\u00C4z", s);
    EXPECT_FALSE(mw::ToLowerAscii(s));
    EXPECT_TRUE(mw::ToUpperAscii(s));
    EXPECT_EQ(u"AB\u00C4Z", s);
    EXPECT_FALSE(mw::ToUpperAscii(s));
}

// Comparison ends at an embedded zero, which is why the last pair is equal despite x and y behind
// it. The characters [ and { differ only in bit 0x20, like a letter and its other case, so folding
// by that bit alone would wrongly match them.
TEST(WideStringTest, EqualsNoCase) {
    struct Case {
        std::u16string_view a, b;
        bool equal;
    } cases[] = {
        {u"Abc", u"aBC", true},
        {u"abc", u"abcd", false},
        {u"\u00E4", u"\u00C4", false},
        {u"", u"", true},
        {u"[", u"{", false},  // only letters fold
        {std::u16string_view(u"ab\0x", 4), std::u16string_view(u"AB\0y", 4), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.equal, EqualsNoCase(c.a, c.b)) << std::string(c.a.begin(), c.a.end());
    }
}

TEST(WideStringTest, EqualsNoCaseN) {
    EXPECT_TRUE(mw::EqualsNoCaseN(u"abc", u"ABD", 2));
    EXPECT_FALSE(mw::EqualsNoCaseN(u"abc", u"ABD", 3));
    EXPECT_TRUE(mw::EqualsNoCaseN(u"ab", u"AB", 10));  // both end at the same place
    EXPECT_FALSE(mw::EqualsNoCaseN(u"ab", u"ABC", 10));
    // With a count of 0 nothing is read, so null pointers are acceptable.
    EXPECT_TRUE(mw::EqualsNoCaseN(nullptr, nullptr, 0));
}

TEST(WideStringTest, LengthsOfRawPointers) {
    // A null pointer gives -1, which keeps it distinct from the empty text and its length of 0.
    EXPECT_EQ(-1, mw::WStrLen(nullptr));
    EXPECT_EQ(-1, mw::StrLen(nullptr));
    EXPECT_EQ(3, mw::WStrLen(u"abc"));
    EXPECT_EQ(0, mw::WStrLen(u""));
    EXPECT_EQ(5, mw::StrLen("hello"));
    EXPECT_EQ(2, mw::WStrNLen(u"abc", 2));
    EXPECT_EQ(3, mw::WStrNLen(u"abc", 10));
    EXPECT_EQ(0, mw::WStrNLen(nullptr, 0));
    EXPECT_EQ(-1, mw::WStrNLen(nullptr, 1));
}

// Pages mapped for the test: a text that runs to the end of a readable page
// without a terminator, followed by an unreadable page.
class UnreadableTail : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // One mapping of two pages guarantees that they are adjacent, which puts the border at
        // base_ + page_.
        base_ = static_cast<char*>(
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(MAP_FAILED, base_);
        ASSERT_EQ(0, mprotect(base_ + page_, page_, PROT_NONE));
    }
    void TearDown() override { munmap(base_, 2 * page_); }
    size_t page_ = 0;
    char* base_ = nullptr;
};

TEST_F(UnreadableTail, LengthStopsAtTheEndOfReadableMemory) {
    // Three units take 6 bytes, so the text ends exactly at the page border.
    auto* text = reinterpret_cast<char16_t*>(base_ + page_ - 6);
    std::memcpy(text, u"abc", 6);  // no terminator before the PROT_NONE page
    EXPECT_EQ(-1, mw::WStrLen(text));
    EXPECT_EQ(3, mw::WStrNLen(text, 3));
    // The fourth unit would lie on the unreadable page, so a limit of 4 fails where a limit of 3
    // succeeds.
    EXPECT_EQ(-1, mw::WStrNLen(text, 4));
    // These bytes cover the upper half of text[1] and all of text[2]. Both units stay non-zero, so
    // the terminator set below is still the first one.
    std::memset(base_ + page_ - 3, 'x', 3);
    EXPECT_EQ(-1, mw::StrLen(base_ + page_ - 3));
    // A terminator in the last unit is found.
    text[2] = 0;
    EXPECT_EQ(2, mw::WStrLen(text));
    // A pointer into a page that no longer exists.
    ASSERT_EQ(0, munmap(base_ + page_, page_));
    EXPECT_EQ(-1, mw::WStrLen(reinterpret_cast<char16_t*>(base_ + page_)));
    // The hole is filled again at the same address, so that the two pages TearDown unmaps both
    // belong to the test.
    ASSERT_NE(MAP_FAILED, mmap(base_ + page_, page_, PROT_NONE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0));
}

TEST_F(UnreadableTail, LengthCrossesAdjacentReadableMappings) {
    // Make the second page readable with different protection, so that the
    // text spans two mappings.
    ASSERT_EQ(0, mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE | PROT_EXEC));
    auto* text = reinterpret_cast<char16_t*>(base_ + page_ - 4);
    // The 10 bytes are four characters and the terminator. Two units fit before the border and the
    // rest land on the second page, so the scan must continue into the next mapping.
    std::memcpy(text, u"abcd", 10);
    EXPECT_EQ(4, mw::WStrLen(text));
}

TEST(WideStringTest, TrimSpacesKeepsOtherBlanks) {
    std::u16string s = u"  x\t ";
    // Only the space character is trimmed, so the tab protects nothing but itself and stays; the
    // return value is the new length.
    EXPECT_EQ(2u, mw::TrimSpaces(s));
    EXPECT_EQ(u"x\t", s);
    s = u"   ";
    EXPECT_EQ(0u, mw::TrimSpaces(s));
    EXPECT_TRUE(s.empty());
}

TEST(WideStringTest, Replacements) {
    std::u16string s = u"a/b/c";
    mw::ReplaceChar(s, u'/', u'\\');
    EXPECT_EQ(u"a\\b\\c", s);
    s = u"x\ty\t";
    mw::ReplaceTabsWithCommas(s);
    EXPECT_EQ(u"x,y,", s);
    mw::ReplaceCommasWithTabs(s);
    EXPECT_EQ(u"x\ty\t", s);
}

TEST(WideStringTest, WipeStringZeroesTheUnits) {
    std::u16string s = u"a secret long enough to live on the heap";
    // The old storage is read after the wipe, which is valid only while the string keeps its
    // allocation. WipeString must therefore clear the units without releasing the block.
    const char16_t* storage = s.data();
    const size_t n = s.size();
    mw::WipeString(s);
    EXPECT_TRUE(s.empty());
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(0, storage[i]) << i;
}

TEST(WideStringTest, SplitAtTabs) {
    using V = std::vector<std::u16string>;
    // The result has at least four fields, padded with empty ones, but a fifth field is kept and
    // not cut off.
    struct Case {
        std::u16string_view in;
        V out;
    } cases[] = {
        {u"a\tb", {u"a", u"b", u"", u""}}, {u"a\t\tb", {u"a", u"", u"b", u""}},
        {u"a\t", {u"a", u"", u"", u""}},   {u"1\t2\t3\t4\t5", {u"1", u"2", u"3", u"4", u"5"}},
        {u"", {u"", u"", u"", u""}},
    };
    for (const Case& c : cases) {
        // The stale entry shows that the output is replaced and not appended to.
        V out{u"stale"};
        mw::SplitAtTabs(c.in, out);
        EXPECT_EQ(c.out, out);
    }
}

}  // namespace
