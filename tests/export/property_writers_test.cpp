#include <gtest/gtest.h>

#include <string>

#include "export/property_writers.h"

namespace {

using namespace mw;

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

}  // namespace
