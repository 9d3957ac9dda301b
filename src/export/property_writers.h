// The paragraph and run property writers (members of CExporter, declared in
// exporter.h) and the value conversions they use: colour text, border widths
// and spacing, font sizes, vertical positions, line spacing, underline, tab
// and alignment names, outline levels. The conversions are pure functions of
// host values, shared by the styles, numbering and story writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/host_records.h"
#include "host/le_bytes.h"

namespace mw {

struct ExportStyleEntry;

// True for the four colour words 0x40000000, 0x50000000, 0x80000000 and
// 0xFF000000, which every exported colour attribute writes as "auto".
bool IsColourWord(uint32_t colour);

// out = "auto" for a colour word, else six upper-case hexadecimal digits in
// red, green, blue order (the COLORREF's low, middle and high bytes), with a
// leading "#" when `hash` is set.
void FormatColourText(uint32_t colour, std::u16string& out, bool hash);

// A border width in twips as eighths of a point: (w x 8 + 10) / 20 for 4 twips
// or more (at most 255), 1 for 1 to 3 twips, 0 for 0.
uint32_t BorderWidthEighths(uint32_t twips);

// A border spacing in twips as points: (s + 10) / 20, at most 31.
uint32_t BorderSpacePoints(uint32_t twips);

// A host font height in twips (negative: character height) as half-points:
// max(1, (|h| + 5) / 10); 0 when there is no height (h == 0), in which case
// no size is written.
uint32_t FontSizeHalfPoints(int32_t height);

// A vertical position in twips as half-points, rounded half away from zero.
int32_t PositionHalfPoints(int32_t twips);

// w:spacing line and lineRule of a host line-spacing value: bit 15 set gives
// the low 15 bits in twips with "exact" (exact set) or "atLeast"; otherwise
// the percent value as 240ths of a line (MulDiv(v, 240, 100)) with "auto".
// The line is at most 31680.
struct LineSpacingValue {
    uint32_t line;
    std::u16string_view rule;
};
LineSpacingValue ConvertLineSpacing(uint16_t value, bool exact);

// w:u val of a non-zero host underline code: "words" (bit 0x04), "single" (1),
// "double" (2), "wave" (8), "none" for any other code.
std::u16string_view UnderlineValue(uint8_t code);

// w:tab val of a host tab type: "right" for 2 and 5, "center" 3, "decimal" 4,
// "clear" 32, "left" for every other type.
std::u16string_view TabTypeValue(uint8_t type);

// w:tab leader of a host leader code: 1 "dot", 2 "middleDot", 3 "hyphen", 4
// "underscore"; empty (no attribute) for 0 and unknown codes.
std::u16string_view TabLeaderValue(uint8_t code);

// Position of a right-margin tab stop (host tab type 5) in twips: inside an
// open table cell (`cell` a host 18-byte cell record and `cellFormat` its
// 28-byte cell format, both non-null) the cell's width less its left and
// right inner margins, else the section's text width; at most 32766. A
// result of 0 or less means the stop is dropped.
int32_t RightMarginTabPosition(const uint8_t* cell, const uint8_t* cellFormat,
                               int32_t sectionTextWidth);

// w:outlineLvl val of a host outline level: 9 for 0 (body text), level - 1 for
// 1 to 9, 8 above.
uint32_t OutlineLevelValue(uint8_t level);

// w:jc val of the alignment bits (14-15 of the paragraph flags), left and
// right exchanged in a right-to-left paragraph; justified gives
// "mediumKashida" with kashida set, else "both".
std::u16string_view JustificationValue(uint16_t flags, bool rightToLeft);

// The numbering format name of a host list kind: 2 "bullet", 3 "decimal", 4
// "lowerLetter", 5 "upperLetter", 6 "upperRoman", 7 "lowerRoman", else "none".
std::u16string_view NumberFormatName(uint32_t kind);

// Host paragraph flags.
inline constexpr uint16_t kParaKeepLines = 0x0001;
inline constexpr uint16_t kParaExactLine = 0x0002;
inline constexpr uint16_t kParaKeepNext = 0x0008;
inline constexpr uint16_t kParaPageBreakBefore = 0x0010;
inline constexpr uint16_t kParaWidowControl = 0x00E0;
inline constexpr uint16_t kParaRightToLeft = 0x0100;
inline constexpr uint16_t kParaKashida = 0x0200;
inline constexpr uint16_t kParaAlignment = 0xC000;

// Host paragraph border flags.
inline constexpr uint8_t kBorderLeft = 0x01;
inline constexpr uint8_t kBorderRight = 0x02;
inline constexpr uint8_t kBorderTop = 0x04;
inline constexpr uint8_t kBorderBottom = 0x08;
inline constexpr uint8_t kBorderIgnored = 0x10;
inline constexpr uint8_t kBorderDouble = 0x40;
inline constexpr uint8_t kBorderBox = 0x80;
inline constexpr uint8_t kBorderSides = 0x0F;

// The run attributes that the run property writer compares against a base.
struct RunAttributes {
    HostCharFormat format;
    int32_t position = 0;
    uint32_t colour = 0x40000000, shading = 0x50000000;
    uint16_t language = 0;
    uint16_t scale = 100;
    int16_t spacing = 0;
    uint8_t effects = 0;

    int16_t Height() const {
        return int16_t(hostfmt::Ld16(&format.bytes[HostCharFormat::kHeight]));
    }
    uint16_t Weight() const { return hostfmt::Ld16(&format.bytes[HostCharFormat::kWeight]); }
    uint8_t Byte(uint32_t at) const { return format.bytes[at]; }
    bool RightToLeft() const {
        const uint8_t c = Byte(HostCharFormat::kCharset);
        return c == 177 || c == 178;
    }
};

// What runs compare their properties with, resolved once for a pair of
// paragraph style and character style and kept while the next run asks for
// the same pair (most runs of a story share it): the attributes, whether
// there is a base at all, and the base's font entry.
struct RunBaseCache {
    bool valid = false;
    const ExportStyleEntry* paragraphStyle = nullptr;
    const ExportStyleEntry* characterStyle = nullptr;
    RunAttributes attributes;
    bool hasBase = false;
    uint32_t font = 0;
};

// What paragraphs compare their properties with, resolved once for a base
// style and kept while the next paragraph has the same base: the style's
// paragraph format.
struct ParagraphBaseCache {
    const ExportStyleEntry* style = nullptr;
    HostParaFormat format;
};

// The font entries of the character formats the stories registered, by the
// format's bytes. A block's formats are mostly those of the blocks before it;
// registering one format a third time changes nothing in the font table (the
// second may still merge its pitch into an entry it was folded into), so a
// format registered twice is answered from here.
class StoryFontCache {
  public:
    // The entry remembered for `format`, or null when it is to be registered
    // (again); Remember records one registration's entry.
    const uint32_t* Find(const HostCharFormat& format) const {
        const auto it = entries_.find(format);
        return it != entries_.end() && it->second.registrations >= 2 ? &it->second.entry
                                                                      : nullptr;
    }
    void Remember(const HostCharFormat& format, uint32_t entry) {
        Registration& r = entries_[format];
        r.entry = entry;
        ++r.registrations;
    }

  private:
    struct Registration {
        uint32_t entry = 0;
        uint32_t registrations = 0;
    };
    struct Hash {
        std::size_t operator()(const HostCharFormat& f) const {
            return std::hash<std::string_view>()(std::string_view(
                reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()));
        }
    };
    std::unordered_map<HostCharFormat, Registration, Hash> entries_;
};

}  // namespace mw
