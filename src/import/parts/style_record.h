// StyleRecord: one w:style of the styles part as the import keeps it (ids,
// parent, built-in row, flags, the final attribute sets and the stored token
// lists, with the conditional lists of a table style), and the layout of the
// host style record the import hands to the host document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "import/props/attr_sets.h"
#include "import/props/token_list.h"

namespace mw {

// Style types (w:type).
inline constexpr int32_t kStyleCharacter = 0;
inline constexpr int32_t kStyleNumbering = 1;
inline constexpr int32_t kStyleParagraph = 2;
inline constexpr int32_t kStyleTable = 3;
inline constexpr int32_t kStyleUnknown = -1;

// StyleRecord::flags.
inline constexpr uint32_t kStyleCustom = 0x0001;
inline constexpr uint32_t kStyleDefault = 0x0002;
inline constexpr uint32_t kStyleBasedOnSettled = 0x0004;
inline constexpr uint32_t kStyleInProgress = 0x0008;
inline constexpr uint32_t kStyleToHost = 0x0010;
inline constexpr uint32_t kStyleMerged = 0x0020;
inline constexpr uint32_t kStyleTocLevel = 0x0080;
inline constexpr uint32_t kStyleTocTitle = 0x0100;

struct StyleRecord {
    uint32_t styleId = 0;       // style-id pool id, 0 none
    uint32_t name = 0;          // style-name pool id, 0 none
    uint32_t basedOnId = 0;     // style-id pool id
    uint32_t basedOnIndex = 0;  // 1-based StyleRecord, 0 unresolved or none
    uint32_t nextId = 0;        // style-id pool id
    uint32_t linkId = 0;        // style-id pool id
    size_t hostBlockPosition = 0;
    int32_t builtin = -1;  // built-in style row, -1 none
    int32_t type = kStyleParagraph;
    uint32_t flags = 0;
    ParaAttrSet paraAttrs;
    CharAttrSet charAttrs;
    PropertyTokenList pPr;
    PropertyTokenList rPr;
    std::array<uint32_t, 2> runMasks{};  // run properties given (first, second)
    uint32_t hostNumber = 0;             // 1-based among the styles sent, 0 none
    PropertyTokenList tblPr;
    PropertyTokenList trPr;
    PropertyTokenList tcPr;
    // Condition masks: table parts (tblPr | trPr | tcPr), then by kind.
    uint32_t tablePartsMask = 0;
    uint32_t tblPrMask = 0;
    uint32_t trPrMask = 0;
    uint32_t tcPrMask = 0;
    uint32_t pPrMask = 0;
    uint32_t rPrMask = 0;
    int32_t condition = -1;  // the w:tblStylePr being read, -1 outside one
    std::array<PropertyTokenList, kTableConditionCount> condTblPr;
    std::array<PropertyTokenList, kTableConditionCount> condTrPr;
    std::array<PropertyTokenList, kTableConditionCount> condTcPr;
    std::array<PropertyTokenList, kTableConditionCount> condPPr;
    std::array<PropertyTokenList, kTableConditionCount> condRPr;
};

// The host style record: a 274-byte head and the UTF-16 name with its
// terminator; the u32 at 0 is the record's size.
namespace hoststyle {
inline constexpr uint32_t kSize = 0, kType = 4, kFlags = 6, kBasedOn = 8, kCharFormat = 10,
                          kPosition = 140, kColour = 142, kShading = 146, kParaFormat = 150,
                          kListBlock = 212, kNext = 244, kNameBytes = 246, kPropertyMask = 248,
                          kBuiltinIndex = 256, kEffects = 259, kOutline = 260, kLeaders = 261,
                          kLanguage = 268, kScale = 270, kSpacing = 272, kHeadSize = 274;
static_assert(kCharFormat + 130 == kPosition);
static_assert(kParaFormat + 62 == kListBlock && kListBlock + 32 == kNext);
static_assert(kLeaders + 7 == kLanguage && kSpacing + 2 == kHeadSize);
inline constexpr uint16_t kTypeParagraph = 1, kTypeCharacter = 2;
inline constexpr uint16_t kFlagsBuiltin = 3;
// Character-style property mask bits.
inline constexpr uint32_t kMaskFonts = 0x0001, kMaskSize = 0x0002, kMaskBold = 0x0004,
                          kMaskItalic = 0x0008, kMaskUnderline = 0x0010, kMaskStrike = 0x0020,
                          kMaskPosition = 0x0040, kMaskColour = 0x0080, kMaskShading = 0x0100,
                          kMaskLanguage = 0x0200, kMaskVertAlign = 0x0400, kMaskCaps = 0x0800,
                          kMaskSpacing = 0x1000, kMaskScale = 0x2000, kMaskAll = 0x3FFF;
}  // namespace hoststyle

}  // namespace mw
