#include "xml/zel_dom_tree.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <string>

#include "common/error.h"
#include "xml/dom_writer.h"

namespace mw {
namespace {

const std::string kDecl = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
const char16_t* const kW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::shared_ptr<CZelDomTree> NewTree() {
    std::shared_ptr<CZelDomTree> tree;
    CZelDomTree::Create(tree, nullptr);
    return tree;
}

std::string Finished(const std::shared_ptr<CZelDomTree>& tree) {
    CZelDomTree::Finish(tree.get());
    std::string bytes;
    CZelDomTree::SaveToStream(tree.get(), bytes);
    return bytes;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out.push_back(static_cast<char>(c));  // ASCII only
    return out;
}

TEST(ZelDomTreeTest, WritesDeclarationAndOneTabPerLevel) {
    auto tree = NewTree();
    const std::array<NamespaceId, 2> ns = {NamespaceId::kOfficeDocumentRelationships,
                                           NamespaceId::kWordprocessingmlMain};
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, ns, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree.get(), ElementCode::body, u"w");
    DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
    DomNode* pPr = CZelDomTree::AddElement(p, ElementCode::pPr, u"w");
    DomNode* r = CZelDomTree::AddElement(p, ElementCode::r, u"w");
    DomNode* t = CZelDomTree::AddElement(r, ElementCode::t, u"w");
    CZelDomTree::SetText(t, u"Hi & <you>");
    SetDomAttribute(t->document, t->element, u"xml:space", u"preserve");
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
    // Only the root node remains after Finish.
    EXPECT_EQ(nullptr, tree->firstChild);
    EXPECT_EQ(0u, CZelDomTree::LastChild(tree.get()));
}

TEST(ZelDomTreeTest, ChildrenInheritTheParentsDefaultNamespace) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(
        tree.get(), ElementCode::Types, nullptr,
        kNamespaceTable[static_cast<int>(NamespaceId::kPackageContentTypes)].uri, {}, nullptr);
    DomNode* d = CZelDomTree::AddElement(tree.get(), ElementCode::Default);
    SetDomAttribute(d->document, d->element, u"Extension", u"rels");
    DomNode* o = CZelDomTree::AddElement(tree.get(), ElementCode::Override);
    SetDomAttribute(o->document, o->element, u"PartName", u"/word/document.xml");
    EXPECT_EQ(d->element->NamespaceUri(), o->element->NamespaceUri());
    EXPECT_EQ(kDecl +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                  "\t<Default Extension=\"rels\"/>\n"
                  "\t<Override PartName=\"/word/document.xml\"/>\n"
                  "</Types>",
              Finished(tree));
}

TEST(ZelDomTreeTest, RootWithoutChildrenAndEmptyTree) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::Relationships, nullptr,
                                NamespaceUri(NamespaceId::kPackageRelationships).data(), {},
                                nullptr);
    EXPECT_EQ(kDecl +
                  "<Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>",
              Finished(tree));
    EXPECT_EQ("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>", Finished(NewTree()));
}

TEST(ZelDomTreeTest, IndentationStopsAt254Tabs) {
    EXPECT_EQ(u"\n", CZelDomTree::Indentation(0));
    EXPECT_EQ(u"\n\t", CZelDomTree::Indentation(1));
    EXPECT_EQ(255u, CZelDomTree::Indentation(254).size());
    EXPECT_EQ(255u, CZelDomTree::Indentation(300).size());
    EXPECT_EQ(255u, CZelDomTree::Indentation(0xFFFFFFFFu).size());

    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* n = tree.get();
    for (int i = 0; i < 300; ++i) n = CZelDomTree::AddElement(n, ElementCode::tbl, u"w");
    EXPECT_EQ(300u, n->depth);
    const std::string out = Finished(tree);
    const std::string deepest = "\n" + std::string(254, '\t') + "<w:tbl/>";
    EXPECT_NE(std::string::npos, out.find(deepest));
    EXPECT_EQ(std::string::npos, out.find(std::string(255, '\t')));
    // The tree is well-formed XML nested 301 levels deep.
    xmlDocPtr doc = xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    ASSERT_NE(nullptr, doc);
    xmlFreeDoc(doc);
}

// Builds: root > a(b, c(d), e) > ...; codes chosen so that a search can tell
// the nodes apart.
struct SearchTree {
    std::shared_ptr<CZelDomTree> tree = NewTree();
    DomNode *a, *b, *c, *d, *e, *f;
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
    EXPECT_EQ(3u, CZelDomTree::LastChild(s.a));
    EXPECT_EQ(1u, CZelDomTree::LastChild(s.c));
    EXPECT_EQ(0u, CZelDomTree::LastChild(s.d));
}

TEST(ZelDomTreeTest, DestroyedNodesLeaveNoTraceAndAreReused) {
    SearchTree s;
    CZelDomTree::DestroyNode(s.c);
    EXPECT_EQ(s.b, s.e->previousSibling);
    EXPECT_EQ(s.e, s.b->nextSibling);
    EXPECT_EQ(2u, CZelDomTree::LastChild(s.a));
    EXPECT_EQ(s.b, CZelDomTree::FindElement(s.e, ElementCode::tblPr));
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

TEST(ZelDomTreeTest, DroppedElementsAreReusedClean) {
    auto tree = NewTree();
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    DomNode* p = CZelDomTree::AddElement(tree.get(), ElementCode::p, u"w");
    DomNode* rPr = CZelDomTree::AddElement(p, ElementCode::rPr, u"w");
    SetDomAttribute(rPr->document, rPr->element, u"w:val", u"stale");
    AppendDomText(rPr->document, rPr->element, u"stale text");
    XmlElement* old = rPr->element;
    EXPECT_EQ(nullptr, CZelDomTree::DropIfEmpty(rPr));
    DomNode* jc = CZelDomTree::AddElement(p, ElementCode::jc, u"w");
    EXPECT_EQ(old, jc->element);
    EXPECT_TRUE(jc->element->Attributes().empty());
    EXPECT_EQ(nullptr, jc->element->FirstChild());
    SetDomAttribute(jc->document, jc->element, u"w:val", u"left");
    EXPECT_EQ(kDecl + "<w:document xmlns:w=\"" + Utf8(kW) +
                  "\">\n\t<w:p>\n\t\t<w:jc w:val=\"left\"/>\n\t</w:p>\n</w:document>",
              Finished(tree));
}

TEST(ZelDomTreeTest, LargePartParsesBack) {
    auto tree = NewTree();
    const std::array<NamespaceId, 1> ns = {NamespaceId::kWordprocessingmlMain};
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, ns, nullptr);
    DomNode* body = CZelDomTree::AddElement(tree.get(), ElementCode::body, u"w");
    constexpr int kParagraphs = 20000;
    for (int i = 0; i < kParagraphs; ++i) {
        DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
        CZelDomTree::DropIfEmpty(CZelDomTree::AddElement(p, ElementCode::pPr, u"w"));
        DomNode* r = CZelDomTree::AddElement(p, ElementCode::r, u"w");
        CZelDomTree::SetTextNumber(CZelDomTree::AddElement(r, ElementCode::t, u"w"), i);
    }
    const std::string out = Finished(tree);
    xmlDocPtr doc = xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    ASSERT_NE(nullptr, doc);
    xmlNodePtr b = xmlFirstElementChild(xmlDocGetRootElement(doc));
    EXPECT_EQ(static_cast<unsigned long>(kParagraphs), xmlChildElementCount(b));
    xmlNodePtr last = xmlLastElementChild(b);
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
    for (int i = 0; i < 50000; ++i) longText += u"\u20AC<&\"";
    CZelDomTree::SetText(CZelDomTree::AddElement(body, ElementCode::t, u"w"), longText);
    for (int i = 0; i < 5000; ++i) {
        DomNode* p = CZelDomTree::AddElement(body, ElementCode::p, u"w");
        SetDomAttributeInt(p->document, p->element, u"w:rsidR", i);
        CZelDomTree::SetTextNumber(CZelDomTree::AddElement(p, ElementCode::t, u"w"), i);
    }
    CZelDomTree::Finish(tree.get());
    std::string whole;
    CZelDomTree::SaveToStream(tree.get(), whole);
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    CZelDomTree::SaveToStream(tree.get(), [&](const char* bytes, std::size_t size) {
        joined.append(bytes, size);
        ++pieces;
        largest = std::max(largest, size);
    });
    EXPECT_EQ(whole, joined);
    EXPECT_GT(pieces, 5u);
    EXPECT_LE(largest, 64u * 1024u);
}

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
    EXPECT_NE(std::string::npos, out.find("<bodyPr xmlns=\"" + Utf8(a) + "\"/>"));
    xmlDocPtr doc =
        xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(nullptr, doc);
    xmlNodePtr n = xmlDocGetRootElement(doc);
    ASSERT_NE(nullptr, n->ns);
    EXPECT_EQ(Utf8(kW), reinterpret_cast<const char*>(n->ns->href));
    n = xmlFirstElementChild(xmlFirstElementChild(xmlFirstElementChild(n)));
    ASSERT_NE(nullptr, n);
    EXPECT_STREQ("bodyPr", reinterpret_cast<const char*>(n->name));
    ASSERT_NE(nullptr, n->ns);
    EXPECT_EQ(Utf8(a), reinterpret_cast<const char*>(n->ns->href));
    xmlFreeDoc(doc);
}

TEST(ZelDomTreeTest, BadCallsThrow) {
    auto tree = NewTree();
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
    EXPECT_EQ(9u, codeOf([&] {
                  CZelDomTree::AddRootElement(tree.get(), static_cast<ElementCode>(552), u"w", kW,
                                              {}, nullptr);
              }));
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kW, {}, nullptr);
    EXPECT_EQ(9u, codeOf([&] { CZelDomTree::AddElement(tree.get(), kNoElement, u"w"); }));
    EXPECT_EQ(9u, codeOf([&] { CZelDomTree::AddElement(tree.get(), kDocumentNodeCode, u"w"); }));
    EXPECT_EQ(9u, codeOf([&] { CZelDomTree::AddElement(tree.get(), ElementCode::p, u"1x"); }));
}

}  // namespace
}  // namespace mw
