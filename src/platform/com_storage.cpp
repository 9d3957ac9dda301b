// Byte arrays over global memory and over owned bytes, and the read-only
// storage and stream objects served from a parsed compound file.
#include "platform/com_storage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/compound_file.h"
#include "platform/global_memory.h"

namespace mw::platform {
namespace {

// The reference count shared by every object here.
template <typename Interface>
class RefCounted : public Interface {
  public:
    // Relaxed order is enough here, because a caller adding a reference already holds one, so the
    // object cannot be destroyed meanwhile.
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // fetch_sub gives the count before the subtraction, so a previous count of 1 means that
        // this was the last reference. The acquire-release order makes writes done by other
        // threads before their Release visible to the thread that runs the destructor.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

  private:
    // Starts at 1, so a factory hands out the new object without calling AddRef.
    std::atomic<ULONG> refs_{1};
};

// Asks the handle for its size and address on each call instead of caching them, and keeps the
// block locked just for the length of a copy.
class HGlobalLockBytes final : public RefCounted<ILockBytes> {
  public:
    HGlobalLockBytes(HGLOBAL mem, bool deleteOnRelease)
        : mem_(mem), deleteOnRelease_(deleteOnRelease) {}
    ~HGlobalLockBytes() override {
        if (deleteOnRelease_) GlobalFree(mem_);
    }

    HRESULT ReadAt(uint64_t offset, void* buffer, ULONG n, ULONG* read) override {
        if (read != nullptr) *read = 0;
        if (buffer == nullptr && n != 0) return STG_E_INVALIDPOINTER;
        const uint64_t size = GlobalSize(mem_);
        // Returning here keeps size - offset below from wrapping around, and leaves the block
        // unlocked when there is nothing to copy.
        if (offset >= size || n == 0) return S_OK;
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(mem_));
        if (bytes == nullptr) return STG_E_READFAULT;
        // The minimum is taken in 64 bits and cannot exceed n, so the narrowing cast loses
        // nothing. With a size of 100, an offset of 90 and n of 32, the count is 10.
        const ULONG count = static_cast<ULONG>(std::min<uint64_t>(n, size - offset));
        std::memcpy(buffer, bytes + offset, count);
        GlobalUnlock(mem_);
        if (read != nullptr) *read = count;
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize = GlobalSize(mem_);
        return S_OK;
    }

  private:
    HGLOBAL mem_;
    bool deleteOnRelease_;
};

class MemoryLockBytes final : public RefCounted<ILockBytes> {
  public:
    explicit MemoryLockBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    HRESULT ReadAt(uint64_t offset, void* buffer, ULONG n, ULONG* read) override {
        if (read != nullptr) *read = 0;
        if (buffer == nullptr && n != 0) return STG_E_INVALIDPOINTER;
        if (offset >= bytes_.size() || n == 0) return S_OK;
        const ULONG count = static_cast<ULONG>(std::min<uint64_t>(n, bytes_.size() - offset));
        std::memcpy(buffer, bytes_.data() + offset, count);
        if (read != nullptr) *read = count;
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize = bytes_.size();
        return S_OK;
    }

  private:
    std::vector<uint8_t> bytes_;
};

// Holds the list of sectors resolved when the stream was opened, plus a read position. The shared
// file keeps the parsed tables and the byte array alive after the storage that opened the stream
// has been released.
class CompoundStream final : public RefCounted<IStream> {
  public:
    CompoundStream(std::shared_ptr<const CompoundFile> file, CompoundFile::StreamExtent extent,
                   DWORD mode)
        : file_(std::move(file)), extent_(std::move(extent)), mode_(mode) {}

    HRESULT Read(void* buffer, ULONG n, ULONG* read) override {
        if (read != nullptr) *read = 0;
        if (buffer == nullptr && n != 0) return STG_E_INVALIDPOINTER;
        if (position_ >= extent_.size || n == 0) return S_OK;
        const ULONG count = static_cast<ULONG>(std::min<uint64_t>(n, extent_.size - position_));
        HRESULT hr = file_->ReadStream(extent_, position_, buffer, count);
        if (Failed(hr)) return hr;
        // Position and count change after the whole read has succeeded; a failed call leaves the
        // position where it was, though part of the buffer may have been overwritten.
        position_ += count;
        if (read != nullptr) *read = count;
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize = extent_.size;
        stat->grfMode = mode_;
        return S_OK;
    }

    HRESULT Commit(DWORD) override { return S_OK; }

  private:
    std::shared_ptr<const CompoundFile> file_;
    CompoundFile::StreamExtent extent_;
    DWORD mode_;
    uint64_t position_ = 0;
};

class CompoundStorage final : public RefCounted<IStorage> {
  public:
    CompoundStorage(std::shared_ptr<const CompoundFile> file, DWORD mode)
        : file_(std::move(file)), mode_(mode) {}

    HRESULT OpenStream(const char16_t* name, void* reserved1, DWORD mode, DWORD reserved2,
                       IStream** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (name == nullptr) return STG_E_INVALIDPOINTER;
        if (reserved1 != nullptr || reserved2 != 0) return STG_E_INVALIDPARAMETER;
        // Write modes are turned away before the flag check, so 0x12 gives STG_E_ACCESSDENIED,
        // while 0x40 (read, deny none) and 0 (no sharing mode) reach the next test and give
        // STG_E_INVALIDFLAG.
        if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;
        if ((mode & kStgmShareMask) != STGM_SHARE_EXCLUSIVE ||
            (mode & ~kStgmShareMask) != STGM_READ) {
            return STG_E_INVALIDFLAG;
        }
        const std::u16string_view wanted(name);
        if (wanted.empty() || wanted.size() > kCfbMaxNameChars) return STG_E_INVALIDNAME;
        // FindChild and ResolveStream build vectors and so can throw; the exception is turned into
        // a result here so that it does not cross the interface. *out is still null then.
        try {
            const uint32_t index = file_->FindChild(wanted);
            // The index must be compared with kCfbNoStream before it is used to subscript the
            // entries. A storage that carries the wanted name counts as not found.
            if (index == kCfbNoStream || file_->Entries()[index].type != kCfbTypeStream) {
                return STG_E_FILENOTFOUND;
            }
            CompoundFile::StreamExtent extent;
            HRESULT hr = file_->ResolveStream(index, &extent);
            if (Failed(hr)) return hr;
            *out = new CompoundStream(file_, std::move(extent), mode);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STORAGE;
        stat->grfMode = mode_;
        stat->clsid = file_->RootClsid();
        return S_OK;
    }

  private:
    std::shared_ptr<const CompoundFile> file_;
    DWORD mode_;
};

}  // namespace

HRESULT CreateILockBytesOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, ILockBytes** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // On this failure and on the failed allocation below the handle is not freed, even with
    // deleteOnRelease, so it still belongs to the caller.
    if (!IsGlobalHandle(mem)) return E_INVALIDARG;
    *out = new (std::nothrow) HGlobalLockBytes(mem, deleteOnRelease != 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateILockBytesOnMemory(const void* data, size_t size, ILockBytes** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (data == nullptr && size != 0) return E_INVALIDARG;
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A null pointer with size 0 gives an empty range and so an empty array, which is valid
        // here.
        std::vector<uint8_t> copy(bytes, bytes + size);
        *out = new MemoryLockBytes(std::move(copy));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* bytes, IStorage* priority, DWORD mode, void* exclude,
                                   DWORD reserved, IStorage** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (bytes == nullptr) return STG_E_INVALIDPOINTER;
    if (priority != nullptr || exclude != nullptr || reserved != 0) return STG_E_INVALIDPARAMETER;
    if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;
    std::shared_ptr<const CompoundFile> file;
    HRESULT hr = CompoundFile::Open(bytes, &file);
    if (Failed(hr)) return hr;
    *out = new (std::nothrow) CompoundStorage(std::move(file), mode);
    return *out != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

HRESULT StgOpenStorageOnMemory(const void* data, size_t size, IStorage** out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    ILockBytes* bytes = nullptr;
    HRESULT hr = CreateILockBytesOnMemory(data, size, &bytes);
    // Out of memory is translated to the storage code; E_INVALIDARG for null data with a nonzero
    // size passes through unchanged.
    if (Failed(hr)) return hr == E_OUTOFMEMORY ? STG_E_INSUFFICIENTMEMORY : hr;
    hr = StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    out);
    // Drops the reference made by the factory. After a successful open the parsed file holds its
    // own, so the copy lives as long as the storage and its streams; after a failure this is the
    // last one and frees the copy.
    bytes->Release();
    return hr;
}

}  // namespace mw::platform
