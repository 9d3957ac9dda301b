// Hyperlink targets as the document's fields write them: relative to the
// document's location when both lie under the same root (drive, server or
// URI authority), else in a normalised absolute form (paths with
// backslashes, file URIs turned back into the paths they name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// Rewrites `target` in place against the document location `location`
// (empty when unknown) and returns its new length; 0, with the target
// emptied, when the target is no path or URI that can be linked to. A query
// or fragment of the target is kept at the end of both forms.
uint32_t MakeRelativeLinkTarget(std::u16string& target, std::u16string_view location);

}  // namespace mw
