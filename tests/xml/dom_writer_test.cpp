/*
 * Builds small WordprocessingML trees through the DOM writer functions and checks them in two
 * ways: by the attributes and links of the tree, and by the UTF-8 text that Save returns. Apart
 * from the test of the root element itself, tests start from a Doc, whose constructor makes the
 * document and attaches its root. Where the bytes must also be good XML, Parsed reads them back
 * with libxml2 as an independent judge. Failing calls run inside CodeOf, which turns the type of
 * the thrown object into a number that one assertion can compare.
 */
#include "xml/dom_writer.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "common/error.h"

namespace mw {
namespace {

// A document with a root element "w:document" in the Transitional namespace.
struct Doc {
    std::unique_ptr<XmlDocument> doc;
    XmlElement* root = nullptr;
    Doc() {
        // A fatal ASSERT cannot be used in a constructor, so a failure here is only recorded and
        // construction goes on.
        EXPECT_TRUE(CreateDomDocument(doc));
        AddDomXmlDeclaration(doc.get());
        const std::array<NamespaceId, 1> ns = {NamespaceId::kWordprocessingmlMain};
        CreateDomRootElement(root, doc.get(), ElementCode::document, u"w",
                             NamespaceUri(NamespaceId::kWordprocessingmlMain).data(), ns, nullptr);
        // The new root is not attached by its creation. Without this step the elements of the
        // tests would hang from a root outside the document and Save could not show them.
        AppendDomChild(root, doc.get());
    }
    std::u16string Attr(std::u16string_view name) const {
        const XmlAttribute* v = root->FindAttribute(name);
        return v ? std::u16string(v->Value()) : u"<none>";
    }
};

// Parses UTF-8 XML with libxml2, without network or entity loading.
struct Parsed {
    xmlDocPtr doc;
    // Input that is not well formed leaves doc null, so tests assert on doc before they use Root.
    explicit Parsed(const std::string& bytes)
        : doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                            XML_PARSE_NONET)) {}
    ~Parsed() { xmlFreeDoc(doc); }
    xmlNodePtr Root() const { return xmlDocGetRootElement(doc); }
};

// xmlGetProp goes by the local name whatever the namespace, so "val" finds w:val. It returns an
// allocated copy that must be released with xmlFree, which accepts the null of a missing
// attribute.
std::string Prop(xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "<none>";
    xmlFree(v);
    return s;
}

// Joins the text of the node and its descendants. Unlike in Prop, a null result becomes an empty
// string, so a missing node looks the same as one without text.
std::string Content(xmlNodePtr n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

TEST(DomWriterTest, RootElementDeclaresNamespacesAndIgnorable) {
    std::unique_ptr<XmlDocument> doc;
    // No XML declaration is added here, so the text compared at the end begins with the root tag.
    CreateDomDocument(doc);
    XmlElement* root = nullptr;
    const std::array<NamespaceId, 4> ns = {NamespaceId::kMarkupCompatibility,
                                           NamespaceId::kPackageRelationships,  // no prefix
                                           NamespaceId::kWord2010Wordml,
                                           NamespaceId::kWordprocessingmlMain};
    CreateDomRootElement(root, doc.get(), ElementCode::document, u"w",
                         NamespaceUri(NamespaceId::kWordprocessingmlMain).data(), ns, u"w14");
    ASSERT_NE(nullptr, root);
    const auto& attrs = root->Attributes();
    // Four ids went in, but the one without a prefix is skipped: three declarations in the order
    // of the array, then mc:Ignorable made from the last argument.
    ASSERT_EQ(4u, attrs.size());
    EXPECT_EQ(u"xmlns:mc", attrs[0].Name());
    EXPECT_EQ(u"xmlns:w14", attrs[1].Name());
    EXPECT_EQ(u"xmlns:w", attrs[2].Name());
    EXPECT_EQ(u"mc:Ignorable", attrs[3].Name());
    EXPECT_EQ(u"w14", attrs[3].Value());
    EXPECT_EQ(u"w:document", root->QualifiedName());
    EXPECT_EQ(u"w", root->Prefix());
    EXPECT_EQ(u"document", root->LocalName());
    // Not attached until the caller appends it.
    EXPECT_EQ(nullptr, root->parent);
    AppendDomChild(root, doc.get());
    EXPECT_EQ(root, doc->DocumentElement());
    EXPECT_EQ(
        "<w:document xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "mc:Ignorable=\"w14\"/>",
        doc->Save());
}

TEST(DomWriterTest, TextAndAttributeValuesSurviveAParse) {
    Doc d;
    // A parser turns a raw tab, line feed or carriage return in an attribute value into a space,
    // and a raw carriage return in text into a line feed. The values come back unchanged only if
    // the writer emits such characters as references.
    const std::u16string value = u"a\"b'c<d>e&f\tg\nh\ri  j";
    SetDomAttribute(d.doc.get(), d.root, u"w:val", value);
    XmlElement* t = nullptr;
    AppendDomElement(t, d.doc.get(), d.root, ElementCode::t, u"w", nullptr);
    // Text keeps tab, line feed and carriage return; "]]>" is harmless.
    t->SetText(u"x < y && z > w ]]> \t\n\r end");
    const std::string out = d.doc->Save();
    Parsed p(out);
    ASSERT_NE(nullptr, p.doc) << out;
    EXPECT_EQ("a\"b'c<d>e&f\tg\nh\ri  j", Prop(p.Root(), "val"));
    EXPECT_EQ("x < y && z > w ]]> \t\n\r end", Content(xmlFirstElementChild(p.Root())));
}

TEST(DomWriterTest, OutputIsUtf8AndUnwritableCharactersAreHandled) {
    Doc d;
    // U+00E9, U+20AC, U+1F600 (a surrogate pair), an unpaired high and low
    // surrogate, control characters and U+FFFF.
    const std::u16string text = {u'\u00E9', u'\u20AC', 0xD83D, 0xDE00, 0xD800,    u'x', 0xDC00,
                                 u'\u0001', u'\u001F', 0xFFFF, 0xFFFE, u'\u0000', u'y'};
    XmlElement* t = nullptr;
    AppendDomElement(t, d.doc.get(), d.root, ElementCode::t, u"w", nullptr);
    t->SetText(text);
    SetDomAttribute(d.doc.get(), t, u"w:val", text);
    const std::string out = d.doc->Save();
    // In order: U+00E9 gives C3 A9, U+20AC gives E2 82 AC, the pair gives F0 9F 98 80, and each
    // unpaired surrogate becomes U+FFFD, EF BF BD, on either side of the x. The control
    // characters, U+FFFF, U+FFFE and the null are dropped, which leaves the final y.
    const std::string expected = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBDy";
    // The tag end before the value and the closing tag after it show that nothing else was written
    // for the dropped characters.
    EXPECT_NE(std::string::npos, out.find(">" + expected + "</w:t>")) << out;
    EXPECT_NE(std::string::npos, out.find("w:val=\"" + expected + "\"")) << out;
    Parsed p(out);
    ASSERT_NE(nullptr, p.doc);
}

TEST(DomWriterTest, TypedSetters) {
    Doc d;
    XmlDocument* doc = d.doc.get();
    SetDomAttributeBool(doc, d.root, u"b1", true);
    SetDomAttributeBool(doc, d.root, u"b0", false);
    // The extremes test sign and width: the minimum of a signed type has no positive counterpart,
    // so a formatter that negated it in its own type would overflow.
    SetDomAttributeInt(doc, d.root, u"i", std::numeric_limits<int32_t>::min());
    SetDomAttributeUInt(doc, d.root, u"u", std::numeric_limits<uint32_t>::max());
    SetDomAttributeInt64(doc, d.root, u"l", std::numeric_limits<int64_t>::min());
    SetDomAttributeFloat(doc, d.root, u"f", 1.5f);
    // Small values must come out as plain decimals, without an exponent.
    SetDomAttributeFloat(doc, d.root, u"g", 1e-6f);
    SetDomAttributeString(doc, d.root, u"s");
    SetDomAttributeEmpty(doc, d.root, u"e");
    SetDomAttribute(doc, d.root, u"n", static_cast<const char16_t*>(nullptr));
    // The bytes are read as Windows-1252: 0x80 is U+20AC, 0xE9 is U+00E9 and 0x9F is U+0178.
    SetDomAttributeChars(doc, d.root, u"c", "A\x80\xE9\x9F");
    SetDomAttributeChars(doc, d.root, u"cn", nullptr);
    // The local name comes before the prefix, so this makes xml:space. A null prefix, as in the
    // next call, gives the bare local name.
    SetDomAttributeNS(doc, d.root, u"space", u"xml", u"preserve");
    SetDomAttributeNS(doc, d.root, u"bare", nullptr, u"v");
    SetDomAttributeNSInt(doc, d.root, u"id", u"r", -7);
    EXPECT_EQ(u"1", d.Attr(u"b1"));
    EXPECT_EQ(u"0", d.Attr(u"b0"));
    EXPECT_EQ(u"-2147483648", d.Attr(u"i"));
    EXPECT_EQ(u"4294967295", d.Attr(u"u"));
    EXPECT_EQ(u"-9223372036854775808", d.Attr(u"l"));
    EXPECT_EQ(u"1.5", d.Attr(u"f"));
    EXPECT_EQ(u"0.000001", d.Attr(u"g"));
    EXPECT_EQ(u"", d.Attr(u"s"));
    EXPECT_EQ(u"", d.Attr(u"e"));
    EXPECT_EQ(u"", d.Attr(u"n"));
    EXPECT_EQ(u"A\u20AC\u00E9\u0178", d.Attr(u"c"));
    EXPECT_EQ(u"", d.Attr(u"cn"));
    EXPECT_EQ(u"preserve", d.Attr(u"xml:space"));
    EXPECT_EQ(u"v", d.Attr(u"bare"));
    EXPECT_EQ(u"-7", d.Attr(u"r:id"));
    // Setting an attribute again replaces it in place.
    const std::size_t count = d.root->Attributes().size();
    SetDomAttributeInt(doc, d.root, u"i", 5);
    EXPECT_EQ(count, d.root->Attributes().size());
    EXPECT_EQ(u"5", d.Attr(u"i"));
    // Empty values are written out rather than left out, and neighbours keep the order in which
    // they were set.
    EXPECT_NE(std::string::npos, d.doc->Save().find(" s=\"\" e=\"\""));
}

// The attribute holds (255 - alpha) / 255, so alpha counts as transparency: 128 gives 127/255,
// written 0.49803922. Zero writes no attribute at all, and values above 255 count as 255.
TEST(DomWriterTest, OpacityAttribute) {
    const struct {
        uint32_t alpha;
        const char16_t* expected;
    } cases[] = {
        {0, u"<none>"}, {255, u"0"}, {1000, u"0"}, {128, u"0.49803922"}, {1, u"0.99607843"}};
    for (const auto& c : cases) {
        Doc d;
        SetDomOpacityAttribute(d.root, c.alpha);
        EXPECT_EQ(c.expected, d.Attr(u"opacity")) << c.alpha;
    }
    // The text reads back as the f32 nearest to 127/255.
    Doc d;
    SetDomOpacityAttribute(d.root, 128);
    const std::u16string v = d.Attr(u"opacity");
    // The text holds only digits and a point, so narrowing each unit to char loses nothing.
    const std::string narrow(v.begin(), v.end());
    EXPECT_EQ(static_cast<float>(127.0 / 255.0), std::strtof(narrow.c_str(), nullptr));
}

// Returns the code of a thrown exception, 0xE0 for a ComError with E_POINTER, 0xEE for another
// ComError, and 0 when nothing is thrown. The parameter is a plain function pointer, so the
// lambdas passed in cannot capture and get their document as an argument.
uint32_t CodeOf(void (*f)(Doc&)) {
    // Made outside the try block, so a failure of the setup is not taken for the failure under
    // test.
    Doc d;
    try {
        f(d);
    } catch (const exception& e) {
        return e.code;
    } catch (const ComError& e) {
        return e.hr == E_POINTER ? 0xE0 : 0xEE;
    }
    return 0;
}

TEST(DomWriterTest, FailuresAreReported) {
    // Names that are not XML names fail like a DOM call.
    EXPECT_EQ(9u, CodeOf([](Doc& d) { SetDomAttribute(d.doc.get(), d.root, u"a b", u"x"); }));
    EXPECT_EQ(9u, CodeOf([](Doc& d) { SetDomAttribute(d.doc.get(), d.root, u"", u"x"); }));
    EXPECT_EQ(9u, CodeOf([](Doc& d) { SetDomAttribute(d.doc.get(), d.root, u"a\"=", u"x"); }));
    // A qualified name has at most one colon, with a name on both sides of it.
    EXPECT_EQ(9u, CodeOf([](Doc& d) { SetDomAttribute(d.doc.get(), d.root, u":a", u"x"); }));
    EXPECT_EQ(9u, CodeOf([](Doc& d) { SetDomAttribute(d.doc.get(), d.root, u"a:b:c", u"x"); }));
    // The prefix is checked too: "1:x" would start with a digit.
    EXPECT_EQ(9u, CodeOf([](Doc& d) { SetDomAttributeNS(d.doc.get(), d.root, u"x", u"1", u""); }));
    EXPECT_EQ(9u, CodeOf([](Doc& d) { d.doc->CreateElement(u"a>", u""); }));
    EXPECT_EQ(9u, CodeOf([](Doc& d) {
                  XmlElement* e = nullptr;
                  // Valid element codes run from 0 to 551, so 552 is the first one without a name.
                  CreateDomRootElement(e, d.doc.get(), static_cast<ElementCode>(552), nullptr,
                                       nullptr, {}, nullptr);
              }));
    // A second document element, the document element or an attached
    // element as a child, a cycle.
    EXPECT_EQ(9u,
              CodeOf([](Doc& d) { AppendDomChild(d.doc->CreateElement(u"x", u""), d.doc.get()); }));
    // AppendChild takes the parent first, whereas AppendDomChild takes the child first.
    EXPECT_EQ(9u, CodeOf([](Doc& d) {
                  XmlElement* child = nullptr;
                  AppendDomElement(child, d.doc.get(), d.root, ElementCode::body, u"w", nullptr);
                  d.doc->AppendChild(child, d.root);
              }));
    // Here b already hangs from the root. It is not moved silently to its new parent.
    EXPECT_EQ(9u, CodeOf([](Doc& d) {
                  XmlElement* a = nullptr;
                  AppendDomElement(a, d.doc.get(), d.root, ElementCode::body, u"w", nullptr);
                  XmlElement* b = nullptr;
                  AppendDomElement(b, d.doc.get(), d.root, ElementCode::p, u"w", nullptr);
                  d.doc->AppendChild(a, b);
              }));
    EXPECT_EQ(9u, CodeOf([](Doc& d) {
                  // The top element stays unattached, so it is the cycle that causes the refusal
                  // and not an existing parent.
                  XmlElement* a = d.doc->CreateElement(u"a", u"");
                  XmlElement* b = nullptr;
                  AppendDomElement(b, d.doc.get(), a, ElementCode::p, u"w", nullptr);
                  d.doc->AppendChild(b, a);
              }));
    // Elements of another document.
    EXPECT_EQ(9u, CodeOf([](Doc& d) {
                  // The foreign element is new and has no parent, so only its owner can be the
                  // reason for the refusal.
                  Doc other;
                  d.doc->AppendChild(d.root, other.doc->CreateElement(u"x", u""));
              }));
    // Missing objects.
    EXPECT_EQ(0xE0u, CodeOf([](Doc& d) { SetDomAttribute(d.doc.get(), nullptr, u"a", u"x"); }));
    EXPECT_EQ(0xE0u, CodeOf([](Doc& d) {
                  XmlElement* e = nullptr;
                  AppendDomElement(e, d.doc.get(), nullptr, ElementCode::p, u"w", nullptr);
              }));
    // Null arguments that the operations ignore.
    EXPECT_EQ(0u, CodeOf([](Doc& d) {
                  AppendDomChild(nullptr, d.doc.get());
                  DeclareDomNamespaces({}, nullptr, d.doc.get(), u"w14");
                  SetDomOpacityAttribute(nullptr, 0);
              }));
}

TEST(DomWriterTest, ElementsTakeTheirParentsNamespace) {
    Doc d;
    XmlElement* body = nullptr;
    AppendDomElement(body, d.doc.get(), d.root, ElementCode::body, u"w", nullptr);
    EXPECT_EQ(d.root->NamespaceUri(), body->NamespaceUri());
    XmlElement* bare = nullptr;
    AppendDomElement(bare, d.doc.get(), body, ElementCode::p, nullptr, nullptr);
    EXPECT_EQ(u"p", bare->QualifiedName());
    EXPECT_EQ(d.root->NamespaceUri(), bare->NamespaceUri());
    XmlElement* none = nullptr;
    // A null URI takes the namespace of the parent, while an empty one asks for no namespace.
    AppendDomElement(none, d.doc.get(), body, ElementCode::p, nullptr, u"");
    EXPECT_EQ(u"", none->NamespaceUri());
    const std::string out = d.doc->Save();
    // The first p has no prefix but is in the w namespace, so it needs a default declaration of
    // its own. That declaration ends with the element, so the second p needs nothing to stay
    // outside any namespace.
    EXPECT_NE(std::string::npos,
              out.find("<w:body><p xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/"
                       "2006/main\"/><p/></w:body>"))
        << out;
    Parsed p(out);
    ASSERT_NE(nullptr, p.doc);
    xmlNodePtr last = xmlLastElementChild(xmlFirstElementChild(p.Root()));
    EXPECT_EQ(nullptr, last->ns);
}

TEST(DomWriterTest, SetTextReplacesTheTextAheadOfTheChildren) {
    Doc d;
    XmlElement* t = nullptr;
    AppendDomElement(t, d.doc.get(), d.root, ElementCode::t, u"w", nullptr);
    t->SetText(u"one");
    t->SetText(u"two");
    EXPECT_NE(std::string::npos, d.doc->Save().find("<w:t>two</w:t>"));
    // Empty text also brings back the short form of the tag.
    t->SetText(u"");
    EXPECT_NE(std::string::npos, d.doc->Save().find("<w:t/>"));
    XmlElement* inner = nullptr;
    AppendDomElement(inner, d.doc.get(), t, ElementCode::b, u"w", nullptr);
    // Set after the child was added, the text is still written before it.
    t->SetText(u"three");
    EXPECT_NE(std::string::npos, d.doc->Save().find("<w:t>three<w:b/></w:t>"));
}

}  // namespace
}  // namespace mw
