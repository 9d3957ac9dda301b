/*
 * Checks the reader of single story blocks and the list that steps over several of them. Blocks
 * are made by the real writer, apart from one single-byte block put together by hand, and are then
 * read whole, cut short or altered one byte at a time. Attach works through a block's sections and
 * leaves the cursor at its end. Lookups by position and records by index come after that, and bad
 * bytes are reported as mw::exception with a code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;

namespace {

// A block with most sections present: strings, ranges, revisions, marks,
// comments, permissions, tables and attribute records.
std::vector<uint8_t> RichBlock() {
    HostStoryOwner owner;
    TextStore s(owner);
    auto cf = mwtest::CharFormat(-200);
    auto pf = mwtest::ParaFormat();
    s.tables.tableRecords.Append(TableRecord80{});
    TableCell c;
    c.start = 1;
    mwtest::AppendParagraph(s, u"cell", cf, pf);
    // Taken after the cell's paragraph and before the next one, so the cell covers "cell" and its
    // paragraph mark. The table record number counts from 1 and refers to the one appended above.
    c.end = s.TextLength();
    c.tableRecord = 1;
    c.nameIndex[1] = owner.CellNames().Add(u"SUM(ABOVE)");
    s.tables.cells.push_back(c);
    s.tables.grids.push_back({1, 1, 0, 1, 0});
    mwtest::AppendParagraph(s, u"second paragraph", cf, pf);
    const char16_t payload[] = u"HYPERLINK";
    // The size is in bytes and includes the terminating NUL: ten characters, 20 bytes. Setting
    // attrId to 3 on the last run links it to this record, which the tests look up as
    // FindRecord(3, 7).
    s.AddRunAttribute(3, 7, 0, sizeof(payload), payload, 0, 88);
    s.runs.back().attrId = 3;
    s.runs.back().runKind = 1;
    HostRangeRecord r;
    r.start = 1;
    r.end = 4;
    r.kind = 1;
    // The name goes into the owner's list and the store's own list, and being the first in both it
    // has the number 1 used by nameId.
    owner.BookmarkNames().Add(u"bm");
    s.firstNames.Add(u"bm");
    r.nameId = 1;
    s.AddRange(r);
    RevisionRecord rv;
    rv.start = 2;
    rv.end = 6;
    rv.authorId = owner.Authors().Add(u"me");
    rv.kind = RevisionRecord::kInsertion;
    s.AddRevision(rv);
    CommentRecord& cm = s.AppendEmptyComment();
    cm.start = 0;
    cm.end = 3;
    cm.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
    cm.text = owner.CommentTexts().Add(u"comment");
    // The permission is opened before the last paragraph and closed after it, so the range spans
    // the text added in between.
    s.AddPermissionRange(1, -1, -1, -1);
    mwtest::AppendParagraph(s, u"x", cf, pf);
    s.ClosePermissionRange(1);
    BookmarkMark m;
    m.id = 2;
    m.nameId = 1;
    m.flags = BookmarkMark::kOpen;
    s.AddMark(m);
    mwtest::Finish(s);
    s.sectionRanges.push_back({1, 1, 0});
    TBlockList out;
    s.WriteBlock(out);
    return std::vector<uint8_t>(out[0]->bytes.Data(), out[0]->bytes.Data() + out[0]->Size());
}

TEST(HostBufferReader, ReadsEverySectionOfARichBlock) {
    const auto bytes = RichBlock();
    HostBufferReader r;
    r.Attach(bytes.data(), bytes.data() + bytes.size(), HostBufferReader::kKeepStrings);
    // The cursor at the very end shows that the sections account for the whole block, with no
    // bytes left over.
    EXPECT_EQ(r.Cursor(), bytes.data() + bytes.size());
    EXPECT_EQ(r.bookmarks.count, 1u);
    EXPECT_EQ(r.revisions.count, 1u);
    EXPECT_EQ(r.commentRanges.count, 1u);
    EXPECT_EQ(r.permissions.count, 1u);
    EXPECT_EQ(r.marks.count, 1u);
    EXPECT_EQ(r.tableSets.count, 1u);
    EXPECT_EQ(r.sectionRanges.count, 1u);
    EXPECT_TRUE(r.cellExt.present);
    EXPECT_NE(r.FindRecord(3, 7), nullptr);
    std::u16string s;
    EXPECT_TRUE(r.GetString(r.Revision(0).authorId, s));
    EXPECT_EQ(s, u"me");
    CellCursor cell;
    EXPECT_EQ(r.FindCellAt(2, cell), 1u);
    EXPECT_EQ(cell.numberInBlock, 1u);
    RunCursor run;
    // A position behind the text is not an error: the lookup returns 0, while real runs and cells
    // are numbered from 1.
    EXPECT_EQ(r.FindRunAt(r.N() + 1, run), 0u);
    EXPECT_EQ(r.FindRunAt(1, run), 1u);
    EXPECT_EQ(run.number, 1u);
}

// Every truncation and many byte mutations of a valid block either parse or
// fail with an error code; under the sanitizer build no read leaves the bytes.
TEST(HostBufferReader, TruncatedAndMutatedBlocksFailCleanly) {
    const auto bytes = RichBlock();
    // A shortened block has to be refused at every length, including zero, where the vector's data
    // pointer may be null. A silent success counts as a failure here.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
        HostBufferReader r;
        try {
            r.Attach(cut.data(), cut.data() + cut.size(), HostBufferReader::kKeepStrings);
            ADD_FAILURE() << "truncated to " << n << " bytes parsed";
        } catch (const mw::exception& e) {
            EXPECT_TRUE(e.code == 1 || e.code == 9) << e.code;
        }
    }
    std::mt19937 rng(7);
    // Values at the edges: zero, one, the largest signed byte, the sign bit alone and all bits
    // set. Put into counts, lengths and offsets, they make these very small or very large.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t v : values) {
            std::vector<uint8_t> m = bytes;
            if (m[at] == v) continue;
            m[at] = v;
            // Exact-size heap copy so that the sanitizer sees any overrun.
            std::unique_ptr<uint8_t[]> heap(new uint8_t[m.size()]);
            std::memcpy(heap.get(), m.data(), m.size());
            HostBufferReader r;
            try {
                r.Attach(heap.get(), heap.get() + m.size(), HostBufferReader::kKeepStrings);
                // A changed byte may still give a block that attaches, so the lookups and record
                // getters run too. They must hold up on odd contents or throw one of the same two
                // codes.
                RunCursor rc;
                ParagraphCursor pc;
                CellCursor cc;
                // The step of 3 limits the work, since this loop runs once for each changed byte
                // value.
                for (uint32_t p = 0; p <= r.N() + 1; p += 3) {
                    r.FindRunAt(p, rc);
                    r.FindParagraphAt(p, pc);
                    r.FindCellAt(p, cc);
                }
                for (uint32_t i = 0; i < r.runs.count; ++i) r.Run(i);
                for (uint32_t i = 0; i < r.charFormats.count; ++i) r.CharFormat(i);
                for (uint32_t i = 0; i < r.paraFormats.count; ++i) r.ParaFormat(i);
                for (uint32_t i = 0; i < r.commentRanges.count; ++i) r.CommentRange(i);
                r.FindRecord(3, 7);
            } catch (const mw::exception& e) {
                EXPECT_TRUE(e.code == 1 || e.code == 9) << e.code;
            }
        }
    }
}

TEST(HostBufferReader, SingleByteTextUsesItsCodePage) {
    // N = 1: 0x80 then 0; one run, format, paragraph and paragraph format; F 0x2.
    std::vector<uint8_t> b(4 + 2);
    hostfmt::St32(b.data(), 1 | (1u << 16));
    b[4] = 0x80;
    const size_t info = b.size();
    // All resizing is done before the fields are filled in, because it may move the bytes and
    // because the length field depends on the final size.
    b.resize(info + 22 + 20 + 50 + 6 + 62 + 20);
    hostfmt::St16(&b[info + 4], 1);
    hostfmt::St16(&b[info + 6], 1);
    hostfmt::St16(&b[info + 8], 1);
    hostfmt::St16(&b[info + 10], 1);
    hostfmt::St16(&b[info + 20], hostblock::kFCodePage);
    // The paragraph record follows 22 + 20 + 50 bytes. Its end is 2, one past the single character
    // at position 1.
    hostfmt::St16(&b[info + 22 + 20 + 50 + 4], 2);  // paragraph end
    hostfmt::St32(&b[b.size() - 4], 1252);
    // The length leaves out its own four bytes: 186 in total, less 6 before it and 4 for itself,
    // gives 176.
    hostfmt::St32(&b[info], uint32_t(b.size() - info - 4));
    HostBufferReader r;
    r.Attach(b.data(), b.data() + b.size(), 0);
    EXPECT_EQ(r.BytesPerChar(), 1u);
    // Byte 0x80 is the euro sign in code page 1252. Taken over unconverted it would be U+0080.
    EXPECT_EQ(r.Text()[0], u'\u20AC');
}

TEST(HostBufferReader, PackedStringListMustEndInsideItsBytes) {
    // Three UTF-16 strings, "ab", "c" and "de", take 6 + 4 + 6 = 16 bytes with their NULs. A limit
    // of 14 cuts off the last NUL. The array goes on with zeros, so only the limit, and not the
    // data, can make the second call fail.
    const uint8_t s[30] = {'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 'd', 0, 'e', 0, 0, 0};
    std::vector<std::u16string> list;
    LoadPackedStringList(list, s, 3, 16);
    EXPECT_EQ(list.size(), 3u);
    try {
        LoadPackedStringList(list, s, 3, 14);
        FAIL();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, 9u);
    }
}

TEST(HostBufferList, IteratesAndRestarts) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 3; ++i) {
        auto b = MakeEmptyTBlock();
        all.insert(all.end(), b->bytes.Data(), b->bytes.Data() + b->Size());
    }
    HostBufferList list;
    // Init already returns the first reader, so two calls of Next reach the third block and
    // another one gives null.
    ASSERT_NE(list.Init(all.data(), all.data() + all.size(), 3, 0), nullptr);
    EXPECT_NE(list.Next(), nullptr);
    EXPECT_NE(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.First()->number, 1u);
    // At counts from 0, whereas `number` counts from 1.
    EXPECT_TRUE(list.At(2)->lastBlock);
    EXPECT_EQ(list.End(), all.data() + all.size());

    // One reader stepped over the blocks ends on the last of them.
    HostBufferReader r;
    const uint8_t* end = all.data() + all.size();
    EXPECT_EQ(r.Open(all.data(), end, 3), end);
    EXPECT_EQ(r.Begin(), all.data() + 2 * kEmptyBlockSize);
    // With a count of 0 nothing is parsed and the start comes back unchanged.
    EXPECT_EQ(HostBufferParse(r, all.data(), end, 0), all.data());
    EXPECT_EQ(HostBufferProbe(all.data(), end, 2), all.data() + 2 * kEmptyBlockSize);
    auto made = MakeHostBufferReader(0, all.data() + kEmptyBlockSize, end);
    EXPECT_EQ(made->Cursor(), all.data() + 2 * kEmptyBlockSize);
    try {
        // One byte less cuts the third block, and Open throws although the two before it are
        // complete.
        r.Open(all.data(), end - 1, 3);
        ADD_FAILURE();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrInvalidInput);
    }
}

}  // namespace
