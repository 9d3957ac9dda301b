/*
 * Builds a compound file image in memory from a list of named streams. Sector numbers for the
 * data, the directory and the allocation tables are all fixed first, because the header and the
 * tables refer to them; only then is the buffer made and filled. The layout records these
 * positions, and its offset helpers serve both the builder and callers who want to find an entry
 * in the finished image. The Put helpers write integers with the low byte first, whatever the
 * host's order.
 */
#include "support/cfb_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>

#include "platform/compound_file.h"

namespace mwtest {
namespace {

using namespace mw::platform;

constexpr uint8_t kBlack = 1;

void PutU16(std::vector<uint8_t>& b, uint64_t offset, uint16_t v) {
    b[offset] = static_cast<uint8_t>(v);
    b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// The defaults describe an unused slot with no links and no data, and the builder relies on this
// when it pads the directory.
struct DirEntry {
    std::u16string name;
    uint8_t type = kCfbTypeUnused;
    uint32_t left = kCfbNoStream, right = kCfbNoStream, child = kCfbNoStream;
    CLSID clsid = kGuidNull;
    uint32_t start = kCfbEndOfChain;
    uint64_t size = 0;
};

void WriteDirEntry(std::vector<uint8_t>& b, uint64_t at, const DirEntry& e) {
    // The terminator is not written, since the buffer starts out zeroed. The name field has 64
    // bytes, so a name may have at most 31 units.
    for (size_t i = 0; i < e.name.size(); ++i) PutU16(b, at + 2 * i, e.name[i]);
    // The length is in bytes and counts the terminator: "Root Entry" has 10 units and gives 22. An
    // unused slot has length 0.
    PutU16(b, at + 64,
           e.type == kCfbTypeUnused ? 0 : static_cast<uint16_t>(2 * (e.name.size() + 1)));
    b[at + 66] = e.type;
    b[at + 67] = kBlack;
    PutU32(b, at + 68, e.left);
    PutU32(b, at + 72, e.right);
    PutU32(b, at + 76, e.child);
    PutU32(b, at + 80, e.clsid.Data1);
    PutU16(b, at + 84, e.clsid.Data2);
    PutU16(b, at + 86, e.clsid.Data3);
    std::memcpy(&b[at + 88], e.clsid.Data4, 8);
    PutU32(b, at + 116, e.start);
    PutU64(b, at + 120, e.size);
}

}  // namespace

void PutU32(std::vector<uint8_t>& b, uint64_t offset, uint32_t v) {
    // The check comes before the first byte is written, so a refused call leaves the buffer
    // unchanged.
    if (offset + 4 > b.size()) throw std::out_of_range("PutU32");
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU64(std::vector<uint8_t>& b, uint64_t offset, uint64_t v) {
    PutU32(b, offset, static_cast<uint32_t>(v));
    PutU32(b, offset + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t CfbLayout::FatEntryOffset(uint32_t sector) const {
    const uint32_t perSector = sectorSize / 4;
    // With 512-byte sectors a FAT sector holds 128 entries, so sector 130 is found in the second
    // FAT sector at byte 8. A sector beyond the FAT makes at() throw.
    return SectorOffset(fatSectors.at(sector / perSector)) + 4ull * (sector % perSector);
}

uint64_t CfbLayout::DirEntryOffset(uint32_t index) const {
    const uint32_t perSector = sectorSize / kCfbDirEntrySize;
    // Directory sectors lie next to each other, so the place is found without following the FAT.
    // With 512-byte sectors, index 5 is the second entry of the second sector.
    return SectorOffset(firstDirSector + index / perSector) +
           static_cast<uint64_t>(kCfbDirEntrySize) * (index % perSector);
}

std::vector<uint8_t> BuildCompoundFile(const std::vector<CfbStreamInput>& streams,
                                       const CfbOptions& options, CfbLayout* layoutOut) {
    if (options.majorVersion != 3 && options.majorVersion != 4) {
        throw std::invalid_argument("version");
    }
    const uint32_t ss = options.majorVersion == 3 ? 512 : 4096;
    const uint32_t perFat = ss / 4;
    CfbLayout layout;
    layout.sectorSize = ss;
    layout.streamStart.assign(streams.size(), kCfbEndOfChain);
    layout.streamInMini.assign(streams.size(), false);

    auto sectorsFor = [](uint64_t bytes, uint32_t unit) {
        // Rounds up: 513 bytes need two 512-byte units, and 0 bytes need none.
        return static_cast<uint32_t>((bytes + unit - 1) / unit);
    };

    // Regular streams first, then the mini stream, mini FAT and directory.
    uint32_t next = 0;
    std::vector<std::pair<uint32_t, uint32_t>> chains;  // (start, count) in the FAT
    std::vector<uint32_t> miniChainsStart;
    uint32_t miniSectors = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        const uint64_t size = streams[i].data.size();
        // An empty stream takes no sector and keeps the end-of-chain start assigned above.
        if (size == 0) continue;
        if (size < kCfbMiniStreamCutoff) {
            layout.streamInMini[i] = true;
            // For a small stream the start counts mini sectors within the mini stream, not sectors
            // of the file. A stream of exactly the cutoff size is stored as a regular one.
            layout.streamStart[i] = miniSectors;
            miniSectors += sectorsFor(size, kCfbMiniSectorSize);
        } else {
            layout.streamStart[i] = next;
            chains.push_back({next, sectorsFor(size, ss)});
            next += sectorsFor(size, ss);
        }
    }
    const uint64_t miniBytes = static_cast<uint64_t>(miniSectors) * kCfbMiniSectorSize;
    const uint32_t miniStreamSectors = sectorsFor(miniBytes, ss);
    layout.miniStreamStart = miniStreamSectors ? next : kCfbEndOfChain;
    if (miniStreamSectors) chains.push_back({next, miniStreamSectors});
    next += miniStreamSectors;
    const uint32_t miniFatSectors = sectorsFor(miniSectors * 4ull, ss);
    layout.firstMiniFatSector = miniFatSectors ? next : kCfbEndOfChain;
    if (miniFatSectors) chains.push_back({next, miniFatSectors});
    next += miniFatSectors;
    // One more than the streams, for the root entry.
    const uint32_t dirEntries = static_cast<uint32_t>(streams.size()) + 1;
    const uint32_t dirSectors = sectorsFor(dirEntries * 128ull, ss);
    layout.firstDirSector = next;
    chains.push_back({next, dirSectors});
    next += dirSectors;

    // FAT and DIFAT sectors cover everything including themselves.
    uint32_t fatCount = std::max<uint32_t>(1, options.minFatSectors);
    uint32_t difatCount = 0;
    // The FAT has to describe its own sectors and the DIFAT sectors too, so its size is found by
    // trying. With 128 entries per sector and 127 sectors used, one FAT sector just fits; with 128
    // used, a second is needed. The DIFAT count is worked out again in each pass because a larger
    // FAT may need more of it.
    for (;;) {
        difatCount = fatCount > kCfbHeaderDifatCount
                         ? sectorsFor(fatCount - kCfbHeaderDifatCount, perFat - 1)
                         : 0;
        if (static_cast<uint64_t>(fatCount) * perFat >= next + fatCount + difatCount) break;
        ++fatCount;
    }
    for (uint32_t i = 0; i < fatCount; ++i) layout.fatSectors.push_back(next++);
    for (uint32_t i = 0; i < difatCount; ++i) layout.difatSectors.push_back(next++);
    const uint32_t totalSectors = next;

    std::vector<uint32_t> fat(static_cast<size_t>(fatCount) * perFat, kCfbFreeSect);
    for (auto [start, count] : chains) {
        for (uint32_t k = 0; k < count; ++k) {
            // Each chain is consecutive: start 5 with count 3 gives 5 to 6, 6 to 7, and 7 as the
            // end.
            fat[start + k] = k + 1 < count ? start + k + 1 : kCfbEndOfChain;
        }
    }
    // These sectors belong to no chain and carry their own marks, so they do not appear as free.
    for (uint32_t s : layout.fatSectors) fat[s] = kCfbFatSect;
    for (uint32_t s : layout.difatSectors) fat[s] = kCfbDifSect;

    // The extra sector is for the header, which takes up a whole one in both versions. Zero
    // filling supplies the fields that are not set below.
    std::vector<uint8_t> out((static_cast<uint64_t>(totalSectors) + 1) * ss, 0);

    // Header.
    PutU64(out, 0, kCfbSignature);
    PutU16(out, 24, 0x3E);
    PutU16(out, 26, options.majorVersion);
    PutU16(out, 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 stands for 512 and 12 for 4096.
    PutU16(out, 30, options.majorVersion == 3 ? 9 : 12);
    PutU16(out, 32, 6);
    // Version 3 leaves the directory sector count at 0.
    PutU32(out, 40, options.majorVersion == 3 ? 0 : dirSectors);
    PutU32(out, 44, fatCount);
    PutU32(out, 48, layout.firstDirSector);
    PutU32(out, 56, kCfbMiniStreamCutoff);
    PutU32(out, 60, layout.firstMiniFatSector);
    PutU32(out, 64, miniFatSectors);
    PutU32(out, 68, difatCount ? layout.difatSectors[0] : kCfbEndOfChain);
    PutU32(out, 72, difatCount);
    for (uint32_t i = 0; i < kCfbHeaderDifatCount; ++i) {
        PutU32(out, 76 + 4 * i, i < fatCount ? layout.fatSectors[i] : kCfbFreeSect);
    }

    // DIFAT sectors.
    uint32_t fatIndex = kCfbHeaderDifatCount;
    for (size_t d = 0; d < layout.difatSectors.size(); ++d) {
        const uint64_t at = layout.SectorOffset(layout.difatSectors[d]);
        for (uint32_t i = 0; i + 1 < perFat; ++i, ++fatIndex) {
            PutU32(out, at + 4 * i,
                   fatIndex < fatCount ? layout.fatSectors[fatIndex] : kCfbFreeSect);
        }
        PutU32(out, at + 4 * (perFat - 1),
               d + 1 < layout.difatSectors.size() ? layout.difatSectors[d + 1] : kCfbEndOfChain);
    }

    // FAT sectors.
    for (size_t f = 0; f < layout.fatSectors.size(); ++f) {
        const uint64_t at = layout.SectorOffset(layout.fatSectors[f]);
        for (uint32_t i = 0; i < perFat; ++i) PutU32(out, at + 4 * i, fat[f * perFat + i]);
    }

    // Stream data and the mini FAT.
    std::vector<uint32_t> miniFat(static_cast<size_t>(miniFatSectors) * perFat, kCfbFreeSect);
    for (size_t i = 0; i < streams.size(); ++i) {
        const auto& data = streams[i].data;
        if (data.empty()) continue;
        uint64_t at;
        if (layout.streamInMini[i]) {
            const uint32_t count = sectorsFor(data.size(), kCfbMiniSectorSize);
            const uint32_t start = layout.streamStart[i];
            for (uint32_t k = 0; k < count; ++k) {
                miniFat[start + k] = k + 1 < count ? start + k + 1 : kCfbEndOfChain;
            }
            // The mini stream is stored in one piece, so a mini sector's position is plain
            // arithmetic from its first sector.
            at = layout.SectorOffset(layout.miniStreamStart) +
                 static_cast<uint64_t>(start) * kCfbMiniSectorSize;
        } else {
            at = layout.SectorOffset(layout.streamStart[i]);
        }
        std::memcpy(&out[at], data.data(), data.size());
    }
    for (size_t i = 0; i < miniFat.size(); ++i) {
        // Without small streams miniFat is empty and the loop does not run, so the end-of-chain
        // start is not used as a sector number.
        PutU32(out, layout.SectorOffset(layout.firstMiniFatSector) + 4 * i, miniFat[i]);
    }

    // Directory: the root, then one entry per stream, linked as a balanced
    // binary tree in the format's name order.
    std::vector<DirEntry> dir(dirEntries);
    dir[0].name = u"Root Entry";
    dir[0].type = kCfbTypeRoot;
    dir[0].clsid = options.rootClsid;
    // The root entry carries the start and size of the mini stream as its own data.
    dir[0].start = layout.miniStreamStart;
    dir[0].size = miniBytes;
    for (size_t i = 0; i < streams.size(); ++i) {
        // The root is entry 0, so stream i is entry i + 1.
        DirEntry& e = dir[i + 1];
        e.name = streams[i].name;
        e.type = kCfbTypeStream;
        e.start = layout.streamStart[i];
        e.size = streams[i].data.size();
    }
    std::vector<uint32_t> order(streams.size());
    // The values are directory indices, hence the start at 1. Sorting them leaves the entries in
    // input order.
    std::iota(order.begin(), order.end(), 1u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return CompoundFile::CompareNames(dir[a].name, dir[b].name) < 0;
    });
    std::function<uint32_t(size_t, size_t)> link = [&](size_t lo, size_t hi) -> uint32_t {
        if (lo >= hi) return kCfbNoStream;
        // The middle of the half-open range becomes the node and the halves become its subtrees.
        // For three streams order[1] is on top, with order[0] to its left and order[2] to its
        // right.
        const size_t mid = lo + (hi - lo) / 2;
        const uint32_t node = order[mid];
        dir[node].left = link(lo, mid);
        dir[node].right = link(mid + 1, hi);
        return node;
    };
    // Without streams the range is empty and the root gets no child.
    dir[0].child = link(0, order.size());
    for (uint32_t i = 0; i < dirEntries; ++i) WriteDirEntry(out, layout.DirEntryOffset(i), dir[i]);
    // Unused entries of the last directory sector.
    const uint32_t slots = dirSectors * (ss / kCfbDirEntrySize);
    // Zeroed slots would not do, because a link of 0 names the root entry; the default entry
    // writes the "no stream" value.
    for (uint32_t i = dirEntries; i < slots; ++i) WriteDirEntry(out, layout.DirEntryOffset(i), {});

    // The layout is moved out last because the offsets above are still computed from it.
    if (layoutOut != nullptr) *layoutOut = std::move(layout);
    return out;
}

}  // namespace mwtest
