// The DOM documents written on export: a small tree of elements, text and
// processing instructions, and its serialiser to UTF-8. Elements carry a
// qualified name and a namespace URI; on output every element whose prefix is
// not bound to its URI by the declarations in scope gets the declaration it
// needs, so a child created in its parent's namespace writes none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mw {

class XmlDocument;
class XmlElement;

enum class XmlNodeKind : uint8_t {
    kDocument,
    kElement,
    kText,
    kProcessingInstruction,
};

// A node of an XmlDocument. Nodes belong to their document and live as long as
// it does; a node has at most one parent.
class XmlNode {
  public:
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    XmlNodeKind Kind() const { return kind_; }
    XmlDocument& OwnerDocument() const { return *document_; }
    XmlNode* Parent() const { return parent_; }
    XmlNode* FirstChild() const { return firstChild_; }
    XmlNode* LastChild() const { return lastChild_; }
    XmlNode* NextSibling() const { return next_; }
    XmlNode* PreviousSibling() const { return previous_; }

  protected:
    XmlNode(XmlNodeKind kind, XmlDocument* document) : kind_(kind), document_(document) {}
    ~XmlNode() = default;

  private:
    friend class XmlDocument;
    XmlNodeKind kind_;
    XmlDocument* document_;
    XmlNode* parent_ = nullptr;
    XmlNode* firstChild_ = nullptr;
    XmlNode* lastChild_ = nullptr;
    XmlNode* previous_ = nullptr;
    XmlNode* next_ = nullptr;
};

struct XmlAttribute {
    // Qualified name as given ("w:val", "xmlns:w", "r:id"), held once by the
    // document for all attributes and elements of that name.
    std::u16string_view name;
    std::u16string value;
};

class XmlElement : public XmlNode {
  public:
    // Nodes are made by XmlDocument's Create functions only.
    explicit XmlElement(XmlDocument* document) : XmlNode(XmlNodeKind::kElement, document) {}

    std::u16string_view QualifiedName() const { return name_; }
    std::u16string_view Prefix() const {
        return std::u16string_view(name_).substr(0, prefixLength_);
    }
    std::u16string_view LocalName() const {
        return std::u16string_view(name_).substr(prefixLength_ == 0 ? 0 : prefixLength_ + 1u);
    }
    std::u16string_view NamespaceUri() const;

    // Sets the attribute `name` to `value`, replacing an attribute of that name.
    // Throws mw::exception(9) when `name` is not an XML name.
    void SetAttribute(std::u16string_view name, std::u16string_view value);
    // The value of attribute `name`, or null when the element has none.
    const std::u16string* FindAttribute(std::u16string_view name) const;
    const std::vector<XmlAttribute>& Attributes() const { return attributes_; }

    // Replaces the element's children by one text node holding `text` (no node
    // for an empty text).
    void SetText(std::u16string_view text);

  private:
    friend class XmlDocument;
    std::u16string_view name_;  // held by the document's name pool
    uint32_t prefixLength_ = 0;
    uint32_t namespaceIndex_ = 0;
    std::vector<XmlAttribute> attributes_;
};

class XmlText : public XmlNode {
  public:
    explicit XmlText(XmlDocument* document) : XmlNode(XmlNodeKind::kText, document) {}
    std::u16string_view Text() const { return text_; }

  private:
    friend class XmlDocument;
    std::u16string text_;
};

class XmlProcessingInstruction : public XmlNode {
  public:
    explicit XmlProcessingInstruction(XmlDocument* document)
        : XmlNode(XmlNodeKind::kProcessingInstruction, document) {}
    std::u16string_view Target() const { return target_; }
    std::u16string_view Data() const { return data_; }

  private:
    friend class XmlDocument;
    std::u16string target_;
    std::u16string data_;
};

// The document node; owns every node created through it.
class XmlDocument : public XmlNode {
  public:
    XmlDocument();
    ~XmlDocument();

    // A new unattached element. `qualifiedName` is "prefix:local" or "local";
    // `namespaceUri` may be empty. Throws mw::exception(9) for a name that is
    // not an XML qualified name.
    XmlElement* CreateElement(std::u16string_view qualifiedName, std::u16string_view namespaceUri);
    XmlText* CreateText(std::u16string_view text);
    // Throws mw::exception(9) for a target that is not an XML name.
    XmlProcessingInstruction* CreateProcessingInstruction(std::u16string_view target,
                                                          std::u16string_view data);

    // Appends `child` as the last child of `parent`, first detaching it from a
    // former parent. Throws mw::exception(9) when the nodes belong to another
    // document, when `child` is a document or an ancestor of `parent`, or when
    // the document would receive text or a second element.
    void AppendChild(XmlNode* parent, XmlNode* child);
    // Detaches `child` from its parent; nothing for an unattached node.
    void RemoveChild(XmlNode* child);

    // Gives an unattached element and everything below it back to the
    // document for reuse by later Create calls; nothing for an attached
    // element. REQUIRES: no pointer to these nodes is used afterwards.
    void ReleaseElement(XmlElement* element);

    // The document element, or null.
    XmlElement* DocumentElement() const;

    // Writes the document as UTF-8 into `out` (replacing its contents): the
    // top-level nodes one per line, then the document element. Text and
    // attribute values are escaped; characters XML 1.0 cannot carry (control
    // characters other than tab, line feed and carriage return, U+FFFE, U+FFFF)
    // are left out and unpaired surrogates become U+FFFD.
    void Save(std::string& out) const;
    std::string Save() const;

  private:
    friend class XmlElement;
    uint32_t InternNamespace(std::u16string_view uri);
    // The pooled copy of a qualified name; throws mw::exception(9) for one
    // that is not an XML qualified name (checked once per distinct name).
    std::u16string_view InternName(std::u16string_view qualifiedName);

    std::deque<std::u16string> nameTexts_;
    std::unordered_set<std::u16string_view> names_;  // views of nameTexts_

    std::deque<XmlElement> elements_;
    std::deque<XmlText> texts_;
    std::vector<XmlElement*> freeElements_;
    std::vector<XmlText*> freeTexts_;
    std::deque<XmlProcessingInstruction> instructions_;
    std::vector<std::u16string> namespaces_;  // index 0: no namespace
    uint32_t lastNamespace_ = 0;
};

// True when `name` is an XML name (letters, digits, ".", "-", "_", ":" and the
// other name characters of XML 1.0, not starting with a digit, ".", or "-").
bool IsXmlName(std::u16string_view name);

}  // namespace mw
