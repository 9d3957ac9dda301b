/*
 * Turns the texts of settings, core, extended and custom properties into typed values, status bits
 * and compatibility bits. Most values are stored as they arrive, but three paths depend on order.
 * The first accepted producer version closes the matter for later offers, core dates wait as text
 * until FinishCoreDates parses them, and a custom property is gathered between BeginCustomProperty
 * and EndCustomProperty. The info flags record which values were supplied, and a failed date parse
 * withdraws its flag again.
 */
#include "import/parts/settings_props.h"

#include <limits>

#include "common/value_parse.h"
#include "common/wide_string.h"
#include "host/cdoc_data.h"

namespace mw {

namespace {

// The prefix is 7 characters with its space, so the minimum length of 8 guarantees at least one
// character after it.
constexpr std::u16string_view kProducerPrefix = u"MV_ZEL ";
constexpr size_t kMinimumApplicationLength = 8;
// The two minimums apply to the first and third version numbers, and just for text that comes from
// the mvVer setting.
constexpr uint32_t kMvVerMinimumMajor = 24;
constexpr uint32_t kMvVerMinimumBuild = 310;

// Must stay in upper case, since BeginCustomProperty upper-cases the incoming id before comparing.
constexpr std::u16string_view kCustomPropertyFormatId = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// An on/off value where an invalid one counts as on.
bool OnOffOrOn(std::u16string_view text) {
    bool on = true;
    if (!ParseOnOff(text, &on)) return true;
    return on;
}

// Clears the bit as well as setting it, so a later "off" undoes an earlier "on".
void SetBit(uint32_t& word, uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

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

// The match is exact, including case. A miss gives -1 because 0 is a valid slot, so callers must
// test for a negative result and not for zero.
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
            // Limiting after each digit keeps the next multiplication within 64 bits however long
            // the digit run is. 4294967296 and anything larger stand at 4294967295.
            if (value > std::numeric_limits<uint32_t>::max()) {
                value = std::numeric_limits<uint32_t>::max();
            }
            ++i;
        }
        // An empty component, as in "14..100.500", fails here instead of counting as 0.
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
        // `version` is a view into `trimmed`, so removing the prefix copies nothing, and `trimmed`
        // must outlive it.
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

// Converts the gathered text according to its kind and reports whether the property can be kept. A
// false result may leave the property with its type already set, so the caller has to discard it.
bool StoreCustomPropertyValue(CustomValueKind kind, const std::u16string& text,
                              CustomProperty& property) {
    std::u16string value = text;
    switch (kind) {
        case CustomValueKind::kBoolean: {
            TrimSpaces(value);
            bool on = false;
            if (!ParseXsdBoolean(value, &on)) return false;
            property.SetType(CustomProperty::kBoolean);
            // The stored text is one of two fixed spellings, whichever accepted form the source
            // used.
            return property.SetValueText(on ? u"True" : u"False");
        }
        case CustomValueKind::kInt32: {
            TrimSpaces(value);
            // Accepts an optional minus and a run of digits, and cuts off the rest: "-12.7" is
            // stored as "-12". A lone "-", an empty text or a leading "+" leaves no digits and is
            // refused.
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
            // A decimal comma becomes a point, so "3,5" is stored as "3.5".
            for (char16_t& c : value) {
                if (c == u',') c = u'.';
            }
            property.SetType(CustomProperty::kDouble);
            return property.SetValueText(value);
        // Strings keep their surrounding spaces, unlike the other kinds, because spaces can be
        // part of the value.
        case CustomValueKind::kString:
            property.valueType = CustomProperty::kVtLpwstr;
            property.valueText = value;
            return property.SetString();
        // No value of a known kind was recorded, so the property is refused.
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

// Passes one attribute to its setter on the record; codes not listed are ignored. Older and newer
// attribute names for the same value, such as hash and hashValue, lead to one setter.
void ApplyDocumentProtectionAttribute(ProtectionRecord& record, AttributeCode code,
                                      const std::u16string& v) {
    switch (code) {
        case AttributeCode::algIdExt:
            record.SetAlgIdExt(v);
            break;
        case AttributeCode::algIdExtSource:
            record.SetAlgIdExtSource(v);
            break;
        case AttributeCode::cryptProvider:
            record.SetCryptProvider(v);
            break;
        case AttributeCode::cryptProviderTypeExtSource:
            record.SetCryptProviderTypeExtSource(v);
            break;
        case AttributeCode::algorithmName:
            record.SetAlgorithmName(v);
            break;
        case AttributeCode::cryptAlgorithmClass:
            record.SetCryptAlgorithmClass(v);
            break;
        case AttributeCode::cryptAlgorithmSid: {
            int32_t sid = 0;
            // Text that is not a number leaves the record's algorithm identifier untouched;
            // spinCount below follows the same rule.
            if (ParseInt32(v, &sid)) record.SetAlgorithmSid(sid);
            break;
        }
        case AttributeCode::cryptAlgorithmType:
            record.SetCryptAlgorithmType(v);
            break;
        case AttributeCode::cryptProviderType:
            record.SetCryptProviderType(v);
            break;
        case AttributeCode::cryptProviderTypeExt:
            record.SetCryptProviderTypeExt(v);
            break;
        case AttributeCode::cryptSpinCount:
            record.SetSpinCount(v);
            break;
        case AttributeCode::spinCount: {
            int32_t count = 0;
            if (ParseInt32(v, &count)) record.SetSpinCountValue(count);
            break;
        }
        case AttributeCode::edit:
            record.SetEditMode(v);
            break;
        case AttributeCode::enforcement:
            // An unreadable value counts as on, so a malformed attribute does not switch
            // enforcement off.
            record.SetEnforcement(OnOffOrOn(v));
            break;
        case AttributeCode::formatting:
            record.SetFormatting(OnOffOrOn(v));
            break;
        case AttributeCode::hash:
        case AttributeCode::hashValue:
            record.SetHashValue(v);
            break;
        case AttributeCode::salt:
        case AttributeCode::saltValue:
            record.SetSaltValue(v);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// ImportSettingsProps

bool ImportSettingsProps::IsSwitchElement(ElementCode code) {
    // These codes must match the cases of ApplySwitch: one listed only here would be reported as a
    // switch and then ignored.
    switch (code) {
        case ElementCode::trackRevisions:
        case ElementCode::doNotTrackFormatting:
        case ElementCode::doNotTrackMoves:
        case ElementCode::bordersDoNotSurroundHeader:
        case ElementCode::bordersDoNotSurroundFooter:
        case ElementCode::evenAndOddHeaders:
            return true;
        default:
            return false;
    }
}

// Spreads the switches over three words: tracking in `switches`, page borders in
// `headerFooterBorders` and even/odd headers in `status`.
void ImportSettingsProps::ApplySwitch(ElementCode code, bool on) {
    switch (code) {
        case ElementCode::trackRevisions:
            SetBit(switches, kTrackRevisions, on);
            break;
        case ElementCode::doNotTrackFormatting:
            SetBit(switches, kDoNotTrackFormatting, on);
            break;
        case ElementCode::doNotTrackMoves:
            SetBit(switches, kDoNotTrackMoves, on);
            break;
        case ElementCode::bordersDoNotSurroundHeader:
            // The element is worded negatively and the bit positively, so the value is inverted:
            // "on" clears the surround bit. The footer case does the same.
            SetBit(headerFooterBorders, kBordersSurroundHeader, !on);
            break;
        case ElementCode::bordersDoNotSurroundFooter:
            SetBit(headerFooterBorders, kBordersSurroundFooter, !on);
            break;
        case ElementCode::evenAndOddHeaders:
            SetBit(status, kEvenAndOddHeaders, on);
            break;
        default:
            break;
    }
}

// Appends one target and source pair, or nothing when either name is unknown. t1 mapped to dark1
// gives {15, 8}. The negative checks must come before the casts, which would turn -1 into slot
// 255. Repeated targets are kept in order of arrival.
void ImportSettingsProps::AddColourMapping(std::u16string_view attributeName,
                                           std::u16string_view value) {
    const int32_t target = ColourMappingTargetSlot(attributeName);
    if (target < 0) return;
    const int32_t source = ColourMappingSourceSlot(value);
    if (source < 0) return;
    colourSchemeMapping.emplace_back(static_cast<uint8_t>(target), static_cast<uint8_t>(source));
}

// Later offers are ignored once one has been accepted, so the order of calls decides which source
// wins. A rejected offer leaves the question open for the next.
void ImportSettingsProps::OfferProducerVersion(std::u16string_view text, bool fromMvVer) {
    if ((status & kProducerKnown) != 0) return;
    const ProducerVersionResult result = ParseProducerVersionText(text, fromMvVer);
    producerVersion = result.version;
    if (!result.accepted) return;
    status |= kProducerKnown;
    compatWord2 |= kCompatProducerKnown;
    // An accepted name without a readable version still counts as known and blocks later offers,
    // but the version-dependent bits stay as they were.
    if (!result.parsed) return;
    const std::array<uint32_t, 4>& v = result.version;
    // This step and the next only clear status bits, so any defaults must be in place before a
    // version is offered.
    if (v == std::array<uint32_t, 4>{14, 0, 100, 500}) status &= ~kCellMarginCoversBorder;
    // Both the first and the third number must reach their limit for the newer behaviour. {28, 0,
    // 400, 1} sets kCompatNewerProducer and, being below 29, also kCompatSwitch800000; {28, 0,
    // 399, 1} loses kHtmlAutoSpacing instead.
    if (v[0] < 28 || v[2] < 400) {
        status &= ~kHtmlAutoSpacing;
    } else {
        compatWord2 |= kCompatNewerProducer;
    }
    if (v[0] < 29) status |= kCompatSwitch800000;
}

// Stores one core property and flags it as supplied, even if its text is empty. The title goes to
// the document data and not to `info`; the two dates are only held as text here.
void ImportSettingsProps::StoreCoreText(ElementCode element, std::u16string text,
                                        DocumentInfo& info, CDocData& doc) {
    switch (element) {
        case ElementCode::title:
            doc.SetSecondString(text);
            docInfoFlags |= kInfoTitle;
            break;
        case ElementCode::subject:
            info.subject = std::move(text);
            docInfoFlags |= kInfoSubject;
            break;
        case ElementCode::creator:
            info.creator = std::move(text);
            docInfoFlags |= kInfoCreator;
            break;
        case ElementCode::keywords:
            info.keywords = std::move(text);
            docInfoFlags |= kInfoKeywords;
            break;
        case ElementCode::created:
            createdText = std::move(text);
            docInfoFlags |= kInfoCreated;
            break;
        case ElementCode::modified:
            modifiedText = std::move(text);
            docInfoFlags |= kInfoModified;
            break;
        default:
            break;
    }
}

// Has to run after the date elements have been stored. A date that was never supplied is skipped,
// and one that fails to parse loses both its flag and its text, so the flag then stands for a
// usable date.
void ImportSettingsProps::FinishCoreDates(DocumentInfo& info) {
    const auto finish = [this](uint32_t flag, std::u16string& text, DateTime& date) {
        if ((docInfoFlags & flag) == 0) return;
        if (!date.Parse(text, 0)) {
            docInfoFlags &= ~flag;
            text.clear();
        }
    };
    finish(kInfoCreated, createdText, info.created);
    finish(kInfoModified, modifiedText, info.modified);
}

void ImportSettingsProps::StoreExtendedText(ElementCode element, std::u16string text,
                                            ImportHostExchange& exchange) {
    if (element == ElementCode::Application) {
        docInfoFlags |= kInfoApplication;
        // The version must be read before the next line moves the text away.
        OfferProducerVersion(text, false);
        exchange.info.application = std::move(text);
    } else if (element == ElementCode::HyperlinkBase) {
        docInfoFlags |= kInfoHyperlinkBase;
        exchange.hyperlinkBase = std::move(text);
    }
}

void ImportSettingsProps::ResetCustomProperty() {
    customProperty_ = CustomProperty{};
    customValueKind_ = CustomValueKind::kNone;
    customValueText_.clear();
    customPropertyWanted_ = false;
}

// Opens a property and tells whether it is wanted, which needs a non-empty name and the expected
// format id. Spaces around the id and its letter case do not matter. State left from the previous
// property is cleared first.
bool ImportSettingsProps::BeginCustomProperty(std::u16string_view name, std::u16string formatId) {
    ResetCustomProperty();
    customProperty_.SetName(name);
    TrimSpaces(formatId);
    ToUpperAscii(formatId);
    customPropertyWanted_ = !customProperty_.name.empty() && formatId == kCustomPropertyFormatId;
    // Drops the name already set, so an unwanted property leaves nothing behind.
    if (!customPropertyWanted_) customProperty_ = CustomProperty{};
    return customPropertyWanted_;
}

// Adds the property only if it was wanted and its value converts; the info flag therefore means at
// least one was stored. The reset runs in either case, so the next property cannot inherit a kind
// or text, and it also replaces the moved-from object.
void ImportSettingsProps::EndCustomProperty(std::vector<CustomProperty>& out) {
    if (customPropertyWanted_ &&
        StoreCustomPropertyValue(customValueKind_, customValueText_, customProperty_)) {
        out.push_back(std::move(customProperty_));
        docInfoFlags |= kInfoCustomProperties;
    }
    ResetCustomProperty();
}

}  // namespace mw
