// The settings and document properties of one import (ImportSettingsProps)
// and the value rules of their readers: the producer version of a document,
// the values of custom properties, the colour-scheme mapping and the
// document-protection attributes of the settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/custom_properties.h"
#include "import/core/host_exchange.h"
#include "xml/name_tables.h"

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

// Applies one attribute of w:documentProtection to `record` (attributes the
// record does not take are ignored).
void ApplyDocumentProtectionAttribute(ProtectionRecord& record, AttributeCode code,
                                      const std::u16string& value);

class CDocData;

// What the settings part and the core, extended and custom property parts
// give one import: switches, compatibility words, producer version, colour
// mapping and document information, and the custom property being read.
class ImportSettingsProps {
  public:
    // Status bits (status).
    static constexpr uint32_t kProducerKnown = 0x400;  // written by this filter
    static constexpr uint32_t kHtmlAutoSpacing = 0x20000;
    // A table's first cell margin is at least half the cell's left border
    // width (cleared for documents of producer 14.0.100.500); 0x800000 is set
    // for producers before 29.
    static constexpr uint32_t kCellMarginCoversBorder = 0x40000;
    static constexpr uint32_t kEvenAndOddHeaders = 0x80000;
    static constexpr uint32_t kCompatSwitch800000 = 0x800000;
    static constexpr uint32_t kInitialStatus = kHtmlAutoSpacing | kCellMarginCoversBorder;
    // Settings switches (switches).
    static constexpr uint32_t kTrackRevisions = 0x1;
    static constexpr uint32_t kDoNotTrackFormatting = 0x2;
    static constexpr uint32_t kDoNotTrackMoves = 0x4;
    // Header and footer word (headerFooterBorders).
    static constexpr uint32_t kBordersSurroundHeader = 0x2;
    static constexpr uint32_t kBordersSurroundFooter = 0x4;
    // Second compatibility word (compatWord2).
    static constexpr uint32_t kCompatTabHangingIndent = 0x1;
    static constexpr uint32_t kCompatProducerKnown = 0x4;
    static constexpr uint32_t kCompatNewerProducer = 0x8;
    // Document-information flags (docInfoFlags).
    static constexpr uint32_t kInfoCreated = 0x001, kInfoModified = 0x002, kInfoCreator = 0x004,
                              kInfoSubject = 0x008, kInfoApplication = 0x010, kInfoKeywords = 0x020,
                              kInfoTitle = 0x040, kInfoHyperlinkBase = 0x080,
                              kInfoCustomProperties = 0x400;

    // Whether `code` names an on/off element of the settings that
    // ApplySwitch takes.
    static bool IsSwitchElement(ElementCode code);
    // Sets (on) or clears the bit of on/off element `code`; the
    // bordersDoNotSurround elements clear their bit when on.
    void ApplySwitch(ElementCode code, bool on);
    // Records one attribute of w:clrSchemeMapping when both its name and its
    // value name theme colour slots.
    void AddColourMapping(std::u16string_view attributeName, std::u16string_view value);
    // Offers a producer-version text (an Application text, or with fromMvVer
    // the val of mvVer); nothing once the producer is known. When accepted
    // sets kProducerKnown and kCompatProducerKnown and, for a version that
    // parsed, the compatibility switches; producerVersion keeps the version
    // (zeros when not accepted or not parsed).
    void OfferProducerVersion(std::u16string_view text, bool fromMvVer);

    bool EvenAndOddHeaders() const { return (status & kEvenAndOddHeaders) != 0; }
    bool HtmlAutoSpacing() const { return (status & kHtmlAutoSpacing) != 0; }
    bool TabAtHangingIndent() const { return (compatWord2 & kCompatTabHangingIndent) != 0; }

    // Stores the collected text of core property `element` (title into the
    // document's second string, the rest into `info`; the dates wait for
    // FinishCoreDates) and sets its flag.
    void StoreCoreText(ElementCode element, std::u16string text, DocumentInfo& info, CDocData& doc);
    // Parses the collected created and modified texts; one that does not
    // parse loses its flag and its text.
    void FinishCoreDates(DocumentInfo& info);
    // Stores the collected text of extended property `element` (Application,
    // which is also offered as producer version, or HyperlinkBase).
    void StoreExtendedText(ElementCode element, std::u16string text, ImportHostExchange& exchange);

    // Starts a custom property named `name` with format id `formatId`
    // (trimmed and upper-cased here); false, with nothing kept, unless it
    // has a name and the custom property format id.
    bool BeginCustomProperty(std::u16string_view name, std::u16string formatId);
    // The value element of the property being read and its collected text.
    void SetCustomValueKind(CustomValueKind kind) { customValueKind_ = kind; }
    void SetCustomValueText(std::u16string text) { customValueText_ = std::move(text); }
    // Ends the property: appended to `out` when its value passes its kind.
    void EndCustomProperty(std::vector<CustomProperty>& out);

    uint32_t status = kInitialStatus;
    uint32_t switches = 0;
    uint32_t headerFooterBorders = kBordersSurroundHeader | kBordersSurroundFooter;
    uint32_t compatWord2 = kCompatTabHangingIndent;
    std::array<uint32_t, 4> producerVersion{};
    // w:clrSchemeMapping: (target slot, source slot) pairs over the 17 theme
    // colour slots, in attribute order (ApplyColourSchemeMapping).
    std::vector<std::pair<uint8_t, uint8_t>> colourSchemeMapping;
    uint32_t docInfoFlags = 0;
    std::u16string createdText, modifiedText;
    int32_t propertyElement = -1;  // ElementCode of the property text being collected

  private:
    void ResetCustomProperty();

    CustomProperty customProperty_;  // the custom property being read
    CustomValueKind customValueKind_ = CustomValueKind::kNone;
    std::u16string customValueText_;
    bool customPropertyWanted_ = false;
};

}  // namespace mw
