// A package written as plain text, so that the fuzzer's mutations reach the
// XML of the parts instead of breaking their deflate streams and checksums:
// each entry starts with a line "@@NAME" and runs up to the next "\n@@" or
// the end of the input. The entries are stored (not deflated) in a zip
// archive with correct checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/zip_fixture.h"

namespace mwfuzz {

constexpr std::string_view kPartsMarker = "@@";

inline bool IsPartsForm(const uint8_t* data, size_t size) {
    return size >= kPartsMarker.size() &&
           std::string_view(reinterpret_cast<const char*>(data), kPartsMarker.size()) ==
               kPartsMarker;
}

// REQUIRES: IsPartsForm(data, size).
inline std::string PartsToZip(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mwtest::ZipBuilder zip;
    size_t pos = kPartsMarker.size();
    while (pos <= text.size()) {
        const size_t lineEnd = text.find('\n', pos);
        const std::string_view name =
            text.substr(pos, lineEnd == std::string_view::npos ? std::string_view::npos
                                                               : lineEnd - pos);
        size_t next = std::string_view::npos;
        std::string_view content;
        if (lineEnd != std::string_view::npos) {
            next = text.find("\n@@", lineEnd + 1);
            content = text.substr(lineEnd + 1, next == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : next - lineEnd - 1);
        }
        zip.Add(std::string(name), std::string(content), false);
        if (next == std::string_view::npos) break;
        pos = next + 1 + kPartsMarker.size();
    }
    return zip.Build();
}

}  // namespace mwfuzz
