// The host's form controls (check box, drop-down, text entry and date, field
// kinds 14 to 17) written as content controls: a control whose characters
// form a range a content control can hold (part of one paragraph, whole
// paragraphs, one whole table cell, whole table rows) is given content-
// control markup of its own and becomes a content-control record (kind 7)
// of the level found; the others stay legacy form fields.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace mw {

class CExporter;
class HostBufferReader;
struct ExportFieldRecord;
namespace exp {
class CTable;
}

// The range of a converted control, found when it was converted.
struct FormControlRange {
    uint32_t start = 0, end = 0;   // 1-based positions in the block, inclusive
    uint32_t depth = 0;            // table nesting level it is written at
    bool singleCharacter = false;  // it shows only its U+0002 placeholder
};

// The index of the first paragraph of `block` from `from` on whose mark lies
// at or after `position` (the paragraph count when none does).
uint32_t FirstParagraphEndingAt(const HostBufferReader& block, uint32_t from, uint32_t position);

class FormControlConverter {
  public:
    // Converts the form controls among the block's field records (called at
    // each block start, before the block's content controls are searched);
    // forgets the conversions of the previous block.
    void Convert(CExporter& exporter, const HostBufferReader& block, const exp::CTable* tables,
                 std::vector<ExportFieldRecord>& records);
    // The range of record `index` when Convert made it; null otherwise.
    const FormControlRange* RangeOf(size_t index) const;

  private:
    std::vector<FormControlRange> ranges_;  // by record index
    std::vector<uint8_t> converted_;        // by record index
    // The generated markup of each converted record, as the host's UTF-16
    // bytes (the records point into it).
    std::deque<std::string> markup_;
    std::u16string text_;
};

}  // namespace mw
