// The settings part on import: document switches, default tab stop, number
// separators, compatibility switches, colour-scheme mapping, document
// protection and the producer's own settings elements.
#include <vector>

#include "common/error.h"
#include "common/measure.h"
#include "common/value_parse.h"
#include "host/document_output.h"
#include "import/core/cimport.h"
#include "import/parts/settings_props.h"

namespace mw {

namespace {

constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kNsMv24 = static_cast<int32_t>(NamespaceId::kMv2400);
constexpr int32_t kNsMv25 = static_cast<int32_t>(NamespaceId::kMv2500);

constexpr uint32_t kDefaultTabStopTwips = 720;
constexpr uint32_t kPermissionBits = 0x3FF;
constexpr uint32_t kPermissionGiven = 0x400;

bool IsWordNamespaceId(int32_t ns) {
    return ns == kNsW || ns == static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
}

// An on/off value where an invalid one counts as on.
bool OnOffOrOn(std::u16string_view text) {
    bool on = true;
    if (!ParseOnOff(text, &on)) return true;
    return on;
}

}  // namespace

void CImport::ImportSettings() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    const std::u16string& name = mainParts_[kSettingsPart].name;
    Part part;
    if (!name.empty() && OpenPart(name, part)) {
        std::vector<uint8_t> data;
        const ZipResult r = part.GetData(data);
        if (r == kZipOutOfMemory) ThrowError(kErrOutOfMemory);
        // A part whose bytes cannot be read leaves the defaults.
        if (r == kZipOk) {
            phase_ = kPhaseSettings;
            InstallRootHandler(&CImport::OnSettingsRoot);
            RunSaxReader(data.data(), data.size());
        }
    }
    // The document's colour-scheme mapping renames the theme's colour slots;
    // no colour resolved before stays cached.
    ApplyColourSchemeMapping(themeColours_, colourSchemeMapping_);
    themeColourCache_.fill(ThemeColourCacheEntry{});
    ReadLocaleSeparators();
    paraFormatState_.htmlAutoSpacing = (stateFlags_ & kStateHtmlAutoSpacing) != 0;
    paraFormatState_.tabAtHangingIndent = (compatWord2_ & kCompatTabHangingIndent) != 0;
}

void CImport::OnSettingsRoot() {
    if (CurrentIsW(ElementCode::settings)) {
        PushHandlerPair(&CImport::OnSettingsChild, &CImport::PopHandler);
    }
}

void CImport::OnSettingsChild() {
    const int32_t ns = CurrentNs();
    if (ns == kNsMv24 && CurrentIs(ElementCode::mvVer)) {
        while (NextAttribute()) {
            if (cursor_.ns == kNsMv24 && cursor_.code == static_cast<int32_t>(AttributeCode::val)) {
                ParseProducerVersion(cursor_.value, true);
                break;
            }
        }
        return;
    }
    if (ns == kNsMv25 && CurrentIs(ElementCode::mvProtect)) {
        ReadMvProtect();
        return;
    }
    if (!IsWordNamespaceId(ns)) return;
    const auto setBit = [](uint32_t& word, uint32_t bit, bool on) {
        word = on ? (word | bit) : (word & ~bit);
    };
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::trackRevisions:
            setBit(settingsSwitches_, kTrackRevisions, ReadOnOff());
            break;
        case ElementCode::doNotTrackFormatting:
            setBit(settingsSwitches_, kDoNotTrackFormatting, ReadOnOff());
            break;
        case ElementCode::doNotTrackMoves:
            setBit(settingsSwitches_, kDoNotTrackMoves, ReadOnOff());
            break;
        case ElementCode::bordersDoNotSurroundHeader:
            setBit(headerFooterBorders_, kBordersSurroundHeader, !ReadOnOff());
            break;
        case ElementCode::bordersDoNotSurroundFooter:
            setBit(headerFooterBorders_, kBordersSurroundFooter, !ReadOnOff());
            break;
        case ElementCode::evenAndOddHeaders:
            setBit(stateFlags_, kStateEvenAndOddHeaders, ReadOnOff());
            break;
        case ElementCode::defaultTabStop: {
            uint32_t twips = kDefaultTabStopTwips;
            if (FindAttribute(AttributeCode::val) && !ParseTwipsMeasure(cursor_.value, &twips)) {
                twips = kDefaultTabStopTwips;
            }
            DefaultTabStops tabs;
            SetDefaultTabStops(tabs, twips);
            paraFormatState_.defaultTabInterval = tabs.interval;
            paraFormatState_.defaultTabsLtr.assign(tabs.left.begin(), tabs.left.end());
            paraFormatState_.defaultTabsRtl.assign(tabs.right.begin(), tabs.right.end());
            break;
        }
        case ElementCode::decimalSymbol:
            if (FindAttribute(AttributeCode::val) && !cursor_.value.empty()) {
                fields_.separators.decimal = cursor_.value[0];
            }
            break;
        case ElementCode::listSeparator:
            if (FindAttribute(AttributeCode::val) && !cursor_.value.empty()) {
                fields_.separators.list = cursor_.value[0];
            }
            break;
        case ElementCode::compat:
            if (ns == kNsW) PushHandlerPair(&CImport::OnCompatChild, &CImport::PopHandler);
            break;
        case ElementCode::clrSchemeMapping:
            ReadColourSchemeMapping();
            break;
        case ElementCode::documentProtection:
            ReadDocumentProtection();
            break;
        default:
            break;
    }
}

void CImport::OnCompatChild() {
    if (CurrentNs() != kNsW) return;
    if (CurrentIs(ElementCode::doNotUseHTMLParagraphAutoSpacing)) {
        if (ReadOnOff()) stateFlags_ &= ~kStateHtmlAutoSpacing;
    } else if (CurrentIs(ElementCode::noTabHangInd)) {
        if (ReadOnOff()) compatWord2_ &= ~kCompatTabHangingIndent;
    }
}

void CImport::ReadColourSchemeMapping() {
    while (NextAttribute()) {
        if (cursor_.code < 0 || !IsWordNamespaceId(cursor_.ns)) continue;
        const int32_t target = ColourMappingTargetSlot(AttributeName(AttributeCode(cursor_.code)));
        if (target < 0) continue;
        const int32_t source = ColourMappingSourceSlot(cursor_.value);
        if (source < 0) continue;
        colourSchemeMapping_.emplace_back(static_cast<uint8_t>(target),
                                          static_cast<uint8_t>(source));
    }
}

void CImport::ReadDocumentProtection() {
    ProtectionRecord& record = hostExchange_.protection;
    while (NextAttribute()) {
        if (!IsWordNamespaceId(cursor_.ns)) continue;
        const std::u16string& v = cursor_.value;
        switch (static_cast<AttributeCode>(cursor_.code)) {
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
    record.CompleteAlgorithm(false);
}

void CImport::ReadMvProtect() {
    uint32_t key = 0;
    bool keyValid = true;
    while (NextAttribute()) {
        if (cursor_.ns != kNsMv25) continue;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::none:
                hostExchange_.protectionDeclaredNone = OnOffOrOn(cursor_.value);
                break;
            case AttributeCode::perm: {
                uint32_t perm = 0;
                if (ParseUnsignedDecimal(cursor_.value, &perm)) {
                    hostExchange_.protectionWord = (perm & kPermissionBits) | kPermissionGiven;
                }
                break;
            }
            case AttributeCode::doch:
                if (!ParseUnsignedDecimal(cursor_.value, &key)) key = 0;
                break;
            case AttributeCode::doceh:
                keyValid = OnOffOrOn(cursor_.value);
                break;
            default:
                break;
        }
    }
    ProtectionRecord& record = hostExchange_.protection;
    if (key != 0 && !record.HashValue().empty()) record.SetLegacyKey(key, keyValid);
}

}  // namespace mw
