// Section breaks that the table model moves out of a table: the sections
// whose breaks this leaves empty are marked deleted, once each.
#include <gtest/gtest.h>

#include "export/exporter.h"
#include "mwdocx/mwdocx.h"
#include "support/host_doc_fixture.h"

namespace {

using mw::CExporter;
using mw::ExportSection;
using mwtest::HostDocBuilder;

TEST(ExportSectionDeletion, MovingABreakForwardDeletesTheSectionsItLeavesEmpty) {
    // Four sections of one paragraph each in one block; moving the first
    // section's break to the end of the third leaves sections 2 and 3 empty.
    HostDocBuilder b;
    std::vector<uint32_t> ends;
    for (uint16_t s = 1; s <= 4; ++s) {
        b.AddSection(mwtest::HostSectionInput{});
        ends.push_back(b.Paragraph(u"text"));
        b.SectionEnd(s, ends.back());
    }
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    {
        CExporter ex(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
        ex.BeginExport();
        ex.ReadDocumentHeader();
        ex.ReadSections();
        ASSERT_EQ(ex.sections.size(), 4u);
        ASSERT_EQ(ex.liveSectionCount, 4u);
        ex.BuildStoryModel(ex.hostView.firstBlock, ex.hostView.blocksEnd, ex.hostView.blockCount,
                           nullptr, nullptr);
        ex.DeleteSectionsInRange(0, ends[2]);
        EXPECT_EQ(ex.liveSectionCount, 2u);
        const uint32_t deleted[4] = {0, ExportSection::kDeleted, ExportSection::kDeleted, 0};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ex.sections[i].flags & ExportSection::kDeleted, deleted[i]) << i;
        }
        // The break is already there: nothing more is deleted.
        ex.DeleteSectionsInRange(0, ends[2]);
        EXPECT_EQ(ex.liveSectionCount, 2u);
        // Without a story model there is no block to change.
        ex.ReleaseStoryModel(nullptr);
        ex.DeleteSectionsInRange(2, ends[3]);
        EXPECT_EQ(ex.liveSectionCount, 2u);
    }
    GlobalFree(doc);
    if (package != nullptr) GlobalFree(package);
}

}  // namespace
