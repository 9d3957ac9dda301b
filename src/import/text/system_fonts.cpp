// Completion of a font record from the fonts installed on the system.
#include <algorithm>

#include "import/text/fonts.h"
#include "platform/font_service.h"

namespace mw {

void FontRecord::CompleteCharsetInfo() {
    if (infoComplete != 0) return;
    // Set before the lookups, so a font that is not found is not searched for again.
    infoComplete = 1;
    if (FaceName().empty()) return;
    platform::FontService& service = platform::Fonts();
    platform::FontFaceInfo info;
    std::u16string_view found = FaceName();
    if (!service.FindFace(found, &info)) {
        found = AltName();
        if (found.empty() || !service.FindFace(found, &info)) return;
    }
    // Asks the face that was found, which may be the alternative name; both box characters, U+2610
    // and U+2612, are needed.
    if (service.HasGlyph(found, 0x2610) && service.HasGlyph(found, 0x2612)) checkBoxGlyphs = 1;
    const platform::FontSignature& signature = info.signature;
    signatureCodePages = signature.csb[0];
    const bool usb =
        std::any_of(signature.usb.begin(), signature.usb.end(), [](uint32_t w) { return w != 0; });
    const bool csb = signature.csb[0] != 0 || signature.csb[1] != 0;
    // Valid only when both the Unicode ranges and the code pages have a bit set.
    signatureValid = (usb && csb) ? 1 : 0;
}

}  // namespace mw
