// The OLE storage the host keeps for an embedded object: the embedding part
// (a compound file) as it stands when its cache holds a presentation
// already, else with the object's picture cached in it as a metafile
// presentation, or as it stands when the picture cannot be made a metafile.
// An embedded package (a zip) is wrapped into a storage of its own, as OLE
// keeps such objects.
#include <cstring>
#include <vector>

#include "common/byte_stream.h"
#include "common/metafile.h"
#include "common/value_format.h"
#include "import/core/cimport.h"
#include "import/drawing/ole_presentation.h"
#include "platform/compound_file.h"

namespace mw {
namespace {

// An embedding this small holds no more than a compound-file header.
constexpr size_t kMinEmbeddingSize = 513;
constexpr size_t kWmfHeaderWords = 9;

// Metafile bits of a picture in one of the three formats a presentation is
// made from; 0 for any other picture or one that does not convert.
uint32_t PresentationMetafile(int32_t contentType, const std::vector<uint8_t>& picture,
                              bool placeable, SharedBuffer& out) {
    switch (static_cast<ContentTypeId>(contentType)) {
        case ContentTypeId::kImagePng:
            return PngToMetafile(picture.data(), picture.size(), out);
        case ContentTypeId::kImageXEmf:
            return EmfToWmf(picture.data(), picture.size(), out);
        case ContentTypeId::kImageXWmf: {
            const size_t skip = placeable ? static_cast<size_t>(kPlaceableHeaderSize) : 0;
            if (picture.size() < skip + 2 * kWmfHeaderWords || picture.size() - skip > UINT32_MAX)
                return 0;
            const uint8_t* bits = picture.data() + skip;
            // A metafile header: type 1 (memory) or 2 (disk), nine words.
            const uint16_t type = static_cast<uint16_t>(bits[0] | (bits[1] << 8));
            const uint16_t words = static_cast<uint16_t>(bits[2] | (bits[3] << 8));
            if ((type != 1 && type != 2) || words != kWmfHeaderWords) return 0;
            const size_t n = picture.size() - skip;
            std::memcpy(out.Resize(n, 0), bits, n);
            return static_cast<uint32_t>(n);
        }
        default:
            return 0;
    }
}

}  // namespace

uint64_t CImport::MakeOleObjectData(CObject& object) {
    if (object.oleObject == nullptr) return 0;
    const COleObject& ole = *object.oleObject;
    Part part;
    if (!OpenPart(ole.partName, part)) return 0;
    std::vector<uint8_t> embedding;
    if (part.GetData(embedding) != kZipOk) return 0;

    // An embedded package goes into a storage of its class with the package
    // as its "Package" stream; anything else must be a compound file.
    platform::CompoundNode root;
    bool haveTree = false;
    bool hasPresentation = false;
    if (platform::IsZipPackage(embedding.data(), embedding.size()) &&
        (ole.relationshipType == static_cast<int32_t>(RelationshipTypeId::kPackage) ||
         ole.relationshipType == static_cast<int32_t>(RelationshipTypeId::kStrictPackage))) {
        root.type = platform::kCfbTypeRoot;
        root.clsid = platform::ClsidFromProgId(ole.progId);
        if (!root.SetStream(platform::kPackageStreamName, std::move(embedding))) return 0;
        embedding.clear();
        haveTree = true;
    } else {
        if (embedding.size() < kMinEmbeddingSize ||
            !IsCompoundFile(embedding.data(), embedding.size()))
            return 0;
        // A storage whose cache already holds a content presentation keeps
        // it: that is the preview the object's own server drew, and the
        // export shows it again. Only a storage without one gets the picture
        // cached.
        platform::CachedPresentation cached;
        hasPresentation =
            platform::ReadCachedPresentation(embedding.data(), embedding.size(), &cached);
    }

    SharedBuffer metafile;
    uint32_t metafileSize = 0;
    if (!hasPresentation && object.pictureLength != 0 && !object.partName.empty()) {
        std::vector<uint8_t> picture;
        if (object.pictureBytes.Size() != 0) {
            picture.assign(object.pictureBytes.Data(),
                           object.pictureBytes.Data() + object.pictureBytes.Size());
        } else {
            Part picturePart;
            if (OpenPart(object.partName, picturePart) && picturePart.GetData(picture) != kZipOk)
                picture.clear();
        }
        if (!picture.empty()) {
            metafileSize = PresentationMetafile(object.contentType, picture,
                                                (object.flags & CObject::kHasPlaceableHeader) != 0,
                                                metafile);
        }
    }

    std::vector<uint8_t> storage;
    if (metafileSize != 0 || haveTree) {
        if (!haveTree &&
            Failed(platform::ReadCompoundTree(embedding.data(), embedding.size(), &root)))
            return 0;
        const auto himetric = [](int32_t twips) {
            return static_cast<uint32_t>(std::max(0, MulDiv(twips, 254, 144)));
        };
        if ((metafileSize != 0 &&
             !platform::CacheMetafilePresentation(&root, metafile.Data(), metafileSize,
                                                  himetric(object.width), himetric(object.height))) ||
            Failed(platform::WriteCompoundTree(root, &storage)) || storage.empty() ||
            storage.size() >= (uint64_t{1} << 32))
            return 0;
    } else {
        if (embedding.size() >= (uint64_t{1} << 32)) return 0;
        storage.swap(embedding);
    }
    std::memcpy(object.storage.Resize(storage.size(), SharedBuffer::kNoContent), storage.data(),
                storage.size());
    object.kind = CObject::kOleObject;
    object.pictureLength = static_cast<uint32_t>(storage.size());
    return storage.size() + hostobj::OleItem::kFixedSize;
}

}  // namespace mw
