// Appliers of property token lists to the paragraph and run attribute sets.
// An applier stops at once, leaving the rest of the list unapplied, at an
// element code it does not know or, inside a group, at an attribute code it
// does not know.
#include <array>

#include "import/props/attr_sets.h"
#include "import/props/border_readers.h"
#include "import/props/token_list.h"
#include "import/props/value_tables.h"

namespace mw {
namespace {

using E = ElementCode;
using A = AttributeCode;

// The result carries no namespace. WordTokenCode has already cut the upper 16 bits off a token, so
// a Strict and a Transitional name compare equal in the tests below.
constexpr int32_t C(ElementCode code) {
    return static_cast<int32_t>(code);
}
constexpr int32_t C(AttributeCode code) {
    return static_cast<int32_t>(code);
}

// One (code, value) pair of a group, or the group's end.
enum class PairResult { kPair, kEnd };

// Reads the next attribute pair of a group. The end of the list counts as
// the group's end.
PairResult NextPair(const uint32_t*& cursor, const uint32_t* end, int32_t& code, uint32_t& value) {
    // The terminator is consumed here, so after kEnd the cursor stands on the next entry of the
    // enclosing group or list. The callers loop until kEnd and need no step of their own.
    if (cursor == end || *cursor == kTokenEnd) {
        if (cursor != end) ++cursor;
        return PairResult::kEnd;
    }
    const uint32_t token = *cursor++;
    // A code with no value behind it, at the very end of the list, is dropped. `code` and `value`
    // keep what they held and the group counts as ended.
    if (cursor == end) return PairResult::kEnd;
    // A word from another namespace gives -1 here. The group readers treat that like any attribute
    // code they do not know and return false.
    code = WordTokenCode(token);
    value = *cursor++;
    return PairResult::kPair;
}

// Keeps the stored index either below kThemeColourValueCount or equal to kThemeColourNone,
// whatever word the list holds.
uint32_t ThemeColourOrNone(uint32_t value) {
    return value >= kThemeColourValueCount ? kThemeColourNone : value;
}

// Bit of a paragraph on/off element, 0 for any other element.
uint32_t ParagraphFlagOf(int32_t code) {
    struct Row {
        ElementCode code;
        uint32_t bit;
    };
    // The bit doubles as the mark that the element was found: ParaAttrSet::ApplyTokens takes 0 as
    // "not a flag" and tries its other elements. A row must therefore have a non-zero bit.
    static constexpr Row kRows[] = {
        {E::keepNext, kParaKeepNext},
        {E::keepLines, kParaKeepLines},
        {E::pageBreakBefore, kParaPageBreakBefore},
        {E::widowControl, kParaWidowControl},
        {E::suppressLineNumbers, kParaSuppressLineNumbers},
        {E::suppressAutoHyphens, kParaSuppressAutoHyphens},
        {E::kinsoku, kParaKinsoku},
        {E::wordWrap, kParaWordWrap},
        {E::overflowPunct, kParaOverflowPunct},
        {E::topLinePunct, kParaTopLinePunct},
        {E::autoSpaceDE, kParaAutoSpaceDE},
        {E::autoSpaceDN, kParaAutoSpaceDN},
        {E::bidi, kParaBidi},
        {E::adjustRightInd, kParaAdjustRightInd},
        {E::snapToGrid, kParaSnapToGrid},
        {E::contextualSpacing, kParaContextualSpacing},
        {E::mirrorIndents, kParaMirrorIndents},
        {E::suppressOverlap, kParaSuppressOverlap},
    };
    for (const Row& row : kRows) {
        if (C(row.code) == code) return row.bit;
    }
    return 0;
}

// An explicit "off" has to clear the bit, because the set may already carry it from formatting
// applied earlier.
void SetFlag(uint32_t& flags, uint32_t bit, bool on) {
    if (on) {
        flags |= bit;
    } else {
        flags &= ~bit;
    }
}

// Side of a paragraph border element; -1 for any other element.
int32_t ParagraphBorderSide(int32_t code) {
    if (code == C(E::top)) return kSideTop;
    // start and end share the slots of left and right. If a list names both, the later entry
    // replaces the earlier one.
    if (code == C(E::left) || code == C(E::start)) return kSideLeft;
    if (code == C(E::bottom)) return kSideBottom;
    if (code == C(E::right) || code == C(E::end)) return kSideRight;
    if (code == C(E::between)) return kSideBetween;
    if (code == C(E::bar)) return kSideBar;
    return -1;
}

// Applies the pairs in list order on top of the values the set already holds, so an attribute the
// group does not name keeps its earlier value. On false the pairs read before the unknown code
// stay applied.
bool ApplyIndentGroup(ParaAttrSet& p, const uint32_t*& cursor, const uint32_t* end) {
    bool hangingSeen = false;
    bool hangingCharsSeen = false;
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        const int32_t signedValue = static_cast<int32_t>(value);
        if (code == C(A::left) || code == C(A::start)) {
            p.start = signedValue;
        } else if (code == C(A::right) || code == C(A::end)) {
            p.end = signedValue;
        } else if (code == C(A::leftChars) || code == C(A::startChars)) {
            p.startChars = signedValue;
        } else if (code == C(A::rightChars) || code == C(A::endChars)) {
            p.endChars = signedValue;
        } else if (code == C(A::hanging)) {
            // Clearing firstLine removes both an inherited first-line indent and one given earlier
            // in this group. The pairs firstLine 720, hanging 360 end as hanging 360 and firstLine
            // 0, and the reverse order ends the same because hangingSeen blocks the later
            // firstLine.
            p.hanging = value;
            p.firstLine = 0;
            hangingSeen = true;
        } else if (code == C(A::firstLine)) {
            // A hanging indent earlier in the group wins: at most one of the
            // two is non-zero.
            if (!hangingSeen) {
                p.firstLine = value;
                // hangingSeen covers this group alone, so a hanging indent left by earlier
                // formatting does not block a new first-line indent and must be cleared here.
                p.hanging = 0;
            }
        } else if (code == C(A::hangingChars)) {
            // The indents in character units follow the same rule with their own flag. A hanging
            // in twips therefore does not block a firstLineChars in the same group.
            p.hangingChars = signedValue;
            p.firstLineChars = 0;
            hangingCharsSeen = true;
        } else if (code == C(A::firstLineChars)) {
            if (!hangingCharsSeen) {
                p.firstLineChars = signedValue;
                p.hangingChars = 0;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool ApplySpacingGroup(ParaAttrSet& p, const uint32_t*& cursor, const uint32_t* end) {
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        if (code == C(A::before)) {
            p.before = value;
        } else if (code == C(A::beforeLines)) {
            p.beforeLines = static_cast<int32_t>(value);
        } else if (code == C(A::after)) {
            p.after = value;
        } else if (code == C(A::afterLines)) {
            p.afterLines = static_cast<int32_t>(value);
        } else if (code == C(A::line)) {
            p.line = static_cast<int32_t>(value);
        } else if (code == C(A::beforeAutospacing)) {
            // Any non-zero value turns auto-spacing on, while the on/off elements in
            // ParaAttrSet::ApplyTokens need exactly 1. The before and after values are kept beside
            // the flag, not cleared by it.
            SetFlag(p.flags, kParaBeforeAutospacing, value != 0);
        } else if (code == C(A::afterAutospacing)) {
            SetFlag(p.flags, kParaAfterAutospacing, value != 0);
        } else if (code == C(A::lineRule)) {
            // The writer stores an unknown rule name as 0xFFFFFFFF. It fails this unsigned test
            // and becomes kLineAuto, so a bad name still replaces an inherited rule.
            p.lineRule = value < 3 ? value : kLineAuto;
        } else {
            return false;
        }
    }
    return true;
}

bool ApplyBorderGroup(BorderSet& borders, const uint32_t*& cursor, const uint32_t* end) {
    while (cursor != end) {
        const uint32_t token = *cursor++;
        if (token == kTokenEnd) return true;
        const int32_t side = ParagraphBorderSide(WordTokenCode(token));
        // A side that does not belong to a paragraph, such as insideH, ends the application of the
        // whole list and not just this border, since ParaAttrSet::ApplyTokens stops on false.
        if (side < 0) return false;
        // The side is read into a local first. If its group holds an unknown attribute, the border
        // already in the set stays as it was.
        Border border;
        if (!ReadBorderTokens(border, cursor, end)) return false;
        // The new border replaces the old one whole; attributes are not merged side by side with
        // inherited ones.
        borders[static_cast<std::size_t>(side)] = border;
    }
    return true;
}

bool ApplyTabsGroup(ParaAttrSet& p, const uint32_t*& cursor, const uint32_t* end) {
    while (cursor != end) {
        const uint32_t token = *cursor++;
        if (token == kTokenEnd) return true;
        if (WordTokenCode(token) != C(E::tab)) return false;
        // These values stand for whatever the group leaves out. Kind -1 is also what an unknown
        // kind name turns into, since the writer stores 0xFFFFFFFF for it, so the two cases look
        // alike to AddTab.
        TabStop tab{0, -1, kLeaderNone};
        int32_t code = -1;
        uint32_t value = 0;
        while (NextPair(cursor, end, code, value) == PairResult::kPair) {
            if (code == C(A::pos)) {
                tab.position = static_cast<int32_t>(value);
            } else if (code == C(A::val)) {
                tab.kind = static_cast<int32_t>(value);
            } else if (code == C(A::leader)) {
                tab.leader = value < 6 ? value : kLeaderNone;
            } else {
                return false;
            }
        }
        // Reached only when the tab's own group has ended. A tab with an unknown attribute is
        // never added, while the tabs before it stay.
        p.AddTab(tab);
    }
    return true;
}

bool ApplyColourGroup(CharAttrSet& c, const uint32_t*& cursor, const uint32_t* end) {
    bool valGiven = false;
    bool themeGiven = false;
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        if (code == C(A::val)) {
            c.colour = value;
            valGiven = true;
        } else if (code == C(A::themeColor)) {
            c.themeColour = ThemeColourOrNone(value);
            // An index out of range counts as not given, so a plain colour in the same group stays
            // in force. A later themeColor pair decides anew.
            themeGiven = c.themeColour != kThemeColourNone;
        } else if (code == C(A::themeShade)) {
            c.themeShade = static_cast<int32_t>(value);
        } else if (code == C(A::themeTint)) {
            c.themeTint = static_cast<int32_t>(value);
        } else {
            return false;
        }
    }
    // Decided after the loop so that the order of the attributes does not matter. A val with a
    // valid themeColor ends as kAutoColour plus the theme colour. A val alone drops the theme
    // colour, shade and tint, including inherited ones that would otherwise still apply to the new
    // colour. A group with only a shade or tint changes just that field.
    if (themeGiven) {
        c.colour = kAutoColour;
    } else if (valGiven) {
        c.themeColour = kThemeColourNone;
        c.themeShade = -1;
        c.themeTint = -1;
    }
    return true;
}

bool ApplyFontsGroup(CharAttrSet& c, const uint32_t*& cursor, const uint32_t* end) {
    // These arrays record what this group itself gave. c.fonts cannot tell that, because it may
    // hold names and theme fonts from earlier formatting.
    std::array<bool, kFontSlotCount> nameGiven{};
    std::array<bool, kFontSlotCount> themeGiven{};
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        static constexpr AttributeCode kNames[kFontSlotCount] = {A::ascii, A::eastAsia, A::hAnsi,
                                                                 A::cs};
        static constexpr AttributeCode kThemes[kFontSlotCount] = {A::asciiTheme, A::eastAsiaTheme,
                                                                  A::hAnsiTheme, A::cstheme};
        bool known = false;
        for (std::size_t slot = 0; slot < kFontSlotCount; ++slot) {
            if (code == C(kNames[slot])) {
                c.fonts.fonts[slot] = value;
                nameGiven[slot] = true;
                known = true;
            } else if (code == C(kThemes[slot])) {
                // An unknown theme font name arrives as 0xFFFFFFFF and becomes -1, the same value
                // the closing loop writes to remove a theme font.
                c.fonts.themeFonts[slot] = static_cast<int32_t>(value);
                themeGiven[slot] = true;
                known = true;
            }
        }
        if (known) continue;
        if (code != C(A::hint)) return false;
        c.fonts.hint = value < 3 ? value : 1;
    }
    // A plain name must displace an inherited theme font of its slot. ascii alone sets themeFonts
    // of that slot to -1; ascii together with asciiTheme keeps both, in whichever order they came.
    // Slots the group does not name are left alone.
    for (std::size_t slot = 0; slot < kFontSlotCount; ++slot) {
        if (nameGiven[slot] && !themeGiven[slot]) c.fonts.themeFonts[slot] = -1;
    }
    return true;
}

// Each attribute has its own slot in `languages`, and a slot the group does not name keeps the
// language in force.
bool ApplyLanguageGroup(CharAttrSet& c, const uint32_t*& cursor, const uint32_t* end) {
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        if (code == C(A::val)) {
            c.languages[0] = value;
        } else if (code == C(A::eastAsia)) {
            c.languages[1] = value;
        } else if (code == C(A::bidi)) {
            c.languages[2] = value;
        } else {
            return false;
        }
    }
    return true;
}

// The writer makes an empty group for a w:u without a usable w:val. Such a group returns true and
// leaves the underline as it is.
bool ApplyUnderlineGroup(CharAttrSet& c, const uint32_t*& cursor, const uint32_t* end) {
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        if (code != C(A::val)) return false;
        // Position 17 is the last one kept; 18 and above fall back to a single underline and not
        // to none.
        c.underline = value < 18 ? value : kUnderlineSingle;
    }
    return true;
}

// Run on/off elements: bit, and whether style inheritance toggles it.
struct RunFlagRow {
    ElementCode code;
    uint32_t bit;
    bool toggles;
};
// CharAttrSet::ApplyTokens searches this table before its other branches. An element listed here
// is read as one code and one value, so a group element must not be added.
constexpr RunFlagRow kRunFlags[] = {
    {E::b, kRunBold, true},
    {E::bCs, kRunBoldCs, true},
    {E::i, kRunItalic, true},
    {E::iCs, kRunItalicCs, true},
    {E::caps, kRunCaps, true},
    {E::smallCaps, kRunSmallCaps, true},
    {E::strike, kRunStrike, true},
    {E::vanish, kRunVanish, true},
    {E::dstrike, kRunDoubleStrike, false},
    {E::noProof, kRunNoProof, false},
    {E::rtl, kRunRtl, false},
    {E::cs, kRunCs, false},
    {E::specVanish, kRunSpecVanish, false},
};

}  // namespace

bool ReadBorderTokens(Border& out, const uint32_t*& cursor, const uint32_t* end) {
    // Attributes the group omits take the reset values and not what `out` held before. A caller
    // that wants to keep its old border on failure must pass a temporary, as ApplyBorderGroup
    // does.
    out.Reset(kBorderNone);
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        if (code == C(A::val)) {
            // The comparison is unsigned, so the 0xFFFFFFFF the writer stores for an unknown
            // border name is caught too and gives no border.
            out.kind = value < static_cast<uint32_t>(kBorderValueCount)
                           ? static_cast<int32_t>(value)
                           : kBorderNone;
        } else if (code == C(A::sz)) {
            out.sz = value;
        } else if (code == C(A::space)) {
            // The token keeps the parsed 32-bit value.
            out.space = BorderSpaceTwips(static_cast<int32_t>(value));
        } else if (code == C(A::color)) {
            out.colour = value;
        } else if (code == C(A::themeColor)) {
            out.themeColour = ThemeColourOrNone(value);
        } else if (code == C(A::themeShade)) {
            out.themeShade = static_cast<int32_t>(value);
        } else if (code == C(A::themeTint)) {
            out.themeTint = static_cast<int32_t>(value);
        } else if (code == C(A::shadow)) {
            if (value != 0) out.flags |= Border::kShadow;
        } else if (code == C(A::frame)) {
            if (value != 0) out.flags |= Border::kFrame;
        } else {
            return false;
        }
    }
    return true;
}

bool ReadShadingTokens(Shading& out, const uint32_t*& cursor, const uint32_t* end) {
    // Every reading starts afresh, so shading is replaced and not merged. A group that names just
    // a fill gives that fill with pattern kShadingNil.
    out = Shading(kShadingNil, kAutoColour, kAutoColour);
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        const int32_t signedValue = static_cast<int32_t>(value);
        if (code == C(A::val)) {
            // A name that was given but is unknown becomes kShadingUnknown, which keeps it apart
            // from the kShadingNil of a group without val.
            out.pattern =
                value < static_cast<uint32_t>(kShadingValueCount) ? signedValue : kShadingUnknown;
        } else if (code == C(A::color)) {
            out.colour = value;
        } else if (code == C(A::fill)) {
            out.fill = value;
        } else if (code == C(A::themeColor)) {
            out.themeColour = ThemeColourOrNone(value);
        } else if (code == C(A::themeFill)) {
            out.themeFill = ThemeColourOrNone(value);
        } else if (code == C(A::themeShade)) {
            out.themeShade = signedValue;
        } else if (code == C(A::themeTint)) {
            out.themeTint = signedValue;
        } else if (code == C(A::themeFillShade)) {
            out.themeFillShade = signedValue;
        } else if (code == C(A::themeFillTint)) {
            out.themeFillTint = signedValue;
        } else {
            return false;
        }
    }
    return true;
}

bool ReadWidthTokens(WidthValue& out, const uint32_t*& cursor, const uint32_t* end) {
    out = WidthValue{kWidthDxa, 0};
    int32_t code = -1;
    uint32_t value = 0;
    while (NextPair(cursor, end, code, value) == PairResult::kPair) {
        if (code == C(A::type)) {
            // A type out of range also discards a width read before it: w 100 followed by type 7
            // gives width 0 in kWidthDxa. WriteWidthTokens puts w before type, so its lists have
            // this order.
            if (value >= 4) {
                out = WidthValue{kWidthDxa, 0};
            } else {
                out.type = value;
            }
        } else if (code == C(A::w)) {
            out.w = static_cast<int32_t>(value);
        } else {
            return false;
        }
    }
    return true;
}

// Walks the list once with a single cursor that the group functions share: on/off elements first,
// then groups, then single values. Each branch must consume exactly the words of its entry, or the
// next word would be read as the wrong thing. An early stop is not reported, and the entries
// before it stay applied.
void CharAttrSet::ApplyTokens(std::span<const uint32_t> list, uint8_t options) {
    const uint32_t* cursor = list.data();
    const uint32_t* const end = cursor + list.size();
    while (cursor != end) {
        const int32_t code = WordTokenCode(*cursor++);
        if (code < 0) return;
        bool handled = false;
        for (const RunFlagRow& row : kRunFlags) {
            if (C(row.code) != code) continue;
            if (cursor == end) return;
            const uint32_t value = *cursor++;
            // With kApplyToggle a value of 1 flips the bit, so bold applied to a set that is
            // already bold gives not bold. A value of 0 does not flip; it clears the bit as usual.
            if (row.toggles && (options & kApplyToggle) && value == 1) {
                flags ^= row.bit;
            } else {
                SetFlag(flags, row.bit, value == 1);
            }
            handled = true;
            break;
        }
        if (handled) continue;

        bool ok = true;
        if (code == C(E::color)) {
            ok = ApplyColourGroup(*this, cursor, end);
        } else if (code == C(E::rFonts)) {
            ok = ApplyFontsGroup(*this, cursor, end);
        } else if (code == C(E::lang)) {
            ok = ApplyLanguageGroup(*this, cursor, end);
        } else if (code == C(E::u)) {
            ok = ApplyUnderlineGroup(*this, cursor, end);
        } else if (code == C(E::shd)) {
            // Read straight into the member. If the group turns out to hold an unknown attribute,
            // `shading` is left with what was read up to there.
            ok = ReadShadingTokens(shading, cursor, end);
        } else {
            if (cursor == end) return;
            const uint32_t value = *cursor++;
            if (code == C(E::highlight)) {
                highlight = value;
            } else if (code == C(E::position)) {
                position = static_cast<int32_t>(value);
            } else if (code == C(E::spacing)) {
                // Run spacing is a single value, while the same element code opens a group in a
                // paragraph list. A list must therefore go to the applier of its own kind.
                spacing = static_cast<int32_t>(value);
            } else if (code == C(E::w)) {
                scale = value;
            } else if (code == C(E::sz) || code == C(E::szCs)) {
                uint32_t& target = code == C(E::sz) ? size : csSize;
                // With kApplyKeepSize a size of 24 half-points is taken only over a size of 20.
                // Over 28 it is ignored, whereas 22 over 28 is stored. Without the option each
                // value is stored.
                if (!(options & kApplyKeepSize) || value != 24 || target == 20) target = value;
            } else if (code == C(E::vertAlign)) {
                vertAlign = value < 3 ? value : 0;
            } else {
                // An unknown element cannot be stepped over, because nothing in the list tells
                // whether a single value or a group follows it.
                return;
            }
        }
        if (!ok) return;
    }
}

// Works like CharAttrSet::ApplyTokens but has no options: flags are set or cleared and never
// toggled.
void ParaAttrSet::ApplyTokens(std::span<const uint32_t> list) {
    const uint32_t* cursor = list.data();
    const uint32_t* const end = cursor + list.size();
    while (cursor != end) {
        const int32_t code = WordTokenCode(*cursor++);
        if (code < 0) return;
        bool ok = true;
        if (code == C(E::ind)) {
            ok = ApplyIndentGroup(*this, cursor, end);
        } else if (code == C(E::spacing)) {
            ok = ApplySpacingGroup(*this, cursor, end);
        } else if (code == C(E::pBdr)) {
            ok = ApplyBorderGroup(borders, cursor, end);
        } else if (code == C(E::shd)) {
            ok = ReadShadingTokens(shading, cursor, end);
        } else if (code == C(E::tabs)) {
            ok = ApplyTabsGroup(*this, cursor, end);
        } else {
            if (cursor == end) return;
            const uint32_t value = *cursor++;
            if (const uint32_t bit = ParagraphFlagOf(code); bit != 0) {
                SetFlag(flags, bit, value == 1);
            } else if (code == C(E::cnfStyle)) {
                cnfStyle = value;
            } else if (code == C(E::divId)) {
                divId = value;
            } else if (code == C(E::ilvl)) {
                // ilvl and numId stand in the list as plain entries. The numPr element around them
                // in the document leaves no word of its own.
                ilvl = value;
            } else if (code == C(E::numId)) {
                numId = value;
            } else if (code == C(E::jc)) {
                jc = value < 12 ? value : kJcLeft;
            } else if (code == C(E::outlineLvl)) {
                // Out-of-range values are handled in two ways here. A bad jc becomes kJcLeft,
                // while a bad outline level, text alignment or text direction is ignored and the
                // value in force stays. Level 9 is taken and 10 is not.
                if (value < 10) outlineLevel = value;
            } else if (code == C(E::textAlignment)) {
                if (value < 5) textAlignment = value;
            } else if (code == C(E::textDirection)) {
                if (value < 12) textDirection = static_cast<int32_t>(value);
            } else if (code == C(E::textboxTightWrap)) {
                if (static_cast<int32_t>(value) >= 0) textboxTightWrap = value;
            } else {
                return;
            }
        }
        if (!ok) return;
    }
}

void ApplyTableConditions(ParaAttrSet& para, CharAttrSet& run, uint32_t mask,
                          const std::array<PropertyTokenList, kTableConditionCount>& paraLists,
                          const std::array<PropertyTokenList, kTableConditionCount>& runLists) {
    // This order decides which condition wins and differs from the enum order, where both vertical
    // bands do not follow both horizontal ones. For mask 0x220 the band1Horz lists (0x20) go first
    // and the firstCol lists (0x200) second, so the first column wins where both set a property.
    static constexpr TableCondition kOrder[] = {
        kCondBand1Horz, kCondBand2Horz, kCondBand1Vert, kCondBand2Vert, kCondFirstCol, kCondLastCol,
        kCondFirstRow,  kCondLastRow,   kCondNwCell,    kCondNeCell,    kCondSwCell,   kCondSeCell,
    };
    for (const TableCondition condition : kOrder) {
        if (!(mask & kTableConditionBits[condition])) continue;
        // An applier that stops early ends only its own list. The run list of the same condition
        // and all later conditions are still applied.
        if (!paraLists[condition].empty()) para.ApplyTokens(paraLists[condition]);
        if (!runLists[condition].empty()) run.ApplyTokens(runLists[condition], 0);
    }
}

}  // namespace mw
