// The story of a text box through MV_Import: the objects of the frame's
// story are written into its layout document like those of any story, and
// no placeholder character is left in the frame's text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/host_object.h"
#include "host/host_object_record.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace mwtest {
namespace {

using mw::CObject;
using namespace mw::hostobj;

// The png default is there for word/media/a.png. The main document needs its override because the
// default for xml names only the general type.
constexpr char kTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";

// Left open on purpose: Docx adds the paragraph, the section properties and the closing tags. The
// prefixes used by the pieces of markup below are declared here and nowhere else, so a piece with
// a new prefix needs its declaration added to this list.
constexpr char kOpen[] =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";

std::string Png() {
    // The length is given because the bytes contain nulls. Without it the string would end after
    // the eighth byte, before the header chunk.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x0a\0\0\0\x0a\x08\x02\0\0\0\0\0\0\0", 33);
    png.resize(200, '\0');
    return png;
}

// A picture that stands in the line of text. Its extent is in EMU, 12700 to the point, so it
// measures 50 by 25 points. The rIdImg it embeds must match the relationship's Id in Docx.
std::string InlinePicture() {
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"635000\" cy=\"317500\"/>"
           "<wp:docPr id=\"9\" name=\"P\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"5\" name=\"pic\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// A floating text box anchored in the main story that holds `content`.
std::string TextBox(const std::string& content) {
    // The content has to be whole paragraphs, since it goes directly into w:txbxContent. As an
    // anchored shape the box reaches the host among the frames of the block, where FrameOf looks
    // for it.
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
           "relativeHeight=\"5\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
           "allowOverlap=\"1\" simplePos=\"0\"><wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset></wp:positionH>"
           "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"1270000\" cy=\"635000\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
           "<wp:docPr id=\"4\" name=\"T\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
           "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:prstGeom prst=\"rect\"/></wps:spPr><wps:txbx>"
           "<w:txbxContent>" + content + "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>"
           "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// The picture and its relationship are part of every package, also when the object under test is a
// text box and does not refer to them.
std::string Docx(const std::string& paragraph) {
    return MakeDocx({
        {"[Content_Types].xml", kTypes},
        {"word/document.xml",
         std::string(kOpen) + paragraph + "<w:sectPr/></w:body></w:document>"},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/image\" Target=\"media/a.png\"/></Relationships>"},
        {"word/media/a.png", Png()},
    });
}

// These are the 34 non-characters of the Basic Multilingual Plane. The importer turns those found
// in a document's own text into spaces, so one that shows up in a story was put there by the
// import itself.
bool IsPlaceholder(char16_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
}

// The frame's story: its text and the inline object records of its blocks.
struct FrameStory {
    std::u16string text;
    // The types in the order of the records. A record that is absent or cannot be decoded adds
    // nothing, so a lost object shows as a shorter list.
    std::vector<uint32_t> objectTypes;
    // The anchored objects in the text box's own blocks, added up over all of them; the frame of
    // the text box itself is not counted.
    uint32_t frames = 0;
};

// Goes from the first block of the main story to its one anchored frame, and from there into the
// layout document that is stored inside the frame. The document must have exactly one anchored
// object in that block. The result holds its own copies and does not depend on the document
// afterwards.
FrameStory FrameOf(const ImportedDocument& doc) {
    FrameStory story;
    const mw::HostBufferReader& block = *doc.MainStory().At(0);
    AnchoredHead head;
    // The order matters: count and data are used only once the frames are known to be present, and
    // the head's type only after the head was decoded.
    if (!block.frames.present || block.frames.count != 1 ||
        !AnchoredHead::DecodeFrom(block.frames.data, block.frames.data + block.frames.bytes,
                                  &head) ||
        head.type != CObject::kTextFrame) {
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // one. The failure is recorded here and the empty story goes back to the caller.
        ADD_FAILURE() << "no text frame in the main story";
        return story;
    }
    // The frame's document begins right behind the head of fixed size, and the head says how many
    // bytes it takes.
    const mw::HostDocumentView frame =
        mw::ParseHostDocument(block.frames.data + AnchoredHead::kSize, head.dataSize);
    mw::HostBufferList blocks;
    blocks.Init(frame.firstBlock, frame.blocksEnd, frame.blockCount, 0);
    for (size_t b = 0; b < blocks.Count(); ++b) {
        const mw::HostBufferReader& r = *blocks.At(b);
        // The text is taken whole, with the null at its end, so the expected text gets one as
        // well.
        story.text += r.Text();
        if (r.frames.present) story.frames += r.frames.count;
        for (uint32_t i = 0; i < r.objects.count; ++i) {
            uint64_t size = 0;
            const uint8_t* p = r.ObjectRecord(i, &size);
            InlineHead inlineHead;
            if (p != nullptr && InlineHead::DecodeFrom(p, p + size, &inlineHead))
                story.objectTypes.push_back(inlineHead.type);
        }
    }
    return story;
}

// The same picture as in InlinePicture, but anchored: it takes no character in the text and is
// counted among the frames.
std::string FloatingPicture() {
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
           "relativeHeight=\"6\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
           "allowOverlap=\"1\" simplePos=\"0\"><wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset></wp:positionH>"
           "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"635000\" cy=\"317500\"/><wp:wrapSquare wrapText=\"bothSides\"/>"
           "<wp:docPr id=\"8\" name=\"F\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"5\" name=\"pic\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/></pic:pic>"
           "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// The shape is that of TextBox, placed in the line instead of anchored.
std::string InlineTextBox(const std::string& content) {
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"635000\" cy=\"317500\"/>"
           "<wp:docPr id=\"7\" name=\"I\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
           "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:prstGeom prst=\"rect\"/></wps:spPr><wps:txbx>"
           "<w:txbxContent>" + content + "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// What a text box's story keeps of the object that stands between "x" and
// "y" in it: the object's record in the frame's own blocks, never a
// placeholder. A text box inside a text box loses its content (only a story
// of the document holds captured text boxes), and its placeholder goes too.
TEST(TextBoxStory, ObjectsInATextBoxAreWrittenIntoItsStory) {
    // The inline picture leaves the character 1 between x and y and one record. The floating one
    // leaves no character but one frame, and the inner text box leaves neither. In u"x\x0001y" the
    // escape ends at the y only because y is no hexadecimal digit; a letter from a to f there
    // would be read as part of it.
    const struct {
        const char* name;
        std::string object;
        std::u16string text;
        std::vector<uint32_t> inlineTypes;
        uint32_t frames;
    } cases[] = {
        {"inline picture", InlinePicture(), u"x\x0001y", {CObject::kPicture}, 0},
        {"floating picture", FloatingPicture(), u"xy", {}, 1},
        {"inline text box", InlineTextBox("<w:p><w:r><w:t>in</w:t></w:r></w:p>"), u"xy", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The x, the object and the y are runs of one paragraph in the box, and the box is the
        // only anchored object of the main story, as FrameOf requires.
        ImportedDocument doc(Docx("<w:p><w:r><w:t>a</w:t></w:r>" +
                                  TextBox("<w:p><w:r><w:t>x</w:t></w:r>" + c.object +
                                          "<w:r><w:t>y</w:t></w:r></w:p>") +
                                  "</w:p>"));
        ASSERT_EQ(doc.Code(), 0);
        const FrameStory story = FrameOf(doc);
        // The null is added as a character; as a string literal it would add nothing.
        EXPECT_EQ(story.text, c.text + u'\0') << Utf8(story.text);
        for (char16_t ch : story.text) EXPECT_FALSE(IsPlaceholder(ch)) << int(ch);
        EXPECT_EQ(story.objectTypes, c.inlineTypes);
        EXPECT_EQ(story.frames, c.frames);
    }
}

}  // namespace
}  // namespace mwtest
