// Page-number restarts on export: the start value of a section's numbering
// comes from the first page-number field of its header and footer stories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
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

using namespace mw;
using mw::hostfmt::St16;
using mw::hostfmt::St32;

constexpr uint32_t kRestartFlag = 0x400;  // host section: page numbering restarts
constexpr uint8_t kPageFieldKind = 3;

// A footer story "Page N"; with a start, N is a page-number field whose
// attribute record carries it.
std::shared_ptr<TBlock> FooterStory(std::optional<uint16_t> pageStart) {
    HostStoryOwner owner;
    TextStore s(owner);
    const HostCharFormat cf = mwtest::CharFormat(-240);
    mwtest::AppendRunText(s, u"Page ", cf);
    if (pageStart) {
        s.AppendText(u"1");
        TextRun field;
        field.format = uint16_t(InternCharFormat(s.charFormats, cf, false));
        field.attrId = 1;
        field.runKind = kPageFieldKind;
        s.AppendRun(field);
        s.AddRunAttribute(1, kPageFieldKind, *pageStart, 0, nullptr, 0, 33);
        mwtest::AppendRunText(s, u"", cf);
    }
    mwtest::Finish(s);
    TBlockList blocks;
    s.WriteBlock(blocks);
    return blocks.front();
}

struct SectionCase {
    uint32_t flags = 0;              // host section flags
    std::shared_ptr<TBlock> footer;  // default footer, null none
};

SharedBuffer SectionEntry(const SectionCase& c) {
    using R = HostSectionRecord;
    const uint64_t size = R::kSize + (c.footer ? c.footer->Size() : 0);
    SharedBuffer b;
    uint8_t* p = b.Resize(size, SharedBuffer::kZeroAll);
    St32(p + R::kEntrySize, uint32_t(size));
    St32(p + R::kLength, R::kSize);
    St16(p + R::kParts, c.footer ? R::kDefaultFooter : 0);
    for (uint32_t at : {R::kHeaderDistance, R::kHeaderDistance + 2, R::kFooterDistance,
                        R::kFooterDistance + 2, R::kLeft, R::kTop, R::kRight, R::kBottom}) {
        St16(p + at, 0xFFFF);
    }
    St32(p + R::kFlags, c.flags);
    if (c.footer) std::memcpy(p + R::kSize, c.footer->bytes.Data(), c.footer->Size());
    return b;
}

// A host document of one paragraph per section entry; `numbers` gives the
// host section of each entry (1-based), `sections` the host sections.
std::vector<uint8_t> BuildDocument(const std::vector<SectionCase>& sections,
                                   const std::vector<uint16_t>& numbers) {
    mwtest::HostDocBuilder b;
    for (size_t i = 0; i < numbers.size(); ++i) {
        b.SectionEnd(numbers[i], b.Paragraph(u"section text"));
    }
    mwtest::Finish(b.store);
    b.store.sectionRanges.back().end = b.store.TextLength();
    TBlockList blocks;
    b.store.WriteBlock(blocks);
    std::vector<SharedBuffer> entries;
    for (const auto& s : sections) entries.push_back(SectionEntry(s));
    HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &b.doc;
    parts.sections = &entries;
    std::vector<uint8_t> out(HostDocumentSize(parts));
    WriteHostDocument(parts, out.data());
    return out;
}

struct Result {
    uint16_t code = 0xFFFF;
    std::string package;
};

Result Export(const std::vector<uint8_t>& host) {
    HGLOBAL doc = mwtest::BytesToHGlobal(
        std::string_view(reinterpret_cast<const char*>(host.data()), host.size()));
    HGLOBAL out = nullptr;
    Result r;
    r.code = MV_Export(doc, INVALID_HANDLE_VALUE, &out, nullptr, nullptr);
    GlobalFree(doc);
    if (out != nullptr) {
        r.package = mwtest::HGlobalToBytes(out);
        GlobalFree(out);
    }
    return r;
}

using mwtest::PartText;

// The w:pgNumType start of each w:sectPr of the document in order, -1 for a
// section without one.
std::vector<int> PageNumberStarts(const std::string& document) {
    std::vector<int> starts;
    const std::regex sectPr("<w:sectPr[ >][\\s\\S]*?</w:sectPr>");
    const std::regex start("<w:pgNumType w:start=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), sectPr);
         it != std::sregex_iterator(); ++it) {
        const std::string s = it->str();
        std::smatch m;
        starts.push_back(std::regex_search(s, m, start) ? std::stoi(m[1]) : -1);
    }
    return starts;
}

TEST(PageNumberRestart, StartComesFromThePageFieldOfTheSectionsStories) {
    struct Case {
        const char* name;
        std::vector<SectionCase> sections;
        std::vector<uint16_t> numbers;
        std::vector<int> starts;
    };
    const std::vector<Case> cases = {
        {"second restarts at 5",
         {{0, FooterStory(std::nullopt)}, {kRestartFlag, FooterStory(5)}},
         {1, 2},
         {-1, 5}},
        {"no restart, field value equals the running start",
         {{0, FooterStory(std::nullopt)}, {0, FooterStory(0)}},
         {1, 2},
         {-1, -1}},
        {"first section's field starts the document at 3",
         {{0, FooterStory(3)}, {0, nullptr}},
         {1, 2},
         {3, -1}},
        {"a restart is resolved by the next section of its run",
         {{0, nullptr}, {kRestartFlag, nullptr}, {0, FooterStory(7)}},
         {1, 2, 3},
         {-1, 7, -1}},
        {"only the first field of a run counts",
         {{kRestartFlag, FooterStory(4)}, {0, FooterStory(9)}},
         {1, 2},
         {4, -1}},
        {"a host section split in two restarts once",
         {{kRestartFlag, FooterStory(5)}},
         {1, 1},
         {5, -1}},
    };
    for (const Case& c : cases) {
        const Result r = Export(BuildDocument(c.sections, c.numbers));
        ASSERT_EQ(r.code, 0) << c.name;
        const std::string document = PartText(r.package, "word/document.xml");
        EXPECT_EQ(PageNumberStarts(document), c.starts) << c.name;
        EXPECT_EQ(mwtest::ValidateDocx(r.package), "") << c.name;
    }
}

TEST(PageNumberRestart, MalformedFooterStoryFailsCleanly) {
    std::vector<SectionCase> sections = {{0, nullptr}, {kRestartFlag, FooterStory(5)}};
    const std::vector<uint8_t> good = BuildDocument(sections, {1, 2});
    // Corrupt the footer block in several places: every export fails with a
    // code of a bad buffer or succeeds, and never reads outside the buffer.
    const uint64_t footerSize = sections[1].footer->Size();
    const std::vector<uint8_t> footer(sections[1].footer->bytes.Data(),
                                      sections[1].footer->bytes.Data() + footerSize);
    const auto at = std::search(good.begin(), good.end(), footer.begin(), footer.end());
    ASSERT_NE(at, good.end());
    const size_t offset = size_t(at - good.begin());
    for (size_t i = 0; i < footerSize; i += 3) {
        std::vector<uint8_t> bad = good;
        bad[offset + i] ^= 0xFF;
        const Result r = Export(bad);
        EXPECT_TRUE(r.code == 0 || r.code == 1 || r.code == 2 || r.code == 9)
            << "byte " << i << " gave " << r.code;
        if (r.code != 0) {
            EXPECT_TRUE(r.package.empty());
        }
    }
    // A footer whose block size runs past the entry fails with a bad-buffer code.
    std::vector<uint8_t> bad = good;
    const uint32_t characters = hostfmt::Ld16(&good[offset]);
    St32(&bad[offset + 4 + 2 * (characters + 1)], 0x7FFFFFF0);
    const Result r = Export(bad);
    EXPECT_TRUE(r.code == 1 || r.code == 2 || r.code == 9) << r.code;
}

}  // namespace
