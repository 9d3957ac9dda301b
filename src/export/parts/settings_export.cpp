// /word/settings.xml: background switch, header and footer border options,
// document protection, default tab stop, odd and even headers, the
// compatibility settings and the maker's version and protection elements.
#include <array>
#include <string>

#include "common/module_state.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

using EC = ElementCode;

// Indexed by the record's EditMode(), so the order of the names matters; the writer accepts modes
// 0 to 4.
constexpr const char16_t* kEditNames[] = {u"comments", u"forms", u"none", u"readOnly",
                                          u"trackedChanges"};
// Indexed by CryptProviderType(). Only 1 and 2 pass the range test in the writer, so type 0 leaves
// the attribute out and does not write "custom".
constexpr const char16_t* kProviderTypes[] = {u"custom", u"rsaAES", u"rsaFull"};
constexpr const char16_t* kMv24 = u"http://www.mwdocx.org/mv/2400";
constexpr const char16_t* kMv25 = u"http://www.mwdocx.org/mv/2500";
constexpr const char16_t* kWordCompatibilityUri = u"http://schemas.microsoft.com/office/word";

// The digits of std::to_string are ASCII, so widening them one char at a time gives valid UTF-16.
std::u16string Decimal(uint32_t v) {
    std::u16string s;
    for (char c : std::to_string(v)) s.push_back(char16_t(c));
    return s;
}

}  // namespace

// Writes one of two forms: the full set of attributes from the protection record, or a fixed
// read-only mode with enforcement off that reads nothing from the record.
void CExporter::WriteDocumentProtection(DomNode* settings, bool fromRecord) {
    DomNode* p = AddW(settings, EC::documentProtection);
    if (!fromRecord) {
        SetAttr(p, u"w:edit", u"readOnly");
        SetAttr(p, u"w:enforcement", u"0");
        return;
    }
    const ProtectionRecord& r = protection;
    // A mode outside 0 to 4 writes no edit attribute; the test also keeps the array access in
    // bounds.
    if (r.EditMode() >= 0 && r.EditMode() < 5) SetAttr(p, u"w:edit", kEditNames[r.EditMode()]);
    if (r.Formatting()) SetAttr(p, u"w:formatting", u"1");
    // Enforcement comes from the exporter's own switch, not from the record. The caller also gets
    // here with only protectionNone set, and then the attribute is left out.
    if (protectionEnforced) SetAttr(p, u"w:enforcement", u"1");
    if (r.CryptProviderType() > 0 && r.CryptProviderType() < 3)
        SetAttr(p, u"w:cryptProviderType", kProviderTypes[r.CryptProviderType()]);
    if (r.CryptAlgorithmClass() > 0) SetAttr(p, u"w:cryptAlgorithmClass", u"hash");
    if (r.CryptAlgorithmType() > 0) SetAttr(p, u"w:cryptAlgorithmType", u"typeAny");
    if (r.CryptAlgorithmSid() != 0) SetAttrInt(p, u"w:cryptAlgorithmSid", r.CryptAlgorithmSid());
    // Written even when it is 0, unlike the optional values around it.
    SetAttrInt(p, u"w:cryptSpinCount", r.SpinCount());
    const std::pair<const char16_t*, std::u16string_view> texts[] = {
        {u"w:cryptProvider", r.CryptProvider()},
        {u"w:algIdExt", r.AlgIdExt()},
        {u"w:algIdExtSource", r.AlgIdExtSource()},
        {u"w:cryptProviderTypeExt", r.CryptProviderTypeExt()},
        {u"w:cryptProviderTypeExtSource", r.CryptProviderTypeExtSource()},
        {u"w:hash", r.HashValue()},
        {u"w:salt", r.SaltValue()},
    };
    for (const auto& [name, value] : texts)
        if (!value.empty()) SetAttr(p, name, value);
}

// The settings schema is a sequence, so the order of the AddW calls is part of the format; put a
// new element at its schema position, not at the end.
void CExporter::WriteSettingsPart() {
    uint32_t version[4] = {0, 0, 0, 0};
    // The bit is only set here, not cleared, and it decides further down whether the version
    // element is written.
    if (ReadModuleVersion(ModuleHandle(), version) && version[0] >= 24) infoBits |= 0x2000;
    CZelDomTree* tree = CreateXmlPart(u"/word/settings.xml", ContentTypeId::kWmlSettings, nullptr);
    if (!tree) return;
    static constexpr std::array<NamespaceId, 3> kNamespaces = {
        NamespaceId::kMarkupCompatibility, NamespaceId::kMv2400, NamespaceId::kMv2500};
    CZelDomTree::AddRootElement(tree, EC::settings, u"w", kWordNamespace, kNamespaces,
                                u"mv24 mv25");
    const bool protectionOn = protectionEnforced || protectionNone;
    if (backgroundColour != 0x80000000) AddW(tree, EC::displayBackgroundShape);
    if (flags & kExpBordersSkipHeader) AddW(tree, EC::bordersDoNotSurroundHeader);
    if (flags & kExpBordersSkipFooter) AddW(tree, EC::bordersDoNotSurroundFooter);
    // A real protection state wins. Without one, a document that had permission ranges written
    // still gets the element, in its unenforced form.
    if (protectionOn)
        WriteDocumentProtection(tree, true);
    else if (context.permissionsWritten)
        WriteDocumentProtection(tree, false);
    // Values above 32767 are capped: 720 stays 720, 40000 becomes 32767.
    SetAttrUInt(AddW(tree, EC::defaultTabStop), u"w:val",
                std::min<uint32_t>(defaultTabStop, 32767));
    if (flags & kExpEvenOddHeaders) AddW(tree, EC::evenAndOddHeaders);
    DomNode* compat = AddW(tree, EC::compat);
    AddW(compat, EC::noExtraLineSpacing);
    AddW(compat, EC::doNotUseHTMLParagraphAutoSpacing);
    // Mode 15 is the native mode of Word 2013 and later; without this setting Word opens the
    // document in compatibility mode.
    DomNode* setting = AddW(compat, EC::compatSetting);
    SetAttr(setting, u"w:name", u"compatibilityMode");
    SetAttr(setting, u"w:uri", kWordCompatibilityUri);
    SetAttr(setting, u"w:val", u"15");
    if (infoBits & 0x2000) {
        DomNode* ver = CZelDomTree::AddElement(tree, EC::mvVer, u"mv24", kMv24);
        const std::u16string text = Decimal(version[0]) + u"." + Decimal(version[1]) + u"." +
                                    Decimal(version[2]) + u"." + Decimal(version[3]);
        SetAttr(ver, u"val", text);
    }
    if (protectionOn) {
        DomNode* mv = CZelDomTree::AddElement(tree, EC::mvProtect, u"mv25", kMv25);
        if (protectionNone) SetAttr(mv, u"none", u"1");
        // Only the low ten bits are kept, so 0x7FF is written as 1023.
        SetAttr(mv, u"perm", Decimal(protectionFlags & 0x3FF));
        // A key of 0 means there is none and writes neither attribute. "doceh" appears only beside
        // a key, and only with the value 0, when that key is not valid.
        if (protection.LegacyKey() != 0) {
            SetAttr(mv, u"doch", Decimal(protection.LegacyKey()));
            if (!protection.LegacyKeyValid()) SetAttr(mv, u"doceh", u"0");
        }
    }
    CZelDomTree::Finish(tree);
}

}  // namespace mw
