// Small helpers of the story writers: WordprocessingML elements with the "w"
// prefix and their attributes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

// The WordprocessingML main namespace (Transitional).
inline constexpr const char16_t* kWordNamespace =
    u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";

inline constexpr std::u16string_view kWordNamespaceText = kWordNamespace;

// A "w:" element of `code` as the last child of `parent`. Below an element
// of the same namespace the parent's pooled URI serves, which spares
// measuring and comparing the constant for every element.
inline DomNode* AddW(DomNode* parent, ElementCode code) {
    const char16_t* uri = kWordNamespace;
    if (parent != nullptr && parent->HasName()) {
        const std::u16string_view inherited = parent->NamespaceUri();
        if (inherited.size() == kWordNamespaceText.size() &&
            std::memcmp(inherited.data(), kWordNamespaceText.data(),
                        kWordNamespaceText.size() * sizeof(char16_t)) == 0) {
            uri = nullptr;
        }
    }
    return CZelDomTree::AddElement(parent, code, u"w", uri);
}
inline void SetAttr(DomNode* node, std::u16string_view name, std::u16string_view value) {
    SetDomAttribute(node->document, node, name, value);
}
inline void SetAttrInt(DomNode* node, std::u16string_view name, int32_t value) {
    SetDomAttributeInt(node->document, node, name, value);
}
inline void SetAttrUInt(DomNode* node, std::u16string_view name, uint32_t value) {
    SetDomAttributeUInt(node->document, node, name, value);
}
// A "w:" element of `code` with w:val = `value`.
inline DomNode* AddWVal(DomNode* parent, ElementCode code, std::u16string_view value) {
    DomNode* node = AddW(parent, code);
    SetAttr(node, u"w:val", value);
    return node;
}

}  // namespace mw
