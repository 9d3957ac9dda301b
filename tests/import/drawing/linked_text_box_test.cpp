// Word-processing text boxes whose story lives in a linked part (wps:txbx
// r:txbx of the 2008 shapes): the story reaches the host text frame through
// MV_Import and comes back in the exported text box; a link that cannot be
// followed leaves the box without text and the import intact.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/docx_fixture.h"
#include "support/imported_document.h"
#include "support/round_trip.h"

namespace mwtest {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The relationship type under which a linked story is accepted. The failing cases below include
// the same link under the image type.
constexpr char kTxbxType[] = "http://schemas.microsoft.com/office/2006/relationships/txbx";
// The complete linked part. Its words differ from those of the fallback box, so the tests can tell
// which story was used.
constexpr char kTxbxRoot[] =
    "<w14:txbx xmlns:w14=\"http://schemas.microsoft.com/office/word/2008/9/12/wordml\""
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:p><w:r><w:t>linked story</w:t></w:r></w:p></w14:txbx>";

// A run holding an mc:AlternateContent as the 2008 shapes wrote it: the
// Choice's text box links its story, the Fallback's VML box holds its own.
std::string Document(const std::string& txbxAttributes) {
    // `txbxAttributes` lands in an empty wps:txbx element, so the Choice's box can get a story
    // only through the link these attributes describe. Both branches describe a box of 100pt by
    // 50pt: 1270000 by 635000 EMU at 12700 to the point.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
           " xmlns:v=\"urn:schemas-microsoft-com:vml\""
           " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
           " xmlns:wps=\"http://schemas.microsoft.com/office/word/2008/6/28/wordprocessingShape\">"
           "<w:body><w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
           "<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
           "relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0"
           "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0"
           "</wp:posOffset></wp:positionV><wp:extent cx=\"1270000\" cy=\"635000\"/><wp:wrapNone/>"
           "<wp:docPr id=\"2\" name=\"Text Box 2\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2008/6/28/wordprocessingShape\">"
           "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
           "</a:prstGeom></wps:spPr><wps:txbx " +
           txbxAttributes +
           "/><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>"
           "</mc:Choice><mc:Fallback><w:pict><v:shape id=\"Text Box 2\" "
           "style=\"position:absolute;width:100pt;height:50pt\"><v:textbox><w:txbxContent><w:p>"
           "<w:r><w:t>fallback story</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape>"
           "</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p></w:body></w:document>";
}

// Puts the document, one relationship rId6 and the linked part together. Attributes, relationship
// type and part content are separate parameters so that a test can break one of them and keep the
// rest working.
std::string Package(const std::string& txbxAttributes, const std::string& type,
                    const std::string& linkedPart, int boxes = 1) {
    std::string document = Document(txbxAttributes);
    // The 8 is the length of "<w:body>", so `body` is the offset just behind the tag and
    // `paragraph` is the whole original content.
    const size_t body = document.find("<w:body>") + 8;
    const std::string paragraph = document.substr(body, document.find("</w:body>") - body);
    // Starts at 1 because the document already holds one box: boxes = 3 inserts two copies.
    // Inserting at the same offset leaves that offset valid. The copies are identical and thus
    // name the same relationship.
    for (int k = 1; k < boxes; ++k) document.insert(body, paragraph);
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId6\" Type=\"" +
        type + "\" Target=\"txbx1.xml\"/></Relationships>";
    return MakeDocx(Parts{{"word/document.xml", document},
                          {"word/_rels/document.xml.rels", rels},
                          {"word/txbx1.xml", linkedPart}});
}

// Adds up the anchored records of the main story's blocks. Records of page-anchored objects are
// kept elsewhere, in the document's object area, so this count suits Document's box, which is
// anchored to column and paragraph.
uint32_t FrameCount(const ImportedDocument& doc) {
    uint32_t frames = 0;
    for (size_t b = 0; b < doc.MainStory().Count(); ++b) frames += doc.MainStory().At(b)->frames.count;
    return frames;
}

TEST(LinkedTextBoxTest, LinkedStoryBecomesTheTextFrameStory) {
    // Sequence number 0 marks the first box of a chain, the one that carries the story. The
    // failing cases use 1 for a later box.
    const std::string docx = Package("r:txbx=\"rId6\" txbxSeq=\"0\"", kTxbxType, kTxbxRoot);
    const ImportedDocument doc(docx);
    ASSERT_EQ(doc.Code(), 0u);
    EXPECT_EQ(FrameCount(doc), 1u);
    // The story must have gone into the frame and not into the text of the body.
    EXPECT_EQ(doc.MainText().find(u"linked story"), std::u16string::npos);

    // Imports and exports the same package, which shows that the story survives both directions.
    const std::string exported = RoundTripPart(docx, "word/document.xml");
    const size_t box = exported.find("<w:txbxContent");
    ASSERT_NE(box, std::string::npos);
    // The search starts at the exported box, so the words would not count if they stood before it.
    EXPECT_NE(exported.find("linked story", box), std::string::npos);
    // The Choice was taken, so the Fallback's story must not appear as well.
    EXPECT_EQ(exported.find("fallback story"), std::string::npos);
}

TEST(LinkedTextBoxTest, AStoryPartServesOnlyTheFirstBoxThatNamesIt) {
    // Each part is read once, however many boxes name it.
    const ImportedDocument doc(Package("r:txbx=\"rId6\"", kTxbxType, kTxbxRoot, 3));
    // The first box takes the story. The other two are left without one and get no frame, hence
    // one frame for three boxes.
    ASSERT_EQ(doc.Code(), 0u);
    EXPECT_EQ(FrameCount(doc), 1u);
}

TEST(LinkedTextBoxTest, LinksThatCannotBeFollowedLeaveNoText) {
    // Most cases change one thing against the working package of the first test. The malformed
    // part lacks its closing tag and does not declare the w prefix.
    const struct {
        const char* name;
        std::string attributes, type, part;
    } cases[] = {
        {"a later box of a chain", "r:txbx=\"rId6\" txbxSeq=\"1\"", kTxbxType, kTxbxRoot},
        {"an unknown relationship id", "r:txbx=\"rId9\"", kTxbxType, kTxbxRoot},
        {"a relationship of another type",
         "r:txbx=\"rId6\"", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
         kTxbxRoot},
        {"a part whose root is not txbx", "r:txbx=\"rId6\"", kTxbxType,
         "<w:body xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:p><w:r><w:t>linked story</w:t></w:r></w:p></w:body>"},
        {"a malformed part", "r:txbx=\"rId6\"", kTxbxType,
         "<w14:txbx xmlns:w14=\"urn:x\"><w:p><w:r><w:t>linked story</w:t></w:r></w:p>"},
    };
    for (const auto& c : cases) {
        // Kept in a variable because the package is used twice, for the import and for the round
        // trip.
        const std::string docx = Package(c.attributes, c.type, c.part);
        const ImportedDocument doc(docx);
        // A link that cannot be followed is not an import error. A failed ASSERT ends the whole
        // test and skips the remaining cases, so the message names the case.
        ASSERT_EQ(doc.Code(), 0u) << c.name;
        // A text box without a story has nothing for the host to show.
        EXPECT_EQ(FrameCount(doc), 0u) << c.name;
        // Also rules out that the words reached the exported body by another way than a frame.
        EXPECT_EQ(RoundTripPart(docx, "word/document.xml").find("linked story"), std::string::npos)
            << c.name;
    }
}

}  // namespace
}  // namespace mwtest
