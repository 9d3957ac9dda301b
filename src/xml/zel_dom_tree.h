// The XML writer of one package part: a tree of the part's elements, each
// linked into its parent as soon as it is made, written with a line feed and
// one tab per level before each element. Until an element is written a writer
// can find and drop it (an element that stayed empty leaves no trace).
//
// A tree with a byte target writes its bytes there: all of them when it is
// finished, and before that, on request, the finished leading children of the
// elements still being filled (the blocks of a story's body, the rows of a
// table, the paragraphs of a comment), whose records then go back to the
// document for reuse. Either way the bytes are those of the finished document.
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

// One element of a writer's tree. The tree itself is the part's root element
// (depth 0); it has a name once AddRootElement made it.
using DomNode = XmlElement;

class CZelDomTree : public DomNode {
  public:
    // Use Create.
    CZelDomTree();
    ~CZelDomTree();
    CZelDomTree(const CZelDomTree&) = delete;
    CZelDomTree& operator=(const CZelDomTree&) = delete;

    // Makes a tree with its document and XML declaration; `owner` is copied
    // into every element.
    static void Create(std::shared_ptr<CZelDomTree>& tree, void* owner);

    // Names the tree as the part's root element (CreateDomRootElement) and
    // declares its namespaces. REQUIRES: no root element yet.
    static void AddRootElement(CZelDomTree* tree, ElementCode code, const char16_t* prefix,
                               const char16_t* namespaceUri,
                               std::span<const NamespaceId> namespaces, const char16_t* ignorable);

    // The element `prefix:name-of-code` in `namespaceUri` (null: the parent
    // element's namespace), linked as `parent`'s last child. Throws
    // mw::exception(9) for a code outside the element table,
    // ComError(E_POINTER) for a parent without a name.
    static DomNode* AddElement(DomNode* parent, ElementCode code, const char16_t* prefix = nullptr,
                               const char16_t* namespaceUri = nullptr);

    // The same in the namespace `namespaceUri`, a constant of the program
    // (ConstantNamespaceIndex), whatever the parent's namespace.
    // REQUIRES: the text of `namespaceUri` stays valid and unchanged for the
    // document's life.
    static DomNode* AddConstantElement(DomNode* parent, ElementCode code, const char16_t* prefix,
                                       const char16_t* namespaceUri);

    // The element's text (replacing the text it had); SetTextNumber writes
    // the decimal digits of `number`.
    static void SetText(DomNode* node, std::u16string_view text);
    static void SetTextNumber(DomNode* node, uint32_t number);

    // Destroys an element that has a parent and no child elements and
    // returns null; returns any other element unchanged.
    static DomNode* DropIfEmpty(DomNode* node);

    // The nearest node of `code` at or before `start` in document order,
    // searching backwards: `start` and its subtree (last child first, each
    // node before its own children), then each previous sibling the same way,
    // then the previous siblings of the ancestors; never an ancestor of
    // `start`. Null when there is none.
    static DomNode* FindElement(DomNode* start, ElementCode code);

    // The number of the element's child elements.
    static uint32_t LastChild(DomNode* node);

    // Unlinks the element from its parent and gives it and its subtree back
    // to the document for reuse. Nothing for a tree's root or an element
    // open in the stream. REQUIRES: the element was not written to the byte
    // target yet.
    static void DestroyNode(DomNode* node);

    // Ends the tree: without a byte target the document keeps the elements
    // for SaveToStream; with one the document goes to the target and is
    // dropped with its elements. REQUIRES: called once.
    static void Finish(CZelDomTree* tree);

    // The tree's bytes go to `target` (which must outlive the tree) from now
    // on. REQUIRES: nothing written yet.
    static void SetByteTarget(CZelDomTree* tree, DomByteTarget* target);
    // True once the tree has handed all of its bytes to its target.
    static bool Ended(const CZelDomTree* tree) { return tree != nullptr && tree->ended_; }

    // Writes the children of `container` before its last child of code
    // `keep` to the byte target, ahead of the rest, and destroys them; the
    // last child of `keep` and those after it stay, for later writers that
    // look back to them. The stream holds one path of open elements, from
    // the root down: `container` joins it. What the path held below the
    // deepest ancestor it shares with `container` is taken to be complete:
    // it is written to its end, closed and destroyed. Each element opened on
    // the way down has the siblings before it written first, then its start
    // tag. Nothing without a byte target, or when the last child of `keep`
    // is the first child.
    // REQUIRES: the start tags of `container` and its ancestors, and all
    // that comes before them in the document, are final (nothing later adds
    // to them, to their attributes or to an earlier sibling); so is an
    // element of the open path once a call leaves it.
    static void WriteFinishedChildren(DomNode* container, ElementCode keep);

    // Writes the document as UTF-8 into `bytes` (replacing its contents).
    static void SaveToStream(CZelDomTree* tree, std::string& bytes);
    // The same bytes handed to `sink` in pieces (XmlDocument::Save).
    static void SaveToStream(CZelDomTree* tree, const XmlByteSink& sink);

    // The line break written before an element of `depth`: a line feed and
    // min(depth, 254) tabs.
    static std::u16string_view Indentation(uint32_t depth);

    XmlDocument* Document() const { return document_.get(); }

  private:
    void WriteFinished(DomNode* container, ElementCode keep);
    // True when the element's start tag is written and its end tag is not.
    bool IsOpen(const DomNode* node) const {
        return node->depth < open_.size() && open_[node->depth] == node;
    }
    // Makes `container` the deepest element of the open path; false (nothing
    // written) for an element outside the tree.
    bool OpenPath(DomNode* container);
    // Writes the rest of the deepest open element, closes and destroys it.
    void CloseDeepest();
    // Writes the child, then destroys it (when `release`).
    void WriteChild(DomNode* child, bool release = true);
    // Writes what is left below the open path and closes it.
    void EndStream();

    DomByteTarget* target_ = nullptr;
    std::unique_ptr<XmlStreamWriter> stream_;
    std::vector<DomNode*> open_;  // the open path, by depth (the root first)
    std::vector<DomNode*> path_;  // OpenPath's elements to open, the deepest first
    const DomNode* scanContainer_ = nullptr;  // where the last look was
    const DomNode* scanStop_ = nullptr;  // the last child it looked at
    bool ended_ = false;

    std::unique_ptr<XmlDocument> document_;
};

}  // namespace mw
