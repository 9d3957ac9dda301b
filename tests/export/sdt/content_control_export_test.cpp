// Content controls on export: host documents whose content-control fields
// carry stored markup, or whose form controls become content controls, go
// through MV_Export; the written w:sdt, its level and its checked properties
// are compared, and every package is validated.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "mwdocx/mwdocx.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace {

using mwtest::HostCellInput;
using mwtest::HostDocBuilder;
using mwtest::PlainCellFormat;

// The declaration carries no leading space, so whoever splices it into a start tag writes the
// space, as in u"<w:sdt " + kW. The cases with their own root use it the same way and append
// further prefixes after it.
const std::u16string kW =
    u"xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// One run of a paragraph. Id and kind 0 stand for text outside any field; otherwise the id has to
// match a record that Sdt or Record adds, and kind has to be the one that record was added with.
// Neighbouring pieces and paragraphs with the same id read as one range.
struct Piece {
    std::u16string text;
    uint16_t id = 0;
    uint8_t kind = 0;
    uint8_t controlByte = 0;
};

// One paragraph of runs; the paragraph mark belongs to the last piece's
// field when `markInField`. Returns the mark's position.
uint32_t Para(HostDocBuilder& b, const std::vector<Piece>& pieces, bool markInField = false) {
    mw::TextStore& s = b.store;
    // One interned format serves every piece and the mark, so the runs of a paragraph differ only
    // in their field data and never in formatting.
    const uint16_t format =
        uint16_t(mw::InternCharFormat(s.charFormats, mwtest::CharFormat(-240), false));
    for (const Piece& piece : pieces) {
        s.AppendText(piece.text);
        mw::TextRun r;
        r.format = format;
        r.attrId = piece.id;
        r.runKind = piece.kind;
        r.fieldFlags = piece.controlByte;
        s.AppendRun(r);
    }
    // The mark is a character of the text like any other and gets a run of its own. That is what
    // lets a test choose whether a field ends before the mark or takes it in, which decides
    // between a run range and a whole paragraph.
    s.AppendText(u"\n");
    mw::TextRun mark;
    mark.format = format;
    // The check for an empty list has to come before back(). Only id and kind are handed to the
    // mark; the control byte stays with the text runs.
    if (markInField && !pieces.empty()) {
        mark.attrId = pieces.back().id;
        mark.runKind = pieces.back().kind;
    }
    s.AppendRun(mark);
    s.AddParagraph(mw::ParagraphRecord{}, mwtest::ParaFormat());
    // Taken after the mark was appended. FieldTable counts positions from 1, so the text length at
    // this point is the position of the mark itself and can serve as the last position of a cell.
    return s.TextLength();
}

// A paragraph that is all one content-control field.
uint32_t FieldPara(HostDocBuilder& b, std::u16string_view text, uint16_t id) {
    // Kind 7 is the run kind that Sdt registers its records under. As the mark is in the field
    // too, calls in a row with one id leave no gap between the paragraphs, and they form a single
    // range.
    return Para(b, {{std::u16string(text), id, 7}}, true);
}

// The field's data record: stored markup after its keyword.
void Sdt(HostDocBuilder& b, uint16_t id, std::u16string_view keyword, std::u16string_view markup) {
    // The keyword and the markup are divided by one zero unit, and two more end the payload. The
    // size is passed in bytes: "SDTRUN" with empty markup is 6 + 1 + 0 + 2 = 9 units, so 18 bytes.
    std::u16string payload(keyword);
    payload.push_back(0);
    payload.append(markup);
    payload.push_back(0);
    payload.push_back(0);
    b.store.AddRunAttribute(id, 7, 0, uint32_t(payload.size() * 2), payload.data(), 0, 0);
}

// The record of a form control. Unlike Sdt this adds no terminators, so a payload made of strings
// has to bring its own zero units. The value fills the argument that Sdt leaves at 0; the check
// box tests pack their two characters into it.
void Record(HostDocBuilder& b, uint16_t id, uint8_t kind, std::u16string_view payload,
            uint32_t value = 0) {
    b.store.AddRunAttribute(id, kind, value, uint32_t(payload.size() * 2), payload.data(), 0, 0);
}

// The properties go in unescaped, so a caller writes &amp; itself, and broken XML stays broken,
// which some cases rely on. Only the w prefix is declared here; cases with w14 or w15 elements in
// the stored markup write out their own root.
std::u16string Markup(std::u16string_view properties) {
    return u"<w:sdt " + kW + u"><w:sdtPr>" + std::u16string(properties) + u"</w:sdtPr></w:sdt>";
}

struct Exported {
    // Starts at a value other than 0, the code the tests take for success.
    uint16_t code = 0xFFFF;
    std::string document;  // without the white space between elements
};

// The package is validated against the schemas.
Exported Export(HostDocBuilder& b) {
    Exported out;
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    // The package comes back as a global memory handle. The document handle is released right
    // after the call, and the package only once its bytes have been copied into a string.
    out.code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(doc);
    // A caller that looks only at the document still notices a failed export: the document stays
    // empty, so its Shape is empty and matches no expected shape.
    if (package == nullptr) return out;
    const std::string bytes = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    // An empty string means the validator found nothing to object to. The check does not stop the
    // run, so the shape comparison that follows is reported as well.
    EXPECT_EQ(mwtest::ValidateDocx(bytes), "");
    // Takes out the white space between two tags so that expected strings can be written without a
    // break. It also empties a w:t that holds nothing but spaces, so a text meant to show up in
    // Shape needs another character, as " b" has.
    out.document = std::regex_replace(mwtest::PartText(bytes, "word/document.xml"),
                                      std::regex(">\\s+<"), "><");
    return out;
}

using mwtest::Count;

// The w:sdtPr elements of the document, in order.
std::vector<std::string> Properties(const std::string& d) {
    std::vector<std::string> out;
    // The match is lazy so that two controls give two entries instead of one that reaches from the
    // first start tag to the last end tag.
    const std::regex pr("<w:sdtPr>.*?</w:sdtPr>");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), pr); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// The tag names of the document's body in order, with the text of runs, for
// where the w:sdt elements stand.
std::string Shape(const std::string& d) {
    // A paragraph with the one text "a " becomes "p 'a '/p ". Each tag name is followed by a space
    // and each text is quoted without one, which is why the expected strings have no gap between a
    // text and the tag after it.
    std::string out;
    // The first alternative wants the closing bracket right after the name, so w:pPr, w:tblPr or a
    // tag with attributes is passed over. The second could start on w:tcPr as well, but it needs
    // </w:t> straight after the characters and so takes only real text.
    const std::regex token("<(/?)w:(sdt|sdtContent|p|tbl|tr|tc)>|<w:t[^>]*>([^<]*)</w:t>");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), token); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (m[3].matched) {
            out += "'" + m[3].str() + "'";
        } else {
            // Group 1 takes part in the match for start tags too, then with no characters, so its
            // length is tested and not whether it matched.
            out += (m[1].length() ? "/" : "") + m[2].str() + " ";
        }
    }
    return out;
}

// ---- the stored markup and its check

TEST(ContentControlExport, StoredPropertiesAreCheckedAndNormalised) {
    const std::u16string w14 =
        u"xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"";
    // Two outcomes are told apart. A single bad property is dropped or trimmed while the control
    // stays, as with the 70000 character prefixMappings, which goes while w:xpath and
    // w:storeItemID remain. Markup that is refused as a whole, such as a foreign root or stray
    // text among the properties, gives no w:sdt.
    const struct {
        const char* what;
        std::u16string markup;
        std::string properties;  // the one w:sdtPr written, empty for none
    } cases[] = {
        {"kept as it stands",
         Markup(u"<w:alias w:val=\"A &amp; B\"/><w:tag w:val=\"\"/><w:id w:val=\"-7\"/>"
                u"<w:lock w:val=\"sdtLocked\"/><w:text/>"),
         "<w:sdtPr><w:alias w:val=\"A &amp; B\"/><w:tag w:val=\"\"/><w:id w:val=\"-7\"/>"
         "<w:lock w:val=\"sdtLocked\"/><w:text/></w:sdtPr>"},
        {"only sdtContent", u"<w:sdt " + kW + u"><w:sdtContent/></w:sdt>", ""},
        {"root without namespace", u"<sdt><sdtPr><alias val=\"n\"/></sdtPr></sdt>",
         "<w:sdtPr><w:alias w:val=\"n\"/></w:sdtPr>"},
        {"Strict root",
         u"<w:sdt xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\">"
         u"<w:sdtPr><w:tag w:val=\"s\"/></w:sdtPr></w:sdt>",
         "<w:sdtPr><w:tag w:val=\"s\"/></w:sdtPr>"},
        {"other root", u"<x:sdt xmlns:x=\"urn:x\"><x:sdtPr/></x:sdt>", ""},
        {"text before the markup", u" \uFEFF" + Markup(u"<w:tag w:val=\"t\"/>"),
         "<w:sdtPr><w:tag w:val=\"t\"/></w:sdtPr>"},
        {"first type only",
         Markup(u"<w:temporary w:val=\"0\"/><w:text w:multiLine=\"1\"/><w:richText/>"),
         "<w:sdtPr><w:temporary/><w:text/></w:sdtPr>"},
        {"on becomes true", Markup(u"<w:showingPlcHdr w:val=\"on\"/>"),
         "<w:sdtPr><w:showingPlcHdr w:val=\"true\"/></w:sdtPr>"},
        // An optional attribute that fails its check is left out; an
        // element without a value or a child the schema requires is left out
        // whole.
        {"art border and other required values",
         Markup(u"<w:rPr><w:bdr w:val=\"apples\" w:color=\"FF0000\" w:sz=\"4\"/>"
                u"<w:bdr w:val=\"single\" w:sz=\"4\"/><w:color w:val=\"\"/>"
                u"<w:shd w:fill=\"FF0000\"/><w:sz w:val=\"\"/>"
                u"<w:u w:val=\"bogus\" w:color=\"00FF00\"/>"
                u"<w:rPrChange w:id=\"1\" w:author=\"a\"/></w:rPr>"
                u"<w:placeholder><w:docPart/></w:placeholder>"
                u"<w:dataBinding w:prefixMappings=\"p\" w:storeItemID=\"{1}\"/>"
                u"<w:date><w:calendar w:val=\"mars\"/>"
                u"<w:dateFormat w:val=\"d\"/></w:date>"),
         "<w:sdtPr><w:rPr><w:bdr w:val=\"single\" w:sz=\"4\"/><w:u w:color=\"00FF00\"/>"
         "</w:rPr><w:date><w:dateFormat w:val=\"d\"/></w:date></w:sdtPr>"},
        {"unprefixed checkbox and dataBinding",
         u"<sdt><sdtPr><checkbox><checked val=\"on\"/></checkbox>"
         u"<dataBinding xpath=\"/a\" storeItemID=\"{1}\"/></sdtPr></sdt>",
         "<w:sdtPr><w14:checkbox><w14:checked w14:val=\"true\"/></w14:checkbox>"
         "<w:dataBinding w:xpath=\"/a\" w:storeItemID=\"{1}\"/></w:sdtPr>"},
        {"nested rPrChange dropped",
         Markup(u"<w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"a\"><w:rPr><w:i/>"
                u"<w:rPrChange w:id=\"2\" w:author=\"b\"/></w:rPr></w:rPrChange></w:rPr>"),
         "<w:sdtPr><w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"a\"><w:rPr><w:i/></w:rPr>"
         "</w:rPrChange></w:rPr></w:sdtPr>"},
        {"pretty-printed",
         u"<w:sdt " + kW +
             u">\n  <w:sdtPr>\n    <w:rPr>\n      <w:b/>\n    </w:rPr>\n"
             u"    <w:alias w:val=\"p\"/>\n  </w:sdtPr>\n  <w:sdtEndPr>\n    <w:rPr/>\n"
             u"  </w:sdtEndPr>\n</w:sdt>",
         "<w:sdtPr><w:rPr><w:b/></w:rPr><w:alias w:val=\"p\"/></w:sdtPr>"},
        {"text among the properties", Markup(u"<w:tag w:val=\"x\"/>stray"), ""},
        {"w14 and w15 elements",
         u"<w:sdt " + kW + u" " + w14 +
             u" xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"><w:sdtPr>"
             u"<w15:appearance w15:val=\"hidden\"/><w15:repeatingSectionItem/>"
             u"<w15:color w:val=\"FF0000\"/><w14:entityPicker/><w:unknown/></w:sdtPr></w:sdt>",
         "<w:sdtPr><w15:appearance w15:val=\"hidden\"/><w15:repeatingSectionItem/>"
         "<w15:color w:val=\"FF0000\"/></w:sdtPr>"},
        {"attribute in another namespace",
         u"<w:sdt " + kW +
             u" xmlns:x=\"urn:x\"><w:sdtPr><w:tag x:val=\"1\" w:val=\"2\"/>"
             u"</w:sdtPr></w:sdt>",
         "<w:sdtPr><w:tag w:val=\"2\"/></w:sdtPr>"},
        {"value too long for the code stream",
         Markup(u"<w:dataBinding w:prefixMappings=\"" + std::u16string(70000, u'a') +
                u"\" w:xpath=\"/a\" w:storeItemID=\"{1}\"/>"),
         "<w:sdtPr><w:dataBinding w:xpath=\"/a\" w:storeItemID=\"{1}\"/></w:sdtPr>"},
        // Stored markup is outside input.
        {"DOCTYPE", u"<!DOCTYPE w:sdt [<!ENTITY e \"x\">]>" + Markup(u"<w:tag w:val=\"&e;\"/>"),
         ""},
        {"undeclared entity", Markup(u"<w:tag w:val=\"&e;\"/>"), ""},
        {"deep nesting",
         Markup(u"<w:rPr>" +
                [] {
                    // Ten thousand start tags followed by as many end tags keep the markup well
                    // formed, so the refusal is not owed to a syntax error. Code that recursed
                    // once per element could run out of stack here; the export has to return
                    // normally and write no control.
                    std::u16string deep;
                    for (int i = 0; i < 10000; ++i) deep += u"<w:rPr>";
                    for (int i = 0; i < 10000; ++i) deep += u"</w:rPr>";
                    return deep;
                }() +
                u"</w:rPr>"),
         ""},
        {"not XML", u"<w:sdt", ""},
        {"no markup", u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        // Plain text on both sides of the field shows that the w:sdt encloses "word" alone and
        // that nothing around it is lost.
        Para(b, {{u"a ", 0, 0}, {u"word", 1, 7}, {u" b", 0, 0}});
        Sdt(b, 1, u"SDTRUN", c.markup);
        const Exported e = Export(b);
        ASSERT_EQ(e.code, 0);
        const std::vector<std::string> pr = Properties(e.document);
        // Refused markup costs the control but not its content: the export still reports 0 and the
        // text of all three pieces is there, as separate runs directly in the paragraph.
        if (c.properties.empty()) {
            EXPECT_TRUE(pr.empty());
            EXPECT_EQ(Shape(e.document), "p 'a ''word'' b'/p ");
            continue;
        }
        // Has to stop the test on failure, because the next line indexes the list. The comparison
        // there is exact, so the order of elements and attributes counts.
        ASSERT_EQ(pr.size(), 1u);
        EXPECT_EQ(pr[0], c.properties);
        EXPECT_EQ(Shape(e.document), "p 'a 'sdt sdtContent 'word'/sdtContent /sdt ' b'/p ");
    }
}

// The broken record stands between two good ones, so a failure that spread to the control before
// or after it would show. The text "two" stays as a plain run.
TEST(ContentControlExport, OnlyTheControlWhoseMarkupFailsLosesItsSdt) {
    HostDocBuilder b;
    Para(b, {{u"one", 1, 7}, {u"-", 0, 0}, {u"two", 2, 7}, {u"-", 0, 0}, {u"three", 3, 7}});
    Sdt(b, 1, u"SDTRUN", Markup(u"<w:tag w:val=\"1\"/>"));
    Sdt(b, 2, u"SDTRUN", u"<w:sdt><broken");
    Sdt(b, 3, u"SDTRUN", Markup(u"<w:tag w:val=\"3\"/>"));
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(Shape(e.document),
              "p sdt sdtContent 'one'/sdtContent /sdt '-''two''-'sdt sdtContent 'three'"
              "/sdtContent /sdt /p ");
}

// ---- levels and ranges

TEST(ContentControlExport, RangesAreLevelledByParagraphs) {
    // The same properties serve all the blocks below, so what differs is the keyword and the
    // stretch of text the field covers.
    const std::u16string block = Markup(u"<w:tag w:val=\"b\"/>");
    {
        SCOPED_TRACE("a run range is cut at its paragraph's end");
        HostDocBuilder b;
        // The mark is in the field and the next paragraph has the same id, so the range runs on
        // over the paragraph boundary. A run level w:sdt has to lie within one w:p, so the control
        // keeps "run" and "more" is written without one.
        Para(b, {{u"a ", 0, 0}, {u"run", 1, 7}}, true);
        FieldPara(b, u"more", 1);
        Sdt(b, 1, u"SDTRUN", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "p 'a 'sdt sdtContent 'run'/sdtContent /sdt /p p 'more'/p ");
    }
    {
        SCOPED_TRACE("a block range inside one paragraph becomes a run range");
        HostDocBuilder b;
        Para(b, {{u"a ", 0, 0}, {u"in", 1, 7}, {u" b", 0, 0}});
        // The keyword asks for a block, but the field covers neither the whole paragraph nor its
        // mark. A control around the w:p would take in "a " and " b" too, so it is written inside
        // the paragraph.
        Sdt(b, 1, u"SDTBLOCK", block);
        EXPECT_EQ(Shape(Export(b).document), "p 'a 'sdt sdtContent 'in'/sdtContent /sdt ' b'/p ");
    }
    {
        SCOPED_TRACE("a block range from inside a paragraph into the next one");
        HostDocBuilder b;
        Para(b, {{u"a ", 0, 0}, {u"mid", 1, 7}}, true);
        // The range neither starts nor ends at a paragraph boundary, so no block level w:sdt fits
        // it. It is cut at the first mark and becomes a run control; "next" keeps its text only.
        Para(b, {{u"next", 1, 7}, {u" tail", 0, 0}});
        Sdt(b, 1, u"SDTBLOCK", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "p 'a 'sdt sdtContent 'mid'/sdtContent /sdt /p p 'next'' tail'/p ");
    }
    {
        SCOPED_TRACE("whole paragraphs");
        HostDocBuilder b;
        b.Paragraph(u"before");
        FieldPara(b, u"one", 1);
        // The same id as the paragraph before, so both w:p elements are expected in one
        // w:sdtContent and not in two controls.
        FieldPara(b, u"two", 1);
        b.Paragraph(u"after");
        Sdt(b, 1, u"SDTBLOCK", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "p 'before'/p sdt sdtContent p 'one'/p p 'two'/p /sdtContent /sdt p 'after'/p ");
    }
    {
        SCOPED_TRACE("a cell range in a story without tables");
        HostDocBuilder b;
        FieldPara(b, u"cell", 1);
        b.Paragraph(u"after");
        // With no cell to enclose, the range is levelled by what it covers, a whole paragraph, and
        // the control is written at block level.
        Sdt(b, 1, u"SDTCELL", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "sdt sdtContent p 'cell'/p /sdtContent /sdt p 'after'/p ");
    }
}

TEST(ContentControlExport, BlockRangeGoesOnAcrossStoryBlocks) {
    // Seventy paragraphs of a thousand characters: the story is cut into
    // host blocks inside the control, which is written as one w:sdt.
    HostDocBuilder b;
    b.splitBlocks = true;
    b.Paragraph(u"before");
    // 999 characters and the mark make a thousand for each paragraph, 70000 for the whole control.
    const std::u16string text(999, u'x');
    for (int i = 0; i < 70; ++i) FieldPara(b, text, 1);
    b.Paragraph(u"after");
    Sdt(b, 1, u"SDTBLOCK", Markup(u"<w:tag w:val=\"long\"/>"));
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    // The closing bracket in the pattern keeps w:sdtPr and w:sdtContent out of the count. With
    // exactly one control, the first start and end tag found below belong together.
    EXPECT_EQ(Count(e.document, "<w:sdt>"), 1u);
    const size_t open = e.document.find("<w:sdtContent>");
    const size_t close = e.document.find("</w:sdtContent>");
    // The distance between the two positions is used as a length next, so a missing end tag has to
    // stop the test here.
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(Count(e.document.substr(open, close - open), "<w:p>"), 70u);
    EXPECT_GT(e.document.find(">after<"), close);
    EXPECT_LT(e.document.find(">before<"), open);
}

// A table of 2 x 2 cells whose paragraphs are runs of field `id` of run
// kind `kind` where `inField` says so (row-major).
void FieldTable(HostDocBuilder& b, uint16_t id, const std::vector<bool>& inField,
                uint8_t kind = 7) {
    const uint16_t f = b.CellFormat(PlainCellFormat(20, 108));
    std::vector<HostCellInput> cells;
    for (uint32_t i = 0; i < 4; ++i) {
        HostCellInput s;
        // Positions count from 1, so a cell starts one past the current length. In a story that
        // begins with the table, "c0" and its mark take 1 to 3 and "c1" takes 4 to 6.
        s.first = b.Length() + 1;
        const std::u16string text = u"c" + std::u16string(1, char16_t(u'0' + i));
        // In a cell of the field the mark belongs to it as well. Cells next to each other that are
        // both in the field therefore join into one range, which is how the tests cover a row or
        // the whole table.
        s.last = inField[i] ? Para(b, {{text, id, kind}}, true) : b.Paragraph(text);
        // Cells 0 and 2 start at 0 and cells 1 and 3 at 2000, which gives two columns of equal
        // width.
        s.leftEdge = (i % 2) * 2000;
        s.width = 2000;
        s.format = f;
        cells.push_back(s);
    }
    // Comes after the loop because the cells refer to text that has to be in the story already.
    b.Table(2, 2, cells);
}

TEST(ContentControlExport, RangesAreLevelledByTables) {
    const std::u16string block = Markup(u"<w:tag w:val=\"t\"/>");
    {
        SCOPED_TRACE("a cell");
        HostDocBuilder b;
        // Only the second cell of the first row is in the field, so the w:sdt is expected inside
        // w:tr and around w:tc. The paragraph after the table shows that nothing beyond it was
        // drawn in.
        FieldTable(b, 1, {false, true, false, false});
        b.Paragraph(u"after");
        Sdt(b, 1, u"SDTCELL", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "tbl tr tc p 'c0'/p /tc sdt sdtContent tc p 'c1'/p /tc /sdtContent /sdt /tr "
                  "tr tc p 'c2'/p /tc tc p 'c3'/p /tc /tr /tbl p 'after'/p ");
    }
    {
        SCOPED_TRACE("a row");
        HostDocBuilder b;
        // Cells 2 and 3 are the whole second row, so the w:sdt stands between w:tbl and w:tr.
        FieldTable(b, 1, {false, false, true, true});
        b.Paragraph(u"after");
        Sdt(b, 1, u"SDTROW", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "tbl tr tc p 'c0'/p /tc tc p 'c1'/p /tc /tr sdt sdtContent tr tc p 'c2'/p /tc "
                  "tc p 'c3'/p /tc /tr /sdtContent /sdt /tbl p 'after'/p ");
    }
    {
        SCOPED_TRACE("a block range around a whole table goes one level out");
        HostDocBuilder b;
        // All four cells are covered, and a block control cannot stand around rows inside w:tbl,
        // so it is expected outside the table.
        FieldTable(b, 1, {true, true, true, true});
        b.Paragraph(u"after");
        Sdt(b, 1, u"SDTBLOCK", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "sdt sdtContent tbl tr tc p 'c0'/p /tc tc p 'c1'/p /tc /tr tr tc p 'c2'/p /tc "
                  "tc p 'c3'/p /tc /tr /tbl /sdtContent /sdt p 'after'/p ");
    }
    {
        SCOPED_TRACE("a block range that ends inside a table is cut before it");
        HostDocBuilder b;
        FieldPara(b, u"lead", 1);
        // The first cell carries on the range begun by "lead". An element cannot close in the
        // middle of a table it did not open in, so the control ends before w:tbl and "c0" is
        // written without one.
        FieldTable(b, 1, {true, false, false, false});
        b.Paragraph(u"after");
        Sdt(b, 1, u"SDTBLOCK", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "sdt sdtContent p 'lead'/p /sdtContent /sdt tbl tr tc p 'c0'/p /tc tc p 'c1'/p "
                  "/tc /tr tr tc p 'c2'/p /tc tc p 'c3'/p /tc /tr /tbl p 'after'/p ");
    }
    {
        SCOPED_TRACE("a block range inside a cell");
        HostDocBuilder b;
        // The field fills one cell, as in the first block of this test, but the keyword is
        // SDTBLOCK. The control then goes inside w:tc around the paragraph, so here the keyword
        // and not the coverage decides the level.
        FieldTable(b, 1, {false, false, true, false});
        b.Paragraph(u"after");
        Sdt(b, 1, u"SDTBLOCK", block);
        EXPECT_EQ(Shape(Export(b).document),
                  "tbl tr tc p 'c0'/p /tc tc p 'c1'/p /tc /tr tr tc sdt sdtContent p 'c2'/p "
                  "/sdtContent /sdt /tc tc p 'c3'/p /tc /tr /tbl p 'after'/p ");
    }
}

// ---- form controls

TEST(ContentControlExport, CheckBoxInASentenceBecomesARunControl) {
    HostDocBuilder b;
    Para(b, {{u"a ", 0, 0}, {u"X", 1, 14, 0x1}, {u" b", 0, 0}});
    // The low half of the value is the character of the checked state and the high half that of
    // the unchecked one: X is 0058 and O is 004F in the expected properties.
    Record(b, 1, 14, u"", (uint32_t(u'O') << 16) | u'X');
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(Shape(e.document), "p 'a 'sdt sdtContent 'X'/sdtContent /sdt ' b'/p ");
    const std::vector<std::string> pr = Properties(e.document);
    ASSERT_EQ(pr.size(), 1u);
    // The id is left open because the export hands it out, and so are the other attributes of the
    // two states. The whole element has to match, so any additional property fails the test.
    const std::regex expected(
        "<w:sdtPr><w:id w:val=\"\\d+\"/><w:lock w:val=\"sdtLocked\"/><w14:checkbox>"
        "<w14:checked w14:val=\"1\"/><w14:checkedState w14:val=\"0058\"[^>]*/>"
        "<w14:uncheckedState w14:val=\"004F\"[^>]*/></w14:checkbox></w:sdtPr>");
    EXPECT_TRUE(std::regex_match(pr[0], expected)) << pr[0];
    // No legacy form field besides it.
    EXPECT_EQ(Count(e.document, "w:fldChar"), 0u);
}

TEST(ContentControlExport, FormControlsTakeTheLevelOfTheirRange) {
    // 2020-05-01T00:00:00Z as a FILETIME, then the date format.
    const uint64_t ft = 132327648000000000ull;
    // Puts the 64 bit time into four UTF-16 units, lowest 16 bits first; the cast drops the higher
    // bits. With the five characters of the format and its zero unit the payload is 10 units long.
    std::u16string date;
    for (int i = 0; i < 4; ++i) date.push_back(char16_t(ft >> (16 * i)));
    date += std::u16string(u"d MMM") + u'\0';
    {
        SCOPED_TRACE("a date filling a paragraph");
        HostDocBuilder b;
        // Form control records hold no keyword for a level. The field takes in the whole paragraph
        // with its mark, and that alone puts the w:sdt around the w:p.
        Para(b, {{u"1 May", 1, 17}}, true);
        b.Paragraph(u"after");
        Record(b, 1, 17, date);
        const Exported e = Export(b);
        EXPECT_EQ(Shape(e.document), "sdt sdtContent p '1 May'/p /sdtContent /sdt p 'after'/p ");
        // The full date has to come from the time in the record, since the visible text "1 May"
        // has no year.
        EXPECT_NE(e.document.find("<w:date w:fullDate=\"2020-05-01T00:00:00Z\">"
                                  "<w:dateFormat w:val=\"d MMM\"/></w:date>"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("a text entry filling a cell");
        HostDocBuilder b;
        // Kind 16 replaces the default 7, so the cells belong to a text entry, matching the kind
        // of the record added below.
        FieldTable(b, 1, {false, true, false, false}, 16);
        b.Paragraph(u"after");
        Record(b, 1, 16, u"");
        const Exported e = Export(b);
        EXPECT_EQ(Shape(e.document),
                  "tbl tr tc p 'c0'/p /tc sdt sdtContent tc p 'c1'/p /tc /sdtContent /sdt /tr "
                  "tr tc p 'c2'/p /tc tc p 'c3'/p /tc /tr /tbl p 'after'/p ");
        EXPECT_NE(e.document.find("<w:richText/>"), std::string::npos);
    }
    {
        SCOPED_TRACE("a text entry filling a row");
        HostDocBuilder b;
        // The two cells of the first row are covered, and with no keyword in the record this is
        // enough for a control around the w:tr.
        FieldTable(b, 1, {true, true, false, false}, 16);
        b.Paragraph(u"after");
        Record(b, 1, 16, u"");
        EXPECT_EQ(Shape(Export(b).document),
                  "tbl sdt sdtContent tr tc p 'c0'/p /tc tc p 'c1'/p /tc /tr /sdtContent /sdt "
                  "tr tc p 'c2'/p /tc tc p 'c3'/p /tc /tr /tbl p 'after'/p ");
    }
}

TEST(ContentControlExport, ControlsThatDoNotFitStayLegacyFormFields) {
    HostDocBuilder b;
    // An object anchor in a drop-down keeps it a legacy form field; a text
    // entry converts all the same.
    Para(b, {{u"a", 1, 15}, {u"\u0001", 1, 15}, {u" ", 0, 0}, {u"t\u0001", 2, 16}, {u" z", 0, 0}});
    // The list is one entry with its zero unit and one more that ends the list. The zeros are
    // added as single characters because a string built from a literal would stop at the first
    // one.
    Record(b, 1, 15, std::u16string(u"a") + u'\0' + u'\0');
    Record(b, 2, 16, u"");
    // Starting inside one paragraph and ending in the next.
    Para(b, {{u"x ", 0, 0}, {u"y", 3, 16}}, true);
    // The mark of this paragraph is outside the field, so the range ends in mid paragraph. Stored
    // markup over such a range is cut at the first paragraph's end; a form control is not cut but
    // stays a legacy field.
    Para(b, {{u"w", 3, 16}});
    Record(b, 3, 16, u"");
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    // The one control is the text entry with id 2. FORMDROPDOWN then stems from id 1, and FORMTEXT
    // from id 3, the only text entry left as a legacy field.
    EXPECT_EQ(Properties(e.document).size(), 1u);
    EXPECT_NE(e.document.find("FORMDROPDOWN"), std::string::npos);
    EXPECT_NE(e.document.find("FORMTEXT"), std::string::npos);
}

TEST(ContentControlExport, DropDownEntriesAreEscapedAndIdsRunOn) {
    HostDocBuilder b;
    Para(b, {{u"A&B", 1, 15, 0x3}, {u" ", 0, 0}, {u"X", 2, 14}});
    b.Bookmark(u"mark", 0, 1);
    // Two entries, each with its zero unit, and a last one for the end of the list. U+0003 is not
    // allowed in XML 1.0 even as a character reference, so it has to disappear, while the
    // ampersand and the quotation mark come out escaped.
    Record(b, 1, 15, std::u16string(u"A&B") + u'\0' + u"x\u0003\"y" + u'\0' + u'\0');
    Record(b, 2, 14, u"", (uint32_t(u'O') << 16) | u'X');
    const Exported e = Export(b);
    ASSERT_EQ(e.code, 0);
    const std::vector<std::string> pr = Properties(e.document);
    // Both entries are indexed below. They follow document order, so the first is the drop-down
    // and the second the check box.
    ASSERT_EQ(pr.size(), 2u);
    EXPECT_NE(pr[0].find("<w:lock w:val=\"sdtLocked\"/><w:dropDownList>"
                         "<w:listItem w:displayText=\"A&amp;B\" w:value=\"A&amp;B\"/>"
                         "<w:listItem w:displayText=\"x&quot;y\" w:value=\"x&quot;y\"/>"
                         "</w:dropDownList>"),
              std::string::npos)
        << pr[0];
    // The ids of the controls follow each other and differ from the
    // bookmark's.
    std::smatch m0, m1, bm;
    // The matches hold iterators into the searched strings, so pr and the document must stay
    // unchanged until the last comparison.
    ASSERT_TRUE(std::regex_search(pr[0], m0, std::regex("<w:id w:val=\"(\\d+)\"")));
    ASSERT_TRUE(std::regex_search(pr[1], m1, std::regex("<w:id w:val=\"(\\d+)\"")));
    ASSERT_TRUE(std::regex_search(e.document, bm, std::regex("<w:bookmarkStart w:id=\"(\\d+)\"")));
    // Consecutive ids in document order: if the drop-down got 5, the check box has to have 6.
    EXPECT_EQ(std::stoi(m1[1]), std::stoi(m0[1]) + 1);
    EXPECT_NE(bm[1], m0[1]);
    EXPECT_NE(bm[1], m1[1]);
}

}  // namespace
