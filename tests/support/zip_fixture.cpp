/*
 * Writes zip archives field by field and moves bytes between strings and global memory handles.
 * ZipBuilder collects entries, and Build passes over them once, growing the local records and the
 * central directory in two strings that it joins before the end record. MakeZip and MakeZipHGlobal
 * are short ways through the builder, while PartText reads an archive with the library's
 * ZipPackage. Overrides are written as given and not compared with the data, so a test can make
 * headers that contradict the content.
 */
#include "zip_fixture.h"

#include "package/zip_archive.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace mwtest {
namespace {

// Zip fields are little-endian: 0x0008 is written as 08 00.
void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Low byte first, so the signature 0x04034B50 comes out as 50 4B 03 04, which starts with the
// letters PK.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t Crc(std::string_view bytes) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string RawDeflate(std::string_view bytes) {
    // Negative window bits select raw deflate with a 32 KB window. Zip method 8 expects the data
    // without the zlib header and checksum.
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // The bound is large enough for one deflate call with Z_FINISH to take the whole input, so any
    // result but Z_STREAM_END counts as an error.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // Cuts the buffer from the bound to the bytes really written. The stream is ended before the
    // result is checked, so its state is released on the throwing path too.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

ZipBuilder& ZipBuilder::Add(std::string name, std::string bytes, bool deflate) {
    ZipEntryInput entry;
    entry.name = std::move(name);
    entry.bytes = std::move(bytes);
    entry.deflate = deflate;
    return Add(std::move(entry));
}

ZipBuilder& ZipBuilder::Add(ZipEntryInput entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

ZipBuilder& ZipBuilder::Comment(std::string comment) {
    comment_ = std::move(comment);
    return *this;
}

// Sizes and offsets are written in 32 bits, and the entry count, name lengths and comment length
// in 16; larger values would be cut.
std::string ZipBuilder::Build() const {
    std::string out;
    std::string directory;
    for (const ZipEntryInput& e : entries_) {
        // This flag alone decides the form of the data. With `deflate` true and `method` 0,
        // deflated bytes are labelled as stored.
        const std::string data = e.deflate ? RawDeflate(e.bytes) : e.bytes;
        const uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
        const uint32_t crc = e.crc.value_or(Crc(e.bytes));
        const uint32_t size = e.declaredSize.value_or(static_cast<uint32_t>(e.bytes.size()));
        const auto compressed = static_cast<uint32_t>(data.size());
        const uint16_t flags = e.dataDescriptor ? 0x0008 : 0;
        // Taken before the header is appended, because the central header must point at its start.
        // After a first stored entry named "a" with 5 bytes and no descriptor, the next offset is
        // 30 + 1 + 5 = 36.
        const auto localOffset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034B50u);
        Put16(out, e.versionNeeded);
        Put16(out, static_cast<uint16_t>(flags | e.localFlags));
        Put16(out, method);
        Put16(out, 0);
        Put16(out, 0);
        // With a data descriptor these three fields are zero and the values follow the data; the
        // central header below carries them in either case.
        Put32(out, e.dataDescriptor ? 0 : crc);
        Put32(out, e.dataDescriptor ? 0 : compressed);
        Put32(out, e.dataDescriptor ? 0 : size);
        Put16(out, static_cast<uint16_t>(e.name.size()));
        Put16(out, 0);
        out += e.name;
        out += data;
        if (e.dataDescriptor) {
            Put32(out, 0x08074B50u);
            Put32(out, crc);
            Put32(out, compressed);
            Put32(out, size);
        }

        Put32(directory, 0x02014B50u);
        Put16(directory, 20);
        Put16(directory, e.versionNeeded);
        Put16(directory, static_cast<uint16_t>(flags | e.centralFlags));
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, crc);
        Put32(directory, compressed);
        Put32(directory, size);
        Put16(directory, static_cast<uint16_t>(e.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, localOffset);
        directory += e.name;
    }
    // Must be read before the directory is appended, since the end record stores where the
    // directory starts.
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054B50u);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-file archive.
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, static_cast<uint16_t>(comment_.size()));
    out += comment_;
    return out;
}

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate) {
    ZipBuilder builder;
    for (const auto& [name, bytes] : entries) builder.Add(name, bytes, deflate);
    return builder.Build();
}

HGLOBAL MakeZipHGlobal(const std::vector<std::pair<std::string, std::string>>& entries,
                       bool deflate) {
    return BytesToHGlobal(MakeZip(entries, deflate));
}

HGLOBAL BytesToHGlobal(std::string_view bytes) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (handle == nullptr) throw std::runtime_error("GlobalAlloc");
    if (!bytes.empty()) {
        void* p = GlobalLock(handle);
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(handle);
    }
    return handle;
}

std::string HGlobalToBytes(HGLOBAL handle) {
    if (handle == nullptr) return {};
    const size_t size = GlobalSize(handle);
    if (size == 0) return {};
    const void* p = GlobalLock(handle);
    // The explicit length keeps zero bytes inside the data, and the copy is made while the handle
    // is still locked.
    std::string out(static_cast<const char*>(p), size);
    GlobalUnlock(handle);
    return out;
}

std::string PartText(const std::string& archive, std::string_view name) {
    ZipPackage zip;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(archive.data()), uint32_t(archive.size()))) {
        return {};
    }
    Part part;
    // The two calls report success differently: 1 for a part that was found, 0 for data that was
    // read.
    if (zip.GetPartUtf8(name, part) != 1) return {};
    std::vector<uint8_t> data;
    if (part.GetData(data) != 0) return {};
    return std::string(data.begin(), data.end());
}

}  // namespace mwtest
