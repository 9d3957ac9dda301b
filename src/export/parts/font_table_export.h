// The exporter's font table: one ExportFontEntry per font that a run, a style
// or a list level names, matched by any spelling or language of its family
// name, with the data the system's font service reports for it.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

namespace mw {

struct ExportFontEntry {
    std::u16string name;          // written as w:name
    std::u16string suffixedName;  // the name with its charset suffix, when asked so
    std::vector<std::u16string> alternativeNames;  // the first is w:altName
    uint32_t weight = 400;
    uint8_t charset = 0;
    uint8_t pitchAndFamily = 0;  // bits 0-1 pitch, bit 3 TrueType, bits 4-6 family
    uint32_t codePage = 0;
    std::array<uint32_t, 6> signature{};  // usb0..usb3, csb0, csb1
    std::array<uint8_t, 10> panose{};
};

struct ExportFontTable {
    std::vector<ExportFontEntry> entries;  // entry n is entries[n - 1]

    // The entry of `name`: an exact key, else the smallest key (in code unit
    // order) equal when ASCII letters are compared without case (that name
    // then becomes a key of the same entry, *folded set); 0 when none. Both
    // lookups are hashed.
    uint32_t Find(const std::u16string& name, bool* folded);
    // Makes `name` a key of `entry`; a key keeps the entry it was first given.
    void AddName(const std::u16string& name, uint32_t entry);
    ExportFontEntry* Entry(uint32_t n) {
        return n && n <= entries.size() ? &entries[n - 1] : nullptr;
    }

  private:
    // Every name a font was asked or found by, and for each folded form
    // (FoldedKey) the smallest of those names with its entry.
    std::unordered_map<std::u16string, uint32_t> names_;
    std::unordered_map<std::u16string, std::pair<std::u16string, uint32_t>> folded_;
};

// The w:family and w:pitch values of a pitch-and-family byte.
std::u16string_view FontFamilyValue(uint8_t pitchAndFamily);
std::u16string_view FontPitchValue(uint8_t pitchAndFamily);

}  // namespace mw
