// The host form of a run's character attributes.
#include "import/text/run_format.h"

#include <algorithm>

#include "host/le_bytes.h"

namespace mw {

namespace {

// Underline positions (ST_Underline) the host distinguishes.
constexpr uint32_t kUnderlineDouble = 10;
// Shown by the host as a plain single underline, since HostUnderlineOf maps it together with
// kUnderlineSingle.
constexpr uint32_t kUnderlineThick = 13;
constexpr uint32_t kUnderlineWords = 17;

}  // namespace

uint8_t HostUnderlineOf(uint32_t kind) {
    switch (kind) {
        case kUnderlineDouble:
            return 2;
        case kUnderlineSingle:
        case kUnderlineThick:
            return 1;
        case kUnderlineWords:
            return 5;
        default:
            return 0;
    }
}

HostRunFormat MakeHostRunFormat(const CharAttrSet& a, const FontChoice& choice,
                                const FontRecord& font, uint32_t colour, uint32_t shading) {
    HostRunFormat out;
    MakeHostRunFormat(a, choice, font, colour, shading, out);
    return out;
}

void MakeHostRunFormat(const CharAttrSet& a, const FontChoice& choice, const FontRecord& font,
                       uint32_t colour, uint32_t shading, HostRunFormat& out) {
    HostCharFormat& format = out.format;
    // The font record is written first, because the charset, height, weight and style bytes set
    // below replace parts of it.
    font.ToCharFormat(format);
    uint8_t& charset = format.bytes[HostCharFormat::kCharset];
    // A font record with charset 0 takes the charset of the font choice, provided that it lies
    // below kCharsetLeftBidi. The next test turns the Mac charset and the left-bidi marker back
    // into 0.
    if (charset == 0 && choice.effectiveCharset < kCharsetLeftBidi) {
        charset = choice.effectiveCharset;
    }
    if (charset == kCharsetMac || choice.effectiveCharset == kCharsetLeftBidi) charset = 0;

    // Right-to-left and complex-script runs take the complex-script values.
    const bool complex = (a.flags & (kRunRtl | kRunCs)) != 0;
    const bool bold = (a.flags & (complex ? kRunBoldCs : kRunBold)) != 0;
    const bool italic = (a.flags & (complex ? kRunItalicCs : kRunItalic)) != 0;
    const uint32_t size = complex ? a.csSize : a.size;
    // Half-points times 10 are twips, stored as a negative height: size 24 (12 points) gives -240.
    // The cap of 3276 gives at most -32760, which still fits the 16-bit field.
    const int32_t height = -static_cast<int32_t>(std::min<uint32_t>(size, 3276) * 10);
    hostfmt::St16(&format.bytes[HostCharFormat::kHeight],
                  static_cast<uint16_t>(static_cast<int16_t>(height)));
    hostfmt::St16(&format.bytes[HostCharFormat::kWeight], bold ? 700 : 400);
    format.bytes[HostCharFormat::kItalic] = italic ? 1 : 0;
    format.bytes[HostCharFormat::kUnderline] = HostUnderlineOf(a.underline);
    format.bytes[HostCharFormat::kStrikeOut] =
        (a.flags & (kRunStrike | kRunDoubleStrike)) != 0 ? 1 : 0;

    const bool language =
        choice.language != 0 && choice.language != kLanguageNone && choice.language != 0xFFFF;
    // The three ways of saying "no language" all become 0, the one value HostRunFormat uses for
    // it.
    out.language = language ? choice.language : 0;
    // Half-points become twips: 6 gives 60, and 200 gives 2000, cut to 960. The product is taken
    // in 64 bits so that an extreme position cannot overflow before the clamp.
    out.position = static_cast<int16_t>(std::clamp<int64_t>(int64_t{a.position} * 10, -960, 960));
    out.colour = colour;
    out.shading = shading;
    out.scale = static_cast<uint16_t>(std::clamp<uint32_t>(a.scale, 1, 600));
    out.spacing = static_cast<int16_t>(std::clamp(a.spacing, -31680, 31680));
    out.effects = 0;
    if (a.vertAlign == 1) {
        out.effects |= kEffectSubscript;
    } else if (a.vertAlign == 2) {
        out.effects |= kEffectSuperscript;
    }
    // When both are set, full capitals win and the small capitals bit stays clear.
    if ((a.flags & kRunCaps) != 0) {
        out.effects |= kEffectCaps;
    } else if ((a.flags & kRunSmallCaps) != 0) {
        out.effects |= kEffectSmallCaps;
    }
}

}  // namespace mw
