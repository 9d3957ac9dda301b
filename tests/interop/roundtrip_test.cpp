// Round trip through independent readers: every sound package of the shared
// corpus is imported and exported again with the host driver (`mwdocx
// roundtrip`); the exported package must validate against the
// WordprocessingML schemas, open in python-docx and convert to text in
// LibreOffice. The test reports, per document, the share of the original's
// words (LibreOffice's text of the original) that the round trip keeps, and
// counts the structures of the exported main document part (tables, cells,
// numbered paragraphs, fields, hyperlinks, drawings, content controls).
// LibreOffice's text holds the text of tracked insertions and deletions
// alike, in the original and in the copy.
//
// tests/data/corpus_baseline.tsv holds what each document reached before: a
// document whose share falls below its row by more than kShareTolerance, or
// any of whose counts falls, fails the test; a document that rises above its
// row is printed, and MWDOCX_UPDATE_BASELINE=1 rewrites the file from the
// run, so that an improvement lands together with its new baseline. Rows of
// documents the corpus no longer holds are skipped (and kept on a rewrite);
// documents without a row are reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "package/zip_archive.h"
#include "support/test_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kWorkers = 8;
constexpr int kToolTimeoutSeconds = 120;
constexpr int kOfficeTimeoutSeconds = 180;
constexpr double kGoodShare = 0.95;
// How far a document's word share may fall below its baseline row before
// the test fails (LibreOffice's text of one package is stable; this absorbs
// the rounding of the stored share).
constexpr double kShareTolerance = 0.005;
const char* const kBaselineFile = "/tests/data/corpus_baseline.tsv";
const char* const kUpdateBaselineVariable = "MWDOCX_UPDATE_BASELINE";
const char* const kPython = "/usr/bin/python3";
const char* const kOffice = "soffice";

// Opens a package with python-docx and reads its paragraphs and sections.
const char* const kPythonDocxOpen =
    "import sys, docx\n"
    "d = docx.Document(sys.argv[1])\n"
    "n = sum(len(p.text) >= 0 for p in d.paragraphs)\n"
    "s = len(d.sections)\n"
    "print(n, s)\n";

// Runs `argv` (argv[0] looked up in PATH) in a process group of its own with
// standard output and error appended to `logPath`. Returns the exit status,
// or -1 when it could not start, was killed, or ran past `timeoutSeconds`
// (its process group is then killed).
int RunProcess(const std::vector<std::string>& argv, const std::string& logPath,
               int timeoutSeconds) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            // The leader is not reaped yet, so the group id is still ours.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Windows-1252 characters of the bytes 0x80..0x9F; the five bytes it leaves
// undefined stand for themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// A symbol-font character has two spellings: U+F020..U+F0FF in the font's
// private-use area, or the Windows-1252 character of its low byte (the form
// the import keeps, in the same font). LibreOffice writes each as spelled,
// so both texts are compared with the private-use form folded to the other.
std::string FoldSymbolPrivateUse(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b0 = uint8_t(text[i]);
        if (b0 == 0xEF && i + 2 < text.size()) {
            const auto b1 = uint8_t(text[i + 1]);
            const auto b2 = uint8_t(text[i + 2]);
            const char32_t c = char32_t(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && c >= 0xF020 && c <= 0xF0FF) {
                const uint8_t low = uint8_t(c & 0xFF);
                AppendUtf8(out, low >= 0x80 && low <= 0x9F ? kCp1252High[low - 0x80] : low);
                i += 2;
                continue;
            }
        }
        out.push_back(char(b0));
    }
    return out;
}

// The words of a UTF-8 text: maximal runs without ASCII white space and
// without no-break spaces, symbol characters folded; a leading byte-order
// mark is dropped.
std::vector<std::string> Words(std::string_view input) {
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    const std::string folded = FoldSymbolPrivateUse(input);
    const std::string_view text = folded;
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool nbsp = c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0';
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || nbsp) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            if (nbsp) ++i;
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The share of the original's words that the copy keeps, counting each
// word as often as it occurs in both (1 for an original without words).
double WordShare(std::string_view original, std::string_view copy) {
    std::map<std::string, long> count;
    long total = 0;
    for (std::string& w : Words(original)) {
        ++count[std::move(w)];
        ++total;
    }
    if (total == 0) return 1.0;
    long kept = 0;
    for (const std::string& w : Words(copy)) {
        auto it = count.find(w);
        if (it != count.end() && it->second > 0) {
            --it->second;
            ++kept;
        }
    }
    return double(kept) / double(total);
}

TEST(RoundTripWords, ShareCountsWordsAsOftenAsBothHoldThem) {
    struct Case {
        const char* original;
        const char* copy;
        double share;
    };
    const Case cases[] = {
        {"", "", 1.0},
        {"", "extra words", 1.0},
        {"one two three four", "one two three four", 1.0},
        {"one two three four", "four three two one", 1.0},
        {"one two three four", "one two", 0.5},
        {"a a a a", "a", 0.25},
        {"a b", "a a a a", 0.5},
        {"\xEF\xBB\xBFword\r\nnext\tlast", "word next last", 1.0},
        {"no\xC2\xA0"
         "break",
         "no break", 1.0},
        {"Case", "case", 0.0},
        // Symbol characters: the private-use spelling equals the Windows-1252
        // one of its low byte (U+F0B7 is the middle dot, U+F094 a quotation
        // mark); other private-use characters stay as they are.
        {"\xEF\x82\xB7 a\xEF\x82\x94", "\xC2\xB7 a\xE2\x80\x9D", 1.0},
        {"\xEF\x80\xA8", "(", 1.0},
        {"\xEF\x80\x9F \xEE\x80\x80", "\x1F \xEE\x80\x80", 0.5},
        {"\xEF\x84\x80", "\xC4\x80", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(WordShare(c.original, c.copy), c.share)
            << '"' << c.original << "\" / \"" << c.copy << '"';
    }
}

// True for the files the corpus README names as broken, hostile or
// encrypted input, and for anything that is not a zip package.
bool IsSoundPackage(const fs::path& path) {
    const std::string file = path.filename().string();
    const size_t cut = file.rfind("__");
    const std::string stem = cut == std::string::npos ? file : file.substr(cut + 2);
    if (stem.rfind("clusterfuzz-testcase-", 0) == 0 || stem.rfind("crash-", 0) == 0) return false;
    static const char* const kNamed[] = {"truncated62886.docx", "zero-length.docx",
                                         "ExternalEntityInText.docx", "protected_agile.docx"};
    for (const char* n : kNamed) {
        if (stem == n) return false;
    }
    if (stem.rfind("OPCCompliance_", 0) == 0 && stem.find("FAIL") != std::string::npos) {
        return false;
    }
    // The encrypted "*password*" files (and any other compound file) are
    // not zip packages.
    char magic[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(magic, sizeof magic);
    return in.gcount() == 4 && std::string_view(magic, 4) == std::string_view("PK\x03\x04", 4);
}

// The bytes of a package's word/document.xml; false, with the reason in
// `error`, when the package or the part cannot be read.
bool ReadMainPart(const fs::path& path, std::string& xml, std::string& error) {
    const std::string bytes = ReadAll(path);
    ZipPackage zip;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()))) {
        error = "unreadable package";
        return false;
    }
    Part part;
    std::vector<uint8_t> data;
    if (zip.GetPartUtf8("word/document.xml", part) != 1 || part.GetData(data) != 0) {
        error = "no word/document.xml";
        return false;
    }
    xml.assign(reinterpret_cast<const char*>(data.data()), data.size());
    return true;
}

// The structures counted in an exported main document part, in the order of
// the baseline's columns.
enum Structure : size_t {
    kTables,
    kCells,
    kNumberedParagraphs,
    kFields,
    kHyperlinks,
    kDrawings,
    kContentControls,
    kStructureCount
};
constexpr const char* kStructureNames[kStructureCount] = {
    "tables", "cells", "numbered", "fields", "hyperlinks", "drawings", "controls"};
using StructureCounts = std::array<long, kStructureCount>;

// Counts the start tags of the structures by their element names, as the
// export writes them: w:tbl, w:tc, w:numPr (one per numbered paragraph),
// w:fldSimple and w:fldChar of type "begin", w:hyperlink, w:drawing, w:pict
// and w:object, w:sdt. Comments, CDATA sections and processing instructions
// are skipped.
StructureCounts CountStructures(std::string_view xml) {
    struct Row {
        std::string_view name;
        Structure structure;
    };
    static constexpr Row kRows[] = {
        {"w:tbl", kTables},          {"w:tc", kCells},       {"w:numPr", kNumberedParagraphs},
        {"w:fldSimple", kFields},    {"w:fldChar", kFields}, {"w:hyperlink", kHyperlinks},
        {"w:drawing", kDrawings},    {"w:pict", kDrawings},  {"w:object", kDrawings},
        {"w:sdt", kContentControls},
    };
    StructureCounts counts{};
    size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i + 1);
        if (rest.substr(0, 3) == "!--") {
            const size_t end = xml.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        if (rest.substr(0, 8) == "![CDATA[") {
            const size_t end = xml.find("]]>", i + 9);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        ++i;
        if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '!') continue;
        const size_t nameEnd = rest.find_first_of(" \t\r\n/>");
        if (nameEnd == std::string_view::npos) break;
        const std::string_view name = rest.substr(0, nameEnd);
        for (const Row& row : kRows) {
            if (row.name != name) continue;
            if (name == "w:fldChar") {
                const std::string_view tag = rest.substr(0, rest.find('>'));
                if (tag.find("w:fldCharType=\"begin\"") == std::string_view::npos &&
                    tag.find("w:fldCharType='begin'") == std::string_view::npos) {
                    break;
                }
            }
            ++counts[row.structure];
            break;
        }
    }
    return counts;
}

TEST(CorpusBaseline, CountsStructuresByElementName) {
    const char* const xml =
        "<?xml version=\"1.0\"?><w:document><w:body>"
        "<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc><w:tbl><w:tr><w:tc/></w:tr></w:tbl></w:tc>"
        "</w:tr></w:tbl><w:tblGrid/><w:tcPr/>"
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/></w:numPr></w:pPr></w:p>"
        "<w:p><w:fldSimple w:instr=\"PAGE\"/><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        "<w:hyperlink r:id=\"rId4\"><w:r/></w:hyperlink><w:hyperlinks/>"
        "<w:r><w:drawing/></w:r><w:r><w:pict/></w:r><w:r><w:object/></w:r><a:tbl/>"
        "<w:sdt><w:sdtPr/><w:sdtContent/></w:sdt>"
        "<!-- <w:tbl> --><![CDATA[<w:sdt>]]>"
        "</w:body></w:document>";
    const StructureCounts counts = CountStructures(xml);
    const StructureCounts expected = {2, 3, 1, 2, 1, 3, 1};
    for (size_t k = 0; k < kStructureCount; ++k) {
        EXPECT_EQ(counts[k], expected[k]) << kStructureNames[k];
    }
    // Cut documents end the count instead of reading past them.
    EXPECT_EQ(CountStructures("<w:tbl><w:t")[kTables], 1);
    EXPECT_EQ(CountStructures("<!-- <w:tbl>")[kTables], 0);
}

// What the round trip of one document reached: its word share (when the
// original has words LibreOffice can read) and the structure counts of the
// exported package.
struct Fidelity {
    bool hasShare = false;
    double share = 0.0;
    StructureCounts counts{};
};

std::string FormatShare(const Fidelity& f) {
    if (!f.hasShare) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", f.share);
    return text;
}

// One baseline row: the corpus path, the share (or "-"), the counts.
std::string FormatRow(const std::string& path, const Fidelity& f) {
    std::string row = path + "\t" + FormatShare(f);
    for (long n : f.counts) row += "\t" + std::to_string(n);
    return row;
}

std::string BaselineHeader() {
    std::string header =
        "# The corpus round trip's baseline, one row per sound corpus document: its path\n"
        "# under the corpus root, the word share the round trip keeps (\"-\" where the\n"
        "# original has no words to compare) and the structures counted in the exported\n"
        "# word/document.xml. Written by MWDOCX_UPDATE_BASELINE=1 ctest -L interop.\n"
        "path\tshare";
    for (const char* name : kStructureNames) header += std::string("\t") + name;
    return header + "\n";
}

// Reads baseline rows ("#" lines and the column header skipped); false with
// the offending line in `error` for a row that does not parse.
bool ParseBaseline(std::istream& in, std::map<std::string, Fidelity>& rows, std::string& error) {
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#' || line.rfind("path\t", 0) == 0) continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        Fidelity f;
        bool ok = fields.size() == 2 + kStructureCount && !fields[0].empty();
        if (ok && fields[1] != "-") {
            char* end = nullptr;
            f.share = std::strtod(fields[1].c_str(), &end);
            f.hasShare = true;
            ok = end != fields[1].c_str() && *end == 0 && f.share >= 0 && f.share <= 1;
        }
        for (size_t k = 0; ok && k < kStructureCount; ++k) {
            const std::string& field = fields[2 + k];
            char* end = nullptr;
            f.counts[k] = std::strtol(field.c_str(), &end, 10);
            ok = !field.empty() && *end == 0 && f.counts[k] >= 0;
        }
        if (!ok || !rows.emplace(fields[0], f).second) {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    return true;
}

enum class Verdict { kSame, kFell, kRose };

// Compares a document's run with its baseline row: it fell when its share
// is more than kShareTolerance below the row's or any count is below the
// row's; else it rose when its share (as stored) or any count is above the
// row's. `detail` names what moved.
Verdict Judge(const Fidelity& base, const Fidelity& now, std::string& detail) {
    detail.clear();
    bool fell = false, rose = false;
    auto note = [&](const std::string& what) { detail += (detail.empty() ? "" : ", ") + what; };
    if (base.hasShare && now.hasShare) {
        const double stored = std::strtod(FormatShare(now).c_str(), nullptr);
        if (now.share < base.share - kShareTolerance) {
            fell = true;
            note("share " + FormatShare(now) + " < " + FormatShare(base));
        } else if (stored > base.share) {
            rose = true;
            note("share " + FormatShare(now) + " > " + FormatShare(base));
        }
    } else if (now.hasShare) {
        rose = true;
        note("share " + FormatShare(now) + " now measured");
    } else if (base.hasShare) {
        note("share not measured");
    }
    for (size_t k = 0; k < kStructureCount; ++k) {
        if (now.counts[k] == base.counts[k]) continue;
        const bool down = now.counts[k] < base.counts[k];
        (down ? fell : rose) = true;
        note(std::string(kStructureNames[k]) + " " + std::to_string(now.counts[k]) +
             (down ? " < " : " > ") + std::to_string(base.counts[k]));
    }
    return fell ? Verdict::kFell : rose ? Verdict::kRose : Verdict::kSame;
}

TEST(CorpusBaseline, RowsReadBackAndJudgeFallsAndRises) {
    const Fidelity base{true, 0.9, {1, 4, 2, 0, 0, 0, 0}};
    std::istringstream file(BaselineHeader() + FormatRow("poi/a.docx", base) + "\n" +
                            FormatRow("pandoc/b.docx", Fidelity{}) + "\n");
    std::map<std::string, Fidelity> rows;
    std::string error;
    ASSERT_TRUE(ParseBaseline(file, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows["poi/a.docx"].hasShare);
    EXPECT_DOUBLE_EQ(rows["poi/a.docx"].share, 0.9);
    EXPECT_EQ(rows["poi/a.docx"].counts, base.counts);
    EXPECT_FALSE(rows["pandoc/b.docx"].hasShare);

    for (const char* bad :
         {"a.docx\t0.5\t1\t2", "a.docx\t1.5\t0\t0\t0\t0\t0\t0\t0", "a.docx\tx\t0\t0\t0\t0\t0\t0\t0",
          "a.docx\t0.5\t0\t-1\t0\t0\t0\t0\t0", "a.docx\t0.5\t0\t\t0\t0\t0\t0\t0",
          "a.docx\t-\t0\t0\t0\t0\t0\t0\t0\na.docx\t-\t0\t0\t0\t0\t0\t0\t0"}) {
        std::istringstream in(bad);
        std::map<std::string, Fidelity> none;
        EXPECT_FALSE(ParseBaseline(in, none, error)) << bad;
    }

    struct Case {
        Fidelity now;
        Verdict verdict;
    };
    const Case cases[] = {
        {{true, 0.9, {1, 4, 2, 0, 0, 0, 0}}, Verdict::kSame},
        {{true, 0.896, {1, 4, 2, 0, 0, 0, 0}}, Verdict::kSame},    // within the tolerance
        {{true, 0.894, {1, 4, 2, 0, 0, 0, 0}}, Verdict::kFell},    // below it
        {{true, 0.90004, {1, 4, 2, 0, 0, 0, 0}}, Verdict::kSame},  // the same as stored
        {{true, 0.91, {1, 4, 2, 0, 0, 0, 0}}, Verdict::kRose},
        {{true, 0.9, {1, 3, 2, 0, 0, 0, 0}}, Verdict::kFell},
        {{true, 0.9, {1, 4, 2, 0, 0, 0, 1}}, Verdict::kRose},
        {{true, 0.99, {0, 4, 2, 0, 0, 0, 0}}, Verdict::kFell},  // a fall outweighs a rise
        {{false, 0.0, {1, 4, 2, 0, 0, 0, 0}}, Verdict::kSame},  // not measured this time
    };
    for (const Case& c : cases) {
        std::string detail;
        EXPECT_EQ(Judge(base, c.now, detail), c.verdict) << FormatRow("now", c.now);
        EXPECT_EQ(detail.empty(), c.verdict == Verdict::kSame && c.now.hasShare)
            << FormatRow("now", c.now);
    }
    std::string detail;
    EXPECT_EQ(Judge(Fidelity{}, base, detail), Verdict::kRose);
}

// The features of a package's main document part that its text may depend
// on and that later work on the two roads brings (a hint for low shares).
std::string FeatureHints(const fs::path& path) {
    std::string bytes;
    std::string error;
    if (!ReadMainPart(path, bytes, error)) return error;
    const std::string_view xml(bytes);
    struct Feature {
        const char* name;
        const char* markers[3];
    };
    static const Feature kFeatures[] = {
        {"tables", {"<w:tbl>", "<w:tbl ", nullptr}},
        {"lists", {"<w:numPr>", "<w:numPr ", nullptr}},
        {"tracked changes", {"<w:del ", "<w:ins ", "<w:moveFrom"}},
        {"fields", {"<w:fldChar", "<w:fldSimple", nullptr}},
        {"notes", {"<w:footnoteReference", "<w:endnoteReference", nullptr}},
        {"content controls", {"<w:sdt>", "<w:sdt ", nullptr}},
        {"text boxes", {"txbxContent", nullptr, nullptr}},
        {"frames", {"<w:framePr", nullptr, nullptr}},
        {"drawings", {"<w:drawing", "<w:pict", "<w:object"}},
        {"symbols", {"<w:sym ", nullptr, nullptr}},
        {"ruby", {"<w:ruby>", nullptr, nullptr}},
        {"hidden text", {"<w:vanish/>", nullptr, nullptr}},
        {"math", {"<m:oMath", nullptr, nullptr}},
        {"Strict", {"purl.oclc.org/ooxml", nullptr, nullptr}},
    };
    std::string hints;
    for (const Feature& f : kFeatures) {
        for (const char* m : f.markers) {
            if (m != nullptr && xml.find(m) != std::string_view::npos) {
                hints += hints.empty() ? "" : ", ";
                hints += f.name;
                break;
            }
        }
    }
    return hints;
}

struct CaseResult {
    fs::path input;
    std::string name;     // the path under the corpus root
    std::string failure;  // empty when the machinery and the package are sound
    bool originalConverted = false;
    double share = 0.0;
    size_t originalWords = 0;
    StructureCounts counts{};  // of the exported package
};

// LibreOffice's text of `docx` in `outDir` (a fresh profile, removed
// afterwards); false when no text file was written.
bool ConvertOnce(const fs::path& docx, const fs::path& outDir, const fs::path& profile,
                 const std::string& log, std::string& text) {
    fs::create_directories(outDir);
    const std::vector<std::string> argv = {
        kOffice,        "--headless",
        "--norestore",  "-env:UserInstallation=file://" + profile.string(),
        "--convert-to", "txt:Text (encoded):UTF8",
        "--outdir",     outDir.string(),
        docx.string()};
    RunProcess(argv, log, kOfficeTimeoutSeconds);
    std::error_code ec;
    fs::remove_all(profile, ec);
    // soffice exits 0 even when it wrote nothing: the file decides.
    const fs::path out = outDir / (docx.stem().string() + ".txt");
    if (!fs::is_regular_file(out)) return false;
    text = ReadAll(out);
    return true;
}

// ConvertOnce, tried a second time with a new profile when the first process
// wrote nothing (a soffice that fails to start under load writes no file).
bool ConvertToText(const fs::path& docx, const fs::path& outDir, const fs::path& profile,
                   const std::string& log, std::string& text) {
    return ConvertOnce(docx, outDir, profile, log, text) ||
           ConvertOnce(docx, outDir, profile.string() + "-again", log, text);
}

CaseResult RunCase(const fs::path& input, const fs::path& dir) {
    CaseResult r;
    r.input = input;
    r.name = fs::relative(input, mwtest::CorpusDir()).generic_string();
    fs::create_directories(dir);
    const std::string log = (dir / "log.txt").string();
    // The copy has the original's file name, so that fields showing the
    // file name give the same text in both.
    const fs::path output = dir / "roundtrip" / input.filename();
    fs::create_directories(output.parent_path());

    std::string originalText;
    r.originalConverted =
        ConvertToText(input, dir / "original", dir / "profile-original", log, originalText);
    if (r.originalConverted) r.originalWords = Words(originalText).size();

    const int rc = RunProcess({mwtest::ToolPath(), "roundtrip", input.string(), output.string()},
                              log, kToolTimeoutSeconds);
    if (rc != 0 || !fs::is_regular_file(output)) {
        r.failure = "roundtrip exited with " + std::to_string(rc);
        return r;
    }
    const std::string validator = mwtest::SharedDir() + "/tools/validate-docx";
    if (RunProcess({kPython, validator, output.string()}, log, kToolTimeoutSeconds) != 0) {
        r.failure = "does not validate";
        return r;
    }
    if (RunProcess({kPython, "-c", kPythonDocxOpen, output.string()}, log, kToolTimeoutSeconds) !=
        0) {
        r.failure = "python-docx cannot open it";
        return r;
    }
    std::string mainPart;
    if (!ReadMainPart(output, mainPart, r.failure)) return r;
    r.counts = CountStructures(mainPart);
    std::string copyText;
    if (!ConvertToText(output, dir / "copy", dir / "profile-copy", log, copyText)) {
        r.failure = "LibreOffice wrote no text";
        return r;
    }
    if (r.originalConverted) r.share = WordShare(originalText, copyText);
    return r;
}

bool HaveTool(const char* name) {
    return RunProcess({"sh", "-c", std::string("command -v ") + name}, "/dev/null", 30) == 0;
}

// The fidelity a finished round trip reached.
Fidelity FidelityOf(const CaseResult& r) {
    Fidelity f;
    f.hasShare = r.originalConverted && r.originalWords > 0;
    f.share = f.hasShare ? r.share : 0.0;
    f.counts = r.counts;
    return f;
}

// Compares the run with the baseline file: fails for each document that
// fell, prints the rows of those that rose and of those new to the corpus.
// With MWDOCX_UPDATE_BASELINE=1 the file is rewritten from the run instead
// (rows of documents that failed or are absent stay as they were).
void CheckBaseline(const std::vector<CaseResult>& results) {
    const fs::path path = mwtest::SourceDir() + kBaselineFile;
    const char* update = std::getenv(kUpdateBaselineVariable);
    const bool rewrite = update != nullptr && std::string_view(update) == "1";
    std::map<std::string, Fidelity> baseline;
    {
        std::ifstream in(path);
        if (!in && !rewrite) {
            ADD_FAILURE() << "no baseline at " << path << "; write it with "
                          << kUpdateBaselineVariable << "=1";
            return;
        }
        std::string error;
        if (in && !ParseBaseline(in, baseline, error)) {
            ADD_FAILURE() << path << ": malformed " << error;
            return;
        }
    }

    std::map<std::string, Fidelity> next = baseline;
    std::string fell, rose, added;
    size_t seen = 0;
    for (const CaseResult& r : results) {
        if (!r.failure.empty()) continue;
        const Fidelity now = FidelityOf(r);
        next[r.name] = now;
        const auto it = baseline.find(r.name);
        if (it == baseline.end()) {
            added += "  " + FormatRow(r.name, now) + "\n";
            continue;
        }
        ++seen;
        std::string detail;
        switch (Judge(it->second, now, detail)) {
            case Verdict::kFell:
                fell += "  " + r.name + ": " + detail + "\n";
                break;
            case Verdict::kRose:
                rose += "  " + FormatRow(r.name, now) + "    (" + detail + ")\n";
                break;
            case Verdict::kSame:
                break;
        }
    }
    std::printf("baseline %s: %zu rows, %zu compared, %zu skipped (not in this run)\n",
                path.c_str(), baseline.size(), seen, baseline.size() - seen);
    if (!added.empty()) std::printf("documents without a baseline row:\n%s", added.c_str());
    if (!rose.empty()) {
        std::printf("documents above their baseline (rewrite it with %s=1):\n%s",
                    kUpdateBaselineVariable, rose.c_str());
    }
    if (rewrite) {
        const fs::path temporary = path.string() + ".new";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << BaselineHeader();
            for (const auto& [name, f] : next) out << FormatRow(name, f) << '\n';
            if (!out.flush()) {
                ADD_FAILURE() << "cannot write " << temporary;
                return;
            }
        }
        fs::rename(temporary, path);
        std::printf("baseline rewritten: %zu rows\n", next.size());
        return;
    }
    EXPECT_TRUE(fell.empty()) << "documents below their baseline (" << path.string() << "):\n"
                              << fell;
}

TEST(CorpusRoundTrip, ExportedPackagesValidateOpenAndConvert) {
    if (!mwtest::HaveCorpus()) GTEST_SKIP() << "no corpus at " << mwtest::CorpusDir();
    ASSERT_TRUE(HaveTool(kOffice)) << "LibreOffice (soffice) is not installed";
    ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is missing";

    std::vector<fs::path> inputs;
    for (const auto& entry : fs::recursive_directory_iterator(mwtest::CorpusDir())) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        if (IsSoundPackage(entry.path())) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());

    char pattern[] = "/tmp/mwdocx-roundtrip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path work = pattern;

    std::vector<CaseResult> results(inputs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&]() {
            for (size_t i = next++; i < inputs.size(); i = next++) {
                results[i] = RunCase(inputs[i], work / std::to_string(i));
            }
        });
    }
    for (std::thread& t : workers) t.join();

    // The report: one line per document, then the summary.
    std::string report;
    char line[512];
    size_t failed = 0, compared = 0, good = 0, wordless = 0;
    double shareSum = 0;
    std::vector<const CaseResult*> low;
    for (size_t i = 0; i < results.size(); ++i) {
        const CaseResult& r = results[i];
        if (!r.failure.empty()) {
            ++failed;
            std::snprintf(line, sizeof line, "FAIL   %-60s %s (see %s)\n", r.name.c_str(),
                          r.failure.c_str(), (work / std::to_string(i) / "log.txt").c_str());
        } else if (!r.originalConverted) {
            std::snprintf(line, sizeof line, "  n/a  %-60s LibreOffice cannot read the original\n",
                          r.name.c_str());
        } else if (r.originalWords == 0) {
            ++wordless;
            std::snprintf(line, sizeof line, "  n/a  %-60s no words in the original's text\n",
                          r.name.c_str());
        } else {
            ++compared;
            shareSum += r.share;
            if (r.share >= kGoodShare) {
                ++good;
            } else {
                low.push_back(&r);
            }
            std::string hints;
            if (r.share < kGoodShare) {
                hints = FeatureHints(r.input);
                hints = hints.empty() ? "; none of the listed features" : "; has " + hints;
            }
            std::snprintf(line, sizeof line, "%5.1f%%  %-60s %zu words%s\n", 100.0 * r.share,
                          r.name.c_str(), r.originalWords, hints.c_str());
        }
        report += line;
    }
    std::snprintf(line, sizeof line,
                  "\n%zu packages: %zu round trips validate, open and convert, %zu fail; "
                  "%zu without words; %zu compared, mean word share %.1f%%, %zu at %.0f%% or "
                  "more, %zu below\n",
                  results.size(), results.size() - failed, failed, wordless, compared,
                  compared ? 100.0 * shareSum / double(compared) : 0.0, good, 100 * kGoodShare,
                  low.size());
    report += line;
    std::fputs(report.c_str(), stdout);
    const fs::path reportPath =
        fs::read_symlink("/proc/self/exe").parent_path() / "roundtrip_report.txt";
    std::ofstream(reportPath) << report;
    std::printf("report written to %s\n", reportPath.c_str());

    CheckBaseline(results);

    EXPECT_EQ(failed, 0u) << "work files kept in " << work.string();
    if (failed == 0) {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
}

}  // namespace
