/*
 * Maps field keywords and format words to numbers and back, and reads switches and numbers out of
 * field instructions. Keywords stay in slot order, because the slot is the field type, and an
 * array built at compile time lists the slots in sorted order for searching. Format words are
 * sorted themselves, and their position is the number to which the two spelling tables refer. A
 * format word is looked up in its own table first, then among the other spellings, and ends as one
 * number whose code ReadFieldFormatSwitch returns. The tables are constants, so the functions
 * share no changing state.
 */
#include "host/field_vocabulary.h"

#include <array>
#include <string>

#include "common/sorted_lookup.h"
#include "common/value_parse.h"
#include "common/wide_string.h"

namespace mw {

namespace {

// The index is the host field type, so a keyword can't be moved, and one that is dropped must
// leave u"" in its slot. Blank slots are skipped when the search order is built.
constexpr std::array<const char16_t*, kFieldTypeCount> kKeywords = {
    u"",
    u"",
    u"",
    u"REF",
    u"XE",
    u"FTNREF",
    u"SET",
    u"IF",
    u"INDEX",
    u"TC",
    u"STYLEREF",
    u"RD",
    u"SEQ",
    u"TOC",
    u"INFO",
    u"TITLE",
    u"SUBJECT",
    u"AUTHOR",
    u"KEYWORDS",
    u"COMMENTS",
    u"LASTSAVEDBY",
    u"CREATEDATE",
    u"SAVEDATE",
    u"PRINTDATE",
    u"REVNUM",
    u"EDITTIME",
    u"NUMPAGES",
    u"NUMWORDS",
    u"NUMCHARS",
    u"FILENAME",
    u"TEMPLATE",
    u"DATE",
    u"TIME",
    u"PAGE",
    u"=",
    u"QUOTE",
    u"INCLUDE",
    u"PAGEREF",
    u"ASK",
    u"FILLIN",
    u"DATA",
    u"NEXT",
    u"NEXTIF",
    u"SKIPIF",
    u"MERGEREC",
    u"DDE",
    u"DDEAUTO",
    u"GLOSSARY",
    u"PRINT",
    u"EQ",
    u"GOTOBUTTON",
    u"MACROBUTTON",
    u"AUTONUMOUT",
    u"AUTONUMLGL",
    u"AUTONUM",
    u"IMPORT",
    u"LINK",
    u"SYMBOL",
    u"EMBED",
    u"MERGEFIELD",
    u"USERNAME",
    u"USERINITIALS",
    u"USERADDRESS",
    u"BARCODE",
    u"DOCVARIABLE",
    u"SECTION",
    u"SECTIONPAGES",
    u"INCLUDEPICTURE",
    u"INCLUDETEXT",
    u"FILESIZE",
    u"FORMTEXT",
    u"FORMCHECKBOX",
    u"NOTEREF",
    u"TOA",
    u"TA",
    u"MERGESEQ",
    u"",
    u"PRIVATE",
    u"DATABASE",
    u"AUTOTEXT",
    u"COMPARE",
    u"ADDIN",
    u"SUBSCRIBER",
    u"FORMDROPDOWN",
    u"ADVANCE",
    u"DOCPROPERTY",
    u"DISPLAYNFC",
    u"CONTROL",
    u"HYPERLINK",
    u"AUTOTEXTLIST",
    u"LISTNUM",
    u"HTMLCONTROL",
    u"BIDIOUTLINE",
    u"ADDRESSBLOCK",
    u"GREETINGLINE",
    u"SHAPE",
    u"CITATION",
    u"BIBLIOGRAPHY",
    u"SDTCELL",
    u"SDTRUN",
    u"SDTBLOCK",
    u"SDTROW",
};

constexpr char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Ordinal comparison with A..Z lowered, as FindInSortedIndexNoCase searches.
constexpr int CompareNoCase(const char16_t* a, const char16_t* b) {
    // The terminator takes part in the comparison, so a word sorts before its own extensions:
    // "DDE" against "DDEAUTO" compares 0 with 'a' and gives -1.
    for (;; ++a, ++b) {
        char16_t x = LowerAscii(*a), y = LowerAscii(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

constexpr uint32_t kKeywordCount = 98;

// The slots that hold a keyword, in the order of their keywords.
constexpr std::array<uint32_t, kKeywordCount> kKeywordOrder = [] {
    // Insertion sort over slot numbers. Slots 3 (REF) and 4 (XE) give {3, 4}; slot 5 (FTNREF)
    // starts at position 2, XE and REF each move up one, and the result begins {5, 3, 4}.
    std::array<uint32_t, kKeywordCount> order{};
    uint32_t n = 0;
    for (uint32_t i = 0; i < kFieldTypeCount; ++i) {
        if (kKeywords[i][0] == 0) continue;
        uint32_t at = n++;
        while (at > 0 && CompareNoCase(kKeywords[order[at - 1]], kKeywords[i]) > 0) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    }
    return order;
}();

constexpr uint32_t CountKeywords() {
    uint32_t n = 0;
    for (auto k : kKeywords) n += k[0] != 0;
    return n;
}
// Ties the hand-written size to the table. A count that is too large would leave trailing zeros in
// kKeywordOrder, which point at the blank slot 0 and break the sorted order.
static_assert(CountKeywords() == kKeywordCount);

struct FormatWord {
    const char16_t* word;
    uint8_t code;
};

// Case matters here: "ALPHABETIC" is number 1 with code 3, while "alphabetic" is number 52 with
// code 4. A word inserted in the middle shifts the numbers after it, so the position constants and
// both spelling tables must change with it.
constexpr std::array<FormatWord, kFieldFormatWordCount> kFormatWords = {{
    {u"AIUEO", 20},        {u"ALPHABETIC", 3},    {u"ARABICABJAD", 48},   {u"ARABICALPHA", 46},
    {u"Arabic", 0},        {u"ArabicDash", 57},   {u"BAHTTEXT", 255},     {u"CHARFORMAT", 255},
    {u"CHINESENUM1", 37},  {u"CHINESENUM2", 38},  {u"CHINESENUM3", 39},   {u"CHOSUNG", 25},
    {u"CIRCLENUM", 18},    {u"Caps", 255},        {u"CardText", 6},       {u"DBCHAR", 14},
    {u"DBNUM1", 10},       {u"DBNUM2", 11},       {u"DBNUM3", 16},        {u"DBNUM4", 17},
    {u"DollarText", 255},  {u"FirstCap", 255},    {u"GANADA", 24},        {u"GB1", 26},
    {u"GB2", 27},          {u"GB3", 28},          {u"GB4", 29},           {u"HEBREW1", 45},
    {u"HEBREW2", 47},      {u"HINDIARABIC", 51},  {u"HINDICARDTEXT", 52}, {u"HINDILETTER1", 49},
    {u"HINDILETTER2", 50}, {u"Hex", 8},           {u"IROHA", 21},         {u"KANJINUM1", 41},
    {u"KANJINUM2", 42},    {u"KANJINUM3", 43},    {u"Lower", 255},        {u"MERGEFORMAT", 255},
    {u"OrdText", 7},       {u"Ordinal", 5},       {u"Roman", 1},          {u"SBCHAR", 15},
    {u"THAIARABIC", 54},   {u"THAICARDTEXT", 55}, {u"THAILETTER", 53},    {u"Upper", 255},
    {u"VIETCARDTEXT", 56}, {u"ZODIAC1", 30},      {u"ZODIAC2", 31},       {u"ZODIAC3", 32},
    {u"alphabetic", 4},    {u"roman", 2},
}};

constexpr int32_t kAlphabetic = 1, kCaps = 13, kFirstCap = 21, kRoman = 42, kLowerAlphabetic = 52,
                  kLowerRoman = 53;

struct Spelling {
    const char16_t* word;
    int32_t number;
};

// Other spellings, exactly as written.
constexpr std::array<Spelling, 11> kExactSpellings = {{
    {u"ALPHABETISCH", 1},
    {u"ARABIC", 4},
    {u"ARABISCH", 4},
    {u"Alphabetic", 1},
    {u"ROMAN", 42},
    {u"Roman", 42},
    {u"R\u00D6MISCH", 42},
    {u"aLPHABETISCH", 52},
    {u"alphabetisch", 52},
    {u"r\u00D6MISCH", 53},
    {u"r\u00F6misch", 53},
}};

// Other spellings after their ASCII letters were made upper case.
constexpr const char16_t* kInitial = u"INITIAL";
constexpr std::array<Spelling, 31> kUpperSpellings = {{
    {u"ALLEINITIAL", 13},
    {u"ALPHABETISCH", 1},
    {u"ARABE", 4},
    {u"ARABIC", 4},
    {u"ARABICDASH", 5},
    {u"ARABISCH", 4},
    {u"CAPS", 13},
    {u"CARDTEXT", 14},
    {u"COMFORMATO", 39},
    {u"DOLLARTEXT", 20},
    {u"FIRSTCAP", 21},
    {u"FORMATVERBINDEN", 39},
    {u"FUSIONFORMAT", 39},
    {u"GROSSBUCHSTABEN", 47},
    {u"GRO\u00DFSCHRIFT", 47},
    {u"GRUNDTEXT", 14},
    {u"HEX", 33},
    {kInitial, 13},
    {u"KLEINBUCHSTABEN", 38},
    {u"KLEINSCHRIFT", 38},
    {u"LOWER", 38},
    {u"MIN\u00DAS", 38},
    {u"ORDINAL", 41},
    {u"ORDNUNGSZAHL", 41},
    {u"ORDTEXT", 40},
    {u"ROMAN", 42},
    {u"R\u00D6MISCH", 42},
    {u"SATZANFANGGROSS", 21},
    {u"UPPER", 47},
    {u"W\u00C4HRUNGSTEXT", 20},
    {u"ZEICHENFORMAT", 7},
}};

// By code unit, so capitals sort before small letters and "ARABICALPHA" stands before "Arabic".
constexpr int CompareOrdinal(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

template <typename T, size_t N>
constexpr bool SortedOrdinal(const std::array<T, N>& t) {
    // Equal neighbours fail as well, so a duplicate word stops the build just as a misplaced one
    // does.
    for (size_t i = 1; i < N; ++i)
        if (CompareOrdinal(t[i - 1].word, t[i].word) >= 0) return false;
    return true;
}
static_assert(SortedOrdinal(kFormatWords));
static_assert(SortedOrdinal(kExactSpellings));
static_assert(SortedOrdinal(kUpperSpellings));
// Pins the named positions to the expected codes. Several words share code 255, so for kCaps and
// kFirstCap this proves only that the position holds a word without a number format.
static_assert(kFormatWords[kAlphabetic].code == 3 && kFormatWords[kCaps].code == 255 &&
              kFormatWords[kFirstCap].code == 255 && kFormatWords[kRoman].code == 1 &&
              kFormatWords[kLowerAlphabetic].code == 4 && kFormatWords[kLowerRoman].code == 2);

// The search gets only the table's start and the record size, so `word` has to stay the first
// member of FormatWord and Spelling.
template <typename T, size_t N>
int32_t FindWord(const std::array<T, N>& table, const std::u16string& key) {
    return FindInSortedRecords(key.c_str(), table.data(), sizeof(T), int32_t(N));
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

std::u16string_view FieldKeywordTable(uint32_t fieldType) {
    return fieldType < kFieldTypeCount ? std::u16string_view(kKeywords[fieldType])
                                       : std::u16string_view();
}

uint32_t FieldKeywordIndex(std::u16string_view keyword) {
    // The search key is passed as a C string. Without the NUL test, "REF" followed by a NUL and
    // more text would be found as REF.
    if (keyword.empty() || keyword.find(u'\0') != std::u16string_view::npos) return kFieldUnknown;
    std::u16string key(keyword);
    int32_t slot = FindInSortedIndexNoCase(key.c_str(), kKeywords.data(), kKeywordOrder.data(),
                                           int32_t(kKeywordCount));
    return slot < 0 ? kFieldUnknown : uint32_t(slot);
}

std::u16string_view FieldFormatWord(int32_t number) {
    if (number < 0 || number >= kFieldFormatWordCount) return {};
    return kFormatWords[size_t(number)].word;
}

uint8_t FieldFormatCode(int32_t number) {
    if (number < 0 || number >= kFieldFormatWordCount) return kNoNumberFormat;
    return kFormatWords[size_t(number)].code;
}

// Goes from the strictest match to the loosest, so that case decides where it carries meaning:
// "roman" and "Roman" are both found in the first step, as 53 and 42. The word is rewritten only
// after a match, and a failed lookup leaves it as it was.
int32_t LookupFieldFormatWord(std::u16string& word, bool initialAsFirstCap) {
    if (word.empty() || word.find(u'\0') != std::u16string::npos) return -1;
    int32_t n = FindWord(kFormatWords, word);
    if (n >= 0) return n;
    int32_t at = FindWord(kExactSpellings, word);
    if (at >= 0) {
        n = kExactSpellings[size_t(at)].number;
        word = kFormatWords[size_t(n)].word;
        return n;
    }
    std::u16string upper = word;
    ToUpperAscii(upper);
    // A word that is already upper case was searched for in this table above, so it goes straight
    // to the spellings.
    if (upper != word) {
        n = FindWord(kFormatWords, upper);
        // Upper-casing loses the case of the first letter, which selects the small form:
        // "aLPHAbetic" is found as 1 and becomes 52.
        if (n == kAlphabetic && word[0] == u'a') n = kLowerAlphabetic;
    }
    if (n < 0) {
        at = FindWord(kUpperSpellings, upper);
        if (at >= 0) {
            n = kUpperSpellings[size_t(at)].number;
            // The same rule for the other spellings: "rOMAN" is found as "ROMAN" with number 42
            // and becomes 53, while "ROman" stays 42. Numbers without a small form are left alone.
            if (word[0] >= u'a' && word[0] <= u'z') {
                if (n == kAlphabetic) n = kLowerAlphabetic;
                if (n == kRoman) n = kLowerRoman;
            }
            // "ALLEINITIAL" also has number 13, so the word itself is compared and only "INITIAL"
            // turns into 21.
            if (initialAsFirstCap && n == kCaps && upper == kInitial) n = kFirstCap;
        }
    }
    if (n < 0) return -1;
    word = kFormatWords[size_t(n)].word;
    return n;
}

// Walks the switches from left to right until a "\*" word settles the result. In `PAGE \*
// MERGEFORMAT \* roman` the first word has code 255 and is passed over, and the second gives code
// 2. An unknown word ends the walk with the default, even if a number format follows.
uint32_t ReadFieldFormatSwitch(std::u16string_view text, uint32_t defaultCode) {
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    // The keyword, unless the instruction starts with a switch.
    if (i < n && text[i] != u'\\') {
        if (text[i] == u'"') {
            size_t close = text.find(u'"', i + 1);
            i = close == std::u16string_view::npos ? n : close + 1;
        } else {
            while (i < n && !IsBlank(text[i])) ++i;
        }
    }
    for (;;) {
        size_t slash = text.find(u'\\', i);
        // A backslash at the very end has no switch character, and leaving here keeps the next
        // read inside the text.
        if (slash == std::u16string_view::npos || slash + 1 >= n) return defaultCode;
        i = slash + 1;
        char16_t first = text[i++];
        // A letter switch may have two letters. "*" takes no second character, so `\*Roman` still
        // yields the argument "Roman".
        if (IsAsciiLetter(first) && i < n && IsAsciiLetter(text[i])) ++i;
        while (i < n && IsBlank(text[i])) ++i;
        std::u16string argument;
        // Arguments of other switches are consumed too, so a backslash inside a quoted one doesn't
        // start a switch. An unclosed quote takes the rest of the text.
        if (i < n && text[i] == u'"') {
            size_t close = text.find(u'"', i + 1);
            size_t end = close == std::u16string_view::npos ? n : close;
            argument.assign(text.substr(i + 1, end - i - 1));
            i = end == n ? n : end + 1;
        } else {
            size_t start = i;
            while (i < n && !IsBlank(text[i])) ++i;
            argument.assign(text.substr(start, i - start));
        }
        if (first != u'*' || argument.empty()) continue;
        int32_t number = LookupFieldFormatWord(argument, false);
        if (number < 0) return defaultCode;
        uint8_t code = kFormatWords[size_t(number)].code;
        if (code != kNoNumberFormat) return code;
    }
}

// Leading blanks are not skipped, so " 5" is refused. On false, `*out` is left untouched.
bool ParseFieldNumber(std::u16string_view text, int32_t* out) {
    if (text.empty()) return false;
    char16_t c = text[0];
    if (c != u'+' && c != u'-' && !(c >= u'0' && c <= u'9')) return false;
    // The view need not end in a NUL, but the parser takes a C string; the copy supplies the
    // terminator and stops at the first NUL inside the text.
    std::u16string copy(text.substr(0, text.find(u'\0')));
    *out = ParseLeadingInt32(copy.c_str(), true);
    return true;
}

}  // namespace mw
