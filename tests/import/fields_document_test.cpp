// Range markers, tracked changes, fields and form fields of whole documents
// through MV_Import, read back from the host document.
#include <gtest/gtest.h>

#include "host/host_attribute_list.h"
#include "support/docx_fixture.h"
#include "support/importwire_host_doc.h"

namespace {

using mwtest::ImportedDocument;

std::string R(const std::string& text, const std::string& rPr = "") {
    // The w:rPr element is left out altogether when there are no properties.
    return "<w:r>" + (rPr.empty() ? "" : "<w:rPr>" + rPr + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string P(const std::string& inner) {
    return "<w:p>" + inner + "</w:p>";
}
// Builds a complete complex field. An empty ffData yields a plain begin mark, and the result must
// be whole runs or empty.
std::string Field(const std::string& instruction, const std::string& result,
                  const std::string& ffData = "") {
    return "<w:r><w:fldChar w:fldCharType=\"begin\">" +
           (ffData.empty() ? "" : "<w:ffData>" + ffData + "</w:ffData>") +
           "</w:fldChar></w:r><w:r><w:instrText xml:space=\"preserve\"> " + instruction +
           " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// The runs of the main story with their text.
struct StoryRunView {
    std::u16string text;
    mw::TextRun run;
    mw::HostCharFormat format;
    // Points into the imported document, so a view must not outlive the ImportedDocument it came
    // from.
    const mw::HostBufferReader* block = nullptr;
    int16_t Height() const {
        // The height is a signed 16-bit number, low byte first: 0x10 0xFF gives 0xFF10, which is
        // -240.
        return static_cast<int16_t>(format.bytes[0] | (format.bytes[1] << 8));
    }
};

std::vector<StoryRunView> RunsOf(const ImportedDocument& doc) {
    std::vector<StoryRunView> out;
    const mw::HostBufferList& list = doc.MainStory();
    for (size_t b = 0; b < list.Count(); ++b) {
        const mw::HostBufferReader& block = *list.At(b);
        for (uint32_t i = 0; i < block.runs.count; ++i) {
            StoryRunView r;
            r.block = &block;
            r.run = block.Run(i);
            // Format numbers count from 1 and 0 means none. With 0 or a number past the table the
            // view keeps its default format.
            if (r.run.format != 0 && r.run.format <= block.charFormats.count) {
                r.format = block.CharFormat(r.run.format - 1u);
            }
            // Run starts count from 1 while the block's text is indexed from 0. A run that does
            // not fit the text keeps an empty string instead of making substr throw.
            if (r.run.start >= 1 && r.run.start - 1 + r.run.length <= block.Text().size()) {
                r.text = block.Text().substr(r.run.start - 1, r.run.length);
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

// Returns the first match as a pointer into the vector, valid as long as the vector lives
// unchanged, or null when no run contains the text.
const StoryRunView* RunWith(const std::vector<StoryRunView>& runs, std::u16string_view needle) {
    for (const StoryRunView& r : runs) {
        if (r.text.find(needle) != std::u16string::npos) return &r;
    }
    return nullptr;
}

// The head of the attribute record of a run's field.
bool AttributeOf(const StoryRunView& run, mw::HostAttributeRecord* out) {
    // Searches both attribute sections for the id stored in the run. On false, out may still hold
    // the last record decoded, so callers must check the result before using it.
    for (const mw::BlockSection* s : {&run.block->attributesA, &run.block->attributesB}) {
        if (!s->present) continue;
        const uint8_t* p = s->data;
        const uint8_t* limit = s->data + s->bytes;
        for (uint32_t i = 0; i < s->count; ++i) {
            if (!mw::HostAttributeRecord::DecodeFrom(p, limit, out)) return false;
            if (out->id == run.run.attrId) return true;
            // Records vary in size: a fixed head, then length bytes of payload. The length is
            // widened to 64 bits so that a large value cannot wrap in the addition.
            p += mw::HostAttributeRecord::kHeadSize + uint64_t(out->length);
        }
    }
    return false;
}

TEST(FieldsDocument, InsertionsAndDeletions) {
    ImportedDocument doc(mwtest::MakeSimpleDocx(
        P(R("a") + "<w:ins w:id=\"3\" w:author=\"UNKNOWN\" w:date=\"2020-12-31T12:00:00Z\">" +
          R("bc") + "</w:ins><w:del w:id=\"4\" w:author=\"Ann\">" +
          "<w:r><w:delText>d</w:delText></w:r></w:del>" + "<w:ins w:author=\"x\">" + R("e") +
          "</w:ins>") +
        "<w:p><w:pPr><w:rPr><w:ins w:id=\"5\" w:author=\"Ann\"/></w:rPr></w:pPr>" + R("f") +
        "</w:p>" + P(R("g"))));
    ASSERT_EQ(doc.Code(), 0);
    // A w:ins without an id keeps its text, without a revision.
    EXPECT_EQ(doc.MainText(), u"abcde\nf\ng\n");
    const mw::HostBufferReader& block = *doc.MainStory().At(0);
    // The insertion, the deletion and the paragraph mark make three records; the w:ins around "e"
    // adds none. The deleted "d" stays in the text, since its deletion is tracked and not carried
    // out.
    ASSERT_EQ(block.revisions.count, 3u);
    const mw::HostRevisionRecord ins = block.Revision(0);
    EXPECT_EQ(ins.kind, 4096);
    EXPECT_EQ(ins.authorId, 0);  // "UNKNOWN" is no author
    // Noon is 432,000,000,000 steps of 100 ns after midnight of that day, which is
    // 132538464000000000.
    EXPECT_EQ(ins.date, 132538896000000000ull);
    EXPECT_EQ(ins.end - ins.start, 2u);
    const mw::HostRevisionRecord del = block.Revision(1);
    EXPECT_EQ(del.kind, 8192);
    EXPECT_NE(del.authorId, 0);
    // A revision without a w:date has the date 0.
    EXPECT_EQ(del.date, 0u);
    EXPECT_EQ(del.end - del.start, 1u);
    // The inserted paragraph mark of the second paragraph.
    const mw::HostRevisionRecord mark = block.Revision(2);
    EXPECT_EQ(mark.kind, 4096);
    EXPECT_EQ(mark.end - mark.start, 1u);
    // A revision's start indexes the text directly from 0, unlike the start of a run, which counts
    // from 1.
    EXPECT_EQ(block.Text()[mark.start], u'\n');
}

TEST(FieldsDocument, SymbolField) {
    // The field has no result, so the character must come from the instruction itself. 61623 is
    // 0xF0B7, whose low byte is 0xB7.
    ImportedDocument doc(
        mwtest::MakeSimpleDocx(P(R("a") + Field("SYMBOL 61623 \\f Symbol \\s 12", ""))));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<StoryRunView> runs = RunsOf(doc);
    // The private-use code of a symbol font reaches the host as its low byte
    // in that font.
    const StoryRunView* symbol = RunWith(runs, u"\u00B7");
    ASSERT_NE(symbol, nullptr);
    // The 12 points of the \s switch are 240 twips, stored as a negative height.
    EXPECT_EQ(symbol->Height(), -240);
    EXPECT_EQ(symbol->format.WideFaceName(), u"Symbol");
}

TEST(FieldsDocument, FormTextOfFillersAndCheckBox) {
    // w:sz counts half points, so 20 sets the fillers to the 10 points on which the expected width
    // of the text box rests.
    ImportedDocument doc(mwtest::MakeSimpleDocx(
        P(R("a") +
          Field("FORMTEXT",
                "<w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t>\u2002\u2002\u2002\u2002"
                "\u2002</w:t></w:r>",
                "<w:name w:val=\"Text1\"/><w:enabled/>") +
          R("b") +
          Field("FORMCHECKBOX", "",
                "<w:checkBox><w:sizeAuto/><w:default w:val=\"0\"/><w:checked/></w:checkBox>"))));
    ASSERT_EQ(doc.Code(), 0);
    // The comparison stops after "b" because the check box symbol follows; it is looked up
    // separately below.
    EXPECT_EQ(doc.MainText().substr(0, 3), u"a\u0002b");
    const std::vector<StoryRunView> runs = RunsOf(doc);
    const StoryRunView* text = RunWith(runs, u"\u0002");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->run.runKind, 16);
    EXPECT_EQ(text->run.fieldMode, 500);  // five fillers at 10 points, in twips
    const StoryRunView* box = RunWith(runs, u"\u2612");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->run.runKind, 14);
    mw::HostAttributeRecord attribute;
    ASSERT_TRUE(AttributeOf(*box, &attribute));
    EXPECT_EQ(attribute.kind, 14);
    // The high half is the unchecked symbol U+2610, the low half the checked one U+2612.
    EXPECT_EQ(attribute.value, 0x26102612u);
}

TEST(FieldsDocument, FormulaKeepsNestedFieldResult) {
    // Without kept fields a formula shows its result text; a field nested in
    // its instruction contributes its result as the operand.
    ImportedDocument doc(mwtest::MakeSimpleDocx(
        P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
          "<w:r><w:instrText xml:space=\"preserve\"> = </w:instrText></w:r>" +
          Field("PAGE", R("2")) +
          "<w:r><w:instrText xml:space=\"preserve\"> + 1 </w:instrText></w:r>"
          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
          R("3") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")));
    ASSERT_EQ(doc.Code(), 0);
    // The nested field's "2" must not show up in the story, because it lies before the outer
    // separator and so belongs to the instruction.
    EXPECT_EQ(doc.MainText(), u"3\n");
}

}  // namespace
