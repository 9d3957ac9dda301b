// ExportObject: the export record of one host object of a story (common
// part), and FrameState, the record of a text frame and of the exporter's
// document frame. The story writer meets the objects of its story's lists
// in anchor order and hands each to the object writers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/host_records.h"
#include "host/le_bytes.h"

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
