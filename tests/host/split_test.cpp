/*
 * Builds stories in a TextStore, writes them with SplitIntoBlocks or WriteBlock, and reads the
 * blocks back with HostBufferReader to see where the text was cut and whether anything was lost.
 * The order matters: an owner, a store on it, text and records, Finish to close the story, then
 * the split. Fixed stories pin the limits around 20000, 64000 and 65535 characters and the cuts
 * around tables, while a seeded random test compares text, formats and ranges. Expected lengths
 * count the final 0 of the story or block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>

#include "host/host_buffer_reader.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;

namespace {

struct Read {
    std::u16string text;  // story text without the blocks' final 0 characters
    // One entry per block, final 0 included: 20000 story characters show as 20001.
    std::vector<uint32_t> blockChars;
};

// Reads every block and checks the block invariants.
Read ReadBlocks(const TBlockList& blocks) {
    Read out;
    for (const auto& b : blocks) {
        HostBufferReader r;
        r.Attach(b->bytes.Data(), b->bytes.Data() + b->Size(), 0);
        // The reader has to stop exactly at the block's last byte; a wrong section length would
        // leave the cursor elsewhere.
        EXPECT_EQ(r.Cursor(), b->bytes.Data() + b->Size());
        // The final 0 counts towards the 16-bit limit, so at most 65534 other characters fit in a
        // block.
        EXPECT_LE(r.N() + 1, 65535u);
        EXPECT_EQ(r.Text().back(), u'\0');
        EXPECT_EQ(r.Paragraph(r.paragraphs.count - 1).end, r.N() + 1);
        out.blockChars.push_back(r.N() + 1);
        out.text += r.Text().substr(0, r.N());
    }
    return out;
}

// Each paragraph has exactly length characters with its mark, so Paragraphs(2, 3) is "aa\nbb\n".
// The length must be at least 1, or length - 1 wraps. Neighbouring paragraphs differ in their
// letter, which makes a lost one visible.
std::u16string Paragraphs(size_t count, size_t length) {
    std::u16string s;
    for (size_t i = 0; i < count; ++i) s += std::u16string(length - 1, u'a' + i % 26) + u'\n';
    return s;
}

// Each newline ends a paragraph; a rest without one is appended with false and gets no mark. So
// "ab\ncd" gives "ab" with a mark and "cd" without. Finish comes last, as it adds the final 0 that
// TextLength then counts.
void Fill(TextStore& s, const std::u16string& text) {
    auto cf = mwtest::CharFormat(-200);
    auto pf = mwtest::ParaFormat();
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find(u'\n', at);
        if (nl == std::u16string::npos) {
            mwtest::AppendParagraph(s, std::u16string_view(text).substr(at), cf, pf, false);
            break;
        }
        mwtest::AppendParagraph(s, std::u16string_view(text).substr(at, nl - at), cf, pf);
        at = nl + 1;
    }
    mwtest::Finish(s);
}

TEST(Split, TwentyThousandCharactersStayOneBlock) {
    HostStoryOwner owner;
    TextStore s(owner);
    // 199 * 100 characters, 99 without a mark and the final 0 make exactly 20000.
    Fill(s, Paragraphs(199, 100) + std::u16string(99, u'z'));
    ASSERT_EQ(s.TextLength(), 20000u);
    TBlockList out;
    s.SplitIntoBlocks(out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(Split, TwentyThousandAndOneCharactersAreExaminedForCuts) {
    {
        // The only cut (at 20000) would leave nothing behind it: one block.
        HostStoryOwner owner;
        TextStore s(owner);
        Fill(s, Paragraphs(200, 100));
        ASSERT_EQ(s.TextLength(), 20001u);
        TBlockList out;
        s.SplitIntoBlocks(out);
        EXPECT_EQ(out.size(), 1u);
    }
    HostStoryOwner owner;
    TextStore s(owner);
    // 201 * 100 = 20100 characters, so a cut at 20000 now leaves 100 for a second block. With a
    // final 0 each, the blocks have 20001 and 101.
    const std::u16string text = Paragraphs(201, 100);
    Fill(s, text);
    TBlockList out;
    s.SplitIntoBlocks(out);
    Read r = ReadBlocks(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(r.blockChars[0], 20001u);  // cut at the paragraph end at 20000
    EXPECT_EQ(r.text, text);
}

// A single paragraph of 100000 characters has no paragraph end to cut at, so the character 11 in
// its middle serves. The cut replaces it by the mark 10 and adds nothing, so the joined text keeps
// its length.
TEST(Split, LongParagraphIsCutAtALineBreak) {
    HostStoryOwner owner;
    TextStore s(owner);
    std::u16string text(100000, u'x');
    text[49999] = 11;  // position 50000
    Fill(s, text);
    TBlockList out;
    s.SplitIntoBlocks(out);
    Read r = ReadBlocks(out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(r.blockChars[0], 50001u);  // 50000 characters (the break now a mark) and the 0
    std::u16string expected = text;
    expected[49999] = 10;
    EXPECT_EQ(r.text, expected);
}

// Without a paragraph end or a break, the split has to add a mark the story does not have. It
// follows character 64000, giving 64000 + 1 + 1 = 64002. The 36000 characters behind it must not
// get another.
TEST(Split, LongParagraphWithoutBreakGetsAForcedMark) {
    HostStoryOwner owner;
    TextStore s(owner);
    const std::u16string text(100000, u'y');
    Fill(s, text);
    TBlockList out;
    s.SplitIntoBlocks(out);
    Read r = ReadBlocks(out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(r.blockChars[0], 64002u);  // 64000 characters, an added mark and the 0
    std::u16string expected = text;
    expected.insert(64000, 1, u'\n');
    EXPECT_EQ(r.text, expected);
}

// Each block counts the placeholders of its own text, whether the story
// has none, one in a middle block or some in every block; and the room a
// story reserves before it is read changes no block.
TEST(Split, BlocksCountTheirPlaceholdersAndReservingChangesNothing) {
    struct Case {
        const char* name;
        std::vector<size_t> placeholderAt;  // indices into the story text
    };
    // None of these indices ends in 99, where Paragraphs puts its marks, so a placeholder never
    // replaces a paragraph end.
    const Case cases[] = {
        {"none", {}},
        {"middle block", {45000}},
        {"every block", {10, 25003, 51234, 77777, 99990}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = Paragraphs(1000, 100);
        // The remainder varies the placeholder within U+FDD0 to U+FDDF: index 45000 leaves 8 and
        // gives U+FDD8.
        for (size_t at : c.placeholderAt) text[at] = char16_t(0xFDD0 + at % 16);
        TBlockList plain, reserved, tight;
        {
            HostStoryOwner owner;
            TextStore s(owner);
            Fill(s, text);
            s.SplitIntoBlocks(plain);
        }
        // One figure is ten times the text length, 1000000, and goes to reserved; the other, 7, is
        // far too small and goes to tight. Both must give the bytes of the unreserved store.
        for (const uint64_t markup : {uint64_t(10) * text.size(), uint64_t(7)}) {
            HostStoryOwner owner;
            TextStore s(owner);
            s.ReserveForMarkup(markup, 1000);
            Fill(s, text);
            s.SplitIntoBlocks(markup > 7 ? reserved : tight);
        }
        ASSERT_GE(plain.size(), 4u);
        const Read r = ReadBlocks(plain);
        EXPECT_EQ(r.text, text);
        for (const TBlockList* other : {&reserved, &tight}) {
            ASSERT_EQ(other->size(), plain.size());
            for (size_t i = 0; i < plain.size(); ++i) {
                const auto& a = plain[i]->bytes;
                const auto& b = (*other)[i]->bytes;
                ASSERT_EQ(a.Size(), b.Size());
                EXPECT_EQ(std::memcmp(a.Data(), b.Data(), a.Size()), 0) << "block " << i;
            }
        }
        uint32_t total = 0;
        for (const auto& b : plain) {
            HostBufferReader reader;
            reader.Attach(b->bytes.Data(), b->bytes.Data() + b->Size(), 0);
            EXPECT_EQ(b->specialCount, TextStore::CountSpecialChars(reader.Text()))
                << "block from " << b->start;
            total += b->specialCount;
        }
        EXPECT_EQ(total, c.placeholderAt.size());
    }
}

// Six rows of 5000 characters, marks included, make a table of 30000. The cut has to fall between
// rows: four of them fill 20000, and the second block gets two rows and the paragraph behind the
// table.
TEST(Split, TableOfLongRowsIsDividedAfterARow) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto cf = mwtest::CharFormat(-200);
    auto pf = mwtest::ParaFormat();
    TableGridEntry g;
    g.rows = 0;
    g.columns = 1;
    s.tables.tableRecords.Append(TableRecord80{});
    std::vector<TableCell> cells;
    for (int row = 0; row < 6; ++row) {
        TableCell c;
        // Cell positions count from 1 and include both ends, so start is the length before the
        // append plus one. The first row is 1 to 5000, the fourth 15001 to 20000.
        c.start = s.TextLength() + 1;
        mwtest::AppendParagraph(s, std::u16string(4999, u'r'), cf, pf);
        c.end = s.TextLength();
        c.tableRecord = 1;
        s.tables.cells.push_back(c);
    }
    // The cells have indices 0 to 5, so lastCell is one past the last of them.
    g.rows = 6;
    g.firstCell = 0;
    g.lastCell = 6;
    s.tables.grids.push_back(g);
    mwtest::AppendParagraph(s, u"after", cf, pf);
    mwtest::Finish(s);
    TBlockList out;
    s.SplitIntoBlocks(out);
    Read r = ReadBlocks(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(r.blockChars[0], 20001u);  // four rows of 5000 and the 0
    HostBufferReader b0, b1;
    b0.Attach(out[0]->bytes.Data(), out[0]->bytes.Data() + out[0]->Size(), 0);
    b1.Attach(out[1]->bytes.Data(), out[1]->bytes.Data() + out[1]->Size(), 0);
    EXPECT_EQ(b0.tableSetCells, 4u);
    EXPECT_EQ(b1.tableSetCells, 2u);
}

// Fourteen rows of 5000 characters make 70000, more than one block can hold. The grid's last value
// is 1 here, not 0 as in the CutAt test, and the split must throw instead of dividing the table.
TEST(Split, OneUnitTableLongerThanABlockFails) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto cf = mwtest::CharFormat(-200);
    auto pf = mwtest::ParaFormat();
    s.tables.tableRecords.Append(TableRecord80{});
    for (int row = 0; row < 14; ++row) {
        TableCell c;
        c.start = s.TextLength() + 1;
        mwtest::AppendParagraph(s, std::u16string(4999, u'r'), cf, pf);
        c.end = s.TextLength();
        c.tableRecord = 1;
        s.tables.cells.push_back(c);
    }
    s.tables.grids.push_back({14, 1, 0, 14, 1});
    mwtest::Finish(s);
    TBlockList out;
    try {
        s.SplitIntoBlocks(out);
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 9u);
    }
}

// 60 paragraphs of 1000 characters stand before a table of 10000. Position 65535 lies in its sixth
// row, 65001 to 66000, so the store goes back to the table's start: 60000 characters and the final
// 0 stay, and the grid goes.
TEST(Split, CutAtKeepsTheHeadBeforeATable) {
    HostStoryOwner owner;
    TextStore s(owner);
    auto cf = mwtest::CharFormat(-200);
    auto pf = mwtest::ParaFormat();
    for (int i = 0; i < 60; ++i) mwtest::AppendParagraph(s, std::u16string(999, u'p'), cf, pf);
    s.tables.tableRecords.Append(TableRecord80{});
    for (int row = 0; row < 10; ++row) {
        TableCell c;
        c.start = s.TextLength() + 1;
        mwtest::AppendParagraph(s, std::u16string(999, u't'), cf, pf);
        c.end = s.TextLength();
        c.tableRecord = 1;
        s.tables.cells.push_back(c);
    }
    s.tables.grids.push_back({10, 1, 0, 10, 0});
    mwtest::Finish(s);
    ASSERT_GT(s.TextLength(), 70000u);
    s.CutAt(65535);
    EXPECT_EQ(s.TextLength(), 60001u);
    EXPECT_TRUE(s.tables.grids.empty());
    TBlockList out;
    s.WriteBlock(out);
    Read r = ReadBlocks(out);
    EXPECT_EQ(r.blockChars[0], 60001u);
}

// A range as read back: (start, end, date or kind); pieces cut at block
// boundaries are joined again where one ends where the next with the same key
// starts.
using Span = std::tuple<uint32_t, uint32_t, uint64_t>;
// Pieces must come in story order, as only the last span kept is compared. (10, 20, d) and (20,
// 35, d) become (10, 35, d); with different dates they stay apart.
std::vector<Span> Joined(std::vector<Span> pieces) {
    std::vector<Span> out;
    for (const Span& p : pieces) {
        if (!out.empty() && std::get<1>(out.back()) == std::get<0>(p) &&
            std::get<2>(out.back()) == std::get<2>(p))
            std::get<1>(out.back()) = std::get<1>(p);
        else
            out.push_back(p);
    }
    return out;
}

// Random stories written and read back give the same text, runs, paragraphs
// and ranges (bookmarks, revisions, comments).
TEST(Split, RandomStoriesRoundTrip) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 12; ++round) {
        HostStoryOwner owner;
        TextStore s(owner);
        std::vector<HostCharFormat> cfs = {mwtest::CharFormat(-200), mwtest::CharFormat(-240),
                                           mwtest::CharFormat(-280)};
        std::vector<HostParaFormat> pfs = {mwtest::ParaFormat(0), mwtest::ParaFormat(360)};
        // The first six rounds have at most 50 paragraphs of 4 * 30 characters and a mark, 6050 in
        // all, which stays one block. Later rounds can need several.
        const size_t paragraphs = 1 + rng() % (round < 6 ? 50 : 800);
        std::vector<std::pair<uint32_t, uint32_t>> bookmarks;
        std::vector<Span> revisions, comments;
        // Open revision and comment: start, or UINT32_MAX when none is open.
        uint32_t revisionFrom = UINT32_MAX, commentFrom = UINT32_MAX;
        // Raised before each use and shared by revisions and comments, so no two ranges have the
        // same date and Joined cannot merge separate ones.
        uint64_t date = 1000;
        const uint32_t author = owner.Authors().Add(u"me");
        const uint32_t note = owner.CommentTexts().Add(u"note");
        for (size_t p = 0; p < paragraphs; ++p) {
            // Revisions and comments open at a paragraph start and close a few
            // paragraphs on, never touching the previous one.
            const uint32_t at = s.TextLength();
            if (revisionFrom == UINT32_MAX && rng() % 4 == 0 &&
                (revisions.empty() || at > std::get<1>(revisions.back())))
                revisionFrom = at;
            if (commentFrom == UINT32_MAX && rng() % 5 == 0 &&
                (comments.empty() || at > std::get<1>(comments.back())))
                commentFrom = at;
            const size_t runs = 1 + rng() % 4;
            for (size_t k = 0; k < runs; ++k) {
                const size_t len = 1 + rng() % (round < 6 ? 30 : 300);
                std::u16string t(len, char16_t(u'a' + rng() % 26));
                // This break has to come back as 11: with paragraphs of at most 1201 characters
                // there are paragraph ends to cut at.
                if (rng() % 10 == 0) t[0] = 11;
                mwtest::AppendRunText(s, t, cfs[rng() % cfs.size()]);
            }
            // The length check keeps the subtraction from wrapping. The bookmark covers the last
            // two characters so far; in a paragraph of one character, the first of them is the
            // previous mark.
            if (rng() % 5 == 0 && s.TextLength() > 2) {
                HostRangeRecord r;
                r.start = s.TextLength() - 2;
                r.end = s.TextLength();
                r.kind = 1;
                r.value = 255;
                if (s.AddRange(r)) bookmarks.emplace_back(r.start, r.end);
            }
            // A range still open after the last paragraph enters neither the store nor the
            // expected list.
            if (revisionFrom != UINT32_MAX && rng() % 3 == 0) {
                RevisionRecord rv;
                rv.start = revisionFrom;
                rv.end = s.TextLength();
                rv.authorId = author;
                rv.date = ++date;
                rv.kind = rng() % 2 ? RevisionRecord::kInsertion : RevisionRecord::kDeletion;
                s.AddRevision(rv);
                revisions.emplace_back(rv.start, rv.end, rv.date);
                revisionFrom = UINT32_MAX;
            }
            if (commentFrom != UINT32_MAX && rng() % 3 == 0) {
                CommentRecord& c = s.AppendEmptyComment();
                c.start = commentFrom;
                c.end = s.TextLength();
                c.date = ++date;
                c.text = note;
                c.author = author;
                c.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
                comments.emplace_back(c.start, c.end, c.date);
                commentFrom = UINT32_MAX;
            }
            if (p + 1 < paragraphs) {
                mwtest::AppendRunText(s, u"\n", cfs[0]);
                s.AddParagraph(ParagraphRecord{}, pfs[rng() % pfs.size()]);
            } else {
                mwtest::AppendRunText(s, u"\n", cfs[0]);
                s.AddParagraph(ParagraphRecord{}, pfs[0]);
            }
        }
        mwtest::Finish(s);
        const std::u16string text = s.text.substr(0, s.text.size() - 1);
        // Expected per-character format and paragraph format.
        std::vector<HostCharFormat> charAt;
        // Formats are compared per character because a cut may divide a run. Format numbers start
        // at 1, hence the - 1.
        for (const auto& r : s.runs)
            for (uint32_t i = 0; i < r.length; ++i)
                charAt.push_back(s.charFormats[r.format - 1].ToHost());
        std::vector<HostParaFormat> paraAt;
        for (const auto& p : s.paragraphs)
            for (uint32_t i = p.start; i <= p.end; ++i)
                paraAt.push_back(s.paraFormats[p.format - 1]);

        TBlockList out;
        s.SplitIntoBlocks(out);
        std::u16string readText;
        std::vector<HostCharFormat> readChar;
        std::vector<HostParaFormat> readPara;
        std::vector<std::pair<uint32_t, uint32_t>> readRanges;
        std::vector<Span> readRevisions, readComments;
        // Characters in the blocks already read, without their final 0s; added to a block's own
        // positions, it gives story positions.
        uint32_t base = 0;
        for (const auto& b : out) {
            HostBufferReader r;
            r.Attach(b->bytes.Data(), b->bytes.Data() + b->Size(), 0);
            ASSERT_LE(r.N() + 1, 65535u);
            ASSERT_EQ(r.Text().back(), u'\0');
            ASSERT_EQ(r.Paragraph(r.paragraphs.count - 1).end, r.N() + 1);
            // Forced marks are not in the input: none expected for these sizes.
            readText += r.Text().substr(0, r.N());
            uint32_t covered = 0;
            for (uint32_t i = 0; i < r.runs.count; ++i) {
                const TextRun run = r.Run(i);
                ASSERT_EQ(run.start, covered + 1);
                covered += run.length;
                // Runs may also cover the block's final 0. The size check leaves its format out,
                // or later blocks would be shifted.
                for (uint32_t k = 0; k < run.length; ++k)
                    if (readChar.size() < base + r.N())
                        readChar.push_back(r.CharFormat(run.format - 1));
            }
            ASSERT_GE(covered, r.N());
            for (uint32_t i = 0; i < r.paragraphs.count; ++i) {
                const ParagraphRecord p = r.Paragraph(i);
                ASSERT_EQ(p.start, i == 0 ? 1u : r.Paragraph(i - 1).end + 1);
                for (uint32_t k = p.start; k <= p.end && k <= r.N(); ++k)
                    readPara.push_back(r.ParaFormat(p.format - 1));
            }
            for (uint32_t i = 0; i < r.bookmarks.count; ++i) {
                const HostRangeRecord rr = r.Bookmark(i);
                readRanges.emplace_back(rr.start + base, rr.end + base);
            }
            for (uint32_t i = 0; i < r.revisions.count; ++i) {
                const HostRevisionRecord rv = r.Revision(i);
                readRevisions.emplace_back(rv.start + base, rv.end + base, rv.date);
            }
            for (uint32_t i = 0; i < r.commentRanges.count; ++i) {
                const HostCommentRangeRecord c = r.CommentRange(i);
                readComments.emplace_back(c.start + base, c.end + base, c.date);
            }
            base += r.N();
        }
        ASSERT_EQ(readText, text);
        ASSERT_EQ(readChar.size(), text.size());
        for (size_t i = 0; i < text.size(); ++i) ASSERT_TRUE(readChar[i] == charAt[i]) << i;
        ASSERT_EQ(readPara.size(), text.size());
        for (size_t i = 0; i < text.size(); ++i)
            ASSERT_TRUE(readPara[i] == paraAt[i]) << "paragraph format at " << i;
        // Compared without Joined, so a bookmark divided by a cut would fail here.
        EXPECT_EQ(readRanges, bookmarks);
        EXPECT_EQ(Joined(readRevisions), revisions) << "round " << round;
        EXPECT_EQ(Joined(readComments), comments) << "round " << round;
        // Makes sure that at least this round was really divided.
        if (round == 11) {
            EXPECT_GT(out.size(), 1u);
        }
    }
}

}  // namespace
