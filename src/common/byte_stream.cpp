/*
 * Moves bytes in and out through COM streams and file handles whose calls take 32-bit counts, so
 * 64-bit sizes are split into chunks. ByteStream owns one reference to its stream, and each path
 * that lets go of it runs through Drop, which also nulls the pointer. Stream reads may return
 * fewer bytes than asked, while the file functions treat a short transfer as an error.
 */
#include "common/byte_stream.h"

#include <cstring>

#include "common/error.h"
#include "platform/file_handle.h"

namespace mw {
namespace {

constexpr uint64_t kStreamChunk = 0xFFFFFFFEu;
constexpr uint64_t kFileChunk = 0xFFFFFFFFu;
constexpr uint64_t kCompoundFileMinimum = 513;
constexpr uint8_t kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

ByteStream::ByteStream(IStream* stream) : stream_(stream) {
    if (stream_ != nullptr) stream_->AddRef();
}

ByteStream::~ByteStream() {
    Drop();
}

void ByteStream::Drop() noexcept {
    if (stream_ != nullptr) stream_->Release();
    stream_ = nullptr;
}

bool ByteStream::OpenSubStream(IStorage* storage, const char16_t* name) {
    Drop();
    if (storage == nullptr) return false;
    IStream* opened = nullptr;
    // OpenStream hands back a pointer that already carries a reference, so it is stored below
    // without AddRef. COM requires exclusive sharing for streams opened inside a storage.
    const HRESULT hr =
        storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &opened);
    if (Failed(hr) || opened == nullptr) {
        if (opened != nullptr) opened->Release();
        return false;
    }
    stream_ = opened;
    return true;
}

uint64_t ByteStream::GetSize() {
    if (stream_ == nullptr) return 0;
    STATSTG stat{};
    // STATFLAG_NONAME keeps Stat from allocating a name string that would have to be freed here.
    const HRESULT hr = stream_->Stat(&stat, STATFLAG_NONAME);
    if (Failed(hr)) ThrowHResultError(hr, kErrGeneral);
    return stat.cbSize;
}

uint64_t ByteStream::Read(void* buffer, uint64_t n) {
    if (n == 0 || stream_ == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    while (total < n) {
        const uint64_t want64 = n - total < kStreamChunk ? n - total : kStreamChunk;
        const auto want = static_cast<ULONG>(want64);
        ULONG got = 0;
        const HRESULT hr = stream_->Read(out + total, want, &got);
        // Tests for S_OK rather than Failed, so other success codes such as S_FALSE take this path
        // too.
        if (hr != S_OK) ThrowHResultError(hr, kErrRead);
        // The clamp keeps total from passing n, which would make the unsigned n - total wrap.
        if (got > want) got = want;  // a stream never reports more than asked
        total += got;
        if (got == 0 || got < want) break;
    }
    return total;
}

void ByteStream::ReadExact(void* buffer, uint64_t n) {
    if (Read(buffer, n) < n) ThrowError(kErrRead);
}

void ByteStream::Close() {
    if (stream_ == nullptr) return;
    const HRESULT hr = stream_->Commit(STGC_DEFAULT);
    if (Failed(hr)) {
        // The reference is released before throwing, so after a failed commit the object is closed
        // and a second Close does nothing.
        Drop();
        ThrowHResultError(hr, kErrWrite);
    }
    Drop();
}

void ReadFileAll(HANDLE file, void* buffer, uint64_t size, uint32_t errorCode) {
    if (size == 0) return;
    if (file == INVALID_HANDLE_VALUE || buffer == nullptr) ThrowError(errorCode);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        // A size of 5,000,000,000 takes two rounds, of 4,294,967,295 and 705,032,705 bytes.
        const auto want = static_cast<DWORD>(size - done < kFileChunk ? size - done : kFileChunk);
        DWORD got = 0;
        if (!platform::ReadFile(file, out + done, want, &got, nullptr) || got != want) {
            ThrowError(errorCode);
        }
        done += got;
    }
}

void WriteFileAll(HANDLE file, const void* buffer, uint64_t size, uint32_t errorCode) {
    if (size == 0) return;
    if (file == INVALID_HANDLE_VALUE || buffer == nullptr) ThrowError(errorCode);
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        const auto want = static_cast<DWORD>(size - done < kFileChunk ? size - done : kFileChunk);
        DWORD put = 0;
        if (!platform::WriteFile(file, in + done, want, &put, nullptr) || put != want) {
            // Chunks written before the failure stay in the file; nothing is rolled back.
            ThrowError(errorCode);
        }
        done += put;
    }
}

bool IsCompoundFile(const void* data, uint64_t size) {
    // The size test comes first, so the comparison has its eight bytes to read.
    if (data == nullptr || size < kCompoundFileMinimum) return false;
    return std::memcmp(data, kCompoundFileSignature, sizeof kCompoundFileSignature) == 0;
}

}  // namespace mw
