// The package's property parts: /docProps/core.xml (Dublin Core),
// /docProps/app.xml (Application, HyperlinkBase) and /docProps/custom.xml
// (the user's custom properties).
#include <array>
#include <string>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

using EC = ElementCode;

constexpr const char16_t* kCoreNs =
    u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char16_t* kDcNs = u"http://purl.org/dc/elements/1.1/";
constexpr const char16_t* kDcTermsNs = u"http://purl.org/dc/terms/";
constexpr const char16_t* kExtendedNs =
    u"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char16_t* kCustomNs =
    u"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
constexpr const char16_t* kVtNs =
    u"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr const char16_t* kPropertySetId = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// Each bit says that a property is present. The writers below test the bits and not the texts, so
// a property that is present but empty still gets its element.
constexpr uint32_t kInfoCreated = 0x001, kInfoModified = 0x002, kInfoCreator = 0x004,
                   kInfoSubject = 0x008, kInfoApplication = 0x010, kInfoKeywords = 0x020,
                   kInfoTitle = 0x040, kInfoHyperlinkBase = 0x080, kInfoCustom = 0x400;
// The union of the six bits that core.xml writes: 0x001 + 0x002 + 0x004 + 0x008 + 0x020 + 0x040 =
// 0x06F. Application (0x010) and the hyperlink base (0x080) are left out because they go to
// app.xml. A new core property needs its bit here too, or a document with no other core property
// gets no part.
constexpr uint32_t kInfoCore = 0x06F;

void AddText(DomNode* parent, EC code, const char16_t* prefix, const char16_t* ns,
             std::u16string_view text) {
    CZelDomTree::SetText(CZelDomTree::AddElement(parent, code, prefix, ns), text);
}

void AddDate(DomNode* parent, EC code, const DateTime& date) {
    std::u16string text;
    // The date is formatted before the element is added, so a date that cannot be formatted leaves
    // no trace in the part instead of a typed but empty element.
    if (!date.Format(text, 0)) return;
    DomNode* node = CZelDomTree::AddElement(parent, code, u"dcterms", kDcTermsNs);
    SetAttr(node, u"xsi:type", u"dcterms:W3CDTF");
    CZelDomTree::SetText(node, text);
}

}  // namespace

void CExporter::WriteCorePropertiesPart() {
    if (!(infoBits & kInfoCore)) return;
    CZelDomTree* tree =
        CreateXmlPart(u"/docProps/core.xml", ContentTypeId::kPackageCoreProperties, nullptr);
    if (!tree) return;
    static constexpr std::array<NamespaceId, 4> kNamespaces = {
        NamespaceId::kDcElements, NamespaceId::kDcTerms, NamespaceId::kDcmiType,
        NamespaceId::kXmlSchemaInstance};
    // AddDate uses the xsi prefix in an attribute name and dcterms inside that attribute's value.
    // A prefix within a value is plain text to an XML writer, so the root has to declare both.
    CZelDomTree::AddRootElement(tree, EC::coreProperties, u"cp", kCoreNs, kNamespaces, nullptr);
    if (infoBits & kInfoTitle) AddText(tree, EC::title, u"dc", kDcNs, title);
    if (infoBits & kInfoSubject) AddText(tree, EC::subject, u"dc", kDcNs, subject);
    if (infoBits & kInfoKeywords) AddText(tree, EC::keywords, u"cp", kCoreNs, keywords);
    if (infoBits & kInfoCreator) AddText(tree, EC::creator, u"dc", kDcNs, creator);
    if (infoBits & kInfoCreated) AddDate(tree, EC::created, created);
    if (infoBits & kInfoModified) AddDate(tree, EC::modified, modified);
    CZelDomTree::Finish(tree);
}

void CExporter::WriteAppPropertiesPart() {
    // Either property is enough for the part to be made; the test comes before CreateXmlPart so
    // that a document with neither gets no empty part.
    if (!(infoBits & (kInfoApplication | kInfoHyperlinkBase))) return;
    CZelDomTree* tree =
        CreateXmlPart(u"/docProps/app.xml", ContentTypeId::kExtendedProperties, nullptr);
    if (!tree) return;
    static constexpr std::array<NamespaceId, 1> kNamespaces = {
        NamespaceId::kOfficeDocumentDocPropsVTypes};
    CZelDomTree::AddRootElement(tree, EC::Properties, nullptr, kExtendedNs, kNamespaces, nullptr);
    if (infoBits & kInfoApplication)
        AddText(tree, EC::Application, nullptr, kExtendedNs, application);
    if (infoBits & kInfoHyperlinkBase)
        AddText(tree, EC::HyperlinkBase, nullptr, kExtendedNs, hyperlinkBase);
    CZelDomTree::Finish(tree);
}

void CExporter::WriteCustomPropertiesPart() {
    // The bit alone decides, not the list: with the bit set and no properties, the part has a root
    // without children. Both early returns leave customProperties as it was.
    if (!(infoBits & kInfoCustom)) return;
    CZelDomTree* tree =
        CreateXmlPart(u"/docProps/custom.xml", ContentTypeId::kCustomProperties, nullptr);
    if (!tree) return;
    static constexpr std::array<NamespaceId, 1> kNamespaces = {
        NamespaceId::kOfficeDocumentDocPropsVTypes};
    CZelDomTree::AddRootElement(tree, EC::Properties, nullptr, kCustomNs, kNamespaces, nullptr);
    // Property ids 0 and 1 are reserved in a property set, so numbering starts at 2: three
    // properties get 2, 3 and 4, in list order.
    int32_t pid = 2;
    for (const ExportCustomProperty& p : customProperties) {
        DomNode* node = CZelDomTree::AddElement(tree, EC::property, nullptr, kCustomNs);
        SetAttr(node, u"fmtid", kPropertySetId);
        SetAttrInt(node, u"pid", pid++);
        SetAttr(node, u"name", p.name);
        // A property of no known type is written as a string, so that the
        // part keeps the one value child the schema requires.
        switch (p.type) {
            case 0:
                // A boolean comes from its own member. The other types write p.value unchanged, so
                // a number must already be there as text that suits r8 or i4.
                AddText(node, EC::bool_, u"vt", kVtNs, p.boolean ? u"true" : u"false");
                break;
            case 1:
                AddText(node, EC::r8, u"vt", kVtNs, p.value);
                break;
            case 2:
                AddText(node, EC::i4, u"vt", kVtNs, p.value);
                break;
            default:
                AddText(node, EC::lpwstr, u"vt", kVtNs, p.value);
                break;
        }
    }
    // The list is used up by the writing, so code that needs the custom properties has to run
    // before this method.
    customProperties.clear();
    CZelDomTree::Finish(tree);
}

}  // namespace mw
