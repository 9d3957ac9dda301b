// Small helpers of the story writers: WordprocessingML elements with the "w"
// prefix and their attributes.
#pragma once

#include <cstdint>
#include <string_view>

#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

// The WordprocessingML main namespace (Transitional).
inline constexpr const char16_t* kWordNamespace =
    u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A "w:" element of `code` as the last child of `parent`.
inline DomNode* AddW(DomNode* parent, ElementCode code) {
    return CZelDomTree::AddElement(parent, code, u"w", kWordNamespace);
}
inline void SetAttr(DomNode* node, std::u16string_view name, std::u16string_view value) {
    SetDomAttribute(node->document, node->element, name, value);
}
inline void SetAttrInt(DomNode* node, std::u16string_view name, int32_t value) {
    SetDomAttributeInt(node->document, node->element, name, value);
}
inline void SetAttrUInt(DomNode* node, std::u16string_view name, uint32_t value) {
    SetDomAttributeUInt(node->document, node->element, name, value);
}
// A "w:" element of `code` with w:val = `value`.
inline DomNode* AddWVal(DomNode* parent, ElementCode code, std::u16string_view value) {
    DomNode* node = AddW(parent, code);
    SetAttr(node, u"w:val", value);
    return node;
}

}  // namespace mw
