/*
 * Converts the properties of a form field from and to the host's text, a series of NUL-terminated
 * items behind a first NUL. ParseHostText resets the object for the field type, cuts out one item
 * at a time, lets SplitItem divide it into keyword, value and kind, and stores it in the member
 * that FindKey selects, if the field type accepts it. AppendHostText writes items in the "w:"
 * attribute form, one of the forms SplitItem reads. It adds only the items, so the part up to the
 * first NUL has to come from elsewhere.
 */
#include "host/form_field_data.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "common/wide_string.h"
#include "common/xml_text.h"
#include "host/field_vocabulary.h"

namespace mw {

namespace {

// The index is the stored textType. ParseHostText compares these names with case, unlike the
// keywords, so "Number" leaves textType unchanged.
constexpr std::array<std::u16string_view, 6> kTextInputTypes = {
    u"regular", u"number", u"date", u"currentDate", u"currentTime", u"calculated"};

enum class Key {
    kUnknown,
    kCalcOnExit,
    kChecked,
    kDefault,
    kEnabled,
    kEntryMacro,
    kExitMacro,
    kFormat,
    kHelpText,
    kListEntry,
    kMaxLength,
    kName,
    kResult,
    kSize,
    kSizeAuto,
    kStatusText,
    kType,
};

struct KeyName {
    std::u16string_view word;
    Key key;
};

constexpr std::array<KeyName, 16> kKeys = {{
    {u"calcOnExit", Key::kCalcOnExit},
    {u"checked", Key::kChecked},
    {u"default", Key::kDefault},
    {u"enabled", Key::kEnabled},
    {u"entryMacro", Key::kEntryMacro},
    {u"exitMacro", Key::kExitMacro},
    {u"format", Key::kFormat},
    {u"helpText", Key::kHelpText},
    {u"listEntry", Key::kListEntry},
    {u"maxLength", Key::kMaxLength},
    {u"name", Key::kName},
    {u"result", Key::kResult},
    {u"size", Key::kSize},
    {u"sizeAuto", Key::kSizeAuto},
    {u"statusText", Key::kStatusText},
    {u"type", Key::kType},
}};

// A linear search, so the order of kKeys has no meaning. Case is ignored.
Key FindKey(std::u16string_view word) {
    for (const auto& k : kKeys)
        if (EqualsNoCase(k.word, word)) return k.key;
    return Key::kUnknown;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// One item of the host text, split into its parts.
struct Item {
    std::u16string keyword;
    // Tells a missing value from an empty one: a bare `w:enabled` switches the flag on, while
    // `w:enabled w:val=""` leaves it unchanged.
    bool hasValue = false;
    std::u16string value;
    bool hasKind = false;
    std::u16string kind;  // the type attribute of the attribute form
};

void DecodeReferences(std::u16string_view raw, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'&') {
            out += raw[i];
            continue;
        }
        // The call gets the text behind "&" and its result is added to i, so it counts the
        // characters used after the "&"; the loop's own step then moves past the last of them.
        i += DecodeXmlEntity(raw.data() + i + 1, raw.size() - i - 1, out);
    }
}

bool IsWordPrefix(std::u16string_view s, size_t p) {
    return p + 1 < s.size() && (s[p] == u'w' || s[p] == u'W') && s[p + 1] == u':';
}

size_t SkipBlanks(std::u16string_view s, size_t p) {
    while (p < s.size() && IsBlank(s[p])) ++p;
    return p;
}

size_t ReadLetters(std::u16string_view s, size_t p, std::u16string& out) {
    size_t start = p;
    while (p < s.size() && IsLetter(s[p])) ++p;
    out.assign(s.substr(start, p - start));
    return p;
}

// Accepts `w:name w:val="a"`, `\name "a"` and `name a`. Only an item without keyword letters gives
// false; an item that breaks off later still counts, with the parts read so far. References such
// as "&amp;" are decoded in the attribute form alone.
bool SplitItem(std::u16string_view s, Item& item) {
    size_t p = SkipBlanks(s, 0);
    bool attributeForm = IsWordPrefix(s, p);
    if (attributeForm) {
        p += 2;
    } else if (p < s.size() && s[p] == u'\\') {
        ++p;
    }
    p = ReadLetters(s, p, item.keyword);
    if (item.keyword.empty()) return false;
    if (!attributeForm) {
        p = SkipBlanks(s, p);
        if (p >= s.size()) return true;
        size_t end;
        if (s[p] == u'"') {
            ++p;
            end = s.find(u'"', p);
            // An unclosed quote takes the rest of the item as the value.
            if (end == std::u16string_view::npos) end = s.size();
        } else {
            end = p;
            while (end < s.size() && !IsBlank(s[end])) ++end;
        }
        item.hasValue = true;
        item.value.assign(s.substr(p, end - p));
        return true;
    }
    // Reads attributes until one is malformed or lacks the "w:" prefix. Names other than val and
    // type are passed over, and a repeated attribute replaces the earlier one.
    for (;;) {
        p = SkipBlanks(s, p);
        if (!IsWordPrefix(s, p)) break;
        std::u16string attribute;
        p = SkipBlanks(s, ReadLetters(s, p + 2, attribute));
        if (p >= s.size() || s[p] != u'=') break;
        p = SkipBlanks(s, p + 1);
        if (p >= s.size() || (s[p] != u'"' && s[p] != u'\'')) break;
        // The closing quote must be the same character as the opening one, so `w:val='a"b'` gives
        // a"b.
        size_t close = s.find(s[p], p + 1);
        if (close == std::u16string_view::npos) break;
        std::u16string_view raw = s.substr(p + 1, close - p - 1);
        if (EqualsNoCase(attribute, u"val")) {
            DecodeReferences(raw, item.value);
            item.hasValue = true;
        } else if (EqualsNoCase(attribute, u"type")) {
            DecodeReferences(raw, item.kind);
            item.hasKind = true;
        }
        p = close + 1;
    }
    return true;
}

// -1 leaves the property unchanged, else 0 or 1.
int BooleanOfText(std::u16string_view t) {
    for (auto w : {u"0", u"false", u"off"})
        if (EqualsNoCase(t, w)) return 0;
    for (auto w : {u"1", u"on", u"true"})
        if (EqualsNoCase(t, w)) return 1;
    return -1;
}

// The value decides, then the kind, and a bare keyword means on. An unrecognised value gives -1
// and does not fall back to the kind.
int BooleanOf(const Item& item) {
    if (item.hasValue) return BooleanOfText(item.value);
    if (item.hasKind) return BooleanOfText(item.kind);
    return 1;
}

bool NumberOf(const Item& item, int32_t* out) {
    return item.hasValue && ParseFieldNumber(item.value, out);
}

// Any `on` other than 0 or 1 changes nothing, which lets the -1 of BooleanOf pass through without
// a test at the call.
void SetFlag(uint32_t& flags, uint32_t bit, int on) {
    if (on == 1) flags |= bit;
    if (on == 0) flags &= ~bit;
}

// With the word "maxLength" and the value "12" this appends `w:maxLength w:val="12"` and a NUL.
// The value is escaped because SplitItem decodes references when it reads the attribute.
void AppendItem(std::u16string& out, std::u16string_view word, std::u16string_view value,
                bool autoText) {
    std::u16string escaped(value);
    EscapeXmlText(escaped);
    out += u"w:";
    out += word;
    if (autoText) out += u" w:type=\"autotext\"";
    out += u" w:val=\"";
    out += escaped;
    out += u'"';
    // Appended as a single character; as a string literal it would count as empty and the item
    // would lose its terminator.
    out += u'\0';
}

void AppendNumberItem(std::u16string& out, std::u16string_view word, uint32_t value) {
    // The digits are ASCII, so widening them one by one gives the same text.
    std::string digits = std::to_string(value);
    AppendItem(out, word, std::u16string(digits.begin(), digits.end()), false);
}

void AppendBooleanItem(std::u16string& out, std::u16string_view word, bool value) {
    AppendItem(out, word, value ? u"true" : u"false", false);
}

}  // namespace

// The empty result for a number outside the table makes AppendHostText leave out the type item.
std::u16string_view TextInputTypeName(uint32_t textType) {
    return textType < kTextInputTypes.size() ? kTextInputTypes[textType] : std::u16string_view();
}

void FormFieldData::Reset() {
    type = kNone;
    result = kNotGiven;
    defaultValue = 0;
    flags = kResetFlags;
    textType = 0;
    maxLength = 0;
    size = 0;
    trailing = 0;
    ClearStrings();
    entries.clear();
}

// Starts from Reset, so nothing of an earlier field survives. Only a text field begins with result
// 0; the other kinds keep kNotGiven, and an unknown field type keeps kNone as well.
void FormFieldData::InitForKind(uint32_t fieldType) {
    Reset();
    switch (fieldType) {
        case kFieldFormText:
            type = kText;
            result = 0;
            break;
        case kFieldFormCheckBox:
            type = kCheckBox;
            break;
        case kFieldFormDropDown:
            type = kDropDownList;
            flags |= kDropDown;
            break;
        default:
            break;
    }
}

// Leaves the list entries alone; Reset clears those separately.
void FormFieldData::ClearStrings() {
    for (auto* s : {&name, &defaultText, &format, &helpText, &statusText, &entryMacro, &exitMacro})
        s->clear();
}

// The flag is cleared for an empty name too: it records that a name was set, not that it has
// characters.
void FormFieldData::SetName(std::u16string_view newName) {
    name.assign(newName);
    flags &= ~kNoName;
}

void FormFieldData::ParseHostText(uint32_t fieldType, std::u16string_view text) {
    InitForKind(fieldType);
    try {
        size_t z = text.find(u'\0');
        // Without a NUL there are no items, and the object keeps its initial state for the field
        // type.
        if (z == std::u16string_view::npos) return;
        size_t at = z + 1;
        while (at < text.size()) {
            z = text.find(u'\0', at);
            size_t end = z == std::u16string_view::npos ? text.size() : z;
            // Two NULs in a row end the list, and what follows them is ignored. The last item may
            // lack its NUL.
            if (end == at) break;
            Item item;
            if (SplitItem(text.substr(at, end - at), item)) {
                int32_t number = 0;
                switch (FindKey(item.keyword)) {
                    case Key::kCalcOnExit:
                        SetFlag(flags, kCalcOnExit, BooleanOf(item));
                        break;
                    case Key::kChecked:
                        if (fieldType == kFieldFormCheckBox && BooleanOf(item) >= 0) {
                            result = kNotGiven;
                            defaultValue = uint32_t(BooleanOf(item));
                        }
                        break;
                    case Key::kDefault:
                        if (fieldType == kFieldFormText) {
                            // An item without a value stores an empty string, here and for the
                            // macro, format, help and status texts.
                            defaultText = item.value;
                        } else if (fieldType == kFieldFormCheckBox) {
                            // The test comes first because -1 converted to unsigned would be
                            // stored as a huge number.
                            if (BooleanOf(item) >= 0) defaultValue = uint32_t(BooleanOf(item));
                        } else if (fieldType == kFieldFormDropDown && NumberOf(item, &number)) {
                            // A number out of range counts as not given, so "-1" stores kNotGiven.
                            // The result item differs: it ignores negative numbers and caps large
                            // ones.
                            defaultValue =
                                number < 0 || number > int32_t(kNotGiven) ? kNotGiven : number;
                        }
                        break;
                    case Key::kEnabled:
                        SetFlag(flags, kEnabled, BooleanOf(item));
                        break;
                    case Key::kEntryMacro:
                        entryMacro = item.value;
                        break;
                    case Key::kExitMacro:
                        exitMacro = item.value;
                        break;
                    case Key::kFormat:
                        format = item.value;
                        break;
                    case Key::kHelpText:
                        helpText = item.value;
                        // The flag means the text is literal and not the name of an autotext
                        // entry. The plain form has no kind, so its text counts as literal; an
                        // empty text clears the flag.
                        SetFlag(flags, kHelpTextLiteral,
                                !helpText.empty() && !EqualsNoCase(item.kind, u"autotext"));
                        break;
                    case Key::kStatusText:
                        statusText = item.value;
                        SetFlag(flags, kStatusTextLiteral,
                                !statusText.empty() && !EqualsNoCase(item.kind, u"autotext"));
                        break;
                    case Key::kListEntry:
                        // Entries beyond kMaxEntries are dropped without ending the parse, while
                        // an entry without a value is kept as an empty one.
                        if (fieldType == kFieldFormDropDown && entries.size() < kMaxEntries)
                            entries.push_back(item.value);
                        break;
                    case Key::kMaxLength:
                        if (fieldType == kFieldFormText && NumberOf(item, &number) && number >= 0)
                            maxLength = std::min<uint32_t>(uint32_t(number), kMaxTextLength);
                        break;
                    case Key::kName:
                        name = item.value;
                        flags &= ~kNoName;
                        break;
                    case Key::kResult:
                        if (fieldType == kFieldFormDropDown && NumberOf(item, &number) &&
                            number >= 0)
                            result = std::min<uint32_t>(uint32_t(number), kNotGiven);
                        break;
                    case Key::kSize:
                        // An explicit size switches automatic sizing off, so the order of items
                        // matters: a sizeAuto item that comes later can switch it on again.
                        if (NumberOf(item, &number) && number >= 0) {
                            size = uint32_t(number);
                            flags &= ~kSizeAuto;
                        }
                        break;
                    case Key::kSizeAuto:
                        if (fieldType == kFieldFormCheckBox)
                            SetFlag(flags, kSizeAuto, BooleanOf(item));
                        break;
                    case Key::kType:
                        if (fieldType == kFieldFormText && item.hasValue) {
                            for (uint32_t i = 0; i < kTextInputTypes.size(); ++i)
                                if (kTextInputTypes[i] == item.value) textType = i;
                        }
                        break;
                    case Key::kUnknown:
                        break;
                }
            }
            if (z == std::u16string_view::npos) break;
            at = z + 1;
        }
    } catch (const std::exception&) {
        // What was read so far stays.
    }
}

// The field type argument selects the kind-specific items, not the object's own type. Empty
// strings are left out, but enabled and calcOnExit are written in both states, since a reader
// would otherwise keep the values set by Reset.
void FormFieldData::AppendHostText(uint32_t fieldType, std::u16string& out) const {
    if (!name.empty()) AppendItem(out, u"name", name, false);
    AppendBooleanItem(out, u"enabled", flags & kEnabled);
    AppendBooleanItem(out, u"calcOnExit", flags & kCalcOnExit);
    if (!entryMacro.empty()) AppendItem(out, u"entryMacro", entryMacro, false);
    if (!exitMacro.empty()) AppendItem(out, u"exitMacro", exitMacro, false);
    // A text that isn't marked literal gets the autotext kind, from which ParseHostText clears the
    // flag again.
    if (!helpText.empty()) AppendItem(out, u"helpText", helpText, !(flags & kHelpTextLiteral));
    if (!statusText.empty())
        AppendItem(out, u"statusText", statusText, !(flags & kStatusTextLiteral));
    switch (fieldType) {
        case kFieldFormText:
            if (!defaultText.empty()) AppendItem(out, u"default", defaultText, false);
            if (!format.empty()) AppendItem(out, u"format", format, false);
            if (maxLength != 0) AppendNumberItem(out, u"maxLength", maxLength);
            if (!TextInputTypeName(textType).empty())
                AppendItem(out, u"type", TextInputTypeName(textType), false);
            break;
        case kFieldFormDropDown:
            for (const auto& e : entries) AppendItem(out, u"listEntry", e, false);
            // Written even as kNotGiven; ParseHostText reads that number back as the same value.
            AppendNumberItem(out, u"default", defaultValue);
            AppendNumberItem(out, u"result", result);
            break;
        case kFieldFormCheckBox:
            if (defaultValue != kNotGiven) AppendNumberItem(out, u"default", defaultValue);
            if (result != kNotGiven) AppendNumberItem(out, u"checked", result);
            // Must come before sizeAuto: reading a size clears kSizeAuto, so in the reverse order
            // a checkbox with both would lose the flag when its text is parsed.
            if (size != 0) AppendNumberItem(out, u"size", size);
            AppendBooleanItem(out, u"sizeAuto", flags & kSizeAuto);
            break;
        default:
            break;
    }
}

}  // namespace mw
