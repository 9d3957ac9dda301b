// FormFieldData: the data of one legacy form field (text field, check box or
// drop-down list) and the host's text form of it, the NUL-terminated items
// behind the field keyword in the field's attribute record. The import writes
// the items (AppendHostText) and the export reads them (ParseHostText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

struct FormFieldData {
    // Flag bits.
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr uint32_t kCalcOnExit = 0x2;
    static constexpr uint32_t kDropDown = 0x4;
    static constexpr uint32_t kHelpTextLiteral = 0x8;
    static constexpr uint32_t kStatusTextLiteral = 0x10;
    static constexpr uint32_t kSizeAuto = 0x20;
    static constexpr uint32_t kNoName = 0x40;
    static constexpr uint32_t kResetFlags = kEnabled | kSizeAuto;
    // Value of result and default that means "not given".
    static constexpr uint32_t kNotGiven = 25;
    // Most list entries a drop-down keeps, and the longest text input.
    static constexpr uint32_t kMaxEntries = 25;
    static constexpr uint32_t kMaxTextLength = 32767;
    // Types.
    static constexpr int32_t kNone = -1, kText = 0, kCheckBox = 1, kDropDownList = 2;

    std::u16string name, defaultText, format, helpText, statusText, entryMacro, exitMacro;
    int32_t type = kNone;
    uint32_t result = kNotGiven;  // check-box state or selected entry
    uint32_t defaultValue = 0;    // check-box default or default entry
    uint32_t flags = kResetFlags;
    uint32_t textType = 0;  // index into TextInputTypeName
    uint32_t maxLength = 0;
    uint32_t size = 0;  // check-box size, half-points
    std::vector<std::u16string> entries;
    uint32_t trailing = 0;

    // Type -1, result 25, default 0, flags 0x21, text type, maximum length,
    // size and the trailing word 0, strings and entries emptied.
    void Reset();
    // Reset, then the type of the field type: FORMTEXT (70) text with result
    // 0, FORMCHECKBOX (71) check box, FORMDROPDOWN (83) drop-down with flag
    // 0x4; other field types keep type -1.
    void InitForKind(uint32_t fieldType);
    void ClearStrings();
    // Sets the name and clears kNoName.
    void SetName(std::u16string_view newName);

    // Resets the data for the field type and reads the items of the host text
    // [text.begin(), text.end()): NUL-terminated items, the first (the field
    // keyword) skipped, ended by an empty item or the end of the text.
    // Malformed items are skipped; never fails.
    void ParseHostText(uint32_t fieldType, std::u16string_view text);
    // Appends the items of the field type (70, 71 or 83) in the host text
    // form, each ended by a NUL; the caller writes the keyword item before
    // them and the final NUL behind them. The name item is written only when
    // the name is not empty.
    void AppendHostText(uint32_t fieldType, std::u16string& out) const;
};

// "regular", "number", "date", "currentDate", "currentTime", "calculated" for
// 0 to 5; empty otherwise.
std::u16string_view TextInputTypeName(uint32_t textType);

}  // namespace mw
