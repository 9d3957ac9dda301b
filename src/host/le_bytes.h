// Little-endian loads and stores for the host's packed records, and the
// bounds-checked cursors through which records are read from and written to
// byte images. Loads never assume alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/error.h"

namespace mw::hostfmt {

inline uint8_t Ld8(const uint8_t* p) {
    return p[0];
}
inline uint16_t Ld16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline int16_t LdI16(const uint8_t* p) {
    return int16_t(Ld16(p));
}
inline uint32_t Ld32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LdI32(const uint8_t* p) {
    return int32_t(Ld32(p));
}
inline uint64_t Ld64(const uint8_t* p) {
    return uint64_t(Ld32(p)) | (uint64_t(Ld32(p + 4)) << 32);
}

inline void St8(uint8_t* p, uint8_t v) {
    p[0] = v;
}
inline void St16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void St32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void St64(uint8_t* p, uint64_t v) {
    St32(p, uint32_t(v));
    St32(p + 4, uint32_t(v >> 32));
}

// Reader over [p, limit). Every take checks the bytes left and throws
// mw::exception(code) when they run short, so no read passes `limit`.
class ByteCursor {
  public:
    ByteCursor(const uint8_t* p, const uint8_t* limit, uint32_t code = kErrInvalidInput)
        : p_(p), limit_(limit), code_(code) {}

    size_t Left() const { return size_t(limit_ - p_); }
    const uint8_t* Pos() const { return p_; }
    const uint8_t* Limit() const { return limit_; }

    // Returns the current position and steps over n bytes. REQUIRES: n bytes left.
    const uint8_t* Take(uint64_t n) {
        if (n > Left()) ThrowError(code_);
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    // Steps over count records of `size` bytes each, guarding the product.
    const uint8_t* TakeArray(uint64_t count, uint64_t size) {
        if (size != 0 && count > Left() / size) ThrowError(code_);
        return Take(count * size);
    }
    uint16_t U16() { return Ld16(Take(2)); }
    uint32_t U32() { return Ld32(Take(4)); }

  private:
    const uint8_t* p_;
    const uint8_t* limit_;
    uint32_t code_;
};

// Writer over [p, limit); running past `limit` is a program fault and throws 9.
class ByteWriter {
  public:
    ByteWriter(uint8_t* p, uint8_t* limit) : p_(p), limit_(limit) {}
    uint8_t* Pos() const { return p_; }
    size_t Left() const { return size_t(limit_ - p_); }
    uint8_t* Take(uint64_t n) {
        if (n > Left()) ThrowError(kErrGeneral);
        uint8_t* at = p_;
        p_ += n;
        return at;
    }
    void U16(uint16_t v) { St16(Take(2), v); }
    void U32(uint32_t v) { St32(Take(4), v); }
    void Bytes(const void* src, size_t n) {
        if (n) std::memcpy(Take(n), src, n);
    }

  private:
    uint8_t* p_;
    uint8_t* limit_;
};

// Narrows a count, id or position to u16 for a host record; a value that does
// not fit fails with 9 instead of being written truncated.
inline uint16_t CheckedU16(uint64_t v) {
    if (v > 0xFFFF) ThrowError(kErrGeneral);
    return uint16_t(v);
}

}  // namespace mw::hostfmt
