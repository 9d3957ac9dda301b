// The export driver: the fixed order of parts, the XML parts with their
// relationships, the document and header/footer parts, and the hand-over of
// the saved package to the host (a new global memory handle, or the host's
// file, which keeps its old contents unless the whole package was written).
#include <array>
#include <vector>

#include "common/byte_stream.h"
#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/position_marks.h"
#include "package/package.h"
#include "platform/file_handle.h"
#include "platform/memory_query.h"
#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

// Ties a part's content type to the relationship that leads to it. With packageLevel the
// relationship starts at the package, otherwise at the main document part.
struct PartKind {
    ContentTypeId type;
    RelationshipTypeId relationship;
    bool packageLevel;
};

// CreateXmlPart refuses a content type that has no row here, so a new kind of part needs one. The
// main document has none because BeginExport adds it directly.
constexpr std::array<PartKind, 13> kPartKinds{{
    {ContentTypeId::kCustomProperties, RelationshipTypeId::kCustomProperties, true},
    {ContentTypeId::kExtendedProperties, RelationshipTypeId::kExtendedProperties, true},
    {ContentTypeId::kWmlComments, RelationshipTypeId::kComments, false},
    {ContentTypeId::kWmlCommentsExtended, RelationshipTypeId::kOffice2011CommentsExtended, false},
    {ContentTypeId::kWmlCommentsExtensible, RelationshipTypeId::kOffice201808CommentsExtensible,
     false},
    {ContentTypeId::kWmlCommentsIds, RelationshipTypeId::kOffice201609CommentsIds, false},
    {ContentTypeId::kWmlFontTable, RelationshipTypeId::kFontTable, false},
    {ContentTypeId::kWmlFooter, RelationshipTypeId::kFooter, false},
    {ContentTypeId::kWmlHeader, RelationshipTypeId::kHeader, false},
    {ContentTypeId::kWmlNumbering, RelationshipTypeId::kNumbering, false},
    {ContentTypeId::kWmlSettings, RelationshipTypeId::kSettings, false},
    {ContentTypeId::kWmlStyles, RelationshipTypeId::kStyles, false},
    {ContentTypeId::kPackageCoreProperties, RelationshipTypeId::kPackageMetadataCoreProperties,
     true},
}};

// The namespaces every story root declares, in order.
constexpr std::array<NamespaceId, 14> kStoryNamespaces{
    NamespaceId::kOfficeDocumentRelationships,
    NamespaceId::kDrawingmlWordprocessingDrawing,
    NamespaceId::kUrnVml,
    NamespaceId::kUrnOfficeOffice,
    NamespaceId::kUrnOfficeWord,
    NamespaceId::kWord2010WordprocessingCanvas,
    NamespaceId::kWord2010WordprocessingGroup,
    NamespaceId::kWord2010WordprocessingShape,
    NamespaceId::kMarkupCompatibility,
    NamespaceId::kWord2010Wordml,
    NamespaceId::kWord2012Wordml,
    NamespaceId::kMv1900,
    NamespaceId::kMv2300,
    NamespaceId::kMv2600,
};
// Markup compatibility requires a declared namespace for each prefix named as ignorable, so a
// change here must agree with kStoryNamespaces.
constexpr const char16_t* kStoryIgnorable = u"w14 w15 mv19 mv23 mv26";

void AddStoryRoot(CZelDomTree* tree, ElementCode code) {
    CZelDomTree::AddRootElement(tree, code, u"w", kWordNamespace, kStoryNamespaces,
                                kStoryIgnorable);
}

// Export slot: part-name suffix, root element, content type.
struct SlotPart {
    const char16_t* base;
    const char16_t* suffix;
    ElementCode root;
    ContentTypeId type;
};
// The row number is the slot number, the same one that indexes a section's slot array. Reordering
// the rows would give headers and footers the wrong name, root element and content type.
constexpr std::array<SlotPart, 6> kSlotParts{{
    {u"header", u"_even", ElementCode::hdr, ContentTypeId::kWmlHeader},
    {u"header", u"", ElementCode::hdr, ContentTypeId::kWmlHeader},
    {u"footer", u"_even", ElementCode::ftr, ContentTypeId::kWmlFooter},
    {u"footer", u"", ElementCode::ftr, ContentTypeId::kWmlFooter},
    {u"header", u"_first", ElementCode::hdr, ContentTypeId::kWmlHeader},
    {u"footer", u"_first", ElementCode::ftr, ContentTypeId::kWmlFooter},
}};

// Once every part is written, the object records, the object, bookmark and
// signature names and the document's strings serve nothing more: they go
// before the package is saved, which then holds every part's compressed
// bytes (a document of a million pictures holds a million records).
void ReleaseWrittenStories(CExporter& ex) {
    ex.DeleteObjectLists();
    ex.documentStrings = CStringTable();
    ex.context.objectNames = CStringTable();
    ex.context.signatureTexts = CStringTable();
    ex.context.bookmarkNames = CStringTable();
}

}  // namespace

// Section numbers start at 1 and slot must be below 6. Section 3 with slot 0 gives
// "/word/header0003_even.xml". Four digits are a minimum, so section 10000 simply gets five; base
// and suffix together differ for each slot, which keeps the names within a section distinct.
std::u16string HeaderFooterPartName(uint32_t section, uint32_t slot) {
    std::u16string name = u"/word/";
    name += kSlotParts[slot].base;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04u", section);
    for (const char* p = digits; *p; ++p) name.push_back(char16_t(*p));
    name += kSlotParts[slot].suffix;
    name += u".xml";
    return name;
}

void ExportDocument(CExporter& exporter) {
    exporter.ExportDocument();
}

// The order carries data from step to step. BeginExport makes the package and document part that
// the others write to, and ReadSections fills the list the headers and footers are made from.
// Headers and footers precede the document part, so their relationship ids are in the slots by
// then. Comments and settings follow the stories, because the stories record which comment ranges
// and permissions were written. The release must wait for the last part and come before saving.
void CExporter::ExportDocument() {
    BeginExport();
    ReadDocumentHeader();
    ReadSections();
    WriteCorePropertiesPart();
    WriteAppPropertiesPart();
    WriteCustomPropertiesPart();
    WriteStylesPart();
    hooks.objects->CollectAllObjects();
    WriteHeadersFooters();
    WriteDocumentPart(nullptr, 0);
    WriteComments();
    WriteNumberingPart();
    WriteFontTablePart();
    WriteSettingsPart();
    ReleaseWrittenStories(*this);
    SaveAndDeliver();
}

void CExporter::BeginExport() {
    OpenInput();
    std::shared_ptr<CZelPackage>& package = context.package;
    CZelPackage::Create(package);
    if (!package) ThrowError(kErrGeneral);
    const PartName documentName(u"/word/document.xml", PartName::kModePart);
    auto part = package->AddPart(documentName, ContentTypeId::kWmlDocumentMain);
    if (!part) ThrowError(kErrGeneral);
    // Both pointers are raw and outlive the local shared pointer, so they rely on the package
    // holding the part for the whole export.
    context.documentPart = part.get();
    documentWriter = part->GetWriter().get();
    // This relationship belongs to the package and leads a reader to the main document; the
    // relationships of styles, headers and the like start at the document part instead.
    if (!package->AddRelationship(documentName, kTargetModeInternal,
                                  RelationshipTypeId::kOfficeDocument, 0)) {
        ThrowError(kErrGeneral);
    }
    RegisterFontByName(u"Arial", 34, 0, false);
    RegisterFontByName(u"Times New Roman", 18, 0, false);
    symbolFontIndex = RegisterFontByName(u"Symbol", 18, 2, false);
}

// Adds an empty part together with the relationship that makes it reachable, and returns the tree
// to fill. Null means failure, for an unknown content type as well as for a refused part or
// relationship, and the caller has to check it. The optional relation is cleared first, so it is
// null after every failure.
CZelDomTree* CExporter::CreateXmlPart(std::u16string_view name, ContentTypeId kind,
                                      CZelPackageRelation** relation) {
    if (relation != nullptr) *relation = nullptr;
    ExportContext& top = context;
    if (!top.package) return nullptr;
    const PartKind* entry = nullptr;
    for (const auto& k : kPartKinds) {
        if (k.type == kind) entry = &k;
    }
    if (entry == nullptr) return nullptr;
    const PartName partName(name, PartName::kModePart);
    auto part = top.package->AddPart(partName, kind);
    if (!part) return nullptr;
    std::shared_ptr<CZelPackageRelation> rel =
        entry->packageLevel
            ? top.package->AddRelationship(partName, kTargetModeInternal, entry->relationship, 0)
            : top.documentPart->AddRelationship(partName, kTargetModeInternal, entry->relationship,
                                                0);
    if (!rel) return nullptr;
    if (relation != nullptr) *relation = rel.get();
    return part->GetWriter().get();
}

// Emptying the text does not undo a failed state or earlier formatting, so each is reset
// separately; otherwise a base, width or precision set for one number would carry over to the next
// use. The fill is narrowed to char and should be ASCII.
void CExporter::ResetStream(char16_t fill) {
    stream.str(std::string());
    stream.clear();
    stream.flags(savedStreamFlags);
    stream.precision(savedStreamPrecision);
    stream.width(savedStreamWidth);
    stream.fill(char(fill));
}

// Widens char by char without decoding, so the stream should hold only ASCII text, such as
// formatted numbers.
std::u16string CExporter::StreamText() const {
    const std::string text = stream.str();
    return std::u16string(text.begin(), text.end());
}

// Serves two callers. With a null parent it builds the document root and body and finishes the
// tree at the end; with a given parent it only adds the story there and leaves finishing to
// whoever made that tree. Without a document writer the null case returns with nothing written.
void CExporter::WriteDocumentPart(DomNode* parentNode, uint32_t list) {
    DomNode* body = parentNode;
    if (parentNode == nullptr) {
        if (documentWriter == nullptr) return;
        AddStoryRoot(documentWriter, ElementCode::document);
        DomNode* rootNode = documentWriter;
        // The root element hangs below the tree's document node.
        DomNode* documentElement = rootNode;
        // The value 0x80000000 means no background element. WordprocessingML wants the background
        // ahead of the body, and AddW appends, so this has to run before the body is added.
        if (backgroundColour != 0x80000000) {
            DomNode* background = AddW(documentElement, ElementCode::background);
            std::u16string colour;
            FormatColor(backgroundColour, colour, false);
            SetAttr(background, u"w:color", colour);
        }
        body = AddW(documentElement, ElementCode::body);
    }
    if (hostView.blockCount == 0) ThrowError(kErrGeneral);
    const DocDataView* docDataView = hostView.docData != nullptr ? &hostView.docDataView : nullptr;
    // The model must exist before WriteStory and is released straight after it. Section 0 and slot
    // 0xFFFFFFFF take the places where a header or footer passes its section number and a slot
    // from 0 to 5.
    BuildStoryModel(hostView.firstBlock, hostView.blocksEnd, hostView.blockCount, docDataView,
                    &documentStrings);
    WriteStory(body, list, 0, 0xFFFFFFFF);
    ReleaseStoryModel(body);
    if (parentNode == nullptr) CZelDomTree::Finish(documentWriter);
}

// Writes one part for each slot that has a block, going through the sections in order. The story
// kind and current section are members set for the duration of a story, so they are put back at
// the end, before the main document is written.
void CExporter::WriteHeadersFooters() {
    if (!context.package) ThrowError(kErrGeneral);
    storyKind = kStoryHeaderFooter;
    currentSectionNumber = 1;
    for (uint32_t s = 0; s < sections.size(); ++s) {
        // Points into the vector, so sections must not grow or shrink while its stories are being
        // written.
        currentSection = &sections[s];
        currentSectionNumber = s + 1;
        for (uint32_t slot = 0; slot < 6; ++slot) {
            ExportSlot& ps = currentSection->slot[slot];
            // An empty slot gets no part, and its relationshipId is left as it was.
            if (ps.block == nullptr) continue;
            ResetStream(u'0');
            CZelPackageRelation* relation = nullptr;
            CZelDomTree* tree =
                CreateXmlPart(HeaderFooterPartName(s + 1, slot), kSlotParts[slot].type, &relation);
            if (tree == nullptr || relation == nullptr) ThrowError(kErrGeneral);
            // Kept in the slot because the relation pointer is local to this pass, while the id is
            // what other parts use to refer to this one.
            ps.relationshipId = relation->Id(0);
            AddStoryRoot(tree, kSlotParts[slot].root);
            // The slot's range counts as a single block, and neither document data nor the
            // document's string table is handed over.
            BuildStoryModel(ps.block, ps.block + ps.size, 1, nullptr, nullptr);
            WriteStory(tree, 1, s + 1, slot);
            ReleaseStoryModel(tree);
            CZelDomTree::Finish(tree);
        }
    }
    storyKind = kStoryMain;
    currentSection = nullptr;
    currentSectionNumber = 0;
}

// Adds the strings of the text box's own record to documentStrings first, since WriteDocumentPart
// hands that table to BuildStoryModel. The parent must not be null: a null parent would start a
// new main document instead of filling the text box.
void CExporter::WriteTextBoxStory(DomNode* parentNode, uint32_t list) {
    if (hostView.docData != nullptr) {
        std::vector<std::u16string> strings;
        LoadRecordStringList(hostView.docDataView, strings);
        for (const auto& s : strings) documentStrings.Add(s);
    }
    WriteDocumentPart(parentNode, list);
}

// Saves the package into a global memory block, then either hands that block to the host or copies
// it into the host's file. If Save returns false, size stays 0, neither delivery takes place and
// the size slot receives 0.
void CExporter::SaveAndDeliver() {
    uint32_t size = 0;
    CZelPackage& package = *context.package;
    if (package.Save()) {
        output.Free();
        HGLOBAL handle = nullptr;
        size = package.SaveToHGlobal(&handle);
        if (size == 0 || handle == nullptr) {
            // A package of 4 GiB or more cannot be delivered (its size is
            // reported in 32 bits): a write failure, not a lack of memory.
            const ZipPackage* archive = package.Archive();
            ThrowError(archive != nullptr && archive->SaveResult() == kZipTooLarge ? kErrWrite
                                                                                   : kErrOutOfMemory);
        }
        const uint32_t owned = 0;
        output.Attach(handle, &owned);
        outputSize = size;
    }
    if (size != 0) {
        if (outputFile == INVALID_HANDLE_VALUE) {
            *outputHandleSlot = output.Handle();
            // The host holds the handle from here on, so output must give up ownership or it would
            // free memory the host still uses. On the file route output stays the owner.
            output.MarkNotOwned();
        } else {
            const auto* bytes = static_cast<const uint8_t*>(output.Lock());
            WritePackageToFile(outputFile, bytes, size);
            output.Unlock();
        }
    }
    if (sizeSlot != nullptr && !platform::IsBadWriteRange(sizeSlot, sizeof(uint32_t))) {
        *sizeSlot = size;
    }
}

// Writes `size` bytes at the file's current position and cuts the file behind
// them. On any failure the bytes the file held from that position on are put
// back and its length restored, so that the host's file stays as it was; then
// the export fails with 5.
void WritePackageToFile(HANDLE file, const uint8_t* bytes, uint32_t size) {
    int64_t start = 0, oldSize = 0;
    // Moving by 0 from the current position changes nothing and only reports where the file
    // stands.
    if (!platform::SetFilePointerEx(file, 0, &start, platform::FILE_CURRENT) ||
        !platform::GetFileSizeEx(file, &oldSize)) {
        ThrowError(kErrWrite);
    }
    std::vector<uint8_t> saved;
    // Only the tail that writing could touch is kept: with a start of 100 and an old size of 250,
    // that is 150 bytes. At or beyond the end there is nothing to keep.
    if (oldSize > start) {
        saved.resize(size_t(oldSize - start));
        DWORD read = 0;
        // A short read counts as a failure, because a partly saved tail could not be put back.
        // Nothing has been written at this point, so returning to the start is enough. On success
        // the same move is needed, as reading has advanced the position.
        if (!platform::ReadFile(file, saved.data(), DWORD(saved.size()), &read, nullptr) ||
            read != saved.size() ||
            !platform::SetFilePointerEx(file, start, nullptr, platform::FILE_BEGIN)) {
            platform::SetFilePointerEx(file, start, nullptr, platform::FILE_BEGIN);
            ThrowError(kErrWrite);
        }
    }
    bool ok = true;
    try {
        // The exception is held back so that the old contents can be restored before the export
        // fails.
        WriteFileAll(file, bytes, size, kErrWrite);
    } catch (const mw::exception&) {
        ok = false;
    }
    // Cuts at the current position, which is just behind the new bytes. With the numbers above and
    // a package of 80 bytes the file ends at 180, and the last 70 old bytes are gone.
    if (ok) ok = platform::SetEndOfFile(file) != 0;
    if (ok) return;
    // Put the old contents back.
    platform::SetFilePointerEx(file, start, nullptr, platform::FILE_BEGIN);
    if (!saved.empty()) {
        DWORD written = 0;
        platform::WriteFile(file, saved.data(), DWORD(saved.size()), &written, nullptr);
    }
    // The length is set at the current position, so the file must first be moved to its old end.
    // This also removes what a longer package had added. The last move leaves the position where
    // the host had it.
    platform::SetFilePointerEx(file, oldSize, nullptr, platform::FILE_BEGIN);
    platform::SetEndOfFile(file);
    platform::SetFilePointerEx(file, start, nullptr, platform::FILE_BEGIN);
    ThrowError(kErrWrite);
}

}  // namespace mw
