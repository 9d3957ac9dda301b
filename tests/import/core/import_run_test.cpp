// MV_Import end to end: the input forms, the OLE wrapper, the search for the
// main document and the result codes of its failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_document.h"
#include "mwdocx/mwdocx.h"
#include "support/cfb_fixture.h"
#include "support/docx_fixture.h"
#include "support/zip_fixture.h"

namespace {

using mwtest::DocumentXml;
using mwtest::DocxOptions;
using mwtest::ImportFromHGlobal;
using mwtest::MakeDocx;
using mwtest::MakeSimpleDocx;

// The smallest body content with text in it, shared by the tests that vary the packaging around
// the document and not the document itself.
const char* const kPara = "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>";

// The streams of a compound file are byte vectors while the package builder returns a string,
// hence this conversion.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// A temporary file holding `bytes`, open for reading at `position`.
struct TempFile {
    // The object owns the descriptor from here to its destructor, and Handle() only lends it. The
    // name is a writable array because mkstemp replaces the X characters in place.
    explicit TempFile(const std::string& bytes, off_t position = 0) {
        char name[] = "/tmp/mwdocx-import-XXXXXX";
        fd = mkstemp(name);
        // The name is removed at once. The file lives on through the open descriptor and
        // disappears when that is closed, so a failed test leaves nothing in /tmp.
        unlink(name);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Writing leaves the offset at the end of the file, so it must be moved back explicitly,
        // even for position 0.
        lseek(fd, position, SEEK_SET);
    }
    ~TempFile() { close(fd); }
    HANDLE Handle() const { return MW_HANDLE_FROM_FD(fd); }
    int fd = -1;
};

// With a null HGLOBAL and a null memory pointer, the file is the only input left. The slot works
// in both directions: it carries the host version 1800 in and the handle of the new document out.
// The document is freed here, so callers compare only the code.
uint16_t ImportFromFile(const TempFile& file) {
    uint64_t slot = 1800;
    const uint16_t rc = MV_Import(nullptr, file.Handle(), nullptr, &slot, nullptr, 0);
    if (rc == 0 && slot != 0) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
    return rc;
}

TEST(ImportRun, SoundPackageGivesHostDocument) {
    HGLOBAL input = mwtest::BytesToHGlobal(MakeSimpleDocx(kPara));
    uint64_t slot = 1800;
    ASSERT_EQ(MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0), 0);
    // The input belongs to the caller and is freed before the result is examined, so the document
    // must not depend on the input block.
    GlobalFree(input);
    HGLOBAL document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    ASSERT_NE(document, nullptr);
    const void* data = GlobalLock(document);
    const mw::HostDocumentView view =
        mw::ParseHostDocument(static_cast<const uint8_t*>(data), GlobalSize(document));
    // This is the version that was passed in through the slot, so the result is built for the host
    // that asked.
    EXPECT_EQ(view.version, 1800);
    EXPECT_GE(view.blockCount, 1u);
    GlobalUnlock(document);
    GlobalFree(document);
}

// The extra element after the root's end tag makes the part malformed, which gives 2. The slot
// went in holding 1800 and must come back as 0, otherwise a caller could take the leftover version
// number for a document handle.
TEST(ImportRun, FailureLeavesResultSlotZero) {
    const std::string docx = MakeDocx({{"word/document.xml", DocumentXml(kPara) + "<x/>"}});
    HGLOBAL input = mwtest::BytesToHGlobal(docx);
    uint64_t slot = 1800;
    EXPECT_EQ(MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0), 2);
    EXPECT_EQ(slot, 0u);
    GlobalFree(input);
}

// The lowest accepted version is exactly 1800: 1799 is refused with 10, while 1800 and the later
// 2000 pass.
TEST(ImportRun, HostVersion) {
    const std::string docx = MakeSimpleDocx(kPara);
    EXPECT_EQ(ImportFromHGlobal(docx, 1799), 10);
    EXPECT_EQ(ImportFromHGlobal(docx, 2000), 0);
    EXPECT_EQ(ImportFromHGlobal(docx, 1800), 0);
}

TEST(ImportRun, HostVersionFromFilterParams) {
    const std::string docx = MakeSimpleDocx(kPara);
    HGLOBAL input = mwtest::BytesToHGlobal(docx);
    // Both directions of the precedence are checked. First 1799 in the record fails although the
    // slot says 1800, then 1800 in the record succeeds although the slot says 1000.
    MW_FILTER_PARAMS params{};
    params.hostVersion = 1799;
    uint64_t slot = 1800;  // the record's version wins
    EXPECT_EQ(MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0), 10);
    params.hostVersion = 1800;
    // The slot is written by each call, so it has to be set again before the second one.
    slot = 1000;
    const uint16_t rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
    EXPECT_EQ(rc, 0);
    if (rc == 0 && slot != 0) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
    GlobalFree(input);
}

// All three sources are absent at once: the global handle, the file handle and the memory pointer.
TEST(ImportRun, NoInputGives4) {
    uint64_t slot = 1800;
    EXPECT_EQ(MV_Import(nullptr, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0), 4);
}

// Without a slot there is nowhere to return the document, so even a sound package fails. The
// caller still frees the input after the failure.
TEST(ImportRun, NullResultSlotGives9) {
    HGLOBAL input = mwtest::BytesToHGlobal(MakeSimpleDocx(kPara));
    EXPECT_EQ(MV_Import(input, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, 0), 9);
    GlobalFree(input);
}

TEST(ImportRun, TooSmallInputs) {
    EXPECT_EQ(ImportFromHGlobal(std::string(9, 'P')), 1);
    // The file has 19 bytes, but reading starts at offset 10 and only 9 remain, the same amount as
    // in the handle above.
    TempFile file("0123456789" + std::string(9, 'P'), 10);
    EXPECT_EQ(ImportFromFile(file), 1);
    TempFile atEnd(MakeSimpleDocx(kPara), 0);
    // The file holds a complete package, yet nothing follows the current position, so there is no
    // input to import.
    lseek(atEnd.fd, 0, SEEK_END);
    EXPECT_EQ(ImportFromFile(atEnd), 1);
}

// The 23 bytes of the prefix lie before the starting position. The import must treat offset 23 as
// the start of the package, not the start of the file.
TEST(ImportRun, FileReadFromItsPosition) {
    const std::string prefix = "not part of the package";
    TempFile file(prefix + MakeSimpleDocx(kPara), static_cast<off_t>(prefix.size()));
    EXPECT_EQ(ImportFromFile(file), 0);
    EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), lseek(file.fd, 0, SEEK_END));
}

TEST(ImportRun, MemoryBlock) {
    const std::string docx = MakeSimpleDocx(kPara);
    MW_FILTER_PARAMS params{};
    params.hostVersion = 1800;
    // A bare pointer carries no length, so the size of the block has to come from the parameter
    // record. The host version is set there as well because the record takes precedence over the
    // slot.
    params.memorySize = static_cast<uint32_t>(docx.size());
    uint64_t slot = 1800;
    uint16_t rc = MV_Import(nullptr, INVALID_HANDLE_VALUE, docx.data(), &slot, &params, 0);
    EXPECT_EQ(rc, 0);
    if (rc == 0 && slot) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
}

// The first input is long enough but has no zip signature. The second starts with the signature of
// a local header, but its 100 zero bytes contain no central directory, so a matching start alone
// is not sufficient.
TEST(ImportRun, NotAZipGives1) {
    EXPECT_EQ(ImportFromHGlobal(std::string(4000, 'x')), 1);
    EXPECT_EQ(ImportFromHGlobal(std::string("PK\x03\x04") + std::string(100, '\0')), 1);
}

// A wrapped package needs three things together: the package class id on the root storage, a
// stream named Package, and a zip inside that stream. After the sound case, each variant breaks
// one of them and keeps the other two.
TEST(ImportRun, OleWrappedPackage) {
    const std::string docx = MakeSimpleDocx(kPara);
    mwtest::CfbOptions options;
    options.rootClsid = mwtest::kPackageStorageClsid;
    const std::vector<uint8_t> wrapped =
        mwtest::BuildCompoundFile({{u"Package", Bytes(docx)}}, options);
    EXPECT_EQ(ImportFromHGlobal(std::string(wrapped.begin(), wrapped.end())), 0);

    // From a file too (the bytes are copied into a handle of the import).
    TempFile file(std::string(wrapped.begin(), wrapped.end()));
    EXPECT_EQ(ImportFromFile(file), 0);

    mwtest::CfbOptions other;
    other.rootClsid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const std::vector<uint8_t> otherClass =
        mwtest::BuildCompoundFile({{u"Package", Bytes(docx)}}, other);
    EXPECT_EQ(ImportFromHGlobal(std::string(otherClass.begin(), otherClass.end())), 1);

    const std::vector<uint8_t> noStream =
        mwtest::BuildCompoundFile({{u"Other", Bytes(docx)}}, options);
    EXPECT_EQ(ImportFromHGlobal(std::string(noStream.begin(), noStream.end())), 1);

    const std::vector<uint8_t> notZip =
        mwtest::BuildCompoundFile({{u"Package", std::vector<uint8_t>(5000, 7)}}, options);
    EXPECT_EQ(ImportFromHGlobal(std::string(notZip.begin(), notZip.end())), 1);
}

// Each case removes one link of the chain from the package to its main part. The codes differ: 1
// when the content types or any pointer to a main document are missing, 9 when a pointer exists
// but its target does not.
TEST(ImportRun, PackageStructureFailures) {
    const std::string document = DocumentXml(kPara);
    DocxOptions noTypes;
    noTypes.contentTypes = false;
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/document.xml", document}}, noTypes)), 1);

    // Relationship to a part that is missing: the main document cannot be opened.
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/other.xml", document}})), 9);

    // No relationship and no Override of a main-document type.
    DocxOptions noMain;
    // Both routes have to be closed, since an Override alone is enough to find the main document.
    noMain.packageRelationships = false;
    noMain.mainOverride = false;
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/document.xml", document}}, noMain)), 1);
}

// Part names are compared without regard to case, so word/document.xml and WORD/Document.xml count
// as the same part twice.
TEST(ImportRun, DuplicatePartNamesOrAnEncryptedPartGive4) {
    const std::string document = DocumentXml(kPara);
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/document.xml", document},
                                          {"word/document.xml", DocumentXml("")}})),
              4);
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/document.xml", document},
                                          {"WORD/Document.xml", DocumentXml("")}})),
              4);

    // The main document with the encryption flag set in both of its headers.
    std::string docx = MakeDocx({{"word/document.xml", document}});
    // The unmodified package must import first, so that the 4 at the end can only come from the
    // flag.
    ASSERT_EQ(ImportFromHGlobal(docx), 0);
    const std::string name = "word/document.xml";
    int flagged = 0;
    // The name can also occur where no header precedes it, so a hit counts only if a header
    // signature stands at the right distance before it. For a hit at offset 30, the local header
    // starts at 0 and its flags are at 6. The bounds checks keep the unsigned subtraction from
    // wrapping.
    for (size_t at = docx.find(name); at != std::string::npos; at = docx.find(name, at + 1)) {
        // The name follows a 30-byte local header (flags at 6) or a 46-byte
        // central header (flags at 8).
        if (at >= 30 && docx.compare(at - 30, 4, "PK\x03\x04") == 0) {
            docx[at - 30 + 6] |= 1;
            ++flagged;
        } else if (at >= 46 && docx.compare(at - 46, 4, "PK\x01\x02") == 0) {
            docx[at - 46 + 8] |= 1;
            ++flagged;
        }
    }
    // One local and one central header are expected. Any other count would mean the package is not
    // marked consistently and the last check would prove little.
    ASSERT_EQ(flagged, 2);
    EXPECT_EQ(ImportFromHGlobal(docx), 4);
}

// Malformed covers elements left open, content after the root, and a part with no bytes at all.
TEST(ImportRun, MalformedMainDocumentGives2) {
    EXPECT_EQ(ImportFromHGlobal(MakeDocx(
                  {{"word/document.xml", "<w:document xmlns:w=\"" + std::string(mwtest::kWordNs) +
                                             "\"><w:body><w:p>"}})),
              2);
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/document.xml", DocumentXml(kPara) + "<x/>"}})), 2);
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/document.xml", ""}})), 2);
    // A DOCTYPE is refused as malformed.
    EXPECT_EQ(
        ImportFromHGlobal(MakeDocx(
            {{"word/document.xml", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                                       DocumentXml("<w:p><w:r><w:t>&e;</w:t></w:r></w:p>")}})),
        2);
}

// Both parts are well-formed XML, so the code is 1 and not the 2 of a parse error: the first has
// the right namespace but the wrong root element, the second has the right root but no body.
TEST(ImportRun, WrongRootOrNoBodyGives1) {
    EXPECT_EQ(ImportFromHGlobal(MakeDocx(
                  {{"word/document.xml",
                    "<w:hdr xmlns:w=\"" + std::string(mwtest::kWordNs) + "\"><w:p/></w:hdr>"}})),
              1);
    EXPECT_EQ(ImportFromHGlobal(
                  MakeDocx({{"word/document.xml",
                             "<w:document xmlns:w=\"" + std::string(mwtest::kWordNs) + "\"/>"}})),
              1);
}

// The relationship type and the document's namespace are both switched to their strict forms, as
// in a real strict package.
TEST(ImportRun, StrictRelationshipAndNamespace) {
    DocxOptions strict;
    strict.strictRelationship = true;
    EXPECT_EQ(
        ImportFromHGlobal(MakeDocx({{"word/document.xml", DocumentXml(kPara, true)}}, strict)), 0);
}

// With the relationships left out, only the Override points to the part. Its name is not the usual
// one and its type is that of a template, so neither a fixed name nor the plain document type
// would find it.
TEST(ImportRun, TemplateFoundThroughOverride) {
    DocxOptions options;
    options.packageRelationships = false;
    options.mainPart = "word/template.xml";
    options.mainContentType =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"word/template.xml", DocumentXml(kPara)}}, options)), 0);
}

TEST(ImportRun, OverrideOfAnotherTypeSendsSearchToOverrides) {
    // The relationship names a part whose Override is not a main document;
    // the Override of the macro-enabled type is taken instead.
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/real.xml\" "
        "ContentType=\"application/vnd.ms-word.document.macroEnabled.main+xml\"/></Types>";
    // The part named by the relationship holds text that is not XML, so a result of 0 shows that
    // it was not read as the main document.
    EXPECT_EQ(ImportFromHGlobal(MakeDocx({{"[Content_Types].xml", types},
                                          {"word/document.xml", "not xml"},
                                          {"word/real.xml", DocumentXml(kPara)}})),
              0);
}

// The zip entry is stored with a backslash, while the relationship names the part with a slash.
// Both must lead to the same part.
TEST(ImportRun, BackslashEntryNameFound) {
    DocxOptions options;
    const std::string docx = MakeDocx({{"word\\document.xml", DocumentXml(kPara)}}, options);
    EXPECT_EQ(ImportFromHGlobal(docx), 0);
}

// The header is cut off inside its start tag and would fail as malformed if it were parsed.
TEST(ImportRun, MalformedHeaderPartIsNotRead) {
    // A part no step reads does not affect the import.
    EXPECT_EQ(ImportFromHGlobal(MakeDocx(
                  {{"word/document.xml", DocumentXml(kPara)}, {"word/header1.xml", "<w:hdr"}})),
              0);
}

}  // namespace
