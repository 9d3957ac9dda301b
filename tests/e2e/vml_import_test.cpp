// Whole documents with VML pictures, embedded OLE objects and signature
// lines, imported through MV_Import and read back from the host document.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/host_object_record.h"
#include "platform/compound_file.h"
#include "support/imported_document.h"
#include "support/ole_fixture.h"

namespace mwtest {
namespace {

using mw::platform::CompoundNode;

// The shape and object agree on size: 1440 x 720 twips is the 1in x .5in of the style. ShapeID
// names the v:shape's id, which ties the object to its picture.
// ObjectsThatCannotBeEmbeddedStayPictures edits this text by literal search, so the spelling of
// DrawAspect, Type and ShapeID here must match its table.
const std::string kOleObject =
    "<w:object w:dxaOrig=\"1440\" w:dyaOrig=\"720\">"
    "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" filled=\"f\" stroked=\"f\"/>"
    "<v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" style=\"width:1in;height:.5in\" o:ole=\"\">"
    "<v:imagedata r:id=\"rImg\" o:title=\"\"/></v:shape>"
    "<o:OLEObject Type=\"Embed\" ProgID=\"Package\" ShapeID=\"_x0000_i1025\" DrawAspect=\"Content\" "
    "ObjectID=\"_1\" r:id=\"rOle\"/></w:object>";

// The empty last argument leaves the package without an embedding, so the shape can only become a
// picture, type 0x8000. Embedded objects come back as 0x8001 and signature lines as 0x8018 in the
// tests below.
TEST(VmlImportTest, InlineVmlPictureBecomesAnObjectCharacter) {
    const std::string doc = VmlDocument(
        "<w:pict><v:shape id=\"p1\" style=\"width:72pt;height:36pt\"><v:imagedata r:id=\"rImg\"/>"
        "</v:shape></w:pict>");
    ImportedDocument imported(OlePackage(doc, AsString(SmallPng()), "image1.png", ""));
    ASSERT_EQ(imported.Code(), 0);
    EXPECT_EQ(imported.MainText(), u"A\x0001\n");
    const auto objects = InlineObjects(imported);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 0x8000u);
}

TEST(VmlImportTest, EmbeddedObjectKeepsItsStreamsAndGainsAMetafilePresentation) {
    const std::vector<uint8_t> embedding = SampleEmbedding();
    ImportedDocument imported(OlePackage(VmlDocument(kOleObject), AsString(SmallPng()), "image1.png", AsString(embedding)));
    ASSERT_EQ(imported.Code(), 0);
    EXPECT_EQ(imported.MainText(), u"A\x0001\n");
    const auto objects = InlineObjects(imported);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 0x8001u);
    const std::vector<uint8_t>& r = objects[0].record;
    mw::hostobj::OleItem item;
    // The item starts 20 bytes into the record, and DecodeFrom gets the record's end as its bound.
    // This has to be an ASSERT, because the storage length and offsets used from here on come from
    // the decoded item.
    ASSERT_TRUE(mw::hostobj::OleItem::DecodeFrom(r.data() + 20, r.data() + r.size(), &item));
    EXPECT_EQ(objects[0].dataSize, item.storageLength + mw::hostobj::OleItem::kFixedSize);

    CompoundNode storage, original;
    const uint8_t* bytes = r.data() + 20 + mw::hostobj::OleItem::kStorage;
    // Both storages are opened as trees instead of compared as bytes, since the import adds a
    // presentation and the new storage therefore cannot equal the embedding.
    ASSERT_EQ(mw::platform::ReadCompoundTree(bytes, item.storageLength, &storage), S_OK);
    ASSERT_EQ(mw::platform::ReadCompoundTree(embedding.data(), embedding.size(), &original), S_OK);
    // The comparison runs one way: each top-level stream of the embedding must be in the new
    // storage with the same data, while extra streams there are accepted. The added presentation
    // is such an extra.
    for (const CompoundNode& stream : original.children) {
        const CompoundNode* kept = storage.FindChild(stream.name);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->data, stream.data);
    }
    const auto presentations = mw::platform::ReadOlePresentations(storage);
    ASSERT_EQ(presentations.size(), 1u);
    EXPECT_EQ(presentations[0].clipboardFormat, mw::platform::CF_METAFILEPICT);
    EXPECT_EQ(presentations[0].aspect, mw::platform::DVASPECT_CONTENT);
    // 1440 x 720 twips in HIMETRIC.
    EXPECT_EQ(presentations[0].width, 2540u);
    // An inch is 1440 twips and 2540 HIMETRIC units, so the height is 720 * 2540 / 1440 = 1270.
    EXPECT_EQ(presentations[0].height, 1270u);
    // A metafile that draws the 3 x 2 bitmap.
    ASSERT_GE(presentations[0].data.size(), 18u);
    // A Windows metafile opens with an 18-byte header whose first field is 1 for a metafile held
    // in memory. The size check above must come first, or this index could run past an empty
    // vector.
    EXPECT_EQ(presentations[0].data[0], 1);
}

// Without a picture that can be turned into a metafile there is nothing to add to the storage. The
// object is still embedded (0x8001), and its storage must then equal the embedding byte for byte.
TEST(VmlImportTest, EmbeddingWithoutAConvertiblePictureIsKeptAsItStands) {
    const std::vector<uint8_t> embedding = SampleEmbedding();
    std::string ole = kOleObject;
    // The first four bytes are a real JPEG start, so only decoding the data shows that no picture
    // follows. The space after \xE0 also ends the hex escape.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really a jpeg, but named one";
    ImportedDocument imported(OlePackage(VmlDocument(ole), jpeg, "image1.jpeg", AsString(embedding)));
    ASSERT_EQ(imported.Code(), 0);
    const auto objects = InlineObjects(imported);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 0x8001u);
    const std::vector<uint8_t>& r = objects[0].record;
    mw::hostobj::OleItem item;
    ASSERT_TRUE(mw::hostobj::OleItem::DecodeFrom(r.data() + 20, r.data() + r.size(), &item));
    // Equal lengths are asserted first because the memcmp below reads embedding.size() bytes out
    // of the record.
    ASSERT_EQ(item.storageLength, embedding.size());
    EXPECT_EQ(0, std::memcmp(r.data() + 20 + mw::hostobj::OleItem::kStorage, embedding.data(),
                             embedding.size()));
}

TEST(VmlImportTest, ObjectsThatCannotBeEmbeddedStayPictures) {
    // An empty `from` leaves the XML as it is, and an embeddingSize of 0 leaves the sample
    // embedding whole, so each row changes just one thing about an object that would otherwise be
    // embedded.
    struct Case {
        const char* what;
        std::string from, to;
        size_t embeddingSize;
    } cases[] = {
        {"shown as an icon", "DrawAspect=\"Content\"", "DrawAspect=\"Icon\"", 0},
        {"linked", "Type=\"Embed\"", "Type=\"Link\"", 0},
        {"naming another shape", "ShapeID=\"_x0000_i1025\"", "ShapeID=\"other\"", 0},
        {"an embedding of 512 bytes", "", "", 512},
    };
    for (const Case& c : cases) {
        std::string ole = kOleObject;
        // If `from` were no longer in kOleObject, find would give npos and replace would throw
        // std::out_of_range, so an outdated row fails loudly instead of testing the unchanged
        // object.
        if (!c.from.empty()) ole.replace(ole.find(c.from), c.from.size(), c.to);
        std::vector<uint8_t> embedding = SampleEmbedding();
        // 512 bytes is the size of a compound file's header alone, with no room for a directory or
        // streams behind it.
        if (c.embeddingSize != 0) embedding.resize(c.embeddingSize);
        ImportedDocument imported(OlePackage(VmlDocument(ole), AsString(SmallPng()), "image1.png", AsString(embedding)));
        ASSERT_EQ(imported.Code(), 0) << c.what;
        const auto objects = InlineObjects(imported);
        ASSERT_EQ(objects.size(), 1u) << c.what;
        EXPECT_EQ(objects[0].type, 0x8000u) << c.what;
    }
}

// The signer fields are joined by tabs in a fixed order that is not the order of the attributes:
// the additional XML comes before the e-mail address, and two more tabs follow the address.
TEST(VmlImportTest, SignatureLineKeepsItsSignerTextInTheStringTable) {
    const std::string doc = VmlDocument(
        "<w:pict><v:shape id=\"sig1\" style=\"width:2in;height:1in\"><v:imagedata r:id=\"rImg\"/>"
        "<o:signatureline v:ext=\"edit\" id=\"{00000000-0000-0000-0000-000000000001}\" "
        "o:suggestedsigner=\"signer\" o:suggestedsigner2=\"signer2\" "
        "o:suggestedsigneremail=\"email\" o:addlxml=\"addlXml\" issignatureline=\"t\"/>"
        "</v:shape></w:pict>");
    ImportedDocument imported(OlePackage(doc, AsString(SmallPng()), "image1.png", ""));
    ASSERT_EQ(imported.Code(), 0);
    const auto objects = InlineObjects(imported);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, 0x8018u);
    bool found = false;
    // All blocks of the story are searched, so the test does not depend on which block's string
    // table receives the text.
    for (size_t b = 0; b < imported.MainStory().Count(); ++b) {
        for (const std::u16string& s : imported.MainStory().At(b)->Strings())
            found = found || s == u"signer\tsigner2\taddlXml\temail\t\t";
    }
    EXPECT_TRUE(found);
}

// Only the return code is checked, not what the shapes turn into. The values include numbers
// beyond 32 bits, NaN, a zero coordsize that scaling would divide by, nested groups and shape
// types, and an object whose relationship does not exist.
TEST(VmlImportTest, HostileVmlImportsWithoutFailing) {
    const std::string doc = VmlDocument(
        "<w:pict><v:shape id=\"x\" style=\"width:1e308pt;height:-1e11in;rotation:NaN;z-index:-9999999999\" "
        "coordsize=\"0,0\" fillcolor=\"#zzzzzz\" path=\"m0,0l999999999999,999999999999e\">"
        "<v:textbox inset=\"1,2,3,4,5,6,7,8\"/></v:shape>"
        "<v:group style=\"position:absolute;width:1in;height:1in\" coordsize=\"0,0\">"
        "<v:group style=\"width:10;height:10\"><v:rect style=\"width:5;height:5\"/></v:group></v:group>"
        "<v:shapetype id=\"t\"><v:shapetype id=\"u\"/></v:shapetype></w:pict>"
        "<w:object><o:OLEObject Type=\"Embed\" ShapeID=\"\" r:id=\"missing\"/>"
        "<w:objectEmbed w:shapeId=\"abc\" r:id=\"rOle\"/></w:object>");
    ImportedDocument imported(OlePackage(doc, AsString(SmallPng()), "image1.png", AsString(SampleEmbedding())));
    EXPECT_EQ(imported.Code(), 0);
}

}  // namespace
}  // namespace mwtest
