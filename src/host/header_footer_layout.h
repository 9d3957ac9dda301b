// Layout of the shapes anchored in headers and footers: the page geometry of
// one header and footer pair, the heights of the two stories measured by the
// host window (message 1300), and the horizontal and vertical placement of
// the slots' shapes, written back into their object records.
#pragma once

#include <cstdint>

#include "host/cdoc_data.h"
#include "host/sections.h"
#include "host/tblock.h"
#include "mwdocx/mwdocx.h"

namespace mw {

// Host window message that lays out a one-block host document: wParam the
// global memory handle, lParam a MW_RECT (in: right the available width).
constexpr UINT kMessageLayOutDocument = 1300;

// The paragraph or table cell that holds a shape's anchor.
struct AnchorCursor {
    const TBlock* block = nullptr;
    uint32_t position = 0;
    uint32_t paragraphStart = 0;
    int32_t leftEdge = 0, rightEdge = 0;  // the area that holds the anchor
    int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
    // The innermost cell that holds the anchor: its width and the values of
    // its table record at offsets 0, 4, 8, 10 and 12 that narrow its text
    // (each 0 when not above 0).
    uint32_t cellWidth = 0;
    int32_t cellInsets[5] = {0, 0, 0, 0, 0};
};

struct PageLayoutState {
    enum : uint32_t {
        kHeaderBlock = 0x1,
        kHeaderShapes = 0x2,
        kFooterBlock = 0x4,
        kFooterShapes = 0x8,
        kHeaderKnown = 0x10,
        kHeaderWanted = 0x20,
        kFooterKnown = 0x40,
        kFooterWanted = 0x80,
        kAnchorAtStart = 0x100,
        kAnchorRightToLeft = 0x200,
        kAnchorInCell = 0x400,
        kAnchorAtCellStart = 0x800,
        kGeometrySet = 0x1000,
    };
    // Twips, from the top of the page.
    int32_t headerTop = 0, headerBottom = 0, headerHeight = 0;
    int32_t footerTop = 0, footerBottom = 0, footerHeight = 0;
    int32_t topAreaHeight = 0, bodyTop = 0, bodyBottom = 0, bottomAreaHeight = 0, bodyHeight = 0;
    int32_t pageHeight = 0, pageWidth = 0;
    int32_t leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
    int32_t textWidth = 0;
    uint32_t columnCount = 1;
    const HostSectionEntry* section = nullptr;
    AnchorCursor anchor;
    uint32_t flags = 0;

    // Clears the state and takes the slots' flags; when a slot's shapes need
    // layout, fills the geometry from the section and returns true.
    bool Prepare(const HostSectionEntry& s, uint32_t headerSlot, uint32_t footerSlot);
    // Takes the page size, margins, text width and column count of s.
    void SetPageGeometry(const HostSectionEntry& s);
    // Recomputes the body from the header and footer heights.
    void UpdateBody();
    // Finds the paragraph (and table cell) of the block that holds position
    // and sets the anchor's edges and indents; the text area when none does.
    void LocateParagraph(const TBlock* block, uint32_t position);
};

// The height in twips that the host window gives the block laid out at
// textWidth: a one-block host document with the document data is sent with
// message 1300. 0 without a window or block, when the host does not answer,
// or on any failure inside.
int32_t MeasureTextHeight(HWND window, const TBlock* block, int32_t textWidth,
                          const CDocData& docData, uint16_t version);

// Lays out the shapes of one header and footer pair of a section.
class HeaderFooterLayout {
  public:
    HeaderFooterLayout(HWND window, const CDocData& docData, uint16_t version)
        : window_(window), docData_(docData), version_(version) {}

    // Places the shapes of the two slots (their object records receive the
    // positions and sizes); measures the stories' heights through the host
    // when a placement needs them.
    void LayOutHeaderFooterPair(HostSectionEntry& s, uint32_t headerSlot, uint32_t footerSlot);

    // True when a height was measured.
    bool MeasureHeaderFooterHeights(const HostSectionEntry& s, uint32_t headerSlot,
                                    uint32_t footerSlot);
    void PlaceSlotShapesHorizontally(HostSectionEntry& s, uint32_t slot);
    void PlaceSlotShapesVertically(HostSectionEntry& s, uint32_t slot, bool header);

    PageLayoutState state;

  private:
    HWND window_;
    const CDocData& docData_;
    uint16_t version_;
};

// Scales a shape and its children horizontally (vertically) from oldSize to
// newSize about origin; the slot record (when given) takes the new size.
void ScaleShapeWidth(CFIShape& shape, int32_t newWidth, int32_t oldWidth, int32_t origin,
                     SharedBuffer* record);
void ScaleShapeHeight(CFIShape& shape, int32_t newHeight, int32_t oldHeight, int32_t origin,
                      SharedBuffer* record);

}  // namespace mw
