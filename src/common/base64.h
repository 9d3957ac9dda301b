// Base64 with the standard alphabet of RFC 4648, "=" padding and no line
// breaks, for binary values such as password hashes and salts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mw {

// Number of characters Base64Encode gives for `n` bytes.
constexpr uint64_t Base64EncodedLength(uint32_t n) {
    return (uint64_t{n} + 2) / 3 * 4;
}

// Largest number of bytes Base64DecodeTo can write for `n` characters.
constexpr uint64_t Base64DecodedBound(uint32_t n) {
    return uint64_t{n} * 3 / 4 + 4;
}

// Writes the Base64 text of data[0, n) to out (Base64EncodedLength(n) units,
// no terminator). REQUIRES: out holds that many units; data non-null when n > 0.
void Base64EncodeTo(const uint8_t* data, uint32_t n, char* out);
void Base64EncodeTo(const uint8_t* data, uint32_t n, char16_t* out);

// out = the Base64 text of data[0, n); empty for null data or n = 0.
void Base64Encode(const uint8_t* data, uint32_t n, std::string& out);

// The same text, one UTF-16 unit per character. `String` is a basic_string of
// char16_t with any allocator (the protection code keeps secrets in wiping ones).
template <typename String>
void Base64EncodeWide(const uint8_t* data, uint32_t n, String& out) {
    out.clear();
    if (data == nullptr || n == 0) return;
    out.resize(Base64EncodedLength(n));
    Base64EncodeTo(data, n, out.data());
}

// Decodes text[0, n) into out and returns the byte count: "=" ends the input,
// characters outside the alphabet are skipped, a final group of three values
// gives two bytes, of two values one byte, of one value nothing.
// REQUIRES: out holds Base64DecodedBound(n) bytes; text non-null when n > 0.
uint32_t Base64DecodeTo(const uint8_t* text, uint32_t n, uint8_t* out);

// out = the decoding of text[0, n) (as Base64DecodeTo).
void Base64Decode(const uint8_t* text, uint32_t n, std::vector<uint8_t>& out);

// Copies up to n units of text into out, one byte each, stopping at a zero
// unit; a unit from 0x100 up empties out and stops. Returns out's size.
uint32_t NarrowAscii(const char16_t* text, uint32_t n, std::vector<uint8_t>& out);

// The same into raw memory. REQUIRES: out holds n bytes.
uint32_t NarrowAsciiTo(const char16_t* text, uint32_t n, uint8_t* out);

// out = the decoding of the wide text[0, n): narrowed with NarrowAscii and,
// when that gives at least one byte, decoded with Base64Decode.
void Base64DecodeWide(const char16_t* text, uint32_t n, std::vector<uint8_t>& out);

}  // namespace mw
