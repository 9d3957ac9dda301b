// The story writer over host documents built in the test: paragraph formats
// of a story split into several host blocks, and the formatting that a
// numbered or bulleted paragraph hands to its list label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_document.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"
#include "support/zip_fixture.h"

namespace {

using mwtest::HostDocBuilder;

// A section entry without header, footer or columns; nothing in it is given.
mw::SharedBuffer PlainSectionEntry() {
    using R = mw::HostSectionRecord;
    mw::SharedBuffer b;
    uint8_t* p = b.Resize(R::kSize, mw::SharedBuffer::kZeroAll);
    mw::hostfmt::St32(p + R::kEntrySize, R::kSize);
    mw::hostfmt::St32(p + R::kLength, R::kSize);
    for (uint32_t at : {R::kHeaderDistance, R::kHeaderDistance + 2, R::kFooterDistance,
                        R::kFooterDistance + 2, R::kLeft, R::kTop, R::kRight, R::kBottom}) {
        mw::hostfmt::St16(p + at, 0xFFFF);
    }
    return b;
}

// The builder's story split into host blocks as the import splits long
// stories, with the given section entries (by default one section over all
// of it) and one section record.
std::vector<uint8_t> BuildSplit(HostDocBuilder& b, bool sectionEntry = true,
                                uint32_t firstSectionStart = 1) {
    mwtest::Finish(b.store);
    if (sectionEntry) b.store.sectionRanges.push_back({1, firstSectionStart, b.store.TextLength()});
    mw::TBlockList blocks;
    b.store.SplitIntoBlocks(blocks);
    std::vector<mw::SharedBuffer> entries{PlainSectionEntry()};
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

std::string PartText(const std::string& archive, std::string_view name) {
    ZipPackage zip;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(archive.data()), uint32_t(archive.size()))) {
        return {};
    }
    Part part;
    if (zip.GetPartUtf8(name, part) != 1) return {};
    std::vector<uint8_t> data;
    if (part.GetData(data) != 0) return {};
    return std::string(data.begin(), data.end());
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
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
    // The 60 paragraphs and the story's closing empty one.
    ASSERT_EQ(Count(d, "<w:p>"), 61u);
    EXPECT_EQ(Count(d, "w:left=\"1440\""), 20u);
    // The closing paragraph keeps the format of the one before it.
    EXPECT_EQ(Count(d, "w:left=\"720\""), 41u);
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

}  // namespace
