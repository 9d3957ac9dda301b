/*
 * Parses an OLE compound file into tables held in memory and maps stream offsets to file offsets
 * through them. Open runs Parse, which checks the header, then loads the FAT, the directory and
 * the mini stream in that order, since the later steps follow chains in the FAT and the last needs
 * the root entry. The object is then handed out as const: FindChild turns a name into an entry
 * index, ResolveStream turns the index into a sector list, and ReadStream copies bytes through
 * that list. Chain walks check range and repeats, so a looping chain ends in an error.
 */
#include "platform/compound_file.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace mw::platform {
namespace {

// Header field offsets.
constexpr size_t kHdrSignature = 0;
constexpr size_t kHdrMajorVersion = 26;
constexpr size_t kHdrByteOrder = 28;
constexpr size_t kHdrSectorShift = 30;
constexpr size_t kHdrMiniSectorShift = 32;
constexpr size_t kHdrFatSectorCount = 44;
constexpr size_t kHdrFirstDirSector = 48;
constexpr size_t kHdrMiniStreamCutoff = 56;
constexpr size_t kHdrFirstMiniFatSector = 60;
constexpr size_t kHdrFirstDifatSector = 68;
constexpr size_t kHdrDifatSectorCount = 72;
constexpr size_t kHdrDifat = 76;
static_assert(kHdrDifat + 4 * kCfbHeaderDifatCount == kCfbHeaderSize);

// Directory entry field offsets.
constexpr size_t kDirName = 0;
constexpr size_t kDirNameBytes = 64;
constexpr size_t kDirNameLength = 64;
constexpr size_t kDirType = 66;
constexpr size_t kDirLeft = 68;
constexpr size_t kDirRight = 72;
constexpr size_t kDirChild = 76;
constexpr size_t kDirClsid = 80;
constexpr size_t kDirStartSector = 116;
constexpr size_t kDirSize = 120;
static_assert(kDirSize + 8 == kCfbDirEntrySize);

constexpr uint16_t kByteOrderMark = 0xFFFE;

uint16_t LoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t LoadU64(const uint8_t* p) {
    return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

CLSID LoadClsid(const uint8_t* p) {
    CLSID id;
    id.Data1 = LoadU32(p);
    id.Data2 = LoadU16(p + 4);
    id.Data3 = LoadU16(p + 6);
    std::memcpy(id.Data4, p + 8, 8);
    return id;
}

char16_t UpperCodeUnit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;  // surrogates compare as they stand
    UChar32 upper = u_toupper(c);
    // A code unit must map to one code unit, so an uppercase form beyond 0xFFFF is dropped and the
    // character stands for itself.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace

// The reference taken here pairs with the Release in the destructor, so it is also given back when
// Parse fails and Open drops the half-built object.
CompoundFile::CompoundFile(ILockBytes* bytes) : bytes_(bytes) {
    bytes_->AddRef();
}

CompoundFile::~CompoundFile() {
    bytes_->Release();
}

HRESULT CompoundFile::Open(ILockBytes* bytes, std::shared_ptr<const CompoundFile>* out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    out->reset();
    if (bytes == nullptr) return STG_E_INVALIDPOINTER;
    try {
        std::shared_ptr<CompoundFile> file(new CompoundFile(bytes));
        HRESULT hr = file->Parse();
        if (Failed(hr)) return hr;
        *out = std::move(file);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Length decides first, so "b" sorts before "aa"; contents are compared by uppercased code unit
// just for equal lengths.
int CompoundFile::CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperCodeUnit(a[i]);
        char16_t y = UpperCodeUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

HRESULT CompoundFile::ReadExact(uint64_t offset, void* buffer, uint32_t n) const {
    // Comparing n with the remaining bytes, instead of adding offset and n, avoids a wrap-around
    // in 64 bits. A range past the end counts as damage to the file, while a short read inside it
    // is a read fault.
    if (offset > fileSize_ || n > fileSize_ - offset) return STG_E_DOCFILECORRUPT;
    ULONG got = 0;
    HRESULT hr = bytes_->ReadAt(offset, buffer, n, &got);
    if (Failed(hr)) return hr;
    return got == n ? S_OK : STG_E_READFAULT;
}

HRESULT CompoundFile::ReadSector(uint32_t sector, uint8_t* buffer) const {
    if (sector >= sectorCount_) return STG_E_DOCFILECORRUPT;
    // The header takes up a whole sector, so with 512-byte sectors sector 3 starts at byte 2048.
    // Widening before the addition keeps large sector numbers from wrapping in 32 bits.
    return ReadExact((static_cast<uint64_t>(sector) + 1) * sectorSize_, buffer, sectorSize_);
}

HRESULT CompoundFile::Parse() {
    STATSTG stat{};
    HRESULT hr = bytes_->Stat(&stat, STATFLAG_NONAME);
    if (Failed(hr)) return hr;
    fileSize_ = stat.cbSize;
    // Tested before the read, because ReadExact would report a short file as damaged rather than
    // as not being a compound file.
    if (fileSize_ < kCfbHeaderSize) return STG_E_INVALIDHEADER;

    uint8_t header[kCfbHeaderSize];
    hr = ReadExact(0, header, kCfbHeaderSize);
    if (Failed(hr)) return hr;
    if (LoadU64(header + kHdrSignature) != kCfbSignature) return STG_E_INVALIDHEADER;
    if (LoadU16(header + kHdrByteOrder) != kByteOrderMark) return STG_E_INVALIDHEADER;
    majorVersion_ = LoadU16(header + kHdrMajorVersion);
    const uint16_t sectorShift = LoadU16(header + kHdrSectorShift);
    if (!((majorVersion_ == 3 && sectorShift == 9) || (majorVersion_ == 4 && sectorShift == 12))) {
        return STG_E_INVALIDHEADER;
    }
    if (LoadU16(header + kHdrMiniSectorShift) != 6) return STG_E_INVALIDHEADER;
    if (LoadU32(header + kHdrMiniStreamCutoff) != kCfbMiniStreamCutoff) {
        return STG_E_INVALIDHEADER;
    }
    sectorSize_ = 1u << sectorShift;

    // Sector n lies at (n + 1) * sectorSize; the last one may be cut short.
    const uint64_t sectors =
        fileSize_ <= sectorSize_ ? 0 : (fileSize_ - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    // A 1300-byte version 3 file gives (1300 - 1) / 512 = 2 sectors, of which sector 1 has 276
    // bytes. The cap holds the count within the range of regular sector numbers, so the special
    // markers fail a check against it.
    sectorCount_ = static_cast<uint32_t>(std::min<uint64_t>(sectors, kCfbMaxRegSect + 1ull));

    hr = LoadFat(header);
    if (Failed(hr)) return hr;
    hr = LoadDirectory(LoadU32(header + kHdrFirstDirSector));
    if (Failed(hr)) return hr;
    return LoadMiniStream(LoadU32(header + kHdrFirstMiniFatSector));
}

HRESULT CompoundFile::LoadFat(const uint8_t* header) {
    const uint32_t fatSectorCount = LoadU32(header + kHdrFatSectorCount);
    const uint32_t difatSectorCount = LoadU32(header + kHdrDifatSectorCount);
    if (fatSectorCount > sectorCount_ || difatSectorCount > sectorCount_) {
        return STG_E_DOCFILECORRUPT;
    }
    const uint32_t entriesPerSector = sectorSize_ / 4;

    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatSectorCount);
    // For 300 FAT sectors in a version 3 file the header gives 109 numbers, the first DIFAT sector
    // 127 and the second the remaining 64.
    for (uint32_t i = 0; i < kCfbHeaderDifatCount && fatSectors.size() < fatSectorCount; ++i) {
        fatSectors.push_back(LoadU32(header + kHdrDifat + 4 * i));
    }
    // Further FAT sector numbers come from the DIFAT chain: each DIFAT sector
    // holds entriesPerSector - 1 numbers and the next DIFAT sector.
    uint32_t difat = LoadU32(header + kHdrFirstDifatSector);
    std::vector<bool> seen(sectorCount_, false);
    std::vector<uint8_t> buffer(sectorSize_);
    for (uint32_t walked = 0; fatSectors.size() < fatSectorCount; ++walked) {
        if (walked >= difatSectorCount || difat >= sectorCount_ || seen[difat]) {
            return STG_E_DOCFILECORRUPT;
        }
        seen[difat] = true;
        HRESULT hr = ReadSector(difat, buffer.data());
        if (Failed(hr)) return hr;
        for (uint32_t i = 0; i + 1 < entriesPerSector && fatSectors.size() < fatSectorCount; ++i) {
            fatSectors.push_back(LoadU32(buffer.data() + 4 * i));
        }
        difat = LoadU32(buffer.data() + 4 * (entriesPerSector - 1));
    }

    fat_.resize(static_cast<size_t>(fatSectorCount) * entriesPerSector);
    for (size_t s = 0; s < fatSectors.size(); ++s) {
        HRESULT hr = ReadSector(fatSectors[s], buffer.data());
        if (Failed(hr)) return hr;
        for (uint32_t i = 0; i < entriesPerSector; ++i) {
            // The slot in fat_ is the number of the sector it describes, and its value is the next
            // sector in the chain. With 128 entries per sector, entry 5 of the second FAT sector
            // belongs to sector 133.
            fat_[s * entriesPerSector + i] = LoadU32(buffer.data() + 4 * i);
        }
    }
    return S_OK;
}

// Follows a chain of unknown length to its end marker, as needed for the directory and the mini
// FAT. A start that is already the end marker gives success with an empty list, and the caller
// decides whether that is acceptable.
HRESULT CompoundFile::WalkChain(uint32_t start, uint64_t limit, std::vector<uint32_t>* out) const {
    out->clear();
    std::vector<bool> seen(sectorCount_, false);
    uint32_t sector = start;
    while (sector != kCfbEndOfChain) {
        if (out->size() >= limit || sector >= sectorCount_ || sector >= fat_.size() ||
            seen[sector]) {
            return STG_E_DOCFILECORRUPT;
        }
        seen[sector] = true;
        out->push_back(sector);
        sector = fat_[sector];
    }
    return S_OK;
}

// Takes exactly count links, the number a stream's size calls for, and does not look for an end
// marker, so further links are ignored. It serves both the FAT and the mini FAT, with sectorCount
// being the number of units the chain may address. A count of 0 succeeds without looking at start.
HRESULT CompoundFile::TakeChain(const std::vector<uint32_t>& table, uint32_t sectorCount,
                                uint32_t start, uint64_t count, std::vector<uint32_t>* out) {
    out->clear();
    if (count > sectorCount) return STG_E_DOCFILECORRUPT;
    out->reserve(static_cast<size_t>(count));
    std::vector<bool> seen(sectorCount, false);
    uint32_t sector = start;
    for (uint64_t i = 0; i < count; ++i) {
        if (sector >= sectorCount || sector >= table.size() || seen[sector]) {
            return STG_E_DOCFILECORRUPT;
        }
        seen[sector] = true;
        out->push_back(sector);
        sector = table[sector];
    }
    return S_OK;
}

HRESULT CompoundFile::LoadDirectory(uint32_t firstSector) {
    std::vector<uint32_t> chain;
    HRESULT hr = WalkChain(firstSector, sectorCount_, &chain);
    if (Failed(hr)) return hr;
    if (chain.empty()) return STG_E_DOCFILECORRUPT;

    const uint32_t perSector = sectorSize_ / kCfbDirEntrySize;
    entries_.reserve(chain.size() * perSector);
    std::vector<uint8_t> buffer(sectorSize_);
    for (uint32_t sector : chain) {
        hr = ReadSector(sector, buffer.data());
        if (Failed(hr)) return hr;
        // An entry's position in entries_ is the index that the sibling and child links use, so
        // unused and unusable entries are stored too.
        for (uint32_t i = 0; i < perSector; ++i) {
            const uint8_t* p = buffer.data() + i * kCfbDirEntrySize;
            Entry e;
            e.type = p[kDirType];
            const uint16_t nameBytes = LoadU16(p + kDirNameLength);
            // A name longer than its field, or of odd length, leaves the entry
            // unusable; it keeps no name and so matches nothing.
            if (nameBytes >= 2 && nameBytes <= kDirNameBytes && nameBytes % 2 == 0) {
                // The length is in bytes and includes the terminating null: 10 bytes mean 4
                // characters, and 2 bytes an empty name.
                const size_t chars = nameBytes / 2 - 1;
                e.name.resize(chars);
                for (size_t c = 0; c < chars; ++c) e.name[c] = LoadU16(p + kDirName + 2 * c);
            }
            e.left = LoadU32(p + kDirLeft);
            e.right = LoadU32(p + kDirRight);
            e.child = LoadU32(p + kDirChild);
            e.clsid = LoadClsid(p + kDirClsid);
            e.startSector = LoadU32(p + kDirStartSector);
            e.size = LoadU64(p + kDirSize);
            // Version 3 writers may leave garbage in the high half of the size.
            if (majorVersion_ == 3) e.size &= 0xFFFFFFFFull;
            entries_.push_back(std::move(e));
        }
    }
    // The chain was not empty, so entry 0 exists; LoadMiniStream and FindChild rely on it being
    // the root.
    if (entries_[0].type != kCfbTypeRoot) return STG_E_DOCFILECORRUPT;
    return S_OK;
}

HRESULT CompoundFile::LoadMiniStream(uint32_t firstMiniFatSector) {
    std::vector<uint32_t> chain;
    HRESULT hr = WalkChain(firstMiniFatSector, sectorCount_, &chain);
    if (Failed(hr)) return hr;
    const uint32_t entriesPerSector = sectorSize_ / 4;
    miniFat_.resize(chain.size() * entriesPerSector);
    std::vector<uint8_t> buffer(sectorSize_);
    for (size_t s = 0; s < chain.size(); ++s) {
        hr = ReadSector(chain[s], buffer.data());
        if (Failed(hr)) return hr;
        for (uint32_t i = 0; i < entriesPerSector; ++i) {
            miniFat_[s * entriesPerSector + i] = LoadU32(buffer.data() + 4 * i);
        }
    }
    // The mini stream is the root entry's stream. A damaged one fails only the
    // streams that live in it.
    const Entry& root = entries_[0];
    miniStreamSize_ = root.size;
    const uint64_t needed = (miniStreamSize_ + sectorSize_ - 1) / sectorSize_;
    // The size limit is tested first, so TakeChain does not run on a count computed from a wrapped
    // sum, and ResolveStream can later narrow its mini sector count to 32 bits without loss.
    miniStreamValid_ = miniStreamSize_ <= 0xFFFFFFFFull &&
                       Succeeded(TakeChain(fat_, std::min<uint64_t>(sectorCount_, fat_.size()),
                                           root.startSector, needed, &miniStreamSectors_));
    if (!miniStreamValid_) miniStreamSectors_.clear();
    return S_OK;
}

uint32_t CompoundFile::FindChild(std::u16string_view name) const {
    // The children form a binary tree through the sibling links. The tree is
    // searched as a whole rather than by its order, so that a file whose tree
    // is not sorted still opens; each entry is visited at most once.
    std::vector<bool> seen(entries_.size(), false);
    std::vector<uint32_t> pending;
    pending.push_back(entries_[0].child);
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        // Index 0 is the root and cannot be a child. The range test also discards the no-sibling
        // marker, so links can be pushed without a check.
        if (index >= entries_.size() || index == 0 || seen[index]) continue;
        seen[index] = true;
        const Entry& e = entries_[index];
        if (e.type == kCfbTypeUnused) continue;
        if (!e.name.empty() && CompareNames(e.name, name) == 0) return index;
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return kCfbNoStream;
}

// The index must lie within entries_, as one found by FindChild does. Streams below the cutoff are
// counted in 64-byte mini sectors and larger ones in whole sectors: 100 bytes need (100 + 63) / 64
// = 2 mini sectors, and 5000 bytes in a version 3 file need (5000 + 511) / 512 = 10 sectors.
HRESULT CompoundFile::ResolveStream(uint32_t index, StreamExtent* out) const {
    const Entry& e = entries_[index];
    out->size = e.size;
    out->sectors.clear();
    if (e.size == 0) {
        out->mini = false;
        return S_OK;
    }
    if (e.size < kCfbMiniStreamCutoff) {
        out->mini = true;
        if (!miniStreamValid_) return STG_E_DOCFILECORRUPT;
        const uint64_t miniSectors =
            (miniStreamSize_ + kCfbMiniSectorSize - 1) / kCfbMiniSectorSize;
        const uint64_t needed = (e.size + kCfbMiniSectorSize - 1) / kCfbMiniSectorSize;
        return TakeChain(miniFat_, static_cast<uint32_t>(miniSectors), e.startSector, needed,
                         &out->sectors);
    }
    out->mini = false;
    const uint64_t needed = (e.size + sectorSize_ - 1) / sectorSize_;
    return TakeChain(fat_, std::min<uint64_t>(sectorCount_, fat_.size()), e.startSector, needed,
                     &out->sectors);
}

// Delivers exactly n bytes or fails. It does not compare the range with extent.size, so the caller
// limits n, as CompoundStream::Read does.
HRESULT CompoundFile::ReadStream(const StreamExtent& extent, uint64_t offset, void* buffer,
                                 uint32_t n) const {
    auto* dest = static_cast<uint8_t*>(buffer);
    const uint32_t unit = extent.mini ? kCfbMiniSectorSize : sectorSize_;
    while (n > 0) {
        const uint64_t slot = offset / unit;
        const uint32_t within = static_cast<uint32_t>(offset % unit);
        uint32_t chunk = std::min(n, unit - within);
        if (slot >= extent.sectors.size()) return STG_E_DOCFILECORRUPT;
        uint64_t fileOffset;
        if (extent.mini) {
            // A mini sector never straddles two sectors of the mini stream.
            const uint64_t miniOffset =
                static_cast<uint64_t>(extent.sectors[slot]) * kCfbMiniSectorSize + within;
            // With 512-byte sectors, byte 10 of mini sector 9 is mini stream offset 586, which
            // falls 74 bytes into the second host sector; if that is sector 20, the file offset is
            // 21 * 512 + 74 = 10826.
            const uint64_t hostSlot = miniOffset / sectorSize_;
            if (hostSlot >= miniStreamSectors_.size()) return STG_E_DOCFILECORRUPT;
            fileOffset = (static_cast<uint64_t>(miniStreamSectors_[hostSlot]) + 1) * sectorSize_ +
                         miniOffset % sectorSize_;
        } else {
            fileOffset = (static_cast<uint64_t>(extent.sectors[slot]) + 1) * sectorSize_ + within;
            // Sectors that follow each other in the file are read in one go.
            for (uint64_t next = slot + 1; chunk < n && next < extent.sectors.size() &&
                                           extent.sectors[next] == extent.sectors[next - 1] + 1;
                 ++next) {
                // From offset 100 with n of 1200 over sectors 5, 6 and 7 of 512 bytes, the chunk
                // grows from 412 to 924 to 1200, and a single read at file offset 3172 serves it.
                chunk += std::min(n - chunk, unit);
            }
        }
        HRESULT hr = ReadExact(fileOffset, dest, chunk);
        // A read fault keeps its own code; other failures are reported as damage to the file.
        if (Failed(hr)) return hr == STG_E_READFAULT ? hr : STG_E_DOCFILECORRUPT;
        dest += chunk;
        offset += chunk;
        n -= chunk;
    }
    return S_OK;
}

}  // namespace mw::platform
