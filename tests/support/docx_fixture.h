// DOCX packages built in memory from XML strings, for import tests: the parts
// given, plus a [Content_Types].xml and package relationships made for them
// unless the test gives its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mwdocx/mwdocx.h"

namespace mwtest {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kStrictWordNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";

struct DocxOptions {
    std::string mainPart = "word/document.xml";
    // Content type of the main part's Override.
    std::string mainContentType =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    bool contentTypes = true;          // write [Content_Types].xml
    bool packageRelationships = true;  // write _rels/.rels
    bool strictRelationship = false;   // officeDocument relationship of the Strict type
    bool mainOverride = true;          // an Override for the main part
};

// A w:document with the given body content, in the Transitional or Strict
// namespace.
std::string DocumentXml(std::string_view bodyContent, bool strict = false);

// The package: `parts` (name, content) plus the made [Content_Types].xml and
// _rels/.rels as the options say. Parts the test gives under those names
// replace the made ones.
std::string MakeDocx(const std::vector<std::pair<std::string, std::string>>& parts,
                     const DocxOptions& options = {});

// A package with one main document holding `bodyContent`.
std::string MakeSimpleDocx(std::string_view bodyContent, bool strict = false);

// MV_Import of bytes given in a new global memory handle (freed afterwards);
// the version word goes into the result slot. The host document handle it
// returns is freed. Returns the result code.
uint16_t ImportFromHGlobal(const std::string& bytes, uint16_t version = 1800);

}  // namespace mwtest
