// DOCX packages with VML pictures and embedded OLE objects for import tests:
// a document around one run's content, a small PNG, a compound-file
// embedding, the package with its media and embedding parts, and the object
// records of the imported main story.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/imported_document.h"

namespace mwtest {

// A w:document (with the w, v, o, w10 and r prefixes) whose one paragraph
// holds the run "A" and a run of `runContent`.
std::string VmlDocument(const std::string& runContent);
// A 3 x 2 RGB PNG.
std::vector<uint8_t> SmallPng();
// A compound file of three streams, above 512 bytes.
std::vector<uint8_t> SampleEmbedding();
// The package: the document, relationships rImg (word/media/`pictureName`)
// and rOle (word/embeddings/oleObject1.bin, when `embedding` is not empty).
std::string OlePackage(const std::string& document, const std::string& picture,
                       const std::string& pictureName, const std::string& embedding);
std::string AsString(const std::vector<uint8_t>& v);

struct ObjectSeen {
    uint32_t type = 0;
    uint32_t dataSize = 0;
    std::vector<uint8_t> record;  // head and data
};
// The inline object records of the main story, in order.
std::vector<ObjectSeen> InlineObjects(const ImportedDocument& doc);

}  // namespace mwtest
