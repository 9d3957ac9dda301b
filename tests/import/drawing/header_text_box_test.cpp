// Text boxes of headers through MV_Import: a VML and a DrawingML text box
// anchored to the page become text-frame records of the header's slot, with
// their text (and page number) in the frame's story, and no placeholder is
// left in any story.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/host_object.h"
#include "host/host_object_record.h"
#include "host/le_bytes.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace mwtest {
namespace {

// Ends with a slash so that Docx can append the last word of the type, "header", to form the full
// relationship type.
constexpr char kRelTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The string starts with a space, so it can be glued straight behind an element name. Docx puts it
// on both w:document and w:hdr, because a text box may be placed in either part and each part has
// to declare the prefixes it uses.
std::string Namespaces() {
    return std::string(" xmlns:w=\"") + std::string(kWordNs) +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
           " xmlns:v=\"urn:schemas-microsoft-com:vml\""
           " xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
           " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
           " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";
}

// A page-anchored VML rectangle whose text box holds `content`.
std::string VmlTextBox(const std::string& content) {
    // Returns a complete w:r, so it has to stand between the runs of a paragraph, not inside one.
    // `content` goes into w:txbxContent and must therefore be whole paragraphs, not bare runs.
    return "<w:r><w:pict><v:rect id=\"box1\" style=\"position:absolute;margin-left:0;"
           "margin-top:0;width:60pt;height:70pt;z-index:1;mso-position-horizontal:center;"
           "mso-position-horizontal-relative:right-margin-area;mso-position-vertical:center;"
           "mso-position-vertical-relative:page\" stroked=\"f\"><v:textbox><w:txbxContent>" +
           content +
           "</w:txbxContent></v:textbox><w10:wrap anchorx=\"page\" anchory=\"page\"/></v:rect>"
           "</w:pict></w:r>";
}

// A page-anchored DrawingML text box holding `content`.
std::string DmlTextBox(const std::string& content) {
    // Like VmlTextBox this is a complete run around whole paragraphs. Lengths are in EMU, 12700 to
    // the point: the box lies 36pt from the left and 18pt from the top of the page and measures
    // 144pt by 36pt.
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
           "simplePos=\"0\" relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
           "allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"page\"><wp:posOffset>457200</wp:posOffset></wp:positionH>"
           "<wp:positionV relativeFrom=\"page\"><wp:posOffset>228600</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"1828800\" cy=\"457200\"/><wp:wrapNone/>"
           "<wp:docPr id=\"7\" name=\"Text Box 7\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
           "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1828800\" cy=\"457200\"/></a:xfrm><a:prstGeom prst=\"rect\"/></wps:spPr>"
           "<wps:txbx><w:txbxContent>" +
           content +
           "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic>"
           "</wp:anchor></w:drawing></w:r>";
}

// Builds a package of one section with one default header. `headerParagraph` and `body` are raw
// block-level markup, inserted unescaped.
std::string Docx(const std::string& headerParagraph,
                 const std::string& body = "<w:p><w:r><w:t>Body</w:t></w:r></w:p>") {
    // The body text has to precede w:sectPr, which must be the last child of w:body. The id rH
    // used here must match the relationship below, or the header part is not reached.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document" +
        Namespaces() + "><w:body>" + body +
        "<w:sectPr>"
        "<w:headerReference w:type=\"default\" r:id=\"rH\"/></w:sectPr></w:body></w:document>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rH\" Type=\"" +
        std::string(kRelTypes) + "header\" Target=\"header1.xml\"/></Relationships>";
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:hdr" +
                               Namespaces() + ">" + headerParagraph + "</w:hdr>";
    return MakeDocx({{"word/document.xml", document},
                     {"word/_rels/document.xml.rels", rels},
                     {"word/header1.xml", header}});
}

// These code points are Unicode noncharacters, which ordinary text does not contain, so finding
// one means that an import marker was left behind.
bool HasPlaceholder(const std::u16string& text) {
    for (char16_t c : text)
        if ((c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF) return true;
    return false;
}

// What SlotFrames reports for one record. For a record that is not a text frame, `text` stays
// empty and `pageNumber` false.
struct Frame {
    uint16_t type = 0;
    std::u16string text;
    bool pageNumber = false;  // a page-number run in the frame's story
};

// The page records of a decoded slot with the story of each frame's layout
// document.
std::vector<Frame> SlotFrames(const mw::DecodedSection::Slot& slot) {
    // Walks records laid end to end: a head of kSize bytes, then kDataSize bytes of data, the last
    // kPlacementLength of which are the placement. The number of records comes from objectCount,
    // and each step relies on the size stored in the record. A null object pointer gives an empty
    // list.
    std::vector<Frame> out;
    const uint8_t* p = slot.objects;
    for (uint32_t i = 0; p != nullptr && i < slot.objectCount; ++i) {
        Frame f;
        f.type = mw::hostfmt::Ld16(p + mw::hostobj::PageHead::kType);
        const uint32_t size = mw::hostfmt::Ld32(p + mw::hostobj::PageHead::kDataSize);
        const uint32_t placement = mw::hostfmt::Ld32(p + mw::hostobj::PageHead::kPlacementLength);
        // Checking placement <= size keeps the unsigned subtraction below from wrapping. A record
        // that fails the test is still listed, just without text, so the caller's count and order
        // stay those of the slot.
        if (f.type == mw::CObject::kTextFrame && placement <= size) {
            const uint8_t* doc = p + mw::hostobj::PageHead::kSize;
            const mw::HostDocumentView layout = mw::ParseHostDocument(doc, size - placement);
            mw::HostBufferReader r;
            r.Attach(layout.firstBlock, layout.blocksEnd, 0);
            f.text = r.Text();
            for (uint32_t k = 0; k < r.runs.count; ++k) f.pageNumber |= r.Run(k).runKind == 3;
        }
        out.push_back(f);
        // The step is summed in 64 bits so that a large data size cannot wrap. It is taken for
        // records of other types too.
        p += mw::hostobj::PageHead::kSize + uint64_t(size);
    }
    return out;
}

// The result includes the terminating NUL of the story, which the tests strip or spell out.
std::u16string SlotText(const mw::DecodedSection::Slot& slot) {
    mw::HostBufferReader r;
    r.Attach(slot.block, slot.block + slot.blockBytes, 0);
    return r.Text();
}

// A page field with a cached result of "1". The tests look for a page-number run rather than for
// that digit, so a field flattened to plain text would fail.
constexpr char kPage[] =
    "<w:fldSimple w:instr=\" PAGE \\* MERGEFORMAT \"><w:r><w:t>1</w:t></w:r></w:fldSimple>";

TEST(HeaderTextBoxTest, TextBoxesOfAHeaderBecomeFramesOfItsSlot) {
    // The VML box comes before the DrawingML one, and the checks on frames[0] and frames[1] depend
    // on that order.
    const std::string paragraph =
        "<w:p><w:r><w:t>Head </w:t></w:r>" +
        VmlTextBox("<w:p><w:r><w:t>Boxed </w:t></w:r>" + std::string(kPage) + "</w:p>") +
        DmlTextBox("<w:p><w:r><w:t>Drawn box</w:t></w:r></w:p>") + "<w:r><w:t>tail</w:t></w:r></w:p>";
    ImportedDocument doc(Docx(paragraph));
    ASSERT_EQ(doc.Code(), 0);
    EXPECT_FALSE(HasPlaceholder(doc.MainText()));
    ASSERT_EQ(doc.View().sections.size(), 1u);
    const mw::DecodedSection::Slot& header = doc.View().sections[0].slots[0];
    ASSERT_NE(header.block, nullptr);
    const std::u16string text = SlotText(header);
    EXPECT_FALSE(HasPlaceholder(text)) << Utf8(text);
    // Drops the terminating NUL. "Head " and "tail" must meet directly, as neither anchor may
    // leave a character between them. For an empty text size() - 1 wraps, but substr clamps the
    // count, so the comparison fails instead of throwing.
    EXPECT_EQ(text.substr(0, text.size() - 1), u"Head tail");

    const std::vector<Frame> frames = SlotFrames(header);
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(frames.size(), 2u);
    for (const Frame& f : frames) {
        EXPECT_EQ(f.type, mw::CObject::kTextFrame);
        EXPECT_FALSE(HasPlaceholder(f.text)) << Utf8(f.text);
    }
    EXPECT_NE(frames[0].text.find(u"Boxed "), std::u16string::npos) << Utf8(frames[0].text);
    EXPECT_TRUE(frames[0].pageNumber);
    EXPECT_NE(frames[1].text.find(u"Drawn box"), std::u16string::npos) << Utf8(frames[1].text);
}

// A text box whose only content is the page number keeps its frame.
TEST(HeaderTextBoxTest, APageNumberAloneKeepsTheTextBox) {
    ImportedDocument doc(Docx("<w:p>" + VmlTextBox("<w:p>" + std::string(kPage) + "</w:p>") +
                              "<w:r><w:t>x</w:t></w:r></w:p>"));
    ASSERT_EQ(doc.Code(), 0);
    const mw::DecodedSection::Slot& header = doc.View().sections[0].slots[0];
    // The NUL is appended as a character of its own, since a string built from a literal ends at
    // the first NUL.
    EXPECT_EQ(SlotText(header), std::u16string(u"x") + u'\0');
    const std::vector<Frame> frames = SlotFrames(header);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].pageNumber);
}

// In the main story the text box's anchor placeholder goes too; its page
// record stays, anchored at the character that took the placeholder's place.
TEST(HeaderTextBoxTest, AMainStoryTextBoxLosesItsPlaceholderNotItsRecord) {
    const std::string body = "<w:p><w:r><w:t>ab</w:t></w:r>" +
                             VmlTextBox("<w:p><w:r><w:t>Boxed</w:t></w:r></w:p>") +
                             "<w:r><w:t>cd</w:t></w:r></w:p>";
    // The header gets just an empty paragraph, so the one text box of the document is in the main
    // story.
    ImportedDocument doc(Docx("<w:p/>", body));
    ASSERT_EQ(doc.Code(), 0);
    // A placeholder left behind would sit at index 2, between "ab" and "cd", and break this
    // comparison.
    EXPECT_EQ(doc.MainText().substr(0, 5), u"abcd\n");
    const mw::HostDocumentView& view = doc.View();
    ASSERT_EQ(view.objectCount, 1u);
    // SlotFrames reads only `objects` and `objectCount`, so a slot with these two fields set lets
    // it walk the document's own object area.
    mw::DecodedSection::Slot records;
    records.objects = view.objectArea;
    records.objectCount = view.objectCount;
    const std::vector<Frame> frames = SlotFrames(records);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].text.find(u"Boxed"), std::u16string::npos);
    using mw::hostobj::PageHead;
    const uint8_t* r = view.objectArea;
    // The placement is the tail of the record: skip the head and the data, then step back by the
    // placement's length.
    const uint8_t* placement = r + PageHead::kSize + mw::hostfmt::Ld32(r + PageHead::kDataSize) -
                               mw::hostfmt::Ld32(r + PageHead::kPlacementLength);
    // Positions count from one here: in "abcd" the box stood before 'c', which has index 2 and so
    // position 3.
    EXPECT_EQ(mw::hostfmt::Ld32(placement + mw::hostobj::Placement::kPosition), 3u);
}

}  // namespace
}  // namespace mwtest
