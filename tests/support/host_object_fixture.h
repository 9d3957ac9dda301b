// Host object records for export tests, built byte by byte as the import
// writes them: picture parts, object data blocks, the embedded-object item,
// inline records of a story block (through ObjectStoryOwner) and records
// anchored to the page (the main story's object area).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/shared_buffer.h"
#include "host/text_store.h"

namespace mwtest {

using Bytes = std::vector<uint8_t>;

// A picture part: the 24-byte head with its type letters ("" none), two zero
// bytes and the picture bytes.
Bytes PicturePart(const char* letters, const Bytes& picture);
// A linked picture part: the ANSI link name and its UTF-16 link entry.
Bytes LinkedPicturePart(const std::string& ansiName, const std::u16string& target);
// The object data block of a chart, barcode or drawing: the 16-byte head,
// the payload and the picture part.
Bytes DataBlock(const Bytes& payload, const Bytes& picturePart, uint32_t version = 100);
// The embedded-object item around the bytes of a compound file.
Bytes OleItem(const Bytes& storage);
// The data of a text frame: the layout document, a whole host document
// buffer of the frame's story.
Bytes FrameData(const Bytes& storyBuffer);
// A minimal PNG signature followed by filler bytes (`size` in all).
Bytes PngBytes(size_t size);

// One inline object of a story block: its 20-byte head and data, the name and
// the signature text of its position record.
struct InlineObjectInput {
    uint32_t type = 0x8000;
    uint16_t flags = 0;
    uint16_t horizontalScale = 100, verticalScale = 100;
    uint16_t width = 0, height = 0;
    Bytes data;
    std::u16string name;
    std::u16string signatureText;  // signature lines only
    bool signatureWithoutPicture = false;
};

// The owner of a story that writes the inline records of its objects (each
// a RawInlineObject) as they stand.
class ObjectStoryOwner : public mw::HostStoryOwner {
  public:
    uint64_t MeasureObjectRecords(const mw::StoryObjectList& objects) override;
    uint8_t* WriteObjectRecords(uint8_t* out, const mw::StoryObjectList& objects) override;
    void TranslateObjectNames(const mw::StoryObjectList& objects, mw::CStringTable& block) override;
    uint8_t* FillObjectPositions(uint8_t* out, const mw::StoryObjectList& objects) override;
};

// Appends the object to the store's inline objects (its anchor character
// U+0001 is the caller's text).
void AddInlineObject(mw::TextStore& store, const InlineObjectInput& input);

// An object anchored to the page, as the record of the main story's
// object area (36-byte head, data, placement with the names).
struct PageObjectInput {
    uint16_t type = 0x8000;
    uint16_t wrap = 1;
    int16_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0, height = 0;
    uint16_t horizontalScale = 100, verticalScale = 100;
    uint16_t flags = 0;
    uint16_t distances[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t zOrder = 0;
    uint32_t anchor = 1;  // anchor position in the main story
    Bytes data;
    std::u16string name;
};
mw::SharedBuffer PageObjectRecord(const PageObjectInput& input);


}  // namespace mwtest
