// w:hyperlink elements as host hyperlink runs or kept host fields.
#include <gtest/gtest.h>

#include "support/importfields_harness.h"

namespace {

using mwtest::FieldHarness;

// Host option bit under which a link becomes a run of kind 7 carrying a field instruction, instead
// of kind 1 or 2.
constexpr uint32_t kKeep = 0x80000;

std::u16string R(const std::u16string& text) {
    return u"<w:r><w:t xml:space='preserve'>" + text + u"</w:t></w:r>";
}
std::u16string P(const std::u16string& inner) {
    return u"<w:p>" + inner + u"</w:p>";
}

TEST(Hyperlinks, ExternalTargetAndAnchor) {
    FieldHarness h;
    h.AddRelationship(u"rId5", u"https://example.org/a", true, true);
    h.Parse(
        P(u"<w:hyperlink r:id='rId5' w:anchor='top'>" + R(u"link") + u"</w:hyperlink>" + R(u"x")));
    EXPECT_EQ(h.Text(), u"linkx\n");
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 1);
    // Target and anchor are joined with "#" and closed by a NUL: 21 + 4 + 1 = 26 units.
    EXPECT_EQ(h.AttributeOf(run->attrId).payload,
              std::u16string(u"https://example.org/a#top\0", 26));
    // "link" fills positions 1 to 4, so 5 is the "x" behind the element, which must be free of the
    // link.
    EXPECT_EQ(h.RunAt(5)->attrId, 0);
}

TEST(Hyperlinks, LinksThatAreNotMade) {
    FieldHarness h;
    // Either flag being false is enough to prevent a link: rInt has the last one unset, rImg the
    // one before it.
    h.AddRelationship(u"rInt", u"media/a.png", true, false);
    h.AddRelationship(u"rImg", u"http://x.example/", false, true);
    // The other cases are an id without a relationship, an anchor starting with "_TOC", and an
    // element without content. The text inside the elements stays in every case.
    h.Parse(P(u"<w:hyperlink r:id='rInt'>" + R(u"a") + u"</w:hyperlink><w:hyperlink r:id='rImg'>" +
              R(u"b") + u"</w:hyperlink><w:hyperlink r:id='missing'>" + R(u"c") +
              u"</w:hyperlink><w:hyperlink w:anchor='_TOC123'>" + R(u"d") +
              u"</w:hyperlink><w:hyperlink w:anchor='bm'/>"));
    EXPECT_EQ(h.Text(), u"abcd\n");
    EXPECT_TRUE(h.AttributeIds().empty());
    for (uint32_t p = 1; p <= 4; ++p) EXPECT_EQ(h.RunAt(p)->attrId, 0) << p;
}

TEST(Hyperlinks, AnchorLink) {
    FieldHarness h;
    h.Parse(P(u"<w:hyperlink w:anchor='Chapter_1'>" + R(u"see") + u"</w:hyperlink>"));
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    // A link with an anchor and no relationship has kind 2, and its payload is the bare anchor
    // name without "#".
    EXPECT_EQ(run->runKind, 2);
    EXPECT_EQ(h.AttributeOf(run->attrId).payload, std::u16string(u"Chapter_1\0", 10));
}

TEST(Hyperlinks, KeptHyperlinkInstruction) {
    struct Case {
        std::u16string attributes;
        std::u16string data;
    };
    // The backslash of the target is doubled inside the quoted argument, and an anchor is written
    // as the \l switch. \h is added unless w:history is 1. A NUL follows each part and another
    // closes the list, so the third case counts 6 + 1 + 2 + 1 + 1 = 11 units.
    const Case cases[] = {
        {u"r:id='r1' w:tooltip='tip'",
         std::u16string(u"\"http://h.example/a\\\\b\"\0\\o \"tip\"\0\\h\0\0", 37)},
        {u"r:id='r1' w:history='1'", std::u16string(u"\"http://h.example/a\\\\b\"\0\0", 25)},
        {u"w:anchor='x'", std::u16string(u"\\l \"x\"\0\\h\0\0", 11)},
    };
    for (const Case& c : cases) {
        // The literal ends in two NULs, the written one and the one the language adds.
        FieldHarness h(kKeep, u"HYPERLINK\0");
        h.AddRelationship(u"r1", u"http://h.example/a\\b", true, true);
        h.Parse(P(u"<w:hyperlink " + c.attributes + u">" + R(u"t") + u"</w:hyperlink>"));
        const mw::TextRun* run = h.RunAt(1);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->runKind, 7);
        EXPECT_EQ(h.AttributeOf(run->attrId).payload, std::u16string(u"HYPERLINK\0", 10) + c.data)
            << std::string(c.attributes.begin(), c.attributes.end());
    }
}

}  // namespace

// Relative link targets resolve against the document's hyperlink base;
// absolute ones and documents without a base keep their targets.
TEST(Hyperlinks, RelativeTargetsResolveAgainstTheHyperlinkBase) {
    struct Case {
        std::u16string base;
        std::u16string target;
        std::u16string resolved;
    };
    // A base without a final slash is still taken as a folder. A base with backslashes turns the
    // slashes of the target into backslashes, and "../" removes one folder of the base.
    const Case cases[] = {
        {u"http://example.com/docs/", u"page.html", u"http://example.com/docs/page.html"},
        {u"http://example.com/docs", u"page.html", u"http://example.com/docs/page.html"},
        {u"C:\\docs", u"images/p.html", u"C:\\docs\\images\\p.html"},
        {u"http://example.com/docs/", u"../img/a.html", u"http://example.com/img/a.html"},
        {u"http://example.com/docs/", u"https://other.example/x", u"https://other.example/x"},
        {u"", u"page.html", u"page.html"},
    };
    for (const Case& c : cases) {
        const std::string label(c.target.begin(), c.target.end());
        // The w:hyperlink element and the HYPERLINK field (host option bit 10).
        FieldHarness h(0x400);
        // The base has to be in place before Parse, which resolves the targets while it builds the
        // runs.
        h.hostExchange_.hyperlinkBase = c.base;
        h.AddRelationship(u"r1", c.target, true, true);
        // The target is pasted unescaped into the instruction of the second paragraph, so the
        // cases use targets without quotes or backslashes.
        h.Parse(P(u"<w:hyperlink r:id='r1'>" + R(u"a") + u"</w:hyperlink>") +
                P(u"<w:r><w:fldChar w:fldCharType='begin'/></w:r><w:r><w:instrText>HYPERLINK \"" +
                  c.target +
                  u"\"</w:instrText></w:r><w:r><w:fldChar w:fldCharType='separate'/></w:r>" +
                  R(u"b") + u"<w:r><w:fldChar w:fldCharType='end'/></w:r>"));
        ASSERT_EQ(h.Text(), u"a\nb\n") << label;
        // In "a\nb\n" the element's text is at 1 and the field's at 3; both routes must give the
        // same kind and payload.
        for (uint32_t position : {1u, 3u}) {
            const mw::TextRun* run = h.RunAt(position);
            ASSERT_NE(run, nullptr) << label;
            EXPECT_EQ(run->runKind, 1) << label;
            EXPECT_EQ(h.AttributeOf(run->attrId).payload, c.resolved + std::u16string(1, u'\0'))
                << label << " at " << position;
        }
    }
}
