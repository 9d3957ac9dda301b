// `roundtrip DOCX [ITERATIONS]`: times, for one DOCX package, MV_Import,
// MV_Export of the host document it gives, and the floor that any conversion
// of that package pays: inflating its XML parts and parsing them with the SAX
// reader without handlers doing work, and deflating the parts the export
// wrote. Each step runs ITERATIONS times (default 5); the minimum and the
// median are printed in milliseconds, with the ratios of import and export to
// their floors. While the export is not available (it returns 9) only the
// import and the floor are timed, the deflate floor then over the input's
// parts.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "package/zip_format.h"
#include "platform/sax_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace zip = mw::zip;

struct Timing {
    double minMs = 0;
    double medianMs = 0;
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `step` `iterations` times; it gives the milliseconds of the work it
// timed, or a negative value when it failed (which ends the runs: false).
bool TimeSteps(int iterations, const std::function<double()>& step, Timing* out) {
    std::vector<double> ms;
    for (int i = 0; i < iterations; ++i) {
        const double t = step();
        if (t < 0) return false;
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    out->minMs = ms.front();
    out->medianMs = ms[ms.size() / 2];
    return true;
}

// Times the whole of `step`, which gives false when it failed.
bool Time(int iterations, const std::function<bool()>& step, Timing* out) {
    return TimeSteps(
        iterations,
        [&] {
            const auto start = Clock::now();
            return step() ? Since(start) : -1.0;
        },
        out);
}

uint32_t Load16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Load32(const uint8_t* p) {
    return Load16(p) | Load16(p + 2) << 16;
}

// The entries of an archive (its central directory, read in order); empty when
// no end record is found. The archive is the user's own file, so only the
// ranges are checked here; the entries are read through the library.
std::vector<Part> Entries(const std::vector<uint8_t>& bytes) {
    std::vector<Part> out;
    const uint8_t* data = bytes.data();
    const auto size = static_cast<uint32_t>(bytes.size());
    if (size < zip::kEndRecordSize) return out;
    for (uint32_t at = size - zip::kEndRecordSize + 1; at-- > 0;) {
        if (Load32(data + at) != zip::kEndRecordSignature) continue;
        const uint32_t count = Load16(data + at + zip::kEndTotalEntries);
        uint32_t p = Load32(data + at + zip::kEndDirectoryOffset);
        for (uint32_t i = 0; i < count && p + zip::kCentralHeaderSize <= at; ++i) {
            Part part;
            if (part.ReadFromDirectory(data, size, p, at - p) != kZipOk) break;
            out.push_back(part);
            p += uint32_t(zip::kCentralHeaderSize) + Load16(data + p + zip::kCentralNameLength) +
                 Load16(data + p + zip::kCentralExtraLength) +
                 Load16(data + p + zip::kCentralCommentLength);
        }
        break;
    }
    return out;
}

bool IsXmlPart(const std::string& name) {
    auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    return ends(".xml") || ends(".rels");
}

// A content handler that does nothing.
class NullHandler final : public mw::platform::ISAXContentHandler {
  public:
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         mw::platform::ISAXAttributes*) override {
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*, int) override {
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }
};

// Inflates every XML part of the archive and parses it with the SAX reader.
bool InflateAndParse(const std::vector<uint8_t>& archive, size_t* bytesOut) {
    mw::platform::SaxReader reader;
    NullHandler handler;
    reader.SetContentHandler(&handler);
    size_t total = 0;
    for (const Part& part : Entries(archive)) {
        if (!IsXmlPart(part.Name())) continue;
        std::vector<uint8_t> xml;
        if (part.GetData(xml) != kZipOk) return false;
        total += xml.size();
        if (reader.Parse(xml.data(), xml.size()) != S_OK) return false;
    }
    if (bytesOut) *bytesOut = total;
    return true;
}

// The expanded XML parts of an archive (outside the timing).
std::vector<std::vector<uint8_t>> XmlParts(const std::vector<uint8_t>& archive) {
    std::vector<std::vector<uint8_t>> out;
    for (const Part& part : Entries(archive)) {
        std::vector<uint8_t> xml;
        if (IsXmlPart(part.Name()) && part.GetData(xml) == kZipOk) out.push_back(std::move(xml));
    }
    return out;
}

bool DeflateAll(const std::vector<std::vector<uint8_t>>& parts) {
    for (const auto& bytes : parts) {
        Part part;
        if (part.SetData(bytes.data(), static_cast<uint32_t>(bytes.size())) != kZipOk) return false;
    }
    return true;
}

HGLOBAL ToHandle(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (h && !bytes.empty()) {
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
    }
    return h;
}

std::vector<uint8_t> FromHandle(HGLOBAL h) {
    std::vector<uint8_t> out(GlobalSize(h));
    if (!out.empty()) {
        std::memcpy(out.data(), GlobalLock(h), out.size());
        GlobalUnlock(h);
    }
    return out;
}

// The record is packed, so its handle fields are read and cleared one by one
// (no pointers to them).
void FreeParamHandles(MW_FILTER_PARAMS& params) {
    for (HGLOBAL h :
         {params.title, params.documentInfo, params.customProperties, params.protectionMarker})
        if (h) GlobalFree(h);
    params.title = nullptr;
    params.documentInfo = nullptr;
    params.customProperties = nullptr;
    params.protectionMarker = nullptr;
}

void Print(const char* what, const Timing& t) {
    std::printf("%-28s min %10.3f ms   median %10.3f ms\n", what, t.minMs, t.medianMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: roundtrip DOCX [ITERATIONS]\n");
        return 2;
    }
    const int iterations = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> docx{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    std::printf("%s: %zu bytes, %d iterations\n", argv[1], docx.size(), iterations);

    // Import: a new input handle per run, outside the timing.
    HGLOBAL document = nullptr;
    MW_FILTER_PARAMS params{};
    Timing import;
    uint16_t importCode = 0;
    const bool imported = TimeSteps(
        iterations,
        [&]() -> double {
            HGLOBAL input = ToHandle(docx);
            if (document) GlobalFree(document);
            document = nullptr;
            FreeParamHandles(params);
            std::memset(&params, 0, sizeof params);
            params.hostVersion = 1800;
            uint64_t slot = 1800;
            const auto start = Clock::now();
            importCode = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
            const double ms = Since(start);
            GlobalFree(input);
            if (importCode != 0) return -1.0;
            document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
            return ms;
        },
        &import);
    if (!imported) {
        std::printf("MV_Import failed with code %u\n", importCode);
        return 1;
    }
    Print("MV_Import", import);

    size_t xmlBytes = 0;
    Timing parseFloor;
    if (!Time(
            iterations, [&] { return InflateAndParse(docx, &xmlBytes); }, &parseFloor)) {
        std::printf("floor: an XML part of the input does not inflate or parse\n");
        return 1;
    }
    Print("floor: inflate + SAX parse", parseFloor);
    std::printf("%-28s %zu bytes of XML\n", "", xmlBytes);

    // Export, to memory.
    std::vector<uint8_t> exported;
    uint16_t exportCode = 0;
    Timing exportTime;
    const bool exportedOk = TimeSteps(
        iterations,
        [&]() -> double {
            HGLOBAL output = nullptr;
            uint32_t size = 0;
            const auto start = Clock::now();
            exportCode = MV_Export(document, INVALID_HANDLE_VALUE, &output, &params, &size);
            const double ms = Since(start);
            if (exportCode != 0) return -1.0;
            exported = FromHandle(output);
            GlobalFree(output);
            return ms;
        },
        &exportTime);
    GlobalFree(document);
    FreeParamHandles(params);

    const auto parts = XmlParts(exportedOk ? exported : docx);
    Timing deflateFloor;
    if (!Time(
            iterations, [&] { return DeflateAll(parts); }, &deflateFloor)) {
        std::printf("floor: deflate failed\n");
        return 1;
    }
    if (exportedOk) {
        Print("MV_Export", exportTime);
        std::printf("%-28s %zu bytes\n", "", exported.size());
        Print("floor: deflate (exported)", deflateFloor);
    } else {
        std::printf("MV_Export returned %u: not timed\n", exportCode);
        Print("floor: deflate (input)", deflateFloor);
    }

    std::printf("ratio import / parse floor   %8.2f\n", import.medianMs / parseFloor.medianMs);
    if (exportedOk)
        std::printf("ratio export / deflate floor %8.2f\n",
                    exportTime.medianMs / deflateFloor.medianMs);
    return 0;
}
