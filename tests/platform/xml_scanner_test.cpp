// The scanner against the libxml2 reader: on well-formed input both give the
// same events (names, namespaces, attributes, text, name codes, skipped
// counts) whatever the handler skips; on malformed input the scanner fails
// where it reads the fault and stays bounded where it skips it, and checking
// all markup it refuses what the parser refuses, after the same events.
#include "platform/xml_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "package/zip_archive.h"
#include "platform/sax_reader.h"
#include "support/sax_event_log.h"
#include "support/test_paths.h"

namespace {

using namespace mw::platform;
using mwtest::SaxErrorLog;
using mwtest::SaxEventLog;

// Codes by order of first request: two engines asking for the same names in
// the same order get the same codes.
class OrderCoder final : public ISAXNameCoder {
  public:
    int32_t ElementNameCode(std::u16string_view n) override { return Code(u"e:", n); }
    int32_t AttributeNameCode(std::u16string_view n) override { return Code(u"a:", n); }
    int32_t NamespaceCode(std::u16string_view n) override { return Code(u"n:", n); }
    int asked = 0;

  private:
    int32_t Code(std::u16string_view kind, std::u16string_view n) {
        ++asked;
        const auto [it, added] =
            codes_.emplace(std::u16string(kind) + std::u16string(n), int32_t(codes_.size()));
        return it->second;
    }
    std::map<std::u16string, int32_t> codes_;
};

// Logs what a structure reader sees: every delivered event with the codes of
// the names, and the count of each skipped subtree.
class StructureLog final : public ISAXContentHandler {
  public:
    SaxReader* reader = nullptr;
    std::function<bool(std::u16string_view local, int depth)> skip;
    SaxEventLog log;
    int depth = 0;

    HRESULT startDocument() override { return log.startDocument(); }
    HRESULT endDocument() override { return log.endDocument(); }
    HRESULT startElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                         const char16_t* q, int ql, ISAXAttributes* attributes) override {
        log.startElement(uri, ul, local, ll, q, ql, attributes);
        const SaxNameCodes codes = reader->ElementCodes();
        std::string line = " #" + std::to_string(codes.local) + "/" + std::to_string(codes.ns);
        int n = 0;
        attributes->getLength(&n);
        for (int i = 0; i < n; ++i) {
            const char16_t* al = nullptr;
            int all = 0;
            attributes->getName(i, nullptr, nullptr, &al, &all, nullptr, nullptr);
            if (all == 0) continue;  // a namespace declaration
            const SaxNameCodes a = reader->AttributeCodes(i);
            line += " " + std::to_string(a.local) + "/" + std::to_string(a.ns);
        }
        log.events.back() += line;
        ++depth;
        return skip && skip(std::u16string_view(local, ll), depth) ? kSaxSkipSubtree : S_OK;
    }
    HRESULT endElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                       const char16_t* q, int ql) override {
        --depth;
        log.endElement(uri, ul, local, ll, q, ql);
        if (const uint64_t n = reader->SkippedElements()) {
            log.events.back() += " skipped " + std::to_string(n);
        }
        return S_OK;
    }
    HRESULT characters(const char16_t* chars, int length) override {
        return log.characters(chars, length);
    }
};

struct ReadResult {
    HRESULT hr = S_OK;
    bool scanned = false;
    std::vector<std::string> events;
    size_t faults = 0;
    int codesAsked = 0;
};

using SkipRule = std::function<bool(std::u16string_view, int)>;

using Checks = SaxReader::ScanChecks;
enum class Engine { kParse, kScan, kScanAll };

ReadResult Read(std::string_view xml, Engine engine, const SkipRule& skip) {
    SaxReader reader;
    OrderCoder coder;
    StructureLog handler;
    SaxErrorLog errors;
    handler.reader = &reader;
    handler.skip = skip;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&errors);
    reader.SetNameCoder(&coder);
    ReadResult r;
    switch (engine) {
        case Engine::kParse:
            r.hr = reader.Parse(xml.data(), xml.size());
            break;
        case Engine::kScan:
            r.hr = reader.Scan(xml.data(), xml.size(), Checks::kReadMarkup);
            break;
        case Engine::kScanAll:
            r.hr = reader.Scan(xml.data(), xml.size(), Checks::kAllMarkup);
            break;
    }
    r.scanned = reader.Scanned();
    r.events = std::move(handler.log.events);
    r.faults = errors.codes.size();
    r.codesAsked = coder.asked;
    return r;
}

const SkipRule kSkipNothing;
const SkipRule kSkipRuns = [](std::u16string_view local, int) { return local == u"r"; };
const SkipRule kSkipDeep = [](std::u16string_view, int depth) { return depth >= 3; };
// As the content pass skips: elements it does not know.
const SkipRule kSkipUnknown = [](std::u16string_view local, int) {
    return local != u"r" && local != u"doc" && local != u"t" && local != u"a";
};
const SkipRule* const kRules[] = {&kSkipNothing, &kSkipRuns, &kSkipDeep, &kSkipUnknown};

// Both engines on well-formed input under each skip rule: the same events.
void ExpectSameEvents(std::string_view xml, const std::string& what, bool expectScanned = true) {
    for (const SkipRule* rule : kRules) {
        const ReadResult parsed = Read(xml, Engine::kParse, *rule);
        ASSERT_EQ(S_OK, parsed.hr) << what;
        for (Engine engine : {Engine::kScan, Engine::kScanAll}) {
            const ReadResult scanned = Read(xml, engine, *rule);
            EXPECT_EQ(S_OK, scanned.hr) << what;
            EXPECT_EQ(expectScanned, scanned.scanned) << what;
            EXPECT_EQ(parsed.events, scanned.events) << what;
            EXPECT_EQ(parsed.codesAsked, scanned.codesAsked) << what;
        }
    }
}

// Checking all markup, the scanner refuses a malformed document after the
// parser's events, under each skip rule.
void ExpectSameRefusal(std::string_view xml, const std::string& what) {
    for (const SkipRule* rule : kRules) {
        const ReadResult parsed = Read(xml, Engine::kParse, *rule);
        const ReadResult scanned = Read(xml, Engine::kScanAll, *rule);
        EXPECT_TRUE(Failed(parsed.hr)) << what;
        EXPECT_TRUE(Failed(scanned.hr)) << what;
        EXPECT_EQ(1u, scanned.faults) << what;
        EXPECT_EQ(parsed.events, scanned.events) << what;
    }
}

TEST(XmlScannerTest, TrickyWellFormedInputGivesTheParsersEvents) {
    const std::string longText(70000, 'x');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"declaration and misc",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='utf-8' standalone=\"yes\" ?>\n"
         "<!-- c --><?pi data?>\n<a/><!-- after -->\n<?end?>\n"},
        {"no declaration", "<a><b/></a>"},
        {"namespaces",
         "<w:document xmlns:w='urn:w' xmlns='urn:d'><w:body a='1' w:b='2' xml:space='preserve'>"
         "<inner><x:e xmlns:x='urn:x' xmlns:w='urn:w2'><w:f w:v='1'/></x:e><w:g/></inner>"
         "<plain xmlns=''><q/></plain></w:body></w:document>"},
        {"same local name in two namespaces",
         "<a xmlns:p='urn:1' xmlns:q='urn:2' p:x='1' q:x='2' x='3'/>"},
        {"quoting and references in values",
         "<a v1=\"it's\" v2='say \"hi\"' v3='&lt;&gt;&amp;&quot;&apos;' v4='&#65;&#x42;&#x1F600;'"
         " v5='a&amp;b&#38;c' v6='tab\tnl\ncr\r\ncr2\rend' v7='&#9;&#10;&#13;' v8='>'/>"},
        {"whitespace inside tags",
         "<a\n\tx = '1'\r\n  y\t=\"2\"  ><b\n/><c ></c\n  ></a  >"},
        {"text, references, CDATA, comments",
         "<a>one &amp; two<![CDATA[ <three> & ]]>&#x41;&#65536;&lt;<!-- c -->end\r\nline\rx"
         "<b>]</b>]]<c>]&gt;</c></a>"},
        {"multibyte names and text",
         "<\xC3\xA9l\xC3\xA9ment \xE6\x97\xA5='\xE2\x82\xAC'>caf\xC3\xA9 \xF0\x9F\x98\x80"
         "</\xC3\xA9l\xC3\xA9ment>"},
        {"processing instructions inside", "<a><?x y?><b/><?z?></a>"},
        {"skipped content with markup characters",
         "<doc><r a='&lt;' b=\"/>\" c='>'><t>a &gt; b</t><!-- <r> --><![CDATA[</r>]]>"
         "<?p </r>?><r/><r x='\"'></r></r><r/></doc>"},
        {"long text and attribute", "<a v='" + longText + "'>" + longText + "</a>"},
        {"NUL after the root ends the document", std::string("<a/><!-- c -->\0<junk", 20)},
        {"deep but allowed", [] {
             std::string s;
             for (int i = 0; i < 999; ++i) s += "<r>";
             for (int i = 0; i < 999; ++i) s += "</r>";
             return s;
         }()},
    };
    for (const auto& [what, xml] : cases) ExpectSameEvents(xml, what);
}

TEST(XmlScannerTest, DocumentsItDoesNotTakeGoToTheParser) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"UTF-16 with byte-order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
        {"other encoding", "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE9'/>"},
        {"version 1.1", "<?xml version='1.1'?><a/>"},
        {"space before the declaration", " <?xml version='1.0'?><a/>"},
        {"unquoted encoding", "<?xml version='1.0' encoding=?><a/>"},
    };
    for (const auto& [what, xml] : cases) {
        const ReadResult parsed = Read(xml, Engine::kParse, kSkipNothing);
        const ReadResult scanned = Read(xml, Engine::kScan, kSkipNothing);
        EXPECT_FALSE(scanned.scanned) << what;
        EXPECT_EQ(parsed.hr, scanned.hr) << what;
        EXPECT_EQ(parsed.events, scanned.events) << what;
    }
    // A document type declaration is refused as the parser refuses it.
    const ReadResult dtd = Read("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", Engine::kScan, kSkipNothing);
    EXPECT_FALSE(dtd.scanned);
    EXPECT_EQ(kSaxErrDtdProhibited, dtd.hr);
}

TEST(XmlScannerTest, FaultsInReadMarkupFailOnce) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"mismatched end", "<a><b></a></b>"},
        {"unclosed root", "<a><b/>"},
        {"undeclared entity", "<a>&nbsp;</a>"},
        {"undeclared entity in value", "<a v='&nbsp;'/>"},
        {"bad character reference", "<a>&#0;</a>"},
        {"'<' in a value", "<a v='<'/>"},
        {"repeated attribute", "<a v='1' v='2'/>"},
        {"repeated expanded name", "<a xmlns:p='u' xmlns:q='u' p:v='1' q:v='2'/>"},
        {"undeclared prefix", "<p:a/>"},
        {"no space between attributes", "<a x='1'y='2'/>"},
        {"unquoted value", "<a x=1/>"},
        {"control character", std::string("<a>\x01</a>")},
        {"invalid UTF-8", "<a>\xC3\x28</a>"},
        {"CDATA end in text", "<a>]]></a>"},
        {"text after the root", "<a/>x"},
        {"second root", "<a/><b/>"},
        {"reserved PI", "<a><?xml version='1.0'?></a>"},
        {"double hyphen in comment", "<a><!-- a -- b --></a>"},
        {"doctype inside", "<a><!DOCTYPE a></a>"},
        {"too deep", [] {
             std::string s;
             for (int i = 0; i < 1001; ++i) s += "<a>";
             return s;
         }()},
        // Names: characters beyond ASCII by the XML rules, as UTF-8.
        {"element name starting with a name character only", "<doc><\xC2\xB7x/></doc>"},
        {"element name with a character no name takes", "<doc><x\xC3\x97/></doc>"},
        {"attribute name with invalid UTF-8", "<doc><x a\xC3='1'/></doc>"},
        {"end tag with a character no name takes", "<doc><x></x\xC3\x97></doc>"},
        {"comment with a control character", std::string("<doc><!-- \x01 --></doc>")},
        {"comment with invalid UTF-8", "<doc><!-- \xE2\x82 --></doc>"},
        {"comment ending in three hyphens", "<doc><!-- a ---></doc>"},
        {"processing instruction with invalid UTF-8", "<doc><?pi \xFF?></doc>"},
        {"processing instruction target with a colon", "<doc><?a:b?></doc>"},
        {"processing instruction target with a bad character", "<doc><?pi\xC3\x97 x?></doc>"},
        {"reserved target in capitals", "<doc><?XmL x?></doc>"},
        {"invalid UTF-8 in CDATA", "<doc><![CDATA[\xC0\x80]]></doc>"},
        {"surrogate in text", "<doc>\xED\xA0\x80</doc>"},
        {"upper-case hexadecimal marker", "<doc>&#X41;</doc>"},
        {"comment after the root with a bad character", std::string("<doc/><!-- \x02 -->")},
        {"text after the root", "<doc/>\n x"},
        {"undeclared prefix deep inside", "<doc><r><x><p:y/></x></r></doc>"},
        // The parser hands on a start tag cut off where an attribute may
        // start, then fails.
        {"start tag cut by the end", "<doc><r a='1'"},
        {"start tag cut after a space", "<doc><r a='1' "},
        {"start tag cut by a control character", std::string("<doc><r\x01></r></doc>")},
        {"start tag cut by a NUL", std::string("<doc><r a='1' \0/></doc>", 22)},
        {"attribute cut by the end", "<doc><r a='1'b"},
        {"name cut by the end", "<doc><r"},
        {"name cut by a NUL", std::string("<doc><r\0\0/></doc>", 17)},
    };
    for (const auto& [what, xml] : cases) {
        const ReadResult parsed = Read(xml, Engine::kParse, kSkipNothing);
        const ReadResult scanned = Read(xml, Engine::kScan, kSkipNothing);
        EXPECT_TRUE(Failed(parsed.hr)) << what;
        EXPECT_TRUE(Failed(scanned.hr)) << what;
        EXPECT_EQ(1u, scanned.faults) << what;
        EXPECT_TRUE(scanned.scanned) << what;
        ExpectSameRefusal(xml, what);
    }
    // Names beyond ASCII that the rules take.
    ExpectSameEvents("<doc><\xC3\xA9x\xC2\xB7\xCC\x80 a\xE2\x80\xBF='1'/><?\xC3\xA9t d?></doc>",
                     "names beyond ASCII");
}

TEST(XmlScannerTest, TooManyAttributesAreRefused) {
    std::string xml = "<doc><r/><a";
    for (size_t i = 0; i <= kSaxMaxAttributes; ++i) xml += " a" + std::to_string(i) + "='1'";
    xml += "/></doc>";
    for (Engine engine : {Engine::kParse, Engine::kScan, Engine::kScanAll}) {
        EXPECT_EQ(kSaxErrTooManyAttributes, Read(xml, engine, kSkipNothing).hr);
        EXPECT_EQ(kSaxErrTooManyAttributes, Read(xml, engine, kSkipUnknown).hr);
    }
    // The parser refuses before any event; checking all markup, the scan
    // refuses too when its handler stopped before the element.
    SaxReader reader;
    SaxEventLog log;
    SaxErrorLog errors;
    log.failAt = 2;
    reader.SetContentHandler(&log);
    reader.SetErrorHandler(&errors);
    EXPECT_EQ(kSaxErrTooManyAttributes, reader.Scan(xml.data(), xml.size(), Checks::kAllMarkup));
    EXPECT_EQ(1u, errors.codes.size());
    SaxEventLog again;
    again.failAt = 2;
    reader.SetContentHandler(&again);
    EXPECT_EQ(E_FAIL, reader.Scan(xml.data(), xml.size(), Checks::kReadMarkup));
}

// Markup longer than a megabyte is checked by the parser after the scan, so
// that its own limits decide.
TEST(XmlScannerTest, UnusuallyLongMarkupGetsTheParsersVerdict) {
    const std::string comment = "<!--" + std::string(1500000, 'c') + "-->";
    ExpectSameEvents("<doc>" + comment + "<r/></doc>", "long comment");
    // A start tag beyond the parser's window of ten megabytes.
    std::string tag = "<doc><a";
    for (int i = 0; i < 11; ++i) tag += " v" + std::to_string(i) + "='" + std::string(999000, 'v') + "'";
    tag += "/></doc>";
    const ReadResult parsed = Read(tag, Engine::kParse, kSkipNothing);
    const ReadResult scanned = Read(tag, Engine::kScanAll, kSkipNothing);
    EXPECT_EQ(Failed(parsed.hr), Failed(scanned.hr));
}

TEST(XmlScannerTest, SkippedMarkupIsMatchedAndBounded) {
    // Faults the scanner finds inside skipped content, with the events
    // before them the parser's.
    for (const char* xml : {"<doc><r><x></r></doc>", "<doc><r><x>", "<doc><r><!-- </r></doc>",
                            "<doc><r a='></r></doc>", "<doc><r><![CDATA[</r></doc>"}) {
        const ReadResult scanned = Read(xml, Engine::kScan, kSkipRuns);
        EXPECT_EQ(kSaxErrMalformed, scanned.hr) << xml;
        EXPECT_EQ(1u, scanned.faults) << xml;
    }
    std::string deep = "<doc><r>";
    for (int i = 0; i < 2000; ++i) deep += "<x>";
    EXPECT_EQ(kSaxErrTooDeep, Read(deep, Engine::kScan, kSkipRuns).hr);
    std::string deepSelfClosing = "<doc><r>";
    for (int i = 0; i < 998; ++i) deepSelfClosing += "<x>";
    EXPECT_EQ(kSaxErrTooDeep, Read(deepSelfClosing + "<y/>", Engine::kScan, kSkipRuns).hr);
    EXPECT_EQ(kSaxErrTooDeep, Read(deepSelfClosing + "<y/>", Engine::kParse, kSkipRuns).hr);
    // What only the parser checks in skipped content: read through, counted;
    // checking all markup, refused as the parser refuses it.
    const std::vector<std::string> lax = {
        "<doc><r><x y='1' y='2'>&bad;\x01</x></r></doc>",
        "<doc><r><x y='1' y='2'/></r></doc>",
        "<doc><r>&bad;</r></doc>",
        "<doc><r><x>\x01</x></r></doc>",
        "<doc><r><p:x/></r></doc>",
        "<doc><r><x xmlns:p='u' xmlns:q='u' p:a='1' q:a='2'/></r></doc>",
        "<doc><r><x a=1/></r></doc>",
        "<doc><r><x a='1'b='2'/></r></doc>",
        "<doc><r><x a='<'/></r></doc>",
        "<doc><r><!-- a -- b --></r></doc>",
        "<doc><r><?xml version='1.0'?></r></doc>",
        "<doc><r><![CDATA[\x01]]></r></doc>",
        "<doc><r>]]></r></doc>",
        "<doc><r><x\xC3\x97/></r></doc>",
        "<doc><r><x></x ></r ></doc>",
    };
    for (size_t i = 0; i < lax.size(); ++i) {
        const std::string& xml = lax[i];
        const ReadResult read = Read(xml, Engine::kScan, kSkipRuns);
        if (i == 0) {
            EXPECT_EQ(S_OK, read.hr);
            EXPECT_THAT(read.events, ::testing::Contains(::testing::HasSubstr("</{}r r> skipped 1")));
        }
        if (i + 1 == lax.size()) {
            ExpectSameEvents(xml, xml);
        } else {
            ExpectSameRefusal(xml, xml);
        }
    }
}

// Names and text are compared and classified several bytes at a time: a
// difference or a byte that ends plain text at any position of a word must
// be seen, in names of every short length and text of every offset.
TEST(XmlScannerTest, NamesAndTextAtEveryOffsetOfAWord) {
    // Distinct names sharing prefixes, each of them ended and (in the skip
    // rules) skipped; values and text with a special byte at each offset.
    std::string xml = "<doc>";
    const std::string base = "abcdefghijklmnopqrst";
    for (size_t n = 1; n <= base.size(); ++n) {
        const std::string name = base.substr(0, n);
        std::string twin = name;
        twin.back() = 'Z';
        xml += "<" + name + " " + twin + "='v'><" + twin + "/><r><" + name + ">x</" + name +
               "></r></" + name + ">";
    }
    for (const char* special : {"&amp;", "\t", "\n", "\r\n", "\r", "]", "\xC3\xA9", "&#x41;"}) {
        for (size_t at = 0; at <= 33; ++at) {
            const std::string text = std::string(at, 'x') + special + std::string(33 - at, 'y');
            xml += "<t v='" + text + "' w=\"" + text + "\">" + text + "</t>";
        }
    }
    // Plain values of every length up to three words, copied in words.
    for (size_t n = 0; n <= 24; ++n) {
        std::string value;
        for (size_t k = 0; k < n; ++k) value += base[k % base.size()];
        xml += "<v a='" + value + "' b='" + value + "&amp;'/>";
    }
    xml += "</doc>";
    ExpectSameEvents(xml, "names and text at every offset");

    // An end tag that differs from its start tag in one byte, at every
    // position of names of every short length: refused read or skipped.
    for (size_t n = 1; n <= base.size(); ++n) {
        for (size_t at = 0; at < n; ++at) {
            const std::string name = base.substr(0, n);
            std::string wrong = name;
            wrong[at] = 'Z';
            const std::string what = name + " closed by " + wrong;
            ExpectSameRefusal("<doc><" + name + "></" + wrong + "></doc>", what);
            const std::string skipped = "<doc><r><" + name + "></" + wrong + "></r></doc>";
            EXPECT_EQ(kSaxErrMalformed, Read(skipped, Engine::kScan, kSkipRuns).hr) << what;
            // The skipped element's own end tag.
            const std::string own = "<doc><" + name + "><x/></" + wrong + "></doc>";
            EXPECT_EQ(kSaxErrMalformed, Read(own, Engine::kScan, kSkipUnknown).hr) << what;
        }
    }
}

// Skipped names, values, text and tags are searched a block of bytes at a
// time, the last bytes of the input one by one. A skipped element's name
// must end at the first byte the name rules do not take, wherever in a block
// that byte lies (a byte beyond ASCII is taken); and every prefix of a
// document, which ends each search at each point, must be refused as the
// parser refuses it.
TEST(XmlScannerTest, BlockSearchesEndWhereTheByteRulesSay) {
    const auto nameByte = [](unsigned c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == ':' || c >= 0x80;
    };
    for (unsigned c = 0; c < 256; ++c) {
        // These end the tag or start a value, whatever the name.
        if (c == '>' || c == '"' || c == '\'' || c == '/') continue;
        for (size_t k = 1; k <= 18; ++k) {
            const std::string name = std::string(k, 'a') + static_cast<char>(c) + "z";
            const std::string xml = "<doc><r><" + name + "></" + name + "></r></doc>";
            EXPECT_EQ(nameByte(c) ? S_OK : kSaxErrMalformed, Read(xml, Engine::kScan, kSkipRuns).hr)
                << "byte " << c << " after " << k;
        }
    }
    const std::string xml =
        "<doc><abcdefghijklmnopq v='0123456789abcdefghij' w=\"x&amp;y\">text of twenty bytes"
        "<r><x a='0123456789abcdef'>skipped &amp; text of some length</x><!-- c --></r>"
        "<t>\xC3\xA9 and more text</t></abcdefghijklmnopq><abcdefghijklmnopq/></doc>";
    ExpectSameEvents(xml, "whole");
    for (size_t n = 1; n < xml.size(); ++n) {
        const std::string prefix = xml.substr(0, n);
        ExpectSameRefusal(prefix, "prefix of " + std::to_string(n));
        for (const SkipRule* rule : kRules)
            EXPECT_TRUE(Failed(Read(prefix, Engine::kScan, *rule).hr)) << n;
    }
}

// The scanner remembers the name that followed each element's start and end
// and each attribute, and confirms it by its bytes: a remembered name must be
// taken only when the input spells exactly it. Each name of lengths around
// one and two words is remembered, then met again changed in its last byte,
// one byte shorter or longer, continued beyond ASCII, and in another order.
TEST(XmlScannerTest, RememberedNamesAreConfirmedByTheirBytes) {
    const std::string base = "abcdefghijklmnopqrs";
    std::vector<std::string> names;
    for (size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17}) {
        const std::string name = base.substr(0, n);
        std::string last = name;
        last.back() = 'Z';
        for (const std::string& other :
             {name + "t", name.substr(0, n - 1), last, name + "\xC3\xA9", name + "\xC2\xB7"}) {
            if (!other.empty()) names.push_back(other);
        }
        names.push_back(name);
    }
    std::string xml = "<doc>";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& a = names[i];
        const std::string& b = names[(i + 1) % names.size()];
        // As first child, as the sibling after an end and after an empty
        // element, and as attributes in one order and then the other.
        xml += "<p><" + a + " " + a + "='1' " + b + "='2'>x</" + a + "><" + b + "/><" + a +
               "/></p><p><" + b + " " + b + "='1' " + a + "='2'/><" + a + "></" + a + "></p>";
    }
    xml += "</doc>";
    ExpectSameEvents(xml, "remembered names");

    // A remembered name followed by a byte no name takes, by a NUL, or
    // given twice as an attribute; an end tag one byte off the start tag.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"element name continued by a character no name takes",
         "<doc><p><abcdefgh/></p><p><abcdefgh\xC3\x97/></p></doc>"},
        {"attribute name continued by a character no name takes",
         "<doc><x abcdefghi='1'/><x abcdefghi\xC3\x97='1'/></doc>"},
        {"element name followed by a NUL", std::string("<doc><ab/><ab/><ab\0/></doc>", 26)},
        {"remembered attribute given twice", "<doc><x a='1' b='2'/><x a='1' a='2'/></doc>"},
        {"remembered second attribute given twice", "<doc><x a='1' b='2'/><x b='1' b='2'/></doc>"},
        {"end tag shorter than the remembered start", "<doc><abcdefgh></abcdefgh><abcdefgh></abcdefg></doc>"},
        {"end tag longer than the remembered start", "<doc><abcdefgh></abcdefgh><abcdefgh></abcdefghi></doc>"},
        {"end tag with the last byte changed",
         "<doc><abcdefghijklmnop></abcdefghijklmnop><abcdefghijklmnop></abcdefghijklmnoZ></doc>"},
    };
    for (const auto& [what, bad] : refused) ExpectSameRefusal(bad, what);
}

// A handler that fails at any event (document start and end, element
// starts and ends) stops the scan there, as it stops the parser.
TEST(XmlScannerTest, HandlerStopsTheScan) {
    const std::string xml = "<a><b/><c>t</c></a>";
    for (int failAt = 0; failAt <= 9; ++failAt) {
        std::vector<std::string> events[2];
        HRESULT hr[2] = {};
        for (int scan = 0; scan < 2; ++scan) {
            SaxReader reader;
            SaxEventLog log;
            log.failAt = failAt;
            reader.SetContentHandler(&log);
            hr[scan] = scan ? reader.Scan(xml.data(), xml.size()) : reader.Parse(xml.data(), xml.size());
            events[scan] = log.events;
        }
        EXPECT_EQ(hr[0], hr[1]) << failAt;
        EXPECT_EQ(events[0], events[1]) << failAt;
    }
}

// One reader scanning one document after another: the scanner numbers each
// scan's names afresh, and the reader's names of one scan are not taken for
// those of the next. A document of more names than the reader keeps is read
// as the parser reads it.
TEST(XmlScannerTest, NamesOfEachScanAreItsOwn) {
    const std::string docs[] = {
        "<a xmlns:p='urn:p'><b p:x='1'/><c y='2'>t</c></a>",
        "<c><p:x xmlns:p='urn:q' b='3'><a y='4'/></p:x><b/></c>",
        "<b y='5'><a/></b>",
    };
    for (Engine engine : {Engine::kScan, Engine::kScanAll}) {
        SaxReader reader;
        OrderCoder coder;
        StructureLog handler;
        handler.reader = &reader;
        reader.SetContentHandler(&handler);
        reader.SetNameCoder(&coder);
        for (const std::string& xml : docs) {
            handler.log.events.clear();
            const Checks checks = engine == Engine::kScan ? Checks::kReadMarkup : Checks::kAllMarkup;
            ASSERT_EQ(S_OK, reader.Scan(xml.data(), xml.size(), checks));
            // Codes differ from a fresh reader's (the coder is shared): the
            // names and attributes are compared.
            std::vector<std::string> names;
            for (const std::string& e : handler.log.events) names.push_back(e.substr(0, e.find(" #")));
            std::vector<std::string> expected;
            for (const std::string& e : Read(xml, Engine::kParse, kSkipNothing).events)
                expected.push_back(e.substr(0, e.find(" #")));
            EXPECT_EQ(expected, names) << xml;
        }
    }
    std::string many = "<r xmlns:p='urn:p'>";
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        many += "<p:e" + n + " a" + n + "='" + n + "'><r/></p:e" + n + ">";
    }
    many += "</r>";
    ExpectSameEvents(many, "more distinct names than the reader keeps");
}

// Every main document, header and footer of the corpus.
TEST(XmlScannerTest, CorpusPartsGiveTheParsersEvents) {
    if (!mwtest::HaveCorpus()) GTEST_SKIP() << "no corpus";
    namespace fs = std::filesystem;
    size_t parts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(mwtest::CorpusDir())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".docx") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        ZipPackage package;
        if (bytes.size() > UINT32_MAX ||
            !package.Open(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size())))
            continue;
        std::vector<std::string> names = {"word/document.xml"};
        for (int i = 1; i <= 6; ++i) {
            names.push_back("word/header" + std::to_string(i) + ".xml");
            names.push_back("word/footer" + std::to_string(i) + ".xml");
        }
        for (const std::string& name : names) {
            Part part;
            if (package.GetPartUtf8(name, part) == 0) continue;
            ZipExpandBuffer xml;
            if (part.GetData(xml) != kZipOk) continue;
            const std::string_view text(reinterpret_cast<const char*>(xml.Data()), xml.Size());
            const std::string what = entry.path().filename().string() + ":" + name;
            const ReadResult parsed = Read(text, Engine::kParse, kSkipRuns);
            if (Failed(parsed.hr)) {
                // Malformed: reading skipped markup lax, the scanner need not
                // agree, only stay safe; checking all, it refuses.
                Read(text, Engine::kScan, kSkipRuns);
                if (Read(text, Engine::kScanAll, kSkipNothing).scanned) ExpectSameRefusal(text, what);
                continue;
            }
            ++parts;
            ExpectSameEvents(text, what, Read(text, Engine::kScan, kSkipNothing).scanned);
        }
    }
    EXPECT_GT(parts, 100u);
}

}  // namespace
