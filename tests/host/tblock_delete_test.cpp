#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_attribute_list.h"
#include "host/host_buffer_reader.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

constexpr char16_t kFDD0 = 0xFDD0;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using Bytes = std::vector<uint8_t>;

// A story written piece by piece: runs of text with a format height and an
// attribute id, paragraph marks, and the range records of the tests.
struct Story {
    HostStoryOwner owner;
    TextStore s{owner};

    void Run(std::u16string_view text, int16_t height = -200, uint16_t attrId = 0) {
        s.AppendText(text);
        TextRun r;
        r.format = uint16_t(InternCharFormat(s.charFormats, mwtest::CharFormat(height), false));
        r.attrId = attrId;
        if (attrId) r.runKind = 1;
        s.AppendRun(r);
    }
    void Mark(int16_t height = -200) {
        Run(u"\n", height);
        s.AddParagraph(ParagraphRecord{}, mwtest::ParaFormat());
    }
    void Attribute(uint16_t id) {
        const char16_t target[] = u"http://x";
        s.attributes2.Add(id, 1, 0, sizeof target, target, 0);
    }
    std::shared_ptr<TBlock> Write() {
        mwtest::Finish(s);
        TBlockList out;
        s.WriteBlock(out);
        return out.at(0);
    }
};

Bytes BytesOf(const TBlock& b) { return Bytes(b.bytes.Data(), b.bytes.Data() + b.Size()); }

void Attach(HostBufferReader& r, const TBlock& b) {
    r.Attach(b.bytes.Data(), b.bytes.Data() + b.Size(), 0);
    ASSERT_EQ(r.BlockSize(), b.Size());
}

Pairs Runs(const HostBufferReader& r) {
    Pairs v;
    for (uint32_t i = 0; i < r.runs.count; ++i) v.emplace_back(r.Run(i).start, r.Run(i).length);
    return v;
}

Pairs Paragraphs(const HostBufferReader& r) {
    Pairs v;
    for (uint32_t i = 0; i < r.paragraphs.count; ++i)
        v.emplace_back(r.Paragraph(i).start, r.Paragraph(i).end);
    return v;
}

// "ab" + a placeholder of its own format and link + "cd\n": the placeholder
// goes with its run, its link record and its format, and the runs around it
// become one, byte for byte the block of "abcd\n".
TEST(TBlockDelete, APlaceholderRunGoesWithItsRecordsAndFormat) {
    Story st;
    st.Run(u"ab");
    st.Run(std::u16string(1, kFDD0), -240, 5);
    st.Attribute(5);
    st.Run(u"cd");
    st.Mark();
    auto b = st.Write();
    HostBufferReader before;
    Attach(before, *b);
    ASSERT_EQ(Runs(before), (Pairs{{1, 2}, {3, 1}, {4, 4}}));
    ASSERT_EQ(before.charFormats.count, 2u);
    ASSERT_EQ(before.attributes.count, 1u);

    b->LoadRunsForEditing();
    ASSERT_EQ(b->editRuns.size(), 3u);
    ASSERT_EQ(b->editFormats.size(), 2u);
    EXPECT_TRUE(b->DeleteCharAt(3));
    b->ClearEditLists();

    Story plain;
    plain.Run(u"abcd");
    plain.Mark();
    EXPECT_EQ(BytesOf(*b), BytesOf(*plain.Write()));
}

TEST(TBlockDelete, RefusedPositionsLeaveTheBlockAlone) {
    Story st;
    st.Run(u"a\x01");
    st.Mark();
    auto b = st.Write();  // "a", U+0001, "\n", final 0
    const Bytes bytes = BytesOf(*b);
    for (uint32_t p : {0u, 2u, 3u, 4u, 100u}) {
        EXPECT_FALSE(b->DeleteCharAt(p)) << p;
        EXPECT_EQ(BytesOf(*b), bytes) << p;
    }
    EXPECT_TRUE(b->DeleteCharAt(1));
    HostBufferReader r;
    Attach(r, *b);
    EXPECT_EQ(r.Text(), std::u16string(u"\x01\n") + u'\0');
}

// Link records stay while another run still carries the id; an unused
// format stays unless its run went.
TEST(TBlockDelete, RecordsStayWhileAnotherRunCarriesThem) {
    Story st;
    st.Run(u"ab", -200, 7);
    st.Run(u"x", -300);
    st.Run(std::u16string(1, kFDD0), -200, 7);
    st.Run(u"y", -300);
    st.Mark();
    st.Attribute(7);
    auto b = st.Write();
    EXPECT_EQ(b->DeleteSpecialChars(), (std::vector<uint32_t>{4}));
    HostBufferReader r;
    Attach(r, *b);
    EXPECT_EQ(r.Text(), std::u16string(u"abxy\n") + u'\0');
    EXPECT_EQ(r.attributes.count, 1u);
    EXPECT_EQ(r.charFormats.count, 2u);
    // The runs around the removed one differ from each other's neighbours
    // but are equal: they merge.
    EXPECT_EQ(Runs(r), (Pairs{{1, 2}, {3, 2}, {5, 2}}));
}

// Ranges with a start (characters before) and an end (last character):
// deleting inside shortens them, deleting before moves them, and a range
// left without characters goes, with its section and flag when it was the
// last.
TEST(TBlockDelete, RangesFollowAndEmptyOnesGo) {
    struct Case {
        uint32_t start, end;  // before the deletion of position 3
        bool kept;
        uint32_t newStart, newEnd;
    };
    const Case cases[] = {
        {2, 3, false, 0, 0},  // the placeholder alone
        {1, 4, true, 1, 3},   // around it
        {3, 5, true, 2, 4},   // behind it
        {0, 2, true, 0, 2},   // in front of it
        {2, 2, true, 2, 2},   // a point in front of it stays a point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        Story st;
        st.Run(u"ab");
        st.Run(std::u16string(1, kFDD0), -240);
        st.Run(u"cd");
        st.Mark();
        HostRangeRecord bm;
        bm.start = c.start;
        bm.end = c.end;
        bm.kind = 1;
        st.s.AddRange(bm);
        CommentRecord com;
        com.start = c.start;
        com.end = c.end;
        com.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
        st.s.comments.push_back(com);
        RevisionRecord rev;
        rev.start = c.start;
        rev.end = c.end;
        rev.kind = RevisionRecord::kInsertion;
        st.s.revisions.push_back(rev);
        auto b = st.Write();
        HostBufferReader before;
        Attach(before, *b);
        ASSERT_EQ(before.bookmarks.count, 1u);
        ASSERT_EQ(before.commentRanges.count, 1u);
        ASSERT_EQ(before.revisions.count, 1u);
        const uint64_t size = b->Size();

        ASSERT_TRUE(b->DeleteCharAt(3));
        HostBufferReader r;
        Attach(r, *b);
        const bool bookmarks = (r.Flags() & hostblock::kFBookmarks) != 0;
        const bool revisions = (r.Flags() & hostblock::kFRevisions) != 0;
        const bool comments = (r.Flags2() & hostblock::kF2CommentRanges) != 0;
        EXPECT_EQ(bookmarks, c.kept);
        EXPECT_EQ(revisions, c.kept);
        EXPECT_EQ(comments, c.kept);
        if (c.kept) {
            EXPECT_EQ(r.Bookmark(0).start, c.newStart);
            EXPECT_EQ(r.Bookmark(0).end, c.newEnd);
            EXPECT_EQ(r.CommentRange(0).start, c.newStart);
            EXPECT_EQ(r.CommentRange(0).end, c.newEnd);
            EXPECT_EQ(r.Revision(0).start, c.newStart);
            EXPECT_EQ(r.Revision(0).end, c.newEnd);
        } else {
            // Each section goes with its count word; the format of the
            // placeholder's run goes too.
            EXPECT_EQ(size - b->Size(), 2u + 2 * (20 + 18) + 50 + 80 +
                                            3 * 2u + 37 + 45 + 47);
        }
        EXPECT_TRUE(r.Flags2() & hostblock::kF2ParaFormatExt2);  // F2 itself stays
    }
}

TEST(TBlockDelete, AFirstPlaceholderMovesEverythingForward) {
    Story st;
    st.Run(std::u16string(1, kFDD0) + u"ab");
    st.Mark();
    st.Run(u"cd");
    st.Mark();
    BookmarkMark m;
    m.id = 1;
    m.start = 4;
    m.end = 4;
    m.flags = BookmarkMark::kPoint;
    st.s.marks.push_back(m);
    FieldRangeRecord fr;
    fr.data.start = 4;
    fr.data.end = 6;
    st.s.fieldRanges.push_back(fr);
    st.s.sectionRanges.push_back({1, 1, 4});
    st.s.sectionRanges.push_back({2, 5, 8});
    auto b = st.Write();
    HostBufferReader before;
    Attach(before, *b);
    ASSERT_EQ(Paragraphs(before), (Pairs{{1, 4}, {5, 7}, {8, 8}}));

    ASSERT_TRUE(b->DeleteCharAt(1));
    HostBufferReader r;
    Attach(r, *b);
    EXPECT_EQ(r.Text(), std::u16string(u"ab\ncd\n") + u'\0');
    EXPECT_EQ(Runs(r), (Pairs{{1, 7}}));
    EXPECT_EQ(Paragraphs(r), (Pairs{{1, 3}, {4, 6}, {7, 7}}));
    EXPECT_EQ(r.Mark(0).start, 3u);
    EXPECT_EQ(r.FieldRange(0).start, 3u);
    EXPECT_EQ(r.FieldRange(0).end, 5u);
    EXPECT_EQ(r.SectionRange(0).start, 1u);
    EXPECT_EQ(r.SectionRange(0).end, 3u);
    EXPECT_EQ(r.SectionRange(1).start, 4u);
    EXPECT_EQ(r.SectionRange(1).end, 7u);
}

// An object anchored at the deleted character keeps its anchor (now the
// character behind it); anchors behind it move.
TEST(TBlockDelete, AnchoredObjectsAtTheCharacterStay) {
    Story st;
    st.Run(u"a" + std::u16string(1, kFDD0) + u"bc");
    st.Mark();
    auto b = st.Write();
    for (uint16_t anchor : {1, 2, 3, 4}) {
        uint8_t* rec = b->AddFrameRecord(hostobj::AnchoredHead::kSize + 4);
        ASSERT_NE(rec, nullptr);
        St16(rec + hostobj::AnchoredHead::kAnchor, anchor);
    }
    ASSERT_TRUE(b->DeleteCharAt(2));
    HostBufferReader r;
    Attach(r, *b);
    ASSERT_EQ(r.frames.count, 4u);
    std::vector<uint32_t> anchors;
    const uint8_t* p = r.frames.data;
    for (uint32_t i = 0; i < 4; ++i) {
        anchors.push_back(Ld16(p + hostobj::AnchoredHead::kAnchor));
        p += hostobj::AnchoredHead::kSize + Ld32(p + hostblock::kFrameHeadLength);
    }
    EXPECT_EQ(anchors, (std::vector<uint32_t>{1, 2, 2, 3}));
}

// A block whose only run is the placeholder keeps one empty run.
TEST(TBlockDelete, TheLastRunStaysEmpty) {
    Story st;
    st.Run(std::u16string(1, kFDD0), -240, 3);
    st.Attribute(3);
    auto b = st.Write();
    EXPECT_EQ(b->DeleteSpecialChars().size(), 1u);
    HostBufferReader r;
    Attach(r, *b);
    EXPECT_EQ(r.N(), 0u);
    EXPECT_EQ(r.runs.count, 1u);
    EXPECT_EQ(r.attributes.count, 1u);
}

// Many placeholders in one rewrite give the bytes of deleting them one at a
// time, across runs, paragraphs, ranges, cells of a section range and marks.
TEST(TBlockDelete, DeletingAllAtOnceEqualsOneAtATime) {
    auto build = [] {
        Story st;
        const std::u16string ph(1, kFDD0);
        for (int i = 0; i < 300; ++i) {
            st.Run(u"t" + ph, -200);
            st.Run(ph + ph, -240, uint16_t(i % 3 ? 0 : 10 + i));
            if (i % 3 == 0) st.Attribute(uint16_t(10 + i));
            st.Run(u"u", i % 2 ? -200 : -260);
            if (i % 5 == 0) st.Mark();
            if (i % 7 == 0) {
                HostRangeRecord bm;
                bm.start = st.s.TextLength() - 3;
                bm.end = st.s.TextLength() - 1;
                bm.kind = 1;
                st.s.AddRange(bm);
            }
        }
        st.Mark();
        return st.Write();
    };
    auto bulk = build();
    auto single = build();
    ASSERT_GT(bulk->specialCount, 800u);
    const std::vector<uint32_t> gone = bulk->DeleteSpecialChars();
    EXPECT_EQ(gone.size(), 900u);
    EXPECT_EQ(bulk->specialCount, 0u);
    single->LoadRunsForEditing();
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) ASSERT_TRUE(single->DeleteCharAt(*it));
    single->ClearEditLists();
    EXPECT_EQ(BytesOf(*bulk), BytesOf(*single));
    HostBufferReader r;
    Attach(r, *bulk);
    EXPECT_EQ(r.N(), 300u * 2 + 61);
    EXPECT_EQ(bulk->FindSpecialChar(0), 0u);
}

TEST(TBlockDelete, UnpackHostRunWithoutExtensionsGivesScale100) {
    uint8_t runs[2 * hostblock::kRunSize];
    for (size_t i = 0; i < sizeof runs; ++i) runs[i] = uint8_t(i);
    UnpackedRun out;
    out.fill(0xEE);
    UnpackHostRun(out, runs, nullptr, 1);
    EXPECT_EQ(std::memcmp(out.data(), runs + hostblock::kRunSize, hostblock::kRunSize), 0);
    for (uint32_t i = 0; i < hostblock::kRunExtSize; ++i) {
        const uint32_t v = out[hostblock::kRunSize + i];
        if (i == HostRunRecord::kExtScale)
            EXPECT_EQ(v, 100u);
        else
            EXPECT_EQ(v, 0u) << i;
    }
}

}  // namespace
