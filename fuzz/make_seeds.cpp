// Writes the seed corpora of the fuzz targets: `fuzz_make_seeds DIR` creates
// DIR/<target>/ with a few tiny inputs each, built from XML written here with
// the test helpers (zip and compound-file builders) and, for host documents,
// with the import itself.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_document.h"
#include "host/le_bytes.h"
#include "host/text_store.h"
#include "mwdocx/mwdocx.h"
#include "protection/protection_record.h"
#include "support/cfb_fixture.h"
#include "support/docx_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"

namespace fs = std::filesystem;

namespace {

// Bound to the r prefix in the section properties below, without which their r:id attributes would
// have no namespace.
const char* const kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Creates the target's directory on first use and accepts one that exists. An existing file of the
// same name is replaced, so names must differ within a directory. Binary mode keeps line feeds and
// zero bytes as they are.
void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts the low byte first whatever the machine's byte order: U+4E2D becomes 2D 4E. No byte order
// mark is added; a caller that needs one puts it in front.
std::string Utf16Le(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// Bodies of the main document in the DOCX seeds.
std::vector<std::pair<std::string, std::string>> Bodies() {
    // The order counts: Packages takes item 0 again for its strict seed, and XmlSeeds takes item 1
    // for document.xml. Add new bodies at the end. The first string of each pair becomes the stem
    // of the seed's file name.
    return {
        {"text", "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>"},
        {"format",
         "<w:p><w:pPr><w:jc w:val=\"center\"/><w:spacing w:line=\"360\" w:lineRule=\"auto\"/>"
         "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
         "<w:r><w:rPr><w:b/><w:sz w:val=\"24\"/><w:color w:val=\"FF0000\"/>"
         "<w:u w:val=\"double\"/><w:rFonts w:ascii=\"Arial\"/></w:rPr>"
         "<w:t xml:space=\"preserve\">a b </w:t><w:tab/><w:br/><w:softHyphen/>"
         "<w:noBreakHyphen/><w:sym w:font=\"Symbol\" w:char=\"F020\"/></w:r></w:p>"},
        {"ranges",
         "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:ins w:id=\"1\" w:author=\"a\" "
         "w:date=\"2020-01-01T00:00:00Z\"><w:r><w:t>x</w:t></w:r></w:ins><w:del w:id=\"2\" "
         "w:author=\"a\"><w:r><w:delText>y</w:delText></w:r></w:del><w:bookmarkEnd w:id=\"0\"/>"
         "<w:permStart w:id=\"3\" w:edGrp=\"everyone\"/><w:r><w:t>z</w:t></w:r>"
         "<w:permEnd w:id=\"3\"/></w:p>"},
        {"compat",
         "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
         "2006\"><mc:Choice Requires=\"w\"><w:p><w:r><w:t>c</w:t></w:r></w:p></mc:Choice>"
         "<mc:Fallback><w:p/></mc:Fallback></mc:AlternateContent>"
         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"},
    };
}

// The plain text package has to stay first, because main wraps packages.front() in the compound
// files.
std::vector<std::pair<std::string, std::string>> Packages() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, body] : Bodies()) out.emplace_back(name, mwtest::MakeSimpleDocx(body));
    out.emplace_back("strict", mwtest::MakeSimpleDocx(Bodies()[0].second, true));
    // Two sections with headers and footers.
    const std::string sect = std::string("<w:sectPr xmlns:r=\"") + kRelsNs +
                             "\"><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
                             "<w:footerReference w:type=\"first\" r:id=\"rId2\"/><w:titlePg/>"
                             "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:cols w:num=\"2\" "
                             "w:space=\"720\"/></w:sectPr>";
    // Header and footer are XML documents of their own, so each root declares the w prefix again.
    const std::string hdr = std::string("<w:hdr xmlns:w=\"") + std::string(mwtest::kWordNs) +
                            "\"><w:p><w:r><w:t>H</w:t></w:r></w:p></w:hdr>";
    const std::string ftr = std::string("<w:ftr xmlns:w=\"") + std::string(mwtest::kWordNs) +
                            "\"><w:p><w:r><w:t>F</w:t></w:r></w:p></w:ftr>";
    // The ids match the r:id values in sect. The targets are relative to the word folder, so
    // header1.xml means the word/header1.xml added below.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/header\" Target=\"header1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/footer\" Target=\"footer1.xml\"/></Relationships>";
    // The same properties are used twice: inside the first paragraph they close section one, and
    // at the end of the body they close section two. Both sections therefore refer to the same
    // header and footer.
    out.emplace_back(
        "sections", mwtest::MakeDocx({{"word/document.xml",
                                       mwtest::DocumentXml("<w:p><w:pPr>" + sect +
                                                           "</w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
                                                           "<w:p><w:r><w:t>two</w:t></w:r></w:p>" +
                                                           sect)},
                                      {"word/_rels/document.xml.rels", rels},
                                      {"word/header1.xml", hdr},
                                      {"word/footer1.xml", ftr}}));
    // Odd zip forms: stored entries, data descriptors, version 45, a comment.
    mwtest::ZipBuilder odd;
    odd.Add("[Content_Types].xml", "<Types/>", false);
    // Add has a second form that takes a filled entry, used here to set the descriptor flag and
    // the needed version, which the short form does not take.
    mwtest::ZipEntryInput described;
    described.name = "word/document.xml";
    described.bytes = mwtest::DocumentXml("<w:p/>");
    described.dataDescriptor = true;
    described.versionNeeded = 45;
    odd.Add(described);
    odd.Comment("c");
    out.emplace_back("oddzip", odd.Build());
    return out;
}

// The seeds vary in encoding (UTF-8, UTF-16 with a byte order mark, ISO-8859-1) and in markup:
// namespaces, references, CDATA, a DOCTYPE with an entity, comments and processing instructions.
// The names carry the extension already, so main adds none.
std::vector<std::pair<std::string, std::string>> XmlSeeds() {
    return {
        {"ns.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\" "
         "x=\"1\" a:y=\"&amp;&lt;&#9;\"><b>t&gt;<![CDATA[<c>]]>&#x10FFFF;</b><c/>\n</a:r>"},
        {"utf16.xml", std::string("\xFF\xFE", 2) + Utf16Le(u"<?xml version=\"1.0\" "
                                                           u"encoding=\"UTF-16\"?><r a='\u00e9'>"
                                                           u"\u4e2d</r>")},
        {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>"},
        {"doctype.xml", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
        {"pi.xml", "<?xml version=\"1.0\"?><!--c--><?p x?><r xml:space=\"preserve\"> \r\n</r>"},
        {"document.xml", mwtest::DocumentXml(Bodies()[1].second)},
    };
}

// One record and one text object serve the first two seeds. Each text is copied into its own
// string before the next write reuses the object.
std::vector<std::pair<std::string, std::u16string>> Markers() {
    std::vector<std::pair<std::string, std::u16string>> out;
    mw::ProtectionRecord record;
    mw::SecretString text;
    record.Reset();
    if (record.WriteMarkerString(text) == S_OK)
        out.emplace_back("reset", std::u16string(text.View()));
    // The marker is written only if setting the password worked; when either call fails the seed
    // is left out and the others are still made. The 2 is the password's length in code units.
    if (record.SetPassword(u"pw", 2, true) == S_OK && record.WriteMarkerString(text) == S_OK)
        out.emplace_back("password", std::u16string(text.View()));
    // This marker and the next are spelled out by hand, so they do not depend on what
    // WriteMarkerString produces.
    out.emplace_back("short",
                     u"__MV_PERM__;__MV_ZEL_Begin__;readOnly;1;1;;;;;;;;;;;;;;;;;;"
                     u"__MV_ZEL_End__;");
    out.emplace_back("legacy",
                     u"__MV_PERM__;__MV_ZEL_Begin__;forms;0;1;;;;10;rsaFull;hash;"
                     u"typeAny;4;;;;;;;;;;__MV_ZEL_End__;");
    return out;
}

// A host document written directly: two paragraphs of different formats, the
// document data and one section entry with a header, two columns, a page
// border and an even-page header taken from section 1.
std::string HostDocumentSeed() {
    using mw::HostSectionRecord;
    using namespace mw::hostfmt;
    // The owner is declared before the story built on it, so it is destroyed after it.
    mw::HostStoryOwner owner;
    mw::TextStore story(owner);
    // The two paragraphs differ in both character and paragraph format, so the block has more than
    // one of each to refer to.
    mwtest::AppendParagraph(story, u"body text", mwtest::CharFormat(-200), mwtest::ParaFormat());
    mwtest::AppendParagraph(story, u"second\tline", mwtest::CharFormat(-240),
                            mwtest::ParaFormat(720));
    mwtest::Finish(story);
    mw::TBlockList blocks;
    story.WriteBlock(blocks);
    mw::CDocData doc;
    doc.SetFirstString(u"C:/doc.docx");
    const auto header = mw::MakeEmptyTBlock();
    using R = HostSectionRecord;
    // The entry is the fixed record, the header block, the column block, the page border and a
    // 2-byte section number, in that order. This sum has to agree with the steps q takes below; a
    // part added to one must be added to the other, or the stores run past the buffer.
    const uint32_t size =
        R::kSize + uint32_t(header->Size()) + R::kColumnBlockSize + R::kPageBorderSize + 2;
    mw::SharedBuffer entry;
    uint8_t* p = entry.Resize(size, mw::SharedBuffer::kZeroAll);
    // Two different lengths: the first covers the whole entry with its variable parts, the second
    // the fixed record alone.
    St32(p + R::kEntrySize, size);
    St32(p + R::kLength, R::kSize);
    // These bits announce the optional parts that follow the fixed record. The column block has no
    // bit here, yet it is written too.
    St16(p + R::kParts, R::kDefaultHeader | R::kPageBorder | R::kEvenHeader);
    St32(p + R::kPageWidth, 12240);
    uint8_t* q = p + R::kSize;
    // The header block is copied in whole and q moves on by exactly its size, which puts the
    // column block right behind it.
    std::copy(header->bytes.Data(), header->bytes.Data() + header->Size(), q);
    q += header->Size();
    // Two columns. Only the count is stored, but q skips the full kColumnBlockSize, since the
    // block's size does not depend on the count.
    St16(q, 2);
    q += R::kColumnBlockSize;
    // The border starts with its own size, the field that the host document target uses as the
    // length to read.
    St16(q, R::kPageBorderSize);
    q += R::kPageBorderSize;
    // The even-page header is given as the number of the section it comes from, not as a block.
    // These are the 2 bytes added at the end of size.
    St16(q, 1);
    std::vector<mw::SharedBuffer> sections{entry};
    // The parts hold pointers to the locals above, so those must stay alive and unchanged until
    // WriteHostDocument returns.
    mw::HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &doc;
    parts.sections = &sections;
    // The size is asked for first and the string made exactly that long, because WriteHostDocument
    // gets only a pointer and no length.
    std::string out(mw::HostDocumentSize(parts), '\0');
    mw::WriteHostDocument(parts, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

}  // namespace

// Each package is used several times: as a zip seed, as an import seed and, once imported, as a
// host document seed. The rest is written from the builders above. A wrong argument count returns
// 2 before anything is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    const auto packages = Packages();
    for (const auto& [name, bytes] : packages) {
        Write(root / "zip_package", name + ".zip", bytes);
        Write(root / "import", name + ".docx", bytes);
        HGLOBAL input = mwtest::BytesToHGlobal(bytes);
        // The slot works both ways: it carries 1800 into the import and, on success, the handle of
        // the new document out of it.
        uint64_t slot = 1800;
        // Only a result of 0 makes the slot a handle that may be read and freed. A package that
        // fails to import just yields no host document seed, while its input handle is freed
        // either way.
        if (MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0) == 0) {
            HGLOBAL document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
            Write(root / "host_document", name + ".host", mwtest::HGlobalToBytes(document));
            GlobalFree(document);
        }
        GlobalFree(input);
    }
    Write(root / "host_document", "written.host", HostDocumentSeed());
    Write(root / "zip_package", "empty.zip", mwtest::MakeZip({}));

    // The size lies above 4096 bytes, the compound file limit for the mini stream, so Big is kept
    // in ordinary sectors while the 3-byte stream beside it is small enough for the mini stream.
    // It also makes ReadTables read more than once.
    const std::vector<uint8_t> big(5000, 'x');
    const std::string docx = packages.front().second;
    mwtest::CfbOptions packageClass;
    packageClass.rootClsid = mwtest::kPackageStorageClsid;
    const std::vector<uint8_t> docxBytes(docx.begin(), docx.end());
    const auto wrapped = mwtest::BuildCompoundFile({{u"Package", docxBytes}}, packageClass);
    const auto many = mwtest::BuildCompoundFile({{u"a", {1, 2, 3}}, {u"Big", big}, {u"c", {}}});
    mwtest::CfbOptions v4;
    // Major version 4 files use 4096-byte sectors, where version 3 uses 512, so the same stream is
    // laid out differently.
    v4.majorVersion = 4;
    const auto four = mwtest::BuildCompoundFile({{u"Package", docxBytes}}, v4);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"package", wrapped}, {"streams", many}, {"v4", four}}) {
        const std::string s(bytes.begin(), bytes.end());
        Write(root / "compound_file", name + ".cfb", s);
        // The file with the package class on its root also seeds the import, which then starts
        // from a compound file instead of a bare zip.
        if (name == "package") Write(root / "import", "wrapped.cfb", s);
    }

    for (const auto& [name, xml] : XmlSeeds()) {
        // Both XML targets get the same text. The scanner's prefix 0x06 sets bits 1 and 2, so the
        // root is entered and elements at depths 1 and 2 ask to be skipped. The target strips that
        // byte before reading.
        Write(root / "sax_reader", name, xml);
        // The first byte chooses the depths whose subtrees are skipped.
        Write(root / "xml_scanner", name, "\x06" + xml);
    }
    for (const auto& [name, text] : Markers()) {
        // Each marker is written twice. Ten code units give 20 bytes, and the .complete file has
        // 21: the odd length asks the target for completion, and the extra byte never becomes part
        // of the marker.
        Write(root / "protection_marker", name, Utf16Le(text));
        Write(root / "protection_marker", name + ".complete", Utf16Le(text) + '\0');
    }
    return 0;
}
