#include "xml/zel_dom_tree.h"

#include <algorithm>
#include <charconv>

#include "common/error.h"
#include "platform/win_types.h"
#include "xml/dom_writer.h"

namespace mw {
namespace {

constexpr uint32_t kMaxIndentTabs = 254;

// A line feed followed by 254 tabs; indentation texts are prefixes of it.
struct IndentBuffer {
    char16_t text[kMaxIndentTabs + 2];
    constexpr IndentBuffer() : text() {
        text[0] = u'\n';
        for (uint32_t i = 1; i <= kMaxIndentTabs; ++i) text[i] = u'\t';
        text[kMaxIndentTabs + 1] = u'\0';
    }
};
constexpr IndentBuffer kIndent;

void Unlink(DomNode* node) {
    DomNode* parent = node->parent;
    if (parent != nullptr) {
        (node->previousSibling ? node->previousSibling->nextSibling : parent->firstChild) =
            node->nextSibling;
        (node->nextSibling ? node->nextSibling->previousSibling : parent->lastChild) =
            node->previousSibling;
        --parent->childCount;
    }
    node->parent = node->previousSibling = node->nextSibling = nullptr;
}

// The indentation of `depth` as XmlElement::SetIndentation takes it: its
// length.
uint8_t IndentationCode(uint32_t depth) {
    return static_cast<uint8_t>(CZelDomTree::Indentation(depth).size());
}

void Attach(DomNode* node, bool isLast) {
    if (node->parent != nullptr) {
        XmlElement* parentElement = node->parent->element;
        if (parentElement == nullptr || node->element == nullptr) throw ComError(E_POINTER);
        // The line breaks are written around the element rather than held as
        // text nodes between the elements: the same bytes.
        node->element->SetIndentation(IndentationCode(node->depth),
                                      isLast ? IndentationCode(node->depth - 1) : 0);
        parentElement->OwnerDocument().AppendChild(parentElement, node->element);
    } else if (node->element != nullptr && node->document != nullptr) {
        node->document->AppendChild(node->document, node->element);
    }
    node->committed = 1;
}

}  // namespace

CZelDomTree::CZelDomTree() = default;

CZelDomTree::~CZelDomTree() {
    // Nodes live in nodeChunks_, the elements in the document; both go with
    // the tree.
}

void CZelDomTree::Create(std::shared_ptr<CZelDomTree>& tree, void* owner) {
    auto created = std::make_shared<CZelDomTree>();
    if (!CreateDomDocument(created->document_)) ThrowError(kErrGeneral);
    created->document = created->document_.get();
    created->owner = owner;
    created->code = kDocumentNodeCode;
    created->depth = 0;
    created->tree = created.get();
    AddDomXmlDeclaration(created->document);
    tree = std::move(created);
}

void CZelDomTree::AddRootElement(CZelDomTree* tree, ElementCode code, const char16_t* prefix,
                                 const char16_t* namespaceUri,
                                 std::span<const NamespaceId> namespaces,
                                 const char16_t* ignorable) {
    if (tree == nullptr) throw ComError(E_POINTER);
    CreateDomRootElement(tree->element, tree->document, code, prefix, namespaceUri, namespaces,
                         ignorable);
}

DomNode* CZelDomTree::AllocateNode() {
    if (!freeNodes_.empty()) {
        DomNode* node = freeNodes_.back();
        freeNodes_.pop_back();
        *node = DomNode();
        return node;
    }
    if (nodesUsed_ == kNodeChunk) {
        nodeChunks_.push_back(std::make_unique<DomNode[]>(kNodeChunk));
        nodesUsed_ = 0;
    }
    return &nodeChunks_.back()[nodesUsed_++];
}

void CZelDomTree::ReleaseNode(DomNode* node) {
    // An element that was never attached is no longer reachable.
    if (node->element != nullptr && node->element->Parent() == nullptr &&
        node->document != nullptr) {
        node->document->ReleaseElement(node->element);
    }
    *node = DomNode();
    freeNodes_.push_back(node);
}

DomNode* CZelDomTree::NewNode(DomNode* parent, void* owner, ElementCode code, XmlElement* element,
                              XmlDocument* document) {
    if (parent == nullptr || parent->tree == nullptr) throw ComError(E_POINTER);
    DomNode* node = parent->tree->AllocateNode();
    node->tree = parent->tree;
    node->parent = parent;
    node->owner = owner;
    node->code = code;
    node->element = element;
    node->document = document;
    node->depth = parent->depth + 1;
    node->previousSibling = parent->lastChild;
    (parent->lastChild ? parent->lastChild->nextSibling : parent->firstChild) = node;
    parent->lastChild = node;
    ++parent->childCount;
    return node;
}

DomNode* CZelDomTree::AddElement(DomNode* parent, ElementCode code, const char16_t* prefix,
                                 const char16_t* namespaceUri) {
    if (parent == nullptr || parent->element == nullptr) throw ComError(E_POINTER);
    XmlElement* element =
        CreateDomElement(parent->document, parent->element, code, prefix, namespaceUri);
    return NewNode(parent, parent->owner, code, element, parent->document);
}

void CZelDomTree::SetText(DomNode* node, std::u16string_view text) {
    if (node == nullptr || node->element == nullptr) throw ComError(E_POINTER);
    node->element->SetText(text);
}

void CZelDomTree::SetTextNumber(DomNode* node, uint32_t number) {
    char narrow[16];
    const auto end = std::to_chars(narrow, narrow + sizeof narrow, number).ptr;
    char16_t wide[16];
    std::size_t n = 0;
    for (const char* p = narrow; p != end; ++p) wide[n++] = static_cast<char16_t>(*p);
    SetText(node, std::u16string_view(wide, n));
}

DomNode* CZelDomTree::DropIfEmpty(DomNode* node) {
    if (node != nullptr && node->parent != nullptr && node->firstChild == nullptr) {
        DestroyNode(node);
        return nullptr;
    }
    return node;
}

DomNode* CZelDomTree::FindElement(DomNode* start, ElementCode code) {
    DomNode* current = start;
    while (current != nullptr) {
        // The current node, then its subtree from the last child backwards.
        DomNode* n = current;
        while (true) {
            if (n->code == code) return n;
            if (n->lastChild != nullptr) {
                n = n->lastChild;
                continue;
            }
            while (n != current && n->previousSibling == nullptr) n = n->parent;
            if (n == current) break;
            n = n->previousSibling;
        }
        // The previous sibling, or that of the nearest ancestor that has one.
        while (current != nullptr && current->previousSibling == nullptr) {
            current = current->parent;
        }
        if (current != nullptr) current = current->previousSibling;
    }
    return nullptr;
}

uint32_t CZelDomTree::LastChild(DomNode* node) {
    return node == nullptr ? 0 : node->childCount;
}

void CZelDomTree::DestroyNode(DomNode* node) {
    if (node == nullptr) return;
    CZelDomTree* tree = node->tree;
    Unlink(node);
    // Post-order over the subtree: every node goes back to the pool after its
    // children.
    DomNode* n = node;
    while (true) {
        while (n->firstChild != nullptr) n = n->firstChild;
        if (n == node) break;
        DomNode* parent = n->parent;
        Unlink(n);
        tree->ReleaseNode(n);
        n = parent;
    }
    tree->ReleaseNode(node);
}

void CZelDomTree::Commit(DomNode* node, bool isLast) {
    if (node == nullptr || node->committed) return;
    // Post-order over the uncommitted subtree, children in order.
    struct Step {
        DomNode* node;
        DomNode* next;
    };
    std::vector<Step> stack;
    stack.push_back({node, node->firstChild});
    while (!stack.empty()) {
        Step& top = stack.back();
        if (DomNode* child = top.next; child != nullptr) {
            top.next = child->nextSibling;
            if (!child->committed) stack.push_back({child, child->firstChild});
            continue;
        }
        DomNode* done = top.node;
        stack.pop_back();
        Attach(done, done == node ? isLast : done->nextSibling == nullptr);
    }
}

void CZelDomTree::Finish(CZelDomTree* tree) {
    if (tree == nullptr) throw ComError(E_POINTER);
    if (tree->target_ == nullptr || tree->ended_) {
        Commit(tree, false);
        // Every element is attached now and the document holds the part: the
        // nodes below the root go all at once.
        tree->DropNodes();
        return;
    }
    if (tree->stream_ != nullptr) {
        tree->EndStream();
    } else {
        Commit(tree, false);
        DomByteTarget* target = tree->target_;
        XmlStreamWriter writer([target](const char* bytes, std::size_t size) {
            target->Write(bytes, size);
        });
        writer.WriteDocument(*tree->document_);
        writer.Flush();
    }
    tree->ended_ = true;
    tree->target_->End();
    // The bytes are out: nodes and document go.
    tree->DropNodes();
    tree->stream_.reset();
    tree->streamContainer_ = nullptr;
    tree->element = nullptr;
    tree->document = nullptr;
    tree->document_.reset();
}

void CZelDomTree::DropNodes() {
    firstChild = lastChild = nullptr;
    childCount = 0;
    freeNodes_.clear();
    freeNodes_.shrink_to_fit();
    nodeChunks_.clear();
    nodesUsed_ = kNodeChunk;
}

void CZelDomTree::SetByteTarget(CZelDomTree* tree, DomByteTarget* target) {
    if (tree == nullptr) throw ComError(E_POINTER);
    tree->target_ = target;
}

void CZelDomTree::WriteFinishedChildren(DomNode* container, ElementCode keep) {
    if (container == nullptr || container->tree == nullptr) return;
    CZelDomTree* tree = container->tree;
    if (tree->target_ == nullptr || tree->ended_ || container->element == nullptr) return;
    if (tree->stream_ != nullptr && container != tree->streamContainer_) return;
    // The children up to the last call's last one were looked at then: the
    // walk back stops there, so that a long run of children without `keep`
    // is walked once.
    DomNode* last = container->lastChild;
    while (last != nullptr && last != tree->scanStop_ && last->code != keep) {
        last = last->previousSibling;
    }
    tree->scanStop_ = container->lastChild;
    if (last == nullptr || last->code != keep || last == container->firstChild) return;
    if (tree->stream_ == nullptr) tree->StartStream(container);
    while (container->firstChild != last) tree->WriteChild(container->firstChild, true);
}

void CZelDomTree::StartStream(DomNode* container) {
    DomByteTarget* target = target_;
    stream_ = std::make_unique<XmlStreamWriter>(
        [target](const char* bytes, std::size_t size) { target->Write(bytes, size); });
    streamContainer_ = container;
    stream_->WriteProlog(*document_);
    std::vector<DomNode*> path;
    for (DomNode* n = container; n != nullptr; n = n->parent) path.push_back(n);
    for (std::size_t i = path.size(); i-- > 0;) {
        DomNode* n = path[i];
        if (n->element == nullptr) throw ComError(E_POINTER);
        if (n->parent != nullptr) {
            while (n->parent->firstChild != n) WriteChild(n->parent->firstChild, true);
            n->element->SetIndentation(IndentationCode(n->depth), 0);
        }
        stream_->Open(*n->element);
        n->committed = 1;
    }
}

void CZelDomTree::WriteChild(DomNode* child, bool release) {
    Commit(child, child->nextSibling == nullptr);
    stream_->Write(*child->element);
    if (release) {
        document_->RemoveChild(child->element);
        DestroyNode(child);
    }
}

void CZelDomTree::EndStream() {
    DomNode* pathChild = nullptr;
    for (DomNode* n = streamContainer_; n != nullptr; n = n->parent) {
        DomNode* c = pathChild == nullptr ? n->firstChild : pathChild->nextSibling;
        for (; c != nullptr; c = c->nextSibling) WriteChild(c, false);
        if (n->parent != nullptr) {
            n->element->SetIndentation(IndentationCode(n->depth),
                                       n->nextSibling == nullptr ? IndentationCode(n->depth - 1)
                                                                 : 0);
        }
        stream_->Close();
        pathChild = n;
    }
    stream_->Flush();
}

void CZelDomTree::SaveToStream(CZelDomTree* tree, std::string& bytes) {
    bytes.clear();
    if (tree == nullptr || tree->document == nullptr) throw ComError(E_POINTER);
    tree->document->Save(bytes);
}

void CZelDomTree::SaveToStream(CZelDomTree* tree, const XmlByteSink& sink) {
    if (tree == nullptr || tree->document == nullptr) throw ComError(E_POINTER);
    tree->document->Save(sink);
}

std::u16string_view CZelDomTree::Indentation(uint32_t depth) {
    if (depth < 1) return std::u16string_view(kIndent.text, 1);
    return std::u16string_view(kIndent.text, 1 + std::min(depth, kMaxIndentTabs));
}

}  // namespace mw
