/*
 * Reads and writes zip archives in memory. For reading, Open searches backwards for an end record,
 * ValidateEndRecord walks the directory it names, and ReadDirectory makes parts that point into
 * the caller's buffer, which must stay alive and unchanged while they are used; GetPart copies one
 * out and GetData checks, expands and verifies it. For writing, a part gets its bytes from SetData
 * at once or from a PartDeflater in pieces, AddPart files it under its name, and SaveToHGlobal
 * measures and lays out the archive. A part's sizes and CRC stand in members and in two raw
 * headers, which have to agree.
 */
#include "package/zip_archive.h"

#include "platform/code_page.h"
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

using namespace mw::zip;

namespace {

// Serves the duplicate test in ReadDirectory, where "Word/A.xml" and "word/a.xml" collide. Bytes
// outside A to Z, including those of multi-byte UTF-8 characters, pass unchanged.
std::string AsciiLower(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Replaces each 32-bit field of `header` at `offsets` (in ZIP64 extra-field
// order) that holds the ZIP64 marker by its u64 value from the ZIP64 field of
// the extra field at `extra` (`length` bytes). A field without a value there,
// or whose value does not fit 32 bits, keeps the marker, which the entry
// checks then refuse.
void ResolveZip64Fields(uint8_t* header, const uint8_t* extra, size_t length, const size_t* offsets,
                        size_t count) {
    bool marked = false;
    // Without a marker the header's own values count, and a ZIP64 field in the extra data is
    // ignored.
    for (size_t i = 0; i < count; ++i) marked |= Load32(header, offsets[i]) == kZip64Marker32;
    if (!marked) return;
    size_t position = 0;
    // position never passes length, because the size test below ends the walk first; the unsigned
    // subtraction therefore cannot wrap.
    while (length - position >= kExtraFieldHeaderSize) {
        const uint16_t tag = Load16(extra, position);
        const size_t size = Load16(extra, position + 2);
        position += kExtraFieldHeaderSize;
        if (size > length - position) return;
        if (tag != kZip64ExtraTag) {
            position += size;
            continue;
        }
        size_t at = position;
        // The ZIP64 field holds values for marked fields only, so `at` moves on just for those.
        // With the uncompressed size and the offset marked but the compressed size given as 500,
        // the first eight bytes go to the uncompressed size, the next eight to the offset, and 500
        // stays.
        for (size_t i = 0; i < count; ++i) {
            if (Load32(header, offsets[i]) != kZip64Marker32) continue;
            if (position + size - at < 8) return;
            const uint64_t value = Load64(extra, at);
            at += 8;
            if (value < kZip64Marker32) Store32(header, offsets[i], static_cast<uint32_t>(value));
        }
        return;
    }
}

// The central record's fields that ZIP64 may carry, in extra-field order.
constexpr size_t kCentralZip64Fields[] = {kCentralUncompressedSize, kCentralCompressedSize,
                                          kCentralLocalHeaderOffset};
// A local header has no offset field. The uncompressed size comes first here because the extra
// field stores it first, although the header itself has the compressed size in front.
constexpr size_t kLocalZip64Fields[] = {kLocalUncompressedSize, kLocalCompressedSize};

// Copies the central record at `record` (`available` bytes of directory,
// at least kCentralHeaderSize) into `header` with its ZIP64 fields resolved.
void LoadCentralHeader(const uint8_t* record, uint64_t available, uint8_t* header) {
    // Only the fixed part is copied. The name and the extra field stay in the directory and are
    // reached through `record`; behind a nine-byte name the extra field begins at
    // kCentralHeaderSize + 9.
    std::memcpy(header, record, kCentralHeaderSize);
    const uint64_t extraOffset = kCentralHeaderSize + uint64_t{Load16(record, kCentralNameLength)};
    const uint16_t extraLength = Load16(record, kCentralExtraLength);
    // An extra field running past the directory holds no values.
    if (!RangeFits(extraOffset, extraLength, available)) return;
    ResolveZip64Fields(header, record + extraOffset, extraLength, kCentralZip64Fields,
                       std::size(kCentralZip64Fields));
}

}  // namespace

// Converts in two calls, one to measure and one to write. Empty text and failed conversions both
// give an empty string, so callers have to treat empty as failure where a name is needed.
std::string WStringToMultiByte(std::u16string_view text, uint32_t codePage) {
    std::string out;
    // One UTF-16 unit becomes at most three UTF-8 bytes, so this limit keeps the measured UTF-8
    // length within int32_t.
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX) / 3) return out;
    const auto length = static_cast<int32_t>(text.size());
    const int32_t needed =
        mw::platform::WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    const int32_t written = mw::platform::WideCharToMultiByte(codePage, 0, text.data(), length, out.data(),
                                                          needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// ---------------------------------------------------------------------------
// Part

Part::Part() {
    // Signatures and versions are set once here; the other setters fill in single fields around
    // them. ReadFromDirectory overwrites both headers as a whole.
    Store32(central_.data(), kCentralSignature, kCentralHeaderSignature);
    Store16(central_.data(), kCentralVersionMadeBy, kVersionWritten);
    Store16(central_.data(), kCentralVersionNeeded, kVersionWritten);
    Store32(local_.data(), kLocalSignature, kLocalHeaderSignature);
    Store16(local_.data(), kLocalVersionNeeded, kVersionWritten);
}

Part::~Part() = default;

Part::Part(const Part& other) {
    *this = other;
}

// A part that owns its bytes gets a copy of its own, and data_ must then point into that copy
// rather than into the other part's vector. A part that borrows its bytes copies only the pointer,
// so both depend on the same buffer.
Part& Part::operator=(const Part& other) {
    if (this == &other) return *this;
    central_ = other.central_;
    local_ = other.local_;
    crc_ = other.crc_;
    compressedSize_ = other.compressedSize_;
    uncompressedSize_ = other.uncompressedSize_;
    name_ = other.name_;
    refused_ = other.refused_;
    ownsData_ = other.ownsData_;
    if (other.ownsData_) {
        owned_ = other.owned_;
        data_ = owned_.data();
    } else {
        owned_.clear();
        data_ = other.data_;
    }
    dataAvailable_ = other.dataAvailable_;
    return *this;
}

Part::Part(Part&& other) noexcept {
    *this = std::move(other);
}

Part& Part::operator=(Part&& other) noexcept {
    if (this == &other) return *this;
    central_ = other.central_;
    local_ = other.local_;
    crc_ = other.crc_;
    compressedSize_ = other.compressedSize_;
    uncompressedSize_ = other.uncompressedSize_;
    name_ = std::move(other.name_);
    refused_ = other.refused_;
    ownsData_ = other.ownsData_;
    owned_ = std::move(other.owned_);
    // Taken from the moved vector for owned bytes, so that data_ and owned_ cannot drift apart; a
    // borrowed pointer is carried over as it is.
    data_ = ownsData_ ? owned_.data() : other.data_;
    dataAvailable_ = other.dataAvailable_;
    // The source keeps no pointer to bytes that now belong to this part. Its headers and size
    // members are left as they were.
    other.ReleaseData();
    return *this;
}

// shrink_to_fit is there to give the memory back, which clear alone does not do. Sizes and CRC are
// not touched, so a caller dropping the data for good also calls SetWorkingFields(0, 0, 0).
void Part::ReleaseData() {
    owned_.clear();
    owned_.shrink_to_fit();
    ownsData_ = false;
    data_ = nullptr;
    dataAvailable_ = 0;
}

uint16_t Part::Method() const {
    return Load16(central_.data(), kCentralMethod);
}
uint16_t Part::VersionNeeded() const {
    return Load16(central_.data(), kCentralVersionNeeded);
}
uint16_t Part::Flags() const {
    return Load16(local_.data(), kLocalFlags);
}
uint32_t Part::ExternalAttributes() const {
    return Load32(central_.data(), kCentralExternalAttributes);
}

// The one place that writes CRC and both sizes to the members and to both headers together.
// CheckReadable refuses a part whose size members differ from its central header, and WriteArchive
// copies the headers as they stand.
void Part::SetWorkingFields(uint32_t crc, uint32_t compressed, uint32_t uncompressed) {
    crc_ = crc;
    compressedSize_ = compressed;
    uncompressedSize_ = uncompressed;
    Store32(central_.data(), kCentralCrc, crc);
    Store32(central_.data(), kCentralCompressedSize, compressed);
    Store32(central_.data(), kCentralUncompressedSize, uncompressed);
    Store32(local_.data(), kLocalCrc, crc);
    Store32(local_.data(), kLocalCompressedSize, compressed);
    Store32(local_.data(), kLocalUncompressedSize, uncompressed);
}

// Stores the name as UTF-8 and its length in bytes, not characters: "é" counts as 2. An empty,
// unconvertible or too long name returns 0 and leaves the old name and lengths in place.
uint32_t Part::SetName(std::u16string_view name) {
    if (name.empty()) return 0;
    std::string utf8 = WStringToMultiByte(name, kCodePageUtf8);
    if (utf8.empty() || utf8.size() > kMaxNameLength) return 0;
    name_ = std::move(utf8);
    const auto length = static_cast<uint16_t>(name_.size());
    Store16(central_.data(), kCentralNameLength, length);
    Store16(local_.data(), kLocalNameLength, length);
    return 1;
}

// Compresses `size` bytes in one go and keeps the result. A null pointer is refused before
// anything is released, so the part then keeps its former data. `bytes` must not point into the
// part's own data, which is released before it would be read.
ZipResult Part::SetData(const uint8_t* bytes, uint32_t size) {
    if (bytes == nullptr) return kZipNoLocalHeader;
    ReleaseData();
    auto setMethod = [this](uint16_t method) {
        Store16(central_.data(), kCentralMethod, method);
        Store16(local_.data(), kLocalMethod, method);
    };
    // Empty data is stored rather than deflated, since even an empty deflate stream takes some
    // bytes. The CRC of no bytes is 0.
    if (size == 0) {
        setMethod(kMethodStored);
        SetWorkingFields(0, 0, 0);
        Store32(central_.data(), kCentralExternalAttributes, 0);
        return kZipOk;
    }
    // Room for input that does not compress: 1000 bytes give 1000 + 12 + 1001 = 2013. The sum is
    // made in 64 bits because it can exceed 32 bits for a large `size`.
    const uint64_t bound = uint64_t{size} + 12 + uint64_t{size} * 1001 / 1000;
    // Deflate writes into scratch memory that is not zero-filled first; the
    // part keeps a copy of the compressed bytes only.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(bound)]);
    if (!scratch) {
        ReleaseData();
        return kZipOutOfMemory;
    }
    // Has to be set before Deflate runs, which takes its input length from uncompressedSize_.
    uncompressedSize_ = size;
    Store32(central_.data(), kCentralUncompressedSize, size);
    Store32(local_.data(), kLocalUncompressedSize, size);
    Store32(central_.data(), kCentralCompressedSize,
            static_cast<uint32_t>(bound > UINT32_MAX ? UINT32_MAX : bound));
    const ZipResult result = Deflate(bytes, scratch.get(), bound);
    if (result != kZipOk) {
        ReleaseData();
        SetWorkingFields(0, 0, 0);
        return result;
    }
    try {
        // Deflate has set compressedSize_ to the number of bytes produced, so only that much of
        // the scratch block is kept.
        owned_.assign(scratch.get(), scratch.get() + compressedSize_);
    } catch (const std::bad_alloc&) {
        ReleaseData();
        SetWorkingFields(0, 0, 0);
        return kZipOutOfMemory;
    }
    ownsData_ = true;
    data_ = owned_.data();
    dataAvailable_ = owned_.size();
    // The CRC covers the plain bytes, not the compressed ones. This call also brings members and
    // headers into line after the provisional sizes above.
    const uint32_t crc = static_cast<uint32_t>(crc32_z(0, bytes, size));
    SetWorkingFields(crc, compressedSize_, size);
    return kZipOk;
}

// Kept across Append calls: the zlib stream, the CRC and byte count of the input so far, and the
// output pieces. `total` counts plain bytes and `used` compressed ones; they become the entry's
// two sizes.
struct PartDeflater::State {
    z_stream stream{};
    bool initialised = false;
    uint32_t crc = 0;
    uint64_t total = 0;
    // Compressed bytes in pieces that are not zero-filled (each twice the
    // last, up to kMaxChunk): growing never copies, and Finish joins them
    // into the entry. `used` bytes are output, `lastUsed` of them in the
    // last piece, which holds `lastCapacity`.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    size_t lastCapacity = 0;
    size_t lastUsed = 0;
    size_t used = 0;
};

namespace {
constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kMaxChunk = 4 * 1024 * 1024;

// The capacity of output piece `i`.
size_t ChunkCapacity(size_t i) {
    // Capacities run 64 KiB, 128 KiB, 256 KiB and so on, reaching 4 MiB at i = 6. Testing i first
    // keeps the shift from growing without limit. Finish calls this again to learn how full the
    // earlier pieces are, so the result must depend on `i` alone.
    return i >= 6 ? kMaxChunk : std::min(kFirstChunk << i, kMaxChunk);
}
}  // namespace

PartDeflater::PartDeflater(Part& part) : part_(part), state_(new (std::nothrow) State) {
    if (!state_) {
        result_ = kZipOutOfMemory;
        return;
    }
    // The part's old data goes as soon as a deflater is attached, so a stream that later fails
    // cannot leave the previous content behind.
    part_.ReleaseData();
    // The negative window size asks zlib for a raw deflate stream without its own header and
    // trailer, which is the form zip entries hold. Inflate uses the same -15.
    if (deflateInit2(&state_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        result_ = kZipInitFailed;
        return;
    }
    state_->initialised = true;
}

PartDeflater::~PartDeflater() {
    // deflateEnd is due only after a successful deflateInit2, which is what `initialised` records.
    if (state_ && state_->initialised) deflateEnd(&state_->stream);
}

// Adds an empty output piece and makes it the current one. On failure the counters stay as they
// were, so they still describe the last piece that exists.
bool PartDeflater::Grow() {
    State& s = *state_;
    const size_t capacity = ChunkCapacity(s.chunks.size());
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[capacity]);
    if (!chunk) return false;
    try {
        s.chunks.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.lastCapacity = capacity;
    s.lastUsed = 0;
    return true;
}

// Runs deflate over the pending input with `flush`, adding output pieces as
// they fill, until the input is used up (and, for Z_FINISH, the stream has
// ended).
ZipResult PartDeflater::Run(int flush) {
    State& s = *state_;
    while (true) {
        // Both are 0 at the start, so the first pass allocates the first piece; later passes add
        // one whenever the last is full.
        if (s.lastUsed == s.lastCapacity && !Grow()) return kZipOutOfMemory;
        const size_t room = s.lastCapacity - s.lastUsed;
        s.stream.next_out = s.chunks.back().get() + s.lastUsed;
        s.stream.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&s.stream, flush);
        const size_t produced = room - s.stream.avail_out;
        s.lastUsed += produced;
        s.used += produced;
        if (rc == Z_STREAM_END) return kZipOk;
        // Z_BUF_ERROR only means that deflate could make no progress with the buffers it had. It
        // occurs when the previous pass used up the input and exactly filled the piece, so the
        // loop goes on instead of failing.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return kZipStreamError;
        // Spare output room is part of the test: with a full piece, deflate may still hold output
        // that needs another pass. A Z_FINISH run leaves only through Z_STREAM_END or an error.
        if (flush != Z_FINISH && s.stream.avail_in == 0 && s.stream.avail_out != 0) return kZipOk;
    }
}

// Compresses the bytes before returning, so the caller may reuse its buffer afterwards. The first
// error sticks in result_: later calls do nothing but return it, and Finish reports it too.
// Appending zero bytes changes nothing, even with a null pointer.
ZipResult PartDeflater::Append(const uint8_t* bytes, size_t size) {
    if (result_ != kZipOk || size == 0) return result_;
    State& s = *state_;
    if (bytes == nullptr) return result_ = kZipNoLocalHeader;
    // An entry's uncompressed size has 32 bits. `total` never passes UINT32_MAX, so the
    // subtraction cannot wrap, and the cast of `size` below loses nothing.
    if (size > UINT32_MAX - s.total) return result_ = kZipStreamError;
    s.total += size;
    s.crc = static_cast<uint32_t>(crc32_z(s.crc, bytes, size));
    s.stream.next_in = const_cast<Bytef*>(bytes);
    s.stream.avail_in = static_cast<uInt>(size);
    result_ = Run(Z_NO_FLUSH);
    return result_;
}

// Ends the stream and hands the joined bytes to the part; until then the part has no data. Call it
// once, after the last Append. On error the part is left without data and with zero sizes.
ZipResult PartDeflater::Finish() {
    if (result_ != kZipOk) {
        part_.ReleaseData();
        part_.SetWorkingFields(0, 0, 0);
        return result_;
    }
    State& s = *state_;
    if (s.total == 0) {
        static const uint8_t kNothing = 0;
        // An entry that received no bytes takes SetData's route for empty data and becomes a
        // stored entry. kNothing is there because SetData refuses a null pointer; it is never
        // read.
        return result_ = part_.SetData(&kNothing, 0);
    }
    s.stream.next_in = nullptr;
    s.stream.avail_in = 0;
    result_ = Run(Z_FINISH);
    if (result_ == kZipOk && s.used > UINT32_MAX) result_ = kZipStreamError;
    if (result_ == kZipOk) {
        try {
            std::vector<uint8_t>& owned = part_.owned_;
            owned.clear();
            // One reservation of the exact size means that the inserts below never move the bytes.
            // 200 KiB of output sit in three pieces: 64 and 128 KiB full, and 8 KiB used of the
            // third.
            owned.reserve(s.used);
            // Every piece but the last is full; each is given back as soon
            // as it is joined.
            for (size_t i = 0; i < s.chunks.size(); ++i) {
                const bool last = i + 1 == s.chunks.size();
                const size_t bytes = last ? s.lastUsed : ChunkCapacity(i);
                owned.insert(owned.end(), s.chunks[i].get(), s.chunks[i].get() + bytes);
                s.chunks[i].reset();
            }
        } catch (const std::bad_alloc&) {
            result_ = kZipOutOfMemory;
        }
        s.chunks.clear();
    }
    if (result_ != kZipOk) {
        part_.ReleaseData();
        part_.SetWorkingFields(0, 0, 0);
        return result_;
    }
    Part& p = part_;
    Store16(p.central_.data(), kCentralMethod, kMethodDeflated);
    Store16(p.local_.data(), kLocalMethod, kMethodDeflated);
    Store32(p.central_.data(), kCentralExternalAttributes, kExternalAttributesArchive);
    p.ownsData_ = true;
    p.data_ = p.owned_.data();
    p.dataAvailable_ = p.owned_.size();
    // Data and sizes are published together, after the last step that can fail. The casts are
    // exact: Append limits `total` and the test above limits `used` to 32 bits.
    p.SetWorkingFields(s.crc, static_cast<uint32_t>(s.used), static_cast<uint32_t>(s.total));
    return kZipOk;
}

// Compresses uncompressedSize_ bytes in a single deflate call, so `output` has to hold the whole
// result. Method, compressed size and attributes are set on success only; the CRC is left to
// SetData.
ZipResult Part::Deflate(const uint8_t* input, uint8_t* output, uint64_t capacity) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return kZipInitFailed;
    }
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = uncompressedSize_;
    stream.next_out = output;
    stream.avail_out = static_cast<uInt>(capacity > UINT32_MAX ? UINT32_MAX : capacity);
    const int rc = deflate(&stream, Z_FINISH);
    const uint64_t produced = stream.total_out;
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means the stream did not finish in the room given, and a partial
    // stream is of no use. total_out was read before deflateEnd.
    if (rc != Z_STREAM_END || produced > UINT32_MAX) return kZipStreamError;
    Store16(central_.data(), kCentralMethod, kMethodDeflated);
    Store16(local_.data(), kLocalMethod, kMethodDeflated);
    compressedSize_ = static_cast<uint32_t>(produced);
    Store32(central_.data(), kCentralCompressedSize, compressedSize_);
    Store32(local_.data(), kLocalCompressedSize, compressedSize_);
    Store32(central_.data(), kCentralExternalAttributes, kExternalAttributesArchive);
    return kZipOk;
}

// Fills the part from its central record and the local header that record points to. The data is
// not copied: data_ points into `input`. A failure can come after the headers have been partly
// loaded, so a part that did not return kZipOk should be dropped.
ZipResult Part::ReadFromDirectory(const uint8_t* input, uint32_t inputLength,
                                  uint32_t centralOffset, uint32_t centralAvailable) {
    // centralOffset is tested first so that the subtraction cannot wrap; adding the two 32-bit
    // values instead could overflow.
    if (input == nullptr || centralOffset > inputLength ||
        centralAvailable > inputLength - centralOffset) {
        return kZipNoCentralRecord;
    }
    if (centralAvailable < 4) return kZipNoCentralRecord;
    const uint8_t* central = input + centralOffset;
    if (Load32(central, kCentralSignature) != kCentralHeaderSignature) return kZipBadSignature;
    if (centralAvailable < kCentralHeaderSize) return kZipNoCentralRecord;
    LoadCentralHeader(central, centralAvailable, central_.data());

    const uint32_t localOffset = Load32(central_.data(), kCentralLocalHeaderOffset);
    if (!RangeFits(localOffset, kLocalHeaderSize, inputLength)) return kZipNoLocalHeader;
    const uint8_t* local = input + localOffset;
    std::memcpy(local_.data(), local, kLocalHeaderSize);
    if (Load32(local, kLocalSignature) != kLocalHeaderSignature) return kZipBadSignature;

    const uint16_t nameLength = Load16(local, kLocalNameLength);
    const uint16_t extraLength = Load16(local, kLocalExtraLength);
    const uint64_t nameOffset = uint64_t{localOffset} + kLocalHeaderSize;
    // Computed in 64 bits from the local header's own name and extra lengths, which may differ
    // from those of the central record.
    const uint64_t dataOffset = nameOffset + nameLength + extraLength;
    if (dataOffset > inputLength) return kZipNoLocalHeader;
    ResolveZip64Fields(local_.data(), input + nameOffset + nameLength, extraLength,
                       kLocalZip64Fields, std::size(kLocalZip64Fields));
    // The name comes from the local header, not the directory, and it is the one ReadDirectory
    // files the entry under.
    name_.assign(reinterpret_cast<const char*>(input + nameOffset), nameLength);
    data_ = input + dataOffset;
    // Everything up to the end of the input, not the entry's size. CheckReadable compares the
    // compressed size with it later.
    dataAvailable_ = inputLength - dataOffset;
    ownsData_ = false;
    owned_.clear();

    crc_ = Load32(local_.data(), kLocalCrc);
    compressedSize_ = Load32(local_.data(), kLocalCompressedSize);
    uncompressedSize_ = Load32(local_.data(), kLocalUncompressedSize);
    // With this flag the sizes and CRC follow the data and the local header may hold zeros, so the
    // directory's values are used. They are written back to the local header because ExpandTo
    // takes the expected CRC from there.
    if (Load16(local_.data(), kLocalFlags) & kFlagDataDescriptor) {
        crc_ = Load32(central_.data(), kCentralCrc);
        compressedSize_ = Load32(central_.data(), kCentralCompressedSize);
        uncompressedSize_ = Load32(central_.data(), kCentralUncompressedSize);
        Store32(local_.data(), kLocalCrc, crc_);
        Store32(local_.data(), kLocalCompressedSize, compressedSize_);
        Store32(local_.data(), kLocalUncompressedSize, uncompressedSize_);
    }
    return kZipOk;
}

// A ZIP64 version alone does not rule an entry out. LoadCentralHeader has already replaced markers
// whose values fit 32 bits, so a marker still present here stands for a value that could not be
// resolved.
bool Part::VersionAccepted() const {
    const uint16_t version = VersionNeeded();
    if (version == kVersionStored || version == kVersionDeflated) return true;
    if (version != kVersionZip64) return false;
    // Accepted only while every field holds its own value (no ZIP64 field).
    const uint8_t* c = central_.data();
    return Load32(c, kCentralCompressedSize) != kZip64Marker32 &&
           Load32(c, kCentralUncompressedSize) != kZip64Marker32 &&
           Load32(c, kCentralLocalHeaderOffset) != kZip64Marker32 &&
           Load16(c, kCentralDiskStart) != kZip64Marker16;
}

// Tests declared sizes only, so nothing has to be expanded first. The ratio counts only above
// kRatioCheckedAbove, which lets small, highly compressible entries through. The product is made
// in 64 bits.
bool Part::WithinEntryLimits() const {
    const uint64_t expanded = Load32(central_.data(), kCentralUncompressedSize);
    const uint64_t compressed = Load32(central_.data(), kCentralCompressedSize);
    if (expanded > kMaxEntryExpanded) return false;
    if (expanded > kRatioCheckedAbove && expanded > compressed * kMaxExpansionRatio) return false;
    return true;
}

// All checks that can be made before memory is allocated or data expanded. ExpandTo and Inflate do
// not repeat them and rely on kZipOk from here. The order decides which error is reported when
// several apply: an unsupported method comes before encryption.
ZipResult Part::CheckReadable(uint32_t* expanded) const {
    const uint16_t method = Method();
    if ((method != kMethodStored && method != kMethodDeflated) || !VersionAccepted()) {
        return kZipUnsupported;
    }
    if (((Load16(local_.data(), kLocalFlags) | Load16(central_.data(), kCentralFlags)) &
         kFlagEncrypted) != 0) {
        return kZipEncrypted;
    }
    if (refused_ || !WithinEntryLimits()) return kZipRefused;
    const uint32_t compressed = Load32(central_.data(), kCentralCompressedSize);
    *expanded = Load32(central_.data(), kCentralUncompressedSize);
    if (compressed > dataAvailable_ || (compressed > 0 && data_ == nullptr)) return kZipBadRange;
    // Stored bytes are the content itself, so both sizes must match; ExpandTo copies the
    // uncompressed size from data that was range-checked by the compressed one.
    if (method == kMethodStored && compressed != *expanded) return kZipBadRange;
    // The sizes of the local header (or of the data descriptor's stand-in)
    // must be those of the directory.
    if (compressedSize_ != compressed || uncompressedSize_ != *expanded) return kZipBadRange;
    return kZipOk;
}

// Needs a preceding kZipOk from CheckReadable and room for uncompressedSize_ bytes at `output`.
// When the CRC does not match, `output` has already been written, so both callers discard it.
ZipResult Part::ExpandTo(uint8_t* output) const {
    const uint32_t expanded = uncompressedSize_;
    if (Method() == kMethodDeflated) {
        const ZipResult result = Inflate(output);
        // An entry of size 0 skips the copy, as `output` may then be the null pointer of an empty
        // vector.
        if (result != kZipOk) return result;
    } else if (expanded > 0) {
        std::memcpy(output, data_, expanded);
    }
    const auto crc = static_cast<uint32_t>(crc32_z(0, output, expanded));
    return crc == Load32(local_.data(), kLocalCrc) ? kZipOk : kZipCrcMismatch;
}

// Leaves `out` empty on every failure, so a caller never sees partly expanded or unverified bytes.
ZipResult Part::GetData(std::vector<uint8_t>& out) const {
    out.clear();
    uint32_t expanded = 0;
    ZipResult result = CheckReadable(&expanded);
    if (result != kZipOk) return result;
    try {
        out.resize(expanded);
    } catch (const std::bad_alloc&) {
        out.clear();
        return kZipOutOfMemory;
    }
    result = ExpandTo(out.data());
    if (result != kZipOk) {
        out.clear();
        out.shrink_to_fit();
    }
    return result;
}

// Recognises an entry by the address of its compressed bytes together with both sizes and the CRC,
// without comparing content. A null source_ makes the answer false, which is how GetData and
// Release mark the buffer as holding nothing.
bool ZipExpandBuffer::Holds(const Part& part) const {
    return bytes_ != nullptr && source_ != nullptr && source_ == part.Data() &&
           sourceSize_ == part.CompressedSize() && sourceCrc_ == part.Crc() &&
           size_ == part.UncompressedSize();
}

void ZipExpandBuffer::Release() {
    bytes_.reset();
    size_ = capacity_ = 0;
    source_ = nullptr;
}

ZipResult Part::GetData(ZipExpandBuffer& out) const {
    // A repeated request for the same entry returns at once, with neither checks nor a new CRC,
    // since they passed when the buffer was filled. A refused part does not take this way;
    // CheckReadable then rejects it.
    if (!refused_ && out.Holds(*this)) return kZipOk;
    // The old content is disowned before the block is overwritten, so an error on the way cannot
    // leave a buffer that still claims to hold the earlier entry.
    out.size_ = 0;
    out.source_ = nullptr;
    uint32_t expanded = 0;
    ZipResult result = CheckReadable(&expanded);
    if (result != kZipOk) return result;
    // At least one byte, so that bytes_ is not null for an empty entry and Holds can recognise it
    // next time.
    const size_t needed = std::max<size_t>(expanded, 1);
    // A block that is large enough is used again: one of 5000 bytes also serves an entry of 3000.
    // A larger need releases the old block first, so the two never exist side by side.
    if (out.capacity_ < needed) {
        out.Release();
        // Not zero-filled: inflate writes every byte it is given.
        out.bytes_.reset(new (std::nothrow) uint8_t[needed]);
        if (out.bytes_ == nullptr) return kZipOutOfMemory;
        out.capacity_ = needed;
    }
    result = ExpandTo(out.bytes_.get());
    if (result != kZipOk) {
        out.Release();
        return result;
    }
    out.size_ = expanded;
    out.source_ = data_;
    out.sourceSize_ = compressedSize_;
    out.sourceCrc_ = crc_;
    return kZipOk;
}

// Expands the whole entry in one call into exactly the declared size. It succeeds only if the
// stream ends and yields that many bytes; a stream with more or less, or an entry with no
// compressed bytes at all, gives kZipStreamError.
ZipResult Part::Inflate(uint8_t* output) const {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return kZipInitFailed;
    const uint32_t compressed = Load32(central_.data(), kCentralCompressedSize);
    const uint32_t expanded = Load32(central_.data(), kCentralUncompressedSize);
    ZipResult result = kZipStreamError;
    if (compressed != 0) {
        uint8_t spare = 0;  // zlib needs an output pointer even for no room
        stream.next_in = const_cast<Bytef*>(data_);
        stream.avail_in = compressed;
        stream.next_out = expanded > 0 ? output : &spare;
        stream.avail_out = expanded;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END && stream.total_out == expanded) result = kZipOk;
    }
    inflateEnd(&stream);
    return result;
}

void CreatePart(std::unique_ptr<Part>& out) {
    out = std::make_unique<Part>();
}

// ---------------------------------------------------------------------------
// ZipPackage

ZipPackage::ZipPackage() {
    Store32(endRecord_.data(), kEndSignature, kEndRecordSignature);
}

ZipPackage::~ZipPackage() = default;

// Keeps the pointer, not a copy, as parts read from the archive refer to the buffer. The first
// candidate that validates decides the result; if ReadDirectory then fails, no earlier candidate
// is tried.
bool ZipPackage::Open(const uint8_t* buffer, uint32_t length) {
    duplicateName_ = false;
    if (buffer == nullptr) return false;
    input_ = buffer;
    inputLength_ = length;
    if (length <= kEndRecordSize) return false;
    scannedRecords_ = 0;
    // The end record may be followed by a comment of unknown length, so the search starts at the
    // last position where it fits and moves towards the front. The record count runs across all
    // candidates and bounds the total work, not just the work for one.
    for (uint32_t candidate = length - kEndRecordSize; candidate > 0; --candidate) {
        if (scannedRecords_ > kMaxScanRecords) return false;
        if (!ValidateEndRecord(candidate)) continue;
        std::memcpy(endRecord_.data(), buffer + candidate, kEndRecordSize);
        return ReadDirectory();
    }
    return false;
}

// Takes the directory's place from the end record, or from the ZIP64 end record when a field holds
// the marker and a locator stands directly before. The result is false only for a locator or
// record that does not fit; the values themselves are tested by ValidateEndRecord.
bool ZipPackage::LocateDirectory(uint32_t candidate, Directory* out) const {
    const uint8_t* end = input_ + candidate;
    out->total = Load16(end, kEndTotalEntries);
    out->size = Load32(end, kEndDirectorySize);
    out->offset = Load32(end, kEndDirectoryOffset);
    out->limit = candidate;
    const bool marked = out->total == kZip64Marker16 || out->size == kZip64Marker32 ||
                        out->offset == kZip64Marker32;
    if (!marked || candidate < kZip64LocatorSize) return true;
    const uint32_t locatorOffset = candidate - kZip64LocatorSize;
    const uint8_t* locator = input_ + locatorOffset;
    // Without a locator the end record's own values stand.
    if (Load32(locator, kZip64LocatorSignatureOffset) != kZip64LocatorSignature) return true;
    if (Load32(locator, kZip64LocatorDisk) != 0 || Load32(locator, kZip64LocatorTotalDisks) > 1) {
        return false;
    }
    const uint64_t recordOffset = Load64(locator, kZip64LocatorEndOffset);
    // The ZIP64 end record has to lie completely before its locator, which also keeps the reads
    // below inside the input.
    if (!RangeFits(recordOffset, kZip64EndRecordSize, locatorOffset)) return false;
    const uint8_t* record = input_ + recordOffset;
    if (Load32(record, kZip64EndSignature) != kZip64EndRecordSignature ||
        Load32(record, kZip64EndDiskNumber) != 0 || Load32(record, kZip64EndDirectoryDisk) != 0) {
        return false;
    }
    out->total = Load64(record, kZip64EndTotalEntries);
    out->size = Load64(record, kZip64EndDirectorySize);
    out->offset = Load64(record, kZip64EndDirectoryOffset);
    out->limit = recordOffset;
    return true;
}

// The signature bytes may occur by chance in data or in a comment, so a candidate counts only if
// its directory holds up: every record walked must lie inside it and point to a local header
// outside it. A directory of no entries is rejected.
bool ZipPackage::ValidateEndRecord(uint32_t candidate) {
    if (input_ == nullptr || !RangeFits(candidate, kEndRecordSize, inputLength_)) return false;
    const uint8_t* end = input_ + candidate;
    if (Load32(end, kEndSignature) != kEndRecordSignature) return false;
    if (Load16(end, kEndDiskNumber) != 0 || Load16(end, kEndDirectoryDisk) != 0) return false;
    Directory found;
    if (!LocateDirectory(candidate, &found) || found.total == 0) return false;
    const uint64_t dirSize = found.size;
    const uint64_t dirOffset = found.offset;
    // The directory ends before the end record (or the ZIP64 end record).
    if (dirSize >= found.limit || dirOffset >= found.limit || dirOffset + dirSize > found.limit) {
        return false;
    }
    // Kept for ReadDirectory, which runs only when this gives true.
    directory_ = found;
    const uint64_t dirEnd = dirOffset + dirSize;
    uint64_t position = dirOffset;
    uint64_t running = 0;
    std::array<uint8_t, kCentralHeaderSize> header{};
    // Each record takes at least kCentralHeaderSize bytes of the directory,
    // so the walk ends within dirSize / kCentralHeaderSize steps.
    for (uint64_t i = 0; i < found.total; ++i) {
        if (++scannedRecords_ > kMaxScanRecords) return false;
        if (!RangeFits(position, 4, inputLength_)) return false;
        const uint8_t* record = input_ + position;
        const uint32_t signature = Load32(record, kCentralSignature);
        // A digital signature record ends the directory ahead of the announced count and is
        // accepted; any other signature rejects the candidate. ReadDirectory stops in the same
        // way.
        if (signature != kCentralHeaderSignature) return signature == kDigitalSignatureRecord;
        if (position + kCentralHeaderSize > dirEnd) return false;
        LoadCentralHeader(record, dirEnd - position, header.data());
        const uint32_t localOffset = Load32(header.data(), kCentralLocalHeaderOffset);
        if (localOffset >= candidate) return false;
        // A local header cannot lie within the directory itself.
        if (localOffset >= dirOffset && localOffset <= dirEnd) return false;
        const uint64_t recordLength = kCentralHeaderSize + Load16(record, kCentralNameLength) +
                                      Load16(record, kCentralExtraLength) +
                                      Load16(record, kCentralCommentLength);
        if (recordLength > dirSize) return false;
        // `running` adds up the record lengths, so records that each fit but together exceed the
        // directory are caught before the next one is read.
        running += recordLength;
        if (running > dirSize) return false;
        if (!RangeFits(localOffset, 4, inputLength_) ||
            Load32(input_ + localOffset, kLocalSignature) != kLocalHeaderSignature) {
            return false;
        }
        position += recordLength;
    }
    return true;
}

// Makes a part of each record and files it under its name. A record whose headers cannot be read
// is skipped and the rest still load, so a missing entry does not make Open fail.
bool ZipPackage::ReadDirectory() {
    const uint64_t total = directory_.total;
    if (total == 0) return true;
    if (total > kMaxReadEntries) return false;
    const uint64_t dirOffset = directory_.offset;
    const uint64_t dirEnd = dirOffset + directory_.size;
    if (dirEnd > inputLength_) return false;
    uint64_t position = dirOffset;
    uint64_t expandedTotal = 0;
    std::unordered_set<std::string> foldedNames;
    // Reserving by `total` is acceptable only because the count was limited just above.
    foldedNames.reserve(static_cast<size_t>(total));
    for (uint64_t i = 0; i < total; ++i) {
        if (!RangeFits(position, 4, inputLength_)) return false;
        const uint8_t* record = input_ + position;
        const uint32_t signature = Load32(record, kCentralSignature);
        if (signature != kCentralHeaderSignature) return signature == kDigitalSignatureRecord;
        if (position + kCentralHeaderSize > dirEnd) return false;
        Part part;
        const ZipResult result =
            part.ReadFromDirectory(input_, inputLength_, static_cast<uint32_t>(position),
                                   static_cast<uint32_t>(dirEnd - position));
        if (result == kZipOk) {
            // Two names differing only in ASCII case make the whole archive fail, and the entries
            // gathered so far are dropped. duplicateName_ lets this be told apart from other
            // failures.
            if (!foldedNames.insert(AsciiLower(part.Name())).second) {
                entries_.clear();
                duplicateName_ = true;
                return false;
            }
            // Entries over their own limit are not counted, since CheckReadable turns them down
            // anyway. The sum never falls, so once it passes the archive's limit every later entry
            // counted is refused too; entries before that stay readable.
            if (part.WithinEntryLimits()) {
                expandedTotal += part.UncompressedSize();
                if (expandedTotal > kMaxArchiveExpanded) part.Refuse();
            }
            // Moved out first, as `part` is itself moved in the next call. The key then holds the
            // only copy, and GetPartUtf8 puts it back into what it returns.
            std::string name = std::move(part.name_);
            entries_.emplace(std::move(name), std::move(part));
        }
        position += kCentralHeaderSize + Load16(record, kCentralNameLength) +
                    Load16(record, kCentralExtraLength) + Load16(record, kCentralCommentLength);
    }
    return true;
}

uint32_t ZipPackage::GetPart(std::u16string_view name, Part& out) const {
    if (name.empty()) return 0;
    return GetPartUtf8(WStringToMultiByte(name, kCodePageUtf8), out);
}

// One leading "/" is dropped, so part names and entry names both work; the lookup is
// case-sensitive. `out` is a full copy for an entry that owns its data and a borrowed view for one
// read from an archive.
uint32_t ZipPackage::GetPartUtf8(std::string_view name, Part& out) const {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    const auto it = entries_.find(std::string(name));
    if (it == entries_.end()) return 0;
    out = it->second;
    out.name_ = it->first;
    return 1;
}

uint32_t ZipPackage::AddPart(Part part) {
    // A stored entry's name is its key alone (not a second copy in the
    // entry): a package of a million media parts holds each name once.
    std::string name = std::move(part.name_);
    // try_emplace leaves an existing entry alone: the first part of a name stays, the second is
    // discarded, and 0 tells the caller.
    return entries_.try_emplace(std::move(name), std::move(part)).second ? 1 : 0;
}

bool ZipPackage::NeedsZip64() const {
    return entries_.size() > kMaxEndRecordEntries;
}

// Has to match WriteArchive byte for byte, because the memory block is allocated from it. Each
// name counts twice, once behind the local header and once in the directory: "a.xml" with 10
// compressed bytes adds both header sizes + 10 + 10.
uint64_t ZipPackage::ArchiveSize() const {
    if (entries_.empty()) return 0;
    uint64_t size = kEndRecordSize;
    if (NeedsZip64()) size += kZip64EndRecordSize + kZip64LocatorSize;
    for (const auto& [name, part] : entries_) {
        size += kLocalHeaderSize + kCentralHeaderSize + 2 * uint64_t{name.size()} +
                part.CompressedSize();
    }
    return size;
}

// Writes all local headers with names and data, then the directory, then the end records. `dest`
// must be zero-filled and hold ArchiveSize() bytes: some fields, such as the disk numbers of the
// ZIP64 records, are not written and count on being 0.
void ZipPackage::WriteArchive(uint8_t* dest) {
    uint64_t offset = 0;
    for (auto& [name, part] : entries_) {
        // Extra fields and comments are not written.
        Store16(part.local_.data(), kLocalExtraLength, 0);
        Store16(part.central_.data(), kCentralExtraLength, 0);
        Store16(part.central_.data(), kCentralCommentLength, 0);
        // The offset is known only now, and it must be in the central header before the second
        // loop copies it. After a first entry "a.xml" with 10 bytes, the second starts at
        // kLocalHeaderSize + 5 + 10.
        Store32(part.central_.data(), kCentralLocalHeaderOffset, static_cast<uint32_t>(offset));
        std::memcpy(dest + offset, part.local_.data(), kLocalHeaderSize);
        offset += kLocalHeaderSize;
        std::memcpy(dest + offset, name.data(), name.size());
        offset += name.size();
        if (part.CompressedSize() > 0) {
            std::memcpy(dest + offset, part.data_, part.CompressedSize());
            offset += part.CompressedSize();
        }
    }
    // The archive is below 4 GiB (SaveToHGlobal checks), so the directory's
    // offset and size fit the end record; only the count may need ZIP64.
    const uint64_t directoryStart = offset;
    for (const auto& [name, part] : entries_) {
        std::memcpy(dest + offset, part.central_.data(), kCentralHeaderSize);
        offset += kCentralHeaderSize;
        std::memcpy(dest + offset, name.data(), name.size());
        offset += name.size();
    }
    const uint64_t directorySize = offset - directoryStart;
    const uint64_t count = entries_.size();
    if (NeedsZip64()) {
        uint8_t* record = dest + offset;
        Store32(record, kZip64EndSignature, kZip64EndRecordSignature);
        // By the format this length leaves out the signature and the length field itself, 4 + 8
        // bytes.
        Store64(record, kZip64EndRecordLength, kZip64EndRecordSize - 12);
        Store16(record, kZip64EndVersionMadeBy, kVersionZip64);
        Store16(record, kZip64EndVersionNeeded, kVersionZip64);
        Store64(record, kZip64EndEntriesOnDisk, count);
        Store64(record, kZip64EndTotalEntries, count);
        Store64(record, kZip64EndDirectorySize, directorySize);
        Store64(record, kZip64EndDirectoryOffset, directoryStart);
        uint8_t* locator = record + kZip64EndRecordSize;
        Store32(locator, kZip64LocatorSignatureOffset, kZip64LocatorSignature);
        // `offset` still points to the start of the ZIP64 record here; it moves past the record
        // and the locator only afterwards.
        Store64(locator, kZip64LocatorEndOffset, offset);
        Store32(locator, kZip64LocatorTotalDisks, 1);
        offset += kZip64EndRecordSize + kZip64LocatorSize;
    }
    // The 16-bit count is capped at the marker, which sends readers to the ZIP64 record: 70000
    // entries give 65535, while 12 give 12.
    const auto endCount = static_cast<uint16_t>(std::min<uint64_t>(count, kZip64Marker16));
    Store16(endRecord_.data(), kEndEntriesOnDisk, endCount);
    Store16(endRecord_.data(), kEndTotalEntries, endCount);
    Store32(endRecord_.data(), kEndDirectorySize, static_cast<uint32_t>(directorySize));
    Store32(endRecord_.data(), kEndDirectoryOffset, static_cast<uint32_t>(directoryStart));
    std::memcpy(dest + offset, endRecord_.data(), kEndRecordSize);
}

// On success the caller owns the returned handle. Before each step saveResult_ is set to the error
// that step would mean, so the plain `return 0` exits already carry their reason; on failure a
// given *out is null.
uint32_t ZipPackage::SaveToHGlobal(HGLOBAL* out) {
    saveResult_ = kZipNoCentralRecord;
    if (out == nullptr) return 0;
    *out = nullptr;
    if (entries_.empty()) return 0;
    const uint64_t size = ArchiveSize();
    saveResult_ = kZipTooLarge;
    // Tested before the allocation and before the casts to 32 bits in WriteArchive and in the
    // return value, which depend on it.
    if (size > kMaxArchiveSize) return 0;
    saveResult_ = kZipOutOfMemory;
    // GMEM_ZEROINIT is needed for the fields that WriteArchive leaves out. The block is movable,
    // so its address holds only between GlobalLock and GlobalUnlock.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(size));
    if (block == nullptr) return 0;
    auto* dest = static_cast<uint8_t*>(GlobalLock(block));
    if (dest == nullptr) {
        GlobalFree(block);
        return 0;
    }
    WriteArchive(dest);
    GlobalUnlock(block);
    *out = block;
    saveResult_ = kZipOk;
    return static_cast<uint32_t>(size);
}
