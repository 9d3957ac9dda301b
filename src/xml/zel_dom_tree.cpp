/*
 * Builds an XML element tree for a writer and gets it out in one of two ways: whole, from the
 * document kept in memory, or piece by piece to a byte target while it is still being built. The
 * tree object is itself the record of the root element, so Create comes first, then
 * AddRootElement, then the calls that add below it. With a target set, WriteFinishedChildren
 * writes complete children and releases their records, tracking the start tags already written in
 * open_. Finish writes what is left and drops the document.
 */
#include "xml/zel_dom_tree.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "common/error.h"
#include "platform/win_types.h"
#include "xml/dom_writer.h"

namespace mw {
namespace {

constexpr uint32_t kMaxIndentTabs = 254;

// A line feed followed by 254 tabs; indentation texts are prefixes of it.
struct IndentBuffer {
    // Index 0 holds the line feed, 1 to 254 the tabs and 255 the terminator.
    char16_t text[kMaxIndentTabs + 2];
    constexpr IndentBuffer() : text() {
        text[0] = u'\n';
        for (uint32_t i = 1; i <= kMaxIndentTabs; ++i) text[i] = u'\t';
        text[kMaxIndentTabs + 1] = u'\0';
    }
};
constexpr IndentBuffer kIndent;

// A tree has no name until AddRootElement and loses it again when Finish drops the document, so
// adding below the root at either time throws E_POINTER.
void RequireName(const DomNode* node) {
    if (node == nullptr || !node->HasName() || node->document == nullptr) {
        throw ComError(E_POINTER);
    }
}

}  // namespace

CZelDomTree::CZelDomTree() = default;

CZelDomTree::~CZelDomTree() = default;

// The caller's pointer is replaced only at the end, so a throw on the way leaves it as it was. The
// tree field is a bare pointer to the object itself, which keeps the shared count free of a cycle.
void CZelDomTree::Create(std::shared_ptr<CZelDomTree>& tree, void* owner) {
    auto created = std::make_shared<CZelDomTree>();
    if (!CreateDomDocument(created->document_)) ThrowError(kErrGeneral);
    created->document_->SetIndented(true);
    created->document = created->document_.get();
    created->owner = owner;
    created->tree = created.get();
    AddDomXmlDeclaration(created->document);
    tree = std::move(created);
}

void CZelDomTree::AddRootElement(CZelDomTree* tree, ElementCode code, const char16_t* prefix,
                                 const char16_t* namespaceUri,
                                 std::span<const NamespaceId> namespaces,
                                 const char16_t* ignorable) {
    if (tree == nullptr || tree->document == nullptr) throw ComError(E_POINTER);
    XmlElement* root = nullptr;
    CreateDomRootElement(root, tree->document, code, prefix, namespaceUri, namespaces, ignorable);
    // The tree is the root element's record: the new element's name,
    // namespace and declarations move into it.
    tree->document->AdoptElement(*tree, root);
    // AdoptElement has given the temporary root back to the document, so `root` must not be used
    // from here on.
    tree->code = code;
    tree->document->SetDocumentElement(tree);
}

// A null namespaceUri means the parent's namespace. That case first tries the remembered pooled
// name, with the element code as its name index; the first element of a name finds none and takes
// the slower path below.
DomNode* CZelDomTree::AddElement(DomNode* parent, ElementCode code, const char16_t* prefix,
                                 const char16_t* namespaceUri) {
    RequireName(parent);
    if (namespaceUri == nullptr) {
        if (XmlElement* e = parent->document->AppendCachedElement(
                *parent, prefix, static_cast<uint32_t>(code), parent->NamespaceIndex(), code)) {
            return e;
        }
    }
    // AppendCachedElement fills in owner and tree and links the element itself; on this path the
    // three steps are done by hand.
    XmlElement* element = CreateDomElement(parent->document, parent, code, prefix, namespaceUri);
    element->owner = parent->owner;
    element->tree = parent->tree;
    parent->document->AppendChild(parent, element);
    return element;
}

// For a namespace URI that is a program constant: the document remembers it by address, so its
// text must stay valid and unchanged for the document's life.
DomNode* CZelDomTree::AddConstantElement(DomNode* parent, ElementCode code, const char16_t* prefix,
                                         const char16_t* namespaceUri) {
    RequireName(parent);
    XmlDocument& document = *parent->document;
    if (XmlElement* e = document.AppendCachedElement(*parent, prefix, static_cast<uint32_t>(code),
                                                     document.ConstantNamespaceIndex(namespaceUri),
                                                     code)) {
        return e;
    }
    return AddElement(parent, code, prefix, namespaceUri);
}

void CZelDomTree::SetText(DomNode* node, std::u16string_view text) {
    RequireName(node);
    node->SetText(text);
}

void CZelDomTree::SetTextNumber(DomNode* node, uint32_t number) {
    // The largest value, 4294967295, has 10 digits, so the conversion cannot run out of room.
    char narrow[16];
    const auto end = std::to_chars(narrow, narrow + sizeof narrow, number).ptr;
    char16_t wide[16];
    std::size_t n = 0;
    for (const char* p = narrow; p != end; ++p) wide[n++] = static_cast<char16_t>(*p);
    SetText(node, std::u16string_view(wide, n));
}

// Only child elements count: an element with nothing but text or attributes is dropped too. The
// root has no parent and stays.
DomNode* CZelDomTree::DropIfEmpty(DomNode* node) {
    if (node != nullptr && node->parent != nullptr && node->firstChild == nullptr) {
        DestroyNode(node);
        return nullptr;
    }
    return node;
}

// Searches backwards from `start`, testing an element before its subtree and later children before
// earlier ones. Ancestors are climbed through but not tested: with root(A(a1, a2), B(b1)) and
// start b1, the order is b1, A, a2, a1.
DomNode* CZelDomTree::FindElement(DomNode* start, ElementCode code) {
    DomNode* current = start;
    while (current != nullptr) {
        // The current element, then its subtree from the last child backwards.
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

// Returns the number of children, not an element; 0 for null.
uint32_t CZelDomTree::LastChild(DomNode* node) {
    return node == nullptr ? 0 : node->childCount;
}

// Leaves the root and elements whose start tag is already written alone, since the stream still
// needs them. The node is detached first because ReleaseElement ignores an attached element.
void CZelDomTree::DestroyNode(DomNode* node) {
    if (node == nullptr || node->document == nullptr || node == node->tree ||
        (node->tree != nullptr && node->tree->IsOpen(node))) {
        return;
    }
    node->document->RemoveChild(node);
    node->document->ReleaseElement(node);
}

void CZelDomTree::Finish(CZelDomTree* tree) {
    if (tree == nullptr) throw ComError(E_POINTER);
    // Without a target the document keeps its elements for SaveToStream.
    if (tree->target_ == nullptr || tree->ended_) return;
    if (tree->stream_ != nullptr) {
        tree->EndStream();
    } else {
        DomByteTarget* target = tree->target_;
        XmlStreamWriter writer([target](const char* bytes, std::size_t size) {
            target->Write(bytes, size);
        });
        writer.WriteDocument(*tree->document_);
        writer.Flush();
    }
    tree->ended_ = true;
    tree->target_->End();
    // The bytes are out: the elements go with the document, and the tree
    // keeps no link or name into it.
    tree->stream_.reset();
    tree->open_.clear();
    tree->scanContainer_ = tree->scanStop_ = nullptr;
    // Resetting the element part clears every link, the name and the document pointer, so owner
    // and tree are put back. A later SaveToStream then throws E_POINTER.
    void* owner = tree->owner;
    static_cast<XmlElement&>(*tree) = XmlElement();
    tree->owner = owner;
    tree->tree = tree;
    tree->document_.reset();
}

// Only the bare pointer is kept, so the target must live until Finish has called End on it.
void CZelDomTree::SetByteTarget(CZelDomTree* tree, DomByteTarget* target) {
    if (tree == nullptr) throw ComError(E_POINTER);
    tree->target_ = target;
}

void CZelDomTree::WriteFinishedChildren(DomNode* container, ElementCode keep) {
    if (container == nullptr || container->tree == nullptr) return;
    container->tree->WriteFinished(container, keep);
}

// Writes and releases the children before the last one with code `keep`; that one and those after
// it stay. With children r1, r2, k, r3 and k matching, r1 and r2 go out, and pointers to them are
// dead afterwards.
void CZelDomTree::WriteFinished(DomNode* container, ElementCode keep) {
    if (target_ == nullptr || ended_ || !container->HasName()) return;
    // The children up to the last look's last one were looked at then: the
    // walk back stops there, so that a long run of children without `keep`
    // is walked once.
    if (scanContainer_ != container) scanStop_ = nullptr;
    DomNode* last = container->lastChild;
    while (last != nullptr && last != scanStop_ && last->code != keep) {
        last = last->previousSibling;
    }
    scanContainer_ = container;
    scanStop_ = container->lastChild;
    if (last == nullptr || last->code != keep || last == container->firstChild) return;
    if (!OpenPath(container)) return;
    while (container->firstChild != last) WriteChild(container->firstChild);
}

// Makes `container` the deepest open element. path_ collects the unopened elements from the
// container upwards, so it is walked from its end to open the outermost first. Returns false for a
// container that is not below this tree's root.
bool CZelDomTree::OpenPath(DomNode* container) {
    path_.clear();
    DomNode* shared = container;
    while (shared != nullptr && !IsOpen(shared)) {
        path_.push_back(shared);
        shared = shared->parent;
    }
    // Before the stream starts nothing is open: the walk ends above the root.
    if (shared == nullptr && path_.back() != this) return false;
    if (stream_ == nullptr) {
        DomByteTarget* target = target_;
        stream_ = std::make_unique<XmlStreamWriter>(
            [target](const char* bytes, std::size_t size) { target->Write(bytes, size); });
        stream_->WriteProlog(*document_);
    }
    // What the path held below the shared ancestor comes before the
    // container: it is complete.
    const std::size_t keep = shared == nullptr ? 0 : shared->depth + 1;
    while (open_.size() > keep) CloseDeepest();
    // Siblings before a path element must be written ahead of its start tag to keep document
    // order. The scan marks are cleared when their container loses children here, since a released
    // record may be reused for a new element at the same address.
    for (std::size_t i = path_.size(); i-- > 0;) {
        DomNode* n = path_[i];
        if (n->parent != nullptr) {
            if (n->parent == scanContainer_) scanContainer_ = scanStop_ = nullptr;
            while (n->parent->firstChild != n) WriteChild(n->parent->firstChild);
        }
        stream_->Open(*n);
        open_.push_back(n);
    }
    return true;
}

void CZelDomTree::CloseDeepest() {
    DomNode* n = open_.back();
    while (n->firstChild != nullptr) WriteChild(n->firstChild);
    stream_->Close();
    // Popped before DestroyNode, which refuses an element that is still open.
    open_.pop_back();
    if (scanContainer_ == n) scanContainer_ = scanStop_ = nullptr;
    DestroyNode(n);
}

// Releasing unlinks the child, which is what moves firstChild on in the loops that call this;
// without release the caller must step through nextSibling.
void CZelDomTree::WriteChild(DomNode* child, bool release) {
    stream_->Write(*child);
    if (release) DestroyNode(child);
}

// Closes from the deepest element outwards. The deepest still has all its remaining children to
// write; each one above it continues after its open child, whose earlier siblings went out in
// OpenPath. Nothing is released, as Finish drops the whole document next.
void CZelDomTree::EndStream() {
    for (std::size_t i = open_.size(); i-- > 0;) {
        DomNode* c = i + 1 < open_.size() ? open_[i + 1]->nextSibling : open_[i]->firstChild;
        for (; c != nullptr; c = c->nextSibling) WriteChild(c, false);
        stream_->Close();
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

// Depth 0 gives the line feed alone, depth 3 a line feed and three tabs, and depth 300 stops at
// 254 tabs. The view points into the constant buffer and stays valid.
std::u16string_view CZelDomTree::Indentation(uint32_t depth) {
    if (depth < 1) return std::u16string_view(kIndent.text, 1);
    return std::u16string_view(kIndent.text, 1 + std::min(depth, kMaxIndentTabs));
}

}  // namespace mw
