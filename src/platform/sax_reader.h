// A SAX reader in the manner of the MSXML one, over libxml2: a content
// handler receives the document, start and end of every element with its
// namespace URI, local name and qualified name, and the character data; an
// error handler receives the one fatal error of a malformed document; an
// attributes object gives each element's attributes by index. Strings are
// UTF-16 (pointer and length) and stay valid only during the callback, but
// for attribute values of SaxReader, which stay in place until the next
// element is delivered or the next parse begins.
//
// Input is either bytes in the encoding the document declares (UTF-8,
// UTF-16 with byte-order mark, ...) or a UTF-16 string. Namespace
// declarations are delivered among the attributes in document order, with
// empty URI and local name and the qualified name "xmlns" or "xmlns:p".
// Adjacent character data (text, references, CDATA sections) reaches the
// handler joined into one call. Comments and processing instructions are not
// delivered. No DTD is accepted: a DOCTYPE is a fatal error, so that no
// entity is ever declared, expanded or loaded; nothing is read from the
// network or from files. Elements nest at most kSaxMaxDepth deep.
//
// Scan reads bytes with a faster scanner of our own instead (see
// platform/xml_scanner.h), checking the subtrees a handler skips lax or as
// Parse does.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace mw::platform {

// Deepest element nesting accepted (the root element has depth 1).
constexpr int kSaxMaxDepth = 1000;

// Fatal-error codes. Errors found by the XML parser itself are
// kSaxErrorBase | its error number (never above 0xFFFF); the reader's own
// refusals have the codes below, outside that range of numbers.
constexpr HRESULT kSaxErrorBase = static_cast<HRESULT>(0xC00C0000u);
constexpr HRESULT kSaxErrDtdProhibited = static_cast<HRESULT>(0xC00CF001u);
constexpr HRESULT kSaxErrTooDeep = static_cast<HRESULT>(0xC00CF002u);
constexpr HRESULT kSaxErrNamespace = static_cast<HRESULT>(0xC00CF003u);
constexpr HRESULT kSaxErrInputTooLarge = static_cast<HRESULT>(0xC00CF004u);
constexpr HRESULT kSaxErrEmptyInput = static_cast<HRESULT>(0xC00CF005u);
constexpr HRESULT kSaxErrTooManyAttributes = static_cast<HRESULT>(0xC00CF006u);
// A fault the scanner found (see SaxReader::Scan).
constexpr HRESULT kSaxErrMalformed = static_cast<HRESULT>(0xC00CF007u);

// Most attributes (namespace declarations included) one element may carry;
// a document with more is refused before it is parsed (kSaxErrTooManyAttributes).
constexpr size_t kSaxMaxAttributes = 10000;

// The attributes of one element, by index 0 .. length - 1.
class ISAXAttributes {
  public:
    virtual HRESULT getLength(int* length) = 0;
    // Namespace URI, local name and qualified name of attribute `index`;
    // E_INVALIDARG for an index out of range. Any out pointer may be null.
    virtual HRESULT getName(int index, const char16_t** uri, int* uriLength,
                            const char16_t** localName, int* localNameLength,
                            const char16_t** qName, int* qNameLength) = 0;
    // The value of attribute `index`; E_INVALIDARG for an index out of range.
    virtual HRESULT getValue(int index, const char16_t** value, int* valueLength) = 0;

  protected:
    ~ISAXAttributes() = default;
};

// A success result of ISAXContentHandler::startElement: nothing inside the
// element reaches the handler (no element, no characters) until its
// endElement, during which SaxReader::SkippedElements() gives how many
// elements it held. The skipped markup is checked as any other.
constexpr HRESULT kSaxSkipSubtree = static_cast<HRESULT>(0x000CF001u);

// Receives the document. A failure result stops the parse at once; the
// parse then returns that result and no fatal error is reported.
class ISAXContentHandler {
  public:
    virtual HRESULT startDocument() = 0;
    virtual HRESULT endDocument() = 0;
    // `attributes` is valid only during the call.
    virtual HRESULT startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                                 int localNameLength, const char16_t* qName, int qNameLength,
                                 ISAXAttributes* attributes) = 0;
    virtual HRESULT endElement(const char16_t* uri, int uriLength, const char16_t* localName,
                               int localNameLength, const char16_t* qName, int qNameLength) = 0;
    virtual HRESULT characters(const char16_t* chars, int length) = 0;

  protected:
    ~ISAXContentHandler() = default;
};

// Optional: receives the character data that the reader holds as UTF-8 (the
// text Scan reads with its scanner) in place of ISAXContentHandler::characters,
// so that a handler widens it once, where it keeps it. `chars` is well-formed
// UTF-8 whose AppendUtf8AsUtf16 is exactly what characters would have been
// given (adjacent character data joined as there); it stays valid only
// during the call, and `length` is at least 1.
class ISAXUtf8Characters {
  public:
    virtual HRESULT charactersUtf8(const unsigned char* chars, size_t length) = 0;

  protected:
    ~ISAXUtf8Characters() = default;
};

// Where a fatal error was found (1-based; 0 when unknown).
struct SaxLocator {
    int line = 0;
    int column = 0;
};

// Receives the fatal error that ends the parse of a malformed document.
class ISAXErrorHandler {
  public:
    // Called once, with a failure code (kSaxErr* or kSaxErrorBase | n) and a
    // message; the parse ends whatever it returns.
    virtual HRESULT fatalError(const SaxLocator& locator, const char16_t* message,
                               HRESULT errorCode) = 0;

  protected:
    ~ISAXErrorHandler() = default;
};

// Gives names the codes a content handler knows them by, so that each
// distinct name of a parse is looked up once however often it occurs.
class ISAXNameCoder {
  public:
    virtual int32_t ElementNameCode(std::u16string_view localName) = 0;
    virtual int32_t AttributeNameCode(std::u16string_view localName) = 0;
    // Asked for non-empty URIs only.
    virtual int32_t NamespaceCode(std::u16string_view uri) = 0;

  protected:
    ~ISAXNameCoder() = default;
};

// The codes of a name; ns is kSaxNoNamespace for a name in no namespace.
struct SaxNameCodes {
    int32_t local = 0;
    int32_t ns = 0;
};
constexpr int32_t kSaxNoNamespace = INT32_MIN + 1;
// The local codes SaxReader::AttributeCodes gives a namespace declaration
// and an attribute that is not there.
constexpr int32_t kSaxDeclaration = INT32_MIN + 2;
constexpr int32_t kSaxNoAttribute = INT32_MIN + 3;

// Children of one element that its handler would only skip (see
// SaxReader::SetChildFilter): those whose namespace code is `ns` and whose
// local code is one of the set, a code below kCodes.
struct SaxChildFilter {
    static constexpr uint32_t kCodes = 1024;
    int32_t ns = 0;
    uint64_t locals[kCodes / 64] = {};
    constexpr void Set(int32_t local, bool named) {
        const auto code = static_cast<uint32_t>(local);
        if (code >= kCodes) return;
        const uint64_t bit = uint64_t{1} << (code % 64);
        locals[code / 64] = named ? locals[code / 64] | bit : locals[code / 64] & ~bit;
    }
    constexpr bool Names(SaxNameCodes codes) const {
        const auto code = static_cast<uint32_t>(codes.local);
        return codes.ns == ns && code < kCodes && ((locals[code / 64] >> (code % 64)) & 1) != 0;
    }
};

// An attributes object built by the caller (the stand-in for the MSXML
// attributes object used to start a recorded element): Clear, then Add.
class SaxAttributeList final : public ISAXAttributes {
  public:
    void Clear();
    // Appends an attribute; all four strings are copied.
    void Add(std::u16string_view uri, std::u16string_view localName, std::u16string_view qName,
             std::u16string_view value);

    HRESULT getLength(int* length) override;
    HRESULT getName(int index, const char16_t** uri, int* uriLength, const char16_t** localName,
                    int* localNameLength, const char16_t** qName, int* qNameLength) override;
    HRESULT getValue(int index, const char16_t** value, int* valueLength) override;

    // Used by the reader: an attribute whose names are views that stay valid
    // until Clear and whose value is the parser's UTF-8 form `raw` (each '&'
    // written as "&#38;"), converted into the pool when first asked for;
    // `raw` must stay valid until Clear too.
    void AddRaw(std::u16string_view uri, std::u16string_view localName,
                std::u16string_view qName, std::string_view raw);
    // Room for `units` more code units of values: with room for the bytes
    // of all raw values, values handed out stay in place until Clear.
    void ReserveValues(size_t units) { pool_.reserve(pool_.size() + units); }
    // Frees the storage when it holds more than `keep` code units.
    void Release(size_t keep);

  private:
    // A string of a record: at `at`, or at `offset` in the pool when `at`
    // is null.
    struct Text {
        const char16_t* at = nullptr;
        size_t offset = 0;
        size_t length = 0;
    };
    struct Record {
        Text uri, localName, qName, value;
        std::string_view raw;
        bool pending = false;  // the value is `raw`, not converted yet
    };
    void Get(const Text& s, const char16_t** text, int* length) const;

    std::u16string pool_;
    std::vector<Record> records_;
};

// The reader. One parse at a time; reusable, keeping its buffers.
class SaxReader {
  public:
    SaxReader();
    ~SaxReader();
    SaxReader(const SaxReader&) = delete;
    SaxReader& operator=(const SaxReader&) = delete;

    // Handlers are not owned; null ones receive nothing.
    void SetContentHandler(ISAXContentHandler* handler) { contentHandler_ = handler; }
    void SetErrorHandler(ISAXErrorHandler* handler) { errorHandler_ = handler; }
    // Not owned; while set, text read by the scanner goes to it instead of
    // the content handler's characters.
    void SetUtf8Characters(ISAXUtf8Characters* handler) { utf8Characters_ = handler; }
    // Not owned; needed by ElementCodes and AttributeCodes.
    void SetNameCoder(ISAXNameCoder* coder) { nameCoder_ = coder; }

    // Parses a document given as bytes in the encoding it declares. S_OK when
    // the whole document was read; a content handler's failure result when it
    // stopped the parse; the fatal-error code when the document is malformed
    // (after the error handler has received it). The parser reads the bytes
    // where they lie, a window at a time, without copying them whole.
    // REQUIRES: data points at size readable bytes (or size is 0).
    HRESULT Parse(const void* data, size_t size);

    // What Scan checks in the subtrees a handler skips.
    enum class ScanChecks {
        // Tags are matched and nesting bounded, no more: a malformed
        // document may be read through.
        kReadMarkup,
        // Everything Parse checks: a document Parse refuses is refused
        // before the event of the element where Parse refuses it, and one
        // it takes is taken (the fault's code may differ).
        kAllMarkup,
    };

    // Reads a document given as bytes as Parse does, with the fast scanner
    // of platform/xml_scanner.h where it takes the document (UTF-8 without a
    // document type declaration; else through Parse). On well-formed input
    // the handlers receive exactly what Parse gives them. On malformed input
    // a fault found gives kSaxErrMalformed, kSaxErrTooDeep,
    // kSaxErrTooManyAttributes or a reader's own code; with kReadMarkup the
    // scanner checks less inside skipped subtrees, so the events and the
    // result may differ from Parse's and a caller that must refuse malformed
    // documents reads them again. With kAllMarkup the result is Parse's
    // verdict; where Parse refuses a document before any event (an element
    // with more than kSaxMaxAttributes attributes) or by its own limits on
    // unusually long markup (XmlScanner::Unusual), the fatal error comes
    // at the end of the read instead, after the handler stopped it or took
    // the whole document.
    HRESULT Scan(const void* data, size_t size, ScanChecks checks = ScanChecks::kReadMarkup);
    // True when the last Scan read the document with the scanner.
    bool Scanned() const;

    // Parses a document given as a UTF-16 string (an encoding that its XML
    // declaration names is ignored). Results as for Parse.
    HRESULT ParseString(std::u16string_view text);

    // Not owned; while set, the reader numbers the elements of a parse in
    // them: a start counted as an element starts (before its startElement),
    // and as it ends (before its endElement) the starts and ends of a
    // subtree passed over or skipped (SkippedElements) and its own end.
    void SetElementCounters(uint32_t* starts, uint32_t* ends);
    // During a startElement of this reader's parse, with a name coder and
    // element counters set: the children of that element that `filter`
    // names are passed over with their subtrees, as if their startElement
    // had returned kSaxSkipSubtree and their endElement done nothing, and
    // are counted in the element counters instead of being delivered. The
    // filter is read as each child starts (the caller may change it) and
    // holds until the element ends. Null: every child is delivered.
    void SetChildFilter(const SaxChildFilter* filter);

    // During the endElement of an element whose startElement returned
    // kSaxSkipSubtree: the number of elements inside it; 0 at any other time.
    uint64_t SkippedElements() const;

    // During a startElement or endElement of this reader's parse, with a name
    // coder set: the codes of the element's local name and namespace.
    SaxNameCodes ElementCodes() const { return elementCodes_; }
    // With a name coder set: the codes of the local name and namespace of
    // attribute `index` of the element last delivered to a startElement;
    // for a namespace declaration {kSaxDeclaration, kSaxNoNamespace}, the
    // coder not asked; {kSaxNoAttribute, kSaxNoNamespace} when there is no
    // such attribute or the start of another element (one inside a skipped
    // subtree too) has been read since.
    SaxNameCodes AttributeCodes(int index);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    ISAXContentHandler* contentHandler_ = nullptr;
    ISAXErrorHandler* errorHandler_ = nullptr;
    ISAXNameCoder* nameCoder_ = nullptr;
    ISAXUtf8Characters* utf8Characters_ = nullptr;
    // Written by the reader before each startElement and endElement it
    // delivers while a name coder is set.
    SaxNameCodes elementCodes_;
};

// Decodes the UTF-8 sequence at s[0 .. size) (size >= 1): its code point in
// *cp and the bytes it takes. A malformed sequence (a stray or overlong
// byte, a surrogate, one cut short) gives U+FFFD for its first byte alone.
inline size_t DecodeUtf8(const unsigned char* s, size_t size, uint32_t* cp) {
    const unsigned char lead = s[0];
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    }
    size_t need = 0;
    uint32_t c = 0, min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, c = lead & 0x07, min = 0x10000;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (k >= size || (s[k] & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return 1;
        }
        c = (c << 6) | (s[k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        *cp = 0xFFFD;
        return 1;
    }
    *cp = c;
    return need + 1;
}

// Writes the eight bytes of `bytes` (as they lie in memory, each below 0x80)
// to out[0 .. 8) as UTF-16 units.
inline void WidenAscii8(uint64_t bytes, char16_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        auto spread = [](uint64_t t) {
            t = (t | (t << 16)) & 0x0000FFFF0000FFFFull;
            return (t | (t << 8)) & 0x00FF00FF00FF00FFull;
        };
        const uint64_t low = spread(bytes & 0xFFFFFFFFu), high = spread(bytes >> 32);
        std::memcpy(out, &low, sizeof low);
        std::memcpy(out + 4, &high, sizeof high);
    } else {
        unsigned char b[8];
        std::memcpy(b, &bytes, sizeof b);
        for (int i = 0; i < 8; ++i) out[i] = b[i];
    }
}

// Appends the UTF-8 text [data, data + size) to `out` as UTF-16. Malformed
// sequences become U+FFFD (see DecodeUtf8).
void AppendUtf8AsUtf16(std::u16string& out, const unsigned char* data, size_t size);

// Appends [data, data + size) to `out` with each malformed sequence (see
// DecodeUtf8) written as U+FFFD: well-formed UTF-8 that widens as the input
// would, so that joined pieces widen as the pieces one by one.
void AppendWellFormedUtf8(std::string& out, const unsigned char* data, size_t size);
// True when [data, data + size) holds no malformed sequence.
bool IsWellFormedUtf8(const unsigned char* data, size_t size);

// Appends the UTF-16 text to `out` as UTF-8. Unpaired surrogates become U+FFFD.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);

}  // namespace mw::platform
