// Value rules of the settings and document-properties readers of the import:
// the producer version of a document, the values of custom properties and the
// colour-scheme mapping of the settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/custom_properties.h"

namespace mw {

// Reads four decimal numbers separated by "." from the start of `text` into
// `out` (characters behind the fourth number are ignored; a number too large
// for u32 saturates). False, with `out` zeroed, when a number has no digits or
// one of the first three is not followed by ".".
bool ParseVersionNumbers(std::u16string_view text, std::array<uint32_t, 4>& out);

// The outcome of a producer-version text: whether it names this filter as the
// producer (accepted) and the version when it parsed (zeros otherwise).
struct ProducerVersionResult {
    bool accepted = false;
    bool parsed = false;
    std::array<uint32_t, 4> version{};
};

// The producer version of an Application text (fromMvVer false: at least
// eight characters, beginning with "MV_ZEL ", any version accepted) or of a
// mvVer value (fromMvVer true: accepted when it parses with a first number of
// at least 24 and a third of at least 310). The text is trimmed of blanks.
ProducerVersionResult ParseProducerVersionText(std::u16string_view text, bool fromMvVer);

// The kinds of custom property value elements.
enum class CustomValueKind : int32_t {
    kNone = -1,
    kBoolean = CustomProperty::kBoolean,
    kDouble = CustomProperty::kDouble,
    kInt32 = CustomProperty::kInt32,
    kString = CustomProperty::kString,
};

// Stores `text`, the collected text of the value element of `kind`, as the
// value of `property` by the rules of its kind (Boolean an xsd:boolean,
// Int32 an optional "-" and digits with anything behind them cut off, Double
// a non-empty text with "," turned into ".", String with its "_xHHHH_"
// escapes decoded). False when the text does not pass or the kind is kNone.
bool StoreCustomPropertyValue(CustomValueKind kind, const std::u16string& text,
                              CustomProperty& property);

// The theme colour slot an attribute of w:clrSchemeMapping maps (bg1, t1,
// bg2, t2, accent1..accent6, hyperlink, followedHyperlink), -1 for any other
// attribute name.
int32_t ColourMappingTargetSlot(std::u16string_view attributeName);
// The theme colour slot a value of w:clrSchemeMapping names (accent1..6,
// dark1, dark2, light1, light2, hyperlink, followedHyperlink), -1 otherwise.
int32_t ColourMappingSourceSlot(std::u16string_view value);

// Copies, in order, slot `second` into slot `first` of each pair of `mapping`
// for a set of 17 theme colour slots.
// REQUIRES: every index of `mapping` is below 17.
template <typename Slots>
void ApplyColourSchemeMapping(Slots& slots,
                              const std::vector<std::pair<uint8_t, uint8_t>>& mapping) {
    for (const auto& [target, source] : mapping) {
        if (target != source) slots[target] = slots[source];
    }
}

}  // namespace mw
