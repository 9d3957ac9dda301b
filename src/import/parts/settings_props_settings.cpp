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

// Reads the settings part and spreads its values over the import's state. ImportSettings runs the
// reader; OnSettingsRoot and OnSettingsChild route each element either to a switch in settings_,
// to a state field, or to a helper that walks its attributes. Compatibility words and the colour
// mapping gather in settings_ while the part is read, and ImportSettings applies them afterwards
// to the theme and paraFormatState_. That last stage also runs when there is no settings part,
// using the defaults.
constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kNsMv24 = static_cast<int32_t>(NamespaceId::kMv2400);
constexpr int32_t kNsMv25 = static_cast<int32_t>(NamespaceId::kMv2500);

// 720 twips are half an inch.
constexpr uint32_t kDefaultTabStopTwips = 720;
constexpr uint32_t kPermissionBits = 0x3FF;
// The bit just above the ten permission bits, so it marks a word as given without touching them.
constexpr uint32_t kPermissionGiven = 0x400;

// An on/off value where an invalid one counts as on.
bool OnOffOrOn(std::u16string_view text) {
    // The parsed value counts only when ParseOnOff succeeds: "0" gives false, while a text such as
    // "maybe" gives true.
    bool on = true;
    if (!ParseOnOff(text, &on)) return true;
    return on;
}

}  // namespace

void CImport::ImportSettings() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    const std::u16string& name = mainParts_[kSettingsPart].name;
    Part part;
    // A part without a name or one that does not open is no error; the import goes on with default
    // settings.
    if (!name.empty() && OpenPart(name, part)) {
        std::vector<uint8_t> data;
        const ZipResult r = part.GetData(data);
        // Running out of memory ends the import, unlike the other read failures.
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
    ApplyColourSchemeMapping(theme_.Colours(), settings_.colourSchemeMapping);
    theme_.ClearCache();
    ReadLocaleSeparators();
    // Copied only now because compat children may have cleared the bits. With no settings part
    // both come out true, as both bits are set initially.
    paraFormatState_.htmlAutoSpacing = settings_.HtmlAutoSpacing();
    paraFormatState_.tabAtHangingIndent = settings_.TabAtHangingIndent();
}

void CImport::OnSettingsRoot() {
    if (CurrentIsW(ElementCode::settings)) {
        PushHandlerPair(&CImport::OnSettingsChild, &CImport::PopHandler);
    }
}

void CImport::OnSettingsChild() {
    const int32_t ns = CurrentNs();
    // The producer's own namespaces are tested first, because the IsWordmlNamespace check below
    // returns for elements outside WordprocessingML.
    if (ns == kNsMv24 && CurrentIs(ElementCode::mvVer)) {
        while (NextAttribute()) {
            if (cursor_.ns == kNsMv24 && cursor_.code == static_cast<int32_t>(AttributeCode::val)) {
                // true selects the rules for an mvVer value instead of those for an Application
                // text. The first val settles it, hence the break.
                settings_.OfferProducerVersion(cursor_.value, true);
                break;
            }
        }
        return;
    }
    if (ns == kNsMv25 && CurrentIs(ElementCode::mvProtect)) {
        ReadMvProtect();
        return;
    }
    if (!IsWordmlNamespace(ns)) return;
    const auto code = static_cast<ElementCode>(CurrentCode());
    // On/off elements are taken out here, so the switch below sees only elements that need
    // handling of their own.
    if (ImportSettingsProps::IsSwitchElement(code)) {
        settings_.ApplySwitch(code, ReadOnOff());
        return;
    }
    switch (code) {
        case ElementCode::defaultTabStop: {
            uint32_t twips = kDefaultTabStopTwips;
            if (FindAttribute(AttributeCode::val) && !ParseTwipsMeasure(cursor_.value, &twips)) {
                // Set again so that the result does not depend on what a failed parse left in
                // twips.
                twips = kDefaultTabStopTwips;
            }
            DefaultTabStops tabs;
            SetDefaultTabStops(tabs, twips);
            paraFormatState_.defaultTabInterval = tabs.interval;
            // assign replaces the whole list, so a repeated defaultTabStop does not add to the
            // earlier stops.
            paraFormatState_.defaultTabsLtr.assign(tabs.left.begin(), tabs.left.end());
            paraFormatState_.defaultTabsRtl.assign(tabs.right.begin(), tabs.right.end());
            break;
        }
        case ElementCode::decimalSymbol:
            // Only the first UTF-16 unit is used, so ", " gives ",". The empty test guards the
            // index and leaves the earlier separator in place.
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
            // Compat must be in kNsW itself, and OnCompatChild asks the same of the children.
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
        // Both elements are worded negatively: on clears a bit that is set by default, and off
        // leaves it as it is.
        if (ReadOnOff()) settings_.status &= ~ImportSettingsProps::kHtmlAutoSpacing;
    } else if (CurrentIs(ElementCode::noTabHangInd)) {
        if (ReadOnOff()) settings_.compatWord2 &= ~ImportSettingsProps::kCompatTabHangingIndent;
    }
}

void CImport::ReadColourSchemeMapping() {
    while (NextAttribute()) {
        // A negative code has no name to look up, so it is skipped before AttributeName turns the
        // code back into the text AddColourMapping matches.
        if (cursor_.code < 0 || !IsWordmlNamespace(cursor_.ns)) continue;
        settings_.AddColourMapping(AttributeName(AttributeCode(cursor_.code)), cursor_.value);
    }
}

void CImport::ReadDocumentProtection() {
    ProtectionRecord& record = hostExchange_.protection;
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        ApplyDocumentProtectionAttribute(record, static_cast<AttributeCode>(cursor_.code),
                                         cursor_.value);
    }
    // Runs after the loop, when the attributes have been applied in whatever order they came.
    record.CompleteAlgorithm(false);
}

void CImport::ReadMvProtect() {
    uint32_t key = 0;
    // Stays true when doceh is absent; an invalid doceh also counts as true.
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
                    // Keeps the low ten bits and adds the marker: 2052 (0x804) becomes 0x404, and
                    // a perm of 0 becomes 0x400, so a given word is never zero. A value that does
                    // not parse leaves protectionWord alone.
                    hostExchange_.protectionWord = (perm & kPermissionBits) | kPermissionGiven;
                }
                break;
            }
            case AttributeCode::doch:
                // 0 stands for no key, so an invalid number has the same effect as a missing
                // attribute.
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
    // Waits for the end of the loop because it needs both doch and doceh. The hash must already be
    // in the record, the same one ReadDocumentProtection fills; with an empty hash the key is
    // dropped.
    if (key != 0 && !record.HashValue().empty()) record.SetLegacyKey(key, keyValid);
}

}  // namespace mw
