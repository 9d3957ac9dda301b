// The story writer's object hooks: which objects of the story's lists it
// takes (list, section number, slot, anchor position), the document frame,
// and suppressed text that still passes over its inline objects.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/zip_fixture.h"

namespace {

using mw::CExporter;
using mw::ExportObject;
using mwtest::HostDocBuilder;

// An object of the story of `section` and `slot` anchored at `position`.
std::unique_ptr<ExportObject> Anchored(uint32_t position, uint32_t section = 0, int32_t slot = -1) {
    auto object = std::make_unique<ExportObject>();
    object->SetAnchorPosition(position);
    object->pass = mw::kPassAnchored;
    object->sectionNumber = section;
    object->slot = slot;
    return object;
}

struct Result {
    std::string document;
    std::string package;
    std::array<std::array<uint32_t, 2>, 2> indices{};
};

// Runs the export steps of ExportDocument on the builder's document, with
// `setup` called on the exporter once the objects would have been collected.
Result Export(HostDocBuilder& b, const std::function<void(CExporter&)>& setup) {
    Result out;
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    {
        CExporter ex(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
        ex.BeginExport();
        ex.ReadDocumentHeader();
        ex.ReadSections();
        ex.WriteCorePropertiesPart();
        ex.WriteAppPropertiesPart();
        ex.WriteCustomPropertiesPart();
        ex.WriteStylesPart();
        setup(ex);
        ex.WriteHeadersFooters();
        ex.WriteDocumentPart(nullptr, 0);
        ex.WriteNumberingPart();
        ex.WriteFontTablePart();
        ex.WriteSettingsPart();
        ex.SaveAndDeliver();
        out.indices = ex.objectIndices;
        // The objects belong to the test.
        for (auto& lists : ex.objectLists) {
            for (auto& list : lists) list.clear();
        }
    }
    GlobalFree(doc);
    if (package != nullptr) {
        out.package = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
    }
    ZipPackage zip;
    Part part;
    std::vector<uint8_t> data;
    if (zip.Open(reinterpret_cast<const uint8_t*>(out.package.data()),
                 uint32_t(out.package.size())) &&
        zip.GetPartUtf8("word/document.xml", part) == 1 && part.GetData(data) == 0) {
        out.document.assign(data.begin(), data.end());
    }
    return out;
}

// The texts of the document's w:t elements, joined by "|".
std::string Texts(const std::string& d) {
    std::string out;
    const std::string open = "<w:t xml:space=\"preserve\">";
    for (size_t at = d.find(open); at != std::string::npos; at = d.find(open, at + 1)) {
        const size_t text = at + open.size();
        if (!out.empty()) out += '|';
        out += d.substr(text, d.find('<', text) - text);
    }
    return out;
}

TEST(StoryHookObjects, AnchoredObjectsAreWrittenAtTheirPositionsWhileTheyBelongToTheStory) {
    // "one" at 1..4, "two" at 5..8, "three" at 9..14 (the story's last
    // paragraph). An object inside a paragraph cuts its text there; one at a
    // paragraph start or mark does not. An object of another story or beyond
    // the text is not written, nor is any after it.
    struct Case {
        const char* what;
        std::vector<uint32_t> positions;
        std::vector<std::pair<uint32_t, int32_t>> stories;  // section, slot
        uint32_t written;
        const char* texts;
    };
    const Case cases[] = {
        {"start, inside, mark", {1, 6, 14}, {}, 3, "one|t|wo|three"},
        {"two at one position", {1, 6, 6, 10}, {}, 4, "one|t|wo|t|hree"},
        {"beyond the text", {1, 6, 1000, 10}, {}, 2, "one|t|wo|three"},
        {"a header's object", {6, 10, 12}, {{0, -1}, {1, 1}, {0, -1}}, 1, "one|t|wo|three"},
        {"a header's object first", {6}, {{1, 1}}, 0, "one|two|three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDocBuilder b;
        b.Paragraph(u"one");
        b.Paragraph(u"two");
        b.Run(u"three");
        std::vector<std::unique_ptr<ExportObject>> objects;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            const auto story =
                i < c.stories.size() ? c.stories[i] : std::pair<uint32_t, int32_t>{0, -1};
            objects.push_back(Anchored(c.positions[i], story.first, story.second));
        }
        const Result r = Export(b, [&](CExporter& ex) {
            for (auto& o : objects) ex.objectLists[0][1].push_back(o.get());
        });
        EXPECT_EQ(r.indices[0][1], c.written);
        EXPECT_EQ(r.indices[1][1], 0u);
        EXPECT_EQ(Texts(r.document), c.texts);
    }
}

TEST(StoryHookObjects, AHeaderStoryTakesOnlyItsOwnObjects) {
    // Section 1 has a default header (export slot 1) and no footer: the
    // header takes its object at its first position; the footer's object
    // after it stays unwritten.
    HostDocBuilder b;
    mwtest::HostSectionInput section;
    section.defaultHeader = u"head";
    b.AddSection(section);
    b.Paragraph(u"body");
    std::vector<std::unique_ptr<ExportObject>> objects;
    objects.push_back(Anchored(1, 1, 1));
    objects.push_back(Anchored(1, 1, 3));
    const Result r = Export(b, [&](CExporter& ex) {
        for (auto& o : objects) ex.objectLists[1][1].push_back(o.get());
    });
    EXPECT_EQ(r.indices[1][1], 1u);
    EXPECT_EQ(r.indices[0][1], 0u);
    EXPECT_EQ(mwtest::ValidateDocx(r.package), "");
}

TEST(StoryHookObjects, TheDocumentFrameGoesWithTheFirstParagraphOnly) {
    HostDocBuilder b;
    b.Paragraph(u"one");
    b.Paragraph(u"two");
    const uint8_t record[16] = {};
    std::shared_ptr<mw::FrameState> frame;
    const Result r = Export(b, [&](CExporter& ex) {
        ex.frame = std::make_shared<mw::FrameState>();
        ex.frame->data = record;
        ex.frame->inlineChildren.push_back(new ExportObject);
        frame = ex.frame;
    });
    // Written and reset: no frame is left for a later paragraph.
    EXPECT_FALSE(frame->HoldsFrame());
    EXPECT_TRUE(frame->inlineChildren.empty());
}

TEST(StoryHookObjects, SuppressedTextIsDroppedButPassesOverItsInlineObjects) {
    // Three object anchors and two inline objects: both ways the index
    // reaches the end of the list and stops there.
    for (const bool suppress : {false, true}) {
        SCOPED_TRACE(suppress);
        HostDocBuilder b;
        b.Paragraph(
            u"alpha\x0001"
            u"beta\x0001"
            u"gamma\x0001");
        ExportObject first, second;
        const Result r = Export(b, [&](CExporter& ex) {
            ex.objectLists[0][0] = {&first, &second};
            if (suppress) ex.flags |= mw::kExpSuppressText;
        });
        EXPECT_EQ(r.indices[0][0], 2u);
        EXPECT_EQ(Texts(r.document), suppress ? "" : "alpha|beta|gamma");
        EXPECT_EQ(mwtest::ValidateDocx(r.package), "");
    }
}

}  // namespace
