// The styles a word processor knows without their being defined in a
// document (numbered 0 to 375), and the host's twelve table-of-contents style
// names with their levels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mw {

// Index of a built-in style; the enumerators carry the style id (for rows
// without one, the id the user-interface name would give), "-" written "_".
enum class BuiltinStyleIndex : int32_t {
    kNone = -1,
#define MW_BUILTIN_STYLE(id, uiName, name, styleId, kind) id,
#include "xml/builtin_styles.inc"
#undef MW_BUILTIN_STYLE
};

enum class BuiltinStyleKind : uint64_t {
    kParagraph = 1,
    kCharacter = 2,
    kTable = 3,
    kNumbering = 4,
};

struct BuiltinStyleRow {
    const char16_t* uiName;   // user-interface name
    const char16_t* name;     // as written in the name of a style
    const char16_t* styleId;  // null when the style has no id
    BuiltinStyleKind kind;
};

// A row of a sorted lookup table of the built-in styles.
struct BuiltinStyleLookupRow {
    const char16_t* key;
    int32_t index;  // BuiltinStyleIndex
    int32_t reserved;
};

inline constexpr std::size_t kBuiltinStyleCount = 376;
inline constexpr std::size_t kBuiltinStyleIdCount = 255;
inline constexpr std::size_t kTocStyleCount = 12;

extern const BuiltinStyleRow kBuiltinStyles[kBuiltinStyleCount];
// Sorted in ordinal UTF-16 order of the key.
extern const std::array<BuiltinStyleLookupRow, kBuiltinStyleCount> kBuiltinStylesByName;
extern const std::array<BuiltinStyleLookupRow, kBuiltinStyleIdCount> kBuiltinStylesById;
extern const std::array<BuiltinStyleLookupRow, kBuiltinStyleCount> kBuiltinStylesByUiName;

// The row of a built-in style. REQUIRES: 0 <= index < 376.
const BuiltinStyleRow& BuiltinStyle(BuiltinStyleIndex index);

// Exact, case-sensitive lookups of the first `length` characters of `text`
// (length 0: the whole NUL-terminated text). A null or empty text, or a name
// not in the table, gives kNone.
BuiltinStyleIndex FindBuiltinStyleByName(const char16_t* text, std::size_t length);
BuiltinStyleIndex FindBuiltinStyleById(const char16_t* text, std::size_t length);
BuiltinStyleIndex FindBuiltinStyleByUiName(const char16_t* text, std::size_t length);

// The level 0 to 11 of a TOC style name ("[Normal]", "TOC_Level1" ..
// "TOC_Level10", "TOC_Title"), or -1; the text rules are those above.
int32_t FindTocStyleLevel(const char16_t* text, std::size_t length);

// The built-in style of a TOC level: kNone for level 0 and above 11.
BuiltinStyleIndex TocLevelStyleIndex(uint32_t level);

// The TOC style name of a level, null above 11.
const char16_t* TocLevelStyleName(uint32_t level);

}  // namespace mw
