/*
 * Assembles WordprocessingML packages as strings and feeds package bytes to the importer.
 * DocumentXml wraps body markup in a document element, MakeDocx puts the made package parts before
 * the given ones and zips the list, and MakeSimpleDocx joins the two for a single main part.
 * ImportFromHGlobal takes such bytes, or damaged ones, through MV_Import and keeps only the result
 * code.
 */
#include "docx_fixture.h"

#include <map>

#include "zip_fixture.h"

namespace mwtest {

std::string DocumentXml(std::string_view bodyContent, bool strict) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"";
    out += strict ? kStrictWordNs : kWordNs;
    out += "\"><w:body>";
    // The body goes in unescaped, so it must be well-formed XML; its w: prefix is bound by the
    // root element above.
    out += bodyContent;
    out += "</w:body></w:document>";
    return out;
}

std::string MakeDocx(const std::vector<std::pair<std::string, std::string>>& parts,
                     const DocxOptions& options) {
    std::vector<std::pair<std::string, std::string>> entries;
    auto given = [&](std::string_view name) {
        for (const auto& p : parts) {
            if (p.first == name) return true;
        }
        return false;
    };
    if (options.contentTypes && !given("[Content_Types].xml")) {
        std::string ct =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
        // Without the Override, the main part falls under the xml Default and is typed
        // application/xml.
        if (options.mainOverride) {
            ct += "<Override PartName=\"/" + options.mainPart + "\" ContentType=\"" +
                  options.mainContentType + "\"/>";
        }
        ct += "</Types>";
        entries.emplace_back("[Content_Types].xml", ct);
    }
    if (options.packageRelationships && !given("_rels/.rels")) {
        const std::string type =
            options.strictRelationship
                ? "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"
                : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "officeDocument";
        // The Target has no leading slash and resolves against the package root, while the
        // Override's PartName needs one: word/document.xml here, /word/document.xml there.
        entries.emplace_back(
            "_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                type + "\" Target=\"" + options.mainPart + "\"/></Relationships>");
    }
    for (const auto& p : parts) entries.push_back(p);
    return MakeZip(entries);
}

std::string MakeSimpleDocx(std::string_view bodyContent, bool strict) {
    return MakeDocx({{"word/document.xml", DocumentXml(bodyContent, strict)}});
}

uint16_t ImportFromHGlobal(const std::string& bytes, uint16_t version) {
    HGLOBAL input = BytesToHGlobal(bytes);
    // The slot works both ways: the version goes in and, on success, the document handle comes
    // out.
    uint64_t slot = version;
    const uint16_t rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0);
    GlobalFree(input);
    // The rc test matters because the slot starts out nonzero: after a failure it could still hold
    // 1800, which is no handle to free.
    if (rc == 0 && slot != 0) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot)));
    return rc;
}

}  // namespace mwtest
