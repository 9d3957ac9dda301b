/*
 * Translates between a list of custom properties and the host's memory block of them. Reading
 * fills each property through its setters, type before value, because the value is checked and
 * stored according to the type index. Writing escapes the texts first, sizes the block from the
 * result and then fills it front to back. Setters that can refuse input do so before changing a
 * field, so a refused call leaves the property as it was. Writing uses only the name, type name
 * and value text, not the variant fields.
 */
#include "host/custom_properties.h"

#include <array>
#include <cstring>

#include "common/wide_string.h"
#include "common/xml_text.h"

namespace mw {

namespace {

// The order is that of kBoolean to kString, and kVtForType follows it too. typeIndex selects from
// both tables, so all three have to change together.
constexpr std::array<std::u16string_view, 4> kTypeNames = {u"Boolean", u"Double", u"Int32",
                                                           u"String"};
constexpr uint16_t kVtForType[4] = {CustomProperty::kVtBool, CustomProperty::kVtR8,
                                    CustomProperty::kVtI4, CustomProperty::kVtLpwstr};

constexpr char16_t kSeparator = 0x0001;
// Least code units of a block that can hold a property.
constexpr uint64_t kMinimumUnits = 6;

// The text with U+0000 and U+0001 written as escapes.
std::u16string EscapeBlockText(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c == 0) {
            out += u"_x0000_";
        } else if (c == kSeparator) {
            out += u"_x0001_";
        } else {
            out += c;
        }
    }
    return out;
}

// Stores the low byte first, as the reader expects: U+0041 becomes 41 00. p is taken by reference
// and ends behind the text, where the next field goes.
void PutUnits(uint8_t*& p, std::u16string_view s) {
    for (char16_t c : s) {
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p += 2;
    }
}

void PutUnit(uint8_t*& p, char16_t c) {
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p += 2;
}

}  // namespace

bool CustomProperty::SetTypeByName(std::u16string_view text) {
    for (size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == text) {
            typeIndex = int32_t(i);
            typeName.assign(kTypeNames[i]);
            return true;
        }
    }
    return false;
}

bool CustomProperty::SetValueText(const std::u16string& text) {
    switch (typeIndex) {
        case kBoolean:
            if (text != u"True" && text != u"False") return false;
            valueType = kVtBool;
            boolValue = text == u"True" ? kVariantTrue : 0;
            valueText = text;
            return true;
        case kDouble:
        case kInt32:
            if (text.empty()) return false;
            valueType = kVtForType[typeIndex];
            valueText = text;
            return true;
        case kString:
            valueType = kVtLpwstr;
            valueText = text;
            // Works on the copy in valueText, so the caller's text stays unescaped. SetString is
            // the way back.
            EncodeXmlEscapes(valueText, false);
            return true;
        default:
            return false;
    }
}

bool CustomProperty::SetType(uint32_t index) {
    if (index >= kTypeNames.size()) return false;
    typeIndex = int32_t(index);
    typeName.assign(kTypeNames[index]);
    return true;
}

bool CustomProperty::SetBoolean(bool b) {
    valueText = b ? u"True" : u"False";
    typeIndex = kBoolean;
    typeName.assign(kTypeNames[kBoolean]);
    return true;
}

bool CustomProperty::SetString() {
    DecodeXmlEscapes(valueText);
    typeIndex = kString;
    typeName.assign(kTypeNames[kString]);
    return true;
}

bool CustomProperty::SetName(std::u16string_view text) {
    name.assign(text);
    TrimSpaces(name);
    return true;
}

void CustomProperty::ClearValue() {
    // typeName and valueText keep their old contents until ClearStrings.
    valueType = kVtEmpty;
    boolValue = 0;
    typeIndex = kUnset;
}

void CustomProperty::ClearStrings() {
    name.clear();
    typeName.clear();
    valueText.clear();
}

bool AssignTrimmed(std::u16string& target, const std::u16string& source) {
    target = source;
    TrimSpaces(target);
    return true;
}

void ParseCustomProperties(std::vector<CustomProperty>& out, HGLOBAL block) {
    out.clear();
    if (!block) return;
    // An odd last byte is dropped, so unit() stays inside the block for every index below units.
    uint64_t units = GlobalHandleSize(block) / 2;
    if (units < kMinimumUnits) return;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLockHandle(block));
    if (!bytes) return;
    auto unit = [bytes](uint64_t i) { return char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    // Reads [pos, next stop) into s; the stop's index, or `units` at the end.
    auto readTo = [&](uint64_t pos, bool zeroEnds, std::u16string& s) {
        s.clear();
        while (pos < units) {
            char16_t c = unit(pos);
            if (c == kSeparator || (c == 0 && zeroEnds)) break;
            // Returning units makes the test after each call treat this like a field that has no
            // end.
            if (c == 0) return units;  // a zero inside the field: malformed
            s += c;
            ++pos;
        }
        return pos;
    };
    uint64_t pos = 0;
    std::u16string field;
    // For A, Int32 and 5 the name stops at unit 1, the type at 7, the empty reserved field at 8
    // and the value at 10; unit 11 is 0 and ends the list.
    for (;;) {
        // Name, type and the reserved field each end at U+0001.
        uint64_t stop = readTo(pos, false, field);
        if (stop >= units) break;
        CustomProperty p;
        p.name = field;
        stop = readTo(stop + 1, false, field);
        if (stop >= units || !p.SetTypeByName(field)) break;
        stop = readTo(stop + 1, false, field);
        if (stop >= units) break;
        // The value ends at U+0000 or U+0001.
        stop = readTo(stop + 1, true, field);
        if (stop >= units || !p.SetValueText(field)) break;
        // A property without a name is skipped, but reading goes on behind it.
        if (!p.name.empty()) out.push_back(std::move(p));
        // The end of the block also ends the list, so a block that lacks the closing U+0000 still
        // gives its last property.
        if (stop + 1 >= units || unit(stop + 1) == 0) break;
        pos = stop + 1;
    }
    // Malformed input leaves the loop by break rather than return, so that the lock is released
    // here.
    GlobalUnlockHandle(block);
}

void WriteCustomProperties(const std::vector<CustomProperty>& properties, GlobalMemory& out) {
    // Freed before the test for an empty list, which then leaves the null handle that stands for
    // no properties.
    out.Free();
    if (properties.empty()) return;
    struct Fields {
        std::u16string name, type, value;
    };
    // Escaped before the allocation because escapes lengthen the text: one U+0000 becomes seven
    // units.
    std::vector<Fields> fields;
    fields.reserve(properties.size());
    // Starts with the two bytes of the closing U+0000.
    uint64_t bytes = 2;
    for (const auto& p : properties) {
        fields.push_back(
            {EscapeBlockText(p.name), EscapeBlockText(p.typeName), EscapeBlockText(p.valueText)});
        const Fields& f = fields.back();
        // Two bytes a unit; the 8 are three separators and the U+0000 behind the value. A, Int32
        // and 5 need 2 + 7 * 2 + 8 = 24 bytes. This sum must match what the loop below writes.
        bytes += (uint64_t(f.name.size()) + f.type.size() + f.value.size()) * 2 + 8;
    }
    auto* p = static_cast<uint8_t*>(out.AllocateLocked(GHND, bytes));
    for (const auto& f : fields) {
        PutUnits(p, f.name);
        PutUnit(p, kSeparator);
        PutUnits(p, f.type);
        PutUnit(p, kSeparator);
        // The reserved field is written empty, so its separator follows at once; the reader needs
        // all three.
        PutUnit(p, kSeparator);
        PutUnits(p, f.value);
        PutUnit(p, 0);
    }
    // The final U+0000 is the zero-filled last unit.
    out.Unlock();
}

}  // namespace mw
