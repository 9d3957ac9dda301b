// The story writer over host documents built in the test: paragraph formats
// of a story split into several host blocks, and the formatting that a
// numbered or bulleted paragraph hands to its list label.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/parts/styles_export.h"
#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"
#include "support/text_count.h"

namespace {

using mwtest::HostDocBuilder;

// A section entry without header, footer or columns; nothing in it is given
// but the page width (0 none).
mw::SharedBuffer PlainSectionEntry(uint32_t pageWidth = 0) {
    using R = mw::HostSectionRecord;
    mw::SharedBuffer b;
    uint8_t* p = b.Resize(R::kSize, mw::SharedBuffer::kZeroAll);
    mw::hostfmt::St32(p + R::kEntrySize, R::kSize);
    mw::hostfmt::St32(p + R::kLength, R::kSize);
    for (uint32_t at : {R::kHeaderDistance, R::kHeaderDistance + 2, R::kFooterDistance,
                        R::kFooterDistance + 2, R::kLeft, R::kTop, R::kRight, R::kBottom}) {
        mw::hostfmt::St16(p + at, 0xFFFF);
    }
    mw::hostfmt::St32(p + R::kPageWidth, pageWidth);
    return b;
}

// The builder's story split into host blocks as the import splits long
// stories, with the given section entries (by default one section over all
// of it) and one section record.
std::vector<uint8_t> BuildSplit(HostDocBuilder& b, bool sectionEntry = true,
                                uint32_t firstSectionStart = 1,
                                std::vector<mw::SharedBuffer> entries = {PlainSectionEntry()},
                                const std::function<void(mw::TBlockList&)>& patch = {}) {
    mwtest::Finish(b.store);
    if (sectionEntry && b.store.sectionRanges.empty()) {
        b.store.sectionRanges.push_back({1, firstSectionStart, b.store.TextLength()});
    }
    mw::TBlockList blocks;
    b.store.SplitIntoBlocks(blocks);
    if (patch) patch(blocks);
    mw::HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &b.doc;
    parts.sections = &entries;
    std::vector<uint8_t> out(mw::HostDocumentSize(parts));
    mw::WriteHostDocument(parts, out.data());
    return out;
}

struct Exported {
    uint16_t code = 0xFFFF;
    std::string bytes;
};

Exported ExportBytes(const std::vector<uint8_t>& buffer) {
    Exported out;
    HGLOBAL doc = GlobalAlloc(GMEM_MOVEABLE, buffer.size());
    std::memcpy(GlobalLock(doc), buffer.data(), buffer.size());
    GlobalUnlock(doc);
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    out.code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    GlobalFree(doc);
    if (package != nullptr) {
        out.bytes = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
    }
    return out;
}

using mwtest::PartText;

using mwtest::Count;

TEST(StoryWriterBlocks, TheStoryClosingParagraphIsWrittenOnlyWhereItIsNeeded) {
    // Every host story ends with an empty paragraph of its own (character
    // 0). It is no paragraph of the document, except where the package
    // needs one: the only paragraph of the story, the paragraph after a
    // table, or the only paragraph of the last section.
    struct Case {
        const char* what;
        int paragraphs;     // text paragraphs "[1]", "[2]", ...
        bool table;         // the last one fills a table cell
        bool ownSection;    // the closing paragraph is a section of its own
        size_t written;     // w:p elements in the package
    };
    const Case cases[] = {
        {"text paragraphs", 2, false, false, 2},
        {"an empty story", 0, false, false, 1},
        {"after a table", 1, true, false, 2},
        // The section break is a paragraph of its own.
        {"a last section of the closing paragraph alone", 2, false, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        for (int i = 1; i <= c.paragraphs; ++i) {
            const std::string tag = "[" + std::to_string(i) + "]";
            b.Paragraph(std::u16string(tag.begin(), tag.end()));
        }
        std::vector<mw::SharedBuffer> entries = {PlainSectionEntry()};
        if (c.table) {
            mw::TableRecord80 format;
            mw::TableCell cell;
            cell.start = 1;
            cell.end = b.store.TextLength();
            cell.width = 2000;
            cell.tableRecord =
                uint16_t(mw::InternRecord80(b.store.tables.tableRecords, format, false));
            b.store.tables.cells.push_back(cell);
            b.store.tables.grids.push_back(mw::TableGridEntry{1, 1, 0, 1, 0});
        }
        if (c.ownSection) {
            const uint32_t end = b.store.TextLength();
            b.store.sectionRanges.push_back({1, 1, end});
            b.store.sectionRanges.push_back({2, end + 1, end + 1});
            entries.push_back(PlainSectionEntry());
        }
        const Exported e = ExportBytes(BuildSplit(b, true, 1, entries));
        ASSERT_EQ(e.code, 0);
        const std::string d = PartText(e.bytes, "word/document.xml");
        EXPECT_EQ(Count(d, "<w:p>") + Count(d, "<w:p/>"), c.written) << d;
        for (int i = 1; i <= c.paragraphs; ++i)
            EXPECT_NE(d.find("[" + std::to_string(i) + "]"), std::string::npos) << d;
        EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
    }
}

TEST(StoryWriterBlocks, EachBlockConvertsItsOwnParagraphFormats) {
    // The first block holds only paragraphs indented by 1440 and the next
    // begins with paragraphs indented by 720: both blocks number their first
    // format 1, so a format kept from the previous block would be wrong.
    HostDocBuilder b;
    const std::u16string text(1000, u'a');
    for (int i = 0; i < 20; ++i)
        mwtest::AppendParagraph(b.store, text, mwtest::CharFormat(-240), mwtest::ParaFormat(1440));
    for (int i = 0; i < 40; ++i)
        mwtest::AppendParagraph(b.store, text, mwtest::CharFormat(-240), mwtest::ParaFormat(720));
    const Exported e = ExportBytes(BuildSplit(b));
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    // The 60 paragraphs; the story's closing empty one is not written.
    ASSERT_EQ(Count(d, "<w:p>"), 60u);
    EXPECT_EQ(Count(d, "w:left=\"1440\""), 20u);
    EXPECT_EQ(Count(d, "w:left=\"720\""), 40u);
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

// Appends a bulleted paragraph whose one run has the given text colour.
void BulletParagraph(HostDocBuilder& b, std::u16string_view text, uint32_t colour) {
    mw::HostParaFormat pf = mwtest::ParaFormat(720);
    mw::hostfmt::St16(&pf.bytes[mw::HostParaFormat::kListBlock], 2);  // bullet
    mw::hostfmt::St16(&pf.bytes[mw::HostParaFormat::kFirstIndent], uint16_t(-360));
    mw::TextStore& s = b.store;
    const mw::HostCharFormat cf = mwtest::CharFormat(-280);
    s.AppendText(text);
    mw::TextRun r;
    r.format = uint16_t(mw::InternCharFormat(s.charFormats, cf, false));
    r.textColour = colour;
    s.AppendRun(r);
    mwtest::AppendRunText(s, u"\n", cf);
    s.AddParagraph(mw::ParagraphRecord{}, pf);
}

TEST(StoryWriterLists, TheLabelTakesTheFormattingOfTheParagraphsFirstRun) {
    HostDocBuilder b;
    b.Paragraph(u"before");
    BulletParagraph(b, u"red one", 0x0000FF);
    BulletParagraph(b, u"red two", 0x0000FF);
    BulletParagraph(b, u"green", 0x00FF00);
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size), 0);
    GlobalFree(doc);
    const std::string bytes = mwtest::HGlobalToBytes(package);
    GlobalFree(package);
    const std::string n = PartText(bytes, "word/numbering.xml");
    // Two red labels share one level; the green one needs a level of its own.
    EXPECT_EQ(Count(n, "<w:color w:val=\"FF0000\"/>"), 1u) << n;
    EXPECT_EQ(Count(n, "<w:color w:val=\"00FF00\"/>"), 1u) << n;
    // The label size is the run's: 280 twips are 28 half-points.
    EXPECT_NE(n.find("<w:sz w:val=\"28\"/>"), std::string::npos) << n;
    const std::string d = PartText(bytes, "word/document.xml");
    EXPECT_EQ(Count(d, "<w:numPr>"), 3u) << d;
    EXPECT_EQ(mwtest::ValidateDocx(bytes), "");
}

TEST(StoryWriterSections, AStoryWithoutSectionEntriesHasOneSectionOfDefaults) {
    HostDocBuilder b;
    b.Paragraph(u"no section entry");
    const Exported e = ExportBytes(BuildSplit(b, false));
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    EXPECT_NE(d.find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos) << d;
    EXPECT_NE(d.find("<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
                     "w:left=\"1800\" w:header=\"567\" w:footer=\"567\""),
              std::string::npos)
        << d;
    EXPECT_EQ(Count(d, "<w:sectPr>"), 1u) << d;
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

TEST(StoryWriterSections, AFirstSectionEntryNotStartingTheBlockFailsWithTwo) {
    HostDocBuilder b;
    b.Paragraph(u"one");
    b.Paragraph(u"two");
    EXPECT_EQ(ExportBytes(BuildSplit(b, true, 2)).code, 2);
}

// A paragraph of about 1000 characters that begins with its tag.
std::u16string Tagged(const std::string& tag) {
    std::u16string text(tag.begin(), tag.end());
    text += u' ';
    text.append(990, u'a');
    return text;
}

// The tag ("[...]") of the last text before `at`.
std::string TagBefore(const std::string& d, size_t at) {
    const size_t open = d.rfind('[', at);
    if (open == std::string::npos) return {};
    return d.substr(open, d.find(']', open) - open + 1);
}

// Exports 60 tagged paragraphs in three sections of `first`, 5 and the rest
// over blocks of about twenty paragraphs, and checks that each section's
// w:sectPr follows its last paragraph and that the last one ends the body.
void CheckThreeSections(int first, const std::function<void(mw::TBlockList&)>& patch = {}) {
    HostDocBuilder b;
    const int counts[3] = {first, 5, 60 - first - 5};
    uint32_t start = 1;
    for (uint16_t sec = 1; sec <= 3; ++sec) {
        for (int i = 1; i <= counts[sec - 1]; ++i) {
            mwtest::AppendParagraph(
                b.store, Tagged("[" + std::to_string(sec) + "." + std::to_string(i) + "]"),
                mwtest::CharFormat(-240), mwtest::ParaFormat());
        }
        b.store.sectionRanges.push_back({sec, start, b.store.TextLength()});
        start = b.store.TextLength() + 1;
    }
    const Exported e = ExportBytes(BuildSplit(
        b, true, 1, {PlainSectionEntry(11000), PlainSectionEntry(12000), PlainSectionEntry(13000)},
        patch));
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    std::vector<std::string> seen;
    for (size_t at = d.find("<w:sectPr>"); at != std::string::npos;
         at = d.find("<w:sectPr>", at + 1)) {
        const size_t width = d.find("<w:pgSz w:w=\"", at);
        ASSERT_NE(width, std::string::npos);
        seen.push_back(TagBefore(d, at) + d.substr(width + 13, 5));
    }
    const std::vector<std::string> expected{"[1." + std::to_string(counts[0]) + "]11000",
                                            "[2.5]12000",
                                            "[3." + std::to_string(counts[2]) + "]13000"};
    EXPECT_EQ(seen, expected);
    // The 60 paragraphs and two section breaks.
    EXPECT_EQ(Count(d, "<w:p>"), 62u);
    EXPECT_EQ(d.substr(d.rfind("</w:sectPr>"), 22), "</w:sectPr>\n\t</w:body>");
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

TEST(StoryWriterSections, EachSectionEndsAfterItsLastParagraphAcrossBlocks) {
    // The first section ends before, at or after the first block's end
    // depending on its length; the second lies inside the second block.
    for (int first = 17; first <= 25; ++first) {
        SCOPED_TRACE(first);
        CheckThreeSections(first);
    }
}

TEST(StoryWriterSections, ASectionThatGoesOnInTheNextBlockDoesNotEndInThisOne) {
    // The first block's only entry is made to end at its last written
    // paragraph; the next block begins with the same section, which ends
    // there only.
    CheckThreeSections(25, [](mw::TBlockList& blocks) {
        ASSERT_GE(blocks.size(), 2u);
        uint8_t* data = blocks[0]->bytes.Data();
        mw::HostBufferReader r;
        r.Attach(data, data + blocks[0]->Size(), 0);
        ASSERT_EQ(r.sectionRanges.count, 1u);
        ASSERT_GE(r.paragraphs.count, 2u);
        const uint32_t lastWritten = r.Paragraph(r.paragraphs.count - 2).end;
        const size_t at = size_t(r.sectionRanges.data - data) + mw::HostSectionRange::kEnd;
        mw::hostfmt::St16(data + at, uint16_t(lastWritten));
    });
}

TEST(StoryWriterSections, AHostSectionSplitWithinTheBlockEndsTwice) {
    // Two consecutive entries of host section 1: each part is a section of
    // its own with the same properties.
    HostDocBuilder b;
    b.Paragraph(u"[first]");
    const uint32_t end1 = b.store.TextLength();
    b.Paragraph(u"[second]");
    b.store.sectionRanges.push_back({1, 1, end1});
    b.store.sectionRanges.push_back({1, end1 + 1, b.store.TextLength()});
    const Exported e = ExportBytes(BuildSplit(b, true, 1, {PlainSectionEntry(11000)}));
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    const size_t firstBreak = d.find("<w:sectPr>");
    ASSERT_NE(firstBreak, std::string::npos) << d;
    EXPECT_EQ(TagBefore(d, firstBreak), "[first]");
    EXPECT_EQ(Count(d, "<w:pgSz w:w=\"11000\""), 2u) << d;
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

// Paragraph style records with the given names, as the host's style list.
mw::SharedBuffer StyleList(std::initializer_list<std::u16string_view> names) {
    namespace R = mw::hoststyle;
    std::vector<uint8_t> bytes;
    for (std::u16string_view name : names) {
        const uint32_t nameBytes = uint32_t(name.size() + 1) * 2;
        std::vector<uint8_t> r(R::kHeadSize + nameBytes, 0);
        mw::hostfmt::St32(r.data() + R::kSize, uint32_t(r.size()));
        mw::hostfmt::St16(r.data() + R::kType, R::kTypeParagraph);
        mw::hostfmt::St16(r.data() + R::kNameBytes, uint16_t(nameBytes));
        for (size_t i = 0; i < name.size(); ++i)
            mw::hostfmt::St16(r.data() + R::kHeadSize + 2 * i, name[i]);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    mw::SharedBuffer blob;
    blob.Assign(bytes.data(), bytes.size());
    return blob;
}

// A paragraph of one run whose record names host style `style`.
void StyledParagraph(HostDocBuilder& b, std::u16string_view text, uint16_t style) {
    b.Run(text);
    mwtest::AppendRunText(b.store, u"\n", mwtest::CharFormat(-240));
    mw::ParagraphRecord record;
    record.style = style;
    b.store.AddParagraph(record, mwtest::ParaFormat());
}

// The w:pStyle value of the paragraph that holds `tag`, "" without one.
std::string StyleOf(const std::string& d, const std::string& tag) {
    const size_t at = d.find(tag);
    if (at == std::string::npos) return "(missing)";
    const size_t p = d.rfind("<w:p>", at);
    const size_t style = d.find("<w:pStyle w:val=\"", p);
    if (style == std::string::npos || style > at) return "";
    const size_t value = style + 17;
    return d.substr(value, d.find('"', value) - value);
}

TEST(StoryWriterStyles, EveryParagraphIsWrittenWhetherItsStyleMapsOrNot) {
    // Host styles 1 "Body" and 2 "Normal" (the default paragraph style).
    // Style 0 stands for style 1; a style beyond the list takes the default.
    struct Case {
        uint16_t style;
        const char* tag;
        const char* withStyles;
    };
    const Case cases[] = {
        {2, "[two]", "Normal"},
        {0, "[zero]", "Body"},
        {9, "[beyond]", "Normal"},
        {1, "[one]", "Body"},
    };
    for (const bool withStyles : {true, false}) {
        SCOPED_TRACE(withStyles);
        HostDocBuilder b;
        if (withStyles) b.doc.SetBlob(2, StyleList({u"Body", u"Normal"}));
        for (const Case& c : cases) {
            const std::string tag = c.tag;
            StyledParagraph(b, std::u16string(tag.begin(), tag.end()), c.style);
        }
        const Exported e = ExportBytes(b.Build());
        ASSERT_EQ(e.code, 0);
        const std::string d = PartText(e.bytes, "word/document.xml");
        for (const Case& c : cases) {
            EXPECT_EQ(StyleOf(d, c.tag), withStyles ? c.withStyles : "") << c.tag;
        }
        EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
    }
}

// Appends a paragraph whose text and mark are runs of field `fieldId`
// (0 none).
void FieldParagraph(HostDocBuilder& b, std::u16string_view text, uint16_t fieldId) {
    mw::TextStore& s = b.store;
    const uint16_t format =
        uint16_t(mw::InternCharFormat(s.charFormats, mwtest::CharFormat(-240), false));
    for (std::u16string_view piece : {text, std::u16string_view(u"\n")}) {
        s.AppendText(piece);
        mw::TextRun r;
        r.format = format;
        r.attrId = fieldId;
        s.AppendRun(r);
    }
    s.AddParagraph(mw::ParagraphRecord{}, mwtest::ParaFormat());
}

TEST(StoryWriterFields, AFieldResultThatSpansBlocksKeepsAllItsText) {
    // Paragraphs 15 to 30 are the result of one field; the story is split
    // into blocks of about twenty paragraphs, so the field goes on from the
    // first block into the second.
    HostDocBuilder b;
    for (int i = 1; i <= 40; ++i) {
        FieldParagraph(b, Tagged("[" + std::to_string(i) + "]"), i >= 15 && i <= 30 ? 7 : 0);
    }
    const Exported e = ExportBytes(BuildSplit(b));
    ASSERT_EQ(e.code, 0);
    const std::string d = PartText(e.bytes, "word/document.xml");
    size_t at = 0;
    for (int i = 1; i <= 40; ++i) {
        const std::string tag = "[" + std::to_string(i) + "] ";
        const size_t found = d.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag;
        at = found;
    }
    EXPECT_EQ(Count(d, std::string(990, 'a')), 40u);
    EXPECT_EQ(Count(d, "<w:p>"), 40u);
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

TEST(StoryWriterFields, AFieldThatGoesOnKeepsItsRunToTheEndOfTheBlock) {
    // The runs of the first block are made to end four characters before
    // its last written paragraph's mark. When those characters belong to a
    // field that goes on in the next block, the field's run is kept over
    // them and the paragraph's text stays one piece; otherwise the run state
    // is cleared there and the rest is a run of its own.
    for (const uint16_t fieldId : {uint16_t(7), uint16_t(0)}) {
        SCOPED_TRACE(fieldId);
        HostDocBuilder b;
        for (int i = 1; i <= 40; ++i) {
            FieldParagraph(b, Tagged("[" + std::to_string(i) + "]"), i >= 15 ? fieldId : 0);
        }
        std::string tag;
        const Exported e =
            ExportBytes(BuildSplit(b, true, 1, {PlainSectionEntry()}, [&](mw::TBlockList& blocks) {
                ASSERT_GE(blocks.size(), 2u);
                uint8_t* data = blocks[0]->bytes.Data();
                mw::HostBufferReader r;
                r.Attach(data, data + blocks[0]->Size(), 0);
                ASSERT_GE(r.paragraphs.count, 2u);
                const mw::ParagraphRecord last = r.Paragraph(r.paragraphs.count - 2);
                const std::u16string& text = r.Text();
                tag.assign(text.begin() + (last.start - 1), text.begin() + (last.start + 3));
                const mw::TextRun run = r.Run(r.runs.count - 1);
                ASSERT_LT(run.start, last.end - 4);
                uint8_t* record = data + (r.runs.data - data) +
                                  size_t(r.runs.count - 1) * mw::HostRunRecord::kSize;
                mw::hostfmt::St16(record + mw::HostRunRecord::kLength,
                                  uint16_t(last.end - 4 - run.start));
            }));
        ASSERT_EQ(e.code, 0);
        const std::string d = PartText(e.bytes, "word/document.xml");
        const std::string open = "<w:t xml:space=\"preserve\">";
        const std::string whole = open + tag + " " + std::string(990, 'a') + "</w:t>";
        const std::string head = open + tag + " " + std::string(986, 'a') + "</w:t>";
        EXPECT_EQ(d.find(whole) != std::string::npos, fieldId != 0) << tag;
        EXPECT_EQ(d.find(head) != std::string::npos, fieldId == 0) << tag;
        EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
    }
}

}  // namespace
