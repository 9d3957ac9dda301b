/*
 * Builds byte images of host objects for export tests. The free functions compose from the inside
 * out: a picture part goes into a data block, and such a block, an OLE item or a frame's story can
 * serve as the `data` of an inline or page object. AddInlineObject puts an inline object into a
 * store, and ObjectStoryOwner then measures, names and writes it. The methods of that owner cast
 * each listed object to RawInlineObject without a check, so a store written through it may hold
 * only objects of that type.
 */
#include "support/host_object_fixture.h"

#include <cstring>

#include "host/host_block_format.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"

namespace mwtest {

using namespace mw;
using namespace mw::hostfmt;

namespace {

// The inline object of a test: its record bytes and its two texts.
class RawInlineObject : public StoryObject {
  public:
    // Head and data together, exactly the bytes that WriteObjectRecords copies out.
    Bytes record;
    std::u16string name, signatureText;
    // Makes FillObjectPositions set the lowest signature bit in this object's position record.
    bool signatureWithoutPicture = false;
};

void Put16(Bytes& b, size_t at, uint16_t v) { St16(b.data() + at, v); }
void Put32(Bytes& b, size_t at, uint32_t v) { St32(b.data() + at, v); }

}  // namespace

// Copies at most three letters and stops at the NUL, so "" leaves the letter bytes zero; `letters`
// itself must not be null. The part size counts the head as well as the picture.
Bytes PicturePart(const char* letters, const Bytes& picture) {
    using PS = hostobj::PictureSubRecord;
    Bytes b(PS::kPictureAt + picture.size(), 0);
    Put16(b, PS::kMarker, PS::kMarkerValue);
    Put32(b, PS::kPartSize, uint32_t(b.size()));
    Put16(b, PS::kHorizontalScale, 100);
    Put16(b, PS::kVerticalScale, 100);
    for (size_t i = 0; i < 3 && letters[i] != 0; ++i) b[PS::kTypeLetters + i] = uint8_t(letters[i]);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!picture.empty()) std::memcpy(b.data() + PS::kPictureAt, picture.data(), picture.size());
    return b;
}

Bytes LinkedPicturePart(const std::string& ansiName, const std::u16string& target) {
    using PS = hostobj::PictureSubRecord;
    // Counts bytes, including the two-byte terminator: a target of 5 units gives 12.
    const size_t entryLength = 2 * target.size() + 2;
    // Head, name, two zero bytes, 12-byte entry head, entry text and 12 closing zero bytes. The
    // zero fill supplies the terminators, which are not written below.
    Bytes b(PS::kSize + ansiName.size() + 2 + 12 + entryLength + 12, 0);
    Put16(b, PS::kMarker, PS::kMarkerValue);
    Put32(b, PS::kPartSize, uint32_t(b.size()));
    // The field has 16 bits, so the name must stay below 65536 bytes; the two zero bytes behind it
    // are not counted.
    Put16(b, PS::kLinkLength, uint16_t(ansiName.size()));
    std::memcpy(b.data() + PS::kSize, ansiName.data(), ansiName.size());
    // The link entry starts behind the name and its zero bytes: tag at +0, byte length at +4, text
    // at +12, with +8 to +11 left zero.
    size_t at = PS::kSize + ansiName.size() + 2;
    Put32(b, at, PS::kLinkTag);
    Put32(b, at + 4, uint32_t(entryLength));
    for (size_t i = 0; i < target.size(); ++i) Put16(b, at + 12 + 2 * i, target[i]);
    return b;
}

// The payload offset equals the head size, so the payload follows the head directly. The picture
// part gets no field of its own here; it begins at payload offset plus payload length.
Bytes DataBlock(const Bytes& payload, const Bytes& picturePart, uint32_t version) {
    using DB = hostobj::ObjectDataBlock;
    Bytes b(DB::kSize, 0);
    Put32(b, DB::kVersion, version);
    Put32(b, DB::kPayloadOffset, DB::kSize);
    Put32(b, DB::kPayloadLength, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    b.insert(b.end(), picturePart.begin(), picturePart.end());
    return b;
}

Bytes OleItem(const Bytes& storage) {
    using OI = hostobj::OleItem;
    Bytes b(OI::kFixedSize + storage.size(), 0);
    // Derived from the storage alone: 1000 bytes of storage give 1054.
    Put32(b, OI::kItemSize, uint32_t(storage.size() + 54));
    Put16(b, OI::kMarker, 0xFFFF);
    Put16(b, OI::kClassNameLength, 10);
    std::memcpy(b.data() + OI::kClassName, OI::kClassNameText, OI::kClassNameSize);
    Put32(b, OI::kVersion, 256);
    Put32(b, OI::kItemNumber, 1);
    Put32(b, OI::kOne, 1);
    Put32(b, OI::kFormat, 0x10000);
    Put32(b, OI::kStorageLength, uint32_t(storage.size()));
    if (!storage.empty()) std::memcpy(b.data() + OI::kStorage, storage.data(), storage.size());
    return b;
}

Bytes FrameData(const Bytes& storyBuffer) {
    // The frame's data is the layout document: a host document buffer whose
    // head gives the block count at +2 and the first block's offset at +4.
    return storyBuffer;
}

Bytes PngBytes(size_t size) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The filler is the index times 7 modulo 256, so it depends only on the position: byte 8 is
    // 56, byte 37 is 3 (259 - 256).
    for (size_t i = b.size(); i < size; ++i) b.push_back(uint8_t(i * 7));
    // Matters for a `size` below 8, where it cuts the signature short.
    b.resize(size);
    return b;
}

// Has to agree with the distance WriteObjectRecords advances; both take it from record.size().
uint64_t ObjectStoryOwner::MeasureObjectRecords(const StoryObjectList& objects) {
    uint64_t total = 0;
    for (const auto& o : objects) total += static_cast<const RawInlineObject&>(*o).record.size();
    return total;
}

// Writes the records back to back in list order and returns the end. `out` needs room for the
// total of MeasureObjectRecords.
uint8_t* ObjectStoryOwner::WriteObjectRecords(uint8_t* out, const StoryObjectList& objects) {
    for (const auto& o : objects) {
        const Bytes& r = static_cast<const RawInlineObject&>(*o).record;
        if (!r.empty()) std::memcpy(out, r.data(), r.size());
        out += r.size();
    }
    return out;
}

// An empty text gets id 0 and adds nothing to the table; otherwise the id is what Add returns.
void ObjectStoryOwner::TranslateObjectNames(const StoryObjectList& objects, CStringTable& block) {
    for (const auto& o : objects) {
        auto& raw = static_cast<RawInlineObject&>(*o);
        raw.nameId = raw.name.empty() ? 0 : block.Add(raw.name);
        raw.secondNameId = raw.signatureText.empty() ? 0 : block.Add(raw.signatureText);
    }
}

uint8_t* ObjectStoryOwner::FillObjectPositions(uint8_t* out, const StoryObjectList& objects) {
    // The base class has to write first, since the loop only ORs a bit into finished records.
    // `out` is kept as the start, because `p` is returned as the end.
    uint8_t* p = HostStoryOwner::FillObjectPositions(out, objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (static_cast<const RawInlineObject&>(*objects[i]).signatureWithoutPicture) {
            out[i * HostObjectPosition::kSize + HostObjectPosition::kSignature] |= 1;
        }
    }
    return p;
}

// The anchor is the text length at the time of the call, so the place of this call among the text
// appends decides the position.
void AddInlineObject(TextStore& store, const InlineObjectInput& input) {
    using IH = hostobj::InlineHead;
    auto object = std::make_shared<RawInlineObject>();
    Bytes& r = object->record;
    r.assign(IH::kSize, 0);
    Put32(r, IH::kType, input.type);
    Put16(r, IH::kFlags, input.flags);
    Put16(r, IH::kHorizontalScale, input.horizontalScale);
    Put16(r, IH::kVerticalScale, input.verticalScale);
    Put16(r, IH::kWidth, input.width);
    Put16(r, IH::kHeight, input.height);
    Put32(r, IH::kDataSize, uint32_t(input.data.size()));
    r.insert(r.end(), input.data.begin(), input.data.end());
    object->name = input.name;
    object->signatureText = input.signatureText;
    object->signatureWithoutPicture = input.signatureWithoutPicture;
    object->anchorPosition = store.TextLength();
    store.objects.push_back(object);
}

SharedBuffer PageObjectRecord(const PageObjectInput& input) {
    using PH = hostobj::PageHead;
    using PL = hostobj::Placement;
    // Counts UTF-16 units with the terminator, but an empty name takes none at all: "Box" gives 4,
    // "" gives 0.
    const uint32_t nameUnits = input.name.empty() ? 0 : uint32_t(input.name.size() + 1);
    const uint32_t placement = PL::kSize + 2 * nameUnits;
    // Covers data and placement together. With 100 data bytes and the name "Box", the placement is
    // PL::kSize + 8 and this is PL::kSize + 108.
    const uint32_t dataSize = uint32_t(input.data.size()) + placement;
    SharedBuffer buffer;
    // The name's terminator and the head fields not set below are never written, so they depend on
    // this zero fill.
    uint8_t* p = buffer.Resize(PH::kSize + dataSize, SharedBuffer::kZeroAll);
    St32(p + PH::kPlacementLength, placement);
    St16(p + PH::kType, input.type);
    St16(p + PH::kWrap, input.wrap);
    St16(p + PH::kPageX, uint16_t(input.x));
    St32(p + PH::kPageY, input.y);
    // The head holds 16-bit sizes capped at 32767, while the placement keeps the full value: a
    // width of 40000 is 32767 here and 40000 there.
    St16(p + PH::kWidth, uint16_t(std::min<uint32_t>(input.width, 32767)));
    St16(p + PH::kHeight, uint16_t(std::min<uint32_t>(input.height, 32767)));
    St16(p + PH::kHorizontalScale, input.horizontalScale);
    St16(p + PH::kFlags, input.flags);
    St32(p + PH::kDataSize, dataSize);
    St16(p + PH::kVerticalScale, input.verticalScale);
    St16(p + PH::kDistanceLeft, input.distances[0]);
    St16(p + PH::kDistanceTop, input.distances[1]);
    St16(p + PH::kDistanceRight, input.distances[2]);
    St16(p + PH::kDistanceBottom, input.distances[3]);
    if (!input.data.empty()) std::memcpy(p + PH::kSize, input.data.data(), input.data.size());
    // The placement starts right behind the data, and the name follows its fixed fields.
    uint8_t* q = p + PH::kSize + input.data.size();
    St32(q + PL::kNameLength, nameUnits);
    St32(q + PL::kDrawingOrder, uint32_t(input.zOrder));
    St32(q + PL::kWidth, input.width);
    St32(q + PL::kHeight, input.height);
    St32(q + PL::kPosition, input.anchor);
    for (size_t i = 0; i < input.name.size(); ++i) St16(q + PL::kSize + 2 * i, input.name[i]);
    return buffer;
}

}  // namespace mwtest
