// Hostile and huge inputs for the import and the export: deep nesting, huge
// counts, absurd numbers in numeric attributes, cycles in styles and
// numbering, damaged zip archives and mutated host documents. Each case makes
// its inputs at a scale: 1 is small enough for the unit tests under the
// sanitizers, kFullScale the size `make stress` runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mwtest {

constexpr uint32_t kFullScale = 100;

enum class HostileTarget { kImport, kExport };

struct HostileCase {
    const char* name;
    HostileTarget target;
    // True when every input of the case must convert (result 0): the host
    // keeps what fits and drops only the excess.
    bool mustConvert;
    std::vector<std::string> (*make)(uint32_t scale);
};

// Every case, in a fixed order.
const std::vector<HostileCase>& HostileCases();

// MV_Import of a package or MV_Export of a host document, whatever it gives
// freed; returns the result code.
uint16_t RunHostileInput(HostileTarget target, const std::string& bytes);

// Documents with `count` comments (each anchored on a paragraph of its own),
// `count` sections, `count` text form fields, and `count` bookmarks in one
// paragraph.
std::string ManyCommentsDocx(uint32_t count);
std::string ManySectionsDocx(uint32_t count);
std::string ManyFormFieldsDocx(uint32_t count);
std::string BookmarksInOneParagraphDocx(uint32_t count);

// The values the extreme-value tests put into numeric attributes.
const std::vector<std::string_view>& ExtremeNumbers();

}  // namespace mwtest
