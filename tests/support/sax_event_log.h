// Test handlers for the SAX reader: a content handler that writes every event
// as one line of text (and can fail at a chosen event), and an error handler
// that keeps the fatal errors it receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sax_reader.h"

namespace mwtest {

// Events as lines:
//   "doc" / "enddoc"
//   "<{uri}local qname [{uri}local qname=value]...>"
//   "</{uri}local qname>"
//   "text:..."
// Strings are converted to UTF-8 for readable failure messages.
class SaxEventLog final : public mw::platform::ISAXContentHandler {
  public:
    std::vector<std::string> events;
    int textCalls = 0;
    // When >= 0, the event with this index (0-based) returns failWith.
    int failAt = -1;
    HRESULT failWith = E_FAIL;

    HRESULT startDocument() override { return Add("doc"); }
    HRESULT endDocument() override { return Add("enddoc"); }
    HRESULT startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                         int localNameLength, const char16_t* qName, int qNameLength,
                         mw::platform::ISAXAttributes* attributes) override {
        std::string line =
            "<" + Name(uri, uriLength, localName, localNameLength, qName, qNameLength);
        int count = 0;
        if (attributes->getLength(&count) != S_OK) return E_FAIL;
        for (int i = 0; i < count; ++i) {
            const char16_t *u, *l, *q, *v;
            int ul, ll, ql, vl;
            if (attributes->getName(i, &u, &ul, &l, &ll, &q, &ql) != S_OK) return E_FAIL;
            if (attributes->getValue(i, &v, &vl) != S_OK) return E_FAIL;
            line += " [" + Name(u, ul, l, ll, q, ql) + "=" + Utf8(v, vl) + "]";
        }
        return Add(line + ">");
    }
    HRESULT endElement(const char16_t* uri, int uriLength, const char16_t* localName,
                       int localNameLength, const char16_t* qName, int qNameLength) override {
        return Add("</" + Name(uri, uriLength, localName, localNameLength, qName, qNameLength) +
                   ">");
    }
    HRESULT characters(const char16_t* chars, int length) override {
        ++textCalls;
        return Add("text:" + Utf8(chars, length));
    }

    static std::string Utf8(const char16_t* s, int n) {
        std::string out;
        mw::platform::AppendUtf16AsUtf8(out, std::u16string_view(s, static_cast<size_t>(n)));
        return out;
    }

  private:
    static std::string Name(const char16_t* u, int ul, const char16_t* l, int ll, const char16_t* q,
                            int ql) {
        return "{" + Utf8(u, ul) + "}" + Utf8(l, ll) + " " + Utf8(q, ql);
    }
    HRESULT Add(std::string line) {
        const bool fail = failAt == static_cast<int>(events.size());
        events.push_back(std::move(line));
        return fail ? failWith : S_OK;
    }
};

class SaxErrorLog final : public mw::platform::ISAXErrorHandler {
  public:
    std::vector<HRESULT> codes;
    std::vector<std::string> messages;
    mw::platform::SaxLocator last;

    HRESULT fatalError(const mw::platform::SaxLocator& locator, const char16_t* message,
                       HRESULT errorCode) override {
        codes.push_back(errorCode);
        messages.push_back(
            SaxEventLog::Utf8(message, static_cast<int>(std::u16string_view(message).size())));
        last = locator;
        return S_OK;
    }
};

}  // namespace mwtest
