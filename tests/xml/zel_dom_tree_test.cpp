/*
 * Builds small XML parts through CZelDomTree and compares the serialised bytes, the node links or
 * the libxml2 view of the result with what is expected. The tree object doubles as the root
 * element, so tree.get() serves as the parent for top-level children once AddRootElement has run.
 * Without a byte target, a test calls Finish and then SaveToStream. With one, set before the root
 * is added, Finish itself delivers the remaining bytes, and WriteFinishedChildren may send
 * completed siblings earlier. The streaming tests build the same part both ways and require
 * identical output.
 */
#include "xml/zel_dom_tree.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/error.h"
#include "xml/dom_writer.h"

namespace mw {
namespace {

// The trailing newline belongs to the indentation in front of the root element, not to the
// declaration. A tree without a root therefore ends right after "?>", and the empty-tree test
// spells the declaration out instead of using this constant.
const std::string kDecl = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
const char16_t* const kW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Create hands the tree back through its first argument. The tree has no root element yet, so
// AddElement throws until AddRootElement has been called on it.
std::shared_ptr<CZelDomTree> NewTree() {
    std::shared_ptr<CZelDomTree> tree;
    CZelDomTree::Create(tree, nullptr);
    return tree;
}

// Finish has to come before SaveToStream. This is the path for trees without a byte target; the
// streaming tests with a RecordingTarget call Finish alone and read the bytes from the target.
std::string Finished(const std::shared_ptr<CZelDomTree>& tree) {
    CZelDomTree::Finish(tree.get());
    std::string bytes;
    CZelDomTree::SaveToStream(tree.get(), bytes);
    return bytes;
}

// Each UTF-16 unit is cut down to its low byte, so U+20AC would come out as the single byte 0xAC
// instead of three UTF-8 bytes. Pass it namespace URIs, not document text.
std::string Utf8(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out.push_back(static_cast<char>(c));  // ASCII only
    return out;
}

// Depth sets the indentation: body at depth 1 gets one tab and t at depth 4 gets four. An element
// with child elements puts its end tag on a line of its own, while one with text keeps text and
// both tags on one line, since added whitespace would become part of the text.
TEST(ZelDomTreeTest, WritesDeclarationAndOneTabPerLevel) {
    auto tree = NewTree();
    // The declarations come out in the order of this array, r before w. The root's own prefix w is
    // also in the list, yet the expected output declares it once.
    const std::array<NamespaceId, 2> ns = {NamespaceId::kOfficeDocumentRelationships,
                                           NamespaceId::kWordprocessingmlMain};
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, ns, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree.get(), ElementCode::body, u"w");
    DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
    DomNode* pPr = CZelDomTree::AddElement(p, ElementCode::pPr, u"w");
    DomNode* r = CZelDomTree::AddElement(p, ElementCode::r, u"w");
    DomNode* t = CZelDomTree::AddElement(r, ElementCode::t, u"w");
    CZelDomTree::SetText(t, u"Hi & <you>");
    SetDomAttribute(t->document, t, u"xml:space", u"preserve");
    // DropIfEmpty returns null when it removed the node and the same node when it kept it. pPr has
    // no children and goes, so no trace of it may appear in the output below; p holds r, and the
    // root holds body, so both stay.
    EXPECT_EQ(nullptr, CZelDomTree::DropIfEmpty(pPr));
    EXPECT_EQ(p, CZelDomTree::DropIfEmpty(p));
    EXPECT_EQ(tree.get(), CZelDomTree::DropIfEmpty(tree.get()));
    EXPECT_EQ(kDecl +
                  "<w:document xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships\" xmlns:w=\"" +
                  Utf8(kW) +
                  "\">\n"
                  "\t<w:body>\n"
                  "\t\t<w:p>\n"
                  "\t\t\t<w:r>\n"
                  "\t\t\t\t<w:t xml:space=\"preserve\">Hi &amp; &lt;you&gt;</w:t>\n"
                  "\t\t\t</w:r>\n"
                  "\t\t</w:p>\n"
                  "\t</w:body>\n"
                  "</w:document>",
              Finished(tree));
}

// With a null prefix the root declares its URI as the default namespace. Children added with
// neither prefix nor URI take over the parent's, so Default and Override are written without an
// xmlns of their own.
TEST(ZelDomTreeTest, ChildrenInheritTheParentsDefaultNamespace) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(
        tree.get(), ElementCode::Types, nullptr,
        kNamespaceTable[static_cast<int>(NamespaceId::kPackageContentTypes)].uri, {}, nullptr);
    DomNode* d = CZelDomTree::AddElement(tree.get(), ElementCode::Default);
    SetDomAttribute(d->document, d, u"Extension", u"rels");
    DomNode* o = CZelDomTree::AddElement(tree.get(), ElementCode::Override);
    SetDomAttribute(o->document, o, u"PartName", u"/word/document.xml");
    // This compares the two siblings with each other; that their namespace is the root's shows in
    // the expected text, where neither repeats the declaration.
    EXPECT_EQ(d->NamespaceUri(), o->NamespaceUri());
    EXPECT_EQ(kDecl +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                  "\t<Default Extension=\"rels\"/>\n"
                  "\t<Override PartName=\"/word/document.xml\"/>\n"
                  "</Types>",
              Finished(tree));
}

// A root without children or text closes itself with "/>" and has no line break after it.
TEST(ZelDomTreeTest, RootWithoutChildrenAndEmptyTree) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::Relationships, nullptr,
                                NamespaceUri(NamespaceId::kPackageRelationships).data(), {},
                                nullptr);
    EXPECT_EQ(kDecl +
                  "<Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>",
              Finished(tree));
    // With no root there is nothing to indent, hence no newline after the declaration.
    EXPECT_EQ("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>", Finished(NewTree()));
}

// The indentation is one newline plus one tab per level, capped at 254 tabs, so the string has at
// most 255 characters. Deeper levels reuse the longest string, which changes the layout but not
// the nesting.
TEST(ZelDomTreeTest, IndentationStopsAt254Tabs) {
    EXPECT_EQ(u"\n", CZelDomTree::Indentation(0));
    EXPECT_EQ(u"\n\t", CZelDomTree::Indentation(1));
    EXPECT_EQ(255u, CZelDomTree::Indentation(254).size());
    EXPECT_EQ(255u, CZelDomTree::Indentation(300).size());
    // The largest 32-bit depth must hit the cap too; a length worked out as depth + 1 before
    // capping would wrap round to 0 here.
    EXPECT_EQ(255u, CZelDomTree::Indentation(0xFFFFFFFFu).size());

    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* n = tree.get();
    for (int i = 0; i < 300; ++i) n = CZelDomTree::AddElement(n, ElementCode::tbl, u"w");
    // The root has depth 0 and each child one more than its parent, so 300 nested tables below it
    // end at depth 300, well past the cap.
    EXPECT_EQ(300u, n->depth);
    const std::string out = Finished(tree);
    // The innermost table has no children, so it is written as an empty tag. At depth 300 it still
    // gets 254 tabs, and the search for 255 tabs in a row shows that no other line exceeds the cap
    // either.
    const std::string deepest = "\n" + std::string(254, '\t') + "<w:tbl/>";
    EXPECT_NE(std::string::npos, out.find(deepest));
    EXPECT_EQ(std::string::npos, out.find(std::string(255, '\t')));
    // The tree is well-formed XML nested 301 levels deep.
    xmlDocPtr doc = xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    // XML_PARSE_HUGE is needed in the read above: by default libxml2 rejects documents nested more
    // than 256 elements deep, and this one would fail for its depth alone.
    ASSERT_NE(nullptr, doc);
    xmlFreeDoc(doc);
}

// Builds: root > a(b, c(d), e) > ...; codes chosen so that a search can tell
// the nodes apart.
struct SearchTree {
    // The tree owns the nodes; the pointers below just refer to them and can be used as long as
    // the tree lives and the node has not been destroyed.
    std::shared_ptr<CZelDomTree> tree = NewTree();
    DomNode *a, *b, *c, *d, *e, *f;
    // c and e are both tr, and d and f are both tc. Searching for a code that occurs twice thus
    // reveals which of the two the search reaches first.
    SearchTree() {
        CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
        a = CZelDomTree::AddElement(tree.get(), ElementCode::tbl, u"w");
        b = CZelDomTree::AddElement(a, ElementCode::tblPr, u"w");
        c = CZelDomTree::AddElement(a, ElementCode::tr, u"w");
        d = CZelDomTree::AddElement(c, ElementCode::tc, u"w");
        e = CZelDomTree::AddElement(a, ElementCode::tr, u"w");
        f = CZelDomTree::AddElement(e, ElementCode::tc, u"w");
    }
};

// The search tests the start node, then its subtree from the last child backwards, then the
// previous siblings with their subtrees, and then climbs to the parent's previous siblings. It
// finds the most recently added match before the start point, which is why f wins over d when
// searching from a.
TEST(ZelDomTreeTest, FindElementSearchesBackwardsAndSkipsAncestors) {
    SearchTree s;
    // The start node itself, then its subtree.
    EXPECT_EQ(s.f, CZelDomTree::FindElement(s.f, ElementCode::tc));
    EXPECT_EQ(s.f, CZelDomTree::FindElement(s.a, ElementCode::tc));
    EXPECT_EQ(s.e, CZelDomTree::FindElement(s.a, ElementCode::tr));
    // From e: e's subtree first, then the previous sibling c and its subtree.
    EXPECT_EQ(s.f, CZelDomTree::FindElement(s.e, ElementCode::tc));
    EXPECT_EQ(s.b, CZelDomTree::FindElement(s.e, ElementCode::tblPr));
    EXPECT_EQ(s.d, CZelDomTree::FindElement(s.c, ElementCode::tc));
    // Ancestors are never tested: from f, neither e nor a is found.
    EXPECT_EQ(s.c, CZelDomTree::FindElement(s.f, ElementCode::tr));
    EXPECT_EQ(nullptr, CZelDomTree::FindElement(s.f, ElementCode::tbl));
    EXPECT_EQ(nullptr, CZelDomTree::FindElement(s.d, ElementCode::tblGrid));
    // Following siblings are not searched.
    EXPECT_EQ(nullptr, CZelDomTree::FindElement(s.b, ElementCode::tr));
    // LastChild returns a number, not a node: 3 for a, which holds b, c and e, and 0 for a node
    // without children. The lastChild field is the pointer to the node itself.
    EXPECT_EQ(3u, CZelDomTree::LastChild(s.a));
    EXPECT_EQ(1u, CZelDomTree::LastChild(s.c));
    EXPECT_EQ(0u, CZelDomTree::LastChild(s.d));
}

// Destroying c takes its child d along, joins b and e directly and lowers the parent's child count
// from 3 to 2. After that call s.c and s.d must not be used any more.
TEST(ZelDomTreeTest, DestroyedNodesLeaveNoTraceAndAreReused) {
    SearchTree s;
    CZelDomTree::DestroyNode(s.c);
    EXPECT_EQ(s.b, s.e->previousSibling);
    EXPECT_EQ(s.e, s.b->nextSibling);
    EXPECT_EQ(2u, CZelDomTree::LastChild(s.a));
    // The backward walk from e now has to reach b through the repaired link; a stale
    // previousSibling would lead it into the destroyed row.
    EXPECT_EQ(s.b, CZelDomTree::FindElement(s.e, ElementCode::tblPr));
    // A new child goes behind the current last one, so tblGrid follows e and does not fill the gap
    // that c left.
    DomNode* g = CZelDomTree::AddElement(s.a, ElementCode::tblGrid, u"w");
    EXPECT_EQ(s.e, g->previousSibling);
    EXPECT_EQ(s.a->lastChild, g);
    const std::string out = Finished(s.tree);
    EXPECT_EQ(kDecl + "<w:document xmlns:w=\"" + Utf8(kW) +
                  "\">\n"
                  "\t<w:tbl>\n"
                  "\t\t<w:tblPr/>\n"
                  "\t\t<w:tr>\n"
                  "\t\t\t<w:tc/>\n"
                  "\t\t</w:tr>\n"
                  "\t\t<w:tblGrid/>\n"
                  "\t</w:tbl>\n"
                  "</w:document>",
              out);
}

// An element that was dropped is handed out again for the next AddElement, so everything set on it
// before has to be cleared. Otherwise jc would be written with the stale value and text of rPr.
TEST(ZelDomTreeTest, DroppedElementsAreReusedClean) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* p = CZelDomTree::AddElement(tree.get(), ElementCode::p, u"w");
    DomNode* rPr = CZelDomTree::AddElement(p, ElementCode::rPr, u"w");
    SetDomAttribute(rPr->document, rPr, u"w:val", u"stale");
    CZelDomTree::SetText(rPr, u"stale text");
    XmlElement* old = rPr;
    // Empty means without child elements here: rPr is dropped although it has an attribute and a
    // text.
    EXPECT_EQ(nullptr, CZelDomTree::DropIfEmpty(rPr));
    DomNode* jc = CZelDomTree::AddElement(p, ElementCode::jc, u"w");
    // The old pointer is kept just for its address. This check proves that the storage really was
    // reused; without it the two checks for leftovers below could pass on a fresh node and show
    // nothing.
    EXPECT_EQ(old, jc);
    EXPECT_TRUE(jc->Attributes().empty());
    EXPECT_TRUE(jc->Text().empty());
    SetDomAttribute(jc->document, jc, u"w:val", u"left");
    EXPECT_EQ(kDecl + "<w:document xmlns:w=\"" + Utf8(kW) +
                  "\">\n\t<w:p>\n\t\t<w:jc w:val=\"left\"/>\n\t</w:p>\n</w:document>",
              Finished(tree));
}

// Twenty thousand paragraphs, each with an added and dropped pPr, put the reuse of nodes under
// load. An independent parser then confirms the number of paragraphs and the text of the last one.
TEST(ZelDomTreeTest, LargePartParsesBack) {
    auto tree = NewTree();
    const std::array<NamespaceId, 1> ns = {NamespaceId::kWordprocessingmlMain};
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, ns, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree.get(), ElementCode::body, u"w");
    constexpr int kParagraphs = 20000;
    for (int i = 0; i < kParagraphs; ++i) {
        DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
        // Dropping pPr before r is added gives every round a node to reuse, so leftovers or broken
        // links would have many chances to surface.
        CZelDomTree::DropIfEmpty(CZelDomTree::AddElement(p, ElementCode::pPr, u"w"));
        DomNode* r = CZelDomTree::AddElement(p, ElementCode::r, u"w");
        CZelDomTree::SetTextNumber(CZelDomTree::AddElement(r, ElementCode::t, u"w"), i);
    }
    const std::string out = Finished(tree);
    xmlDocPtr doc = xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    ASSERT_NE(nullptr, doc);
    // The root's first child element is body, and counting its child elements leaves out text
    // nodes. The indentation between paragraphs thus cannot change the count.
    xmlNodePtr b = xmlFirstElementChild(xmlDocGetRootElement(doc));
    EXPECT_EQ(static_cast<unsigned long>(kParagraphs), xmlChildElementCount(b));
    xmlNodePtr last = xmlLastElementChild(b);
    // xmlNodeGetContent joins all text below the paragraph. XML_PARSE_NOBLANKS has removed the
    // indentation inside it, which leaves "19999" for the last index. The string is a copy that
    // the caller must free with xmlFree.
    xmlChar* text = xmlNodeGetContent(last);
    EXPECT_STREQ(std::to_string(kParagraphs - 1).c_str(), reinterpret_cast<const char*>(text));
    xmlFree(text);
    xmlFreeDoc(doc);
}

// A part handed out in pieces is the part written into one string: a long
// text of multi-byte characters and markup to escape crosses the pieces'
// boundaries, and the pieces stay bounded.
TEST(ZelDomTreeTest, SavedInPiecesGivesTheSameBytes) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree.get(), ElementCode::body, u"w");
    std::u16string longText;
    // One round needs at least 13 bytes of output: 3 for the euro sign, 4 for &lt;, 5 for &amp;
    // and at least 1 for the quote. 50000 rounds make 650000 bytes or more, about ten pieces of 64
    // KiB, so the check for more than five pieces has ample room.
    for (int i = 0; i < 50000; ++i) longText += u"\u20AC<&\"";
    CZelDomTree::SetText(CZelDomTree::AddElement(body, ElementCode::t, u"w"), longText);
    // Many short elements follow the long text, so that the pieces also end between tags,
    // attributes and small texts.
    for (int i = 0; i < 5000; ++i) {
        DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
        SetDomAttributeInt(p->document, p, u"w:rsidR", i);
        CZelDomTree::SetTextNumber(CZelDomTree::AddElement(p, ElementCode::t, u"w"), i);
    }
    // One Finish serves both saves. Without a byte target, saving leaves the tree intact, so the
    // second call can produce the same part again.
    CZelDomTree::Finish(tree.get());
    std::string whole;
    CZelDomTree::SaveToStream(tree.get(), whole);
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    // The callback copies the bytes during the call and keeps no pointer to them. Joining in call
    // order must give back the whole string, even where a piece ends inside a multi-byte character
    // or an entity.
    CZelDomTree::SaveToStream(tree.get(), [&](const char* bytes, std::size_t size) {
        joined.append(bytes, size);
        ++pieces;
        largest = std::max(largest, size);
    });
    EXPECT_EQ(whole, joined);
    EXPECT_GT(pieces, 5u);
    EXPECT_LE(largest, 64u * 1024u);
}

// graphic brings its own URI and declares it. graphicData uses the same prefix without a URI,
// takes the parent's namespace and needs no new declaration.
TEST(ZelDomTreeTest, ElementsOfOtherNamespacesAreDeclaredWhereNeeded) {
    auto tree = NewTree();
    const char16_t* a = u"http://schemas.openxmlformats.org/drawingml/2006/main";
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* graphic = CZelDomTree::AddElement(tree.get(), ElementCode::graphic, u"a", a);
    DomNode* data = CZelDomTree::AddElement(graphic, ElementCode::graphicData, u"a");
    CZelDomTree::AddElement(data, ElementCode::bodyPr);  // no prefix: unprefixed name, a's URI
    const std::string out = Finished(tree);
    EXPECT_NE(std::string::npos, out.find("<a:graphic xmlns:a=\"" + Utf8(a) + "\">"));
    EXPECT_NE(std::string::npos, out.find("<a:graphicData>"));
    // Without a prefix, bodyPr would belong to no namespace, because a: binds prefixed names
    // alone. It therefore has to declare the inherited URI as the default namespace.
    EXPECT_NE(std::string::npos, out.find("<bodyPr xmlns=\"" + Utf8(a) + "\"/>"));
    xmlDocPtr doc =
        xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(nullptr, doc);
    xmlNodePtr n = xmlDocGetRootElement(doc);
    ASSERT_NE(nullptr, n->ns);
    EXPECT_EQ(Utf8(kW), reinterpret_cast<const char*>(n->ns->href));
    // Three steps down from document: graphic, graphicData, bodyPr. The parser resolves the
    // namespaces on its own, so this checks their meaning and not just the spelling of the
    // declarations.
    n = xmlFirstElementChild(xmlFirstElementChild(xmlFirstElementChild(n)));
    ASSERT_NE(nullptr, n);
    EXPECT_STREQ("bodyPr", reinterpret_cast<const char*>(n->name));
    ASSERT_NE(nullptr, n->ns);
    EXPECT_EQ(Utf8(a), reinterpret_cast<const char*>(n->ns->href));
    xmlFreeDoc(doc);
}

// AddConstantElement gets prefix and URI with every call and takes nothing from the parent, unlike
// AddElement without a URI.
TEST(ZelDomTreeTest, ConstantNamespaceElementsTakeTheirOwnNameAndNamespace) {
    // The same codes with two prefixes in turn, below parents of either
    // namespace: each element keeps its prefix and namespace, and declares
    // it only where no ancestor's declaration binds it.
    const char16_t* x = u"urn:x";
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* body = CZelDomTree::AddConstantElement(tree.get(), ElementCode::body, u"w", kW);
    // The second round asks for the same codes again after both prefixes have been used. Anything
    // remembered per element code alone would give p or r the prefix of the previous call.
    for (int round = 0; round < 2; ++round) {
        DomNode* p = CZelDomTree::AddConstantElement(body, ElementCode::p, u"w", kW);
        DomNode* foreign = CZelDomTree::AddConstantElement(p, ElementCode::p, u"x", x);
        DomNode* back = CZelDomTree::AddConstantElement(foreign, ElementCode::r, u"w", kW);
        CZelDomTree::AddConstantElement(back, ElementCode::r, u"w", kW);
        // An equal index means that back, although its parent is in urn:x, shares the root's
        // namespace entry and did not get a second one for the same URI.
        EXPECT_EQ(tree->NamespaceIndex(), back->NamespaceIndex());
        EXPECT_EQ(ElementCode::r, back->code);
        EXPECT_EQ(p, foreign->parent);
        // Counted from the root at 0: body is 1, w:p is 2 and x:p is 3.
        EXPECT_EQ(3u, foreign->depth);
    }
    EXPECT_EQ(2u, CZelDomTree::LastChild(body));
    // w: stays bound from the root below x:p.
    const std::string inner = "<w:p><x:p xmlns:x=\"urn:x\"><w:r><w:r/></w:r></x:p></w:p>";
    std::string flat = Finished(tree);
    // The part holds no text, so every newline and tab is indentation. Removing them lets one
    // string describe the structure of a round regardless of its depth.
    std::erase_if(flat, [](char c) { return c == '\n' || c == '\t'; });
    EXPECT_NE(std::string::npos, flat.find("<w:body>" + inner + inner + "</w:body>")) << flat;
    EXPECT_THROW(CZelDomTree::AddConstantElement(nullptr, ElementCode::p, u"w", kW), ComError);
}

TEST(ZelDomTreeTest, BadCallsThrow) {
    auto tree = NewTree();
    // Turns the outcome of a call into a number: the code of an mw exception, 0xC0 as this
    // helper's own mark for a ComError, and 0 if nothing was thrown. A call that wrongly succeeds
    // thus fails the comparison with 9 or 0xC0.
    auto codeOf = [](auto&& f) -> uint32_t {
        try {
            f();
        } catch (const exception& e) {
            return e.code;
        } catch (const ComError&) {
            return 0xC0;
        }
        return 0;
    };
    // No root element yet: no parent element to add to.
    EXPECT_EQ(0xC0u, codeOf([&] { CZelDomTree::AddElement(tree.get(), ElementCode::p); }));
    // An element code outside the accepted range is refused with code 9, and the tree can still be
    // given a valid root afterwards.
    EXPECT_EQ(9u, codeOf([&] {
                  CZelDomTree::AddRootElement(tree.get(), static_cast<ElementCode>(552), u"w", kW,
                                              {}, nullptr);
              }));
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    // The root exists from here on, so a missing parent can no longer be the cause; code 9 now
    // comes from the argument itself. The two special codes do not name elements that can be
    // added, and "1x" is no valid prefix because an XML name cannot start with a digit.
    EXPECT_EQ(9u, codeOf([&] { CZelDomTree::AddElement(tree.get(), kNoElement, u"w"); }));
    EXPECT_EQ(9u, codeOf([&] { CZelDomTree::AddElement(tree.get(), kDocumentNodeCode, u"w"); }));
    EXPECT_EQ(9u, codeOf([&] { CZelDomTree::AddElement(tree.get(), ElementCode::p, u"1x"); }));
}

// Records what a tree hands to its byte target.
class RecordingTarget final : public DomByteTarget {
  public:
    // The expectations in both methods fix the protocol: no bytes after End, and End at most once.
    // The size of each piece is kept so that tests can compare where the output was cut, not just
    // the joined bytes.
    void Write(const char* bytes, std::size_t size) override {
        EXPECT_FALSE(ended);
        this->bytes.append(bytes, size);
        pieces.push_back(size);
    }
    void End() override {
        EXPECT_FALSE(ended);
        ended = true;
    }
    std::string bytes;
    std::vector<std::size_t> pieces;
    bool ended = false;
};

// A story part: a background before the body, then `blocks` blocks in the
// body (paragraphs with text and a foreign-namespace element, a table,
// bookmark ends between them) and a final sectPr; with `flush` the finished
// blocks are written after every block.
void BuildStory(CZelDomTree* tree, int blocks, bool flush, DomNode** bodyOut = nullptr) {
    const std::array<NamespaceId, 2> ns = {NamespaceId::kOfficeDocumentRelationships,
                                           NamespaceId::kWordprocessingmlMain};
    CZelDomTree::AddRootElement(tree, ElementCode::document, u"w", kW, ns, nullptr);
    // background stands before body in the root, so it has to be written before body's start tag
    // when the first blocks go out.
    DomNode* background = CZelDomTree::AddElement(tree, ElementCode::background, u"w");
    SetDomAttribute(background->document, background, u"w:color", u"FF0000");
    DomNode* body = CZelDomTree::AddElement(tree, ElementCode::body, u"w");
    if (bodyOut != nullptr) *bodyOut = body;
    for (int i = 0; i < blocks; ++i) {
        DomNode* parent = body;
        // Blocks 3, 10, 17 and so on put their paragraph into a table cell. Such a paragraph is no
        // direct child of body, so it does not count as the last p when the finished blocks are
        // written.
        if (i % 7 == 3) {
            DomNode* tbl = CZelDomTree::AddElement(body, ElementCode::tbl, u"w");
            DomNode* tc = CZelDomTree::AddElement(
                CZelDomTree::AddElement(tbl, ElementCode::tr, u"w"), ElementCode::tc, u"w");
            parent = tc;
        }
        DomNode* p = CZelDomTree::AddElement(parent, ElementCode::p, u"w");
        DomNode* pPr = CZelDomTree::AddElement(p, ElementCode::pPr, u"w");
        CZelDomTree::DropIfEmpty(pPr);
        DomNode* r = CZelDomTree::AddElement(p, ElementCode::r, u"w");
        DomNode* t = CZelDomTree::AddElement(r, ElementCode::t, u"w");
        SetDomAttribute(t->document, t, u"xml:space", u"preserve");
        // The letter repeats every 26 blocks, so block 27 has "b" like block 1. The ampersand and
        // brackets need escaping, and the two last characters take 2 and 3 bytes in UTF-8, which
        // tests the cuts between pieces.
        CZelDomTree::SetText(t, u"Block " + std::u16string(1, char16_t(u'a' + i % 26)) +
                                    u" & <text> \u00e9\u4e2d");
        if (i % 5 == 1) {
            DomNode* alt =
                CZelDomTree::AddElement(r, ElementCode::AlternateContent, u"mc",
                                        u"http://schemas.openxmlformats.org/markup-compatibility/"
                                        u"2006");
            SetDomAttribute(alt->document, alt, u"Requires", u"wps");
        }
        // The mark is added to body even if the block is a table, so it follows the last paragraph
        // as a sibling and has to wait for the next one before it is written.
        if (i % 3 == 2) {
            DomNode* end = CZelDomTree::AddElement(body, ElementCode::bookmarkEnd, u"w");
            SetDomAttributeInt(end->document, end, u"w:id", i);
        }
        // Everything in front of body's last direct p goes out. After block 3, a table, that is
        // still the paragraph of block 2, so this paragraph, its bookmarkEnd and the table stay
        // until block 4 adds a new one.
        if (flush) CZelDomTree::WriteFinishedChildren(body, ElementCode::p);
    }
    // Added after the last flush, so sectPr and the last paragraph are left for Finish to write.
    CZelDomTree::AddElement(body, ElementCode::sectPr, u"w");
}

TEST(ZelDomTreeStreamTest, WrittenBlocksGiveTheBytesAndPiecesOfTheWholeTree) {
    // Small and large parts (the large one passes several 64 KiB pieces).
    for (const int blocks : {1, 2, 9, 3001}) {
        SCOPED_TRACE(blocks);
        auto whole = NewTree();
        BuildStory(whole.get(), blocks, false);
        const std::string expected = Finished(whole);

        // Three ways for one part: saved as a string, written to a target at Finish, and written
        // to a target block by block. All three must give the same bytes.
        RecordingTarget atEnd, streamed;
        auto a = NewTree();
        CZelDomTree::SetByteTarget(a.get(), &atEnd);
        BuildStory(a.get(), blocks, false);
        CZelDomTree::Finish(a.get());

        auto b = NewTree();
        CZelDomTree::SetByteTarget(b.get(), &streamed);
        DomNode* body = nullptr;
        BuildStory(b.get(), blocks, true, &body);
        if (blocks > 2) {
            // The blocks before the last paragraph of the body are out already,
            // the last paragraph and what follows it are still there.
            EXPECT_EQ(ElementCode::p, body->firstChild->code);
            // FindElement searches backwards and so returns the last paragraph. That it is also
            // the first child proves that nothing in front of it was kept.
            EXPECT_EQ(body->firstChild, CZelDomTree::FindElement(body, ElementCode::p));
        }
        // The large part has handed on whole pieces before its end.
        if (blocks > 1000) {
            EXPECT_FALSE(streamed.bytes.empty());
        }
        // Streaming may hand on pieces at any time, but End is left to Finish.
        EXPECT_FALSE(streamed.ended);
        CZelDomTree::Finish(b.get());

        EXPECT_TRUE(atEnd.ended);
        EXPECT_TRUE(streamed.ended);
        EXPECT_TRUE(CZelDomTree::Ended(b.get()));
        EXPECT_EQ(expected, atEnd.bytes);
        EXPECT_EQ(expected, streamed.bytes);
        // Equal sizes in equal order show that the cuts depend on the bytes alone and not on when
        // the nodes were written.
        EXPECT_EQ(atEnd.pieces, streamed.pieces);
        // The finished tree keeps nothing.
        EXPECT_EQ(nullptr, b->Document());
        EXPECT_EQ(nullptr, b->firstChild);
    }
}

TEST(ZelDomTreeStreamTest, RootAsContainerAndLaterSiblingsOfThePath) {
    // A header: the root element holds the paragraphs itself.
    auto whole = NewTree();
    auto streamedTree = NewTree();
    RecordingTarget target;
    CZelDomTree::SetByteTarget(streamedTree.get(), &target);
    // The same calls run on both trees. On the one without a target WriteFinishedChildren does
    // nothing, so that tree gives the reference output.
    for (CZelDomTree* tree : {whole.get(), streamedTree.get()}) {
        CZelDomTree::AddRootElement(tree, ElementCode::hdr, u"w", kW, {}, nullptr);
        for (int i = 0; i < 4; ++i) {
            DomNode* p = CZelDomTree::AddElement(tree, ElementCode::p, u"w");
            SetDomAttributeInt(p->document, p, u"w:rsidR", i);
            CZelDomTree::WriteFinishedChildren(tree, ElementCode::p);
        }
    }
    // Bytes are handed on in whole pieces: the three paragraphs written sit
    // in the buffer, their nodes are gone.
    EXPECT_EQ(streamedTree->firstChild, streamedTree->lastChild);
    const std::string expected = Finished(whole);
    CZelDomTree::Finish(streamedTree.get());
    EXPECT_EQ(expected, target.bytes);

    // A body followed by a sibling written after the stream began.
    auto whole2 = NewTree();
    auto tree2 = NewTree();
    RecordingTarget target2;
    CZelDomTree::SetByteTarget(tree2.get(), &target2);
    for (CZelDomTree* tree : {whole2.get(), tree2.get()}) {
        CZelDomTree::AddRootElement(tree, ElementCode::document, u"w", kW, {}, nullptr);
        DomNode* body = CZelDomTree::AddElement(tree, ElementCode::body, u"w");
        CZelDomTree::AddElement(body, ElementCode::p, u"w");
        CZelDomTree::AddElement(body, ElementCode::p, u"w");
        // This writes the first paragraph and with it the start tags of document and body; body
        // stays open in the stream.
        CZelDomTree::WriteFinishedChildren(body, ElementCode::p);
        // The new sibling comes after an element that is still open, so body's remaining paragraph
        // and its end tag have to go out before background does.
        CZelDomTree::AddElement(tree, ElementCode::background, u"w");
    }
    const std::string expected2 = Finished(whole2);
    CZelDomTree::Finish(tree2.get());
    EXPECT_EQ(expected2, target2.bytes);
}

TEST(ZelDomTreeStreamTest, WritesNothingWhereItMayNot) {
    // No byte target: nothing is written or destroyed.
    {
        auto tree = NewTree();
        CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
        DomNode* first = CZelDomTree::AddElement(tree.get(), ElementCode::p, u"w");
        CZelDomTree::AddElement(tree.get(), ElementCode::p, u"w");
        CZelDomTree::WriteFinishedChildren(tree.get(), ElementCode::p);
        // The first of two paragraphs would be finished if there were a target. That it is still
        // the first child shows the call left the tree alone.
        EXPECT_EQ(first, tree->firstChild);
    }
    RecordingTarget target;
    auto tree = NewTree();
    CZelDomTree::SetByteTarget(tree.get(), &target);
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree.get(), ElementCode::body, u"w");
    // No child of the kept code, or only the first: nothing goes.
    DomNode* tbl = CZelDomTree::AddElement(body, ElementCode::tbl, u"w");
    CZelDomTree::AddElement(body, ElementCode::bookmarkEnd, u"w");
    // The code passed in names the child to keep, and what stands before the last such child is
    // finished. Without any p the call cannot tell which children are complete, so the table and
    // the mark stay.
    CZelDomTree::WriteFinishedChildren(body, ElementCode::p);
    EXPECT_EQ(tbl, body->firstChild);
    EXPECT_TRUE(target.bytes.empty());
    // Three more tables change nothing: several children of another code do not replace the
    // missing p.
    for (int i = 0; i < 3; ++i) CZelDomTree::AddElement(body, ElementCode::tbl, u"w");
    CZelDomTree::WriteFinishedChildren(body, ElementCode::p);
    EXPECT_EQ(tbl, body->firstChild);
    // As soon as a p is there, all four tables and the mark in front of it go out, and p itself
    // remains as the first child.
    DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
    CZelDomTree::WriteFinishedChildren(body, ElementCode::p);
    EXPECT_EQ(p, body->firstChild);
    // An element open in the stream is not destroyed: its start tag is out.
    CZelDomTree::DestroyNode(body);
    EXPECT_EQ(body, tree->firstChild);
    CZelDomTree::Finish(tree.get());
    EXPECT_TRUE(target.ended);
    EXPECT_NE(std::string::npos, target.bytes.find("<w:p/>\n\t</w:body>\n</w:document>"));
}

// A body of a paragraph, a table of `rows` rows, a paragraph, and a second
// table still open at the end; with `stream`, each table's rows go out as
// the next row is complete and the body's blocks after each paragraph.
// Returns the largest number of rows a table held at once.
uint32_t BuildTables(CZelDomTree* tree, int rows, bool stream) {
    CZelDomTree::AddRootElement(tree, ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree, ElementCode::body, u"w");
    uint32_t most = 0;
    // Adds one table with its grid and n rows. The grid is a child of the table like the rows, so
    // it counts in LastChild until it is written.
    const auto table = [&](int n) {
        DomNode* tbl = CZelDomTree::AddElement(body, ElementCode::tbl, u"w");
        CZelDomTree::AddElement(CZelDomTree::AddElement(tbl, ElementCode::tblGrid, u"w"),
                                ElementCode::gridCol, u"w");
        for (int i = 0; i < n; ++i) {
            DomNode* tc = CZelDomTree::AddElement(CZelDomTree::AddElement(tbl, ElementCode::tr, u"w"),
                                                  ElementCode::tc, u"w");
            DomNode* p = CZelDomTree::AddElement(tc, ElementCode::p, u"w");
            SetDomAttributeInt(p->document, p, u"w:rsidR", i);
            // A mark after a row belongs to the table.
            if (i % 3 == 0) CZelDomTree::AddElement(tbl, ElementCode::bookmarkEnd, u"w");
            // Measured before the write, so that the peak is recorded and not what is left
            // afterwards. Unstreamed, 3000 rows would reach 4001 children: the grid, the rows and
            // 1000 marks.
            most = std::max(most, CZelDomTree::LastChild(tbl));
            // The row just added is the last tr and stays, with its mark if it has one; whatever
            // stands in front of it goes out.
            if (stream) CZelDomTree::WriteFinishedChildren(tbl, ElementCode::tr);
        }
    };
    const auto paragraph = [&] {
        CZelDomTree::AddElement(body, ElementCode::p, u"w");
        if (stream) CZelDomTree::WriteFinishedChildren(body, ElementCode::p);
    };
    // The first table has content on both sides. The second ends the body with no paragraph after
    // it, so Finish has to write its last row and close table, body and document.
    paragraph();
    table(rows);
    paragraph();
    paragraph();
    table(rows);
    return most;
}

TEST(ZelDomTreeStreamTest, TablesOfTheBodyGoOutRowByRow) {
    for (const int rows : {1, 2, 5, 3000}) {
        SCOPED_TRACE(rows);
        auto whole = NewTree();
        BuildTables(whole.get(), rows, false);
        const std::string expected = Finished(whole);

        RecordingTarget target;
        auto tree = NewTree();
        CZelDomTree::SetByteTarget(tree.get(), &target);
        const uint32_t most = BuildTables(tree.get(), rows, true);
        // The limit is the same for 1 and for 3000 rows: the memory used must not grow with the
        // length of the table.
        EXPECT_LE(most, 5u);  // the grid, the last rows and their marks
        CZelDomTree::Finish(tree.get());
        EXPECT_EQ(expected, target.bytes);
    }
}

// Where a large table (or a comment's paragraphs) sits: in a content control
// of the body, in a cell of a body table, in a content control of a header,
// in a cell of a table in a content control, in a comment.
enum class Holder { kSdt, kCell, kHeaderSdt, kSdtCell, kComment };

struct HeldAtOnce {
    uint32_t rows = 0;    // children of the large table (or comment)
    uint32_t around = 0;  // children of its container and of each ancestor
};

// Adds a content control (properties, then its content) to `parent` and
// returns the content.
DomNode* AddSdt(DomNode* parent, int id) {
    DomNode* sdt = CZelDomTree::AddElement(parent, ElementCode::sdt, u"w");
    // sdtPr is completed before sdtContent is added. Once blocks inside the content are streamed,
    // everything in front of it has been written and could no longer change.
    DomNode* props = CZelDomTree::AddElement(sdt, ElementCode::sdtPr, u"w");
    SetDomAttributeInt(props->document, CZelDomTree::AddElement(props, ElementCode::id, u"w"),
                       u"w:val", id);
    // Callers add their blocks to the content, so the content, not the sdt element, is the
    // container passed to WriteFinishedChildren.
    return CZelDomTree::AddElement(sdt, ElementCode::sdtContent, u"w");
}

// Builds the part as the writers do, with `stream` calling
// WriteFinishedChildren where they call it: after each paragraph of a story
// or content control, after each row, after each comment and each paragraph
// of one. Records the most children any element held at once.
HeldAtOnce BuildHeld(CZelDomTree* tree, Holder holder, int rows, bool stream) {
    HeldAtOnce most;
    auto note = [&](uint32_t& slot, DomNode* n) { slot = std::max(slot, CZelDomTree::LastChild(n)); };
    auto paragraph = [&](DomNode* parent, int i) {
        DomNode* p = CZelDomTree::AddElement(parent, ElementCode::p, u"w");
        SetDomAttributeInt(p->document, p, u"w:rsidR", i);
        CZelDomTree::SetText(CZelDomTree::AddElement(CZelDomTree::AddElement(p, ElementCode::r, u"w"),
                                                     ElementCode::t, u"w"),
                             u"text");
        // The paragraphs of a cell are not written one by one; they leave with their row when the
        // table's finished rows are written.
        if (stream && parent->code != ElementCode::tc) {
            CZelDomTree::WriteFinishedChildren(parent, ElementCode::p);
        }
        // Walks from the container up to the root after the write, to catch ancestors that pile up
        // children. For a paragraph in a cell of the large table the walk also passes that table,
        // so its children count here as well.
        for (DomNode* a = parent; a != nullptr; a = a->parent) note(most.around, a);
    };
    // The flag decides which maximum the table counts towards: rows for the large one under test,
    // around for the small one that follows later.
    auto table = [&](DomNode* parent, int n, bool large) {
        DomNode* tbl = CZelDomTree::AddElement(parent, ElementCode::tbl, u"w");
        CZelDomTree::AddElement(CZelDomTree::AddElement(tbl, ElementCode::tblGrid, u"w"),
                                ElementCode::gridCol, u"w");
        for (int i = 0; i < n; ++i) {
            DomNode* tr = CZelDomTree::AddElement(tbl, ElementCode::tr, u"w");
            DomNode* tc = CZelDomTree::AddElement(tr, ElementCode::tc, u"w");
            CZelDomTree::AddElement(tc, ElementCode::tcPr, u"w");
            paragraph(tc, i);
            if (i % 3 == 0) CZelDomTree::AddElement(tbl, ElementCode::bookmarkEnd, u"w");
            note(large ? most.rows : most.around, tbl);
            if (stream) CZelDomTree::WriteFinishedChildren(tbl, ElementCode::tr);
        }
        return tbl;
    };
    // An outer table of three rows whose middle row's cell holds the large
    // table between two paragraphs.
    auto cells = [&](DomNode* parent) {
        DomNode* outer = CZelDomTree::AddElement(parent, ElementCode::tbl, u"w");
        // The middle row holds the large table, so the outer table has a finished row before it
        // and another row after it. Rows of the inner table must go out while the outer row and
        // cell are still open.
        for (int r = 0; r < 3; ++r) {
            DomNode* tc = CZelDomTree::AddElement(CZelDomTree::AddElement(outer, ElementCode::tr, u"w"),
                                                  ElementCode::tc, u"w");
            paragraph(tc, r);
            if (r == 1) {
                table(tc, rows, true);
                paragraph(tc, r);
            }
            note(most.around, outer);
            if (stream) CZelDomTree::WriteFinishedChildren(outer, ElementCode::tr);
        }
    };

    if (holder == Holder::kComment) {
        CZelDomTree::AddRootElement(tree, ElementCode::comments, u"w", kW, {}, nullptr);
        for (int c = 0; c < 3; ++c) {
            DomNode* comment = CZelDomTree::AddElement(tree, ElementCode::comment, u"w");
            // A new comment proves that the earlier ones are complete. The call keeps the last
            // comment, the one just added and still empty, and writes those in front of it.
            if (stream) CZelDomTree::WriteFinishedChildren(tree, ElementCode::comment);
            // The id has to be set before the paragraphs: writing the first finished paragraph
            // also sends the start tag of the comment, with its attributes.
            SetDomAttributeInt(comment->document, comment, u"w:id", c);
            // The middle comment holds the requested number of paragraphs and its neighbours two
            // each, so a long comment is tested with something before and after it.
            for (int i = 0; i < (c == 1 ? rows : 2); ++i) {
                paragraph(comment, i);
                note(c == 1 ? most.rows : most.around, comment);
            }
        }
        return most;
    }
    // In a header the root holds the blocks itself; in a document they are in body. The rest of
    // the function adds to story and need not know which it is.
    DomNode* story = tree;
    if (holder == Holder::kHeaderSdt) {
        CZelDomTree::AddRootElement(tree, ElementCode::hdr, u"w", kW, {}, nullptr);
    } else {
        CZelDomTree::AddRootElement(tree, ElementCode::document, u"w", kW, {}, nullptr);
        story = CZelDomTree::AddElement(tree, ElementCode::body, u"w");
    }
    paragraph(story, 0);
    paragraph(story, 1);
    if (holder == Holder::kCell) {
        cells(story);
    } else {
        DomNode* content = AddSdt(story, 7);
        paragraph(content, 0);
        paragraph(content, 1);
        if (holder == Holder::kSdtCell) {
            cells(content);
        } else {
            table(content, rows, true);
        }
        // Closes the large table off with a later paragraph in the same content control, so the
        // table can be written completely before the control ends.
        paragraph(content, 2);
    }
    // Then the story goes on: a second content control with a table, and a
    // last paragraph.
    paragraph(story, 2);
    DomNode* content = AddSdt(story, 8);
    table(content, 4, false);
    paragraph(content, 3);
    paragraph(story, 3);
    return most;
}

TEST(ZelDomTreeStreamTest, TablesAndCommentsInAnyContainerGoOutAsTheyEnd) {
    const struct {
        Holder holder;
        const char* name;
    } kHolders[] = {{Holder::kSdt, "content control"},
                    {Holder::kCell, "cell"},
                    {Holder::kHeaderSdt, "content control of a header"},
                    {Holder::kSdtCell, "cell in a content control"},
                    {Holder::kComment, "comment"}};
    // Every container is tried with each number of rows, twenty cases in all. The trace names
    // both, since the checks are the same for each.
    for (const auto& h : kHolders) {
        for (const int rows : {1, 2, 5, 3000}) {
            SCOPED_TRACE(std::string(h.name) + " " + std::to_string(rows));
            auto whole = NewTree();
            BuildHeld(whole.get(), h.holder, rows, false);
            const std::string expected = Finished(whole);

            RecordingTarget target;
            auto tree = NewTree();
            CZelDomTree::SetByteTarget(tree.get(), &target);
            const HeldAtOnce most = BuildHeld(tree.get(), h.holder, rows, true);
            // The grid, the last rows and their marks; around them only a
            // few blocks.
            EXPECT_LE(most.rows, 5u);
            EXPECT_LE(most.around, 6u);
            CZelDomTree::Finish(tree.get());
            EXPECT_EQ(expected, target.bytes);
            EXPECT_TRUE(target.ended);
        }
    }
}

TEST(ZelDomTreeStreamTest, ReusedElementsCarryNothingOfTheirFormerSelves) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    // Elements with attributes and texts given back and made anew, many
    // times: the new ones hold only what was set on them.
    for (int i = 0; i < 50; ++i) {
        DomNode* p = CZelDomTree::AddElement(tree.get(), ElementCode::p, u"w");
        DomNode* r = CZelDomTree::AddElement(p, ElementCode::r, u"w");
        SetDomAttribute(r->document, r, u"w:rsidR", u"00AB12CD");
        SetDomAttribute(r->document, r, u"w:rsidR", std::u16string(40, u'x'));
        CZelDomTree::SetText(CZelDomTree::AddElement(r, ElementCode::t, u"w"),
                             std::u16string(i * 100 + 1, u'y'));
        CZelDomTree::DestroyNode(p);
    }
    DomNode* p = CZelDomTree::AddElement(tree.get(), ElementCode::p, u"w");
    DomNode* t = CZelDomTree::AddElement(CZelDomTree::AddElement(p, ElementCode::r, u"w"),
                                         ElementCode::t, u"w");
    CZelDomTree::SetText(t, u"old");
    // The second SetText replaces the first, so the output must hold "new" and not "oldnew". The
    // exact comparison would also reveal a left-over rsidR attribute or text from the loop.
    CZelDomTree::SetText(t, u"new");
    EXPECT_EQ(kDecl + "<w:document xmlns:w=\"" + Utf8(kW) +
                  "\">\n\t<w:p>\n\t\t<w:r>\n\t\t\t<w:t>new</w:t>\n\t\t</w:r>\n\t</w:p>\n"
                  "</w:document>",
              Finished(tree));
}

}  // namespace
}  // namespace mw
