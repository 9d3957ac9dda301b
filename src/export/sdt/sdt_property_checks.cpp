/*
 * Checks the stored markup of a content control against a tree of constant rules and records what
 * passes in an SdtCodeStream. RecordStoredSdt parses the markup and hands the w:sdtPr and
 * w:sdtEndPr children to a Checker, which walks nodes and rules together: a child or attribute
 * without a matching rule is left out, and one that matches is recorded in source order under the
 * output namespace of its rule. Two outcomes must be kept apart: an element that cannot be written
 * is taken back and the check goes on, while stray content in a container makes the whole control
 * fail. The caller may use the stream only when the result is true.
 */
#include "export/sdt/sdt_property_checks.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "common/measure.h"
#include "common/value_parse.h"

namespace mw {

namespace {

using EC = ElementCode;
using AC = AttributeCode;
using platform::XmlDomNode;
using Values = std::span<const std::u16string_view>;

// The namespaces an element or attribute is accepted in, and the one it is
// written in: w (Strict, Transitional or none; written in the control's
// namespace), w14 and w15 (their namespace or none), and w15 alone.
enum class Group : uint8_t { kW, kW14, kW15, kW15Only };

enum class Check : uint8_t {
    kPresent,     // any value, the empty one included
    kNonEmpty,    // at least one unit
    kOnOff,       // ST_OnOff, "on"/"off" written "true"/"false"
    kBoolean,     // xsd:boolean
    kLineBorder,  // an ST_Border line style
    kIn,          // one of `values`
};

enum class Need : uint8_t {
    kOptional,
    // The schema requires the attribute: an element whose value fails its
    // check (or that has none) is not recorded at all.
    kRequired,
};

// `values` is read for kIn alone and has to be a sorted table. An attribute that fails its check
// is dropped; whether the element goes with it depends on `need`.
struct AttrRule {
    AC code;
    Check check;
    Values values = {};
    Need need = Need::kOptional;
};

// Rules written as plain braces are optional by default, so this helper marks the ones whose
// absence drops the element.
constexpr AttrRule Required(AC code, Check check, Values values = {}) {
    return AttrRule{code, check, values, Need::kRequired};
}

// The children of a stored node are visited for kContainer only. Text or comments inside a kLeaf
// or kEmpty element are neither recorded nor a reason to fail.
enum class Shape : uint8_t {
    kLeaf,       // the element with its checked attributes
    kEmpty,      // the element alone
    kContainer,  // its checked attributes and its checked children
};

// The spans refer to the constant arrays below, so an array of children has to be defined before
// the rule that names it. Many rules are filled by position: a field added in the middle would
// shift the values of those behind it.
struct ElementRule {
    EC code;
    Group group;
    Shape shape;
    bool type = false;  // a type element of w:sdtPr (only the first is kept)
    std::span<const AttrRule> attributes = {};
    std::span<const ElementRule> children = {};
    // Children accepted besides `children` (w:rPrChange where it is allowed).
    std::span<const ElementRule> extra = {};
    // The group of the attributes when it is not the element's.
    bool attributesInW = false;
    // The schema requires a child: without one the element is not recorded.
    bool childRequired = false;
};

// ---- value tables (sorted)

constexpr std::u16string_view kLock[] = {u"contentLocked", u"sdtContentLocked", u"sdtLocked",
                                         u"unlocked"};
constexpr std::u16string_view kCalendar[] = {u"gregorian",
                                             u"gregorianArabic",
                                             u"gregorianMeFrench",
                                             u"gregorianUs",
                                             u"gregorianXlitEnglish",
                                             u"gregorianXlitFrench",
                                             u"hebrew",
                                             u"hijri",
                                             u"japan",
                                             u"korea",
                                             u"none",
                                             u"saka",
                                             u"taiwan",
                                             u"thai"};
constexpr std::u16string_view kDateMapping[] = {u"date", u"dateTime", u"text"};
constexpr std::u16string_view kAppearance[] = {u"boundingBox", u"hidden", u"tags"};
constexpr std::u16string_view kBrackets[] = {u"angle", u"curly", u"none", u"round", u"square"};
constexpr std::u16string_view kTextEffect[] = {
    u"antsBlack", u"antsRed", u"blinkBackground", u"lights", u"none", u"shimmer", u"sparkle"};
constexpr std::u16string_view kEmphasis[] = {u"circle", u"comma", u"dot", u"none", u"underDot"};
constexpr std::u16string_view kHighlight[] = {
    u"black",     u"blue",        u"cyan",    u"darkBlue",   u"darkCyan", u"darkGray",
    u"darkGreen", u"darkMagenta", u"darkRed", u"darkYellow", u"green",    u"lightGray",
    u"magenta",   u"none",        u"red",     u"white",      u"yellow"};
constexpr std::u16string_view kTheme[] = {u"majorAscii",    u"majorBidi",  u"majorEastAsia",
                                          u"majorHAnsi",    u"minorAscii", u"minorBidi",
                                          u"minorEastAsia", u"minorHAnsi"};
// The order is by code unit, in which capitals come before small letters: "dashLongHeavy" stands
// before "dashedHeavy" because L sorts before e.
constexpr std::u16string_view kUnderline[] = {u"dash",        u"dashDotDotHeavy", u"dashDotHeavy",
                                              u"dashLong",    u"dashLongHeavy",   u"dashedHeavy",
                                              u"dotDash",     u"dotDotDash",      u"dotted",
                                              u"dottedHeavy", u"double",          u"none",
                                              u"single",      u"thick",           u"wave",
                                              u"wavyDouble",  u"wavyHeavy",       u"words"};
constexpr std::u16string_view kVertAlign[] = {u"baseline", u"subscript", u"superscript"};
// Sorted as text, not by number: "pct5" comes after "pct45" and before "pct50".
constexpr std::u16string_view kShading[] = {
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
    u"thinVertStripe", u"vertStripe"};

// The value checks search the tables by halves.
static_assert(std::is_sorted(std::begin(kLock), std::end(kLock)));
// A name added out of order stops the build here; otherwise the binary search in Passes could miss
// valid values.
static_assert(std::is_sorted(std::begin(kCalendar), std::end(kCalendar)));
static_assert(std::is_sorted(std::begin(kDateMapping), std::end(kDateMapping)));
static_assert(std::is_sorted(std::begin(kAppearance), std::end(kAppearance)));
static_assert(std::is_sorted(std::begin(kBrackets), std::end(kBrackets)));
static_assert(std::is_sorted(std::begin(kTextEffect), std::end(kTextEffect)));
static_assert(std::is_sorted(std::begin(kEmphasis), std::end(kEmphasis)));
static_assert(std::is_sorted(std::begin(kHighlight), std::end(kHighlight)));
static_assert(std::is_sorted(std::begin(kTheme), std::end(kTheme)));
static_assert(std::is_sorted(std::begin(kUnderline), std::end(kUnderline)));
static_assert(std::is_sorted(std::begin(kVertAlign), std::end(kVertAlign)));
static_assert(std::is_sorted(std::begin(kShading), std::end(kShading)));

// ---- attribute lists

constexpr AttrRule kValPresent[] = {Required(AC::val, Check::kPresent)};
constexpr AttrRule kValNonEmpty[] = {Required(AC::val, Check::kNonEmpty)};
// Unlike kValNonEmpty, the value is optional here: an element with an empty or absent val is still
// recorded, only without the attribute.
constexpr AttrRule kValScale[] = {{AC::val, Check::kNonEmpty}};
constexpr AttrRule kValOnOff[] = {{AC::val, Check::kOnOff}};
constexpr AttrRule kValBoolean[] = {{AC::val, Check::kBoolean}};
// Optional, so a lock with an unlisted value is recorded as a bare w:lock. The calendar's value
// below is required, so an unlisted calendar drops the whole element.
constexpr AttrRule kValLock[] = {{AC::val, Check::kIn, kLock}};
constexpr AttrRule kValCalendar[] = {Required(AC::val, Check::kIn, kCalendar)};
constexpr AttrRule kValDateMapping[] = {Required(AC::val, Check::kIn, kDateMapping)};
constexpr AttrRule kValAppearance[] = {{AC::val, Check::kIn, kAppearance}};
constexpr AttrRule kValEffect[] = {Required(AC::val, Check::kIn, kTextEffect)};
constexpr AttrRule kValEmphasis[] = {Required(AC::val, Check::kIn, kEmphasis)};
constexpr AttrRule kValHighlight[] = {Required(AC::val, Check::kIn, kHighlight)};
constexpr AttrRule kValVertAlign[] = {Required(AC::val, Check::kIn, kVertAlign)};
constexpr AttrRule kListItem[] = {{AC::displayText, Check::kPresent}, {AC::value, Check::kPresent}};
constexpr AttrRule kLastValue[] = {{AC::lastValue, Check::kPresent}};
// A binding needs both its store id and its path to be present, though either may be empty; the
// prefix mappings may be missing.
constexpr AttrRule kBinding[] = {{AC::prefixMappings, Check::kPresent},
                                 Required(AC::storeItemID, Check::kPresent),
                                 Required(AC::xpath, Check::kPresent)};
constexpr AttrRule kFullDate[] = {{AC::fullDate, Check::kNonEmpty}};
constexpr AttrRule kCheckState[] = {{AC::font, Check::kPresent}, {AC::val, Check::kPresent}};
// An empty value passes here, whereas kColour, for the colour of run properties, asks for at least
// one unit. The two lists are therefore not interchangeable.
constexpr AttrRule kColourW15[] = {Required(AC::val, Check::kPresent),
                                   {AC::themeColor, Check::kPresent},
                                   {AC::themeShade, Check::kPresent},
                                   {AC::themeTint, Check::kPresent}};
// The line style decides whether the border is kept at all. A bad width or colour costs only that
// attribute.
constexpr AttrRule kBorder[] = {
    Required(AC::val, Check::kLineBorder), {AC::color, Check::kNonEmpty},
    {AC::sz, Check::kNonEmpty},         {AC::space, Check::kNonEmpty},
    {AC::themeColor, Check::kNonEmpty}, {AC::themeShade, Check::kNonEmpty},
    {AC::themeTint, Check::kNonEmpty},  {AC::frame, Check::kOnOff},
    {AC::shadow, Check::kOnOff}};
constexpr AttrRule kColour[] = {Required(AC::val, Check::kNonEmpty),
                                {AC::themeColor, Check::kNonEmpty},
                                {AC::themeShade, Check::kNonEmpty},
                                {AC::themeTint, Check::kNonEmpty}};
constexpr AttrRule kEastAsianLayout[] = {{AC::id, Check::kNonEmpty},
                                         {AC::combine, Check::kOnOff},
                                         {AC::vert, Check::kOnOff},
                                         {AC::vertCompress, Check::kOnOff},
                                         {AC::combineBrackets, Check::kIn, kBrackets}};
constexpr AttrRule kFitText[] = {Required(AC::val, Check::kNonEmpty), {AC::id, Check::kNonEmpty}};
constexpr AttrRule kLanguage[] = {
    {AC::val, Check::kNonEmpty}, {AC::eastAsia, Check::kNonEmpty}, {AC::bidi, Check::kNonEmpty}};
constexpr AttrRule kFonts[] = {
    {AC::ascii, Check::kNonEmpty},           {AC::hAnsi, Check::kNonEmpty},
    {AC::eastAsia, Check::kNonEmpty},        {AC::cs, Check::kNonEmpty},
    {AC::asciiTheme, Check::kIn, kTheme},    {AC::hAnsiTheme, Check::kIn, kTheme},
    {AC::eastAsiaTheme, Check::kIn, kTheme}, {AC::cstheme, Check::kIn, kTheme}};
constexpr AttrRule kShd[] = {
    Required(AC::val, Check::kIn, kShading), {AC::color, Check::kNonEmpty},
    {AC::fill, Check::kNonEmpty},          {AC::themeColor, Check::kNonEmpty},
    {AC::themeFill, Check::kNonEmpty},     {AC::themeFillShade, Check::kNonEmpty},
    {AC::themeFillTint, Check::kNonEmpty}, {AC::themeShade, Check::kNonEmpty},
    {AC::themeTint, Check::kNonEmpty}};
// All optional: an underline with an unlisted style keeps its colour attributes.
constexpr AttrRule kUnderlineAttrs[] = {{AC::val, Check::kIn, kUnderline},
                                        {AC::color, Check::kPresent},
                                        {AC::themeColor, Check::kNonEmpty},
                                        {AC::themeShade, Check::kNonEmpty},
                                        {AC::themeTint, Check::kNonEmpty}};
// If the author or id is missing or empty, the tracked change is dropped with the run properties
// inside it; a missing date is tolerated.
constexpr AttrRule kChange[] = {Required(AC::author, Check::kNonEmpty),
                                {AC::date, Check::kNonEmpty},
                                Required(AC::id, Check::kNonEmpty)};

// For elements defined by their attributes alone. The default group is the w one, so rules for w14
// and w15 have to name theirs.
constexpr ElementRule Leaf(EC code, std::span<const AttrRule> attributes, Group g = Group::kW) {
    return ElementRule{code, g, Shape::kLeaf, false, attributes};
}
// Marks the element as a type. Rules such as temporary and docPartUnique are also of the kEmpty
// shape but are spelled out, since they must not count as the control's type.
constexpr ElementRule TypeEmpty(EC code, Group g = Group::kW) {
    return ElementRule{code, g, Shape::kEmpty, true};
}

// ---- run properties

constexpr ElementRule kRunChildren[] = {
    Leaf(EC::b, kValOnOff),
    Leaf(EC::bCs, kValOnOff),
    Leaf(EC::caps, kValOnOff),
    Leaf(EC::cs, kValOnOff),
    Leaf(EC::dstrike, kValOnOff),
    Leaf(EC::emboss, kValOnOff),
    Leaf(EC::i, kValOnOff),
    Leaf(EC::iCs, kValOnOff),
    Leaf(EC::imprint, kValOnOff),
    Leaf(EC::noProof, kValOnOff),
    Leaf(EC::oMath, kValOnOff),
    Leaf(EC::outline, kValOnOff),
    Leaf(EC::rtl, kValOnOff),
    Leaf(EC::shadow, kValOnOff),
    Leaf(EC::smallCaps, kValOnOff),
    Leaf(EC::snapToGrid, kValOnOff),
    Leaf(EC::specVanish, kValOnOff),
    Leaf(EC::strike, kValOnOff),
    Leaf(EC::vanish, kValOnOff),
    Leaf(EC::webHidden, kValOnOff),
    Leaf(EC::bdr, kBorder),
    Leaf(EC::color, kColour),
    Leaf(EC::eastAsianLayout, kEastAsianLayout),
    Leaf(EC::effect, kValEffect),
    Leaf(EC::em, kValEmphasis),
    Leaf(EC::fitText, kFitText),
    Leaf(EC::highlight, kValHighlight),
    Leaf(EC::kern, kValNonEmpty),
    Leaf(EC::lang, kLanguage),
    Leaf(EC::position, kValNonEmpty),
    Leaf(EC::rFonts, kFonts),
    Leaf(EC::rStyle, kValNonEmpty),
    Leaf(EC::shd, kShd),
    Leaf(EC::spacing, kValNonEmpty),
    Leaf(EC::sz, kValNonEmpty),
    Leaf(EC::szCs, kValNonEmpty),
    Leaf(EC::u, kUnderlineAttrs),
    Leaf(EC::vertAlign, kValVertAlign),
    Leaf(EC::w, kValScale),
};
// w:rPr inside w:rPrChange: no further change.
constexpr ElementRule kInnerRunProperties[] = {
    {EC::rPr, Group::kW, Shape::kContainer, false, {}, kRunChildren}};
// The last value is childRequired: a change with a valid author and id but no w:rPr in it is not
// recorded. The inner rule has no `extra`, which ends the nesting after one level.
constexpr ElementRule kRunChange[] = {
    {EC::rPrChange, Group::kW, Shape::kContainer, false, kChange, kInnerRunProperties, {}, false,
     true}};
// The change rule goes in `extra`, so that kRunChildren can be shared with the w:rPr inside a
// change, where another change is not accepted.
constexpr ElementRule kRunProperties[] = {
    {EC::rPr, Group::kW, Shape::kContainer, false, {}, kRunChildren, kRunChange}};

// ---- w:sdtPr

constexpr ElementRule kListItems[] = {Leaf(EC::listItem, kListItem)};
constexpr ElementRule kDateChildren[] = {
    Leaf(EC::dateFormat, kValPresent), Leaf(EC::lid, kValPresent),
    Leaf(EC::storeMappedDataAs, kValDateMapping), Leaf(EC::calendar, kValCalendar)};
constexpr ElementRule kDocPartChildren[] = {Leaf(EC::docPartGallery, kValPresent),
                                            Leaf(EC::docPartCategory, kValPresent),
                                            {EC::docPartUnique, Group::kW, Shape::kEmpty}};
constexpr ElementRule kPlaceholderChildren[] = {Leaf(EC::docPart, kValPresent)};
// The checked state is read in every on/off spelling (written true or false).
constexpr ElementRule kCheckboxChildren[] = {Leaf(EC::checked, kValOnOff, Group::kW14),
                                             Leaf(EC::checkedState, kCheckState, Group::kW14),
                                             Leaf(EC::uncheckedState, kCheckState, Group::kW14)};
constexpr ElementRule kRepeatingChildren[] = {
    Leaf(EC::doNotAllowInsertDeleteSection, kValBoolean, Group::kW15),
    Leaf(EC::sectionTitle, kValPresent, Group::kW15)};

// The order of this table does not set the order of output, which follows the stored markup. It
// matters only where two rules share a code, as the first one that accepts the child's namespace
// is taken.
constexpr ElementRule kPropertyChildren[] = {
    Leaf(EC::alias, kValPresent),
    TypeEmpty(EC::bibliography),
    TypeEmpty(EC::citation),
    {EC::comboBox, Group::kW, Shape::kContainer, true, kLastValue, kListItems},
    // An unprefixed dataBinding is the w one (listed before the w15 one).
    Leaf(EC::dataBinding, kBinding),
    {EC::date, Group::kW, Shape::kContainer, true, kFullDate, kDateChildren},
    {EC::docPartList, Group::kW, Shape::kContainer, true, {}, kDocPartChildren},
    {EC::docPartObj, Group::kW, Shape::kContainer, true, {}, kDocPartChildren},
    {EC::dropDownList, Group::kW, Shape::kContainer, true, kLastValue, kListItems},
    TypeEmpty(EC::equation),
    TypeEmpty(EC::group),
    Leaf(EC::id, kValNonEmpty),
    Leaf(EC::label, kValNonEmpty),
    Leaf(EC::lock, kValLock),
    TypeEmpty(EC::picture),
    {EC::placeholder, Group::kW, Shape::kContainer, false, {}, kPlaceholderChildren, {}, false,
     true},
    TypeEmpty(EC::richText),
    kRunProperties[0],
    Leaf(EC::showingPlcHdr, kValOnOff),
    Leaf(EC::tabIndex, kValNonEmpty),
    Leaf(EC::tag, kValPresent),
    {EC::temporary, Group::kW, Shape::kEmpty},
    TypeEmpty(EC::text),
    {EC::checkbox, Group::kW14, Shape::kContainer, true, {}, kCheckboxChildren},
    TypeEmpty(EC::entityPicker, Group::kW14),
    Leaf(EC::appearance, kValAppearance, Group::kW15),
    {EC::color, Group::kW15, Shape::kLeaf, false, kColourW15, {}, {}, true},
    // The schema gives w15:dataBinding the w attributes of w:dataBinding.
    {EC::dataBinding, Group::kW15Only, Shape::kLeaf, false, kBinding, {}, {}, true},
    {EC::repeatingSection, Group::kW15, Shape::kContainer, true, {}, kRepeatingChildren},
    TypeEmpty(EC::repeatingSectionItem, Group::kW15),
    Leaf(EC::webExtensionCreated, kValBoolean, Group::kW15),
    Leaf(EC::webExtensionLinked, kValBoolean, Group::kW15),
};

constexpr ElementRule kProperties = {EC::sdtPr, Group::kW, Shape::kContainer,
                                     false,     {},        kPropertyChildren};
// End properties have one possible child, the same w:rPr rule that w:sdtPr uses, change included.
constexpr ElementRule kEndProperties = {EC::sdtEndPr, Group::kW, Shape::kContainer,
                                        false,        {},        kRunProperties};

bool IsNamespace(std::u16string_view uri, NamespaceId id) {
    return uri == NamespaceUri(id);
}

// An empty namespace passes in every group except kW15Only. A dataBinding without a namespace
// therefore matches the w rule, and the w15 rule is reached only with the w15 namespace written
// out.
bool Accepts(Group group, std::u16string_view uri) {
    switch (group) {
        case Group::kW:
            return uri.empty() || IsNamespace(uri, NamespaceId::kWordprocessingmlMain) ||
                   IsNamespace(uri, NamespaceId::kStrictWordprocessingmlMain);
        case Group::kW14:
            return uri.empty() || IsNamespace(uri, NamespaceId::kWord2010Wordml);
        case Group::kW15:
            return uri.empty() || IsNamespace(uri, NamespaceId::kWord2012Wordml);
        case Group::kW15Only:
            return IsNamespace(uri, NamespaceId::kWord2012Wordml);
    }
    return false;
}

// `value` is passed by reference because the on/off check can rewrite it: "on" comes back as
// "true", and the caller records the changed text.
bool Passes(const AttrRule& rule, std::u16string& value) {
    switch (rule.check) {
        case Check::kPresent:
            return true;
        case Check::kNonEmpty:
            return !value.empty();
        case Check::kOnOff:
            return NormaliseOnOff(value);
        case Check::kBoolean:
            return IsXsdBoolean(value);
        case Check::kLineBorder:
            return IsLineBorderStyleName(value);
        case Check::kIn:
            // Exact and case-sensitive: "Single" is not found among the underline names. A kIn
            // rule with no table would reject every value.
            return std::binary_search(rule.values.begin(), rule.values.end(),
                                      std::u16string_view(value));
    }
    return false;
}

// One Checker serves a whole control, so that the single type element is counted across all the
// elements it is given. It appends to `out_` and can shorten it, but only back to a size it noted
// itself.
class Checker {
  public:
    Checker(SdtCodeStream& out, NamespaceId sdtNamespace)
        : out_(out), sdtNamespace_(sdtNamespace) {}

    // Records `node` by `rule`; false when a container holds text (other
    // than white space) or a comment among its children.
    bool Element(const ElementRule& rule, const XmlDomNode& node) {
        const NamespaceId ns = Output(rule.group);
        // Nothing of the stored node is copied, neither attributes nor children, so this shape
        // cannot fail.
        if (rule.shape == Shape::kEmpty) {
            out_.EmptyElement(rule.code, ns);
            return true;
        }
        // Noted before the element is opened, so that Truncate(mark) removes the element together
        // with all that was recorded inside it.
        const size_t mark = out_.Size();
        out_.Open(rule.code, ns);
        if (!Attributes(rule, node)) {
            // Without a required attribute the element cannot be written;
            // the control keeps its other properties.
            out_.Truncate(mark);
            // True although nothing was recorded: false is kept for content that makes the whole
            // control unusable.
            return true;
        }
        bool ok = true;
        const size_t childrenStart = out_.Size();
        if (rule.shape == Shape::kContainer) {
            const size_t n = node.ChildCount();
            for (size_t i = 0; i < n && ok; ++i) {
                const XmlDomNode child = node.Child(i);
                if (!child.IsElement()) {
                    // White space between elements (pretty-printed markup) is
                    // no content; anything else is.
                    ok = child.IsWhitespaceText();
                    continue;
                }
                const ElementRule* childRule = Find(rule, child);
                // An unknown child is skipped with everything below it, so text inside it is not
                // examined and cannot fail the control.
                if (childRule == nullptr) continue;
                if (childRule->type) {
                    // With a w:comboBox followed by a w:text, the combo box is recorded and the
                    // w:text skipped without being checked.
                    if (typeSeen_) continue;
                    typeSeen_ = true;
                }
                ok = Element(*childRule, child);
            }
        }
        // The size is compared with the point after the attributes, so these do not count as
        // children. A w:placeholder whose only w:docPart lacks its value ends up here: the child
        // was taken back, the size is unchanged, and the placeholder goes too.
        if (ok && rule.childRequired && out_.Size() == childrenStart) {
            out_.Truncate(mark);
            return true;
        }
        // Reached on failure as well, which keeps opens and closes paired even in a record the
        // caller has to discard.
        out_.Close();
        return ok;
    }

  private:
    // Markup may come in with a Strict, Transitional or absent namespace; what is written depends
    // on the rule's group alone. The default covers both w15 groups.
    NamespaceId Output(Group group) const {
        switch (group) {
            case Group::kW:
                return sdtNamespace_;
            case Group::kW14:
                return NamespaceId::kWord2010Wordml;
            default:
                return NamespaceId::kWord2012Wordml;
        }
    }

    // The code is found from the local name only, so the namespace has to be tested for each rule:
    // `color` and `dataBinding` exist in more than one group.
    static const ElementRule* Find(const ElementRule& parent, const XmlDomNode& child) {
        const ElementCode code = FindElementCode(child.LocalName());
        if (code == kNoElement) return nullptr;
        for (const auto rules : {parent.children, parent.extra}) {
            for (const ElementRule& r : rules) {
                if (r.code == code && Accepts(r.group, child.NamespaceUri())) return &r;
            }
        }
        return nullptr;
    }

    // Records the attributes that pass their checks; false when one the
    // schema requires is not among them.
    bool Attributes(const ElementRule& rule, const XmlDomNode& node) {
        if (rule.attributes.empty()) return true;
        // The w15 colour and binding carry attributes in the w namespace. Both the test on input
        // and the namespace recorded have to follow this group, not the element's.
        const Group group = rule.attributesInW ? Group::kW : rule.group;
        const NamespaceId ns = Output(group);
        const size_t n = node.AttributeCount();
        // The mask has 32 bits and the longest attribute lists here have 9 rules. A list of more
        // than 32 would need a wider type.
        uint32_t kept = 0;  // bit k: attribute rule k was recorded
        for (size_t i = 0; i < n; ++i) {
            const platform::XmlDomAttribute a = node.Attribute(i);
            if (!Accepts(group, a.namespaceUri)) continue;
            const AttributeCode code = FindAttributeCode(a.localName);
            if (code == kNoAttribute) continue;
            for (size_t k = 0; k < rule.attributes.size(); ++k) {
                const AttrRule& r = rule.attributes[k];
                if (r.code != code) continue;
                // Copied because Passes may rewrite it, while the attribute read from the document
                // stays as it is.
                value_.assign(a.value);
                // The bit is set only if the value was really recorded. One longer than
                // kMaxValueLength passes the check but is refused by the stream, so a required
                // attribute of that length drops its element.
                if (Passes(r, value_) && out_.Attribute(code, ns, value_)) kept |= 1u << k;
                break;
            }
        }
        // Runs after all attributes have been read, since they may be stored in any order. By now
        // passing ones are already in the stream, and the caller's Truncate takes them back on
        // false.
        for (size_t k = 0; k < rule.attributes.size(); ++k) {
            if (rule.attributes[k].need == Need::kRequired && (kept & (1u << k)) == 0) return false;
        }
        return true;
    }

    SdtCodeStream& out_;
    const NamespaceId sdtNamespace_;
    // Never reset, so a second w:sdtPr in the same control cannot add another type element.
    bool typeSeen_ = false;
    std::u16string value_;
};

}  // namespace

bool RecordStoredSdt(std::u16string_view markup, NamespaceId sdtNamespace,
                     platform::XmlDomDocument& dom, SdtCodeStream& out) {
    // Cleared before any test, so markup that is not an sdt leaves an empty stream. A failure
    // found later leaves a partial one, and the return value has to be tested.
    out.Clear();
    const size_t lt = markup.find(u'<');
    if (lt == std::u16string_view::npos) return false;
    // Parsing starts at the first '<', so anything in front of it is ignored.
    if (dom.ParseString(markup.substr(lt)) != platform::XmlDomStatus::kOk) return false;
    const XmlDomNode root = dom.Root();
    if (root.LocalName() != u"sdt" || !Accepts(Group::kW, root.NamespaceUri())) return false;

    Checker checker(out, sdtNamespace);
    out.Open(ElementCode::sdt, sdtNamespace);
    // `checked` records that at least one property element was found. An sdt with neither w:sdtPr
    // nor w:sdtEndPr returns false, even though nothing in it was wrong.
    bool checked = false, ok = true;
    const size_t n = root.ChildCount();
    for (size_t i = 0; i < n && ok; ++i) {
        const XmlDomNode child = root.Child(i);
        // At this level text, comments and other elements, such as the content itself, are passed
        // over. The strict rule on stray text applies only inside the property elements.
        if (!child.IsElement() || !Accepts(Group::kW, child.NamespaceUri())) continue;
        const ElementCode code = FindElementCode(child.LocalName());
        if (code == ElementCode::sdtPr) {
            ok = checker.Element(kProperties, child);
            checked = true;
        } else if (code == ElementCode::sdtEndPr) {
            ok = checker.Element(kEndProperties, child);
            checked = true;
        }
    }
    // The first close ends the sdt element, the second is the extra one that ends the stream.
    out.Close();
    out.Close();
    return checked && ok;
}

}  // namespace mw
