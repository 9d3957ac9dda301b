// The instruction of a field: its keyword and arguments, and what the import
// makes of each field type (host field, form field, hyperlink, table of
// contents mark, page field, symbol character or visible result text).
#include "common/charset_table.h"
#include "common/code_page.h"
#include "host/bookmark_names.h"
#include "host/field_vocabulary.h"
#include "import/core/cimport.h"
#include "import/fields/field_stack.h"

namespace mw {

namespace {

// These numbers are compared with what FieldKeywordIndex returns. field_runs.cpp declares its own
// constants for the types both files use, with the same values, so a changed number has to be
// changed in both.
constexpr uint32_t kTypeRef = 3;
constexpr uint32_t kTypeSet = 6;
constexpr uint32_t kTypeToc = 13;
constexpr uint32_t kTypeNumPages = 26;
constexpr uint32_t kTypePage = 33;
constexpr uint32_t kTypeFormula = 34;
constexpr uint32_t kTypePageRef = 37;
constexpr uint32_t kTypeAsk = 38;
constexpr uint32_t kTypeGotoButton = 50;
constexpr uint32_t kTypeSymbol = 57;
constexpr uint32_t kTypeHyperlink = 88;
constexpr uint8_t kSymbolCharset = 2;
constexpr uint32_t kCodePageUnicode = 1200;

// A keyword can end without a blank: "TOC\o" splits into "TOC" and "\o", and the backslash stays
// with the arguments.
bool IsKeywordEnd(char16_t c) {
    return c == u' ' || c == u'"' || c == u'\\';
}

// The leading character code of a SYMBOL field: decimal, or hexadecimal after
// "0x"; 0 when the word does not begin with a digit.
uint32_t ParseSymbolCode(std::u16string_view word) {
    if (word.empty() || word[0] < u'0' || word[0] > u'9') return 0;
    uint32_t code = 0;
    size_t i = 0;
    if (word.size() > 1 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X')) {
        for (i = 2; i < word.size(); ++i) {
            const char16_t c = word[i];
            uint32_t d = 0;
            if (c >= u'0' && c <= u'9') {
                d = c - u'0';
            } else if (c >= u'a' && c <= u'f') {
                d = c - u'a' + 10;
            } else if (c >= u'A' && c <= u'F') {
                d = c - u'A' + 10;
            } else {
                break;
            }
            // The test comes before the multiplication, so the product stays within 32 bits.
            // "0xF0B7" runs through 15, 240 and 3851 to 61623; "0x" with no digit after it ends as
            // 0.
            if (code > 0xFFFFFFu) return 0;
            code = code * 16 + d;
        }
        return code;
    }
    // Reading stops at the first character that is no digit, so "183abc" gives 183.
    for (; i < word.size() && word[i] >= u'0' && word[i] <= u'9'; ++i) {
        if (code > 0xFFFFFFu) return 0;
        code = code * 10 + (word[i] - u'0');
    }
    return code;
}

}  // namespace

// Works on the top record of the field stack: splits its instruction into keyword and arguments,
// then keeps the field as a host field or hands it to the method for its type. The lines after the
// switch empty the instruction and clear kFieldPending, so a new case must leave by break, not by
// return.
void CImport::ProcessFieldInstruction() {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr) return;
    fields_.attributePayload.clear();

    bool endedEarly = false;
    std::u16string instruction(TrimBlanks(top->instruction));
    if (!instruction.empty() && instruction[0] == u'\\') {
        instruction = std::u16string(TrimBlanks(std::u16string_view(instruction).substr(1)));
    }
    // A hidden bookmark that this field refers to is kept.
    fields_.bookmarkReferences.AddFromInstruction(instruction);
    uint32_t type = 0;
    std::u16string arguments;
    if (instruction.empty()) {
        // An instruction without a keyword leaves the record's type as it was and goes straight to
        // the cleanup at the end.
        endedEarly = true;
    } else if (instruction[0] == u'=') {
        type = kTypeFormula;
        arguments = instruction.substr(1);
    } else if (IsKeywordEnd(instruction[0])) {
        endedEarly = true;
    } else {
        size_t end = 0;
        while (end < instruction.size() && !IsKeywordEnd(instruction[end])) ++end;
        type = FieldKeywordIndex(std::u16string_view(instruction).substr(0, end));
        // Where fields are kept, an unknown keyword is taken as the first argument of a field of
        // type 3: the whole instruction becomes the arguments, so "Total \h" does not lose
        // "Total".
        if (type == kFieldUnknown && (fields_.options & kOptionKeepFields) != 0) {
            type = kTypeRef;
            arguments = instruction;
        } else {
            arguments = instruction.substr(end);
        }
    }

    if (!endedEarly) {
        top->type = type;
        if ((top->flags & kFieldInInstruction) != 0 && type == kTypePageRef &&
            (stateFlags_ & kStateInTocField) != 0) {
            top->flags |= kFieldInFormula;
        }
        if ((top->flags & kFieldSuppressed) == 0) {
            // WriteFieldData passes currentType on with the attribute of the open run, so a field
            // nested in an open run must not replace it.
            if (fields_.run.id == 0) fields_.currentType = type;
            arguments = std::u16string(TrimBlanks(arguments));
            // Worked out before the flags are cleared below, because the TOC case still needs the
            // answer. An open field run rules out keeping a second field inside it.
            const bool mayKeep =
                (top->flags & (kFieldKeepCandidate | kFieldHostField)) != 0 && fields_.run.id == 0;
            const auto keepAsHostField = [&] {
                const uint8_t flags = 0;
                // The run has to be open before WriteFieldData, which files the text under the
                // run's id. When no id is left, BeginFieldRun gives 0 and no field data is
                // written.
                if (BeginFieldRun(7, &flags) != 0) {
                    top->flags |= kFieldHostField | kFieldRunStarted;
                    WriteFieldData(type, arguments);
                }
            };
            if (mayKeep && IsFieldTypeKept(type)) {
                keepAsHostField();
            } else {
                top->flags &= ~(kFieldHostField | kFieldKeepCandidate);
                switch (type) {
                    case kTypeSet:
                    case kTypeAsk:
                        top->flags |= kFieldSuppressed;
                        break;
                    case kTypeToc:
                        // A TOC that makes no mark (a table of figures, switch \c)
                        // stays a field of its own where fields are kept.
                        if (!PushFieldMark(arguments) && mayKeep) keepAsHostField();
                        break;
                    case kTypePageRef:
                        // In a table of contents the page reference names the
                        // entry's heading bookmark, as a link to it does.
                        if ((stateFlags_ & kStateTocEntriesNamed) != 0) {
                            std::u16string heading = FieldInstructionBookmark(instruction);
                            if (ClassifyHiddenBookmark(heading) == kHiddenToc) {
                                NameTocBookmark(heading);
                            }
                        }
                        break;
                    // The result is not shown: the host numbers the pages. A
                    // page run that was made takes the format of the result
                    // text, whose runs are read for it; without one, nothing
                    // is to be resumed (the last run may be another field's).
                    case kTypeNumPages:
                        if (BeginHeaderFooterField(ReadFieldFormatSwitch(arguments, 0)))
                            top->flags |= kFieldResume;
                        top->flags |= kFieldSuppressed;
                        break;
                    case kTypePage:
                        // The section's own page number format goes in beside the arguments, where
                        // NUMPAGES passes 0. The final false makes BeginStoryField store the
                        // section's start number in the field value.
                        if (BeginStoryField(ReadFieldFormatSwitch(
                                                arguments, PageFormatCodeOfNumberFormat(
                                                               sections_.PageNumberFormat())),
                                            true, false)) {
                            top->flags |= kFieldResume;
                        }
                        top->flags |= kFieldSuppressed;
                        break;
                    case kTypeGotoButton:
                        InsertSimpleFieldResult(arguments);
                        break;
                    case kTypeSymbol:
                        InsertSymbolField(arguments);
                        break;
                    case kFieldFormText:
                        BeginTextFormField();
                        break;
                    case kFieldFormCheckBox:
                        InsertFieldSymbol();
                        break;
                    case kFieldFormDropDown:
                        BeginDropDownField();
                        break;
                    case kTypeHyperlink:
                        if (EndHyperlinkField(arguments)) top->flags |= kFieldRunStarted;
                        break;
                    default:
                        break;
                }
            }
        }
    }
    // The record is looked up again, so the cleanup does not rest on a pointer taken before the
    // handlers ran.
    top = fields_.stack.Top();
    if (top == nullptr) return;
    top->instruction.clear();
    top->flags &= ~kFieldPending;
    if (endedEarly) {
        // Done before the flags are cleared, since kFieldHostField tells whether there is a run
        // attribute to end.
        if ((top->flags & kFieldHostField) != 0) EndFieldAttribute(fields_.run.id, 0);
        top->flags &= ~(kFieldHostField | kFieldKeepCandidate | kFieldRunStarted);
    }
}

void CImport::InsertSymbolField(std::u16string_view arguments) {
    FieldRecord* top = fields_.stack.Top();
    // The symbol is inserted only while the text still ends where the field began; once text has
    // been added, nothing is inserted.
    if (top == nullptr || top->start != CurrentTextLength()) return;
    InstructionCursor cursor{arguments, 0};
    std::u16string word;
    ReadFieldInstructionWord(cursor, word);
    uint32_t code = ParseSymbolCode(word);
    if (code == 0) return;

    uint32_t codePage = 0;
    uint32_t font = 0;  // 1-based; 0 until \f names one
    uint32_t points = 0;
    std::u16string sw;
    for (;;) {
        const size_t before = cursor.position;
        if (ReadFieldInstructionSwitch(cursor, sw) == 0) {
            // A result of 0 with the cursor unmoved means that nothing more can be read. Without
            // this test the loop would not end.
            if (cursor.position == before) break;
            continue;
        }
        const char16_t letter = sw[0] >= u'A' && sw[0] <= u'Z' ? char16_t(sw[0] + 32) : sw[0];
        if (letter == u'a') {
            codePage = 1252;
        } else if (letter == u'j') {
            codePage = 932;
        } else if (letter == u'u') {
            codePage = kCodePageUnicode;
        } else if (letter == u'f') {
            // A missing font name ends the reading of switches; what earlier switches set stays in
            // force.
            if (ReadFieldInstructionWord(cursor, word) == 0) break;
            font = FindOrAddFontByName(word);
        } else if (letter == u's') {
            if (ReadFieldInstructionWord(cursor, word) == 0) break;
            uint32_t size = 0;
            // Takes the leading digits, so "12.5" gives 12. The bound on size stops the loop long
            // before the number could overflow.
            for (char16_t c : word) {
                if (c < u'0' || c > u'9' || size > 100000) break;
                size = size * 10 + (c - u'0');
            }
            // A size of 0 or one without digits also ends the reading, so switches after it have
            // no effect.
            if (size == 0) break;
            points = size;
        } else if (letter != u'h') {
            // An unknown switch takes the next word with it, so that its argument is not left in
            // front of the next switch. \h has no argument and reads nothing.
            ReadFieldInstructionWord(cursor, word);
        }
    }
    // Without \f: the font the current character attributes chose.
    if (font == 0) font = fonts_.choice.fontIndex + 1;
    const uint8_t charset =
        font <= fonts_.Records().size() ? fonts_.Records()[font - 1].charset : 0;
    char16_t c = u' ';
    if (charset == kSymbolCharset) {
        // For a symbol font, codes 32 to 255 and 0xF020 to 0xF0FF pass unchanged. Others are cut
        // to their low byte and raised to at least 32: 0x1B7 becomes 0xB7, and 0x105 becomes 5 and
        // then 32.
        if ((code < 32 || code > 255) && (code < 0xF020 || code > 0xF0FF)) {
            code &= 0xFF;
            if (code < 32) code = 32;
        }
        c = static_cast<char16_t>(code);
    } else if (codePage == kCodePageUnicode) {
        // A code that does not fit one UTF-16 unit, such as 65536, becomes a blank.
        c = code < 32 || code > 0xFFFF ? u' ' : static_cast<char16_t>(code);
    } else {
        if (codePage == 0) {
            codePage = CharsetTable::CodePageOfCharset(charset);
            if (codePage == 0) codePage = 1252;
        }
        // The code is one byte of the code page: 128 in 1252 becomes U+20AC. Codes above 255 and
        // failed conversions leave the blank set above.
        if (code >= 33 && code <= 255) {
            const uint8_t byte = static_cast<uint8_t>(code);
            std::u16string converted;
            if (MultiByteToWString(converted, &byte, 1, codePage) && !converted.empty() &&
                converted[0] >= 32) {
                c = converted[0];
            }
        }
    }
    // The size is passed on doubled, 24 for "\s 12", and as 0 when no size was given.
    InsertSymbol(c, font, points * 2, 0);
}

}  // namespace mw
