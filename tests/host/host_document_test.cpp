/*
 * Checks the whole host buffer, in which a header is followed by story blocks, document data and
 * section entries. Helpers build stories and section entries, and the buffer is then written
 * either into memory of the computed size or by growing the arena that already holds the blocks.
 * Both ways must give the same bytes. ParseHostDocument turns a buffer into a view that points
 * into it, so the bytes have to outlive the view. The last tests feed shortened and altered
 * buffers to the parser and to every record getter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_document.h"
#include "host/le_bytes.h"
#include "host/text_store.h"
#include "mwdocx/mwdocx.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

// One section entry: record, default header block, column block, page border,
// an even-page header that points to section 1.
SharedBuffer SectionEntry(const TBlock& header, uint16_t borderLength) {
    using R = HostSectionRecord;
    // The parts must add up to this size and be written in this order, since the flags in kParts
    // say which parts follow but not where they start.
    const uint32_t size = R::kSize + uint32_t(header.Size()) + R::kColumnBlockSize + 44 + 2;
    SharedBuffer b;
    uint8_t* p = b.Resize(size, SharedBuffer::kZeroAll);
    St32(p + R::kEntrySize, size);
    St32(p + R::kLength, R::kSize);
    St16(p + R::kParts, R::kDefaultHeader | R::kPageBorder | R::kEvenHeader);
    St32(p + R::kPageWidth, 12240);
    uint8_t* q = p + R::kSize;
    std::memcpy(q, header.bytes.Data(), header.Size());
    q += header.Size();
    St16(q, 2);  // two columns
    q += R::kColumnBlockSize;
    // Only the stored length varies. 44 bytes are set aside whatever it says, so a test can claim
    // 40 without moving the field behind it.
    St16(q, borderLength);
    q += 44;
    St16(q, 1);  // even-page header from section 1
    return b;
}

// The main story: one paragraph, or with `rich` a story with a bookmark, a
// point mark, a revision, a comment, a permission and a section range.
std::vector<uint8_t> Document(uint16_t borderLength, bool rich = false) {
    HostStoryOwner owner;
    TextStore s(owner);
    const auto cf = mwtest::CharFormat(-200);
    const auto pf = mwtest::ParaFormat();
    mwtest::AppendParagraph(s, u"body text", cf, pf);
    if (rich) {
        HostRangeRecord r;
        r.start = 1;
        r.end = 4;
        r.kind = 1;
        owner.BookmarkNames().Add(u"bm");
        s.firstNames.Add(u"bm");
        r.nameId = 1;
        s.AddRange(r);
        RevisionRecord rv;
        rv.start = 2;
        rv.end = 6;
        rv.authorId = owner.Authors().Add(u"me");
        rv.kind = RevisionRecord::kDeletion;
        s.AddRevision(rv);
        CommentRecord& cm = s.AppendEmptyComment();
        cm.start = 0;
        cm.end = 3;
        cm.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
        cm.text = owner.CommentTexts().Add(u"comment");
        // The comment uses the number its author name got for the revision above, so one entry
        // serves both.
        cm.author = rv.authorId;
        s.AddPermissionRange(1, -1, -1, -1);
        mwtest::AppendParagraph(s, u"second", cf, pf);
        s.ClosePermissionRange(1);
        BookmarkMark m;
        m.id = 2;
        m.nameId = 1;
        m.flags = BookmarkMark::kOpen;
        s.AddMark(m);
    }
    mwtest::Finish(s);
    // Added after Finish, when the text length it stores is final.
    if (rich) s.sectionRanges.push_back({1, 1, s.TextLength()});
    TBlockList blocks;
    s.WriteBlock(blocks);
    CDocData doc;
    doc.SetFirstString(u"C:/doc.docx");
    auto empty = MakeEmptyTBlock();
    std::vector<SharedBuffer> sections;
    sections.push_back(SectionEntry(*empty, borderLength));
    HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &doc;
    parts.sections = &sections;
    // Writing takes two steps: HostDocumentSize gives the exact size, then WriteHostDocument fills
    // it. Ending precisely at the end of the vector proves that the two agree. `parts` holds plain
    // pointers, so blocks, document data and sections must still exist at this point.
    std::vector<uint8_t> out(HostDocumentSize(parts));
    EXPECT_EQ(WriteHostDocument(parts, out.data()), out.data() + out.size());
    return out;
}

// A story owner whose blocks take their bytes from an arena.
class ArenaOwner : public HostStoryOwner {
  public:
    SharedArena arena;
    // Until memory is reserved, and again after it has been handed over, the arena has no data.
    // Null is returned then in place of an arena that has nothing to give.
    SharedArena* BlockArena() override { return arena.Data() ? &arena : nullptr; }
};

// Two blocks of `owner` (their bytes in its arena when it has one) and the
// parts of a document around them.
struct TwoBlockDocument {
    TBlockList blocks;
    CDocData doc;
    std::vector<SharedBuffer> sections;
    HostDocumentParts parts;

    explicit TwoBlockDocument(HostStoryOwner& owner) {
        // Each block gets its own store, while WriteBlock appends to the shared list. With an
        // arena this places the blocks one behind the other.
        for (const char16_t* text : {u"first block", u"second"}) {
            TextStore s(owner);
            mwtest::AppendParagraph(s, text, mwtest::CharFormat(-200), mwtest::ParaFormat());
            mwtest::Finish(s);
            s.WriteBlock(blocks);
        }
        doc.SetFirstString(u"C:/doc.docx");
        sections.push_back(SectionEntry(*MakeEmptyTBlock(), 44));
        parts.blocks = &blocks;
        parts.docData = &doc;
        parts.sections = &sections;
    }
    std::vector<uint8_t> Copied() const {
        std::vector<uint8_t> out(HostDocumentSize(parts));
        EXPECT_EQ(WriteHostDocument(parts, out.data()), out.data() + out.size());
        return out;
    }
};

// Copies the contents and then frees the handle, so it takes over ownership and the handle must
// not be used again.
std::vector<uint8_t> HandleBytes(HGLOBAL h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> bytes(p, p + GlobalSize(h));
    GlobalUnlock(h);
    GlobalFree(h);
    return bytes;
}

TEST(HostDocument, BlocksInAnArenaBecomeTheHandleUnchanged) {
    HostStoryOwner plain;
    const TwoBlockDocument copied(plain);
    const std::vector<uint8_t> expected = copied.Copied();
    const uint64_t blocksEnd =
        HostBufferHeader::kSize + copied.blocks[0]->Size() + copied.blocks[1]->Size();
    // Room for the blocks but not for what follows them: the handle grows.
    for (uint64_t capacity : {uint64_t(4096), blocksEnd}) {
        ArenaOwner owner;
        // The second argument keeps the start of the arena free for the buffer header. This is why
        // the first block is expected directly behind it.
        ASSERT_TRUE(owner.arena.Reserve(capacity, HostBufferHeader::kSize));
        TwoBlockDocument d(owner);
        ASSERT_EQ(d.blocks[0]->bytes.Data(), owner.arena.Data() + HostBufferHeader::kSize);
        HGLOBAL h = WriteHostDocumentInArena(d.parts, owner.arena);
        ASSERT_NE(h, nullptr) << capacity;
        EXPECT_EQ(HandleBytes(h), expected);
        // On success the memory now belongs to the handle. The blocks are empty and the arena
        // holds nothing, so the document can't be written a second time from these parts.
        EXPECT_EQ(d.blocks[0]->Size(), 0u);
        EXPECT_EQ(owner.arena.Data(), nullptr);
    }
}

TEST(HostDocument, BlocksNoLongerBackToBackAreCopied) {
    HostStoryOwner plain;
    const std::vector<uint8_t> expected = TwoBlockDocument(plain).Copied();
    // A block grown out of the arena, one shrunk in place, one shared, one
    // that did not fit: the arena is left as it is and the copy is made.
    for (int change = 0; change < 4; ++change) {
        ArenaOwner owner;
        // 300 bytes are too few for both blocks, so one of them gets its bytes elsewhere.
        ASSERT_TRUE(owner.arena.Reserve(change == 3 ? 300 : 4096, HostBufferHeader::kSize));
        TwoBlockDocument d(owner);
        SharedBuffer& first = d.blocks[0]->bytes;
        const std::vector<uint8_t> keep(first.Data(), first.Data() + first.Size());
        // Declared outside the condition so that the second reference to the bytes still exists
        // when the arena write is tried.
        SharedBuffer share;
        if (change == 0) first.Resize(first.Size() + 2);
        if (change == 1) first.Resize(first.Size() - 2);
        if (change == 2) share = SharedBuffer(first);
        // Null means "not possible this way" and is not an error. The arena and the blocks stay
        // usable, and the caller falls back to copying.
        EXPECT_EQ(WriteHostDocumentInArena(d.parts, owner.arena), nullptr) << change;
        EXPECT_NE(owner.arena.Data(), nullptr);
        // The size change altered the block itself, so its old size and bytes are put back before
        // comparing. The other two changes leave the contents alone.
        if (change == 0 || change == 1) {
            first.Resize(keep.size());
            std::memcpy(first.Data(), keep.data(), keep.size());
        }
        EXPECT_EQ(d.Copied(), expected) << change;
    }
}

TEST(HostDocument, WritesAndParsesABuffer) {
    const auto b = Document(44);
    EXPECT_EQ(Ld16(b.data()), 1800u);
    EXPECT_EQ(Ld32(b.data() + 4), 14u);
    EXPECT_EQ(Ld16(b.data() + 8), 0u);
    EXPECT_EQ(Ld32(b.data() + 10), 0u);
    const HostDocumentView v = ParseHostDocument(b.data(), b.size());
    EXPECT_EQ(v.blockCount, 1u);
    ASSERT_NE(v.docData, nullptr);
    std::u16string first(reinterpret_cast<const char16_t*>(v.docDataView.firstString),
                         v.docDataView.firstLength / 2 - 1);
    EXPECT_EQ(first, u"C:/doc.docx");
    ASSERT_EQ(v.sections.size(), 1u);
    EXPECT_NE(v.sections[0].slots[0].block, nullptr);
    EXPECT_NE(v.sections[0].pageBorder, nullptr);
    // Slot 4 is the even-page header. It has no block of its own here and names section 1 as its
    // source.
    EXPECT_EQ(v.sections[0].slots[4].source, 1u);
    EXPECT_EQ(Ld16(v.sections[0].columns.data()), 2u);
}

// A border length other than the expected 44 does not make the buffer invalid. The section is
// still returned, but without the border and without the even-page source stored behind it.
TEST(HostDocument, ShortPageBorderDropsTheEvenParts) {
    const auto b = Document(40);
    const HostDocumentView v = ParseHostDocument(b.data(), b.size());
    ASSERT_EQ(v.sections.size(), 1u);
    EXPECT_FALSE(v.sections[0].Parts() & HostSectionRecord::kPageBorder);
    EXPECT_EQ(v.sections[0].slots[4].source, 0u);
}

TEST(HostDocument, HeaderChecks) {
    auto b = Document(44);
    // The bytes are taken by value, and each case starts from an intact copy, so just one thing is
    // wrong at a time. The first word has its own code, 10, while the other header faults give 1.
    auto expectCode = [](std::vector<uint8_t> m, uint32_t code) {
        try {
            ParseHostDocument(m.data(), m.size());
            ADD_FAILURE() << "parsed";
        } catch (const mw::exception& e) {
            EXPECT_EQ(e.code, code);
        }
    };
    auto m = b;
    St16(m.data(), 1700);
    expectCode(m, 10);
    m = b;
    St16(m.data() + 2, 0);
    expectCode(m, 1);
    m = b;
    St32(m.data() + 4, 12);
    expectCode(m, 1);
    expectCode(std::vector<uint8_t>(b.begin(), b.begin() + 14), 1);
}

// Reads everything the export reads of a parsed buffer: every record of
// every main-story block and of every header and footer block.
void ReadAll(const HostDocumentView& v) {
    auto readBlock = [](HostBufferReader& r) {
        RunCursor rc;
        ParagraphCursor pc;
        CellCursor cc;
        // Runs from 0 to N + 1, so both neighbours of the valid positions 1 to N are tried as
        // well.
        for (uint32_t p = 0; p <= r.N() + 1; ++p) {
            r.FindRunAt(p, rc);
            r.FindParagraphAt(p, pc);
            r.FindCellAt(p, cc);
        }
        for (uint32_t i = 0; i < r.runs.count; ++i) r.Run(i);
        for (uint32_t i = 0; i < r.paragraphs.count; ++i) r.Paragraph(i);
        for (uint32_t i = 0; i < r.charFormats.count; ++i) r.CharFormat(i);
        for (uint32_t i = 0; i < r.paraFormats.count; ++i) r.ParaFormat(i);
        for (uint32_t i = 0; i < r.bookmarks.count; ++i) r.Bookmark(i);
        for (uint32_t i = 0; i < r.permissions.count; ++i) r.Permission(i);
        for (uint32_t i = 0; i < r.revisions.count; ++i) r.Revision(i);
        for (uint32_t i = 0; i < r.marks.count; ++i) r.Mark(i);
        for (uint32_t i = 0; i < r.commentRanges.count; ++i) r.CommentRange(i);
        for (uint32_t i = 0; i < r.sectionRanges.count; ++i) r.SectionRange(i);
        std::u16string s;
        // Goes beyond the number of strings on purpose, since altered records can hold such
        // numbers.
        for (uint32_t i = 0; i <= r.Strings().size() + 1; ++i) r.GetString(i, s);
        if (r.sectionRanges.count) r.SetRecordLevel(0, r.N(), nullptr, nullptr);
    };
    HostBufferList list;
    for (HostBufferReader* r =
             list.Init(v.firstBlock, v.blocksEnd, v.blockCount, HostBufferReader::kKeepStrings);
         r; r = list.Next())
        readBlock(*r);
    for (const DecodedSection& sec : v.sections)
        for (const DecodedSection::Slot& slot : sec.slots) {
            // A slot may be absent or take its content from another section, and then there is no
            // block to read.
            if (!slot.block) continue;
            HostBufferReader r;
            r.Attach(slot.block, slot.block + slot.blockBytes, HostBufferReader::kKeepStrings);
            readBlock(r);
        }
}

// The unchanged buffer must show one record of each sort and read without an exception. Otherwise
// the test below could pass on blocks that hold none of them.
TEST(HostDocument, RichDocumentReadsBack) {
    const auto b = Document(44, true);
    const HostDocumentView v = ParseHostDocument(b.data(), b.size());
    HostBufferReader r;
    r.Attach(v.firstBlock, v.blocksEnd, HostBufferReader::kKeepStrings);
    EXPECT_EQ(r.bookmarks.count, 1u);
    EXPECT_EQ(r.revisions.count, 1u);
    EXPECT_EQ(r.commentRanges.count, 1u);
    EXPECT_EQ(r.permissions.count, 1u);
    EXPECT_EQ(r.marks.count, 1u);
    EXPECT_EQ(r.sectionRanges.count, 1u);
    ReadAll(v);
}

// Every truncation and byte mutation of a whole buffer, with sections and a
// main story holding ranges, revisions, comments, permissions and marks,
// either reads completely or fails with a code; under the sanitizer build no
// read leaves the buffer.
TEST(HostDocument, TruncatedAndMutatedBuffersFailCleanly) {
    const auto b = Document(44, true);
    for (size_t n = 0; n < b.size(); ++n) {
        // The allocation has exactly n bytes, so the sanitizer notices a read one byte too far.
        // For n = 0 a single byte is allocated and the parser is still told 0.
        std::unique_ptr<uint8_t[]> heap(new uint8_t[n ? n : 1]);
        std::memcpy(heap.get(), b.data(), n);
        try {
            ReadAll(ParseHostDocument(heap.get(), n));
        } catch (const mw::exception& e) {
            // Besides 1 and 9, code 10 is allowed here, because a whole buffer has a header whose
            // first word is checked.
            EXPECT_TRUE(e.code == 1 || e.code == 9 || e.code == 10) << e.code;
        }
    }
    for (size_t at = 0; at < b.size(); ++at)
        for (uint8_t v : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
            // Each change gets its own intact copy, so the effects do not add up. The copy stays
            // alive until ReadAll has finished with the view that points into it.
            std::unique_ptr<uint8_t[]> heap(new uint8_t[b.size()]);
            std::memcpy(heap.get(), b.data(), b.size());
            heap[at] = v;
            try {
                ReadAll(ParseHostDocument(heap.get(), b.size()));
            } catch (const mw::exception& e) {
                EXPECT_TRUE(e.code == 1 || e.code == 9 || e.code == 10) << e.code;
            }
        }
}

}  // namespace
