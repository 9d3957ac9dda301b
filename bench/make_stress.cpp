// `make_stress DIR [SCALE]`: writes synthetic DOCX packages that stress the
// import's document-sized paths into DIR, for `roundtrip` to time:
//
//   stress-runs.docx        many paragraphs of many short runs with
//                           alternating formatting and thousands of fonts;
//   stress-paragraphs.docx  very many one-run paragraphs;
//   stress-long.docx        paragraphs far longer than one host text block;
//   stress-fields.docx      many hyperlinks, simple and complex fields;
//   stress-mixed.docx       long tables, nested bookmarks, comments,
//                           revisions, permission ranges, section breaks
//                           and line breaks, all reaching over many blocks;
//   stress-tables.docx      tables of many rows, wide rows of up to 60
//                           cells, tables nested 40 deep and one vertical
//                           merge over thousands of rows.
//
// SCALE (default 1) multiplies the element counts. The packages are written
// with the library's own zip writer.
//
// `make_stress --repeat SOURCE.docx MB OUT.docx` writes OUT.docx: SOURCE's
// package with the body of its main document repeated until document.xml
// holds at least MB million bytes (its last section properties once, at the
// end; every other part as it stands). Bookmarks keep distinct names and ids
// in each copy (the name gets "_K", the id K * 100000 more).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

constexpr const char* kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

using bench::Package;

// Gives the same text for the same seed, so packages can be compared between runs. Seed 0 with
// length 12 takes word 0, "lorem", steps the seed to 12345 >> 3 = 1543, and takes word 1543 % 15 =
// 13, giving "lorem sample". The words hold only letters, so the text can go into markup
// unescaped.
std::string Words(unsigned seed, size_t length) {
    static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit",    "amet",
                                         "quick", "brown", "fox",   "jumps",  "over",
                                         "lazy",  "dog",   "text",  "sample", "run"};
    std::string out;
    while (out.size() < length) {
        if (!out.empty()) out += ' ';
        // The 15 is the number of entries in kWords and has to change with the table.
        out += kWords[seed % 15];
        seed = seed * 1103515245u + 12345u;
        seed >>= 3;
    }
    // The loop may overshoot by part of a word; cutting gives callers the exact length they count
    // on, at the price of a broken last word.
    out.resize(length);
    return out;
}

// The font table and the run properties both take their names from here, which keeps every font a
// run asks for declared.
std::string FontName(size_t i) {
    return "Stress Font " + std::to_string(i);
}

// Run properties that alternate with the run index.
std::string RunProperties(size_t i, size_t fontCount) {
    std::string out = "<w:rPr>";
    if (fontCount > 0) {
        // The step of 7 spreads neighbouring runs over distant fonts. As 7 and 3000 share no
        // factor, 3000 runs in a row use each of 3000 fonts once. A count of 0 leaves the font out
        // and avoids a division by zero.
        const std::string font = FontName((i * 7) % fontCount);
        out += "<w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font + "\"/>";
    }
    // The four tests have different periods, so the mix repeats only after 60 runs: run 0 is
    // plain, while run 7 is bold, italic, coloured and resized. Bold flips on each step, so runs
    // with consecutive indexes never share the same properties.
    if (i % 2) out += "<w:b/>";
    if (i % 3 == 1) out += "<w:i/>";
    if (i % 5 == 2) out += "<w:color w:val=\"FF0000\"/>";
    if (i % 4 == 3) out += "<w:sz w:val=\"28\"/>";
    out += "</w:rPr>";
    return out;
}

// Preserves spaces because callers pass text that begins or ends with one. The text is inserted as
// it stands, so it must not hold markup characters.
std::string Run(size_t i, size_t fontCount, const std::string& text) {
    return "<w:r>" + RunProperties(i, fontCount) + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}

// At scale 1 this gives 2000 paragraphs of 50 runs, 100,000 runs of 13 characters each. The font
// table stays at 3000 entries whatever the scale.
Package Runs(int scale) {
    Package p;
    const size_t fonts = 3000;
    for (size_t i = 0; i < fonts; ++i)
        p.fonts += "<w:font w:name=\"" + FontName(i) +
                   "\"><w:charset w:val=\"00\"/><w:family w:val=\"roman\"/>"
                   "<w:pitch w:val=\"variable\"/></w:font>";
    // Counts on across paragraphs, so fonts and formatting do not start over with each paragraph.
    size_t run = 0;
    for (int para = 0; para < 2000 * scale; ++para) {
        p.document += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>";
        for (int r = 0; r < 50; ++r, ++run) p.document += Run(run, fonts, Words(run, 12) + " ");
        p.document += "</w:p>";
    }
    return p;
}

// Leaves out paragraph and run properties, so the cost lies in the number of paragraphs, 100,000
// at scale 1, rather than in formatting.
Package Paragraphs(int scale) {
    Package p;
    for (int para = 0; para < 100000 * scale; ++para)
        p.document += "<w:p><w:r><w:t>" + Words(para, 40) + "</w:t></w:r></w:p>";
    return p;
}

Package Long(int scale) {
    Package p;
    size_t run = 0;
    for (int para = 0; para < 20 * scale; ++para) {
        p.document += "<w:p>";
        // About 300,000 characters in runs of 100 to 3,000 characters.
        size_t length = 0;
        // Each three runs add 3200 characters. The first paragraph reaches 297,600 after 279 runs,
        // and the next long run ends it at 300,600, so a paragraph may pass the limit by part of a
        // run.
        while (length < 300000) {
            const size_t n = run % 3 == 0 ? 3000 : 100;
            p.document += Run(run, 0, Words(static_cast<unsigned>(run), n));
            length += n;
            ++run;
        }
        p.document += "</w:p>";
    }
    return p;
}

// Gives each paragraph a relationship of its own, so the relationships part grows with the body.
// The "rIdH" ids stay apart from those BuildPackage adds.
Package Fields(int scale) {
    Package p;
    for (int para = 0; para < 10000 * scale; ++para) {
        const std::string id = "rIdH" + std::to_string(para);
        p.documentRels += "<Relationship Id=\"" + id + "\" Type=\"" + kHyperlinkType +
                          "\" Target=\"http://example.com/page" + std::to_string(para) +
                          "\" TargetMode=\"External\"/>";
        // Run indexes 0 to 3 format the pieces differently: plain, bold italic, red, then bold at
        // a larger size. The complex field has to keep its order of begin, instruction, separate,
        // result and end, each in its own run.
        p.document += "<w:p>" + Run(0, 0, "Before ") + "<w:hyperlink r:id=\"" + id + "\">" +
                      Run(1, 0, "link " + std::to_string(para)) + "</w:hyperlink>" +
                      Run(2, 0, " between ") +
                      "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple>" +
                      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                      "<w:r><w:instrText xml:space=\"preserve\"> DATE \\@ \"d MMMM yyyy\" "
                      "</w:instrText></w:r>"
                      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                      "<w:r><w:t>1 January 2024</w:t></w:r>"
                      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
                      Run(3, 0, " after.") + "</w:p>";
    }
    return p;
}

Package Mixed(int scale) {
    Package p;
    // An alias for the body text; the comments go to their own part, and both have to name the
    // same comment ids.
    std::string& d = p.document;
    // A bookmark and a comment around the whole body.
    d += "<w:bookmarkStart w:id=\"0\" w:name=\"all\"/><w:commentRangeStart w:id=\"0\"/>";
    p.comments +=
        "<w:comment w:id=\"0\" w:author=\"A\"><w:p><w:r><w:t>all</w:t></w:r></w:p>"
        "</w:comment>";
    size_t run = 0;
    for (int part = 0; part < 20 * scale; ++part) {
        const std::string n = std::to_string(part + 1);
        // Paragraphs with bookmarks nested three deep, revisions and permissions.
        d += "<w:bookmarkStart w:id=\"" + n + "1\" w:name=\"outer" + n + "\"/>";
        d += "<w:permStart w:id=\"" + n + "\" w:edGrp=\"everyone\"/>";
        // Revisions and comments come at periods of 3, 5 and 7, so they meet in all combinations.
        // Paragraph 51 has an insertion, a deletion and a comment, since 51 % 3 is 0, 51 % 5 is 1
        // and 51 % 7 is 2.
        for (int para = 0; para < 300; ++para, ++run) {
            const std::string m = n + "_" + std::to_string(para);
            d += "<w:p><w:bookmarkStart w:id=\"" + n + "2" + std::to_string(para) +
                 "\" w:name=\"inner" + m + "\"/>" + Run(run, 0, Words(unsigned(run), 30));
            if (para % 3 == 0)
                d += "<w:ins w:id=\"1" + m + "\" w:author=\"B\" w:date=\"2024-01-01T00:00:00Z\">" +
                     Run(run + 1, 0, Words(unsigned(run + 1), 25)) + "</w:ins>";
            if (para % 5 == 1)
                d += "<w:del w:id=\"2" + m +
                     "\" w:author=\"C\" w:date=\"2024-01-02T00:00:00Z\">"
                     "<w:r><w:delText>gone " +
                     m + "</w:delText></w:r></w:del>";
            if (para % 7 == 2) {
                // Id 0 belongs to the comment around the whole body, and each part reserves 300
                // ids, one for each paragraph: part 0, paragraph 2 gets 3, and part 1, paragraph 2
                // gets 303.
                const std::string c = std::to_string(1 + part * 300 + para);
                d += "<w:commentRangeStart w:id=\"" + c + "\"/>" +
                     Run(run + 2, 0, Words(unsigned(run + 2), 20)) + "<w:commentRangeEnd w:id=\"" +
                     c + "\"/><w:r><w:commentReference w:id=\"" + c + "\"/></w:r>";
                // The comment's text is added in the same step as its range and reference, so each
                // id used in the body has an entry.
                p.comments += "<w:comment w:id=\"" + c + "\" w:author=\"D\"><w:p><w:r><w:t>note " +
                              c + "</w:t></w:r></w:p></w:comment>";
            }
            d += "<w:bookmarkEnd w:id=\"" + n + "2" + std::to_string(para) + "\"/></w:p>";
        }
        // The permission range closes before the table, while the outer bookmark stays open across
        // it.
        d += "<w:permEnd w:id=\"" + n + "\"/>";
        // A long table, each cell holding a paragraph.
        d += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>"
             "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/>"
             "</w:tblGrid>";
        for (int row = 0; row < 200; ++row) {
            d += "<w:tr>";
            for (int cell = 0; cell < 3; ++cell, ++run)
                d += "<w:tc><w:p>" + Run(run, 0, Words(unsigned(run), 40)) + "</w:p></w:tc>";
            d += "</w:tr>";
        }
        d += "</w:tbl>";
        d += "<w:bookmarkEnd w:id=\"" + n + "1\"/>";
        // A paragraph far over one block, broken into lines.
        d += "<w:p>";
        // Thirty lines of 3000 characters make 90,000 characters in one paragraph, with a line
        // break after each.
        for (int line = 0; line < 30; ++line, ++run)
            d += Run(run, 0, Words(unsigned(run), 3000)) + "<w:r><w:br/></w:r>";
        d += "</w:p>";
        // A section break.
        d += "<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr></w:pPr></w:p>";
    }
    // Closes what was opened before the first part, so the bookmark and comment with id 0 span all
    // the sections. The reference follows the end of its range.
    d += "<w:p><w:r><w:t>end</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
         "<w:r><w:commentReference w:id=\"0\"/></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>";
    return p;
}

// Writes cell properties only when given, and before the content. Each cell gets a paragraph, as
// the format requires one.
std::string Cell(const std::string& text, const std::string& props = "") {
    return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") +
           "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

Package Tables(int scale) {
    Package p;
    // Many rows of four cells with borders and shading.
    p.document += "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
                  "<w:insideH w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>"
                  "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
                  "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    // The seed row * 4 + c is different for each cell. Only the first column is shaded, so cell
    // properties change within each row.
    for (int row = 0; row < 5000 * scale; ++row) {
        p.document += "<w:tr>";
        for (int c = 0; c < 4; ++c)
            p.document += Cell(Words(unsigned(row * 4 + c), 12),
                               c == 0 ? "<w:shd w:val=\"clear\" w:fill=\"DDEEFF\"/>" : "");
        p.document += "</w:tr>";
    }
    // The empty paragraph keeps this table apart from the next one, which would otherwise follow
    // it directly.
    p.document += "</w:tbl><w:p/>";
    // Wide rows of 1 to 60 cells.
    p.document += "<w:tbl>";
    for (int row = 0; row < 500 * scale; ++row) {
        p.document += "<w:tr>";
        // Row 0 has one cell, row 59 has sixty and row 60 has one again, so the column count
        // changes from row to row. The table declares no grid, and the widths stand on the cells.
        for (int c = 0; c <= row % 60; ++c)
            p.document += Cell("w" + std::to_string(c), "<w:tcW w:w=\"150\" w:type=\"dxa\"/>");
        p.document += "</w:tr>";
    }
    p.document += "</w:tbl><w:p/>";
    // Tables nested 40 deep, repeated.
    for (int t = 0; t < 50 * scale; ++t) {
        // Each level leaves its cell open after a paragraph "d0" to "d39", so the next table
        // starts inside that cell.
        for (int d = 0; d < 40; ++d)
            p.document += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>d" + std::to_string(d) +
                          "</w:t></w:r></w:p>";
        // Closes the levels from the inside out. The empty paragraph after each inner table is
        // needed because a cell has to end with a paragraph; after the outermost one it separates
        // the repeats.
        for (int d = 0; d < 40; ++d) p.document += "</w:tc></w:tr></w:tbl><w:p/>";
    }
    // One vertical merge over many rows.
    p.document += "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
    for (int row = 0; row < 4000 * scale; ++row) {
        p.document += "<w:tr>";
        // The first row starts the merge; a vMerge without a value continues it, so the first
        // column becomes one cell over all the rows. The second column keeps its own text.
        if (row == 0) p.document += Cell("merged", "<w:vMerge w:val=\"restart\"/>");
        else p.document += "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>";
        p.document += Cell("r" + std::to_string(row)) + "</w:tr>";
    }
    p.document += "</w:tbl><w:p/>";
    return p;
}

// One copy of a body: copy `k` renames the bookmarks of the source.
void AppendCopy(std::string& out, const std::string& body, size_t k) {
    // The first copy goes in unchanged, so references elsewhere in the package to the original
    // bookmark names still find them.
    if (k == 0) {
        out += body;
        return;
    }
    const std::string suffix = "_" + std::to_string(k);
    size_t at = 0;
    while (true) {
        // Matches both bookmarkStart and bookmarkEnd. The end tag carries only the id, so both
        // have to move by the same amount to stay a pair. In copy 2, id 7 becomes 200007 and the
        // name "x" becomes "x_2". Source ids below 100,000 keep the copies from overlapping.
        const size_t tag = body.find("<w:bookmark", at);
        if (tag == std::string::npos) break;
        const size_t close = body.find('>', tag);
        if (close == std::string::npos) break;
        out.append(body, at, tag - at);
        std::string t = body.substr(tag, close - tag);
        const size_t id = t.find(" w:id=\"");
        if (id != std::string::npos) {
            // The 7 is the length of the searched text, so `v` is the first character of the
            // value; the 9 below does the same for the name.
            const size_t v = id + 7;
            const size_t e = t.find('"', v);
            const unsigned long n = std::strtoul(t.c_str() + v, nullptr, 10);
            if (e != std::string::npos) t.replace(v, e - v, std::to_string(k * 100000 + n));
        }
        // Searched after the id is replaced, because a longer id shifts the positions behind it.
        const size_t name = t.find(" w:name=\"");
        if (name != std::string::npos) {
            const size_t e = t.find('"', name + 9);
            if (e != std::string::npos) t.insert(e, suffix);
        }
        out += t;
        // Resumes at the closing bracket, which was left out of `t` and is copied with the text
        // that follows. After the last tag, the final append brings the rest.
        at = close;
    }
    out.append(body, at, std::string::npos);
}

int Repeat(const char* source, double megabytes, const char* target) {
    std::ifstream in(source, std::ios::binary);
    const std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    auto parts = bench::ReadParts(archive);
    auto document = std::find_if(parts.begin(), parts.end(),
                                 [](const auto& p) { return p.first == "word/document.xml"; });
    // A source that cannot be opened ends here too: it gives no bytes, hence no entries.
    if (document == parts.end()) {
        std::fprintf(stderr, "%s: no word/document.xml\n", source);
        return 1;
    }
    const std::string xml(document->second.begin(), document->second.end());
    size_t bodyStart = xml.find("<w:body");
    if (bodyStart != std::string::npos) bodyStart = xml.find('>', bodyStart);
    const size_t bodyEnd = xml.rfind("</w:body>");
    // Guards the subtraction below. `bodyStart` is still at the bracket that ends the opening tag
    // and moves past it only after this test.
    if (bodyStart == std::string::npos || bodyEnd == std::string::npos || bodyEnd <= bodyStart) {
        std::fprintf(stderr, "%s: no body\n", source);
        return 1;
    }
    ++bodyStart;
    size_t contentEnd = xml.rfind("<w:sectPr", bodyEnd);
    // Without section properties inside the body, the repeated text reaches up to the closing body
    // tag. A match before the body does not count.
    if (contentEnd == std::string::npos || contentEnd < bodyStart) contentEnd = bodyEnd;
    const std::string body = xml.substr(bodyStart, contentEnd - bodyStart);
    const size_t want = size_t(megabytes * 1e6);
    std::string out = xml.substr(0, bodyStart);
    // The size is tested before each copy with the unrepeated tail included, so the result passes
    // the target by less than one copy. With a head of 2000 bytes, a body of 400,000, a tail of
    // 500 and a target of 1,000,000, three copies are made. An empty body would never reach the
    // target, hence the first test.
    for (size_t k = 0; !body.empty() && out.size() + xml.size() - contentEnd < want; ++k)
        AppendCopy(out, body, k);
    out.append(xml, contentEnd, std::string::npos);
    // Replaces the bytes in place, so the entry keeps its name and its position when the package
    // is written.
    document->second.assign(out.begin(), out.end());
    const std::vector<uint8_t> bytes = bench::WriteParts(parts);
    std::ofstream file(target, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (bytes.empty() || !file) {
        std::fprintf(stderr, "cannot write %s\n", target);
        return 1;
    }
    std::printf("%s: %zu bytes, document.xml %zu bytes\n", target, bytes.size(), out.size());
    return 0;
}

bool Write(const std::string& path, const Package& p) {
    const std::vector<uint8_t> bytes = bench::BuildPackage(p);
    // Returns before the file is opened, so a failed build leaves an existing file untouched.
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("%s: %zu bytes, document.xml %zu bytes\n", path.c_str(), bytes.size(),
                bench::DocumentPartSize(p));
    // The stream's state covers both a failed open and a failed write. The folder has to exist
    // already, as opening a file does not create it.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    // Checked first because its five arguments would fail the count test below.
    if (argc == 5 && std::strcmp(argv[1], "--repeat") == 0)
        return Repeat(argv[2], std::atof(argv[3]), argv[4]);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: make_stress DIR [SCALE]\n"
                     "       make_stress --repeat SOURCE.docx MB OUT.docx\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Text that is not a number reads as 0, and the lower bound turns that, like a negative scale,
    // into 1.
    const int scale = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::pair<const char*, Package (*)(int)> kinds[] = {
        {"stress-runs.docx", Runs},   {"stress-paragraphs.docx", Paragraphs},
        {"stress-long.docx", Long},   {"stress-fields.docx", Fields},
        {"stress-mixed.docx", Mixed}, {"stress-tables.docx", Tables},
    };
    for (const auto& [name, make] : kinds) {
        // Each package is built, written and released before the next, so only one is held in
        // memory. The first failure ends the run, and files already written stay.
        if (!Write(dir + "/" + name, make(scale))) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
