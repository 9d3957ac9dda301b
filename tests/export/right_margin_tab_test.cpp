// Right-margin tab stops: inside an open table cell the stop stands at the
// cell's width less its inner margins, elsewhere at the section's text width.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/parts/styles_export.h"
#include "export/property_writers.h"
#include "host/host_block_format.h"
#include "host/le_bytes.h"
#include "host/tblock.h"
#include "support/host_story_builder.h"
#include "xml/zel_dom_tree.h"

namespace {

using namespace mw;
using hostfmt::St16;
using hostfmt::St32;

// A host cell record of `width` and a cell format with the inner margins.
struct HostCell {
    std::array<uint8_t, hostblock::kCellRecordSize> cell{};
    std::array<uint8_t, hostblock::kTableRecordBaseSize> format{};
    HostCell(uint32_t width, int16_t innerLeft, int16_t innerRight) {
        St32(&cell[HostCellRecord::kWidth], width);
        St16(&format[8], uint16_t(innerLeft));
        St16(&format[12], uint16_t(innerRight));
    }
};

TEST(RightMarginTab, PositionOfTheCellOrTheSection) {
    struct Case {
        const char* what;
        bool inCell;
        uint32_t width;
        int16_t left, right;
        int32_t section;
        int32_t position;
    };
    const Case cases[] = {
        {"section text width", false, 0, 0, 0, 8640, 8640},
        {"cell less its inner margins", true, 4000, 100, 150, 8640, 3750},
        {"cell without margins", true, 2000, 0, 0, 8640, 2000},
        {"margins wider than the cell", true, 200, 108, 108, 8640, -16},
        {"a wide section is cut", false, 0, 0, 0, 40000, 32766},
        {"a wide cell is cut", true, 0xFFFFFFFF, 0, 0, 8640, 32766},
        {"no section", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const HostCell cell(c.width, c.left, c.right);
        EXPECT_EQ(RightMarginTabPosition(c.inCell ? cell.cell.data() : nullptr,
                                         c.inCell ? cell.format.data() : nullptr, c.section),
                  c.position)
            << c.what;
    }
}

// A paragraph style record without tabs of its own.
std::vector<uint8_t> StyleRecord() {
    const std::u16string name = u"Body";
    const uint32_t nameBytes = uint32_t(name.size() + 1) * 2;
    std::vector<uint8_t> r(hoststyle::kHeadSize + nameBytes, 0);
    St32(r.data() + hoststyle::kSize, uint32_t(r.size()));
    St16(r.data() + hoststyle::kType, hoststyle::kTypeParagraph);
    St16(r.data() + hoststyle::kNameBytes, uint16_t(nameBytes));
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        St16(r.data() + hoststyle::kParaFormat + 21 + 3 * i, HostParaFormat::kDefaultTabPosition);
    }
    for (size_t i = 0; i < name.size(); ++i) St16(r.data() + hoststyle::kHeadSize + 2 * i, name[i]);
    return r;
}

// A block of one paragraph that fills the one cell of a table; the cell is
// `width` wide with inner margins of 100 and 150 twips.
std::shared_ptr<TBlock> CellBlock(uint32_t width) {
    HostStoryOwner owner;
    TextStore s(owner);
    mwtest::AppendParagraph(s, u"in the cell", mwtest::CharFormat(-240), mwtest::ParaFormat());
    TableRecord80 format;
    St16(&format.bytes[8], 100);
    St16(&format.bytes[12], 150);
    TableCell cell;
    cell.start = 1;
    cell.end = s.TextLength();
    cell.width = width;
    cell.tableRecord = uint16_t(InternRecord80(s.tables.tableRecords, format, false));
    s.tables.cells.push_back(cell);
    s.tables.grids.push_back(TableGridEntry{1, 1, 0, 1, 0});
    mwtest::Finish(s);
    TBlockList blocks;
    s.WriteBlock(blocks);
    return blocks.front();
}

// The w:tabs the paragraph writer gives a styled paragraph whose one stop is
// a right-margin stop, with or without an open cell.
std::string TabsOfParagraph(bool cellOpen, uint32_t cellWidth) {
    const std::shared_ptr<TBlock> block = CellBlock(cellWidth);
    HostBufferReader reader;
    reader.Attach(block->bytes.Data(), block->bytes.Data() + block->Size(), 0);

    CExporter exporter(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr);
    const std::vector<uint8_t> styleBytes = StyleRecord();
    ExportStyleEntry style;
    EXPECT_TRUE(HostStyleRecord::DecodeFrom(styleBytes.data(),
                                            styleBytes.data() + styleBytes.size(), &style.record));
    exporter.sections.resize(1);
    exporter.sections[0].textWidth = 8640;
    exporter.currentSection = &exporter.sections[0];
    exporter.currentBlock = &reader;
    exporter.paragraph.start = 1;
    exporter.paragraph.style = &style;
    exporter.paragraph.working = mwtest::ParaFormat();
    uint8_t* tab = &exporter.paragraph.working.bytes[HostParaFormat::kTabs];
    tab[0] = 1;  // dot leader
    tab[1] = HostParaFormat::kTabKindRightMargin;
    St16(tab + 2, 100);
    for (uint32_t i = 1; i < HostParaFormat::kTabCount; ++i)
        St16(tab + 4 * i + 2, HostParaFormat::kDefaultTabPosition);
    if (cellOpen) exporter.flags |= kExpCellOpen;

    std::shared_ptr<CZelDomTree> tree;
    CZelDomTree::Create(tree, nullptr);
    CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kWordNamespace, {},
                                nullptr);
    DomNode* pPr = AddW(tree.get(), ElementCode::pPr);
    EXPECT_EQ(exporter.WriteParagraphProperties(pPr, nullptr), 1u);
    CZelDomTree::Finish(tree.get());
    std::string xml;
    CZelDomTree::SaveToStream(tree.get(), xml);
    std::erase_if(xml, [](char c) { return c == '\n' || c == '\t'; });
    const size_t from = xml.find("<w:tabs>");
    if (from == std::string::npos) return {};
    return xml.substr(from, xml.find("</w:tabs>") + 9 - from);
}

TEST(RightMarginTab, ParagraphInAnOpenCellStopsAtTheCellsTextWidth) {
    EXPECT_EQ(TabsOfParagraph(false, 4000),
              "<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8640\"/></w:tabs>");
    EXPECT_EQ(TabsOfParagraph(true, 4000),
              "<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"3750\"/></w:tabs>");
    // A cell no wider than its margins drops the stop.
    EXPECT_EQ(TabsOfParagraph(true, 250), "");
}

}  // namespace
