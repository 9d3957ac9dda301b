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

#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace bench;

struct Timing {
    double minMs = 0;
    double medianMs = 0;
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The minimum and the median of samples (at least one).
Timing Summarize(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return Timing{ms.front(), ms[ms.size() / 2]};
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
    *out = Summarize(std::move(ms));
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

    // Import and its floor, taken in turns so that a change in the machine's
    // load falls on both alike: a new input handle per import, outside the
    // timing. Besides the minimum and the median of each, the median of the
    // ratios of the turns is printed.
    HGLOBAL document = nullptr;
    MW_FILTER_PARAMS params{};
    uint16_t importCode = 0;
    size_t xmlBytes = 0;
    std::vector<double> importMs;
    std::vector<double> floorMs;
    std::vector<double> turnRatios;
    for (int i = 0; i < iterations; ++i) {
        HGLOBAL input = ToHandle(docx);
        if (document) GlobalFree(document);
        document = nullptr;
        FreeParamHandles(params);
        std::memset(&params, 0, sizeof params);
        params.hostVersion = 1800;
        uint64_t slot = 1800;
        auto start = Clock::now();
        importCode = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
        const double imported = Since(start);
        GlobalFree(input);
        if (importCode != 0) {
            std::printf("MV_Import failed with code %u\n", importCode);
            return 1;
        }
        document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
        start = Clock::now();
        if (!InflateAndParse(docx, &xmlBytes)) {
            std::printf("floor: an XML part of the input does not inflate or parse\n");
            return 1;
        }
        const double parsed = Since(start);
        importMs.push_back(imported);
        floorMs.push_back(parsed);
        turnRatios.push_back(imported / parsed);
    }
    const Timing import = Summarize(importMs);
    const Timing parseFloor = Summarize(floorMs);
    const Timing importRatio = Summarize(turnRatios);
    Print("MV_Import", import);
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
    std::printf("ratio import / parse floor   %8.2f (median of the turns, lowest %.2f)\n",
                importRatio.medianMs, importRatio.minMs);
    if (exportedOk)
        std::printf("ratio export / deflate floor %8.2f\n",
                    exportTime.medianMs / deflateFloor.medianMs);
    return 0;
}
