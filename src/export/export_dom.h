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

// The "w:" attribute names the property, table, section and numbering
// writers set, each resolved to its pooled name once per document.
namespace wattr {
inline constinit XmlConstantName abstractNumId{u"w:abstractNumId"};
inline constinit XmlConstantName after{u"w:after"};
inline constinit XmlConstantName ascii{u"w:ascii"};
inline constinit XmlConstantName before{u"w:before"};
inline constinit XmlConstantName bidi{u"w:bidi"};
inline constinit XmlConstantName bottom{u"w:bottom"};
inline constinit XmlConstantName color{u"w:color"};
inline constinit XmlConstantName cs{u"w:cs"};
inline constinit XmlConstantName display{u"w:display"};
inline constinit XmlConstantName eastAsia{u"w:eastAsia"};
inline constinit XmlConstantName equalWidth{u"w:equalWidth"};
inline constinit XmlConstantName fill{u"w:fill"};
inline constinit XmlConstantName firstLine{u"w:firstLine"};
inline constinit XmlConstantName footer{u"w:footer"};
inline constinit XmlConstantName gutter{u"w:gutter"};
inline constinit XmlConstantName h{u"w:h"};
inline constinit XmlConstantName hanging{u"w:hanging"};
inline constinit XmlConstantName hAnsi{u"w:hAnsi"};
inline constinit XmlConstantName header{u"w:header"};
inline constinit XmlConstantName hint{u"w:hint"};
inline constinit XmlConstantName hRule{u"w:hRule"};
inline constinit XmlConstantName ilvl{u"w:ilvl"};
inline constinit XmlConstantName leader{u"w:leader"};
inline constinit XmlConstantName left{u"w:left"};
inline constinit XmlConstantName line{u"w:line"};
inline constinit XmlConstantName lineRule{u"w:lineRule"};
inline constinit XmlConstantName num{u"w:num"};
inline constinit XmlConstantName numId{u"w:numId"};
inline constinit XmlConstantName offsetFrom{u"w:offsetFrom"};
inline constinit XmlConstantName orient{u"w:orient"};
inline constinit XmlConstantName pos{u"w:pos"};
inline constinit XmlConstantName right{u"w:right"};
inline constinit XmlConstantName sep{u"w:sep"};
inline constinit XmlConstantName space{u"w:space"};
inline constinit XmlConstantName start{u"w:start"};
inline constinit XmlConstantName sz{u"w:sz"};
inline constinit XmlConstantName top{u"w:top"};
inline constinit XmlConstantName type{u"w:type"};
inline constinit XmlConstantName val{u"w:val"};
inline constinit XmlConstantName w{u"w:w"};
}  // namespace wattr

// The relationship id attribute of references to other parts.
inline constinit XmlConstantName kRelationshipIdAttr{u"r:id"};

// A "w:" element of `code` as the last child of `parent`. The document keeps
// the index of the constant URI and the pooled name of each code, so an
// element of a name made before costs no look-up of text.
inline DomNode* AddW(DomNode* parent, ElementCode code) {
    return CZelDomTree::AddConstantElement(parent, code, u"w", kWordNamespace);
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
