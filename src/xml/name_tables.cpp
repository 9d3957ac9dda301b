#include "xml/name_tables.h"

#include <atomic>

#include "xml/sorted_lookup.h"

namespace mw {
namespace {

constexpr const char16_t* PrefixOrNull(const char16_t* prefix) {
    return prefix[0] == u'\0' ? nullptr : prefix;
}

struct UriKey {
    constexpr const char16_t* operator()(const NamespaceRow& row) const { return row.uri; }
};

template <typename Code, std::size_t N>
std::u16string_view NameAt(const char16_t* const (&table)[N], Code code) {
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(code));
    return index < N ? std::u16string_view(table[index]) : std::u16string_view();
}

template <typename Code, std::size_t N>
Code FindIn(const char16_t* const (&table)[N], std::u16string_view name) {
    return static_cast<Code>(xmltables::FindSorted(name, table, N, xmltables::StringKey()));
}

}  // namespace

constexpr const char16_t* kElementNames[] = {
#define MW_ELEMENT(id, name) u"" name,
#include "xml/element_names.inc"
#undef MW_ELEMENT
};

constexpr const char16_t* kAttributeNames[] = {
#define MW_ATTRIBUTE(id, name) u"" name,
#include "xml/attribute_names.inc"
#undef MW_ATTRIBUTE
};

constexpr NamespaceRow kNamespaceTable[] = {
#define MW_NAMESPACE(id, uri, prefix) {u"" uri, PrefixOrNull(u"" prefix)},
#include "xml/namespace_table.inc"
#undef MW_NAMESPACE
};

// The URIs with their lengths, for the comparison with the last one found.
constexpr std::u16string_view kNamespaceUris[] = {
#define MW_NAMESPACE(id, uri, prefix) u"" uri,
#include "xml/namespace_table.inc"
#undef MW_NAMESPACE
};
static_assert(std::size(kNamespaceUris) == kNamespaceCount);

constexpr const char16_t* kContentTypeNames[] = {
#define MW_CONTENT_TYPE(id, type) u"" type,
#include "xml/content_types.inc"
#undef MW_CONTENT_TYPE
};

constexpr const char16_t* kRelationshipTypeNames[] = {
#define MW_RELATIONSHIP_TYPE(id, uri) u"" uri,
#include "xml/relationship_types.inc"
#undef MW_RELATIONSHIP_TYPE
};

static_assert(std::size(kElementNames) == kElementNameCount);
static_assert(std::size(kAttributeNames) == kAttributeNameCount);
static_assert(std::size(kNamespaceTable) == kNamespaceCount);
static_assert(std::size(kContentTypeNames) == kContentTypeCount);
static_assert(std::size(kRelationshipTypeNames) == kRelationshipTypeCount);
static_assert(xmltables::IsStrictlySorted(kElementNames, kElementNameCount,
                                          xmltables::StringKey()));
static_assert(xmltables::IsStrictlySorted(kAttributeNames, kAttributeNameCount,
                                          xmltables::StringKey()));
static_assert(xmltables::IsStrictlySorted(kNamespaceTable, kNamespaceCount, UriKey()));
static_assert(xmltables::IsStrictlySorted(kContentTypeNames, kContentTypeCount,
                                          xmltables::StringKey()));
static_assert(xmltables::IsStrictlySorted(kRelationshipTypeNames, kRelationshipTypeCount,
                                          xmltables::StringKey()));

std::u16string_view ElementName(ElementCode code) {
    return NameAt(kElementNames, code);
}
std::u16string_view AttributeName(AttributeCode code) {
    return NameAt(kAttributeNames, code);
}
std::u16string_view ContentTypeName(ContentTypeId id) {
    return NameAt(kContentTypeNames, id);
}
std::u16string_view RelationshipTypeUri(RelationshipTypeId id) {
    return NameAt(kRelationshipTypeNames, id);
}

std::u16string_view NamespaceUri(NamespaceId id) {
    const auto index = static_cast<uint32_t>(id);
    return index < kNamespaceCount ? std::u16string_view(kNamespaceTable[index].uri)
                                   : std::u16string_view();
}

const char16_t* NamespacePrefix(NamespaceId id) {
    const auto index = static_cast<uint32_t>(id);
    return index < kNamespaceCount ? kNamespaceTable[index].prefix : nullptr;
}

ElementCode FindElementCode(std::u16string_view localName) {
    return FindIn<ElementCode>(kElementNames, localName);
}

AttributeCode FindAttributeCode(std::u16string_view localName) {
    return FindIn<AttributeCode>(kAttributeNames, localName);
}

RelationshipTypeId FindRelationshipTypeId(std::u16string_view uri) {
    return FindIn<RelationshipTypeId>(kRelationshipTypeNames, uri);
}

ContentTypeId FindContentTypeId(std::u16string_view type) {
    return FindIn<ContentTypeId>(kContentTypeNames, type);
}

NamespaceId FindNamespaceId(std::u16string_view uri) {
    // Consecutive look-ups almost always ask for the same URI, so the last
    // one found is tried first. The hint is only ever a valid row, checked
    // by comparison, so a stale value from another thread costs a search.
    static std::atomic<int32_t> lastFound{0};
    const int32_t hint = lastFound.load(std::memory_order_relaxed);
    if (uri == kNamespaceUris[hint]) return static_cast<NamespaceId>(hint);
    const int32_t found = xmltables::FindSorted(uri, kNamespaceTable, kNamespaceCount, UriKey());
    if (found >= 0) lastFound.store(found, std::memory_order_relaxed);
    return static_cast<NamespaceId>(found);
}

ContentTypeId NormaliseContentTypeId(ContentTypeId id) {
    using C = ContentTypeId;
    switch (id) {
        case C::kImageDotPng:
        case C::kImageXPng:
            return C::kImagePng;
        case C::kImageAvcs:
        case C::kImageAvif:
        case C::kImageAvifSequence:
        case C::kImageHeicSequence:
        case C::kImageHeif:
        case C::kImageHeifSequence:
            return C::kImageHeic;
        case C::kImageBmp:
        case C::kImageXMsBmp:
            return C::kImageXBmp;
        case C::kImageEmf:
            return C::kImageXEmf;
        case C::kImageIco:
        case C::kImageVndMicrosoftIcon:
            return C::kImageXIcon;
        case C::kImageJpe:
        case C::kImageJpg:
        case C::kImagePjpeg:
            return C::kImageJpeg;
        case C::kImagePct:
            return C::kImagePict;
        case C::kImageTif:
            return C::kImageTiff;
        case C::kImageVndMsDdsAlias:
            return C::kImageVndMsDds;
        case C::kImageWmf:
            return C::kImageXWmf;
        default:
            return id;
    }
}

ContentTypeId LookupContentType(std::u16string_view type) {
    const ContentTypeId id = FindContentTypeId(type);
    return id == kNoContentType ? id : NormaliseContentTypeId(id);
}

}  // namespace mw
