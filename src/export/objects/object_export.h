// ObjectExport: the object hooks of one exporter. Before the first story it
// collects every host object record of the document into the exporter's
// lists and makes the parts the objects need (media, customXML, OLE
// presentation and embedding); while a story is written it writes the next
// object of a list: pictures and stored drawings as w:drawing, text frames
// as VML text boxes whose stories a child exporter writes, OLE objects as
// w:object and signature lines as VML with o:signatureline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/objects/export_object.h"
#include "export/story_hooks.h"

namespace mw {

class CExporter;
class CZelPackagePart;
class HostBufferReader;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree

// Where a story's frame records lie: `count` records with 36-byte heads from
// `first`, none beyond `limit`.
struct FrameRecordSpan {
    const uint8_t* first = nullptr;
    const uint8_t* limit = nullptr;
    uint32_t count = 0;
};

// Inserts `object` into `list` by its anchor position key, at or after
// `base`: appended when base is not below the size or the key is not below
// the last object's; otherwise before the first object from base with a
// greater key (equal keys keep their collection order).
void InsertObjectByPosition(std::vector<ExportObject*>& list, size_t base, ExportObject* object);

// The relative heights of the anchored objects (with host z-order keys):
// header and footer objects from 0x0F000400, main-story objects and the
// document frame from 0x0F0003FF, 1024 apart, in z order.
void AssignRelativeHeights(std::vector<ExportObject*>& headerFooter,
                           std::vector<ExportObject*>& main);

class ObjectExport final : public ObjectHooks {
  public:
    explicit ObjectExport(CExporter& exporter) : ex_(exporter) {}

    void CollectAllObjects() override;
    std::vector<ExportObject*>* ObjectList(uint32_t list, bool anchored) override;
    uint32_t& ObjectIndex(uint32_t list, bool anchored) override;
    bool WriteObject(DomNode* parent, uint32_t list, bool anchored) override;
    void WriteFrame(DomNode* paragraph) override;
    void AdvanceObjectIndex(uint32_t list) override;

  private:
    // ---- collection (object_collection.cpp)
    void ReadDocumentFrame(const FrameRecordSpan& records);
    // The objects of a story of `blockCount` blocks at [first, limit).
    void CollectObjects(const uint8_t* first, const uint8_t* limit, uint32_t blockCount,
                        std::vector<ExportObject*>& inlineList,
                        std::vector<ExportObject*>& anchoredList, bool childStory,
                        const FrameRecordSpan& frames, uint32_t section, int32_t slot);
    void CollectInline(const HostBufferReader& block, std::vector<ExportObject*>& list,
                       bool childStory, uint32_t section, int32_t slot);
    void CollectAnchored(const HostBufferReader& block, std::vector<ExportObject*>& list,
                         size_t base, uint32_t section, int32_t slot);
    void CollectFrameRecords(const FrameRecordSpan& frames, std::vector<ExportObject*>& list,
                             size_t base, uint32_t section, int32_t slot);
    // Makes the record of one host object from its converted head and data
    // and inserts it; names and signature texts are given as text. Returns
    // the inserted record (owned by its list), null when none is made.
    ExportObject* CollectStoryObject(const ObjectHeadRecord& head, const uint8_t* data,
                                     uint64_t dataSize, const std::u16string& name,
                                     const std::u16string& signatureText,
                                     std::vector<ExportObject*>& list, size_t base, uint32_t pass,
                                     uint32_t section, int32_t slot, bool childStory);
    void CompletePicture(PictureObject& object, const uint8_t* data, uint64_t dataSize);
    // The media part of the picture part at [part, part + available); the
    // empty metafile of the object's extent when there is none.
    void AttachPicturePart(PictureObject& object, const uint8_t* part, uint64_t available,
                           const std::u16string& stem, uint32_t number);
    void AttachEmptyMetafile(PictureObject& object, const std::u16string& stem, uint32_t number);
    void AttachSvgFallback(PictureObject& object, const uint8_t* entries, uint64_t size);
    bool CollectOleObject(OleExportObject& object, const uint8_t* item, uint32_t storageLength);
    bool ReadFrameStory(FrameState& frame, const uint8_t* data, uint64_t dataSize);
    // The page of the first section (the document header's where the
    // section gives none): its size and its four margins, none negative.
    struct FirstPage {
        int64_t width = 0, height = 0;
        int32_t margins[4] = {0, 0, 0, 0};  // left, top, right, bottom
    };
    FirstPage FirstPageGeometry() const;
    // A page record's axis given in per mille of its reference area gets
    // the offset from that area on the first section's page, and its code
    // the absolute mode (the writers know offsets and alignments only).
    void ResolvePercentPositions(std::array<uint16_t, 2>& codes, ObjectHeadRecord& head) const;
    // The measured height of a footer story (twips), 0 when unknown.
    uint32_t FooterHeight(const uint8_t* block, uint64_t size, int32_t width);

    // ---- writing (object_writers.cpp)
    bool WriteDrawing(DomNode* parent, PictureObject& object);
    // w:drawing into `container`: from the stored markup when `stored` is
    // not null (false when it lacks what it requires), else the picture.
    bool WriteDrawingElement(DomNode* container, PictureObject& object,
                             const struct StoredDrawing* stored, uint32_t height, bool behind);
    DomNode* WriteTextFrameShape(DomNode* parent, FrameState& frame, uint32_t fill,
                                 uint32_t borderWidth, uint32_t borderColour, int32_t borderStyle);
    void WriteTextBox(DomNode* textbox, FrameState& frame, uint32_t list);
    bool WriteOleObject(DomNode* parent, OleExportObject& object);
    void WriteOlePlaceholder(DomNode* parent, ExportObject& object, std::u16string_view text);
    void WritePictureShapeType(DomNode* parent);
    bool WriteSignatureLine(DomNode* parent, PictureObject& object);
    void WriteObjectExtension(DomNode* parent, const PictureObject& object, uint32_t uriIndex,
                              bool writeRelationship, bool writePict);
    std::u16string BuildVmlStyle(const ExportObject& object, int32_t width, int32_t height,
                                 int32_t left, int32_t top, bool textFrame);
    // The run an object is written into: StartRun for inline objects, a
    // plain w:r for anchored ones.
    DomNode* ObjectRun(DomNode* parent, const ExportObject& object);
    // Adds the image relationship of a picture (and of its SVG fallback) to
    // `part` unless it has it; false when it cannot be added.
    bool AddPictureRelationships(CZelPackagePart& part, const PictureObject& object);
    std::u16string ObjectName(const ExportObject& object) const;
    uint32_t NextZIndex(const ExportObject& object, bool textFrame);

    CExporter& ex_;
};

}  // namespace mw
