/*
 * Checks the helpers that classify bookmark names, measure and strip generated prefixes, build
 * names that are unique within a string table, and read bookmark names out of field instructions.
 * In the two tests of unique names, consecutive calls share one table and one counter, so their
 * expectations form a sequence: adding, removing or reordering a call changes the numbers expected
 * after it. The other tests mostly feed independent inputs and compare the results.
 */
#include "host/bookmark_names.h"

#include <gtest/gtest.h>

#include "common/string_table.h"

using namespace mw;

namespace {

// Prefixes match in either case and with any text behind them, so _goback_x still counts. A prefix
// one character short, such as _TO, or one without its leading underscore gives kNotHidden.
TEST(BookmarkNames, HiddenClasses) {
    struct Case {
        std::u16string_view name;
        uint32_t cls;
    } cases[] = {
        {u"_Toc123", kHiddenToc},      {u"_toc", kHiddenToc},          {u"_HLK1", kHiddenHlk},
        {u"_hlt7", kHiddenHlt},        {u"_Ref5", kHiddenRef},         {u"_GoBack", kHiddenGoBack},
        {u"_goback_x", kHiddenGoBack}, {u"OLE_LINK3", kHiddenOleLink}, {u"_TO", kNotHidden},
        {u"_GOBAC", kNotHidden},       {u"Toc_1", kNotHidden},         {u"", kNotHidden},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyHiddenBookmark(c.name), c.cls)
            << std::string(c.name.begin(), c.name.end());
    }
}

TEST(BookmarkNames, NumberedAndIdPrefixes) {
    // The length covers the digits and the closing underscore: mvbm_ is 5 units, 12 adds 2 and the
    // underscore 1, which makes 8.
    EXPECT_EQ(NumberedBookmarkPrefixLength(u"mvbm_12_name"), 8u);
    EXPECT_EQ(NumberedBookmarkPrefixLength(u"mvbm_1_"), 7u);
    // Without a digit or without the closing underscore there is no prefix and the length is 0.
    // Unlike the hidden classes, this prefix is case-sensitive.
    EXPECT_EQ(NumberedBookmarkPrefixLength(u"mvbm__x"), 0u);
    EXPECT_EQ(NumberedBookmarkPrefixLength(u"mvbm_12"), 0u);
    EXPECT_EQ(NumberedBookmarkPrefixLength(u"mvbm"), 0u);
    EXPECT_EQ(NumberedBookmarkPrefixLength(u"MVBM_1_x"), 0u);

    std::u16string name = u"_mv_id_12_Picture 1";
    EXPECT_EQ(IdNamePrefixLength(name), 10u);
    EXPECT_TRUE(StripIdNamePrefix(name));
    EXPECT_EQ(name, u"Picture 1");
    std::u16string noDigits = u"_mv_id__Picture";
    // A failed strip must leave the name untouched, which the next line checks.
    EXPECT_FALSE(StripIdNamePrefix(noDigits));
    EXPECT_EQ(noDigits, u"_mv_id__Picture");
    std::u16string shortName = u"_mv_id";
    EXPECT_FALSE(StripIdNamePrefix(shortName));

    std::u16string shape = u"Shape";
    AddIgnoreMarker(shape);
    EXPECT_EQ(shape, u"_mv_ignoreShape");
    EXPECT_TRUE(IsIgnoreMarkerName(shape));
    EXPECT_TRUE(HasGeneratedPrefix(shape));
    EXPECT_TRUE(HasGeneratedPrefix(u"_mv_id_3_x"));
    EXPECT_FALSE(HasGeneratedPrefix(u"_mv_idx"));
}

TEST(BookmarkNames, TocNames) {
    std::u16string out;
    EXPECT_EQ(TocNameToBookmark(u"TOC_12", out), 12u);
    EXPECT_EQ(out, u"_Toc12");
    // 0 doubles as the failure result, so TOC_0 is refused like a malformed name. The _Toc12 left
    // in the output by the previous call must be cleared.
    EXPECT_EQ(TocNameToBookmark(u"TOC_0", out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(TocNameToBookmark(u"TOC_12a", out), 0u);
    EXPECT_EQ(TocNameToBookmark(u"TOC_", out), 0u);
    // This number is 2^32, one more than a uint32_t holds, while 4294967295 still parses.
    EXPECT_EQ(TocNameToBookmark(u"TOC_4294967296", out), 0u);
    EXPECT_EQ(TocNumber(u"TOC_4294967295"), 4294967295u);
    // Only the prefix is tested here: TOC_ passes although TocNameToBookmark gives 0 for it.
    EXPECT_TRUE(IsTocBookmarkName(u"TOC_"));
    EXPECT_FALSE(IsTocBookmarkName(u"toc_1"));
}

TEST(BookmarkNames, UniqueBookmarkNames) {
    CStringTable table;
    uint32_t counter = 0;
    auto make = [&](std::u16string_view n, bool unique = true, bool hidden = true) {
        return table.At(MakeUniqueBookmarkName(n, table, counter, unique, hidden));
    };
    // The first use keeps its name and takes no number, but it enters the table, so the same name
    // collides on the next call.
    EXPECT_EQ(make(u"name"), u"name");
    EXPECT_EQ(make(u"name"), u"mvbm_1_name");
    // Empty, hidden and already prefixed names get a prefix even though the table does not hold
    // them. The old name is kept whole behind it, hence the double underscore in mvbm_3__GoBack.
    EXPECT_EQ(make(u""), u"mvbm_2_");
    EXPECT_EQ(make(u"_GoBack"), u"mvbm_3__GoBack");
    EXPECT_EQ(make(u"mvbm_9_x"), u"mvbm_4_mvbm_9_x");
    // Table-of-contents bookmarks use neither check.
    EXPECT_EQ(make(u"_Toc12", false, false), u"_Toc12");
    EXPECT_EQ(make(u"_Toc12", false, false), u"_Toc12");
    // A generated name already taken is skipped.
    table.Add(u"mvbm_5_dup");
    table.Add(u"dup");
    // Four numbers are used up by now, so 5 is tried first, found in the table, and 6 is taken.
    EXPECT_EQ(make(u"dup"), u"mvbm_6_dup");
}

TEST(BookmarkNames, UniqueIdNames) {
    CStringTable table;
    uint32_t counter = 0;
    auto make = [&](std::u16string_view n) {
        return table.At(MakeUniqueIdName(n, table, counter));
    };
    EXPECT_EQ(make(u"Picture 1"), u"Picture 1");
    EXPECT_EQ(make(u"Picture 1"), u"_mv_id_1_Picture 1");
    EXPECT_EQ(make(u""), u"_mv_id_2_");
    EXPECT_EQ(make(u"_mv_id_7_Old"), u"_mv_id_3__mv_id_7_Old");
}

}  // namespace

namespace {

// REF, PAGEREF and NOTEREF name the bookmark in their first argument, HYPERLINK in the argument of
// its \l switch. Other fields give an empty name even when a word in them looks like a bookmark.
TEST(BookmarkNames, BookmarkAFieldInstructionNames) {
    const struct {
        const char16_t* instruction;
        const char16_t* name;
    } cases[] = {
        {u" REF _Ref12 \\h ", u"_Ref12"},
        {u"pageref \"_Toc3\" \\p", u"_Toc3"},
        {u"\tNOTEREF\t_Ref4", u"_Ref4"},
        {u"REF \\h", u""},  // a switch where the name belongs
        {u"REF", u""},
        {u"HYPERLINK \"c:\\\\dir\\\\l.doc\" \\l \"_Hlk5\" \\o \"tip\"", u"_Hlk5"},
        {u"HYPERLINK \"x.doc\"", u""},
        {u" _Ref6 \\h", u"_Ref6"},  // a bare name is a REF field
        {u"SEQ _Ref7", u""},
        {u"= _Ref8 + 1", u""},
        {u"", u""},
        {u"REF \"unclosed", u"unclosed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mw::FieldInstructionBookmark(c.instruction), c.name);
    }
}

TEST(BookmarkNames, ReferencesIgnoreCase) {
    mw::BookmarkReferences references;
    EXPECT_TRUE(references.Empty());
    // Stored in lower case here and looked up in upper case below.
    references.AddFromInstruction(u"REF _ref1 \\h");
    references.Add(u"");
    EXPECT_TRUE(references.Contains(u"_REF1"));
    EXPECT_FALSE(references.Contains(u"_Ref2"));
    EXPECT_FALSE(references.Contains(u""));
    // Referable is narrower than hidden: _GoBack and _Toc names are hidden classes too, yet they
    // are refused.
    EXPECT_TRUE(mw::IsReferableHiddenBookmark(u"_hlk1"));
    EXPECT_TRUE(mw::IsReferableHiddenBookmark(u"OLE_LINK2"));
    EXPECT_FALSE(mw::IsReferableHiddenBookmark(u"_GoBack"));
    EXPECT_FALSE(mw::IsReferableHiddenBookmark(u"_Toc1"));
    EXPECT_FALSE(mw::IsReferableHiddenBookmark(u"Ref"));
}

}  // namespace
