// Buffers for passwords, keys, hashes and salts. Their storage comes from the
// module heap and is zeroed (SecureZero) whenever it is released or replaced by a larger block,
// and units cut off by shrinking are zeroed at once, so no copy of a secret
// outlives the buffer that held it.
#pragma once

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "common/memory.h"

namespace mw {

// Allocator that zeroes every block before giving it back.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) ThrowBadAlloc();
        return static_cast<T*>(MemAlloc(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        SecureZero(p, n * sizeof(T));
        MemFree(p);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const {
        return true;
    }
};

// A growable array of trivially copyable units kept in wiping storage.
template <typename T>
class SecretBuffer {
  public:
    SecretBuffer() = default;
    SecretBuffer(const T* p, size_t n) { Assign(p, n); }
    SecretBuffer(const SecretBuffer& other) : units_(other.units_) {}
    SecretBuffer(SecretBuffer&& other) noexcept : units_(std::move(other.units_)) {}
    SecretBuffer& operator=(const SecretBuffer& other) {
        if (this != &other) Assign(other.data(), other.size());
        return *this;
    }
    SecretBuffer& operator=(SecretBuffer&& other) noexcept {
        if (this != &other) {
            Wipe();
            units_.swap(other.units_);
        }
        return *this;
    }
    ~SecretBuffer() { Wipe(); }

    T* data() { return units_.data(); }
    const T* data() const { return units_.data(); }
    size_t size() const { return units_.size(); }
    bool empty() const { return units_.empty(); }
    T& operator[](size_t i) { return units_[i]; }
    const T& operator[](size_t i) const { return units_[i]; }

    // Sets the size to n: new units are zero, cut-off units are zeroed.
    void Resize(size_t n) {
        if (n < units_.size()) SecureZero(units_.data() + n, (units_.size() - n) * sizeof(T));
        units_.resize(n);
    }

    // Replaces the content by p[0, n), wiping the old content first.
    void Assign(const T* p, size_t n) {
        Wipe();
        units_.assign(p, p + n);
    }

    void Append(const T* p, size_t n) { units_.insert(units_.end(), p, p + n); }
    void Append(T unit) { units_.push_back(unit); }

    // Zeroes the content and empties the buffer.
    void Wipe() {
        if (!units_.empty()) SecureZero(units_.data(), units_.size() * sizeof(T));
        units_.clear();
    }

    bool operator==(const SecretBuffer& other) const {
        return size() == other.size() &&
               (empty() || memcmp(data(), other.data(), size() * sizeof(T)) == 0);
    }

  private:
    std::vector<T, WipingAllocator<T>> units_;
};

using SecretBytes = SecretBuffer<uint8_t>;

// A UTF-16 text kept in wiping storage; no terminator is stored.
class SecretString : public SecretBuffer<char16_t> {
  public:
    using SecretBuffer::Append;
    using SecretBuffer::Assign;
    SecretString() = default;
    explicit SecretString(std::u16string_view text) { Assign(text); }
    void Assign(std::u16string_view text) { SecretBuffer::Assign(text.data(), text.size()); }
    void Append(std::u16string_view text) { SecretBuffer::Append(text.data(), text.size()); }
    std::u16string_view View() const { return std::u16string_view(data(), size()); }
};

}  // namespace mw
