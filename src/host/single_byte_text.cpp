#include "host/single_byte_text.h"

#include <unicode/ucnv.h>

#include <memory>
#include <string>

namespace mw {

namespace {

// Windows-1252 bytes 0x80..0x9F; the undefined ones map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

std::unique_ptr<UConverter, ConverterCloser> OpenConverter(uint32_t codePage) {
    UErrorCode status = U_ZERO_ERROR;
    std::string name = "windows-" + std::to_string(codePage);
    UConverter* c = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        name = "ibm-" + std::to_string(codePage);
        c = ucnv_open(name.c_str(), &status);
        if (U_FAILURE(status)) c = nullptr;
    }
    return std::unique_ptr<UConverter, ConverterCloser>(c);
}

}  // namespace

uint32_t HostAnsiCodePage() {
    return 1252;
}

bool IsKnownCodePage(uint32_t codePage) {
    if (codePage == 1252) return true;
    if (codePage == 0 || codePage > 65535) return false;
    return OpenConverter(codePage) != nullptr;
}

std::optional<std::u16string> DecodeSingleByteText(uint32_t codePage, const uint8_t* bytes,
                                                   size_t n) {
    std::u16string out;
    if (codePage == 1252) {
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            out[i] = (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
        }
        return out;
    }
    auto conv = OpenConverter(codePage);
    if (!conv) return std::nullopt;
    if (n == 0) return out;
    if (n > (size_t(1) << 28)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    out.resize(n * 2 + 2);
    const int32_t len =
        ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                      reinterpret_cast<const char*>(bytes), int32_t(n), &status);
    if (U_FAILURE(status) || len < 0) return std::nullopt;
    out.resize(size_t(len));
    return out;
}

}  // namespace mw
