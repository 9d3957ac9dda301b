// Reads the input with both engines of the SAX reader, the libxml2 parser and
// the scanner (reading skipped markup lax, and checking all of it), under a
// handler that skips some subtrees as the import's passes do (chosen by the
// input's first byte): none may crash; where the parser takes the document
// the scanner gives the same events, skipped counts included; checking all
// markup, the scanner takes exactly what the parser takes and refuses the
// rest after the parser's events. The same holds for the input written twice
// in one root element.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sax_reader.h"
#include "support/sax_event_log.h"

namespace {

using mw::platform::ISAXAttributes;
using mw::platform::ISAXContentHandler;
using mw::platform::SaxReader;
using Checks = mw::platform::SaxReader::ScanChecks;
enum class Engine { kParse, kScan, kScanAll };

// Logs every event; skips the subtrees of elements at depths whose bit is
// set in `skipDepths` (bit 0: the root).
class SkippingLog final : public ISAXContentHandler {
  public:
    SaxReader* reader = nullptr;
    uint8_t skipDepths = 0;
    mwtest::SaxEventLog log;
    int depth = 0;

    HRESULT startDocument() override { return log.startDocument(); }
    HRESULT endDocument() override { return log.endDocument(); }
    HRESULT startElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                         const char16_t* q, int ql, ISAXAttributes* attributes) override {
        log.startElement(uri, ul, local, ll, q, ql, attributes);
        const bool skip = depth < 8 && ((skipDepths >> depth) & 1) != 0;
        ++depth;
        return skip ? mw::platform::kSaxSkipSubtree : S_OK;
    }
    HRESULT endElement(const char16_t* uri, int ul, const char16_t* local, int ll,
                       const char16_t* q, int ql) override {
        --depth;
        log.endElement(uri, ul, local, ll, q, ql);
        log.events.back() += " " + std::to_string(reader->SkippedElements());
        return S_OK;
    }
    HRESULT characters(const char16_t* chars, int length) override {
        return log.characters(chars, length);
    }
};

HRESULT Read(const uint8_t* data, size_t size, uint8_t skipDepths, Engine engine,
             SkippingLog& log) {
    SaxReader reader;
    mwtest::SaxErrorLog errors;
    log.reader = &reader;
    log.skipDepths = skipDepths;
    reader.SetContentHandler(&log);
    reader.SetErrorHandler(&errors);
    const HRESULT hr = engine == Engine::kParse  ? reader.Parse(data, size)
                       : engine == Engine::kScan ? reader.Scan(data, size, Checks::kReadMarkup)
                                                 : reader.Scan(data, size, Checks::kAllMarkup);
    if (errors.codes.size() > 1) __builtin_trap();  // one fatal error at most
    return hr;
}

[[noreturn]] void Differs(const char* what, HRESULT hr, const SkippingLog& parsed,
                          const SkippingLog& other) {
    std::fprintf(stderr, "%s (0x%08X)\n", what, static_cast<unsigned>(hr));
    const auto& x = parsed.log.events;
    const auto& y = other.log.events;
    for (size_t i = 0; i < x.size() || i < y.size(); ++i) {
        const std::string a = i < x.size() ? x[i] : "-";
        const std::string b = i < y.size() ? y[i] : "-";
        if (a != b) std::fprintf(stderr, "event %zu: %s | %s\n", i, a.c_str(), b.c_str());
    }
    std::abort();
}

void Compare(const uint8_t* data, size_t size, uint8_t skipDepths) {
    SkippingLog parsed, scanned, checked;
    const HRESULT parsedResult = Read(data, size, skipDepths, Engine::kParse, parsed);
    const HRESULT scannedResult = Read(data, size, skipDepths, Engine::kScan, scanned);
    const HRESULT checkedResult = Read(data, size, skipDepths, Engine::kScanAll, checked);
    if (Failed(parsedResult) != Failed(checkedResult)) {
        Differs("checking all markup, the scanner's verdict differs", checkedResult, parsed,
                checked);
    }
    // The parser refuses too many attributes before any event.
    if (parsedResult != mw::platform::kSaxErrTooManyAttributes &&
        parsed.log.events != checked.log.events) {
        Differs("checking all markup, the scanner's events differ", checkedResult, parsed,
                checked);
    }
    if (parsedResult != S_OK) return;  // malformed: the lax scan need not agree
    if (scannedResult != S_OK || parsed.log.events != scanned.log.events) {
        Differs("the scanner differs from the parser", scannedResult, parsed, scanned);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t skipDepths = data[0];
    ++data, --size;
    Compare(data, size, skipDepths);
    // The input twice in one root: the scanner remembers the names that
    // followed each name and confirms them by their bytes, so the second
    // copy meets remembered names where the first may differ from them.
    if (size <= 4096) {
        std::string twice = "<d>";
        twice.append(reinterpret_cast<const char*>(data), size);
        twice.append(reinterpret_cast<const char*>(data), size);
        twice += "</d>";
        Compare(reinterpret_cast<const uint8_t*>(twice.data()), twice.size(), skipDepths);
    }
    return 0;
}
