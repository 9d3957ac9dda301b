// The text of every main-story paragraph of our import, read back through the
// host document readers, against what python-docx reads for the same sound
// corpus document. Differences are printed with a summary and do not fail
// the test; it fails only when the comparison itself cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/imported_document.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
// Paragraph pairs printed per document at most.
constexpr size_t kShownPerDocument = 8;
// Largest alignment table (ours x theirs); longer documents are compared
// position by position.
constexpr size_t kMaxAlignmentCells = 16u << 20;

// The broken, hostile and encrypted files that the corpus names, and files
// of poi/ that are no zip package at all.
bool IsSound(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (bytes.rfind("PK", 0) != 0) return false;
    if (folder != "poi") return true;
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    return !(has("clusterfuzz-testcase-") || has("crash-") || has("truncated62886.docx") ||
             has("zero-length.docx") || has("ExternalEntityInText.docx") || has("password") ||
             has("Password") || has("protected_agile.docx") ||
             (has("OPCCompliance_") && has("FAIL")));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The escaped form of the reader script: characters below U+0020 and the
// backslash as \xHH.
std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Trailing empty paragraphs are left out on both sides: the host ends every
// story with a final paragraph that stands for the document's last one only
// when that is empty.
template <typename... Lists>
void DropTrailingEmpty(std::vector<std::string>& paragraphs, Lists&... parallel) {
    while (!paragraphs.empty() && paragraphs.back().empty()) {
        paragraphs.pop_back();
        (parallel.pop_back(), ...);
    }
}

// Field results are compared as the text of their runs: python-docx reads
// the w:t of field results, hyperlinks and simple fields, and so does our
// import for the fields it shows. Left out are the characters by which the
// host marks a form field and that stand for no text of the document: the
// placeholder U+0002 of a form field's result and the box symbol that the
// import puts into a legacy check box (whose w:fldChar carries no text).
bool IsFormFieldMark(const mwtest::HostParagraph& p, size_t index) {
    const char16_t c = p.text[index];
    if (c != 0x0002 && c != 0x2610 && c != 0x2612) return false;
    mw::RunCursor run;
    if (p.block == nullptr ||
        p.block->FindRunAt(p.record.start + static_cast<uint32_t>(index), run) == 0 ||
        run.run == nullptr) {
        return false;
    }
    const uint8_t kind = run.run[mw::HostRunRecord::kRunKind];
    constexpr uint8_t kCheckBox = 14, kDateTextBox = 17;
    if (kind < kCheckBox || kind > kDateTextBox) return false;
    return c == 0x0002 || kind == kCheckBox;
}

// Our paragraphs as UTF-8; line, page and column breaks read as the "\n"
// that python-docx gives for every w:br.
std::vector<std::string> OurParagraphs(const mwtest::ImportedDocument& doc) {
    std::vector<std::string> out;
    for (const mwtest::HostParagraph& p : doc.Paragraphs()) {
        std::u16string text;
        for (size_t i = 0; i < p.text.size(); ++i) {
            if (IsFormFieldMark(p, i)) continue;
            const char16_t c = p.text[i];
            text.push_back(c == 0x0B || c == 0x0C || c == 0x0E ? u'\n' : c);
        }
        out.push_back(Escape(mwtest::Utf8(text)));
    }
    DropTrailingEmpty(out);
    return out;
}

struct ReaderResult {
    bool read = false;
    std::string error;
    std::vector<std::string> paragraphs;  // escaped
    std::vector<bool> inTable;
};

// Runs the reader script once over all paths; false when it cannot run.
bool ReadWithPythonDocx(const std::vector<std::string>& paths,
                        std::map<std::string, ReaderResult>& results, std::string& failure) {
    char dir[] = "/tmp/mwdocx-interop-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        failure = "no temporary folder";
        return false;
    }
    const std::string list = std::string(dir) + "/list.txt";
    const std::string out = std::string(dir) + "/paragraphs.txt";
    {
        std::ofstream l(list);
        for (const std::string& p : paths) l << p << '\n';
    }
    const std::string script = mwtest::SourceDir() + "/tests/interop/docx_paragraphs.py";
    const std::string command =
        std::string(kPython) + " '" + script + "' '" + list + "' '" + out + "'";
    const int status = std::system(command.c_str());
    bool ok = status == 0;
    if (!ok) failure = "the python-docx reader failed: " + command;
    std::ifstream in(out);
    std::string line;
    ReaderResult* current = nullptr;
    while (ok && std::getline(in, line)) {
        if (line.size() < 2 || line[1] != '\t') {
            failure = "unexpected reader output: " + line;
            ok = false;
            break;
        }
        const std::string value = line.substr(2);
        switch (line[0]) {
            case 'F':
                current = &results[value];
                current->read = true;
                break;
            case 'E':
                if (current != nullptr) current->error = value;
                break;
            case 'P':
            case 'T':
                if (current != nullptr) {
                    current->paragraphs.push_back(value);
                    current->inTable.push_back(line[0] == 'T');
                }
                break;
            default:
                failure = "unexpected reader output: " + line;
                ok = false;
        }
    }
    std::remove(list.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return ok;
}

struct Comparison {
    size_t equal = 0, different = 0, onlyOurs = 0, onlyTheirs = 0;
    size_t onlyTheirsInTables = 0;  // of onlyTheirs
    std::vector<std::string> shown;
};

// Aligns the two paragraph lists on their equal paragraphs (longest common
// subsequence); the unmatched paragraphs between two matches are paired in
// order as different, the rest counted as found by one side only.
Comparison Compare(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                   const std::vector<bool>& theirsInTable) {
    Comparison c;
    const size_t n = ours.size(), m = theirs.size();
    std::vector<std::pair<size_t, size_t>> matches;
    if ((n + 1) * (m + 1) <= kMaxAlignmentCells) {
        std::vector<uint32_t> table((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * (m + 1) + j]; };
        for (size_t i = n; i-- > 0;) {
            for (size_t j = m; j-- > 0;) {
                at(i, j) = ours[i] == theirs[j] ? at(i + 1, j + 1) + 1
                                                : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        for (size_t i = 0, j = 0; i < n && j < m;) {
            if (ours[i] == theirs[j]) {
                matches.emplace_back(i++, j++);
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    } else {
        for (size_t i = 0; i < std::min(n, m); ++i) {
            if (ours[i] == theirs[i]) matches.emplace_back(i, i);
        }
    }
    matches.emplace_back(n, m);
    size_t i = 0, j = 0;
    for (const auto& [mi, mj] : matches) {
        while (i < mi && j < mj) {
            ++c.different;
            if (c.shown.size() < kShownPerDocument) {
                c.shown.push_back("    ours   " + std::to_string(i + 1) + ": \"" + ours[i] +
                                  "\"\n    theirs " + std::to_string(j + 1) + ": \"" + theirs[j] +
                                  "\"");
            }
            ++i;
            ++j;
        }
        for (; i < mi; ++i) {
            ++c.onlyOurs;
            if (c.shown.size() < kShownPerDocument) {
                c.shown.push_back("    only ours   " + std::to_string(i + 1) + ": \"" + ours[i] +
                                  "\"");
            }
        }
        for (; j < mj; ++j) {
            ++c.onlyTheirs;
            if (theirsInTable[j]) ++c.onlyTheirsInTables;
            if (c.shown.size() < kShownPerDocument) {
                c.shown.push_back(
                    std::string(theirsInTable[j] ? "    only theirs (cell) " : "    only theirs ") +
                    std::to_string(j + 1) + ": \"" + theirs[j] + "\"");
            }
        }
        if (mi < n) {
            ++c.equal;
            i = mi + 1;
            j = mj + 1;
        }
    }
    return c;
}

TEST(TextComparison, CorpusParagraphsAgainstPythonDocx) {
    if (!mwtest::HaveCorpus()) GTEST_SKIP() << "no corpus";
    ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is missing (make deps)";

    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(mwtest::CorpusDir())) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        const std::string folder = entry.path().parent_path().filename().string();
        if (IsSound(folder, entry.path().filename().string(), ReadFile(entry.path()))) {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_FALSE(paths.empty());

    std::map<std::string, ReaderResult> theirs;
    std::string failure;
    ASSERT_TRUE(ReadWithPythonDocx(paths, theirs, failure)) << failure;

    size_t compared = 0, identical = 0, importFailed = 0, readerFailed = 0;
    Comparison total;
    std::ostringstream report;
    const std::string corpus = mwtest::CorpusDir() + "/";
    for (const std::string& path : paths) {
        const std::string name = path.rfind(corpus, 0) == 0 ? path.substr(corpus.size()) : path;
        auto it = theirs.find(path);
        ASSERT_TRUE(it != theirs.end() && it->second.read) << "no reader result for " << path;
        mwtest::ImportedDocument ours(ReadFile(path));
        if (ours.Code() != 0) {
            ++importFailed;
            report << name << ": our import failed with " << ours.Code() << "\n";
            continue;
        }
        if (!it->second.error.empty()) {
            ++readerFailed;
            report << name << ": python-docx cannot read it (" << it->second.error << ")\n";
            continue;
        }
        ++compared;
        ReaderResult& read = it->second;
        DropTrailingEmpty(read.paragraphs, read.inTable);
        const Comparison c = Compare(OurParagraphs(ours), read.paragraphs, read.inTable);
        total.equal += c.equal;
        total.different += c.different;
        total.onlyOurs += c.onlyOurs;
        total.onlyTheirs += c.onlyTheirs;
        total.onlyTheirsInTables += c.onlyTheirsInTables;
        if (c.different + c.onlyOurs + c.onlyTheirs == 0) {
            ++identical;
            continue;
        }
        report << name << ": " << c.equal << " equal, " << c.different << " different, "
               << c.onlyOurs << " only ours, " << c.onlyTheirs << " only theirs ("
               << c.onlyTheirsInTables << " in tables)\n";
        for (const std::string& s : c.shown) report << s << "\n";
    }
    std::printf("%s", report.str().c_str());
    std::printf(
        "text comparison: %zu sound documents, %zu compared (%zu with the same text), %zu not "
        "imported, %zu unreadable to python-docx; paragraphs: %zu equal, %zu different, %zu only "
        "ours, %zu only theirs (%zu of them in tables)\n",
        paths.size(), compared, identical, importFailed, readerFailed, total.equal, total.different,
        total.onlyOurs, total.onlyTheirs, total.onlyTheirsInTables);
    RecordProperty("documents_compared", static_cast<int>(compared));
    RecordProperty("paragraphs_equal", static_cast<int>(total.equal));
    RecordProperty("paragraphs_different", static_cast<int>(total.different));
}

}  // namespace
