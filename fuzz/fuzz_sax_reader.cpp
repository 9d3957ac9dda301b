// Parses the input as an XML part through the SAX reader with a handler that
// records every event (and reads every attribute), and checks that what the
// XML recorder writes of those events parses back to the same events.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sax_reader.h"
#include "platform/xml_recorder.h"
#include "support/sax_event_log.h"

namespace {

using mw::platform::ISAXAttributes;
using mw::platform::ISAXContentHandler;

// Passes every event to the log and to the recorder.
class Tee final : public ISAXContentHandler {
  public:
    Tee(ISAXContentHandler* a, ISAXContentHandler* b) : a_(a), b_(b) {}
    HRESULT startDocument() override { return Both(a_->startDocument(), b_->startDocument()); }
    HRESULT endDocument() override { return Both(a_->endDocument(), b_->endDocument()); }
    HRESULT startElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                         const char16_t* q, int ql, ISAXAttributes* attributes) override {
        return Both(a_->startElement(uri, ul, local, ll, q, ql, attributes),
                    b_->startElement(uri, ul, local, ll, q, ql, attributes));
    }
    HRESULT endElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                       const char16_t* q, int ql) override {
        return Both(a_->endElement(uri, ul, local, ll, q, ql),
                    b_->endElement(uri, ul, local, ll, q, ql));
    }
    HRESULT characters(const char16_t* chars, int length) override {
        return Both(a_->characters(chars, length), b_->characters(chars, length));
    }

  private:
    static HRESULT Both(HRESULT x, HRESULT y) { return x < 0 ? x : y; }
    ISAXContentHandler* a_;
    ISAXContentHandler* b_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mwtest::SaxEventLog log;
    mwtest::SaxErrorLog errors;
    mw::platform::XmlRecorder recorder;
    Tee tee(&log, &recorder);
    mw::platform::SaxReader reader;
    reader.SetContentHandler(&tee);
    reader.SetErrorHandler(&errors);
    const HRESULT hr = reader.Parse(data, size);
    if (hr != S_OK) {
        if (errors.codes.size() > 1) __builtin_trap();  // one fatal error at most
        return 0;
    }
    // A whole document recorded and read again gives the same events.
    mwtest::SaxEventLog again;
    mw::platform::SaxReader second;
    second.SetContentHandler(&again);
    const std::u16string text = recorder.TakeOutput();
    const HRESULT hr2 = second.ParseString(text);
    if (hr2 != S_OK || again.events != log.events) {
        std::string utf8;
        mw::platform::AppendUtf16AsUtf8(utf8, text);
        std::fprintf(stderr, "recorded text does not parse back (0x%08X):\n%s\n",
                     static_cast<unsigned>(hr2), utf8.c_str());
        for (size_t i = 0; i < log.events.size() || i < again.events.size(); ++i) {
            const char* x = i < log.events.size() ? log.events[i].c_str() : "-";
            const char* y = i < again.events.size() ? again.events[i].c_str() : "-";
            if (std::string(x) != y) std::fprintf(stderr, "event %zu: %s | %s\n", i, x, y);
        }
        std::abort();
    }
    return 0;
}
