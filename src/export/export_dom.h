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

inline constexpr std::u16string_view kWordNamespaceText = kWordNamespace;

// The "w:" attribute names the property writers set most, each resolved to
// its pooled name once per document.
namespace wattr {
inline constinit XmlConstantName after{u"w:after"};
inline constinit XmlConstantName ascii{u"w:ascii"};
inline constinit XmlConstantName before{u"w:before"};
inline constinit XmlConstantName bidi{u"w:bidi"};
inline constinit XmlConstantName color{u"w:color"};
inline constinit XmlConstantName cs{u"w:cs"};
inline constinit XmlConstantName eastAsia{u"w:eastAsia"};
inline constinit XmlConstantName fill{u"w:fill"};
inline constinit XmlConstantName firstLine{u"w:firstLine"};
inline constinit XmlConstantName hAnsi{u"w:hAnsi"};
inline constinit XmlConstantName hanging{u"w:hanging"};
inline constinit XmlConstantName leader{u"w:leader"};
inline constinit XmlConstantName left{u"w:left"};
inline constinit XmlConstantName line{u"w:line"};
inline constinit XmlConstantName lineRule{u"w:lineRule"};
inline constinit XmlConstantName pos{u"w:pos"};
inline constinit XmlConstantName right{u"w:right"};
inline constinit XmlConstantName space{u"w:space"};
inline constinit XmlConstantName sz{u"w:sz"};
inline constinit XmlConstantName val{u"w:val"};
}  // namespace wattr

// A "w:" element of `code` as the last child of `parent`. Below an element
// of the same namespace the parent's pooled URI serves; the document keeps
// the index of the constant's URI, so that is one comparison of numbers.
inline DomNode* AddW(DomNode* parent, ElementCode code) {
    const char16_t* uri = kWordNamespace;
    if (parent != nullptr && parent->HasName() &&
        parent->NamespaceIndex() == parent->document->ConstantNamespaceIndex(kWordNamespace)) {
        uri = nullptr;
    }
    return CZelDomTree::AddElement(parent, code, u"w", uri);
}

// Attribute setters; `name` is a qualified name's text or a constant name.
inline void SetAttr(DomNode* node, std::u16string_view name, std::u16string_view value) {
    node->SetAttribute(name, value);
}
inline void SetAttr(DomNode* node, const XmlConstantName& name, std::u16string_view value) {
    node->SetAttribute(name, value);
}
template <typename Name>
inline void SetAttrInt(DomNode* node, const Name& name, int32_t value) {
    char16_t digits[kDomNumberSize];
    node->SetAttribute(name, FormatDomNumber(digits, value));
}
template <typename Name>
inline void SetAttrUInt(DomNode* node, const Name& name, uint32_t value) {
    char16_t digits[kDomNumberSize];
    node->SetAttribute(name, FormatDomNumber(digits, value));
}
// A "w:" element of `code` with w:val = `value`.
inline DomNode* AddWVal(DomNode* parent, ElementCode code, std::u16string_view value) {
    DomNode* node = AddW(parent, code);
    SetAttr(node, wattr::val, value);
    return node;
}

}  // namespace mw
