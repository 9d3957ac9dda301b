// MV_Export end to end: the error table, output to memory and to a file, and
// what the written package holds for host documents built in the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/test_paths.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace {

using mwtest::HostDocBuilder;

// What one export to memory gave back. The bytes stay empty when no package handle came back, so
// the tests that read parts assert a code of 0 first.
struct Exported {
    uint16_t code = 0xFFFF;
    uint32_t size = 0;
    std::string bytes;
};

// Builds the host document, exports it with INVALID_HANDLE_VALUE, which asks for the package in a
// new global handle instead of a file, and copies that package into a string. Both handles are
// freed here, so the caller owns nothing but the returned value. The code is passed on unchecked,
// which leaves a failing export for the test to judge.
Exported ExportToMemory(HostDocBuilder& builder, void* params = nullptr) {
    Exported out;
    HGLOBAL doc = builder.BuildHandle();
    HGLOBAL package = nullptr;
    out.code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, params, &out.size);
    GlobalFree(doc);
    if (package != nullptr) {
        out.bytes = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
    }
    return out;
}

using mwtest::PartText;

using mwtest::Count;

// Runs the package validator on the bytes; returns its output ("" when valid).
std::string Validate(const std::string& bytes) {
    return mwtest::ValidateDocx(bytes);
}

TEST(ExportErrors, BufferOfFourteenBytesGivesOne) {
    HGLOBAL doc = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 14);
    auto* p = static_cast<uint8_t*>(GlobalLock(doc));
    // The version is stored low byte first: 0x08 and 0x07 read as 0x0708, which is 1800. With an
    // accepted version in place, the error has to come from the length of the buffer.
    p[0] = 0x08;
    p[1] = 0x07;  // 1800
    GlobalUnlock(doc);
    HGLOBAL out = nullptr;
    uint32_t size = 77;
    EXPECT_EQ(MV_Export(doc, INVALID_HANDLE_VALUE, &out, nullptr, &size), 1);
    EXPECT_EQ(out, nullptr);
    // A null document gives the same code as one that is too short.
    EXPECT_EQ(MV_Export(nullptr, INVALID_HANDLE_VALUE, &out, nullptr, &size), 1);
    GlobalFree(doc);
}

TEST(ExportErrors, VersionsOtherThan1800GiveTen) {
    for (uint16_t version : {1799, 1801}) {
        HostDocBuilder b;
        b.Paragraph(u"text");
        std::vector<uint8_t> bytes = b.Build();
        // Overwrites the version at the start of an otherwise complete document, so nothing else
        // can cause the error. 1799 is 0x0707 and 1801 is 0x0709, the direct neighbours of the
        // accepted 0x0708.
        bytes[0] = uint8_t(version);
        bytes[1] = uint8_t(version >> 8);
        HGLOBAL doc = mwtest::BytesToHGlobal(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        HGLOBAL out = nullptr;
        EXPECT_EQ(MV_Export(doc, INVALID_HANDLE_VALUE, &out, nullptr, nullptr), 10) << version;
        GlobalFree(doc);
    }
}

TEST(ExportErrors, NullOutputSlotForMemoryOutputGivesFive) {
    HostDocBuilder b;
    b.Paragraph(u"text");
    HGLOBAL doc = b.BuildHandle();
    uint32_t size = 77;
    EXPECT_EQ(MV_Export(doc, INVALID_HANDLE_VALUE, nullptr, nullptr, &size), 5);
    GlobalFree(doc);
}

TEST(ExportErrors, TruncatedBuffersFailWithOneOrTwo) {
    HostDocBuilder b;
    b.Paragraph(u"some text for the block");
    const std::vector<uint8_t> bytes = b.Build();
    // Starts one byte above the 14-byte case and moves in steps of 7 (15, 22, 29 and so on), so
    // the cuts fall at varying places within the records. The bound is strict, which keeps the
    // complete document out of the loop.
    for (size_t cut = 15; cut < bytes.size(); cut += 7) {
        HGLOBAL doc = mwtest::BytesToHGlobal(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), cut));
        HGLOBAL out = nullptr;
        const uint16_t code = MV_Export(doc, INVALID_HANDLE_VALUE, &out, nullptr, nullptr);
        // Which of the two codes comes back may depend on where the cut falls, so either passes,
        // but a cut document must not export with 0.
        EXPECT_TRUE(code == 1 || code == 2) << "cut " << cut << " gave " << code;
        if (out) GlobalFree(out);
        GlobalFree(doc);
    }
}

TEST(ExportOutput, MemoryOutputGivesThePackageAndItsSize) {
    HostDocBuilder b;
    b.Paragraph(u"Hello world");
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(e.size, e.bytes.size());
    EXPECT_GT(e.size, 0u);
    const std::string document = PartText(e.bytes, "word/document.xml");
    EXPECT_NE(document.find("Hello world"), std::string::npos) << document;
    EXPECT_EQ(Validate(e.bytes), "");
}

TEST(ExportOutput, FileOutputCutsTheFileBehindThePackage) {
    HostDocBuilder b;
    b.Paragraph(u"To a file");
    HGLOBAL doc = b.BuildHandle();
    char path[] = "/tmp/mwexport_file_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string prefix = "KEEP";
    // The old contents must reach beyond the end of the package. With a shorter tail the package
    // would cover it completely, and the test could not tell whether the file was cut.
    const std::string tail(100000, 'x');
    ASSERT_EQ(write(fd, prefix.data(), prefix.size()), ssize_t(prefix.size()));
    ASSERT_EQ(write(fd, tail.data(), tail.size()), ssize_t(tail.size()));
    // The export writes from the current file position, so the four bytes of the prefix have to
    // survive.
    lseek(fd, off_t(prefix.size()), SEEK_SET);
    uint32_t size = 0;
    EXPECT_EQ(MV_Export(doc, MW_HANDLE_FROM_FD(fd), nullptr, nullptr, &size), 0);
    // The reported size counts the package alone, without the prefix: the file must end at 4 +
    // size, with nothing of the tail behind it.
    EXPECT_EQ(lseek(fd, 0, SEEK_END), off_t(prefix.size() + size));
    std::string all(prefix.size() + size, '\0');
    pread(fd, all.data(), all.size(), 0);
    EXPECT_EQ(all.substr(0, 4), "KEEP");
    // A zip archive begins with the letters PK, so the package starts directly after the prefix.
    EXPECT_EQ(all.substr(4, 2), "PK");
    close(fd);
    unlink(path);
    GlobalFree(doc);
}

TEST(ExportOutput, FailedWriteLeavesTheFileAsItWas) {
    HostDocBuilder b;
    b.Paragraph(u"Not written");
    HGLOBAL doc = b.BuildHandle();
    char path[] = "/tmp/mwexport_ro_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string old = "old contents of the host's file";
    ASSERT_EQ(write(fd, old.data(), old.size()), ssize_t(old.size()));
    close(fd);
    // A descriptor opened for reading makes the write fail while the document itself is good. The
    // error is 5, the same code as for a missing output slot.
    const int ro = open(path, O_RDONLY);
    lseek(ro, 3, SEEK_SET);
    uint32_t size = 77;
    EXPECT_EQ(MV_Export(doc, MW_HANDLE_FROM_FD(ro), nullptr, nullptr, &size), 5);
    close(ro);
    // The buffer is larger than the 31 bytes of old text, so anything appended to the file would
    // show up in the comparison as well.
    std::string now(200, '\0');
    const int rd = open(path, O_RDONLY);
    now.resize(size_t(read(rd, now.data(), now.size())));
    close(rd);
    EXPECT_EQ(now, old);
    unlink(path);
    GlobalFree(doc);
}

TEST(ExportDocument, DefaultPageAndMargins) {
    HostDocBuilder b;
    b.Paragraph(u"page");
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    // No section was added, so these are the defaults. The unit is a twentieth of a point, 1440 to
    // the inch: a page of 8.5 by 11 inches, with margins of 1 inch at top and bottom and 1.25
    // inches at the sides.
    EXPECT_NE(d.find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos) << d;
    EXPECT_NE(d.find("w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\""),
              std::string::npos)
        << d;
}

TEST(ExportDocument, MarkWithoutARunIsNotPaintedBlack) {
    // An imported story's last paragraph mark has no run left: its colours
    // are the automatic words, not black.
    const std::string docx = mwtest::MakeDocx(
        {{"word/document.xml", mwtest::DocumentXml("<w:p><w:r><w:t>text</w:t></w:r></w:p>")}});
    HGLOBAL input = mwtest::BytesToHGlobal(docx);
    // Goes in as 1800, the version number the export accepts, and comes back holding the handle of
    // the imported document, which the test then owns and frees.
    uint64_t result = 1800;
    ASSERT_EQ(MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &result, nullptr, 0), 0);
    GlobalFree(input);
    HGLOBAL doc = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(result));
    HGLOBAL package = nullptr;
    ASSERT_EQ(MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, nullptr), 0);
    GlobalFree(doc);
    const std::string d = PartText(mwtest::HGlobalToBytes(package), "word/document.xml");
    GlobalFree(package);
    EXPECT_EQ(d.find("w:val=\"000000\""), std::string::npos) << d;
    EXPECT_EQ(d.find("w:fill=\"000000\""), std::string::npos) << d;
}

TEST(ExportDocument, ThreeSectionsGiveTwoBreakParagraphsAndEndWithSectPr) {
    HostDocBuilder b;
    // The position that Paragraph returns is where the section ends, so the text has to be added
    // before its section end is recorded.
    b.SectionEnd(1, b.Paragraph(u"one"));
    b.SectionEnd(2, b.Paragraph(u"two"));
    b.Paragraph(u"three");
    b.SectionEnd(3, b.Length());
    for (int i = 0; i < 3; ++i) b.AddSection(mwtest::HostSectionInput{});
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    EXPECT_EQ(Count(d, "<w:sectPr>"), 3u) << d;
    // Sections one and two keep their properties inside the last paragraph they contain. The match
    // includes line breaks and tabs, so it depends on the writer's indentation.
    EXPECT_EQ(Count(d, "</w:sectPr>\n\t\t\t</w:pPr>"), 2u) << d;
    const size_t last = d.rfind("</w:sectPr>");
    ASSERT_NE(last, std::string::npos);
    // The third section's properties stand directly in the body as its last element. The 22
    // characters are 11 for the closing tag, 2 for the line break and tab, and 9 for the body's
    // end.
    EXPECT_EQ(d.substr(last, 22), "</w:sectPr>\n\t</w:body>") << d;
    EXPECT_EQ(Validate(e.bytes), "");
}

TEST(ExportDocument, HeaderAndFirstFooterPartNames) {
    HostDocBuilder b;
    b.Paragraph(u"body");
    mwtest::HostSectionInput section;
    section.defaultHeader = u"The header";
    section.firstFooter = u"First footer";
    b.AddSection(section);
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_NE(PartText(e.bytes, "word/header0001.xml").find("The header"), std::string::npos);
    EXPECT_NE(PartText(e.bytes, "word/footer0001_first.xml").find("First footer"),
              std::string::npos);
    const std::string d = PartText(e.bytes, "word/document.xml");
    EXPECT_NE(d.find("<w:headerReference w:type=\"default\""), std::string::npos) << d;
    EXPECT_NE(d.find("<w:footerReference w:type=\"first\""), std::string::npos) << d;
    // Word processors use a first-page footer only when the section carries this element, so the
    // reference alone would not be enough.
    EXPECT_NE(d.find("<w:titlePg/>"), std::string::npos) << d;
    EXPECT_EQ(Validate(e.bytes), "");
}

TEST(ExportDocument, RevisionsNestInsDelRun) {
    HostDocBuilder b;
    b.Paragraph(u"abcdefghij");
    // Ann's insertion covers "cdefgh" and Bob's deletion "ef" within it, so the text splits into
    // "cd" inserted, "ef" inserted and then deleted, and "gh" inserted. The third revision deletes
    // "i" on its own.
    b.Revision(0x1000, u"Ann", 2, 8, 0);
    b.Revision(0x2000, u"Bob", 4, 6, 0);
    b.Revision(0x2000, u"unknown", 8, 9, 0);
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    // The deletion must sit inside the insertion, and its text must be in w:delText instead of
    // w:t. Run properties may or may not be present; [\s\S] is used for them because a dot does
    // not match line breaks.
    std::regex nested(
        "<w:ins w:id=\"\\d+\" w:author=\"Ann\">\\s*<w:del w:id=\"\\d+\" "
        "w:author=\"Bob\"[^>]*>\\s*<w:r>\\s*(<w:rPr>[\\s\\S]*?</w:rPr>\\s*)?"
        "<w:delText xml:space=\"preserve\">ef</w:delText>");
    EXPECT_TRUE(std::regex_search(d, nested)) << d;
    EXPECT_NE(d.find("<w:t xml:space=\"preserve\">cd</w:t>"), std::string::npos) << d;
    // The author was given in lower case and is written with a capital.
    EXPECT_NE(d.find("w:author=\"Unknown\""), std::string::npos) << d;
    // Without a time there is no w:date.
    EXPECT_NE(d.find("w:author=\"Unknown\">"), std::string::npos) << d;
    EXPECT_EQ(Validate(e.bytes), "");
}

TEST(ExportDocument, BookmarksPermissionsAndCommentsAtTheirPositions) {
    HostDocBuilder b;
    b.Paragraph(u"abcdefghij");
    // Ranges include their start and exclude their end: the bookmarks cover "cde" and "fgh", the
    // permission "bc" and the comment "g". Runs are split at these borders, giving a, b, c, de, f,
    // g, h and ij, which is why the checks below search for such short texts. The second bookmark
    // repeats a name and so gets a prefixed one.
    b.Bookmark(u"name", 2, 5);
    b.Bookmark(u"name", 5, 8);
    b.Permission(u"", 1, 3);
    b.Comment(u"Carl", u"a remark", 6, 7);
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    EXPECT_NE(d.find("w:name=\"name\""), std::string::npos) << d;
    EXPECT_NE(d.find("w:name=\"mvbm_1_name\""), std::string::npos) << d;
    // The first bookmark ends before the second starts, both after "cde".
    const size_t firstEnd = d.find("<w:bookmarkEnd");
    const size_t secondStart = d.find("w:name=\"mvbm_1_name\"");
    EXPECT_LT(firstEnd, secondStart);
    EXPECT_LT(d.find(">de<"), firstEnd);
    EXPECT_LT(d.find("w:name=\"name\""), d.find(">c<"));
    EXPECT_NE(d.find("<w:permStart w:id=\"3\" w:edGrp=\"everyone\"/>"), std::string::npos) << d;
    EXPECT_NE(d.find("<w:commentRangeStart"), std::string::npos) << d;
    EXPECT_NE(d.find("<w:commentReference"), std::string::npos) << d;
    EXPECT_LT(d.find(">a<"), d.find("<w:permStart"));
    EXPECT_LT(d.find("<w:permStart"), d.find(">b<"));
}

TEST(ExportDocument, CharactersBreaksAndSurrogates) {
    HostDocBuilder b;
    // The literal is cut after the control characters because a hex escape takes in all hex digits
    // that follow: written in one piece, \x000B and the letter c would become a single escape.
    b.Paragraph(std::u16string(u"a\tb\x000B"
                               u"c\x000C"
                               u"d\x001E"
                               u"e") +
                u"\U0001F600" + u"\xD800x\x0003");
    const Exported e = ExportToMemory(b);
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    EXPECT_NE(d.find("<w:t xml:space=\"preserve\">a\tb</w:t>"), std::string::npos) << d;
    EXPECT_NE(d.find("<w:br w:type=\"textWrapping\"/>"), std::string::npos) << d;
    EXPECT_NE(d.find("<w:br w:type=\"page\"/>"), std::string::npos) << d;
    EXPECT_NE(d.find("<w:softHyphen/>"), std::string::npos) << d;
    // The surrogate pair becomes one character of four UTF-8 bytes. The lone surrogate 0xD800
    // turns into a space, and the control character 0x0003 disappears, so x is the last character
    // of the text.
    EXPECT_NE(d.find("e\xF0\x9F\x98\x80 x</w:t>"), std::string::npos) << d;
    EXPECT_EQ(Validate(e.bytes), "");
}

}  // namespace
