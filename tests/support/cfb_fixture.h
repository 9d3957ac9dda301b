// A test-only writer of small OLE compound files: a root storage with a class
// identifier and named streams at its top level. Streams below the mini
// stream cutoff go into the mini stream. The layout it chose is reported so
// that tests can damage chosen tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com_storage.h"

namespace mwtest {

struct CfbStreamInput {
    std::u16string name;
    std::vector<uint8_t> data;
};

struct CfbOptions {
    uint16_t majorVersion = 3;  // 3: 512-byte sectors, 4: 4096-byte sectors
    CLSID rootClsid = kGuidNull;
    // At least this many FAT sectors are written (the extra ones free), to
    // make the FAT reach past the header's 109 DIFAT slots.
    uint32_t minFatSectors = 0;
};

// Where the writer put things (sector numbers; sector n lies at byte
// (n + 1) * sectorSize).
struct CfbLayout {
    uint32_t sectorSize = 0;
    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    uint32_t firstDirSector = 0;
    uint32_t firstMiniFatSector = 0;
    uint32_t miniStreamStart = 0;
    std::vector<uint32_t> streamStart;  // per stream: regular or mini sector
    std::vector<bool> streamInMini;

    // Byte offset of regular sector `sector`.
    uint64_t SectorOffset(uint32_t sector) const {
        return (static_cast<uint64_t>(sector) + 1) * sectorSize;
    }
    // Byte offset of the FAT entry of regular sector `sector`.
    uint64_t FatEntryOffset(uint32_t sector) const;
    // Byte offset of directory entry `index` (0 is the root; stream i is i + 1).
    uint64_t DirEntryOffset(uint32_t index) const;
};

// Writes a compound file holding `streams` (names must be distinct and at
// most 31 characters) and reports its layout in `layout` when not null.
std::vector<uint8_t> BuildCompoundFile(const std::vector<CfbStreamInput>& streams,
                                       const CfbOptions& options = {}, CfbLayout* layout = nullptr);

// Little-endian stores into a built file, for damaging it.
void PutU32(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value);
void PutU64(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value);

// The storage class of a package wrapped in a compound file.
constexpr CLSID kPackageStorageClsid = {
    0xF4754C9B, 0x64F5, 0x4B40, {0x8A, 0xF4, 0x67, 0x97, 0x32, 0xAC, 0x06, 0x07}};

}  // namespace mwtest
