#include "platform/system_values.h"

namespace mw::platform {
namespace {

constexpr COLORREF Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

// The classic scheme, by index.
constexpr std::array<COLORREF, kSystemColourCount> kClassicColours = {
    Rgb(212, 208, 200),  //  0 scroll bar
    Rgb(58, 110, 165),   //  1 background (desktop)
    Rgb(10, 36, 106),    //  2 active caption
    Rgb(128, 128, 128),  //  3 inactive caption
    Rgb(212, 208, 200),  //  4 menu
    Rgb(255, 255, 255),  //  5 window
    Rgb(0, 0, 0),        //  6 window frame
    Rgb(0, 0, 0),        //  7 menu text
    Rgb(0, 0, 0),        //  8 window text
    Rgb(255, 255, 255),  //  9 caption text
    Rgb(212, 208, 200),  // 10 active border
    Rgb(212, 208, 200),  // 11 inactive border
    Rgb(128, 128, 128),  // 12 application workspace
    Rgb(10, 36, 106),    // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(212, 208, 200),  // 15 button face
    Rgb(128, 128, 128),  // 16 button shadow
    Rgb(128, 128, 128),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(212, 208, 200),  // 19 inactive caption text
    Rgb(255, 255, 255),  // 20 button highlight
    Rgb(64, 64, 64),     // 21 3-D dark shadow
    Rgb(212, 208, 200),  // 22 3-D light
    Rgb(0, 0, 0),        // 23 tooltip text
    Rgb(255, 255, 225),  // 24 tooltip background
    0,                   // 25 unused
    Rgb(0, 0, 128),      // 26 hot-tracked item
    Rgb(166, 202, 240),  // 27 gradient of the active caption
    Rgb(192, 192, 192),  // 28 gradient of the inactive caption
    Rgb(10, 36, 106),    // 29 menu highlight
    Rgb(212, 208, 200),  // 30 menu bar
};

SystemValueSet Defaults() {
    SystemValueSet values{};
    values.ansiCodePage = 1252;
    values.userLcid = 1033;
    values.dpi = 96;
    values.systemColours = kClassicColours;
    values.systemColourBrushes.fill(true);
    values.systemColourBrushes[kUnusedSystemColourIndex] = false;
    return values;
}

}  // namespace

SystemValueSet& SystemValues() {
    static SystemValueSet values = Defaults();
    return values;
}

void ResetSystemValues() {
    SystemValues() = Defaults();
}

COLORREF GetSysColor(uint32_t index) {
    return index < kSystemColourCount ? SystemValues().systemColours[index] : 0;
}

bool HasSysColorBrush(uint32_t index) {
    return index < kSystemColourCount && SystemValues().systemColourBrushes[index];
}

uint32_t GetACP() {
    return SystemValues().ansiCodePage;
}

LCID GetUserDefaultLCID() {
    return SystemValues().userLcid;
}

}  // namespace mw::platform
