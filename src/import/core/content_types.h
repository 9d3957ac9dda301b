// The records of [Content_Types].xml and of relationship parts as the import
// keeps them, and the lookups over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

// One Default (key: the extension, lower-cased) or Override (key: the part
// name as written) entry; contentType is a ContentTypeId, 85 when the entry
// had no ContentType.
struct ContentTypeEntry {
    std::u16string key;
    int32_t contentType = -1;
};

// TargetMode values of a relationship.
constexpr uint32_t kTargetExternal = 0;
constexpr uint32_t kTargetInternal = 1;
constexpr uint32_t kTargetUnknown = 0xFFFFFFFFu;

// One relationship: Target with "\" made "/" and "NULL"/"null" made empty;
// type a RelationshipTypeId.
struct RelationshipRecord {
    std::u16string id;
    std::u16string target;
    int32_t type = -1;
    uint32_t targetMode = kTargetInternal;
};

// The Target attribute as a relationship record keeps it.
std::u16string NormaliseRelationshipTarget(std::u16string_view target);

// ASCII lower case.
std::u16string AsciiLower(std::u16string_view text);

// The extension of a part name: the text after the last "." that follows the
// last "/", ":" or "\", lower-cased; empty when there is none.
std::u16string PartNameExtension(std::u16string_view name);

// The folder of a part name (up to and including its last "/"; empty when it
// has none).
std::u16string PartFolder(std::u16string_view name);


// The first entry with the key, or null.
const ContentTypeEntry* FindEntryByKey(const std::vector<ContentTypeEntry>& list,
                                       std::u16string_view key);
// The first entry with the content type, or null.
const ContentTypeEntry* FindEntryByType(const std::vector<ContentTypeEntry>& list,
                                        int32_t contentType);

// The content type of a part: 85 for an empty name; the first Override with
// that name (also with "/" put in front) when it has a content type; else the
// Default of its extension; -1 when nothing matches.
int32_t LookupPartContentType(const std::vector<ContentTypeEntry>& defaults,
                              const std::vector<ContentTypeEntry>& overrides,
                              std::u16string_view name);

// The first relationship of `list` with `type` whose TargetMode is Internal
// and whose Target is not empty; only the first of the type is looked at.
const RelationshipRecord* FindRelationshipNaming(const std::vector<RelationshipRecord>& list,
                                                 int32_t type);

}  // namespace mw
