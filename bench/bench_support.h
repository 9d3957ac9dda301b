// Helpers the benchmarks share: synthetic packages, global memory handles,
// and the floor every conversion pays (inflate and SAX parse of the input's
// XML, deflate of the XML the export wrote).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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
    std::string commentsExtended;  // w15:commentEx elements
    // The bytes of word/media/image1.png, which the main part reaches as
    // relationship "rIdImage1"; empty for none.
    std::string image;
};

// A PNG of one pixel.
extern const std::string kOnePixelPng;

// The zipped package (content types, relationships, the parts it has); empty
// when the zip writer fails.
std::vector<uint8_t> BuildPackage(const Package& p);
// The size of the document part BuildPackage writes for `p`.
size_t DocumentPartSize(const Package& p);

HGLOBAL ToHandle(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHandle(HGLOBAL h);
// Frees and clears the handles MV_Import left in `params`.
void FreeParamHandles(MW_FILTER_PARAMS& params);

// Every entry of an archive by name with its expanded bytes, in directory
// order; empty when an entry cannot be read.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadParts(
    const std::vector<uint8_t>& archive);
// The zipped package of the named parts, in their order; empty when the zip
// writer fails.
std::vector<uint8_t> WriteParts(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts);

// The expanded XML parts (.xml, .rels) of an archive, in directory order.
std::vector<std::vector<uint8_t>> XmlParts(const std::vector<uint8_t>& archive);
// Inflates every XML part of the archive and parses it with the SAX reader and
// a handler that does nothing; gives the XML bytes in `bytesOut`.
bool InflateAndParse(const std::vector<uint8_t>& archive, size_t* bytesOut);
// Deflates each part as the zip writer would.
bool DeflateAll(const std::vector<std::vector<uint8_t>>& parts);

}  // namespace bench
