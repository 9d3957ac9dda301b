/*
 * Implements buffers as handles on reference-counted storage blocks: sharing a block adds a
 * reference, letting go drops one, and the last drop wipes the block if it is marked and frees it.
 * A SharedBuffer caches the block's data pointer and capacity, so these fields must change
 * together with the storage pointer. An arena owns a root block, and each slice cut from it is a
 * block that holds a reference on that root; Reserve therefore comes first, and HandOver works
 * only once the slices are gone. New storage is made before the old is released, so a failed
 * allocation leaves the handle as it was.
 */
#include "common/shared_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "common/memory.h"
#include "platform/global_memory.h"

namespace mw {
namespace {
// Atomic because Release loads it on whichever thread drops the last reference.
std::atomic<StorageReleaseObserver> releaseObserver{nullptr};
}  // namespace

void SetStorageReleaseObserver(StorageReleaseObserver observer) {
    releaseObserver.store(observer);
}

// The block header sits in front of the bytes in one heap allocation. A
// slice of an arena is a header of its own whose bytes lie in the arena's
// root, which it holds; the root's bytes are an allocation of their own, so
// that they can be handed over whole.
class SharedStorage {
  public:
    // A block of `capacity` zero-filled bytes, except the first `unzeroed`
    // (at most capacity), which the caller writes.
    static SharedStorage* Create(uint64_t capacity, bool wipe, uint64_t unzeroed = 0) {
        // Without this test the sum with the header could wrap and give a tiny block for a huge
        // capacity.
        if (capacity > UINT64_MAX - kHeader) ThrowBadAlloc();
        void* raw = nullptr;
        if (unzeroed == 0) {
            raw = MemAlloc(kHeader + capacity);
        } else {
            raw = HeapAllocate(kHeader + capacity, 0);
            if (raw == nullptr) ThrowBadAlloc();
            // Only the tail behind the caller's part is cleared: with capacity 150 and unzeroed
            // 120, bytes 120 to 149.
            std::memset(static_cast<uint8_t*>(raw) + kHeader + unzeroed, 0, capacity - unzeroed);
        }
        auto* s = new (raw) SharedStorage(capacity, wipe);
        s->bytes_ = s->InlineBytes();
        return s;
    }
    // A root over `bytes`, which it frees with FreeGlobalBytes.
    static SharedStorage* CreateRoot(uint8_t* bytes, uint64_t capacity) {
        auto* s = new (MemAlloc(kHeader)) SharedStorage(capacity, false);
        s->bytes_ = bytes;
        s->ownsBytes_ = true;
        return s;
    }
    // `capacity` bytes at `bytes` within the root, which the slice holds.
    static SharedStorage* CreateSlice(SharedStorage* root, uint8_t* bytes, uint64_t capacity) {
        auto* s = new (MemAlloc(kHeader)) SharedStorage(capacity, false);
        s->bytes_ = bytes;
        // The slice's own reference keeps the arena's bytes alive even after the SharedArena is
        // destroyed.
        root->AddRef();
        s->root_ = root;
        return s;
    }
    uint8_t* Bytes() const { return bytes_; }
    // Relaxed order is enough, since whoever adds a reference already works through an existing
    // one.
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        // The acquire-release order makes the other owners' writes and their wipe marks visible to
        // the thread that wipes and frees.
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        if (wipe_.load(std::memory_order_relaxed)) SecureZero(Bytes(), capacity_);
        if (StorageReleaseObserver observe = releaseObserver.load()) observe(Bytes(), capacity_);
        // The root is read out before the destructor ends this object and is released last,
        // because a slice's bytes lie inside the root's allocation.
        SharedStorage* root = root_;
        if (ownsBytes_) platform::FreeGlobalBytes(bytes_, capacity_);
        this->~SharedStorage();
        MemFree(this);
        if (root != nullptr) root->Release();
    }
    bool Shared() const { return refs_.load(std::memory_order_acquire) > 1; }
    uint32_t References() const { return refs_.load(std::memory_order_acquire); }
    void MarkWipe() { wipe_.store(true, std::memory_order_relaxed); }
    // A root's bytes pass to the caller, grown to n when they are fewer;
    // null (the root unchanged) when they cannot grow. *reserved becomes
    // their number.
    uint8_t* HandOverBytes(uint64_t n, uint64_t* reserved) {
        // When the bytes had to be resized, *reserved becomes 0 instead of the capacity; the
        // caller passes that same number on to FreeGlobalBytes.
        uint8_t* p = bytes_;
        *reserved = capacity_;
        if (n > capacity_) {
            p = platform::ResizeGlobalBytes(bytes_, size_t(n));
            if (p == nullptr) return nullptr;
            *reserved = 0;
        }
        // The root gives up ownership, so its later Release frees just the header.
        bytes_ = nullptr;
        ownsBytes_ = false;
        return p;
    }

  private:
    SharedStorage(uint64_t capacity, bool wipe) : wipe_(wipe), capacity_(capacity) {}
    ~SharedStorage() = default;
    uint8_t* InlineBytes() { return reinterpret_cast<uint8_t*>(this) + kHeader; }

    // Inline bytes start this far behind the object's address. The static_assert below repeats the
    // number, so both must change together when fields are added.
    static constexpr uint64_t kHeader = 32;
    // A new block starts with its creator's reference, which ReplaceStorage takes over without
    // another AddRef.
    std::atomic<uint32_t> refs_{1};
    std::atomic<bool> wipe_;
    bool ownsBytes_ = false;
    uint64_t capacity_;
    uint8_t* bytes_ = nullptr;
    SharedStorage* root_ = nullptr;
};

static_assert(sizeof(SharedStorage) <= 32, "storage header fits its slot");

// ---- SharedBuffer ----------------------------------------------------------

SharedBuffer::~SharedBuffer() {
    ReleaseStorage();
}

SharedBuffer::SharedBuffer(const SharedBuffer& other) {
    ShareFrom(other);
}

SharedBuffer& SharedBuffer::operator=(const SharedBuffer& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

SharedBuffer::SharedBuffer(SharedBuffer&& other) noexcept {
    TakeFrom(other);
}

SharedBuffer& SharedBuffer::operator=(SharedBuffer&& other) noexcept {
    TakeFrom(other);
    return *this;
}

// The wipe flag belongs to the buffer, so it is passed to the block before the reference goes;
// whichever owner drops the last one then wipes. Growth and flags stay, which lets ReplaceStorage
// use this in the middle of a resize.
void SharedBuffer::ReleaseStorage() noexcept {
    if (storage_ != nullptr) {
        if ((flags_ & kWipe) != 0) storage_->MarkWipe();
        storage_->Release();
    }
    storage_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

// Takes over the caller's reference and leaves the size at 0 for the caller to set. The old block
// may be freed here, so anything needed from data_ must be copied beforehand.
void SharedBuffer::ReplaceStorage(SharedStorage* storage, uint64_t capacity) {
    ReleaseStorage();
    storage_ = storage;
    data_ = storage->Bytes();
    capacity_ = capacity;
}

void SharedBuffer::SetFlags(uint32_t flags) {
    flags_ = flags;
    if ((flags_ & kWipe) != 0 && storage_ != nullptr) storage_->MarkWipe();
}

bool SharedBuffer::IsUnique() const {
    return storage_ == nullptr || !storage_->Shared();
}

// The storage goes first, because ReleaseStorage still reads the wipe flag that is reset
// afterwards.
void SharedBuffer::Clear() {
    ReleaseStorage();
    flags_ = 0;
}

uint8_t* SharedBuffer::ResizeMode(uint64_t n, uint32_t& mode) {
    const bool wipe = (flags_ & kWipe) != 0;
    // Works in place when the size fits and nobody shares the block. Size 0 is taken here even for
    // a shared block, since it only drops a reference; it also resets the flags through Clear.
    if (n <= capacity_ && (n == 0 || IsUnique())) {
        if (n == 0) {
            Clear();
            return data_;
        }
        if (n < size_) {
            // Setting kZeroAll here makes the final memset clear the whole old content, not just
            // the part cut off.
            if ((mode & kZeroCut) != 0 && (mode & kNoContent) != 0 && (mode & kZeroAll) == 0) {
                mode |= kZeroAll;
            }
            if ((mode & kTrim) != 0) {
                // Trimming moves to a block of exactly n bytes. If the content is not wanted, the
                // fresh zeros stand and size_ becomes 0, so the final memset has nothing to do.
                SharedStorage* fresh = SharedStorage::Create(n, wipe);
                if ((mode & (kZeroAll | kNoContent)) == 0) std::memcpy(fresh->Bytes(), data_, n);
                const uint64_t keep = (mode & (kZeroAll | kNoContent)) == 0 ? n : 0;
                ReplaceStorage(fresh, n);
                size_ = keep;
            } else if ((mode & (kZeroCut | kZeroAll)) != 0) {
                std::memset(data_ + n, 0, size_ - n);
            }
        } else if (n > size_ && (mode & (kZeroCut | kZeroAll)) != 0) {
            // Bytes left behind by an earlier shrink without zeroing.
            std::memset(data_ + size_, 0, n - size_);
        }
    } else {
        // Reached when n exceeds the capacity or the block is shared. Growth is added only in the
        // first case: capacity 100, n 120 and growth 30 give 150, while a shared block that is
        // large enough is replaced by one of exactly n.
        uint64_t c = n;
        if (n > capacity_) {
            if (growth_ > UINT64_MAX - n) ThrowBadAlloc();
            c = n + growth_;
        }
        const bool keepNothing = (mode & (kZeroAll | kNoContent)) != 0;
        // The minimum matters when a shared buffer shrinks: from size 100 to 40, only 40 bytes fit
        // the new block.
        const uint64_t k = keepNothing ? 0 : std::min(c, size_);
        // Either zeroing bit overrides kUnzeroed.
        const bool unzeroed = (mode & (kUnzeroed | kZeroCut | kZeroAll)) == kUnzeroed;
        SharedStorage* fresh = SharedStorage::Create(c, wipe, unzeroed ? n : 0);
        if (k != 0) std::memcpy(fresh->Bytes(), data_, k);
        ReplaceStorage(fresh, c);
        size_ = k;
    }
    // Must run before size_ changes, as it covers the old extent; bytes added beyond that were
    // zeroed above.
    if ((mode & kZeroAll) != 0 && size_ != 0) std::memset(data_, 0, size_);
    size_ = n;
    return data_;
}

// src must not point into this buffer, because Resize may release the old storage before the copy.
uint8_t* SharedBuffer::Assign(const void* src, uint64_t n) {
    uint8_t* p = Resize(n, kNoContent);
    if (n != 0) std::memcpy(p, src, n);
    return p;
}

void SharedBuffer::CopyFrom(const SharedBuffer& other) {
    if (this == &other) return;
    SharedStorage* fresh = nullptr;
    if (other.size_ != 0) {
        // The copy gets a capacity of just other's size, without its spare room.
        fresh = SharedStorage::Create(other.size_, (other.flags_ & kWipe) != 0);
        std::memcpy(fresh->Bytes(), other.data_, other.size_);
    }
    if (capacity_ != 0) {
        Clear();
        growth_ = 0;
    }
    ReleaseStorage();
    if (fresh != nullptr) {
        ReplaceStorage(fresh, other.size_);
        size_ = other.size_;
    }
    growth_ = other.growth_;
    flags_ = other.flags_;
}

void SharedBuffer::ShareFrom(const SharedBuffer& other) {
    if (this == &other) return;
    if (other.storage_ != nullptr) other.storage_->AddRef();
    ReleaseStorage();
    storage_ = other.storage_;
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    growth_ = other.growth_;
    // SetFlags, unlike a plain assignment, also marks the shared block when the wipe flag comes
    // along.
    SetFlags(other.flags_);
}

void SharedBuffer::TakeFrom(SharedBuffer& other) noexcept {
    if (this == &other) return;
    // After the swaps other holds this buffer's old storage together with its old flags, so
    // ReleaseStorage below still honours the old wipe flag. Resetting other's flags earlier would
    // lose it.
    std::swap(storage_, other.storage_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(growth_, other.growth_);
    std::swap(flags_, other.flags_);
    if (storage_ != nullptr) data_ = storage_->Bytes();
    other.ReleaseStorage();
    other.growth_ = 0;
    other.flags_ = 0;
}

// ---- SharedArena -----------------------------------------------------------

SharedArena::~SharedArena() {
    if (root_ != nullptr) root_->Release();
}

bool SharedArena::Reserve(uint64_t capacity, uint64_t prefix) {
    if (root_ != nullptr || prefix > capacity || capacity > SIZE_MAX) return false;
    size_t reserved = size_t(capacity);
    uint8_t* bytes = platform::ReserveGlobalBytes(reserved);
    if (bytes == nullptr) return false;
    try {
        root_ = SharedStorage::CreateRoot(bytes, reserved);
    } catch (...) {
        // Until CreateRoot succeeds nothing owns the bytes, so they are freed here.
        platform::FreeGlobalBytes(bytes, reserved);
        return false;
    }
    capacity_ = reserved;
    // Slices start behind the prefix: with a prefix of 64 the first one lies at offset 64.
    used_ = prefix;
    return true;
}

uint8_t* SharedArena::Data() const {
    return root_ == nullptr ? nullptr : root_->Bytes();
}

uint8_t* SharedArena::TakeSlice(SharedBuffer& out, uint64_t n) {
    // used_ never exceeds capacity_, so the subtraction cannot wrap. A request for 0 bytes closes
    // the arena just like one that does not fit.
    if (root_ == nullptr || n == 0 || n > capacity_ - used_) {
        // Slices follow each other: once one does not fit, none is taken.
        used_ = capacity_;
        return nullptr;
    }
    SharedStorage* slice = SharedStorage::CreateSlice(root_, root_->Bytes() + used_, n);
    out.ReplaceStorage(slice, n);
    out.size_ = n;
    used_ += n;
    return out.data_;
}

size_t SharedArena::Slices() const {
    // The arena's own reference is taken off. Buffers sharing one slice block count once, since
    // they add references to that block and not to the root.
    return root_ == nullptr ? 0 : root_->References() - 1;
}

uint8_t* SharedArena::HandOver(uint64_t n, uint64_t* reserved) {
    // Growing may move the bytes, which would leave a living slice pointing at the old place.
    if (root_ == nullptr || Slices() != 0 || n > SIZE_MAX) return nullptr;
    uint8_t* p = root_->HandOverBytes(n, reserved);
    if (p == nullptr) return nullptr;
    root_->Release();
    root_ = nullptr;
    capacity_ = used_ = 0;
    return p;
}

// ---- SharedBytes -----------------------------------------------------------

SharedBytes::~SharedBytes() {
    if (storage_ != nullptr) storage_->Release();
}

SharedBytes::SharedBytes(const SharedBytes& other) : storage_(other.storage_), size_(other.size_) {
    if (storage_ != nullptr) storage_->AddRef();
}

SharedBytes& SharedBytes::operator=(const SharedBytes& other) {
    if (this != &other) {
        if (other.storage_ != nullptr) other.storage_->AddRef();
        if (storage_ != nullptr) storage_->Release();
        storage_ = other.storage_;
        size_ = other.size_;
    }
    return *this;
}

SharedBytes::SharedBytes(SharedBytes&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedBytes& SharedBytes::operator=(SharedBytes&& other) noexcept {
    if (this != &other) {
        if (storage_ != nullptr) storage_->Release();
        storage_ = std::exchange(other.storage_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// The new block is filled before the old one is released, so src may point into the current
// content.
uint8_t* SharedBytes::Assign(uint32_t n, const void* src) {
    SharedStorage* fresh = nullptr;
    if (n != 0) {
        fresh = SharedStorage::Create(n, false);
        if (src != nullptr) std::memcpy(fresh->Bytes(), src, n);
    }
    if (storage_ != nullptr) storage_->Release();
    storage_ = fresh;
    size_ = n;
    return Data();
}

uint8_t* SharedBytes::Data() const {
    return storage_ == nullptr ? nullptr : storage_->Bytes();
}

}  // namespace mw
