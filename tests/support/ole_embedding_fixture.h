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
// Metafile bits (no placeable header) that set the window (0, 0, cx, cy),
// or no window when cx is 0, and draw a rectangle in it.
std::vector<uint8_t> WindowMetafile(int16_t cx, int16_t cy);
// WorkbookStorage with `bits` cached as its content presentation, shown at
// width x height HIMETRIC.
std::vector<uint8_t> WorkbookStorageWithPresentation(const std::vector<uint8_t>& bits,
                                                     uint32_t width, uint32_t height);
// A zip of two entries, standing for an embedded workbook package.
std::string SmallWorkbookPackage();
// The package: a paragraph with the run "A" and the w:object (1440 x 720
// twips) whose o:OLEObject names the embedding.
std::string EmbeddingPackage(const EmbeddingInput& in);

}  // namespace mwtest
