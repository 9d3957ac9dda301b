// The readers of DrawingML colour elements (a:srgbClr, a:schemeClr, ...) and
// of their transform children into a ColourValue.
#include <algorithm>

#include "common/colour.h"
#include "common/measure.h"
#include "common/value_format.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

constexpr int32_t kNsA = static_cast<int32_t>(NamespaceId::kDrawingmlMain);
constexpr int32_t kNsStrictA = static_cast<int32_t>(NamespaceId::kStrictDrawingmlMain);

// Both handlers check this before they switch on an element code, so either DrawingML namespace
// goes through the same code and elements of other namespaces are ignored.
bool IsDrawingNs(int32_t ns) {
    return ns == kNsA || ns == kNsStrictA;
}

// A percentage of `text` within [low, high] (high < 0: no upper bound).
bool ReadPercentage(const std::u16string& text, int64_t low, int64_t high, int32_t* out) {
    int32_t v = 0;
    if (!ParseSignedPercentage(text, &v)) return false;
    // `*out` is written only after this check, so the caller's value survives a malformed or
    // out-of-range text.
    if (v < low || (high >= 0 && v > high)) return false;
    *out = v;
    return true;
}

}  // namespace

// Only the address of `colour` is kept, and the handlers write through it as later elements
// arrive. The record must therefore stay where it is until reading has ended, so it must not sit
// in a vector that grows meanwhile. `end` is the handler paired with the child handler, for
// callers with work of their own to do at the end.
void CImport::BeginColour(ColourValue& colour, ElementHandler end) {
    theme_.currentColour = &colour;
    PushHandlerPair(&CImport::OnColourChoiceChild, end);
}

void CImport::ReadColour(ColourValue& colour) {
    BeginColour(colour, &CImport::PopHandler);
}

// Reads the base colour from the attributes first and only then installs the transform handler,
// because each transform changes the colour as it stands at that moment. Apart from `choice`
// nothing is reset here: fields the element does not supply keep what the record held.
void CImport::OnColourChoiceChild() {
    if (theme_.currentColour == nullptr || !IsDrawingNs(CurrentNs())) return;
    ColourValue& c = *theme_.currentColour;
    c.choice = CurrentCode();
    using E = ElementCode;
    switch (static_cast<E>(CurrentCode())) {
        case E::hslClr:
            ReadHslColour();
            break;
        case E::prstClr: {
            uint32_t preset = 0;
            // An unknown name leaves `preset` and the current colour alone, while `choice` still
            // says prstClr.
            if (FindColourVal() && LookupPresetColour(cursor_.value, &preset)) {
                c.preset = preset;
                c.SetRgb(preset);
            }
            break;
        }
        case E::schemeClr:
            ReadSchemeColour();
            break;
        case E::scrgbClr:
            ReadScRgbColour();
            break;
        case E::srgbClr: {
            // Exactly six digits: a longer or shorter value is no colour.
            uint32_t rrggbb = 0;
            if (FindColourVal() && cursor_.value.size() == 6 &&
                ParseHexDigits(cursor_.value, &rrggbb, 6)) {
                // COLORREF has red in the low byte, so the outer bytes change places: "FF8000"
                // parses to 0xFF8000 and is stored as 0x0080FF.
                c.srgb = ((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF);
                c.SetRgb(c.srgb);
            }
            break;
        }
        case E::sysClr:
            ReadSystemColour();
            break;
        default:
            // The element is not a known colour, so the record says "none" and no transform
            // handler is pushed for it.
            c.choice = -1;
            return;
    }
    PushHandlerPair(&CImport::OnColourTransformChild, &CImport::PopHandler);
}

// Moves the attribute cursor forward and stops on the match, so the caller reads `cursor_.value`
// directly. Attributes passed on the way are consumed; after false there are none left to read.
bool CImport::FindColourVal() {
    while (NextAttribute()) {
        if (cursor_.code == static_cast<int32_t>(AttributeCode::val) &&
            cursor_.ns == cursor_.elementNs) {
            return true;
        }
    }
    return false;
}

void CImport::ReadHslColour() {
    ColourValue& c = *theme_.currentColour;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        int32_t v = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::hue:
                if (ParseAngle(cursor_.value, &v)) {
                    c.hue = v;
                    // A full turn is 360 * 60000 = 21600000 units, so 7200000 (120 degrees)
                    // becomes 1/3.
                    c.hsl.SetHue(v / 21600000.0);
                }
                break;
            case AttributeCode::sat:
                if (ReadPercentage(cursor_.value, 0, 100000, &v)) {
                    c.saturation = static_cast<uint32_t>(v);
                    c.hsl.SetSaturation(v / 100000.0);
                }
                break;
            case AttributeCode::lum:
                if (ReadPercentage(cursor_.value, 0, 100000, &v)) {
                    c.luminance = static_cast<uint32_t>(v);
                    c.hsl.SetLuminance(v / 100000.0);
                }
                break;
            default:
                break;
        }
    }
    // Done once after the loop because the attributes come in any order and RGB needs all three
    // values.
    c.UpdateRgbFromHsl();
}

// Builds the colour byte by byte: each valid attribute replaces its own byte of `rgb`, and a
// rejected one leaves its byte as it was.
void CImport::ReadScRgbColour() {
    ColourValue& c = *theme_.currentColour;
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        uint32_t* field = nullptr;
        uint32_t shift = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::r:
                field = &c.scRed;
                shift = 0;
                break;
            case AttributeCode::g:
                field = &c.scGreen;
                shift = 8;
                break;
            case AttributeCode::b:
                field = &c.scBlue;
                shift = 16;
                break;
            default:
                continue;
        }
        int32_t v = 0;
        if (!ReadPercentage(cursor_.value, 0, 100000, &v)) continue;
        *field = static_cast<uint32_t>(v);
        // 100000 is full intensity, so 20000 gives 255 * 20000 / 100000 = 51.
        const auto level = static_cast<uint32_t>(std::min<int64_t>(255, MulDiv64(255, v, 100000)));
        // The mask also clears the top byte. An unset colour (0xFF000000) thus counts as black
        // from the first valid component on, while an element without a valid one leaves it unset.
        c.rgb = (c.rgb & ~(0xFFu << shift) & 0x00FFFFFFu) | (level << shift);
    }
    c.SyncHslFromRgb();
}

// Resolves the name at once by copying the slot's whole record, so the result holds the slot's
// colour as it is now and does not follow later changes to the slot. An unknown name leaves the
// record's colour unchanged.
void CImport::ReadSchemeColour() {
    ColourValue& c = *theme_.currentColour;
    if (!FindColourVal()) return;
    const int32_t index = LookupSchemeColour(cursor_.value);
    if (index < 0) return;
    const auto slot = static_cast<uint32_t>(index);
    // A copy first: the record may be the slot itself.
    ColourValue copy = theme_.Colours()[slot];
    // This also replaces the `choice` set by OnColourChoiceChild and brings along the slot's
    // transforms; those of the current element are appended behind them.
    c = std::move(copy);
    // An empty slot, or "phClr" (slot 14), has no colour to copy, so the reference is kept
    // symbolically in `scheme` for later resolution.
    if (c.choice < 0 || slot == kThemeNone) {
        c.choice = static_cast<int32_t>(ElementCode::schemeClr);
        c.scheme = index;
    }
}

void CImport::ReadSystemColour() {
    ColourValue& c = *theme_.currentColour;
    if (!FindColourVal()) return;
    COLORREF colour = 0;
    // The colour comes from the name in `val` alone; an unknown name changes neither `system` nor
    // `rgb`.
    if (!ParseSystemColourName(cursor_.value, &colour)) return;
    c.system = colour;
    c.SetRgb(colour);
}

// Validates one transform, applies it to the current colour and records it. A transform with a
// missing or invalid value is dropped whole, neither applied nor recorded.
void CImport::OnColourTransformChild() {
    if (theme_.currentColour == nullptr || !IsDrawingNs(CurrentNs())) return;
    using E = ElementCode;
    const auto code = static_cast<E>(CurrentCode());
    ColourTransform t;
    t.code = static_cast<uint32_t>(CurrentCode());
    bool accepted = false;
    switch (code) {
        case E::comp:
        case E::gray:
        case E::inv:
            // These three take no value, so `t.value` stays 0.
            accepted = true;
            break;
        case E::alpha:
        case E::alphaMod:
        case E::alphaOff:
        case E::shade:
        case E::tint:
        case E::hueMod:
        case E::red:
        case E::green:
        case E::blue:
        case E::sat:
        case E::lum:
        case E::redMod:
        case E::greenMod:
        case E::blueMod:
        case E::redOff:
        case E::greenOff:
        case E::blueOff:
        case E::satMod:
        case E::satOff:
        case E::lumMod:
        case E::lumOff:
        case E::hue:
        case E::hueOff: {
            // Leaves the outer switch with `accepted` still false.
            if (!FindAttribute(AttributeCode::val)) break;
            const std::u16string& text = cursor_.value;
            int32_t v = 0;
            switch (code) {
                case E::alpha:
                case E::shade:
                case E::tint:
                    accepted = ParsePositivePercentage(text, &v);
                    break;
                case E::alphaMod:
                case E::hueMod:
                    accepted = ParseNonNegativePercentage(text, &v);
                    break;
                case E::alphaOff:
                    accepted = ParseBoundedSignedPercentage(text, &v);
                    break;
                case E::red:
                case E::green:
                case E::blue:
                case E::sat:
                case E::lum:
                    accepted = ReadPercentage(text, 0, 100000, &v);
                    break;
                case E::redMod:
                case E::greenMod:
                case E::blueMod:
                    // A factor may exceed 100 %, for example 150000 for one and a half times, so
                    // there is no upper bound.
                    accepted = ReadPercentage(text, 0, -1, &v);
                    break;
                case E::hue:
                    accepted = ParseAngle(text, &v);
                    break;
                case E::hueOff:
                    // A hue offset is a plain signed number in 1/60000 degree, not a percentage.
                    accepted = ParseInt32(text, &v);
                    break;
                default:
                    // Left for this branch are satMod, lumMod and the offsets of saturation,
                    // luminance and the RGB components; negative values pass.
                    accepted = ParseSignedPercentage(text, &v);
                    break;
            }
            t.value = v;
            break;
        }
        default:
            break;
    }
    if (!accepted) return;
    ColourValue& c = *theme_.currentColour;
    ApplyColourTransform(c, t);
    // The recorded list has already taken effect on `rgb`, `hsl` and `alpha`. Running it over this
    // same current colour again would apply everything twice.
    c.transforms.push_back(t);
}

}  // namespace mw
