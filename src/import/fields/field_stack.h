// Small readers of field instructions shared by the field readers of the
// import: words and switches of an instruction, and the host codes of page
// number formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// A read position in an instruction text.
struct InstructionCursor {
    std::u16string_view text;
    size_t position = 0;
    bool AtEnd() const { return position >= text.size(); }
};

// Skips characters below U+0021 and reads one word into `out`: a word quoted
// with '"' or '\'' runs to the same quote (consumed), else to the next
// character below U+0021. Returns its length; 0 (cursor left there) at the
// end or at a backslash.
size_t ReadFieldInstructionWord(InstructionCursor& cursor, std::u16string& out);

// Skips characters below U+0021 and reads one switch (the text behind its
// backslash) into `out`: "#", "*" or "@" alone, else up to the next character
// below U+0021 or a quotation mark. Returns its length; 0 unless a backslash
// followed (then nothing is consumed) or when the backslash stands alone.
size_t ReadFieldInstructionSwitch(InstructionCursor& cursor, std::u16string& out);

// The string followed by one character.
std::u16string AppendCharToString(const std::u16string& s, char16_t c);

// The host's page-number format of a field format code ("\*" word code).
uint32_t HostPageNumberFormat(uint8_t formatCode);

// The field format code that stands for a section's page-number format given
// as its index in the sorted ST_NumberFormat names; 0 for 63 and above.
uint32_t PageFormatCodeOfNumberFormat(uint32_t numberFormatIndex);

// Blanks (U+0020) trimmed from both ends.
std::u16string_view TrimBlanks(std::u16string_view s);

}  // namespace mw
