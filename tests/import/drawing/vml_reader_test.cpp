// The VML readers over w:pict and w:object snippets: the shapes they leave in
// the story's floating list, with their templates, flags, groups, fills,
// strokes, wrapping, text boxes and embedded objects.
#include <gtest/gtest.h>

#include "import/core/cimport.h"

namespace mwtest {
namespace {

using mw::CFIShape;
using mw::CObject;

// Declared on the root element so that the prefixes used in the snippets resolve. The text starts
// with a space because Read puts it straight after the element name.
constexpr char16_t kNs[] =
    u" xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    u" xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    u" xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
    u" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// An importer that parses one w:pict or w:object instead of a whole document. The constructor
// creates the XML writer and the text store itself; the store has to exist before a snippet is
// read, as the checks look at the shapes collected in it.
class VmlImport : public mw::CImport {
  public:
    VmlImport() : mw::CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        NewTextStore();
    }
    // Reads `body` as the content of a w:pict (or, with `object`, a w:object).
    void Read(const std::u16string& body, bool object = false) {
        const std::u16string name = object ? u"w:object" : u"w:pict";
        // The handler has to be installed before the reader runs, since the root element is the
        // first one it meets. The cast turns a member pointer of this class into the importer's
        // handler type, which works because the object being run is a VmlImport.
        InstallRootHandler(static_cast<mw::ElementHandler>(&VmlImport::Root));
        RunSaxReader(u"<" + name + kNs + u">" + body + u"</" + name + u">");
    }
    mw::ShapeList& Floating() { return store_->shapes; }
    CFIShape& Only() {
        EXPECT_EQ(store_->shapes.size(), 1u);
        return *store_->shapes.at(0);
    }
    std::u16string Name(uint32_t id) { return ObjectNames().At(id); }

  private:
    // Chooses the reader by the root element that Read wrote. Any root other than w:pict counts as
    // an object, which is enough because Read produces just these two.
    void Root() {
        if (CurrentIs(mw::ElementCode::pict))
            BeginPict();
        else
            BeginObject();
    }
};

TEST(VmlReaderTest, ShapeTakesItsShapeTypeTemplate) {
    VmlImport v;
    // The first shape gives neither colour nor line width, so both must come from the template
    // whose id follows the "#" of its type. The nested v:shapetype must not disturb the outer one.
    // The second shape refers to a template that does not exist.
    v.Read(u"<v:shapetype id=\"_x0000_t202\" o:spt=\"202\" filled=\"t\" fillcolor=\"#ff0000\" strokeweight=\"2pt\">"
           u"<v:stroke linestyle=\"thickThin\"/><v:shapetype id=\"nested\"/></v:shapetype>"
           u"<v:shape id=\"s1\" type=\"#_x0000_t202\" filled=\"t\" style=\"position:absolute;width:1in;height:1in\"/>"
           u"<v:shape id=\"s2\" type=\"#unknown\" filled=\"t\" fillcolor=\"#00ff00\" "
           u"style=\"position:absolute;width:1in;height:1in\"/>");
    ASSERT_EQ(v.Floating().size(), 2u);
    const CFIShape& s1 = *v.Floating()[0];
    EXPECT_EQ(s1.vmlShapeType, 202u);
    // Colours are stored with red in the lowest byte, so #ff0000 becomes 0x0000FF.
    EXPECT_EQ(s1.fillColour, 0x0000FFu);
    // Line widths are in twips: 2 points times 20 gives 40.
    EXPECT_EQ(s1.lineWidth, 40u);
    // The compound style comes from the v:stroke child of the template, so children of a template
    // are inherited as well as its attributes.
    EXPECT_EQ(s1.lineCompound, 2u);
    EXPECT_EQ(v.Name(s1.nameId), u"s1");
    const CFIShape& s2 = *v.Floating()[1];
    // An unresolved type leaves the shape type at 0, while the shape's own attributes still apply.
    EXPECT_EQ(s2.vmlShapeType, 0u);
    EXPECT_EQ(s2.fillColour, 0x00FF00u);
}

TEST(VmlReaderTest, ShapeAttributesFlagsAndChildren) {
    VmlImport v;
    v.Read(u"<v:rect o:ole=\"t\" o:allowincell=\"f\" stroked=\"t\" filled=\"t\" fillcolor=\"#zzzzzz\" "
           u"style=\"position:absolute;margin-left:1in;margin-top:.5in;width:2in;height:1in;"
           u"z-index:-251658240\"><v:fill type=\"tile\" opacity=\".5\"/>"
           u"<w10:wrap type=\"square\"/></v:rect>");
    const CFIShape& s = v.Only();
    // A v:rect has no type attribute here; its shape type follows from the element name.
    EXPECT_EQ(s.vmlShapeType, 1u);
    EXPECT_NE(s.flags & CFIShape::kVmlOle, 0u);
    EXPECT_NE(s.flags & CFIShape::kBehindText, 0u);
    EXPECT_NE(s.flags & CFIShape::kHasLine, 0u);
    EXPECT_NE(s.flags & CFIShape::kWrapGiven, 0u);
    EXPECT_EQ(s.flags & CFIShape::kLayoutInCell, 0u);
    // A negative z-index is stored as 503316480 plus the value: 503316480 - 251658240 = 251658240.
    // The sign itself survives only in kBehindText.
    EXPECT_EQ(s.drawingOrder, 251658240);
    EXPECT_EQ(s.left, 1440);
    EXPECT_EQ(s.top, 720);
    // After the whole element is read, right and bottom are edges and no longer sizes: 1440 + 2880
    // = 4320 and 720 + 1440 = 2160.
    EXPECT_EQ(s.right, 4320);
    EXPECT_EQ(s.bottom, 2160);
    EXPECT_EQ(s.fillType, 2u);
    // Opacity is a fraction of 0x10000, so .5 becomes 0x8000.
    EXPECT_EQ(s.opacity, 0x8000u);
    EXPECT_EQ(s.wrapType, 2u);
}

// Each shape is dropped for its own reason: a top-level size without a unit counts as 0, a width
// is 0, the shape is a picture bullet, its id starts with "_mv_ignore_", or its group is an
// organisation chart. The last case takes the child rectangle with it, although that one has a
// valid size.
TEST(VmlReaderTest, ShapesWithoutSizeOrMarkedToBeSkippedAreDropped) {
    VmlImport v;
    // A horizontal rule has no width of its own (o:hr and its kin carry no
    // geometry), so it fails the size check too.
    v.Read(u"<v:rect style=\"position:absolute;width:100;height:50\"/>"
           u"<v:rect style=\"width:0;height:1.5pt\" o:hralign=\"center\" o:hrstd=\"t\" "
           u"o:hr=\"t\" fillcolor=\"gray\" stroked=\"f\"/>"
           u"<v:oval o:bullet=\"t\" style=\"width:1in;height:1in\"/>"
           u"<v:shape id=\"_mv_ignore_x\" style=\"position:absolute;width:1in;height:1in\"/>"
           u"<v:group editas=\"orgchart\" style=\"position:absolute;width:1in;height:1in\">"
           u"<v:rect style=\"width:1in;height:1in\"/></v:group>");
    EXPECT_TRUE(v.Floating().empty());
}

TEST(VmlReaderTest, GroupKeepsItsChildrenInChildCoordinates) {
    VmlImport v;
    // Inside the group bare numbers are valid lengths, measured in the units set by coordorigin
    // and coordsize. The v:line carries no geometry and leaves no child either.
    v.Read(u"<v:group id=\"g\" editas=\"canvas\" style=\"position:absolute;width:2in;height:1in\" "
           u"coordorigin=\"10,20\" coordsize=\"200,100\">"
           u"<v:rect style=\"position:absolute;left:10;top:20;width:50;height:30\"/>"
           u"<v:line/><v:oval style=\"position:absolute;left:0;top:0;width:1;height:0\"/></v:group>");
    const CFIShape& g = v.Only();
    EXPECT_NE(g.flags & CFIShape::kGroup, 0u);
    ASSERT_EQ(g.children.size(), 1u);  // the oval has no height
    const CFIShape& r = *g.children[0];
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // Child edges stay in group units and are not scaled to twips: 10 + 50 = 60 and 20 + 30 = 50.
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_EQ(g.contentRect[0], 10);
    EXPECT_EQ(g.contentRect[1], 20);
    // The content rectangle holds edges, origin plus size: 10 + 200 = 210 and 20 + 100 = 120.
    EXPECT_EQ(g.contentRect[2], 210);
    EXPECT_EQ(g.contentRect[3], 120);
}

TEST(VmlReaderTest, StandaloneTextBoxBecomesATextFrameAnchoredInTheText) {
    VmlImport v;
    v.Read(u"<v:textbox style=\"position:absolute;width:1in;height:1in\" inset=\"0.05in,,0.05in\">"
           u"<w:txbxContent><w:p><w:r><w:t>inside</w:t></w:r></w:p></w:txbxContent></v:textbox>");
    const CFIShape& t = v.Only();
    EXPECT_EQ(t.kind, CObject::kTextFrame);
    // No v:shape surrounds the text box, so the reader supplies the text box shape type itself.
    EXPECT_EQ(t.vmlShapeType, 202u);
    EXPECT_NE(t.flags & CFIShape::kHasTextBox, 0u);
    EXPECT_NE(t.textBoxContent.find(u"inside"), std::u16string::npos);
    EXPECT_NE(t.anchorFlags & CFIShape::kAnchorWritten, 0u);
    // 0.05 inch is 72 twips. The first and third items replace the left and right insets; the
    // empty second and the absent fourth leave top and bottom at their default, which is also 72.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.textInsets[k], 72);

    // In w:object a text box is not read.
    VmlImport o;
    o.Read(u"<v:textbox style=\"position:absolute;width:1in;height:1in\"/>", true);
    EXPECT_TRUE(o.Floating().empty());
}

TEST(VmlReaderTest, LinkedPictureIsKeptByItsNameOnly) {
    VmlImport v;
    v.Read(u"<v:shape style=\"position:absolute;width:1in;height:1in\">"
           u"<v:imagedata o:href=\"file:///C:/secret/picture.png\"/></v:shape>"
           u"<v:shape style=\"position:absolute;width:1in;height:1in\">"
           u"<v:imagedata o:href=\"Unknown Format\"/></v:shape>");
    ASSERT_EQ(v.Floating().size(), 2u);
    const CFIShape& a = *v.Floating()[0];
    ASSERT_NE(a.floatingObject, nullptr);
    EXPECT_EQ(a.kind, CObject::kPicture);
    // The v:shape names no type, so the picture type is set because of its v:imagedata.
    EXPECT_EQ(a.vmlShapeType, 75u);
    EXPECT_EQ(a.floatingObject->linkName, u"file:///C:/secret/picture.png");
    // A link leaves the part name empty; just the target text is stored, unchanged.
    EXPECT_TRUE(a.floatingObject->partName.empty());
    EXPECT_EQ(a.floatingObject->flags & CObject::kUnknownFormatLink, 0u);
    // The literal target "Unknown Format" is marked by a flag, but the shape is still kept.
    EXPECT_NE(v.Floating()[1]->floatingObject->flags & CObject::kUnknownFormatLink, 0u);
}

TEST(VmlReaderTest, EmbeddedObjectsWaitOnlyForARealKey) {
    VmlImport v;
    // No relationship: neither names an embedding, so neither waits.
    v.Read(u"<w:objectEmbed w:shapeId=\"abc\" r:id=\"r1\"/>"
           u"<o:OLEObject Type=\"Embed\" ShapeID=\"s\" DrawAspect=\"Content\" r:id=\"r1\"/>",
           true);
    EXPECT_TRUE(v.pendingOleObjects_.empty());
}

}  // namespace
}  // namespace mwtest
