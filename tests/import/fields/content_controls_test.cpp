// Content controls: their records, the mode in which each reaches the host,
// the stored markup of kept controls and the form fields made of them.
#include <gtest/gtest.h>

#include "import/fields/content_controls.h"
#include "support/importfields_harness.h"

namespace {

using mwtest::FieldHarness;

// Host flags for the harness. With kKeep a control can be kept as a field with its markup; kForms
// allows controls to become form fields. Tests combine them to see which role wins.
constexpr uint32_t kKeep = 0x80000;
constexpr uint32_t kForms = 0x20000000;

// Wraps text in one run. The text goes into the XML as it is, so markup characters in it would
// have to be escaped by the caller.
std::u16string R(const std::u16string& text) {
    return u"<w:r><w:t xml:space='preserve'>" + text + u"</w:t></w:r>";
}
std::u16string P(const std::u16string& inner) {
    return u"<w:p>" + inner + u"</w:p>";
}

// Adds access to the control records by index. The checks rely on a control coming before those
// nested in it.
struct View : FieldHarness {
    using FieldHarness::FieldHarness;
    const mw::ContainerRecord& At(size_t i) const { return *ContentControls().records.at(i); }
    size_t Count() const { return ContentControls().records.size(); }
};

TEST(ContentControls, BlockPlainTextControlKeepsItsMarkup) {
    View h(kKeep);
    h.Parse(
        u"<w:sdt>\n  <w:sdtPr>\n    <w:alias w:val='A'/>\n    <w:text/>\n  </w:sdtPr>\n"
        u"  <w:sdtEndPr/>\n  <w:sdtContent>" +
        P(R(u"body")) + u"</w:sdtContent>\n</w:sdt>");
    ASSERT_EQ(h.Count(), 1u);
    // Kind 2 is a control around whole paragraphs; KindsOfLevels covers the other levels.
    EXPECT_EQ(h.At(0).kind, 2u);
    EXPECT_EQ(h.At(0).fieldType, 100u);
    EXPECT_EQ(h.At(0).mode, 1u);
    EXPECT_EQ(h.Text(), u"body\n");
    // Run positions count from 1, so this is the run holding the first character of "body".
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 7);
    const auto a = h.AttributeOf(run->attrId);
    ASSERT_EQ(a.kind, 7);
    // Eleven is the least a payload can have: "SDTBLOCK" with its NUL takes 9 characters, and two
    // NULs close it.
    ASSERT_GE(a.payload.size(), 11u);
    EXPECT_EQ(a.payload.substr(0, 9), std::u16string(u"SDTBLOCK\0", 9));
    EXPECT_EQ(a.payload.substr(a.payload.size() - 2), std::u16string(2, u'\0'));
    const std::u16string markup(mw::StoredSdtMarkupText(a.payload));
    EXPECT_EQ(markup.rfind(u"<w:sdt", 0), 0u);
    // The stored fragment has to stand on its own, so it declares the namespace that the input has
    // outside the control.
    EXPECT_NE(
        markup.find(u"xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""),
        std::u16string::npos);
    // Attributes are written anew with double quotes, whatever quotes the input used.
    EXPECT_NE(markup.find(u"<w:alias w:val=\"A\"/>"), std::u16string::npos);
    EXPECT_NE(markup.find(u"<w:sdtEndPr/>"), std::u16string::npos);
    // The content element is left out of the markup, because its text is already in the story as
    // the run of the field.
    EXPECT_EQ(markup.find(u"sdtContent"), std::u16string::npos);
    EXPECT_EQ(markup.find(u"body"), std::u16string::npos);
    EXPECT_EQ(markup.substr(markup.size() - 8), u"</w:sdt>");
}

// The kind follows from what the control encloses: 3 for a table row, 0 for a cell and 1 for runs
// inside a paragraph.
TEST(ContentControls, KindsOfLevels) {
    View h(kKeep);
    h.Parse(u"<w:tbl><w:sdt><w:sdtContent><w:tr><w:sdt><w:sdtContent><w:tc>" +
            P(u"<w:sdt><w:sdtContent>" + R(u"x") + u"</w:sdtContent></w:sdt>") +
            u"</w:tc></w:sdtContent></w:sdt></w:tr></w:sdtContent></w:sdt></w:tbl>");
    ASSERT_EQ(h.Count(), 3u);
    EXPECT_EQ(h.At(0).kind, 3u);
    EXPECT_EQ(h.At(1).kind, 0u);
    EXPECT_EQ(h.At(2).kind, 1u);
    // Inside a kept control the others open no field of their own.
    EXPECT_EQ(h.At(0).mode, 1u);
    EXPECT_EQ(h.At(1).mode, 3u);
    EXPECT_EQ(h.At(2).mode, 3u);
}

TEST(ContentControls, TableOfContentsGalleryOpensNoField) {
    View h(kKeep);
    h.Parse(
        u"<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val='Table of Contents'/>"
        u"</w:docPartObj></w:sdtPr><w:sdtContent>" +
        P(u"<w:sdt><w:sdtContent>" + R(u"entry") + u"</w:sdtContent></w:sdt>") +
        u"</w:sdtContent></w:sdt>");
    ASSERT_EQ(h.Count(), 2u);
    // The nested control is barred from becoming a field as well, so the gallery's text arrives
    // without any attribute.
    EXPECT_EQ(h.At(1).mayBeField, 0);
    EXPECT_EQ(h.Text(), u"entry\n");
    EXPECT_TRUE(h.AttributeIds().empty());
}

TEST(ContentControls, ShowingPlaceholderKeepsOnlyTheMark) {
    View h(kKeep | kForms);
    h.Parse(P(u"<w:sdt><w:sdtPr><w:showingPlcHdr/><w:text/></w:sdtPr><w:sdtContent>" +
              R(u"Click here") + u"</w:sdtContent></w:sdt>" + R(u"z")));
    EXPECT_EQ(h.At(0).mode, 2u);
    // The prompt text is replaced by the single character U+0002, and the run after the control is
    // no longer part of its field.
    EXPECT_EQ(h.Text(), u"\u0002z\n");
    EXPECT_EQ(h.RunAt(1)->runKind, 16);
    EXPECT_EQ(h.RunAt(2)->attrId, 0);
}

TEST(ContentControls, FormFieldsOfControls) {
    View h(kKeep | kForms);
    h.Parse(
        P(u"<w:sdt><w:sdtPr><w14:checkbox><w14:checked w14:val='1'/>"
          u"<w14:checkedState w14:val='2612'/><w14:uncheckedState w14:val='2610'/>"
          u"</w14:checkbox></w:sdtPr><w:sdtContent>" +
          R(u"\u2612") +
          u"</w:sdtContent></w:sdt><w:sdt><w:sdtPr><w:lock w:val='sdtLocked'/>"
          u"<w:dropDownList><w:listItem w:displayText='' w:value='0'/>"
          u"<w:listItem w:displayText='One' w:value='1'/><w:listItem w:displayText='Two'/>"
          u"</w:dropDownList></w:sdtPr><w:sdtContent>" +
          R(u"One") +
          u"</w:sdtContent></w:sdt><w:sdt><w:sdtPr><w:comboBox/></w:sdtPr><w:sdtContent>" +
          R(u"c") + u"</w:sdtContent></w:sdt>"));
    EXPECT_EQ(h.Text(), u"\u2612Onec\n");
    const mw::TextRun* box = h.RunAt(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->runKind, 14);
    // The two state characters share one value, the unchecked one in the high half and the checked
    // one in the low half: 0x2610 and 0x2612.
    EXPECT_EQ(h.AttributeOf(box->attrId).value, 0x26102612u);
    const mw::TextRun* list = h.RunAt(2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->runKind, 15);
    // Bit 0x1 comes from the sdtLocked control. Bit 0x2 is set although the content is not locked;
    // the combo box below, which has no lock, lacks it.
    EXPECT_EQ(list->fieldFlags, 0x10 | 0x2 | 0x1);
    // The item with an empty display text is dropped, while "Two" is kept without a value. Each
    // entry ends with a NUL and one more closes the list: 4 + 4 + 1 = 9 characters.
    EXPECT_EQ(h.AttributeOf(list->attrId).payload, std::u16string(u"One\0Two\0\0", 9));
    // Position 5 follows the check box at 1 and "One" at 2 to 4.
    const mw::TextRun* combo = h.RunAt(5);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->runKind, 15);
    EXPECT_EQ(combo->fieldFlags & 0x2, 0);
}

TEST(ContentControls, NestedFormControlTakesTheFieldRole) {
    View h(kKeep | kForms);
    h.Parse(u"<w:sdt><w:sdtPr><w:group/></w:sdtPr><w:sdtContent>" +
            P(u"<w:sdt><w:sdtPr><w:text/></w:sdtPr><w:sdtContent>" + R(u"v") +
              u"</w:sdtContent></w:sdt>") +
            u"</w:sdtContent></w:sdt>");
    ASSERT_EQ(h.Count(), 2u);
    // The outer control gives up its own field so that the inner one can be a form field. In
    // KindsOfLevels it is the other way round: the outer control is kept and the inner ones open
    // nothing.
    EXPECT_EQ(h.At(0).mode, 0u);
    EXPECT_EQ(h.At(1).mode, 2u);
    EXPECT_EQ(h.RunAt(1)->runKind, 16);
    // A plain text form field is marked by its run kind alone and needs no attribute record.
    EXPECT_EQ(h.AttributeIds().size(), 0u);
}

TEST(ContentControls, TextTypeByName) {
    View h(kForms);
    h.Parse(
        u"<w:tbl><w:sdt><w:sdtPr><w:richText/></w:sdtPr><w:sdtContent><w:tr/>"
        u"</w:sdtContent></w:sdt><w:sdt><w:sdtPr><w15:repeatingSection/></w:sdtPr>"
        u"<w:sdtContent><w:tr/></w:sdtContent></w:sdt></w:tbl>");
    ASSERT_EQ(h.Count(), 2u);
    // The text type is set by w:richText; a repeating section leaves it at 0 and ends in another
    // mode.
    EXPECT_EQ(h.At(0).textType, 1);
    EXPECT_EQ(h.At(0).mode, 2u);  // a rich-text row control may be a form field
    EXPECT_EQ(h.At(1).textType, 0);
    EXPECT_EQ(h.At(1).mode, 5u);
}

// A control's field flags come from its own w:lock (0 contentLocked,
// 1 sdtContentLocked, 2 sdtLocked, 3 unlocked) and, for bit 0x1, from any
// enclosing control that is sdtContentLocked or sdtLocked.
TEST(ContentControls, FieldFlagsOfLocks) {
    struct Case {
        int32_t outerLock, parentLock, lock;
        uint8_t flags;
    };
    // -1 stands for no lock. In {-1, 2, 0, 3} the record's own contentLocked gives 2 and the
    // sdtLocked parent adds 1. A contentLocked parent adds nothing, and the last row shows that a
    // lock reaches through an unlocked level in between.
    const Case cases[] = {
        {-1, -1, -1, 0}, {-1, -1, 0, 2}, {-1, -1, 1, 3}, {-1, -1, 2, 1}, {-1, -1, 3, 0},
        {-1, 1, -1, 1},  {-1, 2, 0, 3},  {-1, 0, -1, 0}, {-1, 3, -1, 0}, {2, -1, -1, 1},
    };
    for (const Case& c : cases) {
        // The records point to their parents, so the outer ones are built first. The locks are set
        // after the chain exists, which works because FieldFlags reads them when it is called.
        mw::ContainerRecord outer(nullptr, 2, 1, 0, 1);
        mw::ContainerRecord parent(&outer, 2, 2, 1, 2);
        mw::ContainerRecord record(&parent, 1, 3, 2, 3);
        outer.lock = c.outerLock;
        parent.lock = c.parentLock;
        record.lock = c.lock;
        EXPECT_EQ(record.FieldFlags(), c.flags)
            << c.outerLock << " " << c.parentLock << " " << c.lock;
    }
}

TEST(ContentControls, StoredMarkupHelpers) {
    const std::u16string payload = mw::MakeStoredSdtMarkup(u"SDTRUN", u"\n <w:sdt/>");
    // The length is given because the literal contains NULs: 7 for the tag with its NUL, 10 for
    // the markup and 2 for the closing NULs.
    EXPECT_EQ(payload, std::u16string(u"SDTRUN\0\n <w:sdt/>\0\0", 19));
    // White space before the markup is stored but skipped on reading. A payload without a NUL
    // after its tag, as in the next check, yields empty markup.
    EXPECT_EQ(mw::StoredSdtMarkupText(payload), u"<w:sdt/>");
    EXPECT_TRUE(mw::StoredSdtMarkupText(u"SDTRUN").empty());
    EXPECT_EQ(mw::SdtLockIndex(u"sdtLocked"), 2);
    EXPECT_EQ(mw::SdtLockIndex(u"x"), -1);
}

}  // namespace
