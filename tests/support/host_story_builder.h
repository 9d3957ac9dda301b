// Builds TextStores in tests: paragraphs of text with runs of given formats.
#pragma once

#include <memory>
#include <string>

#include "host/text_store.h"

namespace mwtest {

// A default character format with the given height; a paragraph format with defaults.
mw::HostCharFormat CharFormat(int16_t height);
mw::HostParaFormat ParaFormat(uint16_t leftIndent = 0);

// Appends `text` as one run of `format` (interned) and, when `endParagraph`,
// a paragraph mark and the paragraph record.
void AppendParagraph(mw::TextStore& s, std::u16string_view text, const mw::HostCharFormat& cf,
                     const mw::HostParaFormat& pf, bool endParagraph = true);
void AppendRunText(mw::TextStore& s, std::u16string_view text, const mw::HostCharFormat& cf);

// Closes the story (terminator, FinishImport).
void Finish(mw::TextStore& s);

}  // namespace mwtest
