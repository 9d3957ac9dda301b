#include "platform/sax_reader.h"

#include "platform/xml_scanner.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifndef LIBXML_SAX1_ENABLED
#error "the SAX reader needs libxml2's non-namespace element callbacks (SAX1)"
#endif

namespace mw::platform {

// ---- UTF-8 / UTF-16 --------------------------------------------------------

void AppendUtf8AsUtf16(std::u16string& out, const unsigned char* s, size_t size) {
    // A byte gives at most one UTF-16 unit (a four-byte sequence two): room
    // for all of them, written in one pass, the rest cut off after.
    const size_t start = out.size();
    out.resize(start + size);
    char16_t* const first = out.data();
    char16_t* w = first + start;
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            // ASCII eight bytes at a time while it lasts.
            for (; size - i >= 8; i += 8, w += 8) {
                uint64_t bytes;
                std::memcpy(&bytes, s + i, sizeof bytes);
                if ((bytes & 0x8080808080808080ull) != 0) break;
                WidenAscii8(bytes, w);
            }
            if (i < size && s[i] < 0x80) *w++ = s[i++];
            continue;
        }
        uint32_t cp = 0;
        i += DecodeUtf8(s + i, size - i, &cp);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *w++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<size_t>(w - first));
}

namespace {

// The length of the ASCII prefix of [s, s + size).
size_t AsciiPrefix(const unsigned char* s, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, sizeof w);
        if ((w & 0x8080808080808080ull) != 0) break;
    }
    while (i < size && s[i] < 0x80) ++i;
    return i;
}

// The offset of the first byte at or after `from` that starts no well-formed
// sequence, or size when there is none.
size_t NextMalformedUtf8(const unsigned char* s, size_t size, size_t from) {
    for (size_t i = from; i < size;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t used = DecodeUtf8(s + i, size - i, &cp);
        if (cp == 0xFFFD && used == 1) return i;
        i += used;
    }
    return size;
}

}  // namespace

bool IsWellFormedUtf8(const unsigned char* s, size_t size) {
    return NextMalformedUtf8(s, size, AsciiPrefix(s, size)) == size;
}

void AppendWellFormedUtf8(std::string& out, const unsigned char* s, size_t size) {
    const char* const text = reinterpret_cast<const char*>(s);
    size_t done = 0;  // bytes of s written
    for (size_t i = NextMalformedUtf8(s, size, AsciiPrefix(s, size)); i < size;
         i = NextMalformedUtf8(s, size, done)) {
        out.append(text + done, i - done);
        out.append("\xEF\xBF\xBD");
        done = i + 1;
    }
    out.append(text + done, size - done);
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text) {
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// ---- SaxAttributeList ------------------------------------------------------

namespace {
void AppendAttributeValue(std::u16string& out, std::string_view value);
}  // namespace

void SaxAttributeList::Clear() {
    pool_.clear();
    records_.clear();
}

void SaxAttributeList::Add(std::u16string_view uri, std::u16string_view localName,
                           std::u16string_view qName, std::u16string_view value) {
    auto put = [this](std::u16string_view s) {
        Text text{nullptr, pool_.size(), s.size()};
        pool_.append(s);
        return text;
    };
    const Text u = put(uri), l = put(localName), q = put(qName), v = put(value);
    records_.push_back(Record{u, l, q, v, {}, false});
}

void SaxAttributeList::AddRaw(std::u16string_view uri, std::u16string_view localName,
                              std::u16string_view qName, std::string_view raw) {
    auto view = [](std::u16string_view s) { return Text{s.data(), 0, s.size()}; };
    records_.push_back(Record{view(uri), view(localName), view(qName), Text{}, raw, true});
}

void SaxAttributeList::Release(size_t keep) {
    if (pool_.capacity() > keep) std::u16string().swap(pool_);
    if (records_.capacity() > keep / 64) std::vector<Record>().swap(records_);
    Clear();
}

void SaxAttributeList::Get(const Text& s, const char16_t** text, int* length) const {
    if (text != nullptr) *text = s.at != nullptr ? s.at : pool_.data() + s.offset;
    if (length != nullptr) *length = static_cast<int>(s.length);
}

HRESULT SaxAttributeList::getLength(int* length) {
    if (length == nullptr) return E_POINTER;
    *length = static_cast<int>(records_.size());
    return S_OK;
}

HRESULT SaxAttributeList::getName(int index, const char16_t** uri, int* uriLength,
                                  const char16_t** localName, int* localNameLength,
                                  const char16_t** qName, int* qNameLength) {
    if (index < 0 || static_cast<size_t>(index) >= records_.size()) return E_INVALIDARG;
    const Record& r = records_[index];
    Get(r.uri, uri, uriLength);
    Get(r.localName, localName, localNameLength);
    Get(r.qName, qName, qNameLength);
    return S_OK;
}

HRESULT SaxAttributeList::getValue(int index, const char16_t** value, int* valueLength) {
    if (index < 0 || static_cast<size_t>(index) >= records_.size()) return E_INVALIDARG;
    Record& r = records_[index];
    if (r.pending) {
        const size_t at = pool_.size();
        AppendAttributeValue(pool_, r.raw);
        r.value = Text{nullptr, at, pool_.size() - at};
        r.pending = false;
    }
    Get(r.value, value, valueLength);
    return S_OK;
}

// ---- SaxReader -------------------------------------------------------------

namespace {

constexpr std::u16string_view kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";

// The parser's own limit on nesting must lie above ours, so that ours is the
// one that decides.
constexpr unsigned kParserDepthLimit = kSaxMaxDepth + 24;

// Code units of attribute storage kept from one parse to the next.
constexpr size_t kKeepAttributeUnits = 1 << 16;

// Text is handed over in pieces no longer than a handler's int length.
constexpr size_t kMaxTextPiece = static_cast<size_t>(INT_MAX) / 2;

void InitLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlParserMaxDepth < kParserDepthLimit) xmlParserMaxDepth = kParserDepthLimit;
    });
}

// The '=' outside quoted values from `at` up to the first '>' outside them
// (or `stop`), counted up to limit + 1; `unit(i)` reads code unit i.
template <typename Unit>
size_t CountAssignments(const Unit& unit, size_t at, size_t stop, size_t limit) {
    size_t count = 0;
    uint32_t quote = 0;
    for (; at < stop && count <= limit; ++at) {
        const uint32_t c = unit(at);
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            ++count;
        } else if (c == '>') {
            break;
        }
    }
    return count;
}

// True when a tag of the document holds more than `limit` attribute
// assignments ('=' outside quoted values). The parser checks the attributes
// of an element for repeats pair by pair, so such a tag would cost the square
// of its size; this is one linear pass. Comments, CDATA sections and
// processing instructions are skipped. A tag lies between its '<' and the
// next one, and each attribute takes at least four bytes, so only a stretch
// longer than four times the limit is counted. UTF-16 input (by its byte
// order mark or its first '<') is read by code units, every tag counted.
bool TooManyAttributes(const unsigned char* p, size_t size, size_t limit) {
    size_t step = 1, low = 0;
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == '<' && p[1] == 0))) {
        step = 2;
    } else if (size >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0 && p[1] == '<'))) {
        step = 2;
        low = 1;
    }
    const size_t n = size / step;
    auto unit = [&](size_t i) -> uint32_t {
        return step == 1 ? p[i] : uint32_t(p[2 * i + low]) | uint32_t(p[2 * i + 1 - low]) << 8;
    };
    auto startsWith = [&](size_t i, std::string_view s) {
        if (n - i < s.size()) return false;
        for (size_t k = 0; k < s.size(); ++k)
            if (unit(i + k) != uint32_t(uint8_t(s[k]))) return false;
        return true;
    };
    // The position of the first `c` at or after i (n when none).
    auto find = [&](size_t i, char c) {
        if (step == 1) {
            const void* at = i < n ? std::memchr(p + i, c, n - i) : nullptr;
            return at ? size_t(static_cast<const unsigned char*>(at) - p) : n;
        }
        while (i < n && unit(i) != uint32_t(uint8_t(c))) ++i;
        return i;
    };
    // The position behind the first `end` at or after i (n when none).
    auto skipPast = [&](size_t i, std::string_view end) {
        for (i = find(i, end[0]); i < n; i = find(i + 1, end[0]))
            if (startsWith(i, end)) return i + end.size();
        return n;
    };
    for (size_t i = find(0, '<'); i < n;) {
        const uint32_t second = i + 1 < n ? unit(i + 1) : 0;
        if (second != '!' && second != '?') {
            const size_t next = find(i + 1, '<');
            if ((step == 2 || next - i > 4 * limit) &&
                CountAssignments(unit, i + 1, next, limit) > limit)
                return true;
            i = next;
        } else if (startsWith(i, "<!--")) {
            i = find(skipPast(i + 4, "-->"), '<');
        } else if (startsWith(i, "<![CDATA[")) {
            i = find(skipPast(i + 9, "]]>"), '<');
        } else if (startsWith(i, "<?")) {
            i = find(skipPast(i + 2, "?>"), '<');
        } else {
            const size_t next = find(i + 1, '<');
            if ((step == 2 || next - i > 4 * limit) &&
                CountAssignments(unit, i + 1, next, limit) > limit)
                return true;
            i = next;
        }
    }
    return false;
}

int Length(size_t n) {
    return static_cast<int>(n);
}

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

class SaxReader::Impl final : private XmlScanSink {
  public:
    explicit Impl(SaxReader& owner) : owner_(owner) {}
    HRESULT Run(const char* data, size_t size, bool utf8String, ISAXContentHandler* content,
                ISAXErrorHandler* errors);
    HRESULT RunScanner(const char* data, size_t size, ISAXContentHandler* content,
                       ISAXErrorHandler* errors, ISAXUtf8Characters* utf8, bool checkAll);
    bool Scanned() const { return scanned_; }
    HRESULT RunString(std::u16string_view text, ISAXContentHandler* content,
                      ISAXErrorHandler* errors) {
        utf8_.clear();
        AppendUtf16AsUtf8(utf8_, text);
        HRESULT hr = Run(utf8_.data(), utf8_.size(), true, content, errors);
        if (utf8_.capacity() > (1u << 16)) std::string().swap(utf8_);
        return hr;
    }
    uint64_t SkippedElements() const { return endingSkipped_; }
    void SetElementCounters(uint32_t* starts, uint32_t* ends) {
        const bool both = starts != nullptr && ends != nullptr;
        startCounter_ = both ? starts : nullptr;
        endCounter_ = both ? ends : nullptr;
    }
    void SetChildFilter(const SaxChildFilter* filter) {
        if (depth_ == 0) return;
        const bool counted = owner_.nameCoder_ != nullptr && startCounter_ != nullptr;
        elements_[depth_ - 1].childFilter = counted ? filter : nullptr;
    }
    SaxNameCodes AttributeCodes(ISAXNameCoder& coder, size_t index);

  private:
    static constexpr size_t kNoBinding = static_cast<size_t>(-1);
    static constexpr int32_t kUncoded = INT32_MIN;

    struct Binding {
        std::string prefix;  // UTF-8; empty for the default namespace
        std::u16string uri;
        int32_t code = kUncoded;  // the name coder's, once asked
    };
    // What the reader derives from an element or attribute name.
    struct NameInfo {
        const xmlChar* key = nullptr;  // the parser's string it was made from
        std::string utf8;              // the name as given
        std::u16string qName;
        size_t localOffset = 0;    // of the local part in qName
        size_t prefixLength = 0;   // in bytes of utf8; 0 without prefix
        bool valid = false;        // a qualified name of the namespaces rules
        bool elementName = false;  // valid, and not with the prefix xmlns
        bool declaration = false;  // "xmlns" or "xmlns:p"
        // The binding of the prefix, while the bindings are at that generation.
        uint64_t bindingGeneration = 0;
        size_t binding = kNoBinding;
        // The name coder's codes of the local name, once asked.
        int32_t elementCode = kUncoded;
        int32_t attributeCode = kUncoded;
        // As an element's name: the code of its namespace, while the
        // bindings are at that generation.
        int32_t elementNamespace = 0;
        uint64_t codedGeneration = 0;
        std::u16string_view Local() const {
            return std::u16string_view(qName).substr(localOffset);
        }

        std::string_view Prefix() const { return std::string_view(utf8).substr(0, prefixLength); }
        // The prefix a declaration binds (empty for "xmlns").
        std::string_view Declared() const {
            return utf8.size() > 6 ? std::string_view(utf8).substr(6) : std::string_view();
        }
    };
    struct OpenElement {
        NameInfo* cached = nullptr;  // the name, or null when in `own`
        NameInfo own;
        size_t binding = kNoBinding;
        size_t bindingsBefore = 0;
        const SaxChildFilter* childFilter = nullptr;  // of its children (see SetChildFilter)
        SaxNameCodes codes;  // made as it starts, while the reader has a name coder
        const NameInfo& Name() const { return cached != nullptr ? *cached : own; }
    };

    // The scanner's events, as the parser's callbacks take them.
    bool StartDocument() override {
        OnStartDocument(this);
        return !stopped_;
    }
    XmlScanNext StartElement(const unsigned char* name, const unsigned char** atts) override {
        ElementStart(name, atts);
        if (stopped_) return XmlScanNext::kStop;
        // Checking all markup, the scanner reads skipped subtrees too and
        // this reader leaves them out as it does for the parser.
        return !checkAll_ && skipDepth_ != 0 ? XmlScanNext::kSkip : XmlScanNext::kRead;
    }
    bool EndElement(uint64_t skipped) override {
        if (skipDepth_ != 0 && !checkAll_) skipped_ = skipped;
        ElementEnd();
        return !stopped_;
    }
    void Characters(const unsigned char* text, size_t length) override {
        if (stopped_ || length == 0 || skipDepth_ != 0) return;
        textHeld_ = true;
        if (utf8Handler_ == nullptr) {
            AppendUtf8AsUtf16(text_, text, length);
            return;
        }
        // Text that lies in the document stays there for the whole scan: the
        // first piece of a run of character data is kept as a view, later
        // ones (and text the scanner built) are joined in utf8Text_.
        const uintptr_t offset =
            reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(input_);
        const bool inInput = length <= inputSize_ && offset <= inputSize_ - length;
        if (utf8View_.empty() && utf8Text_.empty() && inInput && IsWellFormedUtf8(text, length)) {
            utf8View_ = std::string_view(reinterpret_cast<const char*>(text), length);
            return;
        }
        if (!utf8View_.empty()) {
            utf8Text_.assign(utf8View_);
            utf8View_ = {};
        }
        AppendWellFormedUtf8(utf8Text_, text, length);
    }
    bool EndDocument() override {
        OnEndDocument(this);
        return !stopped_;
    }

    // The state of a new parse; false (after the fatal error) for input no
    // parse takes.
    bool Begin(size_t size, ISAXContentHandler* content, ISAXErrorHandler* errors);
    // Releases what the parse made the buffers hold.
    void End();

    static Impl* From(void* ctx) { return static_cast<Impl*>(ctx); }
    static void OnStartDocument(void* ctx);
    static void OnEndDocument(void* ctx);
    static void OnStartElement(void* ctx, const xmlChar* name, const xmlChar** atts);
    static void OnEndElement(void* ctx, const xmlChar* name);
    static void OnCharacters(void* ctx, const xmlChar* chars, int len);
    static void OnDoctype(void* ctx, const xmlChar* name, const xmlChar* externalId,
                          const xmlChar* systemId);
    static void OnError(void* ctx, const char* format, ...);
    static void OnWarning(void* ctx, const char* format, ...);

    void ElementStart(const xmlChar* name, const xmlChar** atts);
    void ElementEnd();
    // Hands the text gathered since the last markup to the handler.
    void FlushText() {
        if (!textHeld_) return;
        textHeld_ = false;
        if (!text_.empty()) DeliverText();
        if (!utf8View_.empty() || !utf8Text_.empty()) DeliverUtf8Text();
    }
    void DeliverText();
    void DeliverUtf8Text();
    void Stop(HRESULT hr);
    void Fatal(HRESULT code, std::u16string_view message, int line, int column);
    void FatalHere(HRESULT code, std::u16string_view message);
    // Binds `prefix` (UTF-8) to the URI given as UTF-8.
    void PushBinding(std::string_view prefix, const xmlChar* uri);
    // Index of the innermost binding of `prefix`, or kNoBinding.
    size_t Lookup(std::string_view prefix) const;
    // Lookup of the name's prefix, remembered in a cached name.
    [[gnu::always_inline]] size_t Resolve(NameInfo& name) {
        if (name.bindingGeneration != bindingGeneration_) {
            name.binding = Lookup(name.Prefix());
            name.bindingGeneration = bindingGeneration_;
        }
        return name.binding;
    }
    // The coder's code of a binding's URI (kSaxNoNamespace for none or an
    // empty one), asked once per binding.
    int32_t NamespaceCode(ISAXNameCoder& coder, size_t binding);
    // The codes of an element's name whose prefix has `binding`.
    SaxNameCodes CodesOf(NameInfo& name, size_t binding, ISAXNameCoder& coder);
    // Two of the prefixed attributes of the element with the same local name
    // in the same namespace (prefixed_ gathers them).
    bool DuplicateExpandedNames();
    // The name derived from the parser's string `name`: a cached one, or
    // `scratch` filled in when the name is not cached.
    NameInfo& Name(const xmlChar* name, NameInfo& scratch) {
        if (!scanning_) return HashedName(name, scratch);
        // The scanner numbers its names: the cached ones are kept by number.
        const size_t index = XmlScanner::NameIndex(name);
        if (index < scanNames_.size() && scanNames_[index] != nullptr) return *scanNames_[index];
        NameInfo& info = HashedName(name, scratch);
        if (&info != &scratch && index < kMaxScanNameIndex) {
            if (index >= scanNames_.size()) scanNames_.resize(index + 1, nullptr);
            scanNames_[index] = &info;
        }
        return info;
    }
    // Name by the hash of the parser's string.
    NameInfo& HashedName(const xmlChar* name, NameInfo& scratch);
    static void Describe(const xmlChar* name, NameInfo& out);
    void ClearNames();
    const std::u16string& UriOf(size_t binding) const {
        return binding == kNoBinding ? noUri_ : bindings_[binding].uri;
    }

    xmlParserCtxtPtr ctxt_ = nullptr;
    ISAXContentHandler* content_ = nullptr;
    ISAXErrorHandler* errors_ = nullptr;
    bool stopped_ = false;
    bool fatalReported_ = false;
    HRESULT result_ = S_OK;
    std::u16string text_;
    bool textHeld_ = false;  // text_, utf8View_ or utf8Text_ holds text
    // Text for utf8Handler_: a view of the input, or the pieces joined.
    ISAXUtf8Characters* utf8Handler_ = nullptr;
    std::string_view utf8View_;
    std::string utf8Text_;
    const unsigned char* input_ = nullptr;  // the bytes being scanned
    size_t inputSize_ = 0;
    std::u16string message_;
    std::vector<Binding> bindings_;  // [0, bindingCount_) in scope, innermost last
    size_t bindingCount_ = 0;
    uint64_t bindingGeneration_ = 1;  // changes whenever the bindings in scope do
    const std::u16string noUri_;
    // Names by the parser's string for them (the parser hands out the same
    // string for each occurrence of a name); entries stay put until the
    // parse ends. A name whose string is found again with other text is
    // treated as not cached.
    std::deque<NameInfo> names_;
    std::vector<NameInfo*> nameSlots_;  // entries by hash of the key; null empty
    // While the scanner reads: cached entries by the scanner's name index
    // (null: not found yet), for indices below kMaxScanNameIndex.
    static constexpr size_t kMaxScanNameIndex = 1 << 16;
    bool scanning_ = false;
    std::vector<NameInfo*> scanNames_;
    size_t cachedNameBytes_ = 0;
    std::vector<NameInfo*> attrNames_;
    std::vector<NameInfo> attrScratch_;
    std::vector<OpenElement> elements_;  // [0, depth_) open
    size_t depth_ = 0;
    SaxAttributeList attributes_;
    std::string utf8_;              // a UTF-16 document as UTF-8
    struct Prefixed {
        size_t index = 0;    // of the attribute
        size_t binding = 0;  // of its prefix
    };
    std::vector<Prefixed> prefixed_;  // attributes with a namespace, for the duplicate test
    std::vector<size_t> attrBindings_;  // of each delivered attribute (kNoBinding: none)
    // Depth of the element whose subtree the handler skips (0: none), and
    // the elements started inside it so far.
    size_t skipDepth_ = 0;
    uint64_t skipped_ = 0;
    uint64_t endingSkipped_ = 0;  // SkippedElements() during an endElement
    // The subtree at skipDepth_ is one a child filter passes over: its end
    // is counted, not delivered.
    bool filtering_ = false;
    uint32_t* startCounter_ = nullptr;  // see SetElementCounters
    uint32_t* endCounter_ = nullptr;
    SaxReader& owner_;  // its name coder, and where ElementCodes are kept
    XmlScanner scanner_;
    bool scanned_ = false;
    bool checkAll_ = false;  // the scan checks skipped subtrees as read ones
    uint64_t elementEvents_ = 0;  // starts and ends read so far, skipped ones too
};

void SaxReader::Impl::Stop(HRESULT hr) {
    if (stopped_) return;
    stopped_ = true;
    result_ = hr;
    if (ctxt_ != nullptr) xmlStopParser(ctxt_);
}

void SaxReader::Impl::Fatal(HRESULT code, std::u16string_view message, int line, int column) {
    if (stopped_) return;
    fatalReported_ = true;
    if (errors_ != nullptr) {
        message_.assign(message);
        SaxLocator where;
        where.line = line;
        where.column = column;
        errors_->fatalError(where, message_.c_str(), code);
    }
    Stop(code);
}

void SaxReader::Impl::FatalHere(HRESULT code, std::u16string_view message) {
    int line = 0, column = 0;
    if (ctxt_ != nullptr && ctxt_->input != nullptr) {
        line = ctxt_->input->line;
        column = ctxt_->input->col;
    }
    Fatal(code, message, line, column);
}

void SaxReader::Impl::DeliverText() {
    size_t at = 0;
    while (!stopped_ && at < text_.size()) {
        const size_t n = std::min(text_.size() - at, kMaxTextPiece);
        if (content_ != nullptr) {
            HRESULT hr = content_->characters(text_.data() + at, Length(n));
            if (Failed(hr)) Stop(hr);
        }
        at += n;
    }
    text_.clear();
}

void SaxReader::Impl::DeliverUtf8Text() {
    const std::string_view text = utf8View_.empty() ? std::string_view(utf8Text_) : utf8View_;
    utf8View_ = {};
    if (text.size() > kMaxTextPiece) {
        // Longer than one UTF-16 call may be: widened and cut as any text.
        AppendUtf8AsUtf16(text_, Bytes(text), text.size());
        utf8Text_.clear();
        DeliverText();
        return;
    }
    if (!stopped_ && content_ != nullptr) {
        HRESULT hr = utf8Handler_->charactersUtf8(Bytes(text), text.size());
        if (Failed(hr)) Stop(hr);
    }
    utf8Text_.clear();
}

void SaxReader::Impl::PushBinding(std::string_view prefix, const xmlChar* uri) {
    if (bindingCount_ == bindings_.size()) bindings_.emplace_back();
    Binding& b = bindings_[bindingCount_++];
    b.prefix.assign(prefix);
    b.code = kUncoded;
    b.uri.clear();
    AppendUtf8AsUtf16(b.uri, uri, std::strlen(reinterpret_cast<const char*>(uri)));
    ++bindingGeneration_;
}

size_t SaxReader::Impl::Lookup(std::string_view prefix) const {
    for (size_t i = bindingCount_; i > 0; --i) {
        if (bindings_[i - 1].prefix == prefix) return i - 1;
    }
    return kNoBinding;
}

namespace {

// Names cached per parse at most, and bytes of their text; others are
// derived at each occurrence.
constexpr size_t kMaxCachedNames = 4096;
constexpr size_t kMaxCachedNameBytes = 1 << 20;
constexpr size_t kInitialNameSlots = 256;

size_t PointerSlot(const void* p, size_t slotCount) {
    const uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slotCount - 1);
}

}  // namespace

void SaxReader::Impl::ClearNames() {
    names_.clear();
    scanNames_.clear();
    cachedNameBytes_ = 0;
    if (nameSlots_.size() != kInitialNameSlots) {
        nameSlots_.assign(kInitialNameSlots, nullptr);
    } else {
        std::fill(nameSlots_.begin(), nameSlots_.end(), nullptr);
    }
}

SaxReader::Impl::NameInfo& SaxReader::Impl::HashedName(const xmlChar* name, NameInfo& scratch) {
    const size_t mask = nameSlots_.size() - 1;
    size_t at = PointerSlot(name, nameSlots_.size());
    for (; nameSlots_[at] != nullptr; at = (at + 1) & mask) {
        // The parser hands out names from its dictionary, which keeps each
        // string for the whole parse: the pointer is the name.
        if (nameSlots_[at]->key == name) return *nameSlots_[at];
    }
    if (names_.size() >= kMaxCachedNames ||
        cachedNameBytes_ > kMaxCachedNameBytes) {
        Describe(name, scratch);
        return scratch;
    }
    NameInfo& entry = names_.emplace_back();
    Describe(name, entry);
    cachedNameBytes_ += entry.utf8.size();
    nameSlots_[at] = &entry;  // deque entries stay put
    if (2 * names_.size() > nameSlots_.size()) {
        // Rehash into twice the slots; the load stays at most one half.
        std::vector<NameInfo*> slots(2 * nameSlots_.size(), nullptr);
        const size_t newMask = slots.size() - 1;
        for (NameInfo* slot : nameSlots_) {
            if (slot == nullptr) continue;
            size_t to = PointerSlot(slot->key, slots.size());
            while (slots[to] != nullptr) to = (to + 1) & newMask;
            slots[to] = slot;
        }
        nameSlots_.swap(slots);
    }
    return entry;
}

void SaxReader::Impl::OnStartDocument(void* ctx) {
    Impl* self = From(ctx);
    if (self->stopped_ || self->content_ == nullptr) return;
    HRESULT hr = self->content_->startDocument();
    if (Failed(hr)) self->Stop(hr);
}

void SaxReader::Impl::OnEndDocument(void* ctx) {
    Impl* self = From(ctx);
    self->FlushText();
    if (self->stopped_ || self->content_ == nullptr) return;
    HRESULT hr = self->content_->endDocument();
    if (Failed(hr)) self->Stop(hr);
}

void SaxReader::Impl::OnCharacters(void* ctx, const xmlChar* chars, int len) {
    Impl* self = From(ctx);
    if (self->stopped_ || len <= 0 || self->skipDepth_ != 0) return;
    self->textHeld_ = true;
    AppendUtf8AsUtf16(self->text_, chars, static_cast<size_t>(len));
}

void SaxReader::Impl::OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    From(ctx)->FatalHere(kSaxErrDtdProhibited, u"A document type declaration is not allowed.");
}

void SaxReader::Impl::OnError(void* ctx, const char*, ...) {
    // The parser fills its last-error record before it calls here.
    Impl* self = From(ctx);
    if (self->stopped_ || self->ctxt_ == nullptr) return;
    const xmlError& error = self->ctxt_->lastError;
    std::u16string message;
    if (error.message != nullptr) {
        const auto* m = reinterpret_cast<const unsigned char*>(error.message);
        size_t n = std::strlen(error.message);
        while (n > 0 && (m[n - 1] == '\n' || m[n - 1] == '\r')) --n;
        AppendUtf8AsUtf16(message, m, n);
    }
    const int code = error.code != 0 ? error.code : self->ctxt_->errNo;
    self->Fatal(kSaxErrorBase | (code & 0xFFFF), message, error.line, error.int2);
}

void SaxReader::Impl::OnWarning(void*, const char*, ...) {}

void SaxReader::Impl::OnStartElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
    Impl* self = From(ctx);
    if (self->stopped_) return;
    self->ElementStart(name, atts);
}

void SaxReader::Impl::OnEndElement(void* ctx, const xmlChar*) {
    Impl* self = From(ctx);
    if (self->stopped_) return;
    self->ElementEnd();
}

namespace {

// Splits a qualified name at its colon. False when it is not a valid
// qualified name of the namespaces rules (an empty prefix or local part, or
// a second colon).
bool SplitQName(std::string_view qName, std::string_view* prefix, std::string_view* local) {
    const size_t colon = qName.find(':');
    if (colon == std::string_view::npos) {
        *prefix = {};
        *local = qName;
        return !qName.empty();
    }
    *prefix = qName.substr(0, colon);
    *local = qName.substr(colon + 1);
    return !prefix->empty() && !local->empty() && local->find(':') == std::string_view::npos;
}

// True for "xmlns" and "xmlns:p"; `prefix` receives p (empty for "xmlns").
bool IsNamespaceDeclaration(std::string_view qName, std::string_view* prefix) {
    if (qName == "xmlns") {
        *prefix = {};
        return true;
    }
    if (qName.size() > 6 && qName.compare(0, 6, "xmlns:") == 0) {
        *prefix = qName.substr(6);
        return true;
    }
    return false;
}

std::string_view View(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// Widens an attribute value as the parser gives it into out, which has room
// for value.size() units; the units written. Without entity substitution the
// parser writes every '&' of a value (from "&amp;" or "&#38;") as the
// reference "&#38;"; a literal '&' cannot occur otherwise, so each such
// reference is exactly one '&'. Malformed UTF-8 becomes U+FFFD as in
// AppendUtf8AsUtf16.
size_t WidenAttributeValue(std::string_view value, char16_t* out) {
    constexpr std::string_view kAmpersandRef = "&#38;";
    const unsigned char* const s = Bytes(value);
    const size_t size = value.size();
    char16_t* w = out;
    size_t i = 0;
    // Eight bytes of ASCII without '&' at s + at, widened to to[0 .. 8);
    // false (nothing written) for any other bytes.
    const auto plain8 = [s](size_t at, char16_t* to) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + at));
        const __m128i stop = _mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
        if ((_mm_movemask_epi8(stop) & 0xFF) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        uint64_t bytes;
        std::memcpy(&bytes, s + at, sizeof bytes);
        const uint64_t amp = bytes ^ (kOnes * '&');  // a zero byte where '&' is
        if (((bytes | ((amp - kOnes) & ~amp)) & kHigh) != 0) return false;
        WidenAscii8(bytes, to);
#endif
        return true;
    };
    while (i < size) {
        // Most values (on/off, numbers, ids, font names) are ASCII without an
        // ampersand: eight bytes at a time while that lasts, and a rest
        // right behind eight bytes so taken as the last eight (the units of
        // those before it written again as they were).
        const size_t from = i;
        for (; size - i >= 8 && plain8(i, w); i += 8, w += 8) {
        }
        if (i == size) break;
        if (const size_t rest = size - i;
            rest < 8 && i - from >= 8 && plain8(size - 8, w - (8 - rest))) {
            w += rest;
            break;
        }
        // Then a byte at a time up to an '&' or a byte beyond ASCII.
        while (i < size && s[i] < 0x80 && s[i] != '&') *w++ = s[i++];
        if (i == size) break;
        if (s[i] == '&') {
            *w++ = u'&';
            i += value.substr(i, kAmpersandRef.size()) == kAmpersandRef ? kAmpersandRef.size() : 1;
        } else {
            // A sequence never holds an '&' (not a continuation byte).
            uint32_t cp = 0;
            i += DecodeUtf8(s + i, size - i, &cp);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
                *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                *w++ = static_cast<char16_t>(cp);
            }
        }
    }
    return static_cast<size_t>(w - out);
}

// Appends an attribute value as the parser gives it (see WidenAttributeValue).
void AppendAttributeValue(std::u16string& out, std::string_view value) {
    const size_t start = out.size();
    out.resize(start + value.size());
    const size_t units = WidenAttributeValue(value, out.data() + start);
    if (units != value.size()) out.resize(start + units);
}

}  // namespace

void SaxReader::Impl::Describe(const xmlChar* name, NameInfo& out) {
    out.key = name;
    out.utf8.assign(reinterpret_cast<const char*>(name));
    const std::string_view qName = out.utf8;
    std::string_view declared;
    out.declaration = IsNamespaceDeclaration(qName, &declared);
    std::string_view prefix, local;
    out.valid = SplitQName(qName, &prefix, &local);
    out.prefixLength = prefix.size();
    out.qName.clear();
    AppendUtf8AsUtf16(out.qName, Bytes(qName), qName.size());
    // The first colon of the UTF-16 name ends the prefix, as in the UTF-8 one.
    out.localOffset = prefix.empty() ? 0 : out.qName.find(u':') + 1;
    out.elementName = out.valid && out.Prefix() != "xmlns";
    out.bindingGeneration = 0;
    out.binding = kNoBinding;
    out.elementCode = out.attributeCode = kUncoded;
    out.codedGeneration = 0;
}

inline int32_t SaxReader::Impl::NamespaceCode(ISAXNameCoder& coder, size_t binding) {
    if (binding == kNoBinding) return kSaxNoNamespace;
    Binding& b = bindings_[binding];
    if (b.uri.empty()) return kSaxNoNamespace;  // xmlns="" undoes the default
    if (b.code == kUncoded) b.code = coder.NamespaceCode(b.uri);
    return b.code;
}

[[gnu::always_inline]] inline SaxNameCodes SaxReader::Impl::CodesOf(NameInfo& name,
                                                                   size_t binding,
                                                                   ISAXNameCoder& coder) {
    if (name.codedGeneration != bindingGeneration_) {
        if (name.elementCode == kUncoded) name.elementCode = coder.ElementNameCode(name.Local());
        name.elementNamespace = NamespaceCode(coder, binding);
        name.codedGeneration = bindingGeneration_;
    }
    return SaxNameCodes{name.elementCode, name.elementNamespace};
}

[[gnu::always_inline]] inline void SaxReader::Impl::ElementStart(const xmlChar* name,
                                                                 const xmlChar** atts) {
    ++elementEvents_;
    FlushText();
    if (stopped_) return;
    if (depth_ >= static_cast<size_t>(kSaxMaxDepth)) {
        FatalHere(kSaxErrTooDeep, u"Elements are nested too deeply.");
        return;
    }
    const size_t bindingsBefore = bindingCount_;

    // The attributes' names, and the declarations among them first, so that
    // the element's and its attributes' own prefixes can use them.
    size_t attributeCount = 0;
    if (atts != nullptr) {
        while (atts[2 * attributeCount] != nullptr) ++attributeCount;
    }
    if (attrScratch_.size() < attributeCount) attrScratch_.resize(attributeCount);
    attrNames_.clear();
    attrBindings_.clear();  // until the attributes are delivered
    for (size_t k = 0; k < attributeCount; ++k) {
        NameInfo& info = Name(atts[2 * k], attrScratch_[k]);
        attrNames_.push_back(&info);
        if (!info.declaration) continue;
        const std::string_view prefix = info.Declared();
        const xmlChar* uri = atts[2 * k + 1] != nullptr ? atts[2 * k + 1] : BAD_CAST "";
        const bool isXmlUri = View(uri) == "http://www.w3.org/XML/1998/namespace";
        if (prefix.find(':') != std::string_view::npos || prefix == "xmlns" ||
            (!prefix.empty() && *uri == 0) || (prefix == "xml") != isXmlUri) {
            FatalHere(kSaxErrNamespace, u"Invalid namespace declaration.");
            return;
        }
        PushBinding(prefix, uri);
    }

    // The element's names.
    if (depth_ == elements_.size()) elements_.emplace_back();
    OpenElement& element = elements_[depth_];
    NameInfo& elementName = Name(name, element.own);
    element.cached = &elementName == &element.own ? nullptr : &elementName;
    if (!elementName.elementName) {
        FatalHere(kSaxErrNamespace, u"Invalid element name.");
        return;
    }
    element.binding = Resolve(elementName);
    if (element.binding == kNoBinding && elementName.prefixLength != 0) {
        FatalHere(kSaxErrNamespace, u"Undeclared namespace prefix.");
        return;
    }
    element.bindingsBefore = bindingsBefore;
    element.childFilter = nullptr;

    // The attributes in document order; inside a skipped subtree they are
    // checked but not built. A child the parent's filter names is passed
    // over as a skipped subtree.
    bool deliver = skipDepth_ == 0 && content_ != nullptr;
    bool filtered = false;
    SaxNameCodes codes;
    if (ISAXNameCoder* const coder = owner_.nameCoder_; deliver && coder != nullptr) {
        codes = CodesOf(elementName, element.binding, *coder);
        const SaxChildFilter* filter = depth_ > 0 ? elements_[depth_ - 1].childFilter : nullptr;
        filtered = filter != nullptr && filter->Names(codes);
        deliver = !filtered;
    }
    element.codes = codes;
    // The list of a skipped element is left as it is: values a handler read
    // from the last delivered one stay in place.
    if (deliver) attributes_.Clear();
    // Attributes of two namespaces or more are checked for a repeated
    // expanded name (see DuplicateExpandedNames) once all are resolved.
    size_t firstBinding = kNoBinding;
    bool severalBindings = false;
    // The names are views of the reader's own; values are converted when
    // the handler asks.
    size_t rawValueBytes = 0;
    for (size_t k = 0; k < attributeCount; ++k) {
        NameInfo& info = *attrNames_[k];
        size_t binding = kNoBinding;
        if (!info.declaration) {
            if (!info.valid) {
                FatalHere(kSaxErrNamespace, u"Invalid attribute name.");
                return;
            }
            if (info.prefixLength != 0) {
                binding = Resolve(info);
                if (binding == kNoBinding) {
                    FatalHere(kSaxErrNamespace, u"Undeclared namespace prefix.");
                    return;
                }
                if (firstBinding == kNoBinding) {
                    firstBinding = binding;
                } else if (binding != firstBinding) {
                    severalBindings = true;
                }
            }
        }
        if (!deliver) continue;
        attrBindings_.push_back(binding);
        const std::string_view value =
            atts[2 * k + 1] != nullptr ? View(atts[2 * k + 1]) : std::string_view{};
        const std::u16string_view qName = info.qName;
        // A declaration has no local name.
        const size_t localOffset = info.declaration ? qName.size() : info.localOffset;
        attributes_.AddRaw(UriOf(binding), qName.substr(localOffset), qName, value);
        rawValueBytes += value.size();
    }
    // A value converted takes at most one UTF-16 unit per byte: with room
    // for all of them, no value handed out moves.
    if (deliver && rawValueBytes != 0) attributes_.ReserveValues(rawValueBytes);
    if (severalBindings && DuplicateExpandedNames()) {
        FatalHere(kSaxErrNamespace, u"An attribute is given twice.");
        return;
    }

    ++depth_;
    if (!deliver) {
        if (skipDepth_ != 0) {
            ++skipped_;
        } else if (filtered) {
            skipDepth_ = depth_;
            skipped_ = 0;
            filtering_ = true;
            ++*startCounter_;
        }
        return;
    }
    if (startCounter_ != nullptr) ++*startCounter_;
    owner_.elementCodes_ = codes;
    const NameInfo& n = element.Name();
    const std::u16string& uri = UriOf(element.binding);
    const char16_t* qText = n.qName.data();
    HRESULT hr = content_->startElement(uri.data(), Length(uri.size()), qText + n.localOffset,
                                        Length(n.qName.size() - n.localOffset), qText,
                                        Length(n.qName.size()), &attributes_);
    if (Failed(hr)) {
        Stop(hr);
    } else if (hr == kSaxSkipSubtree) {
        skipDepth_ = depth_;
        skipped_ = 0;
    }
}

bool SaxReader::Impl::DuplicateExpandedNames() {
    prefixed_.clear();
    for (size_t k = 0; k < attrNames_.size(); ++k) {
        NameInfo& name = *attrNames_[k];
        if (!name.declaration && name.prefixLength != 0) prefixed_.push_back(Prefixed{k, Resolve(name)});
    }
    // Two attributes with different prefixes for the same URI and the same
    // local name. Sorting keeps the test linear-logarithmic however many
    // attributes an element has.
    // Names are well-formed UTF-8, so their bytes compare as their text.
    auto key = [this](const Prefixed& p) {
        const NameInfo& name = *attrNames_[p.index];
        // Local name first: it tells most pairs apart, where the URIs are
        // most often the same.
        return std::make_pair(std::string_view(name.utf8).substr(name.prefixLength + 1),
                              std::u16string_view(UriOf(p.binding)));
    };
    // Attributes of one binding have one prefix, and a name is given once
    // (the parser and the scanner refuse a repeat): their local names
    // differ. Most elements have all their attributes in one namespace.
    bool oneBinding = true;
    for (size_t i = 1; oneBinding && i < prefixed_.size(); ++i)
        oneBinding = prefixed_[i].binding == prefixed_[0].binding;
    if (oneBinding) return false;
    // A handful of attributes are compared pair by pair.
    constexpr size_t kPairwiseLimit = 8;
    if (prefixed_.size() <= kPairwiseLimit) {
        for (size_t i = 1; i < prefixed_.size(); ++i) {
            const auto ki = key(prefixed_[i]);
            for (size_t j = 0; j < i; ++j)
                if (key(prefixed_[j]) == ki) return true;
        }
        return false;
    }
    std::sort(prefixed_.begin(), prefixed_.end(),
              [&](const Prefixed& a, const Prefixed& b) { return key(a) < key(b); });
    for (size_t i = 1; i < prefixed_.size(); ++i) {
        if (key(prefixed_[i - 1]) == key(prefixed_[i])) return true;
    }
    return false;
}

[[gnu::always_inline]] inline void SaxReader::Impl::ElementEnd() {
    ++elementEvents_;
    FlushText();
    if (stopped_ || depth_ == 0) return;
    OpenElement& element = elements_[depth_ - 1];
    const bool inside = skipDepth_ != 0 && depth_ > skipDepth_;
    if (content_ != nullptr && !inside && filtering_) {
        filtering_ = false;
        skipDepth_ = 0;
        *startCounter_ += static_cast<uint32_t>(skipped_);
        *endCounter_ += static_cast<uint32_t>(skipped_) + 1;
    } else if (content_ != nullptr && !inside) {
        if (skipDepth_ != 0) {
            endingSkipped_ = skipped_;
            skipDepth_ = 0;
        }
        if (startCounter_ != nullptr) {
            *startCounter_ += static_cast<uint32_t>(endingSkipped_);
            *endCounter_ += static_cast<uint32_t>(endingSkipped_) + 1;
        }
        owner_.elementCodes_ = element.codes;
        const NameInfo& n = element.Name();
        const std::u16string& uri = UriOf(element.binding);
        const char16_t* qText = n.qName.data();
        HRESULT hr = content_->endElement(uri.data(), Length(uri.size()), qText + n.localOffset,
                                          Length(n.qName.size() - n.localOffset), qText,
                                          Length(n.qName.size()));
        endingSkipped_ = 0;
        if (Failed(hr)) Stop(hr);
    }
    --depth_;
    if (bindingCount_ != element.bindingsBefore) {
        bindingCount_ = element.bindingsBefore;
        ++bindingGeneration_;
    }
}

namespace {

// Bytes handed to the parser piece by piece as it asks for them.
struct PullSource {
    const char* at = nullptr;
    size_t left = 0;
};

int ReadPull(void* context, char* buffer, int length) {
    auto* source = static_cast<PullSource*>(context);
    const size_t n = std::min(source->left, static_cast<size_t>(std::max(length, 0)));
    std::memcpy(buffer, source->at, n);
    source->at += n;
    source->left -= n;
    return static_cast<int>(n);
}

int ClosePull(void*) {
    return 0;
}

// A parser context over `size` bytes at `data`, which the parser pulls piece
// by piece from where they lie, holding only a window of them: a context
// over memory would copy the whole document first.
xmlParserCtxtPtr CreateContext(const char* data, size_t size, PullSource& source) {
    source.at = data;
    source.left = size;
    return xmlCreateIOParserCtxt(nullptr, nullptr, &ReadPull, &ClosePull, &source,
                                 XML_CHAR_ENCODING_NONE);
}

}  // namespace

bool SaxReader::Impl::Begin(size_t size, ISAXContentHandler* content,
                            ISAXErrorHandler* errors) {
    scanned_ = false;
    scanning_ = false;
    checkAll_ = false;
    elementEvents_ = 0;
    content_ = content;
    errors_ = errors;
    stopped_ = false;
    fatalReported_ = false;
    result_ = S_OK;
    text_.clear();
    textHeld_ = false;
    utf8Handler_ = nullptr;
    utf8View_ = {};
    utf8Text_.clear();
    input_ = nullptr;
    inputSize_ = 0;
    depth_ = 0;
    skipDepth_ = 0;
    skipped_ = endingSkipped_ = 0;
    filtering_ = false;
    bindingCount_ = 0;
    // The xml prefix is always bound.
    bindings_.resize(std::max<size_t>(bindings_.size(), 1));
    bindings_[0].prefix = "xml";
    bindings_[0].uri = kXmlNamespace;
    bindings_[0].code = kUncoded;
    bindingCount_ = 1;
    ++bindingGeneration_;
    ClearNames();
    // Values of the last parse stay readable until this one begins; then
    // what an unusually large element made the list hold is released.
    attributes_.Release(kKeepAttributeUnits);

    if (size == 0) {
        Fatal(kSaxErrEmptyInput, u"The document is empty.", 0, 0);
        return false;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        Fatal(kSaxErrInputTooLarge, u"The document is too large.", 0, 0);
        return false;
    }
    return true;
}

void SaxReader::Impl::End() {
    content_ = nullptr;
    errors_ = nullptr;
    // Release what an unusually large document made the buffers hold.
    constexpr size_t kKeepCapacity = 1 << 16;
    if (text_.capacity() > kKeepCapacity) std::u16string().swap(text_);
    if (utf8Text_.capacity() > kKeepCapacity) std::string().swap(utf8Text_);
    utf8Handler_ = nullptr;
    utf8View_ = {};
    input_ = nullptr;
    inputSize_ = 0;
    // The strings that keyed the names are gone.
    ClearNames();
    constexpr size_t kKeepAttributes = 64;
    if (attrScratch_.size() > kKeepAttributes) {
        std::vector<NameInfo>().swap(attrScratch_);
        std::vector<NameInfo*>().swap(attrNames_);
    }
}

namespace {

// Counts the element events of a parse and stops it after `limit` of them.
class EventLimit final : public ISAXContentHandler, public ISAXErrorHandler {
  public:
    explicit EventLimit(uint64_t limit) : limit_(limit) {}
    HRESULT fatal = S_OK;
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         ISAXAttributes*) override {
        return Count();
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*, int) override {
        return Count();
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }
    HRESULT fatalError(const SaxLocator&, const char16_t*, HRESULT code) override {
        fatal = code;
        return S_OK;
    }

  private:
    HRESULT Count() { return ++events_ >= limit_ ? E_FAIL : S_OK; }
    uint64_t limit_ = 0;
    uint64_t events_ = 0;
};

// The fatal-error code of Parse when it refuses the document before it has
// read `limit` element events; S_OK otherwise.
HRESULT ParserRefusal(const char* data, size_t size, uint64_t limit) {
    SaxReader reader;
    EventLimit counter(limit);
    reader.SetContentHandler(&counter);
    reader.SetErrorHandler(&counter);
    reader.Parse(data, size);
    return counter.fatal;
}

}  // namespace

HRESULT SaxReader::Impl::RunScanner(const char* data, size_t size, ISAXContentHandler* content,
                                    ISAXErrorHandler* errors, ISAXUtf8Characters* utf8,
                                    bool checkAll) {
    if (size == 0 || size > static_cast<size_t>(INT_MAX)) return Run(data, size, false, content, errors);
    Begin(size, content, errors);
    checkAll_ = checkAll;
    utf8Handler_ = content != nullptr ? utf8 : nullptr;
    input_ = reinterpret_cast<const unsigned char*>(data);
    inputSize_ = size;
    scanning_ = true;
    const XmlScanResult r =
        scanner_.Scan(reinterpret_cast<const unsigned char*>(data), size, *this);
    scanning_ = false;
    if (r == XmlScanResult::kUnsupported) {
        End();
        return Run(data, size, false, content, errors);
    }
    scanned_ = true;
    switch (r) {
        case XmlScanResult::kMalformed:
            Fatal(kSaxErrMalformed, scanner_.Fault(), 0, 0);
            break;
        case XmlScanResult::kTooDeep:
            Fatal(kSaxErrTooDeep, u"Elements are nested too deeply.", 0, 0);
            break;
        case XmlScanResult::kTooManyAttributes:
            Fatal(kSaxErrTooManyAttributes, u"An element has too many attributes.", 0, 0);
            break;
        default:
            break;
    }
    if (checkAll && !fatalReported_ && (r == XmlScanResult::kDone || r == XmlScanResult::kStopped)) {
        // What the parser refuses that the scan cannot see: an element of
        // too many attributes behind the point where the handler stopped
        // (the parser counts them before the first event), and what its
        // own limits refuse in unusually long markup.
        const bool stopped = r == XmlScanResult::kStopped;
        HRESULT refusal = S_OK;
        if (stopped && TooManyAttributes(reinterpret_cast<const unsigned char*>(data), size,
                                         kSaxMaxAttributes)) {
            refusal = kSaxErrTooManyAttributes;
        } else if (scanner_.Unusual()) {
            refusal = ParserRefusal(data, size, stopped ? elementEvents_ : UINT64_MAX);
        }
        if (Failed(refusal)) {
            // After a stop the handler's result gives way to the fault.
            stopped_ = false;
            Fatal(refusal, u"The document is not well formed.", 0, 0);
        }
    }
    End();
    return result_;
}

HRESULT SaxReader::Impl::Run(const char* data, size_t size, bool utf8String,
                             ISAXContentHandler* content, ISAXErrorHandler* errors) {
    if (!Begin(size, content, errors)) return result_;
    if (TooManyAttributes(reinterpret_cast<const unsigned char*>(data), size,
                          kSaxMaxAttributes)) {
        Fatal(kSaxErrTooManyAttributes, u"An element has too many attributes.", 0, 0);
        return result_;
    }
    InitLibxml();
    PullSource source;
    ctxt_ = CreateContext(data, size, source);
    if (ctxt_ == nullptr) return E_OUTOFMEMORY;

    xmlSAXHandler& sax = *ctxt_->sax;
    std::memset(&sax, 0, sizeof(sax));
    // Not the SAX2 magic number: the parser then keeps to the element
    // callbacks without namespace processing, which give the attributes,
    // namespace declarations included, in document order.
    sax.initialized = 1;
    sax.startDocument = &Impl::OnStartDocument;
    sax.endDocument = &Impl::OnEndDocument;
    sax.startElement = &Impl::OnStartElement;  // names and attributes in document order
    sax.endElement = &Impl::OnEndElement;
    sax.characters = &Impl::OnCharacters;
    sax.ignorableWhitespace = &Impl::OnCharacters;
    sax.cdataBlock = &Impl::OnCharacters;
    sax.internalSubset = &Impl::OnDoctype;
    sax.externalSubset = &Impl::OnDoctype;
    sax.error = &Impl::OnError;
    sax.fatalError = &Impl::OnError;
    sax.warning = &Impl::OnWarning;
    ctxt_->userData = this;
    ctxt_->sax2 = 0;  // see sax.initialized above

    int options = XML_PARSE_NONET;
    if (utf8String) options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(ctxt_, options);
    // Whatever process-wide defaults say: no entity substitution, no DTD
    // loading, no validation.
    ctxt_->replaceEntities = 0;
    ctxt_->loadsubset = 0;
    ctxt_->validate = 0;
    if (utf8String) xmlSwitchEncoding(ctxt_, XML_CHAR_ENCODING_UTF8);

    xmlParseDocument(ctxt_);
    if (!stopped_ && !ctxt_->wellFormed) {
        Fatal(kSaxErrorBase | (ctxt_->errNo & 0xFFFF), u"The document is not well formed.",
              ctxt_->input != nullptr ? ctxt_->input->line : 0,
              ctxt_->input != nullptr ? ctxt_->input->col : 0);
    }
    if (ctxt_->myDoc != nullptr) {
        xmlFreeDoc(ctxt_->myDoc);
        ctxt_->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt_);
    ctxt_ = nullptr;
    End();
    return result_;
}

SaxReader::SaxReader() : impl_(std::make_unique<Impl>(*this)) {}

SaxReader::~SaxReader() = default;

HRESULT SaxReader::Parse(const void* data, size_t size) {
    if (data == nullptr && size != 0) return E_POINTER;
    return impl_->Run(static_cast<const char*>(data), size, false, contentHandler_, errorHandler_);
}

HRESULT SaxReader::Scan(const void* data, size_t size, ScanChecks checks) {
    if (data == nullptr && size != 0) return E_POINTER;
    return impl_->RunScanner(static_cast<const char*>(data), size, contentHandler_,
                             errorHandler_, utf8Characters_, checks == ScanChecks::kAllMarkup);
}

bool SaxReader::Scanned() const {
    return impl_->Scanned();
}

HRESULT SaxReader::ParseString(std::u16string_view text) {
    return impl_->RunString(text, contentHandler_, errorHandler_);
}

uint64_t SaxReader::SkippedElements() const {
    return impl_->SkippedElements();
}

SaxNameCodes SaxReader::Impl::AttributeCodes(ISAXNameCoder& coder, size_t index) {
    // The bindings are those of the delivered attributes: none once an
    // element has started without delivery.
    if (index >= attrBindings_.size()) return SaxNameCodes{kSaxNoAttribute, kSaxNoNamespace};
    NameInfo& name = *attrNames_[index];
    if (name.declaration) return SaxNameCodes{kSaxDeclaration, kSaxNoNamespace};
    if (name.attributeCode == kUncoded) name.attributeCode = coder.AttributeNameCode(name.Local());
    return SaxNameCodes{name.attributeCode, NamespaceCode(coder, attrBindings_[index])};
}

void SaxReader::SetElementCounters(uint32_t* starts, uint32_t* ends) {
    impl_->SetElementCounters(starts, ends);
}

void SaxReader::SetChildFilter(const SaxChildFilter* filter) {
    impl_->SetChildFilter(filter);
}

SaxNameCodes SaxReader::AttributeCodes(int index) {
    if (index < 0) return SaxNameCodes{kSaxNoAttribute, kSaxNoNamespace};
    return impl_->AttributeCodes(*nameCoder_, static_cast<size_t>(index));
}

}  // namespace mw::platform
