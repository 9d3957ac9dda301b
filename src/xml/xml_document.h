// The DOM documents written on export: a small tree of elements with their
// attributes and text, and its serialiser to UTF-8. Elements carry a
// qualified name and a namespace URI; on output every element whose prefix is
// not bound to its URI by the declarations in scope gets the declaration it
// needs, so a child created in its parent's namespace writes none.
//
// Every element, attribute and text lives in the document's arena and goes with
// the document at once; names and namespace URIs are pooled per document and
// compared by pointer. Elements given back (ReleaseElement) leave their
// records, attributes and texts to later Create calls, so that a part written
// out element by element needs only the memory of the elements it holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/name_tables.h"

namespace mw {

class XmlDocument;
struct XmlElement;

// A pooled qualified name with its UTF-8 form.
struct XmlName {
    // The UTF-8 form's storage is a whole number of kUtf8Block bytes, so that
    // it can be copied in blocks of that size.
    static constexpr std::size_t kUtf8Block = 16;
    std::u16string_view text;
    std::string_view utf8;
    uint32_t prefixLength;  // 0 without a prefix
    bool declaresNamespace;  // "xmlns" or "xmlns:prefix"
};

// A qualified name whose text never changes (a constant of the program),
// resolved to its pooled name once per document instead of once per use: the
// first use anywhere gives it a number, and each document keeps the pooled
// name by that number. Define one as a namespace-scope `constinit` object
// (`constinit XmlConstantName kName{u"w:val"};`).
class XmlConstantName {
  public:
    // REQUIRES: `text` stays valid and unchanged for the program's life.
    explicit constexpr XmlConstantName(std::u16string_view text) : text_(text) {}
    XmlConstantName(const XmlConstantName&) = delete;
    XmlConstantName& operator=(const XmlConstantName&) = delete;

    std::u16string_view Text() const { return text_; }
    // The name's number, 1 and up, the same for the program's life.
    uint32_t Number() const {
        const uint32_t n = number_.load(std::memory_order_acquire);
        return n != 0 ? n : AssignNumber();
    }

  private:
    uint32_t AssignNumber() const;
    std::u16string_view text_;
    mutable std::atomic<uint32_t> number_{0};
};

// An attribute keeps its value as the serialiser writes it (UTF-8, escaped
// for an attribute value), so that the conversion happens once, when it is
// set, and writing it is a copy.
struct XmlAttribute {
    // Qualified name as given ("w:val", "xmlns:w", "r:id"), held once by the
    // document for all attributes and elements of that name.
    // A written value of up to this many bytes is kept in the record.
    static constexpr std::size_t kInlineValue = 16;
    const XmlName* qualifiedName;
    // `inlineValue` or the document's arena, readable in whole 8-byte words.
    const char* valueData;
    uint32_t valueSize;
    // For a namespace declaration, the document's index of the URI it binds
    // (XmlElement::NamespaceIndex); 0 otherwise.
    uint32_t namespaceIndex;
    XmlAttribute* next;
    alignas(8) char inlineValue[kInlineValue];

    std::u16string_view Name() const { return qualifiedName->text; }
    // The value as written: UTF-8 with "&", "<", ">", '"', tab, line feed
    // and carriage return escaped and characters XML cannot carry left out.
    std::string_view EscapedValue() const { return std::string_view(valueData, valueSize); }
    // The value read back from its written form.
    std::u16string Value() const;
};

// The attributes of an element in the order they were first set.
class XmlAttributeList {
  public:
    class Iterator {
      public:
        explicit Iterator(const XmlAttribute* a) : a_(a) {}
        const XmlAttribute& operator*() const { return *a_; }
        const XmlAttribute* operator->() const { return a_; }
        Iterator& operator++() {
            a_ = a_->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return a_ != other.a_; }
        bool operator==(const Iterator& other) const { return a_ == other.a_; }

      private:
        const XmlAttribute* a_;
    };
    explicit XmlAttributeList(const XmlAttribute* first) : first_(first) {}
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(nullptr); }
    bool empty() const { return first_ == nullptr; }
    std::size_t size() const;
    // The attribute at `index` (a walk). REQUIRES: index < size().
    const XmlAttribute& operator[](std::size_t index) const;

  private:
    const XmlAttribute* first_;
};

class CZelDomTree;

// One element: its links, its name and namespace, its attributes and its
// text, all in one record. The links are public so that the writers of a
// tree (CZelDomTree, which calls the element a DomNode) walk them directly.
// Text is written straight after the start tag, before the child elements.
struct XmlElement {
    XmlElement* parent = nullptr;
    XmlElement* previousSibling = nullptr;
    XmlElement* nextSibling = nullptr;
    XmlElement* firstChild = nullptr;
    XmlElement* lastChild = nullptr;
    XmlDocument* document = nullptr;
    void* owner = nullptr;  // the package part that owns a writer's tree
    CZelDomTree* tree = nullptr;  // the writer's tree, or null
    uint32_t depth = 0;  // 0 for the document element
    ElementCode code = kDocumentNodeCode;
    uint32_t childCount = 0;

    std::u16string_view QualifiedName() const { return name_->text; }
    std::u16string_view Prefix() const { return name_->text.substr(0, name_->prefixLength); }
    std::u16string_view LocalName() const {
        return name_->text.substr(name_->prefixLength == 0 ? 0 : name_->prefixLength + 1u);
    }
    bool HasName() const { return name_ != nullptr; }
    const XmlName& PooledName() const { return *name_; }
    std::u16string_view NamespaceUri() const;
    // Elements of one document have the same index exactly when they have
    // the same namespace URI.
    uint32_t NamespaceIndex() const { return namespaceIndex_; }

    // Sets the attribute `name` to `value`, replacing an attribute of that name.
    // Throws mw::exception(9) when `name` is not an XML name.
    void SetAttribute(std::u16string_view name, std::u16string_view value);
    void SetAttribute(const XmlConstantName& name, std::u16string_view value);
    // The value of attribute `name`, or null when the element has none.
    const XmlAttribute* FindAttribute(std::u16string_view name) const;
    XmlAttributeList Attributes() const { return XmlAttributeList(firstAttribute_); }
    // True when an attribute is "xmlns" or "xmlns:prefix".
    bool HasNamespaceDeclarations() const { return hasDeclarations_; }

    // Replaces the element's text (none for an empty text); child elements
    // stay.
    void SetText(std::u16string_view text);
    std::u16string_view Text() const { return std::u16string_view(text_, textSize_); }

  private:
    friend class XmlDocument;
    void SetAttribute(const XmlName* pooled, std::u16string_view value);

    const XmlName* name_ = nullptr;  // held by the document's name pool
    uint32_t namespaceIndex_ = 0;
    bool hasDeclarations_ = false;  // an attribute declares a namespace
    uint32_t textSize_ = 0;
    const char16_t* text_ = nullptr;  // in the document's arena
    XmlAttribute* firstAttribute_ = nullptr;
};

// Receives the serialised bytes of a document in pieces, in order.
using XmlByteSink = std::function<void(const char* bytes, std::size_t size)>;

// Writes a document in steps, for a part whose first elements are written and
// given back before its last ones exist: the XML declaration, the start tags
// of elements still being filled, whole finished elements inside them, and
// the end tags. The bytes, and the pieces the sink gets, are those
// XmlDocument::Save gives for the finished document.
class XmlStreamWriter {
  public:
    explicit XmlStreamWriter(XmlByteSink sink);
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    // The whole document as Save writes it.
    void WriteDocument(const XmlDocument& document);
    // What comes before the document element: the declaration and its line
    // feed.
    void WriteProlog(const XmlDocument& document);
    // The start tag of `element`, whose children are to follow, as the next
    // child of the innermost open element (the document element when none is
    // open).
    void Open(const XmlElement& element);
    // `element` and everything below it as the next child of the innermost
    // open element.
    void Write(const XmlElement& element);
    // The end tag of the innermost open element and the line break after it.
    // REQUIRES: an element is open.
    void Close();
    // Hands the buffered bytes to the sink.
    void Flush();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A document: the XML declaration's data, the document element, and the
// arena and pools every element, attribute and text of it lives in.
class XmlDocument {
  public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // A new unattached element. `qualifiedName` is "prefix:local" or "local";
    // `namespaceUri` may be empty. Throws mw::exception(9) for a name that is
    // not an XML qualified name.
    XmlElement* CreateElement(std::u16string_view qualifiedName, std::u16string_view namespaceUri);
    // The same for the name `prefix:localName` (`localName` for an empty
    // prefix); the pooled name of each (prefix, `nameIndex`) is remembered, so
    // an element of a table name that was made before costs no name lookup.
    // REQUIRES: `localName` is the same text for every call with one
    // `nameIndex` below kNameCacheSize.
    XmlElement* CreateElement(std::u16string_view prefix, uint32_t nameIndex,
                              std::u16string_view localName, std::u16string_view namespaceUri);
    static constexpr uint32_t kNameCacheSize = 1024;
    // The same when the pooled name of (prefix, `nameIndex`) is remembered
    // already; null, creating nothing, when it is not.
    XmlElement* CreateCachedElement(std::u16string_view prefix, uint32_t nameIndex,
                                    std::u16string_view namespaceUri);
    // The same in the namespace of `namespaceOf`, an element of this document.
    XmlElement* CreateCachedElement(std::u16string_view prefix, uint32_t nameIndex,
                                    const XmlElement& namespaceOf);
    // A new element of the pooled name CreateElement remembered for (`prefix`,
    // `nameIndex`), in the namespace of index `namespaceIndex`, with `code`,
    // linked as the last child of `parent` and taking its owner and tree;
    // null, creating nothing, when no such name is remembered. One record is
    // filled once, with no look-up of text: the writers' common case.
    // REQUIRES: `parent` is an element of this document and `namespaceIndex`
    // an index it gave (NamespaceIndex, ConstantNamespaceIndex).
    XmlElement* AppendCachedElement(XmlElement& parent, const char16_t* prefix, uint32_t nameIndex,
                                    uint32_t namespaceIndex, ElementCode code);
    // An element whose record the caller owns (a tree's root), taking the
    // name and namespace of `from` and giving `from` back.
    void AdoptElement(XmlElement& into, XmlElement* from);

    // The index NamespaceIndex gives the elements of namespace `uri` in this
    // document (interning it when no element has it yet). REQUIRES: the text
    // of `uri` stays valid and unchanged for the document's life.
    uint32_t ConstantNamespaceIndex(const char16_t* uri) {
        if (uri != constantUri_) {
            constantUriIndex_ = InternNamespace(uri);
            constantUri_ = uri;
        }
        return constantUriIndex_;
    }

    // The XML declaration "<?xml data?>" written before the document element.
    // Throws mw::exception(9) for data holding "?>".
    void SetDeclaration(std::u16string_view data);
    std::u16string_view Declaration() const { return declaration_; }
    bool HasDeclaration() const { return hasDeclaration_; }

    // Makes `element` the document element. Throws mw::exception(9) for an
    // element of another document, an attached one, or when the document has
    // an element already.
    void SetDocumentElement(XmlElement* element);
    // Appends `child` as the last child of `parent`. Throws mw::exception(9)
    // when the elements belong to another document, when `child` is attached
    // or is the document element or an ancestor of `parent`.
    void AppendChild(XmlElement* parent, XmlElement* child);
    // Detaches `child` from its parent; nothing for an unattached element.
    void RemoveChild(XmlElement* child);

    // Gives an unattached element and everything below it back to the
    // document for reuse by later Create calls; nothing for an attached
    // element. REQUIRES: no pointer to these elements is used afterwards.
    void ReleaseElement(XmlElement* element);

    // The document element, or null.
    XmlElement* DocumentElement() const { return root_; }

    // With indentation, every element below the document element is written
    // on a line of its own, one tab per level deeper than the document
    // element (at most 254), and a last child is followed by the line break
    // of its parent's level.
    void SetIndented(bool indented) { indented_ = indented; }
    bool Indented() const { return indented_; }

    // Writes the document as UTF-8 into `out` (replacing its contents): the
    // declaration on a line of its own, then the document element. Text and
    // attribute values are escaped; characters XML 1.0 cannot carry (control
    // characters other than tab, line feed and carriage return, U+FFFE, U+FFFF)
    // are left out and unpaired surrogates become U+FFFD.
    void Save(std::string& out) const;
    std::string Save() const;
    // The same bytes handed to `sink` in pieces of at most about 64 KiB, so
    // that a large part never exists as one string.
    void Save(const XmlByteSink& sink) const;

  private:
    friend struct XmlElement;
    uint32_t InternNamespace(std::u16string_view uri);
    // The pooled name of a constant name, resolved once per document.
    const XmlName* ConstantName(const XmlConstantName& name);
    // The pooled copy of a qualified name; throws mw::exception(9) for one
    // that is not an XML qualified name (checked once per distinct name).
    const XmlName* InternName(std::u16string_view qualifiedName);
    // A record off the free list or new from the arena, its fields the
    // caller's to set.
    XmlElement* TakeElementRecord();
    XmlElement* CreateElement(const XmlName* pooled, std::u16string_view namespaceUri);
    XmlElement* CreateElement(const XmlName* pooled, uint32_t namespaceIndex);
    // The pooled name of (prefix, nameIndex) when CreateElement made it before.
    const XmlName* CachedName(std::u16string_view prefix, uint32_t nameIndex) const;
    // The same for a prefix given as a terminated text (null: none).
    const XmlName* CachedName(const char16_t* prefix, uint32_t nameIndex) const;

    // Arena memory for `size` bytes aligned to 8 (enough for every record
    // here); freed with the document.
    void* Allocate(std::size_t size);
    // An arena copy of `text`; FreeText gives its storage back for reuse.
    std::u16string_view CopyText(std::u16string_view text);
    void FreeText(std::u16string_view copy);
    // Gives `a` the value `value` as it is written (UTF-8, escaped): in the
    // record when it fits, else in arena storage of a whole number of 8-byte
    // words, which ReleaseValue gives back.
    void StoreValue(XmlAttribute& a, std::u16string_view value);
    void ReleaseValue(XmlAttribute& a);
    // Storage for `size` bytes that FreeReusable takes back: small sizes come
    // from per-size free lists over the arena, large ones from blocks of
    // their own.
    void* AllocateReusable(std::size_t size);
    void FreeReusable(void* p, std::size_t size);
    // The attribute records, values and text of `element` back to the free
    // lists.
    void ReleaseContent(XmlElement* element);
    // ReleaseElement for an unattached subtree.
    void ReleaseSubtree(XmlElement* element);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* blockNext_ = nullptr;
    std::byte* blockEnd_ = nullptr;
    std::size_t nextBlockSize_ = 4096;

    std::unordered_map<std::u16string_view, const XmlName*> names_;  // keys in the arena
    const XmlName* lastName_ = nullptr;
    struct NameSlot {
        const char16_t* data = nullptr;  // where the text was when last looked up
        const XmlName* name = nullptr;
    };
    static constexpr std::size_t kNameSlots = 64;
    NameSlot nameSlots_[kNameSlots];
    // By name index: the last pooled name made from it, with its prefix.
    std::vector<const XmlName*> nameCache_;
    // By XmlConstantName number: its pooled name, or null.
    std::vector<const XmlName*> constantNames_;
    // ConstantNamespaceIndex's last answer and the URI it was asked for.
    const char16_t* constantUri_ = nullptr;
    uint32_t constantUriIndex_ = 0;

    // Given-back element records, linked through previousSibling.
    XmlElement* freeElements_ = nullptr;
    XmlAttribute* freeAttributes_ = nullptr;
    // Free storage by size class (8 << class bytes), linked through its
    // first word.
    static constexpr std::size_t kReusableClasses = 14;
    void* freeStorage_[kReusableClasses] = {};
    std::unordered_map<const void*, std::unique_ptr<std::byte[]>> largeBlocks_;
    // Where a value that needs escaping is converted before its copy is made.
    std::unique_ptr<char[]> escapeBuffer_;
    std::size_t escapeBufferSize_ = 0;
    std::vector<std::u16string> namespaces_;  // index 0: no namespace
    uint32_t lastNamespace_ = 0;

    XmlElement* root_ = nullptr;
    std::u16string_view declaration_;  // in the arena
    bool hasDeclaration_ = false;
    bool indented_ = false;
};

// True when `name` is an XML name (letters, digits, ".", "-", "_", ":" and the
// other name characters of XML 1.0, not starting with a digit, ".", or "-").
bool IsXmlName(std::u16string_view name);

}  // namespace mw
