// The byte layout of the host object records: the import writes them from
// its CObjects and shapes, the export reads them back. Each struct names the
// offsets of one record or sub-record; all values are little-endian. The
// 42-byte position record of an inline object is HostObjectPosition
// (host_block_format.h).
#pragma once

#include <cstdint>

#include "host/host_block_format.h"
#include "host/host_document.h"

namespace mw {
namespace hostobj {

// Kind 0: the 20-byte head of an inline object in a block's object array.
struct InlineHead {
    static constexpr uint32_t kSize = hostblock::kObjectHeadSize;
    static constexpr uint32_t kType = 0,   // u32 object type
        kFlags = 4,                        // u16 0x0100 no move, 0x0200 no resize
        kHorizontalScale = 6,              // u16 percent, 0 stored as 1
        kVerticalScale = 8,                // u16 percent
        kWidth = 10,                       // u16 twips, at most 32767
        kHeight = 12,                      // u16 twips, at most 32767
        kUniformScale = 14,                // u16, 0
        kDataSize = 16;                    // u32 bytes that follow the head
    static_assert(kDataSize == hostblock::kObjectHeadLength && kDataSize + 4 == kSize);

    uint32_t type = 0;
    uint16_t flags = 0;
    uint16_t horizontalScale = 100, verticalScale = 100;
    uint16_t width = 0, height = 0;
    uint16_t uniformScale = 0;
    uint32_t dataSize = 0;

    // REQUIRES: p holds kSize writable bytes.
    void EncodeTo(uint8_t* p) const;
    // False when [p, limit) is shorter than the head.
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, InlineHead* out);
    bool operator==(const InlineHead&) const = default;
};

// Kind 1: the 60-byte head of an object anchored to the text (section 0x40
// of its block).
struct AnchoredHead {
    static constexpr uint32_t kSize = hostblock::kFrameHeadSize;
    static constexpr uint32_t kType = 4,  // u16 object type
        kWrap = 6,                        // u16 wrap code
        kAnchor = 8,                      // u16 anchor character's position in the block
        kX = 10, kY = 14,                 // i32 page position minus the wrap distance
        kWidth = 18, kHeight = 22,        // u32 twips
        kHorizontalScale = 26, kVerticalScale = 28,  // u16 percent
        kFlags = 30,                      // u16 alignment flags | object flags
        kDistanceLeft = 32, kDistanceTop = 34, kDistanceRight = 36,
        kDistanceBottom = 38,             // u16 wrap distances
        kNameId = 44,                     // u16 block string id
        kDrawingOrder = 46,               // i32
        kTransparency = 50,               // u16 0 opaque .. 255
        kUnplacedSignature = 52,          // u16 1: signature line without picture
        kSecondNameId = 54,               // u16 block string id
        kDataSize = 56;                   // u32 bytes that follow the head
    static_assert(kDataSize == hostblock::kFrameHeadLength && kDataSize + 4 == kSize);

    uint16_t type = 0;
    uint16_t wrap = 0;
    uint16_t anchor = 0;
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    uint16_t horizontalScale = 100, verticalScale = 100;
    uint16_t flags = 0;
    uint16_t distances[4] = {0, 0, 0, 0};  // left, top, right, bottom
    uint16_t nameId = 0;
    int32_t drawingOrder = 0;
    uint16_t transparency = 0;
    uint16_t unplacedSignature = 0;
    uint16_t secondNameId = 0;
    uint32_t dataSize = 0;

    // REQUIRES: p holds kSize writable bytes; bytes 0..3 and 40..43 are
    // written 0.
    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, AnchoredHead* out);
    bool operator==(const AnchoredHead&) const = default;
};

// Kind 2: the 36-byte head of an object anchored to the page (a record of
// its own), followed by the data and then the placement part.
struct PageHead {
    static constexpr uint32_t kSize = 36;
    static constexpr uint32_t kPlacementLength = 0,  // u32 L = 44 + 2 * (U1 + U2)
        kType = 4,                                   // u16 object type
        kWrap = 6,                                   // u16 wrap code
        kPageX = 8,                                  // u16 (main story only)
        kPageY = 10,                                 // u32 (main story only)
        kWidth = 14, kHeight = 16,                   // u16 twips, at most 32767
        kHorizontalScale = 18,                       // u16 percent
        kFlags = 20,                                 // u16 alignment flags | object flags
        kDataSize = 22,                              // u32 record size - 36
        kVerticalScale = 26,                         // u16 percent
        kDistanceLeft = 28, kDistanceTop = 30, kDistanceRight = 32,
        kDistanceBottom = 34;                        // u16 wrap distances
    static_assert(kSize == hostdoc::kObjectRecordHeadSize && kDataSize == hostdoc::kObjectPayloadAt);

    uint32_t placementLength = 0;
    uint16_t type = 0;
    uint16_t wrap = 0;
    uint16_t pageX = 0;
    uint32_t pageY = 0;
    uint16_t width = 0, height = 0;
    uint16_t horizontalScale = 100;
    uint16_t flags = 0;
    uint32_t dataSize = 0;
    uint16_t verticalScale = 100;
    uint16_t distances[4] = {0, 0, 0, 0};

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, PageHead* out);
    bool operator==(const PageHead&) const = default;
};

// The placement part of a kind-2 record, at 36 + data size - L.
struct Placement {
    static constexpr uint32_t kSize = 44;  // before the two names
    static constexpr uint32_t kNameLength = 8,  // u32 U1: units with the terminating 0, 0 empty
        kDrawingOrder = 12,                     // i32
        kTransparency = 16,                     // u16
        kWidth = 18, kHeight = 22,              // u32 twips, not capped
        kPosition = 26,                         // u32 1-based anchor in the main story
        kHorizontalCode = 30, kVerticalCode = 32,  // u16 position codes
        kUnplacedSignature = 34,                // u16
        kSecondNameLength = 36;                 // u32 U2
    // The name (U1 UTF-16 units) and then the second name (U2 units) follow.

    uint32_t nameLength = 0;
    int32_t drawingOrder = 0;
    uint16_t transparency = 0;
    uint32_t width = 0, height = 0;
    uint32_t position = 0;
    uint16_t horizontalCode = 0, verticalCode = 0;
    uint16_t unplacedSignature = 0;
    uint32_t secondNameLength = 0;

    // L for names of these lengths (units with the terminator, 0 empty), in
    // 64 bits: the caller checks it against its limits.
    static uint64_t LengthFor(uint64_t nameUnits, uint64_t secondUnits) {
        return kSize + 2 * (nameUnits + secondUnits);
    }
    // Writes the 44 bytes (zeros between the fields). REQUIRES: kSize bytes.
    void EncodeTo(uint8_t* p) const;
    // False when the 44 bytes do not fit, or the names they announce do not
    // fit in [p + 44, limit).
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, Placement* out);
    bool operator==(const Placement&) const = default;
};

// Wrap codes of the kind-1 and kind-2 heads.
constexpr uint16_t kWrapNone = 1;          // in front of or behind the text
constexpr uint16_t kWrapTopAndBottom = 2;
constexpr uint16_t kWrapAround = 3;        // square, tight, through

// The 24-byte head of a picture inside an object's data; the picture part
// (this head included) is `kPartSize` bytes long.
struct PictureSubRecord {
    static constexpr uint32_t kSize = 24;
    static constexpr uint16_t kMarkerValue = 220;
    static constexpr uint32_t kMarker = 2,  // u16 220
        kPartSize = 4,                      // u32
        kHorizontalScale = 8, kVerticalScale = 10,  // u16
        kLinkLength = 16,                   // u16 n: bytes of the ANSI link name, 0 embedded
        kExtraLength = 18,                  // u16 bytes before the picture bytes, 0
        kTypeLetters = 20;                  // 3 ASCII letters, zero for a link or unknown
    // Then 2 zero bytes; an embedded picture follows (a WMF without its own
    // placeable header gets the object's 22-byte one first); a link follows
    // as n ANSI bytes, 2 zero bytes, a link entry (u32 1, u32 2 * chars + 2,
    // u32 0, the UTF-16 name with its 0) and 12 zero bytes.
    static constexpr uint32_t kPictureAt = kSize + 2;
    static constexpr uint32_t kLinkTag = 1;
    // Bytes of a link part besides the ANSI name (n) and the UTF-16 name
    // (2 * chars + 2): 24 head, 2 zeros, the 12-byte entry head, 12 zeros.
    static constexpr uint32_t kLinkOverhead = kSize + 2 + 12 + 12;

    uint32_t partSize = 0;
    uint16_t horizontalScale = 100, verticalScale = 100;
    uint16_t linkLength = 0;
    uint16_t extraLength = 0;
    char typeLetters[3] = {0, 0, 0};

    // Writes the 24 bytes. REQUIRES: kSize writable bytes.
    void EncodeTo(uint8_t* p) const;
    // False when the head does not fit, its marker is not 220, or its part
    // size is below the head or beyond limit.
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, PictureSubRecord* out);
    bool operator==(const PictureSubRecord&) const = default;
};

// The entries that follow a link name or, behind a trailer, an embedded
// picture: u32 tag, u32 length, u32 0, then `length` bytes. Texts are UTF-16
// with their terminating 0.
struct PictureEntry {
    static constexpr uint32_t kHeadSize = 12;
    static constexpr uint32_t kTag = 0, kLength = 4;
    static constexpr uint32_t kTagLinkTarget = 1,  // the link target
        kTagExtension = 3,                          // the picture's extension
        kTagFallbackExtension = 7,                  // an SVG's fallback picture: its extension,
        kTagFallbackBytes = 8,                      // its bytes
        kTagFallbackLink = 9;                       // or its link target
};

// The 56 bytes that may close an embedded picture part: a 16-byte key, the
// end of the picture bytes (offset in the part, this head included) and the
// length of the entry area that lies between that end and the trailer. An
// SVG picture keeps its fallback picture there.
struct PictureTrailer {
    static constexpr uint32_t kSize = 56;
    static constexpr uint32_t kKey = 0, kPictureEnd = 16, kEntryLength = 20;
    static constexpr uint8_t kKeyBytes[16] = {0xBB, 0x2D, 0xD7, 0x90, 0x98, 0x61, 0x46, 0x42,
                                              0xAA, 0x76, 0x34, 0x0D, 0x0A, 0x98, 0x39, 0xF1};

    uint32_t pictureEnd = 0;
    uint32_t entryLength = 0;

    // Writes the key, the two words and 32 zero bytes. REQUIRES: kSize bytes.
    void EncodeTo(uint8_t* p) const;
    // False when [p, limit) is shorter than kSize or does not begin with the key.
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, PictureTrailer* out);
    bool operator==(const PictureTrailer&) const = default;
};

// The 16-byte block in front of the payload of a chart, barcode or stored
// drawing; a PictureSubRecord follows the payload directly.
struct ObjectDataBlock {
    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kVersion = 0, kPayloadOffset = 4, kPayloadLength = 8,
                              kReserved = 12;
    static constexpr uint32_t kCurrentVersion = 100;

    uint32_t version = kCurrentVersion;
    uint32_t payloadOffset = kSize;
    uint32_t payloadLength = 0;

    void EncodeTo(uint8_t* p) const;
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, ObjectDataBlock* out);
    bool operator==(const ObjectDataBlock&) const = default;
};

// The embedded-object item of a kOleObject (storage length + 58 bytes).
struct OleItem {
    static constexpr uint32_t kFixedSize = 58;
    static constexpr uint32_t kItemSize = 0,  // u32 storage length + 54
        kMarker = 4,                          // u16 0xFFFF
        kClassNameLength = 8,                 // u16 10
        kClassName = 10,                      // "CMvobjItem", no terminator
        kVersion = 20,                        // u32 256
        kItemNumber = 24,                     // u32
        kOne = 28,                            // u32 1
        kFormat = 32,                         // u32 0x00010000
        kStorageLength = 38,                  // u32 L
        kStorage = 42;                        // L bytes, then u32 0, 0, width px, height px
    static constexpr char kClassNameText[] = "CMvobjItem";
    static constexpr uint32_t kClassNameSize = 10;
    // The trailer behind the storage: u32 0, u32 0, u32 width px, u32 height px.
    static constexpr uint32_t kTrailerSize = 16;
    static_assert(kStorage + kTrailerSize == kFixedSize);

    uint32_t itemNumber = 0;
    uint32_t storageLength = 0;
    uint32_t widthPixels = 0, heightPixels = 0;

    // Writes the head (kStorage bytes) and, storageLength bytes behind it,
    // the trailer; the caller copies the storage in between.
    // REQUIRES: p holds kFixedSize + storageLength writable bytes.
    void EncodeTo(uint8_t* p) const;
    // False when the head or the storage it announces does not fit, the
    // item size disagrees with it, or the class name is not CMvobjItem.
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, OleItem* out);
    bool operator==(const OleItem&) const = default;
};

}  // namespace hostobj
}  // namespace mw
