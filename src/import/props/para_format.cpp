// The paragraph format for the host, from the current paragraph attributes.
#include "import/props/para_format.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/measure.h"
#include "host/host_style_record.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"

namespace mw {
namespace {

using hostfmt::St16;
using hostfmt::St32;

// Turns a paragraph's attributes into the host's packed format bytes: flags, indents, spacing,
// border line and tab stops. BuildParagraphFormat gathers the import state into a context and
// calls BuildHostParaFormat, which writes the fixed fields as it goes but collects flags and tab
// stops in locals, because later steps still change them. Tab stops pass through a fixed slot
// array: explicit stops first, then one at the hanging indent, then default stops, and StoreSlots
// or the ready default set writes them last. For a table-of-contents style, WriteStyleTabPart then
// repacks the stored slots into the style's own record, so it has to run after the format is
// built.
constexpr uint16_t kAlignRight = 0x4000;
constexpr uint16_t kAlignCentre = 0x8000;
constexpr uint16_t kAlignJustify = 0xC000;
constexpr uint16_t kAlignKashida = 0x200;
// Covers the kashida bit as well, so clearing with this mask drops a kashida justification
// completely before another alignment is set.
constexpr uint16_t kAlignMask = kAlignJustify | kAlignKashida;
constexpr uint16_t kKeepLines = 0x1;
constexpr uint16_t kExactSpacing = 0x2;
constexpr uint16_t kKeepNext = 0x8;
constexpr uint16_t kPageBreakBefore = 0x10;
constexpr uint16_t kWidowControl = 0x20;
constexpr uint16_t kRightToLeft = 0x100;

constexpr uint16_t kBorderLeft = 0x1, kBorderRight = 0x2, kBorderTop = 0x4, kBorderBottom = 0x8;
constexpr uint16_t kBorderSingle = 0x20, kBorderDoubleLine = 0x40, kNoBetweenBorder = 0x80;
// Contains kBorderSingle, so a border counts as single until a double or triple line swaps that
// bit for kBorderDoubleLine.
constexpr uint16_t kNoBorderFlags = 0x0220;

constexpr uint8_t kHostTabLeft = 1, kHostTabRight = 2, kHostTabCentre = 3, kHostTabDecimal = 4;
constexpr uint8_t kHostTabRightMargin = HostParaFormat::kTabKindRightMargin;
constexpr int32_t kMaxTabPosition = 32766;
constexpr uint32_t kSlotCount = HostParaFormat::kTabCount;

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t ClampI16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// Left and right swap in a right-to-left paragraph: right or end gives 0 there, and anything not
// listed gives kAlignRight. Centre and the justified kinds ignore direction.
uint16_t Alignment(uint32_t jc, bool rtl) {
    switch (jc) {
        case kJcBoth:
        case kJcDistribute:
        case kJcThaiDistribute:
            return kAlignJustify;
        case kJcCenter:
            return kAlignCentre;
        case kJcRight:
        case kJcEnd:
            return rtl ? 0 : kAlignRight;
        case kJcHighKashida:
        case kJcLowKashida:
        case kJcMediumKashida:
            return kAlignJustify | kAlignKashida;
        default:
            return rtl ? kAlignRight : 0;
    }
}

// Line spacing word and whether it is exact.
std::pair<uint16_t, bool> LineSpacing(int32_t line, uint32_t rule) {
    // The high bit marks the word as a twips value, as opposed to the plain number the auto rule
    // gives. Exact 240 becomes 0x80F0.
    const auto twips = [](int64_t value) {
        return static_cast<uint16_t>(std::clamp<int64_t>(value, 20, 32000) | 0x8000);
    };
    // A negative line is exact spacing whatever the rule says. It is widened before the negation
    // because the smallest 32-bit value has no positive counterpart.
    if (line < 0) return {twips(-int64_t{line}), true};
    switch (rule) {
        case kLineAuto:
            // Scales 240 to 100 with rounding: 240 gives 2412 / 24 = 100, 276 gives 2772 / 24 =
            // 115 and 360 gives 150.
            return {static_cast<uint16_t>(
                        std::clamp<int64_t>((int64_t{line} * 10 + 12) / 24, 1, 10000)),
                    false};
        case kLineExact:
            return {twips(line), true};
        case kLineAtLeast:
            // A zero minimum carries no height, so it falls back to the same 100 that an auto line
            // of 240 gives.
            return {line > 0 ? twips(line) : uint16_t{100}, false};
        default:
            return {uint16_t{100}, false};
    }
}

// One tab slot; only the slots below Slots::used are ever read, so the
// array is left unset and empty slots are written as kEmptySlot.
struct Slot {
    uint8_t leader;
    uint8_t kind;
    int32_t position;
};
constexpr Slot kEmptySlot{0, kHostTabLeft, HostParaFormat::kDefaultTabPosition};

// The 14 host tab slots being built; `used` of them hold stops.
struct Slots {
    std::array<Slot, kSlotCount> slot;
    uint32_t used = 0;
    int32_t rightMargin = -1;  // slot index of the kind-5 stop, -1 none

    // Does no bounds check; the caller must have tested `used` against kSlotCount first.
    void Append(const Slot& s) { slot[used++] = s; }
};

// Writes `slots` (the first `used`, the rest emptied) into the format.
void StoreSlots(const Slots& slots, HostParaFormat& format) {
    // Writes every slot, not just the used ones, so no stop of a previously built paragraph
    // survives in the reused format.
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const Slot s = i < slots.used ? slots.slot[i] : kEmptySlot;
        uint8_t* p = &format.bytes[HostParaFormat::kTabs + i * HostParaFormat::kTabSize];
        p[0] = s.leader;
        p[1] = s.kind;
        St16(p + 2, static_cast<uint16_t>(s.position));
    }
}

void StoreDefaultSet(const uint8_t* tabs, HostParaFormat& format) {
    HostParaFormat::SetTabs(format, tabs);
}

// Default stops of kind `kind` from `first`, every `interval`, into the
// free slots.
void AppendDefaultStops(Slots& slots, int64_t first, int64_t interval, uint8_t kind) {
    // A zero interval would repeat the same position until the slots were full, and a stop has to
    // lie right of 0, so either case adds nothing.
    if (interval <= 0 || first <= 0) return;
    for (int64_t p = first; p <= kMaxTabPosition && slots.used < kSlotCount; p += interval) {
        slots.Append(Slot{0, kind, static_cast<int32_t>(p)});
    }
}

}  // namespace

// Builds the whole format from the attributes and the context. The order matters: the tab loop may
// clear the right indent, so indents are stored after it, and exact spacing adds to the flags, so
// these are stored just before each return. Callers learn from the result how many slots were
// filled and whether a right-margin stop exists; when the ready default set is used, the slot
// count is left untouched.
ParaFormatResult BuildHostParaFormat(const ParaAttrSet& attrs, const ParaFormatContext& ctx,
                                     HostParaFormat& format) {
    uint8_t* const b = format.bytes.data();
    const bool rtl = (attrs.flags & kParaBidi) != 0;
    const bool inTableCell = (attrs.frameFlags & kFrameInTableCell) != 0;
    const bool toc = ctx.tocParagraph;
    ParaFormatResult result;

    // Fixed part.
    std::memset(b, 0, 12);
    St16(b + HostParaFormat::kLineSpacing, 100);
    St16(b + HostParaFormat::kBorderWidth, 15);
    St16(b + HostParaFormat::kBorderDistance, 0);
    St32(b + HostParaFormat::kBorderColour, 0x40000000u);
    St32(b + HostParaFormat::kShadingColour, ctx.shadingColour);

    // Alignment and flags.
    uint16_t flags = Alignment(attrs.jc, rtl);
    // The frame's horizontal position replaces the paragraph's own alignment here; an xAlign not
    // listed keeps the alignment taken from jc.
    if (ctx.framedPageNumber) {
        switch (attrs.frame.xAlign) {
            case 0:  // center
                flags = (flags & ~kAlignMask) | kAlignCentre;
                break;
            case 1:  // inside
                flags = flags & ~kAlignMask;
                break;
            case 3:  // outside
            case 4:  // right
                flags = (flags & ~kAlignMask) | kAlignRight;
                break;
            default:
                break;
        }
    }
    if (attrs.flags & kParaKeepLines) flags |= kKeepLines;
    if (attrs.flags & kParaKeepNext) flags |= kKeepNext;
    if (attrs.flags & kParaPageBreakBefore) flags |= kPageBreakBefore;
    if (attrs.flags & kParaWidowControl) flags |= kWidowControl;
    if (rtl) flags |= kRightToLeft;

    // Indents and spacing.
    int64_t first = attrs.firstLine != 0 ? int64_t{attrs.firstLine} : -int64_t{attrs.hanging};
    const int64_t left = std::min<int64_t>(std::max<int32_t>(attrs.start, 0), 32767);
    int64_t right = std::min<int64_t>(std::max<int32_t>(attrs.end, 0), 32767);
    // Keeps the first line from starting left of 0: with left 200 and hanging 360, first becomes
    // -200 rather than -360.
    if (first < 0 && first + left < 0) first = -left;
    first = ClampI16(first);
    int64_t before = static_cast<int32_t>(attrs.before);
    int64_t after = static_cast<int32_t>(attrs.after);
    // Autospacing drops the given space only when the context asks for HTML spacing as well;
    // otherwise the explicit value stays.
    if ((attrs.flags & kParaBeforeAutospacing) && ctx.htmlAutoSpacing) before = 0;
    if ((attrs.flags & kParaAfterAutospacing) && ctx.htmlAutoSpacing) after = 0;
    St16(b + HostParaFormat::kFirstIndent, static_cast<uint16_t>(first));
    St16(b + HostParaFormat::kSpaceBefore,
         static_cast<uint16_t>(ClampI16(std::max<int64_t>(before, 0))));
    St16(b + HostParaFormat::kSpaceAfter,
         static_cast<uint16_t>(ClampI16(std::max<int64_t>(after, 0))));
    const auto [spacing, exact] = LineSpacing(attrs.line, attrs.lineRule);
    St16(b + HostParaFormat::kLineSpacing, spacing);
    if (exact) flags |= kExactSpacing;

    // Borders: top, bottom, left, right; the first drawn side decides the line.
    uint16_t borderFlags = kNoBorderFlags;
    bool lineTaken = false;
    static constexpr std::pair<std::size_t, uint16_t> kSides[] = {
        {kSideTop, kBorderTop},
        {kSideBottom, kBorderBottom},
        {kSideLeft, kBorderLeft},
        {kSideRight, kBorderRight},
    };
    for (const auto& [side, bit] : kSides) {
        const Border& border = attrs.borders[side];
        if (border.kind == kBorderNil || border.kind == kBorderNone) continue;
        borderFlags |= bit;
        // Later sides add their bit but cannot change distance, width or colour, since the format
        // has one line description for all four sides.
        if (lineTaken) continue;
        lineTaken = true;
        St16(b + HostParaFormat::kBorderDistance, static_cast<uint16_t>(ClampI16(border.space)));
        // sz is in eighths of a point and a point is 20 twips, so the division by 8 below gives
        // twips: sz 4 gives (80 + 4) / 8 = 10, and a thick border of the same sz gives 20. Thin
        // lines are raised to 5.
        uint64_t width = uint64_t{border.sz} * 20;
        if (border.kind == kBorderDouble || border.kind == kBorderTriple) {
            borderFlags = (borderFlags & ~kBorderSingle) | kBorderDoubleLine;
        } else if (border.kind == kBorderThick) {
            width = uint64_t{border.sz} * 40;
        }
        St16(b + HostParaFormat::kBorderWidth,
             static_cast<uint16_t>(std::clamp<uint64_t>((width + 4) / 8, 5, 0xFFFF)));
        St32(b + HostParaFormat::kBorderColour,
             (border.colour & 0xFF000000u) != 0 ? 0x40000000u : border.colour);
    }
    if (attrs.borders[kSideBetween].kind == kBorderNone) borderFlags |= kNoBetweenBorder;
    St16(b + HostParaFormat::kBorderFlags, borderFlags);
    // Levels 0 to 8 are stored as 1 to 9, which leaves 0 to mean no outline level.
    b[HostParaFormat::kOutline] =
        attrs.outlineLevel <= 8 ? static_cast<uint8_t>(attrs.outlineLevel + 1) : 0;

    // Tab stops.
    const int64_t width = ctx.textWidth;
    const int64_t interval = ctx.defaultTabInterval;
    const uint8_t leftKind = rtl ? kHostTabRight : kHostTabLeft;
    const uint8_t* const defaultSet = rtl ? ctx.defaultTabsRtl : ctx.defaultTabsLtr;
    Slots slots;
    bool leftOut = false;
    // Arms a correction that moves at most one stop lying at or past the text edge. It needs a
    // known width or unequal columns, and does not apply while a text box is being filled.
    bool correctionArmed = !attrs.tabs.empty() && (width > 0 || ctx.unequalColumns) &&
                           (toc || ctx.headerFooter || ctx.insideTocField) && !ctx.textBoxFilling;
    // Taken before the loop, so it keeps the original right indent even if the correction below
    // sets `right` to 0.
    int64_t margin = width - right;  // M, once per paragraph
    const bool marginWaived = ctx.tocColumnsWaiver;
    if (marginWaived) margin = std::max<int64_t>(margin, 1);

    for (const TabStop& tab : attrs.tabs) {
        // Stops left of the indent are dropped once a list label has been emitted. `leftOut`
        // remembers this, so that a lone decimal stop in a cell is not later mistaken for the
        // paragraph's only one.
        if (ctx.listLabelEmitted && left >= 1 && tab.position <= left - 1) {
            leftOut = true;
            continue;
        }
        // Ends the loop rather than skipping one stop, so nothing after an out-of-range position
        // or a full slot array is read.
        if (tab.position < 1 || tab.position > kMaxTabPosition || slots.used >= kSlotCount) break;
        Slot s = kEmptySlot;
        s.position = tab.position;
        s.leader = TabLeaderFromXml(tab.leader);
        if (correctionArmed && width - right > 0 && s.position >= width - right &&
            (left < 1 || s.position > left)) {
            // With width 9000, right 200 and a stop at 9000, a header paragraph gets edge 8800 and
            // the stop moves to 8799. In a table of contents the right indent is given up instead:
            // edge is 9000 and the stop moves to 8999.
            int64_t edge = width - right;
            if (toc || ctx.insideTocField) {
                right = 0;
                edge = width;
            }
            if (s.position >= edge) s.position = static_cast<int32_t>(edge - 1);
            correctionArmed = false;
        }
        bool rightAligned = false;
        switch (tab.kind) {
            case kTabCenter:
                s.kind = kHostTabCentre;
                break;
            case kTabDecimal:
                s.kind = kHostTabDecimal;
                break;
            case kTabRight:
            case kTabEnd:
                // Right and end stops are right-aligned in left-to-right text, and left, start and
                // num stops in right-to-left text. The other combinations keep kHostTabLeft.
                rightAligned = !rtl;
                s.kind = kHostTabLeft;
                break;
            default:  // left, start, num
                rightAligned = rtl;
                s.kind = kHostTabLeft;
                break;
        }
        if (rightAligned) {
            // Within 20 twips of the margin counts as on it: for margin 9000, a stop at 8985
            // qualifies and one at 8970 does not. The waiver accepts any distance.
            const bool nearMargin =
                margin > 0 && (marginWaived || std::llabs(margin - s.position) <= 20);
            // The first qualifying stop takes the right-margin kind; later ones become ordinary
            // right stops. Its index is recorded before Append, while `used` still names the slot
            // it will get.
            if (!inTableCell && !ctx.definitionMode && slots.rightMargin < 0 && nearMargin) {
                s.kind = kHostTabRightMargin;
                slots.rightMargin = static_cast<int32_t>(slots.used);
            } else {
                s.kind = kHostTabRight;
            }
        }
        slots.Append(s);
    }
    St16(b + HostParaFormat::kLeftIndent, static_cast<uint16_t>(left));
    St16(b + HostParaFormat::kRightIndent, static_cast<uint16_t>(right));

    // The tab at a hanging indent.
    bool singleDecimal = false;
    if (!ctx.definitionMode && !toc && left > 0 && ctx.tabAtHangingIndent) {
        // A lone decimal stop in a cell stays alone: no indent stop is inserted here and no
        // default stops are added later.
        if (inTableCell && !leftOut && slots.used == 1 && slots.slot[0].kind == kHostTabDecimal) {
            singleDecimal = true;
        } else {
            // Finds the sorted place for the indent stop: with stops at 500 and 2000 and left
            // 1000, it goes between them. A stop already at the indent makes it unnecessary.
            uint32_t at = 0;
            while (at < slots.used && slots.slot[at].position < left) ++at;
            const bool taken = at < slots.used && slots.slot[at].position == left;
            if (!taken && at < kSlotCount) {
                // With all slots full, the shift starts at the last index and so overwrites the
                // last stop, which makes room without running past the array.
                const uint32_t last = std::min(slots.used, kSlotCount - 1);
                for (uint32_t i = last; i > at; --i) slots.slot[i] = slots.slot[i - 1];
                slots.slot[at] = Slot{0, leftKind, static_cast<int32_t>(left)};
                slots.used = std::min(slots.used + 1, kSlotCount);
                // The shift moved the right-margin stop too, so its index must follow; if that
                // stop fell off the end, the index is cleared.
                if (slots.rightMargin >= static_cast<int32_t>(at)) {
                    ++slots.rightMargin;
                    if (slots.rightMargin >= static_cast<int32_t>(kSlotCount))
                        slots.rightMargin = -1;
                }
            }
        }
    }

    // Default stops before any explicit one.
    if (!ctx.definitionMode && !toc && !singleDecimal && slots.used == 0 && first < 0 &&
        first + left >= 0 && -first > 28 && !ctx.listLabelEmitted && interval != 0) {
        // Finds the first default stop more than 28 twips after the start of the first line. With
        // first -360, left 720 and interval 720 this is 720, the interval itself, so the ready set
        // fits. With left 1440 it is 1440, and the stops are generated from there.
        const int64_t p = ((first + left + 28) / interval + 1) * interval;
        if (p == interval) {
            StoreDefaultSet(defaultSet, format);
        } else {
            if (p >= 1) AppendDefaultStops(slots, p, interval, leftKind);
            StoreSlots(slots, format);
            result.usedTabSlots = slots.used;
        }
        St16(b + HostParaFormat::kFlags, flags);
        return result;
    }

    // Completion.
    bool defaultSetTaken = false;
    if (slots.rightMargin >= 0) {
        // The right-margin stop closes the list: its position is stored as 0 and cutting `used`
        // drops the stops after it.
        slots.slot[static_cast<uint32_t>(slots.rightMargin)].position = 0;
        slots.used = static_cast<uint32_t>(slots.rightMargin) + 1;
        result.hasRightMarginTab = true;
    } else if (slots.used < kSlotCount) {
        if (ctx.definitionMode || toc || singleDecimal) {
            // The rest stays empty.
        } else if (slots.used == 0) {
            defaultSetTaken = true;
        } else {
            // Default stops continue after the last explicit one with the same 28-twip gap: last
            // 2000 and interval 720 give 2160 next.
            const int64_t last = slots.slot[slots.used - 1].position;
            if (interval > 0) {
                AppendDefaultStops(slots, ((last + 28) / interval + 1) * interval, interval,
                                   leftKind);
            }
        }
    }

    // The list label tab moves off the left indent.
    if (!defaultSetTaken && slots.used > 0 && ctx.listLabelEmitted && !ctx.definitionMode &&
        !ctx.roundTrip && b[24] != 9 && first < 0 && left > 0 && slots.slot[0].position == left &&
        slots.slot[0].kind != kHostTabRightMargin) {
        // Moves the label's stop only if the next one leaves room: with left 360, the second stop
        // must be at 389 or beyond. Testing `used` first avoids reading an unset slot.
        const bool secondFree = slots.used < 2 || slots.slot[1].kind == kHostTabRightMargin ||
                                slots.slot[1].position >= left + 29;
        if (secondFree) slots.slot[0].position = static_cast<int32_t>(left + 1);
    }

    if (defaultSetTaken) {
        StoreDefaultSet(defaultSet, format);
    } else {
        StoreSlots(slots, format);
        result.usedTabSlots = slots.used;
    }
    St16(b + HostParaFormat::kFlags, flags);
    return result;
}

// Repacks the tab slots for a style record, which keeps kind and position in three bytes per slot
// and the leaders in a separate area. The record is first reset to empty slots, and a count of 0
// leaves it that way.
void WriteStyleTabPart(const HostParaFormat& format, uint32_t usedTabSlots, uint8_t* styleRecord) {
    uint8_t* const tabPart = styleRecord + hoststyle::kTabSlots;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        tabPart[3 * i] = kHostTabLeft;
        St16(tabPart + 3 * i + 1, HostParaFormat::kDefaultTabPosition);
    }
    uint8_t* const leaders = styleRecord + hoststyle::kLeaders;
    std::memset(leaders, 0, 7);
    if (usedTabSlots == 0) return;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const uint8_t* slot = &format.bytes[HostParaFormat::kTabs + i * HostParaFormat::kTabSize];
        tabPart[3 * i] = slot[1];
        // Both layouts hold the position low byte first, so its two bytes are copied as they are.
        tabPart[3 * i + 1] = slot[2];
        tabPart[3 * i + 2] = slot[3];
        const uint8_t leader = slot[0] & 0x0F;
        // Two leaders share a byte, the even slot in the low half: leaders 3 and 1 in slots 0 and
        // 1 give 0x13.
        leaders[i / 2] |= (i % 2 == 0) ? leader : static_cast<uint8_t>(leader << 4);
    }
}

}  // namespace mw

namespace mw {

// Fills the context from the importer's state and rebuilds paraFormat_ from the current
// attributes. Outside definition mode the text area is updated first, because the width and column
// values copied below depend on it.
void CImport::BuildParagraphFormat() {
    ParaFormatState& state = paraFormatState_;
    if (!state.definitionMode) UpdateTextAreaWidth();
    // Missing style flags read as 0, so `toc` being true also proves that the pointer is set, and
    // the write through it further down relies on this.
    const uint32_t styleFlags = state.tocStyleFlags ? *state.tocStyleFlags : 0;
    const bool toc = (styleFlags & 0x180u) != 0;

    ParaFormatContext ctx;
    ctx.textWidth = textWidth_;
    ctx.defaultTabInterval = state.defaultTabInterval;
    // 56 bytes are 14 slots of four bytes each; a shorter set is passed as null so that it is not
    // read past its end.
    ctx.defaultTabsLtr = state.defaultTabsLtr.size() >= 56 ? state.defaultTabsLtr.data() : nullptr;
    ctx.defaultTabsRtl = state.defaultTabsRtl.size() >= 56 ? state.defaultTabsRtl.data() : nullptr;
    ctx.shadingColour = ShowsDefaultShading(paraAttrs_.shading)
                            ? 0x50000000u
                            : ResolveShadingColor(paraAttrs_.shading, 0x50000000u);
    ctx.definitionMode = state.definitionMode;
    ctx.listLabelEmitted = state.listLabelEmitted;
    ctx.insideTocField = state.insideTocField;
    ctx.unequalColumns = unequalColumns_;
    ctx.tocParagraph = toc;
    ctx.headerFooter = storyKind_ == kStoryHeaderFooter;
    ctx.textBoxFilling = textBoxShape_ != nullptr;
    // Lets a right-aligned stop count as the margin stop at any distance, since with unequal
    // columns the computed width need not match the column the entry stands in.
    ctx.tocColumnsWaiver =
        toc && storyKind_ == kStoryMain && unequalColumns_ && textAreaGeometry_.columnCount > 1;
    ctx.framedPageNumber = (stateFlags_ & kStateFramedPageNumber) != 0;
    ctx.htmlAutoSpacing = state.htmlAutoSpacing;
    ctx.roundTrip = state.roundTrip;
    ctx.tabAtHangingIndent = state.tabAtHangingIndent;
    const ParaFormatResult result = BuildHostParaFormat(paraAttrs_, ctx, paraFormat_);

    // A TOC style's tabs go to its host record once, from the main story.
    if (toc && !state.definitionMode && (styleFlags & 0x200u) == 0 && storyKind_ == kStoryMain) {
        *state.tocStyleFlags |= 0x200u;
        const bool level = (styleFlags & 0x80u) != 0;
        // With bit 0x80 set the stops are written whatever they are; otherwise the paragraph must
        // have a right-margin stop.
        if ((level || result.hasRightMarginTab) && state.tocStyleRecord != nullptr) {
            WriteStyleTabPart(paraFormat_, result.usedTabSlots, state.tocStyleRecord);
        }
    }
}

}  // namespace mw
