/*
 * Converts a list label to and from its 32-byte block, and limits a counter to a number the block
 * can hold. EncodeTo and DecodeFrom use the same offsets, so a field added to one must be added to
 * the other.
 */
#include "host/host_list_label.h"

#include "host/le_bytes.h"

namespace mw {

using namespace hostfmt;
using namespace hostlist;

// Several 16-bit fields start at odd offsets (5, 7, 9, 11), hence the byte-wise helpers.
void HostListLabel::EncodeTo(uint8_t* out) const {
    for (uint32_t i = 0; i < kSize; ++i) out[i] = 0;
    St16(out + kKind, kind);
    St16(out + kLevel, level);
    out[kSuffix] = suffix;
    St16(out + kFlags, flags);
    St16(out + kNumber, number);
    St16(out + kCharBefore, charBefore);
    St16(out + kCharAfter, charAfter);
    out[kBulletByte] = bulletByte;
    St16(out + kBulletSize, bulletSize);
    St16(out + kPrefixId, prefixId);
    St16(out + kSuffixId, suffixId);
    St16(out + kBullet, bullet);
    St16(out + kFontId, fontId);
    St32(out + kTextColour, textColour);
    St32(out + kShading, shading);
}

// Values are taken as found, with no range checks.
HostListLabel HostListLabel::DecodeFrom(const uint8_t* b) {
    HostListLabel l;
    l.kind = Ld16(b + kKind);
    l.level = Ld16(b + kLevel);
    l.suffix = b[kSuffix];
    l.flags = Ld16(b + kFlags);
    l.number = Ld16(b + kNumber);
    l.charBefore = Ld16(b + kCharBefore);
    l.charAfter = Ld16(b + kCharAfter);
    l.bulletByte = b[kBulletByte];
    l.bulletSize = Ld16(b + kBulletSize);
    l.prefixId = Ld16(b + kPrefixId);
    l.suffixId = Ld16(b + kSuffixId);
    l.bullet = Ld16(b + kBullet);
    l.fontId = Ld16(b + kFontId);
    l.textColour = Ld32(b + kTextColour);
    l.shading = Ld32(b + kShading);
    return l;
}

uint16_t ListLabelNumber(uint16_t kind, int64_t value) {
    // Roman 4001 shows 1; 4000 leaves 0, which also becomes 1, as does decimal 70000.
    if (kind == kKindUpperRoman || kind == kKindLowerRoman) value %= 4000;
    return (value >= 1 && value <= 0xFFFF) ? uint16_t(value) : uint16_t(1);
}

}  // namespace mw
