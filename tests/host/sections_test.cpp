/*
 * Covers the header and footer parts of sections and the writing of whole host documents.
 * FinishSections changes the section entries in place: a part is moved, marked as continued, given
 * a source section or filled with an empty block, and the entry sizes follow from that. Encoded
 * entries are decoded again to see that both sides agree on the layout. Other tests follow object
 * records through insertions and deletions, write documents through an owner, parse them back and
 * feed damaged copies to the parser.
 */
#include "host/sections.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host_document.h"
#include "host/host_document_output.h"
#include "host/le_bytes.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

using R = HostSectionRecord;

// Builds a story of one paragraph and returns its first block; the shared pointer keeps the block
// alive after the store and its owner are gone.
std::shared_ptr<TBlock> StoryBlock(std::u16string_view text) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, text, mwtest::CharFormat(-200), mwtest::ParaFormat());
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    return out.at(0);
}

// A section as the normaliser leaves it: one column, letter page.
HostSectionEntry Section(bool titlePage = false) {
    HostSectionEntry s;
    s.titlePage = titlePage;
    s.record.pageWidth = 12240;
    s.record.pageHeight = 15840;
    s.record.leftMargin = s.record.rightMargin = 1800;
    s.record.topMargin = s.record.bottomMargin = 1440;
    s.record.headerDistance = s.record.footerDistance = 720;
    St16(s.columns.data(), 1);
    return s;
}

// The list holds pointers into v, so v must outlive it and must not grow while it is in use.
HostSectionList List(std::vector<HostSectionEntry>& v) {
    HostSectionList l;
    for (auto& s : v) l.push_back(&s);
    return l;
}

uint64_t Finish(std::vector<HostSectionEntry>& v, bool evenAndOdd = false) {
    SectionFinishHooks hooks;
    return FinishSections(List(v), evenAndOdd, hooks);
}

// An object record: 36-byte head, payload of `data` bytes plus a 44-byte
// placement part whose anchor field holds `anchor`.
SharedBuffer ObjectRecord(uint32_t anchor, uint32_t data = 8) {
    // With data = 8 the payload is 52 bytes and the buffer 88, and the anchor sits at offset 36 +
    // 8 + 26 = 70. Bytes not set here are zero.
    const uint32_t l = 44, p = data + l;
    SharedBuffer b;
    uint8_t* q = b.Resize(36 + p, SharedBuffer::kZeroAll);
    St32(q, l);
    St32(q + hostdoc::kObjectPayloadAt, p);
    St32(q + 36 + data + 26, anchor);
    return b;
}

std::vector<uint8_t> Encode(const HostSectionEntry& s) {
    std::vector<uint8_t> b(s.EntrySize());
    EXPECT_EQ(s.EncodeEntry(b.data()), b.data() + b.size());
    return b;
}

TEST(Sections, SharedDefaultHeaderIsWrittenOnceAndContinued) {
    std::vector<HostSectionEntry> v{Section(), Section(), Section()};
    v[0].slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"header"));
    const uint64_t total = Finish(v);
    EXPECT_EQ(v[0].record.parts & 0x1, 0x1);
    // The first section carries all the continuation flags although no section precedes it; its
    // parts bit 0x1 shows that it brings a default header of its own.
    EXPECT_EQ(v[0].record.flags & kAllContinuationFlags, kAllContinuationFlags);
    for (int i : {1, 2}) {
        EXPECT_EQ(v[i].record.parts & 0x1, 0) << i;
        // Bit 0x10000 marks the default header as continued. parts then stays clear and no block
        // is written, while accumulated still records that a default header is in effect. The
        // entry shrinks to 50 + 28 = 78 bytes.
        EXPECT_EQ(v[i].record.flags & 0x10000u, 0x10000u) << i;
        EXPECT_EQ(v[i].accumulated & 0x1, 0x1) << i;
        EXPECT_EQ(v[i].EntrySize(), 50u + 28u) << i;
    }
    EXPECT_EQ(total, v[0].EntrySize() + v[1].EntrySize() + v[2].EntrySize());
    EXPECT_EQ(v[0].EntrySize(), 50u + v[0].slots[1].blocks[0]->Size() + 28u);
}

TEST(Sections, FirstPageHeaderMovesToTheNextTitlePageSection) {
    auto a = StoryBlock(u"first A");
    auto b = StoryBlock(u"first B");
    {
        std::vector<HostSectionEntry> v{Section(), Section(), Section(true)};
        v[0].slots[kSlotFirstHeader].blocks.push_back(a);
        v[0].record.parts = 0x2;
        Finish(v);
        EXPECT_TRUE(v[0].slots[kSlotFirstHeader].blocks.empty());
        EXPECT_EQ(v[0].record.parts & 0x2, 0);
        ASSERT_EQ(v[2].slots[kSlotFirstHeader].blocks.size(), 1u);
        // Compares pointers: the block itself moves, no copy is made.
        EXPECT_EQ(v[2].slots[kSlotFirstHeader].blocks[0], a);
        EXPECT_EQ(v[2].record.parts & 0x2, 0x2);
        EXPECT_EQ(v[2].filled & 0x2, 0);
    }
    {
        // A section in between with its own first-page header: that one moves.
        std::vector<HostSectionEntry> v{Section(), Section(), Section(true)};
        v[0].slots[kSlotFirstHeader].blocks.push_back(a);
        v[1].slots[kSlotFirstHeader].blocks.push_back(b);
        Finish(v);
        EXPECT_TRUE(v[0].slots[kSlotFirstHeader].blocks.empty());
        EXPECT_TRUE(v[1].slots[kSlotFirstHeader].blocks.empty());
        ASSERT_EQ(v[2].slots[kSlotFirstHeader].blocks.size(), 1u);
        EXPECT_EQ(v[2].slots[kSlotFirstHeader].blocks[0], b);
    }
    {
        // The object records and layout bit travel with the first-page footer.
        std::vector<HostSectionEntry> v{Section(), Section(true)};
        v[0].slots[kSlotFirstFooter].blocks.push_back(a);
        EXPECT_EQ(v[0].AddSlotObjectRecord(ObjectRecord(0), kSlotFirstFooter, false), 1u);
        Finish(v);
        // 0x8 stands for the block of the first-page footer and 0x800 for its object records; both
        // must change sections together. The section left behind has the bare size of 78 bytes.
        EXPECT_EQ(v[0].record.parts & 0x808, 0);
        EXPECT_EQ(v[1].record.parts & 0x808, 0x808);
        EXPECT_EQ(v[1].slots[kSlotFirstFooter].objectRecords.size(), 1u);
        EXPECT_EQ(v[0].EntrySize(), 78u);
        const auto bytes = Encode(v[1]);
        std::vector<DecodedSection> d;
        DecodeSectionTable(d, bytes.data(), bytes.data() + bytes.size(), 1);
        // Decoded slots start at index 0, while the default header of an entry is slots[1]; the
        // first-page footer comes out at index 3.
        EXPECT_EQ(d[0].slots[3].objectCount, 1u);
        EXPECT_NE(d[0].slots[3].block, nullptr);
    }
}

TEST(Sections, FirstPageHeadersOfTitlePageSections) {
    auto a = StoryBlock(u"first");
    {
        // Consecutive title-page sections continue the previous one's.
        std::vector<HostSectionEntry> v{Section(true), Section(true), Section(true)};
        v[0].slots[kSlotFirstHeader].blocks.push_back(a);
        Finish(v);
        EXPECT_EQ(v[1].record.flags & 0x20000u, 0x20000u);
        EXPECT_EQ(v[2].record.flags & 0x20000u, 0x20000u);
        EXPECT_EQ(v[2].record.firstHeaderSource, 0u);
    }
    {
        // A section without a first page in between: the source is named.
        std::vector<HostSectionEntry> v{Section(true), Section(), Section(true)};
        v[0].slots[kSlotFirstHeader].blocks.push_back(a);
        Finish(v);
        // Sources are one-based, so 1 names v[0]. The entry names it in place of a block of its
        // own, which is why bit 0x2 stays clear.
        EXPECT_EQ(v[2].record.firstHeaderSource, 1u);
        EXPECT_EQ(v[2].record.parts & 0x2, 0);
    }
    {
        // A title-page section showing a default header gets an empty
        // first-page header (and not a copy of the default one).
        std::vector<HostSectionEntry> v{Section(true)};
        v[0].slots[kSlotDefaultHeader].blocks.push_back(a);
        Finish(v);
        // 0x3 is the real default header (0x1) plus the filler (0x2), and filled names the filler
        // alone. There is no default footer, so the first-page footer gets no filler either.
        EXPECT_EQ(v[0].record.parts & 0x3, 0x3);
        EXPECT_EQ(v[0].filled, 0x2);
        EXPECT_EQ(v[0].slots[kSlotFirstHeader].blocks.at(0)->Size(), kEmptyBlockSize);
        EXPECT_EQ(v[0].record.parts & 0x8, 0);
    }
    {
        // The source's first-page header was the empty filler: a new filler.
        std::vector<HostSectionEntry> v{Section(true), Section(), Section(true)};
        v[0].slots[kSlotDefaultHeader].blocks.push_back(a);
        Finish(v);
        // Naming v[0] would give a source of 1; the filler is made afresh instead and the source
        // stays 0.
        EXPECT_EQ(v[2].filled & 0x2, 0x2);
        EXPECT_EQ(v[2].record.firstHeaderSource, 0u);
    }
}

TEST(Sections, EvenAndOddHeadersFillTheMissingHalf) {
    std::vector<HostSectionEntry> v{Section(), Section()};
    v[0].slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"odd"));
    Finish(v, true);
    // 0x1 is the default header and 0x80 the even-page one, which is only a filler here, as filled
    // shows.
    EXPECT_EQ(v[0].record.parts & 0x81, 0x81);
    EXPECT_EQ(v[0].filled, 0x80);
    EXPECT_EQ(v[0].record.parts & 0x8004, 0);  // no footer at all
    // The second section continues both.
    EXPECT_EQ(v[1].record.flags & 0x110000u, 0x110000u);
    EXPECT_EQ(v[1].record.parts & 0x81, 0);
    const auto bytes = Encode(v[0]);
    std::vector<DecodedSection> d;
    DecodeSectionTable(d, bytes.data(), bytes.data() + bytes.size(), 1);
    ASSERT_NE(d[0].slots[4].block, nullptr);
    EXPECT_EQ(d[0].slots[4].blockBytes, kEmptyBlockSize);
    // Without the setting nothing is filled.
    std::vector<HostSectionEntry> w{Section()};
    w[0].slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"odd"));
    Finish(w, false);
    EXPECT_EQ(w[0].record.parts, 0x1);
}

TEST(Sections, EvenPageSourceIsWrittenWithoutABlock) {
    std::vector<HostSectionEntry> v{Section(), Section()};
    v[0].slots[kSlotEvenHeader].blocks.push_back(StoryBlock(u"even"));
    v[1].evenHeaderSource = 1;
    v[1].record.parts |= R::kColumnWidths | R::kColumnSpacings | R::kPageBorder;
    St16(v[1].columns.data(), 2);
    v[1].columnWidths = {4000, 4000};
    v[1].columnSpacings = {640};
    Finish(v, true);
    // Past the fixed 50 + 28 bytes come two column widths of 4 bytes, one spacing of 4, the
    // 44-byte page border and a 2-byte source for the even-page header: 136 in all.
    EXPECT_EQ(v[1].EntrySize(), 50u + 28 + 8 + 4 + 44 + 2);
    std::vector<uint8_t> table;
    for (auto& s : v) {
        auto b = Encode(s);
        table.insert(table.end(), b.begin(), b.end());
    }
    std::vector<DecodedSection> d;
    // The entries follow one another without gaps, so decoding two of them must stop exactly at
    // the end of the table.
    EXPECT_EQ(DecodeSectionTable(d, table.data(), table.data() + table.size(), 2),
              table.data() + table.size());
    EXPECT_NE(d[0].slots[4].block, nullptr);
    EXPECT_EQ(d[0].slots[4].source, 0u);
    EXPECT_EQ(d[1].slots[4].block, nullptr);
    EXPECT_EQ(d[1].slots[4].source, 1u);
    ASSERT_NE(d[1].columnWidths, nullptr);
    EXPECT_EQ(Ld32(d[1].columnWidths + 4), 4000u);
    EXPECT_EQ(Ld32(d[1].columnSpacings), 640u);
    ASSERT_NE(d[1].pageBorder, nullptr);
    EXPECT_EQ(Ld16(d[1].pageBorder), 44u);
}

TEST(Sections, SlotOperations) {
    HostSectionEntry s = Section();
    // An empty record is not added: the count stays 0, and passing true sets no layout bit.
    EXPECT_EQ(s.AddSlotObjectRecord(SharedBuffer(), kSlotDefaultFooter, true), 0u);
    EXPECT_EQ(s.record.parts, 0);
    EXPECT_EQ(s.layoutWord, 0);
    const SharedBuffer r = ObjectRecord(0);
    EXPECT_EQ(s.AddSlotObjectRecord(r, kSlotDefaultFooter, true), 1u);
    EXPECT_EQ(s.AddSlotObjectRecord(r, kSlotDefaultFooter, false), 2u);
    // Two bytes are counted on top of the records: 2 + 2 * 88 = 178.
    EXPECT_EQ(s.slots[kSlotDefaultFooter].objectBytes, 2 + 2 * r.Size());
    EXPECT_EQ(s.record.parts, 0x400);
    EXPECT_EQ(s.layoutWord, 0x4);

    HostSectionEntry t = Section();
    t.slots[kSlotDefaultFooter].partName = u"rId7";
    // The lists of t are replaced as a whole; its old partName must not survive beside the new
    // records.
    t.AssignHeaderFooterLists(s);
    EXPECT_EQ(t.slots[kSlotDefaultFooter].objectRecords.size(), 2u);
    EXPECT_TRUE(t.slots[kSlotDefaultFooter].partName.empty());
    EXPECT_EQ(t.layoutWord, 0x4);
    t.ClearSlot(kSlotDefaultFooter);
    EXPECT_TRUE(t.slots[kSlotDefaultFooter].objectRecords.empty());
    EXPECT_EQ(t.slots[kSlotDefaultFooter].objectBytes, 0u);
    EXPECT_EQ(t.layoutWord, 0);

    // Taking from itself changes nothing.
    s.slots[kSlotFirstHeader].blocks.push_back(MakeEmptyTBlock());
    s.record.parts |= 0x2;
    // A move that empties its target first would lose the header when source and target are the
    // same entry.
    s.TakeFirstPageHeader(s);
    EXPECT_EQ(s.slots[kSlotFirstHeader].blocks.size(), 1u);
    EXPECT_EQ(s.record.parts & 0x2, 0x2);
}

TEST(Sections, ValuesThatDoNotFitFailInsteadOfWrappingAround) {
    HostSectionEntry s = Section();
    // The source is written in 2 bytes. Wrapped around, 70000 would become 4464 and name a wrong
    // section, hence the exception.
    s.evenHeaderSource = 70000;
    s.record.parts |= R::kEvenHeader;
    std::vector<uint8_t> b(s.EntrySize());
    try {
        s.EncodeEntry(b.data());
        ADD_FAILURE() << "encoded";
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, kErrGeneral);
    }
}

TEST(ObjectRecords, ShiftAndRemoveFollowTheText) {
    auto anchors = [](const std::vector<SharedBuffer>& v) {
        std::vector<uint32_t> a;
        for (const auto& r : v) a.push_back(ObjectRecordAnchor(r));
        return a;
    };
    {
        std::vector<SharedBuffer> v{ObjectRecord(0), ObjectRecord(6), ObjectRecord(9)};
        // Positions 5 to 7 are three characters: anchor 6 lies inside and its record goes, 9
        // becomes 9 - 3 = 6, and 0 is left alone.
        RemoveObjectRecordsInRange(v, 5, 7);
        EXPECT_EQ(anchors(v), (std::vector<uint32_t>{0, 6}));
    }
    {
        CDocData doc;
        std::vector<SharedBuffer> v{ObjectRecord(5), ObjectRecord(9)};
        // The record anchored at the deleted character goes with it, and 9 moves down to 8; the
        // insertion at 3 then moves it up again.
        AdjustForDeletedChar(doc, v, 5);
        EXPECT_EQ(anchors(v), (std::vector<uint32_t>{8}));
        AdjustForInsertedChar(doc, v, 3);
        EXPECT_EQ(anchors(v), (std::vector<uint32_t>{9}));
    }
    {
        std::vector<SharedBuffer> v{ObjectRecord(2), ObjectRecord(0), ObjectRecord(4),
                                    ObjectRecord(7)};
        // Anchors from 4 upwards grow by one, in whatever order the records stand; 2 lies before
        // the position, and 0 stays 0.
        ShiftObjectRecordsAt(v, 4);
        EXPECT_EQ(anchors(v), (std::vector<uint32_t>{2, 0, 5, 8}));
        ShiftObjectRecordsAt(v, 9);  // behind the last anchor: nothing moves
        EXPECT_EQ(anchors(v), (std::vector<uint32_t>{2, 0, 5, 8}));
    }
    {
        // A shared record gets its own bytes before it changes.
        std::vector<SharedBuffer> v{ObjectRecord(4)};
        // keep shares the bytes of v[0]; changing them in place would move its anchor as well.
        const SharedBuffer keep(v[0]);
        ShiftObjectRecordsAt(v, 1);
        EXPECT_EQ(ObjectRecordAnchor(v[0]), 5u);
        EXPECT_EQ(ObjectRecordAnchor(keep), 4u);
    }
    {
        // Records whose placement part is not valid take no part.
        SharedBuffer bad = ObjectRecord(4);
        St32(bad.Data(), 40);  // L below 44
        SharedBuffer past = ObjectRecord(4);
        St32(past.Data() + hostdoc::kObjectPayloadAt, 1000);  // P beyond the bytes
        // Both still have 4 written in the anchor field, inside the range 1 to 10, yet neither is
        // removed because their anchors read as 0.
        std::vector<SharedBuffer> v{bad, past};
        EXPECT_EQ(ObjectRecordAnchor(bad), 0u);
        EXPECT_EQ(ObjectRecordAnchor(past), 0u);
        RemoveObjectRecordsInRange(v, 1, 10);
        EXPECT_EQ(v.size(), 2u);
    }
}

// An owner over plain members.
class TestOwner : public HostDocumentOwner {
  public:
    uint16_t HostVersion() const override { return 1800; }
    // The accessors hand out references to the members, so the writer works on the owner's own
    // data and a test can look at what it left behind.
    TBlockList& MainBlocks() override { return blocks; }
    std::vector<SharedBuffer>& MainObjectRecords() override { return objects; }
    CDocData& DocData() override { return doc; }
    HostSectionList Sections() override { return List(sections); }
    bool EvenAndOddHeaders() const override { return evenAndOdd; }
    void ResolveMainStoryObjects() override { ++resolved; }

    TBlockList blocks;
    std::vector<SharedBuffer> objects;
    CDocData doc;
    std::vector<HostSectionEntry> sections;
    bool evenAndOdd = false;
    int resolved = 0;
};

struct Written {
    std::vector<uint8_t> bytes;
};

Written Write(TestOwner& owner) {
    HGLOBAL h = WriteHostDocument(owner);
    EXPECT_NE(h, nullptr);
    Written w;
    // The handle belongs to the caller: the bytes are copied while it is locked, then it is
    // unlocked and freed.
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    w.bytes.assign(p, p + GlobalSize(h));
    GlobalUnlock(h);
    GlobalFree(h);
    return w;
}

TEST(HostDocumentOutput, WritesBlocksObjectsDocumentDataAndSections) {
    TestOwner owner;
    owner.blocks.push_back(StoryBlock(u"main text"));
    owner.objects.push_back(ObjectRecord(3));
    owner.doc.SetSecondString(u"Title");
    owner.sections = {Section(), Section(true)};
    owner.sections[0].slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"header"));
    owner.sections[0].slots[kSlotDefaultFooter].blocks.push_back(StoryBlock(u"footer"));
    const Written w = Write(owner);
    EXPECT_EQ(owner.resolved, 1);
    // Writing empties the owner's object list, so a second write of the same owner would start
    // without these records.
    EXPECT_TRUE(owner.objects.empty());
    const auto& b = w.bytes;
    const uint64_t blockBytes = owner.blocks[0]->Size();
    // The word at 8 counts the object records, and the value at 10 tells where they start: behind
    // the 14-byte head and the main block.
    EXPECT_EQ(Ld16(b.data() + 8), 1u);
    EXPECT_EQ(Ld32(b.data() + 10), 14 + blockBytes);
    const HostDocumentView v = ParseHostDocument(b.data(), b.size());
    EXPECT_EQ(v.objectCount, 1u);
    ASSERT_EQ(v.sections.size(), 2u);
    EXPECT_EQ(v.sections[0].Flags() & kAllContinuationFlags, kAllContinuationFlags);
    EXPECT_NE(v.sections[0].slots[0].block, nullptr);
    EXPECT_NE(v.sections[0].slots[2].block, nullptr);
    // The title-page section continues both and gets empty first-page parts.
    EXPECT_EQ(v.sections[1].Flags() & 0x50000u, 0x50000u);
    EXPECT_EQ(v.sections[1].slots[0].block, nullptr);
    EXPECT_EQ(v.sections[1].slots[1].blockBytes, kEmptyBlockSize);
    EXPECT_EQ(v.sections[1].slots[3].blockBytes, kEmptyBlockSize);
    EXPECT_EQ(v.sections[1].Parts(), 0xA);
    EXPECT_EQ(Ld32(&v.sections[1].record[0]), 50u + 2 * kEmptyBlockSize + 28);
}

TEST(HostDocumentOutput, EmptyDocument) {
    TestOwner owner;
    const Written w = Write(owner);
    const auto& b = w.bytes;
    EXPECT_EQ(Ld16(b.data() + 2), 1u);  // the empty story
    EXPECT_EQ(Ld16(b.data() + 8), 0u);
    EXPECT_EQ(Ld32(b.data() + 10), 0u);
    const uint64_t at = 14 + kEmptyBlockSize;
    EXPECT_EQ(Ld32(b.data() + at), 0u);
    EXPECT_EQ(Ld32(b.data() + at + 4), owner.doc.SerializedSize());
    // Behind the block come two 4-byte values, the document data and a 2-byte section count.
    EXPECT_EQ(b.size(), at + 8 + owner.doc.SerializedSize() + 2);
    EXPECT_EQ(Ld16(b.data() + b.size() - 2), 0u);  // no sections
}

// Every truncation and byte change of a written document is either read or
// rejected with a code; under the sanitizer build nothing reads out of bounds.
TEST(HostDocumentOutput, MalformedDocumentsFailWithACode) {
    TestOwner owner;
    owner.blocks.push_back(StoryBlock(u"main"));
    owner.objects.push_back(ObjectRecord(2));
    owner.sections = {Section(true)};
    owner.sections[0].slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"h"));
    owner.sections[0].slots[kSlotEvenFooter].blocks.push_back(StoryBlock(u"e"));
    owner.sections[0].AddSlotObjectRecord(ObjectRecord(0), kSlotEvenFooter, false);
    owner.sections[0].AddSlotObjectRecord(ObjectRecord(0), kSlotDefaultHeader, false);
    const auto b = Write(owner).bytes;
    ParseHostDocument(b.data(), b.size());
    // Only mw::exception is caught, so an exception of another type fails the test.
    auto tryParse = [](const uint8_t* p, size_t n) {
        try {
            ParseHostDocument(p, n);
        } catch (const mw::exception& e) {
            EXPECT_TRUE(e.code == 1 || e.code == 2 || e.code == 9 || e.code == 10) << e.code;
        }
    };
    for (size_t n = 0; n < b.size(); n += 3) {
        // A heap block of exactly n bytes lets the sanitizer see a read just past the end; n = 0
        // gets one byte.
        std::unique_ptr<uint8_t[]> heap(new uint8_t[n ? n : 1]);
        std::memcpy(heap.get(), b.data(), n);
        tryParse(heap.get(), n);
    }
    for (size_t at = 0; at < b.size(); ++at)
        for (uint8_t x : {uint8_t(0), uint8_t(0x80), uint8_t(0xFF)}) {
            // A fresh copy each time, so that at most one byte differs from the written document.
            std::unique_ptr<uint8_t[]> heap(new uint8_t[b.size()]);
            std::memcpy(heap.get(), b.data(), b.size());
            heap[at] = x;
            tryParse(heap.get(), b.size());
        }
}

}  // namespace
