// Legacy form fields: text, check-box and drop-down fields (w:fldChar begin
// with w:ffData, the FORMTEXT, FORMCHECKBOX or FORMDROPDOWN instruction),
// from the host's form-field text of a keyword field or from its form
// controls (check box, drop-down, text entry, date).
#include <algorithm>
#include <memory>
#include <string>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/fields/field_chars.h"
#include "export/fields/field_writer.h"
#include "host/field_vocabulary.h"
#include "host/form_field_data.h"
#include "host/le_bytes.h"
#include "platform/locale.h"
#include "platform/time.h"

namespace mw {

namespace {

// Bit of the run's form-control byte that disables a control.
constexpr uint8_t kControlDisabled = 0x2;
// Longest drop-down entry written, longest date picture read.
constexpr size_t kMaxEntryLength = 50;
constexpr size_t kMaxDateFormatLength = 64;
constexpr uint32_t kDateTextType = 2;
// Passed to GetDateFormatW when the run's own language is 0.
constexpr uint16_t kNeutralLanguage = 2048;

void AddIntVal(DomNode* parent, ElementCode code, uint32_t value) {
    SetAttrUInt(AddW(parent, code), u"w:val", value);
}

// "MVDDEmpty" and the number: the name of a drop-down without entries.
std::u16string EmptyListName(uint32_t number) {
    std::u16string name = u"MVDDEmpty";
    for (const char c : std::to_string(number)) name.push_back(char16_t(c));
    return name;
}

}  // namespace

// The result goes into the caller's buffer, cleared first, so a field without characters or with
// unusable positions gives an empty string and no stale text.
void FieldWriter::FieldText(const ExportFieldRecord& field, std::u16string& out) const {
    out.clear();
    if (field.flags & ExportFieldRecord::kContinues) {
        // The rest of the field's characters lie in the following blocks.
        ex_.GetFieldText(field.id, out);
        return;
    }
    const std::u16string& text = ex_.currentBlock->Text();
    // Positions are 1-based, so 0 means no position was recorded. The range must also be in order
    // and end inside the block's text, or the offset and length below would be wrong.
    if ((field.flags & ExportFieldRecord::kNoCharacters) || field.firstPosition == 0 ||
        field.lastPosition < field.firstPosition || field.lastPosition > text.size()) {
        return;
    }
    // Both ends are inclusive: positions 3 to 5 become offset 2 and length 3.
    out.assign(text, field.firstPosition - 1, field.lastPosition - field.firstPosition + 1);
}

// Callers read 0 as no usable size and choose their own fallback. A height of -240 gives 245 / 10
// = 24 half-points; -4 gives 0, which is raised to 1.
uint32_t FieldWriter::CheckBoxSize(uint32_t runIndex) const {
    const HostBufferReader& block = *ex_.currentBlock;
    if (runIndex == 0 || runIndex > block.runs.count) return 0;
    // The run's format is a 1-based index into the block's character formats, with 0 for none,
    // hence the range check here and the subtraction below.
    const uint32_t format = block.Run(runIndex - 1).format;
    if (format == 0 || format > block.charFormats.count) return 0;
    const int32_t height = hostfmt::LdI32(block.CharFormat(format - 1).bytes.data());
    if (height >= 0) return 0;
    // Widened to 64 bits because negating the lowest int32 value would overflow.
    const int64_t size = (5 - int64_t(height)) / 10;
    return size > 1 ? uint32_t(std::min<int64_t>(size, 0xFFFF)) : 1;
}

// Relies on type_ already holding the field's keyword type, since parsing, the branches below and
// WriteLegacyFormField all depend on it. The parsed data is kept in ex_.formField, where
// WriteFfData picks it up.
void FieldWriter::WriteFormField(DomNode* parent, const ExportFieldRecord& field) {
    ex_.formField = std::make_shared<FormFieldData>();
    FormFieldData& data = *ex_.formField;
    data.ParseHostText(type_, PayloadText(field));
    // A disabled control on the current run overrides whatever the host text said about being
    // enabled.
    if (ex_.run.record.fieldFlags & kControlDisabled) data.flags &= ~FormFieldData::kEnabled;
    if (type_ == kFieldFormCheckBox) {
        // A size of 0 after parsing is filled from the first run's font height, or with 1 when
        // that run has no explicit height.
        if (data.size == 0) {
            const uint32_t size = CheckBoxSize(field.firstRun);
            data.size = size != 0 ? size : 1;
        }
    } else if (type_ == kFieldFormDropDown) {
        FieldText(field, text_);
        // The shown text selects an entry only when it is real text: empty text or a leading
        // U+0002 placeholder leaves nothing to match. If no entry equals the text, the result
        // parsed from the host text stands.
        if (!text_.empty() && text_[0] != 2 && !data.entries.empty()) {
            const size_t n = std::min<size_t>(data.entries.size(), FormFieldData::kMaxEntries);
            for (size_t i = 0; i < n; ++i) {
                if (data.entries[i] == text_) {
                    data.result = uint32_t(i);
                    break;
                }
            }
        } else {
            data.result = data.defaultValue = FormFieldData::kNotGiven;
            // A list with neither entries nor a name gets a generated one. The counter lives in
            // the export context and is shared with WriteDropDownControl, so the two do not hand
            // out the same number.
            if (data.entries.empty() && data.name.empty()) {
                data.name = EmptyListName(++ex_.context.emptyListCounter);
                data.flags |= FormFieldData::kNoName;
            }
        }
    }
    WriteLegacyFormField(parent);
}

// The box's state travels in the default value, while the result stays not given, so WriteFfData
// writes w:default and no w:checked.
void FieldWriter::WriteCheckBoxControl(DomNode* parent, const ExportFieldRecord& field) {
    type_ = kFieldFormCheckBox;
    ex_.formField = std::make_shared<FormFieldData>();
    FormFieldData& data = *ex_.formField;
    data.InitForKind(type_);
    if (ex_.run.record.fieldFlags & kControlDisabled) data.flags &= ~FormFieldData::kEnabled;
    bool checked = false;
    if (field.record != nullptr) {
        FieldText(field, text_);
        // The low 16 bits of the record's value hold the character that stands for a ticked box;
        // the box is checked when the field's text begins with it.
        checked = !text_.empty() && text_[0] == char16_t(field.value & 0xFFFF);
    }
    data.result = FormFieldData::kNotGiven;
    data.defaultValue = checked ? 1 : 0;
    const uint32_t size = CheckBoxSize(field.firstRun);
    // An explicit size is written only where it differs from the preceding run's. With 24 in both
    // runs the size stays automatic; with 24 after 20 it becomes 24.
    if (size != 0 && !(field.firstRun > 1 && CheckBoxSize(field.firstRun - 1) == size)) {
        data.size = size;
        data.flags &= ~FormFieldData::kSizeAuto;
    }
    WriteLegacyFormField(parent);
}

void FieldWriter::WriteDropDownControl(DomNode* parent, const ExportFieldRecord& field,
                                       bool onPlaceholder) {
    type_ = kFieldFormDropDown;
    ex_.formField = std::make_shared<FormFieldData>();
    FormFieldData& data = *ex_.formField;
    data.InitForKind(type_);
    data.result = data.defaultValue = FormFieldData::kNotGiven;
    text_.clear();
    if (!onPlaceholder) FieldText(field, text_);
    if (field.record != nullptr && field.PayloadLength() >= 3) {
        const std::u16string_view payload = PayloadText(field);
        size_t at = 0;
        // Entries lie one after another, each ended by a null. The subtraction cannot wrap,
        // because at is at most one past a null that was found. For "Yes", null, "No", null, null
        // the loop reads at 0 and at 4, then stops at 7 with one character left.
        while (data.entries.size() < FormFieldData::kMaxEntries && payload.size() - at >= 3) {
            const size_t end = payload.find(u'\0', at);
            // An empty entry or a missing terminator ends the list.
            if (end == std::u16string_view::npos || end == at) break;
            const std::u16string_view entry = payload.substr(at, end - at);
            // Compared before the entry is cut to 50 characters, so a long entry still matches its
            // full text. The first of several equal entries wins.
            if (data.result == FormFieldData::kNotGiven && !text_.empty() && entry == text_) {
                data.result = uint32_t(data.entries.size());
            }
            data.entries.emplace_back(entry.substr(0, kMaxEntryLength));
            at = end + 1;
        }
    }
    if (data.entries.empty()) {
        data.name = EmptyListName(++ex_.context.emptyListCounter);
        data.flags |= FormFieldData::kNoName;
    }
    WriteLegacyFormField(parent);
}

void FieldWriter::WriteTextEntryControl(DomNode* parent, bool onPlaceholder) {
    type_ = kFieldFormText;
    ex_.formField = std::make_shared<FormFieldData>();
    FormFieldData& data = *ex_.formField;
    data.InitForKind(type_);
    if (ex_.run.record.fieldFlags & kControlDisabled) data.flags &= ~FormFieldData::kEnabled;
    // The en spaces are the field's result, so they are added only once the instruction and the
    // separate mark have been written.
    if (WriteLegacyFormField(parent) && onPlaceholder) WriteEnSpaceResult(parent);
}

void FieldWriter::WriteDateControl(DomNode* parent, const ExportFieldRecord& field,
                                   bool onPlaceholder) {
    type_ = kFieldFormText;
    ex_.formField = std::make_shared<FormFieldData>();
    FormFieldData& data = *ex_.formField;
    data.InitForKind(type_);
    if (ex_.run.record.fieldFlags & kControlDisabled) data.flags &= ~FormFieldData::kEnabled;
    data.textType = kDateTextType;
    constexpr uint32_t kTimeBytes = 8;
    // Ten bytes are the 8-byte time plus at least one character of the date picture, which keeps
    // the substr below in range.
    if (field.record != nullptr && field.payloadBytes >= 10) {
        const std::u16string_view payload = PayloadText(field);
        std::u16string_view format = payload.substr(kTimeBytes / 2);
        // Without a null, find returns npos and the minimum falls back to the 64-character limit.
        format = format.substr(0, std::min(format.find(u'\0'), kMaxDateFormatLength));
        data.format.assign(format);
        // Read from the raw payload bytes, low half first, and not from the decoded characters.
        const platform::FILETIME time{hostfmt::Ld32(field.payload),
                                      hostfmt::Ld32(field.payload + 4)};
        platform::SYSTEMTIME date{};
        // A zero time means no date was chosen. In that case, on a placeholder, or when the
        // conversion fails, the default text is left unset.
        if (!onPlaceholder && (time.dwLowDateTime != 0 || time.dwHighDateTime != 0) &&
            platform::FileTimeToSystemTime(&time, &date)) {
            const uint16_t language =
                ex_.run.record.language != 0 ? ex_.run.record.language : kNeutralLanguage;
            char16_t buffer[256];
            // A null picture makes the call use the language's own date format.
            const int32_t written = platform::GetDateFormatW(
                language, 0, &date, data.format.empty() ? nullptr : data.format.c_str(), buffer,
                256);
            // The returned count includes the terminating null: a 10-character date returns 11.
            // Zero is a failure and 1 an empty string, so both are passed over.
            if (written > 1) data.defaultText.assign(buffer, size_t(written - 1));
        }
    }
    if (WriteLegacyFormField(parent) && onPlaceholder) WriteEnSpaceResult(parent);
}

// Shared last step of the form-field writers. type_ and ex_.formField must be set before the call,
// as WriteFfData reads both. False means the instruction was not written, and then neither the
// separate mark nor the flags follow.
bool FieldWriter::WriteLegacyFormField(DomNode* parent) {
    DomNode* begin = WriteFldChar(ex_, parent, FldCharType::kBegin);
    open_ = begin != nullptr;
    if (begin != nullptr) WriteFfData(begin);
    if (!WriteInstrText(ex_, parent, FieldKeywordTable(type_))) return false;
    if (type_ == kFieldFormText) {
        WriteFldChar(ex_, parent, FldCharType::kSeparate);
    } else {
        // Check boxes and drop-downs have no result: their characters are
        // not written and the field's end closes it.
        ex_.flags |= kExpComplexFieldOpen | kExpSuppressText;
    }
    return true;
}

void FieldWriter::WriteFfData(DomNode* fldChar) {
    const FormFieldData& data = *ex_.formField;
    DomNode* ff = AddW(fldChar, ElementCode::ffData);
    AddWVal(ff, ElementCode::name, data.name);
    DomNode* enabled = AddW(ff, ElementCode::enabled);
    // An on/off element without w:val counts as on, so only the off state needs an attribute;
    // calcOnExit below works the same way.
    if (!(data.flags & FormFieldData::kEnabled)) SetAttr(enabled, u"w:val", u"0");
    DomNode* calc = AddW(ff, ElementCode::calcOnExit);
    if (!(data.flags & FormFieldData::kCalcOnExit)) SetAttr(calc, u"w:val", u"0");
    if (!data.entryMacro.empty()) AddWVal(ff, ElementCode::entryMacro, data.entryMacro);
    if (!data.exitMacro.empty()) AddWVal(ff, ElementCode::exitMacro, data.exitMacro);
    const auto addHelp = [&](ElementCode code, const std::u16string& text, uint32_t literalBit) {
        if (text.empty()) return;
        DomNode* node = AddW(ff, code);
        // With "text" the value is the help text itself; with "autoText" it names an AutoText
        // entry that holds it.
        SetAttr(node, u"w:type", (data.flags & literalBit) ? u"text" : u"autoText");
        SetAttr(node, u"w:val", text);
    };
    addHelp(ElementCode::helpText, data.helpText, FormFieldData::kHelpTextLiteral);
    addHelp(ElementCode::statusText, data.statusText, FormFieldData::kStatusTextLiteral);
    switch (type_) {
        case kFieldFormText: {
            DomNode* input = AddW(ff, ElementCode::textInput);
            if (data.textType != 0)
                AddWVal(input, ElementCode::type, TextInputTypeName(data.textType));
            if (!data.defaultText.empty()) AddWVal(input, ElementCode::default_, data.defaultText);
            // Zero means no limit and writes no element; larger values are capped at
            // kMaxTextLength.
            if (data.maxLength != 0) {
                AddIntVal(input, ElementCode::maxLength,
                          std::min(data.maxLength, FormFieldData::kMaxTextLength));
            }
            if (!data.format.empty()) AddWVal(input, ElementCode::format, data.format);
            break;
        }
        case kFieldFormCheckBox: {
            DomNode* box = AddW(ff, ElementCode::checkBox);
            if (data.flags & FormFieldData::kSizeAuto) {
                AddW(box, ElementCode::sizeAuto);
            } else {
                AddIntVal(box, ElementCode::size, data.size);
            }
            AddWVal(box, ElementCode::default_, data.defaultValue != 0 ? u"1" : u"0");
            // Without a given result no w:checked is written, and the box takes its state from
            // w:default.
            if (data.result != FormFieldData::kNotGiven) {
                DomNode* checked = AddW(box, ElementCode::checked);
                if (data.result == 0) SetAttr(checked, u"w:val", u"0");
            }
            break;
        }
        case kFieldFormDropDown: {
            DomNode* list = AddW(ff, ElementCode::ddList);
            if (data.result != FormFieldData::kNotGiven)
                AddIntVal(list, ElementCode::result, data.result);
            if (data.defaultValue != 0) AddIntVal(list, ElementCode::default_, data.defaultValue);
            for (const std::u16string& entry : data.entries) {
                // Entries from a drop-down control are already cut, but those parsed from the host
                // text are not cut by WriteFormField, so the limit is applied here for both.
                AddWVal(list, ElementCode::listEntry, entry.substr(0, kMaxEntryLength));
            }
            break;
        }
        default:
            break;
    }
}

// Fills an empty text field with five en spaces, one per run, each marked noProof to keep the
// spelling checker off them. Must run after the separate mark so that they land in the result.
void FieldWriter::WriteEnSpaceResult(DomNode* parent) {
    for (int i = 0; i < 5; ++i) {
        DomNode* r = AddW(parent, ElementCode::r);
        AddW(AddW(r, ElementCode::rPr), ElementCode::noProof);
        CZelDomTree::SetText(AddW(r, ElementCode::t), u"\u2002");
    }
}

}  // namespace mw
