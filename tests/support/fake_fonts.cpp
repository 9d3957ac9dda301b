/*
 * Answers font queries from a list of declared faces. FindFace and HasGlyph both count the query
 * and look the family up through Find; FindFace then describes the face, with a binary name table
 * made by FamilyNameTable. A face is found under its main, other or localized names alike.
 */
#include "support/fake_fonts.h"

namespace mwtest {

// Faces are tried in the order they were added, so the first match wins when two share a name. The
// pointer points into faces_ and holds only until the next Add.
const FakeFace* FakeFontCatalogue::Find(std::u16string_view family) const {
    for (const FakeFace& face : faces_) {
        if (mw::platform::FontNamesEqual(face.family, family)) return &face;
        for (const std::u16string& name : face.otherNames) {
            if (mw::platform::FontNamesEqual(name, family)) return &face;
        }
        for (const auto& [name, language] : face.localizedNames) {
            if (mw::platform::FontNamesEqual(name, family)) return &face;
        }
    }
    return nullptr;
}

bool FakeFontCatalogue::FindFace(std::u16string_view family, mw::platform::FontFaceInfo* info) {
    ++queries_;
    const FakeFace* face = Find(family);
    if (face == nullptr) return false;
    // The name asked for comes first, in the caller's spelling; the face's main and localized
    // names follow only where they differ from it.
    info->familyNames.assign(1, std::u16string(family));
    for (const std::u16string& name : face->otherNames) info->familyNames.push_back(name);
    if (!mw::platform::FontNamesEqual(face->family, family)) {
        info->familyNames.push_back(face->family);
    }
    // Only names with a language enter the table; otherNames are reported in familyNames alone.
    std::vector<std::pair<std::u16string, uint16_t>> named{{face->family, face->familyLanguage}};
    for (const auto& localized : face->localizedNames) {
        named.push_back(localized);
        if (!mw::platform::FontNamesEqual(localized.first, family)) {
            info->familyNames.push_back(localized.first);
        }
    }
    info->nameTable = FamilyNameTable(named);
    info->signature = face->signature;
    info->pitchAndFamily = face->pitchAndFamily;
    return true;
}

bool FakeFontCatalogue::HasGlyph(std::u16string_view family, char32_t codePoint) {
    ++queries_;
    const FakeFace* face = Find(family);
    return face != nullptr && (face->glyphs.empty() || face->glyphs.count(codePoint) != 0);
}

std::vector<uint8_t> FamilyNameTable(
    const std::vector<std::pair<std::u16string, uint16_t>>& names) {
    // Values in a 'name' table are big-endian, so the high byte goes first.
    auto put16 = [](std::vector<uint8_t>& v, size_t x) {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
    };
    std::vector<uint8_t> table, strings;
    put16(table, 0);  // format
    put16(table, names.size());
    // Offset of the string area: a 6-byte header plus 12 bytes per record, so 30 for two names.
    put16(table, 6 + 12 * names.size());
    for (const auto& [name, language] : names) {
        put16(table, 3);  // Windows
        put16(table, 1);  // Unicode BMP
        put16(table, language);
        put16(table, 1);  // font family
        put16(table, 2 * name.size());
        // Offsets count from the start of the string area. For "AB" and "C" the records hold
        // length 4 at offset 0, then length 2 at offset 4.
        put16(table, strings.size());
        for (char16_t c : name) put16(strings, c);
    }
    table.insert(table.end(), strings.begin(), strings.end());
    return table;
}

FakeFace LatinFace(std::u16string family) {
    FakeFace face;
    face.family = std::move(family);
    face.signature.usb = {0x00000003u, 0, 0, 0};
    face.signature.csb = {0x00000003u, 0};
    return face;
}

}  // namespace mwtest
