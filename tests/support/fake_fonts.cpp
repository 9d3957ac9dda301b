#include "support/fake_fonts.h"

namespace mwtest {

const FakeFace* FakeFontCatalogue::Find(std::u16string_view family) const {
    for (const FakeFace& face : faces_) {
        if (mw::platform::FontNamesEqual(face.family, family)) return &face;
        for (const std::u16string& name : face.otherNames) {
            if (mw::platform::FontNamesEqual(name, family)) return &face;
        }
    }
    return nullptr;
}

bool FakeFontCatalogue::FindFace(std::u16string_view family, mw::platform::FontFaceInfo* info) {
    ++queries_;
    const FakeFace* face = Find(family);
    if (face == nullptr) return false;
    info->familyNames.assign(1, std::u16string(family));
    for (const std::u16string& name : face->otherNames) info->familyNames.push_back(name);
    if (!mw::platform::FontNamesEqual(face->family, family)) {
        info->familyNames.push_back(face->family);
    }
    info->signature = face->signature;
    info->pitchAndFamily = face->pitchAndFamily;
    return true;
}

bool FakeFontCatalogue::HasGlyph(std::u16string_view family, char32_t codePoint) {
    ++queries_;
    const FakeFace* face = Find(family);
    return face != nullptr && (face->glyphs.empty() || face->glyphs.count(codePoint) != 0);
}

FakeFace LatinFace(std::u16string family) {
    FakeFace face;
    face.family = std::move(family);
    face.signature.usb = {0x00000003u, 0, 0, 0};
    face.signature.csb = {0x00000003u, 0};
    return face;
}

}  // namespace mwtest
