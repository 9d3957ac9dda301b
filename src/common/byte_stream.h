// Moving bytes between the filter and the outside: ByteStream, a reader over
// a COM stream (the "Package" stream of an OLE-wrapped package); ReadFileAll
// and WriteFileAll, whole buffers through a file handle; and IsCompoundFile.
#pragma once

#include <cstdint>

#include "platform/com_storage.h"

namespace mw {

class ByteStream {
  public:
    ByteStream() = default;
    // Keeps `stream` (AddRef when not null).
    explicit ByteStream(IStream* stream);
    // Releases the stream without committing it.
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Opens the stream `name` of `storage` for reading (any stream held is
    // released first) and keeps it. False for a null storage or a failed open;
    // the byte stream is then closed.
    bool OpenSubStream(IStorage* storage, const char16_t* name);

    // The stream's size; 0 without a stream. A failed Stat throws (code 9).
    uint64_t GetSize();

    // Reads up to n bytes in chunks and returns the count; a chunk that comes
    // short ends the read. A failed read throws (code 4; 3 for lack of
    // memory). 0 without a stream. REQUIRES: buffer holds n bytes.
    uint64_t Read(void* buffer, uint64_t n);

    // Read, and throws code 4 when fewer than n bytes came.
    void ReadExact(void* buffer, uint64_t n);

    // Commits (a failure throws, code 5) and releases the stream.
    void Close();

    IStream* Stream() const { return stream_; }

  private:
    void Drop() noexcept;

    IStream* stream_ = nullptr;
};

// Reads exactly `size` bytes at the file position into buffer; size 0 does
// nothing. An invalid handle, a null buffer, a failed or short read throws
// `errorCode`. REQUIRES: buffer holds size bytes.
void ReadFileAll(HANDLE file, void* buffer, uint64_t size, uint32_t errorCode);

// Writes exactly `size` bytes at the file position; size 0 does nothing. An
// invalid handle, a null buffer, a failed or short write throws `errorCode`.
void WriteFileAll(HANDLE file, const void* buffer, uint64_t size, uint32_t errorCode);

// True when there are at least 513 bytes that begin with the compound-file
// signature D0 CF 11 E0 A1 B1 1A E1. REQUIRES: data has size readable bytes.
bool IsCompoundFile(const void* data, uint64_t size);

}  // namespace mw
