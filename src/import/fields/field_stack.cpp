// The field stack of the import: complex fields (w:fldChar, w:instrText) and
// simple fields (w:fldSimple) followed through their instruction and result,
// nested fields, and the closing of each field by its type.
#include "import/fields/field_stack.h"

#include <array>

#include "common/value_parse.h"
#include "host/field_vocabulary.h"
#include "host/form_field_data.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Values of FieldRecord::type, which are positions in FieldKeywordTable, so they must change along
// with the order of that table.
constexpr uint32_t kTypeToc = 13;
constexpr uint32_t kTypeFormula = 34;
constexpr uint32_t kTypeGotoButton = 50;
constexpr uint32_t kTypeHyperlink = 88;

}  // namespace

// ---------------------------------------------------------------------------
// Instruction readers

size_t ReadFieldInstructionWord(InstructionCursor& c, std::u16string& out) {
    out.clear();
    while (!c.AtEnd() && c.text[c.position] < 0x21) ++c.position;
    if (c.AtEnd() || c.text[c.position] == u'\\') return 0;
    const char16_t first = c.text[c.position];
    if (first == u'"' || first == u'\'') {
        ++c.position;
        const size_t begin = c.position;
        while (!c.AtEnd() && c.text[c.position] != first) ++c.position;
        // Without a closing quote the word is the rest of the text. An empty pair of quotes also
        // returns 0, but with the cursor moved past it.
        out.assign(c.text.substr(begin, c.position - begin));
        if (!c.AtEnd()) ++c.position;
        return out.size();
    }
    // Only characters below U+0021 end a bare word, so a quote or backslash inside it is kept:
    // `C:\a` is one word.
    const size_t begin = c.position;
    while (!c.AtEnd() && c.text[c.position] >= 0x21) ++c.position;
    out.assign(c.text.substr(begin, c.position - begin));
    return out.size();
}

// Works in turn with ReadFieldInstructionWord: for `\o"1-3"` this gives `o` and leaves the cursor
// on the quote, so the word reader then gives `1-3`.
size_t ReadFieldInstructionSwitch(InstructionCursor& c, std::u16string& out) {
    out.clear();
    while (!c.AtEnd() && c.text[c.position] < 0x21) ++c.position;
    if (c.AtEnd() || c.text[c.position] != u'\\') return 0;
    size_t p = c.position + 1;
    if (p >= c.text.size() || c.text[p] < 0x21) {
        // Stepping over the lone backslash lets the caller go on; left on it, the word reader
        // would stop there again and again.
        c.position = p;
        return 0;
    }
    const char16_t first = c.text[p];
    // These three stand alone even when their argument follows without a blank: `\*Upper` gives
    // `*`, and `Upper` stays to be read as a word.
    if (first == u'#' || first == u'*' || first == u'@') {
        out.assign(1, first);
        c.position = p + 1;
        return 1;
    }
    const size_t begin = p;
    while (p < c.text.size() && c.text[p] >= 0x21 && c.text[p] != u'"') ++p;
    out.assign(c.text.substr(begin, p - begin));
    c.position = p;
    return out.size();
}

std::u16string AppendCharToString(const std::u16string& s, char16_t c) {
    std::u16string r = s;
    r.push_back(c);
    return r;
}

// Codes without a case of their own share the result of code 0.
uint32_t HostPageNumberFormat(uint8_t formatCode) {
    switch (formatCode) {
        case 0:
            return 3;
        case 1:
            return 6;
        case 2:
            return 7;
        case 3:
            return 5;
        case 4:
            return 4;
        case 23:
            return 2;
        default:
            return 3;
    }
}

// Looked up by position, so the entries must keep the order of the sorted names. A result of 0
// does not prove the index was out of range, since index 4 gives 0 as well.
uint32_t PageFormatCodeOfNumberFormat(uint32_t index) {
    static constexpr std::array<uint8_t, 63> kCodes = {
        12, 20, 48, 46, 0,  23, 6,   9,  37, 39, 38, 25, 0,  0,  18, 28, 26, 27, 14, 19, 15,
        22, 0,  24, 45, 47, 8,  50,  52, 51, 49, 10, 29, 34, 30, 31, 32, 13, 21, 11, 17, 16,
        42, 41, 44, 43, 4,  2,  255, 57, 5,  7,  58, 59, 33, 35, 36, 55, 53, 54, 3,  1,  56};
    return index < kCodes.size() ? kCodes[index] : 0;
}

// The result is a view into the caller's characters and must not outlive them. Tabs and other
// control characters are kept.
std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------------------
// The stack

bool CImport::PushField(int32_t state) {
    // Push may enlarge the vector and move the records, so the enclosing record is looked up only
    // afterwards.
    FieldRecord& top = fields_.stack.Push();
    top.state = state;
    top.start = CurrentTextLength();
    if (fields_.stack.depth > 1) {
        FieldRecord& outer = *fields_.stack.Enclosing();
        if ((outer.flags & (kFieldHostField | kFieldKeepCandidate | kFieldInKept)) != 0) {
            top.flags |= kFieldInKept;
        }
        // Suppression passes down level by level, so everything nested in a suppressed field is
        // suppressed too.
        if ((outer.flags & kFieldSuppressed) != 0) {
            top.flags |= kFieldSuppressed;
            return false;
        }
        // The outer instruction is still being collected here and may not have a type yet, so a
        // formula is recognised by its first character. With ` = ` collected so far, the leading
        // blank is dropped, the `=` is found and the outer field becomes a formula whose nested
        // field is an operand.
        if (fields_.stack.depth == 2 && state == FieldRecord::kInInstruction) {
            if (outer.type != kTypeFormula) {
                size_t blanks = 0;
                while (blanks < outer.instruction.size() && outer.instruction[blanks] == u' ') {
                    ++blanks;
                }
                outer.instruction.erase(0, blanks);
                if (!outer.instruction.empty() && outer.instruction[0] == u'=') {
                    outer.type = kTypeFormula;
                }
            }
            if (outer.type == kTypeFormula) top.flags |= kFieldInFormula;
        }
        // A field nested in an instruction puts no result of its own into the document; an
        // operand's result reaches the formula through its instruction string instead.
        if (outer.state == FieldRecord::kInInstruction) {
            top.flags |= kFieldInInstruction | kFieldPending | kFieldSuppressed;
            return false;
        }
    }
    if ((fields_.options & kOptionKeepFields) != 0 && fields_.run.id == 0) {
        top.flags |= kFieldKeepCandidate;
    }
    return true;
}

// Text is refused while an instruction is being collected. This is more than a query: it can
// resume a waiting field run.
bool CImport::FieldStackAllowsText() {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr) return true;
    if (top->state < FieldRecord::kInResult) return false;
    // Done before the suppression test, so a suppressed field also gets its run resumed although
    // its text is refused. The flags are read again after the call.
    if ((top->flags & kFieldResume) != 0) ResumeFieldRun();
    return (top->flags & kFieldSuppressed) == 0;
}

bool CImport::FieldTakesFormulaOperand() {
    const FieldRecord* top = fields_.stack.Top();
    return top != nullptr && (top->flags & kFieldInFormula) != 0 &&
           top->state == FieldRecord::kInResult;
}

// Collects result text of a formula operand in the operand's own instruction string; OnFieldChar
// joins it to the formula at the operand's end. False means nothing was taken.
bool CImport::DivertFormulaOperandText(const char16_t* chars, int32_t count) {
    if (count <= 0 || !FieldTakesFormulaOperand()) return false;
    fields_.stack.Top()->instruction.append(chars, static_cast<size_t>(count));
    return true;
}

void CImport::OnFieldChar() {
    int32_t charType = -1;
    bool dirty = false, locked = false;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::fldCharType)) {
            if (cursor_.value == u"begin") {
                charType = 0;
            } else if (cursor_.value == u"end") {
                charType = 1;
            } else if (cursor_.value == u"separate") {
                charType = 2;
            } else {
                charType = -1;
            }
        } else if (AttributeIsW(AttributeCode::dirty)) {
            ParseOnOff(cursor_.value, &dirty);
        } else if (AttributeIsW(AttributeCode::fldLock)) {
            ParseOnOff(cursor_.value, &locked);
        }
    }
    switch (charType) {
        case 0: {
            const bool process = PushField(FieldRecord::kInInstruction);
            FieldRecord& top = *fields_.stack.Top();
            // Pending marks an instruction still to be processed, which happens at the separate
            // mark or, if there is none, at the end mark.
            if (process) top.flags |= kFieldPending;
            if (dirty) top.flags |= kFieldDirty;
            if (locked) top.flags |= kFieldLocked;
            PushHandlerPair(&CImport::OnFieldCharChild, &CImport::PopHandler);
            break;
        }
        case 1: {
            FieldRecord* top = fields_.stack.Top();
            if (top == nullptr) return;
            top->state = FieldRecord::kEnded;
            // A field opened by a w:fldSimple element is popped by that element's end handler.
            // Closing it here as well would make that handler pop the field around it.
            if ((top->flags & kFieldOfElement) != 0) return;
            // Joins the operand's result to the formula before the record is popped and cleared.
            // An outer `= ` with the operand result `5` becomes `= 5`, and later instruction text
            // such as ` + 1` is appended to that.
            if ((top->flags & kFieldInFormula) != 0 && !top->instruction.empty() &&
                fields_.stack.Enclosing() != nullptr) {
                fields_.stack.Enclosing()->instruction += top->instruction;
            }
            if ((top->flags & kFieldPending) != 0) ProcessFieldInstruction();
            CloseFieldByType();
            break;
        }
        case 2: {
            FieldRecord* top = fields_.stack.Top();
            // A separate mark counts only once per field, and only while its instruction is open.
            if (top == nullptr || top->state != FieldRecord::kInInstruction) return;
            top->state = FieldRecord::kInResult;
            top->start = CurrentTextLength();
            if ((top->flags & kFieldPending) != 0) ProcessFieldInstruction();
            break;
        }
        default:
            break;
    }
}

// Chooses where the characters go by the state of the top field; outside any field, or in an
// unsuppressed result, they are inserted as ordinary text.
void CImport::OnInstrText() {
    FieldRecord* top = fields_.stack.Top();
    CharactersHandler handler = &CImport::InsertText;
    if (top != nullptr) {
        if ((top->flags & kFieldInFormula) != 0) {
            // An operand's own instruction text is dropped, because its string has to hold nothing
            // but the result that goes into the formula.
            handler = top->state == FieldRecord::kInResult ? &CImport::AppendInstrText : nullptr;
        } else if (top->state == FieldRecord::kInInstruction) {
            handler = &CImport::AppendInstrText;
        } else if ((top->flags & kFieldSuppressed) != 0) {
            handler = nullptr;
        }
    }
    charactersHandler_ = handler;
    PushEndHandler(&CImport::EndInstrText);
}

void CImport::EndInstrText() {
    charactersHandler_ = nullptr;
}

void CImport::AppendInstrText(const char16_t* chars, int32_t count) {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr || count <= 0) return;
    top->instruction.append(chars, static_cast<size_t>(count));
}

// The instruction comes whole in an attribute, so the field starts in its result state and is
// processed before any content is read. When PushField refuses the field, its attributes are not
// read.
void CImport::OnSimpleField() {
    if (PushField(FieldRecord::kInResult)) {
        FieldRecord& top = *fields_.stack.Top();
        top.flags |= kFieldOfElement | kFieldPending;
        while (NextAttribute()) {
            bool on = false;
            if (AttributeIsW(AttributeCode::dirty)) {
                if (ParseOnOff(cursor_.value, &on)) {
                    top.flags = on ? top.flags | kFieldDirty : top.flags & ~kFieldDirty;
                }
            } else if (AttributeIsW(AttributeCode::fldLock)) {
                if (ParseOnOff(cursor_.value, &on)) {
                    top.flags = on ? top.flags | kFieldLocked : top.flags & ~kFieldLocked;
                }
            } else if (AttributeIsW(AttributeCode::instr)) {
                top.instruction = cursor_.value;
            }
        }
        ProcessFieldInstruction();
    }
    // Looked up again because processing the instruction may have changed the record. Both
    // branches below register CloseFieldByType, which gives the push its one pop.
    const FieldRecord& top = *fields_.stack.Top();
    // A suppressed field's result is skipped, except where a field run waits
    // to take the format of the result's runs (their text is still refused).
    if ((top.flags & kFieldSuppressed) != 0 && (top.flags & kFieldResume) == 0) {
        PushEndHandler(&CImport::CloseFieldByType);
    } else {
        PushHandlerPair(&CImport::OnSimpleFieldChild, &CImport::CloseFieldByType);
    }
}

void CImport::OnSimpleFieldChild() {
    if (CurrentIsW(ElementCode::fldData)) return;
    DispatchParagraphContent();
}

// Ends what the field opened, then pops it. The order matters: the run's kind selects the closing
// call, so the run state is cleared only after it, and the record must last until its flags have
// been read.
void CImport::CloseFieldByType() {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr) return;
    if (top->type == kTypeToc && fields_.stack.depth == 1 && storyKind_ == kStoryMain) {
        // Tested before the flags are cleared below, since the named-entries flag decides whether
        // a mark range has to be popped.
        if ((stateFlags_ & kStateTocEntriesNamed) != 0 && store_ != nullptr) {
            store_->PopFieldRange(fields_.tocMarkNumber);
        }
        stateFlags_ &= ~(kStateInTocField | kStateTocEntriesNamed);
    }
    if ((top->flags & kFieldRunStarted) != 0) {
        const bool hostField = (top->flags & kFieldHostField) != 0;
        switch (top->type) {
            case kTypeGotoButton:
            case kTypeHyperlink:
                EndFieldRun(7);
                break;
            case kFieldFormText:
                // Form fields are closed by the kind of the current run, not by the field type
                // alone; a run of another kind is ended as a plain field run.
                if (fields_.run.kind == 16) {
                    CloseTextFormField(false);
                } else if (fields_.run.kind == 17) {
                    CloseDateFormField();
                } else {
                    EndFieldRun(fields_.run.kind == 7 && hostField ? 1 : 0);
                }
                break;
            case kFieldFormCheckBox:
                if (fields_.run.kind == 14) {
                    CloseCheckBoxField(false);
                } else {
                    EndFieldRun(fields_.run.kind == 7 && hostField ? 1 : 0);
                }
                break;
            case kFieldFormDropDown:
                if (fields_.run.kind == 15) {
                    CloseDropDownField(false);
                } else {
                    EndFieldRun(fields_.run.kind == 7 && hostField ? 1 : 0);
                }
                break;
            default:
                EndFieldRun(0);
                break;
        }
        ClearFieldRunState();
    }
    // Fetched again, as the closing calls above may have changed the stack.
    top = fields_.stack.Top();
    if (top != nullptr && (top->flags & kFieldFormData) != 0) fields_.FormField().Reset();
    fields_.stack.Pop();
}

// Takes back an empty run of kind 4 at the end of the store and flushes again with its attribute
// as the current field run. It applies only with no field open and no text waiting to be flushed.
void CImport::ResumeBookmarkRun() {
    if (!fields_.stack.Empty() || store_ == nullptr || store_->runs.empty() ||
        store_->flushedLength != store_->TextLength()) {
        return;
    }
    // A copy, because pop_back destroys the original and its values are needed down to the last
    // line.
    const TextRun last = store_->runs.back();
    if (last.attrId == 0 || last.length != 0 || last.runKind != 4) return;
    store_->runs.pop_back();
    fields_.run.id = last.attrId;
    fields_.run.kind = 4;
    fields_.run.flags = last.fieldFlags;
    fields_.run.markerFlags = last.markerFlags;
    fields_.run.value = last.fieldValue;
    fields_.run.subKind = last.subKind;
    FlushCharFormat(1);
    ClearFieldRunState();
    bool used = false;
    // Checked after the flush, which may have recorded a run with the same format; the attribute
    // set is removed only if no remaining run refers to it.
    for (const TextRun& r : store_->runs) used = used || r.format == last.format;
    if (!used && last.format != 0) store_->RemoveAttributeSet(last.format);
}

}  // namespace mw
