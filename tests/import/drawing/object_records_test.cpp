// The host object records of imported pictures, read back from the host
// document: the record sizes and picture sub-records of embedded, metafile
// and linked pictures, pictures whose bytes contradict their content type,
// pictures that are not there, and the records of floating and page
// pictures and text boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/metafile.h"
#include "host/host_object.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace mwtest {
namespace {

using mw::CObject;
using namespace mw::hostobj;
using Parts = std::vector<std::pair<std::string, std::string>>;

// The extension of a part decides its declared content type. The tests use this to put PNG bytes
// under a .jpeg or .wmf name and so make type and bytes disagree.
constexpr char kTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";

// Leaves w:document and w:body open. Docx closes them behind the paragraph and the section
// properties.
constexpr char kOpen[] =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";

std::string Png(size_t size) {
    // The explicit length of 33 is needed because the literal contains NUL bytes, at which a plain
    // conversion would stop. The resize then pads with zeros. A size below 33 would cut the header
    // off instead.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x0a\0\0\0\x0a\x08\x02\0\0\0\0\0\0\0", 33);
    png.resize(size, '\0');
    return png;
}

// A metafile of `size` bytes, with or without its placeable header.
std::string Wmf(size_t size, bool placeable) {
    // Both forms are exactly `size` bytes long: the placeable header is written over the start of
    // the buffer, not put in front of it. `size` must therefore leave room for that header, which
    // takes 22 bytes.
    std::string b(size, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    if (placeable) mw::WritePlaceableHeader(p, 0, 0, 1000, 500, 1440);
    else mw::hostfmt::St16(p, 1);
    return b;
}

// `attribute` chooses between an embedded picture (r:embed) and a linked one (r:link).
std::string Blip(const std::string& attribute) {
    return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"5\" name=\"pic\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip " + attribute + "/></pic:blipFill><pic:spPr/></pic:pic>"
           "</a:graphicData></a:graphic>";
}

// Returns a bare w:drawing without a run around it, because Docx inserts it into a run of its own.
std::string InlinePicture(const std::string& attribute = "r:embed=\"rIdImg\"") {
    return "<w:drawing><wp:inline><wp:extent cx=\"635000\" cy=\"317500\"/>"
           "<wp:docPr id=\"1\" name=\"P\"/>" + Blip(attribute) + "</wp:inline></w:drawing>";
}

// `run` is placed inside the run that already holds the letter "a", so it must be run content, not
// a w:r. `target` is relative to the word folder, while the names in `extra` are full part names.
// `rels` holds complete Relationship elements to follow the picture's.
std::string Docx(const std::string& run, const std::string& target, const std::string& bytes,
                 bool external = false, const Parts& extra = {}, const std::string& rels = "") {
    Parts parts = {
        {"[Content_Types].xml", kTypes},
        {"word/document.xml", std::string(kOpen) + "<w:p><w:r><w:t>a</w:t>" + run +
                                  "</w:r></w:p><w:sectPr/></w:body></w:document>"},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/image\" Target=\"" + target + "\"" +
             (external ? " TargetMode=\"External\"" : "") + "/>" + rels + "</Relationships>"},
    };
    // Empty bytes add no part, so the relationship then points at something the package does not
    // hold. External pictures and missing parts are built this way.
    if (!bytes.empty()) parts.emplace_back("word/" + target, bytes);
    for (const auto& part : extra) parts.push_back(part);
    return MakeDocx(parts);
}

// The inline records of the main story: head and picture sub-record.
struct Record {
    // `size` covers the whole record including its head, whereas `data` starts behind the head.
    // `data` is borrowed, so a Record must not outlive the imported document it was read from.
    InlineHead head;
    PictureSubRecord picture;
    const uint8_t* data = nullptr;  // behind the head
    uint64_t size = 0;
    bool hasPicture = false;
};

// Collects across all blocks of the main story, in order. Anchored pictures are not found here, as
// they are read from a block's `frames` or from the document's object area.
std::vector<Record> InlineRecords(const ImportedDocument& doc) {
    std::vector<Record> out;
    const mw::HostBufferList& blocks = doc.MainStory();
    for (size_t b = 0; b < blocks.Count(); ++b) {
        const mw::HostBufferReader& block = *blocks.At(b);
        for (uint32_t i = 0; i < block.objects.count; ++i) {
            Record r;
            const uint8_t* p = block.ObjectRecord(i, &r.size);
            // A record that cannot be fetched or decoded is left out rather than reported. Tests
            // that need a record therefore check the number of results first.
            if (!p || !InlineHead::DecodeFrom(p, p + r.size, &r.head)) continue;
            r.data = p + InlineHead::kSize;
            // The sub-record is tried directly behind the head. That suits pictures. In a chart
            // record other data comes first, so its test decodes the sub-record again at the right
            // offset.
            r.hasPicture = PictureSubRecord::DecodeFrom(r.data, p + r.size, &r.picture);
            out.push_back(r);
        }
    }
    return out;
}

// Takes exactly three letters, which need no terminator in the record, then passes them through
// c_str() so that the string ends at the first NUL. Unset letters thus give an empty string.
std::string Letters(const PictureSubRecord& p) { return std::string(p.typeLetters, 3).c_str(); }

TEST(ObjectRecords, EmbeddedPicturesAndTheirTypes) {
    // A record is a 20-byte head, a 26-byte picture sub-record and the image bytes. The 1000-byte
    // PNG makes 1046 bytes. The bare metafile gains a 22-byte header, so its 300 bytes make 368.
    const struct {
        const char* name;
        std::string target, bytes;
        uint64_t size;  // the record
        // Counts the sub-record and the image but not the head: 1026 for the 1000-byte PNG.
        uint32_t partSize;
        const char* letters;
    } cases[] = {
        {"png", "media/a.png", Png(1000), 20 + 26 + 1000, 1026, "png"},
        // A metafile without its placeable header gets one in front.
        {"wmf", "media/a.wmf", Wmf(300, false), 20 + 26 + 22 + 300, 26 + 22 + 300, "wmf"},
        {"placeable wmf", "media/a.wmf", Wmf(300, true), 20 + 26 + 300, 26 + 300, "wmf"},
        // The bytes decide, before any metafile header is written.
        {"png as jpeg", "media/a.jpeg", Png(500), 20 + 26 + 500, 526, "png"},
        {"png as wmf", "media/a.wmf", Png(500), 20 + 26 + 500, 526, "png"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to the failure messages of this pass, as the checks below don't
        // print it.
        SCOPED_TRACE(c.name);
        ImportedDocument doc(Docx(InlinePicture(), c.target, c.bytes));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<Record> records = InlineRecords(doc);
        ASSERT_EQ(records.size(), 1u);
        const Record& r = records[0];
        EXPECT_EQ(r.head.type, CObject::kPicture);
        EXPECT_EQ(r.size, c.size);
        // The stored size leaves out the 20 bytes of the head itself.
        EXPECT_EQ(r.head.dataSize, c.size - 20);
        // Record lengths are twentieths of a point, which is 635 EMU: 635000 / 635 = 1000, and the
        // height 317500 / 635 = 500.
        EXPECT_EQ(r.head.width, 1000);
        EXPECT_EQ(r.head.height, 500);
        ASSERT_TRUE(r.hasPicture);
        EXPECT_EQ(r.picture.partSize, c.partSize);
        EXPECT_EQ(Letters(r.picture), c.letters);
        // The picture's own first bytes follow the sub-record (and header).
        const uint8_t* image = r.data + r.picture.partSize - c.bytes.size();
        // `image` is measured back from the end of the part, so it is right with or without an
        // added header: 1026 - 1000 = 26 for the PNG, 348 - 300 = 48 for the bare metafile.
        EXPECT_EQ(std::memcmp(image, c.bytes.data(), 8), 0);
    }
}

TEST(ObjectRecords, LinkedPictureIsRecordedByNameOnly) {
    // The external relationship and the empty bytes mean that the package holds no picture at all,
    // just its name.
    ImportedDocument doc(Docx(InlinePicture("r:link=\"rIdImg\""), "a.png", "", true));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<Record> records = InlineRecords(doc);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].hasPicture);
    EXPECT_EQ(records[0].picture.partSize, 67u);
    // The length of "a.png", without a terminator.
    EXPECT_EQ(records[0].picture.linkLength, 5);
    // No image was read, so no type is recorded, even though the name ends in .png.
    EXPECT_EQ(Letters(records[0].picture), "");
    // The name starts 24 bytes into the sub-record and is not assumed to be terminated, hence the
    // explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data + 24), 5), "a.png");
}

TEST(ObjectRecords, PicturesThatCannotBeReadLeaveAPlaceholderAndTheImportGoesOn) {
    // The relationship exists in each case, so the failure comes when the picture is fetched and
    // not when its id is looked up.
    const struct {
        const char* name;
        std::string target, bytes;
    } cases[] = {
        {"missing part", "media/none.png", ""},
        {"outside the package", "../../etc/passwd", ""},
        {"empty part", "media/empty.png", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedDocument doc(Docx(InlinePicture(), c.target, c.bytes));
        ASSERT_EQ(doc.Code(), 0);
        // The "a" stands in the same run just before the picture, so the unreadable picture must
        // not take its surroundings with it.
        EXPECT_NE(doc.MainText().find(u'a'), std::u16string::npos);
        for (const Record& r : InlineRecords(doc)) {
            // A placeholder: a made metafile of the extent, never bytes of a
            // part that is not there.
            ASSERT_TRUE(r.hasPicture);
            EXPECT_EQ(Letters(r.picture), "wmf");
            // A placeholder has the layout of a real metafile: the 26-byte sub-record, the 22-byte
            // placeable header and the outline drawing.
            EXPECT_EQ(r.picture.partSize, 26u + 22u + mw::kOutlineMetafileSize);
        }
    }
}

TEST(ObjectRecords, FloatingAndPagePicturesAndTextBoxes) {
    // Anchored to column and paragraph, so its record is expected in the text block. The next
    // picture is positioned against the page and belongs in the document's object area.
    const std::string floating =
        "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" relativeHeight=\"5\" "
        "behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\" simplePos=\"0\">"
        "<wp:simplePos x=\"0\" y=\"0\"/>"
        "<wp:positionH relativeFrom=\"column\"><wp:posOffset>127000</wp:posOffset></wp:positionH>"
        "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
        "<wp:extent cx=\"635000\" cy=\"317500\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
        "<wp:docPr id=\"2\" name=\"F\"/>" + Blip("r:embed=\"rIdImg\"") + "</wp:anchor></w:drawing>";
    // Combines behindDoc with wrapNone. Together they call for the negative drawing order checked
    // at the end.
    const std::string page =
        "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" relativeHeight=\"6\" "
        "behindDoc=\"1\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\" simplePos=\"0\">"
        "<wp:simplePos x=\"0\" y=\"0\"/>"
        "<wp:positionH relativeFrom=\"page\"><wp:align>right</wp:align></wp:positionH>"
        "<wp:positionV relativeFrom=\"page\"><wp:posOffset>635000</wp:posOffset></wp:positionV>"
        "<wp:extent cx=\"635000\" cy=\"317500\"/><wp:wrapNone/>"
        "<wp:docPr id=\"3\" name=\"G\"/>" + Blip("r:embed=\"rIdImg\"") + "</wp:anchor></w:drawing>";
    // Both drawings share one run and one image relationship, so the same 400 bytes serve two
    // kinds of record.
    ImportedDocument doc(Docx(floating + page, "media/a.png", Png(400)));
    ASSERT_EQ(doc.Code(), 0);
    // The floating picture: a 60-byte anchored record in the block.
    const mw::HostBufferReader& block = *doc.MainStory().At(0);
    ASSERT_TRUE(block.frames.present);
    // Exactly one: the page picture must not be counted among the block's frames.
    ASSERT_EQ(block.frames.count, 1u);
    AnchoredHead head;
    ASSERT_TRUE(AnchoredHead::DecodeFrom(block.frames.data, block.frames.data + block.frames.bytes, &head));
    EXPECT_EQ(head.type, CObject::kPicture);
    // The square wrapping of the markup arrives as wrapping around the object.
    EXPECT_EQ(head.wrap, kWrapAround);
    EXPECT_EQ(head.width, 1000u);
    // Sub-record and image, 426 bytes. The head is not included, as with inline records.
    EXPECT_EQ(head.dataSize, 26u + 400u);
    // The page picture: a record of the document's object area.
    const mw::HostDocumentView& v = doc.View();
    ASSERT_EQ(v.objectCount, 1u);
    PageHead ph;
    // The object area is decoded with the start of the document data as its upper bound.
    ASSERT_TRUE(PageHead::DecodeFrom(v.objectArea, v.docData, &ph));
    EXPECT_EQ(ph.type, CObject::kPicture);
    EXPECT_EQ(ph.wrap, kWrapNone);
    // The vertical offset in twentieths of a point: 635000 / 635 = 1000.
    EXPECT_EQ(ph.pageY, 1000u);
    // In a page record the placement closes the data, so its start is found from the end: head
    // plus data size, less the placement's length.
    const uint8_t* at = v.objectArea + PageHead::kSize + ph.dataSize - ph.placementLength;
    Placement pl;
    ASSERT_TRUE(Placement::DecodeFrom(at, v.objectArea + PageHead::kSize + ph.dataSize, &pl));
    EXPECT_EQ(pl.horizontalCode, 0x0801);  // aligned right on the page
    EXPECT_EQ(pl.verticalCode, 0x0101);
    EXPECT_EQ(pl.nameLength, 2u);  // "G"
    EXPECT_LT(pl.drawingOrder, 0);  // behind the text without wrapping: below all
}

TEST(ObjectRecords, TextBoxBecomesAFrameWithItsStory) {
    const std::string box =
        "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" relativeHeight=\"5\" "
        "behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\" simplePos=\"0\">"
        "<wp:simplePos x=\"0\" y=\"0\"/>"
        "<wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset></wp:positionH>"
        "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
        "<wp:extent cx=\"1270000\" cy=\"635000\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
        "<wp:docPr id=\"4\" name=\"T\"/><a:graphic><a:graphicData "
        "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
        "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:prstGeom prst=\"rect\"/></wps:spPr><wps:txbx>"
        "<w:txbxContent><w:p><w:r><w:t>boxed words</w:t></w:r></w:p></w:txbxContent></wps:txbx>"
        "<wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>";
    // The picture part is there just because Docx takes one. Nothing in the box refers to it.
    ImportedDocument doc(Docx(box, "media/a.png", Png(100)));
    ASSERT_EQ(doc.Code(), 0);
    const mw::HostBufferReader& block = *doc.MainStory().At(0);
    ASSERT_EQ(block.frames.count, 1u);
    AnchoredHead head;
    ASSERT_TRUE(AnchoredHead::DecodeFrom(block.frames.data, block.frames.data + block.frames.bytes, &head));
    EXPECT_EQ(head.type, CObject::kTextFrame);
    // 1270000 EMU / 635 = 2000 twentieths of a point.
    EXPECT_EQ(head.width, 2000u);
    EXPECT_EQ(head.transparency, 255);  // no fill
    // The payload is the frame's layout document: its one block holds the text.
    const uint8_t* d = block.frames.data + AnchoredHead::kSize;
    // The whole data size is the length of the layout document. Unlike in a page record, no
    // placement follows it that would have to be subtracted.
    const mw::HostDocumentView frame = mw::ParseHostDocument(d, head.dataSize);
    ASSERT_EQ(frame.blockCount, 1u);
    mw::HostBufferReader inner;
    inner.Attach(frame.firstBlock, frame.blocksEnd, 0);
    EXPECT_NE(inner.Text().find(u"boxed words"), std::u16string::npos);
    // The box has an empty bodyPr, so the DrawingML default insets apply: 91440 / 635 = 144 on the
    // left and 45720 / 635 = 72 at the top.
    EXPECT_EQ(mw::hostfmt::Ld16(frame.docData + mw::CDocData::kHdrLeft), 144);
    EXPECT_EQ(mw::hostfmt::Ld16(frame.docData + mw::CDocData::kHdrTop), 72);
}

TEST(ObjectRecords, HostObjectExtensionGivesTheObjectItsTypeAndPayload) {
    // The target is relative to the word folder, so "../customXml/item9.xml" leads to the part
    // that is added as customXml/item9.xml. The id rIdX is the one named by the HostObject
    // elements below.
    const std::string rel =
        "<Relationship Id=\"rIdX\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/customXml\" Target=\"../customXml/item9.xml\"/>";
    const std::string payload = "<chart data=\"1\"/>";
    // Wraps an ordinary embedded picture around the extension. If the extension is not applied, a
    // complete picture remains, which is what the cases expecting kPicture rely on.
    auto picture = [](const std::string& hostObject) {
        return "<w:drawing><wp:inline><wp:extent cx=\"635000\" cy=\"317500\"/>"
               "<wp:docPr id=\"1\" name=\"P\"/><a:graphic><a:graphicData "
               "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
               "<pic:nvPicPr><pic:cNvPr id=\"5\" name=\"pic\"/><pic:cNvPicPr><a:extLst>"
               "<a:ext uri=\"{85D670A6-A591-439A-A43B-84359350AC5E}\">" + hostObject +
               "</a:ext></a:extLst></pic:cNvPicPr></pic:nvPicPr><pic:blipFill>"
               "<a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing>";
    };
    // The trailing space lets the next attribute follow directly.
    const std::string ns = "xmlns:mv19=\"http://www.mwdocx.org/mv/1900\" ";
    const struct {
        const char* name;
        std::string hostObject;
        uint32_t type;
    } cases[] = {
        {"chart", "<mv19:HostObject " + ns + "mv19:val=\"chart\" r:id=\"rIdX\"/>", CObject::kChart},
        // Another version, or "drawing" in the older namespace, is not applied.
        {"version 101", "<mv19:HostObject " + ns + "mv19:val=\"chart\" mv19:version=\"101\" r:id=\"rIdX\"/>",
         CObject::kPicture},
        {"drawing", "<mv19:HostObject " + ns + "mv19:val=\"drawing\" r:id=\"rIdX\"/>", CObject::kPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The payload part and its relationship are present in each case, so the differing results
        // come from the HostObject element alone.
        ImportedDocument doc(Docx(picture(c.hostObject), "media/a.png", Png(200), false,
                                  {{"customXml/item9.xml", payload}}, rel));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<Record> records = InlineRecords(doc);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].head.type, c.type);
        // A plain picture record has no data block, so the rest of the loop is for the chart.
        if (c.type != CObject::kChart) continue;
        ObjectDataBlock block;
        // A chart's data is a 16-byte block head, the payload, then the picture sub-record with
        // its image.
        ASSERT_TRUE(ObjectDataBlock::DecodeFrom(records[0].data, records[0].data + records[0].head.dataSize, &block));
        EXPECT_EQ(block.version, 100u);
        EXPECT_EQ(block.payloadLength, payload.size());
        // The payload is stored byte for byte as it is in the part, starting right behind the
        // 16-byte block head.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data + 16), payload.size()), payload);
        PictureSubRecord sub;
        // Decoded again behind the payload, here at offset 16 + 17 = 33, because InlineRecords
        // looked for the sub-record directly behind the head.
        ASSERT_TRUE(PictureSubRecord::DecodeFrom(records[0].data + 16 + payload.size(),
                                                 records[0].data + records[0].head.dataSize, &sub));
        EXPECT_EQ(sub.partSize, 26u + 200u);
        // The pieces must fill the record without a gap: 16 + 17 + 26 + 200 = 259 bytes.
        EXPECT_EQ(records[0].head.dataSize, 16u + payload.size() + 26u + 200u);
    }
}

}  // namespace
}  // namespace mwtest
