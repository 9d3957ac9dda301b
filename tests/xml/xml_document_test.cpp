#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "common/error.h"
#include "xml/dom_writer.h"

namespace mw {
namespace {

constinit XmlConstantName kVal{u"w:val"};
constinit XmlConstantName kLongName{u"w:aVeryLongAttributeNameOfMoreThanThirtyTwoBytes"};
constinit XmlConstantName kDeclaration{u"xmlns:x"};

struct Doc {
    XmlDocument doc;
    XmlElement* root;
    Doc() : root(doc.CreateElement(u"w:document", u"urn:w")) { doc.SetDocumentElement(root); }
    XmlElement* Add(std::u16string_view name, std::u16string_view uri = u"urn:w") {
        XmlElement* e = doc.CreateElement(name, uri);
        doc.AppendChild(root, e);
        return e;
    }
};

TEST(XmlDocumentTest, ConstantAndTextNamesAreOneAttribute) {
    // Set through either path, a name replaces the attribute of the other;
    // each document resolves the constant to its own pooled name.
    for (int round = 0; round < 2; ++round) {
        Doc d;
        XmlElement* e = d.Add(u"w:jc");
        e->SetAttribute(kVal, u"left");
        e->SetAttribute(u"w:val", u"right");
        e->SetAttribute(kLongName, u"1");
        e->SetAttribute(kVal, u"center");
        ASSERT_EQ(2u, e->Attributes().size());
        EXPECT_EQ(u"center", e->FindAttribute(u"w:val")->Value());
        EXPECT_EQ(u"w:val", e->Attributes()[0].Name());
        EXPECT_EQ("<w:document xmlns:w=\"urn:w\"><w:jc w:val=\"center\" "
                  "w:aVeryLongAttributeNameOfMoreThanThirtyTwoBytes=\"1\"/></w:document>",
                  d.doc.Save());
    }
    EXPECT_NE(kVal.Number(), kLongName.Number());
    EXPECT_NE(0u, kVal.Number());
}

TEST(XmlDocumentTest, NamesOfEveryLengthAroundTheCopyBlock) {
    // Names of 1 to 40 bytes, so that every tail of a 16-byte block is
    // written: start tags, attribute names and end tags.
    Doc d;
    std::string expected = "<w:document xmlns:w=\"urn:w\">";
    for (std::size_t n = 1; n <= 40; ++n) {
        std::u16string name(n, u'a');
        name[n - 1] = u'z';
        XmlElement* e = d.Add(name, u"");
        e->SetAttribute(name, u"v");
        e->SetText(u"t");
        const std::string utf8(name.begin(), name.end());
        expected += "<" + utf8 + " " + utf8 + "=\"v\">t</" + utf8 + ">";
    }
    expected += "</w:document>";
    EXPECT_EQ(expected, d.doc.Save());
}

TEST(XmlDocumentTest, AsciiEscapingByPlace) {
    // Every ASCII code unit in an attribute value and in text.
    std::u16string all;
    for (char16_t c = 0; c < 0x80; ++c) all.push_back(c);
    std::string plain;
    for (char c = 0x20; c < 0x7F; ++c) plain.push_back(c);
    Doc d;
    XmlElement* e = d.Add(u"w:t");
    e->SetAttribute(u"a", all);
    e->SetText(all);
    const std::string out = d.doc.Save();
    auto escaped = [&](bool attribute) {
        std::string s = attribute ? "&#9;&#10;&#13;" : "\t\n&#13;";
        for (char c : plain) {
            if (c == '&') {
                s += "&amp;";
            } else if (c == '<') {
                s += "&lt;";
            } else if (c == '>') {
                s += "&gt;";
            } else if (c == '"' && attribute) {
                s += "&quot;";
            } else {
                s += c;
            }
        }
        return s + "\x7F";
    };
    EXPECT_NE(std::string::npos, out.find(" a=\"" + escaped(true) + "\">")) << out;
    EXPECT_NE(std::string::npos, out.find(">" + escaped(false) + "</w:t>")) << out;
}

TEST(XmlDocumentTest, LongAttributeValuesAreWrittenWhole) {
    // Values beyond the serialiser's piece size, with escapes and a surrogate
    // pair across the piece boundary. Each is the first storage its document
    // asks for and larger than the arena's first block.
    for (const std::size_t n : {4095u, 4096u, 4097u, 20000u}) {
        std::u16string value(n, u'&');
        value[4095 % n] = 0xD83D;
        if (4096 < n) value[4096] = 0xDE00;
        Doc d;
        d.Add(u"w:t")->SetAttribute(u"a", value);
        std::string expected;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == 4095 % n && 4096 < n) {
                expected += "\xF0\x9F\x98\x80";
                ++i;
            } else if (i == 4095 % n) {
                expected += "\xEF\xBF\xBD";
            } else {
                expected += "&amp;";
            }
        }
        const std::string out = d.doc.Save();
        EXPECT_NE(std::string::npos, out.find(" a=\"" + expected + "\"/>")) << n;
        std::string pieces;
        d.doc.Save([&](const char* p, std::size_t size) { pieces.append(p, size); });
        EXPECT_EQ(out, pieces) << n;
    }
}

TEST(XmlDocumentTest, AttributeValuesAroundTheInlineLimit) {
    // A value is kept as written: in its record up to 16 bytes, beyond that
    // in the arena. Each case is set, read back, replaced by the next case
    // (moving between the two kinds of storage) and its record reused.
    const std::u16string plain15(15, u'x');
    auto repeat = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::u16string value;
        std::string written;
        std::u16string readBack;
    };
    const Case cases[] = {
        {u"", "", u""},
        {plain15 + u"y", std::string(15, 'x') + "y", plain15 + u"y"},
        {plain15 + u"yz", std::string(15, 'x') + "yz", plain15 + u"yz"},
        {plain15 + u"&", std::string(15, 'x') + "&amp;", plain15 + u"&"},
        {u"a<b>\"c\"\t\n\r", "a&lt;b&gt;&quot;c&quot;&#9;&#10;&#13;", u"a<b>\"c\"\t\n\r"},
        {std::u16string(8, u'\u00E9'), repeat("\xC3\xA9", 8), std::u16string(8, u'\u00E9')},
        {std::u16string(9, u'\u00E9'), repeat("\xC3\xA9", 9), std::u16string(9, u'\u00E9')},
        {u"\U0001F600\u20AC", "\xF0\x9F\x98\x80\xE2\x82\xAC", u"\U0001F600\u20AC"},
        // Left out or replaced as the serialiser does.
        {u"a\x01" u"b\uFFFE" u"c\xD800", "abc\xEF\xBF\xBD", u"abc\uFFFD"},
        {std::u16string(100, u'q'), std::string(100, 'q'), std::u16string(100, u'q')},
    };
    Doc d;
    XmlElement* e = d.Add(u"w:t");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        e->SetAttribute(kVal, c.value);
        ASSERT_EQ(1u, e->Attributes().size()) << i;
        EXPECT_EQ(c.written, e->Attributes()[0].EscapedValue()) << i;
        EXPECT_EQ(c.readBack, e->FindAttribute(u"w:val")->Value()) << i;
        EXPECT_NE(std::string::npos, d.doc.Save().find("<w:t w:val=\"" + c.written + "\"/>")) << i;
    }
    // A record given back and reused carries no former value.
    d.doc.RemoveChild(e);
    d.doc.ReleaseElement(e);
    XmlElement* again = d.Add(u"w:t");
    again->SetAttribute(kVal, u"1");
    again->SetAttribute(kLongName, std::u16string(40, u'&'));
    const std::string amps = repeat("&amp;", 40);
    EXPECT_EQ("<w:document xmlns:w=\"urn:w\"><w:t w:val=\"1\" "
              "w:aVeryLongAttributeNameOfMoreThanThirtyTwoBytes=\"" + amps + "\"/></w:document>",
              d.doc.Save());
}

TEST(XmlDocumentTest, DeclarationsBindOnlyWhereSetAndNotOnReusedElements) {
    Doc d;
    // A declaration set by a constant name binds the prefix for the element
    // and its children.
    XmlElement* outer = d.Add(u"x:outer", u"urn:x");
    outer->SetAttribute(kDeclaration, u"urn:x");
    XmlElement* inner = d.doc.CreateElement(u"x:inner", u"urn:x");
    d.doc.AppendChild(outer, inner);
    // An element given back with a declaration and made again carries none.
    XmlElement* gone = d.doc.CreateElement(u"y:gone", u"urn:y");
    gone->SetAttribute(u"xmlns:y", u"urn:y");
    d.doc.ReleaseElement(gone);
    XmlElement* reused = d.Add(u"y:next", u"urn:y");
    EXPECT_FALSE(reused->HasNamespaceDeclarations());
    EXPECT_TRUE(outer->HasNamespaceDeclarations());
    EXPECT_EQ("<w:document xmlns:w=\"urn:w\"><x:outer xmlns:x=\"urn:x\"><x:inner/></x:outer>"
              "<y:next xmlns:y=\"urn:y\"/></w:document>",
              d.doc.Save());
}

TEST(XmlDocumentTest, ConstantNamespaceIndexIsTheElementsIndex) {
    static const char16_t kUri[] = u"urn:w";
    Doc d;
    XmlElement* other = d.Add(u"o:x", u"urn:o");
    EXPECT_EQ(d.root->NamespaceIndex(), d.doc.ConstantNamespaceIndex(kUri));
    EXPECT_NE(other->NamespaceIndex(), d.doc.ConstantNamespaceIndex(kUri));
    // A URI no element has yet gets the index its first element will have.
    static const char16_t kNew[] = u"urn:new";
    const uint32_t index = d.doc.ConstantNamespaceIndex(kNew);
    EXPECT_EQ(index, d.Add(u"n:x", kNew)->NamespaceIndex());
}

TEST(XmlDocumentTest, ChildrenMadeInTheirParentsNamespaceByIndex) {
    Doc d;
    XmlElement* body = nullptr;
    AppendDomElement(body, &d.doc, d.root, ElementCode::body, u"w", nullptr);
    XmlElement* p = nullptr;
    // The second element of a code takes the cached name.
    for (int i = 0; i < 2; ++i) AppendDomElement(p, &d.doc, body, ElementCode::p, u"w", nullptr);
    XmlElement* foreign = nullptr;
    AppendDomElement(foreign, &d.doc, p, ElementCode::p, u"v", u"urn:v");
    EXPECT_EQ(d.root->NamespaceIndex(), p->NamespaceIndex());
    EXPECT_EQ(u"urn:w", p->NamespaceUri());
    EXPECT_EQ(u"urn:v", foreign->NamespaceUri());
    EXPECT_EQ("<w:document xmlns:w=\"urn:w\"><w:body><w:p/><w:p><v:p xmlns:v=\"urn:v\"/></w:p>"
              "</w:body></w:document>",
              d.doc.Save());
    // A parent of another document is refused, as before.
    XmlDocument other;
    XmlElement* stranger = other.CreateElement(u"w:x", u"urn:w");
    XmlElement* made = nullptr;
    EXPECT_THROW(AppendDomElement(made, &d.doc, stranger, ElementCode::p, u"w", nullptr),
                 exception);
}

TEST(XmlDocumentTest, FormatDomNumber) {
    struct Case {
        int64_t value;
        std::u16string_view text;
    };
    const Case cases[] = {
        {0, u"0"},
        {7, u"7"},
        {-1, u"-1"},
        {1440, u"1440"},
        {std::numeric_limits<int32_t>::min(), u"-2147483648"},
        {std::numeric_limits<uint32_t>::max(), u"4294967295"},
        {std::numeric_limits<int64_t>::max(), u"9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), u"-9223372036854775808"},
    };
    for (const Case& c : cases) {
        char16_t digits[kDomNumberSize];
        EXPECT_EQ(c.text, FormatDomNumber(digits, c.value)) << c.value;
    }
}

}  // namespace
}  // namespace mw
