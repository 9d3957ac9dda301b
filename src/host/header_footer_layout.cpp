/*
 * Places the shapes anchored in a header and footer pair and writes their positions and sizes into
 * the slots' object records. LayOutHeaderFooterPair drives it: PageLayoutState::Prepare fills the
 * page geometry, the placement methods move the shapes, and MeasureHeaderFooterHeights asks the
 * host window for a story's height when a placement needs it. All of them share the member state,
 * whose Wanted flags carry requests from the vertical placement to the measuring step and whose
 * Known flags tell that a height is final. Horizontal positions count from the left edge of the
 * text area, vertical ones from the top of the page.
 */
#include "host/header_footer_layout.h"

#include <algorithm>
#include <limits>

#include "common/value_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "platform/window.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

namespace {

// Relative sizes and percent positions are in thousandths of a percent: 50000 of a base of 9360
// gives 4680.
constexpr int32_t kFullPercent = 100000;
// Fields of an object record head that the placement writes.
constexpr uint32_t kRecordX = 8;   // u16
constexpr uint32_t kRecordY = 10;  // u32

// Computes a * b / c in 64 bits and clamps the result to the int32_t range, so that a large
// product cannot wrap. A zero divisor gives -1; the relative sizes accept only results of 1 or
// more.
int32_t MulDivClamped(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return -1;
    const int64_t v = MulDiv64(a, b, c);
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

bool IsEvenSlot(uint32_t slot) {
    return slot == kSlotEvenHeader || slot == kSlotEvenFooter;
}

// shape.slotRecordIndex is 1-based and 0 means no record. A record shorter than an object record
// head also gives null, so callers write at the fixed offsets only when the full head is there.
// The pointer refers into the slot's vector and holds only while that vector is unchanged.
SharedBuffer* SlotRecord(HostSectionEntry& s, uint32_t slot, const CFIShape& shape) {
    auto& records = s.slots[slot].objectRecords;
    if (shape.slotRecordIndex == 0 || shape.slotRecordIndex > records.size()) return nullptr;
    SharedBuffer& r = records[shape.slotRecordIndex - 1];
    return r.Size() >= hostdoc::kObjectRecordHeadSize ? &r : nullptr;
}

// Children have coordinates in the same system as their parent, so the whole tree moves by the
// same distance and keeps its inner arrangement.
void MoveBy(CFIShape& shape, int32_t dx, int32_t dy) {
    shape.left += dx;
    shape.right += dx;
    shape.top += dy;
    shape.bottom += dy;
    for (auto& c : shape.children)
        if (c) MoveBy(*c, dx, dy);
}

}  // namespace

// With origin 100, old width 200 and new width 300, a shape from 100 to 300 becomes 100 to 400,
// and its child at 150 with width 50 moves to 175 with width 75. Parent and children must all use
// the same origin and the same two widths, or the group would come apart. An old width of 0 has no
// ratio and leaves shape and record as they are.
void ScaleShapeWidth(CFIShape& shape, int32_t newWidth, int32_t oldWidth, int32_t origin,
                     SharedBuffer* record) {
    if (oldWidth == 0) return;
    const int32_t width = shape.Width();
    if (shape.left != origin)
        shape.left = origin + MulDivClamped(shape.left - origin, newWidth, oldWidth);
    // A shape that has the old width takes the new one directly, so it gets exactly the requested
    // size.
    const int32_t w = width == oldWidth ? newWidth : MulDivClamped(width, newWidth, oldWidth);
    shape.right = shape.left + w;
    if (record) SetObjectWidth(record->Data(), size_t(record->Size()), w);
    // Only the outermost shape has an object record in the slot, so the children are scaled
    // without one.
    for (auto& c : shape.children)
        if (c) ScaleShapeWidth(*c, newWidth, oldWidth, origin, nullptr);
}

// Works on top, bottom and height as ScaleShapeWidth does on left, right and width, with the same
// rule for a zero old size.
void ScaleShapeHeight(CFIShape& shape, int32_t newHeight, int32_t oldHeight, int32_t origin,
                      SharedBuffer* record) {
    if (oldHeight == 0) return;
    const int32_t height = shape.Height();
    if (shape.top != origin)
        shape.top = origin + MulDivClamped(shape.top - origin, newHeight, oldHeight);
    const int32_t h = height == oldHeight ? newHeight : MulDivClamped(height, newHeight, oldHeight);
    shape.bottom = shape.top + h;
    if (record) SetObjectHeight(record->Data(), size_t(record->Size()), h);
    for (auto& c : shape.children)
        if (c) ScaleShapeHeight(*c, newHeight, oldHeight, origin, nullptr);
}

// Resetting the whole state also drops the cached anchor, which is keyed by block pointer and must
// not survive into another pair. A slot without a block has nothing to measure, so its height
// counts as known and stays 0. When neither slot has its shapes flag set, the result is false and
// the geometry stays at its defaults.
bool PageLayoutState::Prepare(const HostSectionEntry& s, uint32_t h, uint32_t f) {
    *this = PageLayoutState{};
    if (!s.slots[h].blocks.empty())
        flags |= kHeaderBlock;
    else
        flags |= kHeaderKnown;
    if (s.layoutWord & kSlotBlockFlag[h]) flags |= kHeaderShapes;
    if (!s.slots[f].blocks.empty())
        flags |= kFooterBlock;
    else
        flags |= kFooterKnown;
    if (s.layoutWord & kSlotBlockFlag[f]) flags |= kFooterShapes;
    if (!(flags & (kHeaderShapes | kFooterShapes))) return false;
    section = &s;
    SetPageGeometry(s);
    const HostSectionFields& r = s.record;
    // Both stories start with height 0. The header's top edge is fixed and its bottom moves down
    // once measured; the footer's bottom edge is fixed and its top moves up.
    headerTop = headerBottom = r.headerDistance;
    footerBottom = footerTop = pageHeight - r.footerDistance;
    UpdateBody();
    flags |= kGeometrySet;
    // Footer shapes are stored relative to footerTop, which depends on the footer's height, so the
    // height is requested at once whatever the shapes' references are. Header shapes are stored
    // relative to headerTop, which needs no measuring.
    if (flags & kFooterShapes) flags |= kFooterWanted;
    return true;
}

void PageLayoutState::SetPageGeometry(const HostSectionEntry& s) {
    const HostSectionFields& r = s.record;
    // The page sizes are unsigned in the record; limiting them first keeps the signed values from
    // turning negative.
    pageWidth = int32_t(std::min<uint32_t>(r.pageWidth, INT32_MAX));
    pageHeight = int32_t(std::min<uint32_t>(r.pageHeight, INT32_MAX));
    leftMargin = r.leftMargin;
    topMargin = r.topMargin;
    rightMargin = r.rightMargin;
    bottomMargin = r.bottomMargin;
    // A page of 12240 with margins of 1440 on both sides leaves 9360; margins wider than the page
    // leave 0.
    textWidth = std::max(0, pageWidth - leftMargin - rightMargin);
    columnCount = std::max<uint32_t>(1, Ld16(s.columns.data()));
}

// A header or footer that reaches past its margin pushes the body back. With a page height of
// 15840, margins of 1440, headerBottom 1700 and footerTop 14000, the body runs from 1700 to 14000,
// the bottom area is 1840 high and the body 12300. Must be called again after each change of
// headerBottom or footerTop.
void PageLayoutState::UpdateBody() {
    topAreaHeight = bodyTop = std::max(headerBottom, topMargin);
    bodyBottom = std::min(footerTop, pageHeight - bottomMargin);
    bottomAreaHeight = pageHeight - bodyBottom;
    bodyHeight = bodyBottom - bodyTop;
}

// Neighbouring shapes often share an anchor, so the last result is kept and reused for the same
// block and position. Otherwise the anchor first becomes the whole text area, from 0 to textWidth
// without indents, and that is what remains when the block is empty, cannot be read or has no
// paragraph at the position.
void PageLayoutState::LocateParagraph(const TBlock* block, uint32_t position) {
    if (anchor.block == block && anchor.position == position && block) return;
    anchor = AnchorCursor{};
    anchor.block = block;
    anchor.position = position;
    anchor.rightEdge = textWidth;
    flags &= ~uint32_t(kAnchorAtStart | kAnchorRightToLeft | kAnchorInCell | kAnchorAtCellStart);
    if (!block || block->Size() == 0) return;
    HostBufferReader r;
    try {
        r.Attach(block->bytes.Data(), block->bytes.Data() + block->Size(), 0);
    } catch (const mw::exception&) {
        return;
    }
    ParagraphCursor pc;
    if (!r.FindParagraphAt(position, pc)) return;
    anchor.paragraphStart = Ld16(pc.paragraph + HostParagraphRecord::kStart);
    if (position == anchor.paragraphStart) flags |= kAnchorAtStart;
    anchor.leftIndent = LdI16(pc.format + HostParaFormat::kLeftIndent);
    anchor.rightIndent = LdI16(pc.format + HostParaFormat::kRightIndent);
    anchor.firstIndent = LdI16(pc.format + HostParaFormat::kFirstIndent);
    // The right-to-left mark is the lowest bit of the second byte of the format's flags.
    if (pc.format[HostParaFormat::kFlags + 1] & 0x1) flags |= kAnchorRightToLeft;
    // The tables that hold the position, outermost first.
    const BlockSection& list = r.tables.present ? r.tables : r.tableSets;
    if (!list.present) return;
    const uint8_t* p = list.data;
    // Sum of the left edges of the cells entered so far. An inner cell's edge is relative to the
    // cell around it, so the sum gives its place in the text area.
    int64_t running = 0;
    for (uint32_t t = 0; t < list.count; ++t) {
        // Each table is a grid head followed by rows * columns cell records; the next table's head
        // comes directly behind them.
        const uint64_t n =
            uint64_t(Ld16(p + HostTableGridHead::kRows)) * Ld16(p + HostTableGridHead::kColumns);
        const uint8_t* cells = p + kTableGridHeadSize;
        p = cells + n * kCellRecordSize;
        for (uint64_t k = 0; k < n; ++k) {
            const uint8_t* c = cells + k * kCellRecordSize;
            const uint32_t first = Ld16(c + HostCellRecord::kStart);
            const uint32_t last = Ld16(c + HostCellRecord::kEnd);
            // Both ends of the cell's range belong to the cell.
            if (position < first || position > last) continue;
            flags |= kAnchorInCell;
            // Each deeper table that holds the position overwrites this flag and the edges, so the
            // innermost cell decides.
            if (position == first)
                flags |= kAnchorAtCellStart;
            else
                flags &= ~uint32_t(kAnchorAtCellStart);
            running += int32_t(Ld32(c + HostCellRecord::kLeftEdge));
            const uint32_t rec = Ld16(c + HostCellRecord::kTableRecord);
            int32_t v[8] = {};
            // The table record number is 1-based. With 0 or a number above the count, v stays all
            // 0 and the cell is not narrowed.
            if (rec >= 1 && rec <= r.tableRecords.count) {
                const uint8_t* tr = r.tableRecords.data + uint64_t(rec - 1) * kTableRecordBaseSize;
                for (int i = 0; i < 8; ++i) v[i] = LdI16(tr + 2 * i);
            }
            // The words at offsets 0 and 8 narrow the cell on the left, those at 4 and 12 on the
            // right. An outer cell at 1000 and an inner one at 200 give running 1200; with an
            // inner width of 2000 and 100 in each of the words at 0 and 4, the edges are 1300 and
            // 3100.
            const int64_t leftEdge = running + v[0] + v[4];
            const int64_t rightEdge =
                running + int32_t(Ld32(c + HostCellRecord::kWidth)) - v[2] - v[6];
            anchor.cellWidth = Ld32(c + HostCellRecord::kWidth);
            constexpr int kInsetWords[5] = {0, 2, 4, 5, 6};  // offsets 0, 4, 8, 10, 12
            for (int i = 0; i < 5; ++i) anchor.cellInsets[i] = std::max(v[kInsetWords[i]], 0);
            anchor.leftEdge = int32_t(std::clamp<int64_t>(leftEdge, INT32_MIN, INT32_MAX));
            // A cell narrowed to less than nothing gets width 0 at its left edge, not a negative
            // width.
            anchor.rightEdge =
                int32_t(std::clamp<int64_t>(std::max(rightEdge, leftEdge), INT32_MIN, INT32_MAX));
            break;
        }
    }
}

// The block is wrapped into a host document of its own, because the message takes a whole document
// in a global memory handle. The host lays it out in the given width and returns the extent in the
// same rectangle.
int32_t MeasureTextHeight(HWND window, const TBlock* block, int32_t textWidth,
                          const CDocData& docData, uint16_t version) {
    if (!window || !block || block->Size() == 0) return 0;
    // Declared outside the try block so that the handle is also freed when something throws after
    // it was created.
    HGLOBAL h = nullptr;
    int32_t height = 0;
    try {
        const std::shared_ptr<TBlock> one = std::make_shared<TBlock>();
        one->bytes.ShareFrom(block->bytes);
        TBlockList blocks{one};
        HostDocumentParts parts;
        parts.version = version;
        parts.blocks = &blocks;
        parts.docData = &docData;
        h = WriteHostDocumentHandle(parts);
        MW_RECT rect{0, 0, std::max(0, textWidth), 0};
        const intptr_t answer =
            platform::SendMessage(window, kMessageLayOutDocument, reinterpret_cast<uintptr_t>(h),
                                  reinterpret_cast<intptr_t>(&rect));
        // Only the low 16 bits of the answer tell success; an empty or inverted rectangle counts
        // as height 0.
        if ((answer & 0xFFFF) != 0 && rect.bottom > rect.top) height = rect.bottom - rect.top;
    } catch (...) {
        height = 0;
    }
    if (h) GlobalFree(h);
    return height;
}

// Measures a story only when it is wanted and not yet known. Known is set even when the measured
// height is 0, so a host that does not answer is asked once per story and pair. Each new height
// goes through UpdateBody, since the body and the areas above and below it depend on it.
bool HeaderFooterLayout::MeasureHeaderFooterHeights(const HostSectionEntry& s, uint32_t h,
                                                    uint32_t f) {
    using P = PageLayoutState;
    bool measured = false;
    if ((state.flags & P::kHeaderWanted) && !(state.flags & P::kHeaderKnown)) {
        const TBlock* b = s.slots[h].blocks.empty() ? nullptr : s.slots[h].blocks.front().get();
        state.headerHeight = MeasureTextHeight(window_, b, state.textWidth, docData_, version_);
        state.headerBottom = state.headerTop + state.headerHeight;
        state.UpdateBody();
        state.flags |= P::kHeaderKnown;
        measured = true;
    }
    // Requests are cleared whether or not they led to a measurement, so the next placement pass
    // starts with its own.
    state.flags &= ~uint32_t(P::kHeaderWanted);
    if ((state.flags & P::kFooterWanted) && !(state.flags & P::kFooterKnown)) {
        const TBlock* b = s.slots[f].blocks.empty() ? nullptr : s.slots[f].blocks.front().get();
        state.footerHeight = MeasureTextHeight(window_, b, state.textWidth, docData_, version_);
        state.footerTop = state.footerBottom - state.footerHeight;
        state.UpdateBody();
        state.flags |= P::kFooterKnown;
        measured = true;
    }
    state.flags &= ~uint32_t(P::kFooterWanted);
    return measured;
}

// Needs the geometry from Prepare but no measured height, so one pass per slot is enough. For each
// shape the width comes first, because centred and right-aligned positions depend on it.
void HeaderFooterLayout::PlaceSlotShapesHorizontally(HostSectionEntry& s, uint32_t slot) {
    const bool even = IsEvenSlot(slot);
    // A reference, not a copy: LocateParagraph changes state.anchor inside the loop, and the new
    // edges are read through g.
    const PageLayoutState& g = state;
    const TBlock* block =
        s.slots[slot].blocks.empty() ? nullptr : s.slots[slot].blocks.front().get();
    for (const auto& sp : s.slots[slot].shapes) {
        if (!sp) continue;
        CFIShape& shape = *sp;
        SharedBuffer* record = SlotRecord(s, slot, shape);
        // 1. Relative width.
        if (shape.relativeWidth != CFIShape::kNotGiven) {
            int32_t base = g.textWidth;
            switch (shape.relativeWidthBase) {
                case 1:
                    base = g.pageWidth;
                    break;
                case 2:
                    base = g.leftMargin;
                    break;
                case 3:
                    base = g.rightMargin;
                    break;
                case 4:
                    // Bases 4 and 5 name the two side margins in an order that swaps on even
                    // slots.
                    base = even ? g.rightMargin : g.leftMargin;
                    break;
                case 5:
                    base = even ? g.leftMargin : g.rightMargin;
                    break;
                default:
                    break;
            }
            const int32_t w = MulDivClamped(base, shape.relativeWidth, kFullPercent);
            // A result below 1 leaves the shape's width alone. Scaling about shape.left keeps the
            // left edge in place until step 4.
            if (w >= 1 && w != shape.Width())
                ScaleShapeWidth(shape, w, shape.Width(), shape.left, record);
        }
        // 2. Reference.
        int32_t origin = 0, extent = g.textWidth;
        bool point = false;
        uint32_t ref = shape.horizontalReference;
        // References 6 and 7 are resolved to the margin strips 4 (left) and 5 (right), exchanged
        // on even slots.
        if (ref == 6) ref = even ? 4 : 5;
        if (ref == 7) ref = even ? 5 : 4;
        switch (ref) {
            case 1:
                // The page begins one left margin before the text area, hence the negative origin.
                origin = -g.leftMargin;
                extent = g.pageWidth;
                break;
            case 2:
                state.LocateParagraph(block, shape.anchorPosition);
                origin = g.anchor.leftEdge;
                extent = g.anchor.rightEdge - g.anchor.leftEdge;
                break;
            case 3: {
                state.LocateParagraph(block, shape.anchorPosition);
                // The first line's start, measured inwards from the side where the paragraph
                // begins: the right edge for right-to-left text, the left edge otherwise.
                const int32_t indent = g.anchor.leftIndent + g.anchor.firstIndent;
                origin = (g.flags & PageLayoutState::kAnchorRightToLeft)
                             ? g.anchor.rightEdge - indent
                             : g.anchor.leftEdge + indent;
                extent = 0;
                // This reference is a single point without extent, so step 3 places the shape
                // around it instead of inside an area.
                point = true;
                break;
            }
            case 4:
                origin = -g.leftMargin;
                extent = g.leftMargin;
                break;
            case 5:
                origin = g.textWidth;
                extent = g.rightMargin;
                break;
            default:
                break;
        }
        // 3. Alignment.
        const int32_t width = shape.Width();
        int32_t pos = origin;
        int32_t align = shape.horizontalAlignment;
        if (point) {
            if (align == 2)
                pos = origin - width / 2;
            else if (align == 3 || ((align == 4 || align == 5) && !even))
                pos = origin - width;
            else if (align == 0)
                pos = origin + shape.offsetX;
        } else {
            // Alignments 4 and 5 become left (1) or right (3) depending on the slot. In an extent
            // of 9360 a shape 2000 wide then starts at 0 for left, 3680 for centred (2) and 7360
            // for right.
            if (align == 4) align = even ? 3 : 1;
            if (align == 5) align = even ? 1 : 3;
            switch (align) {
                case 0:
                    pos = origin + shape.offsetX;
                    break;
                case 1:
                    pos = origin;
                    break;
                case 2:
                    pos = origin + (extent - width) / 2;
                    break;
                case 3:
                    pos = origin + extent - width;
                    break;
                default:
                    // The percent position counts only when the alignment is none of the values
                    // above; 25000 of an extent of 9360 gives 2340. Without one the shape stays at
                    // the origin.
                    if (shape.horizontalPercent != CFIShape::kNotGiven)
                        pos = origin + MulDivClamped(extent, shape.horizontalPercent, kFullPercent);
                    break;
            }
        }
        // 4. Move.
        MoveBy(shape, pos - shape.left, 0);
        if (record && pos != 0) St16(record->Data() + kRecordX, uint16_t(pos));
    }
}

// Can run twice for a slot. A shape whose height or reference depends on an unmeasured story is
// passed over and the Wanted flag set; after the caller has measured, the second pass finds the
// story known. Positions and heights are computed as absolute values, so a shape placed in both
// passes does not drift.
void HeaderFooterLayout::PlaceSlotShapesVertically(HostSectionEntry& s, uint32_t slot,
                                                   bool header) {
    using P = PageLayoutState;
    const bool even = IsEvenSlot(slot);
    // The caller clears kGeometrySet for the second pass, which turns off the cases that rest on
    // page size and margins alone.
    const bool geometry = (state.flags & P::kGeometrySet) != 0;
    const auto needHeader = [&]() {
        if (state.flags & P::kHeaderKnown) return true;
        state.flags |= P::kHeaderWanted;
        return false;
    };
    const auto needFooter = [&]() {
        if (state.flags & P::kFooterKnown) return true;
        state.flags |= P::kFooterWanted;
        return false;
    };
    for (const auto& sp : s.slots[slot].shapes) {
        if (!sp) continue;
        CFIShape& shape = *sp;
        SharedBuffer* record = SlotRecord(s, slot, shape);
        const P& g = state;
        // Relative height.
        if (shape.relativeHeight != CFIShape::kNotGiven) {
            bool known = true;
            int32_t base = 0;
            uint32_t kind = shape.relativeHeightBase;
            if (kind == 4) kind = even ? 3 : 2;
            if (kind == 5) kind = even ? 2 : 3;
            switch (kind) {
                case 0: {
                    // Both calls are made before the results are combined. Written as one &&
                    // expression, a missing header would hide the request for the footer, and the
                    // single measuring step between the passes would not fetch both.
                    const bool hk = needHeader();
                    const bool fk = needFooter();
                    known = hk && fk;
                    base = g.bodyHeight;
                    break;
                }
                case 1:
                    known = geometry;
                    base = g.pageHeight;
                    break;
                case 2:
                    known = geometry;
                    base = g.topMargin;
                    break;
                case 3:
                    known = geometry;
                    base = g.bottomMargin;
                    break;
                default:
                    known = false;
                    break;
            }
            if (!known) continue;
            const int32_t h = MulDivClamped(base, shape.relativeHeight, kFullPercent);
            if (h >= 1 && h != shape.Height())
                ScaleShapeHeight(shape, h, shape.Height(), shape.top, record);
        }
        // Reference.
        int32_t origin = 0, extent = 0;
        uint32_t ref = shape.verticalReference;
        // References 6 and 7 become the area above the body (4) or below it (5), exchanged on even
        // slots.
        if (ref == 6) ref = even ? 5 : 4;
        if (ref == 7) ref = even ? 4 : 5;
        bool known = true;
        switch (ref) {
            case 0: {
                const bool hk = needHeader();
                const bool fk = needFooter();
                known = hk && fk;
                origin = g.bodyTop;
                extent = g.bodyHeight;
                break;
            }
            case 1:
                known = geometry;
                origin = 0;
                extent = g.pageHeight;
                break;
            case 4:
                known = needHeader();
                origin = 0;
                extent = g.topAreaHeight;
                break;
            case 5:
                known = needFooter();
                origin = g.bodyBottom;
                extent = g.bottomAreaHeight;
                break;
            // Other references are not resolved here; the shape keeps its vertical position and
            // its record's y value.
            default:
                known = false;
                break;
        }
        if (!known) continue;
        const int32_t height = shape.Height();
        int32_t align = shape.verticalAlignment;
        if (align == 4) align = even ? 3 : 1;
        if (align == 5) align = even ? 1 : 3;
        int32_t pos = origin;
        switch (align) {
            case 0:
                pos = origin + shape.offsetY;
                break;
            case 1:
                pos = origin;
                break;
            case 2:
                pos = origin + (extent - height) / 2;
                break;
            case 3:
                pos = origin + extent - height;
                break;
            default:
                if (shape.verticalPercent != CFIShape::kNotGiven)
                    pos = origin + MulDivClamped(extent, shape.verticalPercent, kFullPercent);
                break;
        }
        MoveBy(shape, 0, pos - shape.top);
        // The shape itself keeps page coordinates, while its record counts from the top of its own
        // story. With bodyBottom and footerTop at 14000 and a bottom area of 1840, a centred shape
        // 400 high gets pos 14720 and stores 720.
        const int32_t stored = pos - (header ? g.headerTop : g.footerTop);
        if (record && stored != 0) St32(record->Data() + kRecordY, uint32_t(stored));
    }
}

// Prepare must come first, since everything after it reads the state it fills. The measurement
// before the header's placement serves the footer request that Prepare may have made. Each slot is
// then placed, and its vertical placement is repeated only if that placement caused a height to be
// measured.
void HeaderFooterLayout::LayOutHeaderFooterPair(HostSectionEntry& s, uint32_t h, uint32_t f) {
    using P = PageLayoutState;
    if (!state.Prepare(s, h, f)) return;
    MeasureHeaderFooterHeights(s, h, f);
    if (state.flags & P::kHeaderShapes) {
        PlaceSlotShapesHorizontally(s, h);
        PlaceSlotShapesVertically(s, h, true);
        if (MeasureHeaderFooterHeights(s, h, f)) {
            state.flags &= ~uint32_t(P::kGeometrySet);
            PlaceSlotShapesVertically(s, h, true);
            // The footer's first pass needs the geometry cases again.
            state.flags |= P::kGeometrySet;
        }
    }
    if (state.flags & P::kFooterShapes) {
        PlaceSlotShapesHorizontally(s, f);
        PlaceSlotShapesVertically(s, f, false);
        if (MeasureHeaderFooterHeights(s, h, f)) {
            // Not set again afterwards: this is the last pass of the pair, and Prepare rebuilds
            // the flags for the next one.
            state.flags &= ~uint32_t(P::kGeometrySet);
            PlaceSlotShapesVertically(s, f, false);
        }
    }
}

}  // namespace mw
