// Field runs: the current field run of the import, the ids of run attributes,
// the field data text of kept fields, page fields of headers and footers,
// table-of-contents marks, and the number separators of the document.
#include <algorithm>

#include "host/field_vocabulary.h"
#include "host/filter_params.h"
#include "host/form_field_data.h"
#include "import/core/cimport.h"
#include "import/fields/field_stack.h"
#include "import/fields/fields.h"
#include "platform/locale.h"

namespace mw {

namespace {

// These numbers also index keptTypes_, so they must agree with what FieldKeywordIndex returns.
constexpr uint32_t kTypeSet = 6;
constexpr uint32_t kTypeToc = 13;
constexpr uint32_t kTypeNumPages = 26;
constexpr uint32_t kTypePage = 33;
constexpr uint32_t kTypePageRef = 37;
constexpr uint32_t kTypeAsk = 38;
constexpr uint32_t kTypeGotoButton = 50;
constexpr uint32_t kTypeSymbol = 57;
constexpr uint32_t kTypeEmbed = 58;
constexpr uint32_t kTypeIncludePicture = 67;
constexpr uint32_t kTypeHyperlink = 88;
constexpr uint32_t kTypeShape = 95;
constexpr int32_t kTocHeadingStyle = 266;
// Stands in the text for a field result that has no text of its own, so that a run exists to carry
// the field.
constexpr char16_t kPlaceholder = 0x0002;

// EndFieldRun gives an empty field of these kinds a placeholder, where one of another kind may be
// dropped or attached to an empty run.
bool IsFormResultKind(uint8_t kind) {
    return kind >= 15 && kind <= 17;
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Reads the switches of a TOC instruction into the level range and TOC
// flags of `mark`; false when a switch \c makes it no TOC of headings.
bool ParseTocSwitches(std::u16string_view arguments, HostFieldRangeRecord& mark) {
    // The defaults hold for a TOC without switches: levels 1 to 9 and flags 6, which are the bits
    // 2 and 4 that \n and \p take away.
    mark.lowLevel = 1;
    mark.highLevel = 9;
    mark.tocFlags = 6;
    bool allowed = true;
    InstructionCursor cursor{arguments, 0};
    std::u16string sw, word;
    for (;;) {
        const size_t before = cursor.position;
        if (ReadFieldInstructionSwitch(cursor, sw) == 0) {
            if (cursor.position == before) break;
            continue;
        }
        switch (LowerAscii(sw[0])) {
            case u'o': {
                ReadFieldInstructionWord(cursor, word);
                std::u16string_view w = word;
                bool ok = false;
                // Accepts one digit, a hyphen and one digit that is not lower, with blanks allowed
                // around the hyphen: "1-3" gives levels 1 to 3. "3-1", "1-12" and "2" fail and put
                // the levels back to 1 to 9, even after an earlier valid \o.
                if (!w.empty() && w[0] >= u'1' && w[0] <= u'9') {
                    const uint8_t low = static_cast<uint8_t>(w[0] - u'0');
                    std::u16string_view rest = TrimBlanks(w.substr(1));
                    if (!rest.empty() && rest[0] == u'-') {
                        rest = TrimBlanks(rest.substr(1));
                        if (rest.size() == 1 && rest[0] >= u'1' && rest[0] <= u'9' &&
                            rest[0] - u'0' >= low) {
                            mark.lowLevel = low;
                            mark.highLevel = static_cast<uint8_t>(rest[0] - u'0');
                            ok = true;
                        }
                    }
                }
                if (!ok) {
                    mark.lowLevel = 1;
                    mark.highLevel = 9;
                }
                break;
            }
            case u'h':
                mark.tocFlags |= 1;
                break;
            case u'n':
                // \n without an argument clears both bits, so 6 becomes 0; with a level range
                // after it the flags stay as they are.
                if (ReadFieldInstructionWord(cursor, word) == 0) mark.tocFlags &= ~6;
                break;
            case u'p':
                // A separator other than a tab clears bit 4, so 6 becomes 2.
                if (ReadFieldInstructionWord(cursor, word) != 0 && word[0] != u'\t') {
                    mark.tocFlags &= ~4;
                }
                break;
            case u'c':
                allowed = false;
                break;
            // These switches take no argument. Reading a word here would swallow text that does
            // not belong to them.
            case u'u':
            case u'w':
            case u'x':
            case u'z':
                break;
            default:
                ReadFieldInstructionWord(cursor, word);
                break;
        }
        // The break in the case for \c leaves just the switch statement; this one ends the loop.
        // The mark is then half filled, and PushFieldMark discards it.
        if (!allowed) break;
    }
    return allowed;
}

}  // namespace

// The data is made on first use. Later calls give the same object with the values it then holds,
// not a fresh one.
FormFieldData& ImportFields::FormField() {
    if (formField_ == nullptr) {
        formField_ = std::make_shared<FormFieldData>();
        formField_->Reset();
    }
    return *formField_;
}

// TakeFrom and GiveTo copy the same six members in opposite directions. ResumeFieldRun relies on
// this to carry a field from one run to the next, so a member added to one belongs in the other.
void FieldRun::TakeFrom(const TextRun& r) {
    id = r.attrId;
    flags = r.fieldFlags;
    kind = r.runKind;
    markerFlags = r.markerFlags;
    value = r.fieldValue;
    subKind = r.subKind;
}

void FieldRun::GiveTo(TextRun& r) const {
    // The run stores the id in 16 bits; the limit in IssueAttributeId is what keeps ids small
    // enough.
    r.attrId = static_cast<uint16_t>(id);
    r.fieldFlags = flags;
    r.runKind = kind;
    r.markerFlags = markerFlags;
    r.fieldValue = value;
    r.subKind = subKind;
}

// ---------------------------------------------------------------------------
// Text

void CImport::AppendChar(char16_t c, bool flush) {
    if (store_ == nullptr) return;
    // Must come before the character is appended: FlushPendingFieldResult compares the text length
    // with the start of the result, and its mark belongs in front of the first character.
    if ((fields_.resultMode & kResultStartPending) != 0) FlushPendingFieldResult();
    store_->AppendText(std::u16string_view(&c, 1));
    if (flush) FlushCharFormat(0);
}

// The anchor is flushed at once, so text that follows does not join its run. PushFieldMark leaves
// U+FDD0 out of the names it collects.
void CImport::AppendObjectAnchor() {
    AppendChar(u'\xFDD0', true);
}

// Writes to the store directly, without the pending check of AppendChar, because
// FlushPendingFieldResult itself calls this method.
void CImport::AppendFieldResultMark() {
    if (store_ == nullptr) return;
    store_->AppendText(std::u16string_view(&kPlaceholder, 1));
    FlushCharFormat(2);
}

// The pointer is good until the text next changes, since appending can move the buffer.
const char16_t* CImport::TextData() const {
    return store_ != nullptr ? store_->text.data() : nullptr;
}

// ---------------------------------------------------------------------------
// The current field run

uint32_t ImportFields::IssueAttributeId() {
    // Ids count up from 1, and 0 means that none is left. Callers must test for 0 before they
    // store anything under the id.
    if (lastAttributeId >= kMaxAttributeId) return 0;
    return ++lastAttributeId;
}

// Replaces the open run's id, kind and flags without ending that run, so a caller ends or clears
// it first. When no id is left the run state stays untouched. Marker flags, value and subkind are
// not set here; EnterFieldResult sets them beforehand for content controls.
uint32_t CImport::BeginFieldRun(uint8_t runKind, const uint8_t* fieldFlags) {
    ClosePendingCellField(false, 0, 0);
    const uint32_t id = fields_.IssueAttributeId();
    if (id == 0) return 0;
    fields_.run.id = id;
    fields_.run.kind = runKind;
    fields_.run.flags = fieldFlags != nullptr ? *fieldFlags : 0;
    return id;
}

// Also prepares attributeValue for AddRunAttribute. It is cleared even when no id was left, so
// data of an earlier field cannot slip into the next attribute.
uint32_t CImport::BeginFieldRunWithData(uint8_t runKind, const uint8_t* fieldFlags) {
    const uint32_t id = BeginFieldRun(runKind, fieldFlags);
    fields_.attributeValue.Clear();
    fields_.attributePayload.clear();
    fields_.attributeValue.kind = runKind;
    fields_.attributeValue.id = id;
    return id;
}

// The result is entered first because BeginFieldRun leaves the marker flags, value and subkind
// alone. Bit 0x10 is added to the given flags: 0x2 becomes 0x12.
uint32_t CImport::BeginContainerFieldRun(uint8_t runKind, uint8_t fieldFlags) {
    EnterFieldResult();
    const uint8_t flags = fieldFlags | 0x10;
    return BeginFieldRun(runKind, &flags);
}

// Records where the result begins but writes nothing yet. The mark follows later, through
// FlushPendingFieldResult, if the text has not grown by then.
void CImport::EnterFieldResult() {
    fields_.resultMode |= kResultOpen | kResultStartPending;
    fields_.run.markerFlags = 0;
    fields_.run.subKind = u'<';
    fields_.run.value = 0;
    fields_.resultStart = CurrentTextLength();
}

void CImport::FlushPendingFieldResult() {
    if ((fields_.resultMode & kResultStartPending) == 0) return;
    // Cleared before the mark is written, so the result start is handled once, whether or not a
    // mark turns out to be needed.
    fields_.resultMode &= ~kResultStartPending;
    if (CurrentTextLength() > fields_.resultStart) return;
    // Set before the mark is appended, because ApplyFieldRun copies modeValue into a run flushed
    // in mode 2.
    fields_.modeValue = 567;
    AppendFieldResultMark();
    fields_.resultMode |= kResultPlaceholder;
}

// Lets the field of the last run go on over the format now in force. It borrows that run's field
// state, flushes, and clears the state again, so later text does not belong to the field. The
// resume flag goes first, so the attempt is made once even when it cannot succeed.
void CImport::ResumeFieldRun() {
    FieldRecord* top = fields_.stack.Top();
    if (top != nullptr) top->flags &= ~kFieldResume;
    if (fields_.run.id != 0 || store_ == nullptr || store_->runs.empty() ||
        store_->flushedLength != store_->TextLength()) {
        return;
    }
    // A copy, not a reference: the flush below can add a run and move the list.
    const TextRun last = store_->runs.back();
    if (last.attrId == 0) return;
    const size_t before = store_->runs.size();
    fields_.run.TakeFrom(last);
    FlushCharFormat(1);
    ClearFieldRunState();
    // If the flush made a new run, it is merged with the one before, so that the field does not
    // end up split over two runs.
    if (store_->runs.size() > before) store_->MergeLastRuns();
}

// Closes the open field and makes sure that it has a run, or removes it. The mode bits matter when
// the field has no text: 4 drops it, 1 lets an empty run without an attribute take it over, and 2
// puts a blank under it. Bit 4 is tested first and so wins over the others. The run state is
// cleared in every case.
void CImport::EndFieldRun(uint32_t mode) {
    FlushCharFormat(0);
    if (fields_.run.id != 0 && store_ != nullptr) {
        TextStore& store = *store_;
        const auto drop = [&] {
            // The attribute and its id go together; releasing just the id would leave an attribute
            // in the store under a number the import has given up.
            store.RemoveRunAttribute(fields_.run.id);
            fields_.ReleaseAttributeId(fields_.run.id);
        };
        const auto placeholder = [&] {
            store.AppendText(std::u16string_view(&kPlaceholder, 1));
            FlushCharFormat(2);
        };
        // Text written so far was flushed above, so a last run with another id means that the
        // field got no text.
        if (!store.runs.empty() && store.runs.back().attrId != fields_.run.id) {
            TextRun& last = store.runs.back();
            if ((mode & 4) != 0) {
                drop();
            } else if (IsFormResultKind(fields_.run.kind)) {
                placeholder();
            } else if (last.length != 0 || last.attrId != 0) {
                // After text, or after the empty run of another field (two
                // empty form fields side by side), the field gets a run of
                // its own.
                FlushCharFormat(1);
            } else if ((mode & 1) != 0 && last.attrId == 0) {
                // The last run is empty and has no attribute here, so it can become the field's
                // run without touching other text.
                fields_.run.GiveTo(last);
            } else if ((mode & 2) != 0) {
                AppendChar(u' ', false);
                FlushCharFormat(1);
            } else {
                drop();
            }
        } else if (!store.runs.empty()) {
            // The field owns the last run. Just the form kinds need more here: a placeholder when
            // the store reports state 1 for the run.
            if (IsFormResultKind(fields_.run.kind) && store.RunStateOf(fields_.run.id) == 1)
                placeholder();
        } else if ((mode & 4) != 0) {
            drop();
        } else if (IsFormResultKind(fields_.run.kind)) {
            placeholder();
        } else {
            FlushCharFormat(1);
        }
    }
    ClearFieldRunState();
}

// Drops the references the import holds to the id before the id is released, so that neither the
// open run nor the pending cell field goes on using it.
void ImportFields::ForgetAttribute(uint32_t id) {
    if (pendingCellField == id) pendingCellField = 0;
    if (run.id == id) ClearRun();
    ReleaseAttributeId(id);
}

// The import's own state is cleared even when there is no store; the result is then 0.
uint32_t CImport::EndFieldAttribute(uint32_t id, uint8_t dropEmpty) {
    if (id == 0) return 0;
    fields_.ForgetAttribute(id);
    return store_ != nullptr ? store_->EndRunAttribute(id, dropEmpty) : 0;
}

// The open run and the pending cell field belong to the current store. For another store just the
// attribute there is ended, since the same id could mean something else here.
bool CImport::EndFieldAttribute(TextStore& store, uint32_t id) {
    if (&store != store_) return store.EndRunAttribute(id, 0) != 0;
    return EndFieldAttribute(id, 0) != 0;
}

void CImport::ApplyFieldRun(TextRun& run, uint32_t mode) {
    // Comes before the test for an open field, so a mark flushed in mode 2 gets its mode value
    // even when no field run is open.
    if (mode == 2) {
        run.fieldMode = static_cast<uint16_t>(std::min<uint32_t>(fields_.modeValue, 0xFFFF));
        if (store_ != nullptr) store_->fieldResultFlag = 1;
    }
    if (fields_.run.id == 0) return;
    // GiveTo overwrites the run's marker flags, so the two extra bits below have to be added after
    // it.
    fields_.run.GiveTo(run);
    if ((stateFlags_ & kStateTocEntriesNamed) != 0 && fields_.run.kind == 2) run.markerFlags |= 8;
    if ((fields_.resultMode & kResultFormField) != 0) run.markerFlags |= 1;
}

// Empties the stack of fields but leaves the current field run as it is.
void CImport::ForgetOpenFields() {
    fields_.stack.Clear();
}

void CImport::ClearFieldRunState() {
    fields_.ClearRun();
}

void CImport::AddRunAttribute(const FieldAttributeValue& value, uint32_t fieldType) {
    // An id of 0, as left by a failed BeginFieldRun, is ignored here, as is one beyond the limit,
    // which the 16-bit cast would turn into another id.
    if (store_ == nullptr || value.id == 0 || value.id > kMaxAttributeId) return;
    store_->AddRunAttribute(static_cast<uint16_t>(value.id), value.kind, value.value, value.length,
                            value.data, value.copyLength, fieldType);
}

// ---------------------------------------------------------------------------
// Kept field types

void ImportFields::MarkListedFieldKinds(void* filterParams) {
    // The table is emptied first, so marks from an earlier call do not survive when there are no
    // parameters or no fields are kept.
    keptTypes_.fill(0);
    if (filterParams == nullptr) return;
    const FilterParams params(filterParams);
    options = params.HostFlags();
    if ((options & kOptionKeepFields) == 0) return;
    options &= ~kOptionKeywordListPending;
    const char16_t* list = params.StringPointer(filterparams::kFieldKeywords);
    // A list from the host replaces the defaults altogether: the method returns after it, so the
    // exceptions further down do not apply. Unknown keywords, EMBED and numbers outside the table
    // are passed over.
    if (list != nullptr) {
        for (const std::u16string& entry : ReadFieldKeywordList(list)) {
            const uint32_t type = FieldKeywordIndex(TrimBlanks(entry));
            if (type != kFieldUnknown && type != kTypeEmbed && type < kFieldTypeCount) {
                keptTypes_[type] = 1;
            }
        }
        return;
    }
    // Without a list, types 1 to 97 are kept, and then those that the import handles in its own
    // way are taken out again. The order matters, as the second loop undoes marks of the first.
    for (uint32_t t = 1; t <= 97; ++t) keptTypes_[t] = 1;
    for (uint32_t t : {kTypeToc, kTypeNumPages, kTypePage, kTypePageRef, kTypeSymbol, kTypeEmbed,
                       kTypeIncludePicture, kTypeHyperlink, kTypeShape}) {
        keptTypes_[t] = 0;
    }
    for (uint32_t t = kFieldSdtCell; t <= kFieldSdtRow; ++t) keptTypes_[t] = 1;
    // When the host takes form controls as form fields, the three form types must not be kept as
    // plain host fields as well.
    if ((options & kOptionFormFields) != 0) {
        keptTypes_[kFieldFormText] = 0;
        keptTypes_[kFieldFormCheckBox] = 0;
        keptTypes_[kFieldFormDropDown] = 0;
    }
}

void CImport::MarkListedFieldKinds() {
    fields_.MarkListedFieldKinds(filterParams_);
}

bool ImportFields::IsTypeKept(uint32_t fieldType, bool headerFooterStory,
                              bool tocEntriesNamed) const {
    if ((options & kOptionKeepFields) == 0) return false;
    const bool marked = fieldType < keptTypes_.size() && keptTypes_[fieldType] != 0;
    // Type 26 passes without a mark outside headers and footers. In them it needs a mark, and
    // otherwise ProcessFieldInstruction turns it into a page field of the host.
    if (!marked && !(fieldType == kTypeNumPages && !headerFooterStory)) return false;
    // While the entries of a table of contents are being named, these reference types are handled
    // by the import itself, even when the host's list names them.
    if (tocEntriesNamed && (fieldType == kTypePageRef || fieldType == kTypeGotoButton ||
                            fieldType == kTypeHyperlink)) {
        return false;
    }
    return true;
}

bool CImport::IsFieldTypeKept(uint32_t fieldType) const {
    return fields_.IsTypeKept(fieldType, InHeaderFooterStory(),
                              (stateFlags_ & kStateTocEntriesNamed) != 0);
}

// Text boxes of headers and footers show on every page as their header or
// footer does: they take its page fields.
bool CImport::InHeaderFooterStory() const {
    return storyKind_ == kStoryHeaderFooter || storyKind_ == kStoryHeaderFooterTextBox;
}

// ---------------------------------------------------------------------------
// Field data text

void CImport::WriteFieldData(uint32_t fieldType, std::u16string_view text) {
    // The text is the keyword and U+0000, then each argument or switch closed by U+0000, and one
    // more U+0000 at the end. "Total \# 0.00 \h" adds "Total", "\# 0.00" and "\h" as three items.
    fields_.data.clear();
    fields_.data.append(FieldKeywordTable(fieldType));
    fields_.data.push_back(0);
    FieldRecord* top = fields_.stack.Top();
    // Marks the field as suppressed for kept fields too, as ProcessFieldInstruction does for
    // fields that are not kept.
    if ((fieldType == kTypeSet || fieldType == kTypeAsk) && top != nullptr) {
        top->flags |= kFieldSuppressed;
    }
    // Form fields take their text from the collected form field data; the instruction text is not
    // used for them.
    if (fieldType == kFieldFormText || fieldType == kFieldFormCheckBox ||
        fieldType == kFieldFormDropDown) {
        WriteFormFieldData(fieldType);
    } else {
        bool switchOpen = false, needsArgument = false, hasArgument = false;
        char16_t switchChar = 0;
        size_t switchMark = 0;
        const auto closeSwitch = [&] {
            if (!switchOpen) return;
            // A switch that needs an argument and got none is cut off again at its starting point:
            // "\# \h" leaves just "\h".
            if (needsArgument && !hasArgument) {
                fields_.data.resize(switchMark);
            } else {
                fields_.data.push_back(0);
            }
            switchOpen = false;
        };
        const auto emit = [&](std::u16string argument) {
            // While a switch is open, words join it after a blank; otherwise each word is an item
            // of its own. "\h a b" is therefore one item.
            if (switchOpen) {
                if (switchChar == u'*') LookupFieldFormatWord(argument, false);
                fields_.data.push_back(u' ');
                fields_.data += argument;
                hasArgument = true;
            } else {
                fields_.data += argument;
                fields_.data.push_back(0);
            }
        };
        const size_t n = text.size();
        const auto readWord = [&](size_t start) {
            std::u16string word;
            size_t j = start;
            while (j < n && text[j] != u' ') {
                const char16_t ch = text[j];
                if (ch == u'\\') {
                    if (j + 1 < n && (text[j + 1] == u'\\' || text[j + 1] == u'"')) {
                        word.push_back(ch);
                        word.push_back(text[j + 1]);
                        j += 2;
                        continue;
                    }
                    if (j != start) break;
                }
                if (ch >= 0x20 || ch == u'\t') word.push_back(ch);
                ++j;
            }
            if (!word.empty()) emit(std::move(word));
            // Returns at least one position past the start, so the loop over the text moves on
            // even when the word came out empty.
            return std::max(j, start + 1);
        };
        size_t i = 0;
        while (i < n) {
            const char16_t c = text[i];
            if (c < 0x21) {
                ++i;
            } else if (c == u'"') {
                // The quotes stay part of the argument, and a missing closing quote is added: "ab
                // without its end is written as "ab". Control characters other than a tab are left
                // out.
                std::u16string quoted(1, u'"');
                ++i;
                while (i < n && text[i] != u'"') {
                    if (text[i] >= 0x20 || text[i] == u'\t') quoted.push_back(text[i]);
                    ++i;
                }
                if (i < n) ++i;
                quoted.push_back(u'"');
                emit(std::move(quoted));
            } else if (c == u'\\') {
                // A single backslash at the very end is dropped; the open switch is still closed
                // after the loop.
                if (i + 1 >= n) break;
                const char16_t d = text[i + 1];
                if (d == u'!' || d == u'#' || d == u'*' || d == u'@') {
                    closeSwitch();
                    // Remembers where the switch begins, so that closeSwitch can take it back.
                    switchMark = fields_.data.size();
                    fields_.data.push_back(u'\\');
                    fields_.data.push_back(d);
                    switchOpen = true;
                    needsArgument = d != u'!';
                    hasArgument = false;
                    switchChar = d;
                    i += 2;
                } else if (IsAsciiLetter(d)) {
                    closeSwitch();
                    fields_.data.push_back(u'\\');
                    fields_.data.push_back(d);
                    i += 2;
                    // A second letter directly after the first belongs to the switch, so a switch
                    // name can have two letters.
                    if (i < n && IsAsciiLetter(text[i])) fields_.data.push_back(text[i++]);
                    switchOpen = true;
                    needsArgument = false;
                    hasArgument = false;
                    switchChar = d;
                } else if (d == u'"' || d == u'\\' || !switchOpen) {
                    i = readWord(i);
                } else {
                    // Inside an open switch a backslash that begins neither a switch nor a pair is
                    // skipped, and the rest joins the switch as its argument.
                    i = readWord(i + 1);
                }
            } else {
                i = readWord(i);
            }
        }
        closeSwitch();
    }
    fields_.data.push_back(0);
    FieldAttributeValue value;
    value.id = fields_.run.id;
    value.kind = 7;
    // The length counts bytes, two for each character, with the closing U+0000 characters
    // included: 10 characters give 20.
    value.length = static_cast<uint32_t>(fields_.data.size() * 2) & ~1u;
    value.data = fields_.data.data();
    AddRunAttribute(value, fields_.currentType);
}

void CImport::WriteFormFieldData(uint32_t fieldType) {
    FormFieldData& data = fields_.FormField();
    // Names are looked up in the store first. If a run already has this name its id is released,
    // and when it is the open run the run state is cleared too.
    if (!data.name.empty() && store_ != nullptr) {
        const uint32_t id = store_->FindRunByName(data.name);
        if (id != 0) {
            if (id == fields_.run.id) ClearFieldRunState();
            fields_.ReleaseAttributeId(id);
        }
    }
    data.AppendHostText(fieldType, fields_.data);
}

// ---------------------------------------------------------------------------
// Page fields of headers and footers

bool CImport::BeginHeaderFooterField(uint32_t formatCode) {
    if (!InHeaderFooterStory() || store_ == nullptr) return false;
    if (fields_.run.id != 0 && !CloseContainerField()) return false;
    FlushCharFormat(0);
    // The text was flushed just above, so an empty last run with an attribute is another field at
    // this very position. The new field is then refused.
    if (!store_->runs.empty() && store_->runs.back().length == 0 &&
        store_->runs.back().attrId != 0) {
        return false;
    }
    ClosePendingCellField(false, 0, 0);
    const uint8_t flags = 0;
    if (BeginFieldRunWithData(9, &flags) == 0) return false;
    // The host's number format sits in the upper 16 bits and the lower half stays 0.
    fields_.attributeValue.value = HostPageNumberFormat(static_cast<uint8_t>(formatCode)) << 16;
    AddRunAttribute(fields_.attributeValue, kTypeNumPages);
    FlushCharFormat(1);
    ClearFieldRunState();
    return true;
}

// Follows the same steps as BeginHeaderFooterField but also needs a current section, which
// supplies the start number.
bool CImport::BeginStoryField(uint32_t formatCode, bool pageNumberMode, bool fromPgNum) {
    if (!InHeaderFooterStory() || store_ == nullptr || sections_.Current() == nullptr) {
        return false;
    }
    if (fields_.run.id != 0 && !CloseContainerField()) return false;
    FlushCharFormat(0);
    if (!store_->runs.empty() && store_->runs.back().length == 0 &&
        store_->runs.back().attrId != 0) {
        return false;
    }
    ClosePendingCellField(false, 0, 0);
    const uint8_t flags = 0;
    if (BeginFieldRunWithData(3, &flags) == 0) return false;
    uint32_t value = HostPageNumberFormat(static_cast<uint8_t>(formatCode)) << 16;
    // The lower 16 bits hold 1 for fromPgNum and otherwise the section's start number: host format
    // 2 with start 5 gives 0x20005.
    if (fromPgNum) {
        value |= 1;
    } else {
        value |= sections_.PageNumberStart() & 0xFFFF;
    }
    fields_.attributeValue.value = value;
    AddRunAttribute(fields_.attributeValue, kTypePage);
    FlushCharFormat(1);
    ClearFieldRunState();
    // Called after the flush; the field adds no text, so the test for the paragraph start inside
    // still holds.
    if (pageNumberMode) MarkFramedPageNumber();
    return true;
}

void CImport::MarkFramedPageNumber() {
    const FrameProps& frame = paraAttrs_.frame;
    // Applies just to a page number in a framed paragraph that has no text yet and whose frame has
    // a horizontal alignment.
    if ((paraAttrs_.frameFlags & kFrameGiven) == 0 || store_ == nullptr ||
        store_->lastParagraphEnd != store_->TextLength() || frame.xAlign < 0) {
        return;
    }
    constexpr uint16_t kPositionBits = 0xC000;
    constexpr uint16_t kCentre = 0x8000, kOutside = 0x4000;
    stateFlags_ |= kStateFramedPageNumber;
    // The alignment uses the top two bits and the other 14 are carried over: 0x4005 becomes 0x8005
    // for a centred frame.
    const uint16_t rest = fields_.pageNumberPosition & ~kPositionBits;
    switch (frame.xAlign) {
        case 0:  // center
            fields_.pageNumberPosition = rest | kCentre;
            break;
        case 1:  // inside
            fields_.pageNumberPosition = rest;
            break;
        case 3:  // outside
        case 4:  // right
            fields_.pageNumberPosition = rest | kOutside;
            break;
        default:  // left
            // Left alignment takes back the state flag set above and leaves the stored position
            // unchanged.
            stateFlags_ &= ~kStateFramedPageNumber;
            break;
    }
}

// ---------------------------------------------------------------------------
// Table-of-contents marks

bool CImport::PushFieldMark(std::u16string_view arguments) {
    // Marks are made for an outermost field of the main story. A false result lets
    // ProcessFieldInstruction keep the field as a host field.
    if (storyKind_ != kStoryMain || fields_.stack.depth != 1 || store_ == nullptr) return false;
    HostFieldRangeRecord mark;
    if (!ParseTocSwitches(arguments, mark)) {
        // With \c the field has no headings to name, so naming is switched off for what follows.
        stateFlags_ &= ~kStateTocEntriesNamed;
        return false;
    }
    mark.start = mark.end = store_->TextLength();
    mark.kind = 1;
    mark.markNumber = static_cast<uint16_t>(++fields_.tocCounter);
    fields_.tocMarkNumber = mark.markNumber;
    std::u16string name;
    if (!store_->paragraphs.empty() && previousParaPosition_.builtinStyle == kTocHeadingStyle) {
        const ParagraphRecord& last = store_->paragraphs.back();
        const std::u16string& t = store_->text;
        // The paragraph before the field becomes the title if it has the heading style, ends
        // exactly where the text ends now, and starts at the beginning of the text or right after
        // a line feed.
        if (last.end == store_->TextLength() && last.start >= 1 && last.end <= t.size() &&
            (last.start == 1 || t[last.start - 2] == u'\n')) {
            // Paragraph positions count from 1, with the end included, while the mark counts from
            // 0: for start 11 and end 18 this reads t[10] to t[17], and the mark then starts at
            // 10.
            for (uint32_t p = last.start; p <= last.end; ++p) {
                const char16_t c = t[p - 1];
                // Keeps tabs and U+000B but leaves out other characters below U+001F and those
                // from U+FDD0 to U+FDEF, such as object anchors.
                if ((c < 0x1F && c != u'\t' && c != 0x0B) || (c >= 0xFDD0 && c <= 0xFDEF)) continue;
                name.push_back(c);
            }
            mark.start = last.start - 1;
        }
    }
    // The entry number counts the paragraphs of the field: the one it starts
    // in is entry 1, and BeginParagraph raises it while entries are named.
    paraPosition_.entry = 1;
    stateFlags_ |= kStateInTocField | kStateTocEntriesNamed;
    store_->PushFieldRange(mark, name);
    return true;
}

std::u16string ImportFields::TocBookmarkName(uint32_t entry) const {
    // The mark number fills the upper 16 bits and the entry the lower: mark 1 with entry 3 gives
    // 65539 and the name "TOC_65539".
    const uint32_t number = (tocMarkNumber << 16) | (entry & 0xFFFF);
    std::u16string name = u"TOC_";
    for (char c : std::to_string(number)) name.push_back(static_cast<char16_t>(c));
    return name;
}

void CImport::NameTocBookmark(std::u16string& name) {
    if ((stateFlags_ & kStateTocEntriesNamed) == 0 || store_ == nullptr) return;
    std::u16string newName = fields_.TocBookmarkName(paraPosition_.entry);
    // The store is told before the caller's string is replaced, because it needs the old name to
    // find the mark.
    store_->SetMarkName(name, newName);
    name = std::move(newName);
}

// Inside a table of contents the second word of the arguments is shown: "_Toc1 12" inserts "12".
// The first is read just to move the cursor past it. The result is false in every case, as no
// field run is begun.
bool CImport::InsertSimpleFieldResult(std::u16string_view arguments) {
    if ((stateFlags_ & kStateInTocField) != 0) {
        InstructionCursor cursor{arguments, 0};
        std::u16string target, display;
        ReadFieldInstructionWord(cursor, target);
        ReadFieldInstructionWord(cursor, display);
        if (!display.empty()) {
            InsertText(display.data(), static_cast<int32_t>(display.size()));
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Number separators

void NumberSeparators::ReadLocale() {
    const auto first = [](platform::LCTYPE type, char16_t fallback) {
        char16_t buffer[8] = {};
        if (platform::GetLocaleInfoW(platform::LOCALE_USER_DEFAULT, type, buffer, 8) > 0 &&
            buffer[0] != 0) {
            return buffer[0];
        }
        return fallback;
    };
    const char16_t localeDecimal = first(platform::LOCALE_SDECIMAL, u'.');
    const char16_t localeThousands = first(platform::LOCALE_STHOUSAND, u',');
    const char16_t localeList = first(platform::LOCALE_SLIST, u',');
    // Separators that are already set take precedence; the locale fills in those that are still 0.
    if (decimal == 0) decimal = localeDecimal;
    if (list == 0) list = localeList;
    // The thousands separator is derived from the other two. On a locale with comma, semicolon and
    // point, a document with decimal "." and list "," gets "," for thousands, not the locale's
    // point, which would equal its decimal separator.
    if (decimal == localeDecimal && list == localeList) {
        thousands = localeThousands;
    } else if (decimal == u'.' && list == u',') {
        thousands = u',';
    } else if (decimal == u',' && list == u';') {
        thousands = u'.';
    } else {
        thousands = localeThousands;
    }
    if (decimal == 0) decimal = u'.';
    if (thousands == 0) thousands = u',';
    if (list == 0) list = u',';
    differ = !(decimal == u'.' && thousands == u',' && list == u',');
}

std::u16string NumberSeparators::Normalise(const std::u16string& text) const {
    if (!differ) return text;
    std::u16string s = text;
    // Each separator first gets a code of its own and then its final character, so exchanged
    // separators do not mix: with decimal "," and thousands ".", "1.234,5" becomes "1,234.5". The
    // decimal separator is tested first and wins if two are equal.
    for (char16_t& c : s) {
        if (c == decimal) {
            c = 0xFDD0;
        } else if (c == thousands) {
            c = 0xFDD1;
        } else if (c == list) {
            c = 0xFDD2;
        }
    }
    for (char16_t& c : s) {
        if (c == 0xFDD0) {
            c = u'.';
        } else if (c == 0xFDD1 || c == 0xFDD2) {
            c = u',';
        }
    }
    return s;
}

void CImport::ReadLocaleSeparators() {
    fields_.separators.ReadLocale();
}

std::u16string CImport::NormaliseNumberSeparators(const std::u16string& text) {
    return fields_.separators.Normalise(text);
}

}  // namespace mw
