// The XML writer of one package part: a light tree of DomNodes mirroring the
// part's elements. Elements are created in the document at once but attached
// to their parents only when the tree is finished, children first, with a
// line feed and one tab per level between them; until then a writer can find
// and drop elements (an element that stayed empty leaves no trace).
//
// A tree with a byte target writes its bytes there: all of them when it is
// finished, and before that, on request, the finished leading children of one
// element (the blocks of a story's body), whose nodes then go back to the
// tree for reuse. Either way the bytes are those of the finished document.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/name_tables.h"
#include "xml/xml_document.h"

namespace mw {

class CZelDomTree;

// Where a tree's bytes go: Write takes them in order, End follows the last.
class DomByteTarget {
  public:
    virtual void Write(const char* bytes, std::size_t size) = 0;
    virtual void End() = 0;

  protected:
    ~DomByteTarget() = default;
};

// One element of a writer's tree. The root node (depth 0, code
// kDocumentNodeCode) stands for the document; its element is the part's root
// element once it exists.
struct DomNode {
    DomNode* parent = nullptr;
    DomNode* previousSibling = nullptr;
    DomNode* nextSibling = nullptr;
    DomNode* firstChild = nullptr;
    DomNode* lastChild = nullptr;
    void* owner = nullptr;  // the package part that owns the tree
    XmlElement* element = nullptr;
    XmlDocument* document = nullptr;
    uint32_t depth = 0;
    ElementCode code = kDocumentNodeCode;
    uint32_t committed = 0;  // set once the element is attached to its parent
    uint32_t childCount = 0;
    CZelDomTree* tree = nullptr;
};

class CZelDomTree : public DomNode {
  public:
    // Use Create.
    CZelDomTree();
    ~CZelDomTree();
    CZelDomTree(const CZelDomTree&) = delete;
    CZelDomTree& operator=(const CZelDomTree&) = delete;

    // Makes a tree with its document and XML declaration; `owner` is copied
    // into every node.
    static void Create(std::shared_ptr<CZelDomTree>& tree, void* owner);

    // Creates the part's root element (CreateDomRootElement) as the root
    // node's element. REQUIRES: no root element yet.
    static void AddRootElement(CZelDomTree* tree, ElementCode code, const char16_t* prefix,
                               const char16_t* namespaceUri,
                               std::span<const NamespaceId> namespaces, const char16_t* ignorable);

    // A new node for the element `prefix:name-of-code` in `namespaceUri` (null:
    // the parent element's namespace), linked as `parent`'s last child; the
    // element stays unattached until the tree is finished. Throws
    // mw::exception(9) for a code outside the element table, ComError(E_POINTER)
    // for a parent without an element.
    static DomNode* AddElement(DomNode* parent, ElementCode code, const char16_t* prefix = nullptr,
                               const char16_t* namespaceUri = nullptr);

    // Allocates a node for `element` and links it as `parent`'s last child.
    static DomNode* NewNode(DomNode* parent, void* owner, ElementCode code, XmlElement* element,
                            XmlDocument* document);

    // The node's element text (replacing its content); SetTextNumber writes
    // the decimal digits of `number`.
    static void SetText(DomNode* node, std::u16string_view text);
    static void SetTextNumber(DomNode* node, uint32_t number);

    // Destroys a node that has a parent and no child nodes and returns null;
    // returns any other node unchanged.
    static DomNode* DropIfEmpty(DomNode* node);

    // The nearest node of `code` at or before `start` in document order,
    // searching backwards: `start` and its subtree (last child first, each
    // node before its own children), then each previous sibling the same way,
    // then the previous siblings of the ancestors; never an ancestor of
    // `start`. Null when there is none.
    static DomNode* FindElement(DomNode* start, ElementCode code);

    // The number of the node's child nodes.
    static uint32_t LastChild(DomNode* node);

    // Destroys the node's children and the node and unlinks it from its
    // parent and siblings; attached elements stay in the document, elements
    // never attached are given back to it for reuse.
    // REQUIRES: `node` is not a tree's root node.
    static void DestroyNode(DomNode* node);

    // Attaches the node's subtree (children first, in order) and the node's
    // element to their parents with the indentation text between them; a
    // last child is followed by the indentation of its parent's depth. The
    // root node's element goes into the document. Nothing for a committed node.
    static void Commit(DomNode* node, bool isLast);

    // Commits the whole tree and destroys every node below the root; the
    // document keeps the elements. With a byte target the document goes to
    // the target and is dropped with the nodes. REQUIRES: called once.
    static void Finish(CZelDomTree* tree);

    // The tree's bytes go to `target` (which must outlive the tree) from now
    // on. REQUIRES: nothing written yet.
    static void SetByteTarget(CZelDomTree* tree, DomByteTarget* target);
    // True once the tree has handed all of its bytes to its target.
    static bool Ended(const CZelDomTree* tree) { return tree != nullptr && tree->ended_; }

    // Writes the children of `container` before its last child of code
    // `keep` to the byte target, ahead of the rest, and destroys them; the
    // last child of `keep` and those after it stay, for later writers that
    // look back to them. On the first call `container`, its ancestors and
    // the siblings before them are taken to be complete: their start tags
    // (and the earlier siblings whole) are written then. Nothing without a
    // byte target, without such a child, or for another container than the
    // first call's.
    static void WriteFinishedChildren(DomNode* container, ElementCode keep);

    // Writes the document as UTF-8 into `bytes` (replacing its contents).
    static void SaveToStream(CZelDomTree* tree, std::string& bytes);
    // The same bytes handed to `sink` in pieces (XmlDocument::Save).
    static void SaveToStream(CZelDomTree* tree, const XmlByteSink& sink);

    // The indentation text for `depth`: a line feed and min(depth, 254) tabs.
    static std::u16string_view Indentation(uint32_t depth);

    XmlDocument* Document() const { return document_.get(); }

  private:
    DomNode* AllocateNode();
    void ReleaseNode(DomNode* node);
    // Opens the path from the root to `container` in the stream.
    void StartStream(DomNode* container);
    // Commits and writes the child, then destroys it (when `release`).
    void WriteChild(DomNode* child, bool release);
    // Writes what is left below the stream's open path and closes it.
    void EndStream();
    void DropNodes();

    DomByteTarget* target_ = nullptr;
    std::unique_ptr<XmlStreamWriter> stream_;
    DomNode* streamContainer_ = nullptr;
    const DomNode* scanStop_ = nullptr;  // WriteFinishedChildren's last look
    bool ended_ = false;

    std::unique_ptr<XmlDocument> document_;
    // Nodes in chunks of kNodeChunk, all freed when the tree is finished.
    static constexpr std::size_t kNodeChunk = 1024;
    std::vector<std::unique_ptr<DomNode[]>> nodeChunks_;
    std::size_t nodesUsed_ = kNodeChunk;  // in the last chunk
    std::vector<DomNode*> freeNodes_;
};

}  // namespace mw
