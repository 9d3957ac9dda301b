// The theme part on import: the colour scheme into the theme colour slots,
// the major and minor fonts into the theme font table, and the resolution of
// theme colour requests with their shade and tint.
#include <algorithm>

#include "common/colour.h"
#include "common/error.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

constexpr int32_t kNsA = static_cast<int32_t>(NamespaceId::kDrawingmlMain);
constexpr int32_t kNsStrictA = static_cast<int32_t>(NamespaceId::kStrictDrawingmlMain);
constexpr uint32_t kThemeFontUnset = 0xFFFFFFFFu;
constexpr uint32_t kThemeFontPending = 0xFFFFFFFEu;
// Theme font slots by their position among the ST_Theme names.
constexpr uint32_t kThemeMajorLatin = 0;  // majorAscii
constexpr uint32_t kThemeMinorLatin = 4;  // minorAscii
constexpr uint32_t kThemeHAnsiOffset = 3;  // majorHAnsi, minorHAnsi

bool IsDrawingNs(int32_t ns) {
    return ns == kNsA || ns == kNsStrictA;
}

// The theme colour slot of a colour scheme element; -1 for another element.
int32_t SchemeSlot(ElementCode code) {
    using E = ElementCode;
    switch (code) {
        case E::dk1:
            return kThemeDark1;
        case E::lt1:
            return kThemeLight1;
        case E::dk2:
            return kThemeDark2;
        case E::lt2:
            return kThemeLight2;
        case E::accent1:
        case E::accent2:
        case E::accent3:
        case E::accent4:
        case E::accent5:
        case E::accent6:
            return static_cast<int32_t>(code) - static_cast<int32_t>(E::accent1);
        case E::hlink:
            return kThemeHyperlink;
        case E::folHlink:
            return kThemeFollowedHyperlink;
        default:
            return -1;
    }
}

}  // namespace

void CImport::ReadThemePart() {
    fonts_.themeFonts.fill(kThemeFontUnset);
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    if (ReadPartStep(mainParts_[kThemePart].name, kPhaseTheme, &CImport::OnThemeRoot)) {
        theme_.Complete(fonts_.themeFonts);
    }
    FillUnsetThemeFonts();
}

void CImport::FillUnsetThemeFonts() {
    for (uint32_t& font : fonts_.themeFonts) {
        if (font == kThemeFontUnset || font == kThemeFontPending) font = fonts_.defaultFont;
    }
}

void CImport::OnThemeRoot() {
    if (IsDrawingNs(CurrentNs()) && CurrentIs(ElementCode::theme)) {
        PushHandlerPair(&CImport::OnThemeChild, &CImport::PopHandler);
    }
}

void CImport::OnThemeChild() {
    if (IsDrawingNs(CurrentNs()) && CurrentIs(ElementCode::themeElements)) {
        PushHandlerPair(&CImport::OnThemeElementsChild, &CImport::PopHandler);
    }
}

void CImport::OnThemeElementsChild() {
    if (!IsDrawingNs(CurrentNs())) return;
    if (CurrentIs(ElementCode::clrScheme)) {
        PushHandlerPair(&CImport::OnColourSchemeChild, &CImport::PopHandler);
    } else if (CurrentIs(ElementCode::fontScheme)) {
        PushHandlerPair(&CImport::OnFontSchemeChild, &CImport::PopHandler);
    } else if (CurrentIs(ElementCode::fmtScheme)) {
        PushHandlerPair(&CImport::OnFormatSchemeChild, &CImport::PopHandler);
    }
}

void CImport::OnColourSchemeChild() {
    if (!IsDrawingNs(CurrentNs())) return;
    const int32_t slot = SchemeSlot(static_cast<ElementCode>(CurrentCode()));
    if (slot < 0) return;
    ReadColour(theme_.Colours()[static_cast<size_t>(slot)]);
}

void CImport::OnFontSchemeChild() {
    if (!IsDrawingNs(CurrentNs())) return;
    if (CurrentIs(ElementCode::majorFont) || CurrentIs(ElementCode::minorFont)) {
        PushHandlerPair(&CImport::OnThemeFontChild, &CImport::PopHandler);
    }
}

void CImport::OnThemeFontChild() {
    if (!IsDrawingNs(CurrentNs())) return;
    uint32_t slot = 0;
    if (CurrentIs(ElementCode::latin)) {
        slot = 0;
    } else if (CurrentIs(ElementCode::cs)) {
        slot = 1;
    } else if (CurrentIs(ElementCode::ea)) {
        slot = 2;
    } else {
        return;
    }
    if (EnclosingElement(true) == static_cast<int32_t>(ElementCode::minorFont)) slot += 4;
    ReadThemeFont(slot);
}

void CImport::ReadThemeFont(uint32_t slot) {
    FontRecord& record = fonts_.current;
    record = FontRecord::Default(u"");
    record.themeSlot = CurrentCode();
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        int8_t value = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::charset:
                if (ParseInt8(cursor_.value, &value)) record.charset = static_cast<uint8_t>(value);
                break;
            case AttributeCode::pitchFamily:
                if (ParseInt8(cursor_.value, &value)) {
                    record.pitchAndFamily = static_cast<uint8_t>(value);
                }
                break;
            case AttributeCode::typeface:
                if (!cursor_.value.empty()) record.SetFaceName(cursor_.value);
                break;
            default:
                break;
        }
    }
    if (record.FaceName().empty()) record.SetFaceName(u"Times New Roman");
    fonts_.themeFonts[slot] = FindOrAddFont();
    // The Latin face answers both the ascii and the hAnsi references
    // (majorAscii/majorHAnsi, minorAscii/minorHAnsi); the hAnsi ones are what
    // documents use most, so leaving them to the default font would turn
    // nearly every themed run into Times New Roman.
    if (slot == kThemeMajorLatin || slot == kThemeMinorLatin) {
        fonts_.themeFonts[slot + kThemeHAnsiOffset] = fonts_.themeFonts[slot];
    }
}

void CImport::OnFormatSchemeChild() {
    if (!IsDrawingNs(CurrentNs())) return;
    if (CurrentIs(ElementCode::fillStyleLst)) {
        PushHandlerPair(&CImport::ReadFillStyle, &CImport::EndThemeStyleList);
    } else if (CurrentIs(ElementCode::bgFillStyleLst)) {
        PushHandlerPair(&CImport::ReadBackgroundFillStyle, &CImport::EndThemeStyleList);
    } else if (CurrentIs(ElementCode::lnStyleLst)) {
        PushHandlerPair(&CImport::ReadLineStyle, &CImport::PopHandler);
    }
}

void CImport::EndThemeStyleList() {}

// Every child of a fill list is one entry, whatever it is, so that the
// 1-based indices of a:fillRef keep pointing at the same entries.
void CImport::ReadFillStyle() {
    auto& fill = theme_.fillStyles.emplace_back(ooxml::MakeFillProperties());
    OnFillPropertiesChild(*fill);
}

void CImport::ReadBackgroundFillStyle() {
    auto& fill = theme_.bgFillStyles.emplace_back(ooxml::MakeFillProperties());
    OnFillPropertiesChild(*fill);
}

void CImport::ReadLineStyle() {
    if (!IsDrawingNs(CurrentNs()) || !CurrentIs(ElementCode::ln)) return;
    auto& line = theme_.lineStyles.emplace_back(ooxml::MakeLineProperties());
    BeginLineProperties(*line);
}

}  // namespace mw
