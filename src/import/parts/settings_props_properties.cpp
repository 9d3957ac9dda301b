// The core, extended and custom property parts on import: the document
// information handed back to the host, the custom properties, and the
// producer version of a document this filter wrote.
#include "common/error.h"
#include "common/wide_string.h"
#include "host/filter_params.h"
#include "import/core/cimport.h"
#include "import/parts/settings_props.h"

namespace mw {

namespace {

constexpr int32_t kNsCore = static_cast<int32_t>(NamespaceId::kPackageCoreProperties);
constexpr int32_t kNsDc = static_cast<int32_t>(NamespaceId::kDcElements);
constexpr int32_t kNsDcTerms = static_cast<int32_t>(NamespaceId::kDcTerms);
constexpr int32_t kNsXsi = static_cast<int32_t>(NamespaceId::kXmlSchemaInstance);

constexpr std::u16string_view kCustomPropertyFormatId = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

bool IsExtendedNs(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kOfficeDocumentExtendedProperties) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentExtendedProperties);
}

bool IsCustomNs(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kOfficeDocumentCustomProperties) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentCustomProperties);
}

bool IsVariantNs(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kOfficeDocumentDocPropsVTypes) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentDocPropsVTypes);
}

// The kind of a vt value element; kNone for one that is not read.
CustomValueKind VariantKind(ElementCode code) {
    switch (code) {
        case ElementCode::bool_:
            return CustomValueKind::kBoolean;
        case ElementCode::i1:
        case ElementCode::i2:
        case ElementCode::i4:
            return CustomValueKind::kInt32;
        case ElementCode::r4:
        case ElementCode::r8:
            return CustomValueKind::kDouble;
        case ElementCode::lpstr:
        case ElementCode::lpwstr:
            return CustomValueKind::kString;
        default:
            return CustomValueKind::kNone;
    }
}

}  // namespace

void CImport::ImportDocProperties() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    if (ReadPartStep(mainParts_[kCoreProperties].name, kPhaseCoreProperties,
                     &CImport::OnCorePropertiesRoot)) {
        FinishCoreDates();
    }
    ReadPartStep(mainParts_[kExtendedProperties].name, kPhaseExtendedProperties,
                 &CImport::OnExtendedPropertiesRoot);
    if ((hostExchange_.params.hostFlags & filterparams::kFlagCustomProperties) != 0) {
        ReadPartStep(mainParts_[kCustomProperties].name, kPhaseCustomProperties,
                     &CImport::OnCustomPropertiesRoot);
    }
}

// ---------------------------------------------------------------------------
// Core properties

void CImport::OnCorePropertiesRoot() {
    // The root's namespace declarations serve the xsi:type of the dates.
    while (NextAttribute()) {
    }
    if (CurrentNs() == kNsCore && CurrentIs(ElementCode::coreProperties)) {
        PushHandlerPair(&CImport::OnCorePropertyChild, &CImport::PopHandler);
    }
}

void CImport::OnCorePropertyChild() {
    const int32_t ns = CurrentNs();
    const auto code = static_cast<ElementCode>(CurrentCode());
    bool take = false;
    if (ns == kNsDc) {
        take = code == ElementCode::title || code == ElementCode::subject ||
               code == ElementCode::creator;
    } else if (ns == kNsCore) {
        take = code == ElementCode::keywords;
    } else if (ns == kNsDcTerms &&
               (code == ElementCode::created || code == ElementCode::modified)) {
        // Only a W3CDTF date of the dcterms namespace.
        // Every attribute is stepped over so that the element's own namespace
        // declarations are in scope when the type is resolved.
        std::u16string type;
        bool typeSeen = false;
        while (NextAttribute()) {
            if (cursor_.ns == kNsXsi && cursor_.code == static_cast<int32_t>(AttributeCode::type) &&
                !typeSeen) {
                typeSeen = true;
                type = cursor_.value;
            }
        }
        if (typeSeen) {
            cursor_.value = std::move(type);
            size_t colon = 0;
            take = ResolveQName(&colon) == kNsDcTerms &&
                   std::u16string_view(cursor_.value).substr(colon + 1) == u"W3CDTF";
        }
    }
    if (!take) return;
    docPropertyElement_ = CurrentCode();
    BeginTextCollection(&CImport::EndCorePropertyText);
}

void CImport::EndCorePropertyText() {
    ClearTextHandler();
    std::u16string text = std::move(collectedText_);
    collectedText_.clear();
    DocumentInfo& info = hostExchange_.info;
    switch (static_cast<ElementCode>(docPropertyElement_)) {
        case ElementCode::title:
            docData_.SetSecondString(text);
            docInfoFlags_ |= kInfoTitle;
            break;
        case ElementCode::subject:
            info.subject = std::move(text);
            docInfoFlags_ |= kInfoSubject;
            break;
        case ElementCode::creator:
            info.creator = std::move(text);
            docInfoFlags_ |= kInfoCreator;
            break;
        case ElementCode::keywords:
            info.keywords = std::move(text);
            docInfoFlags_ |= kInfoKeywords;
            break;
        case ElementCode::created:
            createdText_ = std::move(text);
            docInfoFlags_ |= kInfoCreated;
            break;
        case ElementCode::modified:
            modifiedText_ = std::move(text);
            docInfoFlags_ |= kInfoModified;
            break;
        default:
            break;
    }
    docPropertyElement_ = -1;
}

void CImport::FinishCoreDates() {
    DocumentInfo& info = hostExchange_.info;
    const auto finish = [this](uint32_t flag, std::u16string& text, DateTime& date) {
        if ((docInfoFlags_ & flag) == 0) return;
        if (!date.Parse(text, 0)) {
            docInfoFlags_ &= ~flag;
            text.clear();
        }
    };
    finish(kInfoCreated, createdText_, info.created);
    finish(kInfoModified, modifiedText_, info.modified);
}

// ---------------------------------------------------------------------------
// Extended properties

void CImport::OnExtendedPropertiesRoot() {
    if (IsExtendedNs(CurrentNs()) && CurrentIs(ElementCode::Properties)) {
        PushHandlerPair(&CImport::OnExtendedPropertyChild, &CImport::PopHandler);
    }
}

void CImport::OnExtendedPropertyChild() {
    if (!IsExtendedNs(CurrentNs())) return;
    if (!CurrentIs(ElementCode::Application) && !CurrentIs(ElementCode::HyperlinkBase)) return;
    docPropertyElement_ = CurrentCode();
    BeginTextCollection(&CImport::EndExtendedPropertyText);
}

void CImport::EndExtendedPropertyText() {
    ClearTextHandler();
    std::u16string text = std::move(collectedText_);
    collectedText_.clear();
    if (docPropertyElement_ == static_cast<int32_t>(ElementCode::Application)) {
        docInfoFlags_ |= kInfoApplication;
        ParseProducerVersion(text, false);
        hostExchange_.info.application = std::move(text);
    } else if (docPropertyElement_ == static_cast<int32_t>(ElementCode::HyperlinkBase)) {
        docInfoFlags_ |= kInfoHyperlinkBase;
        hostExchange_.hyperlinkBase = std::move(text);
    }
    docPropertyElement_ = -1;
}

// ---------------------------------------------------------------------------
// Custom properties

void CImport::OnCustomPropertiesRoot() {
    if (IsCustomNs(CurrentNs()) && CurrentIs(ElementCode::Properties)) {
        PushHandlerPair(&CImport::OnCustomProperty, &CImport::PopHandler);
    }
}

void CImport::OnCustomProperty() {
    if (!IsCustomNs(CurrentNs()) || !CurrentIs(ElementCode::property)) return;
    customProperty_ = CustomProperty{};
    customValueKind_ = static_cast<int32_t>(CustomValueKind::kNone);
    customValueText_.clear();
    std::u16string formatId;
    while (NextAttribute()) {
        if (cursor_.code == static_cast<int32_t>(AttributeCode::name)) {
            customProperty_.SetName(cursor_.value);
        } else if (cursor_.code == static_cast<int32_t>(AttributeCode::fmtid)) {
            formatId = cursor_.value;
            TrimSpaces(formatId);
            ToUpperAscii(formatId);
        }
    }
    customPropertyWanted_ = !customProperty_.name.empty() && formatId == kCustomPropertyFormatId;
    if (!customPropertyWanted_) {
        customProperty_ = CustomProperty{};
        return;
    }
    PushHandlerPair(&CImport::OnCustomPropertyValue, &CImport::EndCustomProperty);
}

void CImport::OnCustomPropertyValue() {
    if (!IsVariantNs(CurrentNs())) return;
    const CustomValueKind kind = VariantKind(static_cast<ElementCode>(CurrentCode()));
    if (kind == CustomValueKind::kNone) return;
    customValueKind_ = static_cast<int32_t>(kind);
    BeginTextCollection(&CImport::EndCustomPropertyValue);
}

void CImport::EndCustomPropertyValue() {
    ClearTextHandler();
    customValueText_ = std::move(collectedText_);
    collectedText_.clear();
}

void CImport::EndCustomProperty() {
    const auto kind = static_cast<CustomValueKind>(customValueKind_);
    if (customPropertyWanted_ &&
        StoreCustomPropertyValue(kind, customValueText_, customProperty_)) {
        hostExchange_.customProperties.push_back(std::move(customProperty_));
        docInfoFlags_ |= kInfoCustomProperties;
    }
    customProperty_ = CustomProperty{};
    customValueKind_ = static_cast<int32_t>(CustomValueKind::kNone);
    customValueText_.clear();
    customPropertyWanted_ = false;
}

// ---------------------------------------------------------------------------
// Producer version

void CImport::ParseProducerVersion(std::u16string_view text, bool fromMvVer) {
    if ((stateFlags_ & kStateProducerKnown) != 0) return;
    const ProducerVersionResult result = ParseProducerVersionText(text, fromMvVer);
    producerVersion_ = result.version;
    if (!result.accepted) return;
    stateFlags_ |= kStateProducerKnown;
    compatWord2_ |= kCompatProducerKnown;
    if (!result.parsed) return;
    const std::array<uint32_t, 4>& v = result.version;
    if (v == std::array<uint32_t, 4>{14, 0, 100, 500}) stateFlags_ &= ~kStateCompatSwitch40000;
    if (v[0] < 28 || v[2] < 400) {
        stateFlags_ &= ~kStateHtmlAutoSpacing;
    } else {
        compatWord2_ |= kCompatNewerProducer;
    }
    if (v[0] < 29) stateFlags_ |= kStateCompatSwitch800000;
}

}  // namespace mw
