// The system values the filter reads besides its arguments: the ANSI code
// page, the user's default locale, the system colours and the screen
// resolution. They live in one process-wide record with fixed defaults;
// tests may change it and put the defaults back with ResetSystemValues.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win_types.h"

namespace mw::platform {

// Number of system colour indices (COLOR_SCROLLBAR 0 .. COLOR_MENUBAR 30).
constexpr uint32_t kSystemColourCount = 31;

// The one index in 0..30 that has no colour and no brush (GetSysColor gives 0).
constexpr uint32_t kUnusedSystemColourIndex = 25;

struct SystemValueSet {
    uint32_t ansiCodePage;  // GetACP
    LCID userLcid;          // GetUserDefaultLCID
    uint32_t dpi;           // LOGPIXELSX and LOGPIXELSY of the screen
    // GetSysColor by index, COLORREF 0x00BBGGRR.
    std::array<COLORREF, kSystemColourCount> systemColours;
    // GetSysColorBrush by index: true when a brush exists for the index.
    std::array<bool, kSystemColourCount> systemColourBrushes;
};

// The process-wide system values (mutable; not synchronised: tests change
// them between calls, never during one).
SystemValueSet& SystemValues();

// Restores the defaults: code page 1252, LCID 1033, DPI 96 and the classic
// system colours.
void ResetSystemValues();

// GetSysColor: the colour of a system colour index; 0 for an index outside
// 0..30.
COLORREF GetSysColor(uint32_t index);

// GetSysColorBrush, reduced to its existence: true when the index has a
// system brush.
bool HasSysColorBrush(uint32_t index);

// GetACP and GetUserDefaultLCID.
uint32_t GetACP();
LCID GetUserDefaultLCID();

}  // namespace mw::platform
