// The replay of captured text boxes: the shapes of a story's blocks are
// walked, groups within groups, and each text box's content becomes the
// blocks of its own story.
#include <gtest/gtest.h>

#include <string>

#include "host/cfi_shape.h"
#include "host/host_buffer_reader.h"
#include "host/tblock.h"
#include "import/core/cimport.h"

namespace {

const std::u16string kW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";

class ReplayImport : public mw::CImport {
  public:
    ReplayImport() : CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        startDocument();
    }
};

std::u16string Captured(const std::u16string& text) {
    return u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?><w:txbxContent "
           u"xmlns:w='" +
           kW + u"'><w:p><w:r><w:t>" + text + u"</w:t></w:r></w:p></w:txbxContent>";
}

std::shared_ptr<mw::CFIShape> TextBox(const std::u16string& content, uint32_t flags = 0) {
    auto s = std::make_shared<mw::CFIShape>();
    s->textBoxContent = content;
    s->flags = flags | mw::CFIShape::kHasTextBox;
    return s;
}

std::shared_ptr<mw::CFIShape> Group(uint32_t flags = 0) {
    auto g = std::make_shared<mw::CFIShape>();
    g->flags = flags | mw::CFIShape::kGroup;
    return g;
}

// The text of a shape's story, its blocks read one after the other.
std::u16string StoryText(const mw::CFIShape& shape) {
    std::u16string text;
    for (const auto& b : shape.blocks) {
        mw::HostBufferReader r;
        r.Attach(b->bytes.Data(), b->bytes.Data() + b->Size(), 0);
        text += r.Text().substr(0, r.N());
    }
    return text;
}

TEST(TextBoxReplay, GroupsAreWalkedAndEachBoxGetsItsOwnStory) {
    // block 1: outer { inner { deep }, near }; block 2: ignored { skipped },
    // lone.
    auto deep = TextBox(Captured(u"Deep"));
    auto near = TextBox(Captured(u"Near"));
    auto inner = Group();
    inner->AttachToParent(deep);
    auto outer = Group();
    outer->AttachToParent(inner);
    outer->AttachToParent(near);
    auto skipped = TextBox(Captured(u"Skipped"));
    auto ignored = Group(mw::CFIShape::kIgnored);
    ignored->AttachToParent(skipped);
    auto lone = TextBox(Captured(u"Lone"));

    auto first = mw::MakeTBlock(1, 10, 0);
    first->shapes = {outer};
    auto second = mw::MakeTBlock(10, 20, 0);
    second->shapes = {ignored, lone};

    ReplayImport im;
    im.ReplayTextBoxes(mw::kStoryMainTextBox, mw::ShapesOfBlocks({first, second}));

    EXPECT_EQ(StoryText(*deep), u"Deep");
    EXPECT_EQ(StoryText(*near), u"Near");
    EXPECT_EQ(StoryText(*lone), u"Lone");
    for (const auto& s : {deep, near, lone}) {
        EXPECT_TRUE(s->textBoxContent.empty());
        EXPECT_EQ(s->flags & mw::CFIShape::kHasTextBox, 0u);
    }
    // Groups carry no story of their own; an ignored group's subtree is not
    // visited.
    EXPECT_TRUE(outer->blocks.empty());
    EXPECT_TRUE(inner->blocks.empty());
    EXPECT_TRUE(skipped->blocks.empty());
    EXPECT_EQ(skipped->textBoxContent, Captured(u"Skipped"));
    EXPECT_NE(skipped->flags & mw::CFIShape::kHasTextBox, 0u);
}

}  // namespace
