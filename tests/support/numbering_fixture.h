// Packages with a numbering part (and optionally a styles part), and the
// numbering markup they hold, for the list tests of the import and the
// round trip.
#pragma once

#include <string>

namespace mwtest {

inline const std::string kRelBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A part's root element `root` in the WordprocessingML namespace around
// `inner`.
std::string WrapWordPart(const char* root, const std::string& inner);

// A package whose main document holds `body`, with a numbering part holding
// `numbering` and, when `styles` is not empty, a styles part holding it.
std::string NumberingPackage(const std::string& body, const std::string& numbering,
                             const std::string& styles = "");

// A w:lvl of format `fmt` and level text `text`; `more` goes before its
// w:numFmt.
std::string Level(int ilvl, const std::string& fmt, const std::string& text,
                  const std::string& more = "");
std::string Abstract(int id, const std::string& levels);
std::string Num(int numId, int abstractId, const std::string& more = "");
// A paragraph numbered `numId` at `ilvl`; `pPr` goes after its w:numPr.
std::string Para(int numId, int ilvl, const std::string& text, const std::string& pPr = "");
std::string StyledPara(const std::string& style, const std::string& text);

}  // namespace mwtest
