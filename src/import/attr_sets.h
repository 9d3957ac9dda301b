// The import's attribute records: one border line, the six borders of a
// paragraph, table or cell, a shading, a width, and the character and
// paragraph attribute sets filled from formatting elements and styles.
#pragma once

#include <cstdint>

namespace mw {

struct Border {};
struct BorderSet {};
struct Shading {};
struct WidthValue {};
struct CharAttrSet {};
struct ParaAttrSet {};

}  // namespace mw
