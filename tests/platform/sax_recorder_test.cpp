/*
 * Checks that XmlRecorder turns SAX events back into UTF-16 text which gives the same events when
 * parsed again. SaxReader parses a document and drives either the recorder, whose text is taken
 * out at the end, or an event log, whose list of strings is compared. Two tests go further: one
 * forwards only part of a document to the recorder, the other calls the recorder directly with
 * characters that XML forbids.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sax_reader.h"
#include "platform/xml_recorder.h"
#include "support/sax_event_log.h"

namespace {

using namespace mw::platform;
using mwtest::SaxErrorLog;
using mwtest::SaxEventLog;

// Parses `xml` into the recorder.
std::u16string Record(std::string_view xml, bool omitDeclaration = false) {
    // Declared before the reader, so it is destroyed after the reader that holds its address.
    XmlRecorder recorder;
    recorder.SetOmitXmlDeclaration(omitDeclaration);
    SaxReader reader;
    reader.SetContentHandler(&recorder);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failed parse the function goes on and returns whatever was written so far.
    EXPECT_EQ(S_OK, reader.Parse(xml.data(), xml.size()));
    return recorder.TakeOutput();
}

std::vector<std::string> EventsOfBytes(std::string_view xml) {
    SaxEventLog log;
    SaxReader reader;
    reader.SetContentHandler(&log);
    EXPECT_EQ(S_OK, reader.Parse(xml.data(), xml.size()));
    return log.events;
}

std::vector<std::string> EventsOfString(std::u16string_view xml) {
    SaxEventLog log;
    SaxErrorLog errors;
    SaxReader reader;
    reader.SetContentHandler(&log);
    reader.SetErrorHandler(&errors);
    EXPECT_EQ(S_OK, reader.ParseString(xml));
    // The streamed message is evaluated only when the check fails, so messages[0] is not read
    // while the list is empty.
    EXPECT_TRUE(errors.codes.empty()) << errors.messages[0];
    return log.events;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    AppendUtf16AsUtf8(out, s);
    return out;
}

TEST(XmlRecorderTest, RecordedTextParsesBackToTheSameEvents) {
    // The first document gathers the cases where text written back carelessly would change. A
    // literal tab or line break in an attribute is normalised to a space and a literal carriage
    // return in text becomes a line feed, so these must be written as references. The two CDATA
    // sections join to "x < y && ]]> z", whose "]]>" may not stand unescaped in text.
    const std::string documents[] = {
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
        "<w:txbxContent xmlns:w='urn:w' xmlns:w14='urn:w14' xmlns='urn:d'>\n"
        "  <w:p w14:paraId='1A2B'><w:r><w:t xml:space='preserve'> a &amp; b &lt;c&gt; ]]&gt; "
        "\xC3\xA9\xF0\x9F\x98\x80 </w:t></w:r></w:p>\n"
        "  <w:p><w:r><w:t><![CDATA[x < y && ]]]]><![CDATA[> z]]></w:t><w:br/></w:r></w:p>"
        "<plain xmlns='' v='&quot;q&quot; &apos;s&apos; &lt;&amp;&gt; &#9;tab&#10;nl&#13;cr'/>"
        "<w:t>line1&#13;&#10;line2\r\nline3&#13;</w:t>"
        "</w:txbxContent>",
        "<a/>",
        "<a x=''><b></b><c>\t</c></a>",
    };
    for (const auto& doc : documents) {
        SCOPED_TRACE(doc);
        // Leaving out the declaration must not alter the events, so both forms are held against
        // the same source.
        for (bool omit : {false, true}) {
            const std::u16string text = Record(doc, omit);
            SCOPED_TRACE(Utf8(text));
            EXPECT_EQ(EventsOfBytes(doc), EventsOfString(text));
        }
    }
}

TEST(XmlRecorderTest, WritesTheDeclarationUnlessOmittedAndEscapesMinimally) {
    const std::string doc =
        "<w:t xmlns:w='urn:w' xml:space='preserve' v='a\"b&lt;'>1 &lt; 2 &amp;&gt; \"q\"</w:t>";
    // The source has no declaration, so the one expected here is the recorder's own. Attributes
    // are written in double quotes, so a quote inside one becomes &quot; while quotes in text stay
    // as they are.
    EXPECT_EQ(
        u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>"
        u"<w:t xmlns:w=\"urn:w\" xml:space=\"preserve\" v=\"a&quot;b&lt;\">"
        u"1 &lt; 2 &amp;&gt; \"q\"</w:t>",
        Record(doc));
    // A start directly followed by its end collapses to the short form, even if the source wrote
    // both tags.
    EXPECT_EQ(u"<a><b/><c>x</c></a>", Record("<a><b></b><c>x</c></a>", true));
}

// The capture of a subtree: the recorder is started by hand with the
// namespace declarations in scope as attributes, then receives the events of
// the subtree only.
TEST(XmlRecorderTest, ASubtreeStartedWithTheNamespacesInScopeStandsAlone) {
    // Forwards to the recorder the events from the first txbxContent start tag to its matching end
    // tag and swallows the others.
    class SubtreeTap final : public ISAXContentHandler {
      public:
        XmlRecorder recorder;
        // Number of open elements, 1 at the root.
        int depth = 0;
        // Depth of the element being captured, or 0 while nothing is captured; 0 can't be a real
        // depth, as the root already has 1.
        int captureDepth = 0;
        // Keeps a later txbxContent from being appended to the finished recording.
        bool done = false;
        HRESULT startDocument() override { return S_OK; }
        HRESULT endDocument() override { return S_OK; }
        HRESULT startElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                             const char16_t* q, int ql, ISAXAttributes* attributes) override {
            // Counted before the test below, so that captureDepth is the element's own depth. In
            // the document used here txbxContent is at 5, after document, body, shape and textbox.
            ++depth;
            if (!done && captureDepth == 0 && std::u16string_view(local, ll) == u"txbxContent") {
                captureDepth = depth;
                // Takes the place of the element's own attributes, so w:x='1' is missing from the
                // recorded text. The prefixes are declared on the outer w:document, and without
                // them the subtree could not be parsed by itself.
                SaxAttributeList inScope;
                inScope.Add(u"", u"", u"xmlns:w", u"urn:w");
                inScope.Add(u"", u"", u"xmlns:v", u"urn:v");
                recorder.startDocument();
                return recorder.startElement(uri, ul, local, ll, q, ql, &inScope);
            }
            if (captureDepth != 0)
                return recorder.startElement(uri, ul, local, ll, q, ql, attributes);
            return S_OK;
        }
        HRESULT endElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                           const char16_t* q, int ql) override {
            HRESULT hr = S_OK;
            // Forwarded before the capture is closed, or the end tag of txbxContent itself would
            // be lost.
            if (captureDepth != 0) hr = recorder.endElement(uri, ul, local, ll, q, ql);
            if (depth == captureDepth) {
                recorder.endDocument();
                captureDepth = 0;
                done = true;
            }
            // Lowered last, so that an end tag is compared at the same depth as its start tag.
            --depth;
            return hr;
        }
        HRESULT characters(const char16_t* chars, int length) override {
            return captureDepth != 0 ? recorder.characters(chars, length) : S_OK;
        }
    };
    const std::string doc =
        "<w:document xmlns:w='urn:w' xmlns:v='urn:v'><w:body><v:shape><v:textbox>"
        "<w:txbxContent w:x='1'><w:p><w:r><w:t>in box</w:t></w:r></w:p></w:txbxContent>"
        "</v:textbox></v:shape><w:p/></w:body></w:document>";
    SubtreeTap tap;
    SaxReader reader;
    reader.SetContentHandler(&tap);
    ASSERT_EQ(S_OK, reader.Parse(doc.data(), doc.size()));
    const std::u16string text = tap.recorder.TakeOutput();
    EXPECT_EQ(
        u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>"
        u"<w:txbxContent xmlns:w=\"urn:w\" xmlns:v=\"urn:v\"><w:p><w:r><w:t>in box</w:t>"
        u"</w:r></w:p></w:txbxContent>",
        text);
    const auto events = EventsOfString(text);
    // Asserted, not just expected, because events[1] is read next.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ("<{urn:w}txbxContent w:txbxContent [{} xmlns:w=urn:w] [{} xmlns:v=urn:v]>",
              events[1]);
}

TEST(XmlRecorderTest, CharactersThatXmlCannotCarryAreLeftOut) {
    XmlRecorder recorder;
    recorder.SetOmitXmlDeclaration(true);
    SaxAttributeList attributes;
    // The literal is split after \xFFFF because a hex escape takes in every hex digit that
    // follows, and b is one.
    attributes.Add(u"", u"v", u"v",
                   u"a\x01\xFFFF"
                   u"b\U0001F600");
    ASSERT_EQ(S_OK, recorder.startElement(u"", 0, u"e", 1, u"e", 1, &attributes));
    // Holds a control character, a high surrogate without its low half, a low one without its high
    // half, a valid pair and a noncharacter. Only x, y, the pair and z may remain, and the call
    // still succeeds.
    const std::u16string text = u"x\x0B\xD800y\xDC00\U0001F600z\xFFFE";
    ASSERT_EQ(S_OK, recorder.characters(text.data(), static_cast<int>(text.size())));
    ASSERT_EQ(S_OK, recorder.endElement(u"", 0, u"e", 1, u"e", 1));
    EXPECT_EQ(u"<e v=\"ab\U0001F600\">xy\U0001F600z</e>", recorder.Output());
    EXPECT_EQ(5u, EventsOfString(recorder.Output()).size());

    recorder.Reset();
    EXPECT_TRUE(recorder.Output().empty());
    // An element without a name is refused with an error, unlike forbidden characters, which are
    // dropped silently.
    EXPECT_EQ(E_INVALIDARG, recorder.startElement(u"", 0, u"", 0, u"", 0, nullptr));
}

}  // namespace
