/*
 * Builds the markup and packages for list tests by joining strings. The pieces nest: levels go
 * into an abstract definition, abstract definitions and numbering instances form the numbering
 * part, and the paragraphs form the body. Nothing is escaped here, so texts and attribute values
 * must already be valid XML.
 */
#include "numbering_fixture.h"

#include <utility>
#include <vector>

#include "docx_fixture.h"

namespace mwtest {

// `root` is written into both the start and the end tag, so it must be a bare name with the w
// prefix, without attributes.
std::string WrapWordPart(const char* root, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + std::string(root) + " xmlns:w=\"" +
           std::string(kWordNs) + "\">" + inner + "</" + root + ">";
}

std::string NumberingPackage(const std::string& body, const std::string& numbering,
                             const std::string& styles) {
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        kRelBase + "numbering\" Target=\"numbering.xml\"/>";
    // The relationship and the part depend on the same test, so neither is written without the
    // other.
    if (!styles.empty())
        rels += "<Relationship Id=\"rId2\" Type=\"" + kRelBase + "styles\" Target=\"styles.xml\"/>";
    rels += "</Relationships>";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", DocumentXml(body)},
        {"word/_rels/document.xml.rels", rels},
        {"word/numbering.xml", WrapWordPart("w:numbering", numbering)},
    };
    if (!styles.empty()) parts.emplace_back("word/styles.xml", WrapWordPart("w:styles", styles));
    return MakeDocx(parts);
}

// `more` comes ahead of w:numFmt, which is where the schema places w:start.
std::string Level(int ilvl, const std::string& fmt, const std::string& text,
                  const std::string& more) {
    return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">" + more + "<w:numFmt w:val=\"" + fmt +
           "\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

std::string Abstract(int id, const std::string& levels) {
    return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">" + levels +
           "</w:abstractNum>";
}

// `more` follows w:abstractNumId, the schema's place for w:lvlOverride.
std::string Num(int numId, int abstractId, const std::string& more) {
    return "<w:num w:numId=\"" + std::to_string(numId) + "\"><w:abstractNumId w:val=\"" +
           std::to_string(abstractId) + "\"/>" + more + "</w:num>";
}

std::string Para(int numId, int ilvl, const std::string& text, const std::string& pPr) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) +
           "\"/><w:numId w:val=\"" + std::to_string(numId) + "\"/></w:numPr>" + pPr +
           "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Writes no w:numPr, so a number on this paragraph can only come from its style.
std::string StyledPara(const std::string& style, const std::string& text) {
    return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
}

}  // namespace mwtest
