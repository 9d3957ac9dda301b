// Zip archives built in memory for tests: a builder of its own (independent of
// the library's writer) that can also produce the odd forms real writers use
// (stored entries, data descriptors, version 45, a trailing comment), and the
// short forms later whole-document tests use to make a DOCX package from XML
// strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mwdocx/mwdocx.h"

namespace mwtest {

// One entry as the builder writes it.
struct ZipEntryInput {
    std::string name;                      // UTF-8
    std::string bytes;                     // uncompressed content
    bool deflate = true;                   // method 8, else stored (0)
    bool dataDescriptor = false;           // flag bit 3: sizes and CRC after the data
    uint16_t versionNeeded = 20;           // written into both headers
    std::optional<uint16_t> method;        // overrides the method field only
    std::optional<uint32_t> crc;           // overrides the CRC-32 in the headers
    std::optional<uint32_t> declaredSize;  // overrides the uncompressed size fields
    uint16_t localFlags = 0;               // further flag bits of the local header only
    uint16_t centralFlags = 0;             // further flag bits of the central header only
};

// Builds an archive with entries in the order added.
class ZipBuilder {
  public:
    ZipBuilder& Add(std::string name, std::string bytes, bool deflate = true);
    ZipBuilder& Add(ZipEntryInput entry);
    // Bytes written behind the end record, counted in its comment length.
    ZipBuilder& Comment(std::string comment);
    std::string Build() const;

  private:
    std::vector<ZipEntryInput> entries_;
    std::string comment_;
};

// Raw deflate (no zlib header) of `bytes` at zlib's default level.
std::string RawDeflate(std::string_view bytes);

// An archive holding `entries` (name, content) in order, deflated or stored.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries,
                    bool deflate = true);

// The same archive in a new movable global memory handle; the caller frees it.
HGLOBAL MakeZipHGlobal(const std::vector<std::pair<std::string, std::string>>& entries,
                       bool deflate = true);

// Copies bytes into a new movable global memory handle (a 0-byte input gives
// a 0-byte handle); the caller frees it.
HGLOBAL BytesToHGlobal(std::string_view bytes);

// The bytes held by a global memory handle (empty for null).
std::string HGlobalToBytes(HGLOBAL handle);

// The uncompressed bytes of entry `name` of a zip archive; empty when the
// archive does not open or has no such entry.
std::string PartText(const std::string& archive, std::string_view name);

}  // namespace mwtest
