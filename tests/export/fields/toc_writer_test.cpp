// The table of contents on export: its switches, and a TOC read from a
// package written back as a "Table of Contents" content control holding the
// TOC field, PAGEREF fields around the page numbers and the headings' _Toc
// bookmarks.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "export/position_marks.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace {

// Feeds BuildTocInstruction one record per case. Flag 1 adds \h. Without flag 2 the page numbers
// are dropped with \n; with it \z appears, and also \p " " if flag 4 is not set. The upper level
// is cut to 9, so 2 to 12 gives \o "2-9".
TEST(TocExport, InstructionSwitches) {
    struct Case {
        // A first level of 0, or one above the last as in 4 to 3, gives no TOC.
        uint8_t first, last;
        uint16_t flags;               // 1 hyperlinks, 2 page numbers, 4 right-aligned
        const char16_t* instruction;  // null: no TOC
    } cases[] = {
        {1, 3, 1 | 2, u"\\o \"1-3\" \\h \\p \" \" \\z \\u"},
        {1, 3, 1 | 2 | 4, u"\\o \"1-3\" \\h \\z \\u"},
        {2, 12, 2 | 4, u"\\o \"2-9\" \\z \\u"},
        {1, 9, 0, u"\\o \"1-9\" \\n \\u"},
        {1, 9, 1, u"\\o \"1-9\" \\h \\n \\u"},
        {0, 3, 2, nullptr},
        {4, 3, 2, nullptr},
    };
    for (const Case& c : cases) {
        mw::HostFieldRangeRecord record;
        record.lowLevel = c.first;
        record.highLevel = c.last;
        record.tocFlags = c.flags;
        std::u16string out;
        EXPECT_EQ(mw::BuildTocInstruction(record, out), c.instruction != nullptr)
            << int(c.first) << "-" << int(c.last);
        // After a refusal the test makes no demand on what out holds.
        if (c.instruction != nullptr) {
            EXPECT_EQ(out, c.instruction);
        }
    }
}

// Gives an empty string when the package does not open, the part is missing or its data cannot be
// read; GetPartUtf8 succeeds with 1, GetData with 0.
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

// Result of RoundTrip. The code is that of the last step run, import or export; the strings are
// filled only when the export returned 0 and a package, so tests assert the code before reading
// them.
struct Exported {
    uint16_t code = 0xFFFF;
    std::string package, document;
};

// Imports a docx into a host document and exports that again, so the tests see what survives both
// directions. Each input handle is freed right after the call that reads it, before the code is
// checked, so the early returns have no input left to free.
Exported RoundTrip(const std::string& docx) {
    Exported e;
    MW_FILTER_PARAMS params;
    // Fields not set below must be 0 rather than leftover stack contents.
    std::memset(&params, 0, sizeof params);
    params.hostVersion = 1800;
    params.hostFlags = MW_HOST_FIELD_KEYWORDS | MW_HOST_FIELD_FLAG_400;
    HGLOBAL input = mwtest::BytesToHGlobal(docx);
    // Goes in holding the same number as hostVersion and comes out holding the host document's
    // handle, which this function turns back into an HGLOBAL and frees after the export.
    uint64_t slot = 1800;
    e.code = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
    GlobalFree(input);
    if (e.code != 0) return e;
    HGLOBAL host = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    e.code = MV_Export(host, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(host);
    if (e.code != 0 || package == nullptr) return e;
    e.package = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    e.document =
        std::regex_replace(PartOf(e.package, "word/document.xml"), std::regex(">\n\\s*<"), "><");
    return e;
}

// The style ids must match those the builders below write: the entries make theirs from "TOC" and
// a level, for which 1 to 3 exist here, and Heading uses Heading1, whose outline level 0 is the
// top one.
std::string Styles() {
    std::string s =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"
        "<w:styles xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'>"
        "<w:style w:type='paragraph' w:default='1' w:styleId='Normal'><w:name w:val='Normal'/>"
        "</w:style>"
        "<w:style w:type='paragraph' w:styleId='Heading1'><w:name w:val='heading 1'/>"
        "<w:pPr><w:outlineLvl w:val='0'/></w:pPr></w:style>";
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        s += "<w:style w:type='paragraph' w:styleId='TOC" + n + "'><w:name w:val='toc " + n +
             "'/></w:style>";
    }
    s += "<w:style w:type='paragraph' w:styleId='TOCHeading'><w:name w:val='TOC Heading'/>"
         "</w:style>";
    return s + "</w:styles>";
}

// The content goes in as it is, so callers of R and of the helpers built on it must pass valid
// XML.
std::string R(const std::string& inner) {
    return "<w:r>" + inner + "</w:r>";
}
std::string Fld(const char* type) {
    return R(std::string("<w:fldChar w:fldCharType='") + type + "'/>");
}
// The xml:space attribute keeps the blanks around the field code, as in " PAGEREF _Toc100 \h ".
std::string Instr(const std::string& text) {
    return R("<w:instrText xml:space='preserve'>" + text + "</w:instrText>");
}
std::string T(const std::string& text) {
    return R("<w:t xml:space='preserve'>" + text + "</w:t>");
}

// A TOC entry: a hyperlink to `bookmark` with the title, a tab and the
// page number in a PAGEREF field.
std::string Entry(int level, const std::string& title, const std::string& bookmark,
                  const std::string& page, const std::string& before = "") {
    // The extra runs in before go behind w:pPr, which has to be the paragraph's first child. The
    // first entry passes the start of the TOC field there, so the PAGEREF fields of the entries
    // lie nested in its result.
    return "<w:p><w:pPr><w:pStyle w:val='TOC" + std::to_string(level) + "'/></w:pPr>" + before +
           "<w:hyperlink w:anchor='" + bookmark + "'>" + T(title) + R("<w:tab/>") + Fld("begin") +
           Instr(" PAGEREF " + bookmark + " \\h ") + Fld("separate") + T(page) + Fld("end") +
           "</w:hyperlink></w:p>";
}

// Start and end of the bookmark are paired by id, so two headings in one document need different
// ids.
std::string Heading(const std::string& title, const std::string& bookmark, int id) {
    return "<w:p><w:pPr><w:pStyle w:val='Heading1'/></w:pPr><w:bookmarkStart w:id='" +
           std::to_string(id) + "' w:name='" + bookmark + "'/>" + T(title) +
           "<w:bookmarkEnd w:id='" + std::to_string(id) + "'/></w:p>";
}

// Without the relationship, styles.xml would be in the package but not tied to the document, and
// the TOC and heading styles would not apply.
std::string TocDocx(const std::string& entriesAndHeadings) {
    const std::string rels =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"
        "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
        "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles' Target='styles.xml'/></Relationships>";
    return mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(entriesAndHeadings)},
                             {"word/styles.xml", Styles()},
                             {"word/_rels/document.xml.rels", rels}});
}

using mwtest::Count;

TEST(TocExport, ATocBecomesAContentControlWithItsFieldsAndBookmarks) {
    // The TOC field begins in the first entry's paragraph and ends in a paragraph of its own after
    // the last, so it spans several paragraphs; the headings follow outside it.
    const std::string body =
        Entry(1, "Intro", "_Toc100", "12",
              Fld("begin") + Instr(" TOC \\o \"1-3\" \\h \\z \\u ") + Fld("separate")) +
        Entry(2, "More", "_Toc101", "3") + "<w:p>" + Fld("end") + "</w:p>" +
        Heading("Intro", "_Toc100", 1) + Heading("More", "_Toc101", 2);
    const Exported e = RoundTrip(TocDocx(body));
    ASSERT_EQ(e.code, 0);
    const std::string& d = e.document;
    EXPECT_EQ(Count(d, "<w:docPartGallery w:val=\"Table of Contents\"/>"), 1u) << d;
    EXPECT_EQ(Count(d, "<w:docPartUnique/>"), 1u);
    EXPECT_EQ(Count(d, " TOC \\o \"1-3\" \\h \\z \\u "), 1u) << d;
    EXPECT_EQ(Count(d, "w:fldCharType=\"begin\""), Count(d, "w:fldCharType=\"end\""));
    std::smatch m;
    const std::string text(d);
    // The names are read from the output, not assumed to be _Toc100 and _Toc101. The four
    // backslashes in the literal match one backslash in the document.
    const std::regex pageRef(" PAGEREF (_Toc\\d+) \\\\h ");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pageRef);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    ASSERT_EQ(names.size(), 2u) << d;
    for (const std::string& name : names) {
        // Each page reference needs exactly one link and one bookmark of the same name; a second
        // bookmark with that name would make the target ambiguous.
        EXPECT_EQ(Count(d, "HYPERLINK \\l \"" + name + "\""), 1u) << name;
        EXPECT_EQ(Count(d, "w:name=\"" + name + "\""), 1u) << name;
    }
    // The page numbers are the PAGEREF fields' results.
    EXPECT_NE(
        d.find(names[0] + " \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
                          "</w:r><w:r><w:t xml:space=\"preserve\">12</w:t>"),
        std::string::npos)
        << d;
    EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
}

// An entry without a link: the title, a tab and the PAGEREF field.
std::string PlainEntry(int level, const std::string& title, const std::string& bookmark,
                       const std::string& page, const std::string& before = "") {
    // Differs from Entry in having no w:hyperlink, so the bookmark name occurs only in the PAGEREF
    // instruction.
    return "<w:p><w:pPr><w:pStyle w:val='TOC" + std::to_string(level) + "'/></w:pPr>" + before +
           T(title) + R("<w:tab/>") + Fld("begin") + Instr(" PAGEREF " + bookmark + " \\h ") +
           Fld("separate") + T(page) + Fld("end") + "</w:p>";
}

// The names of the PAGEREF fields of `d`, in order.
std::vector<std::string> PageRefNames(const std::string& d) {
    const std::regex pageRef(" PAGEREF (_Toc\\d+) \\\\h ");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), pageRef); it != std::sregex_iterator();
         ++it) {
        names.push_back((*it)[1].str());
    }
    return names;
}

// Without \h the entries have no links: their PAGEREF fields still name
// the headings' bookmarks, which are written at the headings (with a title
// paragraph before the field or without).
TEST(TocExport, EntriesWithoutLinksKeepTheirPageReferences) {
    for (const bool title : {false, true}) {
        const std::string heading =
            title ? "<w:p><w:pPr><w:pStyle w:val='TOCHeading'/></w:pPr>" + T("Contents") + "</w:p>"
                  : "";
        const std::string body =
            heading +
            PlainEntry(1, "Intro", "_Toc100", "12",
                       Fld("begin") + Instr(" TOC \\o \"1-3\" \\u ") + Fld("separate")) +
            PlainEntry(1, "More", "_Toc101", "3") + "<w:p>" + Fld("end") + "</w:p>" +
            Heading("Intro", "_Toc100", 1) + Heading("More", "_Toc101", 2);
        const Exported e = RoundTrip(TocDocx(body));
        ASSERT_EQ(e.code, 0);
        const std::string& d = e.document;
        // The source has neither \h nor \z, yet \z is expected: these are the switches that
        // InstructionSwitches lists for right-aligned page numbers without links.
        EXPECT_EQ(Count(d, " TOC \\o \"1-3\" \\z \\u "), 1u) << d;
        const std::vector<std::string> names = PageRefNames(d);
        ASSERT_EQ(names.size(), 2u) << title << d;
        EXPECT_NE(names[0], names[1]);
        // Each bookmark stands at its own heading, in the entries' order.
        const size_t intro = d.find("Intro</w:t>", d.find("w:name=\"" + names[0] + "\""));
        // The search starts at the bookmark because the title also occurs in the TOC entry before
        // it. If the bookmark is missing, the inner find yields npos and so does the outer one,
        // which the checks below catch.
        const size_t more = d.find("More</w:t>", d.find("w:name=\"" + names[1] + "\""));
        EXPECT_NE(intro, std::string::npos) << d;
        EXPECT_NE(more, std::string::npos) << d;
        EXPECT_LT(intro, more);
        EXPECT_EQ(Count(d, "w:fldCharType=\"begin\""), Count(d, "w:fldCharType=\"end\""));
        EXPECT_EQ(mwtest::ValidateDocx(e.package), "");
    }
}

// A table of figures (a TOC of captions, \c) makes no contents mark: it stays
// a field with its result.
TEST(TocExport, ATableOfFiguresStaysAField) {
    const std::string body = "<w:p>" + Fld("begin") + Instr(" TOC \\c \"Figure\" ") +
                             Fld("separate") + T("No table of figures entries found.") +
                             Fld("end") + "</w:p>";
    const Exported e = RoundTrip(TocDocx(body));
    ASSERT_EQ(e.code, 0);
    const std::string& d = e.document;
    // Searching for one unbroken string shows that instruction, separator, result and end still
    // follow each other with nothing in between.
    EXPECT_NE(d.find(" TOC \\c \"Figure\" </w:instrText></w:r><w:r><w:fldChar "
                     "w:fldCharType=\"separate\"/></w:r><w:r><w:t xml:space=\"preserve\">"
                     "No table of figures entries found.</w:t></w:r><w:r><w:fldChar "
                     "w:fldCharType=\"end\"/>"),
              std::string::npos)
        << d;
    EXPECT_EQ(Count(d, "docPartGallery"), 0u);
}

}  // namespace
