// Byte buffers whose storage several owners may share: SharedBuffer, a
// growable buffer with copy-on-write storage and an optional wipe, and
// SharedBytes, a shared block with a u32 size that is only assigned and read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mw {

// One reference-counted, zero-filled storage block of the module heap. When
// the last reference goes, the block is wiped first if any owner that held it
// had the wipe flag.
class SharedStorage;

class SharedBuffer {
  public:
    // Mode bits of Resize.
    static constexpr uint32_t kZeroCut = 1;    // zero bytes that are cut off or added
    static constexpr uint32_t kZeroAll = 2;    // zero the content
    static constexpr uint32_t kTrim = 4;       // on shrinking, give back the capacity beyond
    static constexpr uint32_t kNoContent = 8;  // the old content is not needed
    // The bytes added up to the new size are not zeroed: the caller writes
    // every one of them (room beyond the size still reads as zero).
    static constexpr uint32_t kUnzeroed = 16;
    // Flag bits.
    static constexpr uint32_t kWipe = 1;  // zero the bytes before the storage is released

    SharedBuffer() = default;
    ~SharedBuffer();
    // A shared copy: both buffers hold the same storage until one changes size.
    SharedBuffer(const SharedBuffer& other);
    // Copy assignment is CopyFrom (a private copy of the bytes).
    SharedBuffer& operator=(const SharedBuffer& other);
    SharedBuffer(SharedBuffer&& other) noexcept;
    SharedBuffer& operator=(SharedBuffer&& other) noexcept;

    // Sets the size to n under the mode bits above and returns Data(). A
    // buffer whose storage is shared first gets storage of its own; growing
    // beyond the capacity adds Growth() bytes to the request. The mode is
    // in-out: kZeroCut + kNoContent without kZeroAll becomes kZeroCut +
    // kZeroAll + kNoContent when the buffer shrinks. Bytes added with kZeroCut
    // or kZeroAll read as zero, and so do bytes added to new storage without
    // kUnzeroed. Throws BadAllocation (the buffer unchanged).
    uint8_t* ResizeMode(uint64_t n, uint32_t& mode);
    uint8_t* Resize(uint64_t n, uint32_t mode = 0) { return ResizeMode(n, mode); }

    // Replaces the content by a private copy of n bytes at src.
    // REQUIRES: src points at n readable bytes (or n is 0).
    uint8_t* Assign(const void* src, uint64_t n);

    // Releases the storage (wiped when the wipe flag is set and no other
    // buffer shares it) and empties the buffer; flags are reset, growth stays.
    void Clear();

    // Replaces this buffer by a private copy of other's bytes, growth and flags.
    void CopyFrom(const SharedBuffer& other);

    // Makes this buffer share other's storage, size, growth and flags.
    void ShareFrom(const SharedBuffer& other);

    // Takes other's storage and fields, releasing what this buffer held (wiped
    // when flagged); other is left completely empty.
    void TakeFrom(SharedBuffer& other) noexcept;

    // True when no other buffer shares the storage.
    bool IsUnique() const;

    uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }
    uint64_t Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }
    uint64_t Growth() const { return growth_; }
    void SetGrowth(uint64_t growth) { growth_ = growth; }
    uint32_t Flags() const { return flags_; }
    // Sets the flag word; a wipe flag also marks the storage held now.
    void SetFlags(uint32_t flags);

  private:
    friend class SharedArena;
    void ReplaceStorage(SharedStorage* storage, uint64_t capacity);
    void ReleaseStorage() noexcept;

    SharedStorage* storage_ = nullptr;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
    uint64_t growth_ = 0;
    uint32_t flags_ = 0;
};

// One allocation that buffers take consecutive slices of, so that what they
// hold lies back to back and can be handed over whole without a copy. A
// slice keeps the allocation alive; it is an ordinary buffer of its own
// size (edits in place stay in the arena, growth moves the buffer out).
class SharedArena {
  public:
    SharedArena() = default;
    ~SharedArena();
    SharedArena(const SharedArena&) = delete;
    SharedArena& operator=(const SharedArena&) = delete;

    // Reserves `capacity` bytes, the first `prefix` of them kept for the
    // taker of the whole; false (nothing reserved) when the memory cannot
    // be had or the arena already holds some.
    bool Reserve(uint64_t capacity, uint64_t prefix);
    // The arena's first byte; null when nothing is reserved.
    uint8_t* Data() const;
    // Makes `out` a buffer of n bytes at the arena's end, not zeroed (the
    // caller writes them), and returns them; null when they do not fit,
    // after which no later slice is taken either.
    uint8_t* TakeSlice(SharedBuffer& out, uint64_t n);
    // Buffers that still hold a slice.
    size_t Slices() const;
    // Hands the bytes, at least n of them, to the caller, who frees them
    // with platform::FreeGlobalBytes(bytes, *reserved), and empties the
    // arena; null (the arena unchanged) while a buffer holds a slice or when
    // they cannot grow to n.
    uint8_t* HandOver(uint64_t n, uint64_t* reserved);

  private:
    SharedStorage* root_ = nullptr;
    uint64_t capacity_ = 0;
    uint64_t used_ = 0;
};

// A shared storage block with a u32 size, for blobs that are only assigned and
// read. Copies share the block.
class SharedBytes {
  public:
    SharedBytes() = default;
    ~SharedBytes();
    SharedBytes(const SharedBytes& other);
    SharedBytes& operator=(const SharedBytes& other);
    SharedBytes(SharedBytes&& other) noexcept;
    SharedBytes& operator=(SharedBytes&& other) noexcept;

    // Sets the size to n; for n > 0 a new zero-filled block holding a copy of
    // n bytes at src (when not null); for n = 0 releases the block and returns
    // null. Throws BadAllocation. REQUIRES: src is null or has n readable bytes.
    uint8_t* Assign(uint32_t n, const void* src);

    uint8_t* Data() const;
    uint32_t Size() const { return size_; }

  private:
    SharedStorage* storage_ = nullptr;
    uint32_t size_ = 0;
};

// Test seam: when set, called with the bytes of every storage block just
// before the block is freed (after any wipe). Not for production use.
using StorageReleaseObserver = void (*)(const uint8_t* bytes, uint64_t capacity);
void SetStorageReleaseObserver(StorageReleaseObserver observer);

}  // namespace mw
