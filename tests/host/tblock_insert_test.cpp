/*
 * Tests edits to a block that is already written: inserting an object character with its record
 * into a TBlock, and moving the end of a section range in a HostBufferReader. A TextStore is
 * filled, passed to Finish and turned into bytes by WriteBlock, and the tests read the result back
 * through a reader. InsertObjectRecord changes the block's own bytes, so a reader is attached
 * again after it, while SetRecordLevel changes only a copy held by the reader. Runs, paragraphs
 * and section ranges count characters from 1; bookmarks and marks count the gaps between
 * characters from 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

// "abc\n" and "def\n" in two runs of different formats, with a bookmark over
// "c\nd", a point mark before 'd', a revision, a comment range, a field range
// and two span records.
struct Story {
    // Declared before s because s is built from it: members are set up in this order and destroyed
    // in reverse.
    HostStoryOwner owner;
    TextStore s{owner};
    // The fixed positions below fit a second text of three characters, so a replacement needs
    // three as well. Each call appends to s, so one Story serves for one block.
    std::shared_ptr<TBlock> Write(std::u16string_view second = u"def") {
        mwtest::AppendParagraph(s, u"abc", mwtest::CharFormat(-200), mwtest::ParaFormat());
        mwtest::AppendParagraph(s, second, mwtest::CharFormat(-240), mwtest::ParaFormat(100));
        // Gaps 2 to 5 enclose the characters at indexes 2, 3 and 4: c, the paragraph mark and d.
        // The reader gives this range back as Bookmark(0).
        HostRangeRecord r;
        r.start = 2;
        r.end = 5;
        r.kind = 1;
        s.AddRange(r);
        BookmarkMark m;
        m.id = 7;
        m.start = 4;
        m.end = 4;
        m.flags = BookmarkMark::kPoint;
        s.marks.push_back(m);
        RevisionRecord rev;
        rev.start = 5;
        rev.end = 6;
        rev.kind = RevisionRecord::kInsertion;
        s.revisions.push_back(rev);
        CommentRecord c;
        c.start = 0;
        c.end = 3;
        c.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
        s.comments.push_back(c);
        FieldRangeRecord fr;
        fr.data.start = 6;
        fr.data.end = 7;
        s.fieldRanges.push_back(fr);
        // Characters count from 1 here and the end is included: 1..4 is the first paragraph, 5..9
        // the second together with the terminator.
        s.sectionRanges.push_back({1, 1, 4});
        s.sectionRanges.push_back({2, 5, 9});
        mwtest::Finish(s);
        TBlockList out;
        s.WriteBlock(out);
        return out.at(0);
    }
};

// Returns void because ASSERT_EQ can only be used in such a function. Each attach after an
// insertion also checks that the size the reader finds still matches the bytes present.
void Attach(HostBufferReader& r, const TBlock& b) {
    r.Attach(b.bytes.Data(), b.bytes.Data() + b.Size(), 0);
    ASSERT_EQ(r.BlockSize(), b.Size());
}

// Gives start and length, unlike Paragraphs and Spans, which give start and last character: the
// run {5, 5} covers 5..9.
std::vector<std::pair<uint32_t, uint32_t>> Runs(const HostBufferReader& r) {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (uint32_t i = 0; i < r.runs.count; ++i) v.emplace_back(r.Run(i).start, r.Run(i).length);
    return v;
}

std::vector<std::pair<uint32_t, uint32_t>> Paragraphs(const HostBufferReader& r) {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (uint32_t i = 0; i < r.paragraphs.count; ++i)
        v.emplace_back(r.Paragraph(i).start, r.Paragraph(i).end);
    return v;
}

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// The new character becomes number 5, in front of d, so it goes in at gap 4. Positions above that
// grow by one and the others stay, except that the run, paragraph and section starting at
// character 5 keep their start and grow at the end.
TEST(TBlockInsertObject, InsertedCharacterMovesEverythingBehindIt) {
    Story st;
    auto b = st.Write();
    HostBufferReader before;
    Attach(before, *b);
    ASSERT_EQ(Runs(before), (Pairs{{1, 4}, {5, 5}}));
    ASSERT_EQ(Paragraphs(before), (Pairs{{1, 4}, {5, 8}, {9, 9}}));
    ASSERT_EQ(before.Mark(0).start, 4u);
    // Copied by value before the insertion, because the bytes they are read from are about to
    // change.
    const HostRevisionRecord rev = before.Revision(0);
    const HostCommentRangeRecord com = before.CommentRange(0);

    uint8_t* pos = nullptr;
    uint8_t* head = b->InsertObjectRecord(10, 5, false, &pos);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(Ld32(head + hostblock::kObjectHeadLength), 10u);
    std::memset(pos, 0xAB, hostblock::kObjectPositionSize);  // the returned records are writable

    HostBufferReader r;
    Attach(r, *b);
    EXPECT_EQ(r.N(), before.N() + 1);
    // The literal is split because d, e and f are hex digits and would be read as part of the \x01
    // escape. The terminator is added separately, since the string constructor stops at a null
    // character.
    EXPECT_EQ(r.Text(), std::u16string(u"abc\n\x01"
                                       u"def\n") +
                            u'\0');
    EXPECT_EQ(Runs(r), (Pairs{{1, 4}, {5, 6}}));  // the covering run grows
    // The paragraph that starts at the position takes the character.
    EXPECT_EQ(Paragraphs(r), (Pairs{{1, 4}, {5, 9}, {10, 10}}));
    EXPECT_EQ(r.Bookmark(0).start, 2u);  // before the position
    EXPECT_EQ(r.Bookmark(0).end, 6u);
    // The mark lies at gap 4, exactly where the character goes in, and stays in front of it; the
    // bookmark's end at 5 moves.
    EXPECT_EQ(r.Mark(0).start, 4u);
    EXPECT_EQ(r.Revision(0).start, rev.start + 1);
    EXPECT_EQ(r.Revision(0).end, rev.end + 1);
    EXPECT_EQ(r.CommentRange(0), com);  // wholly before
    EXPECT_EQ(r.FieldRange(0).start, 7u);
    EXPECT_EQ(r.FieldRange(0).end, 8u);
    EXPECT_EQ(r.SectionRange(0).end, 4u);
    EXPECT_EQ(r.SectionRange(1).start, 5u);
    EXPECT_EQ(r.SectionRange(1).end, 10u);
    ASSERT_EQ(r.objects.count, 1u);
    EXPECT_TRUE(r.Flags() & hostblock::kFObjectPositions);
    EXPECT_EQ(r.objectPositions.count, 1u);
    EXPECT_EQ(r.objectPositions.data[0], 0xAB);
    uint64_t size = 0;
    EXPECT_EQ(r.ObjectRecord(0, &size), head);
    // A record is 20 bytes longer than the length asked for: 10 gives 30 here, and 8 gives 28 in
    // ReplacesAPlaceholder.
    EXPECT_EQ(size, 30u);
}

TEST(TBlockInsertObject, RecordsFollowTheOrderOfTheirCharacters) {
    Story st;
    auto b = st.Write();
    // Character 8 is the second paragraph's mark, so the object lands between f and that mark.
    uint8_t* h = b->InsertObjectRecord(4, 8, false, nullptr);  // no position records kept
    St32(h, 0x1111);
    HostBufferReader r;
    Attach(r, *b);
    EXPECT_FALSE(r.Flags() & hostblock::kFObjectPositions);
    // An object before the first: its record goes first; the position
    // section is created for both objects.
    uint8_t* pos = nullptr;
    h = b->InsertObjectRecord(0, 2, false, &pos);
    St32(h, 0x2222);
    St32(pos, 0x2222);
    // Between the two.
    h = b->InsertObjectRecord(6, 6, false, &pos);
    // Written through the pointers this call has just returned; those of earlier calls are not
    // used again, since each insertion puts bytes in front of the record at the end.
    St32(h, 0x3333);
    St32(pos, 0x3333);
    Attach(r, *b);
    EXPECT_EQ(r.Text(), std::u16string(u"a\x01"
                                       u"bc\n\x01"
                                       u"def\x01\n") +
                            u'\0');
    ASSERT_EQ(r.objects.count, 3u);
    EXPECT_EQ(Ld32(r.ObjectRecord(0, nullptr)), 0x2222u);
    EXPECT_EQ(Ld32(r.ObjectRecord(1, nullptr)), 0x3333u);
    EXPECT_EQ(Ld32(r.ObjectRecord(2, nullptr)), 0x1111u);
    ASSERT_EQ(r.objectPositions.count, 3u);
    EXPECT_EQ(Ld32(r.objectPositions.data), 0x2222u);
    EXPECT_EQ(Ld32(r.objectPositions.data + 42), 0x3333u);
    // The first object inserted never asked for a position record. It got one when the section was
    // created, and it reads as zero because nothing was written to it. Each entry takes 42 bytes,
    // so the third begins at 84.
    EXPECT_EQ(Ld32(r.objectPositions.data + 84), 0u);
    EXPECT_EQ(Paragraphs(r), (Pairs{{1, 5}, {6, 11}, {12, 12}}));
}

TEST(TBlockInsertObject, ReplacesAPlaceholder) {
    Story st;
    // The placeholder is character 6. The literal is split because f would otherwise continue the
    // hex escape.
    auto b = st.Write(
        u"d\xFDD0"
        u"f");
    ASSERT_EQ(b->specialCount, 1u);
    const uint64_t size = b->Size();
    // 5 and 7 are the neighbours d and f, while 0 and 100 lie outside the text. Each must throw
    // and leave the size as it was.
    for (uint32_t wrong : {5u, 7u, 0u, 100u}) {
        try {
            b->InsertObjectRecord(0, wrong, true, nullptr);
            ADD_FAILURE() << wrong;
        } catch (const mw::exception& e) {
            EXPECT_EQ(e.code, kErrGeneral);
        }
    }
    EXPECT_EQ(b->Size(), size);
    b->InsertObjectRecord(8, 6, true, nullptr);
    EXPECT_EQ(b->specialCount, 0u);
    HostBufferReader r;
    Attach(r, *b);
    EXPECT_EQ(r.Text(), std::u16string(u"abc\nd\x01"
                                       u"f\n") +
                            u'\0');
    // The object character takes over the placeholder's place, so no position shifts and the block
    // grows by the record alone.
    EXPECT_EQ(Runs(r), (Pairs{{1, 4}, {5, 5}}));
    EXPECT_EQ(r.objects.count, 1u);
    EXPECT_EQ(b->Size(), size + 28);
    // No placeholders are left.
    try {
        // Position 6 now holds the object character, so a second replacement there is refused.
        b->InsertObjectRecord(0, 6, true, nullptr);
        ADD_FAILURE();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrGeneral);
    }
}

TEST(TBlockInsertObject, AppendsARunWhenNoneTakesTheCharacter) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"ab", mwtest::CharFormat(-200), mwtest::ParaFormat());
    mwtest::Finish(s);
    // The last run carries an attribute and stops before the terminator.
    s.runs.back().length -= 1;
    s.runs.back().attrId = 3;
    s.runs.back().runKind = 4;
    TBlockList out;
    s.WriteBlock(out);
    auto b = out.at(0);
    // The text is a, b, the mark and the terminator. The shortened run ends at 3, so the character
    // inserted at 4 gets a run of its own.
    b->InsertObjectRecord(0, 4, false, nullptr);
    HostBufferReader r;
    Attach(r, *b);
    ASSERT_EQ(r.runs.count, 2u);
    EXPECT_EQ(r.Run(1).start, 4u);
    EXPECT_EQ(r.Run(1).length, 1u);
    // The new run copies the format of the run before it, but neither its attribute nor its kind.
    EXPECT_EQ(r.Run(1).attrId, 0u);
    EXPECT_EQ(r.Run(1).runKind, 0u);
    EXPECT_EQ(r.Run(1).format, r.Run(0).format);
    EXPECT_EQ(r.Run(0).attrId, 3u);
    EXPECT_EQ(r.runExt.count, 2u);
}

TEST(TBlockInsertObject, AFullBlockTakesNoCharacter) {
    HostStoryOwner owner;
    TextStore s(owner);
    // The paragraph mark and the terminator take the two remaining places, so the block holds
    // exactly kMaxBlockChars.
    mwtest::AppendParagraph(s, std::u16string(hostblock::kMaxBlockChars - 2, u'x'),
                            mwtest::CharFormat(-200), mwtest::ParaFormat());
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    auto b = out.at(0);
    // A copy, because the block is edited in place: the comparison below needs the bytes as they
    // were before the refused call.
    const std::vector<uint8_t> bytes(b->bytes.Data(), b->bytes.Data() + b->Size());
    try {
        b->InsertObjectRecord(0, 1, false, nullptr);
        ADD_FAILURE();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrGeneral);
    }
    EXPECT_EQ(std::vector<uint8_t>(b->bytes.Data(), b->bytes.Data() + b->Size()), bytes);
}

// Span records 1..4, 5..8, 9..9, 10..12.
std::shared_ptr<TBlock> SpanBlock() {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"abcdefghijk", mwtest::CharFormat(-200), mwtest::ParaFormat());
    // Each entry gives number, start and end.
    s.sectionRanges = {{1, 1, 4}, {2, 5, 8}, {3, 9, 9}, {4, 10, 12}};
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    return out.at(0);
}

Pairs Spans(const HostBufferReader& r) {
    Pairs v;
    for (uint32_t i = 0; i < r.sectionRanges.count; ++i)
        v.emplace_back(r.SectionRange(i).start, r.SectionRange(i).end);
    return v;
}

TEST(HostBufferReaderSpans, SetRecordLevelCorrectsAndRemovesFollowingRecords) {
    auto b = SpanBlock();
    const std::vector<uint8_t> bytes(b->bytes.Data(), b->bytes.Data() + b->Size());
    HostBufferReader r;
    Attach(r, *b);
    ASSERT_EQ(Spans(r), (Pairs{{1, 4}, {5, 8}, {9, 9}, {10, 12}}));
    // Seeded with a number no record has, so the checks fail unless the call writes both.
    uint32_t first = 9, last = 9;
    r.SetRecordLevel(0, 9, &first, &last);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(Spans(r), (Pairs{{1, 9}, {10, 12}}));
    EXPECT_EQ(r.SectionRange(1).number, 4u);
    // The block itself is unchanged.
    EXPECT_EQ(std::vector<uint8_t>(b->bytes.Data(), b->bytes.Data() + b->Size()), bytes);

    // An expected first and last of 0 mean that no record is removed.
    struct Case {
        uint32_t index, value;
        Pairs spans;
        uint32_t first, last;
    };
    const Case cases[] = {
        {0, 4, {{1, 4}, {5, 8}, {9, 9}, {10, 12}}, 0, 0},  // already holds it
        {9, 4, {{1, 4}, {5, 8}, {9, 9}, {10, 12}}, 0, 0},  // no such record
        {0, 6, {{1, 6}, {7, 8}, {9, 9}, {10, 12}}, 0, 0},  // the next still ends behind
        {1, 7, {{1, 4}, {5, 7}, {8, 9}, {10, 12}}, 0, 0},  // grows the next one
        {0, 2, {{1, 2}, {3, 8}, {9, 9}, {10, 12}}, 0, 0},  // shrinking moves the next start
        {1, 10, {{1, 4}, {5, 10}, {11, 12}}, 3, 3},        // one removed, the last moves
        {0, 12, {{1, 12}}, 2, 4},                          // all behind removed
        {1, 9, {{1, 4}, {5, 9}, {10, 12}}, 3, 3},          // stops at one starting at 10
        {2, 8, {{1, 4}, {5, 8}, {9, 8}, {9, 12}}, 0, 0},   // below its own start
    };
    for (const Case& c : cases) {
        HostBufferReader q;
        Attach(q, *b);
        // Both outputs still hold the previous case's results. The last case follows one that
        // gives 3 and 3, so its zeros must come from the call itself.
        q.SetRecordLevel(c.index, c.value, &first, &last);
        EXPECT_EQ(Spans(q), c.spans) << c.index << " " << c.value;
        EXPECT_EQ(first, c.first) << c.index << " " << c.value;
        EXPECT_EQ(last, c.last) << c.index << " " << c.value;
    }
    // A later change works on the same private copy; attaching again drops it.
    HostBufferReader q;
    Attach(q, *b);
    q.SetRecordLevel(0, 6, nullptr, nullptr);
    // Works on 1..6, 7..8, 9..9, 10..12 as the first change left them: 7..8 grows to 7..9 and the
    // third record goes.
    q.SetRecordLevel(1, 9, &first, &last);
    EXPECT_EQ(Spans(q), (Pairs{{1, 6}, {7, 9}, {10, 12}}));
    EXPECT_EQ(first, 3u);
    Attach(q, *b);
    EXPECT_EQ(Spans(q), (Pairs{{1, 4}, {5, 8}, {9, 9}, {10, 12}}));
    // A moved reader keeps its copy.
    q.SetRecordLevel(0, 9, nullptr, nullptr);
    HostBufferReader moved(std::move(q));
    EXPECT_EQ(Spans(moved), (Pairs{{1, 9}, {10, 12}}));
    try {
        // One more than 16 bits can hold; it is refused with an exception instead of being cut to
        // 0.
        moved.SetRecordLevel(0, 0x10000, nullptr, nullptr);
        ADD_FAILURE();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrGeneral);
    }
}

}  // namespace
