// Legacy form fields: w:ffData of a begin w:fldChar read into the import's
// FormFieldData, and the host field runs of text, check-box and drop-down form
// fields.
#include <algorithm>

#include "common/measure.h"
#include "common/value_parse.h"
#include "host/field_vocabulary.h"
#include "host/form_field_data.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Collects the properties of a legacy form field from XML and later opens the matching field run
// from them. OnFieldCharChild resets the shared FormFieldData and installs handlers that fill it
// element by element, with nested handlers for check boxes, lists and text input.
// BeginTextFormField, InsertFieldSymbol and BeginDropDownField then read that data, so they have
// to run after the properties are read. They do nothing without a field record or while another
// field run is open.
constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kNsWStrict = static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
constexpr char16_t kChecked = 0x2612;
constexpr char16_t kUnchecked = 0x2610;
constexpr uint32_t kTextInputDate = 2;

}  // namespace

void CImport::OnFieldCharChild() {
    if (!CurrentIsW(ElementCode::ffData)) return;
    FieldRecord* top = fields_.stack.Top();
    // The mark lets FinishFormFieldClose know that this record owns the shared data and must reset
    // it.
    if (top != nullptr) top->flags |= kFieldFormData;
    // Clears what an earlier field left, since absent elements write nothing.
    fields_.FormField().Reset();
    PushHandlerPair(&CImport::OnFormFieldDataChild, &CImport::PopHandler);
}

// The w:val of the current element, read once.
namespace {
struct ValReader {
    CImport& im;
    bool given = false;
    std::u16string value;
    // Runs through the element's attributes to the end, so a handler builds one reader per
    // element. `value` is an own copy and stays empty when w:val is absent.
    explicit ValReader(CImport& importer) : im(importer) {
        while (im.NextAttribute()) {
            if (im.AttributeIsW(AttributeCode::val)) {
                given = true;
                value = im.cursor_.value;
            }
        }
    }
    // ST_OnOff: true when missing or not parseable.
    bool OnOff() const {
        bool on = true;
        // Set back to true after a failed parse, so the outcome does not depend on what ParseOnOff
        // left behind.
        if (given && !ParseOnOff(value, &on)) on = true;
        return on;
    }
};
}  // namespace

void CImport::OnFormFieldDataChild() {
    if (CurrentNs() != kNsW && CurrentNs() != kNsWStrict) return;
    FormFieldData& data = fields_.FormField();
    // Clears as well as sets, so an explicit "off" overrides a flag that was on.
    const auto setFlag = [&](uint32_t flag, bool on) {
        data.flags = on ? data.flags | flag : data.flags & ~flag;
    };
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::calcOnExit:
            setFlag(FormFieldData::kCalcOnExit, ValReader(*this).OnOff());
            break;
        case ElementCode::enabled:
            setFlag(FormFieldData::kEnabled, ValReader(*this).OnOff());
            break;
        case ElementCode::name:
            data.SetName(ValReader(*this).value);
            break;
        case ElementCode::entryMacro:
            data.entryMacro = ValReader(*this).value;
            break;
        case ElementCode::exitMacro:
            data.exitMacro = ValReader(*this).value;
            break;
        case ElementCode::helpText:
        case ElementCode::statusText: {
            int32_t type = 1;  // "text" when w:type is missing
            std::u16string value;
            while (NextAttribute()) {
                if (AttributeIsW(AttributeCode::type)) {
                    type = cursor_.value == u"autoText" ? 0 : cursor_.value == u"text" ? 1 : -1;
                } else if (AttributeIsW(AttributeCode::val)) {
                    value = cursor_.value;
                }
            }
            // A type other than "autoText" or "text" drops the element and leaves the earlier text
            // and flag untouched.
            if (type < 0) break;
            const bool help = CurrentIs(ElementCode::helpText);
            setFlag(help ? FormFieldData::kHelpTextLiteral : FormFieldData::kStatusTextLiteral,
                    type == 1);
            (help ? data.helpText : data.statusText) = value;
            break;
        }
        case ElementCode::checkBox:
            PushHandlerPair(&CImport::OnCheckBoxChild, &CImport::PopHandler);
            break;
        case ElementCode::ddList:
            PushHandlerPair(&CImport::OnDropDownChild, &CImport::PopHandler);
            break;
        case ElementCode::textInput:
            PushHandlerPair(&CImport::OnTextInputChild, &CImport::PopHandler);
            break;
        default:
            break;
    }
}

void CImport::OnCheckBoxChild() {
    if (CurrentNs() != kNsW && CurrentNs() != kNsWStrict) return;
    FormFieldData& data = fields_.FormField();
    if (CurrentIs(ElementCode::checked)) {
        // w:checked and w:default both write defaultValue, so the later element stands. Marking
        // the result as not given makes InsertFieldSymbol use that value.
        data.defaultValue = ValReader(*this).OnOff() ? 1 : 0;
        data.result = FormFieldData::kNotGiven;
    } else if (CurrentIs(ElementCode::default_)) {
        data.defaultValue = ValReader(*this).OnOff() ? 1 : 0;
    } else if (CurrentIs(ElementCode::size)) {
        const ValReader val(*this);
        uint32_t halfPoints = 0;
        // An explicit size switches automatic sizing off; a missing or unreadable one changes
        // neither.
        if (val.given && ParseHalfPointMeasure(val.value, &halfPoints)) {
            data.size = halfPoints;
            data.flags &= ~FormFieldData::kSizeAuto;
        }
    } else if (CurrentIs(ElementCode::sizeAuto)) {
        const bool on = ValReader(*this).OnOff();
        data.flags =
            on ? data.flags | FormFieldData::kSizeAuto : data.flags & ~FormFieldData::kSizeAuto;
    }
}

void CImport::OnDropDownChild() {
    if (CurrentNs() != kNsW && CurrentNs() != kNsWStrict) return;
    FormFieldData& data = fields_.FormField();
    if (CurrentIs(ElementCode::result)) {
        int32_t v = -1;
        // An unreadable result becomes 0xFFFFFFFF after the cast, while an unreadable default
        // below falls back to 0, the first entry.
        if (!ParseInt32(ValReader(*this).value, &v)) v = -1;
        data.result = static_cast<uint32_t>(v);
    } else if (CurrentIs(ElementCode::default_)) {
        int32_t v = 0;
        if (!ParseInt32(ValReader(*this).value, &v)) v = 0;
        data.defaultValue = static_cast<uint32_t>(v);
    } else if (CurrentIs(ElementCode::listEntry)) {
        // Surplus entries are dropped from the end, so the indexes of the kept ones still match.
        if (data.entries.size() < FormFieldData::kMaxEntries) {
            data.entries.push_back(ValReader(*this).value);
        }
    }
}

void CImport::OnTextInputChild() {
    if (CurrentNs() != kNsW && CurrentNs() != kNsWStrict) return;
    FormFieldData& data = fields_.FormField();
    if (CurrentIs(ElementCode::default_)) {
        data.defaultText = ValReader(*this).value;
    } else if (CurrentIs(ElementCode::format)) {
        data.format = ValReader(*this).value;
    } else if (CurrentIs(ElementCode::maxLength)) {
        int32_t v = 0;
        // An unreadable length keeps the earlier limit; a negative one becomes 0, before the cast
        // could turn it into a huge number.
        if (ParseInt32(ValReader(*this).value, &v)) {
            if (v < 0) v = 0;
            data.maxLength =
                std::min<uint32_t>(static_cast<uint32_t>(v), FormFieldData::kMaxTextLength);
        }
    } else if (CurrentIs(ElementCode::type)) {
        SetTextInputType(ValReader(*this).value);
    }
}

void CImport::SetTextInputType(std::u16string_view value) {
    FormFieldData& data = fields_.FormField();
    // An unknown name leaves type 0. The index of the matching name is the type, and
    // BeginTextFormField compares it with kTextInputDate.
    data.textType = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        if (TextInputTypeName(i) == value) data.textType = i;
    }
}

void CImport::BeginTextFormField() {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr || fields_.run.id != 0) return;
    top->flags |= kFieldRunStarted;
    const uint8_t flags = (fields_.FormField().flags & FormFieldData::kEnabled) != 0 ? 0x10 : 0x12;
    EnterFieldResult();
    // A date box uses kind 17, the same kind under which CloseDateFormField adds the date and
    // format once the result is known.
    if (fields_.FormField().textType == kTextInputDate) {
        BeginFieldRunWithData(17, &flags);
    } else {
        BeginFieldRun(16, &flags);
    }
}

void CImport::InsertFieldSymbol() {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr || fields_.run.id != 0) return;
    FormFieldData& data = fields_.FormField();
    // CloseCheckBoxField reads these two when it checks or replaces the symbol, so they are set
    // even if no run can be started.
    fields_.checkedSymbol = kChecked;
    fields_.uncheckedSymbol = kUnchecked;
    top->flags |= kFieldRunStarted;
    fields_.resultMode |= kResultFormField;
    EnterFieldResult();
    const uint8_t flags = (data.flags & FormFieldData::kEnabled) != 0 ? 0x10 : 0x12;
    if (BeginFieldRunWithData(14, &flags) == 0) return;
    // Unchecked symbol in the high half, checked in the low half: 0x26102612.
    fields_.attributeValue.value = (static_cast<uint32_t>(kUnchecked) << 16) | kChecked;
    AddRunAttribute(fields_.attributeValue, kFieldFormCheckBox);
    fields_.resultMode &= ~kResultStartPending;
    // A result of 0 or 1 decides; any other value, such as not given, leaves it to the default.
    const bool checked = data.result <= 1 ? data.result == 1 : data.defaultValue == 1;
    const uint32_t size = (data.flags & FormFieldData::kSizeAuto) != 0 ? 0 : data.size;
    InsertSymbol(checked ? kChecked : kUnchecked, fonts_.choice.fontIndex + 1, size, 1);
}

void CImport::BeginDropDownField() {
    FieldRecord* top = fields_.stack.Top();
    if (top == nullptr || fields_.run.id != 0) return;
    FormFieldData& data = fields_.FormField();
    top->flags |= kFieldRunStarted;
    fields_.resultMode |= kResultFormField;
    EnterFieldResult();
    const uint8_t flags = 0x12;
    if (BeginFieldRunWithData(15, &flags) == 0) return;
    const uint32_t selected =
        data.result == FormFieldData::kNotGiven ? data.defaultValue : data.result;
    fields_.attributePayload.clear();
    std::u16string display;
    uint32_t taken = 0;
    for (const std::u16string& entry : data.entries) {
        // Entries are zero-terminated and an extra zero closes the list, so an empty entry would
        // read as its end. `selected` counts from 0 over the entries taken.
        if (entry.empty()) break;
        if (taken == selected) display = entry;
        fields_.attributePayload += entry;
        fields_.attributePayload.push_back(0);
        ++taken;
    }
    // An empty list still gets one zero, which makes two with the closing one.
    if (fields_.attributePayload.empty()) fields_.attributePayload.push_back(0);
    // In bytes, counting the closing zero pushed below: "A" and "BC" take 5 units with their
    // zeros, so the length is (5 + 1) * 2 = 12.
    fields_.attributeValue.length =
        static_cast<uint32_t>((fields_.attributePayload.size() + 1) * 2);
    fields_.attributePayload.push_back(0);
    // Taken after the last push_back, which may move the buffer.
    fields_.attributeValue.data = fields_.attributePayload.data();
    AddRunAttribute(fields_.attributeValue, kFieldFormDropDown);
    // A selection beyond the list leaves `display` empty, and no text is inserted here.
    if (!display.empty()) InsertText(display.data(), static_cast<int32_t>(display.size()));
}

}  // namespace mw
