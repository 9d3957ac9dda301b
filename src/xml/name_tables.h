// The vocabulary of the XML parts read and written: sorted tables of local
// element names, local attribute names, namespace URIs (with the prefix
// written for each), content types and relationship types. A name's code is
// its position in its table; the codes are enumerated from the same lists as
// the tables, so a code and its name cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mw {

// Element codes carry the element's local name (a C++ keyword gets a trailing
// underscore: `ElementCode::default_`).
enum class ElementCode : int32_t {
#define MW_ELEMENT(id, name) id,
#include "xml/element_names.inc"
#undef MW_ELEMENT
};

// Attribute codes carry the attribute's local name (keywords as above).
enum class AttributeCode : int32_t {
#define MW_ATTRIBUTE(id, name) id,
#include "xml/attribute_names.inc"
#undef MW_ATTRIBUTE
};

enum class NamespaceId : int32_t {
#define MW_NAMESPACE(id, uri, prefix) id,
#include "xml/namespace_table.inc"
#undef MW_NAMESPACE
};

enum class ContentTypeId : int32_t {
#define MW_CONTENT_TYPE(id, type) id,
#include "xml/content_types.inc"
#undef MW_CONTENT_TYPE
};

enum class RelationshipTypeId : int32_t {
#define MW_RELATIONSHIP_TYPE(id, uri) id,
#include "xml/relationship_types.inc"
#undef MW_RELATIONSHIP_TYPE
};

inline constexpr std::size_t kElementNameCount = 552;
inline constexpr std::size_t kAttributeNameCount = 438;
inline constexpr std::size_t kNamespaceCount = 80;
inline constexpr std::size_t kContentTypeCount = 84;
inline constexpr std::size_t kRelationshipTypeCount = 153;

// A failed lookup.
inline constexpr ElementCode kNoElement = static_cast<ElementCode>(-1);
inline constexpr AttributeCode kNoAttribute = static_cast<AttributeCode>(-1);
inline constexpr NamespaceId kNoNamespace = static_cast<NamespaceId>(-1);
inline constexpr ContentTypeId kNoContentType = static_cast<ContentTypeId>(-1);
inline constexpr RelationshipTypeId kNoRelationshipType = static_cast<RelationshipTypeId>(-1);

// The code of the document node at the root of an XML writer's tree; names no
// element.
inline constexpr ElementCode kDocumentNodeCode = static_cast<ElementCode>(553);
// The content type the import reports for a part whose type is not listed.
inline constexpr ContentTypeId kUnlistedContentType = static_cast<ContentTypeId>(85);

// One row of the namespace table; `prefix` is null for a namespace that is
// only ever written as a default namespace or not at all.
struct NamespaceRow {
    const char16_t* uri;
    const char16_t* prefix;
};

// The tables themselves, NUL-terminated UTF-16, strictly sorted.
extern const char16_t* const kElementNames[kElementNameCount];
extern const char16_t* const kAttributeNames[kAttributeNameCount];
extern const NamespaceRow kNamespaceTable[kNamespaceCount];
extern const char16_t* const kContentTypeNames[kContentTypeCount];
extern const char16_t* const kRelationshipTypeNames[kRelationshipTypeCount];

// Number to name. A code outside its table gives an empty name (a null prefix).
std::u16string_view ElementName(ElementCode code);
std::u16string_view AttributeName(AttributeCode code);
std::u16string_view NamespaceUri(NamespaceId id);
const char16_t* NamespacePrefix(NamespaceId id);
std::u16string_view ContentTypeName(ContentTypeId id);
std::u16string_view RelationshipTypeUri(RelationshipTypeId id);

// Name to number: exact, case-sensitive matches of the whole text; the
// kNo... value when the name is not in the table. Element and attribute names
// are local names (a prefixed name must be split first).
ElementCode FindElementCode(std::u16string_view localName);
AttributeCode FindAttributeCode(std::u16string_view localName);
NamespaceId FindNamespaceId(std::u16string_view uri);
RelationshipTypeId FindRelationshipTypeId(std::u16string_view uri);
// The position of a content type in the table without folding, or kNoContentType.
ContentTypeId FindContentTypeId(std::u16string_view type);

// Folds an alias image type onto its canonical one ("image/jpg" to
// "image/jpeg", "image/x-png" to "image/png", ...); other ids are returned
// unchanged.
ContentTypeId NormaliseContentTypeId(ContentTypeId id);

// FindContentTypeId followed by NormaliseContentTypeId.
ContentTypeId LookupContentType(std::u16string_view type);

}  // namespace mw
