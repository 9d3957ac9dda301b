// A read-only DOM over libxml2 for markup read back on export (stored
// content-control and drawing markup). A document is parsed once into a
// compact tree of its own: elements with namespace URI, local name, prefix,
// attributes (by index or by namespace and local name), namespace
// declarations and children; text (CDATA included), comments and processing
// instructions as leaf nodes. Strings are UTF-16 views into the document and
// live as long as it does. The libxml2 tree is freed before Parse returns.
//
// The input is untrusted: nothing is read from the network or from files, a
// DOCTYPE is refused (so no entity is ever declared; only the five
// predefined entities and character references are expanded), elements nest
// at most kXmlDomMaxDepth deep, and the whole input is at most INT_MAX bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mw::platform {

// Deepest element nesting accepted (the root element has depth 1).
constexpr int kXmlDomMaxDepth = 1000;

// Named bit flags of XmlDomDocument::Parse.
enum XmlDomOptions : unsigned {
    kXmlDomDefault = 0,
    // Whitespace-only text between elements makes no text node (libxml2's
    // blank rule: whitespace that is an element's only content, or that
    // stands beside other text, is kept).
    kXmlDomDropBlanks = 1u << 0,
};

enum class XmlDomStatus : uint8_t {
    kOk,
    kEmpty,      // no input, or no document yet
    kTooLarge,   // more than INT_MAX bytes
    kDoctype,    // a DOCTYPE (internal or external subset)
    kTooDeep,    // elements nested deeper than kXmlDomMaxDepth
    kMalformed,  // not well-formed XML (or namespaces)
};

enum class XmlNodeKind : uint8_t { kElement, kText, kComment, kProcessingInstruction };

class XmlDomDocument;

// One attribute of an element. `namespaceUri` and `prefix` are empty for an
// attribute without a namespace.
struct XmlDomAttribute {
    std::u16string_view namespaceUri;
    std::u16string_view localName;
    std::u16string_view prefix;
    std::u16string_view value;
};

// One namespace declaration of an element: xmlns:prefix="uri" (the prefix is
// empty for a default-namespace declaration).
struct XmlDomNamespace {
    std::u16string_view prefix;
    std::u16string_view uri;
};

// A handle of one node; cheap to copy, valid while its document lives and is
// not parsed again. A default-constructed handle is null (false).
class XmlDomNode {
  public:
    XmlDomNode() = default;

    explicit operator bool() const { return doc_ != nullptr; }
    XmlNodeKind Kind() const;
    bool IsElement() const { return doc_ != nullptr && Kind() == XmlNodeKind::kElement; }
    // True for a text node holding only spaces, tabs, CRs and LFs.
    bool IsWhitespaceText() const;

    // Element: its namespace URI (empty without one), local name and prefix.
    // Processing instruction: LocalName() is its target. Empty otherwise.
    std::u16string_view NamespaceUri() const;
    std::u16string_view LocalName() const;
    std::u16string_view Prefix() const;
    // Text, comment, processing instruction: the content. Empty for elements.
    std::u16string_view Text() const;

    XmlDomNode Parent() const;  // null for the root element
    size_t ChildCount() const;
    // REQUIRES: index < ChildCount().
    XmlDomNode Child(size_t index) const;

    size_t AttributeCount() const;
    // REQUIRES: index < AttributeCount().
    XmlDomAttribute Attribute(size_t index) const;
    // The value of the attribute {namespaceUri}localName (empty URI: an
    // attribute without a namespace); nullopt when the element has none.
    std::optional<std::u16string_view> FindAttribute(std::u16string_view namespaceUri,
                                                     std::u16string_view localName) const;

    size_t NamespaceCount() const;
    // REQUIRES: index < NamespaceCount().
    XmlDomNamespace Namespace(size_t index) const;

    // Appends the text of this node and of all its descendants, in document
    // order, to `out` (comments and processing instructions left out).
    void AppendTextContent(std::u16string& out) const;

  private:
    friend class XmlDomDocument;
    XmlDomNode(const XmlDomDocument* doc, uint32_t index) : doc_(doc), index_(index) {}

    const XmlDomDocument* doc_ = nullptr;
    uint32_t index_ = 0;
};

// A parsed document. Reusable: each Parse replaces the previous tree and
// invalidates its handles and views.
class XmlDomDocument {
  public:
    XmlDomDocument() = default;
    XmlDomDocument(const XmlDomDocument&) = delete;
    XmlDomDocument& operator=(const XmlDomDocument&) = delete;

    // Parses bytes in the encoding the document declares (UTF-8 by default).
    // On any status but kOk the document is empty.
    // REQUIRES: data points at size readable bytes (or size is 0).
    XmlDomStatus Parse(const void* data, size_t size, unsigned options = kXmlDomDefault);
    // Parses a UTF-16 string (an encoding its declaration names is ignored).
    XmlDomStatus ParseString(std::u16string_view text, unsigned options = kXmlDomDefault);

    XmlDomStatus Status() const { return status_; }
    // The line of the input where a malformed document went wrong (0: unknown).
    int ErrorLine() const { return errorLine_; }
    // The document element; null unless the last parse succeeded.
    XmlDomNode Root() const;

  private:
    friend class XmlDomNode;
    struct Span {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    struct Node {
        XmlNodeKind kind = XmlNodeKind::kElement;
        uint32_t parent = 0;
        uint32_t firstChild = 0;  // children are contiguous in nodes_
        uint32_t childCount = 0;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        uint32_t firstNamespace = 0;
        uint32_t namespaceCount = 0;
        Span uri, localName, prefix, text;
    };
    struct Attr {
        Span uri, localName, prefix, value;
    };
    struct NsDecl {
        Span prefix, uri;
    };

    XmlDomStatus Run(const char* data, size_t size, bool utf8String, unsigned options);
    // Copies the parsed libxml2 tree (an xmlDoc) into nodes_.
    XmlDomStatus Build(const void* doc);
    Span Append(const unsigned char* utf8);
    Span Intern(const void* key, const unsigned char* utf8);
    std::u16string_view View(Span s) const {
        return std::u16string_view(pool_).substr(s.offset, s.length);
    }
    void Clear();

    XmlDomStatus status_ = XmlDomStatus::kEmpty;
    int errorLine_ = 0;
    std::u16string pool_;
    std::vector<Node> nodes_;  // breadth first; nodes_[0] is the root element
    std::vector<Attr> attributes_;
    std::vector<NsDecl> namespaces_;
    // Scratch of one parse: the libxml2 node of each entry of nodes_ and its
    // depth, strings already in the pool by the parser's pointer for them
    // (names come from its dictionary, URIs once per declaration), so that
    // repeated names and URIs are stored once.
    std::vector<const void*> sources_;
    std::vector<uint32_t> depths_;
    std::unordered_map<const void*, Span> interned_;
    std::string utf8_;
};

}  // namespace mw::platform
