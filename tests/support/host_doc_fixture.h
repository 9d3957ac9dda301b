// Builds whole host documents for export tests: one main story of paragraphs
// with bookmarks, permissions, comments, revisions and section ranges, the
// document data record and the section table, packed as the host's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cdoc_data.h"
#include "host/host_block_format.h"
#include "host/host_document.h"
#include "host/text_store.h"

namespace mwtest {

// One cell of a table built in a test: its text positions (first..last,
// 1-based, last < first for an empty cell), left edge and width in twips,
// 1-based cell format (HostDocBuilder::CellFormat), host merge flags, and
// the texts of its name, formula and number format (empty none) and value type.
struct HostCellInput {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t leftEdge = 0;
    uint32_t width = 0;
    uint16_t format = 1;
    uint16_t flags = 0;
    std::u16string name, formula, numberFormat;
    uint8_t valueType = 0;
};

// A cell format with equal borders of `border` twips on every side, the
// given inner margins and the automatic colours.
mw::HostCellFormat PlainCellFormat(int16_t border = 10, int16_t margin = 100);

struct HostSectionInput {
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    int16_t margins[4] = {-1, -1, -1, -1};  // left, top, right, bottom
    uint32_t flags = 0;                     // host section flags at 38
    std::u16string defaultHeader;           // text of the default header, empty none
    std::u16string firstFooter;             // text of the first-page footer, empty none
    uint16_t columns = 0;                   // column count, 0 no column block
    std::vector<uint32_t> columnWidths;
    std::vector<uint8_t> pageBorder;  // 44 bytes or empty
};

class HostDocBuilder {
  public:
    HostDocBuilder();
    // A builder whose story asks `storyOwner` for its object records (which
    // must outlive the builder).
    explicit HostDocBuilder(mw::HostStoryOwner& storyOwner);

    // Appends a paragraph of one run; returns its paragraph-mark position.
    uint32_t Paragraph(std::u16string_view text);
    // Appends text as one run of the current (not yet ended) paragraph.
    void Run(std::u16string_view text);
    // Ends the current paragraph; returns its mark's position.
    uint32_t EndParagraph();
    // Current text length (the position of the last character).
    uint32_t Length() const { return store.TextLength(); }

    // A bookmark over the characters start + 1 .. end.
    void Bookmark(std::u16string_view name, uint32_t start, uint32_t end);
    // A point bookmark before character position + 1 (flags2 0x100 for TOC points).
    void Point(std::u16string_view name, uint32_t position, uint16_t flags2 = 0);
    void Permission(std::u16string_view editor, uint32_t start, uint32_t end);
    void Comment(std::u16string_view author, std::u16string_view text, uint32_t start, uint32_t end,
                 uint64_t date = 0, bool reply = false);
    // kind 0x1000 insertion, 0x2000 deletion.
    void Revision(uint16_t kind, std::u16string_view author, uint32_t start, uint32_t end,
                  uint64_t date = 0);
    // Ends section `number` (1-based) at the paragraph mark `end`.
    void SectionEnd(uint16_t number, uint32_t end);
    void AddSection(const HostSectionInput& section);

    // Interns a cell format of the story's tables; its 1-based index.
    uint16_t CellFormat(const mw::HostCellFormat& format);
    // Adds a table of rows x columns cells (row-major) to the story.
    void Table(uint32_t rows, uint32_t columns, const std::vector<HostCellInput>& cells);

    // The whole host buffer.
    std::vector<uint8_t> Build();
    // The buffer in a new movable global memory handle (the caller frees it).
    HGLOBAL BuildHandle();

    mw::HostStoryOwner owner;
    mw::TextStore store;
    mw::CDocData doc;
    // The records of the main story's objects anchored to the page (36-byte
    // heads), written into the buffer's object-record area.
    std::vector<mw::SharedBuffer> pageObjects;
    // Build cuts a long story into host blocks as the import does (else it
    // is one block).
    bool splitBlocks = false;

  private:
    std::vector<HostSectionInput> sections_;
    uint32_t nextSectionStart_ = 1;
};

}  // namespace mwtest
