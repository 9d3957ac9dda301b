/*
 * Tests the bytes WriteBlock produces and the TextStore operations that keep text, runs,
 * paragraphs, marks, ranges, revisions and comments in step while a story is built. The block
 * tests go from a store through Finish and WriteBlock to a HostBufferReader; the store tests call
 * an operation and look at the store's lists directly. Deletion is checked against simple models:
 * a list naming each character's run, and a plain walk over all the marks. DeleteRange takes
 * characters counted from 1 with both ends included, while marks hold gaps counted from 0, with an
 * end of 0 while still open.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

// Finds the part behind the text. The low half of the first word is the character count n without
// the terminator, so the text takes 2 * (n + 1) bytes after the 4-byte word. With n = 0 the result
// is byte 6.
const uint8_t* Info(const TBlock& b) {
    const uint32_t n = Ld32(b.bytes.Data()) & 0xFFFF;
    return b.bytes.Data() + 4 + 2 * (n + 1);
}

TEST(TextBlock, EmptyStoryGivesTheMinimalBlock) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    ASSERT_EQ(out.size(), 1u);
    const TBlock& b = *out[0];
    EXPECT_EQ(Ld32(b.bytes.Data()), 0x00020000u);
    // Even an empty story stores its terminator, directly behind the first word.
    EXPECT_EQ(Ld16(b.bytes.Data() + 4), 0u);
    const uint8_t* info = Info(b);
    EXPECT_EQ(Ld16(info + 4), 1u);
    EXPECT_EQ(Ld16(info + 6), 1u);
    EXPECT_EQ(Ld16(info + 8), 1u);
    EXPECT_EQ(Ld16(info + 10), 1u);
    EXPECT_EQ(Ld16(info + 20), 0x801Du);
    // The length word counts the bytes that follow it up to the end of the block, not its own
    // four.
    EXPECT_EQ(Ld32(info), uint32_t(b.bytes.Data() + b.bytes.Size() - (info + 4)));
    HostBufferReader r;
    r.Attach(b.bytes.Data(), b.bytes.Data() + b.bytes.Size(), 0);
    EXPECT_EQ(r.Flags2(), 0x0008u);
    // The reader must stop exactly at the end: a section written too long or too short would leave
    // the cursor elsewhere.
    EXPECT_EQ(r.Cursor(), b.bytes.Data() + b.bytes.Size());
    // The only paragraph is 1..1, the terminator alone.
    EXPECT_EQ(r.Paragraph(0).end, 1u);
}

TEST(TextBlock, EmptyTemplateBlockReads) {
    auto b = MakeEmptyTBlock();
    ASSERT_EQ(b->Size(), kEmptyBlockSize);
    HostBufferReader r;
    r.Attach(b->bytes.Data(), b->bytes.Data() + b->Size(), 0);
    // The count leaves out the terminator, so an empty block reads as 0.
    EXPECT_EQ(r.N(), 0u);
    EXPECT_EQ(r.CharFormat(0).WideFaceName(), u"Arial");
    EXPECT_EQ(LdI16(r.charFormats.data), -10);
    EXPECT_EQ(r.Cursor(), b->bytes.Data() + b->Size());
}

TEST(TextBlock, NameSharedByBookmarkAndCommentAuthorIsStoredOnce) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"hello", mwtest::CharFormat(-200), mwtest::ParaFormat());
    owner.BookmarkNames().Add(u"ann");
    BookmarkMark m;
    m.id = 7;
    // Name ids count from 1, so this is the name added just above.
    m.nameId = 1;
    m.flags = BookmarkMark::kOpen;
    s.marks.push_back(m);
    // The mark was pushed directly and not through AddMark, which would have put its start at the
    // end of the text. CloseMark then ends it at the current text length, 6.
    s.marks.back().start = 1;
    s.CloseMark(7);
    CommentRecord& c = s.AppendEmptyComment();
    c.start = 0;
    c.end = 3;
    // The author goes into a different table from the bookmark name; the two equal strings only
    // come together when the block is written.
    c.author = owner.Authors().Add(u"ann");
    c.text = owner.CommentTexts().Add(u"note");
    c.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    HostBufferReader r;
    // Attached with kKeepStrings and not 0, because the checks below look up names through
    // GetString and Strings.
    r.Attach(out[0]->bytes.Data(), out[0]->bytes.Data() + out[0]->Size(),
             HostBufferReader::kKeepStrings);
    ASSERT_EQ(r.bookmarks.count, 1u);
    ASSERT_EQ(r.commentRanges.count, 1u);
    EXPECT_EQ(r.Bookmark(0).nameId, r.CommentRange(0).authorId);
    std::u16string name;
    EXPECT_TRUE(r.GetString(r.Bookmark(0).nameId, name));
    EXPECT_EQ(name, u"ann");
    EXPECT_EQ(r.Strings().size(), 2u);  // "ann" and "note"
}

TEST(TextStore, DeletingAParagraphMarkMergesParagraphs) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto cf = mwtest::CharFormat(-200);
    mwtest::AppendParagraph(s, u"abc", cf, mwtest::ParaFormat(10));
    mwtest::AppendParagraph(s, u"def", cf, mwtest::ParaFormat(20));
    ASSERT_EQ(s.paragraphs.size(), 2u);
    // Character 4 is the mark between abc and def. Without it the paragraphs 1..4 and 5..8 become
    // the single paragraph 1..7.
    s.DeleteRange(4, 4, 0, 0);  // the first mark
    ASSERT_EQ(s.paragraphs.size(), 1u);
    EXPECT_EQ(s.paragraphs[0].start, 1u);
    EXPECT_EQ(s.paragraphs[0].end, 7u);
    EXPECT_EQ(s.paraFormats.size(), 1u);
    // Format ids count from 1: this one names the only format left in the list.
    EXPECT_EQ(s.paragraphs[0].format, 1u);
    EXPECT_EQ(s.text, u"abcdef\n");
}

TEST(TextStore, DeletingTextShortensAndDropsExactlyTheRunsItCovers) {
    // Four runs of three characters in distinct formats, then the mark: every
    // deletion inside them leaves the runs of the characters that remain.
    for (uint32_t from = 1; from <= 12; ++from) {
        for (uint32_t to = from; to <= 12; ++to) {
            SCOPED_TRACE(testing::Message() << from << ".." << to);
            // Built anew for each pair, because the deletion changes the store.
            HostStoryOwner owner;
            TextStore s(owner);
            mwtest::AppendRunText(s, u"aaa", mwtest::CharFormat(-200));
            mwtest::AppendRunText(s, u"bbb", mwtest::CharFormat(-220));
            mwtest::AppendRunText(s, u"ccc", mwtest::CharFormat(-240));
            mwtest::AppendParagraph(s, u"ddd", mwtest::CharFormat(-260), mwtest::ParaFormat());
            // Holds 13 entries, as the paragraph mark belongs to the last run. Deletions stop at
            // 12, so the mark and its run survive.
            std::vector<size_t> runOf;  // the run of each character before
            for (size_t r = 0; r < s.runs.size(); ++r)
                for (uint32_t k = 0; k < s.runs[r].length; ++k) runOf.push_back(r);
            // Characters from..to, counted from 1, are the indexes from - 1 up to but not
            // including to. Deleting 2..4 leaves one a, two b, three c and the last four, so the
            // runs are {1, 1}, {2, 2}, {4, 3} and {7, 4}.
            runOf.erase(runOf.begin() + (from - 1), runOf.begin() + to);
            std::vector<std::pair<uint32_t, uint32_t>> expected;  // start, length
            for (size_t k = 0; k < runOf.size(); ++k) {
                // A change of the original run starts a new one. Neighbours are not joined when
                // the run between them disappears, since their numbers still differ.
                if (k == 0 || runOf[k] != runOf[k - 1])
                    expected.emplace_back(uint32_t(k + 1), 0);
                ++expected.back().second;
            }
            s.DeleteRange(from, to, 0, 0);
            std::vector<std::pair<uint32_t, uint32_t>> got;
            for (const TextRun& r : s.runs) got.emplace_back(r.start, r.length);
            EXPECT_EQ(expected, got);
        }
    }
}

TEST(TextStore, DeletionsMoveMarksAndKeepTheirIdsFindable) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"abcdefghij", mwtest::CharFormat(-200), mwtest::ParaFormat());
    auto mark = [&](uint32_t id, uint32_t start, uint32_t end, uint32_t flags) {
        BookmarkMark m;
        m.id = id;
        m.start = start;
        m.end = end;
        m.flags = flags;
        s.marks.push_back(m);
    };
    mark(5, 0, 3, 0);                     // closed before the deletions
    mark(7, 1, 2, BookmarkMark::kDropped);  // closed and dropped: goes at the first
    mark(6, 8, 0, BookmarkMark::kOpen);   // open behind them
    ASSERT_NE(nullptr, s.FindMarkById(6));  // builds the index
    // Mark 7 goes although it ends at 2, well before the deleted character. Mark 6 then moves up
    // one place in the list, so an index that kept the old places would miss it.
    s.DeleteRange(5, 5, 0, 0);
    ASSERT_EQ(2u, s.marks.size());
    EXPECT_EQ(nullptr, s.FindMarkById(7));
    ASSERT_NE(nullptr, s.FindMarkById(6));
    EXPECT_EQ(7u, s.FindMarkById(6)->start);
    // Two characters in front of gap 7 go, so mark 6 starts at 5, while mark 5, ending at 3, is
    // untouched.
    s.DeleteRange(5, 6, 0, 0);  // nothing goes: the index stays right
    ASSERT_NE(nullptr, s.FindMarkById(6));
    EXPECT_EQ(5u, s.FindMarkById(6)->start);
    EXPECT_EQ(3u, s.FindMarkById(5)->end);
}

// The marks as a deletion left them when it walked the whole list: the
// model the store must agree with however few marks it walks.
void DeleteMarksByWholeWalk(std::vector<BookmarkMark>& marks, uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    const uint32_t dropped = BookmarkMark::kDropped | BookmarkMark::kDeletedWithText;
    std::vector<BookmarkMark> kept;
    for (BookmarkMark m : marks) {
        // An open mark is never removed here, so a later close can still find it by id. If the
        // characters on both sides of its start go, it is only flagged, and leaves at the first
        // deletion after it is closed.
        if (m.end == 0) {
            if (!(m.flags & dropped)) {
                if (from <= m.start && to > m.start) {
                    m.flags |= BookmarkMark::kDeletedWithText;
                } else if (from <= m.start) {
                    m.start -= count;
                }
            }
            kept.push_back(m);
            continue;
        }
        if (m.flags & dropped) continue;
        if (from > m.end) {
        } else if (to <= m.start) {
            // The deletion lies wholly in front, so the mark moves as a whole: deleting 5..6 turns
            // 6..9 into 4..7.
            m.start -= count;
            m.end -= count;
        } else if (from > m.start && to <= m.end) {
            // The deletion lies inside, so only the end moves: deleting 5..6 turns 4..8 into 4..6.
            // Deleting all of a mark's characters and no others leaves it empty, not removed.
            m.end -= count;
        } else {
            // The deletion crosses an edge of the mark or reaches past it, and the mark goes:
            // deleting 5..6 removes 5..9, as character 5 is outside it and 6 inside.
            continue;
        }
        kept.push_back(m);
    }
    marks.swap(kept);
}

TEST(TextStore, DeletionsNearTheEndTouchMarksAsAWholeWalkWould) {
    // Marks opened and closed as text grows, deleted from mostly near the end
    // (as field results are) and now and then further back.
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendRunText(s, std::u16string(200, u'x'), mwtest::CharFormat(-200));
    std::vector<BookmarkMark> model;
    std::vector<uint32_t> open;
    uint32_t seed = 12345, nextId = 1;
    // A fixed seed repeats the same steps on every run, so the step number in the trace is enough
    // to find a failure again. The low bits of such a generator repeat quickly, hence the shift.
    auto random = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t length = s.TextLength();
        const uint32_t what = random(10);
        if (what < 3) {
            BookmarkMark m;
            m.id = nextId++;
            m.flags = BookmarkMark::kOpen;
            s.AddMark(m);
            // Copied back from the store, so that the model starts with the position AddMark gave
            // the mark.
            model.push_back(s.marks.back());
            open.push_back(m.id);
        } else if (what < 5 && !open.empty()) {
            // Any open mark may be closed, not just the newest, so marks nest and also cross.
            const size_t k = random(uint32_t(open.size()));
            const uint32_t id = open[k];
            open.erase(open.begin() + ptrdiff_t(k));
            s.CloseMark(id);
            for (BookmarkMark& m : model) {
                if (m.id != id || !(m.flags & BookmarkMark::kOpen)) continue;
                m.flags &= ~BookmarkMark::kOpen;
                m.end = length;
                // Nothing lies between start and end, either because no text was added or because
                // it was deleted again.
                if (m.end <= m.start) m.flags |= BookmarkMark::kPoint;
                break;
            }
        } else if (what < 7) {
            mwtest::AppendRunText(s, std::u16string(1 + random(4), u'y'), mwtest::CharFormat(-200));
        } else if (length > 12) {
            const uint32_t last = length - 1;
            // The last character is never deleted. Two draws in three start within the last six
            // deletable characters, the third anywhere; with a length of 100 that is 94..99 or
            // 1..99.
            const uint32_t from = what < 9 ? last - random(6) : 1 + random(last);
            const uint32_t to = std::min(last, from + random(3));
            s.DeleteRange(from, to, 0, 0);
            DeleteMarksByWholeWalk(model, from, to);
        }
        // Compared after every step and in list order, so a difference shows at the operation that
        // caused it.
        ASSERT_EQ(model.size(), s.marks.size());
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(model[i].id, s.marks[i].id);
            ASSERT_EQ(model[i].start, s.marks[i].start);
            ASSERT_EQ(model[i].end, s.marks[i].end);
            ASSERT_EQ(model[i].flags, s.marks[i].flags);
        }
    }
    // Makes sure the draws really opened hundreds of marks.
    EXPECT_GT(nextId, 500u);
}

TEST(TextStore, DeletingAcrossASectionBoundaryFails) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"abcdefgh", mwtest::CharFormat(-200), mwtest::ParaFormat());
    s.sectionRanges.push_back({1, 1, 4});
    // An end of 0 leaves the last section open. Deleting 3..6 would take characters from both
    // sections.
    s.sectionRanges.push_back({2, 5, 0});
    try {
        s.DeleteRange(3, 6, 0, 0);
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 9u);
    }
    // A fresh store, so that this half does not depend on the state the exception left behind.
    TextStore t(owner);
    mwtest::AppendParagraph(t, u"abcdefgh", mwtest::CharFormat(-200), mwtest::ParaFormat());
    t.sectionRanges.push_back({1, 1, 4});
    t.sectionRanges.push_back({2, 5, 0});
    t.DeleteRange(6, 7, 0, 0);  // inside the open last section
    EXPECT_EQ(t.sectionRanges[1].start, 5u);
}

TEST(TextStore, EmptyBookmarkBecomesAPointMark) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"ab", mwtest::CharFormat(-200), mwtest::ParaFormat());
    owner.BookmarkNames().Add(u"here");
    BookmarkMark m;
    m.id = 1;
    m.nameId = 1;
    m.flags = BookmarkMark::kOpen;
    s.AddMark(m);
    s.CloseMark(1);
    EXPECT_TRUE(s.marks[0].flags & BookmarkMark::kPoint);
    mwtest::Finish(s);
    EXPECT_TRUE(s.ranges.empty());
    ASSERT_EQ(s.marks.size(), 1u);
    // CloseMark had set the end to the text length, 3. Finish resets it to 0 and makes no range of
    // the point mark.
    EXPECT_EQ(s.marks[0].end, 0u);
    EXPECT_EQ(s.marks[0].start, 3u);
}

TEST(TextStore, RangesNestAndRefuseCrossings) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto R = [](uint32_t a, uint32_t b) {
        HostRangeRecord r;
        r.start = a;
        r.end = b;
        return r;
    };
    EXPECT_TRUE(s.AddRange(R(0, 10)));
    EXPECT_FALSE(s.AddRange(R(0, 10)));  // equal
    EXPECT_TRUE(s.AddRange(R(2, 4)));    // inside
    EXPECT_TRUE(s.AddRange(R(5, 8)));    // inside, behind the first nested
    EXPECT_FALSE(s.AddRange(R(3, 6)));   // crosses (2, 4)
    EXPECT_FALSE(s.AddRange(R(5, 20)));  // crosses the end of (0, 10)
    // The longer of two ranges with the same start is put in front, so an enclosing range always
    // precedes what it holds: (0, 10), (2, 4), (5, 10), (5, 8).
    EXPECT_TRUE(s.AddRange(R(5, 10)));   // same start as (5, 8), longer
    ASSERT_EQ(s.ranges.size(), 4u);
    EXPECT_EQ(s.ranges[2].end, 10u);
    EXPECT_EQ(s.ranges[3].end, 8u);
}

TEST(TextStore, SameAuthorSameDateRevisionsMerge) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto Ins = [](uint32_t a, uint32_t b, uint64_t date) {
        RevisionRecord r;
        r.start = a;
        r.end = b;
        r.authorId = 1;
        r.kind = RevisionRecord::kInsertion;
        r.date = date;
        return r;
    };
    s.AddRevision(Ins(0, 5, 100));
    s.AddRevision(Ins(5, 9, 100));
    // Touches the range before it just as the second touched the first; only the other date keeps
    // it apart.
    s.AddRevision(Ins(9, 12, 200));
    s.FinishRevisions();
    ASSERT_EQ(s.revisions.size(), 2u);
    EXPECT_EQ(s.revisions[0].end, 9u);
    EXPECT_EQ(s.revisions[1].start, 9u);
}

TEST(TextStore, NestedRevisionsGetDistinctDatesButUndatedOnesStayUndated) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto Rev = [](uint32_t a, uint32_t b, uint32_t kind, uint64_t date) {
        RevisionRecord r;
        r.start = a;
        r.end = b;
        r.authorId = 1;
        r.kind = kind;
        r.date = date;
        return r;
    };
    s.AddRevision(Rev(0, 10, RevisionRecord::kInsertion, 100));
    s.AddRevision(Rev(2, 6, RevisionRecord::kDeletion, 100));
    s.AddRevision(Rev(20, 30, RevisionRecord::kInsertion, 0));
    s.AddRevision(Rev(22, 26, RevisionRecord::kDeletion, 0));
    s.FinishRevisions();
    ASSERT_EQ(s.revisions.size(), 4u);
    EXPECT_EQ(s.revisions[0].date, 100u);
    // The inner revision had the same date as the one around it and gets the next value. The
    // undated pair below keeps 0, since 1 would turn it into a dated revision.
    EXPECT_EQ(s.revisions[1].date, 101u);
    EXPECT_EQ(s.revisions[2].date, 0u);
    EXPECT_EQ(s.revisions[3].date, 0u);
}

TEST(TextStore, ARemovedCommentDoesNotHideALiveOneWithItsId) {
    HostStoryOwner owner;
    TextStore s(owner);
    EXPECT_EQ(s.FindCommentById(0), nullptr);
    CommentRecord& noId = s.AppendEmptyComment();  // no usable id: id 0, removed
    noId.flags = CommentRecord::kRemoved;
    // A removed comment is still found as long as no live one has the id.
    EXPECT_EQ(s.FindCommentById(0), &s.comments[0]);
    s.AppendEmptyComment().text = 7;  // w:id="0"
    ASSERT_NE(s.FindCommentById(0), nullptr);
    EXPECT_EQ(s.FindCommentById(0)->text, 7u);
    // Two comments exist but neither has id 1: the search goes by id, not by place in the list.
    EXPECT_EQ(s.FindCommentById(1), nullptr);
}

// The argument may be in lower case or padded with blanks. A function name in lower case, a
// missing one or a second argument gives 0.
TEST(TextStore, FormulaDirections) {
    struct Case {
        const char16_t* text;
        uint32_t mask;
    } cases[] = {{u"SUM(above)", 0x100000},     {u"sum(ABOVE)", 0},
                 {u"SUM( LEFT )", 0x400000},    {u"MAX(LEFT,ABOVE)", 0},
                 {u"PRODUCT(RIGHT)", 0x800000}, {u"(BELOW)", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TextStore::FindFormulaDirections(c.text), c.mask)
            << std::u16string(c.text).size();
}

}  // namespace
