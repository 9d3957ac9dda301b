/*
 * Converts the host object heads and sub-records between structs and their little-endian bytes.
 * Each EncodeTo writes at fixed offsets without a bounds check, so the caller provides the space.
 * Each DecodeFrom proves with Fits that the bytes lie before limit ahead of reading them, and
 * leaves *out untouched when it returns false. Where a check depends on a decoded value, the
 * fields are gathered in a local copy that is assigned at the end.
 */
#include "host/host_object_record.h"

#include <cstring>

#include "host/le_bytes.h"

namespace mw {
namespace hostobj {

using namespace hostfmt;

namespace {

// Compares the remaining length with size instead of forming p + size, which could run past the
// buffer or wrap. The p <= limit test comes first because a negative difference would turn into a
// huge unsigned one.
bool Fits(const uint8_t* p, const uint8_t* limit, uint64_t size) {
    return p <= limit && uint64_t(limit - p) >= size;
}

}  // namespace

// The fields cover all 20 bytes, so the buffer needs no clearing beforehand.
void InlineHead::EncodeTo(uint8_t* p) const {
    St32(p + kType, type);
    St16(p + kFlags, flags);
    St16(p + kHorizontalScale, horizontalScale);
    St16(p + kVerticalScale, verticalScale);
    St16(p + kWidth, width);
    St16(p + kHeight, height);
    St16(p + kUniformScale, uniformScale);
    St32(p + kDataSize, dataSize);
}

bool InlineHead::DecodeFrom(const uint8_t* p, const uint8_t* limit, InlineHead* out) {
    // Covers the head alone; dataSize is returned as read and is not compared with limit.
    if (!Fits(p, limit, kSize)) return false;
    out->type = Ld32(p + kType);
    out->flags = Ld16(p + kFlags);
    out->horizontalScale = Ld16(p + kHorizontalScale);
    out->verticalScale = Ld16(p + kVerticalScale);
    out->width = Ld16(p + kWidth);
    out->height = Ld16(p + kHeight);
    out->uniformScale = Ld16(p + kUniformScale);
    out->dataSize = Ld32(p + kDataSize);
    return true;
}

void AnchoredHead::EncodeTo(uint8_t* p) const {
    // Bytes 0..3 and 40..43 belong to no field; writing them as 0 leaves no stale buffer content
    // in the record.
    St32(p, 0);
    St16(p + kType, type);
    St16(p + kWrap, wrap);
    St16(p + kAnchor, anchor);
    // The cast keeps the two's complement bits, so -720 is stored as 0xFFFFFD30 and LdI32 reads
    // -720 again.
    St32(p + kX, uint32_t(x));
    St32(p + kY, uint32_t(y));
    St32(p + kWidth, width);
    St32(p + kHeight, height);
    St16(p + kHorizontalScale, horizontalScale);
    St16(p + kVerticalScale, verticalScale);
    St16(p + kFlags, flags);
    // Follows the order left, top, right, bottom: i = 3 lands on 32 + 6 = 38, kDistanceBottom.
    for (uint32_t i = 0; i < 4; ++i) St16(p + kDistanceLeft + 2 * i, distances[i]);
    St32(p + 40, 0);
    St16(p + kNameId, nameId);
    St32(p + kDrawingOrder, uint32_t(drawingOrder));
    St16(p + kTransparency, transparency);
    St16(p + kUnplacedSignature, unplacedSignature);
    St16(p + kSecondNameId, secondNameId);
    St32(p + kDataSize, dataSize);
}

bool AnchoredHead::DecodeFrom(const uint8_t* p, const uint8_t* limit, AnchoredHead* out) {
    if (!Fits(p, limit, kSize)) return false;
    out->type = Ld16(p + kType);
    out->wrap = Ld16(p + kWrap);
    out->anchor = Ld16(p + kAnchor);
    out->x = LdI32(p + kX);
    out->y = LdI32(p + kY);
    out->width = Ld32(p + kWidth);
    out->height = Ld32(p + kHeight);
    out->horizontalScale = Ld16(p + kHorizontalScale);
    out->verticalScale = Ld16(p + kVerticalScale);
    out->flags = Ld16(p + kFlags);
    for (uint32_t i = 0; i < 4; ++i) out->distances[i] = Ld16(p + kDistanceLeft + 2 * i);
    out->nameId = Ld16(p + kNameId);
    out->drawingOrder = LdI32(p + kDrawingOrder);
    out->transparency = Ld16(p + kTransparency);
    out->unplacedSignature = Ld16(p + kUnplacedSignature);
    out->secondNameId = Ld16(p + kSecondNameId);
    out->dataSize = Ld32(p + kDataSize);
    return true;
}

// The placement part ends the record, so readers find it from both lengths: with dataSize 160 and
// placementLength 60 it starts at 36 + 160 - 60 = 136 and ends at 196.
void PageHead::EncodeTo(uint8_t* p) const {
    St32(p + kPlacementLength, placementLength);
    St16(p + kType, type);
    St16(p + kWrap, wrap);
    St16(p + kPageX, pageX);
    St32(p + kPageY, pageY);
    St16(p + kWidth, width);
    St16(p + kHeight, height);
    St16(p + kHorizontalScale, horizontalScale);
    St16(p + kFlags, flags);
    St32(p + kDataSize, dataSize);
    // The vertical scale lies behind the data size, apart from the horizontal one at 18.
    St16(p + kVerticalScale, verticalScale);
    for (uint32_t i = 0; i < 4; ++i) St16(p + kDistanceLeft + 2 * i, distances[i]);
}

bool PageHead::DecodeFrom(const uint8_t* p, const uint8_t* limit, PageHead* out) {
    if (!Fits(p, limit, kSize)) return false;
    out->placementLength = Ld32(p + kPlacementLength);
    out->type = Ld16(p + kType);
    out->wrap = Ld16(p + kWrap);
    out->pageX = Ld16(p + kPageX);
    out->pageY = Ld32(p + kPageY);
    out->width = Ld16(p + kWidth);
    out->height = Ld16(p + kHeight);
    out->horizontalScale = Ld16(p + kHorizontalScale);
    out->flags = Ld16(p + kFlags);
    out->dataSize = Ld32(p + kDataSize);
    out->verticalScale = Ld16(p + kVerticalScale);
    for (uint32_t i = 0; i < 4; ++i) out->distances[i] = Ld16(p + kDistanceLeft + 2 * i);
    return true;
}

void Placement::EncodeTo(uint8_t* p) const {
    // Must come before the stores: bytes 0..7 and 40..43 have no field and would otherwise keep
    // old content.
    std::memset(p, 0, kSize);
    St32(p + kNameLength, nameLength);
    St32(p + kDrawingOrder, uint32_t(drawingOrder));
    St16(p + kTransparency, transparency);
    St32(p + kWidth, width);
    St32(p + kHeight, height);
    St32(p + kPosition, position);
    St16(p + kHorizontalCode, horizontalCode);
    St16(p + kVerticalCode, verticalCode);
    St16(p + kUnplacedSignature, unplacedSignature);
    St32(p + kSecondNameLength, secondNameLength);
}

bool Placement::DecodeFrom(const uint8_t* p, const uint8_t* limit, Placement* out) {
    if (!Fits(p, limit, kSize)) return false;
    Placement r;
    r.nameLength = Ld32(p + kNameLength);
    r.drawingOrder = LdI32(p + kDrawingOrder);
    r.transparency = Ld16(p + kTransparency);
    r.width = Ld32(p + kWidth);
    r.height = Ld32(p + kHeight);
    r.position = Ld32(p + kPosition);
    r.horizontalCode = Ld16(p + kHorizontalCode);
    r.verticalCode = Ld16(p + kVerticalCode);
    r.unplacedSignature = Ld16(p + kUnplacedSignature);
    r.secondNameLength = Ld32(p + kSecondNameLength);
    // Names of 5 and 3 units need 44 + 2 * 8 = 60 bytes. The sum is taken in 64 bits, since a
    // length of 0x80000000 doubled would wrap to 0 in 32 bits and pass.
    if (!Fits(p, limit, LengthFor(r.nameLength, r.secondNameLength))) return false;
    *out = r;
    return true;
}

// Writes the head only; the two zero bytes between it and kPictureAt are left to the caller.
void PictureSubRecord::EncodeTo(uint8_t* p) const {
    St16(p, 0);
    St16(p + kMarker, kMarkerValue);
    St32(p + kPartSize, partSize);
    St16(p + kHorizontalScale, horizontalScale);
    St16(p + kVerticalScale, verticalScale);
    St32(p + 12, 0);
    St16(p + kLinkLength, linkLength);
    St16(p + kExtraLength, extraLength);
    std::memcpy(p + kTypeLetters, typeLetters, 3);
    St8(p + kTypeLetters + 3, 0);
}

bool PictureSubRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit, PictureSubRecord* out) {
    if (!Fits(p, limit, kSize) || Ld16(p + kMarker) != kMarkerValue) return false;
    PictureSubRecord r;
    r.partSize = Ld32(p + kPartSize);
    // A part size counts its own head, so 24 is the smallest accepted value, and subtracting the
    // head from it cannot wrap.
    if (r.partSize < kSize || !Fits(p, limit, r.partSize)) return false;
    r.horizontalScale = Ld16(p + kHorizontalScale);
    r.verticalScale = Ld16(p + kVerticalScale);
    r.linkLength = Ld16(p + kLinkLength);
    r.extraLength = Ld16(p + kExtraLength);
    std::memcpy(r.typeLetters, p + kTypeLetters, 3);
    *out = r;
    return true;
}

void PictureTrailer::EncodeTo(uint8_t* p) const {
    std::memcpy(p + kKey, kKeyBytes, sizeof kKeyBytes);
    St32(p + kPictureEnd, pictureEnd);
    St32(p + kEntryLength, entryLength);
    // Clears the 32 bytes from offset 24 to the end of the 56.
    std::memset(p + kEntryLength + 4, 0, kSize - kEntryLength - 4);
}

// Only the key identifies a trailer. p points at the trailer and not at the start of the part, so
// pictureEnd and entryLength are returned without being compared with the part.
bool PictureTrailer::DecodeFrom(const uint8_t* p, const uint8_t* limit, PictureTrailer* out) {
    if (!Fits(p, limit, kSize) || std::memcmp(p + kKey, kKeyBytes, sizeof kKeyBytes) != 0)
        return false;
    out->pictureEnd = Ld32(p + kPictureEnd);
    out->entryLength = Ld32(p + kEntryLength);
    return true;
}

void ObjectDataBlock::EncodeTo(uint8_t* p) const {
    St32(p + kVersion, version);
    St32(p + kPayloadOffset, payloadOffset);
    St32(p + kPayloadLength, payloadLength);
    St32(p + kReserved, 0);
}

bool ObjectDataBlock::DecodeFrom(const uint8_t* p, const uint8_t* limit, ObjectDataBlock* out) {
    if (!Fits(p, limit, kSize)) return false;
    ObjectDataBlock r;
    r.version = Ld32(p + kVersion);
    r.payloadOffset = Ld32(p + kPayloadOffset);
    r.payloadLength = Ld32(p + kPayloadLength);
    // An offset below 16 would place the payload inside this head; a larger one is accepted. In 32
    // bits, offset 16 plus length 0xFFFFFFF0 would wrap to 0 and seem to fit.
    if (r.payloadOffset < kSize || !Fits(p, limit, uint64_t(r.payloadOffset) + r.payloadLength))
        return false;
    *out = r;
    return true;
}

void OleItem::EncodeTo(uint8_t* p) const {
    // Clears the head up to the storage, including the gaps at 6 and 36; the trailer lies outside
    // this range and gets its zeros explicitly.
    std::memset(p, 0, kStorage);
    // The item size leaves out its own four bytes: a storage of 512 bytes gives 566 in an item of
    // 570, with the trailer at 554.
    St32(p + kItemSize, storageLength + (kFixedSize - 4));
    St16(p + kMarker, 0xFFFF);
    St16(p + kClassNameLength, kClassNameSize);
    // Copies 10 characters without the terminator, as the version field begins directly behind
    // them at 20.
    std::memcpy(p + kClassName, kClassNameText, kClassNameSize);
    St32(p + kVersion, 256);
    St32(p + kItemNumber, itemNumber);
    St32(p + kOne, 1);
    St32(p + kFormat, 0x00010000);
    St32(p + kStorageLength, storageLength);
    uint8_t* trailer = p + kStorage + storageLength;
    St32(trailer, 0);
    St32(trailer + 4, 0);
    St32(trailer + 8, widthPixels);
    St32(trailer + 12, heightPixels);
}

bool OleItem::DecodeFrom(const uint8_t* p, const uint8_t* limit, OleItem* out) {
    // Secures just the 42 head bytes; the trailer is read only after the storage length has been
    // checked as well.
    if (!Fits(p, limit, kStorage)) return false;
    if (Ld16(p + kMarker) != 0xFFFF || Ld16(p + kClassNameLength) != kClassNameSize ||
        std::memcmp(p + kClassName, kClassNameText, kClassNameSize) != 0)
        return false;
    OleItem r;
    r.storageLength = Ld32(p + kStorageLength);
    // The 64-bit sum cannot wrap, so a storage length close to 0xFFFFFFFF never matches the 32-bit
    // item size.
    if (Ld32(p + kItemSize) != uint64_t(r.storageLength) + (kFixedSize - 4) ||
        !Fits(p, limit, uint64_t(kFixedSize) + r.storageLength))
        return false;
    r.itemNumber = Ld32(p + kItemNumber);
    const uint8_t* trailer = p + kStorage + r.storageLength;
    r.widthPixels = Ld32(trailer + 8);
    r.heightPixels = Ld32(trailer + 12);
    *out = r;
    return true;
}

}  // namespace hostobj
}  // namespace mw
