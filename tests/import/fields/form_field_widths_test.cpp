// Form-field widths limited in finished blocks: by the largest width, the
// table cell's inner width and the paragraph's indents, never below the
// minimum.
#include <gtest/gtest.h>

#include <vector>

#include "common/error.h"
#include "host/host_buffer_reader.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "host/text_store.h"
#include "import/fields/form_field_widths.h"
#include "support/host_story_builder.h"
#include "support/importfields_harness.h"

namespace {

using mw::hostfmt::St16;

constexpr uint32_t kMinimum = 30;  // two pixels at 96 DPI
// Larger than any 16-bit field mode, so with this value only the cell and the indents can narrow a
// field.
constexpr uint32_t kLargest = 2147483647;

// Cases fill this in member order, so {3000, {}, 600, 600} is a 3000-wide cell without insets and
// with 600 of indent on each side. An empty {} means no table and no indents.
struct Layout {
    uint32_t cellWidth = 0;  // 0: no table
    // Left and right border widths, left and right margins of the cell.
    int16_t insets[4] = {0, 0, 0, 0};
    int16_t left = 0, right = 0, first = 0;
};

// One paragraph "a" U+0002 "b" whose placeholder run has field mode `mode`
// (and "a" a run of mode `otherMode`), in a one-cell table when the layout
// has a cell; written as one block.
std::vector<uint8_t> Block(const Layout& layout, uint16_t mode, uint16_t otherMode = 0) {
    mw::HostStoryOwner owner;
    mw::TextStore s(owner);
    const mw::HostCharFormat cf = mwtest::CharFormat(-200);
    mw::HostParaFormat pf = mwtest::ParaFormat();
    // The indents are signed but stored as 16-bit patterns; a hanging first indent of -300 is
    // written as 0xFED4.
    St16(&pf.bytes[mw::HostParaFormat::kLeftIndent], uint16_t(layout.left));
    St16(&pf.bytes[mw::HostParaFormat::kRightIndent], uint16_t(layout.right));
    St16(&pf.bytes[mw::HostParaFormat::kFirstIndent], uint16_t(layout.first));
    const uint16_t format = uint16_t(mw::InternCharFormat(s.charFormats, cf, false));
    mw::TextRun run;
    run.format = format;
    run.fieldMode = otherMode;
    // Text goes in before the run that covers it. This order makes "a" run 0 and the placeholder
    // run 1, which the tests index directly.
    s.AppendText(u"a");
    s.AppendRun(run);
    run.fieldMode = mode;
    run.attrId = 1;
    run.runKind = 16;
    s.AppendText(u"\u0002");
    s.AppendRun(run);
    // Ends the paragraph that already holds "a" and the placeholder, so the indents in pf apply to
    // the placeholder too and not just to "b".
    mwtest::AppendParagraph(s, u"b", cf, pf);
    if (layout.cellWidth != 0) {
        mw::TableRecord80 record;
        // The four insets lie four bytes apart, at offsets 0, 4, 8 and 12, in the order of
        // Layout::insets.
        for (int i = 0; i < 4; ++i) St16(&record.bytes[4 * i], uint16_t(layout.insets[i]));
        s.tables.tableRecords.Append(record);
        mw::TableCell cell;
        cell.start = 1;
        cell.end = s.TextLength();
        cell.value12 = layout.cellWidth;
        // Table records are numbered from 1, so this names the record appended just above.
        cell.tableRecord = 1;
        s.tables.cells.push_back(cell);
        s.tables.grids.push_back({1, 1, 0, 1, 0});
    }
    mwtest::Finish(s);
    s.sectionRanges.push_back({1, 1, 0});
    mw::TBlockList out;
    s.WriteBlock(out);
    // Copies the bytes out because the block list dies with this function, and because callers
    // change, cut and join the blocks.
    return std::vector<uint8_t>(out[0]->bytes.Data(), out[0]->bytes.Data() + out[0]->Size());
}

// The field modes of the runs of the block at `at`, in order.
std::vector<uint16_t> Modes(const uint8_t* at, const uint8_t* limit) {
    // Only the block that starts at `at` is read. The limit may lie beyond its end, so a caller
    // can point into a buffer of several blocks and pass the end of the whole buffer.
    mw::HostBufferReader r;
    r.Attach(at, limit, 0);
    std::vector<uint16_t> modes;
    for (uint32_t i = 0; i < r.runs.count; ++i) modes.push_back(r.Run(i).fieldMode);
    return modes;
}

TEST(FormFieldWidths, LimitedByLargestWidthCellAndIndents) {
    struct Case {
        const char* name;
        Layout layout;
        uint16_t mode;
        uint32_t maxWidth;
        uint16_t expected;
    };
    // The available width is the cell less its insets, or the largest width, less the indents:
    // 3000 - 15 - 15 - 108 - 108 = 2754, and 1200 - 300 - 200 - 100 = 600. Negative insets and a
    // negative first indent take nothing off and add nothing. Where the indents use up the cell,
    // 1000 - 600 - 600, the minimum applies, and it even raises a field of 10 to 30.
    const Case cases[] = {
        {"no cell, largest width: kept", {}, 5000, kLargest, 5000},
        {"wider than the largest width", {}, 5000, 1200, 1200},
        {"largest width below the minimum", {}, 5000, 10, kMinimum},
        {"indents narrow the largest width", {0, {}, 300, 200, 100}, 5000, 1200, 600},
        {"a hanging indent does not narrow", {0, {}, 300, 0, -300}, 5000, 1200, 900},
        {"cell less borders and margins", {3000, {15, 15, 108, 108}}, 5000, kLargest, 2754},
        {"negative insets count as 0", {3000, {-50, 0, 0, 0}}, 5000, kLargest, 3000},
        {"cell and indents", {3000, {0, 0, 100, 100}, 400, 0, 200}, 5000, kLargest, 2200},
        {"narrower field in a cell: kept", {3000, {}}, 1000, kLargest, 1000},
        {"cell at the minimum", {30, {}}, 5000, kLargest, kMinimum},
        {"indents fill the cell", {1000, {}, 600, 600}, 5000, kLargest, kMinimum},
        {"small field, nothing left: the minimum", {1000, {}, 600, 600}, 10, kLargest, kMinimum},
    };
    for (const Case& c : cases) {
        // The mode 7000 of "a" is above nearly every limit in the table, so a pass that also
        // narrowed ordinary runs would show up.
        std::vector<uint8_t> bytes = Block(c.layout, c.mode, 7000);
        mw::LimitFormFieldWidths(bytes.data(), bytes.size(), 1, c.maxWidth, kMinimum);
        const std::vector<uint16_t> modes = Modes(bytes.data(), bytes.data() + bytes.size());
        ASSERT_GE(modes.size(), 2u) << c.name;
        EXPECT_EQ(modes[1], c.expected) << c.name;
        // A run without the placeholder keeps its mode.
        EXPECT_EQ(modes[0], 7000) << c.name;
    }
}

// Each placeholder takes the width of its own run and the indents of its own
// paragraph; runs without text are passed over.
TEST(FormFieldWidths, EachPlaceholderHasItsOwnRunAndParagraph) {
    mw::HostStoryOwner owner;
    mw::TextStore s(owner);
    const mw::HostCharFormat cf = mwtest::CharFormat(-200);
    const uint16_t format = uint16_t(mw::InternCharFormat(s.charFormats, cf, false));
    // Appends one placeholder with a run of its own; the id lets the final check tell the runs
    // apart after the block is written.
    auto field = [&](uint16_t mode, uint16_t id) {
        mw::TextRun run;
        run.format = format;
        run.fieldMode = mode;
        run.attrId = id;
        s.AppendText(u"\u0002");
        s.AppendRun(run);
    };
    field(4000, 1);
    mw::TextRun empty;
    empty.format = format;
    empty.attrId = 9;
    empty.fieldMode = 1;
    // This run starts where the run of "x" starts, so matching runs to characters must skip it;
    // otherwise later placeholders could be given the wrong run.
    s.AppendRun(empty);  // no text
    mwtest::AppendRunText(s, u"x", cf);
    field(6000, 2);
    // Closes the paragraph of fields 1 and 2 with no indent; field 3 falls into the next one,
    // whose indent of 2000 leaves 5000 - 2000 = 3000.
    mwtest::AppendParagraph(s, u"", cf, mwtest::ParaFormat(0));
    field(6000, 3);
    mwtest::AppendParagraph(s, u"", cf, mwtest::ParaFormat(2000));
    mwtest::Finish(s);
    s.sectionRanges.push_back({1, 1, 0});
    mw::TBlockList out;
    s.WriteBlock(out);
    std::vector<uint8_t> bytes(out[0]->bytes.Data(), out[0]->bytes.Data() + out[0]->Size());
    // The result counts changed widths, not placeholders or blocks: 4000 already fits into 5000,
    // while both fields of 6000 are narrowed.
    EXPECT_EQ(mw::LimitFormFieldWidths(bytes.data(), bytes.size(), 1, 5000, kMinimum), 2u);
    mw::HostBufferReader r;
    r.Attach(bytes.data(), bytes.data() + bytes.size(), 0);
    std::vector<std::pair<uint16_t, uint16_t>> modes;  // id, mode
    for (uint32_t i = 0; i < r.runs.count; ++i) {
        const mw::TextRun run = r.Run(i);
        // Runs made by the helpers have id 0 and are left out.
        if (run.attrId != 0) modes.emplace_back(run.attrId, run.fieldMode);
    }
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {1, 4000}, {9, 1}, {2, 5000}, {3, 3000}};
    EXPECT_EQ(modes, expected);
}

TEST(FormFieldWidths, EveryBlockOfTheCountIsScanned) {
    std::vector<uint8_t> bytes = Block({}, 5000);
    // Taken before the other blocks are appended, as it is the offset of the second block.
    const size_t first = bytes.size();
    const std::vector<uint8_t> second = Block({3000, {}}, 4000);
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Its 4000 is also above the limit of 3500, so it would change if the scan went beyond the
    // given count.
    const std::vector<uint8_t> third = Block({}, 4000);
    bytes.insert(bytes.end(), third.begin(), third.end());
    // Two blocks of three: the third stays as it is.
    EXPECT_EQ(mw::LimitFormFieldWidths(bytes.data(), bytes.size(), 2, 3500, kMinimum), 2u);
    EXPECT_EQ(Modes(bytes.data(), bytes.data() + bytes.size())[1], 3500);
    EXPECT_EQ(Modes(bytes.data() + first, bytes.data() + bytes.size())[1], 3000);
    EXPECT_EQ(Modes(bytes.data() + first + second.size(), bytes.data() + bytes.size())[1], 4000);
}

TEST(FormFieldWidths, MalformedBlockFailsWithoutReadingPastIt) {
    std::vector<uint8_t> bytes = Block({}, 5000);
    for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        // Keeps spare capacity from hiding a read past the cut when the test runs under a memory
        // checker.
        part.shrink_to_fit();
        // Empty input is no error: it returns 0 even though one block is asked for.
        if (part.empty()) {
            EXPECT_EQ(mw::LimitFormFieldWidths(part.data(), 0, 1, 100, kMinimum), 0u);
            continue;
        }
        // Reaching ADD_FAILURE means that the cut block was accepted; an exception of another type
        // would leave the test body and fail it as well.
        try {
            mw::LimitFormFieldWidths(part.data(), part.size(), 1, 100, kMinimum);
            ADD_FAILURE() << "a block cut at " << cut << " was read";
        } catch (const mw::exception& e) {
            EXPECT_NE(e.code, 0u);
        }
    }
}

// The story commit limits the widths of the form fields in the blocks it
// writes for the main story; a text box's shape is marked for its layout
// instead.
TEST(FormFieldWidths, StoryCommitLimitsTheWidthsOfItsBlocks) {
    // A text form field of five fillers at 10 points: 500 twips wide.
    const std::u16string body =
        u"<w:p><w:r><w:fldChar w:fldCharType='begin'><w:ffData><w:enabled/></w:ffData>"
        u"</w:fldChar></w:r><w:r><w:instrText> FORMTEXT </w:instrText></w:r>"
        u"<w:r><w:fldChar w:fldCharType='separate'/></w:r><w:r><w:rPr><w:sz w:val='20'/>"
        u"</w:rPr><w:t>\u2002\u2002\u2002\u2002\u2002</w:t></w:r>"
        u"<w:r><w:fldChar w:fldCharType='end'/></w:r></w:p>";
    struct Case {
        uint32_t storyKind;
        uint32_t cellWidth;  // 0: no table
        uint16_t expected;
        bool shapeMarked;
    };
    // An en space is half the type size, so at 10 points, or 200 twips, five of them give the 500.
    // A main-story cell of 300 narrows that, while the text box keeps 500 despite the same cell.
    const Case cases[] = {
        {mw::kStoryMain, 0, 500, false},
        {mw::kStoryMain, 300, 300, false},
        {mw::kStoryMainTextBox, 300, 500, true},
    };
    for (const Case& c : cases) {
        mwtest::FieldHarness h(0, nullptr, c.storyKind);
        mw::CFIShape shape;
        // In the main-story cases the shape is never handed to the harness, so its flag must stay
        // clear and its block list is not looked at.
        if (c.storyKind == mw::kStoryMainTextBox) h.textBoxShape_ = &shape;
        h.Parse(body);
        ASSERT_EQ(h.Text().substr(0, 1), u"\u0002") << c.storyKind;
        // The table is added by hand between the parse and EndStory, because the blocks are
        // written at the commit and the cell must be in the store by then.
        if (c.cellWidth != 0) {
            mw::TextStore& store = *h.store_;
            store.tables.tableRecords.Append(mw::TableRecord80{});
            mw::TableCell cell;
            cell.start = 1;
            cell.end = store.TextLength();
            cell.value12 = c.cellWidth;
            cell.tableRecord = 1;
            store.tables.cells.push_back(cell);
            store.tables.grids.push_back({1, 1, 0, 1, 0});
        }
        ASSERT_TRUE(h.EndStory());
        // The commit puts main-story blocks into the harness and text-box blocks into the shape.
        const mw::TBlockList& blocks = c.storyKind == mw::kStoryMain ? h.mainBlocks_ : shape.blocks;
        ASSERT_EQ(blocks.size(), 1u);
        const uint8_t* bytes = blocks[0]->bytes.Data();
        const std::vector<uint16_t> modes = Modes(bytes, bytes + blocks[0]->Size());
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes[0], c.expected) << c.storyKind << " " << c.cellWidth;
        EXPECT_EQ((shape.anchorFlags & mw::CFIShape::kBlockWithAnchors) != 0, c.shapeMarked);
    }
}

}  // namespace
