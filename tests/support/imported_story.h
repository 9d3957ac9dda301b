// The main story of an imported document as the host receives it: its text,
// runs with their character formats and paragraphs with their formats, read
// back from the host document buffer of MV_Import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"

namespace mwtest {

struct StoryRun {
    std::u16string text;
    mw::TextRun run;
    mw::HostCharFormat format;
    int16_t Height() const;
    uint16_t Weight() const;
    uint8_t Underline() const { return format.bytes[mw::HostCharFormat::kUnderline]; }
    uint8_t Charset() const { return format.bytes[mw::HostCharFormat::kCharset]; }
    std::u16string Face() const { return format.WideFaceName(); }
};

struct StoryParagraph {
    std::u16string text;  // without its mark
    char16_t mark = 0;    // U+000A, or U+0000 for the story end
    mw::HostParaFormat format;
};

struct ImportedStory {
    std::u16string text;  // the whole story, block by block
    std::vector<StoryRun> runs;
    std::vector<StoryParagraph> paragraphs;
    // The run that covers the first occurrence of `needle`; null when none.
    const StoryRun* RunWith(std::u16string_view needle) const;
};

// MV_Import of the package from a global memory handle; on success `out`
// holds its main story. Returns the result code.
uint16_t ImportMainStory(const std::string& docx, ImportedStory* out);

}  // namespace mwtest
