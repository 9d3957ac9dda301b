// Writers of property token lists: child handlers of w:pPr, w:rPr, w:tblPr,
// w:trPr and w:tcPr of styles, table-style conditions and list levels. Each
// appends entries to tokens_; an element no writer names is skipped with its
// subtree and writes nothing.
#include <algorithm>

#include "common/colour.h"
#include "common/language_tag.h"
#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/border_readers.h"
#include "import/props/run_values.h"
#include "import/props/value_tables.h"

namespace mw {
namespace {

using E = ElementCode;
using A = AttributeCode;

constexpr uint32_t kUnknownValue = 0xFFFFFFFFu;  // -1: a name not in its list

// For values where an unknown name must still write an entry and so replace what is in force. The
// appliers catch 0xFFFFFFFF with their range tests. Where an unknown name should change nothing,
// the writers call FindValue themselves and leave the entry out.
uint32_t Position(const ValueTable& table, std::u16string_view text) {
    return static_cast<uint32_t>(FindValue(table, text));  // -1 stays 0xFFFFFFFF
}

// The appliers cast the word back to int32_t, so an unreadable text reaches the attribute set as
// -1, the value ApplyColourGroup also uses to clear a shade or tint.
uint32_t ShadeOrTint(std::u16string_view text) {
    return static_cast<uint32_t>(ParseShadeOrTint(text));  // -1 stays kUnknownValue
}

// The attribute is present when this is called, so a text that ParseOnOff refuses counts as on.
uint32_t OnOffOrOn(std::u16string_view text) {
    bool on = true;
    if (!ParseOnOff(text, &on)) return 1;
    return on ? 1 : 0;
}

// The two masks are ORed into tokenRunMasks_[0] and tokenRunMasks_[1], which record the run
// properties a list names. A row with 0 in both writes its entry and leaves no trace in the masks.
struct OnOffRow {
    ElementCode code;
    uint32_t firstMask;
    uint32_t secondMask;
};

// ParagraphFlagOf in the applier must know each element listed here. One added here alone would
// stop ParaAttrSet::ApplyTokens at its code and lose the rest of the list.
constexpr ElementCode kParagraphOnOff[] = {
    E::adjustRightInd,
    E::autoSpaceDE,
    E::autoSpaceDN,
    E::bidi,
    E::contextualSpacing,
    E::keepLines,
    E::keepNext,
    E::kinsoku,
    E::mirrorIndents,
    E::overflowPunct,
    E::pageBreakBefore,
    E::snapToGrid,
    E::suppressAutoHyphens,
    E::suppressLineNumbers,
    E::suppressOverlap,
    E::topLinePunct,
    E::widowControl,
    E::wordWrap,
};

// The elements must match kRunFlags on the applying side for the same reason. caps and smallCaps
// share a mask bit, as do strike and dstrike, so the mask tells that one of the pair was given but
// not which.
constexpr OnOffRow kRunOnOff[] = {
    {E::b, hoststyle::kMaskBold, 0},
    {E::bCs, 0, 0x4},
    {E::i, hoststyle::kMaskItalic, 0},
    {E::iCs, hoststyle::kMaskItalic, 0},
    {E::caps, hoststyle::kMaskCaps, 0},
    {E::smallCaps, hoststyle::kMaskCaps, 0},
    {E::strike, hoststyle::kMaskStrike, 0},
    {E::dstrike, hoststyle::kMaskStrike, 0},
    {E::noProof, 0, 0},
    {E::cs, 0, 0},
    {E::rtl, 0, 0},
    {E::specVanish, 0, 0},
    {E::vanish, 0, 0},
};

}  // namespace

// Keeps the attribute's own namespace in the upper half, so namespace 5 and code 0x12 give
// 0x00050012. The mask on the code stops a negative one from overwriting the namespace bits.
static uint32_t CurrentAttributeQ(const AttributeCursor& cursor) {
    return (static_cast<uint32_t>(cursor.ns) << 16) |
           (static_cast<uint32_t>(cursor.code) & 0xFFFFu);
}

// Serves simple entries and the pairs inside a group alike, since both are a code followed by one
// value.
void CImport::AddPropertyToken(uint32_t code, uint32_t value) {
    tokens_.push_back(code);
    tokens_.push_back(value);
}

// Also handed to PushHandlerPair as the second handler of nested groups, which is why it takes no
// arguments. The appliers need one terminator for each group or sub-group opened.
void CImport::EndTokenGroup() {
    tokens_.push_back(kTokenEnd);
}

// Handles one child of w:pPr and appends its entry under the code the document gave. On/off
// elements are tried first, and the switch takes those with values or attributes. Every code
// written here must be known to ParaAttrSet::ApplyTokens, because its walk ends at the first one
// it does not know.
void CImport::ReadPPrTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const int32_t code = CurrentCode();
    const QualifiedId q = CurrentQ();
    for (const ElementCode flag : kParagraphOnOff) {
        if (code == static_cast<int32_t>(flag)) {
            AddPropertyToken(q, ReadOnOff() ? 1 : 0);
            return;
        }
    }
    switch (static_cast<ElementCode>(code)) {
        case E::cnfStyle:
            AddPropertyToken(q, ReadCnfStyle());
            break;
        case E::divId:
        case E::outlineLvl:
            // Without a readable number no entry is written, so applying the list leaves the value
            // in force.
            if (ReadValInt(0)) AddPropertyToken(q, static_cast<uint32_t>(cursor_.intValue));
            break;
        case E::jc:
        case E::textAlignment:
        case E::textDirection:
        case E::textboxTightWrap: {
            // The attribute must be in the element's own namespace. A Transitional w:val on a
            // Strict element is passed over.
            if (!FindAttribute(A::val) || cursor_.ns != CurrentNs()) break;
            const ValueTable& table =
                code == static_cast<int32_t>(E::jc)              ? kJcValues
                : code == static_cast<int32_t>(E::textAlignment) ? kTextAlignmentValues
                : code == static_cast<int32_t>(E::textDirection) ? kTextDirectionValues
                                                                 : kTextboxTightWrapValues;
            const int32_t position = FindValue(table, cursor_.value);
            // An unknown name writes nothing and inherited formatting survives. Storing -1 instead
            // would make the applier turn an unknown jc into kJcLeft.
            if (position >= 0) AddPropertyToken(q, static_cast<uint32_t>(position));
            break;
        }
        case E::ind:
            // The group is opened before it is known whether any attribute is usable, and it is
            // closed in any case. An empty ind group is valid, and ApplyIndentGroup changes
            // nothing for it.
            tokens_.push_back(q);
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                const uint32_t a = CurrentAttributeQ(cursor_);
                const std::u16string_view v = cursor_.value;
                switch (static_cast<AttributeCode>(cursor_.code)) {
                    case A::end:
                    case A::left:
                    case A::right:
                    case A::start: {
                        int32_t twips = 0;
                        // Indents may be negative. -720 is stored as 0xFFFFFD30, and
                        // ApplyIndentGroup casts it back. A text that does not parse leaves its
                        // pair out, so the inherited indent stays.
                        if (ParseSignedTwipsMeasure(v, &twips)) {
                            AddPropertyToken(a, static_cast<uint32_t>(twips));
                        }
                        break;
                    }
                    case A::endChars:
                    case A::firstLineChars:
                    case A::hangingChars:
                    case A::leftChars:
                    case A::rightChars:
                    case A::startChars: {
                        int32_t n = 0;
                        // Counts in character units are plain integers without a measure suffix,
                        // so they do not go through a twips parser.
                        if (ParseInt32(v, &n)) AddPropertyToken(a, static_cast<uint32_t>(n));
                        break;
                    }
                    case A::firstLine:
                    case A::hanging: {
                        std::u16string_view text = v;
                        // One leading minus is dropped from a hanging indent, so "-360" is stored
                        // as 360: the element name already gives the direction and the parser
                        // below yields an unsigned value. firstLine gets no such treatment.
                        if (cursor_.code == static_cast<int32_t>(A::hanging) && !text.empty() &&
                            text[0] == u'-') {
                            text.remove_prefix(1);
                        }
                        uint32_t twips = 0;
                        if (ParseTwipsMeasure(text, &twips)) AddPropertyToken(a, twips);
                        break;
                    }
                    default:
                        break;
                }
            }
            EndTokenGroup();
            break;
        case E::spacing:
            // In a paragraph list spacing is a group, unlike the single value ReadRPrTokens writes
            // for the same element name.
            tokens_.push_back(q);
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                const uint32_t a = CurrentAttributeQ(cursor_);
                const std::u16string_view v = cursor_.value;
                switch (static_cast<AttributeCode>(cursor_.code)) {
                    case A::after:
                    case A::before: {
                        uint32_t twips = 0;
                        if (ParseTwipsMeasure(v, &twips)) AddPropertyToken(a, twips);
                        break;
                    }
                    case A::afterAutospacing:
                    case A::beforeAutospacing:
                        AddPropertyToken(a, OnOffOrOn(v));
                        break;
                    case A::afterLines:
                    case A::beforeLines: {
                        int32_t n = 0;
                        if (ParseInt32(v, &n)) AddPropertyToken(a, static_cast<uint32_t>(n));
                        break;
                    }
                    case A::line: {
                        int32_t twips = 0;
                        // The line value is read with its sign, while before and after go through
                        // the unsigned parser.
                        if (ParseSignedTwipsMeasure(v, &twips)) {
                            AddPropertyToken(a, static_cast<uint32_t>(twips));
                        }
                        break;
                    }
                    case A::lineRule:
                        // An unknown rule name is stored as 0xFFFFFFFF, and ApplySpacingGroup
                        // makes it kLineAuto. Leaving it out would let an inherited rule act on
                        // the new line value.
                        AddPropertyToken(a, Position(kLineRuleValues, v));
                        break;
                    default:
                        break;
                }
            }
            EndTokenGroup();
            break;
        case E::numPr:
            // numPr carries its values in child elements, so ReadNumPrTokens takes over for them.
            // No group is opened here, so there is no terminator to write at the end.
            PushHandlerPair(&CImport::ReadNumPrTokens, &CImport::PopHandler);
            break;
        case E::pBdr:
            BeginBorderTokens(q);
            break;
        case E::shd:
            // The result is of use just for run lists, which keep masks of the properties given; a
            // paragraph list has none.
            WriteShadingTokens(q);
            break;
        case E::tabs:
            BeginTabsTokens(q);
            break;
        default:
            break;
    }
}

void CImport::ReadNumPrTokens() {
    // Other children of numPr must write nothing, since ParaAttrSet::ApplyTokens would stop at
    // their codes.
    if (!CurrentIsW(E::ilvl) && !CurrentIsW(E::numId)) return;
    if (ReadValInt(0)) AddPropertyToken(CurrentQ(), static_cast<uint32_t>(cursor_.intValue));
}

// Writes entries as ReadPPrTokens does and also notes in tokenRunMasks_ which properties were
// named. Bits are only added here, so they gather over all children read into the same masks. Each
// code written must be known to CharAttrSet::ApplyTokens.
void CImport::ReadRPrTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const int32_t code = CurrentCode();
    const QualifiedId q = CurrentQ();
    uint32_t& first = tokenRunMasks_[0];
    uint32_t& second = tokenRunMasks_[1];
    for (const OnOffRow& row : kRunOnOff) {
        if (code == static_cast<int32_t>(row.code)) {
            AddPropertyToken(q, ReadOnOff() ? 1 : 0);
            // The masks are set for "off" as well as "on", because both state the property.
            first |= row.firstMask;
            second |= row.secondMask;
            return;
        }
    }
    switch (static_cast<ElementCode>(code)) {
        case E::color:
            // Colour, theme colour, shade and tint are stored side by side as given. Which of them
            // wins is settled later in ApplyColourGroup, so the attribute order does not matter
            // here.
            tokens_.push_back(q);
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                const uint32_t a = CurrentAttributeQ(cursor_);
                switch (static_cast<AttributeCode>(cursor_.code)) {
                    case A::val: {
                        COLORREF colour = 0;
                        if (ParseColourOrAuto(cursor_.value, &colour)) AddPropertyToken(a, colour);
                        break;
                    }
                    case A::themeColor:
                        AddPropertyToken(a, ThemeColorIndex(cursor_.value));
                        break;
                    case A::themeShade:
                    case A::themeTint:
                        AddPropertyToken(a, ShadeOrTint(cursor_.value));
                        break;
                    default:
                        break;
                }
            }
            EndTokenGroup();
            // The bit is set for the element itself, even if no attribute could be read and the
            // group is empty.
            first |= hoststyle::kMaskColour;
            break;
        case E::highlight:
            // A highlight without w:val writes kAutoColour, so the element still replaces an
            // inherited highlight.
            AddPropertyToken(q,
                             FindAttribute(A::val) ? HighlightColour(cursor_.value) : kAutoColour);
            first |= hoststyle::kMaskShading;
            break;
        case E::lang:
            tokens_.push_back(q);
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                // Other attributes are passed over before anything is written, because
                // ApplyLanguageGroup returns false at a code it does not know and the rest of the
                // run list would be lost.
                if (cursor_.code != static_cast<int32_t>(A::val) &&
                    cursor_.code != static_cast<int32_t>(A::eastAsia) &&
                    cursor_.code != static_cast<int32_t>(A::bidi)) {
                    continue;
                }
                // The pair below is written whether or not the tag parses, so the variable needs a
                // defined starting value.
                uint32_t language = kLanguageNone;
                ParseLanguageValue(cursor_.value, &language);
                AddPropertyToken(CurrentAttributeQ(cursor_), language);
            }
            EndTokenGroup();
            first |= hoststyle::kMaskLanguage;
            break;
        case E::position: {
            // Without w:val the entry is written with 0 and so takes back an inherited raised or
            // lowered position.
            int32_t halfPoints = 0;
            if (FindAttribute(A::val)) ParseSignedHalfPoints(cursor_.value, &halfPoints);
            AddPropertyToken(q, static_cast<uint32_t>(halfPoints));
            first |= hoststyle::kMaskPosition;
            break;
        }
        case E::rFonts:
            tokens_.push_back(q);
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                const uint32_t a = CurrentAttributeQ(cursor_);
                switch (static_cast<AttributeCode>(cursor_.code)) {
                    case A::ascii:
                    case A::eastAsia:
                    case A::hAnsi:
                    case A::cs:
                        // The list stores an index and not the name, so names can be looked up
                        // only once the font table has been read. Until then index 0 is stored.
                        AddPropertyToken(
                            a, fontTableRead_ ? fonts_.FontIndexByName(cursor_.value) : 0);
                        // Of the four slots, ascii marks the fonts in the first mask and cs sets
                        // 0x1 in the second; the theme attributes below follow the same split.
                        // eastAsia and hAnsi write their pairs without marking a mask.
                        if (cursor_.code == static_cast<int32_t>(A::ascii))
                            first |= hoststyle::kMaskFonts;
                        if (cursor_.code == static_cast<int32_t>(A::cs)) second |= 0x1;
                        break;
                    case A::asciiTheme:
                    case A::eastAsiaTheme:
                    case A::hAnsiTheme:
                    case A::cstheme:
                        // An unknown theme font name is stored as 0xFFFFFFFF and ends up as -1,
                        // meaning no theme font, in ApplyFontsGroup.
                        AddPropertyToken(a, Position(kThemeFontValues, cursor_.value));
                        if (cursor_.code == static_cast<int32_t>(A::asciiTheme))
                            first |= hoststyle::kMaskFonts;
                        if (cursor_.code == static_cast<int32_t>(A::cstheme)) second |= 0x1;
                        break;
                    case A::hint: {
                        const int32_t hint = FindValue(kHintValues, cursor_.value);
                        // An unknown hint is left out so that the hint in force stays. Storing it
                        // as -1 would make ApplyFontsGroup set the hint to 1.
                        if (hint >= 0) AddPropertyToken(a, static_cast<uint32_t>(hint));
                        break;
                    }
                    default:
                        break;
                }
            }
            EndTokenGroup();
            break;
        case E::shd:
            // The mask follows the result: a w:shd without usable attributes writes no group and
            // must not be marked as given.
            if (WriteShadingTokens(q)) first |= hoststyle::kMaskShading;
            break;
        case E::spacing: {
            int32_t twips = 0;
            if (FindAttribute(A::val)) ParseSignedTwipsMeasure(cursor_.value, &twips);
            // Limits the spacing to 22 inches either way (31680 / 1440). -40000 twips becomes
            // -31680, stored as 0xFFFF8440. A missing w:val gives 0, which cancels inherited
            // spacing.
            AddPropertyToken(q, static_cast<uint32_t>(std::clamp(twips, -31680, 31680)));
            first |= hoststyle::kMaskSpacing;
            break;
        }
        case E::sz:
        case E::szCs: {
            uint32_t halfPoints = 0;
            // A size that ParseRunFontSize refuses writes no entry and sets no mask bit, so the
            // list and the masks agree that no size was given.
            if (FindAttribute(A::val) && ParseRunFontSize(cursor_.value, &halfPoints)) {
                AddPropertyToken(q, halfPoints);
                if (code == static_cast<int32_t>(E::sz)) {
                    first |= hoststyle::kMaskSize;
                } else {
                    second |= 0x2;
                }
            }
            break;
        }
        case E::u:
            // The underline is a group although it has one attribute, because ApplyUnderlineGroup
            // reads up to a terminator. Without a usable w:val the group stays empty, yet the mask
            // bit is still set.
            tokens_.push_back(q);
            if (FindAttribute(A::val) && IsWordmlNamespace(cursor_.ns)) {
                AddPropertyToken(CurrentAttributeQ(cursor_), RunUnderlineKind(cursor_.value));
            }
            EndTokenGroup();
            first |= hoststyle::kMaskUnderline;
            break;
        case E::vertAlign:
            if (FindAttribute(A::val)) {
                // RunVertAlign gives 0 for an unknown name, so a bad value resets an inherited
                // superscript to baseline. A missing w:val writes nothing.
                AddPropertyToken(q, RunVertAlign(cursor_.value));
                first |= hoststyle::kMaskVertAlign;
            }
            break;
        case E::w: {
            // Full width is the starting value, so an element without w:val undoes an inherited
            // scale.
            int32_t percent = 100;
            if (FindAttribute(A::val)) ParseBoundedPercent(cursor_.value, &percent);
            AddPropertyToken(q, static_cast<uint32_t>(percent));
            first |= hoststyle::kMaskScale;
            break;
        }
        default:
            break;
    }
}

// The table counterpart of ReadPPrTokens. Nested elements go on in the border and margin handlers,
// and no masks are kept.
void CImport::ReadTblPrTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const QualifiedId q = CurrentQ();
    switch (static_cast<ElementCode>(CurrentCode())) {
        case E::bidiVisual:
            AddPropertyToken(q, ReadOnOff() ? 1 : 0);
            break;
        case E::jc:
            if (FindAttribute(A::val) && IsWordmlNamespace(cursor_.ns)) {
                // An unknown name is stored as 0xFFFFFFFF here, while ReadPPrTokens and
                // ReadTrPrTokens leave such a jc out. Whatever reads the table list has to expect
                // that word.
                AddPropertyToken(q, Position(kJcValues, cursor_.value));
            }
            break;
        case E::shd:
            WriteShadingTokens(q);
            break;
        case E::tblBorders:
            BeginBorderTokens(q);
            break;
        case E::tblCellMar:
            BeginCellMarginTokens(q);
            break;
        case E::tblInd:
        case E::tblW:
            // The code must be pushed first: WriteWidthTokens adds just the pairs and the
            // terminator.
            tokens_.push_back(q);
            WriteWidthTokens();
            break;
        case E::tblLayout:
            if (FindAttribute(A::type) && cursor_.ns == CurrentNs()) {
                AddPropertyToken(q, Position(kTableLayoutValues, cursor_.value));
            }
            break;
        case E::tblLook:
            AddPropertyToken(q, ReadTblLook());
            break;
        case E::tblStyleColBandSize:
        case E::tblStyleRowBandSize:
            // A band holds at least one row or column, so 0 and negative sizes write no entry.
            if (ReadValInt(0) && cursor_.intValue >= 1) {
                AddPropertyToken(q, static_cast<uint32_t>(cursor_.intValue));
            }
            break;
        default:
            break;
    }
}

void CImport::ReadTrPrTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const QualifiedId q = CurrentQ();
    switch (static_cast<ElementCode>(CurrentCode())) {
        case E::cantSplit:
        case E::tblHeader:
            AddPropertyToken(q, ReadOnOff() ? 1 : 0);
            break;
        case E::gridAfter:
        case E::gridBefore:
            if (ReadValInt(0)) AddPropertyToken(q, static_cast<uint32_t>(cursor_.intValue));
            break;
        case E::jc:
            if (FindAttribute(A::val)) {
                // An unknown name writes no entry, so a row keeps the alignment in force.
                const int32_t position = FindValue(kJcValues, cursor_.value);
                if (position >= 0) AddPropertyToken(q, static_cast<uint32_t>(position));
            }
            break;
        case E::trHeight:
            // Height and rule are two attributes of one element, so they go into a group. Each is
            // optional, and a height that does not parse leaves the rule pair standing alone.
            tokens_.push_back(q);
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                if (cursor_.code == static_cast<int32_t>(A::hRule)) {
                    // hRule is looked up in the same table as the lineRule of paragraph spacing,
                    // so equal names get equal positions in both. An unknown one is stored as
                    // 0xFFFFFFFF.
                    AddPropertyToken(CurrentAttributeQ(cursor_),
                                     Position(kLineRuleValues, cursor_.value));
                } else if (cursor_.code == static_cast<int32_t>(A::val)) {
                    uint32_t twips = 0;
                    if (ParseTwipsMeasure(cursor_.value, &twips)) {
                        AddPropertyToken(CurrentAttributeQ(cursor_), twips);
                    }
                }
            }
            EndTokenGroup();
            break;
        case E::wAfter:
        case E::wBefore:
            tokens_.push_back(q);
            WriteWidthTokens();
            break;
        default:
            break;
    }
}

// The cell counterpart of ReadTblPrTokens. Margins, borders, shading and widths go through the
// same helpers, so they have the same word layout in cell and table lists.
void CImport::ReadTcPrTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const QualifiedId q = CurrentQ();
    switch (static_cast<ElementCode>(CurrentCode())) {
        case E::tcW:
            tokens_.push_back(q);
            WriteWidthTokens();
            break;
        case E::gridSpan:
            if (ReadValInt(0)) AddPropertyToken(q, static_cast<uint32_t>(cursor_.intValue));
            break;
        case E::hMerge:
        case E::vMerge:
            if (FindAttribute(A::val)) AddPropertyToken(q, Position(kMergeValues, cursor_.value));
            break;
        case E::vAlign:
            if (FindAttribute(A::val)) {
                // An unknown alignment name is stored as 0xFFFFFFFF and not left out.
                AddPropertyToken(q, Position(kVerticalJcValues, cursor_.value));
            }
            break;
        case E::tcMar:
            BeginCellMarginTokens(q);
            break;
        case E::shd:
            WriteShadingTokens(q);
            break;
        case E::tcBorders:
            BeginBorderTokens(q);
            break;
        default:
            break;
    }
}

// Opens a nested group. The sides are written by the child handler, and EndTokenGroup is passed
// along to close the container. A pBdr with one top side of sz 4 becomes pBdr, top, sz, 4,
// kTokenEnd, kTokenEnd: the first terminator ends the side and the second the container.
void CImport::BeginBorderTokens(uint32_t code) {
    tokens_.push_back(code);
    PushHandlerPair(&CImport::ReadBorderSideTokens, &CImport::EndTokenGroup);
}

void CImport::ReadBorderSideTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    // The names are checked before anything is pushed, so an unknown child leaves no half-open
    // group. The set is the union for paragraphs, tables and cells; insideH and insideV have no
    // slot in ParagraphBorderSide.
    switch (static_cast<ElementCode>(CurrentCode())) {
        case E::top:
        case E::left:
        case E::bottom:
        case E::right:
        case E::start:
        case E::end:
        case E::between:
        case E::bar:
        case E::insideH:
        case E::insideV:
            break;
        default:
            return;
    }
    tokens_.push_back(CurrentQ());
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        const uint32_t a = CurrentAttributeQ(cursor_);
        const std::u16string_view v = cursor_.value;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::color: {
                COLORREF colour = 0;
                if (ParseColourOrAuto(v, &colour)) AddPropertyToken(a, colour);
                break;
            }
            case A::frame:
            case A::shadow:
                AddPropertyToken(a, OnOffOrOn(v));
                break;
            case A::space:
            case A::sz:
                // The numbers are stored as read, without a change of unit. ReadBorderTokens
                // converts `space` with BorderSpaceTwips when the list is applied, so converting
                // here would do it twice.
                AddPropertyToken(a, static_cast<uint32_t>(ParseLeadingInt32(v, false)));
                break;
            case A::themeColor:
                AddPropertyToken(a, ThemeColorIndex(v));
                break;
            case A::themeShade:
            case A::themeTint:
                AddPropertyToken(a, ShadeOrTint(v));
                break;
            case A::val:
                // ReadBorderTokens turns the 0xFFFFFFFF of an unknown name into kBorderNone, so
                // such a side is cleared and not inherited.
                AddPropertyToken(a, Position(kBorderValues, v));
                break;
            default:
                break;
        }
    }
    // Closes this side alone. The container stays open for further sides.
    EndTokenGroup();
}

// Shared by tblCellMar and tcMar. Layout and closing are as in BeginBorderTokens, with a width
// group for each side.
void CImport::BeginCellMarginTokens(uint32_t code) {
    tokens_.push_back(code);
    PushHandlerPair(&CImport::ReadCellMarginSideTokens, &CImport::EndTokenGroup);
}

void CImport::ReadCellMarginSideTokens() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case E::top:
        case E::left:
        case E::start:
        case E::bottom:
        case E::right:
        case E::end:
            // The side keeps the name the document used, so start and left remain different codes
            // and the reader of the list has to accept both.
            tokens_.push_back(CurrentQ());
            WriteWidthTokens();
            break;
        default:
            break;
    }
}

// Writes the pairs and the terminator of a width group whose code the caller has already pushed.
// The attributes are gathered first and written afterwards, because the text of w can be read only
// when the type is known and the two may come in either order.
void CImport::WriteWidthTokens() {
    uint32_t type = kWidthDxa;
    uint32_t typeCode = 0;
    bool typeGiven = false;
    // Holds its own copy of the text, because cursor_ moves on to further attributes before the
    // text is parsed.
    std::u16string wText;
    uint32_t wCode = 0;
    bool wGiven = false;
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        if (cursor_.code == static_cast<int32_t>(A::type)) {
            const int32_t position = FindValue(kWidthTypeValues, cursor_.value);
            // A missing or unknown type is read as kWidthDxa. An unknown one is also written as
            // such, since typeGiven is set either way.
            type = position < 0 ? kWidthDxa : static_cast<uint32_t>(position);
            typeCode = CurrentAttributeQ(cursor_);
            typeGiven = true;
        } else if (cursor_.code == static_cast<int32_t>(A::w)) {
            wText = cursor_.value;
            wCode = CurrentAttributeQ(cursor_);
            wGiven = true;
        }
    }
    int32_t w = 0;
    // A width of 0 is left out. ReadWidthTokens starts from 0, so it gets the same result without
    // the pair; w "0" with a type gives a group that holds the type alone.
    if (wGiven && ParseWidthForType(wText, type, &w) && w != 0) {
        AddPropertyToken(wCode, static_cast<uint32_t>(w));
    }
    // The type goes after the width. ReadWidthTokens drops a width it has already read when the
    // type is out of range, so the order of the two pairs has an effect there.
    if (typeGiven) AddPropertyToken(typeCode, type);
    EndTokenGroup();
}

bool CImport::WriteShadingTokens(uint32_t code) {
    // Remembers where the entry begins so that it can be taken back when no attribute proves
    // usable.
    const std::size_t start = tokens_.size();
    tokens_.push_back(code);
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        const uint32_t a = CurrentAttributeQ(cursor_);
        const std::u16string_view v = cursor_.value;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::color:
            case A::fill: {
                COLORREF colour = 0;
                if (ParseColourOrAuto(v, &colour)) AddPropertyToken(a, colour);
                break;
            }
            case A::themeColor:
            case A::themeFill:
                AddPropertyToken(a, ThemeColorIndex(v));
                break;
            case A::themeShade:
            case A::themeTint:
            case A::themeFillShade:
            case A::themeFillTint:
                AddPropertyToken(a, ShadeOrTint(v));
                break;
            case A::val:
                // An unknown pattern name is stored as 0xFFFFFFFF, which ReadShadingTokens maps to
                // kShadingUnknown.
                AddPropertyToken(a, Position(kShadingValues, v));
                break;
            default:
                break;
        }
    }
    // Just the element code was pushed, for example size 11 after a start of 10, so the list is
    // cut back to 10. An empty group would not be harmless: ReadShadingTokens starts from
    // kShadingNil with automatic colours and would wipe out inherited shading.
    if (tokens_.size() == start + 1) {
        tokens_.resize(start);
        return false;
    }
    EndTokenGroup();
    return true;
}

// Opens the outer group that ReadTabTokens fills. One tab at 720 gives tabs, tab, pos, 720,
// kTokenEnd, kTokenEnd.
void CImport::BeginTabsTokens(uint32_t code) {
    tokens_.push_back(code);
    PushHandlerPair(&CImport::ReadTabTokens, &CImport::EndTokenGroup);
}

void CImport::ReadTabTokens() {
    // ApplyTabsGroup returns false at any sub-element other than tab, so other children must not
    // reach the list.
    if (!CurrentIsW(E::tab)) return;
    tokens_.push_back(CurrentQ());
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        const uint32_t a = CurrentAttributeQ(cursor_);
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::leader:
                // ApplyTabsGroup maps the 0xFFFFFFFF of an unknown leader to kLeaderNone.
                AddPropertyToken(a, Position(kTabLeaderValues, cursor_.value));
                break;
            case A::val:
                // An unknown kind comes back as -1 after the applier's cast, the same as a tab
                // without w:val.
                AddPropertyToken(a, Position(kTabKindValues, cursor_.value));
                break;
            case A::pos: {
                int32_t twips = 0;
                // Positions may be negative, so the signed parser is used. If the text does not
                // parse, the pair is left out and the tab is still written; ApplyTabsGroup then
                // gives it position 0.
                if (ParseSignedTwipsMeasure(cursor_.value, &twips)) {
                    AddPropertyToken(a, static_cast<uint32_t>(twips));
                }
                break;
            }
            default:
                break;
        }
    }
    EndTokenGroup();
}

}  // namespace mw
