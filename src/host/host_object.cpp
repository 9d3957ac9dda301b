/*
 * Settles how an object is presented in a host record: its scale, its name ids and, where it has
 * no picture, a substitute. A display size changes the scale, while a size already read stays. The
 * two picture methods set metafile, contentType and pictureLength together, because PictureData()
 * prefers the metafile over pictureBytes.
 */
#include "host/host_object.h"

#include <algorithm>

#include "common/metafile.h"
#include "common/value_format.h"

namespace mw {

std::shared_ptr<COleObject> MakeCOleObject(bool isDrawingML) {
    auto object = std::make_shared<COleObject>();
    object->isDrawingML = isDrawingML;
    return object;
}

std::shared_ptr<CObject> MakeCObject() { return std::make_shared<CObject>(); }

namespace {

// One direction of CObject::SetDisplaySize.
void SetDisplayExtent(int32_t shown, int32_t& size, uint32_t& scale) {
    // A shown extent that is zero, negative or equal to the size changes nothing.
    if (shown <= 0 || shown == size) return;
    if (size < 1) {
        size = shown;
        scale = 100;
        return;
    }
    // A scale the 16-bit record fields cannot hold is capped.
    const int64_t percent = MulDiv64(shown, 100, size);
    // A size of 2000 shown at 3000 gives 150; a size of 1 shown at 1000 gives 100000, stored as
    // 65535.
    scale = uint32_t(percent < 1 ? 1 : percent > 0xFFFF ? 0xFFFF : percent);
}

}  // namespace

void CObject::SetDisplaySize(int32_t displayWidth, int32_t displayHeight) {
    SetDisplayExtent(displayWidth, width, horizontalScale);
    SetDisplayExtent(displayHeight, height, verticalScale);
}

namespace {

uint32_t BlockNameId(uint32_t id, CStringTable& block, const CStringTable& pool) {
    // Pool ids count from 1, so Count() itself is still a valid id.
    if (id == 0 || id > pool.Count()) return 0;
    const uint32_t blockId = block.Add(pool.At(id));
    return blockId <= 0xFFFF ? blockId : 0;
}

}  // namespace

void RemapObjectNameIds(const std::vector<std::shared_ptr<StoryObject>>& objects,
                        CStringTable& block, const CStringTable& firstPool,
                        const CStringTable& secondPool) {
    for (const std::shared_ptr<StoryObject>& entry : objects) {
        CObject* object = dynamic_cast<CObject*>(entry.get());
        // Once remapped, the ids index block and no longer the pools, so a second pass would look
        // them up in the wrong table.
        if (object == nullptr || (object->flags & CObject::kNamesRemapped)) continue;
        object->flags |= CObject::kNamesRemapped;
        object->nameId = BlockNameId(object->nameId, block, firstPool);
        object->secondNameId = BlockNameId(object->secondNameId, block, secondPool);
    }
}

// Keeps id, kind, partName, hyperlink and oleObject. Clearing kNamesRemapped together with the
// name ids lets names set later be remapped.
void CObject::ResetHostData() {
    data.Clear();
    linkName.clear();
    storage.Clear();
    metafile.Clear();
    pictureBytes.Clear();
    signatureTextId = 0;
    contentType = -1;
    nameId = secondNameId = 0;
    horizontalScale = verticalScale = 100;
    extraValue1 = 100;
    extraValue2 = 16;
    dataVersion = 100;
    payloadOffset = 16;
    payloadLength = 0;
    placeableHeader = {0xD7, 0xCD, 0xC6, 0x9A};
    pictureLength = 0;
    fallbackPartName.clear();
    fallbackLength = 0;
    fallbackContentType = -1;
    fillStyle = 0;
    colour = kNoColour;
    width = height = 0;
    flags = 0;
}

namespace {

// A metafile coordinate: twips beyond the 16-bit range are capped.
uint16_t MetafileExtent(int32_t twips) {
    return uint16_t(std::clamp<int32_t>(twips, 0, 0x7FFF));
}

}  // namespace

void CObject::MakeUnknownFormatPicture() {
    // A nonzero pictureLength without bytes means a picture to be read from its part, so it counts
    // as present.
    if (!pictureBytes.Empty() || pictureLength != 0 || !linkName.empty() || !storage.Empty())
        return;
    if (width > 0 && height > 0) {
        if (fillStyle == 0 && colour != kNoColour)
            MakeMetafileHeader76(metafile, MetafileExtent(width), MetafileExtent(height), colour);
        else
            MakeMetafileHeader58(metafile, MetafileExtent(width), MetafileExtent(height));
        contentType = kMetafileContentType;
        pictureLength = uint32_t(metafile.Size());
        return;
    }
    linkName = kUnknownFormatName;
    flags |= kUnknownFormatLink;
}

void CObject::MakeMetafilePicture(int32_t metafileWidth, int32_t metafileHeight) {
    const uint16_t w = MetafileExtent(metafileWidth), h = MetafileExtent(metafileHeight);
    MakeMetafileHeader58(metafile, w, h);
    // At 1440 units per inch one unit is one twip, and the cap at 32767 keeps the int16_t casts
    // lossless.
    WritePlaceableHeader(placeableHeader.data(), 0, 0, int16_t(w), int16_t(h), 1440);
    flags = (flags & ~kHasPlaceableHeader) | kMetafileMadeA | kMetafileMadeB;
    linkName.clear();
    contentType = kMetafileContentType;
    pictureLength = uint32_t(metafile.Size());
}

}  // namespace mw
