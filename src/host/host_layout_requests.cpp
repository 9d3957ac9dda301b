/*
 * Packs the text of one frame into a host document, lets the host window measure it, and moves the
 * frame's right and bottom edges to fit. MakeFrameDocData and SetFrameDocData build the document
 * data for a frame's interior. SizeObjectThroughHost then runs the message exchange, in which
 * every later step depends on the answer to the document message. Width and height still owed are
 * gathered in two running extras and turned into edge moves by ApplyExtra, so a skipped or broken
 * exchange still applies what was gathered.
 */
#include "host/host_layout_requests.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/value_format.h"
#include "host/header_footer_layout.h"
#include "host/le_bytes.h"
#include "platform/window.h"

namespace mw {

using namespace hostfmt;

// Bytes that are not set here stay zero; the 0xFF run covers bytes 2 to 9, directly after the
// version.
void LayoutRequest::EncodeTo(uint8_t* p, uint16_t version, uint64_t documentAddress) {
    std::memset(p, 0, kSize);
    St16(p + kVersion, version);
    std::memset(p + kMarks, 0xFF, 8);
    St64(p + kDocument, documentAddress);
    St16(p + kTen, 10);
}

// Only the blob, its count and the string table are taken over; the source's margins, background
// and border are not copied, and SetFrameDocData supplies the frame's own.
std::shared_ptr<CDocData> MakeFrameDocData(const CDocData& source) {
    auto doc = std::make_shared<CDocData>();
    doc->SetBlob(Ld16(source.Header().data() + CDocData::kHdrBlobCount), source.Blob());
    doc->SetStringTable(source.StringTable());
    return doc;
}

void SetFrameDocData(const CFIShape& shape, CDocData& doc) {
    uint8_t* h = doc.MutableHeader().data();
    const uint16_t offsets[4] = {CDocData::kHdrLeft, CDocData::kHdrTop, CDocData::kHdrRight,
                                 CDocData::kHdrBottom};
    // Header fields are 16-bit unsigned, so a negative inset is stored as 0 and a huge one as
    // 65535 instead of wrapping.
    for (int i = 0; i < 4; ++i)
        St16(h + offsets[i], uint16_t(std::clamp<int32_t>(shape.textInsets[i], 0, 0xFFFF)));
    // Values from 0x1000000 up do not fit a 24-bit colour and are all replaced by the one marker
    // 0x80000000.
    St32(h + CDocData::kHdrBackground,
         shape.fillColour < 0x1000000 ? shape.fillColour : 0x80000000u);
    // Compound kinds 1 to 3 store a third of the line width: a width of 45 gives a border of 15.
    // Without the line flag the border is 0, though the extension still gets the line colour.
    const bool multiLine = shape.lineCompound >= 1 && shape.lineCompound <= 3;
    uint32_t border = (shape.flags & CFIShape::kHasLine) ? shape.lineWidth : 0;
    if (multiLine) border /= 3;
    St16(h + CDocData::kHdrBorderWidth, uint16_t(std::min<uint32_t>(border, 0xFFFF)));
    doc.SetExtension(shape.lineColour, multiLine ? 64 : 32);
}

namespace {

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Moves an edge out by extra; the wrap distance on that side gives way (a
// positive extra) or grows back (a negative one).
void ApplyExtra(int32_t& edge, int32_t& distance, int64_t extra) {
    // With edge 1000 and distance 100, an extra of 150 gives 1150 and 0, and an extra of -50 gives
    // 950 and 150. A distance of 0 stays 0 when the edge moves back.
    if (extra == 0) return;
    edge = Clamp32(edge + extra);
    if (extra > 0)
        distance = Clamp32(std::max<int64_t>(distance - extra, 0));
    else if (distance > 0)
        distance = Clamp32(distance - extra);
}

}  // namespace

void FrameLayout::SizeObjectThroughHost(CFIShape& s, const HostDocumentParts& document) {
    s.UpdateTextArea(dpiX);
    int64_t tw = s.textAreaWidth, th = s.textAreaHeight, xw = 0, xh = 0;
    bool noWidth = false, grow = (s.flags & CFIShape::kGrowsWithText) != 0;
    // A width of -200 becomes an extra of 200 and a working width of 0. With no usable width the
    // frame must grow, whatever its flag says.
    if (tw <= 0) {
        xw = -tw;
        tw = 0;
        noWidth = grow = true;
    }
    if (th < 0) {
        xh = -th;
        th = 0;
    }
    // Declared outside the try so that the release below also runs after an exception.
    HGLOBAL handle = nullptr;
    if (platform::IsWindow(window)) {
        try {
            handle = WriteHostDocumentHandle(document);
            void* address = GlobalLock(handle);
            // The flag is set before sending, so the announcement is not repeated for later
            // frames; a null pointer skips it.
            if (announced != nullptr && !*announced) {
                *announced = true;
                platform::SendMessage(window, kMessageAnnounceFrames, 16, 0);
            }
            uint8_t request[LayoutRequest::kSize];
            LayoutRequest::EncodeTo(request, version, uint64_t(reinterpret_cast<uintptr_t>(address)));
            const intptr_t answer = platform::SendMessage(window, kMessageFrameDocument, 0,
                                                          reinterpret_cast<intptr_t>(request));
            // A zero answer ends the exchange, leaving only the deficit of a negative text area to
            // apply.
            if (answer != 0) {
                uint8_t query[LayoutSizeQuery::kSize] = {};
                St32(query + LayoutSizeQuery::kTextWidth, uint32_t(tw));
                St32(query + LayoutSizeQuery::kTextHeight, uint32_t(th));
                St64(query + LayoutSizeQuery::kAnswer, uint64_t(answer));
                query[LayoutSizeQuery::kGrows] = (grow || noWidth) ? 1 : 0;
                St64(query + LayoutSizeQuery::kShape, uint64_t(reinterpret_cast<uintptr_t>(&s)));
                int64_t minWidth = 0, minHeight = 0;
                if (platform::SendMessage(window, kMessageFrameMinimum, 0,
                                          reinterpret_cast<intptr_t>(query)) != 0) {
                    minWidth = LdI32(query + LayoutSizeQuery::kMinWidth);
                    minHeight = LdI32(query + LayoutSizeQuery::kMinHeight);
                } else {
                    // When the query is declined, the window's minimum tracking size is used,
                    // converted from pixels to twips: 96 pixels at 96 dpi give 1440.
                    uint8_t minmax[40] = {};
                    platform::SendMessage(window, kMessageGetMinMaxInfo, 0,
                                          reinterpret_cast<intptr_t>(minmax));
                    const int32_t px = LdI32(minmax + 24), py = LdI32(minmax + 28);
                    if (px > 0) minWidth = MulDiv(px, 1440, int32_t(dpiX));
                    if (py > 0) minHeight = MulDiv(py, 1440, int32_t(dpiY));
                }
                // One unit is added beyond the minimum: width 1000 against minimum 1200 gives an
                // extra of 201. Without grow, this extra is applied only at the end and no layout
                // is requested.
                if (minWidth - tw + 1 > 0) xw += minWidth - tw + 1;
                if (minHeight - th + 1 > 0) xh += minHeight - th + 1;
                if (grow) {
                    if (xw > 0) {
                        tw += xw;
                        ApplyExtra(s.right, s.wrapDistances[2], xw);
                        // Cleared because the edge has already moved; the final ApplyExtra would
                        // otherwise count it twice.
                        xw = 0;
                    }
                    if (xh > 0) {
                        th += xh;
                        ApplyExtra(s.bottom, s.wrapDistances[3], xh);
                        xh = 0;
                    }
                    MW_RECT rect{0, 0, 0, 0};
                    if (noWidth) {
                        const intptr_t r = platform::SendMessage(
                            window, kMessageLayOutDocument, reinterpret_cast<uintptr_t>(handle),
                            reinterpret_cast<intptr_t>(&rect));
                        // The low word of the result tells whether the rectangle is usable. The
                        // difference may be negative and then shrinks the frame.
                        if ((r & 0xFFFF) != 0) {
                            const int64_t dw = int64_t(rect.right) - rect.left - tw;
                            const int64_t dh = int64_t(rect.bottom) - rect.top - th;
                            if (dw != 0) xw = dw + 1;
                            if (dh != 0) xh = dh + 1;
                        }
                    } else {
                        const int32_t px = MulDiv(Clamp32(tw), int32_t(dpiX), 1440);
                        MW_RECT windowRect{}, client{};
                        platform::GetWindowRect(window, &windowRect);
                        platform::GetClientRect(window, &client);
                        const int32_t ww = windowRect.right - windowRect.left;
                        const int32_t wh = windowRect.bottom - windowRect.top;
                        const int32_t cw = client.right - client.left;
                        // Adding window width minus client width makes the client area px + 1
                        // wide: 96 pixels with 16 of window frame give 113.
                        platform::SetWindowPos(window, 0, 0, px + 1 + ww - cw, wh, 0x16);
                        uint8_t width[LayoutWidthRecord::kSize] = {};
                        St32(width, uint32_t(px + 1));
                        St32(width + 8, uint32_t(px + 1));
                        if (platform::SendMessage(window, kMessageLayoutWidth, kLayoutWidthBegin,
                                                  reinterpret_cast<intptr_t>(width)) != 0) {
                            const intptr_t r = platform::SendMessage(
                                window, kMessageLayOutDocument, reinterpret_cast<uintptr_t>(handle),
                                reinterpret_cast<intptr_t>(&rect));
                            const int64_t dh = int64_t(rect.bottom) - rect.top - th;
                            // The width is fixed here, so only the height follows the layout: 500
                            // laid out against 800 gives -299, which pulls the bottom edge up.
                            if ((r & 0xFFFF) != 0 && dh != 0) xh = dh + 1;
                            uint8_t zeros[LayoutWidthRecord::kSize] = {};
                            platform::SendMessage(window, kMessageLayoutWidth, kLayoutWidthEnd,
                                                  reinterpret_cast<intptr_t>(zeros));
                            platform::SetWindowPos(window, 0, 0, ww, wh, 0x16);
                        }
                    }
                }
            }
        } catch (...) {
            // The host could not size the frame: it keeps what was found.
        }
    }
    // Freed only after the exchange, since the host was given both the locked address and the
    // handle.
    if (handle != nullptr) {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
    ApplyExtra(s.right, s.wrapDistances[2], xw);
    ApplyExtra(s.bottom, s.wrapDistances[3], xh);
    s.UpdateTextArea(dpiX);
}

}  // namespace mw
