#include "platform/sax_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/sax_event_log.h"

namespace {

using namespace mw::platform;
using mwtest::SaxErrorLog;
using mwtest::SaxEventLog;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

struct Result {
    HRESULT hr;
    SaxEventLog log;
    SaxErrorLog errors;
};

Result ParseBytes(std::string_view xml, int failAt = -1) {
    Result r;
    r.log.failAt = failAt;
    SaxReader reader;
    reader.SetContentHandler(&r.log);
    reader.SetErrorHandler(&r.errors);
    r.hr = reader.Parse(xml.data(), xml.size());
    return r;
}

TEST(SaxReaderTest, NamespacesResolveToUrisWithLocalAndQualifiedNames) {
    const auto r = ParseBytes(
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
        "<w:document xmlns:w='urn:w' xmlns='urn:d'>"
        "<w:body a='1' w:b='2' xml:space='preserve'>"
        "<inner><x:e xmlns:x='urn:x' xmlns:w='urn:w2'><w:f/></x:e><w:g/></inner>"
        "<plain xmlns=''/>"
        "</w:body></w:document>");
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_TRUE(r.errors.codes.empty());
    EXPECT_THAT(
        r.log.events,
        ElementsAre("doc", "<{urn:w}document w:document [{} xmlns:w=urn:w] [{} xmlns=urn:d]>",
                    "<{urn:w}body w:body [{}a a=1] [{urn:w}b w:b=2] "
                    "[{http://www.w3.org/XML/1998/namespace}space xml:space=preserve]>",
                    "<{urn:d}inner inner>", "<{urn:x}e x:e [{} xmlns:x=urn:x] [{} xmlns:w=urn:w2]>",
                    "<{urn:w2}f w:f>", "</{urn:w2}f w:f>", "</{urn:x}e x:e>", "<{urn:w}g w:g>",
                    "</{urn:w}g w:g>",  // the redeclaration's scope ended
                    "</{urn:d}inner inner>", "<{}plain plain [{} xmlns=]>", "</{}plain plain>",
                    "</{urn:w}body w:body>", "</{urn:w}document w:document>", "enddoc"));
}

TEST(SaxReaderTest, NamespaceDeclarationsComeAmongTheAttributesInDocumentOrder) {
    const auto r = ParseBytes("<p:a x='1' xmlns:p='urn:p' p:y='2' xmlns='urn:d' z='3'/>");
    ASSERT_EQ(S_OK, r.hr);
    ASSERT_EQ(4u, r.log.events.size());
    EXPECT_EQ(
        "<{urn:p}a p:a [{}x x=1] [{} xmlns:p=urn:p] [{urn:p}y p:y=2] [{} xmlns=urn:d] "
        "[{}z z=3]>",
        r.log.events[1]);
}

TEST(SaxReaderTest, AdjacentCharacterDataIsDeliveredInOneCall) {
    const std::string big(200000, 'x');
    const auto r = ParseBytes(
        "<a>one &amp; two<![CDATA[ <three> ]]>&#x41;&#65536;&lt;<!-- c -->"
        "end\r\nline</a>");
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_THAT(r.log.events,
                ElementsAre("doc", "<{}a a>", "text:one & two <three> A\xF0\x90\x80\x80<end\nline",
                            "</{}a a>", "enddoc"));

    const auto large = ParseBytes("<a>" + big + "&amp;" + big + "</a>");
    ASSERT_EQ(S_OK, large.hr);
    EXPECT_EQ(1, large.log.textCalls);
    ASSERT_EQ(5u, large.log.events.size());
    EXPECT_TRUE("text:" + big + "&" + big == large.log.events[2]);

    // Text is not joined across element boundaries; whitespace is text too.
    const auto mixed = ParseBytes("<a>x<b/> <c>y</c></a>");
    EXPECT_THAT(mixed.log.events,
                ElementsAre("doc", "<{}a a>", "text:x", "<{}b b>", "</{}b b>", "text: ", "<{}c c>",
                            "text:y", "</{}c c>", "</{}a a>", "enddoc"));
}

TEST(SaxReaderTest, DocumentsLongerThanTheParsersWindowReadWhole) {
    // The parser pulls the bytes a window at a time: names, values, text and
    // error positions must come out the same across the window's edges.
    std::string many = "<r>";
    std::vector<std::string> expected = {"doc", "<{}r r>"};
    for (int i = 0; i < 60000; ++i) {
        const std::string text(size_t(i % 37), 'y');
        many += "<item n='" + std::to_string(i) + "'>" + text + "</item>\n";
        expected.push_back("<{}item item [{}n n=" + std::to_string(i) + "]>");
        if (!text.empty()) expected.push_back("text:" + text);
        expected.push_back("</{}item item>");
        expected.push_back("text:\n");
    }
    many += "</r>";
    expected.push_back("</{}r r>");
    expected.push_back("enddoc");
    const auto r = ParseBytes(many);
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_TRUE(expected == r.log.events);

    const std::string longValue(3u << 20, 'v');
    const auto value = ParseBytes("<a x='" + longValue + "'>" + std::string(12u << 20, 't') + "</a>");
    ASSERT_EQ(S_OK, value.hr);
    EXPECT_TRUE("<{}a a [{}x x=" + longValue + "]>" == value.log.events[1]);
    EXPECT_EQ((12u << 20) + 5u, value.log.events[2].size());

    std::string broken = many.substr(0, many.size() - 4) + "<item>\n</wrong></r>";
    const auto bad = ParseBytes(broken);
    ASSERT_EQ(1u, bad.errors.codes.size());
    EXPECT_EQ(60002, bad.errors.last.line);
}

TEST(SaxReaderTest, AttributeValuesAreDecodedAndNormalised) {
    const auto r =
        ParseBytes("<a v='&lt;&amp;&quot;&#9;&#10;x\ty\nz' w=\"'&#38;&amp;#38;&amp;amp;&apos;\"/>");
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ("<{}a a [{}v v=<&\"\t\nx y z] [{}w w='&&#38;&amp;']>", r.log.events[1]);
}

TEST(SaxReaderTest, AttributeValuesOfEveryShapeConvertAlike) {
    // Plain ASCII, ASCII running into a multi-byte character or an
    // ampersand, and the empty value all come out as their UTF-16 text.
    const auto r = ParseBytes(
        "<a p='Stress Font 14' q='Font \xC3\xA9t\xC3\xA9' r='a&amp;b' s='' t='\xE2\x82\xAC\x31'/>");
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ(
        "<{}a a [{}p p=Stress Font 14] [{}q q=Font \xC3\xA9t\xC3\xA9] [{}r r=a&b] [{}s s=] "
        "[{}t t=\xE2\x82\xAC\x31]>",
        r.log.events[1]);
}

TEST(SaxReaderTest, HandlerFailureStopsTheParseWithoutAFatalError) {
    // Event 5 is the start of <c>.
    const auto r = ParseBytes("<a><b>t</b><c><d/></c></a>", 5);
    EXPECT_EQ(E_FAIL, r.hr);
    EXPECT_TRUE(r.errors.codes.empty());
    EXPECT_THAT(r.log.events,
                ElementsAre("doc", "<{}a a>", "<{}b b>", "text:t", "</{}b b>", "<{}c c>"));

    // The handler's own code comes back, also from characters and endElement.
    for (int failAt : {2, 3, 4}) {
        const auto s = ParseBytes("<a><b>t</b></a>", failAt);
        SCOPED_TRACE(failAt);
        EXPECT_EQ(E_FAIL, s.hr);
        EXPECT_EQ(static_cast<size_t>(failAt + 1), s.log.events.size());
        EXPECT_TRUE(s.errors.codes.empty());
    }
    SaxEventLog log;
    log.failAt = 1;
    log.failWith = E_OUTOFMEMORY;
    SaxReader reader;
    reader.SetContentHandler(&log);
    const std::string xml = "<a/>";
    EXPECT_EQ(E_OUTOFMEMORY, reader.Parse(xml.data(), xml.size()));
}

TEST(SaxReaderTest, MalformedDocumentsReportOneFatalError) {
    struct Case {
        const char* xml;
        HRESULT code;  // 0: any parser error
    };
    const Case cases[] = {
        {"<a><b></a>", 0},
        {"<a>", 0},
        {"<a/><b/>", 0},
        {"<a>&undefined;</a>", 0},
        {"<a x='1' x='2'/>", 0},
        {"<a>\xFF\xFE</a>", 0},
        {"<a>\x01</a>", 0},
        {"text", 0},
        {"", kSaxErrEmptyInput},
        {"<p:a/>", kSaxErrNamespace},
        {"<a p:x='1'/>", kSaxErrNamespace},
        {"<a:b:c xmlns:a='u'/>", kSaxErrNamespace},
        {"<a xmlns:p=''/>", kSaxErrNamespace},
        {"<a xmlns:xmlns='u'/>", kSaxErrNamespace},
        {"<a xmlns:xml='urn:other'/>", kSaxErrNamespace},
        {"<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", kSaxErrNamespace},
        // The repeat lies behind attributes of a third namespace.
        {"<a xmlns:p='u' xmlns:q='v' xmlns:r='u' p:x='1' q:x='2' y='0' r:x='3'/>",
         kSaxErrNamespace},
        // More attributes than are compared pair by pair.
        {"<a xmlns:p='u' xmlns:q='u' p:a='' p:b='' p:c='' p:d='' p:e='' p:f='' p:g='' p:h=''"
         " p:i='' q:e=''/>",
         kSaxErrNamespace},
        {"<xmlns:a/>", kSaxErrNamespace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const auto r = ParseBytes(c.xml);
        ASSERT_EQ(1u, r.errors.codes.size());
        EXPECT_TRUE(Failed(r.hr));
        EXPECT_EQ(r.errors.codes[0], r.hr);
        if (c.code != 0) {
            EXPECT_EQ(c.code, r.hr);
        } else {
            EXPECT_EQ(kSaxErrorBase, r.hr & static_cast<HRESULT>(0xFFFF0000u));
            EXPECT_FALSE(r.errors.messages[0].empty());
        }
        EXPECT_TRUE(r.log.events.empty() || r.log.events.back() != "enddoc");
    }
    // One local name in several namespaces is no repeat.
    const auto distinct =
        ParseBytes("<a xmlns:p='u' xmlns:q='v' xmlns:r='w' p:x='1' q:x='2' x='3' r:x='4'/>");
    EXPECT_EQ(S_OK, distinct.hr);
    // The error reports where it was found.
    const auto r = ParseBytes("<a>\n\n  <b></c></a>");
    EXPECT_EQ(3, r.errors.last.line);
}

TEST(SaxReaderTest, DocumentsInOtherEncodingsAreDecoded) {
    auto utf16 = [](std::u16string_view text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : text) {
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    const std::u16string doc =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a v=\"\u00e9\">\u4e2d\U0001F600</a>";
    const std::string expected[] = {"doc", "<{}a a [{}v v=\xC3\xA9]>",
                                    "text:\xE4\xB8\xAD\xF0\x9F\x98\x80", "</{}a a>", "enddoc"};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const auto r = ParseBytes(utf16(doc, bigEndian));
        ASSERT_EQ(S_OK, r.hr);
        EXPECT_THAT(r.log.events, ::testing::ElementsAreArray(expected));
    }
    const auto bom8 = ParseBytes("\xEF\xBB\xBF<a v='\xC3\xA9'>\xE4\xB8\xAD\xF0\x9F\x98\x80</a>");
    EXPECT_THAT(bom8.log.events, ::testing::ElementsAreArray(expected));

    const auto latin =
        ParseBytes("<?xml version='1.0' encoding='windows-1252'?><a v='\xE9'>\x80</a>");
    ASSERT_EQ(S_OK, latin.hr);
    EXPECT_EQ("text:\xE2\x82\xAC", latin.log.events[2]);  // the euro sign
}

TEST(SaxReaderTest, Utf16StringIgnoresTheEncodingItsDeclarationNames) {
    SaxEventLog log;
    SaxErrorLog errors;
    SaxReader reader;
    reader.SetContentHandler(&log);
    reader.SetErrorHandler(&errors);
    ASSERT_EQ(S_OK, reader.ParseString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                       u"<w:t xmlns:w=\"urn:w\">\u00e9\U0001F600</w:t>"));
    EXPECT_THAT(log.events,
                ElementsAre("doc", "<{urn:w}t w:t [{} xmlns:w=urn:w]>",
                            "text:\xC3\xA9\xF0\x9F\x98\x80", "</{urn:w}t w:t>", "enddoc"));
    log.events.clear();
    ASSERT_EQ(S_OK, reader.ParseString(u"<?xml version=\"1.0\" encoding=\"UTF-16\" "
                                       u"standalone=\"no\"?><a/>"));
    EXPECT_EQ(4u, log.events.size());
    log.events.clear();
    ASSERT_EQ(S_OK, reader.ParseString(u"\uFEFF<a/>"));
    EXPECT_EQ(4u, log.events.size());
    EXPECT_TRUE(Failed(reader.ParseString(u"")));
    EXPECT_TRUE(Failed(reader.ParseString(u"<a>")));
    EXPECT_EQ(2u, errors.codes.size());
}

TEST(SaxReaderTest, AnyDocumentTypeDeclarationIsRefused) {
    const char* cases[] = {
        // Exponential entity expansion.
        "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>"
        "<!ENTITY lol2 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>"
        "<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;'>"
        "<!ENTITY lol4 '&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;'>"
        "<!ENTITY lol5 '&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;'>]>"
        "<lolz>&lol5;</lolz>",
        // External entities: a local file and the network.
        "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM 'http://127.0.0.1:9/x.dtd'> %p;]><a/>",
        "<!DOCTYPE a SYSTEM 'http://127.0.0.1:9/x.dtd'><a/>",
        "<!DOCTYPE a PUBLIC '-//x//y' 'file:///etc/passwd'><a/>",
        "<!DOCTYPE a><a/>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        const auto r = ParseBytes(xml);
        EXPECT_EQ(kSaxErrDtdProhibited, r.hr);
        ASSERT_EQ(1u, r.errors.codes.size());
        EXPECT_EQ(kSaxErrDtdProhibited, r.errors.codes[0]);
        for (const auto& e : r.log.events) EXPECT_EQ(std::string::npos, e.find('<'));  // no element
    }
}

TEST(SaxReaderTest, NestingIsBoundedWithoutExhaustingTheStack) {
    auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) xml += "<e>";
        xml += "x";
        for (int i = 0; i < depth; ++i) xml += "</e>";
        return xml;
    };
    const auto ok = ParseBytes(nested(kSaxMaxDepth));
    EXPECT_EQ(S_OK, ok.hr);
    EXPECT_EQ(static_cast<size_t>(2 * kSaxMaxDepth + 3), ok.log.events.size());

    for (int depth : {kSaxMaxDepth + 1, 100000}) {
        SCOPED_TRACE(depth);
        const auto deep = ParseBytes(nested(depth));
        EXPECT_EQ(kSaxErrTooDeep, deep.hr);
        EXPECT_THAT(deep.errors.codes, ElementsAre(kSaxErrTooDeep));
    }
}

TEST(SaxReaderTest, ElementsWithTooManyAttributesAreRefusedInLinearTime) {
    auto element = [](size_t attributes, std::string_view value) {
        std::string xml = "<!-- a=b c=d --><a";
        for (size_t i = 0; i < attributes; ++i)
            xml += " x" + std::to_string(i) + "='" + std::string(value) + "'";
        return xml + "><![CDATA[ <b c=d> ]]><?pi a=b?></a>";
    };
    auto utf16 = [](std::string_view text) {
        std::string bytes = "\xFF\xFE";
        for (char c : text) bytes += std::string{c, '\0'};
        return bytes;
    };
    // '=' and '>' inside values, comments, CDATA and instructions are not
    // attributes: the most an element may have still parses.
    const auto most = ParseBytes(element(kSaxMaxAttributes, "=>="));
    EXPECT_EQ(S_OK, most.hr);
    EXPECT_EQ(S_OK, ParseBytes(utf16(element(kSaxMaxAttributes, "1"))).hr);
    std::string text = "<a b='1'>";
    for (size_t i = 0; i <= kSaxMaxAttributes; ++i) text += " x=\"y\"";
    EXPECT_EQ(S_OK, ParseBytes(text + "</a>").hr);  // text between tags
    // One more, or a million (which the parser's pairwise check of repeats
    // would take minutes over), is refused before parsing.
    for (const std::string& xml : {element(kSaxMaxAttributes + 1, "1"), element(1000000, "1"),
                                   utf16(element(kSaxMaxAttributes + 1, "1"))}) {
        const auto r = ParseBytes(xml);
        EXPECT_EQ(kSaxErrTooManyAttributes, r.hr);
        EXPECT_THAT(r.errors.codes, ElementsAre(kSaxErrTooManyAttributes));
        EXPECT_TRUE(r.log.events.empty() || r.log.events[0] != "doc");
    }
}

TEST(SaxReaderTest, ReaderIsReusableAfterAStoppedOrFailedParse) {
    SaxEventLog log;
    SaxErrorLog errors;
    SaxReader reader;
    reader.SetContentHandler(&log);
    reader.SetErrorHandler(&errors);
    log.failAt = 3;
    const std::string first = "<a xmlns='urn:a'><b><c/></b></a>";
    EXPECT_EQ(E_FAIL, reader.Parse(first.data(), first.size()));
    const std::string bad = "<a xmlns:p='urn:p'><p:b>";
    EXPECT_TRUE(Failed(reader.Parse(bad.data(), bad.size())));
    log.events.clear();
    log.failAt = -1;
    // Nothing of the earlier parses (open elements, prefixes, text) is left.
    const std::string second = "<p:b xmlns:p='urn:q'>t</p:b>";
    EXPECT_EQ(S_OK, reader.Parse(second.data(), second.size()));
    EXPECT_THAT(log.events, ElementsAre("doc", "<{urn:q}b p:b [{} xmlns:p=urn:q]>", "text:t",
                                        "</{urn:q}b p:b>", "enddoc"));
    const std::string unbound = "<p:b/>";
    EXPECT_EQ(kSaxErrNamespace, reader.Parse(unbound.data(), unbound.size()));
}

// A name that occurs again resolves in the bindings in scope where it
// stands, whatever it resolved to before, in this parse or an earlier one.
TEST(SaxReaderTest, RepeatedNamesResolveInTheBindingsInScopeWhereTheyStand) {
    SaxEventLog log;
    SaxReader reader;
    reader.SetContentHandler(&log);
    const std::string first =
        "<p:a xmlns:p='urn:1' p:x='a'>"
        "<p:a p:x='b'/>"
        "<c xmlns:p='urn:2'><p:a p:x='c' xmlns='urn:d'><e/></p:a><e/></c>"
        "<p:a p:x='d'/><e/>"
        "</p:a>";
    ASSERT_EQ(S_OK, reader.Parse(first.data(), first.size()));
    EXPECT_THAT(log.events,
                ElementsAre("doc", "<{urn:1}a p:a [{} xmlns:p=urn:1] [{urn:1}x p:x=a]>",
                            "<{urn:1}a p:a [{urn:1}x p:x=b]>", "</{urn:1}a p:a>",
                            "<{}c c [{} xmlns:p=urn:2]>",
                            "<{urn:2}a p:a [{urn:2}x p:x=c] [{} xmlns=urn:d]>", "<{urn:d}e e>",
                            "</{urn:d}e e>", "</{urn:2}a p:a>", "<{}e e>", "</{}e e>", "</{}c c>",
                            "<{urn:1}a p:a [{urn:1}x p:x=d]>", "</{urn:1}a p:a>", "<{}e e>",
                            "</{}e e>", "</{urn:1}a p:a>", "enddoc"));
    log.events.clear();
    const std::string second = "<p:a xmlns:p='urn:3' p:x='e'/>";
    ASSERT_EQ(S_OK, reader.Parse(second.data(), second.size()));
    EXPECT_THAT(log.events, ElementsAre("doc", "<{urn:3}a p:a [{} xmlns:p=urn:3] [{urn:3}x p:x=e]>",
                                        "</{urn:3}a p:a>", "enddoc"));
    const std::string unbound = "<a><p:a/></a>";
    EXPECT_EQ(kSaxErrNamespace, reader.Parse(unbound.data(), unbound.size()));
}

// Documents with more distinct names than the reader keeps are read alike:
// every element and attribute gets its own names and URI.
TEST(SaxReaderTest, ManyDistinctNamesAreEachDeliveredRight) {
    constexpr int kNames = 6000;
    std::string xml = "<r xmlns:p='urn:p'>";
    for (int i = 0; i < kNames; ++i) {
        const std::string n = std::to_string(i);
        xml += "<p:e" + n + " a" + n + "='" + n + "' p:b" + n + "='x'/>";
    }
    xml += "</r>";
    const auto r = ParseBytes(xml);
    ASSERT_EQ(S_OK, r.hr);
    ASSERT_EQ(2u * kNames + 4u, r.log.events.size());
    for (int i = 0; i < kNames; i += 997) {
        const std::string n = std::to_string(i);
        EXPECT_EQ("<{urn:p}e" + n + " p:e" + n + " [{}a" + n + " a" + n + "=" + n + "] [{urn:p}b" +
                      n + " p:b" + n + "=x]>",
                  r.log.events[2 + 2 * i]);
        EXPECT_EQ("</{urn:p}e" + n + " p:e" + n + ">", r.log.events[3 + 2 * i]);
    }
}

TEST(SaxReaderTest, Utf8ConversionReplacesMalformedSequences) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
        {"\xC3", u"\uFFFD"},                                // cut short at the end
        {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut short, then a lone continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        std::u16string out;
        AppendUtf8AsUtf16(out, reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size());
        EXPECT_EQ(c.out, out);
    }
    std::string back;
    AppendUtf16AsUtf8(back, u"a\U0001F600\xD800z\xDC00");
    EXPECT_EQ("a\xF0\x9F\x98\x80\xEF\xBF\xBDz\xEF\xBF\xBD", back);
}


TEST(SaxReaderTest, JoinedWellFormedPiecesWidenAsThePiecesOneByOne) {
    // Every split of malformed and well-formed sequences: the pieces made
    // well-formed and joined widen as each piece widened on its own.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xE2\x82\xC0\xAF"
                             "\xED\xA0\x80\xF4\x90\x80\x80\xEF\xBF\xBDz";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::u16string expected;
        AppendUtf8AsUtf16(expected, bytes, cut);
        AppendUtf8AsUtf16(expected, bytes + cut, text.size() - cut);
        std::string joined;
        AppendWellFormedUtf8(joined, bytes, cut);
        AppendWellFormedUtf8(joined, bytes + cut, text.size() - cut);
        const auto* j = reinterpret_cast<const unsigned char*>(joined.data());
        EXPECT_TRUE(IsWellFormedUtf8(j, joined.size())) << cut;
        std::u16string widened;
        AppendUtf8AsUtf16(widened, j, joined.size());
        EXPECT_EQ(expected, widened) << cut;
    }
    const std::string good = "plain ascii text \xC3\xA9 \xEF\xBF\xBD";
    EXPECT_TRUE(IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(good.data()), good.size()));
    for (const char* bad : {"\xC3", "abcdefgh\x80", "\xE2\x82z", "\xED\xA0\x80"}) {
        EXPECT_FALSE(IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(bad), strlen(bad)))
            << bad;
    }
}

// Widens the UTF-8 text it is given into the log's characters, failing the
// call numbered failAt (0-based).
class Utf8Widener final : public ISAXUtf8Characters {
  public:
    explicit Utf8Widener(SaxEventLog& log) : log_(log) {}
    int calls = 0;
    int failAt = -1;
    HRESULT charactersUtf8(const unsigned char* chars, size_t length) override {
        EXPECT_GT(length, 0u);
        EXPECT_TRUE(IsWellFormedUtf8(chars, length));
        std::u16string text;
        AppendUtf8AsUtf16(text, chars, length);
        log_.characters(text.data(), static_cast<int>(text.size()));
        return calls++ == failAt ? E_NOTIMPL : S_OK;
    }

  private:
    SaxEventLog& log_;
};

TEST(SaxReaderTest, Utf8CharactersReceiveWhatCharactersWould) {
    const std::string big(100000, 'y');
    const std::string documents[] = {
        "<a>one &amp; two<![CDATA[ <three> ]]>&#x41;&#65536;&lt;<!-- c -->end\r\nline</a>",
        "<a>x<b/> <c>y</c>\xC3\xA9\xF0\x9F\x98\x80<![CDATA[\xE2\x82\xAC]]></a>",
        "<a><![CDATA[]]>&#x10FFFF;<?pi x?>" + big + "<!---->" + big + "</a>",
        "<a>t<s>skipped text</s>after</a>",
    };
    for (const auto& xml : documents) {
        for (const auto checks : {SaxReader::ScanChecks::kReadMarkup,
                                  SaxReader::ScanChecks::kAllMarkup}) {
            SaxEventLog plain, viaUtf8;
            SaxReader reader;
            reader.SetContentHandler(&plain);
            ASSERT_EQ(S_OK, reader.Scan(xml.data(), xml.size(), checks));
            ASSERT_TRUE(reader.Scanned());
            Utf8Widener widener(viaUtf8);
            reader.SetContentHandler(&viaUtf8);
            reader.SetUtf8Characters(&widener);
            ASSERT_EQ(S_OK, reader.Scan(xml.data(), xml.size(), checks));
            EXPECT_EQ(plain.events, viaUtf8.events) << xml.substr(0, 80);
            EXPECT_EQ(plain.textCalls, widener.calls);
            // The parser's path keeps to characters.
            SaxEventLog parsed;
            reader.SetContentHandler(&parsed);
            ASSERT_EQ(S_OK, reader.Parse(xml.data(), xml.size()));
            EXPECT_EQ(plain.events, parsed.events);
        }
    }
    // A failure of the UTF-8 handler stops the read with its result.
    SaxEventLog log;
    Utf8Widener widener(log);
    widener.failAt = 0;
    SaxReader reader;
    reader.SetContentHandler(&log);
    reader.SetUtf8Characters(&widener);
    const std::string xml = "<a>one<b/>two</a>";
    EXPECT_EQ(E_NOTIMPL, reader.Scan(xml.data(), xml.size()));
    EXPECT_THAT(log.events, ElementsAre("doc", "<{}a a>", "text:one"));
}

// Skips the subtree of every element with a chosen local name and logs the
// elements the reader reports skipped when it ends.
class SkippingLog final : public ISAXContentHandler {
  public:
    explicit SkippingLog(const SaxReader& reader) : reader_(reader) {}
    std::vector<std::string> events;
    std::u16string skip = u"s";

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t* local, int localLength,
                         const char16_t*, int, ISAXAttributes*) override {
        const std::u16string_view name(local, static_cast<size_t>(localLength));
        events.push_back("<" + SaxEventLog::Utf8(local, localLength) + ">");
        return name == skip ? kSaxSkipSubtree : S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t* local, int localLength,
                       const char16_t*, int) override {
        events.push_back("</" + SaxEventLog::Utf8(local, localLength) + " " +
                         std::to_string(reader_.SkippedElements()) + ">");
        return S_OK;
    }
    HRESULT characters(const char16_t* chars, int length) override {
        events.push_back("text:" + SaxEventLog::Utf8(chars, length));
        return S_OK;
    }

  private:
    const SaxReader& reader_;
};

TEST(SaxReaderTest, SkippedSubtreesAreCountedNotDelivered) {
    SaxReader reader;
    SkippingLog log(reader);
    reader.SetContentHandler(&log);
    const std::string xml =
        "<r xmlns:p='u'>a<s k='1'>b<x p:v='2'><y/>c<![CDATA[d]]></x><s/></s>e<z/></r>";
    ASSERT_EQ(S_OK, reader.Parse(xml.data(), xml.size()));
    EXPECT_THAT(log.events, ElementsAre("<r>", "text:a", "<s>", "</s 3>", "text:e", "<z>",
                                        "</z 0>", "</r 0>"));
    EXPECT_EQ(0u, reader.SkippedElements());
    // The next parse starts without a skip.
    log.events.clear();
    const std::string again = "<s><t/></s>";
    ASSERT_EQ(S_OK, reader.Parse(again.data(), again.size()));
    EXPECT_THAT(log.events, ElementsAre("<s>", "</s 1>"));
}

TEST(SaxReaderTest, SkippedMarkupIsCheckedAsAnyOther) {
    struct Case {
        const char* xml;
        HRESULT code;  // 0: any parser error
    };
    const Case cases[] = {
        {"<r><s><p:x/></s></r>", kSaxErrNamespace},
        {"<r><s><x p:a=''/></s></r>", kSaxErrNamespace},
        {"<r><s><x xmlns:p='u' xmlns:q='u' p:a='' q:a=''/></s></r>", kSaxErrNamespace},
        {"<r><s><x xmlns:p=''/></s></r>", kSaxErrNamespace},
        // A declaration inside the skipped subtree ends with it.
        {"<r><s xmlns:p='u'><p:x/></s><p:y/></r>", kSaxErrNamespace},
        {"<r><s><x></s></r>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        SaxReader reader;
        SkippingLog log(reader);
        SaxErrorLog errors;
        reader.SetContentHandler(&log);
        reader.SetErrorHandler(&errors);
        const HRESULT hr = reader.Parse(c.xml, std::string_view(c.xml).size());
        ASSERT_EQ(1u, errors.codes.size());
        if (c.code != 0) {
            EXPECT_EQ(c.code, hr);
        } else {
            EXPECT_EQ(kSaxErrorBase, hr & static_cast<HRESULT>(0xFFFF0000u));
        }
    }
    // Nesting inside a skipped subtree is bounded as anywhere else.
    std::string deep = "<s>";
    for (int i = 0; i < kSaxMaxDepth; ++i) deep += "<d>";
    SaxReader reader;
    SkippingLog log(reader);
    SaxErrorLog errors;
    reader.SetContentHandler(&log);
    reader.SetErrorHandler(&errors);
    EXPECT_EQ(kSaxErrTooDeep, reader.Parse(deep.data(), deep.size()));
}


// Codes names by their text and counts how often it is asked.
class CountingCoder final : public ISAXNameCoder {
  public:
    int asked = 0;
    int32_t ElementNameCode(std::u16string_view n) override { return Code(n, 1000); }
    int32_t AttributeNameCode(std::u16string_view n) override { return Code(n, 2000); }
    int32_t NamespaceCode(std::u16string_view uri) override { return Code(uri, 3000); }

  private:
    int32_t Code(std::u16string_view text, int32_t base) {
        ++asked;
        return base + static_cast<int32_t>(text.size());
    }
};

// Logs "local/ns" codes of every element and its non-declaration attributes.
class CodeLog final : public ISAXContentHandler {
  public:
    explicit CodeLog(SaxReader& reader) : reader_(reader) {}
    std::vector<std::string> events;

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         ISAXAttributes* attributes) override {
        std::string line = Codes(reader_.ElementCodes());
        int count = 0;
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const char16_t* local = nullptr;
            int localLength = 0;
            attributes->getName(i, nullptr, nullptr, &local, &localLength, nullptr, nullptr);
            const SaxNameCodes codes = reader_.AttributeCodes(i);
            if (localLength > 0) {
                line += " " + Codes(codes);
            } else if (codes.local == kSaxDeclaration && codes.ns == kSaxNoNamespace) {
                line += " decl";
            }
        }
        events.push_back(line);
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*,
                       int) override {
        events.push_back("/" + Codes(reader_.ElementCodes()));
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }

  private:
    static std::string Codes(SaxNameCodes c) {
        return std::to_string(c.local) + "/" +
               (c.ns == kSaxNoNamespace ? std::string("-") : std::to_string(c.ns));
    }
    SaxReader& reader_;
};

TEST(SaxReaderTest, NameCodesAreAskedOncePerDistinctNameAndBinding) {
    SaxReader reader;
    CountingCoder coder;
    CodeLog log(reader);
    reader.SetContentHandler(&log);
    reader.SetNameCoder(&coder);
    // p is bound to a 1-unit URI, then rebound to a 3-unit one inside b;
    // xmlns="" takes c out of the default namespace.
    const std::string xml =
        "<p:a xmlns:p='u' xmlns='dd'><b x='1' p:yy='2'/><b x='3' p:yy='4'/>"
        "<b xmlns:p='uuu' p:yy='5'/><c xmlns=''/></p:a>";
    ASSERT_EQ(S_OK, reader.Parse(xml.data(), xml.size()));
    EXPECT_THAT(log.events,
                ElementsAre("1001/3001 decl decl", "1001/3002 2001/- 2002/3001", "/1001/3002",
                            "1001/3002 2001/- 2002/3001", "/1001/3002",
                            "1001/3002 decl 2002/3003", "/1001/3002", "1001/- decl", "/1001/-",
                            "/1001/3001"));
    // a, b, c; x, yy; u, dd, and uuu: the rebinding is coded anew. The
    // declarations ask nothing.
    EXPECT_EQ(8, coder.asked);
}

TEST(SaxReaderTest, ElementCodesFollowRebindingsOfTheSameName) {
    // The codes of a name are kept while the bindings stay as they were: the
    // same names met again under a rebound default namespace or prefix, and
    // after the rebinding is out of scope, must each carry their namespace,
    // at the start and at the end, however the document is read.
    const std::string xml =
        "<a xmlns='u' xmlns:p='uu'><b/><p:b/>"
        "<c xmlns='uuuu' xmlns:p='uuuuu'><b/><p:b/></c>"
        "<b/><p:b/><d xmlns=''><b/></d></a>";
    const std::vector<std::string> expected = {
        "1001/3001 decl decl", "1001/3001", "/1001/3001", "1001/3002", "/1001/3002",
        "1001/3004 decl decl", "1001/3004", "/1001/3004", "1001/3005", "/1001/3005",
        "/1001/3004",          "1001/3001", "/1001/3001", "1001/3002", "/1001/3002",
        "1001/- decl",         "1001/-",    "/1001/-",    "/1001/-",   "/1001/3001"};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        SaxReader reader;
        CountingCoder coder;
        CodeLog log(reader);
        reader.SetContentHandler(&log);
        reader.SetNameCoder(&coder);
        const HRESULT hr = mode == 0   ? reader.Parse(xml.data(), xml.size())
                           : mode == 1 ? reader.Scan(xml.data(), xml.size())
                                       : reader.Scan(xml.data(), xml.size(),
                                                     SaxReader::ScanChecks::kAllMarkup);
        ASSERT_EQ(S_OK, hr);
        EXPECT_THAT(log.events, ElementsAreArray(expected));
    }
}

// Keeps a view of the first attribute value of every element named "k",
// whose content it skips, and reads it back at each later event, until the
// next element is delivered.
class ValueKeeper final : public ISAXContentHandler {
  public:
    std::vector<std::string> events;

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return Check("enddoc"); }
    HRESULT startElement(const char16_t*, int, const char16_t* local, int localLength,
                         const char16_t*, int, ISAXAttributes* attributes) override {
        const std::u16string_view name(local, static_cast<size_t>(localLength));
        kept_ = {};
        int count = 0;
        attributes->getLength(&count);
        // Every value is converted, the first one kept.
        for (int i = count - 1; i >= 0; --i) {
            const char16_t* v = nullptr;
            int n = 0;
            if (attributes->getValue(i, &v, &n) != S_OK) return E_FAIL;
            if (name == u"k" && i == 0) kept_ = std::u16string_view(v, static_cast<size_t>(n));
        }
        events.push_back("<" + SaxEventLog::Utf8(local, localLength) + ">");
        return name == u"k" ? kSaxSkipSubtree : S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t* local, int localLength,
                       const char16_t*, int) override {
        return Check("</" + SaxEventLog::Utf8(local, localLength) + ">");
    }
    HRESULT characters(const char16_t* chars, int length) override {
        return Check("text:" + SaxEventLog::Utf8(chars, length));
    }
    std::string Kept() const { return SaxEventLog::Utf8(kept_.data(), int(kept_.size())); }

  private:
    HRESULT Check(std::string event) {
        if (!kept_.empty()) event += "=" + Kept();
        events.push_back(event);
        return S_OK;
    }
    std::u16string_view kept_;
};

// Gathers the values of every element's attributes as UTF-8.
class ValueLog final : public ISAXContentHandler {
  public:
    std::vector<std::string> values;

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         ISAXAttributes* attributes) override {
        int count = 0;
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const char16_t* v = nullptr;
            int n = 0;
            if (attributes->getValue(i, &v, &n) != S_OK) return E_FAIL;
            values.push_back(SaxEventLog::Utf8(v, n));
        }
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*,
                       int) override {
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }
};

// Values are widened several bytes at a time where they are plain ASCII: a
// reference, a character beyond ASCII or a normalised space at every place
// of values of every length up to past two such steps must come out as
// written, whichever way the document is read.
TEST(SaxReaderTest, AttributeValuesWidenAroundEveryKindOfCharacter) {
    struct Special {
        const char* markup;
        const char* text;
    };
    const Special specials[] = {
        {"&amp;", "&"},           {"&#38;", "&"},         {"&amp;#38;", "&#38;"},
        {"&lt;", "<"},            {"\t", " "},           {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},  {"", ""},
    };
    const std::string filler = "abcdefghijklmnopqrstuvwx";
    std::string xml = "<r>";
    std::vector<std::string> expected;
    for (size_t length = 0; length <= filler.size(); ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (const Special& sp : specials) {
                xml += "<e v='" + filler.substr(0, at) + sp.markup + filler.substr(at, length - at) +
                       "'/>";
                expected.push_back(filler.substr(0, at) + sp.text + filler.substr(at, length - at));
            }
        }
    }
    xml += "</r>";
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "Parse" : "Scan");
        SaxReader reader;
        ValueLog log;
        reader.SetContentHandler(&log);
        ASSERT_EQ(S_OK, mode == 0 ? reader.Parse(xml.data(), xml.size())
                                  : reader.Scan(xml.data(), xml.size()));
        EXPECT_EQ(expected, log.values);
    }
}

// A handler may keep a view of an attribute value until the next element it
// is given starts: skipped elements (read through by the parser and by a
// scan that checks all markup), text and end tags leave it in place, and
// after the parse it stays until the next one begins.
TEST(SaxReaderTest, AttributeValuesStayInPlaceUntilTheNextDeliveredElement) {
    // Values long enough that a reallocation of their storage would show.
    const std::string big(300, 'v');
    const std::string xml = "<r><k a='&amp;1&#x4E2D;' b='" + big + "' c='" + big +
                            "'>t<x q='" + big + "'/><x q='" + big +
                            "'>x</x></k>u<k a='2'/></r>";
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "Scan" : "Parse");
        SaxReader reader;
        ValueKeeper keeper;
        reader.SetContentHandler(&keeper);
        const HRESULT hr = scan ? reader.Scan(xml.data(), xml.size(), SaxReader::ScanChecks::kAllMarkup)
                                : reader.Parse(xml.data(), xml.size());
        ASSERT_EQ(S_OK, hr);
        EXPECT_THAT(keeper.events,
                    ElementsAre("<r>", "<k>", "</k>=&1\xE4\xB8\xAD",
                                "text:u=&1\xE4\xB8\xAD", "<k>", "</k>=2", "</r>=2",
                                "enddoc=2"));
        // After the parse too.
        EXPECT_EQ("2", keeper.Kept());
    }
}

// Logs the codes of attributes 0 and 1 at each start, and of attribute 0
// again at each end; elements named "s" are skipped.
class LateCodeLog final : public ISAXContentHandler {
  public:
    explicit LateCodeLog(SaxReader& reader) : reader_(reader) {}
    std::vector<std::string> events;

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t* local, int localLength,
                         const char16_t*, int, ISAXAttributes*) override {
        events.push_back(SaxEventLog::Utf8(local, localLength) + " " +
                         Codes(reader_.AttributeCodes(0)) + " " + Codes(reader_.AttributeCodes(1)));
        return std::u16string_view(local, size_t(localLength)) == u"s" ? kSaxSkipSubtree : S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t* local, int localLength,
                       const char16_t*, int) override {
        events.push_back("/" + SaxEventLog::Utf8(local, localLength) + " " +
                         Codes(reader_.AttributeCodes(0)));
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }

  private:
    static std::string Codes(SaxNameCodes c) {
        if (c.local == kSaxNoAttribute) return c.ns == kSaxNoNamespace ? "none" : "?";
        if (c.local == kSaxDeclaration) return c.ns == kSaxNoNamespace ? "decl" : "?";
        return std::to_string(c.local) + "/" +
               (c.ns == kSaxNoNamespace ? std::string("-") : std::to_string(c.ns));
    }
    SaxReader& reader_;
};

// Codes are given for the attributes of the element last delivered, and for
// none once another start has been read, even one the handler never sees.
TEST(SaxReaderTest, AttributeCodesKeepToTheElementLastDelivered) {
    const std::string xml = "<a x='1' xmlns:p='u'><b yy='2'/><s zzz='3'><t w='4'/></s></a>";
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan ? "Scan" : "Parse");
        SaxReader reader;
        CountingCoder coder;
        LateCodeLog log(reader);
        reader.SetContentHandler(&log);
        reader.SetNameCoder(&coder);
        const HRESULT hr = scan ? reader.Scan(xml.data(), xml.size(), SaxReader::ScanChecks::kAllMarkup)
                                : reader.Parse(xml.data(), xml.size());
        ASSERT_EQ(S_OK, hr);
        EXPECT_THAT(log.events, ElementsAre("a 2001/- decl", "b 2002/- none", "/b 2002/-",
                                            "s 2003/- none", "/s none", "/a none"));
    }
}

// Codes a name by its first unit and a URI by its length.
class LetterCoder final : public ISAXNameCoder {
  public:
    int32_t ElementNameCode(std::u16string_view n) override { return n.empty() ? 0 : n[0]; }
    int32_t AttributeNameCode(std::u16string_view n) override { return n.empty() ? 0 : n[0]; }
    int32_t NamespaceCode(std::u16string_view uri) override {
        return 3000 + static_cast<int32_t>(uri.size());
    }
};

// Logs each delivered event with the counts of element starts and ends so
// far. The children of every f that `filter` names are skipped: by the
// handler's own kSaxSkipSubtree, the handler counting the elements; or
// through the reader's child filter, the reader counting them in the
// handler's counters. An m empties the filter, so that it changes while its
// element is open.
class NumberingLog final : public ISAXContentHandler {
  public:
    NumberingLog(SaxReader& reader, bool useFilter) : reader_(reader), useFilter_(useFilter) {
        if (useFilter_) reader_.SetElementCounters(&starts_, &ends_);
    }
    std::vector<std::string> events;
    SaxChildFilter filter;
    int delivered = 0;  // startElement calls

    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override {
        events.push_back("end " + Counts());
        return S_OK;
    }
    HRESULT startElement(const char16_t*, int, const char16_t* local, int localLength,
                         const char16_t*, int, ISAXAttributes*) override {
        if (!useFilter_) ++starts_;
        ++delivered;
        const std::string name = SaxEventLog::Utf8(local, localLength);
        const bool skip = !useFilter_ && !open_.empty() && open_.back() == "f" &&
                          filter.Names(reader_.ElementCodes());
        open_.push_back(skip ? "skipped" : name);
        if (skip) return kSaxSkipSubtree;
        events.push_back("<" + name + " " + Counts());
        if (name == "m") {
            filter.Set('s', false);
            filter.Set('t', false);
        }
        if (name == "f" && useFilter_) reader_.SetChildFilter(&filter);
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t* local, int localLength,
                       const char16_t*, int) override {
        if (!useFilter_) {
            const auto skipped = static_cast<uint32_t>(reader_.SkippedElements());
            starts_ += skipped;
            ends_ += skipped + 1;
        }
        if (open_.back() != "skipped")
            events.push_back("</" + SaxEventLog::Utf8(local, localLength) + " " + Counts());
        open_.pop_back();
        return S_OK;
    }
    HRESULT characters(const char16_t* chars, int length) override {
        events.push_back(SaxEventLog::Utf8(chars, length) + " " + Counts());
        return S_OK;
    }

  private:
    std::string Counts() const { return std::to_string(starts_) + "/" + std::to_string(ends_); }
    SaxReader& reader_;
    bool useFilter_;
    uint32_t starts_ = 0;
    uint32_t ends_ = 0;
    std::vector<std::string> open_;
};

TEST(SaxReaderTest, ChildFiltersNumberElementsAsSkippingHandlersDo) {
    // s and t of the namespace u are passed over, directly inside an f
    // only: p rebound to another URI, an s of no namespace, s inside g or
    // inside a passed-over s, and anything after the m are delivered.
    const std::string xml =
        "<r xmlns:p='u' xmlns:q='vv'>"
        "<f>a<p:s k='1'><x/><f><p:s/></f></p:s>b<q:s/><p:t>t</p:t><s/>"
        "<p:s xmlns:p='vv'/><g><p:s/></g><p:s xmlns:p='u'><y/></p:s><p:t/>"
        "<m/><p:s/>c</f><p:s/><f><f><p:t><z/></p:t></f></f></r>";
    enum Read { kParse, kScanRead, kScanAll };
    for (const Read read : {kParse, kScanRead, kScanAll}) {
        SCOPED_TRACE(read);
        std::vector<std::string> logs[2];
        int delivered[2] = {};
        for (const bool useFilter : {false, true}) {
            SaxReader reader;
            LetterCoder coder;
            reader.SetNameCoder(&coder);
            NumberingLog log(reader, useFilter);
            log.filter.ns = 3001;
            log.filter.Set('s', true);
            log.filter.Set('t', true);
            reader.SetContentHandler(&log);
            const HRESULT hr =
                read == kParse ? reader.Parse(xml.data(), xml.size())
                               : reader.Scan(xml.data(), xml.size(),
                                             read == kScanAll ? SaxReader::ScanChecks::kAllMarkup
                                                              : SaxReader::ScanChecks::kReadMarkup);
            ASSERT_EQ(S_OK, hr);
            logs[useFilter] = log.events;
            delivered[useFilter] = log.delivered;
        }
        EXPECT_EQ(logs[0], logs[1]);
        ASSERT_FALSE(logs[1].empty());
        EXPECT_EQ("end 22/22", logs[1].back());
        // Four s and t are passed over, not delivered (the handler that
        // skips them receives their starts).
        EXPECT_EQ(delivered[0] - 4, delivered[1]);
    }
}
}  // namespace
