#include "import/parts/settings_props.h"

#include <limits>

#include "common/value_parse.h"
#include "common/wide_string.h"

namespace mw {

namespace {

constexpr std::u16string_view kProducerPrefix = u"MV_ZEL ";
constexpr size_t kMinimumApplicationLength = 8;
constexpr uint32_t kMvVerMinimumMajor = 24;
constexpr uint32_t kMvVerMinimumBuild = 310;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

struct SlotName {
    std::u16string_view name;
    int32_t slot;
};

// Attribute names of w:clrSchemeMapping and the slots they map.
constexpr SlotName kMappingTargets[] = {
    {u"accent1", 0},
    {u"accent2", 1},
    {u"accent3", 2},
    {u"accent4", 3},
    {u"accent5", 4},
    {u"accent6", 5},
    {u"bg1", 6},
    {u"bg2", 7},
    {u"t1", 15},
    {u"t2", 16},
    {u"followedHyperlink", 10},
    {u"hyperlink", 11},
};

// Values of w:clrSchemeMapping and the slots they name.
constexpr SlotName kMappingSources[] = {
    {u"accent1", 0},    {u"accent2", 1}, {u"accent3", 2},
    {u"accent4", 3},    {u"accent5", 4}, {u"accent6", 5},
    {u"dark1", 8},      {u"dark2", 9},   {u"followedHyperlink", 10},
    {u"hyperlink", 11}, {u"light1", 12}, {u"light2", 13},
};

template <size_t N>
int32_t FindSlot(const SlotName (&table)[N], std::u16string_view name) {
    for (const SlotName& entry : table) {
        if (entry.name == name) return entry.slot;
    }
    return -1;
}

}  // namespace

bool ParseVersionNumbers(std::u16string_view text, std::array<uint32_t, 4>& out) {
    out = {};
    std::array<uint32_t, 4> numbers{};
    size_t i = 0;
    for (size_t n = 0; n < numbers.size(); ++n) {
        const size_t start = i;
        uint64_t value = 0;
        while (i < text.size() && IsDigit(text[i])) {
            value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
            if (value > std::numeric_limits<uint32_t>::max()) {
                value = std::numeric_limits<uint32_t>::max();
            }
            ++i;
        }
        if (i == start) return false;
        numbers[n] = static_cast<uint32_t>(value);
        if (n + 1 < numbers.size()) {
            if (i >= text.size() || text[i] != u'.') return false;
            ++i;
        }
    }
    out = numbers;
    return true;
}

ProducerVersionResult ParseProducerVersionText(std::u16string_view text, bool fromMvVer) {
    ProducerVersionResult result;
    std::u16string trimmed(text);
    TrimSpaces(trimmed);
    std::u16string_view version = trimmed;
    if (!fromMvVer) {
        if (trimmed.size() < kMinimumApplicationLength ||
            version.substr(0, kProducerPrefix.size()) != kProducerPrefix) {
            return result;
        }
        version.remove_prefix(kProducerPrefix.size());
    }
    std::array<uint32_t, 4> numbers{};
    const bool parsed = ParseVersionNumbers(version, numbers);
    if (fromMvVer) {
        result.accepted =
            parsed && numbers[0] >= kMvVerMinimumMajor && numbers[2] >= kMvVerMinimumBuild;
    } else {
        result.accepted = true;
    }
    result.parsed = parsed && result.accepted;
    if (result.parsed) result.version = numbers;
    return result;
}

bool StoreCustomPropertyValue(CustomValueKind kind, const std::u16string& text,
                              CustomProperty& property) {
    std::u16string value = text;
    switch (kind) {
        case CustomValueKind::kBoolean: {
            TrimSpaces(value);
            bool on = false;
            if (!ParseXsdBoolean(value, &on)) return false;
            property.SetType(CustomProperty::kBoolean);
            return property.SetValueText(on ? u"True" : u"False");
        }
        case CustomValueKind::kInt32: {
            TrimSpaces(value);
            size_t end = value.empty() || value[0] != u'-' ? 0 : 1;
            const size_t digits = end;
            while (end < value.size() && IsDigit(value[end])) ++end;
            if (end == digits) return false;
            value.resize(end);
            property.SetType(CustomProperty::kInt32);
            return property.SetValueText(value);
        }
        case CustomValueKind::kDouble:
            TrimSpaces(value);
            if (value.empty()) return false;
            for (char16_t& c : value) {
                if (c == u',') c = u'.';
            }
            property.SetType(CustomProperty::kDouble);
            return property.SetValueText(value);
        case CustomValueKind::kString:
            property.valueType = CustomProperty::kVtLpwstr;
            property.valueText = value;
            return property.SetString();
        case CustomValueKind::kNone:
            break;
    }
    return false;
}

int32_t ColourMappingTargetSlot(std::u16string_view attributeName) {
    return FindSlot(kMappingTargets, attributeName);
}

int32_t ColourMappingSourceSlot(std::u16string_view value) {
    return FindSlot(kMappingSources, value);
}

}  // namespace mw
