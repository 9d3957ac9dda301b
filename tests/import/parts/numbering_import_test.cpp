// The numbering step: level texts split into the host's separators, and
// whole documents whose paragraphs get their host list labels from direct
// numbering, paragraph styles and numbering styles, hostile parts included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "host/host_buffer_reader.h"
#include "host/host_list_label.h"
#include "host/le_bytes.h"
#include "host/host_style_record.h"
#include "import/core/cimport.h"
#include "import/parts/numbering_import.h"
#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_document.h"
#include "support/numbering_fixture.h"

namespace mwtest {
namespace {

using mw::HostListLabel;
using mw::NumLevelRecord;
namespace hl = mw::hostlist;

// ---------------------------------------------------------------------------
// End-of-level rules

struct LevelCase {
    const char16_t* text;
    uint32_t ilvl;
    uint32_t numFmt;
    const char16_t* textAfter;
    // One-based position of the percent sign of the level's own placeholder in the text after the
    // cut, 0 when it has none. "(%1)" gives 2, "Step %1: " gives 6, and "%1.%2." on level 1 gives
    // 4.
    uint32_t ownNumber;
    uint32_t flags;  // kOuterFirst | kSecondNumber | kLegal as expected
    // Characters right next to the own number, 0 when there is none. They are set even when a
    // longer text is pooled: "Step %1: " gives a space and a colon besides its two pooled strings.
    char16_t charBefore, charAfter;
    // Filled only when more than one character stands on that side: "(%1)" needs no pooled text,
    // while "%1.." pools ".." as its suffix.
    const char16_t* prefix;  // pooled text before the own number ("" none)
    const char16_t* suffix;  // pooled text after it
    // A text in which no placeholder was found turns the level into a bullet. "%99" on level 0
    // stays decimal although only "9" is left, because "%9" was a placeholder before it was cut.
    uint32_t numFmtAfter;
};

// Runs EndLevel on one level per row and compares the rewritten text, the split around the own
// number, the flags, the format and the start value. The rows cover ordinary texts, outer and
// deeper placeholders, and malformed ones such as a lone percent sign.
TEST(NumberingLevel, EndOfLevelRulesSplitTheText) {
    constexpr uint32_t D = mw::kNumFmtDecimal, B = mw::kNumFmtBullet;
    constexpr uint32_t O = NumLevelRecord::kOuterFirst, S = NumLevelRecord::kSecondNumber;
    const LevelCase cases[] = {
        {u"%1.", 0, D, u"%1.", 1, 0, 0, u'.', u"", u"", D},
        {u"(%1)", 0, D, u"(%1)", 2, 0, u'(', u')', u"", u"", D},
        {u"Step %1: ", 0, D, u"Step %1: ", 6, 0, u' ', u':', u"Step ", u": ", D},
        // Deeper placeholders go; outer ones mark the level as tiered.
        {u"%1.%2.", 0, D, u"%1..", 1, 0, 0, u'.', u"", u"..", D},
        {u"%1.%2.", 1, D, u"%1.%2.", 4, O, 0, u'.', u"", u"", D},
        {u"%2.%1", 1, D, u"%2.%1", 1, S, 0, u'.', u"", u"", D},
        // No placeholder at all: a bullet; outer placeholders only: kept.
        {u"-", 0, D, u"-", 0, 0, 0, 0, u"", u"", B},
        {u"%1", 2, D, u"%1", 0, 0, 0, 0, u"", u"", D},
        // Hostile placeholders: none of them reads outside the text.
        {u"%99", 0, D, u"9", 0, 0, 0, 0, u"", u"", D},
        {u"%0", 0, D, u"%0", 0, 0, 0, 0, u"", u"", B},
        {u"%", 0, D, u"%", 0, 0, 0, 0, u"", u"", B},
        {u"a%", 0, D, u"a%", 0, 0, 0, 0, u"", u"", B},
        // A bullet level keeps its text, deeper placeholder and start alike.
        {u"%2\u2022", 0, B, u"%2\u2022", 0, 0, 0, 0, u"", u"", B},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(Utf8(c.text) + " on level " + std::to_string(c.ilvl));
        mw::CStringTable pool;
        NumLevelRecord l;
        l.ilvl = c.ilvl;
        l.numFmt = c.numFmt;
        l.lvlText = c.text;
        // Both start values lie below 1, so the check at the end can tell that a numbered level's
        // start is raised to 1 while a bullet's start is left as it was.
        l.start = c.numFmt == B ? -3 : 0;
        mw::ImportLists::EndLevel(l, pool);
        EXPECT_EQ(l.lvlText, c.textAfter);
        EXPECT_EQ(l.ownNumber, c.ownNumber);
        // Only the two order bits are compared; other bits of the flags do not affect the result.
        // "%1.%2." on level 1 has the outer number first, "%2.%1" has it second.
        EXPECT_EQ(l.flags & (O | S), c.flags);
        EXPECT_EQ(l.charBefore, c.charBefore);
        EXPECT_EQ(l.charAfter, c.charAfter);
        // Id 0 stands for no string, so the pool is asked only for other ids and a missing text
        // compares equal to the row's empty one.
        EXPECT_EQ(l.prefixId ? pool.At(l.prefixId) : u"", std::u16string(c.prefix));
        EXPECT_EQ(l.suffixId ? pool.At(l.suffixId) : u"", std::u16string(c.suffix));
        EXPECT_EQ(l.numFmt, c.numFmtAfter);
        // The choice goes by the format the level came in with, not the one it leaves with: "-"
        // enters as decimal and leaves as a bullet, yet its start is still raised from 0 to 1.
        EXPECT_EQ(l.start, c.numFmt == B ? -3 : 1);
    }
}

// A level text made of many deeper placeholders is cut in one pass.
TEST(NumberingLevel, LongTextOfDeeperPlaceholdersIsCutLinearly) {
    mw::CStringTable pool;
    NumLevelRecord l;
    // The text grows to 400,000 characters that must all go, ahead of the three that stay. Erasing
    // the pairs one at a time would shift the remainder 200,000 times, some 40 billion character
    // moves. No time is asserted, so a slow cut shows as a test that hardly ends.
    for (int i = 0; i < 200000; ++i) l.lvlText += u"%9";
    l.lvlText += u"%1.";
    mw::ImportLists::EndLevel(l, pool);
    EXPECT_EQ(l.lvlText, u"%1.");
    // The position refers to the shortened text: the own placeholder stood behind 400,000
    // characters and now comes first.
    EXPECT_EQ(l.ownNumber, 1u);
    EXPECT_EQ(l.charAfter, u'.');
}

// Definitions without levels share those of the one with their tmpl rather
// than copying them (a long level text is held once).
TEST(NumberingLists, DefinitionsShareTheLevelsOfTheirTemplate) {
    mw::CStringTable pool;
    mw::ImportLists lists;
    mw::AbstractNumRecord* b = lists.BeginAbstract(0);
    ASSERT_NE(b, nullptr);
    b->tmpl = 7;
    b->flags |= mw::AbstractNumRecord::kOwnLevels;
    b->levels[0].flags = 0;
    b->levels[0].numFmt = mw::kNumFmtUpperLetter;
    // A copy of this text in each of the 20,000 definitions below would take about 4 GB, at
    // 100,002 two-byte characters apiece.
    b->levels[0].lvlText = std::u16string(100000, u'x') + u"%1";
    mw::ImportLists::EndLevel(b->levels[0], pool);
    constexpr int kShared = 20000;
    // These definitions give only the tmpl value 7 and no levels, so the one thing tying them to
    // definition 0 is that shared value.
    for (int i = 1; i <= kShared; ++i) lists.BeginAbstract(i)->tmpl = 7;
    // The loop has already taken id 3. A duplicate is answered with null and adds no record, which
    // callers have to check before they write through the pointer.
    ASSERT_EQ(lists.BeginAbstract(3), nullptr);  // a duplicate id
    lists.BeginNum(5)->abstractNumId = kShared;
    // Must come after the definitions and instances are in and before Label is asked, since the
    // sharing by tmpl can be settled only once the whole set is known.
    lists.EndPart(pool);
    const mw::ListLabelResult r = lists.Label(5, 0, false, nullptr, pool);
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.label.kind, hl::kKindUpperLetter);
    // Ids 0 to 20,000 were added in order and the duplicate added nothing, so the index equals the
    // id. The record's own text is still empty although its label is an upper letter, which shows
    // that the levels were found through the template and not copied.
    EXPECT_EQ(lists.Abstracts()[kShared].levels[0].lvlText, u"");
}

// Checks the character put between the outer number and the own one. The first case expects 0,
// where the dot between the numbers is the one the outer level already ends with; the other two
// outer texts end with their number, so the inner text's "-" or "." has to be kept.
TEST(NumberingLevel, TieredSeparatorComesFromTheOuterLevel) {
    struct Case {
        const char16_t* outer;
        const char16_t* inner;
        char16_t separator;
    } cases[] = {
        {u"%1.", u"%1.%2.", 0},
        {u"%1", u"%1-%2", u'-'},
        {u"%1", u"%1.%2", u'.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.inner));
        mw::CStringTable pool;
        mw::AbstractNumRecord a;
        // EndLevel takes the own placeholder from ilvl, "%2" for ilvl 1, so the records need their
        // level numbers before their texts are split.
        for (uint32_t i = 0; i < mw::kListLevels; ++i) a.levels[i].ilvl = i;
        a.levels[0].lvlText = c.outer;
        a.levels[1].lvlText = c.inner;
        mw::ImportLists::EndLevel(a.levels[0], pool);
        mw::ImportLists::EndLevel(a.levels[1], pool);
        // Works on levels that are already split, so it follows EndLevel for both. EndLevel alone
        // leaves charBefore at 0 for a text like "%1.%2.", as the table of the first test shows.
        mw::ImportLists::PrepareSeparators(a, pool);
        EXPECT_EQ(a.levels[1].charBefore, c.separator);
        EXPECT_EQ(a.levels[1].prefixId, 0u);
    }
}

// ---------------------------------------------------------------------------
// Whole documents (the paragraphs' block readers live as long as their
// ImportedDocument)

HostListLabel LabelOf(const HostParagraph& p) {
    // The list label is a block inside the paragraph format's bytes, so it can be decoded without
    // the document or its string table. Texts in it are only ids, to be looked up with
    // BlockString.
    return HostListLabel::DecodeFrom(&p.format.bytes[mw::HostParaFormat::kListBlock]);
}

// Reads a label's string from the block the paragraph belongs to. Id 0 and a paragraph without a
// block both give an empty string, so a test expecting text fails on the comparison and not on a
// null pointer.
std::u16string BlockString(const HostParagraph& p, uint32_t id) {
    std::u16string s;
    if (id != 0 && p.block != nullptr) p.block->GetString(id, s);
    return s;
}

// The document ends with this function, so the block pointers in the returned paragraphs must not
// be followed: use their text and format bytes only. Tests that call BlockString keep an
// ImportedDocument of their own. A failed import is reported here and gives an empty vector, which
// the callers' size checks stop at before they index it.
std::vector<HostParagraph> Import(const std::string& docx) {
    ImportedDocument doc(docx);
    EXPECT_EQ(doc.Code(), 0);
    if (doc.Code() != 0) return {};
    return doc.Paragraphs();
}

// Follows a two-level list from the part to the host labels: number, separators, suffix and
// indents for the first paragraph, then what changes for a later item, a sublevel and a paragraph
// outside the list.
TEST(NumberingDocument, DirectNumberingGivesEveryParagraphItsLabel) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(7, Level(0, "decimal", "%1.",
                          "<w:start w:val=\"3\"/><w:pPr><w:ind w:left=\"720\" "
                          "w:hanging=\"360\"/></w:pPr>") +
                        Level(1, "lowerLetter", "(%2)", "<w:suff w:val=\"space\"/>")) +
        Num(1, 7);
    ImportedDocument doc(NumberingPackage(
        Para(1, 0, "one") + Para(1, 0, "two") + Para(1, 1, "sub") + Para(1, 0, "three") +
            "<w:p><w:r><w:t>plain</w:t></w:r></w:p>",
        numbering));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<HostParagraph> p = doc.Paragraphs();
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[0].text, u"one");

    const HostListLabel first = LabelOf(p[0]);
    EXPECT_EQ(first.kind, hl::kKindDecimal);
    // Host levels count from 1, so w:ilvl 0 becomes 1 and the sublevel below becomes 2.
    EXPECT_EQ(first.level, 1u);
    // The suffix is a character code: 9 is the tab, which applies as the level gives no w:suff,
    // and 32 further down is the space that the second level asks for.
    EXPECT_EQ(first.suffix, 9u);
    EXPECT_EQ(first.number, 3u);
    EXPECT_EQ(first.charAfter, u'.');
    EXPECT_EQ(first.flags, hl::kFlagNumber | hl::kFlagContinue);
    EXPECT_EQ(first.textColour, 0x40000000u);
    EXPECT_EQ(first.shading, 0x50000000u);
    EXPECT_EQ(mw::hostfmt::Ld16(&p[0].format.bytes[mw::HostParaFormat::kLeftIndent]), 720u);
    // The first-line indent is signed: a hanging indent of 360 is stored as -360 in 16 bits and
    // would read as 65176 without the cast.
    EXPECT_EQ(int16_t(mw::hostfmt::Ld16(&p[0].format.bytes[mw::HostParaFormat::kFirstIndent])),
              -360);

    // The running sequence keeps its first number; the host counts on.
    EXPECT_EQ(LabelOf(p[1]).number, 3u);
    EXPECT_EQ(LabelOf(p[1]).flags, hl::kFlagNumber | hl::kFlagContinue);
    const HostListLabel sub = LabelOf(p[2]);
    EXPECT_EQ(sub.kind, hl::kKindLowerLetter);
    EXPECT_EQ(sub.level, 2u);
    EXPECT_EQ(sub.suffix, 32u);
    EXPECT_EQ(sub.charBefore, u'(');
    EXPECT_EQ(sub.charAfter, u')');
    EXPECT_EQ(sub.number, 1u);
    // This is the third item on level 0, so it shows 5, but its label still carries the 3 the
    // sequence began with. The sublevel paragraph in between does not break the sequence.
    EXPECT_EQ(LabelOf(p[3]).number, 3u);
    EXPECT_EQ(LabelOf(p[4]).kind, hl::kKindNone);
}

// Checks how a start value is fitted to the label's 16-bit number. Roman numbers end at 3999, so
// 4005 gives 5 and 4000 gives 1. Decimal values below 1 become 1, 65535 still fits, and 2147483647
// falls back to 1 rather than being cut to its low 16 bits, which would give 65535. An unknown
// format counts as decimal and keeps its start.
TEST(NumberingDocument, StartValuesAndRomanNumbers) {
    ScopedFakeFonts fonts;
    struct Case {
        const char* fmt;
        const char* start;
        uint16_t kind, number;
    } cases[] = {
        {"upperRoman", "4005", hl::kKindUpperRoman, 5},
        {"upperRoman", "4000", hl::kKindUpperRoman, 1},
        {"lowerRoman", "3999", hl::kKindLowerRoman, 3999},
        {"decimal", "0", hl::kKindDecimal, 1},
        {"decimal", "-5", hl::kKindDecimal, 1},
        {"decimal", "2147483647", hl::kKindDecimal, 1},
        {"decimal", "65535", hl::kKindDecimal, 65535},
        {"upperLetter", "2", hl::kKindUpperLetter, 2},
        {"noSuchFormat", "2", hl::kKindDecimal, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fmt) + " " + c.start);
        const std::string numbering =
            Abstract(0, Level(0, c.fmt, "%1", std::string("<w:start w:val=\"") + c.start +
                                                  "\"/>")) +
            Num(1, 0);
        const std::vector<HostParagraph> p =
            Import(NumberingPackage(Para(1, 0, "a") + Para(1, 0, "b"), numbering));
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(LabelOf(p[0]).kind, c.kind);
        EXPECT_EQ(LabelOf(p[0]).number, c.number);
        // The second paragraph shows that the import went on past the odd start value.
        EXPECT_EQ(p[1].text, u"b");
    }
}

// Levels run from 0 to 8 and the first definition of an id wins. The paragraphs after the first
// refer to something that is out of range, undefined or numId 0, and each keeps its text and gets
// no label.
TEST(NumberingDocument, DuplicatesOutOfRangeLevelsAndMissingDefinitions) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "upperLetter", "%1") + Level(9, "lowerRoman", "%1") +
                        Level(-1, "lowerRoman", "%1") + Level(2147483647, "lowerRoman", "%1")) +
        Abstract(0, Level(0, "lowerRoman", "%1")) +  // duplicate id: skipped
        Num(1, 0) + Num(1, 5) +                      // duplicate numId: skipped
        Num(2, 99) +                                 // no such definition
        Num(0, 0) + "<w:num w:numId=\"x\"><w:abstractNumId w:val=\"0\"/></w:num>";
    const std::vector<HostParagraph> p = Import(
        NumberingPackage(Para(1, 0, "a") + Para(1, 9, "nine") + Para(1, -1, "minus") +
                    Para(2, 0, "missing") + Para(0, 0, "zero") + Para(77, 0, "unknown"),
                numbering));
    ASSERT_GE(p.size(), 6u);
    // Upper letters can only come from the first definition 0 reached through the first instance
    // 1. The out-of-range levels and the second definition 0 are lower Roman, so a value clamped
    // to level 0 or a later duplicate taking over would show here.
    EXPECT_EQ(LabelOf(p[0]).kind, hl::kKindUpperLetter);
    const std::u16string texts[] = {u"a", u"nine", u"minus", u"missing", u"zero", u"unknown"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i].text, texts[i]);
        if (i > 0) {
            EXPECT_EQ(LabelOf(p[i]).kind, hl::kKindNone) << i;
        }
    }
}

TEST(NumberingDocument, TieredLevelsAndPlaceholderFreeText) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "decimal", "%1.") +
                        Level(1, "decimal", "%1.%2.", "<w:start w:val=\"4\"/>") +
                        Level(2, "decimal", "-")) +
        Num(1, 0);
    const std::vector<HostParagraph> p =
        Import(NumberingPackage(Para(1, 1, "orphan") + Para(1, 0, "a") + Para(1, 1, "b") +
                           Para(1, 2, "dash"),
                       numbering));
    ASSERT_GE(p.size(), 4u);
    const HostListLabel tiered = LabelOf(p[2]);
    EXPECT_EQ(tiered.kind, hl::kKindDecimal);
    // A tiered label carries the tiered flag in place of the plain number flag, so the two must
    // never be expected together.
    EXPECT_EQ(tiered.flags & (hl::kFlagTiered | hl::kFlagNumber), hl::kFlagTiered);
    // The dot between the numbers already comes from the outer level's "%1.", so it is not given a
    // second time here.
    EXPECT_EQ(tiered.charBefore, 0u);
    EXPECT_EQ(tiered.charAfter, u'.');
    EXPECT_EQ(tiered.suffixId, 0u);
    EXPECT_EQ(tiered.prefixId, 0u);
    // "orphan" is on the second level before any first-level item has appeared. It still starts at
    // its own level's w:start, 4.
    EXPECT_EQ(LabelOf(p[0]).number, 4u);
    const HostListLabel dash = LabelOf(p[3]);
    // The level is declared decimal, but its text "-" holds no placeholder and so cannot show a
    // number.
    EXPECT_EQ(dash.kind, hl::kKindBullet);
    EXPECT_EQ(dash.bullet, u'-');
    EXPECT_EQ(dash.level, 3u);
}

TEST(NumberingDocument, StartOverridesRestartAndListsContinueAcrossInstances) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "decimal", "%1.")) + Num(1, 0) + Num(2, 0) +
        Num(3, 0, "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride>") +
        Num(4, 0,
            "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>" +
                Level(5, "upperRoman", "%1)", "<w:start w:val=\"7\"/>") +
                "</w:lvlOverride><w:lvlOverride w:ilvl=\"12\"/>");
    // Instances 1 to 3 run on one definition and instance 4 replaces its level 0. The empty
    // override for level 12 lies outside the levels and must leave the rest of the instance
    // usable.
    const std::vector<HostParagraph> p =
        Import(NumberingPackage(Para(1, 0, "a") + Para(1, 0, "b") + Para(2, 0, "c") + Para(3, 0, "d") +
                           Para(3, 0, "e") + Para(4, 0, "f"),
                       numbering));
    ASSERT_GE(p.size(), 6u);
    // Instances of one definition share its counters: c is 3, shown as a
    // restart at 3 since the host counts per instance.
    EXPECT_EQ(LabelOf(p[2]).number, 3u);
    EXPECT_EQ(LabelOf(p[2]).flags & hl::kFlagRestart, hl::kFlagRestart);
    // The start override sets the shared counter back, so d shows 1 and not 4. It applies once: e
    // follows as 2 in the same sequence, without another restart.
    EXPECT_EQ(LabelOf(p[3]).number, 1u);
    EXPECT_EQ(LabelOf(p[3]).flags & hl::kFlagRestart, hl::kFlagRestart);
    EXPECT_EQ(LabelOf(p[4]).number, 1u);  // the sequence's first number
    EXPECT_EQ(LabelOf(p[4]).flags & hl::kFlagRestart, 0u);
    const HostListLabel f = LabelOf(p[5]);
    EXPECT_EQ(f.kind, hl::kKindUpperRoman);
    EXPECT_EQ(f.level, 1u);  // the override's ilvl decides, not the w:lvl's
    // The same override holds a startOverride of 1 and a full level that starts at 7; the level's
    // own start is the one that counts.
    EXPECT_EQ(f.number, 7u);
    EXPECT_EQ(f.charAfter, u')');
}

TEST(NumberingDocument, BulletsKeepTheirFont) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "bullet", "\xef\x82\xb7",
                          "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\"/></w:rPr>") +
                        Level(1, "bullet", "o",
                              "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier "
                              "New\"/></w:rPr>") +
                        Level(2, "bullet", "")) +
        Num(1, 0);
    // The document is kept in a variable because the font names below are read from its block
    // string tables.
    ImportedDocument doc(NumberingPackage(Para(1, 0, "a") + Para(1, 1, "b") + Para(1, 2, "c"), numbering));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<HostParagraph> p = doc.Paragraphs();
    ASSERT_GE(p.size(), 3u);
    const HostListLabel symbol = LabelOf(p[0]);
    EXPECT_EQ(symbol.kind, hl::kKindBullet);
    // The Symbol bullet is checked by its byte in the font, the Courier New one by its character;
    // the latter leaves bulletByte at the default.
    EXPECT_EQ(symbol.bulletByte, 0xB7u);
    EXPECT_EQ(symbol.bulletSize, hl::kDefaultBulletSize);
    EXPECT_EQ(BlockString(p[0], symbol.fontId), u"Symbol");
    const HostListLabel courier = LabelOf(p[1]);
    EXPECT_EQ(courier.kind, hl::kKindBullet);
    EXPECT_EQ(courier.bullet, u'o');
    EXPECT_EQ(courier.bulletByte, hl::kDefaultBulletByte);
    EXPECT_EQ(BlockString(p[1], courier.fontId), u"Courier New");
    // An empty bullet text draws nothing: no label.
    EXPECT_EQ(LabelOf(p[2]).kind, hl::kKindNone);
    EXPECT_EQ(p[2].text, u"c");
}

TEST(NumberingDocument, PrefixAndSuffixTextsReachTheBlockStringTable) {
    ScopedFakeFonts fonts;
    const std::string numbering = Abstract(0, Level(0, "decimal", "Step %1: ")) + Num(1, 0);
    ImportedDocument doc(NumberingPackage(Para(1, 0, "a"), numbering));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<HostParagraph> p = doc.Paragraphs();
    ASSERT_GE(p.size(), 1u);
    const HostListLabel l = LabelOf(p[0]);
    EXPECT_EQ(BlockString(p[0], l.prefixId), u"Step ");
    EXPECT_EQ(BlockString(p[0], l.suffixId), u": ");
    // The whole ": " travels as the suffix string, so the single character stays 0. Setting both
    // would give the colon twice.
    EXPECT_EQ(l.charAfter, 0u);
}

TEST(NumberingDocument, NoneLevelShowsItsTextInTheParagraph) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "none", "Note%1", "<w:suff w:val=\"space\"/>")) + Num(1, 0);
    const std::vector<HostParagraph> p = Import(NumberingPackage(Para(1, 0, "a"), numbering));
    ASSERT_GE(p.size(), 1u);
    // A level of format "none" has no number to show, so "%1" yields nothing: "Note", the space
    // from w:suff and the paragraph's own "a" become ordinary text, and the label stays empty.
    EXPECT_EQ(p[0].text, u"Note a");
    EXPECT_EQ(LabelOf(p[0]).kind, hl::kKindNone);
}

// ListBullet names a list without a level, which means level 0. Outline and Loop are numbering
// styles that lead to instances 2 and 4 of the test's numbering part; instance 4's definition
// links back to Loop.
const std::string kListStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
    "w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:name w:val=\"List Bullet\"/>"
    "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
    "<w:style w:type=\"numbering\" w:styleId=\"Outline\"><w:name w:val=\"Outline\"/>"
    "<w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
    "<w:style w:type=\"numbering\" w:styleId=\"Loop\"><w:name w:val=\"Loop\"/>"
    "<w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr></w:pPr></w:style>";

// Covers the indirect ways to a list. Instance 3 uses definition 2, which links to style Outline,
// whose instance 2 uses definition 1, so "linked" gets upper letters. Instance 4 comes back to its
// own definition through Loop and ends without a label.
TEST(NumberingDocument, ListsThroughParagraphAndNumberingStyles) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "bullet", "-", "<w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/></w:pPr>")) +
        // The numbering style's own definition and one that links to it.
        Abstract(1, "<w:styleLink w:val=\"Outline\"/>" + Level(0, "upperLetter", "%1.")) +
        Abstract(2, "<w:numStyleLink w:val=\"Outline\"/>") +
        // A definition whose numbering style points back at itself.
        Abstract(3, "<w:numStyleLink w:val=\"Loop\"/>") +
        Num(1, 0) + Num(2, 1) + Num(3, 2) + Num(4, 3);
    ImportedDocument doc(NumberingPackage(StyledPara("ListBullet", "styled") + Para(3, 0, "linked") +
                                     Para(3, 0, "linked too") + Para(4, 0, "cycle"),
                                 numbering, kListStyles));
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<HostParagraph> p = doc.Paragraphs();
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(LabelOf(p[0]).kind, hl::kKindBullet);
    // The indent is written on the list level alone, so it reaches this paragraph by way of its
    // style and the style's list.
    EXPECT_EQ(mw::hostfmt::Ld16(&p[0].format.bytes[mw::HostParaFormat::kLeftIndent]), 360u);
    EXPECT_EQ(LabelOf(p[1]).kind, hl::kKindUpperLetter);
    EXPECT_EQ(LabelOf(p[1]).number, 1u);
    EXPECT_EQ(LabelOf(p[2]).number, 1u);
    EXPECT_EQ(LabelOf(p[2]).flags & hl::kFlagContinue, hl::kFlagContinue);
    EXPECT_EQ(LabelOf(p[3]).kind, hl::kKindNone);
    EXPECT_EQ(p[3].text, u"cycle");

    // The paragraph style's host record carries its list block.
    const mw::DocDataView& data = doc.View().docDataView;
    const uint8_t* at = data.blob;
    bool found = false;
    for (uint32_t i = 0; i < data.blobCount; ++i) {
        mw::HostStyleRecord r;
        // Style records differ in size and lie one after the other. A record that fails to decode
        // has to end the test, since the next one is found only by adding this one's size.
        ASSERT_TRUE(mw::HostStyleRecord::DecodeFrom(at, data.blob + data.blobBytes, &r));
        if (r.Name() == u"List Bullet") {
            found = true;
            const HostListLabel l = HostListLabel::DecodeFrom(r.bytes + mw::hoststyle::kListBlock);
            EXPECT_EQ(l.kind, hl::kKindBullet);
            EXPECT_EQ(l.level, 1u);
            std::vector<std::u16string> strings;
            mw::LoadRecordStringList(data, strings);
            // Font ids count from 1 into this list, so id n is entry n - 1. The two checks that
            // follow keep the index in range, the second because id 0 would wrap round to a huge
            // one.
            ASSERT_GE(strings.size(), l.fontId);
            ASSERT_NE(l.fontId, 0u);
            // The bullet level names no font, yet its label has to refer to one with a name.
            EXPECT_FALSE(strings[l.fontId - 1].empty());
        }
        at += r.size;
    }
    EXPECT_TRUE(found);
}

// The loop here has two steps: instance 1, definition 0, style SB, instance 2, definition 1, style
// SA, and back to instance 1. No link points straight at its own definition, so a check for that
// alone would follow the styles for ever.
TEST(NumberingDocument, CyclesOfNumberingStylesEndWithoutAList) {
    ScopedFakeFonts fonts;
    // A links to style SB whose list is B; B links to style SA whose list is A.
    const std::string numbering = Abstract(0, "<w:numStyleLink w:val=\"SB\"/>") +
                                  Abstract(1, "<w:numStyleLink w:val=\"SA\"/>") + Num(1, 0) +
                                  Num(2, 1);
    const std::string styles =
        "<w:style w:type=\"numbering\" w:styleId=\"SA\"><w:pPr><w:numPr><w:numId "
        "w:val=\"1\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"numbering\" w:styleId=\"SB\"><w:pPr><w:numPr><w:numId "
        "w:val=\"2\"/></w:numPr></w:pPr></w:style>";
    const std::vector<HostParagraph> p =
        Import(NumberingPackage(Para(1, 0, "a") + Para(2, 0, "b"), numbering, styles));
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(LabelOf(p[0]).kind, hl::kKindNone);
    EXPECT_EQ(p[1].text, u"b");
}

// The host continues the list it drew last at a level: a list interrupted
// by another's labels at that level restarts at the number it reached.
TEST(NumberingDocument, ListAfterAnotherListsLabelsRestartsAtItsNumber) {
    ScopedFakeFonts fonts;
    const std::string numbering = Abstract(0, Level(0, "decimal", "%1.")) +
                                  Abstract(1, Level(0, "bullet", "-")) + Num(1, 0) + Num(2, 1);
    const std::vector<HostParagraph> p = Import(NumberingPackage(
        Para(1, 0, "one") + Para(2, 0, "dash") + Para(1, 0, "two") + Para(1, 0, "three"),
        numbering));
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(LabelOf(p[0]).flags & hl::kFlagRestart, 0u);
    EXPECT_EQ(LabelOf(p[1]).kind, hl::kKindBullet);
    EXPECT_EQ(LabelOf(p[2]).number, 2u);
    EXPECT_EQ(LabelOf(p[2]).flags & hl::kFlagRestart, hl::kFlagRestart);
    // "three" shows 3 but carries 2, the number its sequence restarted at, and only continues from
    // there.
    EXPECT_EQ(LabelOf(p[3]).number, 2u);
    EXPECT_EQ(LabelOf(p[3]).flags & (hl::kFlagRestart | hl::kFlagContinue), hl::kFlagContinue);
}

// An empty paragraph that only ends a section draws no label, so that the
// list does not count it; one with text keeps its label.
TEST(NumberingDocument, SectionBreakParagraphWithoutTextHasNoLabel) {
    ScopedFakeFonts fonts;
    const std::string numbering = Abstract(0, Level(0, "decimal", "%1.")) + Num(1, 0);
    const std::string sectPr = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
    const std::string numPr = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    ImportedDocument doc(NumberingPackage(
        Para(1, 0, "one") + "<w:p><w:pPr>" + numPr + sectPr + "</w:pPr></w:p>" +
            "<w:p><w:pPr>" + numPr + sectPr + "</w:pPr><w:r><w:t>two</w:t></w:r></w:p>" +
            Para(1, 0, "three"),
        numbering));
    ASSERT_EQ(doc.Code(), 0);
    std::vector<std::u16string> numbered;
    // A label on the empty section paragraph would add an empty string to the list, so the final
    // comparison catches a wrong label as well as a missing one.
    for (const HostParagraph& p : doc.Paragraphs()) {
        const HostListLabel l = LabelOf(p);
        if (l.kind == hl::kKindDecimal) numbered.push_back(p.text);
        if (p.text == u"three") {
            EXPECT_EQ(l.number, 1u);  // the sequence 1, 2, 3 runs on
        }
    }
    EXPECT_EQ(numbered, (std::vector<std::u16string>{u"one", u"two", u"three"}));
}

// A tiered level of a level override takes its separator from the outer
// level shown: "%1-%2" under "%1." is separated by the hyphen.
TEST(NumberingDocument, OverriddenTieredLevelTakesItsSeparatorFromTheOuterLevel) {
    ScopedFakeFonts fonts;
    // Instance 2 replaces only its second level and takes the first from the shared definition, so
    // the separator has to be worked out for the mix of both and not for the definition alone.
    const std::string numbering =
        Abstract(0, Level(0, "decimal", "%1.") + Level(1, "decimal", "%1.%2.")) + Num(1, 0) +
        Num(2, 0, "<w:lvlOverride w:ilvl=\"1\">" + Level(1, "decimal", "%1-%2") +
                      "</w:lvlOverride>");
    const std::vector<HostParagraph> p = Import(NumberingPackage(
        Para(1, 0, "a") + Para(1, 1, "a.1") + Para(2, 0, "b") + Para(2, 1, "b-1"), numbering));
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(LabelOf(p[1]).flags & hl::kFlagTiered, hl::kFlagTiered);
    // Instance 1 keeps the definition's "%1.%2.", where the outer level supplies the dot. This
    // guards against the override of instance 2 changing the shared levels.
    EXPECT_EQ(LabelOf(p[1]).charBefore, 0u);
    EXPECT_EQ(LabelOf(p[1]).charAfter, u'.');
    const HostListLabel overridden = LabelOf(p[3]);
    EXPECT_EQ(overridden.flags & hl::kFlagTiered, hl::kFlagTiered);
    EXPECT_EQ(overridden.charBefore, u'-');
    EXPECT_EQ(overridden.prefixId, 0u);
    // Nothing follows the own number in "%1-%2", and the dot after the overridden "%1.%2." must
    // not be left over.
    EXPECT_EQ(overridden.charAfter, 0u);
}

// The host draws no circled numbers: a level whose text is its number alone
// shows the circled character as its bullet; with text around the number, or
// past the characters the format has, the label stays decimal.
TEST(NumberingDocument, CircledNumbersBecomeTheirCharacters) {
    ScopedFakeFonts fonts;
    const std::string numbering =
        Abstract(0, Level(0, "decimalEnclosedCircle", "%1", "<w:start w:val=\"49\"/>")) +
        Abstract(1, Level(0, "decimalEnclosedCircle", "%1.")) +
        Abstract(2, Level(0, "ideographEnclosedCircle", "%1")) + Num(1, 0) + Num(2, 1) + Num(3, 2);
    // Starting at 49 puts the three items of the first list on both sides of the limit: 49 and 50
    // have circled characters, 51 has none.
    const std::vector<HostParagraph> p =
        Import(NumberingPackage(Para(1, 0, "49") + Para(1, 0, "50") + Para(1, 0, "51") +
                                    Para(2, 0, "dot") + Para(3, 0, "one"),
                                numbering));
    ASSERT_GE(p.size(), 5u);
    const std::pair<uint16_t, char16_t> expected[] = {{hl::kKindBullet, u'\u32BE'},
                                                      {hl::kKindBullet, u'\u32BF'},
                                                      {hl::kKindDecimal, 0},
                                                      {hl::kKindDecimal, 0},
                                                      {hl::kKindBullet, u'\u3280'}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(LabelOf(p[i]).kind, expected[i].first) << i;
        EXPECT_EQ(LabelOf(p[i]).bullet, expected[i].second) << i;
    }
    // The items before it were drawn as bullets, so there is no running decimal sequence to take a
    // first number from, and the label carries its own 51 and not the start value 49.
    EXPECT_EQ(LabelOf(p[2]).number, 51u);
    EXPECT_EQ(mw::EnclosedNumberGlyph(mw::kNumFmtDecimalEnclosedCircle, 1), u'\u2460');
    // Unicode keeps the circled numbers in separate runs: 1 to 20 begin at U+2460 and 21 begins
    // the next run, at U+3251. One offset for the whole range would therefore be wrong from 21 on.
    EXPECT_EQ(mw::EnclosedNumberGlyph(mw::kNumFmtDecimalEnclosedCircle, 21), u'\u3251');
    EXPECT_EQ(mw::EnclosedNumberGlyph(mw::kNumFmtDecimalEnclosedCircle, 0), 0);
    // The circled ideographs end at 10. Zero is the answer for a number without a character and
    // for a format that is not circled, and it means the label stays a number.
    EXPECT_EQ(mw::EnclosedNumberGlyph(mw::kNumFmtIdeographEnclosedCircle, 11), 0);
    EXPECT_EQ(mw::EnclosedNumberGlyph(mw::kNumFmtDecimal, 1), 0);
}

// An abstract definition without levels takes those of one with its tmpl.
TEST(NumberingDocument, DefinitionWithoutLevelsTakesThoseOfItsTemplate) {
    ScopedFakeFonts fonts;
    // The definition in use stands before the one that has the levels, so the template can be
    // looked up only after the whole part is read.
    const std::string numbering =
        Abstract(0, "<w:tmpl w:val=\"0A0B0C0D\"/>") +
        Abstract(1, "<w:tmpl w:val=\"0A0B0C0D\"/>" + Level(0, "lowerLetter", "%1)")) + Num(1, 0);
    const std::vector<HostParagraph> p = Import(NumberingPackage(Para(1, 0, "a"), numbering));
    ASSERT_GE(p.size(), 1u);
    EXPECT_EQ(LabelOf(p[0]).kind, hl::kKindLowerLetter);
}

// ---------------------------------------------------------------------------
// The step

class NumberingStep : public mw::CImport {
  public:
    NumberingStep() : mw::CImport(mw::ImportArguments{}) {}
    void StartWhileBusy() {
        // Marks the importer as still busy with the styles, the state in which the numbering step
        // has to refuse to start.
        phase_ = mw::kPhaseStyles;
        ImportNumbering();
    }
};

TEST(NumberingStepTest, ParseInProgressFailsWithGeneralError) {
    NumberingStep step;
    try {
        step.StartWhileBusy();
        // Reached only when nothing was thrown. The catch is written out because the error code
        // matters as well as the type.
        FAIL() << "no error";
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, uint32_t(mw::kErrGeneral));
    }
}

}  // namespace
}  // namespace mwtest

namespace mwtest {
namespace {

// A TOC field after a "TOC Heading" paragraph takes the heading as its
// mark's name; a TOC level style's tabs reach its host style record.
TEST(StylesTocDocument, TocHeadingNamesTheMarkAndTocStyleTabsReachTheRecord) {
    ScopedFakeFonts fonts;
    const std::string styles =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TOCHeading\"><w:name w:val=\"TOC "
        "Heading\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/></w:style>";
    // The tab at 9000 is set on the paragraph itself; the TOC1 style above defines none. The host
    // record can therefore have it only if the import carries it over from the paragraph.
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" "
        "w:pos=\"9000\"/></w:tabs></w:pPr>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>Entry</w:t></w:r>"
        "<w:r><w:tab/><w:t>1</w:t></w:r></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    ImportedDocument doc(NumberingPackage(body, "", styles));
    ASSERT_EQ(doc.Code(), 0);
    ASSERT_GE(doc.MainStory().Count(), 1u);
    const mw::HostBufferReader& block = *doc.MainStory().At(0);
    ASSERT_GE(block.fieldRanges.count, 1u);
    const mw::HostFieldRangeRecord mark = block.FieldRange(0);
    std::u16string name;
    ASSERT_TRUE(block.GetString(mark.nameId, name));
    EXPECT_EQ(name, u"Contents");
    // The mark begins at the heading, the first text of the document, although the field itself
    // starts one paragraph later.
    EXPECT_EQ(mark.start, 0u);

    const mw::DocDataView& data = doc.View().docDataView;
    const uint8_t* at = data.blob;
    bool found = false;
    for (uint32_t i = 0; i < data.blobCount; ++i) {
        mw::HostStyleRecord r;
        ASSERT_TRUE(mw::HostStyleRecord::DecodeFrom(at, data.blob + data.blobBytes, &r));
        // The record is found by the host's name for the level, not by the document's "toc 1".
        if (r.Name() == u"TOC_Level1") {
            found = true;
            bool tab9000 = false;
            for (uint32_t t = 0; t < 14; ++t) {
                // A tab slot takes three bytes, with the position as a 16-bit value in the last
                // two. All 14 slots are searched because the test does not depend on which one is
                // used.
                const uint8_t* slot = r.bytes + mw::hoststyle::kTabSlots + 3 * t;
                if (mw::hostfmt::Ld16(slot + 1) == 9000) tab9000 = true;
            }
            EXPECT_TRUE(tab9000) << "the TOC style's host record lacks its tab";
        }
        at += r.size;
    }
    EXPECT_TRUE(found) << "no TOC level record";
}

// A styles part that breaks after its document defaults leaves no styles but
// keeps the defaults it gave.
TEST(StylesTocDocument, BrokenStylesPartKeepsTheDefaultsItGave) {
    ScopedFakeFonts fonts;
    // The styles part stops inside an open w:style, after complete document defaults. The package
    // is put together by hand here to hold such a part.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", DocumentXml("<w:p><w:r><w:t>text</w:t></w:r></w:p>")},
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId2\" Type=\"" +
             kRelBase + "styles\" Target=\"styles.xml\"/></Relationships>"},
        {"word/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" +
             std::string(kWordNs) +
             "\"><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"40\"/></w:rPr>"
             "</w:rPrDefault></w:docDefaults><w:style w:type=\"paragraph\">"},
    };
    ImportedDocument doc(MakeDocx(parts));
    // A broken styles part does not make the import fail.
    ASSERT_EQ(doc.Code(), 0);
    const std::vector<HostParagraph> p = doc.Paragraphs();
    ASSERT_GE(p.size(), 1u);
    mw::TextRun run;
    mw::HostCharFormat format;
    ASSERT_TRUE(doc.RunAt(uint32_t(p[0].record.start) + 1, run, format));
    // w:sz counts half points: 40 is 20 points, or 400 twentieths of a point, and the host format
    // stores the height as a negative number.
    EXPECT_EQ(int16_t(mw::hostfmt::Ld16(&format.bytes[mw::HostCharFormat::kHeight])), -400);
}

}  // namespace
}  // namespace mwtest
