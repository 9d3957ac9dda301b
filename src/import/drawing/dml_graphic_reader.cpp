// a:graphic and its a:graphicData: the uri names the content, and only
// pictures, word-processing shapes, groups and canvases are read (charts,
// diagrams and the rest are skipped, so their drawing is never committed).
// Also the extension lists of pictures, shapes, groups and canvases, scanned
// for the host-object and signature-line extensions, and that of a:blip for
// its SVG picture.
#include <algorithm>

#include "import/core/cimport.h"

namespace mw {

namespace {

using A = AttributeCode;
using E = ElementCode;

constexpr int32_t Ns(NamespaceId id) { return static_cast<int32_t>(id); }

// The extensions read, by uri, with the element that must hold the a:extLst.
enum class Extension { kNone, kPictureHostObject, kShapeHostObject, kSignatureLine, kSvgBlip };

constexpr std::u16string_view kPictureHostObjectUri = u"{85D670A6-A591-439A-A43B-84359350AC5E}";
constexpr std::u16string_view kShapeHostObjectUri = u"{A2A0BA46-8DB7-4952-BFCE-B747086F0524}";
constexpr std::u16string_view kSignatureLineUri = u"{F385189D-CB6C-4498-A905-10932F83BE7A}";
constexpr std::u16string_view kSvgBlipUri = u"{96DAC541-7B7A-43D3-8B79-37D633B846F1}";

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// An identifier in braces matches without regard to ASCII case.
bool UriMatches(std::u16string_view uri, std::u16string_view id) {
    return !uri.empty() && uri[0] == u'{' ? EqualsNoCase(uri, id) : uri == id;
}

}  // namespace

void CImport::OnGraphicChild() {
    if (!IsDrawingmlNamespace(CurrentNs()) || !CurrentIs(E::graphicData)) return;
    if (!FindAttribute(A::uri)) return;
    const NamespaceId id = FindNamespaceId(cursor_.value);
    ElementHandler child = nullptr;
    switch (id) {
        case NamespaceId::kDrawingmlPicture:
        case NamespaceId::kStrictDrawingmlPicture:
            child = &CImport::OnGraphicDataPicture;
            break;
        case NamespaceId::kWord2010WordprocessingShape:
        case NamespaceId::kWord2008WordprocessingShape:
            child = &CImport::OnGraphicDataShape;
            break;
        case NamespaceId::kWord2010WordprocessingGroup:
        case NamespaceId::kWord2008WordprocessingGroup:
            child = &CImport::OnGraphicDataGroup;
            break;
        case NamespaceId::kWord2010WordprocessingCanvas:
            child = &CImport::OnGraphicDataCanvas;
            break;
        default:
            return;
    }
    PushHandlerPair(child, &CImport::PopHandler);
}

void CImport::BeginExtensionList() {
    ++extensionListDepth_;
    extensionListElement_ = depth_;
    PushHandlerPair(&CImport::OnExtensionListChild, &CImport::EndExtensionList);
}

void CImport::EndExtensionList() {
    if (extensionListDepth_ > 0) --extensionListDepth_;
    if (extensionListDepth_ == 0) extensionListElement_ = 0;
}

void CImport::OnExtensionListChild() {
    if (!CurrentIs(E::ext) || extensionListElement_ == 0) return;
    const int32_t parent = elements_[extensionListElement_ - 1].elementCode;
    std::u16string uri;
    while (NextAttribute()) {
        if (cursor_.code == static_cast<int32_t>(A::uri)) uri = cursor_.value;
    }
    Extension extension = Extension::kNone;
    if (parent == static_cast<int32_t>(E::cNvPicPr)) {
        if (UriMatches(uri, kPictureHostObjectUri)) extension = Extension::kPictureHostObject;
        if (UriMatches(uri, kSignatureLineUri)) extension = Extension::kSignatureLine;
    } else if (parent == static_cast<int32_t>(E::blip)) {
        if (UriMatches(uri, kSvgBlipUri)) extension = Extension::kSvgBlip;
    } else if ((parent == static_cast<int32_t>(E::wgp) || parent == static_cast<int32_t>(E::wpc) ||
                parent == static_cast<int32_t>(E::wsp)) &&
               UriMatches(uri, kShapeHostObjectUri) && currentObject_ != nullptr &&
               currentShape_ != nullptr && currentShape_->kind == CObject::kDrawing) {
        extension = Extension::kShapeHostObject;
    }
    switch (extension) {
        case Extension::kPictureHostObject:
        case Extension::kShapeHostObject:
            PushHandlerPair(&CImport::ReadHostObjectExtension, &CImport::PopHandler);
            return;
        case Extension::kSignatureLine:
            PushHandlerPair(&CImport::OnSignatureLineElement, &CImport::PopHandler);
            return;
        case Extension::kSvgBlip:
            PushHandlerPair(&CImport::ReadSvgBlip, &CImport::PopHandler);
            return;
        case Extension::kNone:
            return;
    }
}

// Whether the current element is a wordprocessingShape, Group or Canvas
// element of `code` in one of `namespaces`, or in the Strict
// wordprocessingDrawing namespace.
bool CImport::CurrentIsDrawingElement(ElementCode code,
                                      std::initializer_list<NamespaceId> namespaces) const {
    if (!CurrentIs(code)) return false;
    const int32_t ns = CurrentNs();
    if (ns == Ns(NamespaceId::kStrictDrawingmlWordprocessingDrawing)) return true;
    return std::any_of(namespaces.begin(), namespaces.end(),
                       [ns](NamespaceId id) { return ns == Ns(id); });
}

void CImport::OnGraphicDataShape() {
    if (CurrentIsDrawingElement(E::wsp, {NamespaceId::kWord2010WordprocessingShape,
                                         NamespaceId::kWord2008WordprocessingShape})) {
        BeginWpsShape(true);
    }
}

void CImport::OnGraphicDataGroup() {
    if (CurrentIsDrawingElement(E::wgp, {NamespaceId::kWord2010WordprocessingGroup,
                                         NamespaceId::kWord2008WordprocessingGroup})) {
        BeginGroup(true);
    }
}

void CImport::OnGraphicDataCanvas() {
    if (CurrentIsDrawingElement(E::wpc, {NamespaceId::kWord2010WordprocessingCanvas})) {
        BeginCanvas();
    }
}

}  // namespace mw
