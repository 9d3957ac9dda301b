// TBlock: one written HostTextBlock of a story with its first and end
// position, its special-character count and the objects and shapes anchored
// in it; and the empty block that fills header and footer slots.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/shared_buffer.h"
#include "common/string_table.h"
#include "host/cfi_shape.h"
#include "host/host_records.h"
#include "host/story_objects.h"

namespace mw {

// A run as the deletions edit it: the 20-byte HostRunRecord, then its 18-byte
// extension.
using UnpackedRun = std::array<uint8_t, hostblock::kRunSize + hostblock::kRunExtSize>;

struct TBlock {
    SharedBuffer bytes;         // one complete HostTextBlock
    uint32_t specialCount = 0;  // U+FDD0..U+FDEF, U+FFFE, U+FFFF in the text
    uint32_t start = 0;         // first character position within the story
    uint32_t end = 0;
    std::vector<std::shared_ptr<StoryObject>> objects;
    ShapeList shapes;
    // Work lists of the character deletions, in step with the bytes while
    // they are filled (LoadRunsForEditing .. ClearEditLists).
    std::vector<UnpackedRun> editRuns;
    std::vector<HostCharFormat> editFormats;

    // Size of the block's bytes.
    uint64_t Size() const { return bytes.Size(); }
    // Fills the bytes with the empty story (246 bytes, font height -10).
    void FillEmptyStory();
    // First position at or after start (0 counts as 1) whose character is a
    // special character; 0 when none or when the bytes are not a valid block.
    uint32_t FindSpecialChar(uint32_t start) const;

    // Edits of the finished block. Each re-reads the block (checked; a block
    // that does not read fails with 1) and keeps S and the flags in step.

    // Empties table and adds the block's strings (section 0x100) in order;
    // returns their number.
    uint32_t ReadStringTable(CStringTable& table) const;
    // Replaces section 0x100 by the table's strings; an empty table removes
    // the section and clears F 0x100. Fails with 9 when a count does not fit.
    void WriteStringTable(const CStringTable& table);
    // *id, a 1-based id of pool, becomes the id of the same string in the
    // block's string table, which takes the string when it lacks it; id 0 or
    // beyond the pool gives 0. True when the string table was rewritten.
    bool AddStringId(const CStringTable& pool, uint32_t* id);
    // Appends a zeroed record of `size` bytes (at least 60; its u32 length at
    // 56 set to size - 60) to section 0x40, creating the section when absent;
    // returns the record, null for smaller sizes. The pointer lasts until the
    // next edit.
    uint8_t* AddFrameRecord(uint32_t size);
    // Adds an inline object record (20-byte head, payloadSize zero bytes)
    // behind the records of the object characters before `position` and
    // returns its head. With replacePlaceholder the character at position
    // must be U+FDD0 (else 9) and becomes U+0001; otherwise U+0001 is inserted
    // there and runs, paragraphs, tables, span records, ranges, permissions,
    // marks, revisions, field and comment ranges follow it (9 when the block
    // or a position would pass its limit). When positionRecord is given or the
    // block keeps position records, a zeroed 42-byte position record is added
    // too and returned through positionRecord. Pointers last until the next
    // edit.
    uint8_t* InsertObjectRecord(uint32_t payloadSize, uint32_t position, bool replacePlaceholder,
                                uint8_t** positionRecord);

    // Character deletion (UTF-16 blocks only).

    // Fills editRuns (one per run record) and editFormats (one per character
    // format) from the bytes.
    void LoadRunsForEditing();
    void ClearEditLists();
    // Deletes the character at the 1-based position; false, with the block
    // unchanged, for a position outside the text, an object character
    // (U+0001) or a paragraph mark. Runs, formats, attribute records,
    // paragraphs, anchored objects, section ranges, table cells, bookmarks,
    // permissions, revisions, marks, field and comment ranges follow.
    bool DeleteCharAt(uint32_t position);
    // Deletes the characters at `positions` (ascending 1-based positions of
    // the block as it is) in one rewrite, with the same result as deleting
    // them one at a time from the last; positions DeleteCharAt refuses are
    // skipped. Returns the positions deleted.
    std::vector<uint32_t> DeleteChars(const std::vector<uint32_t>& positions);
    // Deletes every placeholder (U+FDD0..U+FDEF, U+FFFE, U+FFFF) and zeroes
    // specialCount; returns the positions deleted, as DeleteChars.
    std::vector<uint32_t> DeleteSpecialChars();
    // Removes every attribute record with the id; true when one was removed.
    bool RemoveAttributeRecords(uint16_t id);
    // Removes editFormats[index - 1] when no edit run uses it; the runs'
    // higher indices drop by 1. True when it was removed.
    bool RemoveCharFormatIfUnused(uint32_t index);
};

// Copies run `index` of a block's run records and its extension (or, without
// extensions, 18 zero bytes with the scale 100) into out.
void UnpackHostRun(UnpackedRun& out, const uint8_t* runs, const uint8_t* exts, uint32_t index);

// Size of the empty block.
constexpr uint32_t kEmptyBlockSize = 246;

using TBlockList = std::vector<std::shared_ptr<TBlock>>;

std::shared_ptr<TBlock> MakeTBlock(uint32_t start, uint32_t end, uint32_t specialCount);
std::shared_ptr<TBlock> MakeEmptyTBlock();

// One character was inserted at position: the cells of the `count` table
// grids at [tables, limit) follow (a table after the position moves, the cell
// holding it grows, later cells move). Fails with 1 when the grids do not fit
// their bytes, 9 when a position would pass 65535.
void ShiftTableCellsAt(uint8_t* tables, const uint8_t* limit, uint32_t count, uint32_t position);

}  // namespace mw
