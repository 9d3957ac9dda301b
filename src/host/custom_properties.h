// Custom document properties (the user-defined name/value pairs of the
// document) and the host's block of them: UTF-16 text in a global memory
// handle, per property name U+0001 type U+0001 reserved U+0001 value U+0000,
// one more U+0000 behind the last; an empty list is a null handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/global_memory_owner.h"
#include "mwdocx/mwdocx.h"

namespace mw {

struct CustomProperty {
    // Variant type tags of `valueType`.
    static constexpr uint16_t kVtEmpty = 0, kVtI4 = 3, kVtR8 = 5, kVtBool = 11, kVtLpwstr = 31;
    // Type indices (the sorted type table).
    static constexpr int32_t kBoolean = 0, kDouble = 1, kInt32 = 2, kString = 3, kUnset = -1;
    static constexpr int16_t kVariantTrue = -1;

    std::u16string name;
    std::u16string typeName;   // "Boolean", "Double", "Int32" or "String"
    std::u16string valueText;  // the value as text
    uint16_t valueType = kVtEmpty;
    int16_t boolValue = 0;  // the value of a Boolean (kVariantTrue or 0)
    int32_t typeIndex = kUnset;

    // Looks the text up exactly in the type table; when found sets typeIndex
    // and typeName and gives true.
    bool SetTypeByName(std::u16string_view text);
    // Takes the value text by typeIndex: Boolean needs exactly "True" or
    // "False"; Double and Int32 a non-empty text (not checked further); a
    // String is kept with its control characters escaped as "_xHHHH_" (tab
    // and line feed kept). False for a rejected text or an unset type.
    bool SetValueText(const std::u16string& text);
    // False above 3; otherwise sets typeIndex and typeName.
    bool SetType(uint32_t index);
    // valueText "True" or "False" and the type Boolean; the variant is left.
    bool SetBoolean(bool b);
    // Decodes the "_xHHHH_" escapes of valueText in place; type String.
    bool SetString();
    // The name with leading and trailing blanks removed.
    bool SetName(std::u16string_view text);
    // Zeroes the variant and unsets the type.
    void ClearValue();
    void ClearStrings();
};

// target = source without leading and trailing blanks; true.
bool AssignTrimmed(std::u16string& target, const std::u16string& source);

// Reads the host's block (only locked, never freed) into `out`, which is
// emptied first. Reading stops at the first malformed or unknown property,
// keeping those before it; properties with an empty name are dropped. A null
// handle or a block of fewer than 6 code units gives an empty list.
void ParseCustomProperties(std::vector<CustomProperty>& out, HGLOBAL block);

// Releases `out`, then for a non-empty list writes the block into a new
// GMEM_MOVEABLE | GMEM_ZEROINIT handle owned by `out` (unlocked). U+0000 and
// U+0001 inside a name, type name or value are written as "_x0000_" and
// "_x0001_" so that they cannot end a field. Throws BadAllocation.
void WriteCustomProperties(const std::vector<CustomProperty>& properties, GlobalMemory& out);

}  // namespace mw
