// A stable, readable text form of a host document buffer for people and
// tests: the header, every story block (text with control characters shown
// as escapes, runs, formats, paragraphs, attribute records, ranges,
// revisions, comments, permissions, tables, objects), the document data and
// the section table with the header and footer blocks.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_buffer_reader.h"

namespace mw {

// Appends the text form of the buffer [data, data + size) to `out` (UTF-8).
// Every part is read through the checked readers: a malformed buffer throws
// mw::exception (1, 9 or 10) with what was printed before the fault already
// in `out`.
void DumpHostDocument(const uint8_t* data, uint64_t size, std::string& out);

// Appends the text form of one attached block, each line led by `indent`.
void DumpHostBlock(const HostBufferReader& block, const std::string& indent, std::string& out);

// Appends `text` as UTF-8 in double quotes with backslash, quote, control
// characters, the placeholder characters, bidirectional controls and lone
// surrogates written as escapes ("\n", "\v", "\t", "\0", "\u{FDD0}", ...).
void AppendVisibleText(std::u16string_view text, std::string& out);

}  // namespace mw
