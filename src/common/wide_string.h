// Operations on UTF-16 strings shared by all subsystems: ASCII-only case
// folding and comparison, lengths of raw pointers that may be null or
// unreadable, trimming, character replacement, wiping and splitting at tabs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

// A..Z become a..z in place; true when anything changed.
bool ToLowerAscii(std::u16string& s);

// a..z become A..Z in place; true when anything changed.
bool ToUpperAscii(std::u16string& s);

// True when a and b have the same length and are equal with a..z folded to
// A..Z (nothing else folds); a zero code unit held by both at the same place
// ends the comparison as equal.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// Compares at most n code units the same way; equal when both end (zero code
// unit) at the same place before n. True for n = 0.
// REQUIRES: a and b are readable up to their terminator or n code units.
bool EqualsNoCaseN(const char16_t* a, const char16_t* b, uint64_t n);

// Length up to the zero byte; -1 for a null or unreadable pointer.
int64_t StrLen(const char* s);

// Length in code units up to the zero code unit; -1 for a null or unreadable
// pointer (also when the memory ends before a terminator).
int64_t WStrLen(const char16_t* s);

// 0 for n = 0; -1 for a null or unreadable pointer; else the number of code
// units before the first zero, at most n.
int64_t WStrNLen(const char16_t* s, uint32_t n);

// Removes leading and trailing U+0020 (other blanks stay); the new length.
uint32_t TrimSpaces(std::u16string& s);

// Replaces every `from` by `to` in place.
void ReplaceChar(std::u16string& s, char16_t from, char16_t to);

// Every U+0009 becomes ','.
void ReplaceTabsWithCommas(std::u16string& s);

// Every ',' becomes U+0009.
void ReplaceCommasWithTabs(std::u16string& s);

// Zeroes the code units of s (not optimised away) and empties it.
void WipeString(std::u16string& s);

// Splits s at U+0009 into out (emptied first): every piece before a tab
// (empty ones included), then the piece behind the last tab when it is not
// empty; out is padded with empty strings to at least 4 entries.
void SplitAtTabs(std::u16string_view s, std::vector<std::u16string>& out);

}  // namespace mw
