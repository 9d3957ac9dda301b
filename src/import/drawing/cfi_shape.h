// A host shape of the drawing import, as far as the story passes use it: its
// flags, its kind, its child shapes, the w:txbxContent text captured for it,
// the section of its anchor and the blocks of its text-box story.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mw {

struct TBlock;

class CFIShape {
  public:
    static constexpr uint32_t kGroup = 0x1;             // bit 0: group or canvas
    static constexpr uint32_t kNoReplay = 0x10;         // bit 4: content never replayed
    static constexpr uint32_t kHasTextBox = 0x800000;   // bit 23: holds captured text
    static constexpr uint32_t kBlockWithAnchors = 0x2;  // second flags, bit 1

    virtual ~CFIShape() = default;

    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    uint32_t anchorSection = 0;  // 0-based index of the section of its anchor
    std::vector<std::shared_ptr<CFIShape>> children;
    std::u16string textBoxContent;  // captured w:txbxContent
    std::vector<std::shared_ptr<TBlock>> blocks;
};

}  // namespace mw
