// A host document produced by MV_Import, kept as bytes and read back through
// the library's checked host-document readers, for whole-document tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/host_records.h"

namespace mwtest {

// One paragraph of the main story: its text without the paragraph mark, and
// its record and format as the host reads them.
struct HostParagraph {
    std::u16string text;
    mw::ParagraphRecord record;
    mw::HostParaFormat format;
    const mw::HostBufferReader* block = nullptr;
};

class ImportedDocument {
  public:
    // Imports `docx` from a global memory handle (version 1800 in the result
    // slot, `params` as the fifth argument); on success keeps a copy of the
    // host document and frees the handle.
    explicit ImportedDocument(const std::string& docx, void* params = nullptr);
    ImportedDocument(const ImportedDocument&) = delete;
    ImportedDocument& operator=(const ImportedDocument&) = delete;

    uint16_t Code() const { return code_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    const mw::HostDocumentView& View() const { return view_; }
    // The readers of the main story's blocks. REQUIRES: Code() == 0.
    const mw::HostBufferList& MainStory() const { return blocks_; }
    // The main story's text (every block without its final character).
    std::u16string MainText() const;
    // The paragraphs of the main story in order (the story's final empty
    // text after the last mark excluded).
    std::vector<HostParagraph> Paragraphs() const;
    // The run that covers 1-based story position `position` (within its
    // block) and its character format; false when none does.
    bool RunAt(uint32_t position, mw::TextRun& run, mw::HostCharFormat& format) const;

  private:
    uint16_t code_ = 0;
    std::vector<uint8_t> bytes_;
    mw::HostDocumentView view_;
    mw::HostBufferList blocks_;
};

// UTF-8 of a UTF-16 string, for messages.
std::string Utf8(const std::u16string& text);

}  // namespace mwtest
