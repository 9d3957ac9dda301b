// Embedded objects through MV_Import: which embeddings the host keeps as an
// OLE object (0x8001) and what its storage then holds, for embeddings
// registered under their server's own content type, shown by an enhanced
// metafile, carrying a presentation of their own, or given as a package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "host/host_object_record.h"
#include "platform/compound_file.h"
#include "platform/emf_in_wmf.h"
#include "support/imported_document.h"
#include "support/ole_embedding_fixture.h"
#include "support/ole_fixture.h"

namespace mwtest {
namespace {

using mw::hostobj::OleItem;
using mw::platform::CompoundNode;

// The storage of the one inline object of `docx`, which must be an OLE
// object; empty when it is not.
std::vector<uint8_t> ImportedStorage(const std::string& docx, uint32_t* type = nullptr) {
    ImportedDocument imported(docx);
    EXPECT_EQ(imported.Code(), 0);
    const auto objects = InlineObjects(imported);
    EXPECT_EQ(objects.size(), 1u);
    if (objects.size() != 1) return {};
    if (type != nullptr) *type = objects[0].type;
    if (objects[0].type != 0x8001u) return {};
    const std::vector<uint8_t>& r = objects[0].record;
    OleItem item;
    EXPECT_TRUE(OleItem::DecodeFrom(r.data() + 20, r.data() + r.size(), &item));
    const uint8_t* storage = r.data() + 20 + OleItem::kStorage;
    return std::vector<uint8_t>(storage, storage + item.storageLength);
}

// The streams of `storage` but its cached presentations.
std::vector<std::pair<std::u16string, std::vector<uint8_t>>> ContentStreams(
    const std::vector<uint8_t>& storage) {
    CompoundNode root;
    EXPECT_EQ(mw::platform::ReadCompoundTree(storage.data(), storage.size(), &root), S_OK);
    std::vector<std::pair<std::u16string, std::vector<uint8_t>>> out;
    for (const CompoundNode& child : root.children) {
        if (child.name.rfind(u"\x02" u"OlePres", 0) != 0) out.emplace_back(child.name, child.data);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OleEmbeddingImport, CompoundFilesUnderTheirServersContentTypesBecomeObjects) {
    // Embeddings as Word registers them: a workbook as application/vnd.ms-excel,
    // a document as application/msword, shown by an EMF. The storage keeps
    // every stream and caches the EMF, carried whole in a metafile, as its
    // content presentation.
    const std::vector<uint8_t> storage = WorkbookStorage();
    struct Case {
        const char* name;
        const char* contentType;
    } cases[] = {
        {"Worksheet1.xls", "application/vnd.ms-excel"},
        {"Document1.doc", "application/msword"},
        {"oleObject1.bin", "application/vnd.openxmlformats-officedocument.oleObject"},
    };
    for (const Case& c : cases) {
        EmbeddingInput in;
        in.name = c.name;
        in.contentType = c.contentType;
        in.bytes = AsString(storage);
        in.picture = SmallEmf();
        const std::vector<uint8_t> kept = ImportedStorage(EmbeddingPackage(in));
        ASSERT_FALSE(kept.empty()) << c.name;
        EXPECT_EQ(ContentStreams(kept), ContentStreams(storage)) << c.name;
        CompoundNode root;
        ASSERT_EQ(mw::platform::ReadCompoundTree(kept.data(), kept.size(), &root), S_OK);
        const auto presentations = mw::platform::ReadOlePresentations(root);
        ASSERT_EQ(presentations.size(), 1u) << c.name;
        EXPECT_EQ(presentations[0].clipboardFormat, mw::platform::CF_METAFILEPICT);
        EXPECT_EQ(presentations[0].width, 2540u);
        std::vector<uint8_t> emf;
        ASSERT_TRUE(mw::platform::EmfFromWinMetafile(presentations[0].data.data(),
                                                     presentations[0].data.size(), &emf));
        EXPECT_EQ(AsString(emf), in.picture) << c.name;
    }
}

TEST(OleEmbeddingImport, AStorageWithItsOwnPresentationKeepsIt) {
    // The server's cached preview differs from the document's picture; the
    // storage is kept byte for byte rather than given a new presentation.
    const std::vector<uint8_t> storage = WorkbookStorageWithPresentation(WindowMetafile(100, 50), 100, 50);
    EmbeddingInput in;
    in.bytes = AsString(storage);
    in.pictureName = "image1.png";
    in.pictureType = "image/png";
    in.picture = AsString(SmallPng());
    EXPECT_EQ(ImportedStorage(EmbeddingPackage(in)), storage);
}

TEST(OleEmbeddingImport, APackageIsKeptAsTheStorageOfItsClass) {
    EmbeddingInput in;
    in.name = "Worksheet1.xlsx";
    in.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    in.relationship = "package";
    in.progId = "Excel.Sheet.12";
    in.bytes = SmallWorkbookPackage();
    in.picture = SmallEmf();
    const std::vector<uint8_t> storage = ImportedStorage(EmbeddingPackage(in));
    ASSERT_FALSE(storage.empty());
    CompoundNode root;
    ASSERT_EQ(mw::platform::ReadCompoundTree(storage.data(), storage.size(), &root), S_OK);
    EXPECT_TRUE(root.clsid == mw::platform::ClsidFromProgId(u"Excel.Sheet.12"));
    EXPECT_EQ(root.clsid.Data1, 0x00020830u);
    // The package and the presentation made of its EMF picture.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(mw::platform::ReadOlePresentations(root).size(), 1u);
    const CompoundNode* package = root.FindChild(u"Package");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(AsString(package->data), in.bytes);
    std::vector<uint8_t> unwrapped;
    ASSERT_TRUE(mw::platform::ReadWrappedPackage(storage.data(), storage.size(), &unwrapped));
    EXPECT_EQ(AsString(unwrapped), in.bytes);

    // A PNG picture is cached beside the package as its presentation.
    in.pictureName = "image1.png";
    in.pictureType = "image/png";
    in.picture = AsString(SmallPng());
    const std::vector<uint8_t> withPicture = ImportedStorage(EmbeddingPackage(in));
    ASSERT_EQ(mw::platform::ReadCompoundTree(withPicture.data(), withPicture.size(), &root), S_OK);
    EXPECT_EQ(mw::platform::ReadOlePresentations(root).size(), 1u);
    ASSERT_TRUE(mw::platform::ReadWrappedPackage(withPicture.data(), withPicture.size(), &unwrapped));
    EXPECT_EQ(AsString(unwrapped), in.bytes);
}

TEST(OleEmbeddingImport, EmbeddingsTheHostCannotKeepStayPictures) {
    struct Case {
        const char* what;
        std::string relationship, bytes;
    } cases[] = {
        {"a package that is no zip", "package", std::string(600, 'x')},
        {"a package shorter than a zip", "package", std::string("PK\x03\x04", 4)},
        {"a zip under the oleObject relationship", "oleObject", SmallWorkbookPackage()},
        {"no compound file", "oleObject", std::string(600, 'y')},
    };
    for (const Case& c : cases) {
        EmbeddingInput in;
        in.name = "Object1.xlsx";
        in.relationship = c.relationship;
        in.bytes = c.bytes;
        in.picture = SmallEmf();
        uint32_t type = 0;
        EXPECT_TRUE(ImportedStorage(EmbeddingPackage(in), &type).empty()) << c.what;
        EXPECT_EQ(type, 0x8000u) << c.what;
    }
}

}  // namespace
}  // namespace mwtest
