// Pointer checks over the process's memory map. None of these functions ever
// reads the memory they are asked about; they consult /proc/self/maps.
#pragma once

#include <cstdint>

namespace mw::platform {

// True when some of the n bytes at p are not mapped readable. n = 0 is never
// bad; a null p with n > 0 is bad. A range that leaves the address space is bad.
bool IsBadReadRange(const void* p, uint64_t n) noexcept;

// True when some of the n bytes at p are not mapped writable (read-only and
// execute-only mappings are bad). n = 0 is never bad; a null p is bad.
bool IsBadWriteRange(void* p, uint64_t n) noexcept;

// The number of bytes from p to the end of the mapping that holds p when that
// mapping is readable, else 0 (also for null and unmapped addresses).
uint64_t ReadableBytesAt(const void* p) noexcept;

}  // namespace mw::platform
