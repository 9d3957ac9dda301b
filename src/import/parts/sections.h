// The import's sections: the records the structure pass makes from each
// w:sectPr of the main story, the section the content pass is filling, and
// what the paragraph, field, story and header-footer readers ask of them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sections.h"
#include "import/parts/section_record.h"

namespace mw {

class CDocData;
struct TextAreaGeometry;

class ImportSections {
  public:
    std::vector<SectionRecord>& Records() { return records_; }
    const std::vector<SectionRecord>& Records() const { return records_; }
    bool Empty() const { return records_.empty(); }
    // Whether the host can number another section.
    bool Full() const { return records_.size() >= kMaxHostSections; }
    uint32_t Count() const { return static_cast<uint32_t>(records_.size()); }

    // 0-based index of the section being filled (headers and footers: the
    // section whose slots are read; text boxes: the anchor's section).
    uint32_t CurrentIndex() const { return current_; }
    void SetCurrentIndex(uint32_t index) { current_ = index; }
    // The current record; null when the index is beyond the records.
    SectionRecord* Current();
    const SectionRecord* Current() const;
    // The record the structure pass is reading (the last); null when none.
    SectionRecord* Last() { return records_.empty() ? nullptr : &records_.back(); }
    // Whether a record follows the current one.
    bool HasNext() const { return current_ + 1 < records_.size(); }

    // Appends a default record numbered after the others, stamped with
    // `element`, with the previous record's page-number start.
    SectionRecord& Append(uint32_t element);
    // End of the main story in the structure pass: a default section,
    // normalised with `pageBorderWord`, when there is none; else the last
    // record is stamped with `element`.
    void FinishMainStory(uint32_t element, uint32_t pageBorderWord);
    // Writes the page size and margins of the first section into the
    // document header. REQUIRES: !Empty().
    void WritePageGeometry(CDocData& doc) const;
    // Copies the geometry of section `index` into `geometry`; nothing for an
    // index beyond the records.
    void FillTextArea(uint32_t index, TextAreaGeometry& geometry) const;
    // The last record holds text of its own.
    void MarkLastHasText();

    // Whether the list label of the paragraph numbered `paragraphElement`
    // is left out: it carries the break of a section (not the last) that
    // has no text of its own.
    bool LabelSuppressed(uint32_t paragraphElement) const;
    // Page-number format of the current section (kNumberFormatCount when
    // there is none) and its page-number start (0 when none).
    uint32_t PageNumberFormat() const;
    uint32_t PageNumberStart() const;

    // Links slot `slot` of section `index` to an earlier section that holds
    // or uses the same part; true when linked (the part is then not read).
    // REQUIRES: index < Count(), slot < kHeaderFooterSlotCount.
    bool LinkToEarlierSection(uint32_t index, uint32_t slot);

    // Start of the main story's content pass: the first section is current
    // and begins at position 1.
    void BeginContentPass();
    // Ends the current section at text length `end` and makes the next one
    // current, beginning at end + 1; that record, or null when the current
    // one is the last (it stays current). REQUIRES: !Empty().
    SectionRecord* EndCurrent(uint32_t end);

  private:
    std::vector<SectionRecord> records_;
    uint32_t current_ = 0;
};

}  // namespace mw
