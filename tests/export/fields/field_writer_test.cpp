// Fields on export: packages built in the test go through MV_Import (with
// the host keeping its fields) and MV_Export, and the exported main
// document's field characters, instructions and results are read back.
#include "export/fields/field_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/host_document.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"

namespace {

// The tests reach MV_Export by two routes. RoundTrip starts from a DOCX package and lets MV_Import
// make the host document, while Paragraph, Record and BuildHost assemble a host document by hand
// for Export, which allows records that an import need not produce. Both routes end in an
// Exported, whose main document Pieces turns into a flat token list for comparison. These flags
// are the default for RoundTrip only, since they act on the import.
constexpr uint32_t kKeepFields = MW_HOST_FIELD_KEYWORDS | MW_HOST_FIELD_FLAG_400;

// Both codes start at 0xFFFF, so a stage that was not reached cannot pass for success: when the
// import fails, exportCode keeps 0xFFFF and the strings stay empty.
struct Exported {
    uint16_t importCode = 0xFFFF;
    uint16_t exportCode = 0xFFFF;
    std::string package;
    std::string document;  // word/document.xml
};

// Gives an empty string when the package does not open, the part is not found or its data cannot
// be read. Note the different success values: GetPartUtf8 must return 1, GetData 0.
std::string PartOf(const std::string& package, const char* name) {
    ZipPackage zip;
    Part part;
    std::vector<uint8_t> data;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(package.data()), uint32_t(package.size())) ||
        zip.GetPartUtf8(name, part) != 1 || part.GetData(data) != 0) {
        return {};
    }
    return std::string(data.begin(), data.end());
}

// Imports `docx` with `hostFlags` and exports it with the document location
// `location` (none when null).
Exported RoundTrip(const std::string& docx, uint32_t hostFlags = kKeepFields,
                   const char16_t* location = nullptr) {
    Exported e;
    MW_FILTER_PARAMS params;
    // The structure is cleared first, so every member that is not set below goes in as zero or
    // null.
    std::memset(&params, 0, sizeof params);
    params.hostVersion = 1800;
    params.hostFlags = hostFlags;
    HGLOBAL input = mwtest::BytesToHGlobal(docx);
    // The slot works in both directions: it goes in holding 1800, the same number as hostVersion,
    // and after a successful import it holds the handle of the host document.
    uint64_t slot = 1800;
    e.importCode = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
    // Freed before the code is looked at, so the early return on a failed import does not leak the
    // input.
    GlobalFree(input);
    if (e.importCode != 0) return e;
    HGLOBAL host = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    // The export gets parameters of its own. The host flags are not carried over, so whatever they
    // change in the result must already be in the host document.
    MW_FILTER_PARAMS out;
    std::memset(&out, 0, sizeof out);
    out.hostVersion = 1800;
    out.location = location;
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    e.exportCode = MV_Export(host, INVALID_HANDLE_VALUE, &package, &out, &size);
    // The host document belongs to the caller and is released here whether or not the export
    // succeeded.
    GlobalFree(host);
    if (e.exportCode != 0 || package == nullptr) return e;
    e.package = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    e.document = PartOf(e.package, "word/document.xml");
    return e;
}

std::string P(const std::string& inner) {
    return "<w:p>" + inner + "</w:p>";
}
// The text goes into the markup as it is, as in the helpers around it. A caller must pass text
// that is already valid XML content, so "&" or "<" would have to come in escaped.
std::string R(const std::string& text) {
    return "<w:r><w:t xml:space='preserve'>" + text + "</w:t></w:r>";
}
std::string Fld(const char* type) {
    return std::string("<w:r><w:fldChar w:fldCharType='") + type + "'/></w:r>";
}
std::string Instr(const std::string& text) {
    return "<w:r><w:instrText xml:space='preserve'>" + text + "</w:instrText></w:r>";
}
// Builds the full form of a complex field, with each field character and the instruction in a run
// of its own. The spaces around the instruction are up to the caller.
std::string Field(const std::string& instruction, const std::string& result) {
    return Fld("begin") + Instr(instruction) + Fld("separate") + R(result) + Fld("end");
}

// The field structure of a document: "begin", "instr:TEXT", "separate",
// "end", "t:TEXT" and "P" for each paragraph end, in document order.
std::vector<std::string> Pieces(const std::string& xml) {
    std::vector<std::string> out;
    // The pattern expects the double quotes of the exported XML, not the single quotes of the
    // input built above. Text and instructions count only with xml:space="preserve" as their one
    // attribute, and what is captured stays escaped as it was in the XML.
    const std::regex token(
        "<w:fldChar w:fldCharType=\"(\\w+)\"|<w:instrText xml:space=\"preserve\">([^<]*)<|"
        "<w:t xml:space=\"preserve\">([^<]*)<|</w:p>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // At most one group takes part in a match. A paragraph end has no group, so it is what
        // remains for the last branch. Testing "matched" rather than the length keeps an empty
        // text as "t:" instead of turning it into "P".
        if (m[1].matched) {
            out.push_back(m[1].str());
        } else if (m[2].matched) {
            out.push_back("instr:" + m[2].str());
        } else if (m[3].matched) {
            out.push_back("t:" + m[3].str());
        } else {
            out.push_back("P");
        }
    }
    return out;
}

using Pieces_t = std::vector<std::string>;

TEST(FieldExport, KeptFieldsAreWrittenAsComplexFields) {
    const Exported e = RoundTrip(mwtest::MakeSimpleDocx(
        P(R("a") + Field(" AUTHOR \\* Upper ", "ME") + R("b")) +
        P(Field(" REF bm \\h ", "x") + Field(" DATE \\@ \"d.M.yyyy\" ", "1.2.2020"))));
    // ASSERT rather than EXPECT: after a failed import or export the document is empty, and the
    // comparisons below would only add noise.
    ASSERT_EQ(e.importCode, 0);
    ASSERT_EQ(e.exportCode, 0);
    EXPECT_EQ(Pieces(e.document), (Pieces_t{"t:a",
                                            "begin",
                                            "instr: AUTHOR \\* Upper ",
                                            "separate",
                                            "t:ME",
                                            "end",
                                            "t:b",
                                            "P",
                                            "begin",
                                            "instr: REF bm \\h ",
                                            "separate",
                                            "t:x",
                                            "end",
                                            "begin",
                                            "instr: DATE \\@ \"d.M.yyyy\" ",
                                            "separate",
                                            "t:1.2.2020",
                                            "end",
                                            "P"}));
    // The fields must come out in the complex form only. The token list alone would not show a
    // simple field, because Pieces has no token for it.
    EXPECT_EQ(e.document.find("fldSimple"), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// ---------------------------------------------------------------------------
// Host documents built in the test: fields given by their runs and records.

using mwtest::HostDocBuilder;

// One piece of a paragraph: text of field `id` (0 none) of `kind`.
struct Piece {
    std::u16string text;
    // Links the run to the data that Record stores under the same number. Several pieces may share
    // one id, which makes them parts of one field.
    uint16_t id = 0;
    uint8_t kind = 0;
    uint8_t controlByte = 0;
};

void Paragraph(HostDocBuilder& b, const std::vector<Piece>& pieces, int16_t height = -240) {
    mw::TextStore& s = b.store;
    const uint16_t format =
        uint16_t(mw::InternCharFormat(s.charFormats, mwtest::CharFormat(height), false));
    for (const Piece& piece : pieces) {
        // The text goes into the store before the run that formats it. The run is given no length
        // here, so the two calls must stay paired and in this order.
        s.AppendText(piece.text);
        mw::TextRun r;
        r.format = format;
        r.attrId = piece.id;
        r.runKind = piece.kind;
        r.fieldFlags = piece.controlByte;
        s.AppendRun(r);
    }
    s.AppendText(u"\n");
    // The paragraph mark gets a run without a field id, so even a field that covers several
    // paragraphs has marks between its pieces that do not name it.
    mw::TextRun mark;
    mark.format = format;
    s.AppendRun(mark);
    s.AddParagraph(mw::ParagraphRecord{}, mwtest::ParaFormat());
}

// The data record of field `id`: `payload` as UTF-16 bytes.
void Record(HostDocBuilder& b, uint16_t id, uint8_t kind, std::u16string_view payload,
            uint32_t value = 0) {
    // The length is in bytes, two for each UTF-16 unit: Nul(u"page") has 5 units and gives 10. No
    // terminator is added, so a test can leave it out on purpose.
    b.store.AddRunAttribute(id, kind, value, uint32_t(payload.size() * 2), payload.data(), 0, 0);
}

// The story split into blocks as the import splits long stories, with one
// plain section.
std::vector<uint8_t> BuildHost(HostDocBuilder& b) {
    using SR = mw::HostSectionRecord;
    // The section record is cleared as a whole, gets its own size in both length members, and then
    // has eight 16-bit values set to 0xFFFF. The header and footer distances take two of these
    // each, at the offset and 2 bytes after it.
    mw::SharedBuffer entry;
    uint8_t* p = entry.Resize(SR::kSize, mw::SharedBuffer::kZeroAll);
    mw::hostfmt::St32(p + SR::kEntrySize, SR::kSize);
    mw::hostfmt::St32(p + SR::kLength, SR::kSize);
    for (uint32_t at : {SR::kHeaderDistance, SR::kHeaderDistance + 2, SR::kFooterDistance,
                        SR::kFooterDistance + 2, SR::kLeft, SR::kTop, SR::kRight, SR::kBottom}) {
        mw::hostfmt::St16(p + at, 0xFFFF);
    }
    std::vector<mw::SharedBuffer> entries{entry};
    mwtest::Finish(b.store);
    // Runs after Finish and before the split into blocks, and adds a range only if there is none
    // yet, so that the one section entry has a range to go with it.
    if (b.store.sectionRanges.empty()) {
        b.store.sectionRanges.push_back({1, 1, b.store.TextLength()});
    }
    mw::TBlockList blocks;
    b.store.SplitIntoBlocks(blocks);
    // The parts hold pointers to local objects, so the document must be written before this
    // function returns.
    mw::HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &b.doc;
    parts.sections = &entries;
    // The size is asked for first and the buffer made to fit it; WriteHostDocument gets only a
    // pointer and no limit. The same parts must therefore go into both calls.
    std::vector<uint8_t> out(mw::HostDocumentSize(parts));
    mw::WriteHostDocument(parts, out.data());
    return out;
}

// MV_Export of a host buffer with the document location `location`.
Exported Export(const std::vector<uint8_t>& buffer, const char16_t* location = nullptr) {
    Exported e;
    // There is no import on this route, so its code is set to success rather than left at 0xFFFF.
    e.importCode = 0;
    HGLOBAL doc = GlobalAlloc(GMEM_MOVEABLE, buffer.size());
    // The block is movable, so it has an address only while it is locked; it is unlocked again
    // before MV_Export takes the handle.
    std::memcpy(GlobalLock(doc), buffer.data(), buffer.size());
    GlobalUnlock(doc);
    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.hostVersion = 1800;
    params.location = location;
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    e.exportCode = MV_Export(doc, INVALID_HANDLE_VALUE, &package, &params, &size);
    GlobalFree(doc);
    // Tests the handle rather than the code, so a package handed back together with an error is
    // still read and freed.
    if (package != nullptr) {
        e.package = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
        e.document = PartOf(e.package, "word/document.xml");
    }
    return e;
}

// Appends one real NUL unit. Keyword records chain such strings, and most cases close the list
// with one more NUL: "REF bm \h" is Nul(u"ref") + Nul(u"bm") + Nul(u"\\h") + u'\0'. Nul(u"") is a
// single NUL, which is not the same as an empty payload.
std::u16string Nul(std::u16string_view s) {
    return std::u16string(s) + u'\0';
}

// The field pieces of the one paragraph that holds a field.
Pieces_t OneField(HostDocBuilder& b, const char16_t* location = nullptr) {
    const Exported e = Export(BuildHost(b), location);
    EXPECT_EQ(e.exportCode, 0);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    // The paragraph ends at the back are cut off so that the cases need to list only the field. A
    // "P" in the middle would stay and make the comparison fail. A result of just "t:r" means that
    // the run was exported as plain text.
    Pieces_t pieces = Pieces(e.document);
    while (!pieces.empty() && pieces.back() == "P") pieces.pop_back();
    return pieces;
}

// Kind 7 holds the keyword and its arguments as separate strings. They are joined with single
// spaces, with one space in front and one behind, and a known keyword takes the table's spelling:
// "ref", "bm", "\h" gives " REF bm \h ". XE, TC and PRIVATE have no "separate", so the run's text
// follows the instruction directly. EMBED, SHAPE, a blank keyword and an unterminated record leave
// only the text.
TEST(FieldExport, KeywordFieldsTakeTheTablesKeyword) {
    struct Case {
        const char* what;
        std::u16string payload;
        Pieces_t pieces;
    } cases[] = {
        {"lower-case keyword", Nul(u"page"), {"begin", "instr: PAGE ", "separate", "t:r", "end"}},
        {"arguments",
         Nul(u"ref") + Nul(u"bm") + Nul(u"\\h") + u'\0',
         {"begin", "instr: REF bm \\h ", "separate", "t:r", "end"}},
        {"no result part",
         Nul(u"XE") + Nul(u"\"entry\"") + u'\0',
         {"begin", "instr: XE \"entry\" ", "t:r", "end"}},
        {"TC", Nul(u"tc") + Nul(u"\"x\"") + u'\0', {"begin", "instr: TC \"x\" ", "t:r", "end"}},
        {"PRIVATE", Nul(u"PRIVATE") + u'\0', {"begin", "instr: PRIVATE ", "t:r", "end"}},
        // A keyword the table does not know keeps its own spelling.
        {"unknown keyword",
         Nul(u" FOO ") + Nul(u"a") + u'\0',
         {"begin", "instr: FOO a ", "separate", "t:r", "end"}},
        {"EMBED", Nul(u"EMBED") + Nul(u"x") + u'\0', {"t:r"}},
        {"SHAPE", Nul(u"SHAPE") + u'\0', {"t:r"}},
        {"too short", std::u16string(u"ab"), {"t:r"}},
        {"blank keyword", Nul(u"  ") + u'\0', {"t:r"}},
        // Characters XML cannot carry are left out of the instruction.
        {"controls",
         Nul(u"REF") + Nul(std::u16string(u"a\u0001b\uFFFE") + char16_t(0xD800) + u"c") + u'\0',
         {"begin", "instr: REF abc ", "separate", "t:r", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        // The one run and the record share id 1 and kind 7; the record may be added after the
        // paragraph that refers to it.
        Paragraph(b, {{u"r", 1, 7}});
        Record(b, 1, 7, c.payload);
        EXPECT_EQ(OneField(b), c.pieces);
    }
}

// Kind 8 holds the whole instruction as one string, which must end in NUL or the run stays plain
// text. Kinds 3 and 9 need no payload. For kind 3 the upper 16 bits of the value choose the number
// format: 6 << 16 gives "\* ROMAN" and 4 << 16 gives "\* alphabetic".
TEST(FieldExport, InstructionFieldsAndPageNumbers) {
    struct Case {
        const char* what;
        uint8_t kind;
        std::u16string payload;
        uint32_t value;
        Pieces_t pieces;
    } cases[] = {
        {"instruction",
         8,
         Nul(u" DATE \\@ \"yyyy\" "),
         0,
         {"begin", "instr: DATE \\@ \"yyyy\" ", "separate", "t:r", "end"}},
        {"instruction without NUL", 8, u"DATE", 0, {"t:r"}},
        {"page roman",
         3,
         u"",
         6u << 16,
         {"begin", "instr: PAGE \\* ROMAN \\* MERGEFORMAT ", "separate", "t:r", "end"}},
        {"page letters",
         3,
         u"",
         4u << 16,
         {"begin", "instr: PAGE \\* alphabetic \\* MERGEFORMAT ", "separate", "t:r", "end"}},
        {"page count",
         9,
         u"",
         0,
         {"begin", "instr: NUMPAGES \\* Arabic \\* MERGEFORMAT ", "separate", "t:r", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        Paragraph(b, {{u"r", 1, c.kind}});
        Record(b, 1, c.kind, c.payload, c.value);
        EXPECT_EQ(OneField(b), c.pieces);
    }
}

// A terminated but empty instruction is an error for the whole export. That differs from the
// neighbouring cases: a kind 8 record without a NUL and a kind 7 record with a blank keyword both
// fall back to plain text and let the export succeed.
TEST(FieldExport, AnEmptyInstructionFailsTheExportWithNine) {
    HostDocBuilder b;
    Paragraph(b, {{u"r", 1, 8}});
    Record(b, 1, 8, std::u16string(1, u'\0'));
    EXPECT_EQ(Export(BuildHost(b)).exportCode, 9);
}

// Id 1 has a run but no record. Its text must survive without field characters, and the missing
// record must not shift the pairing: "two" still gets the record of id 2 and "three" that of id 3.
TEST(FieldExport, AFieldWithoutDataRecordIsPlainTextAndLaterFieldsStillMatch) {
    HostDocBuilder b;
    Paragraph(b, {{u"one", 1, 1}, {u" ", 0, 0}, {u"two", 2, 8}, {u" ", 0, 0}, {u"three", 3, 7}});
    Record(b, 2, 8, Nul(u"AUTHOR"));
    Record(b, 3, 7, Nul(u"TITLE") + u'\0');
    EXPECT_EQ(OneField(b),
              (Pieces_t{"t:one", "t: ", "begin", "instr: AUTHOR ", "separate", "t:two", "end",
                        "t: ", "begin", "instr: TITLE ", "separate", "t:three", "end"}));
}

// A target is split at "#": the front part becomes the quoted argument with its backslashes
// doubled, the rest goes behind \l. So dir\file#frag gives "dir\\file" \l "frag". A file below the
// folder of the document location is written relative to it: C:\docs\sub\file.doc seen from
// C:\docs\a.docx becomes sub\file.doc. With neither part, as in "#" or an empty target, only the
// text is left.
TEST(FieldExport, HyperlinkTargets) {
    struct Case {
        const char* what;
        uint8_t kind;
        std::u16string target;
        // Null means that the export is told no document location.
        const char16_t* location;
        Pieces_t pieces;
    } cases[] = {
        {"relative with fragment",
         1,
         u"dir\\file#frag",
         u"C:\\docs\\a.docx",
         {"begin", "instr: HYPERLINK \"dir\\\\file\" \\l \"frag\" ", "separate", "t:r", "end"}},
        {"location only",
         1,
         u"#name",
         nullptr,
         {"begin", "instr: HYPERLINK \\l \"name\" ", "separate", "t:r", "end"}},
        {"internal",
         2,
         u"mark",
         nullptr,
         {"begin", "instr: HYPERLINK \\l \"mark\" ", "separate", "t:r", "end"}},
        // A heading's TOC bookmark goes by its "_Toc" name.
        {"TOC bookmark",
         2,
         u"TOC_12",
         nullptr,
         {"begin", "instr: HYPERLINK \\l \"_Toc12\" ", "separate", "t:r", "end"}},
        {"web address",
         1,
         u"http://example.com/a?b=1#top",
         u"C:\\docs\\a.docx",
         {"begin", "instr: HYPERLINK \"http://example.com/a?b=1\" \\l \"top\" ", "separate", "t:r",
          "end"}},
        // A double quote would end the argument: it is written escaped.
        {"quote",
         1,
         u"http://example.com/a\"b",
         nullptr,
         {"begin", "instr: HYPERLINK \"http://example.com/a%22b\" ", "separate", "t:r", "end"}},
        {"subfolder",
         1,
         u"C:\\docs\\sub\\file.doc",
         u"C:\\docs\\a.docx",
         {"begin", "instr: HYPERLINK \"sub\\\\file.doc\" ", "separate", "t:r", "end"}},
        {"unparsable", 1, u"#", nullptr, {"t:r"}},
        {"empty", 1, u"", nullptr, {"t:r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        Paragraph(b, {{u"r", 1, c.kind}});
        Record(b, 1, c.kind, Nul(c.target));
        EXPECT_EQ(OneField(b, c.location), c.pieces);
    }
}

// Kind 4 becomes a bookmark around the run's text instead of a field. The second record holds only
// a NUL, so it has no name and must give neither a start nor an end, while its text is kept.
TEST(FieldExport, BookmarkFields) {
    HostDocBuilder b;
    Paragraph(b, {{u"named", 1, 4}, {u" ", 0, 0}, {u"unnamed", 2, 4}});
    Record(b, 1, 4, Nul(u"mark"));
    Record(b, 2, 4, Nul(u""));
    const Exported e = Export(BuildHost(b));
    ASSERT_EQ(e.exportCode, 0);
    // The id is captured rather than fixed, because what matters is that the end carries the same
    // id as its start.
    const std::regex start("<w:bookmarkStart w:id=\"(\\d+)\" w:name=\"mark\"/>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e.document, m, start)) << e.document;
    EXPECT_NE(e.document.find("<w:bookmarkEnd w:id=\"" + m[1].str() + "\"/>"), std::string::npos);
    EXPECT_EQ(Pieces(e.document)[0], "t:named");
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = e.document.find(what); at != std::string::npos;
             at = e.document.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("<w:bookmarkStart"), 1u);
    EXPECT_EQ(count("<w:bookmarkEnd"), 1u);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// A hidden bookmark keeps its name where a field or a link of the document
// names it (so that the reference finds its target); any other hidden name
// gets the "mvbm_" prefix that keeps it visible.
TEST(FieldExport, HiddenBookmarksThatFieldsNameKeepTheirNames) {
    // "_Ref7" is kept because of "PAGEREF _ref7", so the comparison ignores case. That field comes
    // after the bookmark, while the references to "_Hlk9" and "OLE_LINK1" come before theirs, so
    // references must be found wherever they stand. The link's leading "#" and the quotes around
    // "OLE_LINK1" are not part of the names.
    HostDocBuilder b;
    Paragraph(b, {{u"a", 1, 4},
                  {u"b", 2, 4},
                  {u"c", 3, 8},
                  {u"d", 4, 2},
                  {u"e", 5, 4},
                  {u"f", 6, 7},
                  {u"g", 7, 4},
                  {u"h", 8, 4}});
    Record(b, 1, 4, Nul(u"_Ref7"));
    Record(b, 2, 4, Nul(u"_Ref8"));
    Record(b, 3, 8, Nul(u"PAGEREF _ref7 \\h"));
    Record(b, 4, 2, Nul(u"#_Hlk9"));
    Record(b, 5, 4, Nul(u"_Hlk9"));
    Record(b, 6, 7, Nul(u"NOTEREF") + Nul(u"\"OLE_LINK1\""));
    Record(b, 7, 4, Nul(u"OLE_LINK1"));
    Record(b, 8, 4, Nul(u"_GoBack"));
    const Exported e = Export(BuildHost(b));
    ASSERT_EQ(e.exportCode, 0);
    std::vector<std::string> names;
    const std::regex start("<w:bookmarkStart w:id=\"\\d+\" w:name=\"([^\"]+)\"/>");
    for (auto it = std::sregex_iterator(e.document.begin(), e.document.end(), start);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    // Nothing names "_Ref8" and "_GoBack", so they get the prefix. Its number counts the renamed
    // bookmarks and not the position: they are the second and fifth bookmark but receive 1 and 2.
    EXPECT_EQ(names, (std::vector<std::string>{"_Ref7", "mvbm_1__Ref8", "_Hlk9", "OLE_LINK1",
                                               "mvbm_2__GoBack"}))
        << e.document;
    EXPECT_NE(e.document.find(" HYPERLINK \\l \"_Hlk9\" "), std::string::npos);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// Through the import: cross references and links to hidden bookmarks keep
// their targets; hidden bookmarks nothing names and "_GoBack" are dropped.
TEST(FieldExport, CrossReferencesFindTheirBookmarksAfterARoundTrip) {
    const Exported e = RoundTrip(mwtest::MakeSimpleDocx(
        P("<w:bookmarkStart w:id='1' w:name='_Ref1'/>" + R("Figure 1") +
          "<w:bookmarkEnd w:id='1'/><w:bookmarkStart w:id='2' w:name='_Ref2'/>" + R("x") +
          "<w:bookmarkEnd w:id='2'/><w:bookmarkStart w:id='3' w:name='_GoBack'/>"
          "<w:bookmarkEnd w:id='3'/>") +
        P(R("See ") + Field(" REF _Ref1 \\h ", "Figure 1") + R(" and ") +
          "<w:hyperlink w:anchor='_Hlk4'>" + R("below") + "</w:hyperlink>") +
        P("<w:bookmarkStart w:id='4' w:name='_Hlk4'/>" + R("Here") + "<w:bookmarkEnd w:id='4'/>")));
    ASSERT_EQ(e.importCode, 0);
    ASSERT_EQ(e.exportCode, 0);
    const std::string& d = e.document;
    EXPECT_NE(d.find("w:name=\"_Ref1\""), std::string::npos) << d;
    EXPECT_NE(d.find("w:name=\"_Hlk4\""), std::string::npos) << d;
    // Searching for the bare name also rules out a renamed bookmark, since "mvbm_1__Ref2" would
    // contain it.
    EXPECT_EQ(d.find("_Ref2"), std::string::npos) << d;
    EXPECT_EQ(d.find("_GoBack"), std::string::npos) << d;
    EXPECT_NE(d.find(" REF _Ref1 \\h "), std::string::npos);
    EXPECT_NE(d.find(" HYPERLINK \\l \"_Hlk4\" "), std::string::npos) << d;
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// A text box's cross reference to a bookmark of its own text box.
TEST(FieldExport, CrossReferencesInATextBoxFindTheirBookmarks) {
    const std::string box =
        "<w:txbxContent>" +
        P("<w:bookmarkStart w:id='5' w:name='_Ref5'/>" + R("Boxed") + "<w:bookmarkEnd w:id='5'/>") +
        P(Field(" REF _Ref5 \\h ", "Boxed")) + "</w:txbxContent>";
    const Exported e = RoundTrip(mwtest::MakeSimpleDocx(
        P(R("main")) + P("<w:r><w:pict xmlns:v='urn:schemas-microsoft-com:vml'><v:shape "
                         "style='width:100pt;height:50pt'><v:textbox>" +
                         box + "</v:textbox></v:shape></w:pict></w:r>")));
    ASSERT_EQ(e.importCode, 0);
    ASSERT_EQ(e.exportCode, 0);
    EXPECT_NE(e.document.find("<w:bookmarkStart w:id=\""), std::string::npos) << e.document;
    // The quote in front of the name matters: a bookmark with the "mvbm_" prefix would end in the
    // same characters but not match here.
    EXPECT_NE(e.document.find("w:name=\"_Ref5\""), std::string::npos) << e.document;
    EXPECT_NE(e.document.find(" REF _Ref5 \\h "), std::string::npos);
}

// Fields without characters: check boxes side by side (one without a
// separate) each stay a field, and so does an empty field in the story's
// last paragraph.
TEST(FieldExport, EmptyFieldsSideBySideAndAtTheStorysEndAreKept) {
    // Builds a check box with an empty run where a result would stand, so the field has no
    // characters of its own. Without `separate` the end follows that run directly.
    const auto checkBox = [](const std::string& name, bool separate) {
        return "<w:r><w:fldChar w:fldCharType='begin'><w:ffData><w:name w:val='" + name +
               "'/><w:enabled/><w:checkBox><w:sizeAuto/><w:default w:val='1'/></w:checkBox>"
               "</w:ffData></w:fldChar></w:r>" +
               Instr(" FORMCHECKBOX ") + "<w:r></w:r>" + (separate ? Fld("separate") : "") +
               Fld("end");
    };
    const Exported e = RoundTrip(mwtest::MakeSimpleDocx(
        P(R("x") + checkBox("A", true) + checkBox("", false) + checkBox("C", true)) +
        P("<w:fldSimple w:instr=' REF bm '/>")));
    ASSERT_EQ(e.importCode, 0);
    ASSERT_EQ(e.exportCode, 0);
    // All three check boxes come out without a "separate", though two had one in the input. The
    // simple REF field turns into a complex one and gets a "separate" even though its result is
    // empty.
    EXPECT_EQ(Pieces(e.document),
              (Pieces_t{"t:x", "begin", "instr: FORMCHECKBOX ", "end", "begin",
                        "instr: FORMCHECKBOX ", "end", "begin", "instr: FORMCHECKBOX ", "end", "P",
                        "begin", "instr: REF bm ", "separate", "end", "P"}))
        << e.document;
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

TEST(FieldExport, AFieldThatSpansBlocksIsOneField) {
    // Paragraphs 15 to 30 are the result of one field; the story is split
    // into blocks of about twenty paragraphs.
    HostDocBuilder b;
    for (int i = 1; i <= 40; ++i) {
        std::u16string text = u"[" + std::u16string(1, char16_t(u'A' + i % 26)) + u"] ";
        text.append(990, u'a');
        // The sixteen paragraphs share id 9 and the single record added below. Their marks do not
        // carry the id, so neither a paragraph mark nor a block border inside the range may close
        // the field and open a second one.
        Paragraph(
            b, {{text, uint16_t(i >= 15 && i <= 30 ? 9 : 0), uint8_t(i >= 15 && i <= 30 ? 8 : 0)}});
    }
    Record(b, 9, 8, Nul(u"AUTHOR"));
    const Exported e = Export(BuildHost(b));
    ASSERT_EQ(e.exportCode, 0);
    const Pieces_t pieces = Pieces(e.document);
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), "begin"), 1);
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), "separate"), 1);
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), "end"), 1);
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

}  // namespace

namespace {

TEST(FieldExport, ATocSplitOverBlocksIsOneContentControlAndOneField) {
    HostDocBuilder b;
    // The filler paragraphs are one capital letter followed by "a" only, so "QQ" cannot turn up in
    // them and the later searches find just these two paragraphs.
    b.Paragraph(u"QQbefore");
    const uint32_t start = b.Length();
    for (int i = 1; i <= 40; ++i) {
        std::u16string text(1, char16_t(u'A' + i % 26));
        text.append(990, u'a');
        b.Paragraph(text);
    }
    mw::HostFieldRangeRecord toc;
    // Unlike the fields above, this one is a range of text positions. The start is taken after
    // "QQbefore" and the end before "QQafter" is added, so neither belongs to it.
    toc.start = start;
    toc.end = b.Length();
    toc.markNumber = 1;
    toc.lowLevel = 1;
    toc.highLevel = 3;
    toc.tocFlags = 2;
    b.store.PushFieldRange(toc, u"");
    b.Paragraph(u"QQafter");
    const Exported e = Export(BuildHost(b));
    ASSERT_EQ(e.exportCode, 0);
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = e.document.find(what); at != std::string::npos;
             at = e.document.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("<w:docPartGallery w:val=\"Table of Contents\"/>"), 1u);
    EXPECT_EQ(count("<w:sdtContent>"), 1u);
    // The levels 1 and 3 of the record show up as \o "1-3". One hit means that the blocks after
    // the first did not write the instruction again.
    EXPECT_EQ(count(" TOC \\o \"1-3\" \\p \" \" \\z \\u "), 1u);
    EXPECT_EQ(count("w:fldCharType=\"begin\""), 1u);
    EXPECT_EQ(count("w:fldCharType=\"end\""), 1u);
    // The paragraphs before and after stand outside the control.
    EXPECT_LT(e.document.find("QQbefore"), e.document.find("<w:sdt>"));
    EXPECT_GT(e.document.find("QQafter"), e.document.find("</w:sdt>"));
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

}  // namespace

namespace {

TEST(FieldExport, MalformedDataRecordsGivePlainTextOrNine) {
    // Every field kind with payloads that are short, unterminated, or full
    // of characters XML cannot carry.
    const std::u16string payloads[] = {
        u"",
        std::u16string(1, u'\0'),
        u"a",
        u"abc",
        std::u16string(u"\xFFFF\x0001", 2) + char16_t(0xDC00),
        std::u16string(5, u'\0'),
        u"FORMDROPDOWN",
        std::u16string(u"FORMDROPDOWN\0listEntry x", 24),
        std::u16string(u"FORMCHECKBOX\0size 99999999999\0\0", 32),
        std::u16string(u"HYPERLINK\0\"a\"\0", 14),
        std::u16string(u"\0\0\0\0dddd yyyy", 13),
        std::u16string(2000, u'x'),
    };
    for (uint8_t kind = 1; kind <= 17; ++kind) {
        for (size_t i = 0; i < std::size(payloads); ++i) {
            // Several payloads are built with an explicit length, because a plain literal would be
            // cut at its first embedded NUL. The trace names kind and payload index, so "8/1" is
            // kind 8 with the single NUL.
            const std::u16string& payload = payloads[i];
            SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(i));
            HostDocBuilder b;
            // Two fields of the same kind and payload stand in one paragraph, so a second field is
            // read after the first malformed one. The first covers U+0002, itself a character XML
            // 1.0 cannot hold, and its record has all bits of the value set; the second has 0.
            Paragraph(b, {{u"\u0002", 1, kind}, {u" ", 0, 0}, {u"rest", 2, kind}});
            Record(b, 1, kind, payload, 0xFFFFFFFF);
            Record(b, 2, kind, payload, 0);
            const Exported e = Export(BuildHost(b), u"C:\\docs\\a.docx");
            // Code 9 has to be allowed: kind 8 with the single NUL is the empty instruction that
            // fails the export.
            ASSERT_TRUE(e.exportCode == 0 || e.exportCode == 9) << e.exportCode;
            // The package is checked for the payload XML cannot carry.
            if (e.exportCode == 0 && i == 4) {
                EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
            }
        }
    }
}

}  // namespace
