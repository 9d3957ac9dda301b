// Attribute values of WordprocessingML, DrawingML and VML that are lengths
// (with or without units), percentages, angles and fractions, converted into
// the units the program works in: twips, EMU, half-points, thousandths of a
// percent, 60000ths of a degree and 16.16 fixed point. Also the small
// mappings between the file's vocabulary and the host's (Strict namespaces,
// tab leaders, line border styles).
//
// The measures proper are in measure.cpp, VML lengths in vml_length.cpp,
// percentages in percentage.cpp and the vocabulary mappings in
// word_vocabulary.cpp.
//
// Parsers return false and leave their output unchanged on failure. A value
// whose digits, fraction or converted product do not fit fails; nothing wraps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

constexpr uint64_t kEmuPerInch = 914400;
constexpr uint64_t kEmuPerPoint = 12700;
constexpr uint64_t kEmuPerTwip = 635;
constexpr uint32_t kTwipsPerInch = 1440;

// The largest ST_Coordinate magnitudes and ST_LineWidth, ST_PositiveFixedAngle.
constexpr int64_t kMinCoordinate = -27273042329600;
constexpr int64_t kMaxCoordinate = 27273042316900;
constexpr int32_t kMaxLineWidth = 20116800;
constexpr int32_t kMaxFixedAngle = 21600000;

// Units of ParseLengthWithUnit: positions in the sorted VML unit table, and
// the two codes used only as defaults.
enum VmlUnit : uint32_t {
    kVmlPercent = 0,
    kVmlCm = 1,
    kVmlEm = 2,
    kVmlEx = 3,
    kVmlIn = 4,
    kVmlMm = 5,
    kVmlPc = 6,
    kVmlPt = 7,
    kVmlPx = 8,
    kVmlPlainNumber = 10,  // the number itself; a unit in the text is ignored
    kVmlEmu = 11,
    kVmlNoUnit = 0xFFFFFFFFu,  // a number without a unit gives 0
};

// Kinds reported by ParseNumberOrPercent and ParseWidthValue.
constexpr uint32_t kValueNumber = 0;
constexpr uint32_t kValueTwips = 1;
constexpr uint32_t kValuePercent = 2;

// Twips of an EMU value: (emu + 317) / 635.
constexpr uint64_t EmuToTwips(uint64_t emu) {
    return (emu + 317) / kEmuPerTwip;
}

// An unsigned universal measure (ST_UniversalMeasure: a number and one of
// "cm", "in", "mm", "pc", "pi", "pt") in EMU. A number without unit is
// multiplied by `defaultFactor` (0: refused). A leading "-" fails. The text
// ends at its end or its first zero unit; a null text fails.
bool ParseUniversalMeasure(std::u16string_view text, uint64_t* emu, uint32_t defaultFactor);
bool ParseUniversalMeasure(const char16_t* text, uint64_t* emu, uint32_t defaultFactor);

// An optional "-" and ParseUniversalMeasure, in twips (rounded half away
// from zero), fitting i32.
bool ParseSignedMeasureTwips(std::u16string_view text, int32_t* twips, uint32_t defaultFactor);

// ST_TwipsMeasure: unsigned decimal twips, else a universal measure.
bool ParseTwipsMeasure(std::u16string_view text, uint32_t* twips);
// ST_SignedTwipsMeasure: an integer, else a signed universal measure.
bool ParseSignedTwipsMeasure(std::u16string_view text, int32_t* twips);
// ST_HpsMeasure: unsigned decimal half-points, else a universal measure.
bool ParseHalfPointMeasure(std::u16string_view text, uint32_t* halfPoints);
// ST_SignedHpsMeasure: an integer, else a signed universal measure.
bool ParseSignedHalfPoints(std::u16string_view text, int32_t* halfPoints);
// ST_Coordinate32: an i32, else a signed universal measure in EMU fitting i32.
bool ParseCoordinate32(std::u16string_view text, int32_t* emu);
// ST_PositiveCoordinate32: as ParseCoordinate32, not negative.
bool ParseNonNegativeCoordinate32(std::u16string_view text, int32_t* emu);
// ST_LineWidth: as ParseCoordinate32, within 0..20116800.
bool ParseLineWidth(std::u16string_view text, int32_t* emu);
// ST_Coordinate: an integer within the coordinate range, else a signed
// universal measure in EMU.
bool ParseEmuOrMeasure(std::u16string_view text, int64_t* emu);
// ST_PositiveCoordinate: an integer within 0..27273042316900.
bool ParseEmuValue(std::u16string_view text, uint64_t* emu);
// ST_PositiveFixedAngle: an integer within 0..21600000.
bool ParseAngle(std::u16string_view text, int32_t* angle);

// A VML or CSS length in twips: optional sign, digits, optional fraction and
// exponent, then a VML unit (see VmlUnit; `defaultUnit` applies without one).
// 0 for an empty or non-numeric text, an unknown unit, or a result that does
// not fit i32.
int32_t ParseLengthWithUnit(std::u16string_view text, uint32_t dpi, uint32_t percentBase,
                            uint32_t defaultUnit);

// A VML fraction as 16.16 fixed point: ".5" or "0.5" is 32768, "45875f" is
// 45875 (at most 65536), a non-zero integer is 65536.
bool ParseVmlFraction(std::u16string_view text, uint32_t* fixed);

// Percentages in thousandths of a percent (100000 = 100%): an integer as it
// stands (unless `percentOnly`), else [-]digits[.digits]% converted.
bool ParseSignedPercentage(std::u16string_view text, int32_t* value, bool percentOnly = false);
// ParseSignedPercentage within -100000..100000.
bool ParseBoundedSignedPercentage(std::u16string_view text, int32_t* value,
                                  bool percentOnly = false);
// ParseSignedPercentage within 0..100000.
bool ParsePositivePercentage(std::u16string_view text, int32_t* value, bool percentOnly = false);
// ParseSignedPercentage, at least 0.
bool ParseNonNegativePercentage(std::u16string_view text, int32_t* value,
                                bool percentOnly = false);
// ST_TextScale: an integer, below 1 giving 100 and above 600 giving 600.
bool ParseBoundedPercent(std::u16string_view text, int32_t* percent);
// An integer (kind kValueNumber) or a percentage (kValuePercent).
bool ParseNumberOrPercent(std::u16string_view text, int32_t* value, uint32_t* kind);
// ParseNumberOrPercent, else a signed measure in twips (kValueTwips).
bool ParseWidthValue(std::u16string_view text, int32_t* value, uint32_t* kind);

// The Transitional twin of one of the 22 Strict namespaces; false (out
// unchanged) for any other URI.
bool MapStrictNamespace(const std::u16string& uri, std::u16string& out);

// w:tab leader values, positions in the sorted table "dot", "heavy",
// "hyphen", "middleDot", "none", "underscore".
enum TabLeaderValue : uint32_t {
    kLeaderDot = 0,
    kLeaderHeavy = 1,
    kLeaderHyphen = 2,
    kLeaderMiddleDot = 3,
    kLeaderNone = 4,
    kLeaderUnderscore = 5,
};
// Host leader (0 none, 1 dot, 2 middle dot, 3 hyphen, 4 underscore) to the
// w:tab leader value; other codes give "none".
uint32_t TabLeaderToXml(uint8_t hostLeader);
// w:tab leader value to the host leader ("heavy" becomes underscore).
uint8_t TabLeaderFromXml(uint32_t index);

// True when the ST_Border value `name` is a line style (not "none", "nil",
// "custom" or an art border).
bool IsLineBorderStyleName(std::u16string_view name);

}  // namespace mw
