// The host's form of a run's character attributes: the one conversion from a
// CharAttrSet (with its font choice) that both the runs of a story and the
// character part of a host style record use.
#pragma once

#include <cstdint>

#include "host/host_records.h"
#include "import/props/attr_sets.h"
#include "import/text/fonts.h"

namespace mw {

// The host's automatic text colour and its "no shading" value.
inline constexpr uint32_t kHostAutoText = 0x40000000u;
inline constexpr uint32_t kHostNoShading = 0x50000000u;

// The run effects bits of HostRunFormat::effects.
inline constexpr uint8_t kEffectSuperscript = 0x01;
inline constexpr uint8_t kEffectSubscript = 0x02;
inline constexpr uint8_t kEffectCaps = 0x10;
inline constexpr uint8_t kEffectSmallCaps = 0x20;

struct HostRunFormat {
    // Font, charset, height, weight, italic, underline and strike-out.
    HostCharFormat format;
    uint16_t language = 0;  // 0 none
    int16_t position = 0;   // vertical shift, twips, -960..960
    uint32_t colour = kHostAutoText;
    uint32_t shading = kHostNoShading;
    uint16_t scale = 100;  // percent, 1..600
    int16_t spacing = 0;   // twips, -31680..31680
    uint8_t effects = 0;   // kEffect* bits
};

// The host underline of an ST_Underline position: 2 double, 1 single and
// thick, 5 words, 0 for every other kind.
uint8_t HostUnderlineOf(uint32_t kind);

// The host form of `a` under `choice`, whose font record is `font`;
// `colour` and `shading` are the run's text colour and shading as resolved
// by the caller (theme colours and shading patterns applied, host automatic
// values for automatic ones).
HostRunFormat MakeHostRunFormat(const CharAttrSet& a, const FontChoice& choice,
                                const FontRecord& font, uint32_t colour, uint32_t shading);

}  // namespace mw
