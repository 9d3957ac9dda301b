// The host style record: one style of the host document. The records stand
// back to back in the document data's blob, each a 274-byte head followed by
// the style name in UTF-16 with its terminator; the u32 at 0 is the record's
// size. The import's styles writer encodes them and the export's style table
// decodes them, both through the definitions here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_records.h"

namespace mw {

namespace hoststyle {

// Offsets in the record.
inline constexpr uint32_t kSize = 0;            // u32 record size: kHeadSize + name bytes
inline constexpr uint32_t kType = 4;            // u16 kTypeParagraph or kTypeCharacter
inline constexpr uint32_t kFlags = 6;           // u16, bits 0-1 = kFlagsBuiltin: a built-in style
inline constexpr uint32_t kBasedOn = 8;         // i16 based-on style number, 1-based, 0 none
inline constexpr uint32_t kCharFormat = 10;     // HostCharFormat base (50 bytes)
inline constexpr uint32_t kCharFormatExt = 60;  // HostCharFormat extension (80 bytes)
inline constexpr uint32_t kPosition = 140;      // i16 position, twips
inline constexpr uint32_t kColour = 142;        // u32 text colour
inline constexpr uint32_t kShading = 146;       // u32 shading colour
inline constexpr uint32_t kParaFormat = 150;    // paragraph format bytes 0..19, then the tabs
inline constexpr uint32_t kTabSlots = 170;      // 14 tab slots: u8 kind, u16 position
// The paragraph format's extension: its 32-byte list block (format bytes 20..51).
inline constexpr uint32_t kListBlock = 212;
inline constexpr uint32_t kNext = 244;          // u16 next style number, 1-based, 0 none
inline constexpr uint32_t kNameBytes = 246;     // u16 name bytes, terminator included
inline constexpr uint32_t kPropertyMask = 248;  // u16 kMask* bits of a character style
inline constexpr uint32_t kBuiltinIndex = 256;  // u16 built-in style row
inline constexpr uint32_t kEffects = 259;       // u8 effects (vertical alignment, capitals)
inline constexpr uint32_t kOutline = 260;       // u8 paragraph format byte 108 (outline + 1)
inline constexpr uint32_t kLeaders = 261;       // 7 bytes: the 14 tab leaders two to a byte
inline constexpr uint32_t kLanguage = 268;      // u16 LCID
inline constexpr uint32_t kScale = 270;         // u16 percent
inline constexpr uint32_t kSpacing = 272;       // i16 character spacing, twips
inline constexpr uint32_t kHeadSize = 274;      // the name follows

inline constexpr uint32_t kParaFormatSize = hostblock::kParaFormatBaseSize;
inline constexpr uint32_t kListBlockSize = hostblock::kParaFormatExtSize;
inline constexpr uint32_t kLeaderBytes = 7;
static_assert(kCharFormat + HostCharFormat::kBaseSize == kCharFormatExt);
static_assert(kCharFormatExt + HostCharFormat::kExtSize == kPosition);
static_assert(kParaFormat + kParaFormatSize == kListBlock);
static_assert(kTabSlots == kParaFormat + 20 && kTabSlots + 14 * 3 == kListBlock);
static_assert(kListBlock + kListBlockSize == kNext);
static_assert(kLeaders + kLeaderBytes == kLanguage && kSpacing + 2 == kHeadSize);
static_assert(HostParaFormat::kListBlockSize == kListBlockSize);

inline constexpr uint16_t kTypeParagraph = 1, kTypeCharacter = 2;
inline constexpr uint16_t kFlagsBuiltin = 3;

// Property mask bits of a character style: which run properties the style
// gives. Paragraph styles and every run use kMaskAll.
inline constexpr uint16_t kMaskFonts = 0x0001, kMaskSize = 0x0002, kMaskBold = 0x0004,
                          kMaskItalic = 0x0008, kMaskUnderline = 0x0010, kMaskStrike = 0x0020,
                          kMaskPosition = 0x0040, kMaskColour = 0x0080, kMaskShading = 0x0100,
                          kMaskLanguage = 0x0200, kMaskVertAlign = 0x0400, kMaskCaps = 0x0800,
                          kMaskSpacing = 0x1000, kMaskScale = 0x2000, kMaskAll = 0x3FFF;

}  // namespace hoststyle

// The fields of a style record's head, as the styles writer fills them.
struct HostStyleHead {
    uint16_t type = hoststyle::kTypeParagraph;
    uint16_t flags = 0;
    uint16_t basedOn = 0;
    HostCharFormat charFormat;  // base and extension, 130 bytes
    int16_t position = 0;
    uint32_t colour = 0;
    uint32_t shading = 0;
    std::array<uint8_t, hoststyle::kParaFormatSize> paraFormat{};
    std::array<uint8_t, hoststyle::kListBlockSize> listBlock{};
    uint16_t next = 0;
    uint16_t propertyMask = 0;
    uint16_t builtinIndex = 0;
    uint8_t effects = 0;
    uint8_t outline = 0;
    std::array<uint8_t, hoststyle::kLeaderBytes> leaders{};
    uint16_t language = 0;
    uint16_t scale = 0;
    int16_t spacing = 0;

    // The paragraph part from a paragraph format: its bytes 0..19, the kind and
    // position of its 14 tab stops, their leaders packed two to a byte (even
    // slot in the low four bits), its list block and its outline byte. The
    // inverse of ConvertStyleParaFormat.
    void SetParaFormat(const HostParaFormat& f);
};

// A decoded view of one host style record (the bytes stay where they are).
struct HostStyleRecord {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;

    // The whole record for `head` and `name` (UTF-16 with its terminator
    // appended): size, head fields, name bytes and name.
    static std::vector<uint8_t> Encode(const HostStyleHead& head, std::u16string_view name);
    // Checks the record at [p, limit): its size and name length must fit the
    // bytes and the size must hold the head plus the name. False otherwise.
    static bool DecodeFrom(const uint8_t* p, const uint8_t* limit, HostStyleRecord* out);

    uint16_t Type() const;
    uint16_t Flags() const;
    int16_t BasedOn() const;
    uint16_t Next() const;
    uint16_t PropertyMask() const;
    uint16_t BuiltinIndex() const;
    int16_t Position() const;
    uint32_t Colour() const;
    uint32_t Shading() const;
    uint8_t Effects() const;
    uint8_t Outline() const;
    uint16_t Language() const;
    uint16_t Scale() const;
    int16_t Spacing() const;
    // The name without its terminator (cut at the first zero).
    std::u16string Name() const;
    // The character part as a HostCharFormat (ConvertHostCharFormat).
    void CharFormat(HostCharFormat& out) const;
    // The paragraph part with `outline` as its outline level.
    void ParaFormat(HostParaFormat& out, uint8_t outline) const;
};

}  // namespace mw
