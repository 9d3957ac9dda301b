#include <algorithm>
#include <cstdlib>

#include "export/property_writers.h"

namespace mw {

bool IsColourWord(uint32_t colour) {
    return colour == 0x40000000 || colour == 0x50000000 || colour == 0x80000000 ||
           colour == 0xFF000000;
}

void FormatColourText(uint32_t colour, std::u16string& out, bool hash) {
    out.clear();
    if (IsColourWord(colour)) {
        out = u"auto";
        return;
    }
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    if (hash) out.push_back(u'#');
    for (int i = 0; i < 3; ++i) {
        const uint32_t byte = (colour >> (8 * i)) & 0xFF;
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
}

uint32_t BorderWidthEighths(uint32_t twips) {
    if (twips == 0) return 0;
    if (twips < 4) return 1;
    return std::min<uint32_t>((twips * 8 + 10) / 20, 255);
}

uint32_t BorderSpacePoints(uint32_t twips) {
    return std::min<uint32_t>((twips + 10) / 20, 31);
}

uint32_t FontSizeHalfPoints(int32_t height) {
    if (height == 0) return 0;
    const uint32_t magnitude = uint32_t(std::abs(int64_t(height)));
    return std::max<uint32_t>(1, (magnitude + 5) / 10);
}

int32_t PositionHalfPoints(int32_t twips) {
    const int64_t t = twips;
    return int32_t(t >= 0 ? (t + 5) / 10 : -((-t + 5) / 10));
}

LineSpacingValue ConvertLineSpacing(uint16_t value, bool exact) {
    constexpr uint32_t kMaxLine = 31680;
    if (value & 0x8000)
        return {std::min<uint32_t>(value & 0x7FFF, kMaxLine), exact ? u"exact" : u"atLeast"};
    // MulDiv(value, 240, 100), rounded half away from zero.
    const uint32_t line = (uint32_t(value) * 240 + 50) / 100;
    return {std::min(line, kMaxLine), u"auto"};
}

std::u16string_view UnderlineValue(uint8_t code) {
    if (code & 0x04) return u"words";
    switch (code) {
        case 1:
            return u"single";
        case 2:
            return u"double";
        case 8:
            return u"wave";
        default:
            return u"none";
    }
}

std::u16string_view TabTypeValue(uint8_t type) {
    switch (type) {
        case 2:
        case 5:
            return u"right";
        case 3:
            return u"center";
        case 4:
            return u"decimal";
        case 32:
            return u"clear";
        default:
            return u"left";
    }
}

std::u16string_view TabLeaderValue(uint8_t code) {
    switch (code) {
        case 1:
            return u"dot";
        case 2:
            return u"middleDot";
        case 3:
            return u"hyphen";
        case 4:
            return u"underscore";
        default:
            return {};
    }
}

uint32_t OutlineLevelValue(uint8_t level) {
    if (level == 0) return 9;
    if (level <= 9) return level - 1u;
    return 8;
}

std::u16string_view JustificationValue(uint16_t flags, bool rightToLeft) {
    switch (flags & kParaAlignment) {
        case 0x0000:
            return rightToLeft ? u"right" : u"left";
        case 0x4000:
            return rightToLeft ? u"left" : u"right";
        case 0x8000:
            return u"center";
        default:
            return (flags & kParaKashida) ? u"mediumKashida" : u"both";
    }
}

std::u16string_view NumberFormatName(uint32_t kind) {
    switch (kind) {
        case 2:
            return u"bullet";
        case 3:
            return u"decimal";
        case 4:
            return u"lowerLetter";
        case 5:
            return u"upperLetter";
        case 6:
            return u"upperRoman";
        case 7:
            return u"lowerRoman";
        default:
            return u"none";
    }
}

}  // namespace mw
