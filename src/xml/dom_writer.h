// Building XML documents for export: the document with its declaration, the
// root element with its namespace declarations, elements, text, and
// attributes of every value type. Failures throw mw::exception(9); a missing
// document or element where one is required throws mw::ComError(E_POINTER).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "xml/name_tables.h"
#include "xml/xml_document.h"

namespace mw {

// The data of the XML declaration every part starts with.
inline constexpr std::u16string_view kXmlDeclarationData =
    u"version='1.0' encoding='UTF-8' standalone='yes'";

// Makes a new empty document in `document`. Returns true (the document model
// of this library has no settings that can fail).
bool CreateDomDocument(std::unique_ptr<XmlDocument>& document);

// Appends the XML declaration to `document`.
void AddDomXmlDeclaration(XmlDocument* document);

// Makes `child` the document element of `document`; nothing when either is
// null.
void AppendDomChild(XmlElement* child, XmlDocument* document);

// Creates the unattached root element `prefix:name-of-code` (or the bare name
// for a null or empty prefix) in `namespaceUri` (none when null) and declares
// `namespaces` and `ignorable` on it (DeclareDomNamespaces). A code outside
// the element table throws mw::exception(9).
void CreateDomRootElement(XmlElement*& element, XmlDocument* document, ElementCode code,
                          const char16_t* prefix, const char16_t* namespaceUri,
                          std::span<const NamespaceId> namespaces, const char16_t* ignorable);

// Sets "xmlns:prefix" = URI on `element` for every listed namespace that has
// a prefix, in list order; then, for a non-empty `ignorable`, "mc:Ignorable".
// Nothing without an element or a document.
void DeclareDomNamespaces(std::span<const NamespaceId> namespaces, XmlElement* element,
                          XmlDocument* document, const char16_t* ignorable);

// Creates the element of `code` as CreateDomRootElement does (a null
// `namespaceUri` takes the parent's) and appends it to `parent` at once.
void AppendDomElement(XmlElement*& element, XmlDocument* document, XmlElement* parent,
                      ElementCode code, const char16_t* prefix, const char16_t* namespaceUri);

// The element of `code` with the given prefix and namespace (a null URI takes
// `parent`'s, when there is a parent); unattached. Throws mw::exception(9) for
// a code outside the element table.
XmlElement* CreateDomElement(XmlDocument* document, XmlElement* parent, ElementCode code,
                             const char16_t* prefix, const char16_t* namespaceUri);

// Room for the decimal digits and sign of any 64-bit integer.
inline constexpr std::size_t kDomNumberSize = 24;

// The decimal digits of `value` (with "-" when negative), written into `out`.
inline std::u16string_view FormatDomNumber(char16_t (&out)[kDomNumberSize], int64_t value) {
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char16_t* const end = out + kDomNumberSize;
    char16_t* p = end;
    do {
        *--p = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) *--p = u'-';
    return std::u16string_view(p, static_cast<std::size_t>(end - p));
}

// Attribute setters: each sets attribute `name` (which may be "prefix:name")
// of `element`, replacing one of the same name.
void SetDomAttribute(XmlDocument* document, XmlElement* element, std::u16string_view name,
                     const char16_t* value);  // null: empty
void SetDomAttribute(XmlDocument* document, XmlElement* element, std::u16string_view name,
                     std::u16string_view value);
// Sets the attribute with an empty value (written name="").
void SetDomAttributeString(XmlDocument* document, XmlElement* element, std::u16string_view name);
void SetDomAttributeEmpty(XmlDocument* document, XmlElement* element, std::u16string_view name);
void SetDomAttributeInt(XmlDocument* document, XmlElement* element, std::u16string_view name,
                        int32_t value);
void SetDomAttributeUInt(XmlDocument* document, XmlElement* element, std::u16string_view name,
                         uint32_t value);
void SetDomAttributeInt64(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          int64_t value);
// Writes the shortest decimal text, without exponent, that reads back as
// `value` ("0.49803922").
void SetDomAttributeFloat(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          float value);
// Writes "1" or "0".
void SetDomAttributeBool(XmlDocument* document, XmlElement* element, std::u16string_view name,
                         bool value);
// A narrow string in the ANSI code page (Windows-1252); null: empty.
void SetDomAttributeChars(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          const char* value);
// The prefixed setters: a non-null, non-empty prefix makes the name
// prefix + ":" + name ("xml" and "space" give xml:space).
void SetDomAttributeNS(XmlDocument* document, XmlElement* element, std::u16string_view name,
                       const char16_t* prefix, std::u16string_view value);
void SetDomAttributeNSInt(XmlDocument* document, XmlElement* element, std::u16string_view name,
                          const char16_t* prefix, int32_t value);

// For alpha 0 nothing; otherwise sets "opacity" to (255 - alpha) / 255 as an
// f32, 0 for alpha 255 or more.
void SetDomOpacityAttribute(XmlElement* element, uint32_t alpha);

}  // namespace mw
