// w:sectPr of one exported section: header and footer references, section
// type, page size and orientation, margins, page borders, page-number
// restart, columns and the title-page switch, in schema order.
#include <algorithm>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "host/le_bytes.h"
#include "package/rid_owner.h"

namespace mw {

namespace {

using hostfmt::Ld16;
using hostfmt::Ld32;
using hostfmt::LdI16;

// Converts a host width in twentieths of a point to the eighths that w:sz takes, rounding to
// nearest: width 20 gives 170 / 20 = 8. Width 1 would round to 0 and lose a visible line, so
// widths 1 to 3 give 1. The result is capped at 255, and zero or less gives 0.
uint32_t BorderEighths(int32_t width) {
    if (width <= 0) return 0;
    if (width <= 3) return 1;
    return std::min<uint32_t>(255, uint32_t(width * 8 + 10) / 20);
}

}  // namespace

// The section number is 1-based and indexes the table that ReadSections fills, so that must run
// first. A null parent or a number outside the table writes nothing and returns 0. Child elements
// are appended in call order, so moving a block here changes the element order in the output.
uint32_t CExporter::WriteSectionProperties(DomNode* parentNode, uint32_t number) {
    if (parentNode == nullptr || number == 0 || number > sections.size()) return 0;
    const ExportSection& sec = sections[number - 1];
    DomNode* sectPr = AddW(parentNode, ElementCode::sectPr);
    static constexpr const char16_t* kTypes[6] = {u"even",    u"default", u"even",
                                                  u"default", u"first",   u"first"};
    for (uint32_t s = 0; s < 6; ++s) {
        // A slot without a relationship gets no reference, and the format then shows the header or
        // footer of the previous section. ReadSections relies on this when it clears repeated
        // slots.
        if (sec.slot[s].relationshipId == 0) continue;
        // Slots 0, 1 and 4 are the even, default and first headers; 2, 3 and 5 are the matching
        // footers.
        const bool header = s == 0 || s == 1 || s == 4;
        DomNode* ref =
            AddW(sectPr, header ? ElementCode::headerReference : ElementCode::footerReference);
        SetAttr(ref, wattr::type, kTypes[s]);
        SetAttr(ref, kRelationshipIdAttr, FormatRelationshipId(sec.slot[s].relationshipId));
    }
    const uint8_t* r = sec.host != nullptr ? sec.host->record.data() : nullptr;
    const uint32_t hostFlags = r ? Ld32(r + HostSectionRecord::kFlags) : 0;
    // Without this bit no w:type is written, which the format reads as a section starting on the
    // next page.
    if (hostFlags & 0x100) AddWVal(sectPr, ElementCode::type, u"continuous");
    DomNode* pgSz = AddW(sectPr, ElementCode::pgSz);
    SetAttrUInt(pgSz, wattr::w, sec.pageWidth);
    SetAttrUInt(pgSz, wattr::h, sec.pageHeight);
    // Only the orientation mark depends on this bit; width and height go out as stored and are not
    // swapped.
    if (hostFlags & 0x40000000) SetAttr(pgSz, wattr::orient, u"landscape");
    DomNode* pgMar = AddW(sectPr, ElementCode::pgMar);
    SetAttrInt(pgMar, wattr::top, sec.top);
    SetAttrInt(pgMar, wattr::right, sec.right);
    SetAttrInt(pgMar, wattr::bottom, sec.bottom);
    SetAttrInt(pgMar, wattr::left, sec.left);
    SetAttrInt(pgMar, wattr::header, sec.headerDistance);
    SetAttrInt(pgMar, wattr::footer, sec.footerDistance);
    SetAttrInt(pgMar, wattr::gutter, 0);  // required by the schema

    if (sec.host != nullptr && sec.host->pageBorder != nullptr) {
        const uint8_t* b = sec.host->pageBorder;
        const uint16_t bflags = Ld16(b + HostSectionRecord::kBorderFlags);
        // These exporter flags are shared by the whole document and carry over between calls, so
        // the order in which sections are written matters. The first border measured from the text
        // fixes whether borders go around header and footer, even if a page-measured border was
        // taken before. A page-measured border counts only while neither kind has been taken.
        if (!(flags & kExpBorderFromText) && (bflags & HostSectionRecord::kBorderFromText)) {
            flags |= kExpBorderFromText;
            flags = (bflags & HostSectionRecord::kBorderAroundHeader)
                        ? flags & ~kExpBordersSkipHeader
                        : flags | kExpBordersSkipHeader;
            flags = (bflags & HostSectionRecord::kBorderAroundFooter)
                        ? flags & ~kExpBordersSkipFooter
                        : flags | kExpBordersSkipFooter;
        } else if (!(flags & kExpBorderFromText) &&
                   !(bflags & HostSectionRecord::kBorderFromText) &&
                   !(flags & kExpBorderFromPage)) {
            flags |= kExpBorderFromPage;
            flags = (bflags & HostSectionRecord::kBorderAroundHeader)
                        ? flags & ~kExpBordersSkipHeader
                        : flags | kExpBordersSkipHeader;
            flags = (bflags & HostSectionRecord::kBorderAroundFooter)
                        ? flags & ~kExpBordersSkipFooter
                        : flags | kExpBordersSkipFooter;
        }
        // Widths left, top, right, bottom at 2; spacings at 10; colours at 18.
        bool any = false;
        for (int i = 0; i < 4; ++i) any = any || LdI16(b + 2 + 2 * i) >= 1;
        // With no visible side the element is still written when the border is measured from the
        // page or limited to certain pages. Only a text-measured border on all pages with four
        // empty widths is dropped.
        if (any || !(bflags & HostSectionRecord::kBorderFromText) ||
            (bflags &
             (HostSectionRecord::kBorderFirstPageOnly | HostSectionRecord::kBorderNotFirstPage))) {
            DomNode* pgBorders = AddW(sectPr, ElementCode::pgBorders);
            SetAttr(pgBorders, wattr::display,
                    (bflags & HostSectionRecord::kBorderFirstPageOnly)  ? u"firstPage"
                    : (bflags & HostSectionRecord::kBorderNotFirstPage) ? u"notFirstPage"
                                                                        : u"allPages");
            SetAttr(pgBorders, wattr::offsetFrom,
                    (bflags & HostSectionRecord::kBorderFromText) ? u"text" : u"page");
            // The sides are written in schema order, top first, while the host stores left first;
            // the index picks the host's width, spacing and colour for each side.
            static constexpr struct {
                ElementCode code;
                int index;  // left 0, top 1, right 2, bottom 3
            } kSides[4] = {{ElementCode::top, 1},
                           {ElementCode::left, 0},
                           {ElementCode::bottom, 3},
                           {ElementCode::right, 2}};
            for (const auto& side : kSides) {
                const int16_t width = LdI16(b + HostSectionRecord::kBorderWidths + 2 * side.index);
                if (width < 1) continue;
                DomNode* e = AddW(pgBorders, side.code);
                SetAttr(e, wattr::val, u"single");
                SetAttrUInt(e, wattr::sz, BorderEighths(width));
                // Spacing goes from twentieths of a point to whole points, rounded and capped at
                // 31: 480 gives 490 / 20 = 24, and 630 gives 32, which becomes 31.
                SetAttrUInt(
                    e, wattr::space,
                    std::min<uint32_t>(
                        31, (uint32_t(Ld16(b + HostSectionRecord::kBorderSpaces + 2 * side.index)) +
                             10) /
                                20));
                std::u16string colour;
                FormatColor(Ld32(b + HostSectionRecord::kBorderColours + 4 * side.index), colour,
                            false);
                SetAttr(e, wattr::color, colour);
            }
        }
    }
    // The flag comes from the host's own restart bit or from ResolvePageNumberStarts, which also
    // sets the start value.
    if (sec.flags & ExportSection::kRestart) {
        SetAttrUInt(AddW(sectPr, ElementCode::pgNumType), wattr::start, sec.pageNumberStart);
    }
    if (sec.host != nullptr) {
        const uint8_t* c = sec.host->columns.data();
        const uint32_t count = Ld16(c + HostSectionRecord::kColumnCount);
        // One column is the format's default, so w:cols appears only from two columns up.
        if (count > 1) {
            // At most 45 columns are written, although the host count may be larger.
            const uint32_t n = std::min<uint32_t>(count, 45);
            const bool separator = Ld16(c + HostSectionRecord::kColumnSeparatorLine) != 0;
            DomNode* cols = AddW(sectPr, ElementCode::cols);
            // Equal columns need just one spacing and a count. A section without a width table is
            // treated the same way, because the other branch reads widths for each column.
            if ((hostFlags & 0x20) || sec.host->columnWidths == nullptr) {
                SetAttrUInt(cols, wattr::space, Ld32(c + HostSectionRecord::kColumnSpacing));
                SetAttrUInt(cols, wattr::num, n);
                if (separator) SetAttr(cols, wattr::sep, u"1");
            } else {
                SetAttr(cols, wattr::equalWidth, u"0");
                SetAttrUInt(cols, wattr::num, n);
                if (separator) SetAttr(cols, wattr::sep, u"1");
                const uint8_t* widths = sec.host->columnWidths;
                const uint8_t* spacings = sec.host->columnSpacings;
                for (uint32_t i = 0; i < n; ++i) {
                    DomNode* col = AddW(cols, ElementCode::col);
                    uint32_t width = Ld32(widths + 4 * i);
                    // The last written column takes in the widths of the columns beyond the cap:
                    // with 47 columns, column 45 also gets the widths at index 45 and 46.
                    if (i == n - 1) {
                        for (uint32_t k = n; k < count; ++k) width += Ld32(widths + 4 * k);
                    }
                    SetAttrUInt(col, wattr::w, width);
                    // The last column has no gap after it, so its space is 0, as it is for all
                    // columns when the spacing table is null.
                    const uint32_t space =
                        (i + 1 < n && spacings != nullptr) ? Ld32(spacings + 4 * i) : 0;
                    SetAttrUInt(col, wattr::space, space);
                }
            }
        }
    }
    if (sec.flags & ExportSection::kTitlePage) AddW(sectPr, ElementCode::titlePg);
    return 1;
}

}  // namespace mw
