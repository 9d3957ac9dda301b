// Legacy form fields on export: host form controls and form-field keyword
// fields written as w:fldChar begin with w:ffData and their instruction.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/host_document.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"

namespace {

using mwtest::HostDocBuilder;

// One run of a test paragraph. Paragraph copies these fields into a TextRun; a nonzero id ties the
// run to the record added through Record under the same id and kind, if there is one.
struct Piece {
    std::u16string text;
    uint16_t id = 0;
    uint8_t kind = 0;
    uint8_t controlByte = 0;
    uint16_t language = 0x0409;
};

// Appends each piece's text and then its run, then the newline and the paragraph record. The run
// gets no length or position here, so its text must already be in the store.
void Paragraph(HostDocBuilder& b, const std::vector<Piece>& pieces) {
    mw::TextStore& s = b.store;
    // One interned format serves every piece and the paragraph mark, so a check box has the size
    // of its surroundings, which the sizeAuto expectations need.
    const uint16_t format =
        uint16_t(mw::InternCharFormat(s.charFormats, mwtest::CharFormat(-240), false));
    for (const Piece& piece : pieces) {
        s.AppendText(piece.text);
        mw::TextRun r;
        r.format = format;
        r.attrId = piece.id;
        r.runKind = piece.kind;
        r.fieldFlags = piece.controlByte;
        r.language = piece.language;
        s.AppendRun(r);
    }
    // The newline gets a run of its own with no id or kind set, so the last field of the paragraph
    // ends before the mark.
    s.AppendText(u"\n");
    mw::TextRun mark;
    mark.format = format;
    s.AppendRun(mark);
    s.AddParagraph(mw::ParagraphRecord{}, mwtest::ParaFormat());
}

// The byte count comes from the view's length, not from a terminator, so embedded NULs survive:
// Nul(u"red") is 4 units and is passed as 8 bytes.
void Record(HostDocBuilder& b, uint16_t id, uint8_t kind, std::u16string_view payload,
            uint32_t value = 0) {
    b.store.AddRunAttribute(id, kind, value, uint32_t(payload.size() * 2), payload.data(), 0, 0);
}

// The three calls report success differently: Open with true, GetPartUtf8 with 1 and GetData with
// 0. Any other result gives an empty string, which the test then sees as a failed comparison.
std::string PartOf(const std::string& package, const char* name) {
    ZipPackage zip;
    Part part;
    std::vector<uint8_t> data;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(package.data()), uint32_t(package.size())) ||
        zip.GetPartUtf8(name, part) != 1 || part.GetData(data) != 0) {
        return {};
    }
    return std::string(data.begin(), data.end());
}

// The main document of the exported builder's story, without the white
// space between elements; empty when the export fails.
std::string ExportDocument(HostDocBuilder& b) {
    using SR = mw::HostSectionRecord;
    mw::SharedBuffer entry;
    uint8_t* p = entry.Resize(SR::kSize, mw::SharedBuffer::kZeroAll);
    mw::hostfmt::St32(p + SR::kEntrySize, SR::kSize);
    mw::hostfmt::St32(p + SR::kLength, SR::kSize);
    for (uint32_t at : {SR::kHeaderDistance, SR::kHeaderDistance + 2, SR::kFooterDistance,
                        SR::kFooterDistance + 2, SR::kLeft, SR::kTop, SR::kRight, SR::kBottom}) {
        mw::hostfmt::St16(p + at, 0xFFFF);
    }
    std::vector<mw::SharedBuffer> entries{entry};
    mwtest::Finish(b.store);
    // The single section range ends at the text length, read after Finish has run on the store,
    // and is in place before the store is split into blocks.
    b.store.sectionRanges.push_back({1, 1, b.store.TextLength()});
    mw::TBlockList blocks;
    b.store.SplitIntoBlocks(blocks);
    mw::HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &b.doc;
    parts.sections = &entries;
    // The writer gets no buffer size, so the buffer has to be sized from the very same parts.
    // These hold only addresses, so the objects behind them must stay unchanged until the bytes
    // are written.
    std::vector<uint8_t> buffer(mw::HostDocumentSize(parts));
    mw::WriteHostDocument(parts, buffer.data());

    HGLOBAL doc = GlobalAlloc(GMEM_MOVEABLE, buffer.size());
    // A movable block has no fixed address: GlobalLock gives the pointer for the copy, and the
    // unlock comes before the handle goes to MV_Export.
    std::memcpy(GlobalLock(doc), buffer.data(), buffer.size());
    GlobalUnlock(doc);
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    const uint16_t code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(doc);
    // An ASSERT macro cannot be used in a function that returns a value, so a failed export is
    // recorded here and a missing package is handled on the next line.
    EXPECT_EQ(code, 0);
    if (package == nullptr) return {};
    const std::string bytes = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    EXPECT_EQ(mwtest::ValidateDocx(bytes), "");
    // Only white space that starts with a newline right after a tag is removed, so a w:t element
    // holding a single space keeps it.
    return std::regex_replace(PartOf(bytes, "word/document.xml"), std::regex(">\n\\s*<"), "><");
}

// Every w:ffData element of a document.
std::vector<std::string> FfData(const std::string& d) {
    std::vector<std::string> out;
    // The lazy match ends at the nearest closing tag; a greedy one would join two fields into one.
    // The dot matches no newline, so the line breaks must already be gone.
    const std::regex ff("<w:ffData>.*?</w:ffData>");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), ff); it != std::sregex_iterator();
         ++it) {
        out.push_back(it->str());
    }
    return out;
}

// Field characters, instructions and texts in order.
std::vector<std::string> Pieces(const std::string& d) {
    std::vector<std::string> out;
    // Exactly one of the three groups matches per token. The first alternative stops after the
    // type's closing quote, so a begin character matches whether or not it holds w:ffData.
    const std::regex token(
        "<w:fldChar w:fldCharType=\"(\\w+)\"|<w:instrText xml:space=\"preserve\">([^<]*)<|"
        "<w:t(?: xml:space=\"preserve\")?>([^<]*)<");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), token); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        out.push_back(m[1].matched   ? m[1].str()
                      : m[2].matched ? "instr:" + m[2].str()
                                     : "t:" + m[3].str());
    }
    return out;
}

// Ends one string of a payload. Lists add a further NUL, so Nul(u"b") + u'\0' is b, 0, 0: the
// empty string closes the list.
std::u16string Nul(std::u16string_view s) {
    return std::u16string(s) + u'\0';
}

// Common start of the expected w:ffData for an enabled field without a name. It is left open: each
// user adds the control's element and the closing tag.
const std::string kHead = "<w:ffData><w:name w:val=\"\"/><w:enabled/><w:calcOnExit w:val=\"0\"/>";

TEST(FormFieldExport, CheckBoxControls) {
    struct Case {
        const char* what;
        std::u16string text;
        uint8_t controlByte;
        std::string ffData;
    } cases[] = {
        // Showing its checked symbol: checked by default, no w:checked. The
        // box has the size of the text before it: its size stays automatic.
        {"checked", u"X", 0,
         kHead + "<w:checkBox><w:sizeAuto/><w:default w:val=\"1\"/></w:checkBox></w:ffData>"},
        {"unchecked", u"O", 0,
         kHead + "<w:checkBox><w:sizeAuto/><w:default w:val=\"0\"/></w:checkBox></w:ffData>"},
        {"disabled", u"X", 2,
         "<w:ffData><w:name w:val=\"\"/><w:enabled w:val=\"0\"/><w:calcOnExit w:val=\"0\"/>"
         "<w:checkBox><w:sizeAuto/><w:default w:val=\"1\"/></w:checkBox></w:ffData>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        // The object anchor keeps the box a legacy form field (not a
        // content control).
        Paragraph(b, {{c.text + u"\u0001", 1, 14, c.controlByte}});
        // The value packs both symbols, unchecked in the high 16 bits and checked in the low: 'O'
        // is 0x4F and 'X' is 0x58, giving 0x004F0058. A run showing X therefore expects a default
        // of 1, one showing O a default of 0.
        Record(b, 1, 14, u"", (uint32_t(u'O') << 16) | u'X');
        const std::string d = ExportDocument(b);
        EXPECT_EQ(FfData(d), std::vector<std::string>{c.ffData});
        // No result: the box's characters are not written.
        EXPECT_EQ(Pieces(d), (std::vector<std::string>{"begin", "instr: FORMCHECKBOX ", "end"}));
    }
}

TEST(FormFieldExport, DropDownControls) {
    HostDocBuilder b;
    const std::u16string sixty(60, u'x');
    // Object anchors keep the controls legacy form fields (not content
    // controls); their characters then match no entry.
    Paragraph(b, {{u"green\u0001", 1, 15},
                  {u" ", 0, 0},
                  {sixty + u"\u0001", 2, 15},
                  {u" ", 0, 0},
                  {u"-\u0001", 3, 15},
                  {u" ", 0, 0},
                  {u"-\u0001", 4, 15}});
    Record(b, 1, 15, Nul(u"red") + Nul(u"green") + Nul(u"blue") + u'\0');
    Record(b, 2, 15, Nul(u"other") + Nul(sixty) + u'\0');
    Record(b, 3, 15, u"");
    // The list ends at its first empty string, so "later" is not exported, and this drop-down gets
    // a generated name just like the one above with no payload at all.
    Record(b, 4, 15, Nul(u"") + Nul(u"later") + u'\0');
    const std::string d = ExportDocument(b);
    const std::string fifty(50, 'x');
    EXPECT_EQ(FfData(d),
              (std::vector<std::string>{
                  kHead + "<w:ddList><w:default w:val=\"25\"/>"
                          "<w:listEntry w:val=\"red\"/><w:listEntry w:val=\"green\"/>"
                          "<w:listEntry w:val=\"blue\"/></w:ddList></w:ffData>",
                  // A 60-character entry is cut to 50.
                  kHead +
                      "<w:ddList><w:default w:val=\"25\"/>"
                      "<w:listEntry w:val=\"other\"/><w:listEntry w:val=\"" +
                      fifty + "\"/></w:ddList></w:ffData>",
                  // Without entries: generated names, numbered over the export.
                  "<w:ffData><w:name w:val=\"MVDDEmpty1\"/><w:enabled/><w:calcOnExit w:val=\"0\"/>"
                  "<w:ddList><w:default w:val=\"25\"/></w:ddList></w:ffData>",
                  "<w:ffData><w:name w:val=\"MVDDEmpty2\"/><w:enabled/><w:calcOnExit w:val=\"0\"/>"
                  "<w:ddList><w:default w:val=\"25\"/></w:ddList></w:ffData>"}));
}

TEST(FormFieldExport, DateAndTextControls) {
    HostDocBuilder b;
    // A date control showing its empty placeholder, then one with a date;
    // object anchors keep them legacy form fields (not content controls).
    // A text control showing its placeholder is a content control.
    Paragraph(b, {{u"\u0002\u0001", 1, 17},
                  {u" ", 0, 0},
                  {u"old\u0001", 2, 17},
                  {u" ", 0, 0},
                  {u"\u0002", 3, 16}});
    // Four zero units fill the eight bytes of the date and stand for no date: the expected
    // w:ffData has a format but no w:default.
    std::u16string noDate(4, u'\0');
    Record(b, 1, 17, noDate + Nul(u"dd.MM.yyyy"));
    // 2020-03-04 12:00 UTC as a FILETIME.
    const uint64_t filetime = 132277680000000000ull;
    std::u16string date;
    // Splits the 64-bit value into four units, lowest 16 bits first, so on a little-endian machine
    // the payload begins with the FILETIME as it lies in memory.
    for (int i = 0; i < 4; ++i) date.push_back(char16_t(filetime >> (16 * i)));
    Record(b, 2, 17, date + Nul(u"d MMMM yyyy"));
    const std::string d = ExportDocument(b);
    const std::string textHead = kHead + "<w:textInput>";
    EXPECT_EQ(FfData(d),
              (std::vector<std::string>{
                  textHead + "<w:type w:val=\"date\"/><w:format w:val=\"dd.MM.yyyy\"/>"
                             "</w:textInput></w:ffData>",
                  textHead + "<w:type w:val=\"date\"/><w:default w:val=\"4 March 2020\"/>"
                             "<w:format w:val=\"d MMMM yyyy\"/></w:textInput></w:ffData>"}));
    // The empty date's result is five separate texts of one en space. The second control keeps its
    // shown text "old" as the result, though its w:default is the formatted date.
    const std::string en = "t:\u2002";
    EXPECT_EQ(Pieces(d), (std::vector<std::string>{"begin",    "instr: FORMTEXT ",
                                                   "separate", en,
                                                   en,         en,
                                                   en,         en,
                                                   "end",      "t: ",
                                                   "begin",    "instr: FORMTEXT ",
                                                   "separate", "t:old",
                                                   "end",      "t: ",
                                                   "t:     "}));
}

// Exports the same date and format twice, changing only the run's language: 0x0409 is US English,
// 0x0407 German. Both the day and the month name must follow it.
TEST(FormFieldExport, DatesAreFormattedInTheRunsLanguage) {
    struct Case {
        uint16_t language;
        const char* text;
    } cases[] = {{0x0409, "Wednesday, 4 March 2020"}, {0x0407, "Mittwoch, 4 M\u00e4rz 2020"}};
    for (const Case& c : cases) {
        HostDocBuilder b;
        // The object anchor keeps the date a legacy form field.
        Paragraph(b, {{u"old\u0001", 1, 17, 0, c.language}});
        const uint64_t filetime = 132277680000000000ull;  // 2020-03-04 12:00
        std::u16string payload;
        for (int i = 0; i < 4; ++i) payload.push_back(char16_t(filetime >> (16 * i)));
        Record(b, 1, 17, payload + Nul(u"dddd, d MMMM yyyy"));
        const std::string d = ExportDocument(b);
        EXPECT_NE(d.find(std::string("<w:default w:val=\"") + c.text + "\"/>"), std::string::npos)
            << c.language << "\n"
            << d.substr(d.find("<w:ffData>"), 400);
    }
}

TEST(FormFieldExport, FormFieldKeywordFields) {
    HostDocBuilder b;
    Paragraph(b, {{u"typed", 1, 7}, {u" ", 0, 0}, {u"X", 2, 7}, {u" ", 0, 0}, {u"b", 3, 7}});
    // A payload of kind 7 starts with the keyword, followed by one string for each property and an
    // empty string at the end.
    Record(b, 1, 7, Nul(u"FORMTEXT") + Nul(u"name Text1") + Nul(u"default none") + u'\0');
    Record(b, 2, 7, Nul(u"FORMCHECKBOX") + Nul(u"checked 1") + u'\0');
    Record(b, 3, 7, Nul(u"FORMDROPDOWN") + Nul(u"listEntry a") + Nul(u"listEntry b") + u'\0');
    const std::string d = ExportDocument(b);
    // A text field keeps its characters; a check box and a drop-down write
    // none and have no separate.
    EXPECT_EQ(Pieces(d),
              (std::vector<std::string>{"begin", "instr: FORMTEXT ", "separate", "t:typed", "end",
                                        "t: ", "begin", "instr: FORMCHECKBOX ", "end",
                                        "t: ", "begin", "instr: FORMDROPDOWN ", "end"}));
    const std::vector<std::string> ff = FfData(d);
    // Stops the test if a field is missing, because the lines below index the vector.
    ASSERT_EQ(ff.size(), 3u);
    EXPECT_NE(ff[0].find("<w:textInput>"), std::string::npos) << ff[0];
    EXPECT_NE(ff[1].find("<w:checkBox>"), std::string::npos) << ff[1];
    EXPECT_NE(ff[2].find("<w:listEntry w:val=\"b\"/>"), std::string::npos) << ff[2];
}

}  // namespace
