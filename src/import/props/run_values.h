// The values of run properties (children of w:rPr) as both run-property
// readers take them: the direct one into a CharAttrSet and the token writer
// of styles and list levels. Each value is read here once so that a property
// means the same in direct formatting and in a style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// w:sz and w:szCs: the w:val text as half-points; false (the property is
// not given, the size in force stays) for a text that does not parse or
// gives 0, which no font can be shown at.
bool ParseRunFontSize(std::u16string_view text, uint32_t* halfPoints);

// w:u: the ST_Underline position of the w:val text; an unknown name is
// "single".
uint32_t RunUnderlineKind(std::u16string_view text);

// w:vertAlign: "baseline" 0, "subscript" 1, "superscript" 2; unknown 0.
uint32_t RunVertAlign(std::u16string_view text);

}  // namespace mw
