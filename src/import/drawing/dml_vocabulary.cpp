// The word lists of the DrawingML enumerations, each sorted by UTF-16 code
// unit so that a word's index is its value.
#include "import/drawing/dml_vocabulary.h"

#include <algorithm>
#include <iterator>

namespace mw::ooxml {

namespace {

// Checks a list at compile time for the static_asserts below. Each word must be strictly less than
// the next, so a duplicate fails as well as a wrong order.
template <size_t N>
constexpr bool Sorted(const std::u16string_view (&list)[N]) {
    for (size_t i = 1; i < N; ++i) {
        if (!(list[i - 1] < list[i])) return false;
    }
    return true;
}

// The order is by code unit, not by meaning: a word comes before its own extensions, so "black" is
// 1 and "blackGray" 2. "auto" is 0 and "white" 10.
constexpr std::u16string_view kBwModes[] = {
    u"auto",      u"black",  u"blackGray", u"blackWhite", u"clr",   u"gray",
    u"grayWhite", u"hidden", u"invGray",   u"ltGray",     u"white",
};

// Digits sort before letters and capitals before small letters, so "star10" comes before "star4"
// and "noSmoking" before "nonIsoscelesTrapezoid". A word added or removed shifts the index of all
// words after it, and kPresetRect has to follow if the change lies before "rect".
constexpr std::u16string_view kShapes[] = {
    u"accentBorderCallout1",
    u"accentBorderCallout2",
    u"accentBorderCallout3",
    u"accentCallout1",
    u"accentCallout2",
    u"accentCallout3",
    u"actionButtonBackPrevious",
    u"actionButtonBeginning",
    u"actionButtonBlank",
    u"actionButtonDocument",
    u"actionButtonEnd",
    u"actionButtonForwardNext",
    u"actionButtonHelp",
    u"actionButtonHome",
    u"actionButtonInformation",
    u"actionButtonMovie",
    u"actionButtonReturn",
    u"actionButtonSound",
    u"arc",
    u"bentArrow",
    u"bentConnector2",
    u"bentConnector3",
    u"bentConnector4",
    u"bentConnector5",
    u"bentUpArrow",
    u"bevel",
    u"blockArc",
    u"borderCallout1",
    u"borderCallout2",
    u"borderCallout3",
    u"bracePair",
    u"bracketPair",
    u"callout1",
    u"callout2",
    u"callout3",
    u"can",
    u"chartPlus",
    u"chartStar",
    u"chartX",
    u"chevron",
    u"chord",
    u"circularArrow",
    u"cloud",
    u"cloudCallout",
    u"corner",
    u"cornerTabs",
    u"cube",
    u"curvedConnector2",
    u"curvedConnector3",
    u"curvedConnector4",
    u"curvedConnector5",
    u"curvedDownArrow",
    u"curvedLeftArrow",
    u"curvedRightArrow",
    u"curvedUpArrow",
    u"decagon",
    u"diagStripe",
    u"diamond",
    u"dodecagon",
    u"donut",
    u"doubleWave",
    u"downArrow",
    u"downArrowCallout",
    u"ellipse",
    u"ellipseRibbon",
    u"ellipseRibbon2",
    u"flowChartAlternateProcess",
    u"flowChartCollate",
    u"flowChartConnector",
    u"flowChartDecision",
    u"flowChartDelay",
    u"flowChartDisplay",
    u"flowChartDocument",
    u"flowChartExtract",
    u"flowChartInputOutput",
    u"flowChartInternalStorage",
    u"flowChartMagneticDisk",
    u"flowChartMagneticDrum",
    u"flowChartMagneticTape",
    u"flowChartManualInput",
    u"flowChartManualOperation",
    u"flowChartMerge",
    u"flowChartMultidocument",
    u"flowChartOfflineStorage",
    u"flowChartOffpageConnector",
    u"flowChartOnlineStorage",
    u"flowChartOr",
    u"flowChartPredefinedProcess",
    u"flowChartPreparation",
    u"flowChartProcess",
    u"flowChartPunchedCard",
    u"flowChartPunchedTape",
    u"flowChartSort",
    u"flowChartSummingJunction",
    u"flowChartTerminator",
    u"foldedCorner",
    u"frame",
    u"funnel",
    u"gear6",
    u"gear9",
    u"halfFrame",
    u"heart",
    u"heptagon",
    u"hexagon",
    u"homePlate",
    u"horizontalScroll",
    u"irregularSeal1",
    u"irregularSeal2",
    u"leftArrow",
    u"leftArrowCallout",
    u"leftBrace",
    u"leftBracket",
    u"leftCircularArrow",
    u"leftRightArrow",
    u"leftRightArrowCallout",
    u"leftRightCircularArrow",
    u"leftRightRibbon",
    u"leftRightUpArrow",
    u"leftUpArrow",
    u"lightningBolt",
    u"line",
    u"lineInv",
    u"mathDivide",
    u"mathEqual",
    u"mathMinus",
    u"mathMultiply",
    u"mathNotEqual",
    u"mathPlus",
    u"moon",
    u"noSmoking",
    u"nonIsoscelesTrapezoid",
    u"notchedRightArrow",
    u"octagon",
    u"parallelogram",
    u"pentagon",
    u"pie",
    u"pieWedge",
    u"plaqueTabs",
    u"plus",
    u"quadArrow",
    u"quadArrowCallout",
    u"rect",
    u"ribbon",
    u"ribbon2",
    u"rightArrow",
    u"rightArrowCallout",
    u"rightBrace",
    u"rightBracket",
    u"round1Rect",
    u"round2DiagRect",
    u"round2SameRect",
    u"roundRect",
    u"rtTriangle",
    u"smileyFace",
    u"snip1Rect",
    u"snip2DiagRect",
    u"snip2SameRect",
    u"snipRoundRect",
    u"squareTabs",
    u"star10",
    u"star12",
    u"star16",
    u"star24",
    u"star32",
    u"star4",
    u"star5",
    u"star6",
    u"star7",
    u"star8",
    u"straightConnector1",
    u"stripedRightArrow",
    u"sun",
    u"swooshArrow",
    u"teardrop",
    u"trapezoid",
    u"triangle",
    u"upArrow",
    u"upArrowCallout",
    u"upDownArrow",
    u"upDownArrowCallout",
    u"uturnArrow",
    u"verticalScroll",
    u"wave",
    u"wedgeEllipseCallout",
    u"wedgeRectCallout",
    u"wedgeRoundRectCallout",
};

// "none" is 4 and "norm" 5, so neither the absence of a fill nor the normal one is at index 0.
constexpr std::u16string_view kPathFills[] = {
    u"darken", u"darkenLess", u"lighten", u"lightenLess", u"none", u"norm",
};
constexpr std::u16string_view kShadeTypes[] = {u"circle", u"rect", u"shape"};
// "xy" sorts between "x" and "y", so the indices cannot be read as a bit mask of the two axes.
constexpr std::u16string_view kFlips[] = {u"none", u"x", u"xy", u"y"};

// The percentages are sorted as text and not as numbers: "pct5" is 32, after "pct40" at 31 and
// just before "pct50" at 33.
constexpr std::u16string_view kPatterns[] = {
    u"cross",      u"dashDnDiag", u"dashHorz",  u"dashUpDiag", u"dashVert",  u"diagBrick",
    u"diagCross",  u"divot",      u"dkDnDiag",  u"dkHorz",     u"dkUpDiag",  u"dkVert",
    u"dnDiag",     u"dotDmnd",    u"dotGrid",   u"horz",       u"horzBrick", u"lgCheck",
    u"lgConfetti", u"lgGrid",     u"ltDnDiag",  u"ltHorz",     u"ltUpDiag",  u"ltVert",
    u"narHorz",    u"narVert",    u"openDmnd",  u"pct10",      u"pct20",     u"pct25",
    u"pct30",      u"pct40",      u"pct5",      u"pct50",      u"pct60",     u"pct70",
    u"pct75",      u"pct80",      u"pct90",     u"plaid",      u"shingle",   u"smCheck",
    u"smConfetti", u"smGrid",     u"solidDmnd", u"sphere",     u"trellis",   u"upDiag",
    u"vert",       u"wave",       u"wdDnDiag",  u"wdUpDiag",   u"weave",     u"zigZag",
};

constexpr std::u16string_view kCaps[] = {u"flat", u"rnd", u"sq"};
// The plain single line, "sng", is 1 here and not 0.
constexpr std::u16string_view kCompounds[] = {u"dbl", u"sng", u"thickThin", u"thinThick", u"tri"};
constexpr std::u16string_view kAlignments[] = {u"ctr", u"in"};
// Each longer name follows its prefix, as in "lgDash", "lgDashDot", "lgDashDotDot". "solid" is 6.
constexpr std::u16string_view kDashes[] = {
    u"dash",  u"dashDot", u"dot",        u"lgDash",        u"lgDashDot", u"lgDashDotDot",
    u"solid", u"sysDash", u"sysDashDot", u"sysDashDotDot", u"sysDot",
};
// "none" must stay at index 2, the value of kLineEndNone, which is asserted below.
constexpr std::u16string_view kEndTypes[] = {u"arrow", u"diamond", u"none",
                                             u"oval",  u"stealth", u"triangle"};
// Alphabetical, so the index falls as the size grows: "lg" 0, "med" 1, "sm" 2. Comparing indices
// does not compare sizes in the expected direction.
constexpr std::u16string_view kEndSizes[] = {u"lg", u"med", u"sm"};
// An index means something only with its own list: "overflow" is 2 here but 1 in the horizontal
// list that follows.
constexpr std::u16string_view kVertOverflows[] = {u"clip", u"ellipsis", u"overflow"};
constexpr std::u16string_view kHorzOverflows[] = {u"clip", u"overflow"};
// Ordinary horizontal text, "horz", is 1; index 0 is "eaVert".
constexpr std::u16string_view kVerticals[] = {
    u"eaVert", u"horz", u"mongolianVert", u"vert", u"vert270", u"wordArtVert", u"wordArtVertRtl",
};
constexpr std::u16string_view kWrappings[] = {u"none", u"square"};
// Bottom is 0 and top is 4, so a zeroed index would not mean top.
constexpr std::u16string_view kAnchorings[] = {u"b", u"ctr", u"dist", u"just", u"t"};

// WordIndex searches by halves and would miss words in an unsorted list, so the order is checked
// at compile time. The count catches a word added or lost by accident even where the order still
// holds.
static_assert(std::size(kBwModes) == 11 && Sorted(kBwModes));
static_assert(std::size(kShapes) == 186 && Sorted(kShapes));
// The header states the index as a plain number for use without the array; this ties the two
// together and stops the build when the list shifts.
static_assert(kShapes[kPresetRect] == u"rect");
static_assert(std::size(kPatterns) == 54 && Sorted(kPatterns));
static_assert(std::size(kDashes) == 11 && Sorted(kDashes));
// The short lists are checked for order only, so a change of their length does not fail here.
static_assert(Sorted(kPathFills) && Sorted(kShadeTypes) && Sorted(kFlips) && Sorted(kCaps));
static_assert(Sorted(kCompounds) && Sorted(kAlignments) && Sorted(kEndTypes) && Sorted(kEndSizes));
static_assert(kEndTypes[kLineEndNone] == u"none");
static_assert(Sorted(kVertOverflows) && Sorted(kHorzOverflows) && Sorted(kVerticals));
static_assert(Sorted(kWrappings) && Sorted(kAnchorings));

}  // namespace

// The spans view the static arrays above without copying them, so they stay valid for the whole
// run. The header declares them extern, which gives these const objects external linkage and keeps
// the arrays private to this file.
const WordList kBlackWhiteModes{kBwModes};
const WordList kPresetShapes{kShapes};
const WordList kPathFillModes{kPathFills};
const WordList kPathShadeTypes{kShadeTypes};
const WordList kTileFlipModes{kFlips};
const WordList kPresetPatterns{kPatterns};
const WordList kLineCaps{kCaps};
const WordList kCompoundLines{kCompounds};
const WordList kPenAlignments{kAlignments};
const WordList kPresetDashes{kDashes};
const WordList kLineEndTypes{kEndTypes};
const WordList kLineEndSizes{kEndSizes};
const WordList kTextVertOverflow{kVertOverflows};
const WordList kTextHorzOverflow{kHorzOverflows};
const WordList kTextVerticalTypes{kVerticals};
const WordList kTextWrappingTypes{kWrappings};
const WordList kTextAnchoringTypes{kAnchorings};

// Finds the first word not less than `word` by binary search, about eight comparisons for the
// preset shapes.
int32_t WordIndex(WordList list, std::u16string_view word) {
    const auto it = std::lower_bound(list.begin(), list.end(), word);
    // The search gives a position even for an unknown word, so equality must be tested:
    // "rectangle" lands on "ribbon" at 142 and gives -1. The end test has to come first, because a
    // word greater than the last one leaves nothing to dereference.
    if (it == list.end() || *it != word) return -1;
    return static_cast<int32_t>(it - list.begin());
}

// The inverse of WordIndex for the same list: 141 in kPresetShapes gives "rect". For the lists of
// this file the result views a literal, so the caller may keep it.
std::u16string_view WordAt(WordList list, int32_t index) {
    // The -1 stored for an unknown word ends here and comes back as an empty view. The sign is
    // tested before the cast to size_t, which would turn a negative index into a very large one.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return {};
    return list[static_cast<size_t>(index)];
}

}  // namespace mw::ooxml
