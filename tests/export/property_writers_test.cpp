#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/parts/styles_export.h"
#include "export/property_writers.h"
#include "host/le_bytes.h"
#include "support/host_story_builder.h"
#include "support/text_count.h"
#include "xml/zel_dom_tree.h"

namespace {

using namespace mw;
using hostfmt::St16;
using hostfmt::St32;

TEST(PropertyValues, Colours) {
    struct Case {
        uint32_t colour;
        bool hash;
        std::u16string text;
    } cases[] = {
        {0x00123456, false, u"563412"}, {0x00123456, true, u"#563412"},
        {0x00000000, false, u"000000"}, {0x00FFFFFF, false, u"FFFFFF"},
        {0x40000000, false, u"auto"},   {0x50000000, false, u"auto"},
        {0x80000000, true, u"auto"},    {0xFF000000, false, u"auto"},
        {0x0000000A, false, u"0A0000"},
    };
    for (const auto& c : cases) {
        std::u16string out = u"stale";
        FormatColourText(c.colour, out, c.hash);
        EXPECT_EQ(c.text, out) << std::hex << c.colour;
    }
}

TEST(PropertyValues, BorderWidthAndSpacing) {
    struct Case {
        uint32_t twips, eighths;
    } widths[] = {{0, 0},           {1, 1},  {2, 1},     {3, 1},       {4, 2},
                  {5, 2},           {15, 6}, {700, 255}, {65535, 255}, {0x20000000, 255},
                  {0xFFFFFFFF, 255}};
    for (const auto& c : widths) EXPECT_EQ(c.eighths, BorderWidthEighths(c.twips)) << c.twips;
    struct Space {
        uint32_t twips, points;
    } spaces[] = {{0, 0}, {9, 0}, {10, 1}, {20, 1}, {30, 2}, {620, 31}, {700, 31}};
    for (const auto& c : spaces) EXPECT_EQ(c.points, BorderSpacePoints(c.twips)) << c.twips;
}

TEST(PropertyValues, FontSizesFromEitherSignOfHeight) {
    struct Case {
        int32_t height;
        uint32_t halfPoints;
    } cases[] = {{-241, 24}, {-240, 24}, {-4, 1},   {-1, 1},       {0, 0},
                 {241, 24},  {4, 1},     {200, 20}, {-32768, 3277}};
    for (const auto& c : cases) EXPECT_EQ(c.halfPoints, FontSizeHalfPoints(c.height)) << c.height;
}

TEST(PropertyValues, Positions) {
    struct Case {
        int32_t twips, halfPoints;
    } cases[] = {{-15, -2}, {14, 1}, {15, 2}, {-14, -1}, {0, 0}, {-5, -1}, {4, 0}, {-4, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.halfPoints, PositionHalfPoints(c.twips)) << c.twips;
}

TEST(PropertyValues, LineSpacing) {
    struct Case {
        uint16_t value;
        bool exact;
        uint32_t line;
        std::u16string rule;
    } cases[] = {
        {100, false, 240, u"auto"},          {200, false, 480, u"auto"},
        {150, true, 360, u"auto"},           {20000, false, 31680, u"auto"},
        {0x8000 | 360, true, 360, u"exact"}, {0x8000 | 360, false, 360, u"atLeast"},
        {0xFFFF, true, 31680, u"exact"},     {0, false, 0, u"auto"},
    };
    for (const auto& c : cases) {
        const auto v = ConvertLineSpacing(c.value, c.exact);
        EXPECT_EQ(c.line, v.line) << c.value;
        EXPECT_EQ(c.rule, std::u16string(v.rule)) << c.value;
    }
}

TEST(PropertyValues, UnderlineTabsAlignmentOutline) {
    struct U {
        uint8_t code;
        std::u16string val;
    } underlines[] = {{1, u"single"}, {2, u"double"}, {8, u"wave"}, {6, u"words"},
                      {4, u"words"},  {3, u"none"},   {16, u"none"}};
    for (const auto& c : underlines) EXPECT_EQ(c.val, UnderlineValue(c.code)) << int(c.code);

    struct T {
        uint8_t type;
        std::u16string val;
    } types[] = {{1, u"left"},  {2, u"right"},  {3, u"center"}, {4, u"decimal"},
                 {5, u"right"}, {32, u"clear"}, {0, u"left"},   {9, u"left"}};
    for (const auto& c : types) EXPECT_EQ(c.val, TabTypeValue(c.type)) << int(c.type);

    struct L {
        uint8_t code;
        std::u16string val;
    } leaders[] = {{0, u""},       {1, u"dot"},        {2, u"middleDot"},
                   {3, u"hyphen"}, {4, u"underscore"}, {5, u""}};
    for (const auto& c : leaders) EXPECT_EQ(c.val, TabLeaderValue(c.code)) << int(c.code);

    struct J {
        uint16_t flags;
        bool rtl;
        std::u16string val;
    } jcs[] = {{0x0000, false, u"left"},         {0x0000, true, u"right"},
               {0x4000, false, u"right"},        {0x4000, true, u"left"},
               {0x8000, true, u"center"},        {0xC000, false, u"both"},
               {0xC200, false, u"mediumKashida"}};
    for (const auto& c : jcs) EXPECT_EQ(c.val, JustificationValue(c.flags, c.rtl)) << c.flags;

    EXPECT_EQ(9u, OutlineLevelValue(0));
    EXPECT_EQ(0u, OutlineLevelValue(1));
    EXPECT_EQ(8u, OutlineLevelValue(9));
    EXPECT_EQ(8u, OutlineLevelValue(12));
}

// ---------------------------------------------------------------------------
// The writers against a paragraph style

// A paragraph style "Body" with the character format `cf`, LCID `language`,
// automatic colour, no shading and the tab stops `tabs` (positions of left
// stops; the rest of the 14 slots empty).
std::vector<uint8_t> BodyStyle(const HostCharFormat& cf, uint16_t language,
                               const std::vector<uint16_t>& tabs) {
    const std::u16string name = u"Body";
    const uint32_t nameBytes = uint32_t(name.size() + 1) * 2;
    std::vector<uint8_t> r(hoststyle::kHeadSize + nameBytes, 0);
    St32(r.data() + hoststyle::kSize, uint32_t(r.size()));
    St16(r.data() + hoststyle::kType, hoststyle::kTypeParagraph);
    St16(r.data() + hoststyle::kNameBytes, uint16_t(nameBytes));
    std::memcpy(r.data() + hoststyle::kCharFormat, cf.bytes.data(), cf.bytes.size());
    St32(r.data() + hoststyle::kColour, 0x40000000);
    St32(r.data() + hoststyle::kShading, 0x50000000);
    St16(r.data() + hoststyle::kLanguage, language);
    const HostParaFormat pf = mwtest::ParaFormat();
    std::memcpy(r.data() + hoststyle::kParaFormat, pf.bytes.data(), 20);
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        uint8_t* slot = r.data() + hoststyle::kTabSlots + 3 * i;
        slot[0] = 1;
        St16(slot + 1, i < tabs.size() ? tabs[i] : HostParaFormat::kDefaultTabPosition);
    }
    for (size_t i = 0; i < name.size(); ++i) St16(r.data() + hoststyle::kHeadSize + 2 * i, name[i]);
    return r;
}

// The 14 left stops every `interval` twips from `interval` on.
HostParaFormat WithStops(HostParaFormat f, uint16_t interval) {
    for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
        uint8_t* tab = &f.bytes[HostParaFormat::kTabs + 4 * i];
        tab[0] = 0;
        tab[1] = 1;
        St16(tab + 2, uint16_t(interval * (i + 1)));
    }
    return f;
}

class StyledWriters {
  public:
    StyledWriters(const HostCharFormat& styleFormat, uint16_t styleLanguage,
                  const std::vector<uint16_t>& styleTabs)
        : exporter_(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr),
          styleBytes_(BodyStyle(styleFormat, styleLanguage, styleTabs)) {
        EXPECT_TRUE(HostStyleRecord::DecodeFrom(
            styleBytes_.data(), styleBytes_.data() + styleBytes_.size(), &style_.record));
        exporter_.paragraph.style = &style_;
        exporter_.paragraph.borderColour = style_.borderColour;
        exporter_.paragraph.shadingColour = style_.shadingColour;
    }

    // What the paragraph writer adds for a paragraph of `format` in the style.
    std::string ParagraphProperties(const HostParaFormat& format) {
        exporter_.paragraph.working = format;
        return Write([&](DomNode* pPr) { exporter_.WriteParagraphProperties(pPr, nullptr); });
    }

    // What the run writer adds for a run of `format` and LCID `language`.
    std::string RunProperties(const HostCharFormat& format, uint16_t language) {
        exporter_.run.record.language = language;
        return Write(
            [&](DomNode* rPr) { exporter_.WriteRunProperties(rPr, &format, nullptr, nullptr); });
    }

  private:
    template <typename F>
    std::string Write(F fill) {
        std::shared_ptr<CZelDomTree> tree;
        CZelDomTree::Create(tree, nullptr);
        CZelDomTree::AddRootElement(tree.get(), ElementCode::document, u"w", kWordNamespace, {},
                                    nullptr);
        fill(AddW(tree.get(), ElementCode::pPr));
        CZelDomTree::Finish(tree.get());
        std::string xml;
        CZelDomTree::SaveToStream(tree.get(), xml);
        std::erase_if(xml, [](char c) { return c == '\n' || c == '\t'; });
        const size_t from = xml.find("<w:pPr>");
        if (from == std::string::npos) return {};
        return xml.substr(from + 7, xml.find("</w:pPr>") - from - 7);
    }

    CExporter exporter_;
    std::vector<uint8_t> styleBytes_;
    ExportStyleEntry style_;
};

using mwtest::Count;

// Only the stops the style does not hold are written, each stop of the
// paragraph's own: the default stops the import fills in stand in the host
// format like any other, so a style without them gives all 14.
TEST(PropertyWriters, TabStopsTheStyleDoesNotHold) {
    const HostCharFormat cf = mwtest::CharFormat(-240);
    const HostParaFormat stops = WithStops(mwtest::ParaFormat(), 720);
    StyledWriters without(cf, 1033, {});
    EXPECT_EQ(Count(without.ParagraphProperties(stops), "<w:tab w:val=\"left\""), 14u);

    StyledWriters same(cf, 1033, {720, 1440, 2160, 2880, 3600, 4320, 5040, 5760, 6480, 7200,
                                  7920, 8640, 9360, 10080});
    EXPECT_EQ(same.ParagraphProperties(stops), "");

    // A stop of the style that the paragraph lacks is cleared.
    StyledWriters more(cf, 1033, {500});
    EXPECT_EQ(Count(more.ParagraphProperties(stops), "<w:tab "), 15u);
    EXPECT_NE(more.ParagraphProperties(stops).find("<w:tab w:val=\"clear\" w:pos=\"500\"/>"),
              std::string::npos);
}

// The base language of a paragraph style is 0 whatever the style's own, so a
// run in the style's language still names it, and nothing else that equals the
// style is written.
TEST(PropertyWriters, RunLanguageAgainstAParagraphStyle) {
    const HostCharFormat cf = mwtest::CharFormat(-240);
    StyledWriters w(cf, 1033, {});
    EXPECT_EQ(w.RunProperties(cf, 1033),
              "<w:lang w:val=\"en-US\" w:eastAsia=\"en-US\" w:bidi=\"en-US\"/>");
    // A run without a language equals the base: nothing.
    EXPECT_EQ(w.RunProperties(cf, 0), "");
}

// A format without a height writes no size (w:sz 0 would shrink the text to
// nothing); a positive height is a size like a negative one.
TEST(PropertyWriters, RunSizeOnlyFromAHeight) {
    StyledWriters w(mwtest::CharFormat(-240), 1033, {});
    const std::string none = w.RunProperties(mwtest::CharFormat(0), 1033);
    EXPECT_EQ(none.find("<w:sz"), std::string::npos) << none;
    const std::string positive = w.RunProperties(mwtest::CharFormat(200), 1033);
    EXPECT_NE(positive.find("<w:sz w:val=\"20\"/>"), std::string::npos) << positive;
}

}  // namespace
