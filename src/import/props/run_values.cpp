// Run-property values shared by the direct reader and the token writer.
#include "import/props/run_values.h"

#include "common/measure.h"
#include "import/props/attr_sets.h"
#include "import/props/value_tables.h"

namespace mw {

bool ParseRunFontSize(std::u16string_view text, uint32_t* halfPoints) {
    uint32_t value = 0;
    // A parsed 0 is refused before *halfPoints is written, so on false the caller's own value
    // survives untouched.
    if (!ParseHalfPointMeasure(text, &value) || value == 0) return false;
    *halfPoints = value;
    return true;
}

uint32_t RunUnderlineKind(std::u16string_view text) {
    const int32_t kind = FindValue(kUnderlineValues, text);
    // FindValue gives a negative number for a name outside the table. The sign is tested before
    // the cast, or else -1 would come back as 0xFFFFFFFF.
    return kind < 0 ? kUnderlineSingle : static_cast<uint32_t>(kind);
}

uint32_t RunVertAlign(std::u16string_view text) {
    const int32_t v = FindValue(kVertAlignValues, text);
    return v < 0 ? 0 : static_cast<uint32_t>(v);
}

}  // namespace mw
