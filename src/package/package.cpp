/*
 * Collects the parts and relationships of a document package and writes them as the entries of a
 * zip archive. A part can have a writer tree, whose bytes come back through Write and End into a
 * deflated entry, or bytes given by SetBuffer or SetBytes. Callers add parts, relationships and
 * picture extensions first; Save then writes the content types, the relationship parts, the writer
 * parts and last the parts held as bytes, letting go of data on the way. SaveToHGlobal gives out
 * the archive only after Save has succeeded.
 */
#include "package/package.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/error.h"
#include "xml/dom_writer.h"
#include "xml/image_types.h"
#include "xml/zel_dom_tree.h"

namespace mw {
namespace {

using CT = ContentTypeId;

constexpr std::u16string_view kContentTypesEntry = u"[Content_Types].xml";
constexpr std::u16string_view kPackageRelsEntry = u"_rels/.rels";

// Pairs a file extension with the content type of the parts that carry it and have no Override of
// their own.
struct DefaultEntry {
    std::u16string_view extension;
    ContentTypeId type;
};

// The Defaults of [Content_Types].xml before the extra picture extensions.
constexpr std::array<DefaultEntry, 16> kFixedDefaults = {{
    {u"rels", CT::kPackageRelationships},
    {u"xml", CT::kApplicationXml},
    {u"jpeg", CT::kImageJpeg},
    {u"jpg", CT::kImageJpeg},
    {u"bmp", CT::kImageXBmp},
    {u"gif", CT::kImageGif},
    {u"png", CT::kImagePng},
    {u"tiff", CT::kImageTiff},
    {u"tif", CT::kImageTiff},
    {u"wmf", CT::kImageXWmf},
    {u"emf", CT::kImageXEmf},
    {u"wdp", CT::kImageVndMsPhoto},
    {u"jxr", CT::kImageVndMsPhoto},
    {u"dds", CT::kImageVndMsDds},
    {u"heic", CT::kImageHeic},
    {u"svg", CT::kImageSvg},
}};
// The last Default, after the extra picture extensions.
constexpr DefaultEntry kOleDefault = {u"bin", CT::kOleObject};

// Types written from their bytes (after NormaliseContentTypeId).
constexpr std::array<ContentTypeId, 13> kRawTypes = {
    CT::kOleObject, CT::kImageGif,  CT::kImageHeic, CT::kImageJpeg,     CT::kImagePict,
    CT::kImagePng,  CT::kImageSvg,  CT::kImageTiff, CT::kImageVndMsDds, CT::kImageVndMsPhoto,
    CT::kImageXBmp, CT::kImageXEmf, CT::kImageXWmf,
};

bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// Both ranges include their ends, hence the count less one. An unset target mode and
// kNoRelationshipType pass this check, so it does not prove that the relation can be written.
bool ValidRelationArguments(int32_t targetMode, RelationshipTypeId type) {
    return InRange(targetMode, kTargetModeUnset, kTargetModeInternal) &&
           InRange(static_cast<int32_t>(type), static_cast<int32_t>(kNoRelationshipType),
                   static_cast<int32_t>(kRelationshipTypeCount) - 1);
}

// Changes only A to Z, so u'P' becomes u'p' while accented letters stay as they are and compare as
// different from their other case.
char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The Default content type of an extra picture extension: the type of the
// picture format it names, "image/png" for an unknown one.
std::u16string_view ExtraImageContentType(const std::u16string& extension) {
    std::u16string canonical;
    const ContentTypeId type = ImageTypeFromExtension(extension.c_str(), canonical);
    return ContentTypeName(type == kNoContentType ? CT::kImagePng : type);
}

void NewTree(std::shared_ptr<CZelDomTree>& tree, ElementCode rootCode, NamespaceId ns) {
    CZelDomTree::Create(tree, nullptr);
    CZelDomTree::AddRootElement(tree.get(), rootCode, nullptr, NamespaceUri(ns).data(), {},
                                nullptr);
}

void SetAttribute(DomNode* node, std::u16string_view name, std::u16string_view value) {
    SetDomAttribute(node->document, node, name, value);
}

// A tree's bytes straight into the deflate stream of a zip entry.
class EntryTarget final : public DomByteTarget {
  public:
    explicit EntryTarget(Part& entry) : deflater_(entry) {}
    void Write(const char* bytes, std::size_t size) override {
        deflater_.Append(reinterpret_cast<const uint8_t*>(bytes), size);
    }
    void End() override {
        result_ = deflater_.Finish();
        ended_ = true;
    }
    // kZipOk once the stream ended with every byte in the entry.
    ZipResult Result() const { return ended_ ? result_ : kZipStreamError; }

  private:
    PartDeflater deflater_;
    ZipResult result_ = kZipOk;
    // Keeps result_, which starts as kZipOk, from passing for success when End was never called.
    bool ended_ = false;
};

// WriteRelationships passes a tree that BuildRelationships has already finished, so Finish can run
// twice on the same tree.
void FinishAndSave(CZelDomTree* tree, std::string& bytes) {
    CZelDomTree::Finish(tree);
    CZelDomTree::SaveToStream(tree, bytes);
}

}  // namespace

// ---------------------------------------------------------------------------
// CZelPackageRelation

CZelPackageRelation::CZelPackageRelation(CZelPackage* owner, const PartName& source,
                                         const PartName& target, int32_t targetMode,
                                         RelationshipTypeId type, uint32_t id)
    : CRIdOwner({id}),
      owner_(owner),
      type_(type),
      targetMode_(targetMode),
      source_(&source),
      target_(target) {}

// ---------------------------------------------------------------------------
// CZelPackagePart

std::shared_ptr<CZelPackagePart> CZelPackagePart::Create(CZelPackage* owner, const PartName& name,
                                                         ContentTypeId type) {
    // A writer part is the byte target of its own tree: what the tree hands on arrives in Write,
    // and the end of the tree in End. The tree gets plain pointers to the part, which owns it, so
    // the two do not keep each other alive.
    auto part = std::make_shared<CZelPackagePart>(owner, name, type);
    if (IsWriterType(type)) {
        CZelDomTree::Create(part->writer_, part.get());
        CZelDomTree::SetByteTarget(part->writer_.get(), part.get());
    }
    return part;
}

// Sets up the stream, the entry and the deflater on the first call. The first failure stays in
// result, and later bytes are then dropped without a report, so the caller learns of it through
// StreamedEntry.
void CZelPackagePart::Write(const char* bytes, std::size_t size) {
    if (stream_ == nullptr) stream_ = std::make_unique<Stream>();
    Stream& s = *stream_;
    if (s.result != kZipOk) return;
    if (s.entry == nullptr) {
        s.entry = std::make_unique<Part>();
        // A refused name leaves the entry without a deflater, which is why End checks for one.
        if (s.entry->SetName(name_.ZipEntryName()) == 0) {
            s.result = kZipNoLocalHeader;
            return;
        }
        s.deflater = std::make_unique<PartDeflater>(*s.entry);
    }
    s.result = s.deflater->Append(reinterpret_cast<const uint8_t*>(bytes), size);
}

void CZelPackagePart::End() {
    // A tree that ended without handing on a byte still gets a named, empty entry.
    if (!StreamStarted()) Write("", 0);
    Stream& s = *stream_;
    if (s.deflater != nullptr) {
        const ZipResult finished = s.deflater->Finish();
        // An earlier error from Append or SetName is kept; the result of Finish counts only when
        // there was none.
        if (s.result == kZipOk) s.result = finished;
        // The compressor's state and buffers go with it.
        s.deflater.reset();
    }
    s.ended = true;
}

// Three outcomes: no stream gives null with kZipOk, a stream not yet ended gives null with its
// result so far, and an ended one gives the entry. An entry can come with an error, so the result
// must be checked as well. The part keeps ownership, though Save moves the contents out.
Part* CZelPackagePart::StreamedEntry(ZipResult& result) {
    if (stream_ == nullptr) {
        result = kZipOk;
        return nullptr;
    }
    result = stream_->result;
    return stream_->ended ? stream_->entry.get() : nullptr;
}

const RelationList& CZelPackagePart::Relationships() const {
    // Lets a part without links return a reference that stays valid, without allocating Links for
    // it.
    static const RelationList kNone;
    return links_ ? links_->relations : kNone;
}

CZelPackagePart::CZelPackagePart(CZelPackage* owner, const PartName& name, ContentTypeId type)
    : owner_(owner), name_(name), type_(type) {}

CZelPackagePart::~CZelPackagePart() = default;

// The range relies on the order of the ContentTypeId values: a type placed between kWmlComments
// and kPackageRelationships becomes a writer type and gets a tree.
bool CZelPackagePart::IsWriterType(ContentTypeId type) {
    const auto code = static_cast<int32_t>(type);
    return type == CT::kCustomProperties || type == CT::kExtendedProperties ||
           InRange(code, static_cast<int32_t>(CT::kWmlComments),
                   static_cast<int32_t>(CT::kPackageRelationships));
}

bool CZelPackagePart::IsRawPart() const {
    const ContentTypeId normalised = NormaliseContentTypeId(type_);
    return std::find(kRawTypes.begin(), kRawTypes.end(), normalised) != kRawTypes.end();
}

std::shared_ptr<CZelPackageRelation> CZelPackagePart::AddRelationship(const PartName& target,
                                                                      int32_t targetMode,
                                                                      RelationshipTypeId type,
                                                                      uint32_t id) {
    if (!ValidRelationArguments(targetMode, type)) return nullptr;
    // The relation keeps a pointer to name_ rather than a copy, so its source is good only while
    // this part lives.
    auto relation =
        std::make_shared<CZelPackageRelation>(owner_, name_, target, targetMode, type, id);
    if (links_ == nullptr) links_ = std::make_unique<Links>();
    links_->relations.push_back(relation);
    // Indexes every id of the relation for HasRelationshipId. An id that is already present does
    // not stop the relation from being added.
    for (size_t i = 0; i < relation->IdCount(); ++i) links_->ids.insert(relation->Id(int32_t(i)));
    return relation;
}

// Takes over the buffer's contents, once only: a part that already has bytes refuses more, as does
// a size beyond 32 bits. An empty buffer is accepted but leaves bytes_ null, so the part still
// counts as having no bytes.
bool CZelPackagePart::SetBuffer(SharedBuffer& buffer) {
    if (bytes_ != nullptr || buffer.Size() > UINT32_MAX) return false;
    if (ownBytes_ == nullptr) ownBytes_ = std::make_unique<SharedBuffer>();
    ownBytes_->TakeFrom(buffer);
    bytes_ = ownBytes_->Size() == 0 ? nullptr : ownBytes_->Data();
    byteCount_ = static_cast<uint32_t>(ownBytes_->Size());
    return true;
}

// Without copy the part only points at the caller's memory, which must then stay valid and
// unchanged until Save has written it. Unlike SetBuffer, an empty input is refused.
bool CZelPackagePart::SetBytes(const uint8_t* bytes, uint32_t count, bool copy) {
    if (bytes_ != nullptr || bytes == nullptr || count == 0) return false;
    if (copy && ownBytes_ == nullptr) ownBytes_ = std::make_unique<SharedBuffer>();
    bytes_ = copy ? ownBytes_->Assign(bytes, count) : bytes;
    byteCount_ = count;
    return true;
}

// Id 0 stands for no id and is never reported as present.
uint32_t CZelPackagePart::HasRelationshipId(uint32_t id) const {
    return id != 0 && links_ != nullptr && links_->ids.count(id) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CZelPackage

void CZelPackage::Create(std::shared_ptr<CZelPackage>& out) {
    out = std::make_shared<CZelPackage>();
}

CZelPackage::CZelPackage() : zip_(std::make_unique<ZipPackage>()) {}

CZelPackage::~CZelPackage() = default;

// Returns null for a type outside the content type table. The order of the calls is the order of
// the Overrides and of the entries within each step of Save.
std::shared_ptr<CZelPackagePart> CZelPackage::AddPart(const PartName& name, ContentTypeId type) {
    if (!InRange(static_cast<int32_t>(type), 0, static_cast<int32_t>(kContentTypeCount) - 1)) {
        return nullptr;
    }
    auto part = CZelPackagePart::Create(this, name, type);
    parts_.push_back(part);
    return part;
}

std::shared_ptr<CZelPackageRelation> CZelPackage::AddRelationship(const PartName& target,
                                                                  int32_t targetMode,
                                                                  RelationshipTypeId type,
                                                                  uint32_t id) {
    if (!ValidRelationArguments(targetMode, type)) return nullptr;
    // Static because the relation keeps a pointer to its source name, which must outlive the call.
    static const PartName kPackageRoot = PartName::PackageRoot();
    auto relation = std::make_shared<CZelPackageRelation>(this, kPackageRoot, target,
                                                          targetMode, type, id);
    relations_.push_back(relation);
    return relation;
}

// Keeps each extension to a single Default, as the content types part allows, ignoring ASCII case.
// "PNG" adds nothing because "png" is in the fixed list, "bin" is covered by the last Default, and
// "pcx" followed by "PCX" is stored once.
void CZelPackage::AddImageExtension(std::u16string_view extension) {
    if (extension.empty()) return;
    for (const DefaultEntry& entry : kFixedDefaults) {
        if (EqualsIgnoringAsciiCase(entry.extension, extension)) return;
    }
    if (EqualsIgnoringAsciiCase(kOleDefault.extension, extension)) return;
    for (const std::u16string& known : imageExtensions_) {
        if (EqualsIgnoringAsciiCase(known, extension)) return;
    }
    imageExtensions_.emplace_back(extension);
}

// Gives the target as written in the Target attribute, or empty when it cannot be expressed, which
// makes AddRelationshipElements throw. For a relation of the package itself the base is "/", so
// "/word/document.xml" becomes "word/document.xml".
std::u16string CZelPackage::RelativeTarget(const CZelPackageRelation& relation) const {
    const PartName& source = relation.Source();
    const PartName& target = relation.Target();
    const std::u16string_view base =
        source.FullName() == u"/" ? std::u16string_view(u"/") : source.Directory();
    if (base.empty() ||
        (target.Mode() != PartName::kModePart && target.Mode() != PartName::kModeExternal) ||
        relation.TargetMode() == kTargetModeUnset) {
        return {};
    }
    std::u16string text(target.FullName());
    // Only an internal target below the base is shortened. Any other internal target keeps its
    // full name from the package root, and an external one is never cut.
    if (relation.TargetMode() == kTargetModeInternal && text.starts_with(base)) {
        text.erase(0, base.size());
    }
    std::u16string escaped;
    escaped.reserve(text.size());
    for (char16_t c : text) {
        // Spaces are the only characters escaped: "my picture.png" becomes "my%20picture.png".
        if (c == u' ')
            escaped += u"%20";
        else
            escaped.push_back(c);
    }
    return escaped;
}

// With no relations the result is false and bytes is left empty, so no part should be written from
// it.
bool CZelPackage::WriteRelationships(const RelationList& relations, std::string& bytes) const {
    bytes.clear();
    if (relations.empty()) return false;
    std::shared_ptr<CZelDomTree> tree;
    BuildRelationships(relations, tree);
    FinishAndSave(tree.get(), bytes);
    return true;
}

void CZelPackage::BuildRelationships(const RelationList& relations,
                                     std::shared_ptr<CZelDomTree>& tree) const {
    NewTree(tree, ElementCode::Relationships, NamespaceId::kPackageRelationships);
    AddRelationshipElements(tree.get(), relations, false);
    CZelDomTree::Finish(tree.get());
}

void CZelPackage::AddRelationshipElements(CZelDomTree* tree, const RelationList& relations,
                                          bool streamed) const {
    // A streamed tree hands on its finished elements every so many, so that
    // a part of a million relationships never holds them all as elements.
    constexpr size_t kElementsPerHandOver = 1024;
    std::u16string id;
    size_t added = 0;
    for (const auto& relation : relations) {
        const std::u16string target = RelativeTarget(*relation);
        const std::u16string_view type = RelationshipTypeUri(relation->Type());
        // Checked before the element is made, so no Relationship is added without a target or a
        // type.
        if (target.empty() || type.empty()) ThrowError(kErrGeneral);
        DomNode* node = CZelDomTree::AddElement(tree, ElementCode::Relationship);
        SetAttribute(node, u"Id", relation->GetIdString(id, 0));
        SetAttribute(node, u"Type", type);
        SetAttribute(node, u"Target", target);
        // Internal is the default of the format, so only an external target is marked.
        if (relation->TargetMode() == kTargetModeExternal) {
            SetAttribute(node, u"TargetMode", u"External");
        }
        // Counts only when streamed. With 1500 relations the first 1024 are handed on here, and
        // the other 476 stay in the tree until it is finished.
        if (streamed && ++added % kElementsPerHandOver == 0) {
            CZelDomTree::WriteFinishedChildren(tree, ElementCode::Relationship);
        }
    }
}

void CZelPackage::BuildContentTypesDefaults(DomNode* root) const {
    auto addDefault = [&](std::u16string_view extension, std::u16string_view type) {
        DomNode* node = CZelDomTree::AddElement(root, ElementCode::Default);
        SetAttribute(node, u"Extension", extension);
        SetAttribute(node, u"ContentType", type);
    };
    for (const DefaultEntry& entry : kFixedDefaults) {
        addDefault(entry.extension, ContentTypeName(entry.type));
    }
    for (const std::u16string& extension : imageExtensions_) {
        addDefault(extension, ExtraImageContentType(extension));
    }
    addDefault(kOleDefault.extension, ContentTypeName(kOleDefault.type));
}

// Raw parts other than kImagePict rely on the Default of their extension, so the name of such a
// part needs an extension from the fixed list or one given to AddImageExtension.
void CZelPackage::AddContentTypeOverrides(DomNode* root) const {
    for (const auto& part : parts_) {
        // Picture parts of the "image/pict" family have no Default: they get
        // an Override like the XML parts.
        if (part->IsRawPart() && NormaliseContentTypeId(part->Type()) != CT::kImagePict) continue;
        DomNode* node = CZelDomTree::AddElement(root, ElementCode::Override);
        SetAttribute(node, u"PartName", part->Name().FullName());
        SetAttribute(node, u"ContentType", ContentTypeName(part->Type()));
    }
}

void CZelPackage::BuildContentTypes(std::string& bytes) const {
    std::shared_ptr<CZelDomTree> tree;
    NewTree(tree, ElementCode::Types, NamespaceId::kPackageContentTypes);
    BuildContentTypesDefaults(tree.get());
    AddContentTypeOverrides(tree.get());
    FinishAndSave(tree.get(), bytes);
}

// A count of zero makes a named entry without data, and bytes is then not read. SetName reports a
// refused name as 0, and the zip reports an entry it took as 1.
bool CZelPackage::BytesToPart(const uint8_t* bytes, uint32_t count, std::u16string_view entryName) {
    Part entry;
    if (entry.SetName(entryName) == 0) return false;
    if (count > 0 && entry.SetData(bytes, count) != kZipOk) return false;
    return zip_->AddPart(std::move(entry)) == 1;
}

bool CZelPackage::StreamToPart(const std::string& bytes, std::u16string_view entryName) {
    if (bytes.size() > UINT32_MAX) return false;
    return BytesToPart(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<uint32_t>(bytes.size()), entryName);
}

// Serialises a whole tree that has not handed on its bytes itself. The inner block ends the
// deflater before the entry is moved into the zip.
bool CZelPackage::TreeToPart(CZelDomTree* tree, std::u16string_view entryName) {
    Part entry;
    if (entry.SetName(entryName) == 0) return false;
    ZipResult result = kZipOk;
    {
        PartDeflater deflater(entry);
        CZelDomTree::SaveToStream(tree, [&deflater](const char* bytes, std::size_t size) {
            deflater.Append(reinterpret_cast<const uint8_t*>(bytes), size);
        });
        result = deflater.Finish();
    }
    return result == kZipOk && zip_->AddPart(std::move(entry)) == 1;
}

// The byte target is set before the root element is added, so everything the tree hands on goes to
// the entry. The inner block ends the tree before its target is asked for the result and the entry
// is moved away.
bool CZelPackage::RelationshipsToPart(const RelationList& relations,
                                      std::u16string_view entryName) {
    Part entry;
    if (entry.SetName(entryName) == 0) return false;
    EntryTarget target(entry);
    {
        std::shared_ptr<CZelDomTree> tree;
        CZelDomTree::Create(tree, nullptr);
        CZelDomTree::SetByteTarget(tree.get(), &target);
        CZelDomTree::AddRootElement(tree.get(), ElementCode::Relationships, nullptr,
                                    NamespaceUri(NamespaceId::kPackageRelationships).data(), {},
                                    nullptr);
        AddRelationshipElements(tree.get(), relations, true);
        CZelDomTree::Finish(tree.get());
    }
    return target.Result() == kZipOk && zip_->AddPart(std::move(entry)) == 1;
}

bool CZelPackage::WriteRelationshipParts() {
    // Each relationship part is serialised straight into its entry's deflate
    // stream, its elements handed on as they are made: a part of a million
    // relationships never exists as one string or one tree.
    if (relations_.empty()) return false;
    // The package's own relationships come first. Without any, this method fails, and Save with
    // it, since a reader finds the main part through them.
    if (!RelationshipsToPart(relations_, kPackageRelsEntry)) return false;
    for (const auto& part : parts_) {
        if (part->Relationships().empty()) continue;
        const PartName& name = part->Name();
        // The file name forms the entry name, so a part with relationships but no file name fails
        // the save.
        if (name.FileName().empty()) return false;
        std::u16string entry = name.RelsDirectory();
        // For a part named document.xml in the directory "word/" this gives
        // "word/_rels/document.xml.rels".
        entry.append(u"_rels/").append(name.FileName()).append(u".rels");
        if (!RelationshipsToPart(part->Relationships(), entry)) return false;
    }
    return true;
}

// Succeeds at most once, and needs at least one part and one package relationship. The steps are
// not undone on failure: entries already added stay in the zip, and saved_ remains 0.
bool CZelPackage::Save() {
    if (saved_ != 0 || parts_.empty()) return false;
    std::string bytes;
    // Must come before the parts are let go below, because the Overrides are listed from parts_.
    BuildContentTypes(bytes);
    if (!StreamToPart(bytes, kContentTypesEntry)) return false;
    if (!WriteRelationshipParts()) return false;
    // The relationships are in the zip by now and are not needed again, so their memory is freed
    // before the larger parts are written.
    relations_ = RelationList();
    for (const auto& part : parts_) part->ReleaseRelationships();
    for (const auto& part : parts_) {
        const std::shared_ptr<CZelDomTree> writer = part->GetWriter();
        if (!writer) continue;
        ZipResult streamed = kZipOk;
        // A finished stream already holds the part in deflated form, so its entry is moved into
        // the zip and the tree is not serialised again.
        if (Part* entry = part->StreamedEntry(streamed)) {
            if (streamed != kZipOk || zip_->AddPart(std::move(*entry)) != 1) return false;
            continue;
        }
        // A writer that began handing on its bytes but was never finished
        // has no complete part to give.
        if (part->StreamStarted()) return false;
        // Reached only by a writer that has handed on nothing so far; its tree is serialised here
        // in one go.
        if (!TreeToPart(writer.get(), part->Name().ZipEntryName())) return false;
    }
    // A failure leaves the loop rather than the method, so the emptied places in parts_ are still
    // removed before the return.
    bool written = true;
    for (auto& part : parts_) {
        const bool raw = part->IsRawPart();
        // Plain XML and embedded packages are written from their bytes too,
        // with an Override for their type.
        const bool fromBytes = part->Type() == CT::kApplicationXml ||
                               part->Type() == CT::kTextXml || part->Type() == CT::kPackage;
        // A raw part must have bytes, or the save fails below. Plain XML and embedded packages
        // without bytes are passed over, since their content may have come from a writer.
        if (!raw && !(fromBytes && part->Bytes() != nullptr)) continue;
        if (part->Bytes() == nullptr ||
            !BytesToPart(part->Bytes(), part->ByteCount(), part->Name().ZipEntryName())) {
            written = false;
            break;
        }
        // Gives up the package's hold on the part as soon as it is stored, so its bytes need not
        // stay until the end of the save.
        part.reset();
    }
    std::erase(parts_, nullptr);
    parts_.shrink_to_fit();
    if (!written) return false;
    saved_ = 1;
    return true;
}

// Returns 0 until Save has succeeded. The handle behind out must be null on entry, so one that the
// caller already holds is not overwritten.
uint32_t CZelPackage::SaveToHGlobal(HGLOBAL* out) {
    if (out == nullptr || *out != nullptr || saved_ == 0 || !zip_) return 0;
    return zip_->SaveToHGlobal(out);
}

}  // namespace mw
