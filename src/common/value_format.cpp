/*
 * Turns integers and bytes into UTF-16 digits in the caller's buffers, and scales integers as a *
 * b / c. The formatters of single integers go through WriteDigits, which sees only unsigned
 * magnitudes, so signs are handled before it is called. The string appenders build on FormatUInt,
 * and MulDiv narrows the result of MulDiv64. No state is kept between calls and no buffer size is
 * checked, so the sizes in the header are the caller's duty.
 */
#include "common/value_format.h"

#include <cmath>
#include <limits>

namespace mw {

namespace {

constexpr char16_t kLowerDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char16_t kUpperHex[] = u"0123456789ABCDEF";

// Writes the digits of value in radix, at least minDigits of them, with the
// given digit set, and a terminator; returns the position of the terminator.
char16_t* WriteDigits(char16_t* out, uint32_t value, uint32_t radix, uint32_t minDigits,
                      const char16_t* digits) {
    // Radix 2 is the longest case, with 32 digits for a 32-bit value, so this suffices while radix
    // is at least 2 and minDigits at most 32.
    char16_t reversed[32];
    uint32_t n = 0;
    // The body runs once even for 0, which therefore gives "0" and not an empty text.
    do {
        reversed[n++] = digits[value % radix];
        value /= radix;
    } while (value != 0);
    while (n < minDigits) reversed[n++] = u'0';
    while (n > 0) *out++ = reversed[--n];
    *out = 0;
    return out;
}

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t Saturate(__int128 value) {
    if (value > kInt64Max) return kInt64Max;
    if (value < kInt64Min) return kInt64Min;
    return static_cast<int64_t>(value);
}

}  // namespace

char16_t* FormatInt(char16_t* buffer, int32_t value) {
    char16_t* out = buffer;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = u'-';
        // Unsigned negation works for every value: -2147483648 gives the magnitude 2147483648,
        // which an int32_t could not hold.
        magnitude = 0u - magnitude;
    }
    WriteDigits(out, magnitude, 10, 1, kLowerDigits);
    return buffer;
}

char16_t* FormatUInt(char16_t* buffer, uint32_t value) {
    WriteDigits(buffer, value, 10, 1, kLowerDigits);
    return buffer;
}

char16_t* FormatHex8(char16_t* buffer, uint32_t value) {
    WriteDigits(buffer, value, 16, 8, kUpperHex);
    return buffer;
}

char16_t* FormatHex4(char16_t* buffer, uint32_t value) {
    WriteDigits(buffer, value, 16, 4, kUpperHex);
    return buffer;
}

char16_t* FormatHex10(char16_t* buffer, const uint8_t bytes[10]) {
    for (int i = 0; i < 10; ++i) {
        buffer[2 * i] = kUpperHex[bytes[i] >> 4];
        buffer[2 * i + 1] = kUpperHex[bytes[i] & 0x0F];
    }
    buffer[20] = 0;
    return buffer;
}

char16_t* FormatIntRadix(uint32_t value, char16_t* buffer, uint32_t radix, bool negative) {
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    char16_t* out = buffer;
    if (negative) {
        *out++ = u'-';
        // With negative set, 0xFFFFFFFF becomes 1 and the text is "-1".
        value = 0u - value;
    }
    WriteDigits(out, value, radix, 1, kLowerDigits);
    return buffer;
}

uint32_t AppendUnsignedText(std::u16string& s, uint32_t n) {
    char16_t text[kIntTextSize];
    s += FormatUInt(text, n);
    return n + 1;
}

uint32_t AppendNumberSuffix(std::u16string_view base, std::u16string& out, uint32_t n) {
    // Built apart from out because base may be a view into out, which is replaced only once base
    // has been read.
    std::u16string result(base);
    const uint32_t next = AppendUnsignedText(result, n);
    out = std::move(result);
    return next;
}

int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
    if (a == 0 || b == 0 || c == 0) return 0;
    __int128 product = static_cast<__int128>(a) * b;
    if (product >= kInt64Min && product <= kInt64Max) {
        // Widened before the sign is dropped, since negating the smallest int64_t would overflow.
        // Adding half the divisor away from zero rounds the truncating division: 7 * 1 / 2 becomes
        // (7 + 1) / 2 = 4, and -7 gives -4.
        const __int128 divisor = c;
        const __int128 half = (divisor < 0 ? -divisor : divisor) / 2;
        // The rounding term saturates at the i64 limits.
        product = Saturate(product < 0 ? product - half : product + half);
        // The quotient can still leave the range: the smallest int64_t divided by -1 is 2^63.
        return Saturate(product / divisor);
    }
    const double quotient =
        static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
    const double rounded = quotient < 0 ? std::ceil(quotient - 0.5) : std::floor(quotient + 0.5);
    // 2^63 is exact as a double but one too large for int64_t, hence >= here; -2^63 is a valid
    // result, hence the strict test below. Casting a double outside the range would be undefined.
    if (rounded >= 9223372036854775808.0) return kInt64Max;
    if (rounded < -9223372036854775808.0) return kInt64Min;
    return static_cast<int64_t>(rounded);
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    // An i32 product always fits in 64 bits, so MulDiv64 rounds it exactly.
    const int64_t q = MulDiv64(a, b, c);
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return static_cast<int32_t>(q);
}

}  // namespace mw
