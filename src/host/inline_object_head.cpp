/*
 * Fills the export's object head in two steps: the 20-byte head gives type, size and scales, then
 * a position record, when there is one, adds the identifiers and may replace the size.
 */
#include "host/inline_object_head.h"

#include "host/host_block_format.h"
#include "host/le_bytes.h"

namespace mw {

using namespace hostfmt;

void ConvertInlineObjectHead(InlineObjectHead& out, const uint8_t* head, const uint8_t* position) {
    out = InlineObjectHead{};
    const uint32_t type = Ld32(head);
    out.objectType = type == 0 ? InlineObjectHead::kPicture : uint16_t(type);
    out.signatureLine = type == InlineObjectHead::kSignatureLine ? 1 : 0;
    out.width = LdI16(head + 10);
    out.height = LdI16(head + 12);
    // A nonzero scale at 14 applies to both axes; when it is 0, each axis takes its own from 6 or
    // 8.
    const uint16_t scale = Ld16(head + 14);
    out.horizontalScale = scale ? scale : Ld16(head + 6);
    out.verticalScale = scale ? scale : Ld16(head + 8);
    out.secondType = Ld16(head + 4);
    out.payloadLength = Ld32(head + hostblock::kObjectHeadLength);
    if (!position) return;
    out.ident = Ld32(position + HostObjectPosition::kIdent4);
    out.objectId = Ld16(position + HostObjectPosition::kNameId);
    out.thirdIdent = Ld16(position + 10);
    const int32_t w = LdI32(position + HostObjectPosition::kWidth);
    const int32_t h = LdI32(position + HostObjectPosition::kHeight);
    // Only a positive value replaces the head's 16-bit size, so 0 or a negative one keeps it, for
    // each axis separately.
    if (w > 0) out.width = w;
    if (h > 0) out.height = h;
    if (out.signatureLine) {
        out.signatureShown = position[HostObjectPosition::kSignature] & 0x1;
        out.secondNameId = Ld16(position + HostObjectPosition::kSecondNameId);
    }
}

}  // namespace mw
