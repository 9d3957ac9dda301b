// The host objects writer: when the blocks of a story are final, the shapes
// anchored in them get their final geometry and host positions, a drawing
// order across the story, and one host object record each: an inline record
// (kind 0) in the block's object array, an anchored record (kind 1) in the
// block's section 0x40, or a page record (kind 2) in the main story's or a
// header or footer slot's record list. The object code of the import sizes
// and fills each record's data through HostStoryOwner's hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "common/shared_buffer.h"
#include "host/cdoc_data.h"
#include "host/cfi_shape.h"
#include "host/host_object.h"
#include "host/sections.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "mwdocx/mwdocx.h"

namespace mw {

// What the writer works with; the caller owns all of it.
struct ObjectWriterContext {
    HostStoryOwner* owner = nullptr;  // record hooks and object name tables
    // The import's document data: its style blob and strings go into the
    // layout documents of text boxes; in the main story its ranges follow
    // inserted characters.
    CDocData* docData = nullptr;
    // The main story's page records (main story only).
    std::vector<SharedBuffer>* mainRecords = nullptr;
    // Sections by index: the page geometry of the shapes' sections.
    HostSectionList sections;
    // The section whose slot block is resolved (slot blocks only).
    HostSectionEntry* slotSection = nullptr;
    HWND window = nullptr;
    uint32_t dpiX = 96, dpiY = 96;
    uint16_t version = 1800;
};

// Wrap code of the record heads for a shape's wrap type.
uint16_t WrapCode(uint32_t wrapType);
// Transparency 0 (opaque) .. 255 of a 16.16 opacity.
uint16_t Transparency(uint32_t opacity);

class HostObjectsWriter {
  public:
    explicit HostObjectsWriter(ObjectWriterContext& context) : c_(context) {}

    // Renumbers the blocks' character ranges from the first block's start,
    // numbers the drawing order of all their shapes, and writes the objects
    // of each block (mainStory: the main story, else a slot's block). Returns
    // the blocks' total byte size.
    uint64_t ResolveBlockObjects(TBlockList& blocks, bool mainStory);
    // New drawing orders for every shape of the blocks: front shapes above
    // the back shapes that wrap, back shapes without wrapping below all.
    static void RenumberDrawingOrder(const TBlockList& blocks);

    // Page position and position codes of a page-anchored shape of the main
    // story; with resolve, positions are made absolute against the page.
    void ResolveObjectAnchor(CFIShape& shape, const TBlock& block, bool resolve);
    // Places the text-anchored top-level shapes of the block relative to
    // their anchor paragraphs.
    void PlaceTextAnchoredShapes(TBlock& block);

    // Whether the host window was told (once per writer) that frames follow.
    bool framesAnnounced = false;

  private:
    // The story whose blocks are resolved: it decides what becomes of
    // page-anchored shapes and which records follow deleted placeholders.
    enum class ObjectStory { kMain, kSlot, kTextBox };
    // ResolveBlockObjects for `story`; `ranges` is the document data whose
    // ranges follow the deleted placeholders (none for a slot).
    uint64_t ResolveBlocks(TBlockList& blocks, ObjectStory story, CDocData* ranges);
    void ResolveStoryObjects(TBlock& block, ObjectStory story);
    void WriteGroupObjects(CFIShape& group, TBlock& block);
    void WriteShapeObject(CFIShape& shape, TBlock& block);
    void WritePageObject(CFIShape& shape);
    void WriteInlinePictureObject(CFIShape& shape, CObject& object, TBlock& block);
    void WriteTextBoxObject(CFIShape& shape, TBlock& block);
    // Adds an inline record of payloadSize bytes behind its head for the
    // shape at its anchor and returns the head (null when it cannot).
    uint8_t* AddInlineObjectRecord(CFIShape& shape, TBlock& block, uint32_t payloadSize);
    // Hands a page record to its slot (headers and footers) or to the main
    // story's list.
    void PlacePageRecord(CFIShape& shape, SharedBuffer& record);
    const HostSectionEntry* SectionOf(const CFIShape& shape) const;

    ObjectWriterContext& c_;
};

}  // namespace mw
