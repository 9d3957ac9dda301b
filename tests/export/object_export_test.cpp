// Objects through MV_Export: pictures (inline and anchored, embedded and
// linked, their media parts and types), charts with their customXML parts,
// OLE objects with presentation and embedding, signature lines, text frames
// and the ordering of anchored objects by z order.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/metafile.h"
#include "export/exporter.h"
#include "export/objects/object_export.h"
#include "host/cdoc_data.h"
#include "host/le_bytes.h"
#include "mwdocx/mwdocx.h"
#include "support/cfb_fixture.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/host_object_fixture.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace {

using mwtest::Bytes;
using mwtest::HostDocBuilder;
using mwtest::InlineObjectInput;
using mwtest::PageObjectInput;

// Builds small host documents in memory, runs them through the exporter and checks the markup,
// relationships and media parts of the resulting package. Most tests fill an object input, attach
// it to a paragraph or to the page, and call Export, which unpacks the two parts most often
// searched; other parts are read by name from the same package. Two tests drive CExporter step by
// step instead, to plant a frame record or to look at the object lists between steps. Expected
// sizes follow from the host's twips: 635 EMU or a twentieth of a point each.
struct Exported {
    uint16_t code = 0;
    std::string package;
    std::string document;
    std::string rels;
    std::string Entry(const std::string& name) const { return mwtest::PartText(package, name); }
};

// The document handle stays the caller's after MV_Export, so it is freed here once the call
// returns. When no package comes back the strings have nothing to hold, which is why tests assert
// on the code before they search the markup.
Exported Export(HostDocBuilder& b) {
    Exported out;
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    out.code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(doc);
    if (package != nullptr) {
        out.package = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
    }
    out.document = out.Entry("word/document.xml");
    out.rels = out.Entry("word/_rels/document.xml.rels");
    return out;
}

std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The values of attribute `name` in `xml`, in document order.
std::vector<std::string> Attributes(const std::string& xml, const std::string& name) {
    std::vector<std::string> out;
    // The name must follow a space or a colon, so prefixed attributes match too, while "cx" is not
    // found at the end of a longer name. The equals sign right after it keeps "suggestedsigner"
    // from matching "suggestedsigner2". The name goes into the pattern unescaped.
    const std::regex re("[ :]" + name + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

using mwtest::Count;

// A main story of one paragraph with one inline object.
Exported ExportInline(const InlineObjectInput& input) {
    // The owner is declared before the builder that is constructed with it, so it is also
    // destroyed after it.
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    // The hex escape ends at z, which is no hex digit, so the text is a, U+0001, z. The U+0001
    // unit is the object's place in the text: these tests put in one for each inline object they
    // add.
    b.Paragraph(u"a\x0001z");
    mwtest::AddInlineObject(b.store, input);
    return Export(b);
}

TEST(ObjectExport, InlinePictureGivesItsExtentAndItsOwnMediaBytes) {
    struct Case {
        uint16_t horizontalScale;
        const char* cx;
    };
    // The scale is a percentage of the width alone: 1440 twips are 914400 EMU, 50 halves that to
    // 457200, and 0 counts as 100. The height of 720 twips stays 457200 throughout.
    for (const Case& c : {Case{100, "914400"}, Case{50, "457200"}, Case{0, "914400"}}) {
        SCOPED_TRACE(c.horizontalScale);
        InlineObjectInput input;
        input.width = 1440;
        input.height = 720;
        input.horizontalScale = c.horizontalScale;
        const Bytes png = mwtest::PngBytes(300);
        input.data = mwtest::PicturePart("png", png);
        input.name = u"Photo";
        const Exported e = ExportInline(input);
        ASSERT_EQ(e.code, 0);
        // The drawing gives its extent in two places, and both must carry the scaled width.
        EXPECT_EQ(Attributes(e.document, "cx"), (std::vector<std::string>{c.cx, c.cx}));
        EXPECT_EQ(Attributes(e.document, "cy"), (std::vector<std::string>{"457200", "457200"}));
        EXPECT_NE(e.document.find("<wp:inline"), std::string::npos);
        EXPECT_EQ(e.document.find("wp:wrap"), std::string::npos);
        EXPECT_NE(e.document.find("name=\"Photo\""), std::string::npos);
        EXPECT_EQ(e.Entry("word/media/image1.png"), AsString(png));
        EXPECT_NE(e.rels.find("Target=\"media/image1.png\""), std::string::npos);
        EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    }
}

// Known letters decide the type whatever the bytes are; unknown or absent letters leave it to the
// bytes; when neither helps, or the part is too short, a metafile of 58 bytes takes the picture's
// place.
TEST(ObjectExport, PictureTypesFollowTheLettersOrTheBytes) {
    struct Case {
        const char* what;
        const char* letters;
        Bytes picture;
        const char* part;
        size_t size;  // 0: the picture's own bytes
    };
    const Bytes png = mwtest::PngBytes(64);
    // Sixty-four letters A match no picture signature, so only the letters of the record can give
    // these bytes a type.
    const Bytes other(64, 0x41);
    const Case cases[] = {
        {"hei", "hei", other, "word/media/image1.heic", 0},
        {"jxr", "jxr", other, "word/media/image1.wdp", 0},
        {"unknown letters, PNG bytes", "dng", png, "word/media/image1.png", 0},
        {"no letters, PNG bytes", "", png, "word/media/image1.png", 0},
        {"no letters, unknown bytes", "", other, "word/media/image1.wmf", 58},
        {"a part under 27 bytes", "png", Bytes{}, "word/media/image1.wmf", 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InlineObjectInput input;
        input.width = 1440;
        input.height = 1440;
        input.data = mwtest::PicturePart(c.letters, c.picture);
        const Exported e = ExportInline(input);
        ASSERT_EQ(e.code, 0);
        // The part is read under its expected name, so a wrong extension fails the comparison as
        // surely as wrong bytes.
        const std::string bytes = e.Entry(c.part);
        if (c.size == 0) {
            EXPECT_EQ(bytes, AsString(c.picture));
        } else {
            EXPECT_EQ(bytes.size(), c.size);
        }
        EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    }
}

TEST(ObjectExport, MalformedPictureRecordsGiveTheEmptyMetafile) {
    // A part size beyond the record, a link length beyond the part, a wrong
    // marker: never read past the record.
    Bytes good = mwtest::PicturePart("png", mwtest::PngBytes(40));
    // Three copies of one good record, each then damaged in a single field, so that each failure
    // has one cause.
    std::vector<Bytes> bad(3, good);
    // In the order of the cases above: the part's size is at offset 4, the link length at 16 and
    // the marker at 2.
    mw::hostfmt::St32(bad[0].data() + 4, 100000);
    mw::hostfmt::St16(bad[1].data() + 16, 60000);
    mw::hostfmt::St16(bad[2].data() + 2, 221);
    for (const Bytes& data : bad) {
        InlineObjectInput input;
        input.width = 720;
        input.height = 720;
        input.data = data;
        const Exported e = ExportInline(input);
        ASSERT_EQ(e.code, 0);
        // The 58 byte metafile again: a damaged record still leaves a picture in the document and
        // the export still succeeds.
        EXPECT_EQ(e.Entry("word/media/image1.wmf").size(), 58u);
    }
}

TEST(ObjectExport, LinkedPictureIsAnExternalRelationship) {
    InlineObjectInput input;
    input.width = 720;
    input.height = 720;
    // The record holds the path twice, narrow and wide, with different file names here. The
    // expected values below come from the wide one, which keeps its accents.
    input.data = mwtest::LinkedPicturePart("C:\\pics\\a.png", u"C:\\pics\\\u00e9t\u00e9.png");
    const Exported e = ExportInline(input);
    ASSERT_EQ(e.code, 0);
    EXPECT_NE(e.document.find("r:link=\"rId"), std::string::npos);
    // The description is the whole path; the name is the part after the last backslash. Both are
    // UTF-8, so each U+00E9 is the two bytes C3 A9.
    EXPECT_NE(e.document.find("descr=\"C:\\pics\\\xc3\xa9t\xc3\xa9.png\""), std::string::npos);
    EXPECT_NE(e.document.find("name=\"\xc3\xa9t\xc3\xa9.png\""), std::string::npos);
    EXPECT_NE(e.rels.find("TargetMode=\"External\""), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// The data block joins the chart's XML and its preview picture. They become two parts that share
// the number 1, and both must come out byte for byte as they went in.
TEST(ObjectExport, ChartKeepsItsDataAsCustomXmlAndItsPreviewUnderTheSameNumber) {
    InlineObjectInput input;
    input.type = 0x8009;
    input.width = 2880;
    input.height = 1440;
    const std::string xml = "<chart>data</chart>";
    const Bytes png = mwtest::PngBytes(80);
    input.data = mwtest::DataBlock(Bytes(xml.begin(), xml.end()), mwtest::PicturePart("png", png));
    const Exported e = ExportInline(input);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(e.Entry("customXML/chart1.xml"), xml);
    EXPECT_EQ(e.Entry("word/media/chart1.png"), AsString(png));
    EXPECT_NE(e.document.find("mv19:val=\"chart\""), std::string::npos);
    EXPECT_NE(e.document.find("{85D670A6-A591-439A-A43B-84359350AC5E}"), std::string::npos);
    // The data part hangs on the document by a relationship of its own, next to the marking in the
    // drawing checked above.
    EXPECT_NE(e.rels.find("relationships/customXml"), std::string::npos);
}

TEST(ObjectExport, PageAnchoredPicturesArePlacedOnThePage) {
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    b.Paragraph(u"text");
    PageObjectInput left;
    left.x = 100;
    left.y = 200;
    left.width = 1440;
    left.height = 1440;
    // Set to show that the distances do not shift the position: 100 twips must still give 63500
    // EMU, not a value 50 twips away.
    left.distances[0] = left.distances[1] = 50;
    left.data = mwtest::PicturePart("png", mwtest::PngBytes(40));
    // A copy with the same place, size and picture, so only the flag and the wrapping set it
    // apart. The flag replaces its horizontal offset by an alignment.
    PageObjectInput centred = left;
    centred.flags = 0x0008;
    centred.wrap = 3;
    b.pageObjects.push_back(mwtest::PageObjectRecord(left));
    b.pageObjects.push_back(mwtest::PageObjectRecord(centred));
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(Count(e.document, "<wp:anchor"), 2u);
    // The page frame takes its position as it stands, without distances.
    EXPECT_NE(e.document.find("<wp:posOffset>63500</wp:posOffset>"), std::string::npos);
    EXPECT_NE(e.document.find("<wp:posOffset>127000</wp:posOffset>"), std::string::npos);
    EXPECT_NE(e.document.find("<wp:align>center</wp:align>"), std::string::npos);
    // Two objects with two axes each: the centred one is relative to the page as well.
    EXPECT_EQ(Count(e.document, "relativeFrom=\"page\""), 4u);
    EXPECT_NE(e.document.find("<wp:wrapSquare wrapText=\"bothSides\"/>"), std::string::npos);
    // Without host z-order keys the heights count from 1000000.
    EXPECT_EQ(Attributes(e.document, "relativeHeight"),
              (std::vector<std::string>{"1000000", "1000001"}));
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// Makes one object for each key, with the key at offset 46 of its head. The cast keeps the bits of
// a negative key. The returned vector owns the objects, so it must outlive the plain pointers
// taken from it.
std::vector<std::unique_ptr<mw::ExportObject>> Keyed(std::initializer_list<int32_t> keys) {
    std::vector<std::unique_ptr<mw::ExportObject>> out;
    for (const int32_t key : keys) {
        auto o = std::make_unique<mw::ExportObject>();
        mw::hostfmt::St32(o->head.bytes.data() + 46, uint32_t(key));
        out.push_back(std::move(o));
    }
    return out;
}

// A key of 0 gets no height. The others rank 2, 5, -3, so a negative key goes above the positive
// ones, as it would in an unsigned comparison. The heights start at 0x0F0003FF and rise by 0x400.
TEST(ObjectExport, RelativeHeightsFollowTheZOrderKeys) {
    auto objects = Keyed({0, 5, -3, 2});
    std::vector<mw::ExportObject*> main, none;
    for (auto& o : objects) main.push_back(o.get());
    mw::AssignRelativeHeights(none, main);
    EXPECT_EQ(objects[0]->relativeHeight, 0u);
    EXPECT_EQ(objects[3]->relativeHeight, 0x0F0003FFu);
    EXPECT_EQ(objects[1]->relativeHeight, 0x0F0007FFu);
    EXPECT_EQ(objects[2]->relativeHeight, 0x0F000BFFu);
}

// The keys arrive as 10, 20, 20, 15, 30. The fourth object has to move in front of both twenties,
// and the second 20 must stay behind the first, which gives the indices 0, 3, 1, 2, 4.
TEST(ObjectExport, AnchoredObjectsAreOrderedByTheirAnchorsStably) {
    std::vector<std::unique_ptr<mw::ExportObject>> objects;
    std::vector<mw::ExportObject*> list;
    for (const uint32_t key : {10u, 20u, 20u, 15u, 30u}) {
        objects.push_back(std::make_unique<mw::ExportObject>());
        objects.back()->SetAnchorPosition(key);
        // The plain pointer stays good while the vector grows, since growing moves the unique_ptrs
        // and not the objects they own.
        mw::InsertObjectByPosition(list, 0, objects.back().get());
    }
    const std::vector<mw::ExportObject*> expected = {objects[0].get(), objects[3].get(),
                                                     objects[1].get(), objects[2].get(),
                                                     objects[4].get()};
    EXPECT_EQ(list, expected);
}

// A compound file of an embedded object with a cached metafile presentation
// (or none).
Bytes OleStorage(bool withPresentation, const Bytes& metafile) {
    std::vector<mwtest::CfbStreamInput> streams;
    streams.push_back({u"CONTENTS", Bytes(100, 7)});
    if (withPresentation) {
        Bytes pres;
        // Writes the lowest byte first: 3 becomes 03 00 00 00.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) pres.push_back(uint8_t(v >> (8 * i)));
        };
        u32(0xFFFFFFFF);
        u32(3);  // CF_METAFILEPICT
        u32(4);  // no target device
        u32(1);  // content
        u32(0xFFFFFFFF);
        u32(2);
        u32(0);
        u32(1000);
        u32(500);
        // The byte count stands directly before the metafile, so it must equal what is appended
        // next.
        u32(uint32_t(metafile.size()));
        pres.insert(pres.end(), metafile.begin(), metafile.end());
        // The hex escape ends at the O, which leaves the control character U+0002 in front of the
        // stream's name.
        streams.push_back({u"\x0002OlePres000", pres});
    }
    mwtest::CfbOptions options;
    // Both storages of the test below carry this class id, and both are expected to come out with
    // the ProgID Word.Document.8.
    options.rootClsid = {0x00020906, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    return mwtest::BuildCompoundFile(streams, options);
}

// A picture stands between the two OLE objects to show that each kind counts by itself: the
// objects are numbered 1 and 2, and the picture is image1 all the same.
TEST(ObjectExport, OleObjectsGetTheirEmbeddingAndPresentation) {
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    b.Paragraph(u"\x0001\x0001\x0001");
    Bytes metafile(40, 0);
    // The first two words of a metafile header: type 1, and a header size of 9 words. The
    // remaining bytes stay zero, as only the copying is under test.
    metafile[0] = 1;
    metafile[2] = 9;
    const Bytes first = OleStorage(true, metafile), second = OleStorage(false, {});
    InlineObjectInput ole;
    ole.type = 0x8001;
    ole.width = 2000;
    ole.height = 1000;
    ole.data = mwtest::OleItem(first);
    mwtest::AddInlineObject(b.store, ole);
    InlineObjectInput picture;
    picture.width = 100;
    picture.height = 100;
    picture.data = mwtest::PicturePart("png", mwtest::PngBytes(30));
    mwtest::AddInlineObject(b.store, picture);
    ole.data = mwtest::OleItem(second);
    mwtest::AddInlineObject(b.store, ole);
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(e.Entry("word/embeddings/OLEObject1.bin"), AsString(first));
    EXPECT_EQ(e.Entry("word/embeddings/OLEObject2.bin"), AsString(second));
    // Each presentation is written with a placeable header: the cached
    // metafile, and the outline of the object's extent for a storage without one.
    std::string presentation = e.Entry("word/media/OLEImage1.wmf");
    // 22 bytes of placeable header and the 40 cached bytes, 62 in all. The cached bytes must
    // follow the new header unchanged.
    ASSERT_EQ(presentation.size(), 22 + metafile.size());
    EXPECT_TRUE(mw::CheckPlaceableHeader(reinterpret_cast<uint8_t*>(presentation.data()), 22, false));
    EXPECT_EQ(presentation.substr(22), AsString(metafile));
    // The second storage has no presentation stream, so its picture is the 58 byte outline, again
    // behind a header of 22.
    EXPECT_EQ(e.Entry("word/media/OLEImage2.wmf").size(), 22 + 58u);
    EXPECT_FALSE(e.Entry("word/media/image1.png").empty());
    EXPECT_EQ(Count(e.document, "<w:object"), 2u);
    // Both objects use one shape type, which is therefore defined once and not with each object.
    EXPECT_EQ(Count(e.document, "<v:shapetype"), 1u);
    EXPECT_EQ(Attributes(e.document, "ProgID"),
              (std::vector<std::string>{"Word.Document.8", "Word.Document.8"}));
    EXPECT_NE(e.document.find("w:dxaOrig=\"2000\""), std::string::npos);
    EXPECT_NE(e.rels.find("relationships/oleObject"), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// The broken object comes first, so that a failure that left state behind would show in the good
// one after it.
TEST(ObjectExport, AnOleRecordWithoutItsStorageIsTheGreyBoxAndSpoilsNoOther) {
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    b.Paragraph(u"\x0001\x0001");
    InlineObjectInput broken;
    broken.type = 0x8001;
    broken.width = 1000;
    broken.height = 1000;
    broken.data = mwtest::OleItem(OleStorage(false, {}));
    broken.data.resize(broken.data.size() - 10);  // the item's size no longer fits
    mwtest::AddInlineObject(b.store, broken);
    // The copy keeps type and extent; only the data is replaced by an item of full length.
    InlineObjectInput good = broken;
    good.data = mwtest::OleItem(OleStorage(false, {}));
    mwtest::AddInlineObject(b.store, good);
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_NE(e.document.find("Problem with OLE-object"), std::string::npos);
    EXPECT_NE(e.document.find("<w:sz w:val=\"16\"/>"), std::string::npos);
    // A missing object leaves a grey box with an 8 pt message in its place and does not fail the
    // export.
    EXPECT_NE(e.document.find("fillcolor=\"#CCCCCC\""), std::string::npos);
    EXPECT_EQ(Count(e.document, "<o:OLEObject"), 1u);
    // The broken record used up no number: the first embedding written is that of the second
    // object.
    EXPECT_FALSE(e.Entry("word/embeddings/OLEObject1.bin").empty());
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

TEST(ObjectExport, SignatureLinesCarryTheSignerFields) {
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    b.Paragraph(u"\x0001\x0001");
    InlineObjectInput line;
    line.type = 0x8018;
    line.width = 2880;
    line.height = 1440;
    // Tabs separate the fields. Five tabs make six fields, of which the last two are empty; the
    // first four are checked below in their order.
    line.signatureText = u"a\tb\tc\td\t\t";
    line.signatureWithoutPicture = true;
    mwtest::AddInlineObject(b.store, line);
    // With no text at all the attributes must still be written, with empty values, so each list
    // below has two entries.
    line.signatureText.clear();
    mwtest::AddInlineObject(b.store, line);
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(Attributes(e.document, "suggestedsigner"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(Attributes(e.document, "suggestedsigner2"), (std::vector<std::string>{"b", ""}));
    EXPECT_EQ(Attributes(e.document, "addlxml"), (std::vector<std::string>{"c", ""}));
    EXPECT_EQ(Attributes(e.document, "suggestedsigneremail"), (std::vector<std::string>{"d", ""}));
    const auto provids = Attributes(e.document, "provid");
    ASSERT_EQ(provids.size(), 2u);
    EXPECT_EQ(provids[0], "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(provids[1], provids[0]);
    // The long name is really a piece of the tag up to its id, which keeps the ids of other
    // elements out of the list. It starts right after the colon of the element's prefix.
    const auto ids = Attributes(e.document, "signatureline v:ext=\"edit\" issignatureline=\"t\" id");
    ASSERT_EQ(ids.size(), 2u);
    // The provider id is the same for both lines, but each line needs an id of its own.
    EXPECT_NE(ids[0], ids[1]);
    // A GUID in braces: groups of 8, 4, 4, 4 and 12 hex digits, in capitals only.
    EXPECT_TRUE(std::regex_match(ids[0], std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")));
    EXPECT_EQ(Count(e.document, "<v:shapetype"), 1u);
    // Without a picture of its own the line shows the built-in placeholder.
    EXPECT_FALSE(e.Entry("word/media/image1.png").empty());
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

TEST(ObjectExport, TextFrameStoryIsWrittenIntoItsTextBox) {
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    b.Paragraph(u"main");
    // The frame's text is a complete host document of its own, built apart and stored as the
    // frame's data.
    HostDocBuilder box;
    box.Paragraph(u"Boxed text");
    PageObjectInput frame;
    frame.type = 0x8007;
    frame.x = 100;
    frame.y = 100;
    frame.width = 2000;
    frame.height = 1000;
    frame.data = mwtest::FrameData(box.Build());
    b.pageObjects.push_back(mwtest::PageObjectRecord(frame));
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_NE(e.document.find("<w:txbxContent>"), std::string::npos);
    EXPECT_NE(e.document.find("Boxed text"), std::string::npos);
    // Twips divided by 20 give points: 2000 by 1000 is 100pt by 50pt, and 100 is 5pt. Without a
    // border nothing is taken off the size.
    EXPECT_NE(e.document.find("width:100pt;height:50pt;position:absolute;margin-left:5pt;"
                              "margin-top:5pt;z-index:1;"),
              std::string::npos);
    EXPECT_NE(e.document.find("mso-position-horizontal-relative:page;"
                              "mso-position-vertical-relative:page;"),
              std::string::npos);
    EXPECT_NE(e.document.find("stroked=\"f\""), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// Runs one frame of fixed place and size through several sets of document data, so that every
// difference in the shape comes from the frame's own story.
TEST(ObjectExport, TextFrameTakesItsLookFromItsStoryDocumentData) {
    // The frame story's document data holds the inner margins, the fill,
    // the border width and the border record (colour and style).
    struct Case {
        const char* what;
        // Left, top, right, bottom, the order in which the inset lists them too. Signed, because a
        // margin can be negative; a negative one is written as 0pt.
        int16_t margins[4];
        // Red is in the lowest byte, so 0x0000FF00 is #00FF00. With 0x80000000 no fill attribute
        // is expected.
        uint32_t fill;
        uint16_t border;
        uint32_t borderColour;
        uint16_t borderStyle;  // 0: no border record
        const char* inset;
        const char* style;
        const char* fillAttribute;     // "" none
        const char* strokeAttributes;  // after the fill
    };
    // A border of 30 twips is 1.5pt or 19050 EMU. The shape shrinks by it, 100pt to 98.5pt, and
    // moves in by half of it, 5pt to 5.75pt. A double border stores the width of one line; two
    // lines and the gap make three, so 10 counts as 30 and gives the same 98.5pt and 19050.
    const Case cases[] = {
        {"the import's defaults",
         {144, 72, 144, 72},
         0x80000000u,
         0,
         0,
         0,
         "7.2pt,3.6pt,7.2pt,3.6pt",
         "width:100pt;height:50pt;position:absolute;margin-left:5pt;",
         "",
         "stroked=\"f\" strokeweight=\"0\""},
        {"a border of 30",
         {0, -20, 200, 10},
         0x0000FF00u,
         30,
         0x00FF0000u,
         32,
         "0pt,0pt,10pt,0.5pt",
         "width:98.5pt;height:48.5pt;position:absolute;margin-left:5.75pt;margin-top:5.75pt;",
         "#00FF00",
         "strokecolor=\"#0000FF\" strokeweight=\"19050\""},
        {"a double border keeps one line of three",
         {144, 72, 144, 72},
         0x80000000u,
         10,
         0x000000FFu,
         64,
         "7.2pt,3.6pt,7.2pt,3.6pt",
         "width:98.5pt;height:48.5pt;",
         "",
         "strokecolor=\"#FF0000\" strokeweight=\"19050\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mwtest::ObjectStoryOwner owner;
        HostDocBuilder b(owner);
        b.Paragraph(u"main");
        HostDocBuilder box;
        box.Paragraph(u"Boxed text");
        // The header has to be changed before box.Build() below turns the story into the frame's
        // bytes.
        uint8_t* h = box.doc.MutableHeader().data();
        const uint32_t at[4] = {mw::CDocData::kHdrLeft, mw::CDocData::kHdrTop,
                                mw::CDocData::kHdrRight, mw::CDocData::kHdrBottom};
        // The cast keeps the sign bits: -20 is stored as 0xFFEC.
        for (int i = 0; i < 4; ++i) mw::hostfmt::St16(h + at[i], uint16_t(c.margins[i]));
        mw::hostfmt::St32(h + mw::CDocData::kHdrBackground, c.fill);
        mw::hostfmt::St16(h + mw::CDocData::kHdrBorderWidth, c.border);
        // Left out for style 0, so the first case also covers a story that has no border record.
        if (c.borderStyle != 0) box.doc.SetExtension(c.borderColour, c.borderStyle);
        PageObjectInput frame;
        frame.type = 0x8007;
        frame.x = 100;
        frame.y = 100;
        frame.width = 2000;
        frame.height = 1000;
        frame.data = mwtest::FrameData(box.Build());
        b.pageObjects.push_back(mwtest::PageObjectRecord(frame));
        const Exported e = Export(b);
        ASSERT_EQ(e.code, 0);
        // The space after the name skips the v:shapetype that may come earlier. Were there no
        // shape, substr would throw and the test would fail here.
        const std::string shape = e.document.substr(e.document.find("<v:shape "));
        EXPECT_EQ(Attributes(shape, "inset").at(0), c.inset);
        // Compares only the start of the style, so the properties that follow the listed ones are
        // free to vary.
        EXPECT_EQ(Attributes(shape, "style").at(0).rfind(c.style, 0), 0u)
            << Attributes(shape, "style")[0];
        // Only the opening tag is searched, so that a fill colour further inside the shape cannot
        // stand in for the shape's own.
        const std::vector<std::string> fill =
            Attributes(shape.substr(0, shape.find('>')), "fillcolor");
        EXPECT_EQ(fill.empty() ? "" : fill[0], c.fillAttribute);
        EXPECT_NE(shape.find(c.strokeAttributes), std::string::npos);
        EXPECT_NE(shape.find("Boxed text"), std::string::npos);
        EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    }
}

// Two paragraphs follow the page here, to show that the frame is written with the first one and
// not repeated with the second.
TEST(ObjectExport, TheDocumentFrameIsWrittenOnceOnThePage) {
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    b.Paragraph(u"first");
    b.Paragraph(u"second");
    HostDocBuilder box;
    box.Paragraph(u"Framed");
    PageObjectInput frame;
    frame.type = 0x8008;
    frame.x = 200;
    frame.y = 300;
    frame.width = 4000;
    frame.height = 2000;
    frame.data = mwtest::FrameData(box.Build());
    b.pageObjects.push_back(mwtest::PageObjectRecord(frame));
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    const std::string& d = e.document;
    EXPECT_EQ(Count(d, "<w:txbxContent>"), 1u);
    EXPECT_NE(d.find("id=\"_mv_ignore\""), std::string::npos);
    EXPECT_NE(d.find("selection=\"t\""), std::string::npos);
    // The frame sits 567 twips above its stored place.
    EXPECT_NE(d.find("margin-left:10pt;margin-top:-13.35pt;"), std::string::npos);
    EXPECT_NE(d.find("Framed"), std::string::npos);
    EXPECT_LT(d.find("Framed"), d.find("second"));
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// Plants a bare frame record in the exporter's list instead of exporting a stored one, so the
// position is 0 and the offset in the style is the border's share alone: half of 1.5pt, 0.75pt.
TEST(ObjectExport, BorderedTextFrameShrinksByItsBorder) {
    // The frame's story is empty: the box holds its one paragraph.
    HostDocBuilder b;
    b.Paragraph(u"main");
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    {
        mw::CExporter ex(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
        ex.BeginExport();
        ex.ReadDocumentHeader();
        ex.ReadSections();
        ex.WriteStylesPart();
        // Not deleted here: once it is in the exporter's list, the exporter disposes of it.
        auto* frame = new mw::FrameState;
        uint8_t* h = frame->head.bytes.data();
        // Offsets 18 and 22 of the head hold the width and the height, which come out as 98.5pt
        // and 48.5pt after the border is taken off.
        mw::hostfmt::St32(h + 18, 2000);
        mw::hostfmt::St32(h + 22, 1000);
        frame->SetAnchorPosition(1);
        frame->pass = mw::kPassAnchored;
        frame->data = h;
        frame->borderWidth = 30;
        frame->borderColour = 0x0000FF;
        // The second index follows the pass: anchored objects are in list 1, while the inline
        // pictures of the last test are in list 0.
        ex.objectLists[0][1].push_back(frame);
        ex.WriteDocumentPart(nullptr, 0);
        ex.WriteFontTablePart();
        ex.WriteSettingsPart();
        ex.SaveAndDeliver();
    }
    GlobalFree(doc);
    const std::string bytes = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    const std::string d = mwtest::PartText(bytes, "word/document.xml");
    EXPECT_NE(d.find("style=\"width:98.5pt;height:48.5pt;position:absolute;margin-left:0.75pt;"
                     "margin-top:0.75pt;"),
              std::string::npos);
    EXPECT_NE(d.find("strokeweight=\"19050\""), std::string::npos);
    EXPECT_NE(d.find("strokecolor=\"#FF0000\""), std::string::npos);
    // The side distances are written even when they are 0; the top distance is left out.
    EXPECT_NE(d.find("mso-wrap-distance-right:0;mso-wrap-distance-left:0;"), std::string::npos);
    EXPECT_EQ(d.find("mso-wrap-distance-top"), std::string::npos);
}

}  // namespace

namespace {

// The opening of a stored drawing's XML, left unclosed for ExportStored to finish. The prefixes
// are bound to the Strict namespaces, so a stored shape is wp:wsp, where the exported document has
// wps:wsp. The prefix x stands for a namespace foreign to all of them.
const char kStoredHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\" "
    "xmlns:a=\"http://purl.oclc.org/ooxml/drawingml/main\" "
    "xmlns:wp=\"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing\" "
    "xmlns:x=\"urn:other\">";

// A document with one inline stored drawing of `markup` (the shape element)
// and its preview picture.
Exported ExportStored(const std::string& markup, const std::string& prefix = "") {
    InlineObjectInput input;
    input.type = 0x8011;
    input.width = 1440;
    input.height = 1440;
    // The prefix goes in front of the XML declaration, where only a byte order mark may stand.
    const std::string xml = prefix + kStoredHead + markup + "</w:document>";
    input.data = mwtest::DataBlock(Bytes(xml.begin(), xml.end()),
                                  mwtest::PicturePart("png", mwtest::PngBytes(50)));
    return ExportInline(input);
}

// The shape is rebuilt from known elements and attributes, not copied. An element that is not kept
// goes with its content, as gradFill does; a value that is not accepted costs only its attribute,
// as with the dash "dashDotDot", and the element stays behind empty.
TEST(ObjectExportStoredDrawing, AShapeIsWrittenAnewWithWhatItsRulesKeep) {
    const Exported e = ExportStored(
        "<wp:wsp><wp:cNvPr id=\"5\" name=\"S\" x:descr=\"foreign\"/>"
        "<wp:cNvSpPr txBox=\"1\"><a:spLocks noTextEdit=\"1\" noCrop=\"1\" noMove=\"yes\"/></wp:cNvSpPr>"
        "<wp:spPr><a:xfrm rot=\"\"><a:off x=\"914400\" y=\"12\"/><a:ext cx=\"1828800\" cy=\"457200\"/>"
        "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
        "<a:gradFill><a:gsLst/></a:gradFill>"
        "<a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>"
        "<a:prstDash val=\"dashDotDot\"/></a:ln></wp:spPr>"
        "<wp:style><a:lnRef idx=\"1\"/></wp:style><wp:txbx/><wp:extLst><a:ext uri=\"u\"/></wp:extLst>"
        "<wp:bodyPr rot=\"0\" anchor=\"ctr\" wrap=\"sideways\"><a:normAutofit fontScale=\"90000\"/>"
        "</wp:bodyPr></wp:wsp>");
    ASSERT_EQ(e.code, 0);
    const std::string& d = e.document;
    EXPECT_NE(d.find("<mc:Choice Requires=\"wps\">"), std::string::npos);
    EXPECT_NE(d.find("<wps:wsp>"), std::string::npos);
    // The offset of a root shape is reset, since the drawing itself is what gets placed.
    EXPECT_NE(d.find("<a:off x=\"0\" y=\"0\"/>"), std::string::npos);
    // The stored extent is the drawing's size.
    EXPECT_NE(d.find("<wp:extent cx=\"1828800\" cy=\"457200\"/>"), std::string::npos);
    EXPECT_NE(d.find("<a:xfrm rot=\"0\">"), std::string::npos);
    EXPECT_NE(d.find("<a:spLocks noTextEdit=\"1\"/>"), std::string::npos);
    EXPECT_NE(d.find("<a:solidFill/>"), std::string::npos);
    EXPECT_NE(d.find("<a:prstDash/>"), std::string::npos);
    EXPECT_NE(d.find("<a:normAutofit/>"), std::string::npos);
    // The attributes come in the exporter's own order, anchor before rot, and the unknown wrap
    // value is gone.
    EXPECT_NE(d.find("<wps:bodyPr anchor=\"ctr\" rot=\"0\">"), std::string::npos) << d;
    for (const char* gone : {"gradFill", "wps:style", "txbx", "lnRef", "foreign", "txBox", "noCrop"}) {
        EXPECT_EQ(d.find(gone), std::string::npos) << gone;
    }
    EXPECT_NE(d.find("mv23:val=\"drawing\""), std::string::npos);
    EXPECT_NE(d.find("{A2A0BA46-8DB7-4952-BFCE-B747086F0524}"), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// Two boxes share one name and a line is connected to the first of them. Ids are given out anew,
// so the connection has to be rewritten to the new id, and the second box needs a name of its own.
// The byte order mark in front of the XML must do no harm.
TEST(ObjectExportStoredDrawing, GroupedShapesGetUniqueNamesAndConnectorsFollowTheRenumbering) {
    const Exported e = ExportStored(
        "<wp:wgp><wp:cNvPr id=\"1\" name=\"Group\"/><wp:cNvGrpSpPr/><wp:grpSpPr><a:xfrm>"
        "<a:off x=\"10\" y=\"20\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/>"
        "<a:chExt cx=\"100\" cy=\"100\"/></a:xfrm></wp:grpSpPr>"
        "<wp:wsp><wp:cNvPr id=\"2\" name=\"Box \xc3\xa9\"/><wp:spPr><a:xfrm><a:off x=\"5\" y=\"6\"/>"
        "<a:ext cx=\"10\" cy=\"10\"/></a:xfrm><a:prstGeom prst=\"rect\"/></wp:spPr><wp:bodyPr/></wp:wsp>"
        "<wp:wsp><wp:cNvPr id=\"3\" name=\"Box \xc3\xa9\"/><wp:spPr><a:prstGeom prst=\"rect\"/></wp:spPr>"
        "<wp:bodyPr/></wp:wsp>"
        "<wp:wsp><wp:cNvPr id=\"4\" name=\"Line\"/><wp:cNvCnPr><a:cxnSpLocks noTextEdit=\"1\" noMove=\"1\"/>"
        "<a:stCxn id=\"2\" idx=\"0\"/><a:endCxn id=\"99\" idx=\"1\"/></wp:cNvCnPr>"
        "<wp:spPr><a:prstDash val=\"sysDot\"/><a:ln><a:prstDash val=\"sysDot\"/></a:ln></wp:spPr>"
        "<wp:bodyPr/></wp:wsp></wp:wgp>",
        "\xEF\xBB\xBF");
    ASSERT_EQ(e.code, 0);
    const std::string& d = e.document;
    EXPECT_NE(d.find("<mc:Choice Requires=\"wpg\">"), std::string::npos);
    // The nested shape keeps its offset; the root group's becomes 0, 0.
    EXPECT_NE(d.find("<a:off x=\"5\" y=\"6\"/>"), std::string::npos);
    EXPECT_NE(d.find("<a:off x=\"0\" y=\"0\"/>"), std::string::npos);
    // Group 1 is the new id and group 2 the whole name, with the prefix that makes a repeated name
    // unique if there is one.
    const std::regex box("<wps:cNvPr id=\"(\\d+)\" name=\"((_mv_id_\\d+_)?Box \xc3\xa9)\"/>");
    std::vector<std::string> ids, names;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), box); it != std::sregex_iterator(); ++it) {
        ids.push_back((*it)[1]);
        names.push_back((*it)[2]);
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    // The first box keeps its name as stored; only the later one with the same name is changed.
    EXPECT_EQ(names[0], "Box \xc3\xa9");
    EXPECT_NE(names[1].find("_mv_id_"), std::string::npos);
    EXPECT_NE(d.find("<a:stCxn id=\"" + ids[0] + "\" idx=\"0\"/>"), std::string::npos);
    // No shape has the id 99, so there is nothing to map it to and it is kept as it stands.
    EXPECT_NE(d.find("<a:endCxn id=\"99\" idx=\"1\"/>"), std::string::npos);
    // For a connector the lock noMove stays and noTextEdit goes, while the single shape in the
    // test above keeps noTextEdit.
    EXPECT_NE(d.find("<a:cxnSpLocks noMove=\"1\"/>"), std::string::npos);
    EXPECT_NE(d.find("<a:prstDash val=\"sysDot\"/>"), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// One fault is enough to give up the whole drawing: the stored preview is then shown as an
// ordinary picture, with no half-written shape left behind. The cases fail at different points,
// from XML that does not parse to a cubic curve with two of its three points.
TEST(ObjectExportStoredDrawing, UnusableMarkupShowsThePreviewPicture) {
    const struct {
        const char* what;
        std::string markup;
    } cases[] = {
        {"a Transitional shape",
         "<wps:wsp xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"/>"},
        {"an empty group", "<wp:wgp/>"},
        {"a curve of two points",
         "<wp:wsp><wp:cNvPr id=\"1\" name=\"c\"/><wp:spPr><a:custGeom><a:pathLst><a:path>"
         "<a:cubicBezTo><a:pt x=\"0\" y=\"0\"/><a:pt x=\"1\" y=\"1\"/></a:cubicBezTo>"
         "</a:path></a:pathLst></a:custGeom></wp:spPr><wp:bodyPr/></wp:wsp>"},
        {"a shape without name", "<wp:wsp><wp:cNvPr id=\"1\"/><wp:bodyPr/></wp:wsp>"},
        {"not XML", "<wp:wsp>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Exported e = ExportStored(c.markup);
        ASSERT_EQ(e.code, 0);
        EXPECT_EQ(e.document.find("mc:AlternateContent"), std::string::npos);
        EXPECT_EQ(e.document.find("wps:"), std::string::npos);
        EXPECT_NE(e.document.find("<pic:pic"), std::string::npos);
        EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    }
}

}  // namespace

TEST(ObjectExport, ObjectRecordsAreFreedOnceWrittenAndNamesBeforeTheSave) {
    // Three pictures: each record goes once its picture is written, the
    // names once every part is; the saved package still holds every media
    // part.
    mwtest::ObjectStoryOwner owner;
    HostDocBuilder b(owner);
    for (int i = 0; i < 3; ++i) {
        b.Paragraph(u"a\x0001z");
        InlineObjectInput input;
        input.width = 1440;
        input.height = 720;
        // Pictures of different sizes, made from 40, 41 and 42, so a mix-up of the media parts
        // would show below, where the numbers start at 1 and the size is therefore 39 + i.
        input.data = mwtest::PicturePart("png", mwtest::PngBytes(40 + i));
        input.name = u"Photo";
        mwtest::AddInlineObject(b.store, input);
    }
    // One handle serves both rounds, so it is freed only after the loop; the first export must
    // leave the document fit for the second.
    HGLOBAL doc = b.BuildHandle();
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        HGLOBAL package = nullptr;
        uint32_t size = 0;
        {
            mw::CExporter ex(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
            if (whole) {
                // The single call runs the whole export. The exporter is still alive afterwards,
                // so its lists and name tables can be seen to be empty.
                ex.ExportDocument();
                for (const auto& lists : ex.objectLists) {
                    for (const auto& list : lists) EXPECT_TRUE(list.empty());
                }
                EXPECT_EQ(ex.context.objectNames.Count(), 0u);
                EXPECT_EQ(ex.documentStrings.Count(), 0u);
            } else {
                ex.BeginExport();
                ex.ReadDocumentHeader();
                ex.ReadSections();
                ex.WriteStylesPart();
                // Collecting is called on its own so that the three records can be counted before
                // the document part is written.
                ex.hooks.objects->CollectAllObjects();
                ASSERT_EQ(ex.objectLists[0][0].size(), 3u);
                ex.WriteDocumentPart(nullptr, 0);
                // Writing frees each record but keeps its slot as a null pointer, so the list's
                // length and the index into it stay in step.
                for (const mw::ExportObject* object : ex.objectLists[0][0]) {
                    EXPECT_EQ(object, nullptr);
                }
                EXPECT_EQ(ex.objectIndices[0][0], 3u);
                ex.WriteFontTablePart();
                ex.WriteSettingsPart();
                ex.SaveAndDeliver();
            }
        }
        ASSERT_NE(package, nullptr);
        const std::string bytes = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
        for (int i = 1; i <= 3; ++i) {
            const std::string media = "word/media/image" + std::to_string(i) + ".png";
            // The media bytes must be right although the records they came from were freed before
            // the save.
            EXPECT_EQ(mwtest::PartText(bytes, media), AsString(mwtest::PngBytes(39 + i))) << media;
        }
        const std::string document = mwtest::PartText(bytes, "word/document.xml");
        EXPECT_EQ(Count(document, "<wp:docPr "), 3u);
        EXPECT_EQ(mwtest::ValidateDocx(bytes), "");
    }
    GlobalFree(doc);
}
