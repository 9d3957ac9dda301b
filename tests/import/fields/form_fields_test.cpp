// Legacy form fields: w:ffData, the host field runs of text boxes, check
// boxes and drop-downs, and the closing of their results.
#include <gtest/gtest.h>

#include "host/form_field_data.h"
#include "support/importfields_harness.h"

namespace {

using mwtest::FieldHarness;

// Host option bits for the FieldHarness constructor. With kKeep alone a check box field becomes a
// run of kind 7 whose payload holds its instruction; adding kForms brings back the form field
// kinds, such as 16 for a text box.
constexpr uint32_t kKeep = 0x80000;
constexpr uint32_t kForms = 0x20000000;

// The text goes into the markup as it is, so a caller must not pass characters that XML reserves.
std::u16string R(const std::u16string& text) {
    return u"<w:r><w:t xml:space='preserve'>" + text + u"</w:t></w:r>";
}
// Builds a complete complex field in the order begin with its ffData, instruction, separator,
// result, end. The result is spliced in between runs, so it has to be whole w:r markup or empty,
// not bare text.
std::u16string FormField(const std::u16string& keyword, const std::u16string& ffData,
                         const std::u16string& result) {
    return u"<w:r><w:fldChar w:fldCharType='begin'><w:ffData>" + ffData +
           u"</w:ffData></w:fldChar></w:r><w:r><w:instrText xml:space='preserve'> " + keyword +
           u" </w:instrText></w:r><w:r><w:fldChar w:fldCharType='separate'/></w:r>" + result +
           u"<w:r><w:fldChar w:fldCharType='end'/></w:r>";
}
std::u16string P(const std::u16string& inner) {
    return u"<w:p>" + inner + u"</w:p>";
}

TEST(FormFields, TextBoxWithFillersBecomesPlaceholder) {
    FieldHarness h;
    h.Parse(P(R(u"a") +
              FormField(u"FORMTEXT", u"<w:name w:val='Text1'/><w:enabled/>",
                        R(u"\u2002\u2002\u2002\u2002\u2002")) +
              R(u"b")));
    // The five en spaces of the result collapse into one U+0002. Positions count from 1, so the
    // placeholder is at 2 and "b" at 3.
    EXPECT_EQ(h.Text(), u"a\u0002b\n");
    const mw::TextRun* run = h.RunAt(2);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 16);
    EXPECT_EQ(run->fieldFlags, 0x10);
    // An en space is half the font size wide: 5 fillers x 5 points = 25 points, and at 20 twips a
    // point that is 500.
    EXPECT_EQ(run->fieldMode, 500);  // five fillers at 10 points, in twips
    // The field ends before "b", so its attribute must not reach that run.
    EXPECT_EQ(h.RunAt(3)->attrId, 0);
}

TEST(FormFields, TextBoxResults) {
    FieldHarness text;
    text.Parse(P(FormField(u"FORMTEXT", u"<w:enabled w:val='0'/>", R(u"abc"))));
    EXPECT_EQ(text.Text(), u"abc\n");
    EXPECT_EQ(text.RunAt(1)->runKind, 16);
    // This box is switched off by w:enabled 0, and its flags differ from the 0x10 of the enabled
    // box above in bit 0x02.
    EXPECT_EQ(text.RunAt(1)->fieldFlags, 0x12);
    FieldHarness empty;
    empty.Parse(P(FormField(u"FORMTEXT", u"", u"")));
    // A text box with neither settings nor result still gets the placeholder, which gives its run
    // a character to cover.
    EXPECT_EQ(empty.Text(), u"\u0002\n");
    EXPECT_EQ(empty.RunAt(1)->runKind, 16);
}

TEST(FormFields, CheckBox) {
    FieldHarness h;
    // w:checked without a w:val counts as on and wins over the w:default of 0, hence the crossed
    // box in the text.
    h.Parse(P(FormField(u"FORMCHECKBOX",
                        u"<w:checkBox><w:sizeAuto/><w:default w:val='0'/><w:checked/>"
                        u"</w:checkBox>",
                        R(u"X"))));
    EXPECT_EQ(h.Text(), u"\u2612X\n");
    const mw::TextRun* box = h.RunAt(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->runKind, 14);
    const auto a = h.AttributeOf(box->attrId);
    EXPECT_EQ(a.kind, 14);
    // Both symbols are packed into one value: U+2610 for unchecked in the high half, U+2612 for
    // checked in the low half.
    EXPECT_EQ(a.value, 0x26102612u);
    // The result text behind the symbol is outside the field.
    EXPECT_EQ(h.RunAt(2)->attrId, 0);
}

TEST(FormFields, DropDownEntries) {
    std::u16string entries;
    for (int i = 0; i < 30; ++i) {
        // Gives eA to eZ and then eA to eD, 30 entries in all, which is more than the list keeps.
        entries += u"<w:listEntry w:val='e" + std::u16string(1, char16_t(u'A' + i % 26)) + u"'/>";
    }
    FieldHarness h;
    h.Parse(P(FormField(u"FORMDROPDOWN",
                        u"<w:ddList><w:result w:val='1'/>" + entries + u"</w:ddList>", u"")));
    // w:result counts from 0, so 1 selects the second entry.
    EXPECT_EQ(h.Text(), u"eB\n");
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 15);
    const auto a = h.AttributeOf(run->attrId);
    size_t nuls = 0;
    for (char16_t c : a.payload) nuls += c == 0;
    EXPECT_EQ(nuls, 26u);  // 25 entries kept, and the terminator

    FieldHarness gap;
    // The empty second entry ends the list, so "three" is dropped as well. Index 2 then lies past
    // the one entry left, and the field shows the placeholder instead of a choice.
    gap.Parse(P(FormField(u"FORMDROPDOWN",
                          u"<w:ddList><w:result w:val='2'/><w:listEntry w:val='one'/>"
                          u"<w:listEntry w:val=''/><w:listEntry w:val='three'/></w:ddList>",
                          u"")));
    // The explicit length of 5 covers "one", its NUL and the list terminator; without it the
    // literal would stop at the first NUL.
    EXPECT_EQ(gap.AttributeOf(gap.RunAt(1)->attrId).payload, std::u16string(u"one\0\0", 5));
    EXPECT_EQ(gap.Text(), u"\u0002\n");
}

TEST(FormFields, KeptFormFieldData) {
    FieldHarness h(kKeep);
    h.Parse(P(FormField(u"FORMCHECKBOX",
                        u"<w:name w:val='Check1'/><w:checkBox><w:sizeAuto/></w:checkBox>"
                        u"<w:textInput><w:maxLength w:val='100000'/></w:textInput>",
                        R(u"\u2610"))));
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 7);
    const auto a = h.AttributeOf(run->attrId);
    // The payload is the keyword and then the settings, with a NUL after each and one more at the
    // end. w:enabled, w:calcOnExit and w:default are absent from the input and appear with default
    // values, while the w:textInput part is left out for a check box.
    const std::u16string expected =
        std::u16string(u"FORMCHECKBOX\0", 13) + u"w:name w:val=\"Check1\"" + u'\0' +
        u"w:enabled w:val=\"true\"" + u'\0' + u"w:calcOnExit w:val=\"false\"" + u'\0' +
        u"w:default w:val=\"0\"" + u'\0' + u"w:sizeAuto w:val=\"true\"" + u'\0' + u'\0';
    EXPECT_EQ(a.payload, expected);

    // Deriving from the harness lets the test read the form field state held during the import.
    struct View : FieldHarness {
        using FieldHarness::FieldHarness;
        uint32_t MaxLength() { return Fields().FormField().maxLength; }
        void ReadOnly(const std::u16string& ff) {
            // The field is opened and not ended, so its data can still be read after the parse.
            Parse(u"<w:p><w:r><w:fldChar w:fldCharType='begin'><w:ffData>" + ff +
                  u"</w:ffData></w:fldChar></w:r></w:p>");
        }
    } v;
    v.ReadOnly(u"<w:textInput><w:maxLength w:val='100000'/></w:textInput>");
    // 100000 is limited to 32767, the largest signed 16-bit value.
    EXPECT_EQ(v.MaxLength(), 32767u);
}

TEST(FormFields, FormFieldsAsHostFormsWhenOptionSet) {
    // With the forms option, form fields are not kept as host fields.
    FieldHarness h(kKeep | kForms);
    h.Parse(P(FormField(u"FORMTEXT", u"", R(u"v"))));
    EXPECT_EQ(h.RunAt(1)->runKind, 16);
}

TEST(FormFields, DateTextBoxStoresItsDate) {
    FieldHarness h;
    h.Parse(P(FormField(u"FORMTEXT",
                        u"<w:textInput><w:type w:val='date'/><w:default w:val='12/31/2020'/>"
                        u"<w:format w:val='M/d/yyyy'/></w:textInput>",
                        R(u"12/31/2020"))));
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 17);
    const auto a = h.AttributeOf(run->attrId);
    // Four UTF-16 units hold the 64-bit time, followed by the eight characters of the format and
    // their NUL.
    ASSERT_EQ(a.payload.size(), 4u + 9u);
    uint64_t ft = 0;
    // The low word comes first, so the loop runs from unit 3 down to 0 to rebuild the number.
    for (int i = 3; i >= 0; --i) ft = (ft << 16) | a.payload[i];
    // Counted in 100 ns steps from 1601: 153401 days x 86400 s x 10,000,000.
    EXPECT_EQ(ft, 132538464000000000ull);  // 2020-12-31T00:00:00Z
    EXPECT_EQ(a.payload.substr(4), std::u16string(u"M/d/yyyy\0", 9));

    FieldHarness bad;
    bad.Parse(P(FormField(u"FORMTEXT",
                          u"<w:textInput><w:type w:val='date'/><w:default w:val='soon'/>"
                          u"</w:textInput>",
                          u"")));
    const auto b = bad.AttributeOf(bad.RunAt(1)->attrId);
    ASSERT_GE(b.payload.size(), 4u);
    // A default that cannot be read as a date leaves the time at zero, but the attribute is still
    // written.
    EXPECT_EQ(b.payload.substr(0, 4), std::u16string(4, u'\0'));
}

TEST(FormFields, DateFieldWithoutRunKeepsTheImportGoing) {
    // Sets up an open date field by hand with nothing parsed, so the closing step finds no text
    // run for it and has to return without throwing.
    struct View : FieldHarness {
        void Close() {
            Fields().run.id = 3;
            Fields().run.kind = 17;
            Fields().lastAttributeId = 3;
            CloseDateFormField();
        }
    } v;
    EXPECT_NO_THROW(v.Close());
}

}  // namespace
