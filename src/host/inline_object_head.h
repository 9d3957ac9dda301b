// The export's head of an inline object, converted from a block's 20-byte
// object head and its optional 42-byte position record.
#pragma once

#include <cstdint>

namespace mw {

struct InlineObjectHead {
    static constexpr uint16_t kPicture = 0x8000;
    static constexpr uint16_t kSignatureLine = 0x8018;

    uint16_t objectType = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t horizontalScale = 0;
    uint16_t verticalScale = 0;
    uint16_t secondType = 0;    // the head's u16 at 4
    uint32_t ident = 0;         // position record u32 at 4
    uint16_t objectId = 0;      // position record u16 at 8
    uint16_t thirdIdent = 0;    // position record u16 at 10
    uint16_t secondNameId = 0;  // signature lines only
    uint32_t payloadLength = 0;
    uint8_t signatureLine = 0;
    uint8_t signatureShown = 0;  // signature lines only
};

// Fills out (emptied first). REQUIRES: head holds 20 bytes; position is null
// or holds 42 bytes.
void ConvertInlineObjectHead(InlineObjectHead& out, const uint8_t* head, const uint8_t* position);

}  // namespace mw
