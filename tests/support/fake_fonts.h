// A font catalogue for tests: the faces a test declares stand in for the
// machine's fonts while a ScopedFakeFonts is alive.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_service.h"

namespace mwtest {

struct FakeFace {
    std::u16string family;
    mw::platform::FontSignature signature;
    std::set<char32_t> glyphs;  // empty: every code point has a glyph
    uint8_t pitchAndFamily = mw::platform::kVariablePitch;
    std::vector<std::u16string> otherNames;  // further family names
};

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
