// Child exporters: a text frame's story written by an exporter of its own
// into a node of the parent's document, sharing the root's id counters and
// name tables, and the checks of the frame's host buffer.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "host/le_bytes.h"
#include "support/host_doc_fixture.h"
#include "xml/zel_dom_tree.h"

namespace {

using mw::CExporter;
using mw::CZelDomTree;
using mw::FrameState;
using mwtest::HostDocBuilder;

// A root exporter over a one-paragraph main story, opened and with its
// header, sections and styles read, as it is when the objects are written.
class RootExporter {
  public:
    RootExporter() {
        HostDocBuilder main;
        main.Paragraph(u"Main text");
        document_ = main.BuildHandle();
        exporter = std::make_unique<CExporter>(document_, INVALID_HANDLE_VALUE, &package_, nullptr,
                                               &size_);
        exporter->BeginExport();
        exporter->ReadDocumentHeader();
        exporter->ReadSections();
        exporter->WriteStylesPart();
    }
    ~RootExporter() {
        exporter.reset();
        GlobalFree(document_);
    }

    std::unique_ptr<CExporter> exporter;

  private:
    HGLOBAL document_ = nullptr;
    HGLOBAL package_ = nullptr;
    uint32_t size_ = 0;
};

// The text frame's story: two paragraphs, a bookmark over "Boxed" and an
// insertion by Ann over "text".
std::vector<uint8_t> BoxStory() {
    HostDocBuilder box;
    box.Paragraph(u"Boxed text");
    box.Paragraph(u"Second line");
    box.Bookmark(u"inBox", 0, 5);
    box.Revision(0x1000, u"Ann", 6, 10);
    return box.Build();
}

// The XML of `node`'s tree after `write` filled the node.
template <typename Write>
std::string WriteIntoNode(Write write) {
    std::shared_ptr<CZelDomTree> tree;
    CZelDomTree::Create(tree, nullptr);
    CZelDomTree::AddRootElement(tree.get(), mw::ElementCode::document, u"w", mw::kWordNamespace, {},
                                nullptr);
    mw::DomNode* node = mw::AddW(tree.get(), mw::ElementCode::body);
    write(node);
    CZelDomTree::Finish(tree.get());
    std::string xml;
    CZelDomTree::SaveToStream(tree.get(), xml);
    return xml;
}

std::vector<std::string> Matches(const std::string& xml, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator();
         ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

uint32_t ChildError(CExporter* parent, mw::ExportObject* object) {
    try {
        CExporter child(parent, object, 0);
    } catch (const mw::exception& e) {
        return e.code;
    }
    return 0;
}

TEST(ChildExporter, WritesTheFramesStoryIntoTheNodeWithTheRootsCountersAndNames) {
    RootExporter root;
    CExporter& parent = *root.exporter;
    parent.context.idCounter = 40;
    const std::vector<uint8_t> story = BoxStory();
    FrameState frame;
    frame.hostBuffer = story.data();
    frame.hostBufferSize = story.size();

    const std::string xml = WriteIntoNode([&](mw::DomNode* node) {
        CExporter child(&parent, &frame, 0);
        EXPECT_EQ(&child.context, &parent.context);
        child.WriteTextBoxStory(node, 0);
    });

    // The story's paragraphs and runs are in the node.
    EXPECT_EQ(Matches(xml, "<w:t xml:space=\"preserve\">([^<]*)</w:t>"),
              (std::vector<std::string>{"Boxed", " ", "text", "Second line"}));
    EXPECT_EQ(Matches(xml, "<w:(ins) ").size(), 1u);
    // The bookmark and the insertion take the ids after the root's last one
    // and leave the counter behind them; names and authors go into the
    // shared tables.
    const std::vector<std::string> ids = Matches(xml, "<w:(?:bookmarkStart|ins) w:id=\"(\\d+)\"");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"41", "42"}));
    EXPECT_EQ(parent.context.idCounter, 42u);
    EXPECT_NE(xml.find("w:name=\"inBox\""), std::string::npos);
    EXPECT_NE(xml.find("w:author=\"Ann\""), std::string::npos);
    EXPECT_NE(parent.context.bookmarkNames.Find(u"inBox"), 0u);
    EXPECT_NE(parent.context.authors.Find(u"Ann"), 0u);
}

TEST(ChildExporter, TakesTheStoryKindAndOnlyTheObjectFlagsOfItsParent) {
    RootExporter root;
    CExporter& parent = *root.exporter;
    parent.flags |= mw::kExpRelativeHeights | mw::kExpObjectState | mw::kExpCellOpen |
                    mw::kExpParagraphCut | mw::kExpSuppressText;
    parent.defaultTabStop = 720;
    const std::vector<uint8_t> story = BoxStory();
    FrameState frame;
    frame.hostBuffer = story.data();
    frame.hostBufferSize = story.size();
    struct Case {
        uint32_t kind;
        uint32_t storyKind;
    };
    for (const Case c : {Case{0, 6}, Case{1, 7}, Case{2, 6}}) {
        SCOPED_TRACE(c.kind);
        CExporter child(&parent, &frame, c.kind);
        EXPECT_EQ(child.storyKind, c.storyKind);
        EXPECT_EQ(child.flags, mw::kExpRelativeHeights | mw::kExpObjectState);
        EXPECT_EQ(child.symbolFontIndex, parent.symbolFontIndex);
        EXPECT_EQ(child.defaultTabStop, 720u);
        EXPECT_EQ(child.parent, &parent);
    }
}

TEST(ChildExporter, RefusesAMissingParentOrObjectAndABadHostBuffer) {
    RootExporter root;
    CExporter& parent = *root.exporter;
    const std::vector<uint8_t> good = BoxStory();
    auto patched = [&](uint32_t at, uint16_t value) {
        std::vector<uint8_t> b = good;
        mw::hostfmt::St16(b.data() + at, value);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> buffer;
        uint32_t code;
    };
    const Case cases[] = {
        {"good", good, 0},
        {"newer version", patched(0, 1801), 10},
        {"older version", patched(0, 1799), 1},
        {"no blocks", patched(2, 0), 1},
        {"first block inside the header", patched(4, 13), 1},
        {"cut inside the first block", std::vector<uint8_t>(good.begin(), good.begin() + 40), 1},
        {"one byte", std::vector<uint8_t>(1, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameState frame;
        frame.hostBuffer = c.buffer.data();
        frame.hostBufferSize = c.buffer.size();
        EXPECT_EQ(ChildError(&parent, &frame), c.code);
    }

    FrameState noBuffer;
    EXPECT_EQ(ChildError(&parent, &noBuffer), 1u);
    mw::ExportObject picture;
    picture.kind = mw::kObjectPicture;
    EXPECT_EQ(ChildError(&parent, &picture), 1u);
    EXPECT_EQ(ChildError(nullptr, &noBuffer), 9u);
    EXPECT_EQ(ChildError(&parent, nullptr), 9u);
}

}  // namespace
