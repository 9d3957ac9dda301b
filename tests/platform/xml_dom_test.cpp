/*
 * Checks that XmlDomDocument builds a tree from XML bytes or UTF-16 text and that input it won't
 * accept leaves a status but no tree. Each test parses first, then walks from Root() through node
 * handles to children, attributes and text; a handle to nothing tests as false. Parsing again with
 * the same document replaces both the tree and the status.
 */
#include "platform/xml_dom.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sax_reader.h"

namespace {

using namespace mw::platform;

std::string Utf8(std::u16string_view s) {
    std::string out;
    AppendUtf16AsUtf8(out, s);
    return out;
}

// n elements, each inside the one before.
std::string Nested(int n) {
    std::string xml;
    // All start tags come before the end tags: Nested(2) is "<e><e></e></e>".
    for (int i = 0; i < n; ++i) xml += "<e>";
    for (int i = 0; i < n; ++i) xml += "</e>";
    return xml;
}

XmlDomStatus ParseText(XmlDomDocument& doc, std::string_view xml, unsigned options = 0) {
    return doc.Parse(xml.data(), xml.size(), options);
}

TEST(XmlDomTest, ElementsCarryNamespacesAttributesChildrenAndText) {
    XmlDomDocument doc;
    ASSERT_EQ(XmlDomStatus::kOk,
              ParseText(doc,
                        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
                        "<w:sdt xmlns:w='urn:w' xmlns='urn:d' plain='1' w:val='a &amp; b'>"
                        "<w:sdtPr><w:alias w:val='x&#x41;'/><inner/></w:sdtPr>"
                        "text<![CDATA[<cd>]]><!-- note --><?pi data?></w:sdt>"));
    const XmlDomNode root = doc.Root();
    ASSERT_TRUE(root.IsElement());
    EXPECT_EQ(u"urn:w", root.NamespaceUri());
    EXPECT_EQ(u"sdt", root.LocalName());
    EXPECT_EQ(u"w", root.Prefix());
    // The root element has no parent node; the document itself is not handed out as one.
    EXPECT_FALSE(root.Parent());

    // Declarations keep their order in the source, and the default namespace is the one with an
    // empty prefix.
    ASSERT_EQ(2u, root.NamespaceCount());
    EXPECT_EQ(u"w", root.Namespace(0).prefix);
    EXPECT_EQ(u"urn:w", root.Namespace(0).uri);
    EXPECT_EQ(u"", root.Namespace(1).prefix);
    EXPECT_EQ(u"urn:d", root.Namespace(1).uri);

    // Declarations are not attributes; an unprefixed attribute has no namespace.
    ASSERT_EQ(2u, root.AttributeCount());
    EXPECT_EQ(u"plain", root.Attribute(0).localName);
    EXPECT_EQ(u"", root.Attribute(0).namespaceUri);
    EXPECT_EQ(u"urn:w", root.Attribute(1).namespaceUri);
    EXPECT_EQ(u"w", root.Attribute(1).prefix);
    // Values come with their references already resolved, so &amp; reads as a plain ampersand.
    EXPECT_EQ(std::u16string_view(u"a & b"), root.FindAttribute(u"urn:w", u"val"));
    EXPECT_EQ(std::u16string_view(u"1"), root.FindAttribute(u"", u"plain"));
    // The lookup goes by namespace and local name together, so w:val isn't found without its
    // namespace. A missing attribute gives an empty result, which differs from one whose value is
    // an empty string.
    EXPECT_FALSE(root.FindAttribute(u"", u"val"));

    // sdtPr, the text, the CDATA section, the comment and the processing instruction. Text and
    // CDATA stay separate nodes although both have the kind kText.
    ASSERT_EQ(5u, root.ChildCount());
    const XmlDomNode pr = root.Child(0);
    EXPECT_EQ(u"sdtPr", pr.LocalName());
    EXPECT_EQ(root.LocalName(), pr.Parent().LocalName());
    ASSERT_EQ(2u, pr.ChildCount());
    EXPECT_EQ(std::u16string_view(u"xA"), pr.Child(0).FindAttribute(u"urn:w", u"val"));
    EXPECT_EQ(u"urn:d", pr.Child(1).NamespaceUri());  // the default namespace
    EXPECT_EQ(u"", pr.Child(1).Prefix());
    EXPECT_EQ(XmlNodeKind::kText, root.Child(1).Kind());
    EXPECT_EQ(u"text", root.Child(1).Text());
    EXPECT_EQ(XmlNodeKind::kText, root.Child(2).Kind());
    EXPECT_EQ(u"<cd>", root.Child(2).Text());
    EXPECT_EQ(XmlNodeKind::kComment, root.Child(3).Kind());
    EXPECT_EQ(u" note ", root.Child(3).Text());
    EXPECT_EQ(XmlNodeKind::kProcessingInstruction, root.Child(4).Kind());
    // For a processing instruction the local name is its target.
    EXPECT_EQ(u"pi", root.Child(4).LocalName());

    // Gathers text and CDATA in document order and passes over the comment and the processing
    // instruction.
    std::u16string all;
    root.AppendTextContent(all);
    EXPECT_EQ(u"text<cd>", all);
}

TEST(XmlDomTest, WhitespaceBetweenElementsIsKeptUnlessBlanksAreDropped) {
    const std::string xml = "<a>\n  <b> </b>\n  <c>x y</c>\n</a>";
    XmlDomDocument kept;
    ASSERT_EQ(XmlDomStatus::kOk, ParseText(kept, xml));
    // Three runs of whitespace around the elements b and c.
    ASSERT_EQ(5u, kept.Root().ChildCount());
    EXPECT_TRUE(kept.Root().Child(0).IsWhitespaceText());
    EXPECT_FALSE(kept.Root().Child(1).IsWhitespaceText());  // an element
    EXPECT_EQ(u" ", kept.Root().Child(1).Child(0).Text());

    XmlDomDocument dropped;
    // Only text made up wholly of whitespace goes; "x y" keeps its space.
    ASSERT_EQ(XmlDomStatus::kOk, ParseText(dropped, xml, kXmlDomDropBlanks));
    ASSERT_EQ(2u, dropped.Root().ChildCount());
    EXPECT_EQ(u"b", dropped.Root().Child(0).LocalName());
    EXPECT_EQ(u"c", dropped.Root().Child(1).LocalName());
    EXPECT_EQ(u"x y", dropped.Root().Child(1).Child(0).Text());
}

TEST(XmlDomTest, HostileOrBrokenInputIsRefusedWithItsStatus) {
    // kEmpty is for no input at all, whereas a declaration without an element is malformed. A
    // document type declaration is refused as such, whether or not its entities are used, so
    // nothing in it gets expanded or loaded.
    const struct {
        const char* name;
        std::string xml;
        XmlDomStatus status;
    } cases[] = {
        {"empty", "", XmlDomStatus::kEmpty},
        {"no element", "<?xml version='1.0'?>", XmlDomStatus::kMalformed},
        {"unclosed", "<a><b></a>", XmlDomStatus::kMalformed},
        {"two roots", "<a/><b/>", XmlDomStatus::kMalformed},
        {"unbound prefix", "<p:a/>", XmlDomStatus::kMalformed},
        {"undeclared entity", "<a>&foo;</a>", XmlDomStatus::kMalformed},
        {"internal subset",
         "<!DOCTYPE a [<!ENTITY e 'xxxxxxxx'><!ENTITY f '&e;&e;&e;&e;'>]><a>&f;</a>",
         XmlDomStatus::kDoctype},
        {"external subset", "<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>", XmlDomStatus::kDoctype},
        {"too deep", Nested(kXmlDomMaxDepth + 1), XmlDomStatus::kTooDeep},
        // Beyond the parser's own limit: refused while parsing.
        {"far too deep", Nested(10000), XmlDomStatus::kMalformed},
    };
    for (const auto& c : cases) {
        // A new document for each case, so that a status or tree from the case before can't hide a
        // failure.
        XmlDomDocument doc;
        EXPECT_EQ(c.status, ParseText(doc, c.xml)) << c.name;
        EXPECT_EQ(c.status, doc.Status()) << c.name;
        EXPECT_FALSE(doc.Root()) << c.name;
    }

    // The deepest accepted nesting parses.
    XmlDomDocument doc;
    // Exactly at the limit; one level more is the "too deep" case above.
    ASSERT_EQ(XmlDomStatus::kOk, ParseText(doc, Nested(kXmlDomMaxDepth)));
    XmlDomNode n = doc.Root();
    // Starts at 1 for the root and grows with each step to an only child. The innermost element
    // has no children and ends the loop.
    int depth = 1;
    while (n.ChildCount() == 1) n = n.Child(0), ++depth;
    EXPECT_EQ(kXmlDomMaxDepth, depth);
}

TEST(XmlDomTest, ReparsingReplacesTheTreeAndUtf16InputIsRead) {
    XmlDomDocument doc;
    ASSERT_EQ(XmlDomStatus::kMalformed, ParseText(doc, "<a>\n<b></a>"));
    EXPECT_EQ(2, doc.ErrorLine());
    // A UTF-16 string: its declared encoding is ignored; characters beyond the
    // BMP survive.
    ASSERT_EQ(XmlDomStatus::kOk, doc.ParseString(u"<?xml version='1.0' encoding='windows-1252'?>"
                                                 u"<r v='\u00E9'>\U0001F600</r>"));
    EXPECT_EQ(u"r", doc.Root().LocalName());
    EXPECT_EQ("\xC3\xA9", Utf8(*doc.Root().FindAttribute(u"", u"v")));
    // One character outside the BMP, held as a surrogate pair in UTF-16.
    EXPECT_EQ(u"\U0001F600", doc.Root().Child(0).Text());
    // A parse that fails also removes the tree of the successful one before it.
    ASSERT_EQ(XmlDomStatus::kEmpty, doc.ParseString(u""));
    EXPECT_FALSE(doc.Root());
}

TEST(XmlDomTest, RepeatedNamespaceUrisAreStoredOnce) {
    // Many elements in a namespace with a long URI: the URI is held once, not
    // once per element.
    const std::string uri(100000, 'u');
    std::string xml = "<p:a xmlns:p='" + uri + "'>";
    // Siblings, not nested, so the depth limit plays no part. A copy of the URI for each would
    // come to about a billion characters.
    for (int i = 0; i < 10000; ++i) xml += "<p:b/>";
    xml += "</p:a>";
    XmlDomDocument doc;
    ASSERT_EQ(XmlDomStatus::kOk, ParseText(doc, xml));
    ASSERT_EQ(10000u, doc.Root().ChildCount());
    // Compares addresses, not contents: equal text in two places would fail here.
    EXPECT_EQ(doc.Root().NamespaceUri().data(), doc.Root().Child(9999).NamespaceUri().data());
}

}  // namespace
