// HostBufferReader: checked random access to one HostTextBlock. Attach
// verifies every count, size and offset of the block against the bytes
// present before it is used: a malformed block fails with 1 (9 for
// single-byte text that converts to the wrong length), never a read past the
// given limit. HostBufferList walks the consecutive blocks of a story.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_block_format.h"
#include "host/host_records.h"

namespace mw {

// One array or section of a block: where it is, how many records, how many bytes.
struct BlockSection {
    const uint8_t* data = nullptr;
    uint32_t count = 0;
    uint64_t bytes = 0;
    bool present = false;
};

struct RunCursor {
    const uint8_t* run = nullptr;
    uint32_t number = 0;  // 1-based
    const uint8_t* ext = nullptr;
    const uint8_t* format = nullptr;
    const uint8_t* formatExt = nullptr;
};

struct ParagraphCursor {
    const uint8_t* paragraph = nullptr;
    uint32_t number = 0;
    const uint8_t* format = nullptr;
    const uint8_t* formatExt = nullptr;
    const uint8_t* formatExt2 = nullptr;
};

struct CellCursor {
    const uint8_t* cell = nullptr;
    uint32_t numberInTable = 0;  // 1-based
    uint32_t numberInBlock = 0;
    const uint8_t* tableRecord = nullptr;
    const uint8_t* tableRecordExt = nullptr;
    const uint8_t* cellExt = nullptr;
    uint32_t tables = 0;  // table sets that hold the position
    uint32_t columns = 0;  // columns of the table set of the cell
};

class HostBufferReader {
  public:
    enum Options : uint32_t { kKeepStrings = 0x1, kPlaceAbsent = 0x2 };

    HostBufferReader() = default;
    // A reader may point into its own copy of the span records: it moves but
    // is not copied.
    HostBufferReader(const HostBufferReader&) = delete;
    HostBufferReader& operator=(const HostBufferReader&) = delete;
    HostBufferReader(HostBufferReader&&) = default;
    HostBufferReader& operator=(HostBufferReader&&) = default;

    // Parses the block at [block, limit). Throws mw::exception 1 for a block
    // that is malformed or does not fit, 9 for single-byte text of the wrong
    // converted length. The previous state is cleared first.
    void Attach(const uint8_t* block, const uint8_t* limit, uint32_t options);
    // Attaches at the cursor (the end of the previous block).
    void AttachNext(uint32_t options) { Attach(cursor_, limit_, options); }
    // Empties the reader and steps it over count consecutive blocks from
    // first (HostBufferParse), leaving it on the last of them; returns the
    // position behind them. Errors as Attach.
    const uint8_t* Open(const uint8_t* first, const uint8_t* limit, uint32_t count);

    const uint8_t* Begin() const { return begin_; }
    const uint8_t* Cursor() const { return cursor_; }  // behind this block
    uint64_t BlockSize() const { return uint64_t(cursor_ - begin_); }
    uint32_t N() const { return n_; }
    uint32_t BytesPerChar() const { return bytesPerChar_; }
    uint32_t CodePage() const { return codePage_; }
    uint16_t Flags() const { return flags_; }
    uint16_t Flags2() const { return flags2_; }
    // The block's N + 1 characters, its final character included.
    const std::u16string& Text() const { return text_; }

    // The arrays and sections (see the block layout).
    BlockSection runs, charFormats, paragraphs, paraFormats, objects, tables, tableRecords,
        attributes, attributesA, attributesB, charFormatExt, codePageBlock, paraFormatExt, runExt,
        paragraphExt, tables20, frames, sectionRanges, strings, objectPositions, tableRecordExt,
        tableSets, bookmarks, permissions, revisions, cellExt, f2Records, marks, paraFormatExt2,
        fieldRanges, commentRanges;
    uint64_t tableSetCells = 0;

    // Decoded records. REQUIRES: index below the section's count.
    TextRun Run(uint32_t i) const;
    ParagraphRecord Paragraph(uint32_t i) const;
    HostCharFormat CharFormat(uint32_t i) const;
    HostParaFormat ParaFormat(uint32_t i) const;
    HostRangeRecord Bookmark(uint32_t i) const;
    HostRangeRecord Permission(uint32_t i) const;
    HostRevisionRecord Revision(uint32_t i) const;
    HostMarkRecord Mark(uint32_t i) const;
    HostFieldRangeRecord FieldRange(uint32_t i) const;
    HostCommentRangeRecord CommentRange(uint32_t i) const;
    HostSectionRange SectionRange(uint32_t i) const;
    // Pointer to object record i (20-byte head) and its size.
    const uint8_t* ObjectRecord(uint32_t i, uint64_t* size) const;

    // The block's strings (option kKeepStrings); GetString takes 1-based
    // numbers. The reader keeps where each string starts, not a copy of it:
    // GetString reads it from the block, Strings() decodes the whole list
    // once, when first asked for.
    const std::vector<std::u16string>& Strings() const;
    uint32_t StringCount() const { return uint32_t(stringStarts_.size()); }
    bool GetString(uint32_t number, std::u16string& out) const;

    // Sets the last character of span record `index` (0-based) to value;
    // the records behind it then start at value + 1 up to the first that
    // already does or still ends at or after it, and those left empty are
    // removed. *first and *last get the 1-based numbers (as before the
    // removal) of the first and last removed record, 0 when none. The block
    // is not changed: the first change works on a private copy of the span
    // records, which sectionRanges then shows. Fails with 9 when value + 1
    // does not fit a record.
    void SetRecordLevel(uint32_t index, uint32_t value, uint32_t* first, uint32_t* last);

    // Lookups by 1-based character position.
    uint32_t FindRunAt(uint32_t position, RunCursor& cursor) const;
    uint32_t FindParagraphAt(uint32_t position, ParagraphCursor& cursor) const;
    uint32_t FindCellAt(uint32_t position, CellCursor& cursor) const;
    // The attribute record of group A (group 0) or B with this id; null if none.
    const uint8_t* FindRecord(uint16_t id, uint16_t group) const;

    // Position of the block within its story, set by HostBufferList.
    uint32_t firstPosition = 0;
    uint32_t endPosition = 0;
    uint32_t number = 0;
    bool lastBlock = false;

  private:
    void Clear();
    const uint8_t* begin_ = nullptr;
    const uint8_t* cursor_ = nullptr;
    const uint8_t* limit_ = nullptr;
    uint32_t n_ = 0;
    uint32_t bytesPerChar_ = 2;
    uint32_t codePage_ = 0;
    uint16_t flags_ = 0;
    uint16_t flags2_ = 0;
    std::u16string text_;
    // Byte offsets of the strings from strings.data (option kKeepStrings).
    std::vector<uint32_t> stringStarts_;
    mutable std::vector<std::u16string> stringList_;  // Strings(), made on demand
    mutable bool stringListMade_ = false;
    std::vector<const uint8_t*> objectAt_;
    std::vector<uint8_t> spanCopy_;  // private span records, once changed
};

// Attaches reader count times, from first and then at its cursor; returns
// the position behind the last block (first for count 0). Errors as Attach.
const uint8_t* HostBufferParse(HostBufferReader& reader, const uint8_t* first, const uint8_t* limit,
                               uint32_t count);
// Steps over count blocks from `first` with a reader of its own; returns the
// position behind them.
const uint8_t* HostBufferProbe(const uint8_t* first, const uint8_t* limit, uint32_t count);
// A new reader attached to the block at [block, limit) with the options.
std::unique_ptr<HostBufferReader> MakeHostBufferReader(uint32_t options, const uint8_t* block,
                                                       const uint8_t* limit);

// Readers of a run of consecutive blocks.
class HostBufferList {
  public:
    // Builds one reader per block; returns the first (null for count 0).
    HostBufferReader* Init(const uint8_t* first, const uint8_t* limit, uint32_t count,
                           uint32_t options);
    HostBufferReader* First();
    HostBufferReader* Next();
    void Clear();
    size_t Count() const { return readers_.size(); }
    HostBufferReader* At(size_t i) const { return readers_[i].get(); }
    const uint8_t* End() const { return end_; }

  private:
    std::vector<std::unique_ptr<HostBufferReader>> readers_;
    size_t current_ = 0;
    bool fresh_ = false;
    const uint8_t* end_ = nullptr;
};

// Loads count NUL-terminated UTF-16 strings from [p, p + bytes); 9 when they
// do not end within the bytes.
void LoadPackedStringList(std::vector<std::u16string>& list, const uint8_t* p, uint32_t count,
                          uint64_t bytes);
// Checks the same strings without copying them and returns the bytes they
// take; `starts` (when not null) gets the byte offset of each. Errors as
// LoadPackedStringList.
uint64_t IndexPackedStrings(const uint8_t* p, uint32_t count, uint64_t bytes,
                            std::vector<uint32_t>* starts);

}  // namespace mw
