// A read-only reader of OLE compound files (structured storage): header,
// FAT and DIFAT, directory, mini stream and mini FAT, for 512- and 4096-byte
// sectors. Every sector index, chain and size taken from the file is checked
// before use: chain walks are bounded by the sector count and refuse a sector
// seen twice, no byte past the end of the data is read, and no table is
// larger than the file can hold. The storages of com_storage.h sit on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com_storage.h"

namespace mw::platform {

// Layout constants of the format.
constexpr uint32_t kCfbHeaderSize = 512;
constexpr uint32_t kCfbDirEntrySize = 128;
constexpr uint32_t kCfbMiniSectorSize = 64;
constexpr uint32_t kCfbMiniStreamCutoff = 4096;
constexpr uint32_t kCfbHeaderDifatCount = 109;
constexpr uint32_t kCfbMaxNameChars = 31;  // without the terminating 0
constexpr uint32_t kCfbMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kCfbDifSect = 0xFFFFFFFCu;
constexpr uint32_t kCfbFatSect = 0xFFFFFFFDu;
constexpr uint32_t kCfbEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kCfbFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kCfbNoStream = 0xFFFFFFFFu;
constexpr uint64_t kCfbSignature = 0xE11AB1A1E011CFD0ull;  // D0 CF 11 E0 A1 B1 1A E1

// Object types of directory entries.
constexpr uint8_t kCfbTypeUnused = 0;
constexpr uint8_t kCfbTypeStorage = 1;
constexpr uint8_t kCfbTypeStream = 2;
constexpr uint8_t kCfbTypeRoot = 5;

// The parsed tables of one compound file. Immutable after Open; shared by the
// storage and the streams opened from it.
class CompoundFile {
  public:
    // One directory entry, as far as the reader uses it.
    struct Entry {
        std::u16string name;
        uint8_t type = kCfbTypeUnused;
        uint32_t left = kCfbNoStream;
        uint32_t right = kCfbNoStream;
        uint32_t child = kCfbNoStream;
        CLSID clsid = kGuidNull;
        uint32_t startSector = kCfbEndOfChain;
        uint64_t size = 0;
    };

    // Where a stream's bytes lie: the sectors (regular or mini) in order.
    struct StreamExtent {
        uint64_t size = 0;
        bool mini = false;
        std::vector<uint32_t> sectors;
    };

    // Parses the header, FAT, mini FAT and directory read through `bytes`
    // (which the result keeps a reference on). STG_E_INVALIDHEADER when the
    // data is not a compound file of version 3 or 4, STG_E_DOCFILECORRUPT when
    // a table is damaged, STG_E_READFAULT when the bytes cannot be read.
    static HRESULT Open(ILockBytes* bytes, std::shared_ptr<const CompoundFile>* out);

    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    const CLSID& RootClsid() const { return entries_[0].clsid; }
    uint32_t SectorSize() const { return sectorSize_; }
    const std::vector<Entry>& Entries() const { return entries_; }

    // Finds the child of the root storage named `name` (case-insensitive
    // comparison of the format). Gives the entry index, or kCfbNoStream.
    uint32_t FindChild(std::u16string_view name) const;

    // Resolves the sectors of the stream entry `index`. STG_E_DOCFILECORRUPT
    // when its size or chain does not fit the file.
    // REQUIRES: index < Entries().size() and the entry is a stream.
    HRESULT ResolveStream(uint32_t index, StreamExtent* out) const;

    // Copies `n` bytes at `offset` of a resolved stream into `buffer`.
    // REQUIRES: offset + n <= extent.size; buffer holds n bytes.
    HRESULT ReadStream(const StreamExtent& extent, uint64_t offset, void* buffer, uint32_t n) const;

    // Compares two entry names as the format orders them: shorter first, then
    // code unit by code unit after upper-casing. Gives <0, 0 or >0.
    static int CompareNames(std::u16string_view a, std::u16string_view b);

  private:
    explicit CompoundFile(ILockBytes* bytes);
    HRESULT Parse();
    HRESULT ReadExact(uint64_t offset, void* buffer, uint32_t n) const;
    HRESULT ReadSector(uint32_t sector, uint8_t* buffer) const;
    // Follows the FAT from `start` until the end of the chain, at most
    // `limit` sectors, each at most once.
    HRESULT WalkChain(uint32_t start, uint64_t limit, std::vector<uint32_t>* out) const;
    // Takes exactly `count` sectors of the chain at `start` from `table`
    // (FAT or mini FAT) whose sectors number `sectorCount`.
    static HRESULT TakeChain(const std::vector<uint32_t>& table, uint32_t sectorCount,
                             uint32_t start, uint64_t count, std::vector<uint32_t>* out);
    HRESULT LoadFat(const uint8_t* header);
    HRESULT LoadDirectory(uint32_t firstSector);
    HRESULT LoadMiniStream(uint32_t firstMiniFatSector);

    ILockBytes* bytes_;
    uint64_t fileSize_ = 0;
    uint32_t majorVersion_ = 0;
    uint32_t sectorSize_ = 0;
    uint32_t sectorCount_ = 0;  // sectors that start inside the file
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint32_t> miniStreamSectors_;  // regular sectors of the mini stream
    uint64_t miniStreamSize_ = 0;
    bool miniStreamValid_ = false;
    std::vector<Entry> entries_;
};

// The presentation cached in an embedded object's compound file, as an OLE
// data cache hands it out: the clipboard format and its bytes.
struct CachedPresentation {
    static constexpr uint32_t kMetafilePict = 3;  // CF_METAFILEPICT: a Windows metafile
    static constexpr uint32_t kDib = 8;           // CF_DIB: a packed bitmap
    uint32_t format = 0;
    std::vector<uint8_t> bytes;
};

// Opens the compound file at [data, data + size) and gives the class id of
// its root storage. False when the bytes are no compound file.
bool ReadRootClsid(const uint8_t* data, size_t size, CLSID* out);

// Finds the first content-aspect presentation stream ("\x02OlePres000" to
// "\x02OlePres999" of the root storage) that holds a metafile or a packed
// bitmap and copies its data. False when there is none, or the stream is
// damaged; every length is checked against the stream.
bool ReadCachedPresentation(const uint8_t* data, size_t size, CachedPresentation* out);

// The ProgID of a class id from the built-in table of common embeddable
// classes (there is no registry); empty when the class is not listed.
std::u16string ProgIdFromClsid(const CLSID& clsid);

}  // namespace mw::platform
