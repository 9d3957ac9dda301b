// The package being written on export: its parts (each with a name, a
// content type and either an XML writer or raw bytes), the relationships of
// the package and of each part, and the saving of all of it into a zip
// archive: [Content_Types].xml, the relationship parts, every XML part and
// every raw part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/shared_buffer.h"
#include "mwdocx/mwdocx.h"
#include "package/part_name.h"
#include "package/rid_owner.h"
#include "package/zip_archive.h"
#include "xml/name_tables.h"
#include "xml/zel_dom_tree.h"

namespace mw {

class CZelDomTree;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree
class CZelPackage;

// Target modes of a relationship.
inline constexpr int32_t kTargetModeUnset = -1;
inline constexpr int32_t kTargetModeExternal = 0;
inline constexpr int32_t kTargetModeInternal = 1;

// One relationship of the package or of a part.
class CZelPackageRelation : public CRIdOwner {
  public:
    // `id` 0 draws the next value of the process-wide counter. `source` is
    // kept by reference: it is the owning part's name or the package root,
    // which outlive the relation (a part of a million relationships holds
    // its name once, not once a relationship).
    CZelPackageRelation(CZelPackage* owner, const PartName& source, const PartName& target,
                        int32_t targetMode, RelationshipTypeId type, uint32_t id);

    CZelPackage* Owner() const { return owner_; }
    RelationshipTypeId Type() const { return type_; }
    int32_t TargetMode() const { return targetMode_; }
    const PartName& Source() const { return *source_; }
    const PartName& Target() const { return target_; }

  private:
    CZelPackage* owner_;
    RelationshipTypeId type_;
    int32_t targetMode_;
    const PartName* source_;
    PartName target_;
};

using RelationList = std::vector<std::shared_ptr<CZelPackageRelation>>;

// One part of the package. An XML part's writer streams its bytes into the
// part's zip entry as they become final.
class CZelPackagePart final : private DomByteTarget {
  public:
    // A part named `name` of type `type`, with an XML writer for the writer
    // types (IsWriterType). REQUIRES: type is a code of the content-type table.
    static std::shared_ptr<CZelPackagePart> Create(CZelPackage* owner, const PartName& name,
                                                   ContentTypeId type);
    CZelPackagePart(CZelPackage* owner, const PartName& name, ContentTypeId type);
    ~CZelPackagePart();
    CZelPackagePart(const CZelPackagePart&) = delete;
    CZelPackagePart& operator=(const CZelPackagePart&) = delete;

    // A relationship from this part; null when the target mode is outside -1
    // to 1 or the type outside -1 to 152.
    std::shared_ptr<CZelPackageRelation> AddRelationship(const PartName& target, int32_t targetMode,
                                                         RelationshipTypeId type, uint32_t id);

    // The part's XML writer; null for parts without one. Writers fill it and
    // finish it (CZelDomTree::Finish) before the package is saved.
    std::shared_ptr<CZelDomTree> GetWriter() const { return writer_; }

    // Takes `buffer` over as the part's own bytes (the argument is left
    // empty); false when the part has bytes already.
    bool SetBuffer(SharedBuffer& buffer);

    // Gives the part `count` bytes at `bytes`: kept by pointer (they must stay
    // valid until the package is saved) or, with `copy`, copied into the part.
    // Nothing happens, and the result is false, when the part has bytes
    // already, `bytes` is null or `count` is 0.
    bool SetBytes(const uint8_t* bytes, uint32_t count, bool copy);

    // 1 when one of the part's relationships has `id`, else 0 (also for 0).
    uint32_t HasRelationshipId(uint32_t id) const;
    // Forgets the part's relationships (the save does, once their part is
    // written).
    void ReleaseRelationships() { links_.reset(); }

    // True when the part's normalised type is one of the raw types (OLE
    // object and the picture types), which are written from their bytes.
    bool IsRawPart() const;
    // True for the types that get an XML writer: custom and extended
    // properties and the types from comments to relationships.
    static bool IsWriterType(ContentTypeId type);

    const PartName& Name() const { return name_; }
    ContentTypeId Type() const { return type_; }
    CZelPackage* Owner() const { return owner_; }
    const RelationList& Relationships() const;
    const uint8_t* Bytes() const { return bytes_; }
    uint32_t ByteCount() const { return byteCount_; }

    // The zip entry the writer's bytes went into, once it has handed on all
    // of them; null before. `result` tells whether the entry is complete.
    Part* StreamedEntry(ZipResult& result);
    // True when the writer has begun handing on bytes.
    bool StreamStarted() const { return stream_ != nullptr && stream_->entry != nullptr; }

  private:
    void Write(const char* bytes, std::size_t size) override;
    void End() override;

    // The relationships of a part that has any, with their ids, so that a
    // part of many relationships finds one without a walk over them all.
    struct Links {
        RelationList relations;
        std::unordered_set<uint32_t> ids;
    };
    // The zip entry an XML writer streams into, and its deflater.
    struct Stream {
        std::unique_ptr<Part> entry;
        std::unique_ptr<PartDeflater> deflater;
        ZipResult result = kZipOk;
        bool ended = false;
    };

    // A picture part (most parts of a large package) has neither links nor
    // a writer: both are made when first needed.
    CZelPackage* owner_;
    PartName name_;
    std::unique_ptr<Links> links_;
    std::shared_ptr<CZelDomTree> writer_;
    std::unique_ptr<Stream> stream_;
    const uint8_t* bytes_ = nullptr;
    std::unique_ptr<SharedBuffer> ownBytes_;  // bytes of the part's own, null none
    uint32_t byteCount_ = 0;
    ContentTypeId type_;
};

// The package: its relationships, parts, extra image extensions and the zip
// archive it is saved into.
class CZelPackage {
  public:
    // A new package with its (empty) archive.
    static void Create(std::shared_ptr<CZelPackage>& out);
    CZelPackage();
    ~CZelPackage();
    CZelPackage(const CZelPackage&) = delete;
    CZelPackage& operator=(const CZelPackage&) = delete;

    // Appends a new part; null for a type outside the content-type table.
    // Names are not tested for uniqueness here (a duplicate fails the save).
    std::shared_ptr<CZelPackagePart> AddPart(const PartName& name, ContentTypeId type);

    // A package relationship (source "/"); null when the target mode is
    // outside -1 to 1 or the type outside -1 to 152. `id` 0 draws the next
    // counter value.
    std::shared_ptr<CZelPackageRelation> AddRelationship(const PartName& target, int32_t targetMode,
                                                         RelationshipTypeId type, uint32_t id);

    // Registers a picture extension for a Default entry of its own picture
    // type ("image/png" when the extension is unknown): once, and not when a
    // fixed Default covers it already (extensions compare without regard to
    // ASCII case). An empty extension is ignored.
    void AddImageExtension(std::u16string_view extension);

    // Writes [Content_Types].xml, the relationship parts and every part into
    // the archive, once. False when the package was saved already, has no
    // parts or no package relationships, a part with relationships has no
    // file name, a raw part has no bytes, or an entry cannot be made or is
    // named twice; the saved flag then stays clear. Throws mw::exception(9)
    // when a relationship has no Target or no type to write. What the
    // archive holds is given up as it is written: the relationships once
    // their parts are, each part written from its bytes once its entry is
    // (Parts() then keeps the XML parts only), so that a package of a
    // million pictures never holds a million part records beside their
    // entries.
    bool Save();

    // Writes the saved archive into a new global memory handle in *out and
    // returns its size; 0 when *out is set already, when the package was not
    // saved or the archive cannot be written. REQUIRES: out is not null.
    uint32_t SaveToHGlobal(HGLOBAL* out);

    // The Target attribute of `relation`: relative to the directory of its
    // source for an internal target, the full name for an external one;
    // spaces written as "%20". Empty when it cannot be formed.
    std::u16string RelativeTarget(const CZelPackageRelation& relation) const;

    // The relationship part of `relations` as UTF-8 bytes; false (nothing
    // written) when there are no relations. Throws mw::exception(9) for a
    // relation without Target or type.
    bool WriteRelationships(const RelationList& relations, std::string& bytes) const;

    // [Content_Types].xml as UTF-8 bytes: the Defaults, then an Override for
    // every part not covered by a Default.
    void BuildContentTypes(std::string& bytes) const;

    const RelationList& Relationships() const { return relations_; }
    const std::vector<std::shared_ptr<CZelPackagePart>>& Parts() const { return parts_; }
    const std::vector<std::u16string>& ImageExtensions() const { return imageExtensions_; }
    const ZipPackage* Archive() const { return zip_.get(); }
    bool IsSaved() const { return saved_ != 0; }

  private:
    void BuildContentTypesDefaults(DomNode* root) const;
    void AddContentTypeOverrides(DomNode* root) const;
    // The finished tree of the relationship part of `relations` (not empty).
    // Throws mw::exception(9) for a relation without Target or type.
    void BuildRelationships(const RelationList& relations,
                            std::shared_ptr<CZelDomTree>& tree) const;
    // Adds an element for each of `relations` to `tree`; a `streamed` tree
    // (one with a byte target) hands them on as it goes.
    void AddRelationshipElements(CZelDomTree* tree, const RelationList& relations,
                                 bool streamed) const;
    // The relationship part of `relations` (not empty) as the entry
    // `entryName`, its elements streamed into the entry as they are made.
    bool RelationshipsToPart(const RelationList& relations, std::u16string_view entryName);
    bool WriteRelationshipParts();
    bool StreamToPart(const std::string& bytes, std::u16string_view entryName);
    // Serialises `tree` straight into the deflate stream of a new entry.
    bool TreeToPart(CZelDomTree* tree, std::u16string_view entryName);
    bool BytesToPart(const uint8_t* bytes, uint32_t count, std::u16string_view entryName);

    RelationList relations_;
    std::vector<std::shared_ptr<CZelPackagePart>> parts_;
    std::vector<std::u16string> imageExtensions_;
    std::unique_ptr<ZipPackage> zip_;
    uint8_t saved_ = 0;
};

}  // namespace mw
