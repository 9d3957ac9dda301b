// Bookmarks, comment ranges and editable-range permissions recorded at the
// text positions of the story being built.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/docx_fixture.h"
#include "support/importfields_harness.h"
#include "support/round_trip.h"

namespace {

using mwtest::FieldHarness;

std::u16string P(const std::u16string& inner) {
    return u"<w:p>" + inner + u"</w:p>";
}
std::u16string R(const std::u16string& text) {
    return u"<w:r><w:t>" + text + u"</w:t></w:r>";
}

struct MarkView : FieldHarness {
    using FieldHarness::FieldHarness;
    std::vector<mw::BookmarkMark>& Marks() { return store_->marks; }
    std::u16string NameOf(const mw::BookmarkMark& m) { return BookmarkNames().At(m.nameId); }
};

TEST(RangeMarkers, BookmarksByNameAndStory) {
    MarkView main;
    main.Parse(P(R(u"ab") + u"<w:bookmarkStart w:id='1' w:name='_GoBack'/>" +
                 u"<w:bookmarkStart w:id='2' w:name='_Toc1'/>" + R(u"cd") +
                 u"<w:bookmarkEnd w:id='2'/>" + u"<w:bookmarkStart w:id='3' w:name='_gOBaCK7'/>" +
                 u"<w:bookmarkStart w:id='4' w:name='_hLt9'/>" +
                 u"<w:bookmarkStart w:id='5' w:name='mvbm_12_x'/>" +
                 u"<w:bookmarkStart w:id='5' w:name='other'/>" +
                 u"<w:bookmarkStart w:id='6' w:name='mvbm_12_x' w:colFirst='1'/>" +
                 u"<w:bookmarkStart w:id='7' w:name='ab'/>" +
                 u"<w:bookmarkStart w:id='x' w:name='bad'/>" + u"<w:bookmarkStart w:id='8'/>"));
    auto& marks = main.Marks();
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_EQ(main.NameOf(marks[0]), u"_Toc1");
    EXPECT_EQ(marks[0].flags, 0x300u);  // closed: the open bit cleared
    EXPECT_EQ(marks[0].start, 2u);
    EXPECT_EQ(marks[0].end, 4u);
    // A hidden bookmark a field may name waits for the story's end; "_GoBack"
    // ones never do.
    EXPECT_EQ(main.NameOf(marks[1]), u"_hLt9");
    EXPECT_EQ(main.NameOf(marks[2]), u"mvbm_12_x");
    EXPECT_EQ(marks[2].prefixLength, 8u);
    EXPECT_EQ(marks[2].flags, 0x101u);
    // Same name, other id: recorded without prefix length.
    EXPECT_EQ(marks[3].id, 6u);
    EXPECT_EQ(marks[3].prefixLength, 0u);
    EXPECT_EQ(marks[3].flags, 0x111u);
    EXPECT_EQ(main.NameOf(marks[4]), u"ab");  // short names are ordinary
    main.DropUnreferencedHiddenBookmarks();   // nothing names "_hLt9"
    EXPECT_NE(marks[1].flags & mw::BookmarkMark::kDropped, 0u);
    EXPECT_EQ(marks[2].flags & mw::BookmarkMark::kDropped, 0u);

    MarkView header(0, nullptr, mw::kStoryHeaderFooter);
    header.Parse(P(u"<w:bookmarkStart w:id='2' w:name='_Toc1'/>" + R(u"x")));
    EXPECT_TRUE(header.Marks().empty());
}

// Hidden bookmarks stay where a cross reference, a page reference, a
// bare-name field or a link to a place names them, whichever comes first.
TEST(RangeMarkers, HiddenBookmarksThatFieldsName) {
    MarkView main(0x80000);
    main.Parse(P(u"<w:bookmarkStart w:id='1' w:name='_Ref1'/>" + R(u"a") +
                 u"<w:bookmarkEnd w:id='1'/><w:bookmarkStart w:id='2' w:name='_Hlk2'/>" +
                 u"<w:bookmarkStart w:id='3' w:name='_Ref3'/>" +
                 u"<w:bookmarkStart w:id='4' w:name='OLE_LINK4'/>" +
                 u"<w:bookmarkStart w:id='5' w:name='_Ref5'/>" +
                 u"<w:bookmarkStart w:id='6' w:name='_GoBack'/>") +
               P(u"<w:fldSimple w:instr=' REF _ref1 \\h '>" + R(u"a") + u"</w:fldSimple>" +
                 u"<w:hyperlink w:anchor='_Hlk2'>" + R(u"b") + u"</w:hyperlink>" +
                 u"<w:fldSimple w:instr='PAGEREF \"_Ref3\"'>" + R(u"1") + u"</w:fldSimple>" +
                 u"<w:fldSimple w:instr=' OLE_LINK4 '>" + R(u"c") + u"</w:fldSimple>" +
                 u"<w:fldSimple w:instr=' SEQ _Ref5 '>" + R(u"2") + u"</w:fldSimple>" +
                 u"<w:fldSimple w:instr=' REF _GoBack '>" + R(u"d") + u"</w:fldSimple>"));
    main.DropUnreferencedHiddenBookmarks();
    std::vector<std::u16string> kept;
    for (const mw::BookmarkMark& m : main.Marks()) {
        if ((m.flags & mw::BookmarkMark::kDropped) == 0) kept.push_back(main.NameOf(m));
    }
    EXPECT_EQ(kept, (std::vector<std::u16string>{u"_Ref1", u"_Hlk2", u"_Ref3", u"OLE_LINK4"}));
}

TEST(RangeMarkers, TocFlagsBeforeEnd) {
    MarkView main;
    main.Parse(P(u"<w:bookmarkStart w:id='2' w:name='_Toc1'/>" + R(u"x")));
    ASSERT_EQ(main.Marks().size(), 1u);
    EXPECT_EQ(main.Marks()[0].flags, 0x301u);
    MarkView noPoint(0x4000000);
    noPoint.Parse(P(u"<w:bookmarkStart w:id='2' w:name='b'/>"));
    ASSERT_EQ(noPoint.Marks().size(), 1u);
    EXPECT_EQ(noPoint.Marks()[0].flags, 0x1u);
}

// The main story's text as the round trip writes it, with each bookmark
// start and end as [name and ] and every other tag dropped.
std::string MarkedText(const std::string& document) {
    static const std::regex start("<w:bookmarkStart w:id=\"(\\d+)\" w:name=\"([^\"]*)\"/>");
    static const std::regex end("<w:bookmarkEnd w:id=\"\\d+\"/>");
    static const std::regex paragraph("</w:p>");
    static const std::regex tag("<[^>]*>");
    static const std::regex indent(">\\s+<");
    std::string text = std::regex_replace(document, indent, "><");
    text = std::regex_replace(text, start, "[$2 ");
    text = std::regex_replace(text, end, "]");
    text = std::regex_replace(text, paragraph, "|");
    return std::regex_replace(text, tag, "");
}

// A bookmark over text comes back around the same text, with its name, when
// the host holds bookmark ranges; a hidden bookmark that a cross reference
// names too, also across paragraphs. Without the host's flag every bookmark
// is a point at its start.
TEST(RangeMarkers, RangeBookmarksComeBackAroundTheirText) {
    const std::string body =
        "<w:p><w:r><w:t xml:space=\"preserve\">one </w:t></w:r>"
        "<w:bookmarkStart w:id=\"0\" w:name=\"plain\"/><w:r><w:t>two</w:t></w:r>"
        "<w:bookmarkEnd w:id=\"0\"/><w:r><w:t xml:space=\"preserve\"> three</w:t></w:r></w:p>"
        "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"_Ref42\"/><w:r><w:t>four</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>five</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>"
        "<w:p><w:fldSimple w:instr=\" REF _Ref42 \\h \"><w:r><w:t>four</w:t></w:r></w:fldSimple>"
        "</w:p>";
    const std::string docx = mwtest::MakeSimpleDocx(body);
    constexpr uint32_t kFlags = MW_HOST_FIELD_KEYWORDS;  // the cross reference stays a field
    const std::string ranges =
        MarkedText(mwtest::RoundTripPart(docx, "word/document.xml", kFlags | MW_HOST_BOOKMARK_FLAG));
    EXPECT_NE(ranges.find("one [plain two] three|"), std::string::npos) << ranges;
    EXPECT_NE(ranges.find("[_Ref42 four|five]|"), std::string::npos) << ranges;

    const std::string points = MarkedText(mwtest::RoundTripPart(docx, "word/document.xml", kFlags));
    EXPECT_NE(points.find("one [plain ]two three|"), std::string::npos) << points;
}

struct PermView : FieldHarness {
    std::vector<std::shared_ptr<mw::RangePermData>>& Perms() { return store_->permissions; }
};

TEST(RangeMarkers, Permissions) {
    PermView v;
    v.Parse(P(u"<w:permStart w:id='1' w:colFirst='1' w:colLast='3' w:ed='a@b'/>" + R(u"x") +
              u"<w:permEnd w:id='1'/><w:permStart w:id='2' w:edGrp='everyone'/>" + R(u"yz") +
              u"<w:permEnd w:id='2'/><w:permStart w:id='q' w:ed='c'/>"));
    auto& perms = v.Perms();
    ASSERT_EQ(perms.size(), 2u);
    EXPECT_EQ(perms[0]->editor, 0);
    EXPECT_EQ(perms[0]->firstColumn, -1);
    EXPECT_EQ(perms[0]->lastColumn, -1);
    EXPECT_EQ(perms[1]->editor, -1);  // no w:ed: all bits set; w:edGrp ignored
    EXPECT_EQ(perms[1]->start, 1u);
    EXPECT_EQ(perms[1]->end, 3u);
}

struct CommentView : FieldHarness {
    using FieldHarness::FieldHarness;
    mw::CommentRecord& Add(uint32_t id) {
        mw::CommentRecord& c = store_->AppendEmptyComment();
        c.id = id;
        return c;
    }
    mw::CommentRecord* Find(uint32_t id) { return store_->FindCommentById(id); }
};

TEST(RangeMarkers, CommentRanges) {
    CommentView v;
    v.Add(1);
    v.Add(2);
    v.Parse(P(R(u"a") + u"<w:commentRangeStart w:id='1'/>" + R(u"bc") +
              u"<w:commentRangeStart w:id='1'/>" + R(u"d") + u"<w:commentRangeEnd w:id='1'/>" +
              u"<w:commentRangeEnd w:id='2'/>" + R(u"e") + u"<w:commentRangeStart w:id='2'/>" +
              u"<w:commentRangeEnd w:id='9'/>"));
    const mw::CommentRecord* c1 = v.Find(1);
    EXPECT_EQ(c1->start, 1u);
    EXPECT_EQ(c1->end, 4u);
    EXPECT_EQ(c1->flags, mw::CommentRecord::kStartSet | mw::CommentRecord::kEndSet);
    // End before start: the start stays unset and a later start is ignored.
    const mw::CommentRecord* c2 = v.Find(2);
    EXPECT_EQ(c2->flags, mw::CommentRecord::kEndSet);
    EXPECT_EQ(c2->start, 0u);
    EXPECT_EQ(c2->end, 4u);

    CommentView header(0, nullptr, mw::kStoryHeaderFooter);
    header.Add(1);
    header.Parse(P(u"<w:commentRangeStart w:id='1'/>" + R(u"x")));
    EXPECT_EQ(header.Find(1)->flags, 0u);
}

}  // namespace
