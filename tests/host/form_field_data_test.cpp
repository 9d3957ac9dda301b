/*
 * Checks how form field properties are read from and written to host text, a run of NUL-terminated
 * items that follows a field keyword. ParseHostText takes the field kind and such a text, starts
 * again from that kind's defaults and then applies the items in order, so one object can be parsed
 * into repeatedly without old values showing through. AppendHostText is the reverse and adds only
 * the items, leaving the keyword and the closing NUL to its caller. The tests go from defaults
 * through single properties and limits to malformed input, and end with round trips that join both
 * directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/field_vocabulary.h"
#include "host/form_field_data.h"

using namespace mw;

namespace {

// The host text of a field: the keyword, each item, and the final NUL.
std::u16string HostText(std::u16string_view keyword, std::initializer_list<std::u16string> items) {
    std::u16string t(keyword);
    // With no items the result is the keyword and two NULs. The second one forms an empty item,
    // which is what ends parsing.
    t += u'\0';
    for (const auto& i : items) {
        t += i;
        t += u'\0';
    }
    t += u'\0';
    return t;
}

// The fields are filled with junk first, so the checks show that InitForKind clears old content as
// well as setting the type. Flags go from 0xFF to exactly 0x25 for a drop-down and 0x21 for text,
// so stray bits must not survive.
TEST(FormFieldData, ResetAndKinds) {
    FormFieldData d;
    d.name = u"x";
    d.entries.push_back(u"e");
    d.flags = 0xFF;
    d.InitForKind(kFieldFormDropDown);
    EXPECT_EQ(d.type, FormFieldData::kDropDownList);
    EXPECT_EQ(d.flags, 0x25u);
    EXPECT_EQ(d.result, 25u);
    EXPECT_TRUE(d.name.empty());
    EXPECT_TRUE(d.entries.empty());
    d.InitForKind(kFieldFormText);
    EXPECT_EQ(d.type, FormFieldData::kText);
    EXPECT_EQ(d.result, 0u);
    EXPECT_EQ(d.flags, 0x21u);
    d.InitForKind(kFieldFormCheckBox);
    EXPECT_EQ(d.type, FormFieldData::kCheckBox);
    EXPECT_EQ(d.result, 25u);
    // A kind outside the three form fields is accepted and gives kNone.
    d.InitForKind(31);
    EXPECT_EQ(d.type, FormFieldData::kNone);
    d.flags |= FormFieldData::kNoName;
    // SetName does more than assign the string: it also clears kNoName, so code that writes `name`
    // directly has to handle that flag itself.
    d.SetName(u"Check1");
    EXPECT_EQ(d.name, u"Check1");
    EXPECT_FALSE(d.flags & FormFieldData::kNoName);
}

TEST(FormFieldData, CheckedInBothSpellings) {
    // Each item means "on". The keyword may carry a w: prefix or a backslash, case does not
    // matter, a missing value counts as true, and character references are decoded before the word
    // is compared: &#111; is "o" and &#x4f; is "O".
    for (const std::u16string& item :
         {std::u16string(u"w:checked w:val=\"&#111;n\""), std::u16string(u"checked 1"),
          std::u16string(u"\\checked \"true\""), std::u16string(u"checked"),
          std::u16string(u"W:CHECKED W:VAL='&#x4f;N'")}) {
        FormFieldData d;
        d.ParseHostText(kFieldFormCheckBox, HostText(u"FORMCHECKBOX", {item}));
        EXPECT_EQ(d.defaultValue, 1u) << std::string(item.begin(), item.end());
        // The checked item sets the default only. The result keeps its initial 25.
        EXPECT_EQ(d.result, 25u);
    }
    FormFieldData d;
    d.ParseHostText(kFieldFormCheckBox, HostText(u"FORMCHECKBOX", {u"checked off"}));
    EXPECT_EQ(d.defaultValue, 0u);
    // "text" leaves the property unchanged; so does a keyword for another kind.
    d.ParseHostText(kFieldFormCheckBox, HostText(u"FORMCHECKBOX", {u"default 1", u"checked text"}));
    EXPECT_EQ(d.defaultValue, 1u);
    d.ParseHostText(kFieldFormText, HostText(u"FORMTEXT", {u"checked 1"}));
    // The previous parse left 1 here, so 0 shows both that a new parse resets the value and that a
    // text field ignores the item.
    EXPECT_EQ(d.defaultValue, 0u);
}

TEST(FormFieldData, DropDownLimits) {
    std::u16string text = u"FORMDROPDOWN";
    text += u'\0';
    for (int i = 0; i < 30; ++i) {
        std::string e = "w:listEntry w:val=\"item " + std::to_string(i) + "\"";
        text += std::u16string(e.begin(), e.end());
        text += u'\0';
    }
    text += u"result 40";
    text += u'\0';
    text += u"default -3";
    text += u'\0';
    FormFieldData d;
    d.ParseHostText(kFieldFormDropDown, text);  // ends with the end of the text
    // Thirty entries are offered and the first 25 are kept, items 0 to 24. The surplus is dropped
    // without an error.
    ASSERT_EQ(d.entries.size(), 25u);
    EXPECT_EQ(d.entries[0], u"item 0");
    EXPECT_EQ(d.entries[24], u"item 24");
    // Valid choices are 0 to 24, and 25 is one past the last. Both 40 and -3 end up as 25 rather
    // than as the nearest valid index.
    EXPECT_EQ(d.result, 25u);
    EXPECT_EQ(d.defaultValue, 25u);
    d.ParseHostText(kFieldFormDropDown, HostText(u"FORMDROPDOWN", {u"result 3", u"default 2"}));
    EXPECT_EQ(d.result, 3u);
    EXPECT_EQ(d.defaultValue, 2u);
    d.ParseHostText(kFieldFormDropDown, HostText(u"FORMDROPDOWN", {u"result x", u"result -1"}));
    // The parse before left 3, so 25 also shows that unusable numbers do not keep an older choice.
    EXPECT_EQ(d.result, 25u);
}

// The items mix both spellings in one text, because the reader decides per item. An unknown key is
// skipped and does not stop the items after it, as "size 12" at the end shows.
TEST(FormFieldData, TextFieldProperties) {
    FormFieldData d;
    d.ParseHostText(
        kFieldFormText,
        HostText(u"FORMTEXT",
                 {u"w:name w:val=\"Text1\"", u"enabled false", u"calcOnExit",
                  u"w:entryMacro w:val=\"In\"", u"exitMacro Out", u"default \"two words\"",
                  u"format UPPERCASE", u"maxLength 99999", u"type currentDate", u"type Number",
                  u"w:helpText w:type=\"autotext\" w:val=\"Help\"",
                  u"w:statusText w:val=\"a &lt;b&gt; &amp; c\"", u"unknownKey 5", u"size 12"}));
    EXPECT_EQ(d.name, u"Text1");
    // Comparing the masked pair checks both bits at once: "enabled false" must clear one, and
    // "calcOnExit" without a value must set the other.
    EXPECT_EQ(d.flags & (FormFieldData::kEnabled | FormFieldData::kCalcOnExit),
              FormFieldData::kCalcOnExit);
    EXPECT_EQ(d.entryMacro, u"In");
    EXPECT_EQ(d.exitMacro, u"Out");
    EXPECT_EQ(d.defaultText, u"two words");
    EXPECT_EQ(d.format, u"UPPERCASE");
    // 99999 is capped at 32767 instead of being rejected or wrapped.
    EXPECT_EQ(d.maxLength, 32767u);
    EXPECT_EQ(d.textType, 3u);  // "Number" is not a type word: ignored
    EXPECT_EQ(d.helpText, u"Help");
    // The help text item has w:type="autotext" and leaves the literal flag clear. The status text
    // item has no w:type and counts as literal.
    EXPECT_FALSE(d.flags & FormFieldData::kHelpTextLiteral);
    EXPECT_EQ(d.statusText, u"a <b> & c");
    EXPECT_TRUE(d.flags & FormFieldData::kStatusTextLiteral);
    EXPECT_EQ(d.size, 12u);
    // Reading an explicit size also turns off automatic sizing, so the two stay consistent.
    EXPECT_FALSE(d.flags & FormFieldData::kSizeAuto);
}

TEST(FormFieldData, ParsingStopsAtAnEmptyItemAndSurvivesJunk) {
    std::u16string text = HostText(u"FORMTEXT", {u"name A"});
    text += u"name B";  // behind the empty item: not read
    text += u'\0';
    FormFieldData d;
    d.ParseHostText(kFieldFormText, text);
    EXPECT_EQ(d.name, u"A");
    // Malformed items: no keyword, an unterminated quote, a broken attribute.
    d.ParseHostText(kFieldFormText,
                    HostText(u"FORMTEXT", {u"\"", u"  ", u"w:", u"w:name w:val=\"x", u"name \"open",
                                           u"w:format w:val", u"format \"ok\""}));
    EXPECT_EQ(d.name, u"open");
    EXPECT_EQ(d.format, u"ok");
    // No keyword item at all, and an empty text.
    d.ParseHostText(kFieldFormText, u"FORMTEXT");
    // The name was "open" before this call, so an empty one proves that the defaults are restored
    // even when there are no items.
    EXPECT_TRUE(d.name.empty());
    d.ParseHostText(kFieldFormText, u"");
    EXPECT_EQ(d.type, FormFieldData::kText);
}

TEST(FormFieldData, HostTextRoundTrip) {
    FormFieldData a;
    a.InitForKind(kFieldFormDropDown);
    // The quotes here and the markup characters in the help text would break the w:val="..."
    // syntax if they were written unescaped, so they test escaping and decoding together.
    a.SetName(u"Pick \"one\"");
    a.flags |= FormFieldData::kCalcOnExit | FormFieldData::kHelpTextLiteral;
    a.flags &= ~FormFieldData::kEnabled;
    a.helpText = u"Choose <wisely> & 'well'";
    a.statusText = u"auto";
    a.entries = {u"red", u"green", u"blue"};
    a.result = 1;
    a.defaultValue = 2;
    std::u16string text = u"FORMDROPDOWN";
    text += u'\0';
    a.AppendHostText(kFieldFormDropDown, text);
    // The closing NUL has to be added here, after AppendHostText has ended its last item with a
    // NUL of its own.
    text += u'\0';
    FormFieldData b;
    b.ParseHostText(kFieldFormDropDown, text);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.helpText, a.helpText);
    EXPECT_EQ(b.statusText, a.statusText);
    EXPECT_EQ(b.entries, a.entries);
    EXPECT_EQ(b.result, 1u);
    EXPECT_EQ(b.defaultValue, 2u);

    FormFieldData t;
    t.InitForKind(kFieldFormText);
    t.defaultText = u"d";
    t.format = u"f";
    t.maxLength = 10;
    t.textType = 5;
    t.entryMacro = u"m1";
    t.exitMacro = u"m2";
    std::u16string items;
    t.AppendHostText(kFieldFormText, items);
    const char16_t expected[] =
        u"w:enabled w:val=\"true\"\0w:calcOnExit w:val=\"false\"\0"
        u"w:entryMacro w:val=\"m1\"\0w:exitMacro w:val=\"m2\"\0"
        u"w:default w:val=\"d\"\0w:format w:val=\"f\"\0"
        u"w:maxLength w:val=\"10\"\0w:type w:val=\"calculated\"\0";
    // The array has NULs inside it, so its length must come from std::size. One is subtracted for
    // the terminator the compiler adds, while the explicit \0 that ends the last item stays. The
    // unset name, help text and status text produce no items, but a false calcOnExit does.
    EXPECT_EQ(items, std::u16string(expected, std::size(expected) - 1));
    FormFieldData u;
    u.ParseHostText(kFieldFormText, u"FORMTEXT" + std::u16string(1, u'\0') + items);
    EXPECT_EQ(u.defaultText, u"d");
    EXPECT_EQ(u.maxLength, 10u);
    EXPECT_EQ(u.textType, 5u);
    EXPECT_EQ(u.entryMacro, u"m1");

    FormFieldData c;
    c.InitForKind(kFieldFormCheckBox);
    c.defaultValue = 1;
    c.size = 24;
    // The size is meant to count only when kSizeAuto is off, so both are set together and both are
    // checked after the round trip.
    c.flags &= ~FormFieldData::kSizeAuto;
    std::u16string ctext = u"FORMCHECKBOX";
    ctext += u'\0';
    c.AppendHostText(kFieldFormCheckBox, ctext);
    FormFieldData c2;
    c2.ParseHostText(kFieldFormCheckBox, ctext);
    EXPECT_EQ(c2.defaultValue, 1u);
    EXPECT_EQ(c2.size, 24u);
    EXPECT_FALSE(c2.flags & FormFieldData::kSizeAuto);
}

}  // namespace
