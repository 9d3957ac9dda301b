// Small pieces the drawing readers share: word lookup in the short
// enumeration lists of the placement elements, the side of a rectangle
// attribute, the boolean of a lock or flag attribute, and the lock fields by
// attribute.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/value_parse.h"
#include "xml/name_tables.h"

namespace mw::dmlread {

// The three type letters that a host picture record gives the picture
// content type id; null for any other type.
const char* PictureTypeLetters(int32_t contentType);

// The index of `word` in `list`; -1 when absent.
template <size_t N>
int32_t IndexOf(const std::u16string_view (&list)[N], std::u16string_view word) {
    for (size_t i = 0; i < N; ++i)
        if (list[i] == word) return static_cast<int32_t>(i);
    return -1;
}

// The side (0 l, 1 t, 2 r, 3 b) that an attribute of a rectangle element
// gives; -1 for any other attribute.
inline int32_t SideOf(int32_t attributeCode) {
    using A = AttributeCode;
    constexpr A kSides[4] = {A::l, A::t, A::r, A::b};
    for (int32_t i = 0; i < 4; ++i)
        if (attributeCode == static_cast<int32_t>(kSides[i])) return i;
    return -1;
}

// A boolean lock or flag: set before it is parsed, so that any present text
// other than "0" or "false" counts as true.
inline uint8_t FlagValue(std::u16string_view text) {
    bool value = true;
    ParseXsdBoolean(text, &value);
    return value ? 1 : 0;
}

// Sets the lock of `code` in a shape, connector, picture or group locking
// record; other attributes are ignored.
template <typename Locks>
void SetLock(Locks& l, AttributeCode code, std::u16string_view text) {
    using A = AttributeCode;
    uint8_t* field = nullptr;
    switch (code) {
        case A::noGrp: field = &l.noGrp; break;
        case A::noSelect: field = &l.noSelect; break;
        case A::noRot: field = &l.noRot; break;
        case A::noChangeAspect: field = &l.noChangeAspect; break;
        case A::noMove: field = &l.noMove; break;
        case A::noResize: field = &l.noResize; break;
        default:
            if constexpr (requires { l.noEditPoints; }) {
                if (code == A::noEditPoints) field = &l.noEditPoints;
                if (code == A::noAdjustHandles) field = &l.noAdjustHandles;
                if (code == A::noChangeArrowheads) field = &l.noChangeArrowheads;
                if (code == A::noChangeShapeType) field = &l.noChangeShapeType;
            }
            if constexpr (requires { l.noCrop; }) {
                if (code == A::noCrop) field = &l.noCrop;
            }
            if constexpr (requires { l.noTextEdit; }) {
                if (code == A::noTextEdit) field = &l.noTextEdit;
            }
            if constexpr (requires { l.noUngrp; }) {
                if (code == A::noUngrp) field = &l.noUngrp;
            }
            break;
    }
    if (field != nullptr) *field = FlagValue(text);
}

}  // namespace mw::dmlread
