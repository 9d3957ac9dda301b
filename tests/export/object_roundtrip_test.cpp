// Objects through the whole round trip: a package built in the test goes
// through MV_Import and MV_Export, and the written story parts are read
// back for the placement of floating pictures (reference areas, offsets and
// alignments, wrap kinds and distances, behind the text, z order), for text
// boxes (their look and story, a picture inside one) and for the pictures and
// text boxes of headers, which their own part and relationships must carry.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/round_trip.h"
#include "support/zip_fixture.h"

namespace {

// These prefixes are declared on the root of word/document.xml and of each header and footer part,
// so the fragments built below can use them without declaring them. The asvg prefix is not among
// them, which is why the SVG tests declare it on the element itself.
constexpr char kNamespaces[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\"";
// Leaves the Relationships element open: whoever appends relationships to it must also append the
// closing tag, as Package does for the main document and for each story.
constexpr char kRelsHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Serves both to write relationships and, pasted into a regular expression, to find them again.
// Its dots then match any character, themselves included.
constexpr char kImageType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr char kHeaderType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";

// A PNG of 33 bytes of head and `fill` filler bytes: what the round trip
// must carry byte for byte.
std::string Png(char fill) {
    // The length is passed explicitly because the literal holds zero bytes; built from the bare
    // pointer, the string would end at the first of them.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x0a\0\0\0\x0a\x08\x02\0\0\0\0\0\0\0",
                    33);
    // The result is 33 + 40 = 73 bytes, and its last byte is the filler. FillersOf relies on both
    // facts to tell whose picture it has found.
    return png + std::string(40, fill);
}

// A picture whose a:blip names `rid` and holds `blipContent`.
std::string PictureGraphic(const std::string& rid, const std::string& blipContent = "") {
    // An empty `blipContent` closes the a:blip at once; otherwise the content is wrapped by an
    // opening and a closing tag. Two tests later replace the exact texts r:embed="rIdImg" and the
    // self-closed pic:cNvPr in this output, so a change of spelling here must be made there too.
    return "<a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"9\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"" +
           rid + (blipContent.empty() ? "\"/>" : "\">" + blipContent + "</a:blip>") +
           "<a:stretch><a:fillRect/></a:stretch>"
           "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" "
           "cy=\"457200\"/>"
           "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic>";
}

// A text box of 2000 x 1000 twips holding `text`, with its shape properties.
std::string TextBoxGraphic(const std::string& text, const std::string& spPr,
                           const std::string& bodyPr = "<wps:bodyPr/>") {
    // The extent is in EMU, 635 to the twip: 1270000 / 635 = 2000 and 635000 / 635 = 1000, or
    // 100pt x 50pt at 12700 EMU to the point. `spPr` goes in after the geometry, where the fill
    // and then the line belong, and `text` must be complete runs because it is put straight into a
    // w:p.
    return "<a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
           "<wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
           "</a:prstGeom>" +
           spPr + "</wps:spPr><wps:txbx><w:txbxContent><w:p>" + text +
           "</w:p></w:txbxContent></wps:txbx>" + bodyPr + "</wps:wsp></a:graphicData></a:graphic>";
}

// Returns a complete run, so the result can stand in a paragraph or in the story of a text box.
// The extent repeats the a:ext that PictureGraphic writes.
std::string InlineGraphic(const std::string& graphic) {
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"457200\"/>"
           "<wp:docPr id=\"20\" name=\"Inline\"/>" +
           graphic + "</wp:inline></w:drawing></w:r>";
}

std::string InlinePicture(const std::string& rid) { return InlineGraphic(PictureGraphic(rid)); }

// The XML pieces of one floating object, each pasted unchanged into the wp:anchor by Anchor. The
// defaults describe a picture in front of the text at the origin of its column and paragraph, with
// square wrapping and 114300 / 12700 = 9pt of space left and right, so a test sets only what it is
// about.
struct AnchorInput {
    std::string horizontal =
        "<wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset></wp:positionH>";
    std::string vertical =
        "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>";
    std::string wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    std::string distances = "distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\"";
    std::string behind = "0";
    std::string height = "251659264";
    // Must be set along with `graphic` for a text box: TextBoxGraphic has a fixed size of 1270000
    // x 635000, while this default fits the picture.
    std::string extent = "cx=\"914400\" cy=\"457200\"";
    std::string name = "Picture 1";
    // The id is looked up in the relationships of the part that holds the anchor. Package defines
    // rIdImg for the main document and for every story, so the same default works in all of them
    // but leads to different pictures.
    std::string graphic = PictureGraphic("rIdImg");
};

// `element` is positionH or positionV and names both the opening and the closing tag; `content` is
// what Offset or Align returns, or a percentage element written out by the test.
std::string Position(const char* element, const char* from, const std::string& content) {
    return std::string("<wp:") + element + " relativeFrom=\"" + from + "\">" + content +
           "</wp:" + element + ">";
}
// The value is in EMU: 12700 to the point, 635 to the twip. Offset(635000) is thus 50pt or 1000
// twips.
std::string Offset(int64_t emu) {
    return "<wp:posOffset>" + std::to_string(emu) + "</wp:posOffset>";
}
std::string Align(const char* value) {
    return std::string("<wp:align>") + value + "</wp:align>";
}

// The children stand in the order the schema asks for: simplePos, both positions, extent, wrap,
// docPr, graphic. With the attribute simplePos="0" the simplePos point is not used and the two
// positions decide the place.
std::string Anchor(const AnchorInput& in) {
    return "<w:r><w:drawing><wp:anchor " + in.distances + " simplePos=\"0\" relativeHeight=\"" +
           in.height + "\" behindDoc=\"" + in.behind +
           "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>" +
           in.horizontal + in.vertical + "<wp:extent " + in.extent + "/>" + in.wrap +
           "<wp:docPr id=\"1\" name=\"" + in.name + "\"/>" + in.graphic +
           "</wp:anchor></w:drawing></w:r>";
}

// Text stands on both sides of the object, so it is neither the first nor the last thing in its
// paragraph. `runs` may be empty, which gives a paragraph of plain text.
std::string Paragraph(const std::string& runs) {
    return "<w:p><w:r><w:t>Text</w:t></w:r>" + runs + "<w:r><w:t>after</w:t></w:r></w:p>";
}

// For targets inside the package, given relative to the word folder, as in media/image1.png. There
// is no TargetMode here, so tests with external targets write their relationships themselves.
std::string ImageRelationship(const std::string& id, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kImageType + "\" Target=\"" + target +
           "\"/>";
}

// A header or footer of a package: its kind ("header" or "footer"), its
// reference type ("default", "first", "even"), its content and the filler of
// its own picture.
struct StoryInput {
    std::string kind, type, content;
    char fill;
};

// A package of `body`, with the picture media/image1.png (filler 'm') and
// the headers and footers given, each with its own picture (its relationship
// rIdImg as in the main document).
// `extraParts` are added as they stand and `extraRelationships` to the main
// document's relationships.
std::string Package(const std::string& body, const std::vector<StoryInput>& stories = {},
                    const std::string& sectionExtra = "",
                    const std::vector<std::pair<std::string, std::string>>& extraParts = {},
                    const std::string& extraRelationships = "") {
    // Collects the path and the content of each part; the stories come first and the main
    // document's parts are added once its relationships and section are complete.
    std::vector<std::pair<std::string, std::string>> parts;
    // The defaults by file extension cover the media, so pictures and SVG files need no entry of
    // their own. The main document and each story need an override, since the default for xml says
    // nothing of their kind.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    // The main document has rIdImg even when its body uses no picture. The header test makes use
    // of that: such a relationship must not turn up in the exported main document.
    std::string rels =
        kRelsHead + ImageRelationship("rIdImg", "media/image1.png") + extraRelationships;
    std::string sectPr = "<w:sectPr>";
    // The number runs over headers and footers together: a footer followed by a header gives
    // footer1.xml and header2.xml, with relationships rIdS1 and rIdS2 and pictures story1.png and
    // story2.png. No two stories can therefore share a name.
    for (size_t i = 0; i < stories.size(); ++i) {
        const StoryInput& story = stories[i];
        const std::string n = std::to_string(i + 1);
        const std::string name = story.kind + n + ".xml";
        const std::string media = "media/story" + n + ".png";
        types +=
            "<Override PartName=\"/word/" + name +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
            story.kind + "+xml\"/>";
        rels += "<Relationship Id=\"rIdS" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
                story.kind + "\" Target=\"" + name + "\"/>";
        // The references go to the head of the section properties, in the order of `stories`,
        // ahead of the page size and margins.
        sectPr +=
            "<w:" + story.kind + "Reference w:type=\"" + story.type + "\" r:id=\"rIdS" + n + "\"/>";
        // Any kind other than "header" gets the footer root, so `kind` must be one of the two
        // words; it also forms the file name, the content type and the relationship type.
        const std::string root = story.kind == "header" ? "w:hdr" : "w:ftr";
        parts.emplace_back("word/" + name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root +
                                               " " + kNamespaces + ">" + story.content + "</" +
                                               root + ">");
        // The story's rIdImg has the same id as the main document's but another target. An id
        // looked up in the wrong part's relationships leads to a picture with the wrong filler,
        // which the tests can see.
        parts.emplace_back("word/_rels/" + name + ".rels",
                           kRelsHead + ImageRelationship("rIdImg", media) + "</Relationships>");
        parts.emplace_back("word/" + media, Png(story.fill));
    }
    // Several expected values rest on this page: 12240 x 15840 twips, with 12240 - 2 * 1800 = 8640
    // between the side margins and 15840 - 2 * 1440 = 12960 between top and bottom. Changing a
    // number here means working those values out again.
    sectPr += sectionExtra +
              "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
              "w:bottom=\"1440\" w:left=\"1800\" w:header=\"720\" w:footer=\"720\" "
              "w:gutter=\"0\"/></w:sectPr>";
    parts.emplace_back("[Content_Types].xml", types + "</Types>");
    parts.emplace_back("word/document.xml",
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") +
                           kNamespaces + "><w:body>" + body + sectPr + "</w:body></w:document>");
    parts.emplace_back("word/_rels/document.xml.rels", rels + "</Relationships>");
    parts.emplace_back("word/media/image1.png", Png('m'));
    // Extra parts get no content type override, so their extension must be one of the defaults
    // above, such as png or svg.
    parts.insert(parts.end(), extraParts.begin(), extraParts.end());
    return mwtest::MakeDocx(parts);
}

std::string RoundTrip(const std::string& docx) { return mwtest::RoundTripPackage(docx); }

// Returns the first capture group of the first match, so the pattern needs a group. No match and
// an empty group both give an empty string; callers that must tell them apart assert on the result
// first. The dot does not match a line break here, hence the [\s\S] in patterns that span
// elements.
std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

std::vector<std::string> All(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    // The regex has to be a named object: the iterators keep a pointer to it, and a temporary
    // would be gone before the loop advances.
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back((*it)[1]);
    return out;
}

// The part a relationship of `rels` with this type targets ("word/" + target).
std::string TargetOf(const std::string& rels, const std::string& type) {
    // Expects Target directly after Type, the order in which the export writes them, and takes the
    // first relationship of that type. If there is none, the result stays empty instead of
    // becoming "word/", so that callers can assert on it.
    const std::string target = Match(rels, "Type=\"" + type + "\" Target=\"([^\"]+)\"");
    return target.empty() ? target : "word/" + target;
}

// One exported wp:anchor, read back: its attributes, both axes ("page
// 635000", "column align center") and its wrap element.
struct PlacedAnchor {
    std::string attributes, horizontal, vertical, wrap;
};

// Reads the placement out of the text of one wp:anchor element. An axis that has neither a
// posOffset nor an align stays empty and so fails the comparison with an expected value.
PlacedAnchor AxisOf(const std::string& anchor) {
    PlacedAnchor p;
    p.attributes = Match(anchor, "<wp:anchor([^>]*)>");
    // Each axis name is paired with a pointer to the field it fills, so one pattern serves both
    // directions.
    for (auto [axis, out] :
         {std::pair{"positionH", &p.horizontal}, std::pair{"positionV", &p.vertical}}) {
        const std::regex re(std::string("<wp:") + axis +
                            " relativeFrom=\"(\\w+)\">\\s*<wp:(posOffset|align)>([^<]*)<");
        std::smatch m;
        // The word "align" goes between area and value only for alignments: a posOffset gives
        // "page 635000", an align gives "page align right". An offset can therefore not pass for
        // an alignment.
        if (std::regex_search(anchor, m, re))
            *out = m[1].str() + (m[2] == "align" ? " align " : " ") + m[3].str();
    }
    p.wrap = Match(anchor, "<wp:(wrap\\w+)");
    return p;
}

std::vector<PlacedAnchor> Anchors(const std::string& part) {
    std::vector<PlacedAnchor> out;
    // The lazy quantifier ends each match at the nearest closing tag; a greedy one would take
    // everything from the first anchor to the last as a single one.
    for (const std::string& a : All(part, "(<wp:anchor[\\s\\S]*?</wp:anchor>)"))
        out.push_back(AxisOf(a));
    return out;
}

// The space before the name keeps it from matching the tail of a longer attribute name. A missing
// attribute gives an empty string, which the text box cases use to expect that no fill or stroke
// colour is written.
std::string Attribute(const std::string& attributes, const std::string& name) {
    return Match(attributes, " " + name + "=\"([^\"]*)\"");
}

// Each case places one picture and compares what comes back. The offsets and distances are all
// whole twips (multiples of 635 EMU), so the expected values can be exact.
TEST(ObjectRoundTrip, FloatingPicturesKeepTheirPlacement) {
    struct Case {
        const char* what;
        std::string horizontal, vertical, wrap, distances, behind;
        const char* wantHorizontal;
        const char* wantVertical;
        const char* wantWrap;
        const char* wantDistances;  // distT, distB, distL, distR
    };
    const std::string square = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    const std::string usual = "distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\"";
    // Percentages are in thousandths and come back as plain offsets. 44000 is 44 %: 12240 * 0.44 =
    // 5385.6 twips, cut to 5385, and 5385 * 635 = 3419475 EMU. 10000 is 10 %: 12960 * 0.1 = 1296
    // twips, and 1296 * 635 = 822960 EMU.
    const Case cases[] = {
        {"page", Position("positionH", "page", Offset(635000)),
         Position("positionV", "page", Offset(1270000)), square, usual, "0", "page 635000",
         "page 1270000", "wrapSquare", "0 0 114300 114300"},
        {"margin", Position("positionH", "margin", Offset(63500)),
         Position("positionV", "margin", Offset(127000)), "<wp:wrapTopAndBottom/>", usual, "0",
         "margin 63500", "margin 127000", "wrapTopAndBottom", "0 0 114300 114300"},
        {"page, aligned", Position("positionH", "page", Align("right")),
         Position("positionV", "page", Align("bottom")), square, usual, "0", "page align right",
         "page align bottom", "wrapSquare", "0 0 114300 114300"},
        // 44 % of the page's 12240 twips, 10 % of the margins' 12960.
        {"in per cent",
         Position("positionH", "page", "<wp14:pctPosHOffset>44000</wp14:pctPosHOffset>"),
         Position("positionV", "margin", "<wp14:pctPosVOffset>10000</wp14:pctPosVOffset>"), square,
         usual, "0", "page 3419475", "margin 822960", "wrapSquare", "0 0 114300 114300"},
        {"column and paragraph, distances", Position("positionH", "column", Offset(317500)),
         Position("positionV", "paragraph", Offset(63500)), "<wp:wrapNone/>",
         "distT=\"63500\" distB=\"127000\" distL=\"190500\" distR=\"254000\"", "0", "column 317500",
         "paragraph 63500", "wrapNone", "63500 127000 190500 254000"},
        {"centred in the column", Position("positionH", "column", Align("center")),
         Position("positionV", "paragraph", Offset(0)), square, usual, "0", "column align center",
         "paragraph 0", "wrapSquare", "0 0 114300 114300"},
        {"behind the text", Position("positionH", "column", Offset(0)),
         Position("positionV", "paragraph", Offset(0)), "<wp:wrapNone/>", usual, "1", "column 0",
         "paragraph 0", "wrapNone", "0 0 114300 114300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnchorInput in;
        in.horizontal = c.horizontal;
        in.vertical = c.vertical;
        in.wrap = c.wrap;
        in.distances = c.distances;
        in.behind = c.behind;
        const std::string package = RoundTrip(Package(Paragraph(Anchor(in))));
        ASSERT_FALSE(package.empty());
        const std::string document = mwtest::PartText(package, "word/document.xml");
        const std::vector<PlacedAnchor> anchors = Anchors(document);
        // Must be an assertion that ends the test, because the next line takes the first element.
        ASSERT_EQ(anchors.size(), 1u);
        const PlacedAnchor& a = anchors[0];
        EXPECT_EQ(a.horizontal, c.wantHorizontal);
        EXPECT_EQ(a.vertical, c.wantVertical);
        EXPECT_EQ(a.wrap, c.wantWrap);
        // The four distances are joined in the order top, bottom, left, right, the same as in
        // `wantDistances`. Two swapped sides show up, as the distances case uses four different
        // values.
        EXPECT_EQ(Attribute(a.attributes, "distT") + " " + Attribute(a.attributes, "distB") + " " +
                      Attribute(a.attributes, "distL") + " " + Attribute(a.attributes, "distR"),
                  c.wantDistances);
        // The input value itself is the expected one: "1" only for the picture behind the text.
        EXPECT_EQ(Attribute(a.attributes, "behindDoc"), c.behind);
        EXPECT_NE(document.find("<wp:extent cx=\"914400\" cy=\"457200\"/>"), std::string::npos);
        // Also fixes the name under which the export stores the picture: it is looked for as
        // word/media/image1.png.
        EXPECT_EQ(mwtest::PartText(package, "word/media/image1.png"), Png('m'));
        // The validator returns its complaints as text, so comparing with an empty string prints
        // them when the test fails.
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

TEST(ObjectRoundTrip, ZOrderFollowsTheRelativeHeights) {
    // Three pictures in one paragraph, the second in front of the first, the
    // last one behind the text: the heights keep the order of those in
    // front, and the one behind stays in the layer behind the text.
    AnchorInput back, front, middle;
    back.height = "100";
    back.behind = "1";
    back.wrap = "<wp:wrapNone/>";
    back.name = "back";
    front.height = "300";
    front.name = "front";
    middle.height = "200";
    middle.name = "middle";
    // The document order is middle, front, back, with heights 200, 300 and 100, so neither the
    // ascending nor the descending order of the heights matches it. Order of appearance alone
    // would not explain a correct result in both layers.
    const std::string package =
        RoundTrip(Package(Paragraph(Anchor(middle) + Anchor(front) + Anchor(back))));
    ASSERT_FALSE(package.empty());
    const std::string document = mwtest::PartText(package, "word/document.xml");
    // Each anchor carries one docPr and the paragraph has no inline drawings, so the names and the
    // anchors run in step and share an index. The two size checks below guard that before anything
    // is indexed.
    const std::vector<std::string> names = All(document, "<wp:docPr id=\"\\d+\" name=\"(\\w+)\"");
    const std::vector<PlacedAnchor> anchors = Anchors(document);
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(anchors.size(), 3u);
    // Finds the height by name because the export may write the anchors in another order. An
    // unknown name is recorded as a failure and gives 0, so the test goes on to its other checks.
    auto heightOf = [&](const std::string& name) -> int64_t {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return std::stoll(Attribute(anchors[i].attributes, "relativeHeight"));
        ADD_FAILURE() << "no " << name;
        return 0;
    };
    // Only the order of the two in front is compared, not their numbers, since the export may
    // assign new heights. The one behind the text is checked through behindDoc instead.
    EXPECT_LT(heightOf("middle"), heightOf("front"));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Attribute(anchors[i].attributes, "behindDoc"), names[i] == "back" ? "1" : "0");
    EXPECT_EQ(mwtest::ValidateDocx(package), "");
}

TEST(ObjectRoundTrip, TextBoxesKeepTheirLookAndStory) {
    struct Case {
        const char* what;
        std::string spPr, bodyPr;
        const char* style;   // the start of the VML style
        const char* fill;    // fillcolor, "" none
        const char* stroke;  // strokecolor, "" none
        const char* weight;
        const char* inset;
    };
    // An empty bodyPr stands for the default insets, 7.2pt at the sides and 3.6pt above and below.
    // The own insets are 0, 12700, 25400 and 38100 EMU, which at 12700 to the point give 0, 1, 2
    // and 3pt in the order left, top, right, bottom. The stroke weight comes back as a bare number
    // of EMU: 19050 is 1.5pt, 38100 is 3pt, and "0" stands for no line.
    const Case cases[] = {
        {"filled, with a border of 1.5pt",
         "<a:solidFill><a:srgbClr val=\"FFFF00\"/></a:solidFill><a:ln w=\"19050\"><a:solidFill>"
         "<a:srgbClr val=\"0000FF\"/></a:solidFill></a:ln>",
         "<wps:bodyPr/>",
         "width:100pt;height:50pt;position:absolute;margin-left:0pt;margin-top:0pt;", "#FFFF00",
         "#0000FF", "19050", "7.2pt,3.6pt,7.2pt,3.6pt"},
        {"no fill, no line, own insets", "<a:noFill/><a:ln><a:noFill/></a:ln>",
         "<wps:bodyPr lIns=\"0\" tIns=\"12700\" rIns=\"25400\" bIns=\"38100\"/>",
         "width:100pt;height:50pt;position:absolute;", "", "", "0", "0pt,1pt,2pt,3pt"},
        {"a double border",
         "<a:ln w=\"38100\" cmpd=\"dbl\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"
         "</a:solidFill></a:ln>",
         "<wps:bodyPr/>", "width:100pt;height:50pt;", "", "#FF0000", "38100",
         "7.2pt,3.6pt,7.2pt,3.6pt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnchorInput in;
        // Has to agree with the size in TextBoxGraphic; 1270000 and 635000 EMU are the 100pt and
        // 50pt expected at the start of the style.
        in.extent = "cx=\"1270000\" cy=\"635000\"";
        in.distances = "distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"";
        in.graphic = TextBoxGraphic("<w:r><w:t>Boxed</w:t></w:r>", c.spPr, c.bodyPr);
        const std::string package = RoundTrip(Package(Paragraph(Anchor(in))));
        ASSERT_FALSE(package.empty());
        const std::string d = mwtest::PartText(package, "word/document.xml");
        // The export writes a text box as a VML v:shape and not as a wp:anchor, so its look is
        // read from the attributes of that tag. The space after the name keeps v:shapetype from
        // matching.
        const std::string shape = Match(d, "(<v:shape [^>]*>)");
        ASSERT_FALSE(shape.empty());
        // rfind with position 0 tests for a prefix: the style may go on after the expected start,
        // and each case gives only as much of it as it cares about.
        EXPECT_EQ(Attribute(shape, "style").rfind(c.style, 0), 0u) << Attribute(shape, "style");
        EXPECT_EQ(Attribute(shape, "fillcolor"), c.fill);
        EXPECT_EQ(Attribute(shape, "strokecolor"), c.stroke);
        EXPECT_EQ(Attribute(shape, "strokeweight"), c.weight);
        EXPECT_EQ(Match(d, "<v:textbox inset=\"([^\"]*)\""), c.inset);
        EXPECT_NE(d.find(">Boxed</w:t>"), std::string::npos);
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

TEST(ObjectRoundTrip, APictureInsideATextBoxIsWrittenInItsStory) {
    AnchorInput in;
    in.extent = "cx=\"1270000\" cy=\"635000\"";
    // The text box belongs to the main document's part, so the rIdImg inside it is resolved
    // through the main document's relationships and must lead to filler 'm'.
    in.graphic = TextBoxGraphic("<w:r><w:t>Boxed</w:t></w:r>" + InlinePicture("rIdImg"), "");
    const std::string package = RoundTrip(Package(Paragraph(Anchor(in))));
    ASSERT_FALSE(package.empty());
    const std::string d = mwtest::PartText(package, "word/document.xml");
    // Cutting out the box's story first makes sure that the inline picture is found inside it and
    // not merely somewhere in the document.
    const std::string story = Match(d, "(<w:txbxContent>[\\s\\S]*</w:txbxContent>)");
    EXPECT_NE(story.find("<wp:inline"), std::string::npos);
    const std::string rid = Match(story, "r:embed=\"(\\w+)\"");
    ASSERT_FALSE(rid.empty());
    const std::string rels = mwtest::PartText(package, "word/_rels/document.xml.rels");
    // Follows the new id from the story to its target; the export may number relationships afresh,
    // so the input's id is not expected here.
    const std::string target =
        Match(rels, "Id=\"" + rid + "\" Type=\"[^\"]*\" Target=\"([^\"]+)\"");
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(mwtest::PartText(package, "word/" + target), Png('m'));
    EXPECT_EQ(mwtest::ValidateDocx(package), "");
}

// The picture fillers that the story part `part` reaches through its own
// relationships, in the order its objects name them.
std::string FillersOf(const std::string& package, const std::string& part) {
    // Dropping the five characters of "word/" turns word/header1.xml into
    // word/_rels/header1.xml.rels. `part` must therefore begin with that folder.
    const std::string rels = mwtest::PartText(package, "word/_rels/" + part.substr(5) + ".rels");
    std::string fillers;
    for (const std::string& rid : All(mwtest::PartText(package, part), "r:embed=\"(\\w+)\"")) {
        // Only an image relationship in this part's own file counts. An id that is defined
        // elsewhere, or with another type, leaves the target empty.
        const std::string target =
            Match(rels, "Id=\"" + rid + "\" Type=\"" + kImageType + "\" Target=\"([^\"]+)\"");
        const std::string bytes = mwtest::PartText(package, "word/" + target);
        // Adds one character for each embedded picture: the last byte if the size is the 73 bytes
        // of Png, otherwise '?'. Two pictures with filler 'h' give "hh", and one that cannot be
        // read shows as a '?' in its place.
        fillers.push_back(bytes.size() == Png('x').size() ? bytes.back() : '?');
    }
    return fillers;
}

TEST(ObjectRoundTrip, HeaderObjectsAreWrittenIntoTheHeaderWithItsOwnRelationships) {
    AnchorInput floating;
    floating.name = "HeaderFloat";
    AnchorInput box;
    box.extent = "cx=\"1270000\" cy=\"635000\"";
    box.name = "HeaderBox";
    box.graphic = TextBoxGraphic("<w:r><w:t>In the header box</w:t></w:r>", "");
    // One object of each sort in its own paragraph: a floating picture, an inline picture and a
    // text box. The main document's body has none, so anything found there came from the header.
    const std::string header =
        Paragraph(Anchor(floating)) + Paragraph(InlinePicture("rIdImg")) + Paragraph(Anchor(box));
    const std::string package =
        RoundTrip(Package(Paragraph(""), {{"header", "default", header, 'h'}}));
    ASSERT_FALSE(package.empty());
    const std::string documentRels = mwtest::PartText(package, "word/_rels/document.xml.rels");
    const std::string headerPart = TargetOf(documentRels, kHeaderType);
    ASSERT_FALSE(headerPart.empty());
    const std::string h = mwtest::PartText(package, headerPart);
    const std::string d = mwtest::PartText(package, "word/document.xml");
    // One anchor for two floating objects: the picture is written as a wp:anchor, the text box as
    // a VML shape.
    EXPECT_EQ(Anchors(h).size(), 1u);
    EXPECT_NE(h.find("<wp:inline"), std::string::npos);
    EXPECT_NE(h.find("In the header box"), std::string::npos);
    // Drawings and VML objects use different elements, so both must be absent before the body can
    // be said to hold no object of the header.
    EXPECT_EQ(d.find("<w:drawing>"), std::string::npos);
    EXPECT_EQ(d.find("<w:pict>"), std::string::npos);
    // Both pictures through the header's relationships, none through the
    // main document's.
    EXPECT_EQ(FillersOf(package, headerPart), "hh");
    // Holds although the input's main document had an image relationship: nothing in its body uses
    // it, so it is not written again.
    EXPECT_EQ(documentRels.find(kImageType), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(package), "");
}

TEST(ObjectRoundTrip, EveryHeaderAndFooterKeepsItsOwnPictures) {
    // The objects of all headers and footers share one list: each part must
    // still get its own, whatever order the parts are written in.
    const std::string picture = Paragraph(InlinePicture("rIdImg"));
    AnchorInput floating;
    // The stories are given in another order than the one they are read back in, and the two
    // default ones hold two pictures in opposite order, inline first in the footer and floating
    // first in the header. Each has its own filler, so a picture that lands in the wrong part is
    // seen.
    const std::vector<StoryInput> stories = {
        {"footer", "default", picture + Paragraph(Anchor(floating)), 'f'},
        {"header", "first", picture, 'a'},
        {"header", "default", Paragraph(Anchor(floating)) + picture, 'h'},
        {"footer", "first", picture, 'b'},
    };
    // The w:titlePg element gives the section a different first page, which is what brings the
    // "first" header and footer into use.
    const std::string package =
        RoundTrip(Package(Paragraph(InlinePicture("rIdImg")), stories, "<w:titlePg/>"));
    ASSERT_FALSE(package.empty());
    const std::string documentRels = mwtest::PartText(package, "word/_rels/document.xml.rels");
    const std::string d = mwtest::PartText(package, "word/document.xml");
    std::string seen;
    for (const auto& [kind, type] :
         {std::pair{"header", "default"}, std::pair{"header", "first"},
          std::pair{"footer", "default"}, std::pair{"footer", "first"}}) {
        SCOPED_TRACE(std::string(kind) + " " + type);
        // Goes the way a reader does: from the reference in the section properties to its id, from
        // the id to the part, and from the part through its own relationships to the pictures. No
        // file name is assumed, as the export may number the parts differently.
        const std::string rid = Match(
            d, std::string("<w:") + kind + "Reference w:type=\"" + type + "\" r:id=\"(\\w+)\"");
        ASSERT_FALSE(rid.empty());
        const std::string part =
            "word/" + Match(documentRels, "Id=\"" + rid + "\" Type=\"[^\"]*\" Target=\"([^\"]+)\"");
        // The space closes the group of each part, so "hh a" cannot be confused with "h ha". A
        // part without pictures would leave just the space.
        seen += FillersOf(package, part) + " ";
    }
    EXPECT_EQ(seen, "hh a ff b ");
    EXPECT_EQ(FillersOf(package, "word/document.xml"), "m");
    EXPECT_EQ(mwtest::ValidateDocx(package), "");
}

}  // namespace

TEST(ObjectRoundTrip, PageAnchoredHeaderAndFooterBoxesKeepTheirPagePosition) {
    // Header and footer frames are stored from the text area's left edge and
    // the slot's top; the export must place them back on the page (left
    // margin 1800, header and footer distances 720, page height 15840).
    struct Case {
        const char* kind;
        std::string horizontal, vertical;
        const char* left;
        const char* top;
    };
    // Expected values are points from the page's edges. Header: 914400 / 12700 = 72 and 457200 /
    // 12700 = 36. Footer from the margin: 1800 twips are 90pt, plus 457200 EMU or 36pt makes 126;
    // 9144000 / 12700 = 720. Left in the right margin: 12240 - 1800 = 10440 twips, or 522pt. Top
    // of the bottom margin: 15840 - 1440 = 14400 twips, or 720pt.
    const Case cases[] = {
        {"header", Position("positionH", "page", Offset(914400)),
         Position("positionV", "page", Offset(457200)), "72pt", "36pt"},
        {"footer", Position("positionH", "margin", Offset(457200)),
         Position("positionV", "page", Offset(9144000)), "126pt", "720pt"},
        {"footer", Position("positionH", "rightMargin", Align("left")),
         Position("positionV", "bottomMargin", Align("top")), "522pt", "720pt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.horizontal);
        AnchorInput box;
        box.extent = "cx=\"1270000\" cy=\"635000\"";
        box.distances = "distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"";
        box.horizontal = c.horizontal;
        box.vertical = c.vertical;
        box.graphic = TextBoxGraphic("<w:r><w:t>Slot box</w:t></w:r>", "");
        const std::string package =
            RoundTrip(Package(Paragraph(""), {{c.kind, "default", Paragraph(Anchor(box)), 'h'}}));
        ASSERT_FALSE(package.empty());
        const std::string rels = mwtest::PartText(package, "word/_rels/document.xml.rels");
        // The relationship type ends in the word "header" or "footer", so the kind of the case
        // completes it.
        const std::string part = TargetOf(
            rels, std::string("http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/") + c.kind);
        ASSERT_FALSE(part.empty());
        const std::string s = mwtest::PartText(package, part);
        EXPECT_NE(s.find(">Slot box</w:t>"), std::string::npos);
        const std::string style = Attribute(Match(s, "(<v:shape [^>]*>)"), "style");
        // Both offsets are read out of the style of the story's first v:shape; the semicolon ends
        // the value, so the pattern needs another property or a closing semicolon after it.
        EXPECT_EQ(Match(style, "margin-left:([^;]*);"), c.left) << style;
        EXPECT_EQ(Match(style, "margin-top:([^;]*);"), c.top) << style;
        // The offset alone would not tell where it is measured from; it is a page position only
        // together with this property.
        EXPECT_NE(style.find("mso-position-horizontal-relative:page"), std::string::npos);
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

TEST(ObjectRoundTrip, SvgPicturesKeepTheSvgAndItsFallback) {
    // The blip's own picture (media/image1.png) is the fallback of the SVG
    // that its extension names; both come back byte for byte, the SVG in
    // asvg:svgBlip. An extension the import cannot use leaves the fallback
    // alone as the picture.
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
        "<rect width=\"10\" height=\"10\"/></svg>";
    const std::string svgUri = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";
    // `rid` is the id that the svgBlip names and `target` is where rIdSvg leads; `kept` says
    // whether the SVG is expected back.
    struct Case {
        const char* what;
        std::string uri, rid, target;
        bool anchored, kept;
    };
    // The two kept cases differ in the case of the uri's letters, which must not matter. Each of
    // the others breaks one link of the chain: an id that has no relationship, a target that is a
    // PNG, and a uri that belongs to some other extension.
    const Case cases[] = {
        {"inline", svgUri, "rIdSvg", "media/image2.svg", false, true},
        {"anchored, the uri in lower case", "{96dac541-7b7a-43d3-8b79-37d633b846f1}", "rIdSvg",
         "media/image2.svg", true, true},
        {"no such relationship", svgUri, "rIdNone", "media/image2.svg", false, false},
        {"a part that is no SVG", svgUri, "rIdSvg", "media/image3.png", false, false},
        {"another extension", "{28A0092B-C50C-407E-A947-70E740481C1C}", "rIdSvg",
         "media/image2.svg", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string extension =
            "<a:extLst><a:ext uri=\"" + c.uri +
            "\"><asvg:svgBlip "
            "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"" +
            c.rid + "\"/></a:ext></a:extLst>";
        const std::string graphic = PictureGraphic("rIdImg", extension);
        std::string run;
        if (c.anchored) {
            AnchorInput in;
            in.graphic = graphic;
            run = Anchor(in);
        } else {
            run = InlineGraphic(graphic);
        }
        // Both extra parts are in the package in every case; `target` alone decides whether rIdSvg
        // leads to the SVG or to the PNG with filler 'x'.
        const std::string package =
            RoundTrip(Package(Paragraph(run), {}, "",
                              {{"word/media/image2.svg", svg}, {"word/media/image3.png", Png('x')}},
                              ImageRelationship("rIdSvg", c.target)));
        ASSERT_FALSE(package.empty());
        const std::string document = mwtest::PartText(package, "word/document.xml");
        const std::string rels = mwtest::PartText(package, "word/_rels/document.xml.rels");
        auto targetOf = [&](const std::string& rid) {
            return "word/" + Match(rels, "Id=\"" + rid + "\" Type=\"[^\"]*\" Target=\"([^\"]+)\"");
        };
        // This tag name does not match asvg:svgBlip, so the id found is that of the fallback
        // picture. It is checked in every case, whether the SVG is kept or not.
        const std::string blip = Match(document, "<a:blip r:embed=\"(\\w+)\"");
        ASSERT_FALSE(blip.empty());
        EXPECT_EQ(mwtest::PartText(package, targetOf(blip)), Png('m'));
        const std::string svgBlip = Match(document, "<asvg:svgBlip [^>]*r:embed=\"(\\w+)\"");
        if (c.kept) {
            ASSERT_FALSE(svgBlip.empty());
            EXPECT_EQ(mwtest::PartText(package, targetOf(svgBlip)), svg);
        } else {
            // Searched without the prefix, so that no svgBlip under any prefix is left over.
            EXPECT_EQ(document.find("svgBlip"), std::string::npos);
        }
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

TEST(ObjectRoundTrip, ALinkedSvgKeepsItsLinkAndItsFallback) {
    // asvg:svgBlip r:link names an SVG outside the package: the link comes
    // back as an external relationship of the svgBlip, the embedded fallback
    // byte for byte. A fallback that is itself linked cannot be kept beside
    // it, so that picture stays alone.
    const std::string svgUri = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";
    // The escaped space (%20) is part of the test: the target must come back as it was written,
    // neither decoded nor escaped again.
    const std::string target = "file:///C:/pictures/drawing%20one.svg";
    const std::string extension =
        "<a:extLst><a:ext uri=\"" + svgUri +
        "\"><asvg:svgBlip "
        "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
        "r:link=\"rIdSvg\"/></a:ext></a:extLst>";
    // The type is made a std::string first because a literal and a char array cannot be joined
    // with a plus sign.
    const std::string svgRel = "<Relationship Id=\"rIdSvg\" Type=\"" + std::string(kImageType) +
                               "\" Target=\"" + target + "\" TargetMode=\"External\"/>";
    for (const bool linkedFallback : {false, true}) {
        SCOPED_TRACE(linkedFallback ? "linked fallback" : "embedded fallback");
        std::string graphic = PictureGraphic("rIdImg", extension);
        std::string rels = svgRel;
        if (linkedFallback) {
            const std::string embed = "r:embed=\"rIdImg\"";
            // Turns the embedded fallback into a linked one in place. The search text must be
            // exactly what PictureGraphic writes, or `find` returns npos and `replace` throws. The
            // svgBlip uses r:link, so only the fallback's attribute matches.
            graphic.replace(graphic.find(embed), embed.size(), "r:link=\"rIdPng\"");
            rels += "<Relationship Id=\"rIdPng\" Type=\"" + std::string(kImageType) +
                    "\" Target=\"file:///C:/pictures/one.png\" TargetMode=\"External\"/>";
        }
        const std::string package =
            RoundTrip(Package(Paragraph(InlineGraphic(graphic)), {}, "", {}, rels));
        ASSERT_FALSE(package.empty());
        const std::string document = mwtest::PartText(package, "word/document.xml");
        const std::string written = mwtest::PartText(package, "word/_rels/document.xml.rels");
        const std::string svgBlip = Match(document, "<asvg:svgBlip [^>]*r:link=\"(\\w+)\"");
        // With a linked fallback only that picture is left, still linked through its a:blip. The
        // checks below concern an embedded fallback and do not apply to it.
        if (linkedFallback) {
            EXPECT_EQ(document.find("svgBlip"), std::string::npos);
            EXPECT_NE(Match(document, "<a:blip r:link=\"(\\w+)\""), "");
            continue;
        }
        ASSERT_FALSE(svgBlip.empty()) << document;
        // Compares the whole element, so type, target and the external mode are covered at once;
        // without the mode the target would be taken for a part of the package.
        EXPECT_EQ(Match(written, "(<Relationship Id=\"" + svgBlip + "\"[^>]*>)"),
                  "<Relationship Id=\"" + svgBlip + "\" Type=\"" + std::string(kImageType) +
                      "\" Target=\"" + target + "\" TargetMode=\"External\"/>");
        const std::string blip = Match(document, "<a:blip r:embed=\"(\\w+)\"");
        ASSERT_FALSE(blip.empty());
        EXPECT_EQ(mwtest::PartText(
                      package, "word/" + Match(written, "Id=\"" + blip + "\" Type=\"[^\"]*\" Target=\"([^\"]+)\"")),
                  Png('m'));
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}

TEST(ObjectRoundTrip, APictureLinkBecomesAHyperlinkAroundThePicture) {
    // An external a:hlinkClick on the inline drawing's docPr, or on the
    // picture's own cNvPr where the drawing has no docPr, makes the picture
    // the result of a HYPERLINK field.
    const std::string link = "<a:hlinkClick r:id=\"rIdLink\"/>";
    const std::string rel =
        "<Relationship Id=\"rIdLink\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"http://example.com/a\" TargetMode=\"External\"/>";
    // The same text as in PictureGraphic, where it is looked up and replaced by an element that
    // encloses the link. If the two drift apart, `replace` throws because nothing is found.
    const std::string plainCNvPr = "<pic:cNvPr id=\"9\" name=\"p\"/>";
    std::string linkedGraphic = PictureGraphic("rIdImg");
    linkedGraphic.replace(linkedGraphic.find(plainCNvPr), plainCNvPr.size(),
                          "<pic:cNvPr id=\"9\" name=\"p\">" + link + "</pic:cNvPr>");
    const std::string extent = "<wp:extent cx=\"914400\" cy=\"457200\"/>";
    // The inline's content is spelled out here because InlineGraphic always writes a docPr, and
    // the second case needs a drawing that has none.
    const std::pair<const char*, std::string> cases[] = {
        {"docPr", extent + "<wp:docPr id=\"20\" name=\"Inline\">" + link + "</wp:docPr>" +
                      PictureGraphic("rIdImg")},
        {"cNvPr", extent + linkedGraphic},
    };
    for (const auto& [what, inline_] : cases) {
        SCOPED_TRACE(what);
        const std::string run = "<w:r><w:drawing><wp:inline>" + inline_ + "</wp:inline></w:drawing></w:r>";
        const std::string package = RoundTrip(Package(Paragraph(run), {}, "", {}, rel));
        ASSERT_FALSE(package.empty());
        const std::string document = mwtest::PartText(package, "word/document.xml");
        // Picks the field instruction that contains HYPERLINK; if there is none the string is
        // empty and the next check fails.
        const std::string instruction = Match(document, "<w:instrText[^>]*>([^<]*HYPERLINK[^<]*)<");
        EXPECT_NE(instruction.find("http://example.com/a"), std::string::npos) << instruction;
        // The picture is the field's result: between its separate and end.
        const size_t separate = document.find("w:fldCharType=\"separate\"");
        // The positions in the text stand for the order of the field's parts. A missing separate
        // mark or drawing gives npos, the largest value, and fails one of the two comparisons
        // below.
        const size_t drawing = document.find("<w:drawing>");
        const size_t end = document.find("w:fldCharType=\"end\"");
        EXPECT_LT(separate, drawing);
        EXPECT_LT(drawing, end);
        EXPECT_EQ(mwtest::ValidateDocx(package), "");
    }
}
