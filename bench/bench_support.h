// Helpers the benchmarks share: synthetic packages, global memory handles,
// and the floor every conversion pays (inflate and SAX parse of the input's
// XML, deflate of the XML the export wrote).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"

namespace bench {

// The parts of a synthetic package; an empty string leaves its part out.
struct Package {
    std::string document;      // body content
    std::string fonts;         // w:font elements
    std::string documentRels;  // Relationship elements of the main part
    std::string comments;      // w:comment elements
    std::string styles;        // w:style elements
};

// The zipped package (content types, relationships, the parts it has); empty
// when the zip writer fails.
std::vector<uint8_t> BuildPackage(const Package& p);
// The size of the document part BuildPackage writes for `p`.
size_t DocumentPartSize(const Package& p);

HGLOBAL ToHandle(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHandle(HGLOBAL h);
// Frees and clears the handles MV_Import left in `params`.
void FreeParamHandles(MW_FILTER_PARAMS& params);

// The expanded XML parts (.xml, .rels) of an archive, in directory order.
std::vector<std::vector<uint8_t>> XmlParts(const std::vector<uint8_t>& archive);
// Inflates every XML part of the archive and parses it with the SAX reader and
// a handler that does nothing; gives the XML bytes in `bytesOut`.
bool InflateAndParse(const std::vector<uint8_t>& archive, size_t* bytesOut);
// Deflates each part as the zip writer would.
bool DeflateAll(const std::vector<std::vector<uint8_t>>& parts);

}  // namespace bench
