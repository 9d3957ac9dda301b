/*
 * Builds small Word packages in memory, takes archives apart again and replays the raw inflate,
 * parse and deflate work so that a benchmark can set it against a full conversion. Text fragments
 * become named parts, the parts go into a zip object, and the finished archive passes through a
 * global memory handle into a plain byte vector. Reading goes the other way: one directory walk
 * lists the entries, and the readers expand the ones they want. No state outlives a call, and
 * failure shows as an empty result, false or a null handle.
 */
#include "bench_support.h"

#include <cstring>

#include "package/zip_archive.h"
#include "package/zip_format.h"
#include "platform/sax_reader.h"

namespace bench {

namespace {

namespace zip = mw::zip;

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Serves twice: as the namespace bound to the r prefix, and as the stem of relationship types,
// where "/image" or "/fontTable" is appended.
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Starts with a space because it is appended straight after the closing quote of another
// attribute. The optional parts get it too, since the root w15:commentsEx needs its prefix
// declared.
constexpr const char* kMarkupNs =
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"";
constexpr const char* kDrawingNs =
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

// Copies each byte into a UTF-16 unit of its own without decoding UTF-8, so a name keeps its
// meaning only when it is ASCII.
std::u16string Widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Puts the low byte first, as zip fields are stored, and works at any alignment: the bytes 34 12
// give 0x1234.
uint32_t Load16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Load32(const uint8_t* p) {
    return Load16(p) | Load16(p + 2) << 16;
}

// The entries of an archive (its central directory, read in order); empty when
// no end record is found. The archive is the user's own file, so only the
// ranges are checked here; the entries are read through the library.
std::vector<Part> Entries(const std::vector<uint8_t>& bytes) {
    std::vector<Part> out;
    const uint8_t* data = bytes.data();
    const auto size = static_cast<uint32_t>(bytes.size());
    if (size < zip::kEndRecordSize) return out;
    // Walks backwards from the last offset where a whole end record fits, because a trailing
    // archive comment can push the record away from the end. The decrement in the condition lets
    // offset 0 be tried before the unsigned counter stops the loop.
    for (uint32_t at = size - zip::kEndRecordSize + 1; at-- > 0;) {
        if (Load32(data + at) != zip::kEndRecordSignature) continue;
        const uint32_t count = Load16(data + at + zip::kEndTotalEntries);
        uint32_t p = Load32(data + at + zip::kEndDirectoryOffset);
        // The directory lies before the end record, so each fixed header has to end at or before
        // `at`. A count larger than the real directory therefore stops here, and the entries
        // already read are kept.
        for (uint32_t i = 0; i < count && p + zip::kCentralHeaderSize <= at; ++i) {
            Part part;
            if (part.ReadFromDirectory(data, size, p, at - p) != kZipOk) break;
            out.push_back(part);
            // Directory records vary in length: the next one starts after the fixed header plus
            // the name, extra field and comment of this one.
            p += uint32_t(zip::kCentralHeaderSize) + Load16(data + p + zip::kCentralNameLength) +
                 Load16(data + p + zip::kCentralExtraLength) +
                 Load16(data + p + zip::kCentralCommentLength);
        }
        break;
    }
    return out;
}

bool IsXmlPart(const std::string& name) {
    auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        // The size test comes first because `name.size() - n` would wrap for a name shorter than
        // the suffix.
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    return ends(".xml") || ends(".rels");
}

// A content handler that does nothing.
class NullHandler final : public mw::platform::ISAXContentHandler {
  public:
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         mw::platform::ISAXAttributes*) override {
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*, int) override {
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }
};

// Names the part, then fills it, then moves it into the package; the first step that fails gives
// false. The size goes in as 32 bits, so a part has to stay below 4 GiB.
bool AddPart(ZipPackage& zip, const std::string& name, const std::string& bytes) {
    Part part;
    if (!part.SetName(Widen(name))) return false;
    if (part.SetData(reinterpret_cast<const uint8_t*>(bytes.data()),
                     static_cast<uint32_t>(bytes.size())) != kZipOk)
        return false;
    return zip.AddPart(std::move(part)) == 1;
}

// Declares the prefixes on the root so that body fragments can use w14, w15, wp, a and pic without
// declaring them. The closing section properties are added here, so `document` holds only what
// comes before them.
std::string DocumentPart(const Package& p) {
    return std::string(kXmlHead) + "<w:document xmlns:w=\"" + kWordNs + "\" xmlns:r=\"" + kRelNs +
           "\"" + kMarkupNs + kDrawingNs + "><w:body>" + p.document +
           "<w:sectPr/></w:body></w:document>";
}

}  // namespace

// The explicit length is needed because the data holds NUL bytes: built from the pointer alone,
// the string would end after eight bytes. Change the 67 together with the bytes.
const std::string kOnePixelPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
    "\0\0\0\nIDATx\x9c\x63\0\x01\0\0\x05\0\x01\x0d\x0a\x2d\xb4\0\0\0\0IEND\xae\x42\x60\x82",
    67);

// Builds the whole part just to measure it, so the cost follows the document's size. The result is
// the size before compression.
size_t DocumentPartSize(const Package& p) {
    return DocumentPart(p).size();
}

std::vector<uint8_t> BuildPackage(const Package& p) {
    ZipPackage zip;
    std::string types = std::string(kXmlHead) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "content-types\"><Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/word/document.xml\" "
                        "ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    // Starts from the caller's relationships and adds generated ones with ids such as
    // "rIdfontTable" and "rIdImage1", which the caller's own ids must not repeat.
    std::string rels = p.documentRels;
    // The optional parts: name, content type suffix, relationship type (under
    // the office relationships when not a whole URI), body, root.
    struct Optional {
        const std::string& body;
        const char* name;
        const char* kind;
        const char* root;
        const char* relationship;
    };
    const Optional optional[] = {
        {p.fonts, "fontTable", "fontTable", "w:fonts", nullptr},
        {p.comments, "comments", "comments", "w:comments", nullptr},
        {p.styles, "styles", "styles", "w:styles", nullptr},
        {p.commentsExtended, "commentsExtended", "commentsExtended", "w15:commentsEx",
         "http://schemas.microsoft.com/office/2011/relationships/commentsExtended"},
    };
    std::vector<std::pair<std::string, std::string>> parts;
    for (const Optional& o : optional) {
        // A part left out gets neither a content type nor a relationship, so nothing in the
        // package points at a missing entry.
        if (o.body.empty()) continue;
        types += std::string("<Override PartName=\"/word/") + o.name +
                 ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml." +
                 o.kind + "+xml\"/>";
        // The target is relative to the word folder. For fonts this gives the id "rIdfontTable",
        // the type kRelNs + "/fontTable" and the target "fontTable.xml".
        rels +=
            std::string("<Relationship Id=\"rId") + o.name + "\" Type=\"" +
            (o.relationship ? std::string(o.relationship) : kRelNs + std::string("/") + o.kind) +
            "\" Target=\"" + o.name + ".xml\"/>";
        parts.emplace_back(std::string("word/") + o.name + ".xml",
                           std::string(kXmlHead) + "<" + o.root + " xmlns:w=\"" + kWordNs + "\"" +
                               kMarkupNs + ">" + o.body + "</" + o.root + ">");
    }
    if (!p.image.empty()) {
        // The image is typed by its extension, since the defaults above cover only rels and xml.
        types += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
        rels += std::string("<Relationship Id=\"rIdImage1\" Type=\"") + kRelNs +
                "/image\" Target=\"media/image1.png\"/>";
        parts.emplace_back("word/media/image1.png", p.image);
    }
    types += "</Types>";
    const std::string packageRels =
        std::string(kXmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        kRelNs + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    bool ok = AddPart(zip, "[Content_Types].xml", types) &&
              AddPart(zip, "_rels/.rels", packageRels) &&
              AddPart(zip, "word/document.xml", DocumentPart(p));
    // The relationships entry is written only when it would hold something; without fonts, image
    // or the like the main part stands alone.
    if (ok && !rels.empty())
        ok = AddPart(zip, "word/_rels/document.xml.rels",
                     std::string(kXmlHead) +
                         "<Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                         rels + "</Relationships>");
    for (size_t i = 0; ok && i < parts.size(); ++i)
        ok = AddPart(zip, parts[i].first, parts[i].second);
    if (!ok) return {};
    HGLOBAL h = nullptr;
    const uint32_t size = zip.SaveToHGlobal(&h);
    if (size == 0) return {};
    // The bytes are copied out before the handle is freed, so the result does not depend on global
    // memory.
    std::vector<uint8_t> out = FromHandle(h);
    GlobalFree(h);
    return out;
}

// Stops at the first part that fails to expand or parse, and sets `bytesOut`, which may be null,
// only on success. An archive without entries succeeds with 0 bytes.
bool InflateAndParse(const std::vector<uint8_t>& archive, size_t* bytesOut) {
    mw::platform::SaxReader reader;
    NullHandler handler;
    reader.SetContentHandler(&handler);
    size_t total = 0;
    for (const Part& part : Entries(archive)) {
        if (!IsXmlPart(part.Name())) continue;
        std::vector<uint8_t> xml;
        if (part.GetData(xml) != kZipOk) return false;
        total += xml.size();
        if (reader.Parse(xml.data(), xml.size()) != S_OK) return false;
    }
    if (bytesOut) *bytesOut = total;
    return true;
}

// One unreadable entry discards the whole result, so a caller that rewrites the package cannot
// lose a part unnoticed.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadParts(
    const std::vector<uint8_t>& archive) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const Part& part : Entries(archive)) {
        std::vector<uint8_t> bytes;
        if (part.GetData(bytes) != kZipOk) return {};
        out.emplace_back(part.Name(), std::move(bytes));
    }
    return out;
}

std::vector<uint8_t> WriteParts(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts) {
    ZipPackage zip;
    for (const auto& [name, bytes] : parts) {
        Part part;
        if (!part.SetName(Widen(name)) ||
            part.SetData(bytes.data(), static_cast<uint32_t>(bytes.size())) != kZipOk ||
            zip.AddPart(std::move(part)) != 1)
            return {};
    }
    HGLOBAL h = nullptr;
    if (zip.SaveToHGlobal(&h) == 0) return {};
    std::vector<uint8_t> out = FromHandle(h);
    GlobalFree(h);
    return out;
}

// Skips an entry that cannot be expanded, unlike ReadParts, so the result can be shorter than the
// number of XML entries.
std::vector<std::vector<uint8_t>> XmlParts(const std::vector<uint8_t>& archive) {
    std::vector<std::vector<uint8_t>> out;
    for (const Part& part : Entries(archive)) {
        std::vector<uint8_t> xml;
        if (IsXmlPart(part.Name()) && part.GetData(xml) == kZipOk) out.push_back(std::move(xml));
    }
    return out;
}

// Setting the data is the step that compresses, so the part needs no name or package and is
// dropped after each turn.
bool DeflateAll(const std::vector<std::vector<uint8_t>>& parts) {
    for (const auto& bytes : parts) {
        Part part;
        if (part.SetData(bytes.data(), static_cast<uint32_t>(bytes.size())) != kZipOk) return false;
    }
    return true;
}

// The caller owns the handle and has to check for null. A movable block has no fixed address,
// hence the lock around the copy, which empty input skips.
HGLOBAL ToHandle(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (h && !bytes.empty()) {
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
    }
    return h;
}

// Takes the length from the block itself and leaves `h` allocated; freeing it stays with the
// caller.
std::vector<uint8_t> FromHandle(HGLOBAL h) {
    std::vector<uint8_t> out(GlobalSize(h));
    if (!out.empty()) {
        std::memcpy(out.data(), GlobalLock(h), out.size());
        GlobalUnlock(h);
    }
    return out;
}

// The record is packed, so its handle fields are read and cleared one by one
// (no pointers to them).
void FreeParamHandles(MW_FILTER_PARAMS& params) {
    // The list holds copies of the handles, so the fields still need clearing below; once they are
    // null, a second call frees nothing.
    for (HGLOBAL h :
         {params.title, params.documentInfo, params.customProperties, params.protectionMarker})
        if (h) GlobalFree(h);
    params.title = nullptr;
    params.documentInfo = nullptr;
    params.customProperties = nullptr;
    params.protectionMarker = nullptr;
}

}  // namespace bench
