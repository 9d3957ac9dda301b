/*
 * Builds one serialized host document in memory and checks the text that dumping it gives.
 * BuildDocument fills a text store, writes it out as a block and joins that with document data and
 * one section entry into a single byte vector. Most tests start from those bytes: they look for
 * fragments in the dump, feed in cut or altered copies, and run the command line tool on a saved
 * copy, whose output must equal the in-process dump. The escaping of characters is tested apart
 * from any document, by calling AppendVisibleText directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/error.h"
#include "host/host_document.h"
#include "host/host_dump.h"
#include "host/le_bytes.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"
#include "support/test_paths.h"

using namespace mw;

namespace {

// A main story with a table cell, a field run with its data record, a
// bookmark, a point mark, a revision, a comment and a permission; document
// data with location, title and strings; one section with a default header.
std::vector<uint8_t> BuildDocument() {
    HostStoryOwner owner;
    TextStore s(owner);
    auto cf = mwtest::CharFormat(-200);
    auto bold = mwtest::CharFormat(-240);
    // The weight is stored straight into the record's bytes, which is what lets the dump's "weight
    // 700" be told apart from the plain run's 400.
    hostfmt::St16(&bold.bytes[HostCharFormat::kWeight], 700);
    auto pf = mwtest::ParaFormat(360);
    s.tables.tableRecords.Append(TableRecord80{});
    TableCell c;
    c.start = 1;
    mwtest::AppendParagraph(s, u"cell", cf, pf);
    // Read after the append, because the cell's end is the text length so far: four letters and
    // the paragraph end give 5, dumped as "chars 1-5".
    c.end = s.TextLength();
    c.tableRecord = 1;
    c.nameIndex[1] = owner.CellNames().Add(u"SUM(ABOVE)");
    s.tables.cells.push_back(c);
    s.tables.grids.push_back({1, 1, 0, 1, 0});
    // Adds no paragraph end, so the bold text that follows lands in the same paragraph but in a
    // run of its own.
    mwtest::AppendRunText(s, u"tab\there, break\vthere ", cf);
    mwtest::AppendParagraph(s, u"bold \"quoted\" \\ \u00E9\U0001F600", bold, mwtest::ParaFormat());
    // Has to stay an array: sizeof then counts the inner zeros and the literal's own closing one,
    // 31 units or 62 bytes, which is the length the dump must show.
    const char16_t payload[] = u"HYPERLINK\0http://example.com/\0";
    s.AddRunAttribute(3, 7, 0, sizeof(payload), payload, 0, 88);
    // The last run is still the bold one here, so this must come before more text is appended. The
    // id 3 ties the run to the attribute record added above.
    s.runs.back().attrId = 3;
    s.runs.back().runKind = 1;
    HostRangeRecord r;
    r.start = 1;
    r.end = 4;
    r.kind = 1;
    owner.BookmarkNames().Add(u"bm");
    // The name goes into both the owner's table and the store's. It is the first entry in each, so
    // the id 1 set on the range fits either.
    s.firstNames.Add(u"bm");
    r.nameId = 1;
    s.AddRange(r);
    RevisionRecord rv;
    rv.start = 2;
    rv.end = 6;
    rv.authorId = owner.Authors().Add(u"me");
    rv.kind = RevisionRecord::kInsertion;
    s.AddRevision(rv);
    CommentRecord& cm = s.AppendEmptyComment();
    cm.start = 0;
    cm.end = 3;
    cm.flags = CommentRecord::kStartSet | CommentRecord::kEndSet;
    cm.text = owner.CommentTexts().Add(u"a comment");
    cm.author = owner.Authors().Add(u"you");
    // Opened before the next paragraph and closed by the same id after it, so that paragraph's
    // text lies inside the range.
    s.AddPermissionRange(1, -1, -1, -1);
    // U+FDD0 is a noncharacter, which the dump must print as an escape instead of raw UTF-8.
    mwtest::AppendParagraph(s, u"x\uFDD0", cf, pf);
    s.ClosePermissionRange(1);
    BookmarkMark m;
    m.id = 2;
    m.nameId = 1;
    m.flags = BookmarkMark::kOpen;
    s.AddMark(m);
    mwtest::Finish(s);
    s.sectionRanges.push_back({1, 1, 0});
    TBlockList blocks;
    s.WriteBlock(blocks);

    CDocData doc;
    doc.SetFirstString(u"C:\\docs\\a.docx");
    doc.SetSecondString(u"The title");
    CStringTable strings;
    strings.Add(u"Normal");
    strings.Add(u"Heading 1");
    doc.SetStringTable(strings);

    using R = HostSectionRecord;
    auto header = MakeEmptyTBlock();
    // An entry is the fixed record, the header's block and the column block, one after the other.
    // The size stored in the entry covers all three.
    const uint32_t size = R::kSize + uint32_t(header->Size()) + R::kColumnBlockSize;
    SharedBuffer entry;
    uint8_t* p = entry.Resize(size, SharedBuffer::kZeroAll);
    hostfmt::St32(p + R::kEntrySize, size);
    hostfmt::St32(p + R::kLength, R::kSize);
    hostfmt::St16(p + R::kParts, R::kDefaultHeader);
    hostfmt::St32(p + R::kPageWidth, 12240);
    hostfmt::St32(p + R::kPageHeight, 15840);
    std::memcpy(p + R::kSize, header->bytes.Data(), header->Size());
    // The column block begins right behind the header's bytes, so its offset moves with the
    // header's size.
    hostfmt::St16(p + R::kSize + header->Size(), 1);
    std::vector<SharedBuffer> sections;
    sections.push_back(entry);

    HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &doc;
    parts.sections = &sections;
    // The buffer is sized by the measuring call and then filled without a length being passed, so
    // both calls must see the same parts. The parts point at locals, which must live until the
    // write is done.
    std::vector<uint8_t> out(HostDocumentSize(parts));
    WriteHostDocument(parts, out.data());
    return out;
}

std::string Dump(const std::vector<uint8_t>& b) {
    std::string out;
    DumpHostDocument(b.data(), b.size(), out);
    return out;
}

// A plain substring search: it says nothing about the order of two fragments, and neighbouring
// lines are tied together only when one fragment spans the line break.
bool Has(const std::string& dump, const std::string& line) {
    return dump.find(line) != std::string::npos;
}

TEST(HostDump, PrintsEveryPartOfADocument) {
    const auto doc = BuildDocument();
    const std::string d = Dump(doc);
    EXPECT_EQ(d, Dump(doc));  // stable
    // A fragment that stops short, such as "positions 1-", leaves the rest of its line unchecked.
    // The 50 characters are 5 for the cell, 42 for the second paragraph and 3 for the last,
    // without the closing zero. Four paragraphs are expected although three are appended above.
    const char* expected[] = {
        "host document: ",
        "version 1800, 1 blocks from 14, 0 objects at 0\n",
        "main story\n  block 1: positions 1-",
        "    chars 50, 2 bytes per char, ",
        "F 0x",
        "    text \"cell\\ntab\\there, break\\vthere bold \\\"quoted\\\" \\\\ \u00E9\U0001F600\\n"
        "x\\u{FDD0}\\n\\0\"\n",
        "    runs: ",
        "format 2 kind 1 id 3",
        "    character formats: 2\n",
        "height -200 width 0 weight 400 italic 0 underline 0 strike 0 charset 0 pitch 0 face \"\" "
        "wide \"Arial\"",
        "height -240 width 0 weight 700",
        "    paragraphs: 4\n",
        "      1: chars 1-5 format 1",
        "indent 360/0/0",
        "attribute records, group B: 1\n",
        "id 3 kind 7 value 0x00000000 length 62 text \"HYPERLINK\\0http://example.com/\\0\\0\"",
        "    table sets: 1\n      table 1: 1 x 1\n        cell 1: chars 1-5",
        "formula \"SUM(ABOVE)\"",
        "    section ranges: 1\n      1: section 1 chars 1-",
        "    bookmarks: 1\n      1: after 1 to 4 kind 1",
        "name \"bm\"",
        "    permissions: 1\n",
        "    marks: 1\n",
        "    revisions: 1\n      1: after 2 to 6 kind 0x1000 insertion",
        "author \"me\"",
        "    comments: 1\n      1: after 0 to 3",
        "author \"you\" text \"a comment\"",
        "document data: ",
        "  page 12240 x 15840 margins 1800 1440 1800 1440 background 0x80000000\n",
        "  location \"C:\\\\docs\\\\a.docx\"\n  title \"The title\"\n",
        "  strings: 2\n    1: \"Normal\"\n    2: \"Heading 1\"\n",
        "sections: 1\n  section 1: parts 0x0001",
        "page 12240 x 15840",
        "    default header:\n      chars 0, 2 bytes per char, 246 bytes",
    };
    for (const char* e : expected) EXPECT_TRUE(Has(d, e)) << "missing: " << e << "\nin:\n" << d;
}

TEST(HostDump, VisibleTextEscapes) {
    // The text with an inner zero is given its length, 3, since a bare literal would end at the
    // zero. The two surrogates are kept apart by an x, so they form no pair and both must be
    // escaped.
    struct Case {
        std::u16string text;
        std::string shown;
    } cases[] = {
        {u"plain", "\"plain\""},
        {std::u16string(u"a\0b", 3), "\"a\\0b\""},
        {u"\x01\x1F\x7F", "\"\\u{0001}\\u{001F}\\u{007F}\""},
        {u"\uFFFE\uFFFF\u202E", "\"\\u{FFFE}\\u{FFFF}\\u{202E}\""},
        {u"\xD800x\xDC00", "\"\\u{D800}x\\u{DC00}\""},
        {u"\u20AC\r", "\"\u20AC\\r\""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendVisibleText(c.text, out);
        EXPECT_EQ(out, c.shown);
    }
}

// Every truncation and many mutations either dump or fail with a code; under
// the sanitizer build nothing is read outside the buffer.
TEST(HostDump, DamagedBuffersFailWithACode) {
    const auto doc = BuildDocument();
    // Passes when the dump returns or throws mw::exception with one of the four codes. Any other
    // exception type leaves the lambda and fails the test.
    auto check = [](const std::vector<uint8_t>& b) {
        std::vector<uint8_t> exact(b);  // heap copy of exactly the bytes
        std::string out;
        try {
            DumpHostDocument(exact.data(), exact.size(), out);
        } catch (const mw::exception& e) {
            EXPECT_TRUE(e.code == 1 || e.code == 2 || e.code == 9 || e.code == 10) << e.code;
        }
    };
    // Starts with the empty buffer and stops one byte short of the whole document.
    for (size_t n = 0; n < doc.size(); ++n)
        check(std::vector<uint8_t>(doc.begin(), doc.begin() + n));
    // The fixed seed gives the same edits on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        auto b = doc;
        // One to four edits. Two may hit the same byte or write the value already there, so a
        // round can leave the document unchanged, which also passes.
        const int edits = 1 + int(rng() % 4);
        for (int k = 0; k < edits; ++k) b[rng() % b.size()] = uint8_t(rng());
        check(b);
    }
}

TEST(HostDump, DriverDumpsASavedDocument) {
    const auto doc = BuildDocument();
    const std::string path = ::testing::TempDir() + "/host_dump_test.bin";
    {
        // The inner scope closes the stream, so the bytes are on disk before the tool opens the
        // file.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(doc.data()), std::streamsize(doc.size()));
    }
    const std::string command = mwtest::ToolPath() + " dump " + path;
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string printed;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) printed.append(buffer, n);
    // The output is read to its end before pclose, which waits for the tool and returns its exit
    // status.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(printed, Dump(doc));

    {
        // Opening for output truncates, so nothing of the good document is left behind the 19 new
        // bytes.
        std::ofstream f(path, std::ios::binary);
        f.write("not a host document", 19);
    }
    // The error text is dropped; the exit status alone is checked for the rejected file.
    p = popen((command + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    while (std::fread(buffer, 1, sizeof buffer, p) > 0) {
    }
    EXPECT_NE(pclose(p), 0);
    std::remove(path.c_str());
}

}  // namespace
