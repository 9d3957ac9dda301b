// Packages with one embedded object in a w:object, for the import and the
// round trip of embeddings: the embedding under its own name, relationship
// type and content type, shown by a picture of a given kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mwtest {

struct EmbeddingInput {
    std::string name = "oleObject1.bin";  // under word/embeddings/
    std::string contentType = "application/vnd.openxmlformats-officedocument.oleObject";
    // "oleObject" or "package" (Transitional relationship types).
    std::string relationship = "oleObject";
    std::string progId = "Excel.Sheet.8";
    std::string bytes;
    std::string pictureName = "image1.emf";  // under word/media/
    std::string pictureType = "image/x-emf";
    std::string picture;
};

// A small enhanced metafile: its header record and the end record.
std::string SmallEmf();
// A compound file of a Workbook and the OLE bookkeeping streams, without a
// cached presentation.
std::vector<uint8_t> WorkbookStorage();
// A zip of two entries, standing for an embedded workbook package.
std::string SmallWorkbookPackage();
// The package: a paragraph with the run "A" and the w:object (1440 x 720
// twips) whose o:OLEObject names the embedding.
std::string EmbeddingPackage(const EmbeddingInput& in);

}  // namespace mwtest
