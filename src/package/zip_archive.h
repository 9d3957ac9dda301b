// The zip archive in memory: `ZipPackage` is one whole archive, `Part` one of
// its entries. An archive is either opened over bytes held by the caller
// (entries are then views into those bytes) or built from entries filled with
// `Part::SetData` and written once into a new global memory block. One disk,
// methods stored and deflated, 32-bit entry sizes, UTF-8 names; the ZIP64
// records are read, and written when the entries outnumber the end record's
// count; no encryption (an encrypted entry is refused when read). Nothing here throws:
// results are `ZipResult` codes or truth values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwdocx/mwdocx.h"
#include "package/zip_format.h"

// Result of the entry operations.
enum ZipResult : uint32_t {
    kZipOk = 0,
    kZipNoCentralRecord = 1,  // no central directory record was given
    kZipBadSignature = 2,     // a central or local header has the wrong signature
    kZipNoLocalHeader = 3,    // no local header, or no input bytes given to SetData
    kZipOutOfMemory = 4,      // data buffer or output bytes could not be allocated
    kZipStreamError = 5,      // deflate did not finish; inflate failed or ended short
    kZipUnsupported = 6,      // method other than 0 and 8, or an unsupported version
    kZipCrcMismatch = 7,      // CRC-32 of the expanded bytes differs from the header
    kZipInitFailed = 8,       // zlib initialisation failed
    kZipBadRange = 9,         // the data lies outside the input or contradicts its sizes
    kZipRefused = 10,         // the entry exceeds the expansion limits (zip_format.h)
    kZipEncrypted = 11,       // the encryption flag is set in the local or central header
    kZipTooLarge = 12,        // the archive as written would reach 4 GiB
};

// Converts UTF-16 text to a byte string in code page `codePage`, without a
// terminating NUL; an empty string when the text is empty or cannot be
// converted.
std::string WStringToMultiByte(std::u16string_view text, uint32_t codePage);

constexpr uint32_t kCodePageUtf8 = 65001;

class Part;

// The expanded bytes of one entry, kept in storage that is not zero-filled
// before inflating into it. Reused from entry to entry: it grows to the
// largest and remembers which entry it holds.
class ZipExpandBuffer {
  public:
    const uint8_t* Data() const { return bytes_.get(); }
    size_t Size() const { return size_; }
    // True when the buffer holds the expanded bytes of `part` (the same
    // compressed data of the same archive input).
    bool Holds(const Part& part) const;
    // Forgets the bytes and gives the storage back.
    void Release();

  private:
    friend class Part;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;  // bytes at bytes_
    const uint8_t* source_ = nullptr;
    uint32_t sourceSize_ = 0;
    uint32_t sourceCrc_ = 0;
};

// One entry of a zip archive: its central and local headers, its name and a
// pointer to its compressed bytes (into the archive's input for an entry read
// from an archive, into its own buffer for an entry filled by SetData).
class Part {
  public:
    // A new entry: both headers with their signatures and version 20, every
    // other field 0; no name and no data.
    Part();
    virtual ~Part();

    // Copies duplicate owned data; data viewed in an archive's input is shared.
    Part(const Part& other);
    Part& operator=(const Part& other);
    Part(Part&& other) noexcept;
    Part& operator=(Part&& other) noexcept;

    // Sets the entry's UTF-8 name from `name` and writes its byte length into
    // both headers; 1 on success. An empty name, or one whose UTF-8 form is
    // longer than 65,535 bytes, changes nothing and gives 0.
    uint32_t SetName(std::u16string_view name);

    // Compresses `size` bytes at `bytes` into the entry (raw deflate, zlib's
    // default level) and records sizes and CRC-32 in both headers. Size 0
    // gives a stored, empty entry. Null bytes give 3. On failure the entry
    // keeps no data.
    ZipResult SetData(const uint8_t* bytes, uint32_t size);

    // Expands the entry into `out` (resized to the uncompressed size) and
    // checks its CRC-32. Refuses encrypted entries, and entries whose data
    // lies outside the input, whose sizes contradict each other or that exceed
    // the expansion limits of zip_format.h, before allocating anything. On
    // failure `out` is empty.
    ZipResult GetData(std::vector<uint8_t>& out) const;
    // The same into `out`, without zero-filling its storage first; a buffer
    // that already Holds this entry is kept as it is. On failure `out` holds
    // nothing.
    ZipResult GetData(ZipExpandBuffer& out) const;

    // Reads the central record at `centralOffset` of `input` (at most
    // `centralAvailable` bytes belong to the directory there) and the local
    // header it points to. The name is the local header's. Data beyond the
    // input is noted and refused later by GetData. REQUIRES: input holds
    // inputLength bytes and centralOffset <= inputLength.
    ZipResult ReadFromDirectory(const uint8_t* input, uint32_t inputLength, uint32_t centralOffset,
                                uint32_t centralAvailable);

    // Compresses UncompressedSize() bytes of `input` into `output`, which
    // holds `capacity` bytes, and records the compressed size.
    ZipResult Deflate(const uint8_t* input, uint8_t* output, uint64_t capacity);
    // Expands the entry's data into `output`, which holds UncompressedSize()
    // bytes; the stream must end exactly there. REQUIRES: the data range is
    // inside the input.
    ZipResult Inflate(uint8_t* output) const;

    // True when the declared sizes are within the per-entry expansion limits.
    bool WithinEntryLimits() const;
    // Marks the entry refused: GetData gives kZipRefused.
    void Refuse() { refused_ = true; }

    std::string GetName() const { return name_; }
    const std::string& Name() const { return name_; }
    uint16_t Method() const;
    uint16_t VersionNeeded() const;
    uint16_t Flags() const;
    uint32_t Crc() const { return crc_; }
    uint32_t CompressedSize() const { return compressedSize_; }
    uint32_t UncompressedSize() const { return uncompressedSize_; }
    uint32_t ExternalAttributes() const;
    bool OwnsData() const { return ownsData_; }
    const uint8_t* Data() const { return data_; }
    const std::array<uint8_t, mw::zip::kCentralHeaderSize>& CentralHeader() const {
        return central_;
    }
    const std::array<uint8_t, mw::zip::kLocalHeaderSize>& LocalHeader() const { return local_; }

  private:
    friend class ZipPackage;
    friend class PartDeflater;

    void ReleaseData();
    // The checks GetData makes before allocating; gives the expanded size.
    ZipResult CheckReadable(uint32_t* expanded) const;
    // Expands the entry into `output` (UncompressedSize() bytes) and checks
    // its CRC-32.
    ZipResult ExpandTo(uint8_t* output) const;
    void SetWorkingFields(uint32_t crc, uint32_t compressed, uint32_t uncompressed);
    bool VersionAccepted() const;

    std::array<uint8_t, mw::zip::kCentralHeaderSize> central_{};
    std::array<uint8_t, mw::zip::kLocalHeaderSize> local_{};
    const uint8_t* data_ = nullptr;
    uint64_t dataAvailable_ = 0;  // readable bytes at data_
    uint32_t crc_ = 0;
    uint32_t compressedSize_ = 0;
    uint32_t uncompressedSize_ = 0;
    std::string name_;
    std::vector<uint8_t> owned_;
    bool ownsData_ = false;
    bool refused_ = false;
};

// Gives the caller a new entry.
void CreatePart(std::unique_ptr<Part>& out);

// Fills an entry from data handed over in pieces, compressing each piece as it
// comes, so that the whole uncompressed data never has to be held. Finish
// gives the entry, byte for byte, that Part::SetData gives for the pieces
// joined. After a failed Append the deflater takes nothing more and Finish
// reports that failure.
class PartDeflater {
  public:
    explicit PartDeflater(Part& part);
    ~PartDeflater();
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    // Compresses `size` more bytes; kZipStreamError once the data would pass
    // 4 GiB - 1 bytes.
    ZipResult Append(const uint8_t* bytes, size_t size);
    // Ends the stream and stores the compressed bytes, sizes and CRC-32 in
    // the entry; on failure the entry keeps no data.
    ZipResult Finish();

  private:
    ZipResult Run(int flush);
    bool Grow();

    Part& part_;
    struct State;
    std::unique_ptr<State> state_;
    ZipResult result_ = kZipOk;
};

// A whole zip archive in memory: entries by UTF-8 name in byte order. A
// stored entry keeps its name in the key only; GetPart gives it back with it.
class ZipPackage {
  public:
    ZipPackage();
    virtual ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Opens the archive held in `length` bytes at `buffer`, which must outlive
    // this object (it is not copied). Finds the end record by a backward scan
    // and reads the directory; false when none is found or the archive has
    // more than mw::zip::kMaxReadEntries entries, and false with
    // HasDuplicateName() true when two entries have names equal up to ASCII
    // case (part names compare that way). Entries whose headers do not lie
    // inside the buffer are skipped.
    bool Open(const uint8_t* buffer, uint32_t length);

    // True when the last Open failed on two entries of the same name.
    bool HasDuplicateName() const { return duplicateName_; }

    // Looks an entry up by name (one leading "/" is dropped; byte comparison
    // of the UTF-8 form). 1 when found, and `out` receives a view of it; 0
    // otherwise, `out` untouched.
    uint32_t GetPart(std::u16string_view name, Part& out) const;
    uint32_t GetPartUtf8(std::string_view name, Part& out) const;

    // Stores the entry under its name and gives 1; 0 when that name exists
    // already (the first entry stays).
    uint32_t AddPart(Part part);

    // Writes the archive into a new global memory block (GMEM_MOVEABLE |
    // GMEM_ZEROINIT) and returns its size; 0 with *out null when the archive
    // is empty, would reach 4 GiB, or the block cannot be had. More than
    // 65,535 entries add the ZIP64 end record and locator. REQUIRES: out is
    // not null.
    uint32_t SaveToHGlobal(HGLOBAL* out);
    // Why the last SaveToHGlobal gave 0: kZipNoCentralRecord (no entries),
    // kZipTooLarge or kZipOutOfMemory; kZipOk after a success.
    ZipResult SaveResult() const { return saveResult_; }

    size_t PartCount() const { return entries_.size(); }

    // Used inside: the directory reader, the end-record test at offset
    // `candidate`, the size of the archive as written and its assembly.
    bool ReadDirectory();
    bool ValidateEndRecord(uint32_t candidate);
    uint64_t ArchiveSize() const;
    void WriteArchive(uint8_t* dest);
    // True when the entries outnumber the end record's 16-bit count.
    bool NeedsZip64() const;

  private:
    // Where the central directory lies: entry count, offset and size from
    // the end record or the ZIP64 end record; `limit` is where that record
    // starts, before which the directory must end.
    struct Directory {
        uint64_t total = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
        uint64_t limit = 0;
    };
    // Reads the directory's place from the end record at `candidate`, and
    // from the ZIP64 end record when a field holds its marker and a locator
    // precedes the end record. False for a locator or ZIP64 end record that
    // is out of range or names another disk. REQUIRES: the end record lies
    // inside the input.
    bool LocateDirectory(uint32_t candidate, Directory* out) const;

    std::array<uint8_t, mw::zip::kEndRecordSize> endRecord_{};
    Directory directory_;
    std::map<std::string, Part> entries_;
    const uint8_t* input_ = nullptr;
    uint32_t inputLength_ = 0;
    uint64_t scannedRecords_ = 0;
    bool duplicateName_ = false;
    ZipResult saveResult_ = kZipOk;
};
