// The host objects writer: drawing order, host positions of page- and
// text-anchored shapes, and the records each kind of shape leaves in its
// block, in the main story's list or in a header's slot.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/host_buffer_reader.h"
#include "host/host_object_record.h"
#include "host/host_objects_writer.h"
#include "host/le_bytes.h"
#include "host/story_kind.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

// Object code stand-in: every record has 8 data bytes of 0xAB.
struct FakeObjects : HostStoryOwner {
    // Head sizes by record kind: 20 bytes for inline records, 60 for anchored ones and 36 for page
    // records. The tests below rely on the same offsets when they look for the data behind a head.
    static uint32_t Head(uint32_t kind) { return kind == 0 ? 20 : kind == 1 ? 60 : 36; }
    // Must equal the number of bytes WriteObjectRecord moves past, since the space for a record is
    // measured before it is written.
    uint64_t MeasureObjectRecord(CObject&, uint32_t kind) override { return Head(kind) + 8; }
    uint8_t* WriteObjectRecord(uint8_t* out, CObject& o, uint32_t kind) override {
        // Inline heads take a 32-bit type at the start and the data size at offset 16. The other
        // heads get just a 16-bit type at offset 4, so the data size that the anchored test reads
        // back is filled in by the writer.
        if (kind == 0) {
            St32(out, o.kind);
            St32(out + 16, 8);
        } else {
            St16(out + 4, uint16_t(o.kind));
        }
        std::memset(out + Head(kind), 0xAB, 8);
        return out + Head(kind) + 8;
    }
};

// Leaves a text width of 12240 - 2 * 1800 = 8640, the base of the resolved percentage in the
// position test.
HostSectionEntry Letter() {
    HostSectionEntry s;
    s.record.pageWidth = 12240;
    s.record.pageHeight = 15840;
    s.record.leftMargin = s.record.rightMargin = 1800;
    s.record.topMargin = s.record.bottomMargin = 1440;
    St16(s.columns.data(), 1);
    return s;
}

// Makes a block of one paragraph. The owner and store are local and gone on return, while the
// finished block lives on through its shared pointer.
std::shared_ptr<TBlock> Block(std::u16string_view text) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, text, mwtest::CharFormat(-200), mwtest::ParaFormat());
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    return out.at(0);
}

// Width and height are given as the right and bottom edges, so they hold only while left and top
// stay 0. A test that moves a shape has to set the opposite edges too.
std::shared_ptr<CFIShape> Shape(int32_t w, int32_t h, uint32_t flags = 0) {
    auto s = std::make_shared<CFIShape>();
    s->level = 1;
    s->right = w;
    s->bottom = h;
    s->flags = flags;
    s->anchorPosition = 1;
    s->object = MakeCObject();
    s->object->kind = CObject::kPicture;
    return s;
}

// The context holds addresses of the fixture's own members, so a Fixture must not be copied or
// moved once built. The same section serves as the main story's section and as the one whose
// header slots are filled.
struct Fixture {
    FakeObjects objects;
    CDocData doc;
    std::vector<SharedBuffer> mainRecords;
    HostSectionEntry section = Letter();
    ObjectWriterContext context;
    Fixture() {
        context.owner = &objects;
        context.docData = &doc;
        context.mainRecords = &mainRecords;
        context.sections = {&section};
        context.slotSection = &section;
    }
};

// Call it after the writer has run, and again after any later change, because it is attached to
// the bytes the block has at that moment.
HostBufferReader Read(const TBlock& b) {
    HostBufferReader r;
    r.Attach(b.bytes.Data(), b.bytes.Data() + b.Size(), 0);
    return r;
}

TEST(HostObjectsWriter, DrawingOrderPutsNonWrappingBackShapesBelowAll) {
    auto block = Block(u"x");
    auto frontHigh = Shape(10, 10), frontLow = Shape(10, 10);
    auto backNone = Shape(10, 10, CFIShape::kBehindText), backSquare = Shape(10, 10, CFIShape::kBehindText);
    frontHigh->drawingOrder = 5;
    frontLow->drawingOrder = 1;
    backNone->drawingOrder = 3;
    backSquare->drawingOrder = 7;
    // With a wrap type, a shape behind the text is numbered from 1 together with the front shapes,
    // but below them: its stored order of 7 is the highest, yet it gets 1. The one left without a
    // wrap type gets -1.
    backSquare->wrapType = 2;
    block->shapes = {frontHigh, frontLow, backNone, backSquare};
    HostObjectsWriter::RenumberDrawingOrder({block});
    EXPECT_EQ(frontHigh->drawingOrder, 3);
    EXPECT_EQ(frontLow->drawingOrder, 2);
    EXPECT_EQ(backNone->drawingOrder, -1);
    EXPECT_EQ(backSquare->drawingOrder, 1);
}

// Opacity is a 16.16 fraction turned into a transparency of 0 to 255. Values above one count as
// fully opaque, and one half gives 127.5, expected as 128.
TEST(HostObjectsWriter, TransparencyAndWrapCodes) {
    EXPECT_EQ(Transparency(0x10000), 0);
    EXPECT_EQ(Transparency(0x20000), 0);
    EXPECT_EQ(Transparency(0), 255);
    EXPECT_EQ(Transparency(0x8000), 128);
    EXPECT_EQ(WrapCode(3), 1);
    EXPECT_EQ(WrapCode(1), 2);
    for (uint32_t w : {2u, 4u, 5u}) EXPECT_EQ(WrapCode(w), 3);
}

TEST(HostObjectsWriter, PagePositionCodes) {
    struct Case {
        uint32_t verticalReference;
        int32_t verticalAlignment;
        uint32_t horizontalReference;
        int32_t horizontalAlignment, horizontalPercent;
        bool resolve;
        uint16_t verticalCode, horizontalCode;
        int32_t pageX, pageY;
    };
    // In the expected codes the low byte names the reference and the high byte how the position is
    // given: 0x01 for an offset, 0x02 for a percentage, 0x04 and 0x08 for alignments 1 and 3.
    // Resolving turns the latter kinds into an offset, so the high byte becomes 0x01 and the page
    // coordinate carries the result.
    const Case cases[] = {
        // Bottom of the page, kept for the host to resolve.
        {1, 3, 1, 0, CFIShape::kNotGiven, false, 0x0801, 0x0101, 100, 200},
        // Resolved: 15840 - 2000.
        {1, 3, 1, 0, CFIShape::kNotGiven, true, 0x0101, 0x0101, 100, 13840},
        // 25 % of the margin: per mille, then resolved on a text width of 8640.
        {1, 0, 0, -1, 25000, false, 0x0101, 0x0202, 250, 200},
        {1, 0, 0, -1, 25000, true, 0x0101, 0x0102, 2160, 200},
        // Column and character references are not the host's.
        {1, 0, 2, 0, CFIShape::kNotGiven, false, 0x0101, 0x0102, 0, 200},
        // Inside margin area: 0x20 horizontally, 0x10 vertically.
        {6, 1, 7, 1, CFIShape::kNotGiven, false, 0x0410, 0x0420, 100, 200},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto block = Block(u"x");
        auto s = Shape(1000, 2000, CFIShape::kPageAnchored);
        // The shape is 1000 by 2000 at 100, 200. Those two coordinates come back wherever a case
        // neither resolves nor replaces them.
        s->left = 100;
        s->right = 1100;
        s->top = 200;
        s->bottom = 2200;
        s->verticalReference = c.verticalReference;
        s->verticalAlignment = c.verticalAlignment;
        s->horizontalReference = c.horizontalReference;
        s->horizontalAlignment = c.horizontalAlignment;
        s->horizontalPercent = c.horizontalPercent;
        // The child has no position settings of its own, so the code checked on it below must have
        // been handed down from its parent.
        auto child = Shape(10, 10);
        s->AttachToParent(child);
        HostObjectsWriter w(f.context);
        w.ResolveObjectAnchor(*s, *block, c.resolve);
        SCOPED_TRACE(testing::Message() << c.verticalReference << " " << c.horizontalReference
                                        << " resolve " << c.resolve);
        EXPECT_EQ(s->verticalCode, c.verticalCode);
        EXPECT_EQ(s->horizontalCode, c.horizontalCode);
        EXPECT_EQ(s->pageX, c.pageX);
        EXPECT_EQ(s->pageY, c.pageY);
        EXPECT_EQ(child->verticalCode, c.verticalCode);
        EXPECT_EQ(s->positionValue, 1u);
        // Placing may move the edges but must keep the distance between them.
        EXPECT_EQ(s->Height(), 2000);
    }
}

TEST(HostObjectsWriter, ShapesAtOneAnchorKeepTheirVerticalDistances) {
    Fixture f;
    auto block = Block(u"anchor");
    std::shared_ptr<CFIShape> shapes[3];
    // The first shape sets the zero line: the second lands at 3000 - 1000 = 2000, and the third,
    // which would be at -500, is held at 0.
    const int32_t offsets[3] = {1000, 3000, 500};
    for (int i = 0; i < 3; ++i) {
        shapes[i] = Shape(500, 500);
        shapes[i]->verticalReference = 0;
        shapes[i]->verticalAlignment = 0;
        shapes[i]->horizontalReference = 0;
        shapes[i]->horizontalAlignment = 0;
        shapes[i]->top = offsets[i];
        shapes[i]->bottom = offsets[i] + 500;
        // One shared anchor inside the paragraph makes the three a group. It is not the
        // paragraph's start, so the move checked at the end is visible.
        shapes[i]->anchorPosition = 3;
        block->shapes.push_back(shapes[i]);
    }
    HostObjectsWriter w(f.context);
    w.PlaceTextAnchoredShapes(*block);
    EXPECT_EQ(shapes[0]->pageY, 0);
    EXPECT_EQ(shapes[1]->pageY, 2000);
    EXPECT_EQ(shapes[2]->pageY, 0);
    // The anchors moved to the paragraph's start.
    EXPECT_EQ(shapes[0]->anchorPosition, 1u);
}

TEST(HostObjectsWriter, InlinePictureGetsAnAnchorCharacterAndItsRecords) {
    Fixture f;
    auto block = Block(u"ab");
    // Kept because the writer lengthens the block by one anchor character for each inline shape.
    const uint32_t start = block->end;
    auto first = Shape(40000, 500, CFIShape::kInline);
    first->vmlShapeType = 75;
    first->kind = CObject::kPicture;
    first->opacity = 0x8000;
    // Positions count from 1, so 2 is the "b". Both shapes share it, and both anchor characters
    // must come out in front of that letter.
    first->anchorPosition = 2;
    auto second = Shape(300, 300, CFIShape::kInline);
    second->vmlShapeType = 75;
    second->kind = CObject::kPicture;
    second->anchorPosition = 2;
    block->shapes = {first, second};
    HostObjectsWriter w(f.context);
    // The list shares the block with the local pointer, so the rewritten bytes and the new end can
    // be read through block afterwards.
    TBlockList blocks{block};
    w.ResolveBlockObjects(blocks, true);
    const HostBufferReader r = Read(*block);
    EXPECT_EQ(r.Text().substr(0, 4), std::u16string(u"a\u0001\u0001b"));
    EXPECT_EQ(block->end, start + 2);
    ASSERT_EQ(r.objects.count, 2u);
    uint64_t size = 0;
    // Record 0 belongs to the first shape, the one with the oversized width and half opacity.
    const uint8_t* rec = r.ObjectRecord(0, &size);
    ASSERT_NE(rec, nullptr);
    hostobj::InlineHead head;
    ASSERT_TRUE(hostobj::InlineHead::DecodeFrom(rec, rec + size, &head));
    EXPECT_EQ(head.type, CObject::kPicture);
    EXPECT_EQ(head.width, 32767);  // capped in the head
    EXPECT_EQ(head.dataSize, 8u);
    ASSERT_TRUE(r.objectPositions.present);
    HostObjectPosition pos;
    ASSERT_TRUE(HostObjectPosition::DecodeFrom(r.objectPositions.data,
                                               r.objectPositions.data + r.objectPositions.bytes, &pos));
    EXPECT_EQ(pos.width, 40000u);  // not capped in the position record
    EXPECT_EQ(pos.transparency, 128);
    // Once written, inline shapes leave the block's list and give up their object. The flag on the
    // shape is what still tells that it was written.
    EXPECT_TRUE(block->shapes.empty());
    EXPECT_EQ(first->object, nullptr);
    EXPECT_NE(first->flags & CFIShape::kWrittenInline, 0u);
}

TEST(HostObjectsWriter, AnchoredAndPageRecords) {
    Fixture f;
    auto block = Block(u"text");
    // The shapes' nameId of 1 refers to this table of the owner. The anchored record instead
    // carries an id from the block's own strings, and the page record the characters themselves.
    f.objects.ObjectNames().Add(u"Picture 1");
    auto anchored = Shape(1000, 800);
    anchored->nameId = 1;
    anchored->wrapType = 2;
    anchored->horizontalReference = 0;
    anchored->horizontalAlignment = 0;
    anchored->left = 100;
    anchored->right = 1100;
    anchored->verticalReference = 2;
    anchored->verticalAlignment = 0;
    // Wider than a signed 16-bit field can hold, to show which of the page record's two widths is
    // capped.
    auto page = Shape(40000, 600, CFIShape::kPageAnchored);
    page->nameId = 1;
    page->verticalReference = 1;
    page->verticalAlignment = 0;
    page->horizontalReference = 1;
    page->horizontalAlignment = 0;
    page->top = 300;
    page->bottom = 900;
    block->shapes = {anchored, page};
    HostObjectsWriter w(f.context);
    TBlockList blocks{block};
    w.ResolveBlockObjects(blocks, true);

    const HostBufferReader r = Read(*block);
    ASSERT_TRUE(r.frames.present);
    // Just the anchored shape leaves a frame in the block; the page shape's record goes to the
    // main story's list.
    ASSERT_EQ(r.frames.count, 1u);
    hostobj::AnchoredHead head;
    ASSERT_TRUE(hostobj::AnchoredHead::DecodeFrom(r.frames.data, r.frames.data + r.frames.bytes, &head));
    EXPECT_EQ(head.type, CObject::kPicture);
    EXPECT_EQ(head.wrap, hostobj::kWrapAround);
    EXPECT_EQ(head.x, 100 - 180);  // page x less the left wrap distance
    EXPECT_EQ(head.width, 1000u);
    EXPECT_EQ(head.dataSize, 8u);
    EXPECT_EQ(head.nameId, 1);  // the block's own string id

    ASSERT_EQ(f.mainRecords.size(), 1u);
    const SharedBuffer& rec = f.mainRecords[0];
    hostobj::PageHead ph;
    ASSERT_TRUE(hostobj::PageHead::DecodeFrom(rec.Data(), rec.Data() + rec.Size(), &ph));
    // 44 fixed bytes and the name as 16-bit units: "Picture 1" has nine characters and a closing
    // zero, so 44 + 20 = 64.
    EXPECT_EQ(ph.placementLength, 44u + 2 * 10);
    EXPECT_EQ(ph.width, 32767);
    EXPECT_EQ(ph.pageY, 300u);
    // The data size counts all that follows the 36-byte head, the placement included.
    EXPECT_EQ(36 + uint64_t(ph.dataSize), rec.Size());
    // The placement is the last part of the record, so it is found by going back from the end by
    // its own length.
    const uint8_t* at = rec.Data() + rec.Size() - ph.placementLength;
    hostobj::Placement pl;
    ASSERT_TRUE(hostobj::Placement::DecodeFrom(at, rec.Data() + rec.Size(), &pl));
    EXPECT_EQ(pl.width, 40000u);
    EXPECT_EQ(pl.nameLength, 10u);
    EXPECT_EQ(pl.position, 1u);
    EXPECT_EQ(pl.verticalCode, 0x0101);
    EXPECT_EQ(Ld16(at + 44), u'P');
}

TEST(HostObjectsWriter, PageShapeOfAHeaderGoesToItsSlotWithoutPosition) {
    Fixture f;
    auto block = Block(u"header");
    auto s = Shape(1000, 500, CFIShape::kPageAnchored);
    // Story kind and number together choose the destination: here the default header's slot of the
    // section, not the main story's list.
    s->storyKind = kStoryHeaderFooter;
    s->storyNumber = kSlotDefaultHeader;
    s->verticalReference = 1;
    s->verticalAlignment = 0;
    s->left = 700;
    s->top = 900;
    s->bottom = 1400;
    s->right = 1700;
    block->shapes = {s};
    HostObjectsWriter w(f.context);
    TBlockList blocks{block};
    w.ResolveBlockObjects(blocks, false);
    EXPECT_TRUE(f.mainRecords.empty());
    ASSERT_EQ(f.section.slots[kSlotDefaultHeader].objectRecords.size(), 1u);
    // Counted from 1, so the first record in the slot has index 1.
    EXPECT_EQ(s->slotRecordIndex, 1u);
    ASSERT_EQ(f.section.slots[kSlotDefaultHeader].shapes.size(), 1u);
    const SharedBuffer& rec = f.section.slots[kSlotDefaultHeader].objectRecords[0];
    hostobj::PageHead ph;
    ASSERT_TRUE(hostobj::PageHead::DecodeFrom(rec.Data(), rec.Data() + rec.Size(), &ph));
    // The shape sits at 700, 900, but a record in a header slot must carry no position:
    // coordinates, anchor position and code are all expected as 0.
    EXPECT_EQ(ph.pageX, 0);
    EXPECT_EQ(ph.pageY, 0u);
    hostobj::Placement pl;
    const uint8_t* at = rec.Data() + rec.Size() - ph.placementLength;
    ASSERT_TRUE(hostobj::Placement::DecodeFrom(at, rec.Data() + rec.Size(), &pl));
    EXPECT_EQ(pl.position, 0u);
    EXPECT_EQ(pl.verticalCode, 0);
}

TEST(HostObjectsWriter, TextFrameCarriesItsLayoutDocument) {
    Fixture f;
    auto block = Block(u"body");
    auto s = Shape(3000, 2000);
    // Without an object but with blocks of its own, the shape has to be written as a text frame.
    s->object.reset();
    s->wrapType = 2;
    s->blocks.push_back(Block(u"inside the box"));
    s->verticalReference = 2;
    s->verticalAlignment = 0;
    block->shapes = {s};
    HostObjectsWriter w(f.context);
    TBlockList blocks{block};
    w.ResolveBlockObjects(blocks, true);
    const HostBufferReader r = Read(*block);
    ASSERT_EQ(r.frames.count, 1u);
    hostobj::AnchoredHead head;
    ASSERT_TRUE(hostobj::AnchoredHead::DecodeFrom(r.frames.data, r.frames.data + r.frames.bytes, &head));
    EXPECT_EQ(head.type, CObject::kTextFrame);
    EXPECT_EQ(head.transparency, 255);  // no fill
    // The frame's data starts after the 60-byte anchored head and is a complete host document, so
    // the ordinary parser can read it with the head's data size as its length.
    const uint8_t* doc = r.frames.data + 60;
    const HostDocumentView v = ParseHostDocument(doc, head.dataSize);
    EXPECT_EQ(v.blockCount, 1u);
    EXPECT_EQ(Ld16(v.docData + CDocData::kHdrLeft), 144);
    // The inner blocks are released once their content is in the record.
    EXPECT_TRUE(s->blocks.empty());
}

}  // namespace
