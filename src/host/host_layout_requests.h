// Layout requests to the host window: the filter cannot lay out text, so a
// text box or frame is packed into a small host document and sized by the
// host through private window messages (announce, pass the document, ask
// for the minimum size, lay out at a width). Also the document data that
// describes a frame's interior to the host.
#pragma once

#include <cstdint>
#include <memory>

#include "host/cdoc_data.h"
#include "host/cfi_shape.h"
#include "host/host_document.h"
#include "mwdocx/mwdocx.h"

namespace mw {

// Messages of the layout protocol.
constexpr UINT kMessageAnnounceFrames = 1169;  // wParam 16, once per import
constexpr UINT kMessageFrameDocument = 1625;   // lParam a LayoutRequest
constexpr UINT kMessageFrameMinimum = 1908;    // lParam a LayoutSizeQuery
constexpr UINT kMessageGetMinMaxInfo = 36;     // WM_GETMINMAXINFO, lParam 40 bytes
constexpr UINT kMessageLayoutWidth = 1301;     // wParam 21 or 11, lParam a LayoutWidthRecord
constexpr uintptr_t kLayoutWidthBegin = 21, kLayoutWidthEnd = 11;

// The 72-byte record of message 1625.
struct LayoutRequest {
    static constexpr uint32_t kSize = 72;
    static constexpr uint32_t kVersion = 0, kMarks = 2, kDocument = 18, kTen = 34;
    // REQUIRES: kSize writable bytes.
    static void EncodeTo(uint8_t* p, uint16_t version, uint64_t documentAddress);
};

// The 56-byte record of message 1908; the host writes the minimum width
// and height at 0 and 4.
struct LayoutSizeQuery {
    static constexpr uint32_t kSize = 56;
    static constexpr uint32_t kMinWidth = 0, kMinHeight = 4, kTextWidth = 8, kTextHeight = 12,
                              kAnswer = 16, kGrows = 24, kImport = 40, kShape = 48;
};

// The 16-byte record of message 1301: the width in pixels + 1 at 0 and 8.
struct LayoutWidthRecord {
    static constexpr uint32_t kSize = 16;
};

// A new document data record for a frame: copies of source's style blob
// and string table.
std::shared_ptr<CDocData> MakeFrameDocData(const CDocData& source);
// Describes the shape's interior in doc: margins (its insets), background
// (its fill colour when it is one), border width and the border extension.
void SetFrameDocData(const CFIShape& shape, CDocData& doc);

// Sizes one frame through the host window.
struct FrameLayout {
    HWND window = nullptr;
    uint32_t dpiX = 96, dpiY = 96;
    uint16_t version = 1800;
    bool* announced = nullptr;  // message 1169 was sent (kept by the caller)

    // Grows the shape to hold its text: the deficit of a negative text area
    // and what the host reports (minimum size, laid-out extent); the right
    // and bottom wrap distances give way. The text area is recomputed. A
    // failure inside the exchange keeps what was found so far.
    void SizeObjectThroughHost(CFIShape& shape, const HostDocumentParts& document);
};

}  // namespace mw
