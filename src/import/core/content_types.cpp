// [Content_Types].xml, package and part relationships on import, and the
// lookups of content types and relationship targets.
#include "import/core/content_types.h"

#include "common/error.h"
#include "common/uri.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Reads the content type list and the relationship parts of a package into vectors of records, and
// answers lookups over them. A reader opens its part and hands ParseWithRoot a phase and a root
// handler; the root handler checks the element and pushes the handler that appends records.
// Content types have to come before the package relationships, which search defaults_ for another
// relationship extension, and the extension settled there is then used for part relationships.
// Reading a part's relationships replaces the previous part's records, folder and index, so
// FindRelationship and ResolveRelationshipTarget answer for the part read last.
constexpr int32_t kNsContentTypes = static_cast<int32_t>(NamespaceId::kPackageContentTypes);
constexpr int32_t kNsRelationships = static_cast<int32_t>(NamespaceId::kPackageRelationships);

}  // namespace

// ---------------------------------------------------------------------------
// Pure helpers

std::u16string NormaliseRelationshipTarget(std::u16string_view target) {
    // Only these two spellings count: "Null" stays an ordinary target. The empty result makes
    // FindRelationshipNaming return null for such a record.
    if (target == u"NULL" || target == u"null") return {};
    std::u16string out(target);
    for (char16_t& c : out) {
        if (c == u'\\') c = u'/';
    }
    return out;
}

std::u16string AsciiLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return out;
}

std::u16string PartNameExtension(std::u16string_view name) {
    const size_t sep = name.find_last_of(u"/:\\");
    const size_t start = sep == std::u16string_view::npos ? 0 : sep + 1;
    const size_t dot = name.rfind(u'.');
    // A dot before the file name belongs to a folder: in "/a.b/c" the name starts at 5 and the
    // last dot is at 2, so there is no extension.
    if (dot == std::u16string_view::npos || dot < start) return {};
    return AsciiLower(name.substr(dot + 1));
}

std::u16string PartFolder(std::u16string_view name) {
    const size_t slash = name.rfind(u'/');
    if (slash == std::u16string_view::npos) return {};
    return std::u16string(name.substr(0, slash + 1));
}

// Keys are compared exactly, so an extension must be lower-cased before the call. The result
// points into the vector and is invalid once an append reallocates it.
const ContentTypeEntry* FindEntryByKey(const std::vector<ContentTypeEntry>& list,
                                       std::u16string_view key) {
    for (const ContentTypeEntry& e : list) {
        if (e.key == key) return &e;
    }
    return nullptr;
}

const ContentTypeEntry* FindEntryByType(const std::vector<ContentTypeEntry>& list,
                                        int32_t contentType) {
    for (const ContentTypeEntry& e : list) {
        if (e.contentType == contentType) return &e;
    }
    return nullptr;
}

int32_t LookupPartContentType(const std::vector<ContentTypeEntry>& defaults,
                              const std::vector<ContentTypeEntry>& overrides,
                              std::u16string_view name) {
    constexpr int32_t kUnlisted = static_cast<int32_t>(kUnlistedContentType);
    if (name.empty()) return kUnlisted;
    const ContentTypeEntry* o = FindEntryByKey(overrides, name);
    // An Override without a listed type does not end the search; the name with a slash and then
    // the Default still get their turn.
    if (o != nullptr && o->contentType != kUnlisted) return o->contentType;
    // Lets "word/a.xml" find an Override written as "/word/a.xml".
    if (name.front() != u'/') {
        std::u16string slashed = u"/";
        slashed.append(name);
        o = FindEntryByKey(overrides, slashed);
        if (o != nullptr && o->contentType != kUnlisted) return o->contentType;
    }
    const std::u16string ext = PartNameExtension(name);
    if (!ext.empty()) {
        const ContentTypeEntry* d = FindEntryByKey(defaults, ext);
        // Unlike an Override, a Default is returned even when its type is the unlisted one, so -1
        // here means that no entry matched.
        if (d != nullptr) return d->contentType;
    }
    return -1;
}

const RelationshipRecord* FindRelationshipNaming(const std::vector<RelationshipRecord>& list,
                                                 int32_t type) {
    for (const RelationshipRecord& r : list) {
        if (r.type != type) continue;
        if (r.targetMode == kTargetInternal && !r.target.empty()) return &r;
        // The first record of the type decides: if it is external, a later internal one of the
        // same type is not considered.
        return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Readers

void CImport::ReadContentTypes() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    Part part;
    // A package without this part is rejected, whereas a missing relationship part merely leaves
    // the reader with nothing to add.
    if (!OpenPart(u"[Content_Types].xml", part)) ThrowError(kErrInvalidInput);
    ParseWithRoot(part, kPhaseContentTypes, &CImport::OnContentTypesRoot);
}

void CImport::OnContentTypesRoot() {
    if (CurrentNs() == kNsContentTypes && CurrentIs(ElementCode::Types)) {
        PushHandlerPair(&CImport::OnContentTypeEntry, &CImport::PopHandler);
    }
}

void CImport::OnContentTypeEntry() {
    if (CurrentNs() != kNsContentTypes) return;
    const bool isDefault = CurrentIs(ElementCode::Default);
    const bool isOverride = CurrentIs(ElementCode::Override);
    if (!isDefault && !isOverride) return;
    // This start value lets an entry with a key but no ContentType attribute be stored.
    int32_t contentType = static_cast<int32_t>(kUnlistedContentType);
    bool typeSeen = false;
    bool keySeen = false;
    std::u16string key;
    while (NextAttribute()) {
        if (cursor_.ns != kNsContentTypes) continue;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::ContentType:
                if (!typeSeen) {
                    typeSeen = true;
                    contentType = static_cast<int32_t>(LookupContentType(cursor_.value));
                }
                break;
            case AttributeCode::PartName:
                if (isOverride && !keySeen && !cursor_.value.empty()) {
                    keySeen = true;
                    key = cursor_.value;
                }
                break;
            case AttributeCode::Extension:
                if (isDefault && !keySeen && !cursor_.value.empty()) {
                    keySeen = true;
                    std::u16string ext = AsciiLower(cursor_.value);
                    // The first Default of an extension wins. After "xml", an entry for "XML"
                    // lower-cases to the same text, leaves key empty and is dropped below.
                    if (FindEntryByKey(defaults_, ext) == nullptr) key = std::move(ext);
                }
                break;
            default:
                break;
        }
    }
    if (contentType < 0 || key.empty()) return;
    (isDefault ? defaults_ : overrides_).push_back(ContentTypeEntry{std::move(key), contentType});
}

void CImport::ReadPackageRelationships() {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    std::u16string alternative = relsExtension_;
    const ContentTypeEntry* relsDefault =
        FindEntryByType(defaults_, static_cast<int32_t>(ContentTypeId::kPackageRelationships));
    // Keys hold the extension without its dot, while relsExtension_ includes it: a Default key
    // "rels" gives ".rels".
    if (relsDefault != nullptr) alternative = u"." + relsDefault->key;
    Part part;
    if (!OpenPart(u"_rels/" + relsExtension_, part)) {
        if (alternative == relsExtension_ || !OpenPart(u"_rels/" + alternative, part)) return;
        // Kept only after the part has opened, because ReadPartRelationships builds its names from
        // it.
        relsExtension_ = alternative;
    }
    ParseWithRoot(part, kPhasePackageRelationships, &CImport::OnRelationshipsRoot);
}

void CImport::ReadPartRelationships(std::u16string_view partName) {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    partRelationships_.clear();
    // The index and its count must be reset with the records. If the new list were at least as
    // long as the old, the size check in FindRelationship would not notice the change and old
    // positions would be returned.
    relationshipIndex_.clear();
    relationshipIndexed_ = 0;
    currentFolder_.clear();
    currentPartName_.assign(partName);
    currentFolder_ = PartFolder(partName);
    // The folder is a prefix of partName, so its length is where the file name starts. With
    // ".rels" as extension, "/word/document.xml" leads to "/word/_rels/document.xml.rels".
    const std::u16string_view fileName = partName.substr(currentFolder_.size());
    std::u16string relsName = currentFolder_;
    relsName.append(u"_rels/");
    relsName.append(fileName);
    relsName.append(relsExtension_);
    Part part;
    if (!OpenPart(relsName, part)) return;
    ParseWithRoot(part, kPhasePartRelationships, &CImport::OnRelationshipsRoot);
}

void CImport::OnRelationshipsRoot() {
    if (CurrentNs() == kNsRelationships && CurrentIs(ElementCode::Relationships)) {
        PushHandlerPair(&CImport::OnRelationship, &CImport::PopHandler);
    }
}

void CImport::OnRelationship() {
    if (CurrentNs() != kNsRelationships || !CurrentIs(ElementCode::Relationship)) return;
    RelationshipRecord record;
    while (NextAttribute()) {
        if (cursor_.ns != kNsRelationships) continue;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::Id:
                record.id = cursor_.value;
                break;
            case AttributeCode::Target:
                record.target = NormaliseRelationshipTarget(cursor_.value);
                break;
            case AttributeCode::TargetMode:
                // The comparison is case sensitive, so "external" becomes kTargetUnknown. Without
                // the attribute the record keeps its default, kTargetInternal.
                record.targetMode = cursor_.value == u"External"   ? kTargetExternal
                                    : cursor_.value == u"Internal" ? kTargetInternal
                                                                   : kTargetUnknown;
                break;
            case AttributeCode::Type:
                record.type = static_cast<int32_t>(FindRelationshipTypeId(cursor_.value));
                break;
            default:
                break;
        }
    }
    if (record.type < 0 || record.id.empty()) return;
    // Both kinds of relationship part share this handler; the phase given to ParseWithRoot selects
    // the list.
    if (phase_ == kPhasePackageRelationships) {
        packageRelationships_.push_back(std::move(record));
    } else if (phase_ == kPhasePartRelationships) {
        partRelationships_.push_back(std::move(record));
    }
}

// Builds the id index on demand, so it changes members although it is const, and concurrent calls
// are not plain reads. A returned position holds until the next ReadPartRelationships.
bool CImport::FindRelationship(std::u16string_view id, size_t* position) const {
    // Records are only appended between clears: index the new ones.
    if (relationshipIndexed_ > partRelationships_.size()) {
        relationshipIndex_.clear();
        relationshipIndexed_ = 0;
    }
    // Continues where the last call stopped: with 3 records indexed out of 5, positions 3 and 4
    // are added.
    for (; relationshipIndexed_ < partRelationships_.size(); ++relationshipIndexed_) {
        relationshipIndex_.emplace(partRelationships_[relationshipIndexed_].id,
                                   relationshipIndexed_);
    }
    const auto found = relationshipIndex_.find(std::u16string(id));
    if (found == relationshipIndex_.end()) return false;
    if (position != nullptr) *position = found->second;
    return true;
}

void CImport::ResolveRelationshipTarget(std::u16string& target) const {
    // A leading slash means the target already starts at the package root.
    if (target.empty() || target.front() == u'/') return;
    // From "/word/", the target "../media/a.png" becomes "/word/../media/a.png", which reduces to
    // "/media/a.png". The target mode is not known here, so the caller chooses which targets to
    // resolve.
    target = currentFolder_ + target;
    RemoveDotSegments(target);
}

int32_t CImport::GetContentType(std::u16string_view partName) const {
    return LookupPartContentType(defaults_, overrides_, partName);
}

}  // namespace mw
