/*
 * Parses XML with libxml2 and copies the result into flat arrays that refer to each other by
 * index, with all strings in one UTF-16 pool. Parse and ParseString both lead to Run, which sets
 * up the parser, maps its outcome to a status and lets Build do the copying before the libxml2
 * tree is freed. XmlDomNode holds just a document pointer and an index, and looks everything up in
 * those arrays. This is why a new parse, which clears them, invalidates existing handles and
 * views.
 */
#include "platform/xml_dom.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/sax_reader.h"

namespace mw::platform {

namespace {

// xmlParserMaxDepth is global to the process, so it is set once under call_once and only ever
// raised, here to 1000 + 24 = 1024; a higher value already in place stays.
void InitParser() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // The parser's own nesting limit lies above ours, so that ours is the
        // one that decides (and reports kTooDeep).
        constexpr unsigned kParserDepthLimit = kXmlDomMaxDepth + 24;
        if (xmlParserMaxDepth < kParserDepthLimit) xmlParserMaxDepth = kParserDepthLimit;
    });
}

// What one parse learns through the parser's callbacks.
struct ParseState {
    bool doctype = false;
};

// Serves both subset callbacks, which share this signature. The flag travels through _private
// because the handler is given only the parser context.
void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseState*>(ctxt->_private)->doctype = true;
    xmlStopParser(ctxt);
}

// Errors are reported through the status; nothing is printed.
void OnStructuredError(void*, xmlErrorPtr) {}

size_t Utf8Length(const xmlChar* s) {
    return s == nullptr ? 0 : std::strlen(reinterpret_cast<const char*>(s));
}

}  // namespace

// ---- XmlDomNode ------------------------------------------------------------

XmlNodeKind XmlDomNode::Kind() const {
    // Needs a non-null handle, as doc_ is used without a test; IsElement and IsWhitespaceText
    // check it before they call this.
    return doc_->nodes_[index_].kind;
}

// A text node with no characters also counts as whitespace, since the loop finds nothing to
// reject.
bool XmlDomNode::IsWhitespaceText() const {
    if (doc_ == nullptr || Kind() != XmlNodeKind::kText) return false;
    for (char16_t c : Text()) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    }
    return true;
}

std::u16string_view XmlDomNode::NamespaceUri() const {
    return doc_ == nullptr ? std::u16string_view() : doc_->View(doc_->nodes_[index_].uri);
}

std::u16string_view XmlDomNode::LocalName() const {
    return doc_ == nullptr ? std::u16string_view() : doc_->View(doc_->nodes_[index_].localName);
}

std::u16string_view XmlDomNode::Prefix() const {
    return doc_ == nullptr ? std::u16string_view() : doc_->View(doc_->nodes_[index_].prefix);
}

std::u16string_view XmlDomNode::Text() const {
    return doc_ == nullptr ? std::u16string_view() : doc_->View(doc_->nodes_[index_].text);
}

XmlDomNode XmlDomNode::Parent() const {
    // The root's stored parent is 0, its own index, so without this test the root would be its own
    // parent and a walk upwards would not end.
    if (doc_ == nullptr || index_ == 0) return XmlDomNode();
    return XmlDomNode(doc_, doc_->nodes_[index_].parent);
}

size_t XmlDomNode::ChildCount() const {
    return doc_ == nullptr ? 0 : doc_->nodes_[index_].childCount;
}

XmlDomNode XmlDomNode::Child(size_t index) const {
    // Children sit side by side in nodes_, so with firstChild 5, child 2 is node 7. The index is
    // not checked here.
    return XmlDomNode(doc_, doc_->nodes_[index_].firstChild + static_cast<uint32_t>(index));
}

size_t XmlDomNode::AttributeCount() const {
    return doc_ == nullptr ? 0 : doc_->nodes_[index_].attributeCount;
}

XmlDomAttribute XmlDomNode::Attribute(size_t index) const {
    const auto& a = doc_->attributes_[doc_->nodes_[index_].firstAttribute + index];
    return XmlDomAttribute{doc_->View(a.uri), doc_->View(a.localName), doc_->View(a.prefix),
                           doc_->View(a.value)};
}

// Linear search. An attribute without a namespace has an empty URI span and so matches an empty
// namespaceUri; a null handle has no attributes and gives nullopt.
std::optional<std::u16string_view> XmlDomNode::FindAttribute(std::u16string_view namespaceUri,
                                                             std::u16string_view localName) const {
    const size_t n = AttributeCount();
    for (size_t i = 0; i < n; ++i) {
        const XmlDomAttribute a = Attribute(i);
        if (a.localName == localName && a.namespaceUri == namespaceUri) return a.value;
    }
    return std::nullopt;
}

size_t XmlDomNode::NamespaceCount() const {
    return doc_ == nullptr ? 0 : doc_->nodes_[index_].namespaceCount;
}

XmlDomNamespace XmlDomNode::Namespace(size_t index) const {
    const auto& d = doc_->namespaces_[doc_->nodes_[index_].firstNamespace + index];
    return XmlDomNamespace{doc_->View(d.prefix), doc_->View(d.uri)};
}

void XmlDomNode::AppendTextContent(std::u16string& out) const {
    if (doc_ == nullptr) return;
    // Depth first without recursion: the next sibling of a node is the
    // following index among its parent's children.
    std::vector<uint32_t> stack{index_};
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        const auto& node = doc_->nodes_[at];
        if (node.kind == XmlNodeKind::kText) {
            out.append(doc_->View(node.text));
        } else if (node.kind == XmlNodeKind::kElement) {
            // Pushed last to first so that they pop in document order: children 4, 5 and 6 go on
            // as 6, 5, 4, and 4 comes off first with its whole subtree handled before 5.
            for (uint32_t k = node.childCount; k > 0; --k) stack.push_back(node.firstChild + k - 1);
        }
    }
}

// ---- XmlDomDocument --------------------------------------------------------

XmlDomNode XmlDomDocument::Root() const {
    if (status_ != XmlDomStatus::kOk || nodes_.empty()) return XmlDomNode();
    return XmlDomNode(this, 0);
}

// Leaves utf8_ alone, because ParseString hands that buffer to Run as input and Run calls this
// before parsing it. status_ is left to the caller too.
void XmlDomDocument::Clear() {
    pool_.clear();
    nodes_.clear();
    attributes_.clear();
    namespaces_.clear();
    sources_.clear();
    depths_.clear();
    interned_.clear();
    errorLine_ = 0;
}

XmlDomStatus XmlDomDocument::Parse(const void* data, size_t size, unsigned options) {
    if (data == nullptr) size = 0;
    return Run(static_cast<const char*>(data), size, false, options);
}

XmlDomStatus XmlDomDocument::ParseString(std::u16string_view text, unsigned options) {
    utf8_.clear();
    AppendUtf16AsUtf8(utf8_, text);
    const XmlDomStatus status = Run(utf8_.data(), utf8_.size(), true, options);
    // The buffer is kept for the next call unless it has grown beyond 65536 bytes, so one large
    // string does not hold its memory for the document's lifetime.
    if (utf8_.capacity() > (1u << 16)) std::string().swap(utf8_);
    return status;
}

XmlDomStatus XmlDomDocument::Run(const char* data, size_t size, bool utf8String, unsigned options) {
    Clear();
    status_ = XmlDomStatus::kEmpty;
    if (size == 0) return status_;
    // The parser takes the size as an int, so a larger value would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX)) return status_ = XmlDomStatus::kTooLarge;
    InitParser();

    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(data, static_cast<int>(size));
    if (ctxt == nullptr) return status_ = XmlDomStatus::kMalformed;
    ParseState state;
    ctxt->_private = &state;
    // The tree builder's handlers stay; a DOCTYPE stops the parse before any
    // declaration in it is read.
    ctxt->sax->internalSubset = &OnDoctype;
    ctxt->sax->externalSubset = &OnDoctype;
    ctxt->sax->serror = &OnStructuredError;
    ctxt->sax->error = nullptr;
    ctxt->sax->warning = nullptr;
    int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if ((options & kXmlDomDropBlanks) != 0) parseOptions |= XML_PARSE_NOBLANKS;
    // The text is already UTF-8 at this point, so a declaration naming another encoding, such as
    // UTF-16, must not make the parser decode it differently.
    if (utf8String) parseOptions |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(ctxt, parseOptions);
    // Whatever process-wide defaults say: no entity substitution, no DTD
    // loading, no validation.
    ctxt->replaceEntities = 0;
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    if (utf8String) xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);

    xmlParseDocument(ctxt);
    xmlDocPtr doc = ctxt->myDoc;
    // Takes the tree over from the context, which does not free it. It is then released exactly
    // once below, including a partial tree left by a failed parse.
    ctxt->myDoc = nullptr;
    // Tested first, so that a parse stopped by OnDoctype is reported as kDoctype whatever state
    // the stop left in the context.
    if (state.doctype) {
        status_ = XmlDomStatus::kDoctype;
    } else if (!ctxt->wellFormed || (ctxt->nsWellFormed == 0) || doc == nullptr) {
        status_ = XmlDomStatus::kMalformed;
        errorLine_ = ctxt->lastError.line;
    } else {
        status_ = Build(doc);
    }
    if (doc != nullptr) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    // These hold pointers into the tree just freed. interned_ in particular must not outlive it,
    // since a later parse could get the same address for a different string.
    sources_.clear();
    depths_.clear();
    interned_.clear();
    // Build can give up halfway, so whatever it stored is dropped. Clear zeroes errorLine_, hence
    // the copy.
    if (status_ != XmlDomStatus::kOk) {
        const int line = errorLine_;
        Clear();
        errorLine_ = line;
    }
    return status_;
}

// Returns an offset and a length rather than a view, because the pool may move as it grows. A null
// string gives an empty span.
XmlDomDocument::Span XmlDomDocument::Append(const unsigned char* utf8) {
    Span span;
    span.offset = static_cast<uint32_t>(pool_.size());
    if (utf8 != nullptr) AppendUtf8AsUtf16(pool_, utf8, Utf8Length(utf8));
    span.length = static_cast<uint32_t>(pool_.size() - span.offset);
    return span;
}

// Looks strings up by address, not by content: a name the parser shares among 500 elements is
// converted once, while equal text at two addresses is stored twice. Null, as for the prefix of a
// default namespace, gives an empty span.
XmlDomDocument::Span XmlDomDocument::Intern(const void* key, const unsigned char* utf8) {
    if (utf8 == nullptr) return Span{};
    auto [it, added] = interned_.try_emplace(key);
    if (added) it->second = Append(utf8);
    return it->second;
}

// Uses nodes_ as its own work queue: each element appends its children at the end, and the loop
// reaches them later. sources_ and depths_ must grow in step with nodes_, since all three share
// one index. Starting from the root element leaves out comments and processing instructions
// outside it.
XmlDomStatus XmlDomDocument::Build(const void* parsed) {
    const auto* doc = static_cast<const xmlDoc*>(parsed);
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr) return XmlDomStatus::kEmpty;

    auto elementName = [this](const xmlNode* n, Node& node) {
        node.localName = Intern(n->name, n->name);
        if (n->ns != nullptr) {
            node.uri = Intern(n->ns->href, n->ns->href);
            node.prefix = Intern(n->ns->prefix, n->ns->prefix);
        }
    };

    nodes_.emplace_back();
    sources_.push_back(root);
    depths_.push_back(1);
    // Breadth first, so that the children of each node are contiguous.
    for (size_t at = 0; at < nodes_.size(); ++at) {
        const auto* src = static_cast<const xmlNode*>(sources_[at]);
        // Leaf nodes were completed when their parent queued them. Skipping them before the depth
        // test also means that text inside an element at depth 1000 is accepted, although its own
        // depth is 1001.
        if (nodes_[at].kind != XmlNodeKind::kElement) continue;
        if (depths_[at] > static_cast<uint32_t>(kXmlDomMaxDepth)) return XmlDomStatus::kTooDeep;

        // Works on a copy, as the push_back calls below may reallocate nodes_ and would leave a
        // reference dangling; the copy is written back once the children are counted.
        Node node = nodes_[at];
        elementName(src, node);
        node.firstNamespace = static_cast<uint32_t>(namespaces_.size());
        for (const xmlNs* ns = src->nsDef; ns != nullptr; ns = ns->next) {
            NsDecl d;
            d.prefix = Intern(ns->prefix, ns->prefix);
            d.uri = Intern(ns->href, ns->href);
            namespaces_.push_back(d);
        }
        node.namespaceCount = static_cast<uint32_t>(namespaces_.size() - node.firstNamespace);

        node.firstAttribute = static_cast<uint32_t>(attributes_.size());
        for (const xmlAttr* a = src->properties; a != nullptr; a = a->next) {
            Attr attr;
            attr.localName = Intern(a->name, a->name);
            if (a->ns != nullptr) {
                attr.uri = Intern(a->ns->href, a->ns->href);
                attr.prefix = Intern(a->ns->prefix, a->ns->prefix);
            }
            // Without entity declarations the value is text nodes only.
            attr.value.offset = static_cast<uint32_t>(pool_.size());
            // The pieces of a value are appended one after another with nothing else added to the
            // pool in between, so a single span covers them all.
            for (const xmlNode* v = a->children; v != nullptr; v = v->next) {
                if (v->type == XML_TEXT_NODE && v->content != nullptr) {
                    AppendUtf8AsUtf16(pool_, v->content, Utf8Length(v->content));
                }
            }
            attr.value.length = static_cast<uint32_t>(pool_.size() - attr.value.offset);
            attributes_.push_back(attr);
        }
        node.attributeCount = static_cast<uint32_t>(attributes_.size() - node.firstAttribute);

        // The children start at the current end of the queue. For <a><b><c/></b><d/></a> the order
        // is a, b, d, c: a has firstChild 1 and count 2, b has firstChild 3 and count 1.
        node.firstChild = static_cast<uint32_t>(nodes_.size());
        for (const xmlNode* c = src->children; c != nullptr; c = c->next) {
            Node child;
            child.parent = static_cast<uint32_t>(at);
            switch (c->type) {
                case XML_ELEMENT_NODE:
                    child.kind = XmlNodeKind::kElement;
                    break;
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    child.kind = XmlNodeKind::kText;
                    child.text = Append(c->content);
                    break;
                case XML_COMMENT_NODE:
                    child.kind = XmlNodeKind::kComment;
                    child.text = Append(c->content);
                    break;
                case XML_PI_NODE:
                    child.kind = XmlNodeKind::kProcessingInstruction;
                    child.localName = Intern(c->name, c->name);
                    child.text = Append(c->content);
                    break;
                default:
                    // Entity references cannot occur without a DOCTYPE.
                    return XmlDomStatus::kMalformed;
            }
            nodes_.push_back(child);
            sources_.push_back(c);
            depths_.push_back(depths_[at] + 1);
        }
        node.childCount = static_cast<uint32_t>(nodes_.size() - node.firstChild);
        nodes_[at] = node;
        // Spans and indexes are 32 bits wide, so sizes are checked after each element, and the
        // parse is given up if they no longer fit.
        if (pool_.size() > UINT32_MAX || nodes_.size() > UINT32_MAX) return XmlDomStatus::kTooLarge;
    }
    return XmlDomStatus::kOk;
}

}  // namespace mw::platform
