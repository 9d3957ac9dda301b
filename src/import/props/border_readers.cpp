// Readers and value helpers of borders, shading, widths, cell margins and
// paragraph frames, and the width of the current text area.
#include "import/props/border_readers.h"

#include <algorithm>
#include <limits>

#include "common/colour.h"
#include "common/measure.h"
#include "common/value_format.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/value_tables.h"
#include "platform/system_values.h"

namespace mw {
namespace {

using E = ElementCode;
using A = AttributeCode;

constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kColourWindowText = 8;  // COLOR_WINDOWTEXT

// A plain colour uses the low 24 bits, so any bit in the top byte marks a value that names no
// colour. That takes in kAutoColour and other markers alike.
bool IsAutomatic(uint32_t colour) {
    return (colour & 0xFF000000u) != 0;
}

// Callers multiply in 64 bits and clamp here, so a huge width or distance ends at the 32-bit
// maximum and does not wrap round to a small one.
uint32_t SaturateTwips(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// On/off value of an attribute; a value that does not parse counts as on.
bool ParseOnOffOrOn(std::u16string_view text) {
    bool on = true;
    if (!ParseOnOff(text, &on)) return true;
    return on;
}

// Position of `text` in `table`, or `fallback` when it is not listed.
template <typename T>
T ValueOr(const ValueTable& table, std::u16string_view text, T fallback) {
    // The sign is tested before the cast, since a -1 cast to an unsigned T would become a huge
    // position and hide that the text is not listed.
    const int32_t position = FindValue(table, text);
    return position < 0 ? fallback : static_cast<T>(position);
}

}  // namespace

// Gives the index into BorderSet::sides, or -1 for an element that is no border side; callers must
// test for -1 before using it as an index. Pairs such as left and start share one side, so when
// both occur the one read later wins.
int32_t BorderSideOf(int32_t code) {
    switch (static_cast<ElementCode>(code)) {
        case E::top:
            return kSideTop;
        case E::left:
        case E::start:
            return kSideLeft;
        case E::bottom:
            return kSideBottom;
        case E::right:
        case E::end:
            return kSideRight;
        case E::between:
        case E::insideH:
            return kSideBetween;
        case E::bar:
        case E::insideV:
            return kSideBar;
        default:
            return -1;
    }
}

// A point is 20 twips, so 4 points give 80. Zero and negative distances give 0, and the check
// comes before the cast so that a negative number is not taken as a large unsigned one.
uint32_t BorderSpaceTwips(int64_t points) {
    return points <= 0 ? 0 : SaturateTwips(static_cast<uint64_t>(points) * 20);
}

bool IsLineBorderStyle(int32_t kind) {
    const std::u16string_view name = ValueName(kBorderValues, kind);
    // An empty name is no line style, so BorderWidthTwips with forArt set measures such a kind in
    // whole points.
    return !name.empty() && IsLineBorderStyleName(name);
}

// The size is in eighths of a point, which is 20/8 twips each, and adding 4 before dividing by 8
// rounds to the nearest twip: size 4 gives 84 / 8 = 10. Double and thick borders count the size
// twice and triple ones three times, so size 4 gives 20 and 30. A size of 0 on a visible border
// still takes up a small fixed width.
uint32_t BorderWidthTwips(const Border& border, bool forArt) {
    const int32_t kind = border.kind;
    // Negative kinds, among them kBorderNotGiven, take no room. Testing them here keeps them out
    // of the default case, where they would get a width.
    if (kind < 0 || kind == kBorderNil || kind == kBorderNone) return 0;
    const uint64_t sz = border.sz;
    switch (kind) {
        case kBorderDouble:
            return sz == 0 ? 10 : SaturateTwips((sz * 40 + 4) / 8);
        case kBorderThick:
            return sz == 0 ? 5 : SaturateTwips((sz * 40 + 4) / 8);
        case kBorderTriple:
            return sz == 0 ? 15 : SaturateTwips((sz * 60 + 4) / 8);
        default:
            if (sz == 0) return 5;
            // Art borders give their size in whole points, not eighths, so size 10 is 200 twips
            // here but 25 as a line.
            if (forArt && !IsLineBorderStyle(kind)) return SaturateTwips(sz * 20);
            return SaturateTwips((sz * 20 + 4) / 8);
    }
}

int32_t WidthToTwips(const WidthValue& width, uint32_t total) {
    if (width.w == 0) return 0;
    switch (width.type) {
        case kWidthDxa:
            return width.w;
        case kWidthPct: {
            if (total == 0) return 0;
            // 5000 fiftieths of a percent make 100%, so w 2500 of a total of 9000 gives 4500
            // twips. The product is formed in 64 bits because it can exceed 32, and a result that
            // does not fit int32_t is reported as -1.
            const int64_t twips = MulDiv64(width.w, total, 5000);
            if (twips < std::numeric_limits<int32_t>::min() ||
                twips > std::numeric_limits<int32_t>::max()) {
                return -1;
            }
            return static_cast<int32_t>(twips);
        }
        // Auto and nil widths carry no measure of their own, so their number is ignored.
        default:
            return 0;
    }
}

// Mixes colour over base channel by channel, with the pattern's share in thousandths. Black over
// white at 250 gives 255 * 750 / 1000 = 191 in each channel, the fraction being dropped. A pattern
// with a share of 0 returns false and leaves base as it was, so the caller can choose another
// result.
bool BlendShading(uint32_t colour, uint32_t& base, int32_t pattern) {
    const uint32_t p = ShadingPatternPerMille(pattern);
    if (p == 0) return false;
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF;
        const uint32_t b = (base >> shift) & 0xFF;
        result |= ((c * p + b * (1000 - p)) / 1000) << shift;
    }
    base = result;
    return true;
}

uint32_t ResolveShadingColour(const Shading& shading, uint32_t defaultColour, uint32_t windowText,
                              const ShadingThemeColours& theme) {
    uint32_t fill = theme.fill;
    // A theme colour that resolved wins over the direct one. The foreground then falls back to the
    // window text, while the fill may stay automatic because the patterns below replace it in
    // different ways.
    if (IsAutomatic(fill)) fill = shading.fill;
    uint32_t colour = theme.colour;
    if (IsAutomatic(colour)) colour = shading.colour;
    if (IsAutomatic(colour)) colour = windowText;

    const int32_t pattern = shading.pattern;
    // An unknown pattern gives the default even when a fill is present, whereas clear and nil show
    // the fill.
    if (pattern == kShadingUnknown) return defaultColour;
    if (pattern == kShadingSolid) return colour;
    const uint32_t fillOrDefault = IsAutomatic(fill) ? defaultColour : fill;
    if (pattern == kShadingClear || pattern == kShadingNil) return fillOrDefault;
    // A percentage pattern over an automatic fill is blended with white, not with defaultColour.
    // The default is used for such a fill only when the pattern has no share to blend.
    uint32_t base = IsAutomatic(fill) ? kWhite : fill;
    if (BlendShading(colour, base, pattern)) return base;
    return fillOrDefault;
}

TextAreaWidth ComputeTextAreaWidth(const TextAreaGeometry& g) {
    const auto sideWidth = [](uint32_t page, uint32_t left, uint32_t right) {
        // Signed 64-bit arithmetic lets margins wider than the page come out negative and end as
        // 0. A page of 12240 with margins of 1440 leaves 9360.
        const int64_t width = int64_t{page} - left - right;
        return width > 0 ? static_cast<uint32_t>(width) : 0u;
    };
    const uint32_t section =
        g.hasSection ? sideWidth(g.sectionPageWidth, g.sectionLeftMargin, g.sectionRightMargin)
                     : sideWidth(g.pageWidth, g.leftMargin, g.rightMargin);
    TextAreaWidth out;
    switch (g.storyKind) {
        case 0: {
            // Past this test there are at least two columns, so the count can be reduced by one
            // and divided by. A section of 9360 with two equal columns and a spacing of 720 gives
            // (9360 - 720) / 2 = 4320.
            if (!g.hasSection || g.columnCount <= 1) {
                out.width = section;
            } else if (g.equalColumns) {
                // Spacing wider than the section leaves no column width.
                const int64_t rest =
                    int64_t{section} - int64_t{g.columnCount - 1} * g.columnSpacing;
                out.width = rest > 0 ? static_cast<uint32_t>(rest / g.columnCount) : 0u;
            } else {
                // One number cannot describe columns of different widths, so the first column's
                // width is given and the flag tells the caller about it.
                out.unequalColumns = true;
                out.width = g.firstColumnWidth > 0 ? static_cast<uint32_t>(g.firstColumnWidth) : 0u;
            }
            break;
        }
        case 6:
        case 7:
            out.width = g.hasTextBoxShape && g.textBoxWidth > 0
                            ? static_cast<uint32_t>(g.textBoxWidth)
                            : 0u;
            break;
        default:
            // Other stories do not flow in the section's columns, so they get the whole width
            // between the margins.
            out.width = section;
            break;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Readers of the import object.

void CImport::ReadBorderElement() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const int32_t side = BorderSideOf(CurrentCode());
    if (side < 0) return;
    // The side is written to the scratch set, and a later element for the same side replaces it
    // completely because the attribute reader resets the border first.
    ReadBorderAttributes(scratchBorders_[static_cast<std::size_t>(side)]);
}

void CImport::ReadBorderAttributes(Border& border) {
    // Attributes that are absent must not keep values from an earlier element. Without a val, or
    // with one that is not listed, the kind is kBorderNone, which MergeBorderSet treats as given,
    // so such an element still overrides an inherited border.
    border.Reset(kBorderNone);
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        const std::u16string_view value = cursor_.value;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::val:
                border.kind = ValueOr<int32_t>(kBorderValues, value, kBorderNone);
                break;
            case A::sz:
                border.sz = static_cast<uint32_t>(ParseLeadingInt32(value, false));
                break;
            case A::space:
                border.space = BorderSpaceTwips(ParseLeadingInt32(value, false));
                break;
            case A::color:
                ParseColourOrAuto(value, &border.colour);
                break;
            case A::themeColor:
                border.themeColour = ThemeColorIndex(value);
                break;
            case A::themeShade:
                border.themeShade = ParseShadeOrTint(value);
                break;
            case A::themeTint:
                border.themeTint = ParseShadeOrTint(value);
                break;
            case A::shadow:
                if (ParseOnOffOrOn(value)) border.flags |= Border::kShadow;
                break;
            case A::frame:
                if (ParseOnOffOrOn(value)) border.flags |= Border::kFrame;
                break;
            default:
                break;
        }
    }
}

void CImport::ReadShdAttributes(Shading& shading) {
    shading = Shading(kShadingNil, kAutoColour, kAutoColour);
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        const std::u16string_view value = cursor_.value;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::val:
                // An unlisted pattern becomes kShadingUnknown and later shows the default colour,
                // while a missing val keeps kShadingNil, which still lets the fill show.
                shading.pattern = ValueOr<int32_t>(kShadingValues, value, kShadingUnknown);
                break;
            case A::color:
                ParseColourOrAuto(value, &shading.colour);
                break;
            case A::fill:
                ParseColourOrAuto(value, &shading.fill);
                break;
            case A::themeColor:
                shading.themeColour = ThemeColorIndex(value);
                break;
            case A::themeFill:
                shading.themeFill = ThemeColorIndex(value);
                break;
            case A::themeShade:
                shading.themeShade = ParseShadeOrTint(value);
                break;
            case A::themeTint:
                shading.themeTint = ParseShadeOrTint(value);
                break;
            case A::themeFillShade:
                shading.themeFillShade = ParseShadeOrTint(value);
                break;
            case A::themeFillTint:
                shading.themeFillTint = ParseShadeOrTint(value);
                break;
            default:
                break;
        }
    }
}

void CImport::ReadFramePr(FrameProps& frame) {
    // Unlike the border and shading readers, this one does not reset its target: attributes that
    // are absent keep what the caller's record holds.
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        const std::u16string_view value = cursor_.value;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::dropCap:
                frame.dropCap = ValueOr<uint32_t>(kDropCapValues, value, 2);
                break;
            case A::lines:
                ParseInt32(value, &frame.lines);
                break;
            case A::w:
                ParseTwipsMeasure(value, &frame.w);
                break;
            case A::h:
                ParseTwipsMeasure(value, &frame.h);
                break;
            case A::vSpace:
                ParseTwipsMeasure(value, &frame.vSpace);
                break;
            case A::hSpace:
                ParseTwipsMeasure(value, &frame.hSpace);
                break;
            case A::wrap:
                // An unlisted wrap is read as "none", although a frame without the attribute keeps
                // its initial "around".
                frame.wrap = ValueOr<uint32_t>(kFrameWrapValues, value, 2);
                break;
            case A::hAnchor:
                frame.hAnchor = ValueOr<uint32_t>(kFrameAnchorValues, value, 2);
                break;
            case A::vAnchor:
                frame.vAnchor = ValueOr<uint32_t>(kFrameAnchorValues, value, 2);
                break;
            case A::x:
                ParseSignedTwipsMeasure(value, &frame.x);
                break;
            case A::y:
                ParseSignedTwipsMeasure(value, &frame.y);
                break;
            case A::xAlign:
                // An unlisted alignment becomes "center" here and for yAlign, not the -1 that
                // means not given.
                frame.xAlign = ValueOr<int32_t>(kFrameXAlignValues, value, 0);
                break;
            case A::yAlign:
                frame.yAlign = ValueOr<int32_t>(kFrameYAlignValues, value, 1);
                break;
            case A::hRule:
                // An unlisted rule is read as "auto", while the field starts as "atLeast".
                frame.hRule = ValueOr<uint32_t>(kLineRuleValues, value, 1);
                break;
            case A::anchorLock:
                frame.anchorLock = ParseOnOffOrOn(value) ? 1 : 0;
                break;
            default:
                break;
        }
    }
}

// Accepts text only when its form suits the type: a number or a measure in twips for dxa, a plain
// number in fiftieths or a percentage for pct. On false, as for the auto and nil types, *w is left
// alone.
bool ParseWidthForType(std::u16string_view text, uint32_t type, int32_t* w) {
    int32_t value = 0;
    uint32_t kind = 0;
    if (!ParseWidthValue(text, &value, &kind)) return false;
    if (type == kWidthDxa && (kind == kValueNumber || kind == kValueTwips)) {
        *w = value;
        return true;
    }
    if (type == kWidthPct && kind == kValueNumber) {
        *w = value;
        return true;
    }
    // A percentage arrives in thousandths, so "50%" is 50000 and becomes 50000 / 20 = 2500
    // fiftieths.
    if (type == kWidthPct && kind == kValuePercent) {
        *w = value / 20;  // thousandths of a percent to fiftieths
        return true;
    }
    return false;
}

WidthValue CImport::ReadWidthAttributes() {
    bool typeKnown = true;
    uint32_t type = kWidthDxa;
    // The text is kept until all attributes are read, because its meaning depends on the type,
    // which may come after w.
    std::u16string wText;
    bool wGiven = false;
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        if (cursor_.code == static_cast<int32_t>(A::type)) {
            const int32_t position = FindValue(kWidthTypeValues, cursor_.value);
            typeKnown = position >= 0;
            type = typeKnown ? static_cast<uint32_t>(position) : kWidthDxa;
        } else if (cursor_.code == static_cast<int32_t>(A::w)) {
            wText = cursor_.value;
            wGiven = true;
        }
    }
    WidthValue width{kWidthDxa, 0};
    // A type that is not listed discards the number as well and leaves a dxa width of 0. A w that
    // does not parse or does not suit the type also stays 0, but the type is kept.
    if (!typeKnown) return width;
    width.type = type;
    if (wGiven) ParseWidthForType(wText, type, &width.w);
    return width;
}

void CImport::ReadDxaWidth(uint32_t* out) {
    // Widths of another type become 0 here, since no total is at hand to turn a percentage into
    // twips. A missing type counts as dxa.
    const WidthValue width = ReadWidthAttributes();
    *out = width.type == kWidthDxa ? static_cast<uint32_t>(width.w) : 0u;
}

void CImport::ReadCellMarginElement() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    // The slots run left, top, right, bottom, which is not the order of BorderSide, so the two
    // indexes must not be mixed. Other elements return without changing a margin.
    std::size_t slot = 0;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case E::left:
        case E::start:
            slot = 0;
            break;
        case E::top:
            slot = 1;
            break;
        case E::right:
        case E::end:
            slot = 2;
            break;
        case E::bottom:
            slot = 3;
            break;
        default:
            return;
    }
    ReadDxaWidth(&cellMargins_[slot]);
}

uint32_t CImport::ResolveShadingColor(const Shading& shading, uint32_t defaultColour) {
    // Leaves before the theme lookups when the default would show anyway.
    if (ShowsDefaultShading(shading)) return defaultColour;
    ShadingThemeColours theme;
    // Shades and tints use -1 for none, and the cast turns that into the 0xFFFFFFFF that
    // ImportTheme::Resolve takes as not given.
    theme.fill = theme_.Resolve(shading.themeFill, static_cast<uint32_t>(shading.themeFillShade),
                                static_cast<uint32_t>(shading.themeFillTint));
    theme.colour = theme_.Resolve(shading.themeColour, static_cast<uint32_t>(shading.themeShade),
                                  static_cast<uint32_t>(shading.themeTint));
    return ResolveShadingColour(shading, defaultColour, platform::GetSysColor(kColourWindowText),
                                theme);
}

void CImport::UpdateTextAreaWidth() {
    // The geometry of the current section (none before the sections are read).
    sections_.FillTextArea(sections_.CurrentIndex(), textAreaGeometry_);
    // The story kind and the shape flag are set on a copy, so the stored section geometry does not
    // pick up the state of the current story.
    TextAreaGeometry geometry = textAreaGeometry_;
    geometry.storyKind = storyKind_;
    if (geometry.storyKind == kStoryMainTextBox ||
        geometry.storyKind == kStoryHeaderFooterTextBox) {
        // Without a current shape the flag is false, and a text box story then gets width 0, not
        // the width of an earlier box.
        geometry.hasTextBoxShape = textBoxShape_ != nullptr;
    }
    const TextAreaWidth result = ComputeTextAreaWidth(geometry);
    textWidth_ = result.width;
    unequalColumns_ = result.unequalColumns;
}

}  // namespace mw
