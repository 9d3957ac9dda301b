/*
 * Builds the pieces of a DOCX package with a picture and an embedded object in memory, and reads
 * the objects back after an import. VmlDocument wraps one run's markup into a document part,
 * SmallPng and SampleEmbedding make the binary parts, and OlePackage zips them with relationships
 * under fixed ids that the run markup has to use. The binary parts pass through AsString because
 * OlePackage takes strings. InlineObjects works at the other end, on the imported document, and
 * copies its object records out.
 */
#include "support/ole_fixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "platform/compound_file.h"
#include "support/docx_fixture.h"

namespace mwtest {
namespace {

// Declared once on the root, so that run content can use these prefixes without declaring them
// itself.
constexpr const char* kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

}  // namespace

// The content is inserted without escaping, so it has to be well-formed markup by itself.
std::string VmlDocument(const std::string& runContent) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document") +
           kNamespaces + "><w:body><w:p><w:r><w:t>A</w:t></w:r><w:r>" + runContent +
           "</w:r></w:p></w:body></w:document>";
}

std::vector<uint8_t> SmallPng() {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng takes a plain function pointer, so the lambda cannot capture `out` and gets it back
    // through the io pointer instead. Each block of output is appended to it.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, 3, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row is 3 pixels of 3 bytes, 9 in all. It is written twice to match the height of 2 in
    // the header.
    std::vector<uint8_t> row(9, 0x40);
    png_write_row(png, row.data());
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> SampleEmbedding() {
    mw::platform::CompoundNode root;
    root.type = mw::platform::kCfbTypeRoot;
    // The fixed seed gives the same contents on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<uint8_t> contents(3000);
    for (auto& b : contents) b = static_cast<uint8_t>(rng());
    root.SetStream(u"\x01" u"Ole", std::vector<uint8_t>(20, 1));
    // The literal is split because C is a hex digit: written in one piece, the escape would take
    // it in and become \x01C.
    root.SetStream(u"\x01" u"CompObj", std::vector<uint8_t>(76, 2));
    root.SetStream(u"CONTENTS", contents);
    std::vector<uint8_t> file;
    // A failed write marks the test as failed but does not stop it; the caller then gets whatever
    // `file` holds.
    EXPECT_EQ(mw::platform::WriteCompoundTree(root, &file), S_OK);
    return file;
}

std::string AsString(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

std::string OlePackage(const std::string& document, const std::string& picture,
                    const std::string& pictureName, const std::string& embedding) {
    // The types of the picture and the embedding follow from their extensions alone, so
    // `pictureName` needs the extension png or jpeg to have a declared type.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/" + pictureName + "\"/>"
        "<Relationship Id=\"rOle\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
        "Target=\"embeddings/oleObject1.bin\"/></Relationships>";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", types},
        {"word/document.xml", document},
        {"word/_rels/document.xml.rels", rels},
        {"word/media/" + pictureName, picture}};
    // Only the part is left out for an empty embedding. The relationship rOle stays, and its
    // target is then absent from the package.
    if (!embedding.empty()) parts.push_back({"word/embeddings/oleObject1.bin", embedding});
    return MakeDocx(parts);
}

std::vector<ObjectSeen> InlineObjects(const ImportedDocument& doc) {
    std::vector<ObjectSeen> out;
    for (size_t b = 0; b < doc.MainStory().Count(); ++b) {
        const mw::HostBufferReader& block = *doc.MainStory().At(b);
        for (uint32_t i = 0; i < block.objects.count; ++i) {
            uint64_t size = 0;
            const uint8_t* p = block.ObjectRecord(i, &size);
            // The fields below reach up to byte 19, so a shorter record cannot be read. Skipped
            // records leave no gap, and an index in the result can differ from the index in the
            // block.
            if (p == nullptr || size < 20) continue;
            ObjectSeen seen;
            // Little-endian: the bytes 01 02 00 00 give 1 + 2 * 256 = 513. The top byte is widened
            // to unsigned first, since a value of 0x80 or more shifted by 24 does not fit a signed
            // int.
            seen.type = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
            seen.dataSize = p[16] | (p[17] << 8) | (p[18] << 16) | (uint32_t(p[19]) << 24);
            seen.record.assign(p, p + size);
            out.push_back(std::move(seen));
        }
    }
    return out;
}

}  // namespace mwtest
