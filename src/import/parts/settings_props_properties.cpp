// The core, extended and custom property parts on import: the document
// information handed back to the host, the custom properties, and the
// producer version of a document this filter wrote.
#include "common/error.h"
#include "host/filter_params.h"
#include "import/core/cimport.h"
#include "import/parts/settings_props.h"

namespace mw {

namespace {

// Reads the core and extended properties and, when the host asks for them, the custom ones, one
// part after the other. In each part a root handler checks namespace and element name and then
// pushes a child handler; the child handler picks the wanted elements and starts text collection,
// and an end handler passes the collected text to settings_. For core and extended properties the
// element code waits in settings_.propertyElement from the start of the text to its end. A custom
// property instead gathers its name, kind and text in settings_, which judges them together when
// the property ends.
constexpr int32_t kNsCore = static_cast<int32_t>(NamespaceId::kPackageCoreProperties);
constexpr int32_t kNsDc = static_cast<int32_t>(NamespaceId::kDcElements);
constexpr int32_t kNsDcTerms = static_cast<int32_t>(NamespaceId::kDcTerms);
constexpr int32_t kNsXsi = static_cast<int32_t>(NamespaceId::kXmlSchemaInstance);

// The extended, custom and variant vocabularies each have a transitional and a strict namespace,
// and both forms are accepted; the core properties are matched against a single one.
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
    // Widths are merged here: i1, i2 and i4 all become Int32, r4 and r8 both become Double. An
    // element outside these cases, vt:i8 for instance, gives kNone and so no value.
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
    // phase_ must be idle on entry, since each part is read under a phase of its own; a call from
    // inside another step raises a general error.
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    if (ReadPartStep(mainParts_[kCoreProperties].name, kPhaseCoreProperties,
                     &CImport::OnCorePropertiesRoot)) {
        // Until this call created and modified exist only as collected text. It has to follow the
        // reading of the whole core part, and it is left out when ReadPartStep returns false.
        settings_.FinishCoreDates(hostExchange_.info);
    }
    ReadPartStep(mainParts_[kExtendedProperties].name, kPhaseExtendedProperties,
                 &CImport::OnExtendedPropertiesRoot);
    // Without this host flag the part is not read at all, so hostExchange_.customProperties gains
    // nothing from this step.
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
    // A root of another name or namespace gets no child handler, so nothing below it is stored.
    if (CurrentNs() == kNsCore && CurrentIs(ElementCode::coreProperties)) {
        PushHandlerPair(&CImport::OnCorePropertyChild, &CImport::PopHandler);
    }
}

void CImport::OnCorePropertyChild() {
    const int32_t ns = CurrentNs();
    const auto code = static_cast<ElementCode>(CurrentCode());
    bool take = false;
    // The element name alone does not decide: title, subject and creator count only in kNsDc,
    // keywords only in kNsCore. A keywords element in kNsDc is passed over.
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
                // The first xsi:type is the one kept. It is copied because the loop goes on and
                // the next attribute replaces the cursor's value.
                typeSeen = true;
                type = cursor_.value;
            }
        }
        if (typeSeen) {
            // ResolveQName works on the cursor, which has moved past the type by now, so the saved
            // text is put back first.
            cursor_.value = std::move(type);
            size_t colon = 0;
            // The prefix is resolved to a namespace rather than compared as text, so any prefix
            // bound to kNsDcTerms will do. For "dcterms:W3CDTF" colon is 7 and the text from
            // position 8 on is "W3CDTF". The left side of && runs first, so colon is set before
            // substr uses it.
            take = ResolveQName(&colon) == kNsDcTerms &&
                   std::u16string_view(cursor_.value).substr(colon + 1) == u"W3CDTF";
        }
    }
    if (!take) return;
    // The end handler has to know which property the text belongs to, so the code is kept before
    // collection starts.
    settings_.propertyElement = CurrentCode();
    BeginTextCollection(&CImport::EndCorePropertyText);
}

void CImport::EndCorePropertyText() {
    ClearTextHandler();
    // A moved-from string has an unspecified value, so the clear that follows is what guarantees
    // an empty buffer for the next element.
    std::u16string text = std::move(collectedText_);
    collectedText_.clear();
    settings_.StoreCoreText(static_cast<ElementCode>(settings_.propertyElement), std::move(text),
                            hostExchange_.info, docData_);
    // Back to -1, the value for no property being collected.
    settings_.propertyElement = -1;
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
    // Only these two elements are collected; the other extended properties, such as page or word
    // counts, are ignored.
    if (!CurrentIs(ElementCode::Application) && !CurrentIs(ElementCode::HyperlinkBase)) return;
    settings_.propertyElement = CurrentCode();
    BeginTextCollection(&CImport::EndExtendedPropertyText);
}

void CImport::EndExtendedPropertyText() {
    ClearTextHandler();
    std::u16string text = std::move(collectedText_);
    collectedText_.clear();
    settings_.StoreExtendedText(static_cast<ElementCode>(settings_.propertyElement),
                                std::move(text), hostExchange_);
    settings_.propertyElement = -1;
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
    std::u16string name;
    std::u16string formatId;
    // Name and format id may come in either order, so both are gathered before BeginCustomProperty
    // judges them together. A missing one stays empty.
    while (NextAttribute()) {
        if (cursor_.code == static_cast<int32_t>(AttributeCode::name)) {
            name = cursor_.value;
        } else if (cursor_.code == static_cast<int32_t>(AttributeCode::fmtid)) {
            formatId = cursor_.value;
        }
    }
    // For a refused property no handler pair is pushed, so its value element never reaches
    // OnCustomPropertyValue.
    if (!settings_.BeginCustomProperty(name, std::move(formatId))) return;
    PushHandlerPair(&CImport::OnCustomPropertyValue, &CImport::EndCustomProperty);
}

void CImport::OnCustomPropertyValue() {
    if (!IsVariantNs(CurrentNs())) return;
    // A value element of a kind that is not read drops the property.
    const CustomValueKind kind = VariantKind(static_cast<ElementCode>(CurrentCode()));
    // The kind is set before the test below, so kNone is passed on too and replaces the kind of an
    // earlier value element; StoreCustomPropertyValue then rejects the property.
    settings_.SetCustomValueKind(kind);
    if (kind == CustomValueKind::kNone) return;
    BeginTextCollection(&CImport::EndCustomPropertyValue);
}

void CImport::EndCustomPropertyValue() {
    ClearTextHandler();
    // The text is only parked here. It is checked against its kind when the property ends.
    settings_.SetCustomValueText(std::move(collectedText_));
    collectedText_.clear();
}

void CImport::EndCustomProperty() {
    settings_.EndCustomProperty(hostExchange_.customProperties);
}

}  // namespace mw
