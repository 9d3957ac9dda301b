// The numbering export's model: the levels, abstract definitions and
// instances made from the host's per-paragraph list formats, and the list
// states that continue or restart the numbers of a story.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/host_records.h"

namespace mw {

// One level of a definition or an instance override.
struct ExportListLevel {
    static constexpr uint32_t kUsed = 0x01, kHasStyle = 0x02, kRestart = 0x04, kLegal = 0x08,
                              kBullet = 0x40, kLabelFontNamed = 0x80;
    std::array<uint8_t, HostParaFormat::kListBlockSize> host{};  // the host list block
    uint32_t numberFormat = 3;            // host list kind: 2 bullet, 3..7 numbered
    uint32_t level = 0;                   // 0..8
    uint32_t start = 1;                   // start value, or the bullet character
    uint32_t labelSize = 0x80000000;      // half-points, 0x80000000 unset
    uint32_t prefixId = 0, suffixId = 0;  // list-text table ids
    int32_t leftIndent = 0, firstIndent = 0;
    uint32_t style = 0;  // paragraph style entry
    uint32_t flags = 0;
    uint32_t fontEntry = 0;
    uint32_t colour = 0x40000000, shading = 0x50000000;
    uint8_t suffixChar = 9;
    uint16_t weight = 400;
    uint8_t italic = 0, strike = 0, underline = 0;
};

struct ExportListDefinition {
    static constexpr uint32_t kLegal = 0x1, kMultilevel = 0x2, kBullet = 0x4, kForStyle = 0x8;
    std::array<ExportListLevel, 9> levels;
    uint32_t firstInstance = 0, lastInstance = 0;
    uint32_t flags = 0;
};

struct ExportListInstance {
    uint32_t definition = 0;  // 1-based
    uint32_t overrideCount = 0;
    std::vector<ExportListLevel> overrides;  // 9 once the first override is needed
};

struct ExportListState {
    std::array<std::array<uint32_t, 8>, 9> counters{};
    std::array<uint32_t, 9> instance{};
    std::array<uint8_t, 9> restart{};
    uint32_t lastLevel = 0;
    void Clear() { *this = ExportListState(); }
};

struct ExportNumbering {
    std::vector<ExportListDefinition> definitions;
    std::vector<ExportListInstance> instances;
    ExportListState state;
    uint32_t styleDefinitions = 0;  // definitions made when the styles were made
};

}  // namespace mw
