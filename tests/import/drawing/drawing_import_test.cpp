// w:drawing through the whole import: packages with pictures, shapes, text
// boxes, groups and canvases, read back as the host document (inline objects)
// and as the shapes that travel with the main story's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cfi_shape.h"
#include "host/host_document.h"
#include "host/host_object.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_shape_state.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"
#include "support/zip_fixture.h"

namespace mwtest {
namespace {

using mw::CFIShape;
using mw::CObject;
using mw::ShapeList;

using Parts = std::vector<std::pair<std::string, std::string>>;

// Builds small packages in memory, imports them and checks the objects that result. The builders
// nest from the inside out: Picture, Shape or a group goes into Graphic, that into Inline or
// Anchor, then Paragraph, and DrawingDocx packs the parts. Results are read in two ways:
// ImportedDocument gives the finished host document, whose records InlineObjects and Frames
// decode, while ImportRun stops after the content phase so that the CFIShape objects can still be
// examined. Markup counts in EMU and the results in twips of 635 EMU, so 635000 becomes 1000.
constexpr char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+"
    "xml\"/></Types>";

// Binds the prefixes the builders use, so that their snippets need no declarations. The tag is
// left open, and DrawingDocx closes it. Content with other prefixes, such as the chart and the SVG
// reference, declares its own.
constexpr char kRoot[] =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
    " xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\">";

// The kinds of graphicData content that these cases expect to be kept. The chart case below uses
// another uri and leaves no object.
constexpr char kPictureUri[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr char kShapeUri[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
constexpr char kGroupUri[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup";
constexpr char kCanvasUri[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas";

// A PNG of `size` bytes: signature and IHDR of a 10 x 10 picture, padded.
std::string PngBytes(size_t size) {
    // The length is passed because the literal contains zero bytes, at the first of which a plain
    // C string would end. The 33 bytes are the signature (8), then the chunk's length (4), type
    // (4), data (13) and checksum (4).
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x0a\0\0\0\x0a\x08\x02\0\0\0\0\0\0\0", 33);
    // Growing pads with zeros. A size below 33 would cut into the header, so callers ask for more.
    png.resize(size, '\0');
    return png;
}

// With no entries this still gives a valid, empty relationships part.
std::string Relationships(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           entries + "</Relationships>";
}

// An external target is taken as it stands, while an internal one is resolved against the folder
// of the document part, word/.
std::string ImageRelationship(const std::string& id, const std::string& target,
                              bool external = false) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
           "Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Hyperlink targets lie outside the package, so the external mode is fixed here.
std::string HyperlinkRelationship(const std::string& id, const std::string& target) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "hyperlink\" Target=\"" + target + "\" TargetMode=\"External\"/>";
}

// A package whose body holds `body` and ends with `sectPr`, with the
// relationships and parts given.
std::string DrawingDocx(const std::string& body, const std::string& relationships = "",
                        Parts parts = {}, const std::string& sectPr = "<w:sectPr/>") {
    // parts was taken by value, so adding the three fixed parts leaves the caller's list, often
    // kMedia, unchanged. A caller must not pass a part with one of these three names, or the
    // package would hold it twice.
    parts.emplace_back("[Content_Types].xml", kContentTypes);
    parts.emplace_back("word/document.xml",
                       std::string(kRoot) + "<w:body>" + body + sectPr + "</w:body></w:document>");
    parts.emplace_back("word/_rels/document.xml.rels", Relationships(relationships));
    return MakeDocx(parts);
}

// Everything goes into a single run, so text passed along with a drawing shares the run with it.
std::string Paragraph(const std::string& runContent) {
    return "<w:p><w:r>" + runContent + "</w:r></w:p>";
}

// uri has to fit the content, since it tells a reader what kind of graphic to expect.
std::string Graphic(const char* uri, const std::string& content) {
    return std::string("<a:graphic><a:graphicData uri=\"") + uri + "\">" + content +
           "</a:graphicData></a:graphic>";
}

// The default extent is 1000 x 500 twips. docPr is attribute text here, unlike in Anchor, where it
// is the whole element.
std::string Inline(const std::string& graphic, const std::string& docPr = "id=\"1\" name=\"P\"",
                   const std::string& extent = "cx=\"635000\" cy=\"317500\"") {
    return "<w:drawing><wp:inline><wp:extent " + extent + "/><wp:docPr " + docPr + "/>" +
           graphic + "</wp:inline></w:drawing>";
}

// placement holds the position, wrap and relative size elements together and goes in front of the
// extent, so these cases depend on the reader accepting them there. docPr is a complete element so
// that a hyperlink can be nested in it.
std::string Anchor(const std::string& placement, const std::string& graphic,
                   const std::string& attributes = "",
                   const std::string& docPr = "<wp:docPr id=\"1\" name=\"A\"/>") {
    return "<w:drawing><wp:anchor " + attributes + ">" + placement +
           "<wp:extent cx=\"635000\" cy=\"317500\"/>" + docPr + graphic +
           "</wp:anchor></w:drawing>";
}

// element carries its prefix, so the same helper can serve other transform elements. Coordinates
// may be negative.
std::string Xfrm(const std::string& element, int64_t x, int64_t y, int64_t cx, int64_t cy) {
    return "<" + element + "><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></" +
           element + ">";
}

// cNvPr is attribute text. spPr goes in front of the preset geometry, where a transform belongs,
// and blipFill goes between the blip and the stretch, where a source rectangle belongs.
std::string Picture(const std::string& embed = "rIdImg", const std::string& cNvPr = "id=\"5\" name=\"pic\"",
                    const std::string& spPr = "", const std::string& blipFill = "") {
    return "<pic:pic><pic:nvPicPr><pic:cNvPr " + cNvPr +
           "/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + embed + "\"/>" +
           blipFill + "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>" + spPr +
           "<a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>";
}

// extra goes between the shape properties and the body properties, the place of a style or a text
// box. The bodyPr has no attributes, so the default insets of 144 and 72 twips apply.
std::string Shape(const std::string& spPr = "", const std::string& extra = "",
                  const std::string& cNvSpPr = "<wps:cNvSpPr/>") {
    return "<wps:wsp><wps:cNvPr id=\"7\" name=\"shape\"/>" + cNvSpPr + "<wps:spPr>" + spPr +
           "<a:prstGeom prst=\"rect\"/></wps:spPr>" + extra + "<wps:bodyPr/></wps:wsp>";
}

// The first four numbers place the group in its parent's space, and the last four give the space
// its children are measured in. A child's x becomes (x - chx) * cx / chcx + x of the group, and y
// works likewise.
std::string GroupTransform(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t chx, int64_t chy,
                           int64_t chcx, int64_t chcy) {
    return "<wpg:grpSpPr><a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
           "\"/><a:chOff x=\"" + std::to_string(chx) + "\" y=\"" + std::to_string(chy) +
           "\"/><a:chExt cx=\"" + std::to_string(chcx) + "\" cy=\"" + std::to_string(chcy) +
           "\"/></a:xfrm></wpg:grpSpPr>";
}

// Three names have to agree: the id is the default embed of Picture, and the target, resolved from
// word/, is the part name in kMedia.
const std::string kImage = ImageRelationship("rIdImg", "media/image1.png");
const Parts kMedia = {{"word/media/image1.png", PngBytes(1000)}};

// The import object run over a package up to the host document's output,
// kept for the shapes of its main story's blocks (the output hands them to
// the host objects writer).
class ImportRun {
  public:
    // Runs the steps on one import object. They build on each other's results, so their order has
    // to stay as it is.
    explicit ImportRun(const std::string& docx) {
        input_ = BytesToHGlobal(docx);
        mw::ImportArguments args;
        args.input = input_;
        args.result = &slot_;
        import_ = mw::CreateImport(args);
        mw::CImport& im = *import_;
        try {
            im.Setup();
            im.ReadContentTypes();
            im.ReadPackageRelationships();
            im.LocateMainParts();
            im.ImportDocProperties();
            im.SetDocumentPaths();
            im.ReadFontTable();
            im.ReadThemePart();
            im.ImportSettings();
            // The main part is read twice. This first pass comes before numbering, styles and
            // comments, and the content pass follows once those have been read.
            im.ParseMainPart(mw::kPhaseStructure);
            im.ImportNumbering();
            im.ReadStylesPart();
            im.ReadComments();
            im.ParseMainPart(mw::kPhaseContent);
        } catch (const mw::exception& e) {
            // A failed step ends the run and its code is kept, 0 meaning that no step threw. What
            // the earlier steps built stays readable, so cases check Code() or the result itself.
            code_ = e.code;
        }
    }
    // Members are destroyed after this body, so the import object still exists when its input is
    // released and must not read it while being destroyed.
    ~ImportRun() { GlobalFree(input_); }
    // A copy would release the same input handle twice.
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    uint32_t Code() const { return code_; }
    // Collects the shapes from the blocks on each call, and the pointers in the list are shared
    // with the import object.
    ShapeList Shapes() const { return mw::ShapesOfBlocks(import_->mainBlocks_); }
    std::u16string Text() const {
        std::u16string text;
        for (const auto& block : import_->mainBlocks_) {
            // The list of blocks can have empty slots.
            if (block == nullptr) continue;
            mw::HostBufferReader reader;
            // A block's bytes start at Data() and run for Size(). A new reader is attached to each
            // block and the texts are joined in block order.
            reader.Attach(block->bytes.Data(), block->bytes.Data() + block->Size(), 0);
            text += reader.Text();
        }
        return text;
    }
    mw::CImport& Import() { return *import_; }

  private:
    HGLOBAL input_ = nullptr;
    uint64_t slot_ = 1800;
    uint32_t code_ = 0;
    // Declared last and therefore destroyed first, while slot_, whose address it was given, still
    // exists.
    std::unique_ptr<mw::CImport> import_;
};

// Used mainly for U+0001, the character that stands for an inline object in the story's text.
size_t Count(const std::u16string& text, char16_t c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// The inline object records of the main story: type, width and height of
// each head.
struct InlineObject {
    uint32_t type = 0;
    uint16_t width = 0, height = 0;
    // dataSize counts the bytes behind the head and size the whole record, so the two differ by
    // the size of the head.
    uint32_t dataSize = 0;
    uint64_t size = 0;
    // Points into the blocks of the ImportedDocument, so it is valid only while that document
    // lives.
    const uint8_t* record = nullptr;
};

std::vector<InlineObject> InlineObjects(const ImportedDocument& doc) {
    std::vector<InlineObject> out;
    // Walks the blocks in story order, so the objects come out in the order of their characters in
    // the text.
    const mw::HostBufferList& blocks = doc.MainStory();
    for (size_t b = 0; b < blocks.Count(); ++b) {
        const mw::HostBufferReader& block = *blocks.At(b);
        for (uint32_t i = 0; i < block.objects.count; ++i) {
            uint64_t size = 0;
            const uint8_t* p = block.ObjectRecord(i, &size);
            mw::hostobj::InlineHead head;
            // A record that cannot be decoded is left out, and the case then fails on the number
            // of objects.
            if (p == nullptr || !mw::hostobj::InlineHead::DecodeFrom(p, p + size, &head)) continue;
            out.push_back({head.type, head.width, head.height, head.dataSize, size, p});
        }
    }
    return out;
}

// The anchored records (kind 1) of the main story: each head and its payload.
std::vector<std::pair<mw::hostobj::AnchoredHead, const uint8_t*>> Frames(
    const ImportedDocument& doc) {
    std::vector<std::pair<mw::hostobj::AnchoredHead, const uint8_t*>> out;
    const mw::HostBufferList& blocks = doc.MainStory();
    for (size_t b = 0; b < blocks.Count(); ++b) {
        const mw::BlockSection& frames = blocks.At(b)->frames;
        const uint8_t* p = frames.data;
        const uint8_t* end = p + frames.bytes;
        // Records follow each other without an index, so each one is found from the length of the
        // one before. The walk ends at the stated count or at the end of the section, whichever
        // comes first.
        for (uint32_t i = 0; p != nullptr && i < frames.count && p < end; ++i) {
            mw::hostobj::AnchoredHead head;
            if (!mw::hostobj::AnchoredHead::DecodeFrom(p, end, &head)) break;
            const uint8_t* payload = p + mw::hostobj::AnchoredHead::kSize;
            // Widened to 64 bits before it is added to the pointer, so a large length cannot wrap
            // and pass the check below.
            p = payload + uint64_t(head.dataSize);
            // A payload that would reach past the section ends the walk without being reported.
            if (p > end) break;
            out.emplace_back(head, payload);
        }
    }
    return out;
}

// The object types of the anchored records of the main story.
std::vector<uint16_t> FrameTypes(const ImportedDocument& doc) {
    // Keeps the order of the records. A case that does not care about the order sorts the result
    // itself.
    std::vector<uint16_t> out;
    for (const auto& [head, payload] : Frames(doc)) out.push_back(head.type);
    return out;
}

// ---- inline pictures

TEST(DrawingImportTest, InlinePictureBecomesOneObjectCharacter) {
    const std::string docx =
        DrawingDocx(Paragraph(Inline(Graphic(kPictureUri, Picture()))), kImage, kMedia);
    ImportedDocument doc(docx);
    ASSERT_EQ(doc.Code(), 0);
    EXPECT_EQ(Count(doc.MainText(), u'\x0001'), 1u);
    const std::vector<InlineObject> objects = InlineObjects(doc);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].type, CObject::kPicture);
    // The extent, and not the picture's own 10 x 10 pixels, sets the size: 635000 / 635 = 1000 and
    // 317500 / 635 = 500.
    EXPECT_EQ(objects[0].width, 1000);  // 635000 EMU
    EXPECT_EQ(objects[0].height, 500);
    // The 1000 bytes of the picture and 26 in front of them make a dataSize of 1026; the 20 bytes
    // of the head bring the record to 1046.
    EXPECT_EQ(objects[0].size, 1046u);
    EXPECT_EQ(objects[0].dataSize, 1026u);
}

TEST(DrawingImportTest, DrawingsThatAreNotKeptLeaveNothing) {
    // The ignore marker works as a prefix, as "_mv_ignoreX" shows. In the second row the drawing
    // has id 0 and an empty name, so the picture's own name decides. The other rows fail for lack
    // of a supported kind, a known relationship or any graphic at all.
    const struct {
        const char* name;
        std::string run;
    } cases[] = {
        {"ignore marker", Inline(Graphic(kPictureUri, Picture()), "id=\"1\" name=\"_mv_ignoreX\"")},
        {"ignored picture name", Inline(Graphic(kPictureUri, Picture("rIdImg", "id=\"0\" name=\"_mv_ignore\"")),
                                        "id=\"0\" name=\"\"")},
        {"chart", Inline(Graphic("http://schemas.openxmlformats.org/drawingml/2006/chart",
                                 "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/"
                                 "2006/chart\" r:id=\"rId9\"/>"))},
        {"missing part", Inline(Graphic(kPictureUri, Picture("rIdNone")))},
        {"no graphic", "<w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/></wp:inline></w:drawing>"},
    };
    for (const auto& c : cases) {
        ImportedDocument doc(DrawingDocx(Paragraph("<w:t>a</w:t>" + c.run), kImage, kMedia));
        ASSERT_EQ(doc.Code(), 0) << c.name;
        // Dropping a drawing must also drop its placeholder character, or the text would refer to
        // an object that has no record.
        EXPECT_EQ(doc.MainText().find(u'\x0001'), std::u16string::npos) << c.name;
        EXPECT_TRUE(InlineObjects(doc).empty()) << c.name;
    }
}

TEST(DrawingImportTest, ExternalPictureIsALinkNeverOpened) {
    // The .invalid domain is reserved and resolves to nothing, so the case can pass only if the
    // import does not need the picture's bytes.
    const std::string rel = ImageRelationship("rIdImg", "http://example.invalid/a.png", true);
    // r:link takes the place of r:embed, and no media part is packed. The object character must
    // appear all the same.
    const std::string blip = "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"5\" name=\"p\"/><pic:cNvPicPr/>"
                             "</pic:nvPicPr><pic:blipFill><a:blip r:link=\"rIdImg\"/></pic:blipFill>"
                             "<pic:spPr/></pic:pic>";
    ImportRun run(DrawingDocx(Paragraph(Inline(Graphic(kPictureUri, blip))), rel));
    ASSERT_EQ(run.Code(), 0u);
    EXPECT_EQ(Count(run.Text(), u'\x0001'), 1u);
}

// ---- floating placement

std::shared_ptr<CFIShape> OnlyShape(const ImportRun& run) {
    const ShapeList shapes = run.Shapes();
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. Callers
    // check for null before reading the shape.
    EXPECT_EQ(shapes.size(), 1u);
    // The result shares ownership with the list, which goes away when this function returns.
    return shapes.empty() ? nullptr : shapes.front();
}

TEST(DrawingImportTest, AnchorPlacement) {
    const std::string picture = Graphic(kPictureUri, Picture());
    {
        // No distances: 114300 EMU left and right, 0 top and bottom.
        ImportRun run(DrawingDocx(Paragraph(Anchor("", picture)), kImage, kMedia));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr);
        // The order is left, top, right, bottom: 114300 / 635 = 180 at the sides.
        EXPECT_EQ(std::vector<int32_t>(s->wrapDistances, s->wrapDistances + 4),
                  (std::vector<int32_t>{180, 0, 180, 0}));
        EXPECT_NE(s->flags & CFIShape::kFloating, 0u);
        EXPECT_EQ(s->kind, CObject::kPicture);
        EXPECT_EQ(s->Width(), 1000);
    }
    {
        // simplePos uses the page whatever positionH and positionV say.
        ImportRun run(DrawingDocx(
            Paragraph(Anchor("<wp:simplePos x=\"635000\" y=\"1270000\"/>"
                             "<wp:positionH relativeFrom=\"column\"><wp:posOffset>6350</wp:posOffset>"
                             "</wp:positionH>",
                             picture, "simplePos=\"1\" distL=\"0\" relativeHeight=\"77\"")),
            kImage, kMedia));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr);
        // Reference 1 is the page. The column given by positionH must have no effect, nor its
        // offset, which would put left at 10.
        EXPECT_EQ(s->horizontalReference, 1u);
        EXPECT_EQ(s->verticalReference, 1u);
        // 635000 / 635 = 1000 and 1270000 / 635 = 2000, both from simplePos.
        EXPECT_EQ(s->left, 1000);
        EXPECT_EQ(s->top, 2000);
        EXPECT_EQ(s->wrapDistances[0], 0);
        // relativeHeight is the stacking order of the anchor and has nothing to do with its size.
        EXPECT_EQ(s->drawingOrder, 77);
    }
    {
        // posOffset beats align; pctPosHOffset beyond 1000000 is ignored;
        // a relative width without its percentage sets nothing.
        ImportRun run(DrawingDocx(
            Paragraph(Anchor("<wp:positionH relativeFrom=\"page\"><wp:align>right</wp:align>"
                             "<wp:posOffset>-6350</wp:posOffset></wp:positionH>"
                             "<wp:positionV relativeFrom=\"margin\"><wp:align>bottom</wp:align>"
                             "<wp14:pctPosVOffset>1000001</wp14:pctPosVOffset></wp:positionV>"
                             "<wp:wrapSquare wrapText=\"bothSides\" distL=\"0\"/>"
                             "<wp14:sizeRelH relativeFrom=\"page\"/>"
                             "<wp14:sizeRelV relativeFrom=\"margin\"><wp14:pctHeight>40000"
                             "</wp14:pctHeight></wp14:sizeRelV>",
                             picture)),
            kImage, kMedia));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->horizontalReference, 1u);
        // Alignment 0 means none: the offset has replaced the "right" that stands before it.
        EXPECT_EQ(s->horizontalAlignment, 0);
        // (-6350 + 317) / 635 is -9.5, which becomes -9 and not the -10 that a plain division of
        // -6350 gives.
        EXPECT_EQ(s->left, -9);  // -6350 EMU: (v + 317) / 635 truncates toward zero
        // Reference 0 is the margin. With no offset and no valid percentage, the alignment
        // "bottom" stands as 3.
        EXPECT_EQ(s->verticalReference, 0u);
        EXPECT_EQ(s->verticalAlignment, 3);
        EXPECT_EQ(s->verticalPercent, CFIShape::kNotGiven);
        EXPECT_EQ(s->wrapType, 2u);
        // wrapSquare has a distL of its own, which replaces the anchor's 180. It gives no distR,
        // so the right side keeps 180.
        EXPECT_EQ(s->wrapDistances[0], 0);
        EXPECT_EQ(s->wrapDistances[2], 180);
        EXPECT_NE(s->flags & CFIShape::kWrapGiven, 0u);
        // The width has only a base and no percentage, so nothing is set. The height has both:
        // base 0, the margin, and 40000, which is 40 percent.
        EXPECT_EQ(s->relativeWidth, CFIShape::kNotGiven);
        EXPECT_EQ(s->relativeHeightBase, 0u);
        EXPECT_EQ(s->relativeHeight, 40000);
    }
}

TEST(DrawingImportTest, AnchorHyperlinkBeatsThePictureOwn) {
    const std::string rels = kImage + HyperlinkRelationship("rIdA", "http://a.example/") +
                             HyperlinkRelationship("rIdP", "http://p.example/");
    // The picture's own link stands when the anchor has none.
    const std::string own =
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"5\" name=\"p\"><a:hlinkClick r:id=\"rIdP\"/>"
        "</pic:cNvPr><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/>"
        "</pic:blipFill><pic:spPr/></pic:pic>";
    {
        // The drawing has a valid id, so its own link is taken although the picture inside carries
        // another.
        ImportRun run(DrawingDocx(
            Paragraph(Anchor("", Graphic(kPictureUri, own), "",
                             "<wp:docPr id=\"1\" name=\"A\"><a:hlinkClick r:id=\"rIdA\"/></wp:docPr>")),
            rels, kMedia));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->floatingObject, nullptr);
        EXPECT_EQ(s->floatingObject->hyperlink, u"http://a.example/");
    }
    {
        // Without an id on the anchor the picture's own name and link count.
        ImportRun run(DrawingDocx(Paragraph(Anchor("", Graphic(kPictureUri, own), "", "<wp:docPr id=\"0\"/>")),
                                  rels, kMedia));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr);
        // A docPr with id 0 counts as not given. The shape then takes its id, 5, from the picture,
        // and the picture's link with it.
        EXPECT_EQ(s->id, 5u);
        EXPECT_EQ(s->floatingObject->hyperlink, u"http://p.example/");
    }
}

TEST(DrawingImportTest, SourceRectangleWithOneSideZeroesTheOthers) {
    ImportRun run(DrawingDocx(
        Paragraph(Anchor("", Graphic(kPictureUri, Picture("rIdImg", "id=\"5\" name=\"p\"", "",
                                                          "<a:srcRect l=\"10000\"/>")))),
        kImage, kMedia));
    auto s = OnlyShape(run);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->drawing, nullptr);
    // The model read from the markup stays attached to the shape, so the crop can be checked
    // before any output is made.
    const mw::ooxml::CT_RelativeRect& r = s->drawing->pictureModel->blipFill.srcRect;
    EXPECT_EQ(r.l, 10000);
    // A side that is not given counts as 0 once another side is, so no unset mark may reach the
    // cropping arithmetic.
    EXPECT_EQ(r.t, 0);
    EXPECT_EQ(r.r, 0);
    EXPECT_EQ(r.b, 0);
}

// ---- shapes and text boxes

TEST(DrawingImportTest, TextBoxBecomesATextFrameWithItsStory) {
    const std::string box =
        Shape("", "<wps:txbx><w:txbxContent><w:p><w:r><w:t>inside</w:t></w:r></w:p>"
                  "</w:txbxContent></wps:txbx>",
              "<wps:cNvSpPr txBox=\"1\"/>");
    ImportRun run(DrawingDocx(Paragraph(Anchor("", Graphic(kShapeUri, box)))));
    ASSERT_EQ(run.Code(), 0u);
    auto s = OnlyShape(run);
    ASSERT_NE(s, nullptr);
    // With txBox="1" and a story the shape becomes a text frame and not a stored drawing.
    EXPECT_EQ(s->kind, CObject::kTextFrame);
    // The bodyPr gives no insets, so these are the defaults in the order left, top, right, bottom.
    EXPECT_EQ(std::vector<int32_t>(s->textInsets, s->textInsets + 4),
              (std::vector<int32_t>{144, 72, 144, 72}));
    // The flag marks a story that still waits to be imported, so it has to be clear by the end of
    // the content phase.
    EXPECT_EQ(s->flags & CFIShape::kHasTextBox, 0u);  // replayed
    // The story becomes a small document of its own: the shape holds its blocks and its document
    // data.
    ASSERT_FALSE(s->blocks.empty());
    ASSERT_NE(s->docData, nullptr);
    mw::HostBufferReader reader;
    reader.Attach(s->blocks[0]->bytes.Data(), s->blocks[0]->bytes.Data() + s->blocks[0]->Size(), 0);
    EXPECT_NE(reader.Text().find(u"inside"), std::u16string::npos);
    // The story's text must not show up a second time among the main blocks.
    EXPECT_EQ(run.Text().find(u"inside"), std::u16string::npos);
}

TEST(DrawingImportTest, ThreeUnlikeTextBoxesInOneStoryAllBecomeFrames) {
    // A filled box, one without fill and insets, and one holding a picture:
    // each replays its own captured story, whatever the boxes before it were.
    const auto box = [](const std::string& spPr, const std::string& bodyPr,
                        const std::string& runs) {
        // Each box is 2000 x 1000 twips. The fill and line, the body properties and the runs vary,
        // so the boxes differ in what their readers leave behind.
        return Graphic(kShapeUri,
                       "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr>" +
                           Xfrm("a:xfrm", 0, 0, 1270000, 635000) +
                           "<a:prstGeom prst=\"rect\"/>" + spPr +
                           "</wps:spPr><wps:txbx><w:txbxContent><w:p>" + runs +
                           "</w:p></w:txbxContent></wps:txbx>" + bodyPr + "</wps:wsp>");
    };
    const std::string filled = box(
        "<a:solidFill><a:srgbClr val=\"FFFF00\"/></a:solidFill><a:ln w=\"19050\"><a:solidFill>"
        "<a:srgbClr val=\"0000FF\"/></a:solidFill></a:ln>",
        "<wps:bodyPr/>", "<w:r><w:t>one</w:t></w:r>");
    // noFill and zero insets are given values and not absent ones, so the box must not fall back
    // to the defaults or to the fill of the box before it.
    const std::string bare = box("<a:noFill/><a:ln><a:noFill/></a:ln>",
                                 "<wps:bodyPr lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\"/>",
                                 "<w:r><w:t>two</w:t></w:r>");
    const std::string picture =
        "<w:r>" + Inline(Graphic(kPictureUri, Picture()), "id=\"9\" name=\"I\"") + "</w:r>";
    const std::string withPicture =
        box("", "<wps:bodyPr/>", "<w:r><w:t>three</w:t></w:r>" + picture);
    // The boxes stand in separate paragraphs of one story, so state left over from one could reach
    // the next.
    const std::string body = Paragraph("<w:t>a</w:t>" + Anchor("", filled)) +
                             Paragraph("<w:t>b</w:t>" + Anchor("", bare)) +
                             Paragraph("<w:t>c</w:t>" + Anchor("", withPicture));
    ImportedDocument doc(DrawingDocx(body, kImage, kMedia));
    ASSERT_EQ(doc.Code(), 0);
    // Type 0x8007 is a text frame. The picture in the third box is an inline object of that box's
    // story and therefore adds no anchored record here.
    EXPECT_EQ(FrameTypes(doc), (std::vector<uint16_t>{0x8007, 0x8007, 0x8007}));

    // A picture run inside w:t is no longer XML: that, not the boxes, is
    // refused with code 2.
    const std::string broken =
        box("", "<wps:bodyPr/>", "<w:r><w:t>three " + picture.substr(5) + "<w:t></w:t></w:r>");
    ImportedDocument refused(DrawingDocx(Paragraph("<w:t>c</w:t>" + Anchor("", broken)), kImage,
                                         kMedia));
    EXPECT_EQ(refused.Code(), 2);
}

TEST(DrawingImportTest, ShapeIsStoredAsADrawing) {
    ImportRun run(DrawingDocx(Paragraph(Anchor(
        "", Graphic(kShapeUri, Shape(Xfrm("a:xfrm", 914400, 0, 100, 100) +
                                     "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"))))));
    auto s = OnlyShape(run);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, CObject::kDrawing);
    // FF0000 in the markup is red, which the host keeps in the low byte.
    EXPECT_EQ(s->fillColour, 0x0000FFu);
    ASSERT_NE(s->floatingObject, nullptr);
    // The stored markup is a range of bytes with a length and not a terminated string, so its size
    // is passed along.
    const std::string markup(reinterpret_cast<const char*>(s->floatingObject->data.Data()),
                             s->floatingObject->data.Size());
    EXPECT_EQ(s->floatingObject->payloadLength, markup.size());
    EXPECT_NE(markup.find("wsp"), std::string::npos);
    // The shape's own offset of 914400 is written as 0, because the anchor already gives the
    // position. Otherwise the shape would be moved twice.
    EXPECT_NE(markup.find("<a:off x=\"0\" y=\"0\"/>"), std::string::npos);
}

TEST(DrawingImportTest, StyleReferencesTakeTheThemeFills) {
    // The three fill styles, the line style and the background fill have different colours, so
    // each result shows which entry was used. phClr is the placeholder that takes the colour of
    // the reference.
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"t\">"
        "<a:themeElements><a:clrScheme name=\"c\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1>"
        "<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"111111\"/></a:dk2>"
        "<a:lt2><a:srgbClr val=\"EEEEEE\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/>"
        "</a:accent1><a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2><a:accent3><a:srgbClr "
        "val=\"A5A5A5\"/></a:accent3><a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4>"
        "<a:accent5><a:srgbClr val=\"5B9BD5\"/></a:accent5><a:accent6><a:srgbClr val=\"70AD47\"/>"
        "</a:accent6><a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink><a:folHlink><a:srgbClr "
        "val=\"954F72\"/></a:folHlink></a:clrScheme><a:fontScheme name=\"f\"><a:majorFont>"
        "<a:latin typeface=\"A\"/></a:majorFont><a:minorFont><a:latin typeface=\"B\"/>"
        "</a:minorFont></a:fontScheme><a:fmtScheme name=\"s\"><a:fillStyleLst>"
        "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
        "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
        "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:fillStyleLst>"
        "<a:lnStyleLst><a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
        "</a:ln></a:lnStyleLst><a:effectStyleLst/><a:bgFillStyleLst>"
        "<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill></a:bgFillStyleLst>"
        "</a:fmtScheme></a:themeElements></a:theme>";
    auto docxWith = [&](const std::string& style) {
        // The theme is found through the document's relationships, so the case needs both the part
        // and the entry that names it.
        Parts parts = {{"word/theme/theme1.xml", theme}};
        const std::string rels =
            "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/theme\" Target=\"theme/theme1.xml\"/>";
        std::string docx = DrawingDocx(
            Paragraph(Anchor("", Graphic(kShapeUri, Shape("", "<wps:style>" + style + "</wps:style>")))),
            rels, parts);
        return docx;
    };
    // An index counts from 1 in the fill styles and from 1001 in the background fills. Index 1 is
    // the placeholder, so 00FFFF comes through as 0xFFFF00. Index 1001 gives 123456, kept as
    // 0x563412, and index 2 gives 00FF00. Those two have fixed colours, and the colour of the
    // reference is not used.
    const struct {
        const char* style;
        uint32_t fill;
        uint32_t line;
    } cases[] = {
        // fillRef 1 recolours the placeholder; lnRef 1 likewise.
        {"<a:lnRef idx=\"1\"><a:srgbClr val=\"FF0000\"/></a:lnRef><a:fillRef idx=\"1\">"
         "<a:srgbClr val=\"00FFFF\"/></a:fillRef>",
         0xFFFF00u, 0x0000FFu},
        {"<a:fillRef idx=\"1001\"><a:srgbClr val=\"00FFFF\"/></a:fillRef>", 0x563412u, 0},
        {"<a:fillRef idx=\"2\"><a:srgbClr val=\"00FFFF\"/></a:fillRef>", 0x00FF00u, 0},
    };
    for (const auto& c : cases) {
        ImportRun run(docxWith(c.style));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr) << c.style;
        EXPECT_EQ(s->fillColour, c.fill) << c.style;
        // A line colour of 0 in the table means that the row has no lnRef, so the line is not
        // checked.
        if (c.line != 0) {
            EXPECT_NE(s->flags & CFIShape::kHasLine, 0u);
            EXPECT_EQ(s->lineColour, c.line) << c.style;
            // The width comes from the theme's line style: 12700 / 635 = 20.
            EXPECT_EQ(s->lineWidth, 20u);
        }
    }
}

// The field modes of the runs that hold a form-field placeholder (U+0002) in
// the text of the main story's text frames (anchored records of type 0x8007).
std::vector<uint16_t> TextFrameFieldModes(const ImportedDocument& doc) {
    std::vector<uint16_t> modes;
    for (const auto& [head, payload] : Frames(doc)) {
        // The payload of a text frame is a host document of its own, while other kinds hold
        // something else and must not be parsed this way.
        if (head.type != CObject::kTextFrame) continue;
        // layout and reader only point into the payload, so doc has to outlive them.
        const mw::HostDocumentView layout = mw::ParseHostDocument(payload, head.dataSize);
        mw::HostBufferReader reader;
        reader.Attach(layout.firstBlock, layout.blocksEnd, 0);
        const std::u16string text = reader.Text();
        for (uint32_t r = 0; r < reader.runs.count; ++r) {
            const mw::TextRun run = reader.Run(r);
            // Run starts count from 1, so start - 1 is the index of the run's first character.
            // Empty runs and starts beyond the text are passed over before the text is read.
            if (run.length != 0 && run.start >= 1 && run.start <= text.size() &&
                text[run.start - 1] == u'\x0002')
                modes.push_back(run.fieldMode);
        }
    }
    return modes;
}

TEST(DrawingImportTest, FormFieldInATextBoxKeepsWithinItsTextWidth) {
    // A text form field of 20 fillers at 10 points: 2000 twips wide.
    auto field = [](int fillers) {
        std::string result;
        // U+2002 is half an em wide: at 10 points that is 5 points or 100 twips, so 20 of them
        // take 2000 and 5 take 500.
        for (int i = 0; i < fillers; ++i) result += "\xE2\x80\x82";  // U+2002
        // The size of 20 is in half-points, that is 10 points. It stands on the result run, whose
        // text gives the field its width.
        return "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:enabled/></w:ffData>"
               "</w:fldChar></w:r><w:r><w:instrText> FORMTEXT </w:instrText></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:sz w:val=\"20\"/>"
               "</w:rPr><w:t>" +
               result + "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    };
    // The default anchor is 1000 twips wide, which leaves 1000 - 288 - 30 = 682 for the text. A
    // field of 2000 is cut to that, and one of 500 fits and keeps its width.
    const struct {
        const char* name;
        int fillers;
        uint16_t expected;
    } cases[] = {
        // 1000 twips less the insets (144 + 144) and 30 for the frame's edge.
        {"wider than the box", 20, 682},
        {"narrower than the box", 5, 500},
    };
    for (const auto& c : cases) {
        const std::string box = Shape(
            "", "<wps:txbx><w:txbxContent>" + field(c.fillers) + "</w:txbxContent></wps:txbx>",
            "<wps:cNvSpPr txBox=\"1\"/>");
        ImportedDocument doc(
            DrawingDocx(Paragraph("<w:t>a</w:t>" + Anchor("", Graphic(kShapeUri, box)))));
        ASSERT_EQ(doc.Code(), 0) << c.name;
        EXPECT_EQ(TextFrameFieldModes(doc), std::vector<uint16_t>{c.expected}) << c.name;
    }
}

// ---- text-anchored placement

// A page of 12240 twips with margins of 1440: a text width of 9360.
std::string SectionWith(const std::string& columns) {
    // An empty columns string means a single column. The margins decide the expected positions:
    // 12240 - 1440 - 1440 = 9360.
    return "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
           "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/>" +
           columns + "</w:sectPr>";
}

// The page x of the only anchored record's object: its x plus its left wrap
// distance.
int32_t OnlyFrameX(const ImportedDocument& doc) {
    const auto frames = Frames(doc);
    EXPECT_EQ(frames.size(), 1u);
    // No expected position equals INT32_MIN, so a missing record makes the caller's comparison
    // fail instead of reading an empty list.
    if (frames.empty()) return INT32_MIN;
    const mw::hostobj::AnchoredHead& head = frames.front().first;
    return head.x + head.distances[0];
}

TEST(DrawingImportTest, ShapeInATableCellIsPlacedWithinTheCell) {
    // One cell 3000 wide with margins of 100 left and 200 right; a picture
    // 1000 wide with a right wrap distance of 100.
    auto docx = [](const std::string& attributes, const std::string& placement) {
        // distR is 63500 / 635 = 100 twips, and distL is 0 so that the left wrap distance does not
        // move the result.
        const std::string picture = Anchor(placement, Graphic(kPictureUri, Picture()),
                                           "distL=\"0\" distR=\"63500\" " + attributes);
        return DrawingDocx(
            "<w:tbl><w:tblPr><w:tblW w:w=\"3000\" w:type=\"dxa\"/><w:tblCellMar><w:left "
            "w:w=\"100\" "
            "w:type=\"dxa\"/><w:right w:w=\"200\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
            "<w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW "
            "w:w=\"3000\" "
            "w:type=\"dxa\"/></w:tcPr>" +
                Paragraph("<w:t>a</w:t>" + picture) + "</w:tc></w:tr></w:tbl>" +
                Paragraph("<w:t>b</w:t>"),
            kImage, kMedia, SectionWith(""));
    };
    const std::string right =
        "<wp:positionH relativeFrom=\"margin\"><wp:align>right</wp:align></wp:positionH>";
    // 6350000 EMU are 10000 twips, far outside a cell of 3000.
    const std::string far =
        "<wp:positionH relativeFrom=\"margin\"><wp:posOffset>6350000</wp:posOffset></wp:positionH>";
    // In the cell, 3000 - 100 - 200 leaves 2700, and 2700 - 1000 - 100 = 1600. The shape that lies
    // too far right is pulled back to 3000 - 1000 - 100 = 1900, but only when text wraps around
    // it; with wrapNone it keeps its 10000.
    const struct {
        const char* name;
        std::string attributes, placement;
        int32_t x;
    } cases[] = {
        // The inner width 2700 less the picture and its right wrap distance.
        {"right in the cell", "layoutInCell=\"1\"", right, 1600},
        // The text width 9360 less the picture, from the cell's text (100).
        {"right in the text area", "layoutInCell=\"0\"", right, 8260},
        // At most the cell width less the picture and the left margin.
        {"beyond the cell: pulled back", "layoutInCell=\"1\"",
         far + "<wp:wrapSquare wrapText=\"bothSides\"/>", 1900},
        {"beyond the cell without wrapping: kept", "layoutInCell=\"1\"", far + "<wp:wrapNone/>",
         10000},
    };
    for (const auto& c : cases) {
        ImportedDocument doc(docx(c.attributes, c.placement));
        ASSERT_EQ(doc.Code(), 0) << c.name;
        EXPECT_EQ(OnlyFrameX(doc), c.x) << c.name;
    }
}

TEST(DrawingImportTest, ColumnPercentagesNeedColumnsOfEqualWidth) {
    // 50000 is 50 percent in thousandths. With distL at 0 the expected x is the position itself.
    const std::string picture = Anchor(
        "<wp:positionH relativeFrom=\"column\"><wp14:pctPosHOffset>50000</wp14:pctPosHOffset>"
        "</wp:positionH>",
        Graphic(kPictureUri, Picture()), "distL=\"0\"");
    // One column is 9360 wide, and half of that is 4680. Two equal columns share 9360 - 720, so
    // each is 4320 and half is 2160. With unequal widths there is no single width to take a share
    // of, and the shape stays at 0.
    const struct {
        const char* name;
        std::string columns;
        int32_t x;
    } cases[] = {
        {"one column: half the text width", "", 4680},
        {"two equal columns: half of one", "<w:cols w:num=\"2\" w:space=\"720\"/>", 2160},
        {"unequal columns: the indent",
         "<w:cols w:num=\"2\" w:equalWidth=\"0\"><w:col w:w=\"3000\" "
         "w:space=\"720\"/><w:col w:w=\"5640\"/></w:cols>",
         0},
    };
    for (const auto& c : cases) {
        ImportedDocument doc(DrawingDocx(Paragraph("<w:t>a</w:t>" + picture), kImage, kMedia,
                                         SectionWith(c.columns)));
        ASSERT_EQ(doc.Code(), 0) << c.name;
        EXPECT_EQ(OnlyFrameX(doc), c.x) << c.name;
    }
}

// ---- groups and canvases

std::string GroupOf(const std::string& transform, const std::string& children) {
    // transform may be empty, which gives a group without a mapping of its own.
    return Graphic(kGroupUri, "<wpg:wgp><wpg:cNvGrpSpPr/>" + transform + children + "</wpg:wgp>");
}

// The position and size are in the child space of the group around the picture and not in page
// units.
std::string PictureAt(int64_t x, int64_t y, int64_t cx, int64_t cy) {
    return Picture("rIdImg", "id=\"5\" name=\"p\"", Xfrm("a:xfrm", x, y, cx, cy));
}

TEST(DrawingImportTest, InlineGroupOfTwoPicturesGivesTwoObjects) {
    const std::string group =
        GroupOf(GroupTransform(0, 0, 1270000, 635000, 0, 0, 635000, 317500),
                PictureAt(0, 0, 635, 635) + PictureAt(6350, 635, 6350, 1270));
    ImportedDocument doc(DrawingDocx(Paragraph(Inline(group)), kImage, kMedia));
    ASSERT_EQ(doc.Code(), 0);
    // An inline group has no record of its own: its pictures become separate inline objects, each
    // with its own character.
    EXPECT_EQ(Count(doc.MainText(), u'\x0001'), 2u);
    const std::vector<InlineObject> objects = InlineObjects(doc);
    ASSERT_EQ(objects.size(), 2u);
    // ext twice chExt doubles the sizes.
    EXPECT_EQ(objects[0].width, 2);
    EXPECT_EQ(objects[1].width, 20);
    EXPECT_EQ(objects[1].height, 4);
}

TEST(DrawingImportTest, FloatingGroupMapsItsChildren) {
    // The child is the same in each row: x 6985, 635000 x 1270000 EMU. Row one gives (6985 - 635)
    // + 6350 = 12700, or 20 twips, and row two (6985 - 635) * 2 = 12700, again 20. In row three
    // the group has no width, so x keeps a scale of 1 and 6985 / 635 = 11, while the height is
    // still doubled.
    const struct {
        const char* name;
        std::string transform;
        int32_t left, top, width, height;
    } cases[] = {
        {"offset only", GroupTransform(6350, 0, 635000, 635000, 635, 0, 635000, 635000), 20, 0,
         1000, 2000},
        {"doubled", GroupTransform(0, 0, 1270000, 2540000, 635, 0, 635000, 1270000), 20, 0, 2000,
         4000},
        {"zero axis", GroupTransform(0, 0, 0, 2540000, 0, 0, 635000, 1270000), 11, 0, 1000, 4000},
    };
    for (const auto& c : cases) {
        const std::string child = PictureAt(6985, 0, 635000, 1270000);
        ImportRun run(DrawingDocx(Paragraph(Anchor("", GroupOf(c.transform, child))), kImage, kMedia));
        auto s = OnlyShape(run);
        ASSERT_NE(s, nullptr) << c.name;
        // The mapped values are read from children[0], so the number of children is checked first.
        ASSERT_EQ(s->children.size(), 1u) << c.name;
        const CFIShape& k = *s->children[0];
        EXPECT_EQ(k.left, c.left) << c.name;
        EXPECT_EQ(k.top, c.top) << c.name;
        EXPECT_EQ(k.Width(), c.width) << c.name;
        EXPECT_EQ(k.Height(), c.height) << c.name;
        ASSERT_NE(k.floatingObject, nullptr) << c.name;
        // The parts of a floating group hang on the same character as the group itself.
        EXPECT_EQ(k.floatingObject->anchorPosition, s->anchorPosition) << c.name;
    }
}

TEST(DrawingImportTest, NestedGroupsComposeIntoOne) {
    // Each level doubles and shifts by 635 EMU (one twip).
    const std::string level = GroupTransform(635, 0, 1270, 1270, 0, 0, 635, 635);
    // The innermost group holds one picture and one shape with the same transform, so one expected
    // position serves both.
    const std::string inner = "<wpg:grpSp><wpg:cNvGrpSpPr/>" + level +
                              PictureAt(0, 0, 635, 635) + Shape(Xfrm("a:xfrm", 0, 0, 635, 635)) +
                              "</wpg:grpSp>";
    const std::string middle = "<wpg:grpSp><wpg:cNvGrpSpPr/>" + level + inner + "</wpg:grpSp>";
    ImportRun run(DrawingDocx(Paragraph(Anchor("", GroupOf(level, middle))), kImage, kMedia));
    auto s = OnlyShape(run);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->children.size(), 2u);
    for (const auto& k : s->children) {
        // The inner groups are gone: both leaves hang directly on the outer shape, although their
        // markup lies three groups deep, and their transforms are already multiplied out.
        EXPECT_EQ(k->parent, s.get());
        EXPECT_EQ(k->level, 2u);
        // x: ((0 * 2 + 635) * 2 + 635) * 2 + 635 = 4445 EMU = 7 twips.
        EXPECT_EQ(k->left, 7);
        // Three doublings make 635 * 8 = 5080 EMU, which are 8 twips.
        EXPECT_EQ(k->Width(), 8);
    }
    // Merging the groups keeps the order of the markup, and each child keeps its own kind.
    EXPECT_EQ(s->children[0]->kind, CObject::kPicture);
    EXPECT_EQ(s->children[1]->kind, CObject::kDrawing);
}

TEST(DrawingImportTest, AlignedGroupTakesTheExtentOfItsBoundingBox) {
    // A group 1000 wide whose only child lies 1000 to its left, aligned right
    // in the text area: the bounding box is 2000 wide.
    const std::string group = GroupOf(GroupTransform(0, 0, 635000, 635000, 0, 0, 635000, 635000),
                                      PictureAt(-635000, 0, 635000, 635000));
    ImportedDocument doc(DrawingDocx(
        Paragraph(
            "<w:t>a</w:t>" +
            Anchor("<wp:positionH relativeFrom=\"margin\"><wp:align>right</wp:align></wp:positionH>"
                   "<wp:wrapSquare wrapText=\"bothSides\"/>",
                   group, "distL=\"0\" distR=\"0\"")),
        kImage, kMedia, SectionWith("")));
    ASSERT_EQ(doc.Code(), 0);
    // The child (-635000 EMU are -999 twips) ends at the group's right edge,
    // which the box puts at the text width: 9360 - 1000 - 999.
    EXPECT_EQ(OnlyFrameX(doc), 7361);
}

TEST(DrawingImportTest, DeeplyNestedGroupsStayBounded) {
    std::string groups;
    // Far deeper than real drawings go. A reader that called itself once for each level could run
    // out of stack here.
    const int depth = 10000;
    for (int i = 0; i < depth; ++i) groups += "<wpg:grpSp><wpg:cNvGrpSpPr/>";
    groups += PictureAt(0, 0, 635, 635);
    for (int i = 0; i < depth; ++i) groups += "</wpg:grpSp>";
    // The groups carry no transform, so the scaling plays no part, and the text shows that the
    // drawing is not alone in its run.
    ImportRun run(DrawingDocx(Paragraph("<w:t>x</w:t>" + Anchor("", GroupOf("", groups))), kImage,
                              kMedia));
    // Refused by the parser or read with the deep levels skipped; in either
    // case bounded and without a crash.
    if (run.Code() == 0) {
        // There is one picture in the markup, so a shape can have one child at most, or none if
        // the level that held it was skipped.
        for (const auto& s : run.Shapes()) EXPECT_LE(s->children.size(), 1u);
    }
}

TEST(DrawingImportTest, CanvasKeepsShapesAndReleasesPictures) {
    // The canvas mixes the two kinds that are treated differently: the picture has to leave it and
    // the shape has to stay in its markup. The green background belongs to the canvas itself.
    const std::string canvas = Graphic(
        kCanvasUri, "<wpc:wpc><wpc:bg><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></wpc:bg>" +
                        PictureAt(635000, 1270000, 635000, 635000) +
                        Shape(Xfrm("a:xfrm", 0, 0, 635, 635)) + "</wpc:wpc>");
    ImportRun run(DrawingDocx(
        Paragraph(Anchor("<wp:positionH relativeFrom=\"page\"><wp:posOffset>63500</wp:posOffset>"
                         "</wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>127000"
                         "</wp:posOffset></wp:positionV>",
                         canvas)),
        kImage, kMedia));
    const ShapeList shapes = run.Shapes();
    // The canvas comes first and the released picture behind it, as a shape of its own in the
    // block.
    ASSERT_EQ(shapes.size(), 2u);
    const CFIShape& drawing = *shapes[0];
    const CFIShape& picture = *shapes[1];
    EXPECT_EQ(drawing.kind, CObject::kDrawing);
    EXPECT_TRUE(drawing.children.empty());
    // The background of the canvas is kept as the fill of the drawing.
    EXPECT_EQ(drawing.fillColour, 0x00FF00u);
    ASSERT_NE(drawing.floatingObject, nullptr);
    const std::string markup(reinterpret_cast<const char*>(drawing.floatingObject->data.Data()),
                             drawing.floatingObject->data.Size());
    EXPECT_NE(markup.find("wsp"), std::string::npos);
    // The search covers the whole markup, so the stored canvas may contain neither the picture nor
    // a declaration of its prefix.
    EXPECT_EQ(markup.find("pic"), std::string::npos);
    EXPECT_EQ(picture.kind, CObject::kPicture);
    EXPECT_EQ(picture.level, 1u);
    // Out of the canvas, the picture needs a position on the page: its place in the canvas (1000,
    // 2000) plus the anchor's offset, 63500 / 635 = 100 and 127000 / 635 = 200.
    EXPECT_EQ(picture.left, 1000 + 100);
    EXPECT_EQ(picture.top, 2000 + 200);
    // It also takes over the reference and the anchor character of the canvas, so both stay in the
    // same place on the page.
    EXPECT_EQ(picture.horizontalReference, 1u);
    EXPECT_EQ(picture.anchorPosition, drawing.anchorPosition);
}

TEST(DrawingImportTest, FloatingObjectsReachTheHostDocument) {
    const std::string story =
        "<wps:txbx><w:txbxContent><w:p><w:r><w:t>inside</w:t></w:r></w:p></w:txbxContent>"
        "</wps:txbx>";
    const std::string box = Shape("", story, "<wps:cNvSpPr txBox=\"1\"/>");
    const std::string canvas =
        Graphic(kCanvasUri, "<wpc:wpc>" + PictureAt(0, 0, 635000, 635000) +
                                Shape(Xfrm("a:xfrm", 0, 0, 635, 635)) + "</wpc:wpc>");
    // Record types: 0x8000 is a picture, 0x8007 a text frame and 0x8011 a drawing. The canvas
    // gives two records because its picture is released.
    const struct {
        const char* name;
        std::string graphic;
        std::vector<uint16_t> types;
    } cases[] = {
        {"picture", Graphic(kPictureUri, Picture()), {0x8000}},
        {"text box", Graphic(kShapeUri, box), {0x8007}},
        {"shape", Graphic(kShapeUri, Shape()), {0x8011}},
        // A rectangle with a story is a text box even without txBox; other
        // geometries stay drawings.
        {"rectangle with a story", Graphic(kShapeUri, Shape("", story)), {0x8007}},
        {"ellipse with a story",
         Graphic(kShapeUri, "<wps:wsp><wps:cNvSpPr/><wps:spPr><a:prstGeom prst=\"ellipse\"/>"
                            "</wps:spPr>" + story + "<wps:bodyPr/></wps:wsp>"),
         {0x8011}},
        {"canvas", canvas, {0x8011, 0x8000}},
    };
    for (const auto& c : cases) {
        ImportedDocument doc(
            DrawingDocx(Paragraph("<w:t>a</w:t>" + Anchor("", c.graphic)), kImage, kMedia));
        ASSERT_EQ(doc.Code(), 0) << c.name;
        std::vector<uint16_t> types = FrameTypes(doc);
        // Only the kinds of record matter here and not their order, so both lists are sorted
        // before they are compared.
        std::sort(types.begin(), types.end());
        std::vector<uint16_t> expected = c.types;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(types, expected) << c.name;
    }
}

}  // namespace
}  // namespace mwtest

namespace mwtest {
namespace {

// ---- SVG pictures

TEST(DrawingImportTest, SvgPictureRecordKeepsItsFallbackBehindATrailer) {
    // The record's picture is the SVG ("svg"); behind its bytes lie the
    // fallback's extension and bytes entries and the trailer that points
    // back at both.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const std::string png = PngBytes(100);
    std::string types = kContentTypes;
    // The shared content types do not know the svg extension. The new default goes in front of the
    // override.
    types.insert(types.find("<Override"),
                 "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>");
    const std::string blipFill =
        "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
        "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
        "r:embed=\"rIdSvg\"/></a:ext></a:extLst>";
    std::string picture = Picture();
    const std::string blip = "<a:blip r:embed=\"rIdImg\"/>";
    // Swaps the empty blip for one with an extension that names the SVG. The search text must
    // match what Picture writes exactly, as a failed search would make replace throw.
    picture.replace(picture.find(blip), blip.size(), "<a:blip r:embed=\"rIdImg\">" + blipFill + "</a:blip>");
    // Packed directly and not through DrawingDocx, which would add a second content types part
    // beside the changed one.
    const Parts parts = {
        {"[Content_Types].xml", types},
        {"word/document.xml", std::string(kRoot) + "<w:body>" +
                                  Paragraph(Inline(Graphic(kPictureUri, picture))) +
                                  "<w:sectPr/></w:body></w:document>"},
        {"word/_rels/document.xml.rels",
         Relationships(kImage + ImageRelationship("rIdSvg", "media/image2.svg"))},
        {"word/media/image1.png", png},
        {"word/media/image2.svg", svg},
    };
    ImportedDocument doc(MakeDocx(parts));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<InlineObject> objects = InlineObjects(doc);
    ASSERT_EQ(objects.size(), 1u);
    using mw::hostobj::PictureSubRecord;
    using mw::hostobj::PictureTrailer;
    // The record is a head followed by dataSize bytes. Offsets stored in the part count from this
    // point and not from the start of the record.
    const uint8_t* part = objects[0].record + mw::hostobj::InlineHead::kSize;
    const uint8_t* end = part + objects[0].dataSize;
    PictureSubRecord sub;
    ASSERT_TRUE(PictureSubRecord::DecodeFrom(part, end, &sub));
    EXPECT_EQ(std::string(sub.typeLetters, 3), "svg");
    // Two entries, each with a 12-byte head: the extension with 8 bytes of text and the fallback
    // with the 100 bytes of the PNG, together 132.
    const uint64_t entries = 12 + 8 + 12 + png.size();
    // The sum leaves no room for padding, so any extra byte between the picture, the entries and
    // the trailer would fail here.
    ASSERT_EQ(sub.partSize, PictureSubRecord::kPictureAt + svg.size() + entries + PictureTrailer::kSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part + PictureSubRecord::kPictureAt), svg.size()), svg);
    PictureTrailer trailer;
    // The trailer has a fixed size and is found from the end of the part. It leads back to the
    // entries, whose place depends on the length of the SVG.
    ASSERT_TRUE(PictureTrailer::DecodeFrom(part + sub.partSize - PictureTrailer::kSize,
                                           part + sub.partSize, &trailer));
    EXPECT_EQ(trailer.pictureEnd, PictureSubRecord::kPictureAt + svg.size());
    EXPECT_EQ(trailer.entryLength, entries);
    const uint8_t* e = part + trailer.pictureEnd;
    // An entry starts with its tag and the length of its data. Tag 7 is the extension: "png" and
    // its terminator are four 16-bit units, hence 8 bytes.
    EXPECT_EQ(mw::hostfmt::Ld32(e), 7u);
    EXPECT_EQ(mw::hostfmt::Ld32(e + 4), 8u);
    std::string extension;
    for (int i = 0; i < 4; ++i) extension.push_back(char(mw::hostfmt::Ld16(e + 12 + 2 * i)));
    // The length of 4 takes in the terminating zero, which the entry stores as well.
    EXPECT_EQ(extension, std::string("png", 4));
    // Past the 12-byte head and the 8 bytes of text.
    e += 20;
    // Tag 8 holds the bytes of the fallback picture, unchanged.
    EXPECT_EQ(mw::hostfmt::Ld32(e), 8u);
    EXPECT_EQ(mw::hostfmt::Ld32(e + 4), png.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 12), png.size()), png);
}

TEST(DrawingImportTest, LinkedSvgRecordIsALinkWhoseEntriesKeepTheFallback) {
    // A link carries no type letters: behind the ANSI name come the link
    // entry, the SVG's extension, the fallback's extension and bytes, and the
    // empty entry that ends them.
    const std::string target = "file:///C:/a.svg";
    const std::string png = PngBytes(100);
    // r:link names an external target in place of a part in the package, so the shared content
    // types are enough for this one.
    const std::string blipFill =
        "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
        "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
        "r:link=\"rIdSvg\"/></a:ext></a:extLst>";
    std::string picture = Picture();
    const std::string blip = "<a:blip r:embed=\"rIdImg\"/>";
    picture.replace(picture.find(blip), blip.size(), "<a:blip r:embed=\"rIdImg\">" + blipFill + "</a:blip>");
    const Parts parts = {
        {"[Content_Types].xml", kContentTypes},
        {"word/document.xml", std::string(kRoot) + "<w:body>" +
                                  Paragraph(Inline(Graphic(kPictureUri, picture))) +
                                  "<w:sectPr/></w:body></w:document>"},
        {"word/_rels/document.xml.rels",
         Relationships(kImage + "<Relationship Id=\"rIdSvg\" Type=\"http://schemas.openxmlformats.org/"
                                "officeDocument/2006/relationships/image\" Target=\"" +
                       target + "\" TargetMode=\"External\"/>")},
        {"word/media/image1.png", png},
    };
    ImportedDocument doc(MakeDocx(parts));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<InlineObject> objects = InlineObjects(doc);
    ASSERT_EQ(objects.size(), 1u);
    using mw::hostobj::PictureSubRecord;
    const uint8_t* part = objects[0].record + mw::hostobj::InlineHead::kSize;
    PictureSubRecord sub;
    ASSERT_TRUE(PictureSubRecord::DecodeFrom(part, part + objects[0].dataSize, &sub));
    // Zero letters mark a link, where the embedded SVG above has its type there.
    EXPECT_EQ(std::string(sub.typeLetters, 3), std::string(3, '\0'));
    ASSERT_EQ(sub.linkLength, target.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part + PictureSubRecord::kSize), target.size()), target);
    // The name is stored again in 16-bit units with a terminator: 2 * 16 + 2 = 34 bytes for this
    // target.
    const uint64_t name = 2 * target.size() + 2;
    // The extension entries take 12 + 8 = 20 bytes each, and the picture entry 12 plus its data.
    // The head of the link entry and the closing entry are not in this sum, so kLinkOverhead has
    // to cover them.
    ASSERT_EQ(sub.partSize, PictureSubRecord::kLinkOverhead + target.size() + name + 20 + 20 + 12 + png.size());
    // The entries begin behind the 8-bit link text, whose length moves them.
    const uint8_t* e = part + PictureSubRecord::kPictureAt + target.size();
    // Reads 16-bit units and keeps the low byte of each, which is enough for the ASCII text used
    // here.
    const auto text = [](const uint8_t* p, int units) {
        std::string out;
        for (int i = 0; i < units; ++i) out.push_back(char(mw::hostfmt::Ld16(p + 2 * i)));
        return out;
    };
    EXPECT_EQ(mw::hostfmt::Ld32(e), 1u);
    EXPECT_EQ(mw::hostfmt::Ld32(e + 4), name);
    EXPECT_EQ(text(e + 12, int(target.size())), target);
    // An entry is stepped over by its head and its data, so a wrong length in one would upset the
    // checks of the ones behind it.
    e += 12 + name;
    // Tag 3 is the extension of the linked picture and tag 7 that of the fallback. They come in
    // this order and have the same size, 20 bytes.
    for (const auto& [tag, extension] : {std::pair{3u, "svg"}, std::pair{7u, "png"}}) {
        EXPECT_EQ(mw::hostfmt::Ld32(e), tag);
        EXPECT_EQ(mw::hostfmt::Ld32(e + 4), 8u);
        EXPECT_EQ(text(e + 12, 4), std::string(extension, 4));
        e += 20;
    }
    EXPECT_EQ(mw::hostfmt::Ld32(e), 8u);
    EXPECT_EQ(mw::hostfmt::Ld32(e + 4), png.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 12), png.size()), png);
    e += 12 + png.size();
    // The closing entry is an entry head of 12 zero bytes without data, which lets a reader find
    // the end without a trailer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), 12), std::string(12, '\0'));
}

}  // namespace
}  // namespace mwtest
