/*
 * Turns the shapes attached to text blocks into binary object records: anchored and inline records
 * go into the block itself, page records into the main list or a header and footer slot.
 * ResolveBlocks drives the work: it renumbers the drawing order, closes up the block positions,
 * has ResolveStoryObjects handle each block's shapes, and then deletes leftover placeholders in a
 * second pass. Within a block, positions are settled before the first record is written, because
 * the writers copy pageX, pageY, the wrap values and the drawing order out of the shapes. A text
 * box is a nested run: its own blocks go through ResolveBlocks before the frame is laid out and
 * stored. Record sizes are measured first and the buffer reserved, then filled. Shapes are changed
 * in place and released on the way, so a block cannot be written twice from the same shapes.
 */
#include "host/host_objects_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/error.h"
#include "common/value_format.h"
#include "host/header_footer_layout.h"
#include "host/host_block_format.h"
#include "host/host_document.h"
#include "host/host_document_output.h"
#include "host/host_layout_requests.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "host/story_kind.h"

namespace mw {

using namespace hostfmt;
using hostobj::AnchoredHead;
using hostobj::InlineHead;
using hostobj::PageHead;
using hostobj::Placement;

namespace {

// Records beyond this are not written: their sizes are u32 fields and the
// blocks that hold them keep 32-bit lengths.
constexpr uint64_t kMaxRecord = 0x7FFFFFFF;
// Names of page records longer than this are left out.
constexpr size_t kMaxNameUnits = 0x7FFF;

// Saturates instead of wrapping: -5 gives 0 and 40000 gives 32767. U16 does the same over the full
// unsigned range, so 40000 passes through it unchanged.
uint16_t Cap16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 32767)); }
uint16_t U16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)); }
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The difference is taken in 64 bits, so far apart edges cannot overflow, and an inverted pair
// such as 500 to 200 gives 0 rather than a huge unsigned size.
uint32_t Extent(int32_t from, int32_t to) {
    return uint32_t(std::clamp<int64_t>(int64_t(to) - from, 0, INT32_MAX));
}

bool IsPageAnchored(const CFIShape& s) { return (s.flags & CFIShape::kPageAnchored) != 0; }
bool IsIgnored(const CFIShape& s) { return (s.flags & CFIShape::kIgnored) != 0; }

// The string of a 1-based id of pool; empty for 0, beyond the pool, or a
// name too long for a page record.
std::u16string_view PoolString(const CStringTable& pool, uint32_t id) {
    // The order of the tests matters: At is reached only once the id is known to lie in 1..Count.
    if (id == 0 || id > pool.Count() || pool.At(id).size() > kMaxNameUnits) return {};
    return pool.At(id);
}

// A shape's object takes its kind and the two name ids are made to agree:
// a nonzero object id wins, a zero one takes the shape's.
void ReconcileObject(CFIShape& shape, CObject& object) {
    if (shape.kind == CObject::kSignatureLine) object.kind = CObject::kSignatureLine;
    if (object.nameId != shape.nameId) {
        if (object.nameId != 0) {
            shape.nameId = object.nameId;
            // These bits go with the id that has just been replaced, so they are cleared together
            // with it. The branch that changes the object instead leaves them alone.
            shape.flags &= ~(CFIShape::kNameState | CFIShape::kNameTested);
        } else {
            object.nameId = shape.nameId;
        }
    }
    if (object.secondNameId != shape.secondNameId) {
        if (object.secondNameId != 0)
            shape.secondNameId = object.secondNameId;
        else
            object.secondNameId = shape.secondNameId;
    }
}

// The shape's object: the one being built, or the one kept once a floating
// shape was emitted.
std::shared_ptr<CObject> ObjectOf(const CFIShape& s) { return s.object ? s.object : s.floatingObject; }

// Both references are dropped, because ObjectOf falls back from one to the other and a remaining
// one would make the shape look as if it still had an object to write.
void ReleaseObject(CFIShape& s) {
    s.object.reset();
    s.floatingObject.reset();
}

bool UnplacedSignature(const CObject& object) {
    return object.kind == CObject::kSignatureLine &&
           (object.flags & CObject::kSignaturePlaced) == 0;
}

// One shape waiting for its number. key is the order it sorts by: its own, or for a shape inside a
// group that of the enclosing group, which keeps a group's content together in the sort. back
// means behind the text, and wrapping is set only together with back.
struct OrderEntry {
    CFIShape* shape;
    int32_t key;
    bool back;
    bool wrapping;
};

// The shapes of list in tree order with their depth (1 for the top); empty
// entries and ignored subtrees are left out.
void CollectShapesForOrdering(std::vector<std::pair<CFIShape*, uint32_t>>& out,
                              const ShapeList& list) {
    // An explicit stack of list and index replaces recursion. It holds one entry for each list
    // still open, so its size is the depth of the shape just read: 1 in the top list, 2 for the
    // children of a top shape.
    std::vector<std::pair<const ShapeList*, size_t>> stack{{&list, 0}};
    while (!stack.empty()) {
        auto& [l, i] = stack.back();
        if (i >= l->size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before a child list is pushed. The push may reallocate the stack and
        // leave the references l and i dangling, so neither may be used after it.
        CFIShape* s = (*l)[i++].get();
        if (s == nullptr || IsIgnored(*s)) continue;
        out.emplace_back(s, uint32_t(stack.size()));
        if (!s->children.empty()) stack.emplace_back(&s->children, 0);
    }
}

}  // namespace

// Types 3 and 1 have codes of their own; any other value, unknown ones included, is treated as
// text flowing around the shape.
uint16_t WrapCode(uint32_t wrapType) {
    if (wrapType == 3) return hostobj::kWrapNone;
    if (wrapType == 1) return hostobj::kWrapTopAndBottom;
    return hostobj::kWrapAround;
}

// Opacity is a fraction of 0x10000 while transparency runs the other way over 0..255: 0x10000
// gives 0, 0 gives 255 and 0x8000 lands in the middle at 127.5 before rounding. The early return
// also keeps larger opacities from making the subtraction wrap.
uint16_t Transparency(uint32_t opacity) {
    if (opacity >= 0x10000) return 0;
    return uint16_t(MulDiv(int32_t(0x10000 - opacity), 255, 0x10000));
}

// ---- drawing order

void HostObjectsWriter::RenumberDrawingOrder(const TBlockList& blocks) {
    // The shapes of the whole block list are gathered before numbering, so the new numbers are
    // comparable across blocks and not merely within one.
    std::vector<std::pair<CFIShape*, uint32_t>> all;
    for (const std::shared_ptr<TBlock>& b : blocks)
        if (b) CollectShapesForOrdering(all, b->shapes);
    std::vector<OrderEntry> numbered;
    for (size_t i = 0; i < all.size();) {
        CFIShape& s = *all[i].first;
        const uint32_t depth = all[i].second;
        if ((s.flags & CFIShape::kGroup) == 0) {
            // Inline text frames and inline pictures outside groups sit in the text like
            // characters. They take no number and their drawingOrder stays as it was.
            const bool inlineText = s.IsInlineFlag() && !s.blocks.empty();
            if (!inlineText && !s.IsInlinePictureFrame()) {
                const bool back = (s.flags & CFIShape::kBehindText) != 0;
                numbered.push_back({&s, s.drawingOrder, back, back && s.wrapType != 3});
            }
            ++i;
            continue;
        }
        uint32_t childWrap = 0;  // 0: the descendants keep their own
        // A group without wrapping imposes that on its descendants. If it is inline it is first
        // turned into type 2, and that is imposed instead, so childWrap leaves this block as 2 or
        // 3.
        if (s.wrapType == 3) {
            if (s.IsInlineFlag()) s.wrapType = 2;
            childWrap = s.wrapType;
        }
        const bool groupWraps = s.wrapType != 3;
        // Tree order puts a group's descendants directly behind it, so they are the run of entries
        // deeper than the group. With depths 1, 2, 3, 2, 1 and the group first, j stops at the
        // fifth entry, where the outer loop continues.
        size_t j = i + 1;
        for (; j < all.size() && all[j].second > depth; ++j) {
            CFIShape& d = *all[j].first;
            // Groups get no record of their own, so a nested one takes no number. Its content is
            // still reached by this loop and sorts under the outer group's order.
            if (d.flags & CFIShape::kGroup) continue;
            if (childWrap) d.wrapType = childWrap;
            const bool back = (d.flags & CFIShape::kBehindText) != 0;
            numbered.push_back({&d, s.drawingOrder, back, back && groupWraps});
        }
        i = j;
    }
    if (numbered.empty()) return;
    // The sort has to be stable: the shapes of one group share a key, and tree order is what keeps
    // them in sequence.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const OrderEntry& a, const OrderEntry& b) { return a.key < b.key; });
    int32_t k = 0, m = 0;
    // First pass: m counts the shapes behind the text and k those of them that wrap. Both totals
    // are needed before the first number can be given out.
    for (const OrderEntry& e : numbered) {
        if (!e.back) continue;
        ++m;
        if (e.wrapping) ++k;
    }
    // The three ranges do not overlap: non-wrapping back shapes run from k - m up to -1, wrapping
    // back shapes from 1 to k, and front shapes from k + 1. With three back shapes of which one
    // wraps, and two in front, the numbers are -2 and -1, then 1, then 2 and 3. Zero is not given
    // out.
    int32_t front = k, wrapping = 0, below = k - m;
    for (const OrderEntry& e : numbered) {
        if (!e.back)
            e.shape->drawingOrder = ++front;
        else if (e.wrapping)
            e.shape->drawingOrder = ++wrapping;
        else
            e.shape->drawingOrder = below++;
    }
}

// ---- blocks

uint64_t HostObjectsWriter::ResolveBlockObjects(TBlockList& blocks, bool mainStory) {
    // Text box stories do not enter here; WriteTextBoxObject calls ResolveBlocks directly with the
    // document data of the frame.
    return ResolveBlocks(blocks, mainStory ? ObjectStory::kMain : ObjectStory::kSlot, c_.docData);
}

uint64_t HostObjectsWriter::ResolveBlocks(TBlockList& blocks, ObjectStory story, CDocData* ranges) {
    // The first block supplies the starting position for all that follow, so an empty list or a
    // null first entry ends the call with 0. Null entries further on are merely skipped.
    if (blocks.empty() || blocks.front() == nullptr) return 0;
    const bool mainStory = story == ObjectStory::kMain;
    const bool slot = story == ObjectStory::kSlot;
    // Has to precede the first record, since drawingOrder is copied into the records, and it also
    // settles the wrap types that a group passes down to its content.
    RenumberDrawingOrder(blocks);
    const uint32_t first = blocks.front()->start;
    uint32_t running = first;
    uint64_t total = 0;
    bool placeholders = false;
    // The shapes of a slot's block wait for the header and footer layout,
    // which finds their anchors after the placeholders are gone.
    std::vector<ShapeList> slotShapes(slot ? blocks.size() : 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        TBlock* b = blocks[i].get();
        if (b == nullptr) continue;
        const uint32_t length = b->end - b->start;
        b->start = running;
        b->end = running + length;
        // ResolveStoryObjects empties the block's list, so the pointers are copied beforehand.
        // They refer to the same shapes, which lets the second pass shift their anchors.
        if (slot) slotShapes[i] = b->shapes;
        if (!b->shapes.empty()) ResolveStoryObjects(*b, story);
        // The end is read again after the shapes were resolved because an inline record may have
        // inserted an anchor character. A block from 100 to 150 that gained one now ends at 151,
        // and the next block starts there.
        running = b->end;
        total += b->Size();
        placeholders = placeholders || b->specialCount != 0;
    }
    // total is valid as it stands only if no placeholder is left. Otherwise it is summed afresh
    // below, since the deletions change the block sizes.
    if (!placeholders) return total;

    // No block keeps a placeholder: those that no object took are deleted,
    // all of a block in one rewrite, and everything after them moves back.
    running = first;
    total = 0;
    uint32_t deletedBefore = 0;
    std::vector<uint32_t> storyPositions;  // in the numbering before the deletions
    for (size_t i = 0; i < blocks.size(); ++i) {
        TBlock* b = blocks[i].get();
        if (b == nullptr) continue;
        const uint32_t length = b->end - b->start;
        b->start = running;
        b->end = running + length;
        if (b->specialCount != 0) {
            const std::vector<uint32_t> gone = b->DeleteSpecialChars();
            b->end -= uint32_t(gone.size());
            if (!slot) {
                // Positions in gone count from the block's start, which has already moved back by
                // the earlier deletions; adding deletedBefore restores the old numbering. If
                // earlier blocks lost 2 characters and this one moved from 50 to 48, offset 5
                // gives 5 + 48 + 2 = 55.
                for (uint32_t p : gone) storyPositions.push_back(p + b->start + deletedBefore);
            } else {
                for (const std::shared_ptr<CFIShape>& shape : slotShapes[i]) {
                    if (!shape) continue;
                    // Counts the deleted characters in front of the anchor; one at the anchor
                    // itself does not count. With deletions at 3, 8 and 12 an anchor at 8 has one
                    // before it and moves to 7. The search relies on gone being in ascending
                    // order.
                    const auto before = std::lower_bound(gone.begin(), gone.end(),
                                                         shape->anchorPosition) - gone.begin();
                    if (before) shape->ShiftAnchor(-int64_t(before));
                }
            }
            deletedBefore += uint32_t(gone.size());
        }
        running = b->end;
        total += b->Size();
    }
    // In the main story the finished page records hold story positions as well, so they are
    // adjusted along with the ranges. A text box has just its own ranges to correct, and a slot's
    // anchors were already shifted above.
    if (mainStory && ranges != nullptr && c_.mainRecords != nullptr)
        AdjustForDeletedPlaceholders(*ranges, *c_.mainRecords, storyPositions);
    else if (story == ObjectStory::kTextBox && ranges != nullptr)
        ranges->DeleteChars(storyPositions);
    return total;
}

void HostObjectsWriter::ResolveStoryObjects(TBlock& block, ObjectStory story) {
    // The list is taken out of the block first: writing an inline record
    // moves the anchors of the shapes still in it.
    for (const std::shared_ptr<CFIShape>& sp : block.shapes) {
        if (!sp || IsIgnored(*sp)) continue;
        CFIShape& s = *sp;
        // Defaults are applied to each shape that is not ignored before any position is computed,
        // including the text-anchored ones that PlaceTextAnchoredShapes handles after this loop.
        s.ApplyDefaults();
        if (!IsPageAnchored(s) || story == ObjectStory::kTextBox) continue;
        if (story == ObjectStory::kMain) {
            // The order of the two calls differs. For a group the anchor call moves the rectangle,
            // and FinishGeometry then works on the final one. For a single shape the anchor call
            // reads left and top as FinishGeometry leaves them.
            if (s.flags & CFIShape::kGroup) {
                ResolveObjectAnchor(s, block, true);
                s.FinishGeometry();
            } else {
                s.FinishGeometry();
                ResolveObjectAnchor(s, block, false);
            }
        } else {
            s.FinishGeometry();
            // The header and footer layout places the shape from its
            // references and moves its rectangle; the offsets the document
            // gives are kept apart so that a repeated placement starts again
            // from them.
            s.offsetX = s.left;
            s.offsetY = s.top;
            // storyNumber indexes the slots, so a value beyond them keeps the shape from being
            // queued for the layout. PlacePageRecord makes the same test before it files the
            // record.
            if (c_.slotSection != nullptr && s.storyNumber < kHostSlotCount)
                c_.slotSection->slots[s.storyNumber].shapes.push_back(sp);
        }
    }
    PlaceTextAnchoredShapes(block);
    // Writing may insert anchor characters and so move the shapes after them;
    // every shape is visited once, in list order.
    const ShapeList shapes = block.shapes;
    // The copy shares its shapes with the block, so anchors moved by an earlier record are seen
    // here. The block's own list has to stay filled during the loop, because AddInlineObjectRecord
    // walks it to find the shapes to move.
    for (const std::shared_ptr<CFIShape>& sp : shapes) {
        if (!sp || IsIgnored(*sp)) continue;
        CFIShape& s = *sp;
        // A text box's story has no page records of its own: a shape placed
        // on the page from inside a text box is not written.
        if (story == ObjectStory::kTextBox && IsPageAnchored(s)) continue;
        // The tests are ordered: a shape with text blocks is written as a text box even if it also
        // holds an object, and one with neither writes nothing. WriteGroupObjects decides in the
        // same order.
        if (s.flags & CFIShape::kGroup)
            WriteGroupObjects(s, block);
        else if (!s.blocks.empty())
            WriteTextBoxObject(s, block);
        else if (ObjectOf(s))
            WriteShapeObject(s, block);
    }
    // With its list empty, the block is passed over by the shape handling of a later
    // ResolveBlocks.
    block.shapes.clear();
}

const HostSectionEntry* HostObjectsWriter::SectionOf(const CFIShape& shape) const {
    // Without a section list the section of the current slot serves, and it may be null, so
    // callers test the result. An index beyond the list uses the last section: index 7 with three
    // sections gives entry 2.
    if (c_.sections.empty()) return c_.slotSection;
    const size_t i = std::min<size_t>(shape.sectionIndex, c_.sections.size() - 1);
    return c_.sections[i];
}

// ---- positions

namespace {

// The host reference bit of a relative-from code, 0 for the references
// that the host does not position against (column, character, paragraph,
// line).
uint16_t HorizontalReferenceBit(uint32_t code) {
    switch (code) {
        case 0: return 0x02;
        case 1: return 0x01;
        case 4: return 0x04;
        case 5: return 0x08;
        case 6: return 0x10;  // outside margin
        case 7: return 0x20;  // inside margin
        default: return 0;
    }
}

uint16_t VerticalReferenceBit(uint32_t code) {
    switch (code) {
        case 0: return 0x02;
        case 1: return 0x01;
        case 4: return 0x04;
        case 5: return 0x08;
        case 6: return 0x10;  // inside margin
        case 7: return 0x20;  // outside margin
        default: return 0;
    }
}

// A position code carries one of these modes in its high byte and the reference bit in its low
// byte. Centred on the page, for example, is 0x1001.
enum : uint16_t { kModeAbsolute = 0x01, kModePercent = 0x02, kModeStart = 0x04, kModeEnd = 0x08,
                  kModeCentre = 0x10 };

struct AxisPosition {
    uint16_t code;
    int64_t value;  // the rectangle's value, the per-mille value, or 0
};

AxisPosition AxisCode(uint16_t reference, int32_t alignment, int32_t percent, int32_t own) {
    // A reference without a host bit becomes an absolute position with offset 0 against reference
    // 0x02, whatever alignment or percentage the shape has.
    if (reference == 0) return {0x0102, 0};
    // A given percentage overrides the alignment. It is stored in thousandths of a percent, so the
    // division by 100 yields per mille: 25000, meaning 25%, becomes 250. The remainder is cut off.
    if (percent != CFIShape::kNotGiven) return {uint16_t((kModePercent << 8) | reference), percent / 100};
    switch (alignment) {
        // The shape's own offset also travels with the aligned modes. ResolveObjectAnchor stores
        // it as the page position of a single shape but does not use it when it resolves a group's
        // alignment.
        case 0: return {uint16_t((kModeAbsolute << 8) | reference), own};
        case 1:
        case 4: return {uint16_t((kModeStart << 8) | reference), own};
        case 2: return {uint16_t((kModeCentre << 8) | reference), own};
        case 3:
        case 5: return {uint16_t((kModeEnd << 8) | reference), own};
        default: return {uint16_t((kModeAbsolute << 8) | reference), 0};
    }
}

}  // namespace

void HostObjectsWriter::ResolveObjectAnchor(CFIShape& s, const TBlock& block, bool resolve) {
    s.pageX = s.left;
    s.pageY = s.top;
    // Turns the block-relative anchor into a story position. This relies on block.start having
    // been renumbered by ResolveBlocks beforehand.
    s.positionValue = s.anchorPosition + block.start;
    const AxisPosition v = AxisCode(VerticalReferenceBit(s.verticalReference), s.verticalAlignment,
                                    s.verticalPercent, s.top);
    const AxisPosition h = AxisCode(HorizontalReferenceBit(s.horizontalReference),
                                    s.horizontalAlignment, s.horizontalPercent, s.left);
    // A single shape keeps its alignment or percentage in the code, and its rectangle stays
    // untouched. A group has no record that could carry such a code, so its alignment is worked
    // out here into real coordinates from which the children get theirs.
    if (!resolve) {
        s.verticalCode = v.code;
        s.horizontalCode = h.code;
        s.pageY = Clamp32(v.value);
        s.pageX = Clamp32(h.value);
        s.PropagatePosition();
        return;
    }
    PageLayoutState g;
    if (const HostSectionEntry* section = SectionOf(s)) g.SetPageGeometry(*section);
    const int64_t pw = g.pageWidth, ph = g.pageHeight;
    // The length of the area that a reference bit names, which is what centring, end alignment and
    // percentages are measured against. An unknown bit counts as length 0.
    auto extentOf = [&](uint16_t ref, bool horizontal) -> int64_t {
        switch (ref) {
            case 0x01: return horizontal ? pw : ph;
            case 0x02: return horizontal ? std::max<int64_t>(g.textWidth, 0)
                                         : std::max<int64_t>(ph - g.bottomMargin - g.topMargin, 0);
            case 0x04: return horizontal ? g.leftMargin : g.topMargin;
            case 0x08: return horizontal ? g.rightMargin : g.bottomMargin;
            case 0x10: return horizontal ? g.rightMargin : g.topMargin;
            case 0x20: return horizontal ? g.leftMargin : g.bottomMargin;
            default: return 0;
        }
    };
    auto resolveAxis = [&](AxisPosition p, bool horizontal, int32_t& low, int32_t& high,
                           int32_t& page, uint16_t& code) {
        const uint16_t ref = p.code & 0xFF;
        // The size is fixed before low changes, so the rectangle moves as a whole. With an area of
        // 9000 and a size of 3000, centring gives offset 3000 and end alignment 6000.
        const int64_t size = int64_t(high) - low;
        int64_t offset = p.value;  // absolute, or an unset alignment (0)
        switch (p.code >> 8) {
            case kModeStart: offset = 0; break;
            case kModeCentre: offset = (extentOf(ref, horizontal) - size) / 2; break;
            case kModeEnd: offset = extentOf(ref, horizontal) - size; break;
            // Here the value is the per-mille figure from AxisCode: 250 of an area of 12000 gives
            // 3000.
            case kModePercent: offset = MulDiv64(extentOf(ref, horizontal), p.value, 1000); break;
            default: break;
        }
        // Whatever the mode was, the offset is now a plain number, so the code becomes absolute
        // and keeps just the reference.
        code = uint16_t((kModeAbsolute << 8) | ref);
        if (offset != low) {
            low = Clamp32(offset);
            high = Clamp32(offset + size);
        }
        page = low;
    };
    resolveAxis(v, false, s.top, s.bottom, s.pageY, s.verticalCode);
    resolveAxis(h, true, s.left, s.right, s.pageX, s.horizontalCode);
    s.PropagatePosition();
}

namespace {

// The page positions of a group's children and the bounding box of the
// group's content at the group's page position; unless keepWrap, the wrap
// of the group passes to its first content child.
void ComputeChildPagePositions(CFIShape& group, int32_t box[4], bool keepWrap) {
    // The first child with content, which may inherit the group's wrap. A group's whole child list
    // is walked before any nested group is opened, so a direct child with content comes before
    // deeper ones.
    CFIShape* first = nullptr;
    std::vector<CFIShape*> groups{&group};
    while (!groups.empty()) {
        CFIShape* g = groups.back();
        groups.pop_back();
        // Children are given in the group's content coordinates, and this shift carries them to
        // the page without scaling. With pageX 500 and a content origin of 100, a child at 250
        // lands at 650.
        const int64_t dx = int64_t(g->pageX) - g->contentRect[0];
        const int64_t dy = int64_t(g->pageY) - g->contentRect[1];
        for (const std::shared_ptr<CFIShape>& cp : g->children) {
            if (!cp || IsIgnored(*cp)) continue;
            CFIShape& c = *cp;
            // The children lose their own distances, so that the group's wrap, handed to one of
            // them below, is not added to by the others.
            if (!keepWrap) std::fill(std::begin(c.wrapDistances), std::end(c.wrapDistances), 0);
            c.GrowByLine();
            c.pageX = Clamp32(c.left + dx);
            c.pageY = Clamp32(c.top + dy);
            // A nested group is pushed after its own page position is set, because that position
            // is the origin for its children.
            if (c.flags & CFIShape::kGroup)
                groups.push_back(&c);
            else if (first == nullptr && (!c.blocks.empty() || ObjectOf(c)))
                first = &c;
            box[0] = std::min(box[0], c.pageX);
            box[1] = std::min(box[1], c.pageY);
            box[2] = std::max(box[2], Clamp32(int64_t(c.pageX) + c.Width()));
            box[3] = std::max(box[3], Clamp32(int64_t(c.pageY) + c.Height()));
        }
    }
    if (keepWrap || first == nullptr) return;
    CFIShape& c = *first;
    const int64_t gx = group.pageX, gy = group.pageY;
    const int32_t* d = group.wrapDistances;
    c.wrapType = group.wrapType;
    // The distances are widened so that the space kept free still reaches the group's borders. In
    // a group 1000 wide with distances of 50, a child from 200 to 600 gets 250 on the left and 50
    // + 1000 - 200 - 400 = 450 on the right. A child that sticks out too far gets 0.
    c.wrapDistances[0] = Clamp32(std::max<int64_t>(c.pageX - gx + d[0], 0));
    c.wrapDistances[1] = Clamp32(std::max<int64_t>(c.pageY - gy + d[1], 0));
    c.wrapDistances[2] = Clamp32(
        std::max<int64_t>(d[2] + gx + group.Width() - c.pageX - int64_t(c.Width()), 0));
    c.wrapDistances[3] = Clamp32(
        std::max<int64_t>(d[3] + gy + group.Height() - c.pageY - int64_t(c.Height()), 0));
}

}  // namespace

void HostObjectsWriter::PlaceTextAnchoredShapes(TBlock& block) {
    // Page geometry is loaded again only when a shape belongs to another section. A shape without
    // a section uses whatever geometry is already there.
    PageLayoutState g;
    const HostSectionEntry* loaded = nullptr;
    uint32_t lastAnchor = 0;
    int64_t reference = 0;
    bool stacked = false;
    for (const std::shared_ptr<CFIShape>& sp : block.shapes) {
        if (!sp || IsIgnored(*sp) || IsPageAnchored(*sp)) continue;
        CFIShape& s = *sp;
        if (const HostSectionEntry* section = SectionOf(s); section != loaded && section) {
            g.SetPageGeometry(*section);
            loaded = section;
        }
        const int64_t tw = g.textWidth;
        int64_t cw = tw;
        if (s.storyKind == kStoryMain && g.columnCount > 1 && loaded) {
            // Columns of unequal widths give no one column width.
            const int64_t spacing = Ld32(loaded->columns.data() + HostSectionRecord::kColumnSpacing);
            // The gaps are taken off before dividing: a text width of 9000 in three columns with a
            // spacing of 300 gives (9000 - 600) / 3 = 2800. A result of 0 switches off percentage
            // offsets against the column further down.
            cw = (loaded->record.flags & HostSectionRecord::kEqualColumns)
                     ? std::max<int64_t>(
                           (tw - int64_t(g.columnCount - 1) * spacing) / g.columnCount, 0)
                     : 0;
        }
        // The anchor paragraph and the table cell around it.
        g.LocateParagraph(&block, s.anchorPosition);
        // A paragraph start of 0 is read as no paragraph found; the indents then count as 0 and
        // the anchor is left where it is.
        const bool found = g.anchor.paragraphStart != 0;
        const int64_t li = found ? g.anchor.leftIndent : 0, ri = found ? g.anchor.rightIndent : 0;
        const bool atStart = (g.flags & PageLayoutState::kAnchorAtStart) != 0;
        const bool single = (s.flags & CFIShape::kGroup) == 0;
        // Shapes other than single inline objects are anchored at the start of their paragraph.
        // Those of one paragraph thereby share an anchor, which the stacking at the end of the
        // loop compares.
        if (found && !(single && s.IsInlineObject()) && s.anchorPosition != g.anchor.paragraphStart)
            s.SetStoryIndex(g.anchor.paragraphStart);
        int64_t cl = 0, cr = tw;
        const bool inCell =
            (s.flags & CFIShape::kInTable) && (g.flags & PageLayoutState::kAnchorInCell);
        if (inCell) {
            cl = g.anchor.leftEdge;
            cr = g.anchor.rightEdge;
        }
        // Cell mode: a shape allowed to lie in its cell is placed within it.
        const bool cellMode = inCell && (s.flags & CFIShape::kLayoutInCell);
        int64_t inset[5] = {0, 0, 0, 0, 0};  // the record values at 0, 4, 8, 10, 12
        if (cellMode) std::copy(g.anchor.cellInsets, g.anchor.cellInsets + 5, inset);
        const int64_t i0 = inset[0], i4 = inset[1], i8 = inset[2], i10 = inset[3], i12 = inset[4];
        const int64_t cellWidth = cellMode ? int64_t(g.anchor.cellWidth) : 0;
        // The width left inside the cell after the four horizontal insets, used for centring and
        // end alignment. Outside cell mode the cell width and the insets are all 0.
        const int64_t iw = cellWidth - i12 - i8 - i4 - i0;
        const bool atCellStart = cellMode && (g.flags & PageLayoutState::kAnchorAtCellStart);
        // The extent: a group's is that of its bounding box.
        int64_t bx = 0, by = 0, w = s.Width(), h = s.Height();
        if (!single) {
            if (s.IsInlineFlag() && s.wrapType == 3) s.wrapType = 2;
            // A provisional origin for measuring the group's box. The page positions that the
            // children get from it are computed again in WriteGroupObjects; what lasts from this
            // call is the box and the wrap handed to the first content child.
            s.pageX = s.left;
            s.pageY = s.top;
            int32_t box[4] = {s.left, s.top, s.right, s.bottom};
            ComputeChildPagePositions(s, box, s.wrapType == 3);
            // How far the group's own corner lies inside the box of its content. A group at 400
            // with a child reaching out to 300 has bx = 100; adding it to a computed x aligns the
            // box and still yields the position of the group.
            bx = int64_t(s.left) - box[0];
            by = int64_t(s.top) - box[1];
            w = int64_t(box[2]) - box[0];
            h = int64_t(box[3]) - box[1];
        } else {
            // Comes before the size and the corner are read, since growing by the line can change
            // the rectangle.
            s.GrowByLine();
            w = s.Width();
            h = s.Height();
        }
        const int64_t l = s.left, t = s.top;
        const int64_t ml = g.leftMargin, mr = g.rightMargin, pw = g.pageWidth, ph = g.pageHeight;
        const int64_t mt = g.topMargin, mb = g.bottomMargin;
        // Horizontal.
        const int32_t a = s.horizontalAlignment;
        const int32_t p = s.horizontalPercent;
        const bool pSet = p != CFIShape::kNotGiven;
        const bool start = a == 1 || a == 4, end = a == 3 || a == 5, centre = a == 2, own = a == 0;
        // The end form of cell mode keeps a single shape's right wrap distance free.
        const int64_t endGap = single ? s.wrapDistances[2] : 0;
        int64_t x = li + bx;
        uint32_t alignFlags = 0;
        const uint32_t r = s.horizontalReference;
        // In this branch alone an alignment is recorded in flags as well as in x: 2 for start, 4
        // for end and 8 for centre. The other references express their alignment through the
        // coordinate.
        if (r != 0 && r != 1 && r != 3 && (r < 4 || r > 7)) {  // the column and any other
            if (own) {
                x = l;
            } else if (start) {
                x = li + bx;
                alignFlags = 2;
            } else if (centre) {
                // The right indent is subtracted twice because the halving takes one of them away
                // again. With edges 0 and 9000, an indent of 500 and a width of 3000, x is 2500.
                x = (cr - 2 * ri - w - cl) / 2 + bx;
                alignFlags = 8;
            } else if (end) {
                x = cr - w - cl - ri + bx;
                alignFlags = 4;
            } else {
                x = !cellMode && pSet && cw != 0 ? l + MulDiv64(cw, p, 100000) + bx : li + bx;
            }
        } else if (cellMode) {
            // Within a cell, references 0 and 1 have formulas of their own and a percentage is not
            // used. The remaining references that get here keep the initial x of indent plus bx.
            if (r == 0) {
                x = own      ? l + bx
                    : start  ? bx
                    : centre ? (iw - w) / 2 + bx
                    : end    ? iw - w + bx - endGap
                             : li + bx;
            } else if (r == 1) {
                x = own      ? l - i8 + bx
                    : start  ? bx - i8 - ml
                    : centre ? (i12 + iw - w + i8) / 2 - i8 + bx
                    : end    ? iw - w + i12 + bx - endGap
                             : li + bx;
            }
        } else {
            // Positions are counted from the left text edge, or from the cell's left edge inside a
            // table: subtracting ml converts from the page edge and cl from the text edge.
            // Centring a width of 2000 on a page of 12000 with a left margin of 1000 and cl 0
            // gives 5000 - 1000 = 4000.
            switch (r) {
                case 0:
                    x = own      ? l + bx
                        : start  ? l - cl
                        : centre ? (tw - w) / 2 - cl + bx
                        : end    ? tw - w - cl + bx
                        : pSet   ? l + MulDiv64(tw, p, 100000) - cl + bx
                                 : li + bx;
                    break;
                case 1:
                    x = own      ? l - cl - ml + bx
                        : start  ? l - cl - ml
                        : centre ? (pw - w) / 2 - cl - ml + bx
                        : end    ? pw - w - cl - ml + bx
                        : pSet   ? l + MulDiv64(pw, p, 100000) - cl - ml + bx
                                 : li + bx;
                    break;
                case 4:
                case 6:  // left and outside margin areas
                    // The margin area lies left of the text, so aligned positions come out
                    // negative. With l and cl at 0, a margin of 1000 and a width of 400, centring
                    // gives -700: the shape spans -700 to -300 around the middle at -500.
                    x = own      ? l - cl - ml + bx
                        : start  ? l - cl - ml
                        : centre ? l - (w + ml) / 2
                        : end    ? l - w
                        : pSet   ? l + MulDiv64(ml, p, 100000) - cl - ml + bx
                                 : li + bx;
                    break;
                case 5:
                case 7:  // right and inside margin areas
                    x = own      ? l + tw + bx
                        : start  ? l + tw
                        : centre ? l + tw + (mr - w) / 2
                        : end    ? l + tw + mr - w
                        : pSet   ? l + MulDiv64(mr, p, 100000) + tw + bx
                                 : li + bx;
                    break;
                case 3:
                    // An offset or alignment against this reference applies only if the anchor
                    // stands at the start position that LocateParagraph flagged. Otherwise the
                    // shape goes to the paragraph's indent.
                    x = own && atStart      ? l + li + bx
                        : centre && atStart ? li + bx - w / 2
                        : end && atStart    ? li + bx - w
                                            : li + bx;
                    break;
            }
        }
        if (cellMode) {
            // Kept inside the cell, unless the shape does not wrap.
            const int64_t high = cellWidth - w - i0 - i4 - i8;
            // The allowed range is -i8 to high. With a cell of 3000, a width of 1000, i8 at 100
            // and the other two insets 0, that is -100 to 1900, so an x of 2500 becomes 1900. The
            // flags are dropped even when x is kept, because an alignment no longer describes
            // where the shape is.
            if (x > high || x < -i8) {
                if (s.wrapType != 3) x = x > high ? high : -i8;
                alignFlags = 0;
            }
        }
        s.pageX = Clamp32(x);
        // A group's children take their places from its pageX, so an alignment is not recorded for
        // the group itself.
        s.alignmentFlags = single ? alignFlags : 0;
        // Vertical.
        const int32_t va = s.verticalAlignment;
        const bool vStart = va == 1 || va == 4, vEnd = va == 3 || va == 5, vCentre = va == 2;
        // y is final while fixed stays true. References to the margin or the page usually cannot
        // be turned into a distance from the anchor here; they yield stackY, which serves just to
        // keep the distances between shapes of one anchor.
        int64_t y = by, stackY = 0;
        bool fixed = true;
        if (s.verticalReference == 0) {
            if (atCellStart && !vCentre && !vEnd) {
                y = t + by;
            } else {
                fixed = false;
                stackY = vStart    ? mt + by
                         : vCentre ? by + (ph - h - mb - mt) / 2
                         : vEnd    ? by + ph - mb - h
                                   : t + by + mt;
            }
        } else if (s.verticalReference == 1) {
            if (atCellStart && !vCentre && !vEnd) {
                y = t + by - i10;
            } else {
                fixed = false;
                stackY = vStart ? by : vCentre ? by + (ph - h) / 2 : vEnd ? by + ph - h : t + by;
            }
        } else if (s.verticalReference == 2 && va == 0) {
            y = t;
        }
        s.pageY = Clamp32(y);
        // Shapes with a final y take no part in the stacking and leave its reference value as it
        // is.
        if (fixed) continue;
        // Shapes stacked at one anchor keep their vertical distances.
        s.flags |= CFIShape::kStackedAtAnchor;
        // The first shape at an anchor sets the reference, and later ones are pushed down by their
        // distance from it: with stackY 1000 and then 1600 the second moves down by 600. A smaller
        // value becomes the reference for the shapes after it.
        if (!stacked || s.anchorPosition != lastAnchor) {
            stacked = true;
            lastAnchor = s.anchorPosition;
            reference = stackY;
        } else if (stackY > reference) {
            // A group's children follow when its records are written.
            s.pageY = Clamp32(int64_t(s.pageY) + (stackY - reference));
        } else if (stackY < reference) {
            reference = stackY;
        }
    }
}

// ---- records

void HostObjectsWriter::WriteGroupObjects(CFIShape& group, TBlock& block) {
    // The same shift as in ComputeChildPagePositions, taken again because alignment and stacking
    // have moved the group since then.
    const int64_t dx = int64_t(group.pageX) - group.contentRect[0];
    const int64_t dy = int64_t(group.pageY) - group.contentRect[1];
    for (const std::shared_ptr<CFIShape>& cp : group.children) {
        if (!cp || IsIgnored(*cp)) continue;
        CFIShape& c = *cp;
        // Children of a page-anchored group keep the positions they already have. For the others,
        // a nested group's position is set here before the recursive call derives its own shift
        // from it.
        if (!IsPageAnchored(group)) {
            c.pageX = Clamp32(c.left + dx);
            c.pageY = Clamp32(c.top + dy);
        }
        if (c.flags & CFIShape::kGroup)
            WriteGroupObjects(c, block);
        else if (!c.blocks.empty())
            WriteTextBoxObject(c, block);
        else if (ObjectOf(c))
            WriteShapeObject(c, block);
    }
}

void HostObjectsWriter::WriteShapeObject(CFIShape& s, TBlock& block) {
    // A reference held here keeps the object alive until the record is finished, as the shape's
    // own references are dropped on the way.
    std::shared_ptr<CObject> object = ObjectOf(s);
    if (!object) return;
    ReconcileObject(s, *object);
    if (IsPageAnchored(s)) {
        WritePageObject(s);
    } else if (s.IsInlinePictureFrame()) {
        WriteInlinePictureObject(s, *object, block);
    } else if (const uint64_t size = c_.owner->MeasureObjectRecord(*object, 1);
               size >= AnchoredHead::kSize && size <= kMaxRecord) {
        // Copies are handed to AddStringId, so the record gets the ids that the call leaves in
        // them while the shape keeps its own.
        uint32_t nameId = s.nameId, secondId = s.secondNameId;
        block.AddStringId(c_.owner->ObjectNames(), &nameId);
        block.AddStringId(c_.owner->ObjectSecondNames(), &secondId);
        uint8_t* record = block.AddFrameRecord(uint32_t(size));
        if (record != nullptr) {
            AnchoredHead head;
            head.wrap = WrapCode(s.wrapType);
            head.anchor = U16(s.anchorPosition);
            // The record's origin is the outer edge of the wrap area and not that of the shape:
            // with pageX 500 and a left distance of 100, x is 400.
            head.x = Clamp32(int64_t(s.pageX) - s.wrapDistances[0]);
            head.y = Clamp32(int64_t(s.pageY) - s.wrapDistances[1]);
            head.flags = uint16_t(s.alignmentFlags);
            for (int i = 0; i < 4; ++i) head.distances[i] = U16(s.wrapDistances[i]);
            // An id that does not fit 16 bits is stored as 0, meaning no name; cutting it off
            // would point to some other string.
            head.nameId = nameId <= 0xFFFF ? uint16_t(nameId) : 0;
            head.secondNameId = secondId <= 0xFFFF ? uint16_t(secondId) : 0;
            head.drawingOrder = s.drawingOrder;
            head.transparency = Transparency(s.opacity);
            head.unplacedSignature = UnplacedSignature(*object) ? 1 : 0;
            // Has to run before the width, height and scales are read from the object for the
            // head.
            object->SetDisplaySize(s.Width(), s.Height());
            head.width = uint32_t(std::max(object->width, 0));
            head.height = uint32_t(std::max(object->height, 0));
            head.horizontalScale = uint16_t(object->horizontalScale);
            head.verticalScale = uint16_t(object->verticalScale);
            head.dataSize = uint32_t(size - AnchoredHead::kSize);
            head.EncodeTo(record);
            // The writer must stop exactly where the measurement said the record ends. Any other
            // position means that the two disagree about the layout, and the record cannot be
            // used.
            if (c_.owner->WriteObjectRecord(record, *object, 1) != record + size)
                ThrowError(kErrGeneral);
        }
    }
    ReleaseObject(s);
}

// Takes over the record: it is moved into the main list, so callers must not use it afterwards. A
// record for a header or footer goes to its slot, and the index returned is kept in the shape.
// Without a destination the record is dropped.
void HostObjectsWriter::PlacePageRecord(CFIShape& s, SharedBuffer& record) {
    if (record.Empty()) return;
    if (s.IsPageAnchoredInHeaderFooter()) {
        if (c_.slotSection != nullptr && s.storyNumber < kHostSlotCount)
            s.slotRecordIndex = c_.slotSection->AddSlotObjectRecord(record, s.storyNumber, true);
        return;
    }
    if (c_.mainRecords != nullptr) c_.mainRecords->push_back(std::move(record));
}

void HostObjectsWriter::WritePageObject(CFIShape& s) {
    std::shared_ptr<CObject> object = ObjectOf(s);
    if (!object) return;
    ReconcileObject(s, *object);
    const uint64_t size = c_.owner->MeasureObjectRecord(*object, 2);
    if (size < PageHead::kSize) return;
    const std::u16string_view name = PoolString(c_.owner->ObjectNames(), s.nameId);
    const std::u16string_view second = PoolString(c_.owner->ObjectSecondNames(), s.secondNameId);
    // Lengths count UTF-16 units including the terminator, so a name of three units has length 4.
    // A missing name has length 0 and takes no room, not even for a terminator.
    const uint32_t u1 = name.empty() ? 0 : uint32_t(name.size() + 1);
    const uint32_t u2 = second.empty() ? 0 : uint32_t(second.size() + 1);
    const uint64_t l = Placement::LengthFor(u1, u2);
    if (size + l > kMaxRecord) return;
    SharedBuffer record;
    // The record is the head and object data, then the placement, then the names. Zero filling
    // matters, because the name terminators are skipped over below and never written.
    uint8_t* p = record.Resize(size + l, SharedBuffer::kZeroAll);
    const bool main = s.storyKind == kStoryMain;
    PageHead head;
    head.placementLength = uint32_t(l);
    head.wrap = WrapCode(s.wrapType);
    // The page position is filled in for the main story alone; elsewhere it stays at the head's
    // initial value, as the header and footer layout places those shapes.
    if (main) {
        head.pageX = uint16_t(s.pageX);
        head.pageY = uint32_t(s.pageY);
    }
    head.flags = uint16_t(s.alignmentFlags);
    head.dataSize = uint32_t(size + l - PageHead::kSize);
    for (int i = 0; i < 4; ++i) head.distances[i] = U16(s.wrapDistances[i]);
    object->SetDisplaySize(s.Width(), s.Height());
    // The head holds sizes up to 32767 and larger ones are cut to that. The placement further down
    // carries the same sizes in 32 bits.
    head.width = Cap16(object->width);
    head.height = Cap16(object->height);
    head.horizontalScale = uint16_t(object->horizontalScale);
    head.verticalScale = uint16_t(object->verticalScale);
    head.EncodeTo(p);
    uint8_t* at = c_.owner->WriteObjectRecord(p, *object, 2);
    if (at != p + size) ThrowError(kErrGeneral);
    Placement placement;
    placement.nameLength = u1;
    placement.secondNameLength = u2;
    placement.drawingOrder = s.drawingOrder;
    placement.transparency = Transparency(s.opacity);
    placement.width = uint32_t(std::max(object->width, 0));
    placement.height = uint32_t(std::max(object->height, 0));
    if (main) {
        // These three values come from ResolveObjectAnchor, which runs for page-anchored shapes of
        // the main story only.
        placement.position = s.positionValue;
        placement.horizontalCode = s.horizontalCode;
        placement.verticalCode = s.verticalCode;
    }
    placement.unplacedSignature = UnplacedSignature(*object) ? 1 : 0;
    placement.EncodeTo(at);
    uint8_t* names = at + Placement::kSize;
    for (std::u16string_view n : {name, second}) {
        for (char16_t ch : n) {
            St16(names, uint16_t(ch));
            names += 2;
        }
        if (!n.empty()) names += 2;  // the terminator, already zero
    }
    ReleaseObject(s);
    PlacePageRecord(s, record);
}

uint8_t* HostObjectsWriter::AddInlineObjectRecord(CFIShape& s, TBlock& block, uint32_t payload) {
    // The anchor is a U+FDD0 placeholder that the record takes over when the
    // placeholder word says so or a text frame's anchor character was written.
    const bool replace =
        (s.placeholderWord & 1) != 0 || (s.anchorFlags & CFIShape::kAnchorWritten) != 0;
    const uint32_t anchor = s.anchorPosition;
    uint8_t* position = nullptr;
    // payload does not include the head. A null result leaves the anchors, the block's end and the
    // document's ranges untouched; otherwise the caller still has to write the payload behind the
    // returned head.
    uint8_t* head = block.InsertObjectRecord(payload, anchor, replace, &position);
    if (head == nullptr) return nullptr;
    s.flags |= CFIShape::kWrittenInline;
    if (position != nullptr) {
        HostObjectPosition pos;
        pos.nameId = s.nameId <= 0xFFFF ? s.nameId : 0;
        pos.transparency = Transparency(s.opacity);
        pos.width = Extent(s.left, s.right);
        pos.height = Extent(s.top, s.bottom);
        pos.secondNameId = s.secondNameId <= 0xFFFF ? uint16_t(s.secondNameId) : 0;
        pos.EncodeTo(position);
    }
    InlineHead h;
    h.width = Cap16(s.Width());
    h.height = Cap16(s.Height());
    h.dataSize = payload;
    h.EncodeTo(head);
    if (!replace) {
        // A new anchor character: the shapes behind it move on, and so do
        // the document's ranges and page records in the main story.
        ++block.end;
        for (const std::shared_ptr<CFIShape>& other : block.shapes) {
            if (!other || other.get() == &s || IsIgnored(*other)) continue;
            // Shapes at the same anchor move only if they are inline and still unwritten, since
            // their own characters will follow this one. With inline A and B and floating C at 10,
            // and D at 12, writing A moves B to 11 and D to 13 while C stays at 10.
            const bool after = other->anchorPosition > anchor;
            const bool pending = other->anchorPosition == anchor && other->IsInlineObject() &&
                                 (other->flags & CFIShape::kWrittenInline) == 0;
            if (after || pending) other->SetStoryIndex(other->anchorPosition + 1);
        }
        if (s.storyKind == kStoryMain && c_.docData != nullptr && c_.mainRecords != nullptr)
            AdjustForInsertedChar(*c_.docData, *c_.mainRecords, anchor + block.start);
    }
    return head;
}

void HostObjectsWriter::WriteInlinePictureObject(CFIShape& s, CObject& object, TBlock& block) {
    // Set before measuring, so that the size and the written record are both based on the shape's
    // extent.
    object.width = s.Width();
    object.height = s.Height();
    const uint64_t size = c_.owner->MeasureObjectRecord(object, 0);
    if (size < InlineHead::kSize || size > kMaxRecord) return;
    if (s.nameId != 0) {
        // Unlike in WriteShapeObject, the shape's own id is passed and may be rewritten for the
        // block, which kBlockNameId records. This must follow ReconcileObject, which compares the
        // ids, and precede AddInlineObjectRecord, which stores the result.
        block.AddStringId(c_.owner->ObjectNames(), &s.nameId);
        s.flags = (s.flags & ~(CFIShape::kNameState | CFIShape::kNameTested)) | CFIShape::kBlockNameId;
    }
    if (s.secondNameId != 0) block.AddStringId(c_.owner->ObjectSecondNames(), &s.secondNameId);
    uint8_t* head = AddInlineObjectRecord(s, block, uint32_t(size - InlineHead::kSize));
    if (head == nullptr) return;
    if (c_.owner->WriteObjectRecord(head, object, 0) != head + size) ThrowError(kErrGeneral);
}

void HostObjectsWriter::WriteTextBoxObject(CFIShape& s, TBlock& block) {
    // Clears the frame's blocks on any way out of the function, early returns and exceptions
    // included. parts points at these blocks, so it must not be used beyond this scope.
    struct ReleaseBlocks {
        CFIShape& s;
        ~ReleaseBlocks() { s.blocks.clear(); }
    } release{s};
    if (!s.docData && c_.docData) s.docData = MakeFrameDocData(*c_.docData);
    if (!s.docData) return;
    SetFrameDocData(s, *s.docData);
    // front needs a non-empty list; both callers check that before they call.
    if (!s.blocks.front() || s.blocks.front()->Size() == 0) return;
    // The objects of the frame's own story are written into its blocks and
    // the placeholders left there deleted before the frame is laid out.
    ResolveBlocks(s.blocks, ObjectStory::kTextBox, s.docData.get());
    // A page record spells its name out and looks it up in the document's pool, so the id stays a
    // pool id there. For the other two record kinds it is replaced by the block's.
    if (!IsPageAnchored(s) && s.nameId != 0) {
        s.flags |= CFIShape::kBlockNameId;
        block.AddStringId(c_.owner->ObjectNames(), &s.nameId);
    }
    HostDocumentParts parts;
    parts.version = c_.version;
    parts.blocks = &s.blocks;
    parts.docData = s.docData.get();
    {
        // The frame's rectangle and text width are read after this step, because the layout
        // settles the size of the frame.
        FrameLayout layout{c_.window, c_.dpiX, c_.dpiY, c_.version, &framesAnnounced};
        layout.SizeObjectThroughHost(s, parts);
    }
    if (s.anchorFlags & CFIShape::kBlockWithAnchors) {
        // The form fields of the text keep within the frame's new text width.
        const uint32_t width = uint32_t(std::max(s.textAreaWidth, 0));
        for (const std::shared_ptr<TBlock>& b : s.blocks) {
            if (b == nullptr || b->Size() == 0) continue;
            c_.owner->ScanBlockForAnchors(b->bytes.Resize(b->Size()), b->Size(), 1, width);
        }
    }
    // Without a fill the frame is to be fully see-through: opacity 0 becomes transparency 255 in
    // the records.
    if (!(s.flags & CFIShape::kHasFill)) s.opacity = 0;
    // Measured after the last change to the blocks, since the records below are reserved from this
    // size and then filled by WriteHostDocument.
    const uint64_t d = HostDocumentSize(parts);
    const uint32_t w = Extent(s.left, s.right), h = Extent(s.top, s.bottom);
    // An inline frame with a level above 1 is written as an anchored record too, at the position
    // its group gave it. The inline form is left to inline frames of the outer level.
    if (!IsPageAnchored(s) && (!s.IsInlineFlag() || s.level > 1)) {
        if (d + AnchoredHead::kSize > kMaxRecord) return;
        uint8_t* record = block.AddFrameRecord(uint32_t(d + AnchoredHead::kSize));
        if (record == nullptr) return;
        AnchoredHead head;
        head.type = uint16_t(CObject::kTextFrame);
        head.wrap = WrapCode(s.wrapType);
        head.anchor = U16(s.anchorPosition);
        head.x = Clamp32(int64_t(s.pageX) - s.wrapDistances[0]);
        head.y = Clamp32(int64_t(s.pageY) - s.wrapDistances[1]);
        head.width = w;
        head.height = h;
        head.flags = uint16_t(s.alignmentFlags);
        for (int i = 0; i < 4; ++i) head.distances[i] = U16(s.wrapDistances[i]);
        head.nameId = s.nameId <= 0xFFFF ? uint16_t(s.nameId) : 0;
        head.drawingOrder = s.drawingOrder;
        head.transparency = Transparency(s.opacity);
        head.dataSize = uint32_t(d);
        head.EncodeTo(record);
        WriteHostDocument(parts, record + AnchoredHead::kSize);
        return;
    }
    if (!IsPageAnchored(s)) {
        if (d > kMaxRecord) return;
        uint8_t* head = AddInlineObjectRecord(s, block, uint32_t(d));
        if (head == nullptr) return;
        // AddInlineObjectRecord fills in just the size fields of the head, so the type is set
        // here. For pictures WriteObjectRecord receives the head and completes it.
        St32(head + InlineHead::kType, CObject::kTextFrame);
        WriteHostDocument(parts, head + InlineHead::kSize);
        return;
    }
    const std::u16string_view name = PoolString(c_.owner->ObjectNames(), s.nameId);
    const uint32_t u1 = name.empty() ? 0 : uint32_t(name.size() + 1);
    const uint64_t l = Placement::LengthFor(u1, 0);
    if (d + l + PageHead::kSize > kMaxRecord) return;
    SharedBuffer record;
    // Laid out as head, frame document, placement and name. Zero filling supplies the terminator,
    // and a text frame stores no second name.
    uint8_t* p = record.Resize(PageHead::kSize + d + l, SharedBuffer::kZeroAll);
    const bool main = s.storyKind == kStoryMain;
    PageHead head;
    head.placementLength = uint32_t(l);
    head.type = uint16_t(CObject::kTextFrame);
    head.wrap = WrapCode(s.wrapType);
    if (main) {
        head.pageX = uint16_t(s.pageX);
        head.pageY = uint32_t(s.pageY);
    }
    head.width = Cap16(w);
    head.height = Cap16(h);
    head.flags = uint16_t(s.alignmentFlags);
    // Counts everything behind the head, so the placement and the name are included along with the
    // frame's document.
    head.dataSize = uint32_t(d + l);
    for (int i = 0; i < 4; ++i) head.distances[i] = U16(s.wrapDistances[i]);
    head.EncodeTo(p);
    uint8_t* at = WriteHostDocument(parts, p + PageHead::kSize);
    Placement placement;
    placement.nameLength = u1;
    placement.drawingOrder = s.drawingOrder;
    placement.transparency = Transparency(s.opacity);
    placement.width = w;
    placement.height = h;
    if (main) {
        placement.position = s.positionValue;
        placement.horizontalCode = s.horizontalCode;
        placement.verticalCode = s.verticalCode;
    }
    placement.EncodeTo(at);
    uint8_t* names = at + Placement::kSize;
    for (char16_t ch : name) {
        St16(names, uint16_t(ch));
        names += 2;
    }
    PlacePageRecord(s, record);
}

}  // namespace mw
