// The system's fonts as the filter sees them: whether a face is installed, its
// font signature (Unicode-subset and code-page coverage from the OS/2 table),
// whether it has a glyph, and the descriptive data of its 'name' and OS/2
// tables. The system service is backed by fontconfig and FreeType; tests put
// a catalogue of their own in its place with SetFontServiceForTesting so that
// results do not depend on the machine's fonts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mw::platform {

// The Windows FONTSIGNATURE: four Unicode-subset words, two code-page words.
struct FontSignature {
    std::array<uint32_t, 4> usb{};
    std::array<uint32_t, 2> csb{};
    bool operator==(const FontSignature&) const = default;
};

// Pitch and family byte values (LOGFONT lfPitchAndFamily).
inline constexpr uint8_t kFixedPitch = 0x1;
inline constexpr uint8_t kVariablePitch = 0x2;
inline constexpr uint8_t kFamilyRoman = 0x10;
inline constexpr uint8_t kFamilySwiss = 0x20;
inline constexpr uint8_t kFamilyModern = 0x30;
inline constexpr uint8_t kFamilyScript = 0x40;
inline constexpr uint8_t kFamilyDecorative = 0x50;

// What the system knows of one installed face.
struct FontFaceInfo {
    // The family names of the face: the one it was found by first, then the
    // others its 'name' table gives (typographic and localised names).
    std::vector<std::u16string> familyNames;
    FontSignature signature;
    std::array<uint8_t, 10> panose{};
    uint8_t pitchAndFamily = 0;  // kFixedPitch / kVariablePitch | kFamily...
    uint16_t weight = 400;
    // The face's whole 'name' table as stored (big-endian, unchecked), which
    // gives every family name with its platform, encoding and language id;
    // empty when the face has none or it is larger than kMaxNameTableBytes.
    std::vector<uint8_t> nameTable;
};

// The largest 'name' table a face description carries.
inline constexpr size_t kMaxNameTableBytes = 1u << 20;

class FontService {
  public:
    virtual ~FontService() = default;
    // True when a face whose family name equals `family` (letters a to z
    // compared without case) is installed; *info then describes it.
    // REQUIRES: info is non-null.
    virtual bool FindFace(std::u16string_view family, FontFaceInfo* info) = 0;
    // True when the installed face of `family` maps the code point to a
    // glyph; false when it lacks the glyph or is not installed.
    virtual bool HasGlyph(std::u16string_view family, char32_t codePoint) = 0;
};

// The font service in force: the test catalogue when one is set, else the
// system's (fontconfig and FreeType, created on first use).
FontService& Fonts();

// Puts `service` in place of the system's font service (null restores it).
// Process-wide and not synchronised: tests set it between imports.
// REQUIRES: service outlives its use.
void SetFontServiceForTesting(FontService* service);

// Letters a to z folded to upper case, nothing else folded.
bool FontNamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace mw::platform
