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
// data cache hands it out: the clipboard format, the extent it is shown at
// and its bytes.
struct CachedPresentation {
    static constexpr uint32_t kMetafilePict = 3;  // CF_METAFILEPICT: a Windows metafile
    static constexpr uint32_t kDib = 8;           // CF_DIB: a packed bitmap
    uint32_t format = 0;
    uint32_t width = 0, height = 0;  // HIMETRIC, 0 unknown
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

// The ProgID the storage's "\x01CompObj" stream names (after the user type
// and the clipboard format): what an object whose root storage carries no
// class id is known by. Empty when the stream is missing, cut short, or the
// name is no printable ASCII of at most 39 characters.
// REQUIRES: data points at size readable bytes (or size is 0).
std::u16string ReadCompObjProgId(const uint8_t* data, size_t size);

// The class id of a ProgID of that table (compared without regard to ASCII
// case); the null class when the ProgID is not listed.
CLSID ClsidFromProgId(std::u16string_view progId);

// An embedded package (a zip such as an embedded workbook or document) kept
// as an OLE storage: the root storage of class `clsid` with the package
// bytes as its "Package" stream, the form OLE gives such objects.
constexpr char16_t kPackageStreamName[] = u"Package";

// True when `bytes` begin like a zip package (a local file header).
bool IsZipPackage(const uint8_t* bytes, size_t size);

// Gives the package bytes of a storage made as above: a root storage whose
// "Package" stream holds a zip and whose other entries are only the OLE
// bookkeeping streams ("\x01CompObj", "\x01Ole", "\x03ObjInfo") and cached
// presentations. False for every other compound file, also a damaged one.
// REQUIRES: data points at size readable bytes (or size is 0).
bool ReadWrappedPackage(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// ---------------------------------------------------------------------------
// Writing. A compound file is built as a tree in memory (read from existing
// bytes or made new), changed, and written out as a version 3 file of
// 512-byte sectors with a mini stream for the small streams.

constexpr uint32_t kCfbWriteSectorSize = 512;
// Nesting of storages that reading a file into a tree follows; deeper
// storages make the file refused.
constexpr uint32_t kCfbMaxTreeDepth = 64;

// One storage or stream of a tree. A storage's children are kept in the
// order they were added; the writer sorts them as the format orders names.
struct CompoundNode {
    std::u16string name;
    uint8_t type = kCfbTypeStream;  // kCfbTypeRoot, kCfbTypeStorage or kCfbTypeStream
    CLSID clsid = kGuidNull;
    uint32_t stateBits = 0;
    std::vector<uint8_t> data;           // a stream's bytes
    std::vector<CompoundNode> children;  // a storage's entries

    // The child named `name` (case-insensitive), or null.
    CompoundNode* FindChild(std::u16string_view name);
    const CompoundNode* FindChild(std::u16string_view name) const;
    // Replaces the bytes of the stream `name`, adding the stream when absent.
    // False when `name` is empty or longer than 31 characters, or names a
    // storage.
    bool SetStream(std::u16string_view name, std::vector<uint8_t> bytes);
};

// Reads the whole compound file at `data` into `root` (type kCfbTypeRoot):
// every storage and stream with its class, state bits and bytes. Gives the
// results of CompoundFile::Open, and STG_E_DOCFILECORRUPT when a directory
// entry is reached twice, storages nest deeper than kCfbMaxTreeDepth, or the
// streams together hold more bytes than the file could.
// REQUIRES: data points at size readable bytes (or size is 0).
HRESULT ReadCompoundTree(const void* data, size_t size, CompoundNode* root);

// Writes `root` as a compound file into `out`. STG_E_INVALIDNAME when an
// entry's name is empty or longer than 31 characters or two siblings share a
// name; STG_E_INVALIDPARAMETER when `root` is not a root storage, a stream
// reaches 4 GiB or the file would not fit the format's sector numbers.
HRESULT WriteCompoundTree(const CompoundNode& root, std::vector<uint8_t>* out);

// ---------------------------------------------------------------------------
// Presentations of an embedded object, as the OLE data cache keeps them in
// its storage: streams "\2OlePres000" to "\2OlePres999", each one cached
// format of the object.

constexpr uint32_t CF_METAFILEPICT = 3;
constexpr uint32_t CF_DIB = 8;
constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_MFPICT = 0x20;
constexpr uint32_t ADVFCACHE_FORCEBUILTIN = 0x10;
constexpr uint32_t MM_ANISOTROPIC = 8;
// Fixed part of a presentation stream of a standard clipboard format and no
// target device: the format (marker and number), the device size, aspect,
// index, advise flags, a reserved word, width, height and the data size.
constexpr uint32_t kOlePresHeaderSize = 40;

// One cached presentation as read back from its stream.
struct OlePresentation {
    uint32_t clipboardFormat = 0;  // 0 for a format given by name
    uint32_t aspect = 0;
    int32_t index = -1;
    uint32_t advise = 0;
    uint32_t width = 0, height = 0;  // HIMETRIC
    std::vector<uint8_t> data;       // metafile bits for CF_METAFILEPICT, a packed DIB for CF_DIB
};

// The bytes of a presentation stream holding `bits` of `clipboardFormat`
// for the content aspect, index -1, no target device.
std::vector<uint8_t> MakeOlePresentationStream(uint32_t clipboardFormat, uint32_t advise,
                                               uint32_t width, uint32_t height,
                                               const uint8_t* bits, size_t size);

// Parses a presentation stream. False when it is cut short or names its
// format by a string it does not hold.
// REQUIRES: data points at size readable bytes (or size is 0).
bool ParseOlePresentationStream(const uint8_t* data, size_t size, OlePresentation* out);

// Caches the metafile `bits` as the content presentation of the storage
// `root` (CF_METAFILEPICT, TYMED_MFPICT, extents in HIMETRIC): the first
// presentation stream of the content aspect is replaced, else a new one is
// added under the first free number. False when all thousand names are taken.
bool CacheMetafilePresentation(CompoundNode* root, const uint8_t* bits, size_t size,
                               uint32_t widthHimetric, uint32_t heightHimetric);

// The cached presentations of `root` in the order of their stream numbers;
// streams that do not parse are passed over.
std::vector<OlePresentation> ReadOlePresentations(const CompoundNode& root);

}  // namespace mw::platform
