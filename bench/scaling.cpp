// `scaling [MAX] [SHAPE...]`: how import and export grow with the document.
// Each shape (paragraphs, runs, range and point bookmarks, distinct fonts,
// styles, comments, comments with replies, fields, form fields, sections,
// form fields among comments and revisions, table rows, revisions, inline
// pictures, attributes of one element)
// is generated at 10,000, 100,000 and 1,000,000 elements (up to MAX) and
// converted in a child process of its own, which prints:
//
//   - the import's time, its floor (inflate and SAX parse of the same
//     package) and their ratio, and the import's peak memory above what the
//     process held before it;
//   - the export's time, its floor (deflate of the XML it wrote) and their
//     ratio, and its peak memory above what the process held before it (the
//     host document is held before the export starts), with the size of the
//     host document and of the XML written;
//   - the user CPU time of the first import and the first export, in ms
//     (steadier than the times on a shared machine);
//   - the growth of time and memory over the previous size (ten times the
//     elements should give about ten times both).
//
// A child that runs longer than MWDOCX_BENCH_LIMIT seconds (default 300) is
// stopped and reported as such; one that needs more than MWDOCX_BENCH_MEMORY
// GiB of address space (default 8) fails its allocation. With
// MWDOCX_BENCH_SAVE=DIR each package is also written to DIR/SHAPE-N.docx,
// for a profiler; MWDOCX_BENCH_FIRST=N starts at another size than 10,000;
// MWDOCX_BENCH_IMPORT_ONLY=1 times the import and its floor alone.
// Not a test: nothing here asserts a time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Package;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident set size and its high-water mark, in bytes.
uint64_t StatusField(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::strtoull(line.c_str() + n + 1, nullptr, 10) * 1024;
    return 0;
}

// Resets the high-water mark to the current resident size (Linux 4.0 on).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// User CPU time of this process so far, in milliseconds.
double UserMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) * 1000.0 + double(usage.ru_utime.tv_usec) / 1000.0;
}

// Measures `step` once: milliseconds, user CPU milliseconds (when asked) and
// peak bytes above the start.
template <typename F>
bool Measure(F step, double* ms, uint64_t* peak, double* userMs = nullptr) {
    ResetPeak();
    const uint64_t base = StatusField("VmRSS:");
    const double user = UserMs();
    const auto start = Clock::now();
    const bool ok = step();
    *ms = Since(start);
    if (userMs) *userMs = UserMs() - user;
    const uint64_t high = StatusField("VmHWM:");
    *peak = high > base ? high - base : 0;
    return ok;
}

// The best of `reps` runs of `step` (after the measured one).
template <typename F>
double Best(int reps, double first, F step) {
    double best = first;
    for (int i = 1; i < reps; ++i) {
        const auto start = Clock::now();
        step();
        best = std::min(best, Since(start));
    }
    return best;
}

std::string Text(size_t i) {
    return "text " + std::to_string(i);
}

// --- the shapes: each makes a package of `n` elements of its kind.

Package Paragraphs(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) p.document += "<w:p><w:r><w:t>" + Text(i) + "</w:t></w:r></w:p>";
    return p;
}

Package Runs(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        if (i % 10 == 0) p.document += "<w:p>";
        p.document += std::string("<w:r>") + (i % 2 ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t>" +
                      Text(i) + " </w:t></w:r>";
        if (i % 10 == 9 || i + 1 == n) p.document += "</w:p>";
    }
    return p;
}

Package Bookmarks(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        p.document += "<w:p><w:bookmarkStart w:id=\"" + id + "\" w:name=\"b" + id +
                      "\"/><w:r><w:t>" + Text(i) + "</w:t></w:r><w:bookmarkEnd w:id=\"" + id +
                      "\"/></w:p>";
    }
    return p;
}

Package PointBookmarks(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        p.document += "<w:p><w:r><w:t>" + Text(i) + "</w:t></w:r><w:bookmarkStart w:id=\"" + id +
                      "\" w:name=\"p" + id + "\"/><w:bookmarkEnd w:id=\"" + id + "\"/></w:p>";
    }
    return p;
}

Package Fonts(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string font = "Font " + std::to_string(i);
        p.fonts += "<w:font w:name=\"" + font + "\"><w:family w:val=\"roman\"/></w:font>";
        p.document += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font +
                      "\"/></w:rPr><w:t>" + Text(i) + "</w:t></w:r></w:p>";
    }
    return p;
}

// Paragraph styles in chains of ten, each paragraph in its own.
Package Styles(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = "S" + std::to_string(i);
        p.styles += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"Style " +
                    std::to_string(i) + "\"/><w:basedOn w:val=\"" +
                    (i % 10 ? "S" + std::to_string(i - 1) : std::string("Normal")) +
                    "\"/><w:rPr><w:sz w:val=\"" + std::to_string(16 + i % 20) +
                    "\"/></w:rPr></w:style>";
        p.document += "<w:p><w:pPr><w:pStyle w:val=\"" + id + "\"/></w:pPr><w:r><w:t>" + Text(i) +
                      "</w:t></w:r></w:p>";
    }
    return p;
}

Package Comments(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        p.comments += "<w:comment w:id=\"" + id + "\" w:author=\"A\"><w:p><w:r><w:t>note " + id +
                      "</w:t></w:r></w:p></w:comment>";
        p.document += "<w:p><w:commentRangeStart w:id=\"" + id + "\"/><w:r><w:t>" + Text(i) +
                      "</w:t></w:r><w:commentRangeEnd w:id=\"" + id +
                      "\"/><w:r><w:commentReference w:id=\"" + id + "\"/></w:r></w:p>";
    }
    return p;
}

// A paragraph id: eight hex digits.
std::string HexId(size_t i) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", unsigned(i & 0x7FFFFFFF));
    return text;
}

// Comments in pairs: a comment and a reply to it over the same range (the
// reply's parent given in commentsExtended by the paragraph id).
Package Replies(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        const std::string paraId = HexId(i + 1);
        p.comments += "<w:comment w:id=\"" + id + "\" w:author=\"" + (i % 2 ? "B" : "A") +
                      "\"><w:p w14:paraId=\"" + paraId + "\"><w:r><w:t>note " + id +
                      "</w:t></w:r></w:p></w:comment>";
        p.commentsExtended += "<w15:commentEx w15:paraId=\"" + paraId + "\"";
        if (i % 2) {
            p.commentsExtended += " w15:paraIdParent=\"" + HexId(i) + "\"";
        }
        p.commentsExtended += " w15:done=\"0\"/>";
        if (i % 2 == 0) p.document += "<w:p>";
        p.document += "<w:commentRangeStart w:id=\"" + id + "\"/>";
        if (i % 2 == 0 && i + 1 < n)
            p.document += "<w:commentRangeStart w:id=\"" + std::to_string(i + 1) + "\"/>";
        if (i % 2 == 0) p.document += "<w:r><w:t>" + Text(i) + "</w:t></w:r>";
        if (i % 2 == 1 || i + 1 == n) {
            const size_t a = i - i % 2;
            for (size_t k = a; k <= i; ++k)
                p.document += "<w:commentRangeEnd w:id=\"" + std::to_string(k) +
                              "\"/><w:r><w:commentReference w:id=\"" + std::to_string(k) +
                              "\"/></w:r>";
            p.document += "</w:p>";
        }
    }
    return p;
}

Package Fields(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i)
        p.document += i % 2 ? "<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r>"
                              "</w:fldSimple></w:p>"
                            : "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
                              "<w:instrText> DATE </w:instrText></w:r><w:r><w:fldChar "
                              "w:fldCharType=\"separate\"/></w:r><w:r><w:t>1 May</w:t></w:r>"
                              "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    return p;
}

// A text form field named F`id`, its result "value".
std::string TextFormField(const std::string& id) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"F" + id +
           "\"/><w:enabled/><w:textInput/></w:ffData></w:fldChar></w:r><w:r>"
           "<w:instrText> FORMTEXT </w:instrText></w:r><w:r><w:fldChar "
           "w:fldCharType=\"separate\"/></w:r><w:r><w:t>value</w:t></w:r><w:r>"
           "<w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// Text form fields, each inside a bookmark of its name as word processors
// write them.
Package FormFields(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        p.document += "<w:p><w:bookmarkStart w:id=\"" + id + "\" w:name=\"F" + id + "\"/>" +
                      TextFormField(id) + "<w:bookmarkEnd w:id=\"" + id + "\"/></w:p>";
    }
    return p;
}

// Text form fields among as many comments and tracked insertions: every
// field's result deletion meets a story full of ranges behind it.
Package FormRanges(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        p.comments += "<w:comment w:id=\"" + id + "\" w:author=\"A\"><w:p><w:r><w:t>note " + id +
                      "</w:t></w:r></w:p></w:comment>";
        p.document += "<w:p><w:commentRangeStart w:id=\"" + id + "\"/><w:ins w:id=\"" + id +
                      "\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:t>" + Text(i) +
                      "</w:t></w:r></w:ins><w:commentRangeEnd w:id=\"" + id +
                      "\"/><w:r><w:commentReference w:id=\"" + id + "\"/></w:r>" +
                      TextFormField(id) + "</w:p>";
    }
    return p;
}

Package Sections(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i)
        p.document += "<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr></w:pPr>"
                      "<w:r><w:t>" +
                      Text(i) + "</w:t></w:r></w:p>";
    return p;
}

// Table rows of two cells, in tables of a thousand rows.
Package TableRows(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        if (i % 1000 == 0)
            p.document +=
                "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/>"
                "</w:tblGrid>";
        p.document += "<w:tr><w:tc><w:p><w:r><w:t>" + Text(i) +
                      "</w:t></w:r></w:p></w:tc><w:tc><w:p>"
                      "<w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr>";
        if (i % 1000 == 999 || i + 1 == n) p.document += "</w:tbl><w:p/>";
    }
    return p;
}

// Tracked insertions and deletions, one a paragraph, by two authors.
Package Revisions(size_t n) {
    Package p;
    for (size_t i = 0; i < n; ++i) {
        const std::string head =
            "<w:p><w:r><w:t xml:space=\"preserve\">" + Text(i) + " </w:t></w:r>";
        const std::string attributes = " w:id=\"" + std::to_string(i) + "\" w:author=\"" +
                                       (i % 4 < 2 ? "A" : "B") +
                                       "\" w:date=\"2024-01-01T00:00:00Z\">";
        p.document +=
            head +
            (i % 2 ? "<w:del" + attributes + "<w:r><w:delText>gone</w:delText></w:r></w:del></w:p>"
                   : "<w:ins" + attributes + "<w:r><w:t>added</w:t></w:r></w:ins></w:p>");
    }
    return p;
}

// Inline pictures, one a paragraph, all of one small PNG.
Package Pictures(size_t n) {
    Package p;
    p.image = bench::kOnePixelPng;
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i + 1);
        p.document +=
            "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"95250\" cy=\"95250\"/><wp:docPr "
            "id=\"" +
            id + "\" name=\"Picture " + id +
            "\"/><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
            "<pic:nvPicPr><pic:cNvPr id=\"" +
            id +
            "\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
            "r:embed=\"rIdImage1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
            "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/>"
            "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
            "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    }
    return p;
}

// One paragraph whose property element carries n attributes of a foreign
// namespace (which the import ignores).
Package Attributes(size_t n) {
    Package p;
    p.document = "<w:p><w:pPr><w:jc xmlns:x=\"urn:x\" w:val=\"left\"";
    for (size_t i = 0; i < n; ++i) p.document += " x:a" + std::to_string(i) + "=\"1\"";
    p.document += "/></w:pPr><w:r><w:t>text</w:t></w:r></w:p>";
    return p;
}

struct Shape {
    const char* name;
    Package (*make)(size_t);
};

constexpr Shape kShapes[] = {
    {"paragraphs", Paragraphs}, {"runs", Runs},         {"bookmarks", Bookmarks},
    {"points", PointBookmarks}, {"fonts", Fonts},       {"styles", Styles},
    {"comments", Comments},     {"replies", Replies},   {"fields", Fields},
    {"formfields", FormFields}, {"formranges", FormRanges}, {"sections", Sections},
    {"rows", TableRows},
    {"revisions", Revisions},   {"pictures", Pictures}, {"attributes", Attributes},
};

struct Result {
    int status = 0;  // 0 done, 1 import failed, 2 export failed
    uint32_t code = 0;
    double importMs = 0, parseMs = 0, exportMs = 0, deflateMs = 0;
    double importUserMs = 0, exportUserMs = 0;  // of the first run
    uint64_t importPeak = 0, exportPeak = 0, hostBytes = 0, inXml = 0, outXml = 0;
};

bool ImportOnly() {
    const char* text = std::getenv("MWDOCX_BENCH_IMPORT_ONLY");
    return text != nullptr && std::strcmp(text, "0") != 0;
}

// Converts one package and fills `r` (run in the child).
void Convert(const std::vector<uint8_t>& docx, size_t n, Result& r) {
    const int reps = n <= 10000 ? 5 : n <= 100000 ? 2 : 1;
    HGLOBAL document = nullptr;
    MW_FILTER_PARAMS params{};
    auto import = [&] {
        if (document) GlobalFree(document);
        bench::FreeParamHandles(params);
        std::memset(&params, 0, sizeof params);
        params.hostVersion = 1800;
        HGLOBAL input = bench::ToHandle(docx);
        uint64_t slot = 1800;
        r.code = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
        GlobalFree(input);
        document = r.code == 0 ? reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)) : nullptr;
        return r.code == 0;
    };
    if (!Measure(import, &r.importMs, &r.importPeak, &r.importUserMs)) {
        r.status = 1;
        return;
    }
    r.importMs = Best(reps, r.importMs, import);
    r.hostBytes = GlobalSize(document);
    size_t inXml = 0;
    auto parse = [&] { return bench::InflateAndParse(docx, &inXml); };
    uint64_t ignored = 0;
    Measure(parse, &r.parseMs, &ignored);
    r.parseMs = Best(reps, r.parseMs, parse);
    r.inXml = inXml;
    if (ImportOnly()) {
        GlobalFree(document);
        bench::FreeParamHandles(params);
        return;
    }

    std::vector<uint8_t> exported;
    auto exportStep = [&] {
        HGLOBAL output = nullptr;
        uint32_t size = 0;
        r.code = MV_Export(document, INVALID_HANDLE_VALUE, &output, &params, &size);
        if (r.code != 0) return false;
        GlobalFree(output);
        return true;
    };
    if (!Measure(exportStep, &r.exportMs, &r.exportPeak, &r.exportUserMs)) {
        r.status = 2;
        return;
    }
    r.exportMs = Best(reps, r.exportMs, exportStep);
    {
        HGLOBAL output = nullptr;
        uint32_t size = 0;
        MV_Export(document, INVALID_HANDLE_VALUE, &output, &params, &size);
        exported = bench::FromHandle(output);
        GlobalFree(output);
    }
    GlobalFree(document);
    bench::FreeParamHandles(params);
    const auto parts = bench::XmlParts(exported);
    for (const auto& part : parts) r.outXml += part.size();
    auto deflate = [&] { return bench::DeflateAll(parts); };
    Measure(deflate, &r.deflateMs, &ignored);
    r.deflateMs = Best(reps, r.deflateMs, deflate);
}

// Runs Convert in a child process (so that each peak is its own), stopped
// after `limit` seconds; false when the child did not finish.
bool RunChild(const std::vector<uint8_t>& docx, size_t n, unsigned limit, rlim_t memoryLimit,
              Result& r) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        alarm(limit);
        // A conversion that needs more memory than allowed fails with an
        // allocation error instead of pressing the whole machine.
        const rlimit memory{memoryLimit, memoryLimit};
        setrlimit(RLIMIT_AS, &memory);
        Result mine;
        Convert(docx, n, mine);
        const ssize_t wrote = write(fds[1], &mine, sizeof mine);
        _exit(wrote == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == ssize_t(sizeof r) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Mb(uint64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    size_t max = 1000000;
    int first = 1;
    if (argc > 1 && std::strspn(argv[1], "0123456789") == std::strlen(argv[1])) {
        max = std::strtoull(argv[1], nullptr, 10);
        first = 2;
    }
    std::vector<const Shape*> shapes;
    for (int i = first; i < argc; ++i) {
        for (const Shape& s : kShapes)
            if (std::strcmp(s.name, argv[i]) == 0) shapes.push_back(&s);
    }
    if (first == argc)
        for (const Shape& s : kShapes) shapes.push_back(&s);
    if (shapes.size() != size_t(argc - first) && first != argc) {
        std::fprintf(stderr, "usage: scaling [MAX] [SHAPE...]; shapes:");
        for (const Shape& s : kShapes) std::fprintf(stderr, " %s", s.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const char* limitText = std::getenv("MWDOCX_BENCH_LIMIT");
    const unsigned limit = limitText ? unsigned(std::atoi(limitText)) : 300;
    const char* save = std::getenv("MWDOCX_BENCH_SAVE");
    const char* memoryText = std::getenv("MWDOCX_BENCH_MEMORY");
    const rlim_t memoryLimit =
        rlim_t(memoryText ? std::strtoull(memoryText, nullptr, 10) : 8) << 30;
    const char* firstText = std::getenv("MWDOCX_BENCH_FIRST");
    const size_t firstSize = firstText ? std::max<size_t>(1, std::strtoull(firstText, nullptr, 10)) : 10000;

    std::printf("%-10s %8s %7s | %9s %8s %5s %8s | %9s %8s %5s %8s %7s %7s | %8s %8s | %6s %6s\n",
                "shape", "n", "xml MB", "import ms", "floor", "ratio", "peak MB", "export ms",
                "floor", "ratio", "peak MB", "host MB", "out MB", "imp user", "exp user",
                "time x", "mem x");
    for (const Shape* shape : shapes) {
        Result previous;
        bool havePrevious = false;
        for (size_t n = firstSize; n <= max; n *= 10) {
            const std::vector<uint8_t> docx = bench::BuildPackage(shape->make(n));
            if (save)
                std::ofstream(std::string(save) + "/" + shape->name + "-" + std::to_string(n) +
                                  ".docx",
                              std::ios::binary)
                    .write(reinterpret_cast<const char*>(docx.data()), std::streamsize(docx.size()));
            Result r;
            if (!RunChild(docx, n, limit, memoryLimit, r)) {
                std::printf("%-10s %8zu  did not finish within %u s\n", shape->name, n, limit);
                break;
            }
            if (r.status != 0) {
                std::printf("%-10s %8zu  %s failed with code %u\n", shape->name, n,
                            r.status == 1 ? "import" : "export", r.code);
                break;
            }
            std::printf("%-10s %8zu %7.1f | %9.1f %8.1f %5.2f %8.1f | %9.1f %8.1f %5.2f %8.1f %7.1f "
                        "%7.1f | %8.0f %8.0f |",
                        shape->name, n, Mb(r.inXml), r.importMs, r.parseMs, r.importMs / r.parseMs,
                        Mb(r.importPeak), r.exportMs, r.deflateMs,
                        r.deflateMs > 0 ? r.exportMs / r.deflateMs : 0.0,
                        Mb(r.exportPeak), Mb(r.hostBytes), Mb(r.outXml), r.importUserMs,
                        r.exportUserMs);
            if (havePrevious) {
                const double t = (r.importMs + r.exportMs) / (previous.importMs + previous.exportMs);
                const double m = double(std::max(r.importPeak, r.exportPeak)) /
                                 double(std::max<uint64_t>(1, std::max(previous.importPeak,
                                                                       previous.exportPeak)));
                std::printf(" %6.1f %6.1f", t, m);
            }
            std::printf("\n");
            std::fflush(stdout);
            previous = r;
            havePrevious = true;
        }
    }
    return 0;
}
