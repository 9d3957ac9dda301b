// Documents past the host's limits: the import keeps all the text and as many
// comments, sections and bookmarks as the host can number, and drops only
// the excess.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_buffer_reader.h"
#include "support/hostile_inputs.h"
#include "support/imported_document.h"

namespace {

constexpr uint32_t kHostLimit = 0xFFFF;

// The number of records of one counted section over the main story's blocks.
std::vector<const mw::HostBufferReader*> Blocks(const mwtest::ImportedDocument& doc) {
    std::vector<const mw::HostBufferReader*> out;
    for (size_t i = 0; i < doc.MainStory().Count(); ++i) out.push_back(doc.MainStory().At(i));
    return out;
}

template <typename Member>
uint64_t CountInMainStory(const mwtest::ImportedDocument& doc, Member member) {
    uint64_t n = 0;
    for (const mw::HostBufferReader* block : Blocks(doc)) n += (block->*member).count;
    return n;
}

TEST(HostLimits, CommentsPastTheLimitKeepTheWholeMainStory) {
    constexpr uint32_t kComments = 100000;
    mwtest::ImportedDocument doc(mwtest::ManyCommentsDocx(kComments));
    ASSERT_EQ(doc.Code(), 0);
    const std::u16string text = doc.MainText();
    EXPECT_TRUE(text.starts_with(u"p0"));
    EXPECT_NE(text.find(u"p99999"), std::u16string::npos);
    EXPECT_EQ(CountInMainStory(doc, &mw::HostBufferReader::paragraphs) >= kComments, true);
    // Comment ranges split at block ends count once per piece: at least the
    // host's limit of comments are there, numbered up to it.
    uint32_t highest = 0;
    uint64_t ranges = 0;
    for (const mw::HostBufferReader* block : Blocks(doc)) {
        for (uint32_t i = 0; i < block->commentRanges.count; ++i) {
            highest = std::max<uint32_t>(highest, block->CommentRange(i).id);
            ++ranges;
        }
    }
    EXPECT_EQ(highest, kHostLimit);
    EXPECT_GE(ranges, kHostLimit);
}

TEST(HostLimits, SectionsPastTheLimitMergeIntoTheLast) {
    constexpr uint32_t kSections = 100000;
    mwtest::ImportedDocument doc(mwtest::ManySectionsDocx(kSections));
    ASSERT_EQ(doc.Code(), 0);
    EXPECT_EQ(doc.View().sections.size(), kHostLimit);
    const std::u16string text = doc.MainText();
    EXPECT_NE(text.find(u"s99999"), std::u16string::npos);
    EXPECT_NE(text.find(u"end"), std::u16string::npos);
}

TEST(HostLimits, BookmarksPastTheLimitInOneParagraphKeepTheText) {
    constexpr uint32_t kBookmarks = 70000;
    mwtest::ImportedDocument doc(mwtest::BookmarksInOneParagraphDocx(kBookmarks));
    ASSERT_EQ(doc.Code(), 0);
    const std::u16string text = doc.MainText();
    EXPECT_EQ(std::count(text.begin(), text.end(), u'w'), kBookmarks);
    EXPECT_NE(text.find(u"after"), std::u16string::npos);
    // Bookmarks reach the host as marks, at most the limit in one block.
    EXPECT_GE(CountInMainStory(doc, &mw::HostBufferReader::marks), kHostLimit);
    for (const mw::HostBufferReader* block : Blocks(doc)) EXPECT_LE(block->marks.count, kHostLimit);
}

}  // namespace
