/*
 * Reads small table styles as XML and checks the token lists the import keeps of them. The token
 * tests pin the exact words and show which input is skipped. The round-trip tests apply a list to
 * a fresh attribute set and check the fields, so writer and applier must agree on codes, units and
 * fallbacks. Each body goes through StyleTokens, which wraps it in a w:style, runs the import and
 * takes the wanted list from the style record.
 */
#include <gtest/gtest.h>

#include <array>

#include "import/props/token_list.h"
#include "support/importfmt_harness.h"

namespace mw {
namespace {

using E = ElementCode;
using A = AttributeCode;
using mwtest::FormattingImport;

uint32_t W(ElementCode code) {
    return WordToken(code);
}
uint32_t W(AttributeCode code) {
    return WordToken(code);
}

// The property list a table style keeps of `body` given as its `element`
// (pPr, rPr, tblPr, trPr or tcPr), with the run-property masks it took.
struct StyleList {
    PropertyTokenList tokens;
    std::array<uint32_t, 2> runMasks{};
};
StyleList StyleTokens(ElementCode element, const std::u16string& body, bool strict = false) {
    const std::u16string name(ElementName(element));
    FormattingImport import;
    import.ReadChildren(&CImport::OnStylesChild,
                        u"<w:style w:type=\"table\" w:styleId=\"S\"><w:" + name + u">" + body +
                            u"</w:" + name + u"></w:style>",
                        strict);
    const StyleRecord* style = import.styles_.At(1);
    EXPECT_NE(style, nullptr);
    // EXPECT_NE records the failure but does not leave the function, and the ASSERT forms cannot
    // be used where a value is returned. This return keeps a null style from being read.
    if (style == nullptr) return {};
    switch (element) {
        case E::pPr:
            return {style->pPr, style->runMasks};
        case E::rPr:
            return {style->rPr, style->runMasks};
        case E::tblPr:
            return {style->tblPr, style->runMasks};
        case E::trPr:
            return {style->trPr, style->runMasks};
        // Any code without a case above gets the tcPr list, so a further element needs a case of
        // its own.
        default:
            return {style->tcPr, style->runMasks};
    }
}
PropertyTokenList Tokens(ElementCode element, const std::u16string& body, bool strict = false) {
    return StyleTokens(element, body, strict).tokens;
}

TEST(TokenWritersTest, ParagraphEntriesHaveTheirWords) {
    EXPECT_EQ(Tokens(E::pPr, u"<w:keepNext/><w:ind w:left=\"720\" w:hanging=\"360\"/>"),
              (PropertyTokenList{W(E::keepNext), 1, W(E::ind), W(A::left), 720, W(A::hanging), 360,
                                 kTokenEnd}));
    // A side whose val is unknown is still written, with 0xFFFFFFFF as the value, while foo, which
    // is no side, leaves nothing. The last two words close bottom and then pBdr.
    EXPECT_EQ(Tokens(E::pPr,
                     u"<w:pBdr><w:top w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"bogus\"/>"
                     u"<w:foo w:val=\"single\"/></w:pBdr>"),
              (PropertyTokenList{W(E::pBdr), W(E::top), W(A::val), 143, W(A::sz), 4, kTokenEnd,
                                 W(E::bottom), W(A::val), 0xFFFFFFFF, kTokenEnd, kTokenEnd}));
    // Hanging with a minus sign, a value that does not parse, and unknown
    // elements (rStyle in rPr, pStyle in pPr) store nothing.
    EXPECT_EQ(
        Tokens(E::pPr, u"<w:pStyle w:val=\"x\"/><w:ind w:hanging=\"-360\" w:firstLine=\"x\"/>"),
        (PropertyTokenList{W(E::ind), W(A::hanging), 360, kTokenEnd}));
    // numPr writes no word of its own; its children become plain entries. jc with an unknown name
    // and outlineLvl without a val are left out.
    EXPECT_EQ(Tokens(E::pPr,
                     u"<w:jc w:val=\"middle\"/><w:outlineLvl/><w:numPr><w:ilvl w:val=\"2\"/>"
                     u"<w:numId w:val=\"7\"/></w:numPr>"),
              (PropertyTokenList{W(E::ilvl), 2, W(E::numId), 7}));
}

TEST(TokenWritersTest, RunEntriesAndMasks) {
    // The colour's bytes are turned round: FF0000 is stored as 0x0000FF, with red lowest. A size
    // of 0 is skipped, and so is a shd whose single attribute is unknown, which leaves no empty
    // group. A themeShade that does not parse is written as 0xFFFFFFFF instead.
    const StyleList list =
        StyleTokens(E::rPr,
                    u"<w:rStyle w:val=\"Strong\"/><w:sz w:val=\"0\"/><w:szCs w:val=\"28\"/>"
                    u"<w:b/><w:shd w:foo=\"1\"/><w:color w:val=\"FF0000\" "
                    u"w:themeColor=\"accent1\" w:themeShade=\"zz\"/><w:u w:val=\"dotted\"/>");
    EXPECT_EQ(list.tokens,
              (PropertyTokenList{W(E::szCs), 28, W(E::b), 1, W(E::color), W(A::val), 0x0000FF,
                                 W(A::themeColor), 0, W(A::themeShade), 0xFFFFFFFF, kTokenEnd,
                                 W(E::u), W(A::val), 8, kTokenEnd}));
    // The two words together hold four bits, as many as the list has entries.
    EXPECT_EQ(list.runMasks[0], 0x4u | 0x80u | 0x10u);
    EXPECT_EQ(list.runMasks[1], 0x2u);
}

TEST(TokenWritersTest, WidthsAndCellMargins) {
    // Percentages are stored in fiftieths, so 50% becomes 50 * 50 = 2500. A w of 0 and a w of 5%
    // under type dxa are left out, and those groups carry their type alone. The last word closes
    // tblCellMar.
    EXPECT_EQ(
        Tokens(E::tblPr,
               u"<w:tblW w:w=\"50%\" w:type=\"pct\"/><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
               u"<w:tblCellMar><w:start w:w=\"108\" w:type=\"dxa\"/>"
               u"<w:top w:w=\"5%\" w:type=\"dxa\"/></w:tblCellMar>"),
        (PropertyTokenList{
            W(E::tblW), W(A::w), 2500,      W(A::type),       3,           kTokenEnd, W(E::tblInd),
            W(A::type), 1,       kTokenEnd, W(E::tblCellMar), W(E::start), W(A::w),   108,
            W(A::type), 1,       kTokenEnd, W(E::top),        W(A::type),  1,         kTokenEnd,
            kTokenEnd}));
}

// The list written from a w:pPr and applied to a fresh set gives what the
// element says, in either namespace.
TEST(TokenRoundTripTest, ParagraphPropertiesApplyAsWritten) {
    const std::u16string body =
        u"<w:keepLines/><w:widowControl w:val=\"0\"/><w:bidi w:val=\"on\"/>"
        u"<w:jc w:val=\"center\"/><w:outlineLvl w:val=\"2\"/>"
        u"<w:spacing w:before=\"120\" w:after=\"0.5in\" w:line=\"360\" w:lineRule=\"auto\" "
        u"w:afterAutospacing=\"1\"/>"
        u"<w:ind w:start=\"1440\" w:end=\"-20\" w:firstLine=\"1cm\"/>"
        u"<w:tabs><w:tab w:val=\"right\" w:pos=\"9000\" w:leader=\"dot\"/>"
        u"<w:tab w:val=\"bar\" w:pos=\"100\"/><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"
        u"<w:pBdr><w:bottom w:val=\"double\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\" "
        u"w:shadow=\"x\"/></w:pBdr>"
        u"<w:shd w:val=\"pct25\" w:color=\"000000\" w:fill=\"FFFFFF\" w:themeFill=\"bogus\"/>"
        u"<w:textDirection w:val=\"tbRl\"/><w:numPr><w:numId w:val=\"3\"/></w:numPr>";
    for (const bool strict : {false, true}) {
        // Made anew in each pass, so the strict pass cannot lean on values left by the other.
        ParaAttrSet attrs;
        attrs.ApplyTokens(Tokens(E::pPr, body, strict));
        EXPECT_EQ(attrs.flags, kParaKeepLines | kParaBidi | kParaAfterAutospacing) << strict;
        EXPECT_EQ(attrs.jc, kJcCenter);
        EXPECT_EQ(attrs.outlineLevel, 2u);
        EXPECT_EQ(attrs.before, 120u);
        // Lengths with a unit become twentieths of a point: 0.5in is 0.5 * 1440 = 720, and the 1cm
        // below is 1440 / 2.54, rounded to 567.
        EXPECT_EQ(attrs.after, 720u);
        EXPECT_EQ(attrs.line, 360);
        EXPECT_EQ(attrs.lineRule, kLineAuto);
        EXPECT_EQ(attrs.start, 1440);
        EXPECT_EQ(attrs.end, -20);
        EXPECT_EQ(attrs.firstLine, 567u);
        // Three tabs go in and two come out, because the bar tab is not kept. The stops are
        // ordered by position, so 720 comes before 9000 although it was written last.
        ASSERT_EQ(attrs.tabs.size(), 2u);
        EXPECT_EQ(attrs.tabs[0], (TabStop{720, kTabLeft, kLeaderNone}));
        EXPECT_EQ(attrs.tabs[1], (TabStop{9000, kTabRight, kLeaderDot}));
        const Border& bottom = attrs.borders[kSideBottom];
        EXPECT_EQ(bottom.kind, kBorderDouble);
        EXPECT_EQ(bottom.sz, 6u);
        EXPECT_EQ(bottom.space, 20u);
        EXPECT_EQ(bottom.colour, kAutoColour);
        // The shadow value x is no usual on/off word, yet it counts as on.
        EXPECT_EQ(bottom.flags, Border::kShadow);
        EXPECT_EQ(attrs.borders[kSideTop].kind, kBorderNone);
        EXPECT_EQ(attrs.shading.pattern, 10);
        EXPECT_EQ(attrs.shading.colour, 0u);
        EXPECT_EQ(attrs.shading.fill, 0xFFFFFFu);
        EXPECT_EQ(attrs.shading.themeFill, kThemeColourNone);
        EXPECT_EQ(attrs.textDirection, 9);
        EXPECT_EQ(attrs.numId, 3u);
    }
}

TEST(TokenRoundTripTest, RunPropertiesApplyAsWritten) {
    const std::u16string body =
        u"<w:b/><w:i w:val=\"false\"/><w:caps/><w:vanish/><w:sz w:val=\"24\"/>"
        u"<w:szCs w:val=\"11pt\"/><w:color w:val=\"00FF00\"/><w:highlight w:val=\"yellow\"/>"
        u"<w:position w:val=\"-4\"/><w:spacing w:val=\"40000\"/><w:w w:val=\"700\"/>"
        u"<w:u w:val=\"words\"/><w:vertAlign w:val=\"superscript\"/>"
        u"<w:lang w:val=\"en-US\" w:bidi=\"xx-nonsense-tag-that-fails\"/>"
        u"<w:rFonts w:hint=\"eastAsia\" w:asciiTheme=\"minorHAnsi\"/>";
    for (const bool strict : {false, true}) {
        CharAttrSet attrs;
        attrs.ApplyTokens(Tokens(E::rPr, body, strict), 0);
        EXPECT_EQ(attrs.flags, kRunBold | kRunCaps | kRunVanish) << strict;
        EXPECT_EQ(attrs.size, 24u);
        // Sizes are in half points, so 11pt becomes 22.
        EXPECT_EQ(attrs.csSize, 22u);
        EXPECT_EQ(attrs.colour, 0x00FF00u);
        // Yellow is FFFF00 in red, green, blue order; with red lowest it is 0x00FFFF.
        EXPECT_EQ(attrs.highlight, 0x00FFFFu);
        EXPECT_EQ(attrs.position, -4);
        // Numbers that are too large are cut to a limit, not dropped: 40000 becomes 31680, and the
        // scale of 700 below becomes 600.
        EXPECT_EQ(attrs.spacing, 31680);
        EXPECT_EQ(attrs.scale, 600u);
        EXPECT_EQ(attrs.underline, 17u);
        EXPECT_EQ(attrs.vertAlign, 2u);
        EXPECT_EQ(attrs.languages[0], 0x409u);
        EXPECT_EQ(attrs.fonts.hint, 2u);
        EXPECT_EQ(attrs.fonts.themeFonts[kFontAscii], 7);
    }
}

}  // namespace
}  // namespace mw
