/*
 * Builds and reads the fixed-layout style records of the host format. On the way out,
 * SetParaFormat splits a paragraph format over four fields of a HostStyleHead, and Encode lays the
 * head and name out as one byte vector. On the way in, DecodeFrom has to succeed first: it checks
 * the lengths and points the record at the caller's bytes. The accessors then load straight from
 * those bytes without checks of their own, so the buffer must outlive the record.
 */
#include "host/host_style_record.h"

#include <algorithm>

#include "host/le_bytes.h"

namespace mw {

using namespace hostfmt;
using namespace hoststyle;

void HostStyleHead::SetParaFormat(const HostParaFormat& f) {
    std::copy_n(f.bytes.data(), kTabSlots - kParaFormat, paraFormat.data());
    // Cleared because the loop ORs two leaders into each byte; a second call on the same head
    // would otherwise mix old and new bits.
    leaders.fill(0);
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        const uint8_t* t = &f.bytes[HostParaFormat::kTabs + HostParaFormat::kTabSize * i];
        std::copy_n(
            t + 1, HostParaFormat::kHostTabSize,
            paraFormat.data() + (kTabSlots - kParaFormat) + HostParaFormat::kHostTabSize * i);
        // Only the low four bits of a tab's first byte are kept. Slot 3 with leader 2 puts 0x20 in
        // leaders[1], beside slot 2's low half.
        const uint8_t leader = t[0] & 0x0F;
        leaders[i / 2] |= (i % 2 == 0) ? leader : uint8_t(leader << 4);
    }
    std::copy_n(&f.bytes[HostParaFormat::kListBlock], HostParaFormat::kListBlockSize,
                listBlock.data());
    outline = f.bytes[HostParaFormat::kOutline];
}

std::vector<uint8_t> HostStyleRecord::Encode(const HostStyleHead& head, std::u16string_view name) {
    const uint32_t nameBytes = uint32_t(name.size() + 1) * 2;
    const uint32_t size = kHeadSize + nameBytes;
    // The zero fill supplies the name's terminator and the head bytes that no store below reaches,
    // 250 to 255 and 258. A six-unit name takes 14 bytes, which makes the record 288 long.
    std::vector<uint8_t> record(size, 0);
    uint8_t* r = record.data();
    St32(r + kSize, size);
    St16(r + kType, head.type);
    St16(r + kFlags, head.flags);
    St16(r + kBasedOn, head.basedOn);
    std::copy(head.charFormat.bytes.begin(), head.charFormat.bytes.end(), r + kCharFormat);
    St16(r + kPosition, uint16_t(head.position));
    St32(r + kColour, head.colour);
    St32(r + kShading, head.shading);
    std::copy(head.paraFormat.begin(), head.paraFormat.end(), r + kParaFormat);
    std::copy(head.listBlock.begin(), head.listBlock.end(), r + kListBlock);
    St16(r + kNext, head.next);
    St16(r + kNameBytes, uint16_t(nameBytes));
    St16(r + kPropertyMask, head.propertyMask);
    St16(r + kBuiltinIndex, head.builtinIndex);
    r[kEffects] = head.effects;
    r[kOutline] = head.outline;
    std::copy(head.leaders.begin(), head.leaders.end(), r + kLeaders);
    St16(r + kLanguage, head.language);
    St16(r + kScale, head.scale);
    St16(r + kSpacing, uint16_t(head.spacing));
    for (size_t i = 0; i < name.size(); ++i) St16(r + kHeadSize + 2 * i, uint16_t(name[i]));
    return record;
}

bool HostStyleRecord::DecodeFrom(const uint8_t* p, const uint8_t* limit, HostStyleRecord* out) {
    if (!p || !limit || limit < p || size_t(limit - p) < kHeadSize) return false;
    const uint32_t size = Ld32(p + kSize);
    const uint32_t nameBytes = Ld16(p + kNameBytes);
    // A size beyond head plus name is accepted: with 14 name bytes, 288 is the least that passes.
    // On failure out keeps its old contents.
    if (size > size_t(limit - p) || size < uint64_t(kHeadSize) + nameBytes) return false;
    out->bytes = p;
    out->size = size;
    return true;
}

uint16_t HostStyleRecord::Type() const {
    return Ld16(bytes + kType);
}
uint16_t HostStyleRecord::Flags() const {
    return Ld16(bytes + kFlags);
}
int16_t HostStyleRecord::BasedOn() const {
    return LdI16(bytes + kBasedOn);
}
uint16_t HostStyleRecord::Next() const {
    return Ld16(bytes + kNext);
}
uint16_t HostStyleRecord::PropertyMask() const {
    return Ld16(bytes + kPropertyMask);
}
uint16_t HostStyleRecord::BuiltinIndex() const {
    return Ld16(bytes + kBuiltinIndex);
}
int16_t HostStyleRecord::Position() const {
    return LdI16(bytes + kPosition);
}
uint32_t HostStyleRecord::Colour() const {
    return Ld32(bytes + kColour);
}
uint32_t HostStyleRecord::Shading() const {
    return Ld32(bytes + kShading);
}
uint8_t HostStyleRecord::Effects() const {
    return bytes[kEffects];
}
uint8_t HostStyleRecord::Outline() const {
    return bytes[kOutline];
}
uint16_t HostStyleRecord::Language() const {
    return Ld16(bytes + kLanguage);
}
uint16_t HostStyleRecord::Scale() const {
    return Ld16(bytes + kScale);
}
int16_t HostStyleRecord::Spacing() const {
    return LdI16(bytes + kSpacing);
}

std::u16string HostStyleRecord::Name() const {
    std::u16string name;
    // An odd byte count rounds down, so the loop stays inside the name bytes that DecodeFrom
    // checked.
    const uint32_t units = Ld16(bytes + kNameBytes) / 2;
    for (uint32_t i = 0; i < units; ++i) {
        const char16_t c = char16_t(Ld16(bytes + kHeadSize + 2 * i));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

void HostStyleRecord::CharFormat(HostCharFormat& out) const {
    ConvertHostCharFormat(out, bytes + kCharFormat, bytes + kCharFormatExt, 0);
}

// The level comes from the caller; the byte stored in the record is not consulted here and is read
// through Outline().
void HostStyleRecord::ParaFormat(HostParaFormat& out, uint8_t outline) const {
    ConvertStyleParaFormat(out, bytes + kParaFormat, bytes + kListBlock, bytes + kLeaders, outline);
}

}  // namespace mw
