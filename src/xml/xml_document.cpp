#include "xml/xml_document.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "common/error.h"
#include "platform/xml_scanner.h"

namespace mw {
namespace {

constexpr std::u16string_view kXmlNamespaceUri = u"http://www.w3.org/XML/1998/namespace";

bool IsNameStartChar(uint32_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
    }
    return platform::IsNameStartCodePoint(c);
}

bool IsNameChar(uint32_t c) {
    if (c < 0x80) {
        return IsNameStartChar(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    }
    return platform::IsNameCodePoint(c);
}

// An XML name with at most one colon, neither first nor last.
bool IsQualifiedName(std::u16string_view name) {
    if (!IsXmlName(name)) return false;
    const std::size_t colon = name.find(u':');
    if (colon == std::u16string_view::npos) return true;
    return colon != 0 && colon + 1 != name.size() &&
           name.find(u':', colon + 1) == std::u16string_view::npos;
}

enum class Escape { kName, kText, kAttribute, kRaw };

// Writes text as UTF-8 escaped by `mode`; at most kMaxBytesPerUnit bytes for
// each UTF-16 code unit.
template <Escape mode>
struct CharWriter {
    // Bytes for one ASCII code unit; 0 for one that is left out.
    static constexpr std::size_t AsciiSize(char16_t c) {
        if (c >= 0x20) {
            if constexpr (mode == Escape::kText || mode == Escape::kAttribute) {
                if (c == u'&') return 5;
                if (c == u'<' || c == u'>') return 4;
                if (mode == Escape::kAttribute && c == u'"') return 6;
            }
            return 1;
        }
        // Attribute values would lose tab, line feed and carriage return to
        // normalisation, text would lose carriage return; other control
        // characters cannot appear in XML 1.0 at all.
        if (c == u'\t') return mode == Escape::kAttribute ? 4 : 1;
        if (c == u'\n') return mode == Escape::kAttribute ? 5 : 1;
        if (c == u'\r') return mode == Escape::kText || mode == Escape::kAttribute ? 5 : 1;
        return 0;
    }

    static char* WriteAscii(char* w, char16_t c) {
        const char* text = nullptr;
        switch (AsciiSize(c)) {
            case 0:
                return w;
            case 1:
                *w = static_cast<char>(c);
                return w + 1;
            default:
                break;
        }
        switch (c) {
            case u'&':
                text = "&amp;";
                break;
            case u'<':
                text = "&lt;";
                break;
            case u'>':
                text = "&gt;";
                break;
            case u'"':
                text = "&quot;";
                break;
            case u'\t':
                text = "&#9;";
                break;
            case u'\n':
                text = "&#10;";
                break;
            default:
                text = "&#13;";
                break;
        }
        while (*text != '\0') *w++ = *text++;
        return w;
    }

    // The code point that starts at p (advancing p), or 0xFFFFFFFF for one
    // that is left out. REQUIRES: *p >= 0x80.
    static uint32_t Decode(const char16_t*& p, const char16_t* end) {
        const char16_t c = *p++;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
                                    (static_cast<uint32_t>(*p) - 0xDC00);
                ++p;
                return cp;
            }
            return 0xFFFD;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
        if (c == 0xFFFE || c == 0xFFFF) return 0xFFFFFFFF;
        return c;
    }

    // Per ASCII code unit: written as it stands.
    struct PlainTable {
        bool plain[0x80];
        constexpr PlainTable() : plain() {
            for (char16_t c = 0; c < 0x80; ++c) plain[c] = AsciiSize(c) == 1;
        }
    };
    static constexpr PlainTable kPlain{};

    // Writes the code units [p, stop) of a text ending at `end`; a surrogate
    // pair may run one unit past `stop`.
    static char* Write(char* w, const char16_t*& p, const char16_t* stop, const char16_t* end) {
        while (p < stop) {
            const char16_t c = *p;
            if (c < 0x80) {
                ++p;
                if (kPlain.plain[c]) [[likely]] {
                    *w++ = static_cast<char>(c);
                } else {
                    w = WriteAscii(w, c);
                }
                continue;
            }
            const uint32_t cp = Decode(p, end);
            if (cp == 0xFFFFFFFF) continue;
            if (cp < 0x800) {
                *w++ = static_cast<char>(0xC0 | (cp >> 6));
            } else if (cp < 0x10000) {
                *w++ = static_cast<char>(0xE0 | (cp >> 12));
                *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            } else {
                *w++ = static_cast<char>(0xF0 | (cp >> 18));
                *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            }
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return w;
    }
};

constexpr std::size_t kMaxBytesPerUnit = 6;  // "&quot;"
constexpr std::size_t kChunkUnits = 4096;

constexpr std::size_t kSinkChunk = 64 * 1024;

// Writes a line feed and `code` - 1 tabs at `w` (nothing for code 0) and
// returns the end.
char* WriteIndentation(char* w, uint8_t code) {
    if (code == 0) return w;
    *w = '\n';
    std::fill(w + 1, w + code, '\t');
    return w + code;
}

// The output buffer. Into a string: `out` is kept sized ahead of the bytes
// written so far, which are the first `used`; the destructor trims it to
// them. Into a byte sink: a buffer of kSinkChunk bytes handed on whenever the
// next write would not fit, and at the end.
class Sink {
  public:
    explicit Sink(std::string& out) : out_(out) { out_.clear(); }
    Sink(std::string& buffer, const XmlByteSink& sink) : out_(buffer), sink_(&sink) {
        out_.resize(kSinkChunk);
    }
    ~Sink() {
        if (sink_ == nullptr) out_.resize(used_);
    }

    // Hands the bytes still buffered to the byte sink.
    void Flush() {
        if (sink_ != nullptr && used_ != 0) (*sink_)(out_.data(), used_);
        used_ = 0;
    }

    // Room for `n` more bytes.
    char* Reserve(std::size_t n) {
        if (out_.size() - used_ >= n) [[likely]] {
            return out_.data() + used_;
        }
        return Grow(n);
    }
    // Reserve when the buffer is full: hands its bytes on (or, into a
    // string, grows it).
    [[gnu::noinline]] char* Grow(std::size_t n) {
        if (sink_ != nullptr) {
            if (used_ != 0) (*sink_)(out_.data(), used_);
            used_ = 0;
            if (out_.size() < n) out_.resize(n);
        } else {
            out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
        }
        return out_.data() + used_;
    }
    void CommitTo(const char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }

    void Put(char c) {
        *Reserve(1) = c;
        ++used_;
    }
    void Put(std::string_view s) {
        char* w = Reserve(s.size());
        std::copy(s.begin(), s.end(), w);
        used_ += s.size();
    }

  private:
    std::string& out_;
    const XmlByteSink* sink_ = nullptr;
    std::size_t used_ = 0;
};

// Writes `s` as UTF-8, escaped for its place in the document, at `w`.
// REQUIRES: room for kMaxBytesPerUnit bytes per code unit of `s`.
template <Escape mode>
char* WriteChars(char* w, std::u16string_view s) {
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    return CharWriter<mode>::Write(w, p, end, end);
}

// Appends `s` as UTF-8, escaped for its place in the document.
template <Escape mode>
void AppendChars(Sink& sink, std::u16string_view s) {
    const char16_t* p = s.data();
    const char16_t* const end = p + s.size();
    while (p < end) {
        const char16_t* stop =
            p + std::min<std::size_t>(static_cast<std::size_t>(end - p), kChunkUnits);
        char* w = sink.Reserve((static_cast<std::size_t>(stop - p) + 1) * kMaxBytesPerUnit);
        sink.CommitTo(CharWriter<mode>::Write(w, p, stop, end));
    }
}

// A prefix bound to the namespace of a document's index (kXmlBinding: the
// XML namespace, which no element needs to declare).
struct Binding {
    std::u16string_view prefix;
    uint32_t namespaceIndex;
};
constexpr uint32_t kXmlBinding = UINT32_MAX;

struct Frame {
    const XmlElement* element;
    const XmlElement* nextChild;
    std::size_t bindingMark;
};

// The line break before an element of `depth` in an indented document: a
// line feed and min(depth, 254) tabs, as 1 + the number of tabs.
uint8_t IndentationCode(uint32_t depth) {
    return static_cast<uint8_t>(1 + std::min<uint32_t>(depth, 254));
}

// Copies a pooled name's UTF-8 form to `w` in whole blocks and returns the
// end of the name. REQUIRES: room for the name rounded up to a block.
char* CopyName(char* w, const XmlName& name) {
    const char* from = name.utf8.data();
    for (std::size_t i = 0; i < name.utf8.size(); i += XmlName::kUtf8Block) {
        std::memcpy(w + i, from + i, XmlName::kUtf8Block);
    }
    return w + name.utf8.size();
}

// Copies an attribute's written value to `w` and returns its end: a short
// one in whole words (its storage is a whole number of them), a long one by
// the library. REQUIRES: room for the value and kValueBlock bytes more.
constexpr std::size_t kValueBlock = 8;
char* CopyValue(char* w, std::string_view value) {
    if (value.size() <= 8 * kValueBlock) {
        for (std::size_t i = 0; i < value.size(); i += kValueBlock) {
            std::memcpy(w + i, value.data() + i, kValueBlock);
        }
    } else {
        std::memcpy(w, value.data(), value.size());
    }
    return w + value.size();
}

// Equal prefixes of two pooled names; a loop, as they are a unit or two.
bool SamePrefix(const XmlName& a, const XmlName& b) {
    if (&a == &b) return true;
    if (a.prefixLength != b.prefixLength) return false;
    for (uint32_t i = 0; i < a.prefixLength; ++i) {
        if (a.text[i] != b.text[i]) return false;
    }
    return true;
}

// The room CopyName needs.
std::size_t NameRoom(const XmlName& name) {
    return name.utf8.size() + XmlName::kUtf8Block - 1;
}

// The state of one serialisation: the namespace bindings in scope and the
// elements open.
struct Serializer {
    explicit Serializer(Sink& sink) : out(sink) { bindings.push_back({u"xml", kXmlBinding}); }

    uint8_t IndentBefore(const XmlElement& e) const {
        return indented && e.depth != 0 ? IndentationCode(e.depth) : 0;
    }
    uint8_t IndentAfter(const XmlElement& e) const {
        return indented && e.depth != 0 && e.nextSibling == nullptr ? IndentationCode(e.depth - 1)
                                                                    : 0;
    }

    // Writes the start tag of `e` with the namespace declaration it needs,
    // then its text; pushes a frame when the element has content or
    // `keepOpen` asks for it (its children are then written by the caller),
    // else closes it at once.
    void OpenElement(const XmlElement& e, bool keepOpen) {
        const std::size_t mark = bindings.size();
        {
            // The line break, '<' and the name in one reservation.
            const uint8_t indent = IndentBefore(e);
            char* w = out.Reserve(indent + 1 + NameRoom(e.PooledName()));
            w = WriteIndentation(w, indent);
            *w++ = '<';
            out.CommitTo(CopyName(w, e.PooledName()));
        }
        if (e.HasNamespaceDeclarations()) {
            for (const XmlAttribute& a : e.Attributes()) {
                if (!a.qualifiedName->declaresNamespace) continue;
                const XmlName& name = *a.qualifiedName;
                bindings.push_back({name.prefixLength == 0 ? std::u16string_view()
                                                           : name.text.substr(6),
                                    a.namespaceIndex});
            }
        }
        const std::u16string_view prefix = e.Prefix();
        const XmlElement* parent = stack.empty() ? nullptr : stack.back().element;
        const bool sameAsParent = parent != nullptr && mark == bindings.size() &&
                                  parent->NamespaceIndex() == e.NamespaceIndex() &&
                                  SamePrefix(parent->PooledName(), e.PooledName());
        if (!sameAsParent) {
            const uint32_t uri = e.NamespaceIndex();
            std::size_t i = bindings.size();
            while (i > 0 && bindings[i - 1].prefix != prefix) --i;
            const bool bound = i > 0;
            const bool declaredHere = bound && i - 1 >= mark;
            const uint32_t boundUri = bound ? bindings[i - 1].namespaceIndex : 0;
            const bool same = boundUri == kXmlBinding ? e.NamespaceUri() == kXmlNamespaceUri
                                                      : boundUri == uri;
            // A prefix cannot be bound to no namespace, and the element's own
            // declarations are kept as they stand.
            if (!same && !declaredHere && !(uri == 0 && !prefix.empty())) {
                out.Put(" xmlns");
                if (!prefix.empty()) {
                    out.Put(':');
                    AppendChars<Escape::kName>(out, prefix);
                }
                out.Put("=\"");
                AppendChars<Escape::kAttribute>(out, e.NamespaceUri());
                out.Put('"');
                bindings.push_back({prefix, uri});
            }
        }
        for (const XmlAttribute& a : e.Attributes()) {
            // ` name="value"` in one reservation; the value is written already.
            const std::string_view value = a.EscapedValue();
            char* w = out.Reserve(NameRoom(*a.qualifiedName) + 4 + value.size() + kValueBlock);
            *w++ = ' ';
            w = CopyName(w, *a.qualifiedName);
            *w++ = '=';
            *w++ = '"';
            w = CopyValue(w, value);
            *w++ = '"';
            out.CommitTo(w);
        }
        const std::u16string_view text = e.Text();
        if (!keepOpen && e.firstChild == nullptr && text.empty()) {
            // "/>" and the line break after the element in one reservation.
            const uint8_t indent = IndentAfter(e);
            char* w = out.Reserve(2 + indent);
            *w++ = '/';
            *w++ = '>';
            out.CommitTo(WriteIndentation(w, indent));
            if (bindings.size() != mark) bindings.resize(mark);
            return;
        }
        out.Put('>');
        if (!text.empty()) AppendChars<Escape::kText>(out, text);
        stack.push_back({&e, keepOpen ? nullptr : e.firstChild, mark});
    }

    void CloseTop() {
        const Frame& top = stack.back();
        const XmlName& name = top.element->PooledName();
        const uint8_t indent = IndentAfter(*top.element);
        char* w = out.Reserve(NameRoom(name) + 3 + indent);
        *w++ = '<';
        *w++ = '/';
        w = CopyName(w, name);
        *w++ = '>';
        out.CommitTo(WriteIndentation(w, indent));
        if (bindings.size() != top.bindingMark) bindings.resize(top.bindingMark);
        stack.pop_back();
    }

    // Writes `element` with everything below it.
    void WriteElement(const XmlElement& element) {
        const std::size_t base = stack.size();
        OpenElement(element, false);
        while (stack.size() > base) {
            Frame& top = stack.back();
            const XmlElement* child = top.nextChild;
            if (child == nullptr) {
                CloseTop();
                continue;
            }
            top.nextChild = child->nextSibling;
            OpenElement(*child, false);
        }
    }

    void WriteDeclaration(const XmlDocument& document) {
        out.Put("<?xml");
        if (!document.Declaration().empty()) {
            out.Put(' ');
            AppendChars<Escape::kRaw>(out, document.Declaration());
        }
        out.Put("?>");
    }

    // The declaration and the line feed after it.
    void WriteProlog(const XmlDocument& document) {
        indented = document.Indented();
        if (!document.HasDeclaration()) return;
        WriteDeclaration(document);
        out.Put('\n');
    }

    // The declaration and the document element, one per line.
    void WriteDocument(const XmlDocument& document) {
        indented = document.Indented();
        if (document.HasDeclaration()) {
            WriteDeclaration(document);
            if (document.DocumentElement() != nullptr) out.Put('\n');
        }
        if (document.DocumentElement() != nullptr) WriteElement(*document.DocumentElement());
    }

    Sink& out;
    std::vector<Binding> bindings;
    std::vector<Frame> stack;
    bool indented = false;
};

}  // namespace

bool IsXmlName(std::u16string_view name) {
    if (name.empty()) return false;
    bool first = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(name[i + 1]) - 0xDC00);
            ++i;
        }
        if (first ? !IsNameStartChar(c) : !IsNameChar(c)) return false;
        first = false;
    }
    return true;
}

std::size_t XmlAttributeList::size() const {
    std::size_t n = 0;
    for (const XmlAttribute* a = first_; a != nullptr; a = a->next) ++n;
    return n;
}

const XmlAttribute& XmlAttributeList::operator[](std::size_t index) const {
    const XmlAttribute* a = first_;
    while (index-- > 0) a = a->next;
    return *a;
}

std::u16string_view XmlElement::NamespaceUri() const {
    return document->namespaces_[namespaceIndex_];
}

uint32_t XmlConstantName::AssignNumber() const {
    static std::atomic<uint32_t> lastNumber{0};
    uint32_t expected = 0;
    const uint32_t mine = lastNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    // Another thread may have numbered the name first: its number stands (a
    // number lost so costs one unused slot).
    if (number_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return mine;
    return expected;
}

void XmlElement::SetAttribute(std::u16string_view name, std::u16string_view value) {
    SetAttribute(document->InternName(name), value);
}

void XmlElement::SetAttribute(const XmlConstantName& name, std::u16string_view value) {
    SetAttribute(document->ConstantName(name), value);
}

void XmlElement::SetAttribute(const XmlName* pooled, std::u16string_view value) {
    XmlDocument& document = *this->document;
    const uint32_t namespaceIndex =
        pooled->declaresNamespace ? document.InternNamespace(value) : 0;
    XmlAttribute* last = nullptr;
    for (XmlAttribute* a = firstAttribute_; a != nullptr; a = a->next) {
        if (a->qualifiedName == pooled) {
            document.ReleaseValue(*a);
            document.StoreValue(*a, value);
            a->namespaceIndex = namespaceIndex;
            return;
        }
        last = a;
    }
    static_assert(alignof(XmlAttribute) <= 8);
    XmlAttribute* a = document.freeAttributes_;
    if (a != nullptr) {
        document.freeAttributes_ = a->next;
    } else {
        a = static_cast<XmlAttribute*>(document.Allocate(sizeof(XmlAttribute)));
    }
    a->qualifiedName = pooled;
    a->namespaceIndex = namespaceIndex;
    a->next = nullptr;
    document.StoreValue(*a, value);
    (last != nullptr ? last->next : firstAttribute_) = a;
    hasDeclarations_ = hasDeclarations_ || pooled->declaresNamespace;
}

std::u16string XmlAttribute::Value() const {
    // The inverse of the escaping: the seven references the writer makes,
    // and UTF-8 (which it writes well-formed) back to UTF-16.
    static constexpr struct {
        std::string_view reference;
        char16_t c;
    } kReferences[] = {{"&amp;", u'&'},  {"&lt;", u'<'},   {"&gt;", u'>'}, {"&quot;", u'"'},
                       {"&#9;", u'\t'}, {"&#10;", u'\n'}, {"&#13;", u'\r'}};
    const std::string_view v = EscapedValue();
    std::u16string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size();) {
        const auto b = static_cast<unsigned char>(v[i]);
        if (b == '&') {
            const auto* r = std::find_if(std::begin(kReferences), std::end(kReferences),
                                         [&](const auto& ref) {
                                             return v.substr(i, ref.reference.size()) ==
                                                    ref.reference;
                                         });
            // The writer makes no other reference; a stray "&" stands for itself.
            out.push_back(r != std::end(kReferences) ? r->c : u'&');
            i += r != std::end(kReferences) ? r->reference.size() : 1;
            continue;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        uint32_t cp = b & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n && i + k < v.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(v[i + k]) & 0x3F);
        }
        i += n;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

const XmlAttribute* XmlElement::FindAttribute(std::u16string_view name) const {
    for (const XmlAttribute* a = firstAttribute_; a != nullptr; a = a->next) {
        if (a->Name() == name) return a;
    }
    return nullptr;
}

void XmlElement::SetText(std::u16string_view text) {
    document->FreeText(Text());
    const std::u16string_view copy = document->CopyText(text);
    text_ = copy.data();
    textSize_ = static_cast<uint32_t>(copy.size());
}

XmlDocument::XmlDocument() {
    namespaces_.emplace_back();
}

XmlDocument::~XmlDocument() = default;

void* XmlDocument::Allocate(std::size_t size) {
    constexpr std::size_t kAlign = 8;
    constexpr std::size_t kMaxBlock = std::size_t{1} << 20;
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(blockEnd_ - blockNext_) >= size) {
        void* p = blockNext_;
        blockNext_ += size;
        return p;
    }
    // A request larger than a quarter of a block gets a block of its own, so
    // that the current block's rest stays in use.
    if (size > kMaxBlock / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        return blocks_.back().get();
    }
    // The new block holds at least the request, however early it comes.
    const std::size_t blockSize = std::max(nextBlockSize_, size);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
    blockNext_ = blocks_.back().get();
    blockEnd_ = blockNext_ + blockSize;
    nextBlockSize_ = std::min(nextBlockSize_ * 2, kMaxBlock);
    void* p = blockNext_;
    blockNext_ += size;
    return p;
}

namespace {

// The size class of `size` bytes: the least c with size <= 8 << c.
std::size_t SizeClass(std::size_t size) {
    return size <= 8 ? 0 : static_cast<std::size_t>(std::bit_width((size - 1) >> 3));
}

}  // namespace

[[gnu::always_inline]] inline void* XmlDocument::AllocateReusable(std::size_t size) {
    const std::size_t c = SizeClass(size);
    if (c < kReusableClasses) {
        if (void* p = freeStorage_[c]) {
            freeStorage_[c] = *static_cast<void**>(p);
            return p;
        }
        return Allocate(std::size_t{8} << c);
    }
    auto block = std::make_unique_for_overwrite<std::byte[]>(size);
    void* p = block.get();
    largeBlocks_.emplace(p, std::move(block));
    return p;
}

[[gnu::always_inline]] inline std::u16string_view XmlDocument::CopyText(std::u16string_view text) {
    if (text.empty()) return {};
    auto* copy = static_cast<char16_t*>(AllocateReusable(text.size() * sizeof(char16_t)));
    if (text.size() <= 8) {
        // Mostly a short value: a loop costs less than a library call.
        for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
    } else {
        std::copy(text.begin(), text.end(), copy);
    }
    return std::u16string_view(copy, text.size());
}

[[gnu::always_inline]] inline void XmlDocument::StoreValue(XmlAttribute& a,
                                                           std::u16string_view value) {
    using Writer = CharWriter<Escape::kAttribute>;
    const std::size_t n = value.size();
    // Mostly a short value of plain ASCII (a number, a keyword, an id): each
    // unit is its own byte, narrowed into the record as it is checked, four
    // at a time while they last.
    if (n <= XmlAttribute::kInlineValue) {
        const auto& plain = Writer::kPlain.plain;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const char16_t c0 = value[i], c1 = value[i + 1], c2 = value[i + 2], c3 = value[i + 3];
            if ((c0 | c1 | c2 | c3) >= 0x80 || !(plain[c0] & plain[c1] & plain[c2] & plain[c3])) {
                break;
            }
            a.inlineValue[i] = static_cast<char>(c0);
            a.inlineValue[i + 1] = static_cast<char>(c1);
            a.inlineValue[i + 2] = static_cast<char>(c2);
            a.inlineValue[i + 3] = static_cast<char>(c3);
        }
        for (; i < n; ++i) {
            const char16_t c = value[i];
            if (c >= 0x80 || !Writer::kPlain.plain[c]) break;
            a.inlineValue[i] = static_cast<char>(c);
        }
        if (i == n) {
            a.valueData = a.inlineValue;
            a.valueSize = static_cast<uint32_t>(n);
            return;
        }
    }
    const std::size_t room = n * kMaxBytesPerUnit;
    if (escapeBufferSize_ < room) {
        escapeBuffer_ = std::make_unique_for_overwrite<char[]>(room);
        escapeBufferSize_ = room;
    }
    const std::size_t size =
        static_cast<std::size_t>(WriteChars<Escape::kAttribute>(escapeBuffer_.get(), value) -
                                 escapeBuffer_.get());
    char* copy = a.inlineValue;
    if (size > XmlAttribute::kInlineValue) copy = static_cast<char*>(AllocateReusable(size));
    std::memcpy(copy, escapeBuffer_.get(), size);
    a.valueData = copy;
    a.valueSize = static_cast<uint32_t>(size);
}

void XmlDocument::ReleaseValue(XmlAttribute& a) {
    if (a.valueData != a.inlineValue) FreeReusable(const_cast<char*>(a.valueData), a.valueSize);
}

void XmlDocument::FreeText(std::u16string_view copy) {
    if (!copy.empty()) FreeReusable(const_cast<char16_t*>(copy.data()), copy.size() * sizeof(char16_t));
}

void XmlDocument::FreeReusable(void* p, std::size_t size) {
    if (p == nullptr) return;
    const std::size_t c = SizeClass(size);
    if (c < kReusableClasses) {
        *static_cast<void**>(p) = freeStorage_[c];
        freeStorage_[c] = p;
    } else {
        largeBlocks_.erase(p);
    }
}

void XmlDocument::ReleaseContent(XmlElement* e) {
    for (XmlAttribute* a = e->firstAttribute_; a != nullptr;) {
        XmlAttribute* next = a->next;
        ReleaseValue(*a);
        a->next = freeAttributes_;
        freeAttributes_ = a;
        a = next;
    }
    e->firstAttribute_ = nullptr;
    e->hasDeclarations_ = false;
    FreeText(e->Text());
    e->text_ = nullptr;
    e->textSize_ = 0;
}

namespace {

// Equal texts. Names and prefixes are a few units long: a loop of our own
// costs less than the call of a library compare.
bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    if (a.data() == b.data()) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

uint32_t XmlDocument::InternNamespace(std::u16string_view uri) {
    if (uri.empty()) return 0;
    if (SameText(namespaces_[lastNamespace_], uri)) return lastNamespace_;
    for (uint32_t i = 1; i < namespaces_.size(); ++i) {
        if (SameText(namespaces_[i], uri)) return lastNamespace_ = i;
    }
    namespaces_.emplace_back(uri);
    return lastNamespace_ = static_cast<uint32_t>(namespaces_.size() - 1);
}

[[gnu::always_inline]] inline const XmlName* XmlDocument::ConstantName(
    const XmlConstantName& name) {
    const uint32_t number = name.Number();
    if (number < constantNames_.size()) [[likely]] {
        if (const XmlName* pooled = constantNames_[number]) return pooled;
    } else {
        constantNames_.resize(std::max<std::size_t>(number + 1, 2 * constantNames_.size()));
    }
    const XmlName* pooled = InternName(name.Text());
    constantNames_[number] = pooled;
    return pooled;
}

const XmlName* XmlDocument::InternName(std::u16string_view qualifiedName) {
    if (lastName_ != nullptr && SameText(lastName_->text, qualifiedName)) return lastName_;
    // Names mostly come from the same few constant texts: a cache by the
    // text's address (its contents checked) saves hashing them.
    NameSlot& slot =
        nameSlots_[(reinterpret_cast<uintptr_t>(qualifiedName.data()) >> 1) % kNameSlots];
    if (slot.name != nullptr && slot.data == qualifiedName.data() &&
        SameText(slot.name->text, qualifiedName)) {
        return lastName_ = slot.name;
    }
    if (auto it = names_.find(qualifiedName); it != names_.end()) {
        slot = NameSlot{qualifiedName.data(), it->second};
        return lastName_ = it->second;
    }
    if (!IsQualifiedName(qualifiedName)) ThrowError(kErrGeneral);
    // The UTF-8 form: a name holds no character that needs escaping.
    std::string utf8;
    {
        Sink sink(utf8);
        AppendChars<Escape::kName>(sink, qualifiedName);
    }
    static_assert(alignof(XmlName) <= 8);
    auto* name = static_cast<XmlName*>(Allocate(sizeof(XmlName)));
    const std::size_t room =
        (utf8.size() + XmlName::kUtf8Block - 1) / XmlName::kUtf8Block * XmlName::kUtf8Block;
    char* bytes = static_cast<char*>(Allocate(room));
    std::fill(std::copy(utf8.begin(), utf8.end(), bytes), bytes + room, '\0');
    const std::size_t colon = qualifiedName.find(u':');
    const bool declaresNamespace =
        qualifiedName == u"xmlns" || qualifiedName.substr(0, 6) == u"xmlns:";
    *name = XmlName{CopyText(qualifiedName), std::string_view(bytes, utf8.size()),
                    colon == std::u16string_view::npos ? 0 : static_cast<uint32_t>(colon),
                    declaresNamespace};
    names_.emplace(name->text, name);
    slot = NameSlot{qualifiedName.data(), name};
    return lastName_ = name;
}

XmlElement* XmlDocument::CreateElement(std::u16string_view qualifiedName,
                                       std::u16string_view namespaceUri) {
    return CreateElement(InternName(qualifiedName), namespaceUri);
}

XmlElement* XmlDocument::CreateElement(const XmlName* pooled, std::u16string_view namespaceUri) {
    return CreateElement(pooled, InternNamespace(namespaceUri));
}

inline XmlElement* XmlDocument::TakeElementRecord() {
    if (XmlElement* e = freeElements_) {
        freeElements_ = e->previousSibling;
        return e;
    }
    static_assert(alignof(XmlElement) <= 8);
    return new (Allocate(sizeof(XmlElement))) XmlElement();
}

XmlElement* XmlDocument::CreateElement(const XmlName* pooled, uint32_t namespaceIndex) {
    XmlElement* e = TakeElementRecord();
    *e = XmlElement();
    e->document = this;
    e->name_ = pooled;
    e->namespaceIndex_ = namespaceIndex;
    return e;
}

const XmlName* XmlDocument::CachedName(std::u16string_view prefix, uint32_t nameIndex) const {
    if (nameIndex >= kNameCacheSize || nameCache_.empty()) return nullptr;
    const XmlName* cached = nameCache_[nameIndex];
    if (cached != nullptr && SameText(cached->text.substr(0, cached->prefixLength), prefix) &&
        (cached->prefixLength != 0) == !prefix.empty()) {
        return cached;
    }
    return nullptr;
}

[[gnu::always_inline]] inline const XmlName* XmlDocument::CachedName(const char16_t* prefix,
                                                                 uint32_t nameIndex) const {
    if (nameIndex >= kNameCacheSize || nameCache_.empty()) return nullptr;
    const XmlName* cached = nameCache_[nameIndex];
    if (cached == nullptr) return nullptr;
    // The prefix is a unit or two: compared in place, without measuring it.
    const uint32_t n = cached->prefixLength;
    if (prefix == nullptr) return n == 0 ? cached : nullptr;
    if (n == 0) return prefix[0] == u'\0' ? cached : nullptr;
    const char16_t* text = cached->text.data();
    for (uint32_t i = 0; i < n; ++i) {
        if (prefix[i] != text[i]) return nullptr;  // also at the prefix's end
    }
    return prefix[n] == u'\0' ? cached : nullptr;
}

XmlElement* XmlDocument::AppendCachedElement(XmlElement& parent, const char16_t* prefix,
                                             uint32_t nameIndex, uint32_t namespaceIndex,
                                             ElementCode code) {
    const XmlName* name = CachedName(prefix, nameIndex);
    if (name == nullptr) return nullptr;
    XmlElement* e = TakeElementRecord();
    // Every field once; a given-back record holds no attribute or text.
    XmlElement* last = parent.lastChild;
    e->parent = &parent;
    e->previousSibling = last;
    e->nextSibling = nullptr;
    e->firstChild = nullptr;
    e->lastChild = nullptr;
    e->document = this;
    e->owner = parent.owner;
    e->tree = parent.tree;
    e->depth = parent.depth + 1;
    e->code = code;
    e->childCount = 0;
    e->name_ = name;
    e->namespaceIndex_ = namespaceIndex;
    e->hasDeclarations_ = false;
    e->textSize_ = 0;
    e->text_ = nullptr;
    e->firstAttribute_ = nullptr;
    (last != nullptr ? last->nextSibling : parent.firstChild) = e;
    parent.lastChild = e;
    ++parent.childCount;
    return e;
}

XmlElement* XmlDocument::CreateCachedElement(std::u16string_view prefix, uint32_t nameIndex,
                                             std::u16string_view namespaceUri) {
    const XmlName* cached = CachedName(prefix, nameIndex);
    return cached != nullptr ? CreateElement(cached, namespaceUri) : nullptr;
}

XmlElement* XmlDocument::CreateCachedElement(std::u16string_view prefix, uint32_t nameIndex,
                                             const XmlElement& namespaceOf) {
    if (namespaceOf.document != this) ThrowError(kErrGeneral);
    const XmlName* cached = CachedName(prefix, nameIndex);
    return cached != nullptr ? CreateElement(cached, namespaceOf.namespaceIndex_) : nullptr;
}

XmlElement* XmlDocument::CreateElement(std::u16string_view prefix, uint32_t nameIndex,
                                       std::u16string_view localName,
                                       std::u16string_view namespaceUri) {
    if (XmlElement* e = CreateCachedElement(prefix, nameIndex, namespaceUri)) return e;
    if (nameIndex < kNameCacheSize && nameCache_.empty()) {
        nameCache_.assign(kNameCacheSize, nullptr);
    }
    XmlElement* e = nullptr;
    if (prefix.empty()) {
        e = CreateElement(localName, namespaceUri);
    } else {
        std::u16string name;
        name.reserve(prefix.size() + 1 + localName.size());
        name.append(prefix).push_back(u':');
        name.append(localName);
        e = CreateElement(name, namespaceUri);
    }
    if (nameIndex < kNameCacheSize) nameCache_[nameIndex] = e->name_;
    return e;
}

void XmlDocument::AdoptElement(XmlElement& into, XmlElement* from) {
    if (from == nullptr || from->document != this || from->parent != nullptr ||
        from->firstChild != nullptr || from == root_) {
        ThrowError(kErrGeneral);
    }
    ReleaseContent(&into);
    into.document = this;
    into.name_ = from->name_;
    into.namespaceIndex_ = from->namespaceIndex_;
    into.firstAttribute_ = std::exchange(from->firstAttribute_, nullptr);
    into.hasDeclarations_ = std::exchange(from->hasDeclarations_, false);
    into.text_ = std::exchange(from->text_, nullptr);
    into.textSize_ = std::exchange(from->textSize_, 0);
    ReleaseSubtree(from);
}

void XmlDocument::SetDeclaration(std::u16string_view data) {
    if (data.find(u"?>") != std::u16string_view::npos) ThrowError(kErrGeneral);
    FreeText(declaration_);
    declaration_ = CopyText(data);
    hasDeclaration_ = true;
}

void XmlDocument::SetDocumentElement(XmlElement* element) {
    if (element == nullptr || element->document != this || element->parent != nullptr ||
        (root_ != nullptr && root_ != element)) {
        ThrowError(kErrGeneral);
    }
    root_ = element;
}

void XmlDocument::RemoveChild(XmlElement* child) {
    if (child == nullptr || child->parent == nullptr) return;
    XmlElement* parent = child->parent;
    (child->previousSibling ? child->previousSibling->nextSibling : parent->firstChild) =
        child->nextSibling;
    (child->nextSibling ? child->nextSibling->previousSibling : parent->lastChild) =
        child->previousSibling;
    --parent->childCount;
    child->parent = child->previousSibling = child->nextSibling = nullptr;
}

void XmlDocument::AppendChild(XmlElement* parent, XmlElement* child) {
    if (parent == nullptr || child == nullptr || parent->document != this ||
        child->document != this || child->parent != nullptr || child == root_) {
        ThrowError(kErrGeneral);
    }
    // Only an element with children can hold `parent` below it.
    if (child == parent) ThrowError(kErrGeneral);
    if (child->firstChild != nullptr) {
        for (const XmlElement* p = parent; p != nullptr; p = p->parent) {
            if (p == child) ThrowError(kErrGeneral);
        }
    }
    child->parent = parent;
    child->depth = parent->depth + 1;
    child->previousSibling = parent->lastChild;
    (parent->lastChild ? parent->lastChild->nextSibling : parent->firstChild) = child;
    parent->lastChild = child;
    ++parent->childCount;
}

void XmlDocument::ReleaseElement(XmlElement* element) {
    if (element == nullptr || element->document != this || element->parent != nullptr ||
        element == root_) {
        return;
    }
    ReleaseSubtree(element);
}

void XmlDocument::ReleaseSubtree(XmlElement* element) {
    // The subtree leaves its parent whole; then each element, in document
    // order, goes on the free list, which links through previousSibling, so
    // that the links the walk follows (first child, next sibling, parent)
    // stay as they were.
    RemoveChild(element);
    XmlElement* n = element;
    while (true) {
        ReleaseContent(n);
        n->name_ = nullptr;
        n->previousSibling = freeElements_;
        freeElements_ = n;
        if (n->firstChild != nullptr) {
            n = n->firstChild;
            continue;
        }
        while (n != element && n->nextSibling == nullptr) n = n->parent;
        if (n == element) break;
        n = n->nextSibling;
    }
}

void XmlDocument::Save(std::string& bytes) const {
    Sink out(bytes);
    Serializer(out).WriteDocument(*this);
}

void XmlDocument::Save(const XmlByteSink& sink) const {
    XmlStreamWriter writer(sink);
    writer.WriteDocument(*this);
    writer.Flush();
}

struct XmlStreamWriter::State {
    explicit State(XmlByteSink s) : sink(std::move(s)), out(buffer, sink), serializer(out) {}
    std::string buffer;
    XmlByteSink sink;
    Sink out;
    Serializer serializer;
};

XmlStreamWriter::XmlStreamWriter(XmlByteSink sink) : state_(std::make_unique<State>(std::move(sink))) {}

XmlStreamWriter::~XmlStreamWriter() = default;

void XmlStreamWriter::WriteDocument(const XmlDocument& document) {
    state_->serializer.WriteDocument(document);
}

void XmlStreamWriter::WriteProlog(const XmlDocument& document) {
    state_->serializer.WriteProlog(document);
}

void XmlStreamWriter::Open(const XmlElement& element) {
    state_->serializer.OpenElement(element, true);
}

void XmlStreamWriter::Write(const XmlElement& element) {
    state_->serializer.WriteElement(element);
}

void XmlStreamWriter::Close() {
    state_->serializer.CloseTop();
}

void XmlStreamWriter::Flush() {
    state_->out.Flush();
}

std::string XmlDocument::Save() const {
    std::string out;
    Save(out);
    return out;
}

}  // namespace mw
