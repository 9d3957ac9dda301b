// Range markers, tracked changes, fields and form fields of whole documents
// through MV_Import, read back from the host document.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_attribute_list.h"
#include "support/docx_fixture.h"
#include "support/importwire_host_doc.h"

namespace {

using mwtest::ImportedDocument;

// Builds a run from text that is put into the XML unescaped, which is why quotes in field
// instructions are written as &quot; by the callers. The run properties are left out when empty.
std::string R(const std::string& text, const std::string& rPr = "") {
    return "<w:r>" + (rPr.empty() ? "" : "<w:rPr>" + rPr + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string P(const std::string& inner) {
    return "<w:p>" + inner + "</w:p>";
}
// Writes a complex field in the order a document has it: begin, instruction, separate, result,
// end. The result is run markup and not plain text, so callers pass it through R. The separator is
// written even when the result is empty, and form field data goes inside the begin character,
// where it belongs.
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
    // Points into the imported document, so a view may be used only while its ImportedDocument
    // exists.
    const mw::HostBufferReader* block = nullptr;
    // The height is the first field of the format record, a signed 16-bit number with its low byte
    // first. The bytes 0x10 and 0xFF give -240.
    int16_t Height() const {
        return static_cast<int16_t>(format.bytes[0] | (format.bytes[1] << 8));
    }
};

// Copies each run of each block together with its text and character format, in story order. A run
// without a usable format or with a range outside its block still appears, with that part left
// empty, so a check fails on a missing value and not on a bad access.
std::vector<StoryRunView> RunsOf(const ImportedDocument& doc) {
    std::vector<StoryRunView> out;
    const mw::HostBufferList& list = doc.MainStory();
    for (size_t b = 0; b < list.Count(); ++b) {
        const mw::HostBufferReader& block = *list.At(b);
        for (uint32_t i = 0; i < block.runs.count; ++i) {
            StoryRunView r;
            r.block = &block;
            r.run = block.Run(i);
            // Format numbers count from 1 and 0 means none, hence the subtraction after the range
            // check.
            if (r.run.format != 0 && r.run.format <= block.charFormats.count) {
                r.format = block.CharFormat(r.run.format - 1u);
            }
            // Run starts count from 1 as well. Testing for at least 1 first keeps the unsigned
            // subtraction from wrapping around.
            if (r.run.start >= 1 && r.run.start - 1 + r.run.length <= block.Text().size()) {
                r.text = block.Text().substr(r.run.start - 1, r.run.length);
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

// Gives the first run that contains the text, or null. The pointer leads into the vector passed
// in, so callers keep that vector in a variable of their own.
const StoryRunView* RunWith(const std::vector<StoryRunView>& runs, std::u16string_view needle) {
    for (const StoryRunView& r : runs) {
        if (r.text.find(needle) != std::u16string::npos) return &r;
    }
    return nullptr;
}

// The head of the attribute record of a run's field and, when asked, its
// payload as UTF-16 (an odd last byte left out).
bool AttributeOf(const StoryRunView& run, mw::HostAttributeRecord* out,
                 std::u16string* payload = nullptr) {
    // A record may stand in either of two sections, so both are searched. Records vary in length
    // and have no index; the walk has to decode each head to find the next one.
    for (const mw::BlockSection* s : {&run.block->attributesA, &run.block->attributesB}) {
        if (!s->present) continue;
        const uint8_t* p = s->data;
        const uint8_t* limit = s->data + s->bytes;
        for (uint32_t i = 0; i < s->count; ++i) {
            // A head that cannot be decoded ends the whole search, because the position of later
            // records depends on it. After a false return, out may hold the head of some other
            // record.
            if (!mw::HostAttributeRecord::DecodeFrom(p, limit, out)) return false;
            const uint8_t* data = p + mw::HostAttributeRecord::kHeadSize;
            if (out->id == run.run.attrId) {
                if (payload != nullptr) {
                    payload->clear();
                    // The length counts bytes, and characters are put together from pairs with the
                    // low byte first. The condition k + 1 < length drops an odd last byte.
                    for (uint32_t k = 0; k + 1 < out->length; k += 2) {
                        payload->push_back(char16_t(data[k] | data[k + 1] << 8));
                    }
                }
                return true;
            }
            // Steps over the payload, which starts right after the fixed head.
            p = data + uint64_t(out->length);
        }
    }
    return false;
}

// Whether any block of the main story carries an attribute record of a kind
// other than 0 (a field's data).
bool HasFieldRecords(const ImportedDocument& doc) {
    const mw::HostBufferList& list = doc.MainStory();
    for (size_t b = 0; b < list.Count(); ++b) {
        const mw::HostBufferReader& block = *list.At(b);
        for (const mw::BlockSection* s : {&block.attributesA, &block.attributesB}) {
            if (!s->present) continue;
            const uint8_t* p = s->data;
            const uint8_t* limit = s->data + s->bytes;
            for (uint32_t i = 0; i < s->count; ++i) {
                mw::HostAttributeRecord head;
                // Here a bad head ends only the current section; the other section and the later
                // blocks are still searched.
                if (!mw::HostAttributeRecord::DecodeFrom(p, limit, &head)) break;
                if (head.kind != 0) return true;
                p += mw::HostAttributeRecord::kHeadSize + uint64_t(head.length);
            }
        }
    }
    return false;
}

// A host parameter record with the given host flags.
MW_FILTER_PARAMS HostParams(uint32_t hostFlags) {
    // Zero initialisation leaves every field not set here at 0, so a test depends on nothing but
    // the version and its own flags.
    MW_FILTER_PARAMS params{};
    params.hostVersion = 1800;
    params.hostFlags = hostFlags;
    return params;
}

// Values for HostParams. With kKeepFields a field reaches the host with a data record; without it,
// only the result text does. kFormFields is added where a content control should become a form
// field.
constexpr uint32_t kKeepFields = 0x80000;
constexpr uint32_t kFormFields = 0x20000000;

TEST(FieldsDocument, InsertionsAndDeletions) {
    // Three kinds of change meet here: an insertion and a deletion around runs, an insertion
    // without an id, and an inserted paragraph mark given in the run properties of a paragraph.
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
    // The w:ins without an id adds no record, so there are three and not four.
    ASSERT_EQ(block.revisions.count, 3u);
    const mw::HostRevisionRecord ins = block.Revision(0);
    EXPECT_EQ(ins.kind, 4096);
    EXPECT_EQ(ins.authorId, 0);  // "UNKNOWN" is no author
    // Dates are counted in units of 100 nanoseconds since 1601, and this is 31 December 2020,
    // 12:00 UTC.
    EXPECT_EQ(ins.date, 132538896000000000ull);
    EXPECT_EQ(ins.end - ins.start, 2u);
    const mw::HostRevisionRecord del = block.Revision(1);
    EXPECT_EQ(del.kind, 8192);
    EXPECT_NE(del.authorId, 0);
    // A change without a date attribute stores 0.
    EXPECT_EQ(del.date, 0u);
    EXPECT_EQ(del.end - del.start, 1u);
    // The inserted paragraph mark of the second paragraph.
    const mw::HostRevisionRecord mark = block.Revision(2);
    EXPECT_EQ(mark.kind, 4096);
    EXPECT_EQ(mark.end - mark.start, 1u);
    // Unlike a run's start, the start of a revision is used as an index from 0, so no 1 is
    // subtracted.
    EXPECT_EQ(block.Text()[mark.start], u'\n');
}

TEST(FieldsDocument, SymbolField) {
    ImportedDocument doc(
        mwtest::MakeSimpleDocx(P(R("a") + Field("SYMBOL 61623 \\f Symbol \\s 12", ""))));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<StoryRunView> runs = RunsOf(doc);
    // The private-use code of a symbol font reaches the host as its low byte
    // in that font.
    const StoryRunView* symbol = RunWith(runs, u"\u00B7");
    ASSERT_NE(symbol, nullptr);
    // 12 points are 240 twips; the height of a character is stored as a negative number.
    EXPECT_EQ(symbol->Height(), -240);
    EXPECT_EQ(symbol->format.WideFaceName(), u"Symbol");
}

TEST(FieldsDocument, FormTextOfFillersAndCheckBox) {
    // The text field has five en spaces as its result and a font size of 20 half-points. The check
    // box has both a default of 0 and a w:checked without a value.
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
    // The five fillers shrink to a single U+0002, and the text after the field follows at once.
    EXPECT_EQ(doc.MainText().substr(0, 3), u"a\u0002b");
    const std::vector<StoryRunView> runs = RunsOf(doc);
    const StoryRunView* text = RunWith(runs, u"\u0002");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->run.runKind, 16);
    // An en space is half the font size wide, so 5 points or 100 twips each, and five of them make
    // 500.
    EXPECT_EQ(text->run.fieldMode, 500);  // five fillers at 10 points, in twips
    // A w:checked without a value means checked and wins over the default of 0, so the crossed box
    // is shown.
    const StoryRunView* box = RunWith(runs, u"\u2612");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->run.runKind, 14);
    mw::HostAttributeRecord attribute;
    ASSERT_TRUE(AttributeOf(*box, &attribute));
    EXPECT_EQ(attribute.kind, 14);
    // The unchecked character is in the high half and the checked one in the low half.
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
    // Just the outer result is shown; neither the nested "2" nor any instruction text leaks into
    // the story.
    EXPECT_EQ(doc.MainText(), u"3\n");
}

TEST(FieldsDocument, KeptDateFieldCarriesItsFieldData) {
    MW_FILTER_PARAMS params = HostParams(kKeepFields);
    // The page field follows the date directly, so the two must be told apart although no text
    // lies between them.
    ImportedDocument doc(
        mwtest::MakeSimpleDocx(
            P(R("x") + Field("DATE \\@ &quot;d.M.yyyy&quot; \\* MERGEFORMAT", R("1.2.2020")) +
              Field("PAGE", R("3")))),
        &params);
    ASSERT_EQ(doc.Code(), 0);
    // A page number outside headers and footers shows nothing.
    EXPECT_EQ(doc.MainText(), u"x1.2.2020\n");
    const std::vector<StoryRunView> runs = RunsOf(doc);
    const StoryRunView* date = RunWith(runs, u"1.2.2020");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->run.runKind, 7);
    mw::HostAttributeRecord attribute;
    std::u16string data;
    ASSERT_TRUE(AttributeOf(*date, &attribute, &data));
    EXPECT_EQ(attribute.kind, 7);
    // The data holds the field name and each switch with its argument, each ended by a NUL, and
    // one more NUL at the end: 5 + 14 + 15 + 1 = 35. The explicit length is needed because the
    // literal would otherwise end at its first NUL.
    EXPECT_EQ(data, std::u16string(u"DATE\0\\@ \"d.M.yyyy\"\0\\* MERGEFORMAT\0\0", 35));
    // Without the host flag the field is its result text.
    ImportedDocument plain(
        mwtest::MakeSimpleDocx(P(R("x") + Field("DATE \\@ &quot;d.M.yyyy&quot;", R("1.2.2020")))));
    ASSERT_EQ(plain.Code(), 0);
    EXPECT_EQ(plain.MainText(), u"x1.2.2020\n");
    EXPECT_FALSE(HasFieldRecords(plain));
}

TEST(FieldsDocument, DropDownKeepsTwentyFiveEntries) {
    std::string entries;
    // Five entries more than can be kept, so that the cut shows.
    for (int i = 0; i < 30; ++i) entries += "<w:listEntry w:val=\"e" + std::to_string(i) + "\"/>";
    ImportedDocument doc(mwtest::MakeSimpleDocx(
        P(R("a") + Field("FORMDROPDOWN", "",
                         "<w:ddList><w:result w:val=\"24\"/>" + entries + "</w:ddList>"))));
    ASSERT_EQ(doc.Code(), 0);
    // The result counts from 0, so 24 selects "e24", the last of the 25 entries that are kept.
    EXPECT_EQ(doc.MainText(), u"ae24\n");
    const std::vector<StoryRunView> runs = RunsOf(doc);
    const StoryRunView* box = RunWith(runs, u"e24");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->run.runKind, 15);
    mw::HostAttributeRecord attribute;
    std::u16string data;
    ASSERT_TRUE(AttributeOf(*box, &attribute, &data));
    EXPECT_EQ(attribute.kind, 15);
    std::u16string expected;
    for (int i = 0; i < 25; ++i) {
        const std::string e = "e" + std::to_string(i);
        // The entries are plain ASCII, so widening them character by character is enough.
        expected += std::u16string(e.begin(), e.end()) + u'\0';
    }
    // The list is closed by an empty entry, one further NUL.
    expected += u'\0';
    EXPECT_EQ(data, expected);
}

// A block-level plain-text control with kept fields: a field whose data is
// "SDTBLOCK", the w:sdt markup without its content, and two NULs; the same
// from compact and from pretty-printed input.
TEST(FieldsDocument, BlockPlainTextControlKeepsItsMarkup) {
    const std::string compact =
        "<w:sdt><w:sdtPr><w:alias w:val=\"A\"/><w:text/></w:sdtPr><w:sdtEndPr/>"
        "<w:sdtContent>" +
        P(R("body")) + "</w:sdtContent></w:sdt>";
    const std::string pretty =
        "\n  <w:sdt>\n    <w:sdtPr>\n      <w:alias w:val=\"A\"/>\n      <w:text/>\n"
        "    </w:sdtPr>\n    <w:sdtEndPr/>\n    <w:sdtContent>\n      " +
        P(R("body")) + "\n    </w:sdtContent>\n  </w:sdt>\n";
    // Both forms go through a complete import and the same checks, so white space between the
    // elements must not change the text, the field or the tag of its data.
    for (const std::string& body : {compact, pretty}) {
        MW_FILTER_PARAMS params = HostParams(kKeepFields);
        ImportedDocument doc(mwtest::MakeSimpleDocx(body + P(R("after"))), &params);
        ASSERT_EQ(doc.Code(), 0);
        // The indentation of the second form does not show up as text or as extra paragraphs.
        EXPECT_EQ(doc.MainText(), u"body\nafter\n");
        const std::vector<StoryRunView> runs = RunsOf(doc);
        const StoryRunView* control = RunWith(runs, u"body");
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->run.runKind, 7);
        mw::HostAttributeRecord attribute;
        std::u16string data;
        ASSERT_TRUE(AttributeOf(*control, &attribute, &data));
        EXPECT_EQ(attribute.kind, 7);
        // Has to stop the test when it fails, because the slices below subtract 2 and 11 from the
        // size, which would wrap around for shorter data.
        ASSERT_GT(data.size(), 11u);
        EXPECT_EQ(data.substr(0, 9), std::u16string(u"SDTBLOCK\0", 9));
        EXPECT_EQ(data.substr(data.size() - 2), std::u16string(2, u'\0'));
        // Cuts off the 9 characters of the tag with its NUL and the 2 closing NULs, 11 in all,
        // leaving the bare markup.
        const std::u16string markup = data.substr(9, data.size() - 11);
        // A NUL inside the markup would end it early for a reader that stops at the first one.
        EXPECT_EQ(markup.find(u'\0'), std::u16string::npos);
        EXPECT_EQ(markup.rfind(u"<w:sdt", 0), 0u);
        EXPECT_NE(markup.find(u"<w:alias w:val=\"A\"/>"), std::u16string::npos);
        EXPECT_NE(markup.find(u"<w:sdtEndPr/>"), std::u16string::npos);
        EXPECT_EQ(markup.find(u"sdtContent"), std::u16string::npos);
        EXPECT_EQ(markup.find(u"body"), std::u16string::npos);
        EXPECT_EQ(markup.substr(markup.size() - 8), u"</w:sdt>");
        // The paragraph after the control is outside its field.
        const StoryRunView* after = RunWith(runs, u"after");
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->run.attrId, 0);
    }
}

TEST(FieldsDocument, ControlShowingItsPlaceholderKeepsOnlyTheMark) {
    // Both flags are on, yet the form field role wins and no kept markup is expected.
    MW_FILTER_PARAMS params = HostParams(kKeepFields | kFormFields);
    ImportedDocument doc(mwtest::MakeSimpleDocx(P(
                             "<w:sdt><w:sdtPr><w:showingPlcHdr/><w:text/></w:sdtPr>"
                             "<w:sdtContent>" +
                             R("Click here to enter text.") + "</w:sdtContent></w:sdt>" + R("z"))),
                         &params);
    ASSERT_EQ(doc.Code(), 0);
    // The prompt is not real content, so none of its text reaches the story.
    EXPECT_EQ(doc.MainText(), u"\u0002z\n");
    const std::vector<StoryRunView> runs = RunsOf(doc);
    const StoryRunView* mark = RunWith(runs, u"\u0002");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->run.runKind, 16);
    // The text after the control must not be drawn into its field.
    EXPECT_EQ(RunWith(runs, u"z")->run.attrId, 0);
}

TEST(FieldsDocument, TableOfContentsGalleryOpensNoField) {
    MW_FILTER_PARAMS params = HostParams(kKeepFields);
    ImportedDocument doc(
        mwtest::MakeSimpleDocx("<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of "
                               "Contents\"/></w:docPartObj></w:sdtPr><w:sdtContent>" +
                               P("<w:sdt><w:sdtContent>" + R("entry") + "</w:sdtContent></w:sdt>") +
                               "</w:sdtContent></w:sdt>"),
        &params);
    ASSERT_EQ(doc.Code(), 0);
    EXPECT_EQ(doc.MainText(), u"entry\n");
    // Neither the gallery nor the control nested in it leaves a field record, even though fields
    // are to be kept.
    EXPECT_FALSE(HasFieldRecords(doc));
    for (const StoryRunView& run : RunsOf(doc)) EXPECT_EQ(run.run.attrId, 0);
}

// A table of contents whose three entries link to three headings: each entry
// gets a bookmark name of its own ("TOC_" and the mark number shifted left by
// 16, or'ed with the entry number), and the heading's bookmark takes that
// name, so that each link reaches its own heading.
TEST(FieldsDocument, TableOfContentsEntriesLinkToTheirOwnHeadings) {
    const char* const headings[] = {"Alpha", "Beta", "Gamma"};
    std::string body;
    for (int i = 0; i < 3; ++i) {
        // The anchors _Toc100 to _Toc102 are the names of the bookmarks written in the second
        // loop, which is what pairs an entry with its heading.
        const std::string anchor = "_Toc" + std::to_string(100 + i);
        std::string entry;
        // The field begins in the first entry and ends in the last, so it stays open across three
        // paragraphs.
        if (i == 0) {
            entry +=
                "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o &quot;1-3&quot; \\h "
                "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
        }
        entry += "<w:hyperlink w:anchor=\"" + anchor + "\">" +
                 R(std::string("Entry ") + headings[i]) + "</w:hyperlink>";
        if (i == 2) entry += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
        body += P(entry);
    }
    // The headings come after the table of contents, so the new names are given out at the links
    // before the importer has seen the bookmarks that must take them.
    for (int i = 0; i < 3; ++i) {
        const std::string id = std::to_string(10 + i);
        body += P("<w:bookmarkStart w:id=\"" + id + "\" w:name=\"_Toc" + std::to_string(100 + i) +
                  "\"/>" + R(headings[i]) + "<w:bookmarkEnd w:id=\"" + id + "\"/>");
    }
    ImportedDocument doc(mwtest::MakeSimpleDocx(body));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<StoryRunView> runs = RunsOf(doc);
    std::vector<std::u16string> targets;
    for (int i = 0; i < 3; ++i) {
        const std::string text = std::string("Entry ") + headings[i];
        const StoryRunView* link = RunWith(runs, std::u16string(text.begin(), text.end()));
        ASSERT_NE(link, nullptr) << text;
        mw::HostAttributeRecord attribute;
        std::u16string target;
        ASSERT_TRUE(AttributeOf(*link, &attribute, &target)) << text;
        while (!target.empty() && target.back() == u'\0') target.pop_back();
        // The mark number is 1 here, so the three names are TOC_65537, TOC_65538 and TOC_65539:
        // 65536 with 1, 2 or 3 in the low bits.
        const std::string expected = "TOC_" + std::to_string((1u << 16) | uint32_t(i + 1));
        EXPECT_EQ(target, std::u16string(expected.begin(), expected.end())) << text;
        targets.push_back(target);
    }
    // Each target names the bookmark standing at the start of its heading.
    for (int i = 0; i < 3; ++i) {
        const std::u16string heading(headings[i], headings[i] + std::strlen(headings[i]));
        // Counts over all blocks of the story, since a heading may lie in another block than its
        // entry.
        int found = 0;
        const mw::HostBufferList& list = doc.MainStory();
        for (size_t b = 0; b < list.Count(); ++b) {
            const mw::HostBufferReader& block = *list.At(b);
            for (uint32_t k = 0; k < block.marks.count; ++k) {
                const mw::HostMarkRecord mark = block.Mark(k);
                std::u16string name;
                // Marks whose name cannot be read are skipped like marks of other names; if the
                // wanted one is among them, the count below shows it.
                if (!block.GetString(mark.nameId, name) || name != targets[i]) continue;
                ++found;
                // The start of a mark is an index from 0. The text there must be the heading
                // itself, which rules out a bookmark left at the entry, where the text begins with
                // "Entry ".
                EXPECT_EQ(block.Text().substr(mark.start, heading.size()), heading)
                    << mwtest::Utf8(name);
            }
        }
        // None would be a dead link, and more than one would make its target ambiguous.
        EXPECT_EQ(found, 1) << mwtest::Utf8(targets[i]);
    }
}

}  // namespace
