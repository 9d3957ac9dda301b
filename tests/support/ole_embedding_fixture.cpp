/*
 * Produces the bytes of embedded objects and their pictures, and wraps them in a document package.
 * The payload builders stand alone, except that the storage with a cached presentation starts from
 * the plain workbook storage. EmbeddingPackage takes payload and picture as names and bytes, and
 * ties content types, relationships and markup together through fixed ids. Failed compound-file
 * calls are reported as gtest expectations, which do not stop the function, so the caller still
 * gets a vector back.
 */
#include "support/ole_embedding_fixture.h"

#include <gtest/gtest.h>

#include "platform/compound_file.h"
#include "platform/wmf_writer.h"
#include "support/docx_fixture.h"
#include "support/ole_fixture.h"
#include "support/zip_fixture.h"

namespace mwtest {
namespace {

// Writes little-endian over existing bytes, so the string must already reach at + 4. The value 100
// becomes 64 00 00 00.
void PutU32(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>(v >> (8 * k));
}

}  // namespace

std::string SmallEmf() {
    // An 88-byte header record followed by a 20-byte end record, 108 bytes in all. The zero fill
    // supplies every field not set below, such as the left and top bounds.
    std::string emf(88 + 20, '\0');
    PutU32(emf, 0, 1);             // EMR_HEADER
    PutU32(emf, 4, 88);            // its size
    PutU32(emf, 16, 100);          // bounds right
    PutU32(emf, 20, 50);           // bounds bottom
    PutU32(emf, 40, 0x464D4520u);  // " EMF"
    PutU32(emf, 44, 0x10000);      // version
    PutU32(emf, 48, uint32_t(emf.size()));
    PutU32(emf, 52, 2);   // records
    PutU32(emf, 88, 14);  // EMR_EOF
    PutU32(emf, 92, 20);
    return emf;
}

std::vector<uint8_t> WorkbookStorage() {
    mw::platform::CompoundNode root;
    root.type = mw::platform::kCfbTypeRoot;
    root.clsid = mw::platform::ClsidFromProgId(u"Excel.Sheet.8");
    // Compound files keep streams below 4096 bytes in the mini stream, so 5000 bytes put this one
    // in regular sectors while the two small streams below use the mini stream.
    std::vector<uint8_t> workbook(5000);
    // The pattern runs 3, 10, 17 and so on, and repeats only after 256 bytes, so data shifted by
    // fewer bytes than that does not compare equal.
    for (size_t k = 0; k < workbook.size(); ++k) workbook[k] = static_cast<uint8_t>(k * 7 + 3);
    // The literal is split because C is a hex digit and would otherwise be taken into the \x01
    // escape.
    root.SetStream(u"\x01" u"CompObj", std::vector<uint8_t>(90, 4));
    root.SetStream(u"\x01" u"Ole", std::vector<uint8_t>(20, 0));
    root.SetStream(u"Workbook", workbook);
    std::vector<uint8_t> file;
    EXPECT_EQ(mw::platform::WriteCompoundTree(root, &file), S_OK);
    return file;
}

std::vector<uint8_t> WindowMetafile(int16_t cx, int16_t cy) {
    mw::platform::WmfWriter wmf;
    // A zero `cx` selects a metafile without window origin and extent; the rectangle is then 100
    // by 50 and `cy` is ignored.
    if (cx != 0) {
        wmf.SetWindowOrg(0, 0);
        wmf.SetWindowExt(cx, cy);
    }
    wmf.Rectangle(0, 0, cx != 0 ? cx : 100, cx != 0 ? cy : 50);
    return wmf.Finish();
}

std::vector<uint8_t> WorkbookStorageWithPresentation(const std::vector<uint8_t>& bits,
                                                     uint32_t width, uint32_t height) {
    const std::vector<uint8_t> workbook = WorkbookStorage();
    mw::platform::CompoundNode root;
    // Reads the finished storage back into a tree, so the presentation is added to the same
    // streams that WorkbookStorage writes.
    EXPECT_EQ(mw::platform::ReadCompoundTree(workbook.data(), workbook.size(), &root), S_OK);
    EXPECT_TRUE(mw::platform::CacheMetafilePresentation(&root, bits.data(), bits.size(), width, height));
    std::vector<uint8_t> storage;
    EXPECT_EQ(mw::platform::WriteCompoundTree(root, &storage), S_OK);
    return storage;
}

std::string SmallWorkbookPackage() {
    return MakeZip({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
}

std::string EmbeddingPackage(const EmbeddingInput& in) {
    // For "book.xlsx" rfind gives 4 and the extension starts at 5. Without a dot, npos + 1 wraps
    // to 0 and the whole name is used. The two extensions must differ from each other and from
    // rels and xml, since a package allows one Default per extension.
    const std::string extension = in.name.substr(in.name.rfind('.') + 1);
    const std::string pictureExtension = in.pictureName.substr(in.pictureName.rfind('.') + 1);
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"" + pictureExtension + "\" ContentType=\"" + in.pictureType + "\"/>"
        "<Default Extension=\"" + extension + "\" ContentType=\"" + in.contentType + "\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    // Targets are relative to the folder of the main document, so media/ and embeddings/ lead to
    // the word/media/ and word/embeddings/ parts stored below.
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/" + in.pictureName + "\"/>"
        "<Relationship Id=\"rOle\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
        in.relationship + "\" Target=\"embeddings/" + in.name + "\"/></Relationships>";
    // The r:id values repeat the relationship ids above, and ShapeID must equal the id of the
    // v:shape. The original size in twips agrees with the style: 1440 is 1in and 720 is .5in.
    const std::string object =
        "<w:object w:dxaOrig=\"1440\" w:dyaOrig=\"720\">"
        "<v:shape id=\"_x0000_i1025\" style=\"width:1in;height:.5in\" o:ole=\"\">"
        "<v:imagedata r:id=\"rImg\" o:title=\"\"/></v:shape>"
        "<o:OLEObject Type=\"Embed\" ProgID=\"" + in.progId + "\" ShapeID=\"_x0000_i1025\" "
        "DrawAspect=\"Content\" ObjectID=\"_1\" r:id=\"rOle\"/></w:object>";
    return MakeDocx({{"[Content_Types].xml", types},
                     {"word/document.xml", VmlDocument(object)},
                     {"word/_rels/document.xml.rels", rels},
                     {"word/media/" + in.pictureName, in.picture},
                     {"word/embeddings/" + in.name, in.bytes}});
}

}  // namespace mwtest
