// The import object's host document output with header and footer slots:
// the imported sections' slots become host section entries, and the
// sections are finished on the way (first-page stories move to the section
// that shows a first page, linked stories continue).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/le_bytes.h"
#include "host/sections.h"
#include "import/core/cimport.h"
#include "support/host_story_builder.h"

namespace {

using mw::hostfmt::Ld16;
using mw::hostfmt::Ld32;

// One header block holding `text` as its one paragraph.
std::shared_ptr<mw::TBlock> HeaderBlock(const std::u16string& text) {
    mw::HostStoryOwner owner;
    mw::TextStore store(owner);
    mwtest::AppendParagraph(store, text, mwtest::CharFormat(-200), mwtest::ParaFormat(), false);
    mwtest::Finish(store);
    mw::TBlockList blocks;
    store.WriteBlock(blocks);
    return blocks.at(0);
}

// Slots of a decoded section entry, in the entry's order.
constexpr uint32_t kDecodedDefaultHeader = 0, kDecodedFirstHeader = 1;

// The text of the block written into slot `slot` of a decoded section.
std::u16string SlotText(const mw::DecodedSection& s, uint32_t slot) {
    if (s.slots[slot].block == nullptr) return u"<none>";
    mw::HostBufferReader reader;
    reader.Attach(s.slots[slot].block, s.slots[slot].block + s.slots[slot].blockBytes, 0);
    return reader.Text().substr(0, reader.N());
}

class SectionOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        mw::ImportArguments args;
        args.result = &slot_;
        import_ = mw::CreateImport(args);
        import_->hostVersion_ = 1800;
    }
    void TearDown() override {
        if (document_ != nullptr) {
            GlobalUnlock(document_);
            GlobalFree(document_);
        }
    }
    // Writes the host document and decodes it.
    mw::HostDocumentView Write() {
        import_->WriteHostDocument();
        document_ = import_->resultMemory_.Handle();
        import_->resultMemory_.MarkNotOwned();
        const auto* data = static_cast<const uint8_t*>(GlobalLock(document_));
        return mw::ParseHostDocument(data, GlobalSize(document_));
    }
    mw::SectionRecord& Section(uint32_t number) {
        auto& sections = import_->sections_.Records();
        if (sections.size() < number) sections.resize(number);
        sections[number - 1].number = number;
        return sections[number - 1];
    }

    uint64_t slot_ = 1800;
    std::unique_ptr<mw::CImport> import_;
    HGLOBAL document_ = nullptr;
};

TEST_F(SectionOutput, SlotsBecomeSectionEntries) {
    mw::SectionRecord& first = Section(1);
    first.slotParts[mw::kSlotDefaultHeader] = u"/word/header1.xml";
    first.slotBlocks[mw::kSlotDefaultHeader].push_back(HeaderBlock(u"Default header"));
    first.ownSlots = 0x1;
    // A first-page header of a section without a title page ...
    first.slotParts[mw::kSlotFirstHeader] = u"/word/header2.xml";
    first.slotBlocks[mw::kSlotFirstHeader].push_back(HeaderBlock(u"First page"));
    first.ownSlots |= 0x2;
    // ... moves to the next section that shows a first page; that section's
    // default header is the first section's, through the link flag.
    mw::SectionRecord& second = Section(2);
    second.flags = mw::SectionRecord::kTitlePage;
    second.linkFlags = mw::kSlotLinkFlags[mw::kSlotDefaultHeader];

    const mw::HostDocumentView view = Write();
    ASSERT_EQ(view.sections.size(), 2u);
    const mw::DecodedSection& s1 = view.sections[0];
    const mw::DecodedSection& s2 = view.sections[1];
    EXPECT_EQ(s1.Parts() & 0x808F, 0x1);
    EXPECT_EQ(SlotText(s1, kDecodedDefaultHeader), u"Default header");
    EXPECT_EQ(s2.Parts() & 0x2, 0x2);
    EXPECT_EQ(SlotText(s2, kDecodedFirstHeader), u"First page");
    EXPECT_EQ(s2.Parts() & 0x1, 0);
    EXPECT_NE(Ld32(&s2.record[mw::HostSectionRecord::kFlags]) & 0x10000u, 0u);
}

TEST_F(SectionOutput, WithoutSectionsAndTextTheStoryIsEmpty) {
    const mw::HostDocumentView view = Write();
    EXPECT_EQ(view.blockCount, 1u);
    EXPECT_TRUE(view.sections.empty());
}

}  // namespace
