// The stored drawing markup: what the writer stores for shapes, groups and
// canvases, read back with libxml2, and the markup of the corpus's shapes.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/cfi_shape.h"
#include "import/drawing/dml_markup_writer.h"
#include "import/drawing/dml_shape_state.h"
#include "import/drawing/dml_test_import.h"
#include "package/zip_archive.h"
#include "support/test_paths.h"

namespace mwtest {
namespace {

using namespace mw::ooxml;
using mw::CFIShape;
using mw::ElementCode;

// Shape state and handlers hold element codes as int32_t, while ElementCode is a scoped enum, so
// the conversion has to be spelled out.
int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// Owns the libxml2 tree of one parse. Malformed input leaves doc null, Root() then returns null,
// and xmlFreeDoc accepts null. Nodes obtained through Root(), Find or Children point into this
// tree, so the Parsed object must outlive them. Copying is deleted because two copies would free
// the same document.
struct Parsed {
    xmlDocPtr doc;
    explicit Parsed(const std::string& bytes)
        : doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                            XML_PARSE_NONET)) {}
    ~Parsed() { xmlFreeDoc(doc); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    xmlNodePtr Root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

std::string Name(xmlNodePtr n) {
    return reinterpret_cast<const char*>(n->name);
}

// Name gives the local name without its prefix, so tests that care about the namespace compare
// this URI as well. An element in no namespace yields an empty string.
std::string Ns(xmlNodePtr n) {
    return n->ns ? reinterpret_cast<const char*>(n->ns->href) : "";
}

// Keeps element nodes only, so text and comments between elements do not disturb counts or
// indexes. A null node gives an empty list, which lets the result of a failed Find be passed
// straight in.
std::vector<xmlNodePtr> Children(xmlNodePtr n) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    }
    return out;
}

// The names come in document order, so comparing the whole vector checks the sequence of the
// children as well as their presence.
std::vector<std::string> ChildNames(xmlNodePtr n) {
    std::vector<std::string> out;
    for (xmlNodePtr c : Children(n)) out.push_back(Name(c));
    return out;
}

// The first descendant along the local names of `path` ("spPr/xfrm/off").
xmlNodePtr Find(xmlNodePtr n, const std::string& path) {
    // For "spPr/xfrm/off" the steps start at 0, 5 and 10. On the last step slash is npos, and
    // substr cuts the oversized length to the rest of the path.
    size_t start = 0;
    while (n && start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string step = path.substr(start, slash - start);
        xmlNodePtr next = nullptr;
        // Takes the first child of that name and does not backtrack: if a later step is missing
        // under it, the result is null even when a sibling of the same name would have led
        // further.
        for (xmlNodePtr c : Children(n)) {
            if (Name(c) == step) {
                next = c;
                break;
            }
        }
        n = next;
        // Must come before start is moved on: npos + 1 wraps to 0, and the loop would walk the
        // path again from the node just found.
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return n;
}

std::string Attr(xmlNodePtr n, const char* name) {
    if (!n) return "<no element>";
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "<none>";
    xmlFree(v);
    return s;
}

// Namespace declarations are not in the properties list and so are not counted. A null node also
// counts 0, so an expected count of 0 proves something only where another check shows that the
// element exists.
size_t AttributeCount(xmlNodePtr n) {
    size_t count = 0;
    for (xmlAttrPtr a = n ? n->properties : nullptr; a; a = a->next) ++count;
    return count;
}

// Wraps a model in the state the writer looks at: the wsp element code and the model itself. The
// model is shared and not cloned, so a caller that keeps its own pointer sees what the writer
// changes in it.
std::shared_ptr<CFIShape> ShapeOf(std::shared_ptr<CT_WordprocessingShape> model) {
    auto shape = std::make_shared<CFIShape>();
    shape->drawing = std::make_shared<mw::ShapeDrawingState>();
    shape->drawing->elementCode = Code(ElementCode::wsp);
    shape->drawing->shapeModel = std::move(model);
    return shape;
}

// Uses EXPECT_TRUE because the fatal ASSERT macros need a function returning void. After a failure
// the caller still receives whatever bytes hold, and its own checks on the parsed root then fail
// too.
std::string Store(CFIShape& shape) {
    std::string bytes;
    EXPECT_TRUE(mw::WriteShapeModelXml(shape, bytes));
    return bytes;
}

// The stored markup uses the Strict namespaces. The schema check further down works with the
// Transitional ones and has to rebind the prefixes for that.
constexpr char kStrictW[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char kStrictWp[] = "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing";
constexpr char kStrictA[] = "http://purl.oclc.org/ooxml/drawingml/main";

// A model with nothing set shows what the writer adds by itself: an spPr without attributes and a
// bodyPr with a full set of defaults.
TEST(DmlMarkupWriterTest, EmptyShapeStoresSpPrAndDefaultBodyPr) {
    auto shape = ShapeOf(MakeWordprocessingShape());
    const std::string bytes = Store(*shape);
    // rfind with position 0 can match only at the very start, so this tests that the declaration
    // is a prefix of the output.
    EXPECT_EQ(bytes.rfind("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>", 0), 0u)
        << bytes;
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    const Parsed parsed(bytes);
    ASSERT_TRUE(parsed.Root()) << bytes;
    EXPECT_EQ(Name(parsed.Root()), "document");
    EXPECT_EQ(Ns(parsed.Root()), kStrictW);
    ASSERT_EQ(ChildNames(parsed.Root()), (std::vector<std::string>{"wsp"}));
    xmlNodePtr wsp = Find(parsed.Root(), "wsp");
    EXPECT_EQ(Ns(wsp), kStrictWp);
    EXPECT_EQ(ChildNames(wsp), (std::vector<std::string>{"spPr", "bodyPr"}));
    EXPECT_EQ(AttributeCount(Find(wsp, "spPr")), 0u);
    xmlNodePtr body = Find(wsp, "bodyPr");
    const std::pair<const char*, const char*> expected[] = {
        {"rot", "0"},
        {"spcFirstLastPara", "0"},
        {"vertOverflow", "overflow"},
        {"horzOverflow", "overflow"},
        {"vert", "horz"},
        {"wrap", "square"},
        {"lIns", "91440"},
        {"tIns", "45720"},
        {"rIns", "91440"},
        {"bIns", "45720"},
        {"numCol", "1"},
        {"spcCol", "0"},
        {"rtlCol", "0"},
        {"fromWordArt", "0"},
        {"anchor", "t"},
        {"anchorCtr", "0"},
        {"forceAA", "0"},
        {"compatLnSpc", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(Attr(body, name), value) << name;
    EXPECT_EQ(Attr(body, "upright"), "<none>");
    // With all the listed names found above, an equal count proves that bodyPr carries no further
    // attribute.
    EXPECT_EQ(AttributeCount(body), std::size(expected));
}

// Sets a few values and checks both that they arrive and that unset neighbours stay out: one lock
// gives exactly one attribute on spLocks, and cNvSpPr itself has none. The children must appear in
// the order cNvPr, cNvSpPr, spPr, bodyPr.
TEST(DmlMarkupWriterTest, ShapeTransformLocksAndNonVisualProperties) {
    auto model = MakeWordprocessingShape();
    model->spPr.xfrm = MakeTransform2D();
    // An explicit 0 is a value and is stored as rot="0". The shape in the group test leaves rot
    // unset, and there the attribute is missing.
    model->spPr.xfrm->rot = 0;
    model->spPr.xfrm->off = {914400, 457200};
    model->spPr.xfrm->ext = {100, 200};
    model->cNvPr = MakeNonVisualDrawingProps();
    model->cNvPr->id = 7;
    model->cNvSpPr = MakeNonVisualDrawingShapeProps();
    model->cNvSpPr->spLocks = MakeShapeLocking();
    model->cNvSpPr->spLocks->noMove = 1;
    model->normalEastAsianFlow = 1;
    auto shape = ShapeOf(model);
    const Parsed parsed(Store(*shape));
    xmlNodePtr wsp = Find(parsed.Root(), "wsp");
    EXPECT_EQ(Attr(wsp, "normalEastAsianFlow"), "1");
    EXPECT_EQ(ChildNames(wsp), (std::vector<std::string>{"cNvPr", "cNvSpPr", "spPr", "bodyPr"}));
    EXPECT_EQ(Attr(Find(wsp, "cNvPr"), "id"), "7");
    EXPECT_EQ(Attr(Find(wsp, "cNvPr"), "name"), "");  // present and empty
    xmlNodePtr locks = Find(wsp, "cNvSpPr/spLocks");
    ASSERT_TRUE(locks);
    EXPECT_EQ(Ns(locks), kStrictA);
    EXPECT_EQ(Attr(locks, "noMove"), "1");
    EXPECT_EQ(AttributeCount(locks), 1u);
    EXPECT_EQ(AttributeCount(Find(wsp, "cNvSpPr")), 0u);
    xmlNodePtr xfrm = Find(wsp, "spPr/xfrm");
    EXPECT_EQ(Attr(xfrm, "rot"), "0");
    EXPECT_EQ(Attr(Find(xfrm, "off"), "x"), "0");  // the anchor places the drawing
    EXPECT_EQ(Attr(Find(xfrm, "off"), "y"), "0");
    EXPECT_EQ(Attr(Find(xfrm, "ext"), "cy"), "200");
    EXPECT_EQ(model->spPr.xfrm->off.x, 0);  // the model keeps the zeroed offset
}

TEST(DmlMarkupWriterTest, Colours) {
    struct Case {
        // rgb holds red in the low byte: 0x0080FF is red FF, green 80, blue 00 and is stored as
        // "FF8000". Alpha counts thousandths of a percent, so 100000 is opaque and needs no
        // element, just like an unset alpha, while 0 is a real value and is written.
        uint32_t rgb, alpha;
        const char* val;
        const char* alphaVal;
    };
    const Case cases[] = {
        {0x0080FF, 50000, "FF8000", "50000"},
        {0x0080FF, 100000, "FF8000", "<no element>"},
        {0x0080FF, mw::kAlphaUnset, "FF8000", "<no element>"},
        {0x0080FF, 0, "FF8000", "0"},
        {mw::kColourUnset, 50000, "<no element>", "<no element>"},
    };
    for (const Case& c : cases) {
        auto model = MakeWordprocessingShape();
        // The reference points into the model's fill, so the changes below reach the writer
        // through the model that ShapeOf shares.
        mw::ColourValue& colour = SetFillChoiceSolid(model->spPr.fill).colour;
        if (c.rgb != mw::kColourUnset) colour.SetRgb(c.rgb);
        colour.alpha = c.alpha;
        auto shape = ShapeOf(model);
        const Parsed parsed(Store(*shape));
        xmlNodePtr fill = Find(parsed.Root(), "wsp/spPr/solidFill");
        // The solidFill must exist even when the colour is unset. Only its srgbClr is missing
        // then, and the alpha with it, since it would be a child of srgbClr.
        ASSERT_TRUE(fill);
        EXPECT_EQ(Attr(Find(fill, "srgbClr"), "val"), c.val) << c.val;
        EXPECT_EQ(Attr(Find(fill, "srgbClr/alpha"), "val"), c.alphaVal) << c.alpha;
    }
}

// Checks the containers in turn: a group, a canvas, and then shapes for which the writer returns
// false.
TEST(DmlMarkupWriterTest, GroupAndCanvasStoreOnlyTheirShapes) {
    auto group = std::make_shared<CFIShape>();
    group->drawing = std::make_shared<mw::ShapeDrawingState>();
    group->drawing->elementCode = Code(ElementCode::wgp);
    group->drawing->groupModel = MakeWordprocessingGroup();
    group->drawing->groupModel->grpSpPr.xfrm = MakeGroupTransform2D();
    group->drawing->groupModel->grpSpPr.xfrm->off = {5, 6};
    group->drawing->groupModel->grpSpLocks = MakeGroupLocking();
    group->drawing->groupModel->grpSpLocks->noUngrp = 1;

    auto child = MakeWordprocessingShape();
    child->spPr.xfrm = MakeTransform2D();
    child->spPr.xfrm->off = {914400, 0};
    auto picture = std::make_shared<CFIShape>();
    picture->drawing = std::make_shared<mw::ShapeDrawingState>();
    picture->drawing->elementCode = Code(ElementCode::pic);
    picture->drawing->pictureModel = MakePicture();
    // The object the call is made on is the parent and the argument the child. The picture and the
    // shape without a drawing state sit on either side of the real shape, which shows that both
    // are passed over without ending the walk through the children.
    group->AttachToParent(picture);
    group->AttachToParent(ShapeOf(child));
    group->AttachToParent(std::make_shared<CFIShape>());

    const Parsed parsed(Store(*group));
    xmlNodePtr wgp = Find(parsed.Root(), "wgp");
    ASSERT_TRUE(wgp);
    EXPECT_EQ(ChildNames(wgp), (std::vector<std::string>{"cNvGrpSpPr", "grpSpPr", "wsp"}));
    EXPECT_EQ(Attr(Find(wgp, "cNvGrpSpPr/grpSpLocks"), "noUngrp"), "1");
    xmlNodePtr groupXfrm = Find(wgp, "grpSpPr/xfrm");
    EXPECT_EQ(Attr(groupXfrm, "rot"), "<none>");  // a group's rot 0 is not written
    // The group was given the offset 5, 6. As the outermost element it is stored at 0, while the
    // shape inside it keeps its 914400.
    EXPECT_EQ(Attr(Find(groupXfrm, "off"), "x"), "0");
    EXPECT_EQ(ChildNames(groupXfrm), (std::vector<std::string>{"off", "ext", "chOff", "chExt"}));
    // A shape inside the group keeps its offset.
    EXPECT_EQ(Attr(Find(wgp, "wsp/spPr/xfrm/off"), "x"), "914400");
    EXPECT_EQ(Attr(Find(wgp, "wsp/spPr/xfrm"), "rot"), "<none>");

    auto canvas = std::make_shared<CFIShape>();
    canvas->drawing = std::make_shared<mw::ShapeDrawingState>();
    canvas->drawing->elementCode = Code(ElementCode::wpc);
    canvas->drawing->canvasModel = MakeWordprocessingCanvas();
    // The Set and Reset helpers return references into the canvas model, so the chained calls fill
    // it in place. 0xFF is pure red in the low-byte-first order and comes out as "FF0000".
    SetFillChoiceSolid(ResetBackground(*canvas->drawing->canvasModel).fill).colour.SetRgb(0xFF);
    ResetLine(ResetWhole(*canvas->drawing->canvasModel).ln).w = 9525;
    canvas->AttachToParent(ShapeOf(MakeWordprocessingShape()));
    const Parsed canvasParsed(Store(*canvas));
    xmlNodePtr wpc = Find(canvasParsed.Root(), "wpc");
    EXPECT_EQ(ChildNames(wpc), (std::vector<std::string>{"bg", "whole", "wsp"}));
    EXPECT_EQ(Attr(Find(wpc, "bg/solidFill/srgbClr"), "val"), "FF0000");
    EXPECT_EQ(Attr(Find(wpc, "whole/ln"), "w"), "9525");

    // A shape without a drawing state is refused, and the output must be emptied so that old bytes
    // are not taken for a result. With a drawing state, the pic element code is refused as well.
    CFIShape other;
    std::string bytes = "stale";
    EXPECT_FALSE(mw::WriteShapeModelXml(other, bytes));
    EXPECT_TRUE(bytes.empty());
    other.drawing = std::make_shared<mw::ShapeDrawingState>();
    other.drawing->elementCode = Code(ElementCode::pic);
    EXPECT_FALSE(mw::WriteShapeModelXml(other, bytes));
}

// The DrawingML schema of pictures (which imports the main one), loaded once.
class PictureSchema {
  public:
    // If the schema file is not there, schema_ stays null and callers skip the validation without
    // failing. The parser context is needed only during the parse and can be freed while the
    // schema lives on.
    PictureSchema() {
        const std::string path = SharedDir() + "/schemas/ecma-376-transitional/dml-picture.xsd";
        if (!std::filesystem::exists(path)) return;
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.c_str());
        schema_ = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
    }
    // xmlSchemaFree accepts null, which covers the case of the absent file. Copies are deleted
    // because each would free the same schema.
    ~PictureSchema() { xmlSchemaFree(schema_); }
    PictureSchema(const PictureSchema&) = delete;
    PictureSchema& operator=(const PictureSchema&) = delete;
    bool Available() const { return schema_ != nullptr; }

    // Validates the stored spPr: its content is a CT_ShapeProperties, so it
    // is put into a Transitional pic:pic as its pic:spPr. True when valid.
    bool ValidSpPr(xmlNodePtr spPr) const {
        std::string content;
        xmlBufferPtr buffer = xmlBufferCreate();
        // Dumping a node writes its prefixes but not the declarations made on its ancestors. The
        // a: prefix in this text is therefore bound afresh by the wrapper below, which turns
        // Strict content into Transitional content for the schema.
        for (xmlNodePtr c : Children(spPr)) xmlNodeDump(buffer, c->doc, c, 0, 0);
        content.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                       static_cast<size_t>(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        std::string bwMode;
        // Only the children were dumped, so the attribute of spPr has to be carried over
        // separately. bwMode is the one that is copied.
        if (Attr(spPr, "bwMode") != "<none>") bwMode = " bwMode=\"" + Attr(spPr, "bwMode") + "\"";
        // The nvPicPr and blipFill are minimal fillers that precede spPr in a pic:pic, so a schema
        // error comes from the spPr content under test.
        const std::string xml =
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
            " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill/><pic:spPr" +
            bwMode + ">" + content + "</pic:spPr></pic:pic>";
        const Parsed parsed(xml);
        if (!parsed.doc) return false;
        // Callers ask Available() first, since a validation context needs a loaded schema.
        xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema_);
        const int result = xmlSchemaValidateDoc(validator, parsed.doc);
        xmlSchemaFreeValidCtxt(validator);
        // Zero means valid. A positive result is a validation error and -1 an internal one, and
        // both count as not valid.
        return result == 0;
    }

  private:
    xmlSchemaPtr schema_ = nullptr;
};

// spPr read from `body` and stored.
std::string StoreSpPr(const std::u16string& body) {
    // Runs the whole path: the readers fill a model from the markup, the writer stores it, and the
    // result is validated where the schema is available. It returns text so that each test can
    // parse its own tree.
    DrawingImport import;
    auto model = MakeWordprocessingShape();
    import.ReadShapeProperties(DmlElement(u"spPr", u"", body), model->spPr);
    auto shape = ShapeOf(model);
    const std::string markup = Store(*shape);
    // Static, so that the schema is parsed on the first call only and shared by the later ones.
    static const PictureSchema schema;
    if (schema.Available()) {
        const Parsed parsed(markup);
        EXPECT_TRUE(schema.ValidSpPr(Find(parsed.Root(), "wsp/spPr"))) << markup;
    }
    return markup;
}

// Each incomplete item lacks something different: the ahXY position has no y, the cxn no position,
// the first lnTo point no y, the quadBezTo its second point, the first arcTo its swAng, and the
// second lnTo its point. The complete commands between them must survive in their order.
TEST(DmlMarkupWriterTest, OnlyCompletePathCommandsAreStored) {
    const Parsed parsed(StoreSpPr(
        u"<a:custGeom><a:ahLst><a:ahXY gdRefX=\"adj\"><a:pos x=\"1\"/></a:ahXY></a:ahLst>"
        u"<a:cxnLst><a:cxn ang=\"0\"/></a:cxnLst><a:rect l=\"l\" t=\"t\" r=\"r\"/>"
        u"<a:pathLst><a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
        u"<a:lnTo><a:pt x=\"5\"/></a:lnTo><a:quadBezTo><a:pt x=\"1\" y=\"1\"/></a:quadBezTo>"
        u"<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"w\" y=\"2\"/><a:pt x=\"3\" y=\"h\"/>"
        u"</a:cubicBezTo><a:arcTo wR=\"1\" hR=\"1\" stAng=\"0\"/><a:lnTo/>"
        u"<a:arcTo wR=\"w\" hR=\"1\" stAng=\"cd4\" swAng=\"0\"/><a:close/></a:path></a:pathLst>"
        u"</a:custGeom>"));
    xmlNodePtr custGeom = Find(parsed.Root(), "wsp/spPr/custGeom");
    ASSERT_TRUE(custGeom);
    EXPECT_EQ(ChildNames(custGeom),
              (std::vector<std::string>{"ahLst", "cxnLst", "pathLst"}));  // the rect lacks b
    // Dropping the only entry leaves the list element in place, empty.
    EXPECT_TRUE(Children(Find(custGeom, "ahLst")).empty());
    EXPECT_TRUE(Children(Find(custGeom, "cxnLst")).empty());
    xmlNodePtr path = Find(custGeom, "pathLst/path");
    EXPECT_EQ(ChildNames(path),
              (std::vector<std::string>{"moveTo", "cubicBezTo", "arcTo", "close"}));
    // The input path has neither attribute, so fill and stroke are defaults that the writer states
    // explicitly.
    EXPECT_EQ(Attr(path, "fill"), "norm");
    EXPECT_EQ(Attr(path, "stroke"), "1");
    EXPECT_EQ(Children(Find(path, "cubicBezTo")).size(), 3u);
    // Coordinates may be guide names as well as numbers, and names such as "w" or "cd4" must come
    // through unchanged.
    EXPECT_EQ(Attr(Children(Find(path, "cubicBezTo"))[1], "x"), "w");
    EXPECT_EQ(Attr(Find(path, "arcTo"), "stAng"), "cd4");
}

// Not everything comes back as it went in. The unknown preset "foo" becomes rect and loses its
// adjust values, the unknown dash and the head end of type none disappear, and the empty effectLst
// is not stored.
TEST(DmlMarkupWriterTest, FillsAndLinesRoundTripThroughTheReaders) {
    const Parsed parsed(StoreSpPr(
        u"<a:prstGeom prst=\"foo\"><a:avLst><a:gd name=\"adj\" fmla=\"val "
        u"1\"/></a:avLst></a:prstGeom>"
        u"<a:gradFill rotWithShape=\"1\"><a:gsLst>"
        u"<a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs>"
        u"<a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"><a:lumMod "
        u"val=\"50000\"/></a:srgbClr></a:gs>"
        u"</a:gsLst><a:lin ang=\"0\" scaled=\"1\"/></a:gradFill>"
        u"<a:ln w=\"12700\" cap=\"flat\"><a:pattFill prst=\"horz\"><a:fgClr><a:srgbClr "
        u"val=\"FF0000\"/>"
        u"</a:fgClr></a:pattFill><a:prstDash val=\"unknown\"/><a:miter/><a:headEnd type=\"none\"/>"
        u"<a:tailEnd type=\"arrow\" w=\"sm\"/></a:ln><a:effectLst/>"));
    xmlNodePtr spPr = Find(parsed.Root(), "wsp/spPr");
    EXPECT_EQ(ChildNames(spPr), (std::vector<std::string>{"prstGeom", "gradFill", "ln"}));
    EXPECT_EQ(Attr(Find(spPr, "prstGeom"), "prst"), "rect");
    EXPECT_TRUE(Children(Find(spPr, "prstGeom")).empty());
    xmlNodePtr grad = Find(spPr, "gradFill");
    EXPECT_EQ(Attr(grad, "rotWithShape"), "1");
    EXPECT_EQ(Attr(grad, "flip"), "none");
    std::vector<xmlNodePtr> stops = Children(Find(grad, "gsLst"));
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(Attr(Find(stops[0], "srgbClr"), "val"), "FF0000");  // every colour as RGB
    // Halving the luminance of 00FF00 halves its green: 255 / 2 is 127.5, stored as 127, which is
    // 7F.
    EXPECT_EQ(Attr(Find(stops[1], "srgbClr"), "val"), "007F00");  // lumMod applied
    EXPECT_EQ(Attr(Find(grad, "lin"), "ang"), "0");
    EXPECT_EQ(Attr(Find(grad, "lin"), "scaled"), "1");
    xmlNodePtr ln = Find(spPr, "ln");
    EXPECT_EQ(Attr(ln, "w"), "12700");
    EXPECT_EQ(ChildNames(ln), (std::vector<std::string>{"pattFill", "miter", "tailEnd"}));
    EXPECT_EQ(Attr(Find(ln, "pattFill"), "prst"), "horz");
    // The pattern had no background colour, and none is made up for it.
    EXPECT_EQ(ChildNames(Find(ln, "pattFill")), (std::vector<std::string>{"fgClr"}));
    EXPECT_EQ(Attr(Find(ln, "miter"), "lim"), "<none>");
    EXPECT_EQ(Attr(Find(ln, "tailEnd"), "w"), "sm");
    EXPECT_EQ(Attr(Find(ln, "tailEnd"), "len"), "<none>");
}

TEST(DmlMarkupWriterTest, GradientStopsWithoutResolvedColourAreLeftOut) {
    // A stop of only the placeholder colour has no colour of its own: an
    // empty a:gs would break the schema, so it is not written; a list left
    // with fewer than two stops is not written at all.
    const Parsed three(StoreSpPr(
        u"<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs>"
        u"<a:gs pos=\"50000\"><a:schemeClr val=\"phClr\"/></a:gs>"
        u"<a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst></a:gradFill>"));
    std::vector<xmlNodePtr> stops = Children(Find(three.Root(), "wsp/spPr/gradFill/gsLst"));
    ASSERT_EQ(stops.size(), 2u);
    // Position 100000 on the second survivor shows that the middle stop was the one removed.
    EXPECT_EQ(Attr(stops[1], "pos"), "100000");
    for (xmlNodePtr stop : stops) EXPECT_EQ(Children(stop).size(), 1u);

    const Parsed two(StoreSpPr(
        u"<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs>"
        u"<a:gs pos=\"100000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst></a:gradFill>"));
    xmlNodePtr grad = Find(two.Root(), "wsp/spPr/gradFill");
    // The gradFill element itself must remain. This has to be asserted first because ChildNames of
    // a null node is empty too and would let the next check pass.
    ASSERT_NE(grad, nullptr);
    EXPECT_TRUE(ChildNames(grad).empty());
}

// ---- the corpus: every wps:spPr read and stored

// The elements the stored markup may hold.
const std::set<std::string> kStoredElements = {
    "document", "wsp",       "spPr",     "bodyPr",     "xfrm",       "off",     "ext",
    "prstGeom", "custGeom",  "avLst",    "gdLst",      "gd",         "ahLst",   "ahXY",
    "ahPolar",  "pos",       "cxnLst",   "cxn",        "rect",       "pathLst", "path",
    "moveTo",   "lnTo",      "arcTo",    "quadBezTo",  "cubicBezTo", "close",   "pt",
    "noFill",   "solidFill", "gradFill", "pattFill",   "grpFill",    "srgbClr", "alpha",
    "gsLst",    "gs",        "lin",      "fillToRect", "tileRect",   "fgClr",   "bgClr",
    "ln",       "prstDash",  "custDash", "ds",         "round",      "bevel",   "miter",
    "headEnd",  "tailEnd",
};

// What the export requires of the markup: points with both coordinates and
// Bézier commands with their points.
void CheckStored(xmlNodePtr n, const std::string& where) {
    // Walks the tree recursively with non-fatal checks, so one run reports every problem of a
    // document. The corpus reader fills nothing but spPr, which is why the allowed names include
    // no cNvPr or locks, and meeting one here is a failure.
    const std::string name = Name(n);
    EXPECT_TRUE(kStoredElements.count(name)) << name << " in " << where;
    if (name == "pt" || name == "pos" || name == "off") {
        EXPECT_NE(Attr(n, "x"), "<none>") << where;
        EXPECT_NE(Attr(n, "y"), "<none>") << where;
    }
    if (name == "quadBezTo") {
        EXPECT_EQ(Children(n).size(), 2u) << where;
    }
    if (name == "cubicBezTo") {
        EXPECT_EQ(Children(n).size(), 3u) << where;
    }
    if (name == "moveTo" || name == "lnTo") {
        EXPECT_EQ(Children(n).size(), 1u) << where;
    }
    for (xmlNodePtr c : Children(n)) CheckStored(c, where);
}

// Derives from the import so that it can put its own handler on the SAX reader and reuse the real
// spPr reader for each shape it meets.
class CorpusShapes : public DrawingImport {
  public:
    // Holds pointers so that the spPr reference handed to BeginShapeProperties stays valid when
    // the vector grows.
    std::vector<std::shared_ptr<CT_WordprocessingShape>> shapes;
    // Reads every wps:spPr of `xml`, in both branches of each
    // mc:AlternateContent (the markup-compatibility namespace is rebound to
    // WordprocessingML so that the walk sees both).
    void Read(std::string xml) {
        const std::string mc = "\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
        // The replacement does not contain the searched text, so searching again from the same
        // position ends. The quotes belong to the search text so that only a complete attribute
        // value matches.
        for (size_t at = xml.find(mc); at != std::string::npos; at = xml.find(mc, at)) {
            xml.replace(at, mc.size(),
                        "\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"");
        }
        InstallRootHandler(static_cast<mw::ElementHandler>(&CorpusShapes::Walk));
        RunSaxReader(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    }

  private:
    void Walk() {
        // The namespace is checked along with the code because other vocabularies, such as
        // pictures, have an spPr too. Returning without pushing Walk leaves the content of the
        // element to BeginShapeProperties.
        if (CurrentIs(ElementCode::spPr) &&
            CurrentNs() == static_cast<int32_t>(mw::NamespaceId::kWord2010WordprocessingShape)) {
            shapes.push_back(MakeWordprocessingShape());
            BeginShapeProperties(shapes.back()->spPr);
            return;
        }
        // Any other element gets Walk again for its children, paired with PopHandler, so that an
        // spPr is reached at whatever depth it lies.
        PushHandlerPair(static_cast<mw::ElementHandler>(&CorpusShapes::Walk), &CImport::PopHandler);
    }
};

// Reads every document of the corpus, stores each shape found and checks the markup by element
// rules and, where available, by schema. A missing corpus skips the test.
TEST(DmlMarkupWriterTest, CorpusShapesStoreParsableMarkup) {
    if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
    size_t documents = 0, stored = 0;
    const PictureSchema schema;
    if (schema.Available()) {
        // The check itself rejects what the schema forbids (xfrm after ln).
        const Parsed bad("<w xmlns:a=\"urn:example\"><a:ln/><a:xfrm/></w>");
        // The wrapper rebinds the a: prefix, so the example namespace does not matter and the
        // order of the two children is what the schema rejects. Without this check a validator
        // that accepted everything would go unnoticed.
        EXPECT_FALSE(schema.ValidSpPr(bad.Root()));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CorpusDir())) {
        if (entry.path().extension() != ".docx") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ZipPackage zip;
        Part part;
        std::vector<uint8_t> xml;
        // The steps depend on each other and run left to right: open the package, find the part,
        // read its data. A file that fails one of them is skipped and does not fail the test.
        if (!zip.Open(bytes.data(), static_cast<uint32_t>(bytes.size())) ||
            zip.GetPartUtf8("word/document.xml", part) == 0 || part.GetData(xml) != kZipOk) {
            continue;
        }
        const std::string text(xml.begin(), xml.end());
        // A cheap text search that spares a full SAX read of documents in which the prefixed name
        // does not occur.
        if (text.find("wps:spPr") == std::string::npos) continue;
        CorpusShapes reader;
        try {
            reader.Read(text);
        } catch (...) {
            // The reader is local to this document, so shapes collected before the exception are
            // dropped and not counted.
            continue;  // documents the SAX reader refuses are the import's tests' business
        }
        ++documents;
        for (auto& model : reader.shapes) {
            auto shape = ShapeOf(model);
            const std::string markup = Store(*shape);
            const Parsed parsed(markup);
            // Fatal, because CheckStored reads the node's name at once and needs a root.
            ASSERT_TRUE(parsed.Root()) << entry.path() << "\n" << markup;
            CheckStored(parsed.Root(), entry.path().string());
            if (schema.Available()) {
                EXPECT_TRUE(schema.ValidSpPr(Find(parsed.Root(), "wsp/spPr")))
                    << entry.path() << "\n"
                    << markup;
            }
            ++stored;
        }
    }
    // The loop skips files for several reasons, so a run that skipped them all would otherwise
    // pass. At least 6 documents and 11 shapes must have been checked.
    EXPECT_GT(documents, 5u);
    EXPECT_GT(stored, 10u);
}

}  // namespace
}  // namespace mwtest
