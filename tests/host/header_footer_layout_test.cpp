/*
 * Checks where shapes anchored in headers and footers end up once the heights of the surrounding
 * text are known. Those heights come from a host window, which FakeHost plays by answering each
 * layout message with the next scripted number. The layout takes a header and footer pair from a
 * section entry, asks for heights when a shape needs them, then moves the shape and writes its new
 * place into the object record of the same slot. The tests therefore compare three things: the
 * layout state, the shape and the record bytes. Horizontal positions count from the left edge of
 * the text, so the page edge lies at -1800.
 */
#include "host/header_footer_layout.h"

#include <gtest/gtest.h>

#include "host/host_document.h"
#include "host/le_bytes.h"
#include "support/host_story_builder.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

// A host window that lays out documents sent with message 1300 at a fixed
// height per call (from `heights`, in order; 0 answers "not done").
struct FakeHost {
    std::vector<int32_t> heights;
    std::vector<int32_t> widths;  // the widths asked for
    int calls = 0;
    bool badBuffer = false;
    MW_HOST_WINDOW window{};

    FakeHost() {
        window.context = this;
        // The lambda captures nothing and finds its FakeHost through the context argument.
        window.sendMessage = [](void* c, UINT msg, uintptr_t w, intptr_t l) -> intptr_t {
            auto* self = static_cast<FakeHost*>(c);
            if (msg != kMessageLayOutDocument) return 0;
            auto* rect = reinterpret_cast<MW_RECT*>(l);
            HGLOBAL h = reinterpret_cast<HGLOBAL>(w);
            auto* p = static_cast<const uint8_t*>(GlobalLock(h));
            // Exceptions are turned into a flag here, so they do not travel out through the
            // callback into the code that sent the message. The tests check the flag afterwards.
            try {
                const HostDocumentView v = ParseHostDocument(p, GlobalSize(h));
                // A measuring request carries just the one block, with no sections and no objects.
                if (v.blockCount != 1 || !v.sections.empty() || v.objectCount)
                    self->badBuffer = true;
            } catch (const mw::exception&) {
                self->badBuffer = true;
            }
            // The handle is unlocked but not freed, so it still belongs to the sender.
            GlobalUnlock(h);
            self->widths.push_back(rect->right);
            // Calls beyond the end of the list answer 0, so an unexpected extra request reads as
            // "not done" and still shows up in `calls`.
            const int32_t height =
                size_t(self->calls) < self->heights.size() ? self->heights[size_t(self->calls)] : 0;
            ++self->calls;
            if (!height) return 0;
            rect->bottom = rect->top + height;
            return 1;
        };
    }
};

// Builds a one-paragraph story and returns its block. The owner and the store end with this
// function, while the shared pointer keeps the block alive for the caller. Finish has to come
// before WriteBlock.
std::shared_ptr<TBlock> StoryBlock(std::u16string_view text) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, text, mwtest::CharFormat(-200), mwtest::ParaFormat());
    mwtest::Finish(s);
    TBlockList out;
    s.WriteBlock(out);
    return out.at(0);
}

// The page size and margins that the expected numbers rest on. The text is 12240 - 2 * 1800 = 8640
// wide, the header starts at 720, and the body runs from 1440 to 15840 - 1440 = 14400 unless a
// tall header or footer pushes it in.
HostSectionEntry Section() {
    HostSectionEntry s;
    s.record.pageWidth = 12240;
    s.record.pageHeight = 15840;
    s.record.leftMargin = s.record.rightMargin = 1800;
    s.record.topMargin = s.record.bottomMargin = 1440;
    s.record.headerDistance = s.record.footerDistance = 720;
    St16(s.columns.data(), 1);
    return s;
}

SharedBuffer PageRecord() {
    SharedBuffer b;
    // Zero fill matters, because the tests read fields that only the layout may have set. The
    // length stored below is 44 + 8 = 52, which together with the leading 36 bytes gives the 88
    // allocated.
    uint8_t* q = b.Resize(36 + 44 + 8, SharedBuffer::kZeroAll);
    St32(q, 44);
    St32(q + hostdoc::kObjectPayloadAt, 44 + 8);
    return b;
}

// A 1000 x 500 shape with its object record in the slot.
std::shared_ptr<CFIShape> AddShape(HostSectionEntry& s, uint32_t slot) {
    auto shape = std::make_shared<CFIShape>();
    shape->right = 1000;
    shape->bottom = 500;
    // The index ties the shape to its record, and the layout needs both to keep them in step.
    // Record() reads entry 0, so the tests add a single shape to a slot.
    shape->slotRecordIndex = s.AddSlotObjectRecord(PageRecord(), slot, true);
    s.slots[slot].shapes.push_back(shape);
    return shape;
}

const uint8_t* Record(const HostSectionEntry& s, uint32_t slot) {
    return s.slots[slot].objectRecords.at(0).Data();
}

TEST(MeasureTextHeight, AsksTheHostWindow) {
    CDocData doc;
    const auto block = StoryBlock(u"header text");
    FakeHost host;
    host.heights = {555, 0};
    // Without a window or a block the height is 0 and no message is sent, which the call count of
    // 0 confirms.
    EXPECT_EQ(MeasureTextHeight(nullptr, block.get(), 8640, doc, 1800), 0);
    EXPECT_EQ(MeasureTextHeight(&host.window, nullptr, 8640, doc, 1800), 0);
    EXPECT_EQ(host.calls, 0);
    EXPECT_EQ(MeasureTextHeight(&host.window, block.get(), 8640, doc, 1800), 555);
    // The scripted 0 means the host did not lay the text out, and it comes back as height 0 rather
    // than as an error.
    EXPECT_EQ(MeasureTextHeight(&host.window, block.get(), 8640, doc, 1800), 0);
    EXPECT_EQ(host.calls, 2);
    EXPECT_EQ(host.widths, (std::vector<int32_t>{8640, 8640}));
    EXPECT_FALSE(host.badBuffer);
    // A window without a message callback does not answer.
    MW_HOST_WINDOW mute{};
    EXPECT_EQ(MeasureTextHeight(&mute, block.get(), 8640, doc, 1800), 0);
}

// The shape sits in the header but is placed against the body, whose limits depend on header and
// footer alike, so both are measured. The heights are used in that order, 1000 for the header and
// 300 for the footer.
TEST(HeaderFooterLayout, BodyAnchoredShapeWaitsForBothHeights) {
    HostSectionEntry s = Section();
    s.slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"header"));
    s.slots[kSlotDefaultFooter].blocks.push_back(StoryBlock(u"footer"));
    auto shape = AddShape(s, kSlotDefaultHeader);
    shape->verticalReference = 0;
    shape->verticalAlignment = 1;
    shape->horizontalReference = 0;
    shape->horizontalAlignment = 3;
    FakeHost host;
    host.heights = {1000, 300};
    CDocData doc;
    HeaderFooterLayout layout(&host.window, doc, 1800);
    layout.LayOutHeaderFooterPair(s, kSlotDefaultHeader, kSlotDefaultFooter);
    EXPECT_EQ(host.calls, 2);
    // The header starts at 720 and is 1000 high, so it ends at 1720. That is below the top margin
    // of 1440, and the body starts there instead.
    EXPECT_EQ(layout.state.headerBottom, 1720);
    EXPECT_EQ(layout.state.bodyTop, 1720);
    EXPECT_EQ(layout.state.footerTop, 15840 - 720 - 300);
    EXPECT_EQ(shape->top, 1720);
    EXPECT_EQ(shape->bottom, 2220);
    // Stored relative to the header's top.
    EXPECT_EQ(Ld32(Record(s, kSlotDefaultHeader) + 10), 1000u);
    // Right-aligned in the text area.
    EXPECT_EQ(shape->left, 8640 - 1000);
    EXPECT_EQ(Ld16(Record(s, kSlotDefaultHeader) + 8), 7640u);
}

TEST(HeaderFooterLayout, EmptySlotCountsAsMeasuredWithHeightZero) {
    HostSectionEntry s = Section();
    s.slots[kSlotDefaultFooter].blocks.push_back(StoryBlock(u"footer"));
    auto shape = AddShape(s, kSlotDefaultFooter);
    shape->verticalReference = 0;
    shape->verticalAlignment = 3;  // bottom of the body
    FakeHost host;
    host.heights = {2000};
    CDocData doc;
    HeaderFooterLayout layout(&host.window, doc, 1800);
    layout.LayOutHeaderFooterPair(s, kSlotDefaultHeader, kSlotDefaultFooter);
    EXPECT_EQ(host.calls, 1);  // the footer only
    EXPECT_EQ(layout.state.headerHeight, 0);
    // The footer top is 15840 - 720 - 2000 = 13120, above the bottom margin at 14400, so it
    // becomes the end of the body.
    EXPECT_EQ(layout.state.bodyBottom, 15840 - 720 - 2000);
    EXPECT_EQ(shape->bottom, 15840 - 720 - 2000);
    // The shape is 500 high and ends where the footer begins, so the stored offset is -500. The
    // cast is needed to read it as signed.
    EXPECT_EQ(int32_t(Ld32(Record(s, kSlotDefaultFooter) + 10)),
              shape->top - layout.state.footerTop);
    // Without shapes that need layout nothing is measured.
    HostSectionEntry t = Section();
    t.slots[kSlotDefaultHeader].blocks.push_back(StoryBlock(u"header"));
    HeaderFooterLayout quiet(&host.window, doc, 1800);
    quiet.LayOutHeaderFooterPair(t, kSlotDefaultHeader, kSlotDefaultFooter);
    EXPECT_EQ(host.calls, 1);
}

// Widths are given in parts of 100000, so 50000 is half of the base: 4320 of the text's 8640, 6120
// of the page's 12240, or 900 of an 1800 margin. The left margin spans -1800 to 0 and the right
// one starts at 8640. Centring 6120 on the page leaves (12240 - 6120) / 2 = 3060 on each side.
TEST(HeaderFooterLayout, RelativeWidthAndHorizontalReferences) {
    struct Case {
        uint32_t slot, widthBase, reference;
        int32_t alignment, width, left;
    };
    const Case cases[] = {
        {kSlotDefaultHeader, 0, 0, 1, 4320, 0},             // half the text width
        {kSlotDefaultHeader, 1, 1, 1, 6120, -1800},         // half the page, at its edge
        {kSlotDefaultHeader, 1, 1, 2, 6120, -1800 + 3060},  // centred on the page
        {kSlotDefaultHeader, 2, 5, 1, 900, 8640},           // right margin
        {kSlotEvenHeader, 4, 6, 3, 900, -900},              // even: outside is the left
        {kSlotDefaultHeader, 4, 6, 1, 900, 8640},           // odd: outside is the right
    };
    for (const Case& c : cases) {
        // The layout changes both shape and record, so each case starts from a new section.
        HostSectionEntry s = Section();
        s.slots[c.slot].blocks.push_back(StoryBlock(u"header"));
        auto shape = AddShape(s, c.slot);
        shape->relativeWidth = 50000;
        shape->relativeWidthBase = c.widthBase;
        shape->horizontalReference = c.reference;
        shape->horizontalAlignment = c.alignment;
        shape->verticalReference = 1;
        shape->verticalAlignment = 0;  // its own offset
        shape->offsetY = 300;
        CDocData doc;
        // No window is needed, because an offset from the page top does not depend on text
        // heights.
        HeaderFooterLayout layout(nullptr, doc, 1800);
        layout.LayOutHeaderFooterPair(
            s, c.slot, c.slot == kSlotEvenHeader ? kSlotEvenFooter : kSlotDefaultFooter);
        EXPECT_EQ(shape->Width(), c.width) << c.widthBase << " " << c.reference;
        EXPECT_EQ(shape->left, c.left) << c.widthBase << " " << c.reference;
        EXPECT_EQ(Ld16(Record(s, c.slot) + 14), uint16_t(c.width));
        EXPECT_EQ(shape->top, 300);
        // 300 - 720 is -420. Both sides hold it as a wrapped unsigned 32-bit value, so the
        // comparison works without a cast.
        EXPECT_EQ(Ld32(Record(s, c.slot) + 10), 300u - 720u);
    }
}

TEST(HeaderFooterLayout, CharacterReferenceUsesTheAnchorParagraph) {
    HostStoryOwner owner;
    TextStore st(owner);
    mwtest::AppendParagraph(st, u"first", mwtest::CharFormat(-200), mwtest::ParaFormat(0));
    mwtest::AppendParagraph(st, u"second", mwtest::CharFormat(-200), mwtest::ParaFormat(720));
    mwtest::Finish(st);
    TBlockList blocks;
    st.WriteBlock(blocks);
    HostSectionEntry s = Section();
    s.slots[kSlotDefaultHeader].blocks.push_back(blocks.at(0));
    auto shape = AddShape(s, kSlotDefaultHeader);
    shape->horizontalReference = 3;
    shape->horizontalAlignment = 2;
    // "first" and its paragraph mark take six positions, so 8 falls in the second paragraph. Its
    // indent of 720 becomes the reference point, and centring a 1000 wide shape on it gives 720 -
    // 500 = 220. With the first paragraph the result would be -500.
    shape->anchorPosition = 8;     // in "second"
    shape->verticalReference = 2;  // kept
    CDocData doc;
    HeaderFooterLayout layout(nullptr, doc, 1800);
    layout.LayOutHeaderFooterPair(s, kSlotDefaultHeader, kSlotDefaultFooter);
    EXPECT_EQ(shape->left, 720 - 500);
    EXPECT_EQ(shape->top, 0);
}

TEST(HeaderFooterLayout, ScalingMovesChildrenAndCapsTheRecordField) {
    CFIShape parent;
    parent.left = 100;
    parent.right = 1100;
    auto child = std::make_shared<CFIShape>();
    child->left = 600;
    child->right = 1100;
    parent.children.push_back(child);
    SharedBuffer record = PageRecord();
    // The width grows from 1000 to 40000, a factor of 40, about the fixed left edge at 100. The
    // child starts 500 to the right of that edge and is 500 wide, so both distances become 20000.
    ScaleShapeWidth(parent, 40000, 1000, 100, &record);
    EXPECT_EQ(parent.left, 100);
    EXPECT_EQ(parent.Width(), 40000);
    EXPECT_EQ(child->left, 100 + 20000);
    EXPECT_EQ(child->Width(), 20000);
    // The 16-bit field cannot carry 40000 and is capped at 32767, while the 32-bit field in the
    // payload holds the full width. Code that reads the short field alone sees a narrower shape.
    EXPECT_EQ(Ld16(record.Data() + 14), 32767u);
    EXPECT_EQ(Ld32(record.Data() + 36 + 8 + 18), 40000u);
}

}  // namespace
