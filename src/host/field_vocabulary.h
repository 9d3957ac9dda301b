// The host's field vocabulary: the field keywords indexed by host field type
// (with the four content-control kinds at the end), the format words of the
// "\*" switch with their number-format codes and the other spellings that map
// onto them, and the small readers of field instructions built on them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

// Host field types with a meaning of their own to the filter.
constexpr uint32_t kFieldTypeCount = 102;
constexpr uint32_t kFieldUnknown = 1;
constexpr uint32_t kFieldFormText = 70;
constexpr uint32_t kFieldFormCheckBox = 71;
constexpr uint32_t kFieldFormDropDown = 83;
constexpr uint32_t kFieldSdtCell = 98;
constexpr uint32_t kFieldSdtRun = 99;
constexpr uint32_t kFieldSdtBlock = 100;
constexpr uint32_t kFieldSdtRow = 101;

// The keyword of a host field type; empty for types 0, 1, 2, 76 and for every
// type from kFieldTypeCount up.
std::u16string_view FieldKeywordTable(uint32_t fieldType);

// The host field type of a keyword (ASCII letters compared without case);
// kFieldUnknown (1) for a keyword that is not in the table.
uint32_t FieldKeywordIndex(std::u16string_view keyword);

// Format words of the "\*" switch: kFieldFormatWordCount words in ordinal
// order, numbered by their position; each has a number-format code, or
// kNoNumberFormat when the word is no number format.
constexpr int32_t kFieldFormatWordCount = 54;
constexpr uint8_t kNoNumberFormat = 255;
// The word and the code of a format-word number; empty and kNoNumberFormat
// outside 0 .. kFieldFormatWordCount - 1.
std::u16string_view FieldFormatWord(int32_t number);
uint8_t FieldFormatCode(int32_t number);

// The format-word number of `word`, also for its other spellings (German,
// French and Portuguese names, upper-case forms); -1 when unknown. When a
// number is found the word is replaced by the table's own spelling. With
// `initialAsFirstCap` the word "INITIAL" (in any case) means "FirstCap".
int32_t LookupFieldFormatWord(std::u16string& word, bool initialAsFirstCap);

// The number-format code of the first "\*" switch of a field instruction
// whose word is a number format; `defaultCode` when there is none, when the
// instruction ends, or when a "\*" word is unknown.
uint32_t ReadFieldFormatSwitch(std::u16string_view instruction, uint32_t defaultCode);

// False unless the text starts with "+", "-" or a decimal digit; otherwise
// stores its leading number (clamped to the i32 range) and gives true.
bool ParseFieldNumber(std::u16string_view text, int32_t* out);

}  // namespace mw
