/*
 * Edits finished blocks in place and reads them back to see that the change arrived and the other
 * sections survived. Most block tests start from BookmarkedBlock, whose ranges lie behind its
 * strings, so a string edit that changes the size has to move them. The blocks are read anew after
 * an edit, because a reader is attached to the bytes as they were. The last tests work on plain
 * byte arrays, without a block: table cells and the head of an inline object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/inline_object_head.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

// A block with a named bookmark: strings (0x100) followed by ranges (0x1000).
std::shared_ptr<TBlock> BookmarkedBlock() {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"some text", mwtest::CharFormat(-200), mwtest::ParaFormat());
    owner.BookmarkNames().Add(u"mark");
    s.firstNames.Add(u"mark");
    HostRangeRecord r;
    // Start counts the characters before the range and end is its last character, so 1 to 4 covers
    // "ome". The nameId counts from 1 and means "mark".
    r.start = 1;
    r.end = 4;
    r.kind = 1;
    r.nameId = 1;
    s.AddRange(r);
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    return out.at(0);
}

// Reads the block and checks that it is one whole block.
HostBufferReader Read(const TBlock& b) {
    HostBufferReader r;
    // kKeepStrings is passed because the tests ask the reader for Strings().
    r.Attach(b.bytes.Data(), b.bytes.Data() + b.Size(), HostBufferReader::kKeepStrings);
    EXPECT_EQ(r.BlockSize(), b.Size());
    return r;
}

CStringTable Table(std::initializer_list<const char16_t*> strings) {
    CStringTable t;
    for (const char16_t* s : strings) t.Add(s);
    return t;
}

// The table goes from one name to two, to two others of the same total length (5 + 6 characters),
// to none and back to "mark". The last step has to restore the first bytes exactly, so no edit may
// leave a trace.
TEST(TBlockEdit, WriteStringTableGrowsShrinksAndRemovesTheSection) {
    auto b = BookmarkedBlock();
    const std::vector<uint8_t> original(b->bytes.Data(), b->bytes.Data() + b->Size());
    CStringTable t;
    EXPECT_EQ(b->ReadStringTable(t), 1u);
    EXPECT_EQ(t.At(1), u"mark");
    const HostRangeRecord before = Read(*b).Bookmark(0);

    b->WriteStringTable(Table({u"first", u"second"}));
    HostBufferReader r = Read(*b);
    EXPECT_EQ(r.Strings(), (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(r.Bookmark(0), before);
    EXPECT_EQ(r.Text(), Read(*BookmarkedBlock()).Text());

    b->WriteStringTable(Table({u"abcde", u"xyzuvw"}));  // same size: in place
    EXPECT_EQ(Read(*b).Strings()[1], u"xyzuvw");

    b->WriteStringTable(CStringTable());
    r = Read(*b);
    EXPECT_FALSE(r.Flags() & hostblock::kFStrings);
    EXPECT_EQ(r.Bookmark(0), before);

    b->WriteStringTable(Table({u"mark"}));
    EXPECT_EQ(std::vector<uint8_t>(b->bytes.Data(), b->bytes.Data() + b->Size()), original);
}

// The id goes in as a number in the pool and comes out as the block's own, both from 1. True means
// the string was added, false that the block had it or that the pool has no such id, which gives
// 0.
TEST(TBlockEdit, AddStringIdTranslatesThroughThePool) {
    auto b = BookmarkedBlock();
    const CStringTable pool = Table({u"mark", u"other"});
    uint32_t id = 2;
    EXPECT_TRUE(b->AddStringId(pool, &id));
    EXPECT_EQ(id, 2u);
    id = 2;
    EXPECT_FALSE(b->AddStringId(pool, &id));
    EXPECT_EQ(id, 2u);
    id = 1;
    EXPECT_FALSE(b->AddStringId(pool, &id));
    EXPECT_EQ(id, 1u);
    for (uint32_t bad : {0u, 3u}) {
        id = bad;
        EXPECT_FALSE(b->AddStringId(pool, &id));
        EXPECT_EQ(id, 0u);
    }
    EXPECT_EQ(Read(*b).Strings(), (std::vector<std::u16string>{u"mark", u"other"}));
    // A block without strings gets the section.
    auto e = MakeEmptyTBlock();
    // "other" is 2 in the pool but becomes 1 here, as the block's first string.
    id = 2;
    EXPECT_TRUE(e->AddStringId(pool, &id));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(Read(*e).Strings(), (std::vector<std::u16string>{u"other"}));
}

TEST(TBlockEdit, AddFrameRecord) {
    auto b = BookmarkedBlock();
    // 59 bytes are refused and 60 are accepted below; the count of 1 after the next call shows
    // that the refusal added nothing.
    EXPECT_EQ(b->AddFrameRecord(59), nullptr);
    uint8_t* rec = b->AddFrameRecord(70);
    ASSERT_NE(rec, nullptr);
    St16(rec + 4, 0x8007);
    HostBufferReader r = Read(*b);
    EXPECT_EQ(r.frames.count, 1u);
    EXPECT_EQ(r.frames.bytes, 70u);
    EXPECT_EQ(Ld16(r.frames.data + 4), 0x8007u);
    ASSERT_NE(b->AddFrameRecord(60), nullptr);
    r = Read(*b);
    EXPECT_EQ(r.frames.count, 2u);
    EXPECT_EQ(r.frames.bytes, 130u);
    EXPECT_EQ(r.Strings()[0], u"mark");
    EXPECT_EQ(r.bookmarks.count, 1u);
}

// Table grids: u16 rows, u16 columns, 8 bytes, then 18-byte cells.
std::vector<uint8_t> Grids(std::vector<std::vector<std::pair<uint16_t, uint16_t>>> tables) {
    std::vector<uint8_t> b;
    for (const auto& t : tables) {
        const size_t at = b.size();
        // The bytes not set below stay 0, so two results can be compared whole.
        b.resize(at + 12 + 18 * t.size());
        St16(&b[at], 1);
        St16(&b[at + 2], uint16_t(t.size()));
        for (size_t k = 0; k < t.size(); ++k) {
            St16(&b[at + 12 + 18 * k], t[k].first);
            St16(&b[at + 12 + 18 * k + 2], t[k].second);
        }
    }
    return b;
}

// An insertion at 5 lengthens the cell around it, 4 to 6 becoming 4 to 7, and moves the cells
// behind it by one. The cell 1 to 3 ends before it and stays.
TEST(TBlockEdit, ShiftTableCellsAt) {
    auto g = Grids({{{1, 3}, {4, 6}}, {{10, 12}}, {{20, 21}}});
    ShiftTableCellsAt(g.data(), g.data() + g.size(), 3, 5);
    EXPECT_EQ(g, Grids({{{1, 3}, {4, 7}}, {{11, 13}}, {{21, 22}}}));
    ShiftTableCellsAt(g.data(), g.data() + g.size(), 3, 30);  // behind every table
    EXPECT_EQ(g, Grids({{{1, 3}, {4, 7}}, {{11, 13}}, {{21, 22}}}));
    // An end of 65535 has no room for one more in 16 bits, so the shift must throw, not wrap to 0.
    auto full = Grids({{{1, 65535}}});
    try {
        ShiftTableCellsAt(full.data(), full.data() + full.size(), 1, 2);
        ADD_FAILURE();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrGeneral);
    }
    try {
        // One byte short, the last cell is incomplete and the input is refused.
        ShiftTableCellsAt(g.data(), g.data() + g.size() - 1, 3, 5);
        ADD_FAILURE();
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrInvalidInput);
    }
}

TEST(InlineObjectHead, ConvertsHeadAndPositionRecord) {
    uint8_t head[20] = {};
    uint8_t pos[42] = {};
    St16(head + 4, 0x4000);
    St16(head + 6, 80);
    St16(head + 8, 90);
    St16(head + 10, uint16_t(-5));
    St16(head + 12, 300);
    St32(head + 16, 1234);
    InlineObjectHead h;
    ConvertInlineObjectHead(h, head, nullptr);
    EXPECT_EQ(h.objectType, 0x8000);
    EXPECT_EQ(h.width, -5);
    EXPECT_EQ(h.height, 300);
    EXPECT_EQ(h.horizontalScale, 80);
    EXPECT_EQ(h.verticalScale, 90);
    EXPECT_EQ(h.secondType, 0x4000);
    EXPECT_EQ(h.payloadLength, 1234u);
    // A value here replaces both scales, 80 and 90, which counted while it was 0.
    St16(head + 14, 120);  // one scale for both
    St32(head, 0x8018);
    St32(pos + 4, 77);
    St16(pos + 8, 5);
    St16(pos + 10, 6);
    // Too large for the head's 16-bit width, so the position record's 32-bit value must be taken
    // whole.
    St32(pos + 12, 40000);
    St32(pos + 16, 0);  // not above 0: the head's height stays
    pos[20] = 1;
    St16(pos + 22, 9);
    ConvertInlineObjectHead(h, head, pos);
    EXPECT_EQ(h.objectType, 0x8018);
    EXPECT_EQ(h.signatureLine, 1);
    EXPECT_EQ(h.signatureShown, 1);
    EXPECT_EQ(h.secondNameId, 9);
    EXPECT_EQ(h.horizontalScale, 120);
    EXPECT_EQ(h.verticalScale, 120);
    EXPECT_EQ(h.width, 40000);
    EXPECT_EQ(h.height, 300);
    EXPECT_EQ(h.ident, 77u);
    EXPECT_EQ(h.objectId, 5);
    EXPECT_EQ(h.thirdIdent, 6);
    St32(head, 0x8000);  // not a signature line: its fields stay empty
    // The position record still holds 1 and 9, and h still has them from the call before, so the
    // conversion has to clear both fields.
    ConvertInlineObjectHead(h, head, pos);
    EXPECT_EQ(h.signatureShown, 0);
    EXPECT_EQ(h.secondNameId, 0);
}

}  // namespace
