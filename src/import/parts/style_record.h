// StyleRecord: one w:style of the styles part as the import keeps it (ids,
// parent, built-in row, flags, the final attribute sets and the stored token
// lists, with the conditional lists of a table style).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/host_style_record.h"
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

}  // namespace mw
