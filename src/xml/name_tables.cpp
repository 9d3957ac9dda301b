/*
 * Translates between numeric codes and the names, URIs and content types of XML parts, in both
 * directions. Each list is expanded into constant arrays at compile time, and a row's position is
 * its code, so number to name is a bounds-checked array access. Name to number goes through a hash
 * index, also built at compile time, that yields a candidate row whose full text is then compared.
 * The tables never change; the only mutable state is the hint that FindNamespaceId shares between
 * threads.
 */
#include "xml/name_tables.h"

#include <atomic>
#include <cstring>

#include "common/sorted_lookup.h"

namespace mw {
namespace {

// The namespace list writes a missing prefix as an empty literal; it becomes null here, so callers
// of NamespacePrefix test for null only.
constexpr const char16_t* PrefixOrNull(const char16_t* prefix) {
    return prefix[0] == u'\0' ? nullptr : prefix;
}

struct UriKey {
    constexpr const char16_t* operator()(const NamespaceRow& row) const { return row.uri; }
};

template <typename Code, std::size_t N>
std::u16string_view NameAt(const char16_t* const (&table)[N], Code code) {
    // The cast to unsigned turns a failed look-up's -1 into 4294967295, so the single comparison
    // below rejects negative codes as well as those past the end.
    const auto index = static_cast<std::size_t>(static_cast<uint32_t>(code));
    return index < N ? std::u16string_view(table[index]) : std::u16string_view();
}

// The hash of a name for the look-up indices: its length and its last
// kHashedTail code units (the table's long names share their beginnings).
constexpr std::size_t kHashedTail = 16;

constexpr uint32_t HashName(std::u16string_view name) {
    // The length is mixed in because the loop sees at most 16 units: for a 40-unit name it reads
    // units 24 to 39, and two names with the same tail but different lengths still start from
    // different values.
    uint32_t h = 2166136261u ^ static_cast<uint32_t>(name.size());
    const std::size_t from = name.size() > kHashedTail ? name.size() - kHashedTail : 0;
    for (std::size_t i = from; i < name.size(); ++i) {
        h = (h ^ name[i]) * 16777619u;
    }
    // Slots are picked by the low bits alone, so the high bits are folded down into them before
    // returning.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// An open-addressing index over a table of N names: each used slot holds a
// row + 1, an empty slot 0. Slots is a power of two at least twice N, so a
// probe always reaches an empty slot.
template <std::size_t Slots>
struct HashIndex {
    // A power of two lets "& (Slots - 1)" stand in for a remainder, both for the first slot and
    // for wrapping round.
    static_assert(Slots != 0 && (Slots & (Slots - 1)) == 0);
    uint16_t slots[Slots] = {};
    std::size_t longestProbe = 0;  // slots visited by the worst stored name
};

template <std::size_t Slots, std::size_t N>
constexpr HashIndex<Slots> BuildIndex(const std::u16string_view (&names)[N]) {
    // At least half the slots stay empty, which ends every search, and row + 1 fits in 16 bits.
    static_assert(2 * N <= Slots && N < 0xFFFF);
    HashIndex<Slots> index;
    for (std::size_t row = 0; row < N; ++row) {
        std::size_t at = HashName(names[row]) & (Slots - 1);
        std::size_t probe = 1;
        // Collisions move on to the next slot, wrapping from the last to slot 0. FindHashed must
        // hash and step in exactly this way, or stored names become unreachable.
        while (index.slots[at] != 0) {
            at = (at + 1) & (Slots - 1);
            ++probe;
        }
        index.slots[at] = static_cast<uint16_t>(row + 1);
        if (probe > index.longestProbe) index.longestProbe = probe;
    }
    return index;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
    // A default-constructed view has a null data pointer, which must not reach memcmp; two empty
    // texts are equal without it.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// The row of `names` equal to `name`, or -1. Never allocates.
template <std::size_t Slots, std::size_t N>
int32_t FindHashed(const HashIndex<Slots>& index, const std::u16string_view (&names)[N],
                   std::u16string_view name) {
    std::size_t at = HashName(name) & (Slots - 1);
    for (;;) {
        const uint16_t slot = index.slots[at];
        // Nothing is ever removed from an index, so an empty slot proves the name absent:
        // BuildIndex would have put it here or earlier.
        if (slot == 0) return -1;
        if (SameText(names[slot - 1], name)) return slot - 1;
        at = (at + 1) & (Slots - 1);
    }
}

}  // namespace

// The empty u"" literal joins with the listed one to make it UTF-16. These constexpr arrays have
// external linkage only because the header declares them extern first.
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

// The URIs with their lengths, for the hashed look-up.
constexpr std::u16string_view kNamespaceUris[] = {
#define MW_NAMESPACE(id, uri, prefix) u"" uri,
#include "xml/namespace_table.inc"
#undef MW_NAMESPACE
};
// FindNamespaceId turns a row of this array straight into a NamespaceId, so it must match
// kNamespaceTable row for row.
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

// The names with their lengths, for the hashed look-ups.
constexpr std::u16string_view kElementNameViews[] = {
#define MW_ELEMENT(id, name) u"" name,
#include "xml/element_names.inc"
#undef MW_ELEMENT
};
constexpr std::u16string_view kAttributeNameViews[] = {
#define MW_ATTRIBUTE(id, name) u"" name,
#include "xml/attribute_names.inc"
#undef MW_ATTRIBUTE
};
constexpr std::u16string_view kContentTypeViews[] = {
#define MW_CONTENT_TYPE(id, type) u"" type,
#include "xml/content_types.inc"
#undef MW_CONTENT_TYPE
};
constexpr std::u16string_view kRelationshipTypeViews[] = {
#define MW_RELATIONSHIP_TYPE(id, uri) u"" uri,
#include "xml/relationship_types.inc"
#undef MW_RELATIONSHIP_TYPE
};

// Each size must be at least twice the row count: 552 element names need 1104 slots, hence 2048.
// The 256-slot indices hold up to 128 rows; a longer list needs the next power of two.
constexpr auto kElementIndex = BuildIndex<2048>(kElementNameViews);
constexpr auto kAttributeIndex = BuildIndex<2048>(kAttributeNameViews);
constexpr auto kNamespaceIndex = BuildIndex<256>(kNamespaceUris);
constexpr auto kContentTypeIndex = BuildIndex<256>(kContentTypeViews);
constexpr auto kRelationshipTypeIndex = BuildIndex<512>(kRelationshipTypeViews);
// The names spread well: a look-up visits few slots.
static_assert(kElementIndex.longestProbe <= 8 && kAttributeIndex.longestProbe <= 8 &&
              kNamespaceIndex.longestProbe <= 8 && kContentTypeIndex.longestProbe <= 8 &&
              kRelationshipTypeIndex.longestProbe <= 8);

// Adding a row to a list means raising its count in the header. Beyond 553 elements or 85 content
// types, kDocumentNodeCode (553) or kUnlistedContentType (85) would collide with a real row.
static_assert(std::size(kElementNames) == kElementNameCount);
static_assert(std::size(kAttributeNames) == kAttributeNameCount);
static_assert(std::size(kNamespaceTable) == kNamespaceCount);
static_assert(std::size(kContentTypeNames) == kContentTypeCount);
static_assert(std::size(kRelationshipTypeNames) == kRelationshipTypeCount);
// The hashed look-ups do not use the order, but strict order also rules out duplicates, of which
// only the first row could ever be found.
static_assert(IsStrictlySorted(kElementNames, kElementNameCount, StringKey()));
static_assert(IsStrictlySorted(kAttributeNames, kAttributeNameCount, StringKey()));
static_assert(IsStrictlySorted(kNamespaceTable, kNamespaceCount, UriKey()));
static_assert(IsStrictlySorted(kContentTypeNames, kContentTypeCount, StringKey()));
static_assert(IsStrictlySorted(kRelationshipTypeNames, kRelationshipTypeCount, StringKey()));

// The view points into constant storage and stays valid for the whole run. kDocumentNodeCode lies
// past the table and so gives an empty name.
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
    // Null has two meanings here: an id outside the table, or a listed namespace without a prefix.
    return index < kNamespaceCount ? kNamespaceTable[index].prefix : nullptr;
}

ElementCode FindElementCode(std::u16string_view localName) {
    // FindHashed's -1 has the same value as kNoElement, so the cast alone carries a miss through;
    // the other look-ups rely on this too.
    return static_cast<ElementCode>(FindHashed(kElementIndex, kElementNameViews, localName));
}

AttributeCode FindAttributeCode(std::u16string_view localName) {
    return static_cast<AttributeCode>(FindHashed(kAttributeIndex, kAttributeNameViews, localName));
}

RelationshipTypeId FindRelationshipTypeId(std::u16string_view uri) {
    return static_cast<RelationshipTypeId>(
        FindHashed(kRelationshipTypeIndex, kRelationshipTypeViews, uri));
}

ContentTypeId FindContentTypeId(std::u16string_view type) {
    return static_cast<ContentTypeId>(FindHashed(kContentTypeIndex, kContentTypeViews, type));
}

NamespaceId FindNamespaceId(std::u16string_view uri) {
    // Consecutive look-ups almost always ask for the same URI, so the last
    // one found is tried first. The hint is only ever a valid row, checked
    // by comparison, so a stale value from another thread costs a look-up.
    static std::atomic<int32_t> lastFound{0};
    // Relaxed order is enough, as the hint is just an index into constant data and publishes no
    // other memory.
    const int32_t hint = lastFound.load(std::memory_order_relaxed);
    if (SameText(kNamespaceUris[hint], uri)) return static_cast<NamespaceId>(hint);
    const int32_t found = FindHashed(kNamespaceIndex, kNamespaceUris, uri);
    // A miss is not stored: -1 would index before the table on the next call.
    if (found >= 0) lastFound.store(found, std::memory_order_relaxed);
    return static_cast<NamespaceId>(found);
}

ContentTypeId NormaliseContentTypeId(ContentTypeId id) {
    using C = ContentTypeId;
    // No id returned for an alias is itself an alias, so folding twice changes nothing; a new case
    // must keep that. Ids without a case, kNoContentType among them, come back as they are.
    switch (id) {
        case C::kImageDotPng:
        case C::kImageXPng:
            return C::kImagePng;
        // The AVIF and HEIF types all fold onto HEIC, so a caller that must tell them apart needs
        // FindContentTypeId instead.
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
