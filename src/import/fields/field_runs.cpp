// Field runs: the current field run of the import, the ids of run attributes,
// the field data text of kept fields, page fields of headers and footers,
// table-of-contents marks, and the number separators of the document.
#include <algorithm>

#include "host/field_vocabulary.h"
#include "host/filter_params.h"
#include "host/form_field_data.h"
#include "import/core/cimport.h"
#include "import/fields/field_stack.h"
#include "platform/locale.h"

namespace mw {

namespace {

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
constexpr char16_t kPlaceholder = 0x0002;

bool IsFormResultKind(uint8_t kind) {
    return kind >= 15 && kind <= 17;
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

}  // namespace

FormFieldData& CImport::FormField() {
    if (formField_ == nullptr) {
        formField_ = std::make_shared<FormFieldData>();
        formField_->Reset();
    }
    return *formField_;
}

// ---------------------------------------------------------------------------
// Text

void CImport::AppendChar(char16_t c, bool flush) {
    if (store_ == nullptr) return;
    if ((resultMode_ & kResultStartPending) != 0) FlushPendingFieldResult();
    store_->AppendText(std::u16string_view(&c, 1));
    if (flush) FlushCharFormat(0);
}

void CImport::AppendObjectAnchor() {
    AppendChar(u'\xFDD0', true);
}

void CImport::AppendFieldResultMark() {
    if (store_ == nullptr) return;
    store_->AppendText(std::u16string_view(&kPlaceholder, 1));
    FlushCharFormat(2);
}

const char16_t* CImport::TextData() const {
    return store_ != nullptr ? store_->text.data() : nullptr;
}

// ---------------------------------------------------------------------------
// The current field run

uint32_t CImport::IssueAttributeId() {
    if (lastAttributeId_ >= kMaxAttributeId) return 0;
    return ++lastAttributeId_;
}

uint32_t CImport::BeginFieldRun(uint8_t runKind, const uint8_t* fieldFlags) {
    ClosePendingCellField(false, 0, 0);
    const uint32_t id = IssueAttributeId();
    if (id == 0) return 0;
    fieldId_ = id;
    fieldRunKind_ = runKind;
    fieldFlags_ = fieldFlags != nullptr ? *fieldFlags : 0;
    return id;
}

uint32_t CImport::BeginFieldRunWithData(uint8_t runKind, const uint8_t* fieldFlags) {
    const uint32_t id = BeginFieldRun(runKind, fieldFlags);
    attributeValue_.Clear();
    attributePayload_.clear();
    attributeValue_.kind = runKind;
    attributeValue_.id = id;
    return id;
}

uint32_t CImport::BeginContainerFieldRun(uint8_t runKind, uint8_t fieldFlags) {
    EnterFieldResult();
    const uint8_t flags = fieldFlags | 0x10;
    return BeginFieldRun(runKind, &flags);
}

void CImport::EnterFieldResult() {
    resultMode_ |= kResultOpen | kResultStartPending;
    fieldMarkerFlags_ = 0;
    fieldSubKind_ = u'<';
    fieldValue_ = 0;
    resultStart_ = CurrentTextLength();
}

void CImport::FlushPendingFieldResult() {
    if ((resultMode_ & kResultStartPending) == 0) return;
    resultMode_ &= ~kResultStartPending;
    if (CurrentTextLength() > resultStart_) return;
    fieldModeValue_ = 567;
    AppendFieldResultMark();
    resultMode_ |= kResultPlaceholder;
}

void CImport::ResumeFieldRun() {
    FieldRecord* top = fields_.Top();
    if (top != nullptr) top->flags &= ~kFieldResume;
    if (fieldId_ != 0 || store_ == nullptr || store_->runs.empty() ||
        store_->flushedLength != store_->TextLength()) {
        return;
    }
    const TextRun last = store_->runs.back();
    if (last.attrId == 0) return;
    const size_t before = store_->runs.size();
    fieldId_ = last.attrId;
    fieldFlags_ = last.fieldFlags;
    fieldRunKind_ = last.runKind;
    fieldMarkerFlags_ = last.markerFlags;
    fieldValue_ = last.fieldValue;
    fieldSubKind_ = last.subKind;
    FlushCharFormat(1);
    ClearFieldRunState();
    if (store_->runs.size() > before) store_->MergeLastRuns();
}

void CImport::EndFieldRun(uint32_t mode) {
    FlushCharFormat(0);
    if (fieldId_ != 0 && store_ != nullptr) {
        TextStore& store = *store_;
        const auto drop = [&] {
            store.RemoveRunAttribute(fieldId_);
            if (fieldId_ == lastAttributeId_) --lastAttributeId_;
        };
        const auto placeholder = [&] {
            store.AppendText(std::u16string_view(&kPlaceholder, 1));
            FlushCharFormat(2);
        };
        if (!store.runs.empty() && store.runs.back().attrId != fieldId_) {
            TextRun& last = store.runs.back();
            if ((mode & 4) != 0) {
                drop();
            } else if (IsFormResultKind(fieldRunKind_)) {
                placeholder();
            } else if (last.length != 0) {
                FlushCharFormat(1);
            } else if ((mode & 1) != 0 && last.attrId == 0) {
                last.attrId = static_cast<uint16_t>(fieldId_);
                last.fieldFlags = fieldFlags_;
                last.runKind = fieldRunKind_;
                last.markerFlags = fieldMarkerFlags_;
                last.fieldValue = fieldValue_;
                last.subKind = fieldSubKind_;
            } else if ((mode & 2) != 0) {
                AppendChar(u' ', false);
                FlushCharFormat(1);
            } else {
                drop();
            }
        } else if (!store.runs.empty()) {
            if (IsFormResultKind(fieldRunKind_) && store.RunStateOf(fieldId_) == 1) placeholder();
        } else if ((mode & 4) != 0) {
            drop();
        } else if (IsFormResultKind(fieldRunKind_)) {
            placeholder();
        } else {
            FlushCharFormat(1);
        }
    }
    ClearFieldRunState();
}

uint32_t CImport::EndFieldAttribute(uint32_t id, uint8_t dropEmpty) {
    if (id == 0) return 0;
    if (pendingCellField_ == id) pendingCellField_ = 0;
    if (fieldId_ == id) ClearFieldRunState();
    if (id == lastAttributeId_) --lastAttributeId_;
    return store_ != nullptr ? store_->EndRunAttribute(id, dropEmpty) : 0;
}

bool CImport::EndFieldAttribute(TextStore& store, uint32_t id) {
    if (&store != store_) return store.EndRunAttribute(id, 0) != 0;
    return EndFieldAttribute(id, 0) != 0;
}

void CImport::ApplyFieldRun(TextRun& run, uint32_t mode) {
    if (mode == 2) {
        run.fieldMode = static_cast<uint16_t>(std::min<uint32_t>(fieldModeValue_, 0xFFFF));
        if (store_ != nullptr) store_->fieldResultFlag = 1;
    }
    if (fieldId_ == 0) return;
    run.attrId = static_cast<uint16_t>(fieldId_);
    run.fieldFlags = fieldFlags_;
    run.runKind = fieldRunKind_;
    run.markerFlags = fieldMarkerFlags_;
    if ((stateFlags_ & kStateTocEntriesNamed) != 0 && fieldRunKind_ == 2) run.markerFlags |= 8;
    if ((resultMode_ & kResultFormField) != 0) run.markerFlags |= 1;
    run.fieldValue = fieldValue_;
    run.subKind = fieldSubKind_;
}

void CImport::ForgetOpenFields() {
    fields_.Clear();
}

void CImport::ClearFieldRunState() {
    fieldId_ = 0;
    fieldRunKind_ = 0;
    fieldFlags_ = 0;
    fieldMarkerFlags_ = 0;
    fieldSubKind_ = 0;
    fieldValue_ = 0;
    resultMode_ = 0;
}

void CImport::AddRunAttribute(const FieldAttributeValue& value, uint32_t fieldType) {
    if (store_ == nullptr || value.id == 0 || value.id > kMaxAttributeId) return;
    store_->AddRunAttribute(static_cast<uint16_t>(value.id), value.kind, value.value, value.length,
                            value.data, value.copyLength, fieldType);
}

// ---------------------------------------------------------------------------
// Kept field types

void CImport::MarkListedFieldKinds() {
    keptFieldTypes_.fill(0);
    if (filterParams_ == nullptr) return;
    const FilterParams params(filterParams_);
    importOptions_ = params.HostFlags();
    if ((importOptions_ & kOptionKeepFields) == 0) return;
    importOptions_ &= ~kOptionKeywordListPending;
    const char16_t* list = params.StringPointer(filterparams::kFieldKeywords);
    if (list != nullptr) {
        for (const std::u16string& entry : ReadFieldKeywordList(list)) {
            const uint32_t type = FieldKeywordIndex(TrimBlanks(entry));
            if (type != kFieldUnknown && type != kTypeEmbed && type < kFieldTypeCount) {
                keptFieldTypes_[type] = 1;
            }
        }
        return;
    }
    for (uint32_t t = 1; t <= 97; ++t) keptFieldTypes_[t] = 1;
    for (uint32_t t : {kTypeToc, kTypeNumPages, kTypePage, kTypePageRef, kTypeSymbol, kTypeEmbed,
                       kTypeIncludePicture, kTypeHyperlink, kTypeShape}) {
        keptFieldTypes_[t] = 0;
    }
    for (uint32_t t = kFieldSdtCell; t <= kFieldSdtRow; ++t) keptFieldTypes_[t] = 1;
    if ((importOptions_ & kOptionFormFields) != 0) {
        keptFieldTypes_[kFieldFormText] = 0;
        keptFieldTypes_[kFieldFormCheckBox] = 0;
        keptFieldTypes_[kFieldFormDropDown] = 0;
    }
}

bool CImport::IsFieldTypeKept(uint32_t fieldType) const {
    if ((importOptions_ & kOptionKeepFields) == 0) return false;
    const bool marked = fieldType < keptFieldTypes_.size() && keptFieldTypes_[fieldType] != 0;
    if (!marked && !(fieldType == kTypeNumPages && storyKind_ != kStoryHeaderFooter)) return false;
    if ((stateFlags_ & kStateTocEntriesNamed) != 0 &&
        (fieldType == kTypePageRef || fieldType == kTypeGotoButton ||
         fieldType == kTypeHyperlink)) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Field data text

void CImport::WriteFieldData(uint32_t fieldType, std::u16string_view text) {
    fieldData_.clear();
    fieldData_.append(FieldKeywordTable(fieldType));
    fieldData_.push_back(0);
    FieldRecord* top = fields_.Top();
    if ((fieldType == kTypeSet || fieldType == kTypeAsk) && top != nullptr) {
        top->flags |= kFieldSuppressed;
    }
    if (fieldType == kFieldFormText || fieldType == kFieldFormCheckBox ||
        fieldType == kFieldFormDropDown) {
        WriteFormFieldData(fieldType);
    } else {
        bool switchOpen = false, needsArgument = false, hasArgument = false;
        char16_t switchChar = 0;
        size_t switchMark = 0;
        const auto closeSwitch = [&] {
            if (!switchOpen) return;
            if (needsArgument && !hasArgument) {
                fieldData_.resize(switchMark);
            } else {
                fieldData_.push_back(0);
            }
            switchOpen = false;
        };
        const auto emit = [&](std::u16string argument) {
            if (switchOpen) {
                if (switchChar == u'*') LookupFieldFormatWord(argument, false);
                fieldData_.push_back(u' ');
                fieldData_ += argument;
                hasArgument = true;
            } else {
                fieldData_ += argument;
                fieldData_.push_back(0);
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
            return std::max(j, start + 1);
        };
        size_t i = 0;
        while (i < n) {
            const char16_t c = text[i];
            if (c < 0x21) {
                ++i;
            } else if (c == u'"') {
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
                if (i + 1 >= n) break;
                const char16_t d = text[i + 1];
                if (d == u'!' || d == u'#' || d == u'*' || d == u'@') {
                    closeSwitch();
                    switchMark = fieldData_.size();
                    fieldData_.push_back(u'\\');
                    fieldData_.push_back(d);
                    switchOpen = true;
                    needsArgument = d != u'!';
                    hasArgument = false;
                    switchChar = d;
                    i += 2;
                } else if (IsAsciiLetter(d)) {
                    closeSwitch();
                    fieldData_.push_back(u'\\');
                    fieldData_.push_back(d);
                    i += 2;
                    if (i < n && IsAsciiLetter(text[i])) fieldData_.push_back(text[i++]);
                    switchOpen = true;
                    needsArgument = false;
                    hasArgument = false;
                    switchChar = d;
                } else if (d == u'"' || d == u'\\' || !switchOpen) {
                    i = readWord(i);
                } else {
                    i = readWord(i + 1);
                }
            } else {
                i = readWord(i);
            }
        }
        closeSwitch();
    }
    fieldData_.push_back(0);
    FieldAttributeValue value;
    value.id = fieldId_;
    value.kind = 7;
    value.length = static_cast<uint32_t>(fieldData_.size() * 2) & ~1u;
    value.data = fieldData_.data();
    AddRunAttribute(value, currentFieldType_);
}

void CImport::WriteFormFieldData(uint32_t fieldType) {
    FormFieldData& data = FormField();
    if (!data.name.empty() && store_ != nullptr) {
        const uint32_t id = store_->FindRunByName(data.name);
        if (id != 0) {
            if (id == fieldId_) ClearFieldRunState();
            if (id == lastAttributeId_) --lastAttributeId_;
        }
    }
    data.AppendHostText(fieldType, fieldData_);
}

// ---------------------------------------------------------------------------
// Page fields of headers and footers

void CImport::BeginHeaderFooterField(uint32_t formatCode) {
    if (storyKind_ != kStoryHeaderFooter || store_ == nullptr) return;
    if (fieldId_ != 0 && !CloseContainerField()) return;
    FlushCharFormat(0);
    if (!store_->runs.empty() && store_->runs.back().length == 0 &&
        store_->runs.back().attrId != 0) {
        return;
    }
    ClosePendingCellField(false, 0, 0);
    const uint8_t flags = 0;
    if (BeginFieldRunWithData(9, &flags) == 0) return;
    attributeValue_.value = HostPageNumberFormat(static_cast<uint8_t>(formatCode)) << 16;
    AddRunAttribute(attributeValue_, kTypeNumPages);
    FlushCharFormat(1);
    ClearFieldRunState();
}

void CImport::BeginStoryField(uint32_t formatCode, bool pageNumberMode, bool fromPgNum) {
    if (storyKind_ != kStoryHeaderFooter || store_ == nullptr || sections_.Current() == nullptr) {
        return;
    }
    if (fieldId_ != 0 && !CloseContainerField()) return;
    FlushCharFormat(0);
    if (!store_->runs.empty() && store_->runs.back().length == 0 &&
        store_->runs.back().attrId != 0) {
        return;
    }
    ClosePendingCellField(false, 0, 0);
    const uint8_t flags = 0;
    if (BeginFieldRunWithData(3, &flags) == 0) return;
    uint32_t value = HostPageNumberFormat(static_cast<uint8_t>(formatCode)) << 16;
    if (fromPgNum) {
        value |= 1;
    } else {
        value |= sections_.PageNumberStart() & 0xFFFF;
    }
    attributeValue_.value = value;
    AddRunAttribute(attributeValue_, kTypePage);
    FlushCharFormat(1);
    ClearFieldRunState();
    if (pageNumberMode) MarkFramedPageNumber();
}

void CImport::MarkFramedPageNumber() {
    const FrameProps& frame = paraAttrs_.frame;
    if ((paraAttrs_.frameFlags & kFrameGiven) == 0 || store_ == nullptr ||
        store_->lastParagraphEnd != store_->TextLength() || frame.xAlign < 0) {
        return;
    }
    constexpr uint16_t kPositionBits = 0xC000;
    constexpr uint16_t kCentre = 0x8000, kOutside = 0x4000;
    stateFlags_ |= kStateFramedPageNumber;
    const uint16_t rest = pageNumberPosition_ & ~kPositionBits;
    switch (frame.xAlign) {
        case 0:  // center
            pageNumberPosition_ = rest | kCentre;
            break;
        case 1:  // inside
            pageNumberPosition_ = rest;
            break;
        case 3:  // outside
        case 4:  // right
            pageNumberPosition_ = rest | kOutside;
            break;
        default:  // left
            stateFlags_ &= ~kStateFramedPageNumber;
            break;
    }
}

// ---------------------------------------------------------------------------
// Table-of-contents marks

void CImport::PushFieldMark(std::u16string_view arguments) {
    if (storyKind_ != kStoryMain || fields_.depth != 1 || store_ == nullptr) return;
    HostFieldRangeRecord mark;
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
                if (ReadFieldInstructionWord(cursor, word) == 0) mark.tocFlags &= ~6;
                break;
            case u'p':
                if (ReadFieldInstructionWord(cursor, word) != 0 && word[0] != u'\t') {
                    mark.tocFlags &= ~4;
                }
                break;
            case u'c':
                allowed = false;
                break;
            case u'u':
            case u'w':
            case u'x':
            case u'z':
                break;
            default:
                ReadFieldInstructionWord(cursor, word);
                break;
        }
        if (!allowed) break;
    }
    if (!allowed) {
        stateFlags_ &= ~kStateTocEntriesNamed;
        return;
    }
    mark.start = mark.end = store_->TextLength();
    mark.kind = 1;
    mark.markNumber = static_cast<uint16_t>(++tocCounter_);
    tocMarkNumber_ = mark.markNumber;
    std::u16string name;
    if (!store_->paragraphs.empty() && previousParaPosition_.builtinStyle == kTocHeadingStyle) {
        const ParagraphRecord& last = store_->paragraphs.back();
        const std::u16string& t = store_->text;
        if (last.end == store_->TextLength() && last.start >= 1 && last.end <= t.size() &&
            (last.start == 1 || t[last.start - 2] == u'\n')) {
            for (uint32_t p = last.start; p <= last.end; ++p) {
                const char16_t c = t[p - 1];
                if ((c < 0x1F && c != u'\t' && c != 0x0B) || (c >= 0xFDD0 && c <= 0xFDEF)) continue;
                name.push_back(c);
            }
            mark.start = last.start - 1;
        }
    }
    tocEntryCounter_ = 1;
    stateFlags_ |= kStateInTocField | kStateTocEntriesNamed;
    store_->PushFieldRange(mark, name);
}

void CImport::NameTocBookmark(std::u16string& name) {
    if ((stateFlags_ & kStateTocEntriesNamed) == 0 || store_ == nullptr) return;
    const uint32_t number = (tocMarkNumber_ << 16) | (tocEntryCounter_ & 0xFFFF);
    std::u16string newName = u"TOC_";
    for (char c : std::to_string(number)) newName.push_back(static_cast<char16_t>(c));
    store_->SetMarkName(name, newName);
    name = std::move(newName);
}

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

void CImport::ReadLocaleSeparators() {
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
    if (decimalSymbol_ == 0) decimalSymbol_ = localeDecimal;
    if (listSeparator_ == 0) listSeparator_ = localeList;
    if (decimalSymbol_ == localeDecimal && listSeparator_ == localeList) {
        thousandsSeparator_ = localeThousands;
    } else if (decimalSymbol_ == u'.' && listSeparator_ == u',') {
        thousandsSeparator_ = u',';
    } else if (decimalSymbol_ == u',' && listSeparator_ == u';') {
        thousandsSeparator_ = u'.';
    } else {
        thousandsSeparator_ = localeThousands;
    }
    if (decimalSymbol_ == 0) decimalSymbol_ = u'.';
    if (thousandsSeparator_ == 0) thousandsSeparator_ = u',';
    if (listSeparator_ == 0) listSeparator_ = u',';
    separatorsDiffer_ =
        !(decimalSymbol_ == u'.' && thousandsSeparator_ == u',' && listSeparator_ == u',');
}

std::u16string CImport::NormaliseNumberSeparators(const std::u16string& text) {
    if (!separatorsDiffer_) return text;
    std::u16string s = text;
    for (char16_t& c : s) {
        if (c == decimalSymbol_) {
            c = 0xFDD0;
        } else if (c == thousandsSeparator_) {
            c = 0xFDD1;
        } else if (c == listSeparator_) {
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

}  // namespace mw
