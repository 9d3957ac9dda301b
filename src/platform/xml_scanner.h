// A fast reader of UTF-8 XML documents of our own, for reads that look at a
// small share of a document and only count the rest: the elements whose
// content the sink skips are found and counted, with no name,
// attribute or text built for them.
//
// What the sink receives is what the libxml2 reader's element callbacks
// would give: names as the document spells them, each distinct name as the
// same interned string for the whole scan; attributes in document order as
// (name, value) pairs, values normalised as XML says (references decoded,
// white space characters as spaces) with every '&' written as the reference
// "&#38;"; character data with line ends normalised, split wherever markup
// lies between. Namespaces are left to the sink.
//
// Documents it does not take exactly (a byte-order mark other than UTF-8's,
// an XML declaration of another version or encoding, a document type
// declaration, anything unusual before the root element) are refused before
// the sink receives anything, so that the caller can read them another way.
// In the markup it reads it checks what the libxml2 reader checks (names
// and their characters, attribute syntax and repeats, references, the
// characters XML allows, UTF-8, comments, processing instructions, CDATA,
// end tags, anything after the root) and stops with a failure at the first
// fault, before the event of the element that holds it; so a sink that
// skips nothing is refused at the element where that reader refuses (but
// see Unusual). In skipped content it checks less (it matches tags and
// bounds nesting, no more), so there a malformed document may be read
// through.
// It never reads outside the input, nests at most kSaxMaxDepth elements and
// holds memory in proportion to the delivered markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mw::platform {

// Name characters beyond ASCII (code points of 0x80 and up), by the rules of
// XML 1.0, fifth edition: a name's first character and the others.
bool IsNameStartCodePoint(uint32_t c);
bool IsNameCodePoint(uint32_t c);

// What the scan does after a start tag the sink received.
enum class XmlScanNext {
    kRead,  // reads the element's content
    kSkip,  // skips the content (only counts its elements)
    kStop,  // stops the scan
};

// Receives a scan. A sink stops the scan through the answers of its calls;
// answering for itself saves a second call per tag to ask.
class XmlScanSink {
  public:
    // False stops the scan.
    virtual bool StartDocument() = 0;
    // `atts` holds name, value, name, value, ..., null.
    virtual XmlScanNext StartElement(const unsigned char* name, const unsigned char** atts) = 0;
    // `skipped`: the elements inside a skipped element (0 otherwise). False
    // stops the scan.
    virtual bool EndElement(uint64_t skipped) = 0;
    virtual void Characters(const unsigned char* text, size_t length) = 0;
    // False stops the scan.
    virtual bool EndDocument() = 0;

  protected:
    ~XmlScanSink() = default;
};

enum class XmlScanResult {
    kDone,         // the whole document was read
    kStopped,      // the sink stopped it
    kUnsupported,  // refused before any event: to be read another way
    kMalformed,    // a fault was found (Fault() says which)
    kTooDeep,      // more than kSaxMaxDepth elements open
    kTooManyAttributes,
};

class XmlScanner {
  public:
    XmlScanResult Scan(const unsigned char* data, size_t size, XmlScanSink& sink);
    // The index of a name the scan handed its sink (an element's or an
    // attribute's): the scan's distinct names are numbered 0, 1, ... in the
    // order they were first met, so that a sink keeps what it derives from
    // each in an array.
    static size_t NameIndex(const unsigned char* name) {
        return (reinterpret_cast<const NameEntry*>(name) - 1)->index;
    }
    // After kMalformed: a short description of the fault.
    std::u16string_view Fault() const { return fault_; }
    // True when the last scan read a tag, comment, CDATA section or
    // processing instruction longer than a megabyte, or more than a megabyte
    // of distinct names: limits of the libxml2 reader on its input window
    // and its name dictionary may refuse such a document where the scanner
    // takes it.
    bool Unusual() const { return unusual_; }

  private:
    struct Span {
        size_t offset = 0;
        size_t length = 0;
    };
    // An interned name; its bytes, with a NUL behind them, follow the
    // record. Documents repeat the same sequences of names (w:p, w:pPr,
    // w:pStyle, ...; w:rFonts w:ascii w:hAnsi ...), so each name remembers
    // the names that came after it the last time: the first child's start
    // tag, the start tag after its end, its first attribute and, as an
    // attribute, the next attribute. A remembered name is confirmed with one
    // compare instead of being scanned, hashed and looked up.
    struct NameEntry {
        uint64_t hash = 0;
        size_t length = 0;
        size_t index = 0;  // see NameIndex
        NameEntry* afterStart = nullptr;
        NameEntry* afterEnd = nullptr;
        NameEntry* firstAttribute = nullptr;
        NameEntry* nextAttribute = nullptr;
        const unsigned char* Bytes() const {
            return reinterpret_cast<const unsigned char*>(this + 1);
        }
    };

    bool Prolog();
    bool Misc(bool allowEnd);
    XmlScanResult Content();
    XmlScanResult SkipSubtree(size_t& skipped);
    // How a start tag ends: with '>', with "/>", or cut off where an
    // attribute may start (by the end of the input or a control character:
    // the element is handed on, then the scan fails, as the parser does).
    enum class TagEnd { kOpen, kEmpty, kCut };
    // A start tag from at_ (at '<'); fills atts_. False on a fault.
    bool StartTag(TagEnd* tagEnd);
    bool EndTag(const NameEntry& expected);
    bool Text();
    bool Comment();
    bool ProcessingInstruction();
    bool Cdata();
    // Appends the decoded reference at at_ ('&', ending before stop) to
    // out (the "&#38;" of an '&' in a value when inValue); false on a fault.
    bool Reference(std::string& out, size_t stop, bool inValue);
    // The value at at_, not plain, decoded and stored (its offset in
    // *offset); false on a fault.
    bool DecodeValue(unsigned char quote, size_t* offset);
    // Stores the value [p, p + n) (`readable` bytes may be read from p)
    // with a NUL behind it in values_; its offset there.
    size_t StoreValue(const unsigned char* p, size_t n, size_t readable);
    // The interned copy of [p, p + n).
    NameEntry* Intern(const unsigned char* p, size_t n);
    // A new entry for [p, p + n), kept until the next scan.
    NameEntry* StoreName(const unsigned char* p, size_t n, uint64_t hash);
    void ClearNames();
    // The interned name at `from` (its end in *end); null when there is no
    // name there or it is too long.
    NameEntry* InternName(size_t from, size_t* end);
    // The name at `from`: `remembered` when the input spells it there,
    // otherwise the interned name, which `remembered` then becomes; null
    // when there is no name there or it is too long.
    NameEntry* NameAt(size_t from, NameEntry*& remembered);
    size_t NameEnd(size_t from) const;
    bool Fail(std::u16string_view what);
    // Marks the scan unusual for a construct of `length` bytes; false when
    // it is longer than the parser takes.
    bool Bounded(size_t length);
    bool AtString(std::string_view s) const;
    void SkipSpace();

    const unsigned char* p_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0;
    XmlScanSink* sink_ = nullptr;
    std::u16string_view fault_;
    bool tooDeep_ = false;
    bool tooManyAttributes_ = false;
    bool unusual_ = false;
    size_t nameBytes_ = 0;  // of the distinct names

    // Interned names: entries that stay put for the scan, found by hash.
    struct NameSlot {
        uint64_t hash = 0;
        NameEntry* entry = nullptr;  // null: empty
    };
    // The entries, in blocks of kNameBlock words (a long name in a block of
    // its own); the last block is filled from nameFree_.
    std::vector<std::unique_ptr<uint64_t[]>> nameBlocks_;
    uint64_t* nameFree_ = nullptr;
    size_t nameRoom_ = 0;  // words
    // Where the name of the next start tag is remembered: the root's slot,
    // then the first-child or after-end slot of the last element met.
    NameEntry* rootName_ = nullptr;
    NameEntry** nextName_ = &rootName_;
    size_t nameCount_ = 0;
    std::vector<NameSlot> slots_;
    // The tag being read: value bytes (NUL-separated) and the pointers
    // (while it is read, each value's offset in values_).
    std::vector<unsigned char> values_;  // its first valuesUsed_ bytes
    size_t valuesUsed_ = 0;
    std::vector<const unsigned char*> atts_;
    std::vector<const unsigned char*> sorted_;
    std::string text_;
    NameEntry* element_ = nullptr;  // the element StartTag read
    // Open elements: delivered ones by interned name, skipped by their span.
    std::vector<NameEntry*> open_;
    std::vector<Span> skippedOpen_;
};

}  // namespace mw::platform
