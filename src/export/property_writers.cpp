/*
 * Turns the host's paragraph and character formats into Word pPr and rPr elements, writing mainly
 * what differs from a base style. Stateless converters come first and map single host values to
 * WordprocessingML units and keywords; the exporter's writers then compare a format with its base
 * and call the converters for what they write. The writers read the exporter's current paragraph,
 * run, block and section, so these must be set up before a call. Decoded base styles and language
 * tags stay cached in the exporter between calls. Elements are added in the order the
 * WordprocessingML schema asks for, so a new property belongs at its schema position.
 */
#include <algorithm>
#include <array>
#include <cstdlib>

#include "export/property_writers.h"

#include "host/host_block_format.h"
#include "host/le_bytes.h"

namespace mw {

// These four words are not RGB values: FormatColourText writes each of them as "auto" instead of
// hex digits.
bool IsColourWord(uint32_t colour) {
    return colour == 0x40000000 || colour == 0x50000000 || colour == 0x80000000 ||
           colour == 0xFF000000;
}

// The lowest byte is written first and the top byte is ignored, so 0x00332211 becomes "112233".
// "auto" never gets the leading '#', even when `hash` is set.
void FormatColourText(uint32_t colour, std::u16string& out, bool hash) {
    out.clear();
    if (IsColourWord(colour)) {
        out = u"auto";
        return;
    }
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    if (hash) out.push_back(u'#');
    for (int i = 0; i < 3; ++i) {
        const uint32_t byte = (colour >> (8 * i)) & 0xFF;
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
}

// Converts twips to eighths of a point, rounding to nearest: 15 twips give (120 + 10) / 20 = 6. A
// border of one twip would round to 0 and vanish, so tiny widths give 1; zero stays zero, which
// SetBorderSide takes as no size to write. The product is 64-bit so that a huge width reaches the
// cap of 255 instead of wrapping.
uint32_t BorderWidthEighths(uint32_t twips) {
    if (twips == 0) return 0;
    if (twips < 4) return 1;
    return uint32_t(std::min<uint64_t>((uint64_t(twips) * 8 + 10) / 20, 255));
}

// Converts twips to whole points, half rounded up and capped at 31: 30 twips give 2.
uint32_t BorderSpacePoints(uint32_t twips) {
    return std::min<uint32_t>((twips + 10) / 20, 31);
}

// The sign of the height is dropped, so -240 and 240 both give 24 half points. The magnitude is
// taken in 64 bits because the lowest int32_t has no positive counterpart. Only a zero height
// gives 0, which WriteRunProperties takes as "no size"; a height of 4 would round to 0 and is
// raised to 1.
uint32_t FontSizeHalfPoints(int32_t height) {
    if (height == 0) return 0;
    const uint32_t magnitude = uint32_t(std::abs(int64_t(height)));
    return std::max<uint32_t>(1, (magnitude + 5) / 10);
}

// Rounds half away from zero on both sides, so 25 gives 3 and -25 gives -3. Adding 5 to a negative
// value and dividing would round it differently from its positive twin.
int32_t PositionHalfPoints(int32_t twips) {
    const int64_t t = twips;
    return int32_t(t >= 0 ? (t + 5) / 10 : -((-t + 5) / 10));
}

// The top bit selects the meaning of `value`. When set, the low 15 bits are a height in twips and
// `exact` picks the rule; when clear, the value is in hundredths of a line, `exact` is ignored and
// the result is in 240ths, so 115 gives 27650 / 100 = 276. Both forms are capped at kMaxLine.
LineSpacingValue ConvertLineSpacing(uint16_t value, bool exact) {
    constexpr uint32_t kMaxLine = 31680;
    if (value & 0x8000)
        return {std::min<uint32_t>(value & 0x7FFF, kMaxLine), exact ? u"exact" : u"atLeast"};
    // MulDiv(value, 240, 100), rounded half away from zero.
    const uint32_t line = (uint32_t(value) * 240 + 50) / 100;
    return {std::min(line, kMaxLine), u"auto"};
}

std::u16string_view UnderlineValue(uint8_t code) {
    // Tested as a bit before the switch, so it wins over whatever else the code holds: 5 gives
    // "words", not "single".
    if (code & 0x04) return u"words";
    switch (code) {
        case 1:
            return u"single";
        case 2:
            return u"double";
        case 8:
            return u"wave";
        default:
            return u"none";
    }
}

// Type 32 is not taken for a real stop: WriteParagraphProperties makes it up to cancel a stop
// inherited from the base. Unlisted types fall back to "left".
std::u16string_view TabTypeValue(uint8_t type) {
    switch (type) {
        case 2:
        case 5:
            return u"right";
        case 3:
            return u"center";
        case 4:
            return u"decimal";
        case 32:
            return u"clear";
        default:
            return u"left";
    }
}

// An empty result means no leader, and the caller then leaves the attribute out.
std::u16string_view TabLeaderValue(uint8_t code) {
    switch (code) {
        case 1:
            return u"dot";
        case 2:
            return u"middleDot";
        case 3:
            return u"hyphen";
        case 4:
            return u"underscore";
        default:
            return {};
    }
}

// Host levels count from 1 with 0 for body text, while Word counts from 0 with 9 for body text: 0
// gives 9, 1 gives 0 and 9 gives 8. Levels above 9 are held at 8 so that they stay headings.
uint32_t OutlineLevelValue(uint8_t level) {
    if (level == 0) return 9;
    if (level <= 9) return level - 1u;
    return 8;
}

// Left and right trade places in a right-to-left paragraph, where Word reads them as the leading
// and trailing edge. The kashida flag matters only when the alignment bits are none of the three
// listed values, that is, for justified text.
std::u16string_view JustificationValue(uint16_t flags, bool rightToLeft) {
    switch (flags & kParaAlignment) {
        case 0x0000:
            return rightToLeft ? u"right" : u"left";
        case 0x4000:
            return rightToLeft ? u"left" : u"right";
        case 0x8000:
            return u"center";
        default:
            return (flags & kParaKashida) ? u"mediumKashida" : u"both";
    }
}

// Kinds 2 to 7 are the same range that IsListKind accepts as a list.
std::u16string_view NumberFormatName(uint32_t kind) {
    switch (kind) {
        case 2:
            return u"bullet";
        case 3:
            return u"decimal";
        case 4:
            return u"lowerLetter";
        case 5:
            return u"upperLetter";
        case 6:
            return u"upperRoman";
        case 7:
            return u"lowerRoman";
        default:
            return u"none";
    }
}

namespace {

// Offsets in a host cell format (28 bytes): four border widths, then the
// inner margins left, top, right, bottom (i16 twips each).
constexpr uint32_t kCellInnerLeft = 8, kCellInnerRight = 12;
// The caller passes a whole table record as the cell format, so the furthest margin read, two
// bytes at kCellInnerRight, has to lie within the record's fixed part.
static_assert(kCellInnerRight + 2 <= hostblock::kTableRecordBaseSize);
constexpr uint32_t kCellWidth = HostCellRecord::kWidth;
// Keeps a computed position small enough for the uint16_t that the tab writer stores it in.
constexpr int32_t kMaxTabPosition = 32766;

}  // namespace

// Gives the distance from the left text edge to the right one: the section's text width, or inside
// a cell its width less both inner margins, so 5000 with margins of 100 gives 4800. Both pointers
// are needed for the cell form. Margins wider than the cell give a negative result, which the
// caller must handle.
int32_t RightMarginTabPosition(const uint8_t* cell, const uint8_t* cellFormat,
                               int32_t sectionTextWidth) {
    int64_t width = sectionTextWidth;
    if (cell != nullptr && cellFormat != nullptr) {
        // Widened before subtracting so that a narrow cell goes below zero instead of wrapping:
        // 100 less twice 108 is -116.
        width = int64_t(hostfmt::Ld32(cell + kCellWidth)) -
                hostfmt::LdI16(cellFormat + kCellInnerLeft) -
                hostfmt::LdI16(cellFormat + kCellInnerRight);
    }
    return int32_t(std::clamp<int64_t>(width, INT32_MIN, kMaxTabPosition));
}

}  // namespace mw

// ---- The writers (members of CExporter).

#include <cstring>

#include "common/language_tag.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/parts/font_table_export.h"
#include "export/parts/numbering_export.h"
#include "export/parts/styles_export.h"
#include "host/le_bytes.h"

namespace mw {

using hostfmt::Ld16;
using hostfmt::Ld32;
using EC = ElementCode;

namespace {

uint16_t ParaFlags(const HostParaFormat& f) {
    return Ld16(&f.bytes[HostParaFormat::kFlags]);
}
uint16_t ParaWord(const HostParaFormat& f, uint32_t at) {
    return Ld16(&f.bytes[at]);
}
uint16_t ListKind(const HostParaFormat& f) {
    return Ld16(&f.bytes[HostParaFormat::kListBlock]);
}
bool IsListKind(uint16_t kind) {
    return kind >= 2 && kind <= 7;
}

// An on/off element: no val when on, val "off" when off.
void AddOnOff(DomNode* parent, EC code, bool on) {
    DomNode* node = AddW(parent, code);
    // Leaving the element out would let the style's value through, so switching a property off
    // takes an explicit "off".
    if (!on) SetAttr(node, wattr::val, u"off");
}

// A default Tab has the position that ends a tab list, so an unused slot also acts as the
// terminator.
struct Tab {
    uint8_t leader = 0, type = 1;
    uint16_t position = HostParaFormat::kDefaultTabPosition;
};

// Each stop takes four bytes: leader, type and a little-endian position. For right-to-left text
// types 1 and 2 are exchanged here, before any comparison, so the paragraph's and the base's stops
// are matched by the alignment that will be written, even when their directions differ.
std::array<Tab, HostParaFormat::kTabCount> TabsOf(const HostParaFormat& f, bool rtl) {
    std::array<Tab, HostParaFormat::kTabCount> tabs;
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        const uint8_t* t = &f.bytes[HostParaFormat::kTabs + 4 * i];
        tabs[i] = {t[0], t[1], Ld16(t + 2)};
        if (rtl && tabs[i].type == 1)
            tabs[i].type = 2;
        else if (rtl && tabs[i].type == 2)
            tabs[i].type = 1;
    }
    return tabs;
}

// A side that is off still gets an element, with "none", so that it cancels a border inherited
// from the style. A zero `sz` is left out, while the space is written even when it is 0.
void SetBorderSide(DomNode* side, bool on, const char16_t* style, uint32_t sz, uint32_t space,
                   const std::u16string& colour) {
    if (!on) {
        SetAttr(side, wattr::val, u"none");
        return;
    }
    SetAttr(side, wattr::val, style);
    if (sz) SetAttrUInt(side, wattr::sz, sz);
    SetAttrUInt(side, wattr::space, space);
    SetAttr(side, wattr::color, colour);
}

}  // namespace

void CExporter::FormatColor(uint32_t colour, std::u16string& out, bool hash) {
    FormatColourText(colour, out, hash);
}

// A "clear" shading with an "auto" fill is written even when there is no colour, because it has to
// override a fill inherited from the base.
void CExporter::WriteShading(DomNode* parent, uint32_t colour) {
    if (!parent) return;
    DomNode* shd = AddW(parent, EC::shd);
    SetAttr(shd, wattr::val, u"clear");
    SetAttr(shd, wattr::color, u"auto");
    std::u16string fill = u"auto";
    // Any value with a bit set in the top byte, which includes the four special colour words,
    // keeps the "auto" fill.
    if (colour < 0x1000000) FormatColor(colour, fill, false);
    SetAttr(shd, wattr::fill, fill);
}

// Returns false when no tag is known for `lcid`, and the caller then writes no language. Language
// 0 counts as known and gives "x-none" without touching the cache.
bool CExporter::GetLanguageTag(uint16_t lcid, std::u16string& out) {
    out.clear();
    if (lcid == 0) {
        out = u"x-none";
        return true;
    }
    ExportContext& r = context;
    auto& cache = r.languageCache;
    // Neighbouring runs tend to share a language, so the entry used last is tried before the
    // search. The size check covers an empty cache.
    if (r.languageCacheHit < cache.size() && cache[r.languageCacheHit].second == lcid) {
        out = cache[r.languageCacheHit].first;
        return !out.empty();
    }
    // The index is tested before it is decremented, so the body sees size - 1 down to 0 and the
    // unsigned counter is not used after it wraps.
    for (size_t i = cache.size(); i-- > 0;) {
        if (cache[i].second == lcid) {
            r.languageCacheHit = i;
            out = cache[i].first;
            return !out.empty();
        }
    }
    std::u16string tag;
    LcidToLanguageTag(lcid, tag);
    // An empty tag is cached as well, so a language without a tag is converted once and later
    // calls return false straight from the cache.
    cache.emplace_back(tag, lcid);
    r.languageCacheHit = cache.size() - 1;
    out = tag;
    return !out.empty();
}

// Gives the paragraph mark its own size inside pPr. The sign of `height` is dropped, so -240
// writes 24 half points.
void CExporter::WriteParagraphMarkSize(DomNode* pPr, int32_t height) {
    if (!pPr) return;
    DomNode* rPr = AddW(pPr, EC::rPr);
    SetAttrUInt(AddW(rPr, EC::sz), wattr::val, uint32_t(std::abs(int64_t(height)) / 10));
}

// Writes paragraph.working as differences from `base`, or from the paragraph's own style when
// `base` is null. With neither, nothing is inherited and most properties are written outright.
// Returns 0 only when there is no pPr to write to, and 1 even if no property differed.
uint32_t CExporter::WriteParagraphProperties(DomNode* pPr, const ExportStyleEntry* base) {
    if (!pPr) return 0;
    if (!base) base = paragraph.style;
    const HostParaFormat& f = paragraph.working;
    // The base format is decoded again only when the style entry changes, so successive paragraphs
    // of one style share the decoded copy.
    if (base && paragraphBase.style != base) {
        base->record.ParaFormat(paragraphBase.format, base->outline);
        paragraphBase.style = base;
    }
    const HostParaFormat& bf = paragraphBase.format;
    const uint16_t fl = ParaFlags(f);
    // Zero flags without a base are only a placeholder; the tests below check `base` itself to
    // tell "no base" from "base with everything off".
    const uint16_t bfl = base ? ParaFlags(bf) : 0;
    const bool rtl = (fl & kParaRightToLeft) != 0;
    const bool baseRtl = (bfl & kParaRightToLeft) != 0;

    // keepNext, keepLines, pageBreakBefore.
    const std::pair<EC, uint16_t> toggles[] = {{EC::keepNext, kParaKeepNext},
                                               {EC::keepLines, kParaKeepLines},
                                               {EC::pageBreakBefore, kParaPageBreakBefore}};
    for (const auto& [code, bit] : toggles) {
        const bool on = (fl & bit) != 0;
        // With a base a toggle is written when it differs, so a style with keepNext and a
        // paragraph without it yields keepNext "off". Without a base only a set toggle is written.
        if (base ? on != ((bfl & bit) != 0) : on) AddOnOff(pPr, code, on);
    }
    // widowControl.
    const bool widow = (fl & kParaWidowControl) != 0;
    // Unlike the toggles above, this one is written without a base too, whether on or off, so the
    // result does not hang on a reader's default.
    if (!base || widow != ((bfl & kParaWidowControl) != 0))
        SetAttr(AddW(pPr, EC::widowControl), wattr::val, widow ? u"on" : u"off");
    // numPr. A paragraph that removes its style's numbering writes its
    // indents in full below: readers drop the list's indents together with
    // the list, so indents inherited from the style would be lost.
    bool styleListRemoved = false;
    if (IsListKind(ListKind(f))) {
        DomNode* numPr = AddW(pPr, EC::numPr);
        SetAttrUInt(AddW(numPr, EC::ilvl), wattr::val, paragraph.listLevel);
        SetAttrUInt(AddW(numPr, EC::numId), wattr::val, paragraph.listInstance);
    } else if (base && IsListKind(ListKind(bf))) {
        // Word takes numId 0 as "no numbering", which removes the list that the style would bring
        // in.
        DomNode* numPr = AddW(pPr, EC::numPr);
        SetAttrUInt(AddW(numPr, EC::ilvl), wattr::val, 0);
        SetAttrUInt(AddW(numPr, EC::numId), wattr::val, 0);
        styleListRemoved = true;
    }
    // pBdr.
    {
        const uint8_t b = f.bytes[HostParaFormat::kBorderFlags];
        const uint8_t bb = base ? bf.bytes[HostParaFormat::kBorderFlags] : 0;
        const uint16_t w = ParaWord(f, HostParaFormat::kBorderWidth);
        const uint16_t s = ParaWord(f, HostParaFormat::kBorderDistance);
        // Nothing is written when neither the paragraph nor the base has a side. Otherwise, with a
        // base, the borders are skipped only if colour, flags outside kBorderIgnored, width and
        // distance all agree; a paragraph without borders under a bordered style therefore still
        // writes them, all as "none".
        bool skip = !(b & kBorderSides) && !(bb & kBorderSides);
        if (!skip && base)
            skip = paragraph.borderColour == base->borderColour &&
                   (b & ~kBorderIgnored) == (bb & ~kBorderIgnored) &&
                   w == ParaWord(bf, HostParaFormat::kBorderWidth) &&
                   s == ParaWord(bf, HostParaFormat::kBorderDistance);
        if (!skip && !base) skip = !(b & kBorderSides);
        if (!skip) {
            const char16_t* style = (b & kBorderDouble) ? u"double" : u"single";
            const uint32_t sz = BorderWidthEighths(w), space = BorderSpacePoints(s);
            std::u16string colour;
            FormatColor(paragraph.borderColour, colour, false);
            DomNode* pBdr = AddW(pPr, EC::pBdr);
            const std::pair<EC, uint8_t> sides[] = {{EC::top, kBorderTop},
                                                    {EC::left, kBorderLeft},
                                                    {EC::bottom, kBorderBottom},
                                                    {EC::right, kBorderRight}};
            for (const auto& [code, bit] : sides)
                SetBorderSide(AddW(pBdr, code), (b & bit) != 0, style, sz, space, colour);
            // A `between` line is written when the top or bottom side is on, unless all four sides
            // form a box. If the paragraph gets none but the base has sides without the box flag,
            // "nil" cancels the line the base may have brought in.
            const bool all = (b & kBorderSides) == kBorderSides && (b & kBorderBox);
            if ((b & kBorderSides) && (b & (kBorderTop | kBorderBottom)) && !all)
                SetBorderSide(AddW(pBdr, EC::between), true, style, sz, space, colour);
            else if (base && (bb & kBorderSides) && !(bb & kBorderBox))
                SetAttr(AddW(pBdr, EC::between), wattr::val, u"nil");
        }
    }
    // shd.
    if (!base || paragraph.shadingColour != base->shadingColour)
        WriteShading(pPr, paragraph.shadingColour);
    // tabs.
    {
        // Word merges a paragraph's stops with its style's, so two things are needed: the stops
        // that are new or changed, and a "clear" for each style stop the paragraph lacks. With a
        // base of left stops at 720 and 1440 and a paragraph with left 720 and right 2160, the
        // output is right 2160 and clear 1440.
        auto tabs = TabsOf(f, rtl);
        const auto baseTabs = base ? TabsOf(bf, baseRtl) : decltype(tabs){};
        // At most every stop of the paragraph and every stop of the base.
        std::array<Tab, 2 * HostParaFormat::kTabCount> kept;
        // Holds the position of each stop the paragraph has, including those not written because
        // the base matches. Only the first presentCount elements are set.
        std::array<uint16_t, HostParaFormat::kTabCount> present;
        uint32_t keptCount = 0, presentCount = 0;
        for (uint32_t i = 0; i < tabs.size(); ++i) {
            Tab t = tabs[i];
            if (t.position >= HostParaFormat::kDefaultTabPosition) break;
            // A right-margin stop has no fixed place in Word, so for a paragraph with a style it
            // is turned into an ordinary stop at the width of the enclosing cell or, outside a
            // table, of the section. With no current section the width is 0.
            if (t.type == HostParaFormat::kTabKindRightMargin) {
                for (uint32_t k = i + 1; k < tabs.size(); ++k) tabs[k] = Tab{};
                if (paragraph.style) {
                    CellCursor cell;
                    // The cell is looked up by the paragraph's start, and the table record it
                    // comes with supplies the inner margins.
                    const bool inCell = (flags & kExpCellOpen) && currentBlock &&
                                        currentBlock->FindCellAt(paragraph.start, cell) &&
                                        cell.cell && cell.tableRecord;
                    const int32_t position = RightMarginTabPosition(
                        inCell ? cell.cell : nullptr, inCell ? cell.tableRecord : nullptr,
                        currentSection ? currentSection->textWidth : 0);
                    // Without room for the stop the list ends here. Its position is not entered in
                    // `present`, so it does not keep a base stop from being cleared.
                    if (position <= 0) break;
                    t.position = uint16_t(position);
                    // TabsOf has already exchanged left and right for right-to-left text, so this
                    // stop has to follow the same convention.
                    t.type = rtl ? 1 : 2;
                }
            }
            present[presentCount++] = t.position;
            bool inBase = false;
            if (base)
                for (const Tab& bt : baseTabs) {
                    if (bt.position >= HostParaFormat::kDefaultTabPosition) break;
                    // Position, leader and type must all match for the stop to count as inherited;
                    // a changed leader alone gets it written again.
                    if (bt.position == t.position && bt.leader == t.leader && bt.type == t.type)
                        inBase = true;
                }
            if (!inBase) kept[keptCount++] = t;
            // Looks at tabs[i] rather than `t`, whose type may just have been replaced by a plain
            // left or right.
            if (tabs[i].type == HostParaFormat::kTabKindRightMargin) break;
        }
        if (base)
            for (const Tab& bt : baseTabs) {
                if (bt.position >= HostParaFormat::kDefaultTabPosition) break;
                // Only the position counts here: a paragraph stop at the same place replaces the
                // style's stop by itself, and clearing it as well would conflict with it.
                if (std::find(present.begin(), present.begin() + presentCount, bt.position) ==
                    present.begin() + presentCount)
                    kept[keptCount++] = {0, 32, bt.position};
                if (bt.type == HostParaFormat::kTabKindRightMargin) break;
            }
        if (keptCount != 0) {
            DomNode* node = AddW(pPr, EC::tabs);
            for (uint32_t k = 0; k < keptCount; ++k) {
                const Tab& t = kept[k];
                DomNode* tab = AddW(node, EC::tab);
                SetAttr(tab, wattr::val, TabTypeValue(t.type));
                if (!TabLeaderValue(t.leader).empty())
                    SetAttr(tab, wattr::leader, TabLeaderValue(t.leader));
                SetAttrUInt(tab, wattr::pos, t.position);
            }
        }
    }
    // bidi.
    if (!base || rtl != baseRtl) {
        // Without a base, left-to-right is what Word assumes, so only a base that is right-to-left
        // calls for an explicit "off".
        if (rtl)
            AddW(pPr, EC::bidi);
        else if (base)
            AddOnOff(pPr, EC::bidi, false);
    }
    // spacing.
    {
        const uint16_t before = ParaWord(f, HostParaFormat::kSpaceBefore);
        const uint16_t after = ParaWord(f, HostParaFormat::kSpaceAfter);
        const uint16_t line = ParaWord(f, HostParaFormat::kLineSpacing);
        const bool exact = (fl & kParaExactLine) != 0;
        const bool sameBefore = base && before == ParaWord(bf, HostParaFormat::kSpaceBefore);
        const bool sameAfter = base && after == ParaWord(bf, HostParaFormat::kSpaceAfter);
        // The exact flag is compared together with the value because it can change the rule while
        // the number stays the same; line and lineRule are then written as a pair.
        const bool sameLine = base && line == ParaWord(bf, HostParaFormat::kLineSpacing) &&
                              exact == ((bfl & kParaExactLine) != 0);
        if (!(sameBefore && sameAfter && sameLine)) {
            DomNode* sp = AddW(pPr, EC::spacing);
            if (!sameBefore) SetAttrUInt(sp, wattr::before, before);
            if (!sameAfter) SetAttrUInt(sp, wattr::after, after);
            if (!sameLine) {
                const LineSpacingValue v = ConvertLineSpacing(line, exact);
                SetAttrUInt(sp, wattr::line, v.line);
                SetAttr(sp, wattr::lineRule, v.rule);
            }
        }
    }
    // ind.
    {
        const uint16_t left = ParaWord(f, HostParaFormat::kLeftIndent);
        const uint16_t right = ParaWord(f, HostParaFormat::kRightIndent);
        const int16_t first = int16_t(ParaWord(f, HostParaFormat::kFirstIndent));
        // After the style's list has been removed, the left and first-line indents are written
        // even when they equal the style's. The right indent is still compared normally.
        const bool sameLeft =
            base && !styleListRemoved && left == ParaWord(bf, HostParaFormat::kLeftIndent);
        const bool sameRight = base && right == ParaWord(bf, HostParaFormat::kRightIndent);
        const bool sameFirst = base && !styleListRemoved &&
                               first == int16_t(ParaWord(bf, HostParaFormat::kFirstIndent));
        if (!(sameLeft && sameRight && sameFirst)) {
            DomNode* ind = AddW(pPr, EC::ind);
            if (!sameLeft) SetAttrUInt(ind, wattr::left, left);
            if (!sameRight) SetAttrUInt(ind, wattr::right, right);
            if (!sameFirst) {
                // Word has no negative first-line indent: -360 is written as hanging 360. Widening
                // before the negation keeps -32768 representable.
                if (first < 0)
                    SetAttrInt(ind, wattr::hanging, -int32_t(first));
                else
                    SetAttrInt(ind, wattr::firstLine, first);
            }
        }
    }
    // jc.
    {
        // Direction and kashida are compared along with the alignment because JustificationValue
        // depends on all three: the same left alignment is "left" in one direction and "right" in
        // the other.
        const uint16_t mask = kParaAlignment | kParaRightToLeft | kParaKashida;
        if (!base || (fl & mask) != (bfl & mask))
            SetAttr(AddW(pPr, EC::jc), wattr::val, JustificationValue(fl, rtl));
    }
    // outlineLvl.
    {
        // The converted levels are compared, so host levels 9 and 12, which both give 8, count as
        // equal.
        const uint8_t level = f.bytes[HostParaFormat::kOutline];
        if (!base ||
            OutlineLevelValue(level) != OutlineLevelValue(bf.bytes[HostParaFormat::kOutline]))
            SetAttrUInt(AddW(pPr, EC::outlineLvl), wattr::val, OutlineLevelValue(level));
    }
    return 1;
}

namespace {

// A stored 0 means that no scale was set and becomes 100 percent; other values are held within 1
// to 600.
uint16_t ClampScale(uint16_t s) {
    return s == 0 ? 100 : std::clamp<uint16_t>(s, 1, 600);
}
// The limits fit in int16_t, so the narrowing after the clamp loses nothing.
int16_t ClampSpacing(int32_t s) {
    return int16_t(std::clamp<int32_t>(s, -31680, 31680));
}

void FromStyleRecord(RunAttributes& a, const HostStyleRecord& r) {
    r.CharFormat(a.format);
    a.position = r.Position();
    a.colour = r.Colour();
    a.shading = r.Shading();
    a.language = r.Language();
    a.scale = ClampScale(r.Scale());
    a.spacing = ClampSpacing(r.Spacing());
    uint8_t e = r.Effects();
    a.effects = NormalizeFlagByte(e);
}

}  // namespace

// Works out what a run inherits: the paragraph style with the character style's own properties
// laid over it. The result is a reference to the exporter's single cache, so a call with another
// pair of styles overwrites what an earlier caller still holds.
const RunBaseCache& CExporter::RunBase(const ExportStyleEntry* paragraphStyle,
                                        const ExportStyleEntry* characterStyle) {
    RunBaseCache& cache = runBase;
    // `valid` is needed because a pair of null styles is a legitimate key and would otherwise
    // match a cache that was never filled.
    if (cache.valid && cache.paragraphStyle == paragraphStyle &&
        cache.characterStyle == characterStyle) {
        return cache;
    }
    cache.valid = true;
    cache.paragraphStyle = paragraphStyle;
    cache.characterStyle = characterStyle;
    RunAttributes& b = cache.attributes;
    b = RunAttributes{};
    // Only the character format, position, colour and shading come from the paragraph style; the
    // other attributes keep the initial values of RunAttributes unless the character style sets
    // them.
    if (paragraphStyle) {
        paragraphStyle->record.CharFormat(b.format);
        b.position = paragraphStyle->record.Position();
        b.colour = paragraphStyle->record.Colour();
        b.shading = paragraphStyle->record.Shading();
        RegisterFontByFormat(b.format, false);
    }
    if (characterStyle) {
        RunAttributes c;
        FromStyleRecord(c, characterStyle->record);
        const uint16_t m = characterStyle->record.PropertyMask();
        auto copy = [&](uint32_t at, uint32_t n) {
            std::memcpy(&b.format.bytes[at], &c.format.bytes[at], n);
        };
        // The character set is taken over whatever the mask says, whereas the properties below are
        // copied only if the style sets them. The narrow and wide face names go together so that
        // they keep naming the same font.
        copy(HostCharFormat::kCharset, 1);
        if (m & hoststyle::kMaskFonts) {
            copy(HostCharFormat::kFaceName, HostCharFormat::kFaceNameBytes);
            copy(HostCharFormat::kWideFaceName, 2 * HostCharFormat::kWideFaceNameUnits);
        }
        if (m & hoststyle::kMaskSize) copy(HostCharFormat::kHeight, 2);
        if (m & hoststyle::kMaskBold) copy(HostCharFormat::kWeight, 2);
        if (m & hoststyle::kMaskItalic) copy(HostCharFormat::kItalic, 1);
        if (m & hoststyle::kMaskUnderline) copy(HostCharFormat::kUnderline, 1);
        if (m & hoststyle::kMaskStrike) copy(HostCharFormat::kStrikeOut, 1);
        if (m & hoststyle::kMaskPosition) b.position = c.position;
        if (m & hoststyle::kMaskColour) b.colour = c.colour;
        if (m & hoststyle::kMaskShading) b.shading = c.shading;
        if (m & hoststyle::kMaskLanguage) b.language = c.language;
        // Vertical alignment and capitals share one byte, so setting either takes over the whole
        // byte.
        if (m & (hoststyle::kMaskVertAlign | hoststyle::kMaskCaps)) b.effects = c.effects;
        if (m & hoststyle::kMaskSpacing) b.spacing = c.spacing;
        if (m & hoststyle::kMaskScale) b.scale = c.scale;
    }
    // When this is false, WriteRunProperties does not trust the attributes for comparison and
    // writes each property its mask allows. A paragraph-level entry of another type does not count
    // as a base by itself.
    cache.hasBase =
        (paragraphStyle && paragraphStyle->record.Type() == hoststyle::kTypeParagraph) ||
        characterStyle;
    // Registering a font again changes nothing, so the entry found for the
    // pair the first time serves every later run of the pair.
    cache.font = cache.hasBase ? RegisterFontByFormat(b.format, true) : 0;
    return cache;
}

// Serves two callers: with `style` it describes that style's record, without it the current run. A
// non-null `format` replaces the character format in both cases. Returns 0 only when there is no
// rPr to write to.
uint32_t CExporter::WriteRunProperties(DomNode* rPr, const HostCharFormat* format,
                                       const ExportStyleEntry* style,
                                       const ExportStyleEntry* base) {
    if (!rPr) return 0;
    RunAttributes a;
    uint16_t mask = hoststyle::kMaskAll;
    const bool forRun = style == nullptr;
    if (style) {
        FromStyleRecord(a, style->record);
        // A character style writes only the properties it sets itself; runs and other styles keep
        // the full mask, so for them the comparison with the base alone decides.
        if (style->record.Type() == hoststyle::kTypeCharacter) mask = style->record.PropertyMask();
    } else {
        const RunTableRecord& rec = run.record;
        a.position = int16_t(rec.position);
        a.colour = rec.textColour;
        a.shading = rec.shading;
        a.language = rec.language;
        a.scale = rec.scale ? rec.scale : 100;
        a.spacing = rec.spacing;
        a.effects = rec.effects;
    }
    if (format) a.format = *format;

    // The base.
    const ExportStyleEntry* charStyle = (!base && forRun) ? run.style : nullptr;
    const ExportStyleEntry* baseEntry = base ? base : paragraph.style;
    const RunBaseCache& baseCache = RunBase(baseEntry, charStyle);
    const RunAttributes& b = baseCache.attributes;
    const bool hasBase = baseCache.hasBase;
    const bool rtl = a.RightToLeft();
    const bool baseRtl = hasBase && b.RightToLeft();

    // rStyle.
    if (forRun && run.style) SetAttr(AddW(rPr, EC::rStyle), wattr::val, StyleIdText(run.style));
    // rFonts.
    {
        // The entry remembered for the run belongs to its own format, so it is reused only if
        // `format` is that very object; otherwise the font is looked up.
        const uint32_t entry = (forRun && format == &run.format &&
                                run.fontEntry != RunState::kUnknownFont)
                                   ? run.fontEntry
                                   : RegisterFontByFormat(a.format, false);
        const uint32_t baseFont = baseCache.font;
        // Font entries count from 1 and 0 means none. Right-to-left text gets its font even if the
        // mask leaves fonts out, and a change of direction forces it out although the font itself
        // is the same.
        if (entry && ((mask & hoststyle::kMaskFonts) || rtl) &&
            !(hasBase && rtl == baseRtl && entry == baseFont)) {
            const std::u16string& name = FontTable().entries[entry - 1].name;
            DomNode* fonts = AddW(rPr, EC::rFonts);
            SetAttr(fonts, wattr::ascii, name);
            SetAttr(fonts, wattr::hAnsi, name);
            SetAttr(fonts, wattr::eastAsia, name);
            SetAttr(fonts, wattr::cs, name);
        }
    }
    // b, bCs.
    {
        // Only a weight of exactly 700 counts as bold, while the comparison with the base uses the
        // raw weights.
        const bool on = a.Weight() == 700;
        bool wrote = false;
        if ((mask & hoststyle::kMaskBold) && (!hasBase || a.Weight() != b.Weight())) {
            AddOnOff(rPr, EC::b, on);
            wrote = true;
        }
        // Word formats right-to-left text from the complex-script twins, so bCs is written for
        // such text even when b matched the base; iCs and szCs below follow the same rule.
        if (wrote || rtl) AddOnOff(rPr, EC::bCs, on);
    }
    // i, iCs.
    {
        const bool on = a.Byte(HostCharFormat::kItalic) != 0;
        bool wrote = false;
        if ((mask & hoststyle::kMaskItalic) &&
            (!hasBase || on != (b.Byte(HostCharFormat::kItalic) != 0))) {
            AddOnOff(rPr, EC::i, on);
            wrote = true;
        }
        if (wrote || rtl) AddOnOff(rPr, EC::iCs, on);
    }
    // caps, smallCaps.
    if (mask & hoststyle::kMaskCaps) {
        // Each bit is compared on its own, so going from a base with 0x10 to a run with 0x20
        // writes caps "off" and smallCaps on.
        const std::pair<EC, uint8_t> caps[] = {{EC::caps, 0x10}, {EC::smallCaps, 0x20}};
        for (const auto& [code, bit] : caps) {
            const bool on = (a.effects & bit) != 0;
            if (!hasBase || on != ((b.effects & bit) != 0)) AddOnOff(rPr, code, on);
        }
    }
    // strike.
    if (mask & hoststyle::kMaskStrike) {
        const bool on = a.Byte(HostCharFormat::kStrikeOut) != 0;
        if (!hasBase || on != (b.Byte(HostCharFormat::kStrikeOut) != 0))
            AddOnOff(rPr, EC::strike, on);
    }
    // noProof.
    if (forRun && (run.record.markerFlags & 0x01)) AddW(rPr, EC::noProof);
    // color.
    if ((mask & hoststyle::kMaskColour) && (!hasBase || a.colour != b.colour)) {
        std::u16string text;
        FormatColor(a.colour, text, false);
        SetAttr(AddW(rPr, EC::color), wattr::val, text);
    }
    // spacing.
    if ((mask & hoststyle::kMaskSpacing) && (!hasBase || a.spacing != b.spacing))
        SetAttrInt(AddW(rPr, EC::spacing), wattr::val, a.spacing);
    // w.
    if ((mask & hoststyle::kMaskScale) && (!hasBase || a.scale != b.scale))
        SetAttrUInt(AddW(rPr, EC::w), wattr::val, a.scale);
    // position.
    if ((mask & hoststyle::kMaskPosition) &&
        (!hasBase || PositionHalfPoints(a.position) != PositionHalfPoints(b.position)))
        SetAttrInt(AddW(rPr, EC::position), wattr::val, PositionHalfPoints(a.position));
    // sz, szCs: a format without a height writes no size.
    {
        // Sizes are compared after rounding to half points: heights of -236 and -240 both give 24,
        // so no size is written.
        const uint32_t size = FontSizeHalfPoints(a.Height());
        bool wrote = false;
        if (size && (mask & hoststyle::kMaskSize) &&
            (!hasBase || size != FontSizeHalfPoints(b.Height()))) {
            SetAttrUInt(AddW(rPr, EC::sz), wattr::val, size);
            wrote = true;
        }
        if (size && (wrote || rtl)) SetAttrUInt(AddW(rPr, EC::szCs), wattr::val, size);
    }
    // u.
    if (mask & hoststyle::kMaskUnderline) {
        // A code of 0 is written as "none" only if there is a base entry whose underline might
        // need cancelling.
        const uint8_t code = a.Byte(HostCharFormat::kUnderline);
        if (!hasBase || code != b.Byte(HostCharFormat::kUnderline)) {
            if (code)
                SetAttr(AddW(rPr, EC::u), wattr::val, UnderlineValue(code));
            else if (baseEntry)
                SetAttr(AddW(rPr, EC::u), wattr::val, u"none");
        }
    }
    // shd.
    if ((mask & hoststyle::kMaskShading) && (!hasBase || a.shading != b.shading))
        WriteShading(rPr, a.shading);
    // vertAlign.
    if ((mask & hoststyle::kMaskVertAlign) &&
        (!hasBase || (a.effects & 0x0F) != (b.effects & 0x0F))) {
        // The superscript bit wins if both are set, and "baseline" undoes an inherited raise or
        // drop. The 0x0F mask keeps the capitals bits of the same byte out of the comparison.
        const char16_t* v = (a.effects & 0x01)   ? u"superscript"
                            : (a.effects & 0x02) ? u"subscript"
                                                 : u"baseline";
        SetAttr(AddW(rPr, EC::vertAlign), wattr::val, v);
    }
    // rtl.
    if (!baseEntry || rtl != baseRtl) AddOnOff(rPr, EC::rtl, rtl);
    // lang.
    if ((mask & hoststyle::kMaskLanguage) && (!hasBase || a.language != b.language)) {
        std::u16string tag;
        // A language without a tag is left out instead of being written as an empty value.
        if (GetLanguageTag(a.language, tag)) {
            DomNode* lang = AddW(rPr, EC::lang);
            SetAttr(lang, wattr::val, tag);
            SetAttr(lang, wattr::eastAsia, tag);
            SetAttr(lang, wattr::bidi, tag);
        }
    }
    return 1;
}

}  // namespace mw
