// Complex and simple fields: the field stack, instructions, kept host fields
// with their field data text, page and symbol fields, and the readers of
// field instructions.
#include <gtest/gtest.h>

#include "import/fields/field_stack.h"
#include "import/fields/fields.h"
#include "support/importfields_harness.h"

namespace {

using mwtest::FieldHarness;

constexpr uint32_t kKeep = 0x80000;  // host flag: keep fields as host fields

std::u16string R(const std::u16string& text) {
    return u"<w:r><w:t xml:space='preserve'>" + text + u"</w:t></w:r>";
}
std::u16string Begin() {
    return u"<w:r><w:fldChar w:fldCharType='begin'/></w:r>";
}
std::u16string Instr(const std::u16string& text) {
    return u"<w:r><w:instrText xml:space='preserve'>" + text + u"</w:instrText></w:r>";
}
std::u16string Sep() {
    return u"<w:r><w:fldChar w:fldCharType='separate'/></w:r>";
}
std::u16string End() {
    return u"<w:r><w:fldChar w:fldCharType='end'/></w:r>";
}
std::u16string Field(const std::u16string& instr, const std::u16string& result) {
    return Begin() + Instr(instr) + Sep() + R(result) + End();
}
std::u16string P(const std::u16string& inner) {
    return u"<w:p>" + inner + u"</w:p>";
}

TEST(Fields, KeptDateFieldCarriesItsFieldData) {
    FieldHarness h(kKeep);
    h.Parse(P(R(u"x") + Field(u" DATE \\@ \"d.M.yyyy\" \\* MERGEFORMAT ", u"1.2.2020")));
    EXPECT_EQ(h.Text(), u"x1.2.2020\n");
    const mw::TextRun* run = h.RunAt(2);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 7);
    const auto a = h.AttributeOf(run->attrId);
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.kind, 7);
    EXPECT_EQ(a.payload, std::u16string(u"DATE\0\\@ \"d.M.yyyy\"\0\\* MERGEFORMAT\0\0", 35));
    EXPECT_EQ(h.RunAt(1)->attrId, 0);
}

TEST(Fields, FieldDataTextTokens) {
    struct Case {
        std::u16string instruction;
        std::u16string data;  // behind "keyword NUL"
    };
    const Case cases[] = {
        {u"REF  bm \\h", std::u16string(u"bm\0\\h\0\0", 7)},
        {u"REF bm \\# ", std::u16string(u"bm\0\0", 4)},  // "\#" without argument dropped
        {u"REF \"a b\" \\* Upper", std::u16string(u"\"a b\"\0\\* Upper\0\0", 16)},
        {u"REF a\\\\b \\pq", std::u16string(u"a\\\\b\0\\pq\0\0", 10)},
        {u"REF \\", std::u16string(u"\0", 1)},
    };
    for (const Case& c : cases) {
        FieldHarness h(kKeep);
        h.Parse(P(Field(c.instruction, u"r")));
        const mw::TextRun* run = h.RunAt(1);
        ASSERT_NE(run, nullptr) << std::string(c.instruction.begin(), c.instruction.end());
        EXPECT_EQ(h.AttributeOf(run->attrId).payload, std::u16string(u"REF\0", 4) + c.data)
            << std::string(c.instruction.begin(), c.instruction.end());
    }
}

TEST(Fields, UnkeptFieldsShowTheirResult) {
    FieldHarness plain;
    plain.Parse(P(Field(u"DATE", u"today") + Field(u"UNKNOWNWORD x", u"shown") +
                  Field(u"PAGE", u"3") + Field(u"NUMPAGES", u"9") + Field(u"SET a 1", u"hid")));
    EXPECT_EQ(plain.Text(), u"todayshown\n");
    EXPECT_TRUE(plain.AttributeIds().empty());

    // With fields kept, an unknown keyword is a reference to a bookmark name.
    FieldHarness kept(kKeep);
    kept.Parse(P(Field(u"UNKNOWNWORD x", u"shown") + Field(u"PAGE", u"3")));
    EXPECT_EQ(kept.Text(), u"shown\n");
    ASSERT_EQ(kept.AttributeIds().size(), 1u);
    EXPECT_EQ(kept.AttributeOf(kept.AttributeIds()[0]).payload,
              std::u16string(u"REF\0UNKNOWNWORD\0x\0\0", 19));
}

TEST(Fields, FormulaKeepsTheResultOfItsNestedField) {
    FieldHarness h(kKeep);
    h.Parse(P(Begin() + Instr(u"= ") + Field(u"PAGE", u"3") + Instr(u" + 1") + Sep() + R(u"4") +
              End()));
    EXPECT_EQ(h.Text(), u"4\n");
    ASSERT_EQ(h.AttributeIds().size(), 1u);
    EXPECT_EQ(h.AttributeOf(h.AttributeIds()[0]).payload, std::u16string(u"=\0003\0+\0001\0\0", 9));
}

TEST(Fields, NestingAndStrayParts) {
    FieldHarness h;
    // A field in another field's instruction shows nothing; an instrText
    // outside any field is text; an end without a field is ignored.
    h.Parse(P(Begin() + Instr(u"IF ") + Field(u"DATE", u"hidden") + Instr(u" = 1") + Sep() +
              R(u"yes") + End() + Instr(u"loose") + End() + u"<w:fldSimple w:instr='DATE'>" +
              R(u"s") + End() + R(u"t") + u"</w:fldSimple>"));
    EXPECT_EQ(h.Text(), u"yesloosest\n");
}

TEST(Fields, InstructionWithBackslashAndBlanks) {
    FieldHarness h(0x400);  // HYPERLINK instructions become host hyperlinks
    h.Parse(P(Field(u"  \\ HYPERLINK \"http://a.example/x\" ", u"link")));
    const mw::TextRun* run = h.RunAt(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->runKind, 1);
    EXPECT_EQ(h.AttributeOf(run->attrId).payload, std::u16string(u"http://a.example/x\0", 19));
}

TEST(Fields, SymbolCharacters) {
    struct Case {
        std::u16string instruction;
        char16_t expected;
    };
    const Case cases[] = {
        {u"SYMBOL 61623 \\f Symbol \\s 12", 0x00B7},  // a symbol font's low byte
        {u"SYMBOL 0x41", u'A'},
        {u"SYMBOL 8364", u' '},
        {u"SYMBOL 8364 \\u", 0x20AC},
        {u"SYMBOL 128 \\a", 0x20AC},
        {u"SYMBOL 177 \\j", 0xFF71},
        {u"SYMBOL 300 \\f Symbol", 0x2C},
    };
    for (const Case& c : cases) {
        FieldHarness h;
        h.Parse(P(Field(c.instruction, u"")));
        EXPECT_EQ(h.Text(), std::u16string(1, c.expected) + u"\n")
            << std::string(c.instruction.begin(), c.instruction.end());
    }
    FieldHarness none;
    none.Parse(P(Field(u"SYMBOL 0", u"") + Field(u"SYMBOL abc", u"")));
    EXPECT_EQ(none.Text(), std::u16string(1, u'\0'));  // an empty last paragraph
}

TEST(Fields, PageFieldsOfHeaders) {
    FieldHarness h(0, nullptr, mw::kStoryHeaderFooter);
    h.Parse(P(R(u"p") + Field(u"PAGE \\* roman", u"ii") + R(u"/") + Field(u"NUMPAGES", u"9")));
    EXPECT_EQ(h.Text(), std::u16string(u"p/\0", 3));  // a header ends with U+0000
    ASSERT_EQ(h.AttributeIds().size(), 2u);
    const auto page = h.AttributeOf(h.AttributeIds()[0]);
    EXPECT_EQ(page.kind, 3);
    EXPECT_EQ(page.value, (7u << 16) | 1u);  // the section's page-number start 1
    const auto count = h.AttributeOf(h.AttributeIds()[1]);
    EXPECT_EQ(count.kind, 9);
    EXPECT_EQ(count.value, 3u << 16);
}

// The page and page-count runs of a header take the format of the field's
// result text, whether the field is simple or complex; the text itself is
// not shown. Outside headers no page run is made, and the result's format
// goes to no other run (a link before the field keeps its own).
TEST(Fields, PageRunsTakeTheFormatOfTheirResult) {
    const std::u16string big = u"<w:rPr><w:sz w:val='48'/></w:rPr>";
    const std::u16string result = u"<w:r>" + big + u"<w:t>1</w:t></w:r>";
    const struct {
        const char* name;
        std::u16string field;
    } cases[] = {
        {"simple PAGE", u"<w:fldSimple w:instr=' PAGE \\* MERGEFORMAT '>" + result + u"</w:fldSimple>"},
        {"simple NUMPAGES", u"<w:fldSimple w:instr=' NUMPAGES '>" + result + u"</w:fldSimple>"},
        {"complex PAGE", Begin() + Instr(u" PAGE ") + Sep() + result + End()},
    };
    auto heightOf = [](const mw::TextStore& store, const mw::TextRun& run) {
        const auto& bytes = store.charFormats[run.format - 1u].bytes;
        return int16_t(bytes[0] | bytes[1] << 8);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldHarness h(0, nullptr, mw::kStoryHeaderFooter);
        h.Parse(P(R(u"p") + c.field));
        EXPECT_EQ(h.Text(), std::u16string(u"p\0", 2));
        ASSERT_EQ(h.AttributeIds().size(), 1u);
        const std::vector<mw::TextRun> page = h.RunsOf(h.AttributeIds()[0]);
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(heightOf(h.Store(), page[0]), -480);
        EXPECT_EQ(heightOf(h.Store(), *h.RunAt(1)), -200);  // "p" keeps its own size
    }
    FieldHarness main(0x400);
    main.Parse(P(u"<w:hyperlink w:anchor='x'>" + R(u"link") + u"</w:hyperlink>" + cases[0].field));
    ASSERT_NE(main.RunAt(1), nullptr);
    EXPECT_NE(main.RunAt(1)->attrId, 0);
    EXPECT_EQ(heightOf(main.Store(), *main.RunAt(1)), -200);
}

// A PAGE field at the start of a framed header paragraph: the frame's
// xAlign gives the page-number position, and while the framed-page-number
// state holds, a framed paragraph's alignment comes from its xAlign.
TEST(Fields, FramedPageNumberOfHeaders) {
    struct Case {
        std::u16string xAlign;
        bool framed;
        uint16_t position;
        uint16_t nextAlignment;  // of a later framed paragraph with xAlign right, jc left
    };
    const Case cases[] = {
        {u"center", true, 0x8000, 0x4000},  {u"inside", true, 0x0000, 0x4000},
        {u"outside", true, 0x4000, 0x4000}, {u"right", true, 0x4000, 0x4000},
        {u"left", false, 0x1234, 0x0000},
    };
    for (const Case& c : cases) {
        const std::string label(c.xAlign.begin(), c.xAlign.end());
        FieldHarness h(0, nullptr, mw::kStoryHeaderFooter);
        h.Fields().pageNumberPosition = 0x1234;
        h.Parse(u"<w:p><w:pPr><w:framePr w:xAlign='" + c.xAlign + u"'/></w:pPr>" +
                Field(u"PAGE", u"1") + u"</w:p><w:p><w:pPr><w:framePr w:xAlign='right'/>" +
                u"<w:jc w:val='left'/></w:pPr>" + R(u"x") + u"</w:p>");
        EXPECT_EQ(h.Fields().pageNumberPosition, c.framed ? (0x1234 & 0x3FFF) | c.position : 0x1234)
            << label;
        ASSERT_EQ(h.Store().paragraphs.size(), 2u) << label;
        const mw::ParagraphRecord& next = h.Store().paragraphs[1];
        ASSERT_GE(next.format, 1u);
        const uint8_t* f = h.Store().paraFormats[next.format - 1u].bytes.data();
        EXPECT_EQ((f[0] | f[1] << 8) & 0xC000, c.nextAlignment) << label;
    }
    // The page number must open the paragraph, and the paragraph needs its
    // frame: otherwise the state stays off and a later framed paragraph keeps
    // its own alignment.
    const std::u16string later =
        u"<w:p><w:pPr><w:framePr w:xAlign='right'/>"
        u"<w:jc w:val='left'/></w:pPr>" +
        R(u"x") + u"</w:p>";
    for (const std::u16string& body : {u"<w:p><w:pPr><w:framePr w:xAlign='center'/></w:pPr>" +
                                           R(u"p") + Field(u"PAGE", u"1") + u"</w:p>",
                                       P(Field(u"PAGE", u"1"))}) {
        FieldHarness h(0, nullptr, mw::kStoryHeaderFooter);
        h.Parse(body + later);
        EXPECT_EQ(h.Fields().pageNumberPosition, 0u);
        ASSERT_EQ(h.Store().paragraphs.size(), 2u);
        const mw::ParagraphRecord& next = h.Store().paragraphs[1];
        ASSERT_GE(next.format, 1u);
        const uint8_t* f = h.Store().paraFormats[next.format - 1u].bytes.data();
        EXPECT_EQ((f[0] | f[1] << 8) & 0xC000, 0);
    }
}

TEST(Fields, KeptTypesFromTheKeywordList) {
    const char16_t list[] = u" DATE \0EMBED\0NUMPAGES\0\0";
    FieldHarness h(kKeep, list);
    h.Parse(P(Field(u"DATE", u"d") + Field(u"TIME", u"t") + Field(u"NUMPAGES", u"n")));
    EXPECT_EQ(h.Text(), u"dtn\n");
    ASSERT_EQ(h.AttributeIds().size(), 2u);
    EXPECT_EQ(h.AttributeOf(h.AttributeIds()[0]).payload, std::u16string(u"DATE\0\0", 6));
    EXPECT_EQ(h.AttributeOf(h.AttributeIds()[1]).payload, std::u16string(u"NUMPAGES\0\0", 10));
}

TEST(Fields, AttributeIdsStopAtTheirLimit) {
    struct View : FieldHarness {
        using FieldHarness::FieldHarness;
        void SetLast(uint32_t id) { Fields().lastAttributeId = id; }
    } h(kKeep);
    h.SetLast(0xFFFE);
    h.Parse(P(Field(u"DATE", u"a") + Field(u"TIME", u"b")));
    EXPECT_EQ(h.Text(), u"ab\n");
    EXPECT_EQ(h.AttributeIds(), std::vector<uint32_t>{0xFFFF});
    EXPECT_EQ(h.RunAt(2)->attrId, 0);
}

TEST(Fields, InstructionReaders) {
    mw::InstructionCursor c{u"  \"a b\" 'c' \\* Upper word\\x", 0};
    std::u16string out;
    EXPECT_EQ(mw::ReadFieldInstructionWord(c, out), 3u);
    EXPECT_EQ(out, u"a b");
    EXPECT_EQ(mw::ReadFieldInstructionWord(c, out), 1u);
    EXPECT_EQ(out, u"c");
    EXPECT_EQ(mw::ReadFieldInstructionWord(c, out), 0u);
    EXPECT_EQ(mw::ReadFieldInstructionSwitch(c, out), 1u);
    EXPECT_EQ(out, u"*");
    EXPECT_EQ(mw::ReadFieldInstructionSwitch(c, out), 0u);
    EXPECT_EQ(mw::ReadFieldInstructionWord(c, out), 5u);
    EXPECT_EQ(mw::ReadFieldInstructionWord(c, out), 6u);  // runs to the next blank
    EXPECT_EQ(out, u"word\\x");
    EXPECT_EQ(mw::PageFormatCodeOfNumberFormat(4), 0u);   // decimal
    EXPECT_EQ(mw::PageFormatCodeOfNumberFormat(61), 1u);  // upperRoman
    EXPECT_EQ(mw::PageFormatCodeOfNumberFormat(5), 23u);  // bullet
    EXPECT_EQ(mw::PageFormatCodeOfNumberFormat(63), 0u);
}

TEST(Fields, NumberSeparators) {
    // The document's decimal symbol and list separator decide the thousands
    // separator; numbers are normalised to ".", "," and ",".
    struct Case {
        char16_t decimal, list;
        std::u16string text, normalised;
    };
    const Case cases[] = {
        {u',', u';', u"1.234,5;2", u"1,234.5,2"},
        {u'.', u',', u"1,234.5", u"1,234.5"},
    };
    for (const Case& c : cases) {
        mw::NumberSeparators separators;
        separators.decimal = c.decimal;
        separators.list = c.list;
        separators.ReadLocale();
        EXPECT_EQ(separators.Normalise(c.text), c.normalised);
    }
}

}  // namespace
