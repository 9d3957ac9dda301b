// The host object records of the import: how large a CObject's record is
// under each head kind, its bytes (object data block and payload, OLE item,
// picture sub-record with the embedded or linked picture), the 42-byte
// position records of inline objects, the maker's HostObject extension and
// the picture part that a relationship names.
//
// Pictures are outside input. A record is measured in 64 bits and refused
// beyond kMaxObjectRecord; the type of the picture bytes is sniffed before
// any metafile header is written; a part that is missing, unreadable or of
// another size when the record is written leaves its area zero; a link is
// recorded by name and never opened.
#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/memory.h"
#include "common/metafile.h"
#include "common/value_format.h"
#include "common/value_parse.h"
#include "host/host_object.h"
#include "host/host_layout_requests.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "host/placeholder_picture.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_reader_util.h"
#include "platform/code_page.h"

namespace mw {

using namespace hostfmt;
using hostobj::AnchoredHead;
using hostobj::InlineHead;
using hostobj::ObjectDataBlock;
using hostobj::OleItem;
using hostobj::PageHead;
using hostobj::PictureSubRecord;

namespace {

// The largest record the host takes: its sizes are u32 and blocks keep
// their lengths in 32 bits.
constexpr uint64_t kMaxObjectRecord = 0x7FFFFFFF;
// A link name longer than this is refused (its ANSI length is a u16).
constexpr size_t kMaxLinkChars = 0x7FFF;

// These numbers are the content types that PictureTypeLetters maps to letters. The unknown image
// type, 68, has no letters there, so a picture still of that type when it is written gets
// contentType -1.
constexpr int32_t kTypePng = 63, kTypeBmp = 75, kTypeEmf = 76, kTypeWmf = kMetafileContentType,
                  kTypeUnknownImage = 68;

// Kind 0 is an inline object, 1 an anchored one and 2 a page object. Any other kind gives 0, which
// the measuring method reports as no record and the writing method answers by writing nothing.
uint32_t HeadSize(uint32_t kind) {
    switch (kind) {
        case 0:
            return InlineHead::kSize;
        case 1:
            return AnchoredHead::kSize;
        case 2:
            return PageHead::kSize;
        default:
            return 0;
    }
}

// These types carry a data block and payload between the head and the picture sub-record.
// Measuring and writing both ask here, so a type added to the list changes both sides.
bool HasDataBlock(uint32_t type) {
    return type == CObject::kChart || type == CObject::kBarcode || type == CObject::kDrawing;
}

bool IsRecordType(uint32_t type) {
    return type == CObject::kPicture || type == CObject::kOleObject || HasDataBlock(type) ||
           type == CObject::kSignatureLine;
}

}  // namespace

// Callers copy exactly three characters and supply their own terminator where one is needed, so
// longer extensions appear shortened. Null means that the type has no letters, and callers must
// test for it.
const char* dmlread::PictureTypeLetters(int32_t contentType) {
    switch (contentType) {
        case 48: return "dng";
        case 50: return "gif";
        case 51: return "hei";
        case 57: return "jpg";
        case 60: return "pcx";
        case 61: return "pct";
        case 63: return "png";
        case 64: return "svg";
        case 65: return "tga";
        case 67: return "tif";
        case 71: return "dds";
        case 72: return "wdp";
        case 73: return "web";
        case 75: return "bmp";
        case 76: return "emf";
        case 77: return "ico";
        case 80: return "wmf";
        default: return nullptr;
    }
}

namespace {

// The picture type that the bytes themselves declare (PNG or BMP), -1 when
// they declare neither.
int32_t SniffPictureType(const uint8_t* p, uint64_t size) {
    // Each size test comes before the bytes are touched, so short or empty input is not read past
    // its end. A result of -1 tells callers to keep the type they already have.
    static constexpr uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(p, kPng, 8) == 0) return kTypePng;
    if (size > 2 && p[0] == 'B' && p[1] == 'M') return kTypeBmp;
    return -1;
}

// An enhanced metafile: record type 1 and the " EMF" signature at 40.
bool IsEmfHeader(const uint8_t* p, uint64_t size) {
    // The minimum of 44 bytes covers the four signature bytes that start at offset 40, so both
    // loads stay inside the buffer.
    return size >= 44 && Ld32(p) == 1 && Ld32(p + 40) == 0x464D4520;
}

// Only the low 16 bits are kept, and a result of 0 becomes 1 so that no record holds a zero scale.
// 100 stays 100, while 0 and 65536 both give 1.
uint16_t Scale16(uint32_t scale) {
    const uint16_t s = uint16_t(scale);
    return s == 0 ? 1 : s;
}

// The record stores sizes in 16 bits: -20 becomes 0 and 40000 becomes 32767.
uint16_t Capped16(int32_t twips) { return uint16_t(std::clamp<int32_t>(twips, 0, 32767)); }

// An entry that names a picture's extension: three letters and the
// terminator, in UTF-16.
constexpr uint64_t kExtensionEntry = hostobj::PictureEntry::kHeadSize + 8;

// The entries of an SVG's fallback: its extension and its bytes.
uint64_t FallbackEntriesSize(const CObject& object) {
    // This sum must match what WriteFallbackEntries writes, byte for byte. The part's name decides
    // whether there is a fallback at all; its length alone does not.
    if (object.fallbackPartName.empty()) return 0;
    return kExtensionEntry + hostobj::PictureEntry::kHeadSize + object.fallbackLength;
}

// What an embedded SVG's fallback adds behind the SVG bytes: its entries and
// the trailer that finds them.
uint64_t FallbackAreaSize(const CObject& object) {
    // The trailer is counted only when there are entries for it to find, just as
    // WriteEmbeddedPicture calls WriteSvgFallback only when a fallback part is named.
    const uint64_t entries = FallbackEntriesSize(object);
    return entries == 0 ? 0 : entries + hostobj::PictureTrailer::kSize;
}

// What a linked SVG's fallback adds among the link's entries: the SVG's
// extension (a link carries no type letters) and the fallback's entries.
uint64_t LinkedFallbackSize(const CObject& object) {
    const uint64_t entries = FallbackEntriesSize(object);
    return entries == 0 ? 0 : kExtensionEntry + entries;
}

uint8_t* WriteExtensionEntry(uint8_t* p, uint32_t tag, int32_t contentType) {
    using hostobj::PictureEntry;
    const char* letters = dmlread::PictureTypeLetters(contentType);
    St32(p + PictureEntry::kTag, tag);
    // The stored length leaves out the entry's own head: three UTF-16 letters and a terminator
    // make 8 bytes. An unknown type writes zeros for the letters, so the entry keeps the size that
    // was measured.
    St32(p + PictureEntry::kLength, uint32_t(kExtensionEntry - PictureEntry::kHeadSize));
    St32(p + 8, 0);
    p += PictureEntry::kHeadSize;
    for (int i = 0; i < 3; ++i, p += 2) St16(p, letters != nullptr ? uint8_t(letters[i]) : 0);
    St16(p, 0);
    return p + 2;
}

// The fallback's entries: its extension, then its bytes (zeros when they
// could not be read again).
uint8_t* WriteFallbackEntries(uint8_t* p, const CObject& object, const uint8_t* bytes) {
    using hostobj::PictureEntry;
    // The result lies equally far on whether or not the bytes could be read, because the length
    // was fixed when the record was measured.
    p = WriteExtensionEntry(p, PictureEntry::kTagFallbackExtension, object.fallbackContentType);
    St32(p + PictureEntry::kTag, PictureEntry::kTagFallbackBytes);
    St32(p + PictureEntry::kLength, object.fallbackLength);
    St32(p + 8, 0);
    p += PictureEntry::kHeadSize;
    if (bytes != nullptr)
        std::memcpy(p, bytes, object.fallbackLength);
    else
        std::memset(p, 0, object.fallbackLength);
    return p + object.fallbackLength;
}

// Whether the record of a metafile picture gets the object's 22-byte
// placeable header in front of the bytes.
bool NeedsPlaceableHeader(const CObject& object) {
    // Measuring and writing both ask this, and the answers must agree or the record would be 22
    // bytes longer or shorter than its measured size. The content type and the header flag must
    // not change in between in a way that alters the answer.
    return object.contentType == kTypeWmf && (object.flags & CObject::kHasPlaceableHeader) == 0;
}

}  // namespace

// ---- measuring

uint64_t CImport::MeasureObjectRecord(CObject& object, uint32_t kind) {
    // Measuring also prepares the object: it can create the OLE storage, make a blank metafile,
    // correct the content type and set the kind and the signature flag. It therefore has to run
    // before WriteObjectRecord, which relies on these results. A result of 0 means that no record
    // can be made.
    const uint64_t h = HeadSize(kind);
    if (h == 0 || !IsRecordType(object.kind)) return 0;
    if (object.kind == CObject::kSignatureLine) {
        // A signature line gets a picture only when the producer is known and the picture is not
        // the placeholder. Otherwise its record is the bare head. WriteObjectRecord and
        // FillObjectPositions later read the flag set below to tell the two cases apart.
        if ((settings_.status & ImportSettingsProps::kProducerKnown) == 0 ||
            (object.flags & CObject::kPlaceholderPicture) != 0)
            return h;
        object.flags |= CObject::kSignaturePlaced;
    }
    // The 16 bytes are the data block in front of the payload, so a payload of 1000 bytes adds
    // 1016. Widening to 64 bits first keeps a huge payload length from wrapping round.
    const uint64_t extra = HasDataBlock(object.kind) ? uint64_t(object.payloadLength) + 16 : 0;
    uint64_t size = 0;
    // An embedding becomes an OLE object once its storage is made.
    if (object.oleObject != nullptr && object.storage.Empty() && object.kind != CObject::kOleObject)
        MakeOleObjectData(object);
    if (object.kind == CObject::kOleObject ||
        (object.oleObject != nullptr && !object.storage.Empty())) {
        // The embedding's compound file (made by the OLE code) is the data.
        if (object.storage.Empty()) return 0;
        // The new kind sends WriteObjectRecord down its OLE branch, which writes neither data
        // block nor picture. That is why `extra` is left out of this sum.
        object.kind = CObject::kOleObject;
        size = h + object.storage.Size() + OleItem::kFixedSize;
    } else {
        // A blank metafile has to exist before the picture is measured, because its bytes and
        // length enter the sum below.
        if (object.flags & CObject::kNeedsBlankMetafile)
            object.MakeMetafilePicture(object.width, object.height);
        if (!object.linkName.empty()) {
            if (object.linkName.size() > kMaxLinkChars) return 0;
            // The UTF-16 name takes 2 bytes a character and the fixed parts take 52: the
            // sub-record head, the ANSI terminator, the link entry's head, the UTF-16 terminator
            // and 12 closing zeros. A name of 10 characters gives 2 * (10 + 26) = 72, plus its
            // ANSI form.
            size = h + LinkAnsiLength(object) + 2 * (uint64_t(object.linkName.size()) + 26) + extra +
                   LinkedFallbackSize(object);
        } else {
            const SharedBuffer& own = object.PictureData();
            if (!own.Empty()) {
                // Bytes the object holds: their own type decides.
                const int32_t sniffed = SniffPictureType(own.Data(), own.Size());
                if (sniffed >= 0) object.contentType = sniffed;
                object.pictureLength = uint32_t(std::min<uint64_t>(own.Size(), UINT32_MAX));
            }
            // These terms follow the order in which the picture is written: head, data block,
            // sub-record, placeable header if one is needed, picture bytes and fallback. A new
            // part in WriteEmbeddedPicture needs its term here.
            size = uint64_t(object.pictureLength) + PictureSubRecord::kPictureAt + h + extra +
                   (NeedsPlaceableHeader(object) ? kPlaceableHeaderSize : 0) +
                   FallbackAreaSize(object);
        }
    }
    return size <= kMaxObjectRecord ? size : 0;
}

uint64_t CImport::MeasureObjectRecords(const StoryObjectList& objects) {
    uint64_t total = 0;
    for (const std::shared_ptr<StoryObject>& entry : objects) {
        CObject* object = dynamic_cast<CObject*>(entry.get());
        if (object == nullptr) continue;
        const uint64_t size = MeasureObjectRecord(*object, 0);
        // One object that cannot be recorded refuses the whole list. An empty list also gives 0,
        // so the caller cannot tell these cases apart by the result. Entries that are not CObjects
        // are passed over, as WriteObjectRecords does.
        if (size == 0) return 0;
        total += size;
        if (total > kMaxObjectRecord) return 0;
    }
    return total;
}

uint32_t CImport::LinkAnsiLength(const CObject& object) const {
    // Passing no output buffer asks for the converted length, without a terminator because the
    // input length is given. A failure or a length above 65535 gives 0, and the link is then
    // recorded by its UTF-16 name alone. Measuring and writing both call this, which keeps their
    // sizes equal.
    const int32_t n = platform::WideCharToMultiByte(
        hostCodePage_ ? hostCodePage_ : 1252, 0, object.linkName.data(),
        int32_t(object.linkName.size()), nullptr, 0, nullptr, nullptr);
    return n > 0 && n <= 0xFFFF ? uint32_t(n) : 0;
}

// ---- writing

uint8_t* CImport::WriteObjectRecord(uint8_t* out, CObject& object, uint32_t kind) {
    const uint32_t h = HeadSize(kind);
    if (h == 0 || !IsRecordType(object.kind)) return out;
    uint16_t flags = uint16_t(((object.flags & CObject::kNoMove) ? 0x0100 : 0) |
                              ((object.flags & CObject::kNoResize) ? 0x0200 : 0));
    // The data is written before the head, because the head stores the data's size. The caller
    // must supply room for the measured size, and for kinds 1 and 2 a head whose other fields are
    // already in place.
    uint8_t* p = out + h;
    bool pictureFollows = true;
    if (HasDataBlock(object.kind)) {
        ObjectDataBlock block;
        block.version = object.dataVersion;
        // The block records the bytes really present, while `p` moves on by the declared length.
        // With 100 declared and 60 held, 60 are recorded and copied and the next part starts 100
        // bytes on. The gap is not written here, so the buffer must be zeroed beforehand.
        block.payloadLength = uint32_t(std::min<uint64_t>(object.payloadLength, object.data.Size()));
        block.EncodeTo(p);
        if (block.payloadLength) std::memcpy(p + ObjectDataBlock::kSize, object.data.Data(), block.payloadLength);
        // A payload shorter than its declared length leaves the rest zero.
        p += ObjectDataBlock::kSize + uint64_t(object.payloadLength);
    } else if (object.kind == CObject::kSignatureLine &&
               (object.flags & CObject::kSignaturePlaced) == 0) {
        // An unplaced signature line was measured as a bare head, so nothing may follow it; its
        // data size becomes 0.
        pictureFollows = false;
    } else if (object.kind == CObject::kOleObject) {
        flags = 0x4000;
        OleItem item;
        // Numbers rise in the order in which records are written, through a counter shared by the
        // whole import.
        item.itemNumber = ++oleItemNumber_;
        item.storageLength = uint32_t(object.storage.Size());
        // Twips become pixels at the output resolution: 2880 twips at 96 dpi are 192 pixels.
        item.widthPixels = uint32_t(MulDiv(object.width, int32_t(dpiX_), 1440));
        item.heightPixels = uint32_t(MulDiv(object.height, int32_t(dpiY_), 1440));
        item.EncodeTo(p);
        std::memcpy(p + OleItem::kStorage, object.storage.Data(), item.storageLength);
        p += OleItem::kFixedSize + uint64_t(item.storageLength);
        // The storage is released as soon as it has been copied, so an OLE record can be written
        // only once. Measuring the object again would find no storage and return 0.
        object.storage.Clear();
        pictureFollows = false;
    }
    uint8_t* picture = p;
    PictureSubRecord sub;
    if (pictureFollows) {
        sub.horizontalScale = Scale16(object.horizontalScale);
        sub.verticalScale = Scale16(object.verticalScale);
        // The sub-record is encoded after its picture because the two writers fill in its link
        // length or type letters, and its size is known only from where they stop.
        p = object.linkName.empty() ? WriteEmbeddedPicture(picture, object, sub)
                                    : WriteLinkedPicture(picture, object, sub);
        sub.partSize = uint32_t(p - picture);
        sub.EncodeTo(picture);
    }
    // The size covers everything behind the head: data block, payload, OLE item or picture.
    const uint32_t dataSize = uint32_t(p - (out + h));
    switch (kind) {
        case 0: {
            InlineHead head;
            head.type = object.kind;
            head.flags = flags;
            head.horizontalScale = Scale16(object.horizontalScale);
            head.verticalScale = Scale16(object.verticalScale);
            head.width = Capped16(object.width);
            head.height = Capped16(object.height);
            head.dataSize = dataSize;
            head.EncodeTo(out);
            break;
        }
        case 1:
            // An anchored or page head is patched field by field, since the rest of it belongs to
            // the caller. The flags are combined with those already stored, whereas the inline
            // head above is encoded as a whole.
            St16(out + AnchoredHead::kType, uint16_t(object.kind));
            St16(out + AnchoredHead::kHorizontalScale, Scale16(object.horizontalScale));
            St16(out + AnchoredHead::kVerticalScale, Scale16(object.verticalScale));
            St16(out + AnchoredHead::kFlags, uint16_t(Ld16(out + AnchoredHead::kFlags) | flags));
            St32(out + AnchoredHead::kDataSize, dataSize);
            break;
        default:
            St16(out + PageHead::kType, uint16_t(object.kind));
            St16(out + PageHead::kFlags, uint16_t(Ld16(out + PageHead::kFlags) | flags));
            break;
    }
    return p;
}

uint8_t* CImport::WriteLinkedPicture(uint8_t* part, const CObject& object, PictureSubRecord& sub) {
    const uint32_t n = LinkAnsiLength(object);
    uint8_t* p = part + PictureSubRecord::kSize;
    if (n) {
        platform::WideCharToMultiByte(hostCodePage_ ? hostCodePage_ : 1252, 0,
                                      object.linkName.data(), int32_t(object.linkName.size()),
                                      reinterpret_cast<char*>(p), int32_t(n), nullptr, nullptr);
    }
    sub.linkLength = uint16_t(n);
    p += n;
    St16(p, 0);
    p += 2;
    // The entry's length counts the name and its terminator but not the 12-byte entry head: a name
    // of 5 characters gives 12.
    const uint32_t bytes = uint32_t(2 * object.linkName.size() + 2);
    St32(p, PictureSubRecord::kLinkTag);
    St32(p + 4, bytes);
    St32(p + 8, 0);
    p += 12;
    for (char16_t c : object.linkName) {
        St16(p, uint16_t(c));
        p += 2;
    }
    St16(p, 0);
    p += 2;
    // The extension entry goes first because a link has no type letters in its sub-record.
    // LinkedFallbackSize counts the same entries.
    if (!object.fallbackPartName.empty()) {
        p = WriteExtensionEntry(p, hostobj::PictureEntry::kTagExtension, object.contentType);
        p = WriteFallbackEntries(p, object, ReadPicturePart(object.fallbackPartName, object.fallbackLength));
    }
    std::memset(p, 0, 12);
    return p + 12;
}

uint8_t* CImport::WriteEmbeddedPicture(uint8_t* part, CObject& object, PictureSubRecord& sub) {
    uint8_t* p = part + PictureSubRecord::kSize;
    // An embedded picture has no link name, so the name's terminator follows the sub-record head
    // directly.
    St16(p, 0);
    p += 2;
    if (NeedsPlaceableHeader(object)) {
        // The header gives the picture's extent. A made metafile is built again only when its
        // stored right or bottom edge is 0. Otherwise the header uses the object's size at 1440
        // units to the inch, or, when no size is known, 192 units at 96 to the inch. That is two
        // inches, the same as the 2880 twips used above.
        uint8_t* header = object.placeableHeader.data();
        const bool sized = object.width > 0 && object.height > 0;
        if (object.flags & CObject::kNeedsBlankMetafile) {
            // The made metafile keeps its length: only its header is redone.
            if (Ld16(header + 10) == 0 || Ld16(header + 12) == 0)
                object.MakeMetafilePicture(sized ? object.width : 2880, sized ? object.height : 2880);
        } else if (sized) {
            WritePlaceableHeader(header, 0, 0, int16_t(Capped16(object.width)),
                                 int16_t(Capped16(object.height)), 1440);
        } else {
            WritePlaceableHeader(header, 0, 0, 192, 192, 96);
        }
        std::memcpy(p, header, kPlaceableHeaderSize);
        p += kPlaceableHeaderSize;
    }
    // The picture bytes: the object's own, or the part's read again. Their
    // signature (sniffed when the object was measured or loaded) decides
    // the letters.
    const uint8_t* bytes = nullptr;
    uint64_t length = object.pictureLength;
    const SharedBuffer& own = object.PictureData();
    if (!own.Empty()) {
        bytes = own.Data();
        // The copy is held to the length that was measured. If the object now holds fewer bytes,
        // the rest of the area is filled with zeros below.
        length = std::min<uint64_t>(own.Size(), object.pictureLength);
    } else if (!object.partName.empty() && object.pictureLength) {
        bytes = ReadPicturePart(object.partName, object.pictureLength);
        if (bytes != nullptr) {
            const int32_t sniffed = SniffPictureType(bytes, length);
            // A WMF keeps its type whatever its bytes say, because the placeable header was
            // measured and written on the strength of that type.
            if (sniffed >= 0 && object.contentType != kTypeWmf) object.contentType = sniffed;
        }
    }
    const char* letters = dmlread::PictureTypeLetters(object.contentType);
    if (letters == nullptr)
        object.contentType = -1;
    else if (bytes != nullptr)  // unread bytes are not labelled
        std::memcpy(sub.typeLetters, letters, 3);
    if (bytes != nullptr) {
        std::memcpy(p, bytes, length);
        std::memset(p + length, 0, object.pictureLength - length);
    } else {
        std::memset(p, 0, object.pictureLength);
    }
    p += object.pictureLength;
    // The fallback must be read after the picture has been copied: ReadPicturePart reuses one
    // scratch buffer, and `bytes` may still point into it.
    if (!object.fallbackPartName.empty()) p = WriteSvgFallback(part, p, object);
    return p;
}

const uint8_t* CImport::ReadPicturePart(const std::u16string& name, uint32_t length) {
    Part part;
    if (!OpenPart(name, part)) return nullptr;
    // A part whose size differs from the measured length raises an error. A part that cannot be
    // opened or fully read gives null instead, and the callers then write zeros.
    if (part.UncompressedSize() != length) ThrowError(kErrGeneral);
    pictureScratch_.clear();
    const ZipResult r = part.GetData(pictureScratch_);
    if (r == kZipOutOfMemory) ThrowError(kErrOutOfMemory);
    // The pointer refers to the shared scratch buffer and holds only until that buffer is next
    // used, so callers copy the bytes at once.
    return r == kZipOk && pictureScratch_.size() == length ? pictureScratch_.data() : nullptr;
}

uint8_t* CImport::WriteSvgFallback(uint8_t* part, uint8_t* p, const CObject& object) {
    hostobj::PictureTrailer trailer;
    // Both trailer values let a reader work back from the end of the part. With the picture ending
    // at 5000 and 300 bytes of entries, the trailer stands at 5300. The picture's end is counted
    // from the start of the sub-record, not of the whole record.
    trailer.pictureEnd = uint32_t(p - part);
    uint8_t* const entries = p;
    p = WriteFallbackEntries(p, object, ReadPicturePart(object.fallbackPartName, object.fallbackLength));
    trailer.entryLength = uint32_t(p - entries);
    trailer.EncodeTo(p);
    return p + hostobj::PictureTrailer::kSize;
}

uint8_t* CImport::WriteObjectRecords(uint8_t* out, const StoryObjectList& objects) {
    for (const std::shared_ptr<StoryObject>& entry : objects) {
        // The same entries are taken in the same order and with the same head kind as in
        // MeasureObjectRecords, so the result lies as far on as the total measured there.
        if (CObject* object = dynamic_cast<CObject*>(entry.get())) out = WriteObjectRecord(out, *object, 0);
    }
    return out;
}

uint8_t* CImport::FillObjectPositions(uint8_t* out, const StoryObjectList& objects) {
    for (const std::shared_ptr<StoryObject>& entry : objects) {
        uint8_t* p = out;
        // The output advances for entries that are not CObjects too, which leaves their records
        // untouched but keeps record n matched to entry n. Three entries always take 3 * 42 = 126
        // bytes.
        out += HostObjectPosition::kSize;
        const CObject* object = dynamic_cast<const CObject*>(entry.get());
        if (object == nullptr) continue;
        St16(p + HostObjectPosition::kNameId, uint16_t(object->nameId));
        St32(p + HostObjectPosition::kWidth, uint32_t(std::max(object->width, 0)));
        St32(p + HostObjectPosition::kHeight, uint32_t(std::max(object->height, 0)));
        // The mark goes to signature lines without a picture. MeasureObjectRecord sets the flag
        // tested here, so it has to run first.
        if (object->kind == CObject::kSignatureLine &&
            (object->flags & CObject::kSignaturePlaced) == 0)
            St16(p + HostObjectPosition::kSignature, 1);
        St16(p + HostObjectPosition::kSecondNameId, uint16_t(object->secondNameId));
    }
    return out;
}

void CImport::TranslateObjectNames(const StoryObjectList& objects, CStringTable& block) {
    RemapObjectNameIds(objects, block, ObjectNames(), ObjectSecondNames());
}

// ---- the HostObject extension and picture relationships

void CImport::ReadHostObjectExtension() {
    // The element is mv19:HostObject; its children are not read.
    if (CurrentNs() != int32_t(NamespaceId::kMv1900) || !CurrentIs(ElementCode::HostObject)) return;
    uint32_t version = 100, type = 0;
    std::u16string customXmlId, pictureId;
    const int32_t nsMv19 = int32_t(NamespaceId::kMv1900), nsMv23 = int32_t(NamespaceId::kMv2300);
    const int32_t nsR = int32_t(NamespaceId::kOfficeDocumentRelationships),
                  nsRStrict = int32_t(NamespaceId::kStrictOfficeDocumentRelationships);
    while (NextAttribute()) {
        const bool mv19 = cursor_.ns == nsMv19, mv23 = cursor_.ns == nsMv23;
        if (mv19 && cursor_.code == int32_t(AttributeCode::version)) {
            uint32_t v = 0;
            // A version that does not parse becomes UINT32_MAX and so fails the test for 100
            // below, while a missing attribute keeps the default of 100 and passes.
            version = ParseUnsignedDecimal(cursor_.value, &v) ? v : UINT32_MAX;
        } else if ((cursor_.ns == nsR || cursor_.ns == nsRStrict) &&
                   cursor_.code == int32_t(AttributeCode::id)) {
            customXmlId = cursor_.value;
        } else if ((mv19 || mv23) && cursor_.code == int32_t(AttributeCode::val)) {
            // The type may be a word or a number. The word "drawing" counts only in the mv23
            // namespace, and the number 2 is refused in mv19. An unknown word leaves the type
            // found so far, and 0 means that there is nothing to apply.
            const std::u16string_view v = cursor_.value;
            uint32_t number = 0;
            if (v == u"barcode")
                type = CObject::kBarcode;
            else if (v == u"chart")
                type = CObject::kChart;
            else if (v == u"drawing")
                type = mv23 ? CObject::kDrawing : 0;
            else if (ParseUnsignedDecimal(v, &number) && (number <= 1 || (number == 2 && !mv19)))
                type = number;
        } else if (mv23 && cursor_.code == int32_t(AttributeCode::pict)) {
            pictureId = cursor_.value;
        }
    }
    // A drawing takes no custom XML payload from here, so it needs a picture id to pass the test
    // below.
    if (type == CObject::kDrawing) customXmlId.clear();
    CObject* object = currentObject_;
    if (object != nullptr && type != 0 && version == 100 &&
        (!customXmlId.empty() || !pictureId.empty()))
        ApplyHostObject(*object, type, version, customXmlId, pictureId);
}

void CImport::ApplyHostObject(CObject& object, uint32_t type, uint32_t version,
                              std::u16string_view customXmlId, std::u16string_view pictureId) {
    // The kind and version are set before anything is looked up. If the custom XML part is absent,
    // empty or unreadable, the object keeps its new kind and whatever payload it had.
    object.kind = type;
    object.dataVersion = version;
    if (!pictureId.empty() && ReadPictureRelationship(object, pictureId, 1)) LoadObjectPicture(object);
    if (customXmlId.empty()) return;
    size_t at = 0;
    if (!FindRelationship(customXmlId, &at) || at >= partRelationships_.size()) return;
    const RelationshipRecord& r = partRelationships_[at];
    if ((r.type != int32_t(RelationshipTypeId::kCustomXml) &&
         r.type != int32_t(RelationshipTypeId::kStrictCustomXml)) ||
        r.targetMode != kTargetInternal)
        return;
    // The target is copied because it is resolved in place, and the relationship record must stay
    // as it was read.
    std::u16string name = r.target;
    ResolveRelationshipTarget(name);
    Part part;
    if (name.empty() || !OpenPart(name, part)) return;
    std::vector<uint8_t> bytes;
    const ZipResult result = part.GetData(bytes);
    // An unreadable part is skipped; memory running out fails the import.
    if (result == kZipOutOfMemory) ThrowError(kErrOutOfMemory);
    if (result != kZipOk || bytes.empty()) return;
    object.data.Assign(bytes.data(), bytes.size());
    object.payloadLength = uint32_t(bytes.size());
}

bool CImport::ReadPictureRelationship(CObject& object, std::u16string_view id, uint32_t mode) {
    size_t at = 0;
    if (id.empty() || !FindRelationship(id, &at) || at >= partRelationships_.size()) return false;
    const RelationshipRecord& r = partRelationships_[at];
    if (r.type != int32_t(RelationshipTypeId::kImage) &&
        r.type != int32_t(RelationshipTypeId::kStrictImage))
        return false;
    // Mode 1 asks for an embedded picture and needs an internal target; mode 0 asks for a linked
    // one and needs an external target. A mismatch returns false and leaves the object unchanged.
    if (r.targetMode == kTargetInternal && mode == 1) {
        std::u16string name = r.target;
        ResolveRelationshipTarget(name);
        object.partName = name;
        if (name.empty()) return false;
        const int32_t type = GetContentType(name);
        // A type is taken from the part only while the object has none, and only within 47 to 80.
        // An earlier, more exact finding is thus not overwritten.
        if (type >= 47 && type <= 80 && object.contentType < 0) object.contentType = type;
        return true;
    }
    if (r.targetMode != kTargetInternal && mode == 0) {
        object.linkName = r.target;
        // The flag is set or cleared on both paths, so an object that is given a second link does
        // not keep the mark of its first.
        if (object.linkName == kUnknownFormatName) {
            object.flags |= CObject::kUnknownFormatLink;
        } else {
            object.flags &= ~CObject::kUnknownFormatLink;
        }
        return !object.linkName.empty();
    }
    return false;
}

void CImport::LoadObjectPicture(CObject& object) {
    Part part;
    if (!object.partName.empty() && OpenPart(object.partName, part) && part.UncompressedSize() > 0) {
        const uint32_t size = part.UncompressedSize();
        const bool producerKnown = (settings_.status & ImportSettingsProps::kProducerKnown) != 0;
        const bool placeholderCandidate =
            producerKnown && object.contentType == kTypePng && size == placeholder::kPngSize;
        const bool metafileType =
            object.contentType == kTypeWmf || object.contentType == kTypeUnknownImage;
        bool readable = true;
        // Only a possible placeholder or a metafile is read now, because its bytes decide flags or
        // type. For other pictures the part's size is enough, and WriteEmbeddedPicture reads the
        // bytes when the record is written.
        if (placeholderCandidate || metafileType) {
            pictureScratch_.clear();
            const ZipResult r = part.GetData(pictureScratch_);
            if (r == kZipOutOfMemory) ThrowError(kErrOutOfMemory);
            readable = r == kZipOk && pictureScratch_.size() == size;
        }
        if (readable && placeholderCandidate) {
            if (IsPlaceholderPng(pictureScratch_.data(), size)) object.flags |= CObject::kPlaceholderPicture;
        } else if (readable && metafileType) {
            uint8_t* bytes = pictureScratch_.data();
            const int32_t sniffed = SniffPictureType(bytes, size);
            // The checks run in order: PNG or BMP signature, placeable header, enhanced metafile.
            // When the bytes already start with a placeable header, the flag keeps
            // NeedsPlaceableHeader from adding a second one. Bytes that match none of these keep
            // their type.
            if (sniffed >= 0) {
                object.contentType = sniffed;
            } else if (CheckPlaceableHeader(bytes, size, true)) {
                std::memcpy(object.placeableHeader.data(), bytes, kPlaceableHeaderSize);
                object.contentType = kTypeWmf;
                object.flags |= CObject::kHasPlaceableHeader;
            } else if (IsEmfHeader(bytes, size)) {
                object.contentType = kTypeEmf;
            }
        }
        if (readable) {
            object.pictureLength = size;
            // An embedded picture replaces a link. If the name stayed, MeasureObjectRecord would
            // record the link instead of the picture.
            object.linkName.clear();
            return;
        }
    }
    // Without a readable part, a link or an OLE object can still stand for the picture. An object
    // with neither gets a made picture, and its part name is cleared so that the failed part is
    // not opened again at writing.
    object.pictureLength = 0;
    if (object.linkName.empty() && object.oleObject == nullptr) {
        object.MakeUnknownFormatPicture();
        object.partName.clear();
    }
}

std::shared_ptr<CDocData> CImport::MakeTextBoxDocData(CFIShape& shape) {
    // Each call gives the shape new data made from the document's and replaces what it held. The
    // shape and the caller share the result.
    shape.docData = MakeFrameDocData(docData_);
    return shape.docData;
}

}  // namespace mw
