// The kinds of story a document is converted in. The import builds each kind
// and records it on the shapes anchored in it; the export writes them.
#pragma once

#include <cstdint>

namespace mw {

enum StoryKind : uint32_t {
    kStoryMain = 0,
    kStoryHeaderFooter = 2,
    kStoryMainTextBox = 6,          // a text box anchored in the main story
    kStoryHeaderFooterTextBox = 7,  // a text box anchored in a header or footer
};

}  // namespace mw
