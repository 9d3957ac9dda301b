// Embedded objects through MV_Import and MV_Export: the written w:object,
// its relationships, content types and the embedding bytes, for a compound
// file shown by an enhanced metafile, a storage with its own presentation and
// an embedded package.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "common/metafile.h"
#include "platform/compound_file.h"
#include "support/docx_validator.h"
#include "support/round_trip.h"
#include "support/ole_embedding_fixture.h"
#include "support/ole_fixture.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace mwtest {
namespace {

std::string RoundTrip(const std::string& docx) { return RoundTripPackage(docx); }

std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

using mwtest::Count;

// What the round trip wrote for the one embedded object.
struct WrittenObject {
    std::string document, oleObject, embeddingType, embeddingTarget, embedding, presentation;
    std::string contentTypes;
};

WrittenObject Written(const std::string& package) {
    WrittenObject w;
    w.document = PartText(package, "word/document.xml");
    w.contentTypes = PartText(package, "[Content_Types].xml");
    w.oleObject = Match(w.document, "(<o:OLEObject[^>]*>)");
    const std::string rels = PartText(package, "word/_rels/document.xml.rels");
    const std::string rid = Match(w.oleObject, " r:id=\"([^\"]+)\"");
    const std::string rel = Match(rels, "(<Relationship [^>]*Id=\"" + rid + "\"[^>]*>)");
    w.embeddingType = Match(rel, "relationships/(\\w+)\"");
    w.embeddingTarget = Match(rel, "Target=\"([^\"]+)\"");
    w.embedding = PartText(package, "word/" + w.embeddingTarget);
    const std::string imageRid = Match(w.document, "<v:imagedata r:id=\"([^\"]+)\"");
    const std::string imageRel = Match(rels, "(<Relationship [^>]*Id=\"" + imageRid + "\"[^>]*>)");
    w.presentation = PartText(package, "word/" + Match(imageRel, "Target=\"([^\"]+)\""));
    return w;
}

TEST(OleEmbeddingRoundTrip, AnEmfShownWorkbookKeepsItsObjectAndItsPicture) {
    EmbeddingInput in;
    in.name = "Worksheet1.xls";
    in.contentType = "application/vnd.ms-excel";
    in.bytes = AsString(WorkbookStorage());
    in.picture = SmallEmf();
    const std::string package = RoundTrip(EmbeddingPackage(in));
    ASSERT_FALSE(package.empty());
    const WrittenObject w = Written(package);
    EXPECT_EQ(Count(w.document, "<w:object "), 1u);
    EXPECT_EQ(Count(w.document, "<w:drawing>"), 0u);
    EXPECT_EQ(w.embeddingType, "oleObject");
    EXPECT_EQ(w.embeddingTarget, "embeddings/OLEObject1.bin");
    // The workbook's streams are kept; the EMF is cached beside them.
    mw::platform::CompoundNode written;
    ASSERT_EQ(mw::platform::ReadCompoundTree(w.embedding.data(), w.embedding.size(), &written), S_OK);
    const mw::platform::CompoundNode* workbook = written.FindChild(u"Workbook");
    ASSERT_NE(workbook, nullptr);
    EXPECT_EQ(workbook->data.size(), 5000u);
    EXPECT_NE(w.oleObject.find("ProgID=\"Excel.Sheet.8\""), std::string::npos) << w.oleObject;
    // The picture it was shown by comes back byte for byte.
    EXPECT_EQ(w.presentation, in.picture);
    EXPECT_NE(w.document.find("<v:imagedata"), std::string::npos);
    EXPECT_NE(w.contentTypes.find("Extension=\"emf\""), std::string::npos) << w.contentTypes;
    EXPECT_EQ(ValidateDocx(package), "");
}

// The placeable header a presentation is written with: what a reader sizes
// the picture by.
std::string PlaceableHeader(int16_t right, int16_t bottom, uint16_t unitsPerInch) {
    std::vector<uint8_t> h(22, 0);
    mw::WritePlaceableHeader(h.data(), 0, 0, right, bottom, unitsPerInch);
    return AsString(h);
}

TEST(OleEmbeddingRoundTrip, AStoragesOwnPresentationIsWrittenWithItsPlaceableHeader) {
    // The header's bounds are the metafile's window; its units per inch make
    // the window the presentation's extent, the mean of the two directions
    // when they disagree (270 x 239 shown at 7523 x 6138 HIMETRIC is 91 and
    // 99 per inch: 95). Bits without a window are bounded by the extent in
    // twips; bits that carry their own header are written as they stand.
    std::vector<uint8_t> headed = WindowMetafile(300, 200);
    const std::string ownHeader = PlaceableHeader(300, 200, 600);
    headed.insert(headed.begin(), ownHeader.begin(), ownHeader.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bits;
        uint32_t width, height;  // HIMETRIC
        std::string header;
    } cases[] = {
        {"window at one unit for both directions", WindowMetafile(2880, 2160), 12700, 9525,
         PlaceableHeader(2880, 2160, 576)},
        {"window shown anisotropically", WindowMetafile(270, 239), 7523, 6138,
         PlaceableHeader(270, 239, 95)},
        {"no window", WindowMetafile(0, 0), 2540, 1270, PlaceableHeader(1440, 720, 1440)},
        {"own placeable header", headed, 2540, 1270, ""},
    };
    for (const Case& c : cases) {
        EmbeddingInput in;
        in.bytes = AsString(WorkbookStorageWithPresentation(c.bits, c.width, c.height));
        in.pictureName = "image1.png";
        in.pictureType = "image/png";
        in.picture = AsString(SmallPng());
        const WrittenObject w = Written(RoundTrip(EmbeddingPackage(in)));
        EXPECT_EQ(w.embedding, in.bytes) << c.name;
        EXPECT_EQ(w.presentation, c.header + AsString(c.bits)) << c.name;
    }
}

TEST(OleEmbeddingRoundTrip, APackageIsWrittenBackAsThePackageItWas) {
    EmbeddingInput in;
    in.name = "Microsoft_Excel_Worksheet1.xlsx";
    in.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    in.relationship = "package";
    in.progId = "Excel.Sheet.12";
    in.bytes = SmallWorkbookPackage();
    in.picture = SmallEmf();
    const std::string package = RoundTrip(EmbeddingPackage(in));
    ASSERT_FALSE(package.empty());
    const WrittenObject w = Written(package);
    EXPECT_EQ(Count(w.document, "<w:object "), 1u);
    EXPECT_EQ(w.embeddingType, "package");
    EXPECT_EQ(w.embeddingTarget, "embeddings/Package1.xlsx");
    EXPECT_EQ(w.embedding, in.bytes);
    EXPECT_EQ(w.presentation, in.picture);
    EXPECT_NE(w.oleObject.find("ProgID=\"Excel.Sheet.12\""), std::string::npos) << w.oleObject;
    EXPECT_NE(w.contentTypes.find("<Override PartName=\"/word/embeddings/Package1.xlsx\" "
                                  "ContentType=\"application/vnd.openxmlformats-officedocument.package\"/>"),
              std::string::npos)
        << w.contentTypes;
    EXPECT_EQ(ValidateDocx(package), "");
}

}  // namespace
}  // namespace mwtest
