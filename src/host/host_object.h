// CObject: the host data of one drawing object (picture, chart, barcode,
// stored drawing, OLE object, signature line) as the import builds it and the
// host object records carry it; COleObject: an embedded OLE object of the
// document waiting for, or attached to, the object that shows it.
//
// The drawing readers fill the identity, the part names and the size; the
// object-record code of the import turns the rest into the bytes of a host
// object record (host_object_record.h) when a block is written. A CObject is
// owned by its shape (CFIShape::object, CFIShape::floatingObject) or by the
// object list of its story once its anchor character is in the text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "common/shared_buffer.h"
#include "common/string_table.h"
#include "host/story_objects.h"

namespace mw {

class COleObject {
  public:
    // Key of the shape that shows the object: its numeric drawing id for a
    // DrawingML shape, the document string id of the VML shape id otherwise;
    // 0 none.
    uint32_t shapeId = 0;
    int32_t type = 0;              // 0 Embed, 1 Link, -1 another value
    int32_t drawAspect = 0;        // 0 Content, 1 Icon, -1 another value
    int32_t relationshipType = -1; // relationship type id of its r:id, -1 none
    std::u16string partName;       // the embedded part (an OLE compound file)
    bool isDrawingML = false;      // from w:objectEmbed rather than o:OLEObject
};

std::shared_ptr<COleObject> MakeCOleObject(bool isDrawingML);

class CObject : public StoryObject {
  public:
    // Object types (`kind`).
    static constexpr uint32_t kPicture = 0x8000;
    static constexpr uint32_t kOleObject = 0x8001;
    static constexpr uint32_t kTextFrame = 0x8007;
    static constexpr uint32_t kChart = 0x8009;
    static constexpr uint32_t kBarcode = 0x8010;
    static constexpr uint32_t kDrawing = 0x8011;
    static constexpr uint32_t kSignatureLine = 0x8018;

    // Bits of `flags`.
    static constexpr uint32_t kNoMove = 0x8;
    static constexpr uint32_t kNoResize = 0x10;
    // The link name is the "Unknown Format" marker.
    static constexpr uint32_t kUnknownFormatLink = 0x20;
    static constexpr uint32_t kFromDrawingML = 0x400;
    // A blank metafile picture must be made for the object.
    static constexpr uint32_t kNeedsBlankMetafile = 0x800;
    // Set, with kMetafileMadeB, when the picture became a made metafile.
    static constexpr uint32_t kMetafileMadeA = 0x1000;
    // The picture bytes already begin with a placeable metafile header.
    static constexpr uint32_t kHasPlaceableHeader = 0x2000;
    static constexpr uint32_t kMetafileMadeB = 0x4000;
    // The picture is the built-in placeholder PNG.
    static constexpr uint32_t kPlaceholderPicture = 0x8000;
    // A signature line that carries its picture.
    static constexpr uint32_t kSignaturePlaced = 0x10000;
    // The name ids were made ids of the block's string table.
    static constexpr uint32_t kNamesRemapped = 0x80;

    static constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
    static constexpr uint32_t kNoColour = 0xFF000000u;

    CObject() { placeableHeader = {0xD7, 0xCD, 0xC6, 0x9A}; }

    // ---- what the drawing readers set (anchorPosition, nameId and
    // secondNameId are StoryObject's)
    uint32_t id = 0;           // docPr id or the VML shape's number
    uint32_t kind = 0;         // object type, 0 until known
    int32_t contentType = -1;  // content type id of the picture data, -1 none
    std::u16string partName;   // part name of the picture data
    std::u16string hyperlink;
    std::shared_ptr<COleObject> oleObject;
    int32_t width = 0, height = 0;  // twips, the size as read; 0 unknown
    uint32_t flags = 0;

    // ---- host data
    uint32_t signatureTextId = 0;
    uint32_t horizontalScale = 100, verticalScale = 100;  // percent
    uint32_t extraValue1 = 100, extraValue2 = 16;
    // The object data block: version, payload offset, payload length; the
    // payload (customXML part or stored drawing markup) is `data`.
    uint32_t dataVersion = 100, payloadOffset = 16, payloadLength = 0;
    SharedBuffer data;
    std::u16string linkName;  // target of a linked picture
    std::array<uint8_t, 22> placeableHeader{};
    SharedBuffer storage;     // the OLE compound file of a kOleObject
    SharedBuffer metafile;    // a picture the import made (blank or converted)
    // The picture: bytes the object holds itself (empty: read from partName
    // when the record is written) and the length the record is measured with.
    SharedBuffer pictureBytes;
    uint32_t pictureLength = 0;
    // The picture an SVG picture is shown by where SVG is not read: its part,
    // the length its record is measured with and its content type id. The
    // record keeps it behind the SVG bytes; an empty part name: none.
    std::u16string fallbackPartName;
    uint32_t fallbackLength = 0;
    int32_t fallbackContentType = -1;
    uint32_t fillStyle = 0;
    uint32_t colour = kNoColour;

    // The size at which the object is shown (twips): a positive value that
    // differs from the size as read sets the scale MulDiv(value, 100, size);
    // an object without a size takes the value with scale 100.
    void SetDisplaySize(int32_t displayWidth, int32_t displayHeight);

    // Empties the data, the link name, the storage, the made metafile and
    // the picture, and gives the host data its defaults again.
    void ResetHostData();
    // Gives an object without picture bytes, link and storage a
    // presentation: with a size, a made metafile of it (a filled rectangle
    // for a solid colour, else an outline; picture type 80); without, the
    // "Unknown Format" link (kUnknownFormatLink).
    void MakeUnknownFormatPicture();
    // Makes the picture an outline metafile of width x height twips with a
    // placeable header of that box at 1440 units per inch; the link goes.
    void MakeMetafilePicture(int32_t metafileWidth, int32_t metafileHeight);
    // The picture bytes in use: the made metafile when there is one, else
    // the object's own bytes (both may be empty).
    const SharedBuffer& PictureData() const { return metafile.Empty() ? pictureBytes : metafile; }
};

// The content type id of a Windows metafile picture and its link marker.
constexpr int32_t kMetafileContentType = 80;
constexpr char16_t kUnknownFormatName[] = u"Unknown Format";

std::shared_ptr<CObject> MakeCObject();

// For each CObject of objects not yet marked kNamesRemapped: marks it and
// replaces its name id (into firstPool) and second name id (into
// secondPool) by the ids of the same strings in block, which takes them. An
// id 0 or beyond its pool, or a block id that a record's u16 cannot hold,
// becomes 0.
void RemapObjectNameIds(const std::vector<std::shared_ptr<StoryObject>>& objects,
                        CStringTable& block, const CStringTable& firstPool,
                        const CStringTable& secondPool);

}  // namespace mw
