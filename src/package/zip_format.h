// The records of the zip file format as the archive reads and writes them
// (local file header, central directory header, end of central directory,
// and the ZIP64 end record, its locator and extra field), with their sizes and field offsets, the bounds-checked
// little-endian accessors over them, and the limits the reader enforces on
// untrusted archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mw::zip {

// Signatures, as little-endian u32 values of the bytes 50 4B xx yy.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50u;    // 50 4B 03 04
constexpr uint32_t kCentralHeaderSignature = 0x02014B50u;  // 50 4B 01 02
constexpr uint32_t kEndRecordSignature = 0x06054B50u;      // 50 4B 05 06
constexpr uint32_t kDigitalSignatureRecord = 0x05054B50u;  // 50 4B 05 05
constexpr uint32_t kZip64EndRecordSignature = 0x06064B50u;  // 50 4B 06 06
constexpr uint32_t kZip64LocatorSignature = 0x07064B50u;    // 50 4B 06 07

// Local file header: 30 bytes, followed by the name, the extra field and the data.
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kLocalSignature = 0;
constexpr size_t kLocalVersionNeeded = 4;
constexpr size_t kLocalFlags = 6;
constexpr size_t kLocalMethod = 8;
constexpr size_t kLocalTime = 10;
constexpr size_t kLocalDate = 12;
constexpr size_t kLocalCrc = 14;
constexpr size_t kLocalCompressedSize = 18;
constexpr size_t kLocalUncompressedSize = 22;
constexpr size_t kLocalNameLength = 26;
constexpr size_t kLocalExtraLength = 28;
static_assert(kLocalExtraLength + 2 == kLocalHeaderSize);

// Central directory header: 46 bytes, followed by the name, extra field and comment.
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kCentralSignature = 0;
constexpr size_t kCentralVersionMadeBy = 4;
constexpr size_t kCentralVersionNeeded = 6;
constexpr size_t kCentralFlags = 8;
constexpr size_t kCentralMethod = 10;
constexpr size_t kCentralTime = 12;
constexpr size_t kCentralDate = 14;
constexpr size_t kCentralCrc = 16;
constexpr size_t kCentralCompressedSize = 20;
constexpr size_t kCentralUncompressedSize = 24;
constexpr size_t kCentralNameLength = 28;
constexpr size_t kCentralExtraLength = 30;
constexpr size_t kCentralCommentLength = 32;
constexpr size_t kCentralDiskStart = 34;
constexpr size_t kCentralInternalAttributes = 36;
constexpr size_t kCentralExternalAttributes = 38;
constexpr size_t kCentralLocalHeaderOffset = 42;
static_assert(kCentralLocalHeaderOffset + 4 == kCentralHeaderSize);

// End of central directory record: 22 bytes, followed by its comment.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kEndSignature = 0;
constexpr size_t kEndDiskNumber = 4;
constexpr size_t kEndDirectoryDisk = 6;
constexpr size_t kEndEntriesOnDisk = 8;
constexpr size_t kEndTotalEntries = 10;
constexpr size_t kEndDirectorySize = 12;
constexpr size_t kEndDirectoryOffset = 16;
constexpr size_t kEndCommentLength = 20;
static_assert(kEndCommentLength + 2 == kEndRecordSize);

// ZIP64 end of central directory record: 56 bytes (no extensible data as
// written); its u64 size field counts the bytes after that field.
constexpr size_t kZip64EndRecordSize = 56;
constexpr size_t kZip64EndSignature = 0;
constexpr size_t kZip64EndRecordLength = 4;  // u64
constexpr size_t kZip64EndVersionMadeBy = 12;
constexpr size_t kZip64EndVersionNeeded = 14;
constexpr size_t kZip64EndDiskNumber = 16;       // u32
constexpr size_t kZip64EndDirectoryDisk = 20;    // u32
constexpr size_t kZip64EndEntriesOnDisk = 24;    // u64
constexpr size_t kZip64EndTotalEntries = 32;     // u64
constexpr size_t kZip64EndDirectorySize = 40;    // u64
constexpr size_t kZip64EndDirectoryOffset = 48;  // u64
static_assert(kZip64EndDirectoryOffset + 8 == kZip64EndRecordSize);

// ZIP64 end of central directory locator: 20 bytes, just before the end record.
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64LocatorSignatureOffset = 0;
constexpr size_t kZip64LocatorDisk = 4;        // u32
constexpr size_t kZip64LocatorEndOffset = 8;   // u64
constexpr size_t kZip64LocatorTotalDisks = 16; // u32
static_assert(kZip64LocatorTotalDisks + 4 == kZip64LocatorSize);

// ZIP64 extended information extra field: tag and size (u16 each), then the
// u64 values of the header fields that hold a marker, in this order:
// uncompressed size, compressed size, local header offset (then a u32 disk).
constexpr uint16_t kZip64ExtraTag = 0x0001;
constexpr size_t kExtraFieldHeaderSize = 4;

// Field values.
constexpr uint16_t kVersionWritten = 20;   // version made by and needed, as written
constexpr uint16_t kVersionStored = 10;    // accepted: stored entries
constexpr uint16_t kVersionDeflated = 20;  // accepted: deflated entries
constexpr uint16_t kVersionZip64 = 45;     // accepted while no ZIP64 field is needed
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint32_t kExternalAttributesArchive = 0x20;
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFFu;  // a u32 field whose value is in a ZIP64 field
constexpr uint16_t kZip64Marker16 = 0xFFFFu;

// The format as written here. More entries than the end record can count
// add the ZIP64 end record and locator; the archive as a whole is delivered
// with a 32-bit size, so it must stay below 4 GiB, and with it every size
// and offset fits its 32-bit field.
constexpr uint32_t kMaxEndRecordEntries = 0xFFFFu;
constexpr uint32_t kMaxNameLength = 0xFFFFu;
constexpr uint64_t kMaxArchiveSize = 0xFFFFFFFFull;

// Limits on archives read from outside. An entry beyond them is refused
// (a read failure), never allocated or inflated.
constexpr uint32_t kMaxReadEntries = 1u << 18;        // entries in one archive
constexpr uint64_t kMaxEntryExpanded = 1ull << 30;    // 1 GiB expanded per entry
constexpr uint64_t kMaxArchiveExpanded = 2ull << 30;  // 2 GiB expanded per archive
constexpr uint64_t kRatioCheckedAbove = 1ull << 20;   // entries over 1 MiB expanded...
constexpr uint64_t kMaxExpansionRatio = 1100;         // ...expand at most 1,100:1
// Central records walked in total while looking for the end record, so that
// a crafted input with many candidate end records cannot make opening slow.
constexpr uint64_t kMaxScanRecords = 4u << 20;

// Little-endian access at `offset` of a byte range. REQUIRES: the field lies
// inside the range; callers check that before calling.
inline uint16_t Load16(const uint8_t* p, size_t offset) {
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}
inline uint32_t Load32(const uint8_t* p, size_t offset) {
    return static_cast<uint32_t>(p[offset]) | (static_cast<uint32_t>(p[offset + 1]) << 8) |
           (static_cast<uint32_t>(p[offset + 2]) << 16) |
           (static_cast<uint32_t>(p[offset + 3]) << 24);
}
inline uint64_t Load64(const uint8_t* p, size_t offset) {
    return Load32(p, offset) | (static_cast<uint64_t>(Load32(p, offset + 4)) << 32);
}
inline void Store16(uint8_t* p, size_t offset, uint16_t v) {
    p[offset] = static_cast<uint8_t>(v);
    p[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, size_t offset, uint32_t v) {
    p[offset] = static_cast<uint8_t>(v);
    p[offset + 1] = static_cast<uint8_t>(v >> 8);
    p[offset + 2] = static_cast<uint8_t>(v >> 16);
    p[offset + 3] = static_cast<uint8_t>(v >> 24);
}

inline void Store64(uint8_t* p, size_t offset, uint64_t v) {
    Store32(p, offset, static_cast<uint32_t>(v));
    Store32(p, offset + 4, static_cast<uint32_t>(v >> 32));
}

// True when [offset, offset + size) lies inside a range of `length` bytes;
// computed without overflow.
inline bool RangeFits(uint64_t offset, uint64_t size, uint64_t length) {
    return offset <= length && size <= length - offset;
}

}  // namespace mw::zip
