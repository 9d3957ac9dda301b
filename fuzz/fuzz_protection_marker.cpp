// Parses the input (UTF-16LE code units; an odd last byte asks for the
// algorithm completion with hashing) as a protection marker string and writes
// the record back. The written marker need not read back to the same text
// (an unknown name is written as an empty field, which reads as the default),
// but the text written from that reading is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protection/protection_record.h"

namespace {

// Passwords are checked only against markers whose hash is cheap to compute.
constexpr int32_t kMaxCheckedSpinCount = 1000;

std::string Utf8ish(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string marker(size / 2, u'\0');
    for (size_t i = 0; i < marker.size(); ++i)
        marker[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const bool complete = (size % 2) != 0;

    mw::ProtectionRecord record;
    if (record.FromMarkerString(marker, complete) != S_OK) return 0;
    if (record.SpinCount() <= kMaxCheckedSpinCount) {
        (void)record.CheckPassword(u"x", 1);
        (void)record.CheckPassword(nullptr, 0);
    }
    mw::SecretString written;
    if (record.WriteMarkerString(written) != S_OK) return 0;
    mw::ProtectionRecord reread;
    if (reread.FromMarkerString(written.View(), false) != S_OK) {
        std::fprintf(stderr, "written marker does not parse: %s\n",
                     Utf8ish(written.View()).c_str());
        std::abort();
    }
    mw::SecretString first;
    if (reread.WriteMarkerString(first) != S_OK) std::abort();

    mw::ProtectionRecord again;
    if (again.FromMarkerString(first.View(), false) != S_OK) {
        std::fprintf(stderr, "written marker does not parse: %s\n", Utf8ish(first.View()).c_str());
        std::abort();
    }
    mw::SecretString second;
    if (again.WriteMarkerString(second) != S_OK || second.View() != first.View()) {
        std::fprintf(stderr, "marker is not a fixed point:\n%s\n%s\n",
                     Utf8ish(first.View()).c_str(), Utf8ish(second.View()).c_str());
        std::abort();
    }
    return 0;
}
