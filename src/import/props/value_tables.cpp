/*
 * Maps fixed lists of attribute value names to integer positions and back, and derives a few
 * numbers from those positions. At compile time a template builds a small hash index over a list
 * and bundles names, lengths and slots into a ValueTable. FindValue hashes incoming text the same
 * way, walks the slots until it meets a match or an empty slot, and returns the position or -1.
 * ValueName goes from position back to name, while the theme colour, highlight and shading helpers
 * turn a name or position into its number. The tables are constant, so lookups change no state.
 */
#include "import/props/value_tables.h"

#include <array>
#include <cstring>
#include <iterator>

#include "common/sorted_lookup.h"

namespace mw {
namespace {

// A name's position here is the number FindValue returns for it, so inserting or removing an entry
// shifts those after it. Order is by code unit, capitals before small letters: dashSmallGap
// precedes dashed because S is less than e.
constexpr const char16_t* kBorderNames[] = {
    u"apples",
    u"archedScallops",
    u"babyPacifier",
    u"babyRattle",
    u"balloons3Colors",
    u"balloonsHotAir",
    u"basicBlackDashes",
    u"basicBlackDots",
    u"basicBlackSquares",
    u"basicThinLines",
    u"basicWhiteDashes",
    u"basicWhiteDots",
    u"basicWhiteSquares",
    u"basicWideInline",
    u"basicWideMidline",
    u"basicWideOutline",
    u"bats",
    u"birds",
    u"birdsFlight",
    u"cabins",
    u"cakeSlice",
    u"candyCorn",
    u"celticKnotwork",
    u"certificateBanner",
    u"chainLink",
    u"champagneBottle",
    u"checkedBarBlack",
    u"checkedBarColor",
    u"checkered",
    u"christmasTree",
    u"circlesLines",
    u"circlesRectangles",
    u"classicalWave",
    u"clocks",
    u"compass",
    u"confetti",
    u"confettiGrays",
    u"confettiOutline",
    u"confettiStreamers",
    u"confettiWhite",
    u"cornerTriangles",
    u"couponCutoutDashes",
    u"couponCutoutDots",
    u"crazyMaze",
    u"creaturesButterfly",
    u"creaturesFish",
    u"creaturesInsects",
    u"creaturesLadyBug",
    u"crossStitch",
    u"cup",
    u"custom",
    u"dashDotStroked",
    u"dashSmallGap",
    u"dashed",
    u"decoArch",
    u"decoArchColor",
    u"decoBlocks",
    u"diamondsGray",
    u"dotDash",
    u"dotDotDash",
    u"dotted",
    u"double",
    u"doubleD",
    u"doubleDiamonds",
    u"doubleWave",
    u"earth1",
    u"earth2",
    u"earth3",
    u"eclipsingSquares1",
    u"eclipsingSquares2",
    u"eggsBlack",
    u"fans",
    u"film",
    u"firecrackers",
    u"flowersBlockPrint",
    u"flowersDaisies",
    u"flowersModern1",
    u"flowersModern2",
    u"flowersPansy",
    u"flowersRedRose",
    u"flowersRoses",
    u"flowersTeacup",
    u"flowersTiny",
    u"gems",
    u"gingerbreadMan",
    u"gradient",
    u"handmade1",
    u"handmade2",
    u"heartBalloon",
    u"heartGray",
    u"hearts",
    u"heebieJeebies",
    u"holly",
    u"houseFunky",
    u"hypnotic",
    u"iceCreamCones",
    u"inset",
    u"lightBulb",
    u"lightning1",
    u"lightning2",
    u"mapPins",
    u"mapleLeaf",
    u"mapleMuffins",
    u"marquee",
    u"marqueeToothed",
    u"moons",
    u"mosaic",
    u"musicNotes",
    u"nil",
    u"none",
    u"northwest",
    u"outset",
    u"ovals",
    u"packages",
    u"palmsBlack",
    u"palmsColor",
    u"paperClips",
    u"papyrus",
    u"partyFavor",
    u"partyGlass",
    u"pencils",
    u"people",
    u"peopleHats",
    u"peopleWaving",
    u"poinsettias",
    u"postageStamp",
    u"pumpkin1",
    u"pushPinNote1",
    u"pushPinNote2",
    u"pyramids",
    u"pyramidsAbove",
    u"quadrants",
    u"rings",
    u"safari",
    u"sawtooth",
    u"sawtoothGray",
    u"scaredCat",
    u"seattle",
    u"shadowedSquares",
    u"shapes1",
    u"shapes2",
    u"sharksTeeth",
    u"shorebirdTracks",
    u"single",
    u"skyrocket",
    u"snowflakeFancy",
    u"snowflakes",
    u"sombrero",
    u"southwest",
    u"stars",
    u"stars3d",
    u"starsBlack",
    u"starsShadowed",
    u"starsTop",
    u"sun",
    u"swirligig",
    u"thick",
    u"thickThinLargeGap",
    u"thickThinMediumGap",
    u"thickThinSmallGap",
    u"thinThickLargeGap",
    u"thinThickMediumGap",
    u"thinThickSmallGap",
    u"thinThickThinLargeGap",
    u"thinThickThinMediumGap",
    u"thinThickThinSmallGap",
    u"threeDEmboss",
    u"threeDEngrave",
    u"tornPaper",
    u"tornPaperBlack",
    u"trees",
    u"triangle1",
    u"triangle2",
    u"triangleCircle1",
    u"triangleCircle2",
    u"triangleParty",
    u"triangles",
    u"tribal1",
    u"tribal2",
    u"tribal3",
    u"tribal4",
    u"tribal5",
    u"tribal6",
    u"triple",
    u"twistedLines1",
    u"twistedLines2",
    u"vine",
    u"wave",
    u"waveline",
    u"weavingAngles",
    u"weavingBraid",
    u"weavingRibbon",
    u"weavingStrips",
    u"whiteFlowers",
    u"woodwork",
    u"xIllusions",
    u"zanyTriangles",
    u"zigZag",
    u"zigZagStitch",
};

// pct5 stands between pct45 and pct50 because names are ordered by character, not by the number in
// them.
constexpr const char16_t* kShadingNames[] = {
    u"clear",          u"diagCross",      u"diagStripe",
    u"horzCross",      u"horzStripe",     u"nil",
    u"pct10",          u"pct12",          u"pct15",
    u"pct20",          u"pct25",          u"pct30",
    u"pct35",          u"pct37",          u"pct40",
    u"pct45",          u"pct5",           u"pct50",
    u"pct55",          u"pct60",          u"pct62",
    u"pct65",          u"pct70",          u"pct75",
    u"pct80",          u"pct85",          u"pct87",
    u"pct90",          u"pct95",          u"reverseDiagStripe",
    u"solid",          u"thinDiagCross",  u"thinDiagStripe",
    u"thinHorzCross",  u"thinHorzStripe", u"thinReverseDiagStripe",
    u"thinVertStripe", u"vertStripe",
};
// Entry i belongs to kShadingNames[i]. Thousandths keep the half percents whole: pct12 at position
// 7 is 125, and pct5 at position 16 is 50. Stripes and crosses hold 0 just as clear and nil do.
constexpr uint16_t kShadingPerMille[] = {
    0,   0,   0,   0,   0,   0,   100, 125, 150, 200, 250, 300,  350, 375, 400, 450, 50, 500, 550,
    600, 625, 650, 700, 750, 800, 850, 875, 900, 950, 0,   1000, 0,   0,   0,   0,   0,  0,   0,
};

// none sits at position 14, which ThemeColorIndex repeats as a literal, so a change to the entries
// before it has to be carried over there.
constexpr const char16_t* kThemeColourNames[] = {
    u"accent1",
    u"accent2",
    u"accent3",
    u"accent4",
    u"accent5",
    u"accent6",
    u"background1",
    u"background2",
    u"dark1",
    u"dark2",
    u"followedHyperlink",
    u"hyperlink",
    u"light1",
    u"light2",
    u"none",
    u"text1",
    u"text2",
};

// left and start keep separate positions, 5 and 10, as do right and end; nothing here folds one
// into the other.
constexpr const char16_t* kJcNames[] = {
    u"both",       u"center",        u"distribute", u"end",   u"highKashida", u"left",
    u"lowKashida", u"mediumKashida", u"numTab",     u"right", u"start",       u"thaiDistribute",
};
constexpr const char16_t* kTabKindNames[] = {
    u"bar", u"center", u"clear", u"decimal", u"end", u"left", u"num", u"right", u"start",
};
constexpr const char16_t* kTabLeaderNames[] = {
    u"dot", u"heavy", u"hyphen", u"middleDot", u"none", u"underscore",
};
constexpr const char16_t* kUnderlineNames[] = {
    u"dash",          u"dashDotDotHeavy", u"dashDotHeavy", u"dashLong",
    u"dashLongHeavy", u"dashedHeavy",     u"dotDash",      u"dotDotDash",
    u"dotted",        u"dottedHeavy",     u"double",       u"none",
    u"single",        u"thick",           u"wave",         u"wavyDouble",
    u"wavyHeavy",     u"words",
};
constexpr const char16_t* kTextDirectionNames[] = {
    u"btLr", u"lr", u"lrTb",  u"lrTbV", u"lrV",   u"rl",
    u"rlV",  u"tb", u"tbLrV", u"tbRl",  u"tbRlV", u"tbV",
};
constexpr const char16_t* kTextAlignmentNames[] = {
    u"auto", u"baseline", u"bottom", u"center", u"top",
};
constexpr const char16_t* kTextboxTightWrapNames[] = {
    u"allLines", u"firstAndLastLine", u"firstLineOnly", u"lastLineOnly", u"none",
};
constexpr const char16_t* kLineRuleNames[] = {u"atLeast", u"auto", u"exact"};
constexpr const char16_t* kThemeFontNames[] = {
    u"majorAscii", u"majorBidi", u"majorEastAsia", u"majorHAnsi",
    u"minorAscii", u"minorBidi", u"minorEastAsia", u"minorHAnsi",
};
constexpr const char16_t* kHintNames[] = {u"cs", u"default", u"eastAsia"};
constexpr const char16_t* kHighlightNames[] = {
    u"black",     u"blue",        u"cyan",    u"darkBlue",   u"darkCyan", u"darkGray",
    u"darkGreen", u"darkMagenta", u"darkRed", u"darkYellow", u"green",    u"lightGray",
    u"magenta",   u"none",        u"red",     u"white",      u"yellow",
};
// Entry i is the colour of kHighlightNames[i], with red in the lowest byte: red is 0x0000FF and
// blue is 0xFF0000. The entry for none sets the top byte, which keeps it apart from black,
// 0x000000.
constexpr uint32_t kHighlightColours[] = {
    0x000000u, 0xFF0000u,   0xFFFF00u, 0x800000u, 0x808000u, 0x808080u,
    0x008000u, 0x800080u,   0x000080u, 0x008080u, 0x00FF00u, 0xC0C0C0u,
    0xFF00FFu, 0xFF000000u, 0x0000FFu, 0xFFFFFFu, 0x00FFFFu,
};
constexpr const char16_t* kVertAlignNames[] = {u"baseline", u"subscript", u"superscript"};
constexpr const char16_t* kDropCapNames[] = {u"drop", u"margin", u"none"};
constexpr const char16_t* kFrameWrapNames[] = {
    u"around", u"auto", u"none", u"notBeside", u"through", u"tight",
};
constexpr const char16_t* kFrameAnchorNames[] = {u"margin", u"page", u"text"};
constexpr const char16_t* kFrameXAlignNames[] = {
    u"center", u"inside", u"left", u"outside", u"right",
};
constexpr const char16_t* kFrameYAlignNames[] = {
    u"bottom", u"center", u"inline", u"inside", u"outside", u"top",
};
constexpr const char16_t* kWidthTypeNames[] = {u"auto", u"dxa", u"nil", u"pct"};
constexpr const char16_t* kTableLayoutNames[] = {u"autofit", u"fixed"};
constexpr const char16_t* kMergeNames[] = {u"continue", u"restart"};
// A position has meaning only together with its own table: center is 2 here but 1 in kJcNames and
// 0 in kFrameXAlignNames.
constexpr const char16_t* kVerticalJcNames[] = {u"both", u"bottom", u"center", u"top"};

// The slot a value of n units (n >= 1) starts its probe at: its length and
// its first, middle and last units tell the names of a list apart.
constexpr uint32_t ValueHash(const char16_t* s, std::size_t n) {
    // The index builder and FindValue share this function, so equal text starts at the same slot
    // in both. The products wrap modulo 2^32, which is well defined for unsigned values.
    uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(s[0]) * 0x85EBCA77u;
    // For center, n = 6, the three units are c, t and r; for n = 1 they are the same unit. Names
    // that agree in length and these units share a hash: pct10 and pct20 both give 5, p, t and 0,
    // and it takes the probe and the full comparison to separate them.
    h ^= static_cast<uint32_t>(s[n / 2]) * 0x27D4EB2Fu;
    h ^= static_cast<uint32_t>(s[n - 1]) * 0xC2B2AE3Du;
    // Callers keep just the low bits, so the shift mixes higher bits down into them.
    return h ^ (h >> 15);
}

// A list's names by hash, open addressing with linear probes, at most a
// quarter of the slots taken. Made at compile time.
template <std::size_t N>
struct ValueIndex {
    // Doubles from 16 until there are at least four slots per name: 4 names give 16 slots, 38 give
    // 256 and 199 give 1024. A power of two allows a bit mask in place of a remainder, and the
    // slots left empty guarantee that a probe ends.
    static constexpr std::size_t SlotCount() {
        std::size_t slots = 16;
        while (slots < 4 * N) slots *= 2;
        return slots;
    }
    static constexpr std::size_t kSlots = SlotCount();
    // A slot holds a position plus one, so 254 names need values up to 254, which fit in uint8_t.
    static_assert(N < 255, "positions are kept in a byte");

    // Indexed by name position; lets a lookup reject a candidate without reading its text.
    std::array<uint8_t, N> lengths{};
    // Indexed by masked hash; 0 marks an empty slot, any other value is a name's position plus
    // one.
    std::array<uint8_t, kSlots> slots{};
};

// Inserts the names in list order, each at its hash slot or the next free one after it. FindValue
// repeats this walk, so the hash, mask and step must stay the same on both sides, or listed names
// would no longer be found.
template <std::size_t N>
constexpr ValueIndex<N> MakeIndex(const char16_t* const (&names)[N]) {
    ValueIndex<N> index;
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t n = 0;
        while (names[i][n] != 0) ++n;
        // kIndexOf is constexpr, so reaching this throw stops the build instead of raising an
        // exception at run time. The limits serve the hash, which reads s[n - 1], and the one-byte
        // length.
        if (n == 0 || n > 255) throw "a listed name is 1 to 255 units long";
        index.lengths[i] = static_cast<uint8_t>(n);
        // With 64 slots the mask is 63, and the step below goes from slot 63 back to slot 0.
        std::size_t slot = ValueHash(names[i], n) & (index.kSlots - 1);
        while (index.slots[slot] != 0) slot = (slot + 1) & (index.kSlots - 1);
        // The first name is stored as 1, so position 0 cannot be mistaken for an empty slot.
        index.slots[slot] = static_cast<uint8_t>(i + 1);
    }
    return index;
}

// One constant per list, chosen by reference to the list itself. It has static storage, so
// pointers into its arrays stay valid for the whole run.
template <const auto& Names>
inline constexpr auto kIndexOf = MakeIndex(Names);

template <const auto& Names>
constexpr ValueTable MakeTable() {
    // Must be a reference: data() on a local copy would point at storage that is gone once the
    // function returns.
    constexpr auto& index = kIndexOf<Names>;
    return ValueTable{Names, static_cast<int32_t>(std::size(Names)), index.lengths.data(),
                      index.slots.data(), static_cast<uint32_t>(index.kSlots - 1)};
}

// Uses the same StringKey as the FindSorted path in FindValue, so the order checked here is the
// one that path searches by.
template <std::size_t N>
constexpr bool Sorted(const char16_t* const (&names)[N]) {
    return IsStrictlySorted(names, N, StringKey{});
}

// The count catches an entry added or dropped in correct order, which the order check alone would
// accept although it shifts later positions.
static_assert(std::size(kBorderNames) == 199 && Sorted(kBorderNames));
static_assert(std::size(kShadingNames) == 38 && Sorted(kShadingNames));
// Equal sizes are all this proves; matching the values to the right names has to be done by hand.
static_assert(std::size(kShadingPerMille) == std::size(kShadingNames));
static_assert(std::size(kThemeColourNames) == 17 && Sorted(kThemeColourNames));
static_assert(std::size(kJcNames) == 12 && Sorted(kJcNames));
static_assert(std::size(kTabKindNames) == 9 && Sorted(kTabKindNames));
static_assert(std::size(kTabLeaderNames) == 6 && Sorted(kTabLeaderNames));
static_assert(std::size(kUnderlineNames) == 18 && Sorted(kUnderlineNames));
static_assert(std::size(kTextDirectionNames) == 12 && Sorted(kTextDirectionNames));
static_assert(Sorted(kTextAlignmentNames) && Sorted(kTextboxTightWrapNames));
static_assert(Sorted(kLineRuleNames) && Sorted(kThemeFontNames) && Sorted(kHintNames));
static_assert(std::size(kHighlightNames) == 17 && Sorted(kHighlightNames));
// HighlightColour indexes the colours with a position found in the names and has no upper bound
// check of its own, so it depends on this.
static_assert(std::size(kHighlightColours) == std::size(kHighlightNames));
static_assert(Sorted(kVertAlignNames) && Sorted(kDropCapNames) && Sorted(kFrameWrapNames));
static_assert(Sorted(kFrameAnchorNames) && Sorted(kFrameXAlignNames) && Sorted(kFrameYAlignNames));
static_assert(Sorted(kWidthTypeNames) && Sorted(kTableLayoutNames) && Sorted(kMergeNames));
static_assert(Sorted(kVerticalJcNames));

// ST_NumberFormat, 63 names.
constexpr const char16_t* kNumberFormatNames[] = {
    u"aiueo",
    u"aiueoFullWidth",
    u"arabicAbjad",
    u"arabicAlpha",
    u"bahtText",
    u"bullet",
    u"cardinalText",
    u"chicago",
    u"chineseCounting",
    u"chineseCountingThousand",
    u"chineseLegalSimplified",
    u"chosung",
    u"custom",
    u"decimal",
    u"decimalEnclosedCircle",
    u"decimalEnclosedCircleChinese",
    u"decimalEnclosedFullstop",
    u"decimalEnclosedParen",
    u"decimalFullWidth",
    u"decimalFullWidth2",
    u"decimalHalfWidth",
    u"decimalZero",
    u"dollarText",
    u"ganada",
    u"hebrew1",
    u"hebrew2",
    u"hex",
    u"hindiConsonants",
    u"hindiCounting",
    u"hindiNumbers",
    u"hindiVowels",
    u"ideographDigital",
    u"ideographEnclosedCircle",
    u"ideographLegalTraditional",
    u"ideographTraditional",
    u"ideographZodiac",
    u"ideographZodiacTraditional",
    u"iroha",
    u"irohaFullWidth",
    u"japaneseCounting",
    u"japaneseDigitalTenThousand",
    u"japaneseLegal",
    u"koreanCounting",
    u"koreanDigital",
    u"koreanDigital2",
    u"koreanLegal",
    u"lowerLetter",
    u"lowerRoman",
    u"none",
    u"numberInDash",
    u"ordinal",
    u"ordinalText",
    u"russianLower",
    u"russianUpper",
    u"taiwaneseCounting",
    u"taiwaneseCountingThousand",
    u"taiwaneseDigital",
    u"thaiCounting",
    u"thaiLetters",
    u"thaiNumbers",
    u"upperLetter",
    u"upperRoman",
    u"vietnameseCounting",
};

}  // namespace

// A const object at namespace scope has internal linkage unless an extern declaration comes first,
// so a new table needs one in the header to be usable elsewhere.
const ValueTable kBorderValues = MakeTable<kBorderNames>();
const ValueTable kShadingValues = MakeTable<kShadingNames>();
const ValueTable kThemeColourValues = MakeTable<kThemeColourNames>();
const ValueTable kJcValues = MakeTable<kJcNames>();
const ValueTable kTabKindValues = MakeTable<kTabKindNames>();
const ValueTable kTabLeaderValues = MakeTable<kTabLeaderNames>();
const ValueTable kNumberFormatValues = MakeTable<kNumberFormatNames>();
const ValueTable kUnderlineValues = MakeTable<kUnderlineNames>();
const ValueTable kTextDirectionValues = MakeTable<kTextDirectionNames>();
const ValueTable kTextAlignmentValues = MakeTable<kTextAlignmentNames>();
const ValueTable kTextboxTightWrapValues = MakeTable<kTextboxTightWrapNames>();
const ValueTable kLineRuleValues = MakeTable<kLineRuleNames>();
const ValueTable kThemeFontValues = MakeTable<kThemeFontNames>();
const ValueTable kHintValues = MakeTable<kHintNames>();
const ValueTable kHighlightValues = MakeTable<kHighlightNames>();
const ValueTable kVertAlignValues = MakeTable<kVertAlignNames>();
const ValueTable kDropCapValues = MakeTable<kDropCapNames>();
const ValueTable kFrameWrapValues = MakeTable<kFrameWrapNames>();
const ValueTable kFrameAnchorValues = MakeTable<kFrameAnchorNames>();
const ValueTable kFrameXAlignValues = MakeTable<kFrameXAlignNames>();
const ValueTable kFrameYAlignValues = MakeTable<kFrameYAlignNames>();
const ValueTable kWidthTypeValues = MakeTable<kWidthTypeNames>();
const ValueTable kTableLayoutValues = MakeTable<kTableLayoutNames>();
const ValueTable kMergeValues = MakeTable<kMergeNames>();
const ValueTable kVerticalJcValues = MakeTable<kVerticalJcNames>();

// Matching is exact and case-sensitive, and gives -1 when nothing matches. For center in
// kJcValues, 12 names in 64 slots, the probe reaches a slot holding 2, so i is 1; length 6 agrees,
// the 12 bytes compare equal, and 1 is returned.
int32_t FindValue(const ValueTable& table, std::u16string_view text) {
    // A table without a hash index is searched by order instead, so its names have to be sorted by
    // StringKey.
    if (table.slots == nullptr) {
        return FindSorted(text, table.names, static_cast<std::size_t>(table.count), StringKey{});
    }
    // Every indexed name is 1 to 255 units long.
    const std::size_t n = text.size();
    // Also keeps ValueHash from reading s[0] and s[n - 1] of empty text.
    if (n == 0 || n > 255) return -1;
    const char16_t* const s = text.data();
    // An empty slot ends the search, because insertion would have used it before going further.
    for (uint32_t slot = ValueHash(s, n) & table.slotMask; table.slots[slot] != 0;
         slot = (slot + 1) & table.slotMask) {
        const uint32_t i = table.slots[slot] - 1u;
        // Different names can share a probe path, so the text itself must be compared. Testing the
        // length first keeps memcmp inside the stored name, and the explicit byte count means text
        // needs no terminator.
        if (table.lengths[i] == n && std::memcmp(table.names[i], s, n * sizeof(char16_t)) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Undoes FindValue. A position out of range, including the -1 of a failed lookup, gives an empty
// view; otherwise the view refers to the table's own string and copies nothing.
std::u16string_view ValueName(const ValueTable& table, int32_t position) {
    if (position < 0 || position >= table.count) return {};
    return table.names[position];
}

// Unknown text gives 14, the position of none, so callers cannot tell the two apart; accent1 gives
// 0 and text2 gives 16.
uint32_t ThemeColorIndex(std::u16string_view text) {
    const int32_t position = FindValue(kThemeColourValues, text);
    return position < 0 ? 14u : static_cast<uint32_t>(position);
}

// Unknown text gets the same value as none, 0xFF000000. For red, position 14 leads to 0x0000FF.
uint32_t HighlightColour(std::u16string_view text) {
    const int32_t position = FindValue(kHighlightValues, text);
    return position < 0 ? 0xFF000000u : kHighlightColours[position];
}

// Expects a position from kShadingValues, so -1 from a failed lookup gives 0. A result of 0 does
// not imply clear, since diagStripe and the other line patterns give it too.
uint32_t ShadingPatternPerMille(int32_t pattern) {
    if (pattern < 0 || pattern >= static_cast<int32_t>(std::size(kShadingPerMille))) return 0;
    return kShadingPerMille[pattern];
}

}  // namespace mw
