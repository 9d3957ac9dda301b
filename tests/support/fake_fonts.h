// A font catalogue for tests: the faces a test declares stand in for the
// machine's fonts while a ScopedFakeFonts is alive.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font_service.h"

namespace mwtest {

struct FakeFace {
    std::u16string family;
    mw::platform::FontSignature signature;
    std::set<char32_t> glyphs;  // empty: every code point has a glyph
    uint8_t pitchAndFamily = mw::platform::kVariablePitch;
    std::vector<std::u16string> otherNames;  // further family names
    // The language of `family` in the face's 'name' table, and further family
    // names with their languages (LCIDs), e.g. a Japanese name under 1041.
    uint16_t familyLanguage = 1033;
    std::vector<std::pair<std::u16string, uint16_t>> localizedNames;
};

// A 'name' table (format 0) of Windows Unicode family-name records (name ID
// 1) for the given names and languages, in that order.
std::vector<uint8_t> FamilyNameTable(const std::vector<std::pair<std::u16string, uint16_t>>& names);

class FakeFontCatalogue final : public mw::platform::FontService {
  public:
    void Add(FakeFace face) { faces_.push_back(std::move(face)); }
    bool FindFace(std::u16string_view family, mw::platform::FontFaceInfo* info) override;
    bool HasGlyph(std::u16string_view family, char32_t codePoint) override;
    // Number of FindFace and HasGlyph calls so far.
    size_t Queries() const { return queries_; }

  private:
    const FakeFace* Find(std::u16string_view family) const;
    std::vector<FakeFace> faces_;
    size_t queries_ = 0;
};

// Installs a catalogue (empty unless faces are added) for its lifetime.
class ScopedFakeFonts {
  public:
    ScopedFakeFonts() { mw::platform::SetFontServiceForTesting(&catalogue_); }
    ~ScopedFakeFonts() { mw::platform::SetFontServiceForTesting(nullptr); }
    ScopedFakeFonts(const ScopedFakeFonts&) = delete;
    ScopedFakeFonts& operator=(const ScopedFakeFonts&) = delete;
    FakeFontCatalogue& catalogue() { return catalogue_; }
    void Add(FakeFace face) { catalogue_.Add(std::move(face)); }

  private:
    FakeFontCatalogue catalogue_;
};

// A face with a Latin-1 signature (code pages 1252 and 1250) and glyphs for
// every code point.
FakeFace LatinFace(std::u16string family);

}  // namespace mwtest
