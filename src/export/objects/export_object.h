// ExportObject: the export record of one host object of a story (common
// part), and FrameState, the record of a text frame and of the exporter's
// document frame. The story writer meets the objects of its story's lists
// in anchor order and hands each to the object writers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "host/le_bytes.h"
#include "package/part_name.h"
#include "xml/name_tables.h"

namespace mw {

// What the object writers write for a record.
enum ExportObjectKind : int32_t {
    kObjectNothing = -1,
    kObjectPicture = 0,  // picture or DrawingML object
    kObjectTextFrame = 1,
    kObjectOle = 2,
    kObjectSignatureLine = 3,
};

// Where a record was collected from.
enum ObjectPass : uint32_t {
    kPassInline = 0,       // inline object of a host text block
    kPassAnchored = 1,     // anchored object of a host text block
    kPassFrameRecord = 2,  // frame record of a story
};

struct ExportObject {
    // Byte offset of the anchor position key in the converted head.
    static constexpr uint32_t kAnchorKeyAt = 60;
    static_assert(kAnchorKeyAt + 4 <= ObjectHeadRecord::kSize);

    ExportObject() = default;
    virtual ~ExportObject() = default;
    ExportObject(const ExportObject&) = delete;
    ExportObject& operator=(const ExportObject&) = delete;

    // The anchor position key: the absolute text position of the anchor in
    // its story (the block's base position plus the 1-based position in the
    // block).
    uint32_t AnchorPosition() const { return hostfmt::Ld32(head.bytes.data() + kAnchorKeyAt); }
    void SetAnchorPosition(uint32_t position) {
        hostfmt::St32(head.bytes.data() + kAnchorKeyAt, position);
    }
    // The fields of the converted head (ObjectHeadRecord layout).
    uint16_t HostType() const { return hostfmt::Ld16(At(4)); }
    uint16_t WrapKind() const { return hostfmt::Ld16(At(6)); }
    int32_t X() const { return hostfmt::LdI32(At(10)); }
    int32_t Y() const { return hostfmt::LdI32(At(14)); }
    int32_t Width() const { return hostfmt::LdI32(At(18)); }
    int32_t Height() const { return hostfmt::LdI32(At(22)); }
    uint16_t HorizontalScale() const { return hostfmt::Ld16(At(26)); }
    uint16_t VerticalScale() const { return hostfmt::Ld16(At(28)); }
    uint16_t Flags() const { return hostfmt::Ld16(At(30)); }
    // Wrap distance 0 left, 1 top, 2 right, 3 bottom (twips).
    int16_t Distance(uint32_t side) const { return hostfmt::LdI16(At(32 + 2 * (side & 3))); }
    uint16_t NameStringId() const { return hostfmt::Ld16(At(44)); }
    int32_t ZOrderKey() const { return hostfmt::LdI32(At(46)); }
    uint16_t Opacity() const { return hostfmt::Ld16(At(50)); }
    uint16_t SignatureTextStringId() const { return hostfmt::Ld16(At(54)); }
    uint32_t DataSize() const { return hostfmt::Ld32(At(56)); }
    uint32_t NameId() const { return hostfmt::Ld32(At(64)); }
    void SetNameId(uint32_t id) { hostfmt::St32(head.bytes.data() + 64, id); }
    uint32_t SignatureTextId() const { return hostfmt::Ld32(At(68)); }
    void SetSignatureTextId(uint32_t id) { hostfmt::St32(head.bytes.data() + 68, id); }
    bool IsSignatureLine() const { return head.bytes[72] != 0; }
    bool SignatureWithoutPicture() const { return head.bytes[73] != 0; }

    // True when the object belongs to the story of `section` (0 the main
    // story) and header or footer `slot` (-1 the main story).
    bool BelongsTo(uint32_t section, int32_t storySlot) const {
        return sectionNumber == section && slot == storySlot;
    }

    ObjectHeadRecord head;  // the converted head of the host record
    int32_t kind = kObjectNothing;
    uint32_t pass = kPassInline;
    uint32_t sectionNumber = 0;  // 0 the main story, n the n-th section's headers and footers
    int32_t slot = -1;           // header or footer slot 0..5, -1 the main story
    uint32_t relativeHeight = 0;
    bool documentFrame = false;
    // The position codes of a main-story page record (horizontal, vertical):
    // the reference area in the low byte (0x01 page, 0x02 margin, 0x04 left
    // or top margin, 0x08 right or bottom margin, 0x10 and 0x20 the outside
    // and inside margins, in the other order vertically) and in the high
    // byte how the offset is meant (0x01 absolute, 0x04 start, 0x08 end,
    // 0x10 centre); 0 places the object on the page.
    std::array<uint16_t, 2> positionCodes{0, 0};
    static constexpr uint16_t kPositionAbsolute = 0x01, kPositionPercent = 0x02,
                              kPositionStart = 0x04, kPositionEnd = 0x08, kPositionCentre = 0x10;
    // The reference area of a position code as 0..5 (page, margin, left or
    // top, right or bottom, then the two margins of the code's order), -1
    // for a code that names none or several.
    static int PositionReference(uint16_t code) {
        for (int i = 0; i < 6; ++i) {
            if ((code & 0xFF) == (1u << i)) return i;
        }
        return -1;
    }

  private:
    const uint8_t* At(uint32_t offset) const { return head.bytes.data() + offset; }
};

// A picture, chart, barcode, stored drawing or signature line: its media part
// (or link), the customXML part of a chart or barcode and, for an SVG
// picture, the fallback picture shown where SVG is not read.
struct PictureObject : ExportObject {
    // DrawingML classes (DrawingObjectClassNames).
    static constexpr int32_t kClassNone = -1, kClassBarcode = 0, kClassChart = 1,
                             kClassDrawing = 2;

    // Relationship ids: [0] the image, [1] the customXML part; 0 none.
    std::array<uint32_t, 2> ids{0, 0};
    std::unique_ptr<PictureObject> fallback;
    PartName media;  // the media part, or the link target (external mode)
    int32_t drawingClass = kClassNone;
    ContentTypeId contentType = kNoContentType;

    // What few pictures have, made on first use: a plain embedded picture
    // (most of a document of many) carries none of it.
    struct Extras {
        std::u16string linkTarget;  // empty for an embedded picture
        // The object data block inside the host record (chart, barcode,
        // drawing), null none, and the bytes of the record data from it.
        const uint8_t* dataBlock = nullptr;
        uint64_t dataBlockSize = 0;
        PartName customXml;
    };
    Extras& Extra() {
        if (!extras_) extras_ = std::make_unique<Extras>();
        return *extras_;
    }
    const std::u16string& LinkTarget() const {
        static const std::u16string kNone;
        return extras_ ? extras_->linkTarget : kNone;
    }
    const uint8_t* DataBlock() const { return extras_ ? extras_->dataBlock : nullptr; }
    uint64_t DataBlockSize() const { return extras_ ? extras_->dataBlockSize : 0; }
    const PartName& CustomXml() const {
        static const PartName kNone;
        return extras_ ? extras_->customXml : kNone;
    }
    bool Linked() const { return !LinkTarget().empty(); }

  private:
    std::unique_ptr<Extras> extras_;
};

// An embedded OLE object: its presentation picture and embedding parts.
struct OleExportObject : ExportObject {
    // Relationship ids: [0] the presentation, [1] the embedding; 0 none.
    std::array<uint32_t, 2> ids{0, 0};
    PartName presentation;
    PartName embedding;
    std::u16string progId;
    // The embedding is a package (a zip) the host kept wrapped in a storage:
    // it is written as a package part with a package relationship.
    bool package = false;
};

// A text frame, or the exporter's document frame. It owns its child objects.
struct FrameState : ExportObject {
    FrameState() { Reset(); }
    ~FrameState() override { ClearChildren(); }

    // Destroys the child objects and empties both child lists.
    void ClearChildren() {
        for (ExportObject* child : anchoredChildren) delete child;
        for (ExportObject* child : inlineChildren) delete child;
        anchoredChildren.clear();
        inlineChildren.clear();
    }
    // Back to the defaults: no frame, an empty head, kind 1, default margins
    // and an automatic fill without border.
    void Reset() {
        ClearChildren();
        head = ObjectHeadRecord{};
        kind = kObjectTextFrame;
        pass = kPassInline;
        sectionNumber = 0;
        slot = -1;
        relativeHeight = 0;
        documentFrame = false;
        positionCodes = {0, 0};
        data = nullptr;
        hostBuffer = nullptr;
        hostBufferSize = 0;
        storyLength = 0;
        storyBlock = nullptr;
        docData = nullptr;
        docDataSize = 0;
        margins = {144, 72, 144, 72};
        fillColour = 0x40000000;
        borderWidth = 0;
        borderColour = 0;
        borderStyle = 0;
    }
    // True when the record holds a frame to write.
    bool HoldsFrame() const { return data != nullptr; }

    const uint8_t* data = nullptr;  // the host record data of the frame
    // The frame's story as a host document buffer of its own (header, blocks,
    // document data, no sections), which a child exporter writes; null none.
    const uint8_t* hostBuffer = nullptr;
    uint64_t hostBufferSize = 0;
    uint32_t storyLength = 0;
    const uint8_t* storyBlock = nullptr;
    const uint8_t* docData = nullptr;
    uint32_t docDataSize = 0;
    std::vector<ExportObject*> anchoredChildren;
    std::vector<ExportObject*> inlineChildren;
    std::array<int32_t, 4> margins{144, 72, 144, 72};  // left, top, right, bottom (twips)
    uint32_t fillColour = 0x40000000;
    uint32_t borderWidth = 0;
    uint32_t borderColour = 0;
    int32_t borderStyle = 0;  // 1 double line
};

}  // namespace mw
