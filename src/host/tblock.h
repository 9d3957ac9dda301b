// TBlock: one written HostTextBlock of a story with its first and end
// position, its special-character count and the objects and shapes anchored
// in it; and the empty block that fills header and footer slots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/shared_buffer.h"
#include "host/story_objects.h"

namespace mw {

struct TBlock {
    SharedBuffer bytes;         // one complete HostTextBlock
    uint32_t specialCount = 0;  // U+FDD0..U+FDEF, U+FFFE, U+FFFF in the text
    uint32_t start = 0;         // first character position within the story
    uint32_t end = 0;
    std::vector<std::shared_ptr<StoryObject>> objects;
    std::vector<std::shared_ptr<StoryShape>> shapes;

    // Size of the block's bytes.
    uint64_t Size() const { return bytes.Size(); }
    // Fills the bytes with the empty story (246 bytes, font height -10).
    void FillEmptyStory();
    // First position at or after start (0 counts as 1) whose character is a
    // special character; 0 when none or when the bytes are not a valid block.
    uint32_t FindSpecialChar(uint32_t start) const;
};

// Size of the empty block.
constexpr uint32_t kEmptyBlockSize = 246;

using TBlockList = std::vector<std::shared_ptr<TBlock>>;

std::shared_ptr<TBlock> MakeTBlock(uint32_t start, uint32_t end, uint32_t specialCount);
std::shared_ptr<TBlock> MakeEmptyTBlock();

}  // namespace mw
