// The host's form of a run's character attributes: the one conversion from a
// CharAttrSet (with its font choice) that both the runs of a story and the
// character part of a host style record use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fixed_bytes.h"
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
// The same, written over every member of `out`.
void MakeHostRunFormat(const CharAttrSet& a, const FontChoice& choice, const FontRecord& font,
                       uint32_t colour, uint32_t shading, HostRunFormat& out);

// The host form of the last run recorded and what it was made from, so that
// a run of the same attributes under the same choice and fonts (a paragraph's
// mark mostly repeats its last run) takes it instead of building it again.
// Only what the form reads is compared: the run's attributes but its style
// and language list, the choice's font, charset and language, and the font
// list's revision (ImportFonts::Revision). The theme that colours and
// shadings resolve through is read before any run.
class RunFormatMemo {
  public:
    // The kept form when it was made from the same inputs; null otherwise.
    const HostRunFormat* Find(const CharAttrSet& a, const FontChoice& choice,
                              uint64_t fontsRevision) const {
        // One test over everything compared: the attribute block as bytes,
        // the other members' differences gathered before the branch.
        const Key& k = key_;
        const uint64_t diff = ((a.flags ^ k.flags) | (choice.fontIndex ^ k.fontIndex) |
                               static_cast<uint32_t>(choice.language ^ k.language) |
                               static_cast<uint32_t>(choice.effectiveCharset ^ k.effectiveCharset)) |
                              (fontsRevision ^ k.fontsRevision);
        const bool same = known_ & (diff == 0) &
                          SameFixedBytes<kAttrBytes>(AttrBlock(a), k.attrs);
        return same ? &form_ : nullptr;
    }
    // Takes `a`, `choice` and `fontsRevision` as the inputs of the kept form
    // and returns it for the caller to make from them (every member written).
    HostRunFormat& Remake(const CharAttrSet& a, const FontChoice& choice,
                          uint64_t fontsRevision) {
        std::memcpy(key_.attrs, AttrBlock(a), kAttrBytes);
        key_.flags = a.flags;
        key_.fontIndex = choice.fontIndex;
        key_.language = choice.language;
        key_.effectiveCharset = choice.effectiveCharset;
        key_.fontsRevision = fontsRevision;
        known_ = true;
        runKnown_ = false;
        return form_;
    }
    // The run last recorded from the kept form (see KeepRun); null when the
    // form was remade since.
    const TextRun* KeptRun() const { return runKnown_ ? &run_ : nullptr; }
    // Keeps `run`, made from the kept form with no field attribute and no
    // field result mode, so that a run of the same form, format and style
    // is recorded as this one.
    void KeepRun(const TextRun& run) {
        run_ = run;
        runKnown_ = true;
    }

  private:
    // The members from colour to vertAlign (colours, theme colour, shade and
    // tint, spacing, scale, position, sizes, highlight, underline, shading
    // and vertical alignment) lie together without padding and compare as
    // one block.
    static constexpr size_t kAttrFirst = offsetof(CharAttrSet, colour);
    static constexpr size_t kAttrBytes =
        offsetof(CharAttrSet, vertAlign) + sizeof(uint32_t) - kAttrFirst;
    static_assert(kAttrBytes == 12 * sizeof(uint32_t) + sizeof(Shading) &&
                  sizeof(Shading) == 9 * sizeof(uint32_t));
    static const uint8_t* AttrBlock(const CharAttrSet& a) {
        return reinterpret_cast<const uint8_t*>(&a) + kAttrFirst;
    }

    struct Key {
        uint8_t attrs[kAttrBytes] = {};
        uint32_t flags = 0;
        uint32_t fontIndex = 0;
        uint16_t language = 0;
        uint8_t effectiveCharset = 0;
        uint64_t fontsRevision = 0;
    };

    Key key_;
    HostRunFormat form_;
    TextRun run_;
    bool known_ = false;
    bool runKnown_ = false;
};

}  // namespace mw
