/*
 * Builds an XML document tree through free functions that check their pointers, create elements by
 * code and turn typed values into attribute text. A root element is created with
 * CreateDomRootElement, which leaves it unattached, and is put into the document by
 * AppendDomChild; further elements are created and attached in one step by AppendDomElement. The
 * attribute setters convert their value and end in one SetDomAttribute overload, which does the
 * null checks. Missing required pointers raise a ComError with E_POINTER.
 */
#include "common/code_page.h"
#include "xml/dom_writer.h"

#include <charconv>
#include <string>

#include "common/error.h"
#include "platform/win_types.h"

namespace mw {
namespace {

// Codes that pass the range test in CreateDomElement go to the document's name cache, so the cache
// must be at least as large as the name list.
static_assert(kElementNameCount <= XmlDocument::kNameCacheSize);

void Require(const void* p) {
    if (p == nullptr) throw ComError(E_POINTER);
}

// Building a string view from a null pointer is undefined, so null is mapped to an empty view
// first.
std::u16string_view View(const char16_t* s) {
    return s == nullptr ? std::u16string_view() : std::u16string_view(s);
}

// Appends the ASCII digits of a number formatted by to_chars.
template <typename... Args>
std::u16string_view FormatNumber(char16_t (&out)[64], Args... args) {
    // 64 characters hold any float in fixed notation; the largest has 39 digits before the point.
    // to_chars writes only char, hence the widening copy, and the returned view refers to the
    // caller's buffer without a terminator.
    char narrow[64];
    const auto result = std::to_chars(narrow, narrow + sizeof narrow, args...);
    std::size_t n = 0;
    for (const char* p = narrow; p != result.ptr; ++p) out[n++] = static_cast<char16_t>(*p);
    return std::u16string_view(out, n);
}


}  // namespace

// The result is true whenever the function returns; a failed allocation leaves as an exception. A
// document already held by the pointer is destroyed.
bool CreateDomDocument(std::unique_ptr<XmlDocument>& document) {
    document = std::make_unique<XmlDocument>();
    return true;
}

void AddDomXmlDeclaration(XmlDocument* document) {
    Require(document);
    document->SetDeclaration(kXmlDeclarationData);
}

// Null arguments are ignored here, unlike in most functions of this group, which throw.
void AppendDomChild(XmlElement* child, XmlDocument* document) {
    if (child == nullptr || document == nullptr) return;
    document->SetDocumentElement(child);
}

// The new element is not attached to the parent, which only supplies a namespace. A null
// namespaceUri takes the parent's URI, or none without a parent; an empty but non-null one means
// no namespace even below a parent that has one.
XmlElement* CreateDomElement(XmlDocument* document, XmlElement* parent, ElementCode code,
                             const char16_t* prefix, const char16_t* namespaceUri) {
    Require(document);
    // An element name made before needs no look-up of its text, and one in
    // its parent's namespace none of the URI.
    const bool inherits = namespaceUri == nullptr && parent != nullptr;
    XmlElement* e = nullptr;
    if (static_cast<uint32_t>(code) < kElementNameCount) {
        // The parent itself is handed over only when it belongs to the same document; a parent
        // from another document contributes just the text of its URI.
        e = inherits && parent->document == document
                ? document->CreateCachedElement(View(prefix), static_cast<uint32_t>(code), *parent)
                : document->CreateCachedElement(View(prefix), static_cast<uint32_t>(code),
                                                inherits ? parent->NamespaceUri()
                                                         : View(namespaceUri));
    }
    // Reached when the code is outside the name list or the cached path gave no element; the
    // element is then made from its name text, and a code without a name is an error.
    if (e == nullptr) {
        const std::u16string_view uri = inherits ? parent->NamespaceUri() : View(namespaceUri);
        const std::u16string_view local = ElementName(code);
        if (local.empty()) ThrowError(kErrGeneral);
        e = document->CreateElement(View(prefix), static_cast<uint32_t>(code), local, uri);
    }
    e->code = code;
    return e;
}

void CreateDomRootElement(XmlElement*& element, XmlDocument* document, ElementCode code,
                          const char16_t* prefix, const char16_t* namespaceUri,
                          std::span<const NamespaceId> namespaces, const char16_t* ignorable) {
    // Cleared first, so that a rejected code or a failed creation leaves the caller with null and
    // not an old pointer.
    element = nullptr;
    if (static_cast<uint32_t>(code) >= kElementNameCount) ThrowError(kErrGeneral);
    element = CreateDomElement(document, nullptr, code, prefix, namespaceUri);
    if (!namespaces.empty() || (ignorable != nullptr && ignorable[0] != u'\0')) {
        DeclareDomNamespaces(namespaces, element, document, ignorable);
    }
}

void DeclareDomNamespaces(std::span<const NamespaceId> namespaces, XmlElement* element,
                          XmlDocument* document, const char16_t* ignorable) {
    if (element == nullptr || document == nullptr) return;
    std::u16string name;
    for (const NamespaceId id : namespaces) {
        const char16_t* prefix = NamespacePrefix(id);
        // Without a prefix the attribute name would be just "xmlns:", so such a namespace is
        // skipped; prefix "w" gives "xmlns:w".
        if (prefix == nullptr || prefix[0] == u'\0') continue;
        name.assign(u"xmlns:");
        name.append(prefix);
        element->SetAttribute(name, NamespaceUri(id));
    }
    // Only the attribute is written here. Its prefix resolves only if kMarkupCompatibility is
    // among the namespaces or is declared on the element in another way.
    if (ignorable != nullptr && ignorable[0] != u'\0') {
        name.assign(NamespacePrefix(NamespaceId::kMarkupCompatibility));
        name.push_back(u':');
        name.append(AttributeName(AttributeCode::Ignorable));
        element->SetAttribute(name, ignorable);
    }
}

// The parent pointer is passed by value, so one variable may serve as both parent and element. The
// output is set only after the element has been attached; a throw before that leaves it null.
void AppendDomElement(XmlElement*& element, XmlDocument* document, XmlElement* parent,
                      ElementCode code, const char16_t* prefix, const char16_t* namespaceUri) {
    element = nullptr;
    Require(parent);
    XmlElement* created = CreateDomElement(document, parent, code, prefix, namespaceUri);
    document->AppendChild(parent, created);
    element = created;
}

void SetDomAttribute(XmlDocument* document, XmlElement* element, std::u16string_view name,
                     std::u16string_view value) {
    Require(document);
    Require(element);
    element->SetAttribute(name, value);
}

// A null value still writes the attribute, with an empty text; it does not omit it.
void SetDomAttribute(XmlDocument* document, XmlElement* element, std::u16string_view name,
                     const char16_t* value) {
    SetDomAttribute(document, element, name, View(value));
}

void SetDomAttributeString(XmlDocument* document, XmlElement* element, std::u16string_view name) {
    SetDomAttribute(document, element, name, std::u16string_view());
}

void SetDomAttributeEmpty(XmlDocument* document, XmlElement* element, std::u16string_view name) {
    SetDomAttribute(document, element, name, std::u16string_view());
}

void SetDomAttributeInt(XmlDocument* document, XmlElement* element, std::u16string_view name,
                        int32_t value) {
    char16_t buffer[kDomNumberSize];
    SetDomAttribute(document, element, name, FormatDomNumber(buffer, value));
}

void SetDomAttributeUInt(XmlDocument* document, XmlElement* element, std::u16string_view name,
                         uint32_t value) {
    char16_t buffer[kDomNumberSize];
    SetDomAttribute(document, element, name, FormatDomNumber(buffer, value));
}

void SetDomAttributeInt64(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          int64_t value) {
    char16_t buffer[kDomNumberSize];
    SetDomAttribute(document, element, name, FormatDomNumber(buffer, value));
}

// Fixed notation without a precision gives the shortest digits that read back as the same float
// and never an exponent: 0.5 becomes "0.5" and 1e10 becomes "10000000000".
void SetDomAttributeFloat(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          float value) {
    char16_t buffer[64];
    SetDomAttribute(document, element, name, FormatNumber(buffer, value, std::chars_format::fixed));
}

void SetDomAttributeBool(XmlDocument* document, XmlElement* element, std::u16string_view name,
                         bool value) {
    SetDomAttribute(document, element, name, value ? u"1" : u"0");
}

void SetDomAttributeChars(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          const char* value) {
    std::u16string wide;
    if (value != nullptr) {
        for (const char* p = value; *p != '\0'; ++p) {
            // Where char is signed, bytes from 0x80 up are negative; the cast makes 0x80 index 128
            // and not -128.
            wide.push_back(kWindows1252[static_cast<unsigned char>(*p)]);
        }
    }
    SetDomAttribute(document, element, name, wide);
}

void SetDomAttributeNS(XmlDocument* document, XmlElement* element, std::u16string_view name,
                       const char16_t* prefix, std::u16string_view value) {
    // Without a prefix the name is written unqualified; otherwise prefix "w" and name "val" give
    // "w:val". The prefix is not checked against the declared namespaces.
    if (prefix == nullptr || prefix[0] == u'\0') {
        SetDomAttribute(document, element, name, value);
        return;
    }
    std::u16string qualified(prefix);
    qualified.push_back(u':');
    qualified.append(name);
    SetDomAttribute(document, element, qualified, value);
}

void SetDomAttributeNSInt(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          const char16_t* prefix, int32_t value) {
    char16_t buffer[kDomNumberSize];
    SetDomAttributeNS(document, element, name, prefix, FormatDomNumber(buffer, value));
}

// Here alpha counts transparency: 0 is fully opaque and writes no attribute, which is also why a
// null element is accepted in that case. An alpha of 51 leaves 204 of 255 and writes 0.8.
void SetDomOpacityAttribute(XmlElement* element, uint32_t alpha) {
    if (alpha == 0) return;
    Require(element);
    float opacity = 0.0f;
    // From 255 up the opacity stays 0, so larger values cannot produce a negative number.
    if (alpha < 255) {
        const float remaining = 255.0f - static_cast<float>(alpha);
        opacity = static_cast<float>(static_cast<double>(remaining) / 255.0);
    }
    SetDomAttributeFloat(element->document, element, AttributeName(AttributeCode::opacity),
                         opacity);
}

}  // namespace mw
