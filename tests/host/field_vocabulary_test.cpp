/*
 * Checks the tables behind field instructions: keywords and their type numbers, format words and
 * their codes, and the readers built on them. The keyword test runs through the whole table in
 * both directions, and the other tests use chosen spellings. Lookups report a miss by a special
 * result: type 1 for keywords, -1 for format words, and the caller's own fallback for the format
 * switch.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/field_vocabulary.h"

using namespace mw;

namespace {

TEST(FieldKeywords, EveryKeywordFindsItsOwnSlot) {
    std::set<std::u16string> seen;
    uint32_t count = 0;
    for (uint32_t type = 0; type < kFieldTypeCount; ++type) {
        std::u16string_view k = FieldKeywordTable(type);
        if (k.empty()) continue;
        ++count;
        // A keyword found twice would make the reverse lookup ambiguous, as only one of the two
        // slots could be returned.
        EXPECT_TRUE(seen.insert(std::u16string(k)).second);
        EXPECT_EQ(FieldKeywordIndex(k), type) << type;
    }
    EXPECT_EQ(count, 98u);
    // Unused slots and numbers beyond the table both give an empty text, so callers can pass any
    // type number.
    for (uint32_t empty : {0u, 1u, 2u, 76u, kFieldTypeCount, 5000u})
        EXPECT_TRUE(FieldKeywordTable(empty).empty()) << empty;
    EXPECT_EQ(FieldKeywordTable(70), u"FORMTEXT");
    EXPECT_EQ(FieldKeywordTable(34), u"=");
    EXPECT_EQ(FieldKeywordTable(98), u"SDTCELL");
    EXPECT_EQ(FieldKeywordTable(101), u"SDTROW");
}

// Slot 1 has no keyword, so 1 can stand for not found. The umlaut is not folded to O, and the text
// behind an embedded zero counts, so PAGE followed by a zero and REF is not taken for PAGE.
TEST(FieldKeywords, LookupIgnoresAsciiCaseOnly) {
    struct Case {
        std::u16string_view keyword;
        uint32_t type;
    } cases[] = {
        {u"formtext", 70},     {u"SdtRun", 99},
        {u"hyperlink", 88},    {u"=", 34},
        {u"REF", 3},           {u"bibliography", 97},
        {u"NOSUCHFIELD", 1},   {u"", 1},
        {u"FORMTEXTX", 1},     {u"FORMTEX", 1},
        {u"F\u00D6RMTEXT", 1}, {std::u16string_view(u"PAGE\0REF", 8), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldKeywordIndex(c.keyword), c.type);
}

TEST(FieldFormatWords, TableSpellingsAndCodes) {
    EXPECT_EQ(FieldFormatWord(0), u"AIUEO");
    EXPECT_EQ(FieldFormatCode(0), 20);
    EXPECT_EQ(FieldFormatWord(53), u"roman");
    EXPECT_EQ(FieldFormatCode(53), 2);
    // The word is in the table but does not choose a number format, so it has an index and still
    // no code.
    EXPECT_EQ(FieldFormatCode(39), kNoNumberFormat);  // MERGEFORMAT
    EXPECT_TRUE(FieldFormatWord(54).empty());
    EXPECT_TRUE(FieldFormatWord(-1).empty());
    EXPECT_EQ(FieldFormatCode(54), kNoNumberFormat);
}

// Where two entries differ only in case, the first letter decides: rOMAN gives roman and Roman
// gives Roman. German spellings map to the same entries. The word is rewritten to the table's
// spelling, or left alone when the result is -1.
TEST(FieldFormatWords, LookupMapsOtherSpellings) {
    struct Case {
        std::u16string word;
        bool initialAsFirstCap;
        int32_t number;
        std::u16string after;
    } cases[] = {
        {u"roman", false, 53, u"roman"},
        {u"Roman", false, 42, u"Roman"},
        {u"r\u00F6misch", false, 53, u"roman"},
        {u"R\u00D6MISCH", false, 42, u"Roman"},
        {u"Alphabetic", false, 1, u"ALPHABETIC"},
        {u"alphabetic", false, 52, u"alphabetic"},
        {u"aLPHAbetic", false, 52, u"alphabetic"},
        {u"alphabetisch", false, 52, u"alphabetic"},
        {u"mergeformat", false, 39, u"MERGEFORMAT"},
        {u"formatverbinden", false, 39, u"MERGEFORMAT"},
        {u"upper", false, 47, u"Upper"},
        {u"GRO\u00DFSCHRIFT", false, 47, u"Upper"},
        {u"rOMAN", false, 53, u"roman"},
        {u"initial", false, 13, u"Caps"},
        {u"initial", true, 21, u"FirstCap"},
        {u"Alleinitial", true, 13, u"Caps"},
        {u"hex", false, 33, u"Hex"},
        {u"Bogus", false, -1, u"Bogus"},
        {u"", false, -1, u""},
    };
    for (auto c : cases) {
        // The lookup changes its argument, so it works on a copy and the original stays available
        // for the message.
        std::u16string w = c.word;
        EXPECT_EQ(LookupFieldFormatWord(w, c.initialAsFirstCap), c.number)
            << std::string(c.word.begin(), c.word.end());
        EXPECT_EQ(w, c.after);
    }
}

// 99 is the fallback handed in by the test. MERGEFORMAT is passed over and the search goes on to
// roman, but an unknown word such as Bogus ends it, although a valid switch follows.
TEST(FieldFormatSwitch, FirstNumberFormatWins) {
    struct Case {
        std::u16string_view instruction;
        uint32_t expected;
    } cases[] = {
        {u" PAGE \\* MERGEFORMAT \\* roman ", 2},
        {u"PAGE \\* Upper", 99},
        {u"PAGE \\* Bogus \\* roman", 99},
        {u"PAGE \\* \"Arabic\"", 0},
        {u"SEQ Figure \\r 3 \\* ALPHABETIC", 3},
        {u"\\* roman", 2},              // no keyword before the switch
        {u"\"\\* roman\" \\* Hex", 8},  // a quoted keyword is skipped whole
        {u"PAGE \\*", 99},
        {u"PAGE \\* \\* roman", 99},  // the second switch is the first's argument
        {u"PAGE \\@ \"d MMM\" \\* CardText", 6},
        {u"", 99},
        {u"PAGE \\*roman", 2},
        {u"PAGE \\* r\u00F6misch", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFieldFormatSwitch(c.instruction, 99), c.expected)
            << std::string(c.instruction.begin(), c.instruction.end());
    }
}

TEST(FieldNumbers, SignOrDigitFirst) {
    int32_t n = 7;
    EXPECT_FALSE(ParseFieldNumber(u" 3", &n));
    EXPECT_FALSE(ParseFieldNumber(u"x3", &n));
    EXPECT_FALSE(ParseFieldNumber(u"", &n));
    // The three refused texts must not have touched the output; even a leading blank is refused.
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(ParseFieldNumber(u"-3", &n));
    EXPECT_EQ(n, -3);
    EXPECT_TRUE(ParseFieldNumber(u"+12abc", &n));
    // Reading stops at the first character that is not a digit, and the rest is ignored.
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(ParseFieldNumber(u"99999999999", &n));
    // Numbers out of range are held at the nearest limit of int32_t and still count as parsed.
    EXPECT_EQ(n, 2147483647);
    EXPECT_TRUE(ParseFieldNumber(u"-99999999999", &n));
    // Written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(n, -2147483647 - 1);
}

}  // namespace
