/*
 * Converts bytes to Base64 text and back. Both encoding overloads share one template, and the
 * decoder uses a table built at compile time from the same alphabet, so the two directions agree.
 * The raw-buffer functions do the work in memory the caller has sized; the container versions do
 * that sizing. Wide text is narrowed to bytes first and then decoded like any other.
 */
#include "common/base64.h"

#include "common/memory.h"

namespace mw {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xFF;

// Value of each character from '+' to 'z'; kNotInAlphabet for the gaps.
struct DecodeTable {
    // Covers all 256 byte values, so any input byte can index it without a range check.
    uint8_t value[256];
    constexpr DecodeTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = kNotInAlphabet;
        for (int i = 0; i < 64; ++i)
            value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
};
constexpr DecodeTable kDecode;

template <typename Char>
void EncodeTo(const uint8_t* data, uint32_t n, Char* out) {
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        *out++ = static_cast<Char>(kAlphabet[(v >> 18) & 63]);
        *out++ = static_cast<Char>(kAlphabet[(v >> 12) & 63]);
        *out++ = static_cast<Char>(kAlphabet[(v >> 6) & 63]);
        *out++ = static_cast<Char>(kAlphabet[v & 63]);
    }
    // The one or two bytes left fill the top of a 24-bit group. The single byte 0x4D gives
    // 0x4D0000, so indexes 19 and 16, written as "TQ==".
    const uint32_t rest = n - i;
    if (rest == 0) return;
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    *out++ = static_cast<Char>(kAlphabet[(v >> 18) & 63]);
    *out++ = static_cast<Char>(kAlphabet[(v >> 12) & 63]);
    *out++ = static_cast<Char>(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    *out++ = static_cast<Char>('=');
}

}  // namespace

void Base64EncodeTo(const uint8_t* data, uint32_t n, char* out) {
    EncodeTo(data, n, out);
}
void Base64EncodeTo(const uint8_t* data, uint32_t n, char16_t* out) {
    EncodeTo(data, n, out);
}

void Base64Encode(const uint8_t* data, uint32_t n, std::string& out) {
    out.clear();
    out.reserve(uint64_t{n} * 4 / 3);
    if (data == nullptr || n == 0) return;
    out.resize(Base64EncodedLength(n));
    Base64EncodeTo(data, n, out.data());
}

uint32_t Base64DecodeTo(const uint8_t* text, uint32_t n, uint8_t* out) {
    uint32_t count = 0;
    uint32_t group = 0;
    uint32_t values = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = text[i];
        if (c == '=') break;
        const uint8_t v = kDecode.value[c];
        if (v == kNotInAlphabet) continue;
        group = (group << 6) | v;
        if (++values == 4) {
            out[count++] = static_cast<uint8_t>(group >> 16);
            out[count++] = static_cast<uint8_t>(group >> 8);
            out[count++] = static_cast<uint8_t>(group);
            group = 0;
            values = 0;
        }
    }
    // Three characters carry 18 bits, two bytes and two spare bits; two carry 12 bits, one byte
    // and four spare. The shifts drop the spare bits unchecked: "TQ==" leaves group at 0x4D0, and
    // shifting by 4 gives 0x4D.
    if (values == 3) {
        out[count++] = static_cast<uint8_t>(group >> 10);
        out[count++] = static_cast<uint8_t>(group >> 2);
    } else if (values == 2) {
        out[count++] = static_cast<uint8_t>(group >> 4);
    }
    // An unfinished group still holds bits of the decoded value.
    SecureZero(&group, sizeof group);
    return count;
}

void Base64Decode(const uint8_t* text, uint32_t n, std::vector<uint8_t>& out) {
    out.clear();
    out.resize(Base64DecodedBound(n));
    // The decoder runs before this resize, so it writes into the full-size buffer and its count
    // then cuts off the slack.
    out.resize(n == 0 ? 0 : Base64DecodeTo(text, n, out.data()));
}

uint32_t NarrowAsciiTo(const char16_t* text, uint32_t n, uint8_t* out) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && text[i] != 0; ++i) {
        if (text[i] >= 0x100) {
            // Wipes what was already copied, so a rejected text leaves nothing in the buffer. The
            // 0 returned looks the same as for empty text.
            SecureZero(out, count);
            return 0;
        }
        out[count++] = static_cast<uint8_t>(text[i]);
    }
    return count;
}

uint32_t NarrowAscii(const char16_t* text, uint32_t n, std::vector<uint8_t>& out) {
    out.clear();
    out.resize(n);
    out.resize(n == 0 ? 0 : NarrowAsciiTo(text, n, out.data()));
    return static_cast<uint32_t>(out.size());
}

void Base64DecodeWide(const char16_t* text, uint32_t n, std::vector<uint8_t>& out) {
    out.clear();
    std::vector<uint8_t> narrow;
    if (NarrowAscii(text, n, narrow) > 0) {
        Base64Decode(narrow.data(), static_cast<uint32_t>(narrow.size()), out);
    }
}

}  // namespace mw
