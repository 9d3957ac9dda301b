// The links from the story passes to the readers of block content, of the end
// of a story's text and of the font table.
#include "import/core/cimport.h"

namespace mw {

void CImport::OnStoryBlockContent(bool otherStory) {
    if (otherStory) {
        DispatchStoryBlockContent();
    } else {
        DispatchBlockContent();
    }
}

void CImport::EndStoryContent() {
    EndStoryText();
}

void CImport::ReadFontTableStep() {
    ReadFontTable();
}

}  // namespace mw
