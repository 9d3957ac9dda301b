/*
 * Checks the text form of custom document properties, which lives in a global memory block of
 * 16-bit units. Entry composes one property and Block puts the text into memory; Parse runs the
 * parser over it and frees the block. Other tests go the opposite way, writing a list with
 * WriteCustomProperties and reading it back, or set types and values directly on a CustomProperty.
 * A type has to be set before a value, because the type decides which texts are accepted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/custom_properties.h"

using namespace mw;

namespace {

// A block handle holding exactly the units of `text`.
HGLOBAL Block(const std::u16string& text) {
    // GHND gives movable, zeroed memory, so the handle must be locked to get a pointer. No
    // terminator is added, which lets tests build blocks that end in the middle of a property. The
    // caller frees the handle.
    HGLOBAL h = GlobalAlloc(GHND, text.size() * 2);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    for (size_t i = 0; i < text.size(); ++i) {
        // The low byte goes first, whatever the byte order of the machine.
        p[2 * i] = uint8_t(text[i]);
        p[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    GlobalUnlock(h);
    return h;
}

std::u16string Units(HGLOBAL h) {
    std::u16string s;
    auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    // The bound i + 1 keeps an odd last byte from being read as half a unit.
    for (size_t i = 0; i + 1 < GlobalSize(h); i += 2) s += char16_t(p[i] | (p[i + 1] << 8));
    GlobalUnlock(h);
    return s;
}

// The fields are written as name, type, reserved, value, with a unit of 1 between them and a zero
// at the end. The reserved field comes before the value in the text but last in the parameters.
std::u16string Entry(std::u16string_view name, std::u16string_view type, std::u16string_view value,
                     std::u16string_view reserved = u"") {
    std::u16string s(name);
    s += u'\1';
    s += type;
    s += u'\1';
    s += reserved;
    s += u'\1';
    s += value;
    s += u'\0';
    return s;
}

std::vector<CustomProperty> Parse(const std::u16string& text) {
    HGLOBAL h = Block(text);
    std::vector<CustomProperty> out(3);  // emptied by the parser
    ParseCustomProperties(out, h);
    GlobalFree(h);
    return out;
}

TEST(CustomProperties, BooleanProjectBlockIs46Bytes) {
    std::vector<CustomProperty> list(1);
    list[0].name = u"Project";
    ASSERT_TRUE(list[0].SetTypeByName(u"Boolean"));
    ASSERT_TRUE(list[0].SetValueText(u"True"));
    GlobalMemory out;
    WriteCustomProperties(list, out);
    ASSERT_NE(out.Handle(), nullptr);
    // Project and Boolean take 7 units each, True takes 4, and there are three separators and the
    // closing zero: 22 units. One more zero ends the list, and 23 units are 46 bytes.
    EXPECT_EQ(GlobalSize(out.Handle()), 46u);
    EXPECT_EQ(Units(out.Handle()), Entry(u"Project", u"Boolean", u"True") + u'\0');

    std::vector<CustomProperty> back;
    ParseCustomProperties(back, out.Handle());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, u"Project");
    EXPECT_EQ(back[0].typeName, u"Boolean");
    EXPECT_EQ(back[0].typeIndex, CustomProperty::kBoolean);
    EXPECT_EQ(back[0].valueText, u"True");
    EXPECT_EQ(back[0].valueType, CustomProperty::kVtBool);
    // True is stored as -1, the value of VARIANT_TRUE, and not as 1.
    EXPECT_EQ(back[0].boolValue, -1);
}

// An unknown type or a refused value ends the list but keeps the properties before it, while an
// entry with an empty name is only passed over. Type names and True are case-sensitive. An empty
// value is accepted for String and refused for Int32.
TEST(CustomProperties, ListsEndAtTheFirstBadProperty) {
    struct Case {
        std::u16string block;
        std::vector<std::u16string> names;
    } cases[] = {
        {Entry(u"A", u"Int32", u"1") + Entry(u"B", u"Boolean", u"true") +
             Entry(u"C", u"Int32", u"3"),
         {u"A"}},
        {Entry(u"A", u"String", u"x") + Entry(u"D", u"Date", u"2020") + Entry(u"C", u"Int32", u"3"),
         {u"A"}},
        {Entry(u"", u"Int32", u"1") + Entry(u"B", u"Double", u"2.5") + u'\0', {u"B"}},
        {Entry(u"A", u"Int32", u"") + Entry(u"B", u"Int32", u"2"), {}},
        {Entry(u"A", u"Double", u"1", u"skipped") + Entry(u"B", u"String", u""), {u"A", u"B"}},
        {Entry(u"A", u"int32", u"1"), {}},
        {std::u16string(u"A\1Int32\1\0001\0", 11), {}},    // a zero inside the reserved field
        {std::u16string(u"A\1Int32\1\1", 9) + u"12", {}},  // the value runs to the end
        {std::u16string(u"A\1Int32\1\1"
                        u"1\1B\1Int32\1\1"
                        u"2",
                        21) +
             u'\0',
         {u"A", u"B"}},
        {Entry(u"A", u"Int32", u"1") + u'\0' + Entry(u"B", u"Int32", u"2"), {u"A"}},
        {Entry(u"A", u"Int32", u"1"), {u"A"}},  // ends with the block
    };
    // The literals with embedded zeros state their length, since the constructor would otherwise
    // stop at the first zero. In the 21-unit block a separator ends the first value in place of a
    // zero, and both properties are still read.
    for (const auto& c : cases) {
        auto out = Parse(c.block);
        std::vector<std::u16string> names;
        for (const auto& p : out) names.push_back(p.name);
        EXPECT_EQ(names, c.names) << std::string(c.block.begin(), c.block.end());
    }
}

TEST(CustomProperties, SmallAndMissingBlocksGiveNothing) {
    std::vector<CustomProperty> out(2);
    // A null handle still empties the list, so no old properties survive.
    ParseCustomProperties(out, nullptr);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Parse(std::u16string(u"A\1\1\1"
                                     u"1",
                                     5))
                    .empty());
    EXPECT_EQ(Parse(std::u16string(u"A\1\1\1"
                                   u"1\0",
                                   6))
                  .size(),
              0u);  // no type
    GlobalMemory none;
    WriteCustomProperties({}, none);
    // An empty list produces no block at all, so users of the handle must expect null.
    EXPECT_EQ(none.Handle(), nullptr);
}

TEST(CustomProperties, ValueTextsByType) {
    CustomProperty p;
    EXPECT_FALSE(p.SetValueText(u"1"));  // no type yet
    ASSERT_TRUE(p.SetType(3));
    // The control character is stored as _x0007_ while the tab stays as it is. SetString then
    // turns the escape back into the character.
    ASSERT_TRUE(p.SetValueText(std::u16string(u"a\u0007b\tc", 5)));
    EXPECT_EQ(p.valueText, u"a_x0007_b\tc");
    EXPECT_EQ(p.valueType, CustomProperty::kVtLpwstr);
    EXPECT_TRUE(p.SetString());
    EXPECT_EQ(p.valueText, u"a\u0007b\tc");
    EXPECT_FALSE(p.SetType(4));
    ASSERT_TRUE(p.SetType(1));
    EXPECT_FALSE(p.SetValueText(u""));
    // For this type only an empty text is refused; a text that is no number is accepted and still
    // gives kVtR8.
    EXPECT_TRUE(p.SetValueText(u"not a number"));
    EXPECT_EQ(p.valueType, CustomProperty::kVtR8);
    ASSERT_TRUE(p.SetType(0));
    EXPECT_TRUE(p.SetValueText(u"False"));
    EXPECT_EQ(p.boolValue, 0);
    // Only the exact spelling False is accepted.
    EXPECT_FALSE(p.SetValueText(u"FALSE"));
    p.SetBoolean(true);
    EXPECT_EQ(p.valueText, u"True");
    EXPECT_EQ(p.typeName, u"Boolean");
    p.ClearValue();
    EXPECT_EQ(p.typeIndex, CustomProperty::kUnset);
    EXPECT_EQ(p.valueType, CustomProperty::kVtEmpty);
    p.SetName(u"  padded name ");
    EXPECT_EQ(p.name, u"padded name");
    p.ClearStrings();
    EXPECT_TRUE(p.name.empty() && p.typeName.empty() && p.valueText.empty());
    std::u16string t;
    AssignTrimmed(t, u" 42 ");
    EXPECT_EQ(t, u"42");
}

TEST(CustomProperties, SeparatorsInsideFieldsCannotBreakTheBlock) {
    std::vector<CustomProperty> list(2);
    // The length of 9 keeps the zero and the two letters behind it in the name.
    list[0].name = std::u16string(u"bad\1na\0me", 9);
    list[0].SetType(2);
    list[0].SetValueText(std::u16string(u"1\1", 2));
    list[1].name = u"After";
    list[1].SetType(0);
    list[1].SetValueText(u"True");
    GlobalMemory out;
    WriteCustomProperties(list, out);
    std::vector<CustomProperty> back;
    ParseCustomProperties(back, out.Handle());
    ASSERT_EQ(back.size(), 2u);
    // The separator and the zero come back as escapes, because the parser does not undo them.
    // Written raw, they would have ended the field early and shifted everything behind it.
    EXPECT_EQ(back[0].name, u"bad_x0001_na_x0000_me");
    EXPECT_EQ(back[0].valueText, u"1_x0001_");
    EXPECT_EQ(back[1].name, u"After");
    EXPECT_EQ(back[1].boolValue, -1);
}

}  // namespace
