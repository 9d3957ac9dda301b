// Opens the input as a zip archive and expands every entry it lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_touch.h"
#include "package/zip_archive.h"

namespace {

// The names of the central records found anywhere in the input (the archive
// keeps its entries private, so they are found by name): every entry the
// archive holds has one of them.
std::vector<std::string> EntryNames(const uint8_t* data, uint32_t size) {
    std::vector<std::string> names;
    for (uint32_t at = 0; at + 4 <= size; ++at) {
        if (data[at] != 'P' || data[at + 1] != 'K' || data[at + 2] != 1 || data[at + 3] != 2)
            continue;
        Part p;
        if (p.ReadFromDirectory(data, size, at, size - at) == kZipOk) names.push_back(p.Name());
        if (names.size() >= 64) break;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto length = static_cast<uint32_t>(size);
    ZipPackage package;
    if (!package.Open(data, length)) return 0;
    for (const std::string& name : EntryNames(data, length)) {
        Part part;
        if (!package.GetPartUtf8(name, part)) continue;
        std::vector<uint8_t> out;
        if (part.GetData(out) == kZipOk) mwfuzz::Touch(out.data(), out.size());
    }
    // Names the import asks for, present or not.
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"}) {
        Part part;
        if (package.GetPartUtf8(name, part)) {
            std::vector<uint8_t> out;
            (void)part.GetData(out);
        }
    }
    return 0;
}
