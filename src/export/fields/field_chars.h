// The pieces every complex field is made of: w:fldChar begin, separate and
// end, and the instruction text, each in a run of its own, and the quoting
// of instruction arguments. Shared by the field, form-field and
// table-of-contents writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

class CExporter;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree

// The values of w:fldCharType, in their sorted order.
enum class FldCharType : uint32_t { kBegin = 0, kEnd = 1, kSeparate = 2 };

// w:fldChar of `type` in a new run of `parent`. Begin marks a complex field
// open; end is written only while one is open and closes it; separate is
// always written. Null (nothing written) without a parent, and for an end
// when no field is open.
DomNode* WriteFldChar(CExporter& exporter, DomNode* parent, FldCharType type);

// The instruction in a new run of `parent` (w:delInstrText in a deleted
// run), with one space added in front and behind where it has none.
// Characters that XML cannot carry are left out. False without a parent or
// when nothing is left to write.
bool WriteInstrText(CExporter& exporter, DomNode* parent, std::u16string_view instruction);

// Appends `text` in double quotes with every backslash doubled; a double
// quote inside it becomes "%22", so that the argument reads back whole.
void AppendQuotedArgument(std::u16string& out, std::u16string_view text);

// `text` without the characters that may not stand in XML text: controls
// below U+0020 (a tab becomes a space), U+FDD0..U+FDEF, U+xxFFFE/U+xxFFFF
// and unpaired surrogates.
std::u16string CleanFieldText(std::u16string_view text);

}  // namespace mw
