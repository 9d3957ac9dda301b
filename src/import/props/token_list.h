// Property token lists: the stored formatting of styles, table-style
// conditions and list levels, applied later on top of other formatting.
//
// A list is a flat sequence of u32 words. Element and attribute codes are
// QualifiedIds (NamespaceId << 16 | ElementCode or AttributeCode) as the
// document gave them, so Strict and Transitional names give different but
// equivalent codes. Entries:
//   simple:       element code, value
//   group:        element code, {attribute code, value}..., kTokenEnd
//   nested group: element code, {sub-element code, {attribute code, value}...,
//                 kTokenEnd}..., kTokenEnd
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "import/props/attr_sets.h"
#include "xml/name_tables.h"

namespace mw {

using PropertyTokenList = std::vector<uint32_t>;

// Terminator of a group or sub-group.
inline constexpr uint32_t kTokenEnd = 0xFFFFFFFFu;

// The code of a WordprocessingML element or attribute in the Transitional
// (`strict` false) or Strict namespace.
constexpr uint32_t WordToken(ElementCode code, bool strict = false) {
    const NamespaceId ns =
        strict ? NamespaceId::kStrictWordprocessingmlMain : NamespaceId::kWordprocessingmlMain;
    return (static_cast<uint32_t>(ns) << 16) | (static_cast<uint32_t>(code) & 0xFFFFu);
}
constexpr uint32_t WordToken(AttributeCode code, bool strict = false) {
    const NamespaceId ns =
        strict ? NamespaceId::kStrictWordprocessingmlMain : NamespaceId::kWordprocessingmlMain;
    return (static_cast<uint32_t>(ns) << 16) | (static_cast<uint32_t>(code) & 0xFFFFu);
}

// The local code of a token when it names a WordprocessingML element or
// attribute in either namespace; -1 for any other word.
constexpr int32_t WordTokenCode(uint32_t token) {
    const uint32_t ns = token >> 16;
    if (ns != static_cast<uint32_t>(NamespaceId::kWordprocessingmlMain) &&
        ns != static_cast<uint32_t>(NamespaceId::kStrictWordprocessingmlMain)) {
        return -1;
    }
    return static_cast<int32_t>(token & 0xFFFFu);
}

// Group readers: each reads one group body (its element code already
// consumed) from `cursor` through its terminator and leaves `cursor` behind
// it. True at the terminator or at `end`; false at an attribute code that
// does not belong to the group (`cursor` then stands behind that code).
// REQUIRES: cursor <= end, both within one list.
bool ReadBorderTokens(Border& out, const uint32_t*& cursor, const uint32_t* end);
bool ReadShadingTokens(Shading& out, const uint32_t*& cursor, const uint32_t* end);
bool ReadWidthTokens(WidthValue& out, const uint32_t*& cursor, const uint32_t* end);

// Table-style conditions in the order of the ST_TblStyleOverrideType names.
enum TableCondition : std::size_t {
    kCondBand1Horz = 0,
    kCondBand1Vert,
    kCondBand2Horz,
    kCondBand2Vert,
    kCondFirstCol,
    kCondFirstRow,
    kCondLastCol,
    kCondLastRow,
    kCondNeCell,
    kCondNwCell,
    kCondSeCell,
    kCondSwCell,
    kCondWholeTable,
    kTableConditionCount,
};

// The condition-mask bit of each condition (by TableCondition).
inline constexpr std::array<uint32_t, kTableConditionCount> kTableConditionBits = {
    0x20, 0x80, 0x10, 0x40, 0x200, 0x800, 0x100, 0x400, 0x8, 0x4, 0x2, 0x1, 0x1000};

// Applies the paragraph and run lists of the conditions present in `mask`
// (the whole-table condition excluded) in the order band1Horz, band2Horz,
// band1Vert, band2Vert, firstCol, lastCol, firstRow, lastRow, nwCell, neCell,
// swCell, seCell, so that later conditions override earlier ones. Empty lists
// are passed over; run lists are applied without options.
void ApplyTableConditions(ParaAttrSet& para, CharAttrSet& run, uint32_t mask,
                          const std::array<PropertyTokenList, kTableConditionCount>& paraLists,
                          const std::array<PropertyTokenList, kTableConditionCount>& runLists);

}  // namespace mw
