// The list label of a numbered paragraph: the 32-byte list block of a
// paragraph format (format bytes 20..51, also a style record's list block).
// The host draws the label from it; the import encodes it and the export's
// numbering reads it back.
#pragma once

#include <cstdint>

#include "host/host_records.h"

namespace mw {

namespace hostlist {

// Offsets in the list block.
inline constexpr uint32_t kKind = 0;        // u16 label kind (kKind* below)
inline constexpr uint32_t kLevel = 2;       // u16 list level + 1 (1..9)
inline constexpr uint32_t kSuffix = 4;      // u8 character after the label: 9, 32 or 1
inline constexpr uint32_t kFlags = 5;       // u16 kFlag* bits
inline constexpr uint32_t kNumber = 7;      // u16 number, 1..65535
inline constexpr uint32_t kCharBefore = 9;  // u16 separator character before the number
inline constexpr uint32_t kCharAfter = 11;  // u16 character after the number
inline constexpr uint32_t kBulletByte = 13; // u8 bullet as a byte
inline constexpr uint32_t kBulletSize = 14; // u16 bullet size (half-points x 10), 0xFFFF default
inline constexpr uint32_t kPrefixId = 16;   // u16 string id of the text before the number
inline constexpr uint32_t kSuffixId = 18;   // u16 string id of the text after the number
inline constexpr uint32_t kBullet = 20;     // u16 bullet character
inline constexpr uint32_t kFontId = 22;     // u16 string id of the bullet font's name
inline constexpr uint32_t kTextColour = 24; // u32
inline constexpr uint32_t kShading = 28;    // u32
inline constexpr uint32_t kSize = 32;
static_assert(kShading + 4 == kSize && kSize == HostParaFormat::kListBlockSize);
static_assert(HostParaFormat::kListBlock + kPrefixId == HostParaFormat::kListNameIds[0]);
static_assert(HostParaFormat::kListBlock + kSuffixId == HostParaFormat::kListNameIds[1]);
static_assert(HostParaFormat::kListBlock + kFontId == HostParaFormat::kListNameIds[2]);

inline constexpr uint16_t kKindNone = 1, kKindBullet = 2, kKindDecimal = 3, kKindLowerLetter = 4,
                          kKindUpperLetter = 5, kKindUpperRoman = 6, kKindLowerRoman = 7;
inline constexpr uint16_t kFlagRestart = 0x1, kFlagContinue = 0x2, kFlagNumber = 0x4,
                          kFlagTiered = 0x8;
inline constexpr uint8_t kDefaultBulletByte = 183;
inline constexpr uint16_t kDefaultBulletSize = 0xFFFF;

}  // namespace hostlist

// The fields of a list block as the import fills them.
struct HostListLabel {
    uint16_t kind = hostlist::kKindNone;
    uint16_t level = 0;  // list level + 1
    uint8_t suffix = 0;
    uint16_t flags = 0;
    uint16_t number = 0;
    uint16_t charBefore = 0;
    uint16_t charAfter = 0;
    uint8_t bulletByte = 0;
    uint16_t bulletSize = 0;
    uint16_t prefixId = 0;
    uint16_t suffixId = 0;
    uint16_t bullet = 0;
    uint16_t fontId = 0;
    uint32_t textColour = 0x40000000;
    uint32_t shading = 0x50000000;

    bool operator==(const HostListLabel&) const = default;

    // Writes the 32 bytes at `out32`.
    void EncodeTo(uint8_t* out32) const;
    // Reads the 32 bytes at `block32`.
    static HostListLabel DecodeFrom(const uint8_t* block32);
    // Writes the label into the list block of `format`.
    void StoreIn(HostParaFormat& format) const { EncodeTo(&format.bytes[HostParaFormat::kListBlock]); }
};

// The number a label shows for counter `value`: roman kinds reduce it modulo
// 4000 (the remainder keeps the sign), and a result outside 1..65535 gives 1.
uint16_t ListLabelNumber(uint16_t kind, int64_t value);

}  // namespace mw
