/*
 * Loads a drawing stored as strict WordprocessingDrawing markup and copies it into the output
 * document with the Word 2010 shape, group and canvas elements. LoadStoredDrawing must succeed
 * first: it parses the bytes and sets the root kind and root node that the other functions read.
 * WriteStoredShape then picks the rule table for that root, and Copy walks the stored tree and the
 * constant tables together. Attributes and elements without a rule are dropped, while a broken
 * requirement stops the walk and fails the whole write. One Walk carries the map from stored to
 * new shape ids through a single write, so connectors can follow their renumbered shapes.
 */
#include "export/objects/stored_drawing.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/measure.h"
#include "common/string_table.h"
#include "export/export_dom.h"
#include "host/bookmark_names.h"
#include "xml/dom_writer.h"
#include "xml/name_tables.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

using EC = ElementCode;
using NS = NamespaceId;

// The 32-bit minimum, -2147483648, widened to 64 bits. StoredShapeFrame leaves it in each
// component it could not read, so callers can tell an absent value from a real 0.
constexpr int64_t kMissing = int64_t(int32_t(0x80000000));

// The stored markup keeps shapes, groups and canvases in this one namespace. The rule tables split
// them over separate output namespaces through ChildRule::outNs.
std::u16string_view StrictShapeNs() {
    return NamespaceUri(NS::kStrictDrawingmlWordprocessingDrawing);
}
std::u16string_view StrictMainNs() {
    return NamespaceUri(NS::kStrictDrawingmlMain);
}

// ---- value types of the attributes kept

enum class V : uint8_t {
    kAny,       // xsd:string
    kBool,      // xsd:boolean
    kInt,       // xsd:int
    kUInt,      // xsd:unsignedInt
    kCoord,     // ST_Coordinate
    kPosCoord,  // ST_PositiveCoordinate
    kLine,      // ST_LineWidth
    kAdj,       // ST_AdjCoordinate / ST_AdjAngle: an integer or a guide name
    kToken,     // a name token (preset names, guide names)
    kHex,       // ST_HexColorRGB
    kPercent,   // ST_Percentage: an integer, or a decimal with "%"
    kEnum,      // one of the listed words
};

// Says how one attribute is tested and whether it may be empty. Copy goes through these rules in
// table order, so the table also fixes the order in which attributes are set, whatever their order
// in the source.
struct AttrRule {
    const char16_t* name;
    V type = V::kAny;
    // When true, an attribute present with an empty value is written empty. When false it is
    // dropped, as if it were absent.
    bool alsoEmpty = false;
    // Read for kEnum alone. The span does not own its words, so it must point at arrays that
    // outlive the rule, as the constexpr lists below do.
    std::span<const char16_t* const> words = {};
};

bool IsDigits(std::u16string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// One leading sign is allowed, then 1 to 19 digits. A lone "-" fails because nothing is left for
// IsDigits. The limit is on the digit count and does not check the numeric range.
bool IsInteger(std::u16string_view s) {
    if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) s.remove_prefix(1);
    return IsDigits(s) && s.size() <= 19;
}

bool IsToken(std::u16string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
               c == u'_' || c == u'-' || c == u'.';
    });
}

// Tests a value without converting it. Numbers parsed here are thrown away, and the caller writes
// the stored text unchanged, so a measure keeps the unit it was stored with.
bool ValueFits(const AttrRule& rule, std::u16string_view v) {
    const std::u16string s(v);
    switch (rule.type) {
        case V::kAny: return true;
        case V::kBool: return v == u"true" || v == u"false" || v == u"1" || v == u"0";
        // The limit is on length: 11 characters are a sign and ten digits, as in "-2147483648".
        case V::kInt: return IsInteger(v) && v.size() <= 11;
        case V::kUInt: return IsDigits(v) && v.size() <= 10;
        case V::kCoord: {
            int64_t emu = 0;
            return ParseEmuOrMeasure(s, &emu);
        }
        case V::kPosCoord: {
            uint64_t emu = 0;
            return ParseEmuValue(s, &emu);
        }
        case V::kLine: {
            int32_t emu = 0;
            return ParseLineWidth(s, &emu);
        }
        case V::kAdj: return IsInteger(v) || IsToken(v);
        case V::kToken: return IsToken(v);
        case V::kHex:
            return v.size() == 6 && std::all_of(v.begin(), v.end(), [](char16_t c) {
                       return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') ||
                              (c >= u'a' && c <= u'f');
                   });
        // A plain integer passes at once. Otherwise "-12.5%" loses its "%" and "-", is split at
        // the dot, and both "12" and "5" must be digits. So ".5%" and "12.%" fail because one side
        // is empty, and "1.2.3%" fails because the part after the first dot is "2.3".
        case V::kPercent: {
            if (IsInteger(v)) return true;
            if (v.size() < 2 || v.back() != u'%') return false;
            std::u16string_view n = v.substr(0, v.size() - 1);
            if (!n.empty() && n[0] == u'-') n.remove_prefix(1);
            const size_t dot = n.find(u'.');
            return dot == std::u16string_view::npos ? IsDigits(n)
                                                    : IsDigits(n.substr(0, dot)) && IsDigits(n.substr(dot + 1));
        }
        case V::kEnum:
            // Compares the text of the words, with case: "Ctr" does not match "ctr".
            return std::find_if(rule.words.begin(), rule.words.end(),
                                [&](const char16_t* w) { return v == w; }) != rule.words.end();
    }
    return false;
}

// ---- the copy rules

enum class Special : uint8_t {
    kNone,
    kNonVisual,   // cNvPr: renumbered id and name
    kConnection,  // stCxn, endCxn: id through the shape id map
    kOffset,      // off: the replacement offset of a root transform
    kExtent,      // ext: the replacement extent of the root shape
    kTransform,   // xfrm: an empty rot written as "0"
    kGroup,       // a group with no child nodes fails
};

struct Rule;

// Links a stored child element to the element written for it. The two codes can differ: a canvas
// stores grpSp, which is written as wgp.
struct ChildRule {
    EC stored;
    bool shapeLevel;  // stored in the wordprocessingDrawing namespace, else DrawingML main
    EC out;
    NS outNs;
    // With a null rule the element still counts as a child, but none of its attributes or children
    // are copied.
    const Rule* rule;  // null: written empty
    // Set for shapes and groups inside another object. It keeps the root's replacement id, offset
    // and extent from reaching them.
    bool nested = false;  // a nested shape or group: the root flag clears
};

// Describes how one kind of element is copied. The spans point at the constexpr tables below, so
// building a rule copies nothing.
struct Rule {
    std::span<const AttrRule> attrs;
    std::span<const ChildRule> children;
    // An attribute that is present but empty or of the wrong type is not written, so under this
    // flag it fails the element just as an absent one does.
    bool allAttrs = false;  // every listed attribute must be written
    // Both limits apply to the sum of all children that matched a rule, not to each kind of child.
    // Skipped elements do not count.
    int8_t minChildren = 0;
    int8_t maxChildren = -1;  // -1: no limit
    Special special = Special::kNone;
};

// Each list becomes a named array with static storage, which AttrRule::words can refer to for the
// life of the program.
#define WORDS(name, ...) constexpr const char16_t* name[] = {__VA_ARGS__}

WORDS(kBwMode, u"auto", u"black", u"blackGray", u"blackWhite", u"clr", u"gray", u"grayWhite", u"hidden",
      u"invGray", u"ltGray", u"white");
WORDS(kLineAlign, u"ctr", u"in");
WORDS(kLineCap, u"flat", u"rnd", u"sq");
WORDS(kCompound, u"dbl", u"sng", u"thickThin", u"thinThick", u"tri");
WORDS(kEndType, u"arrow", u"diamond", u"none", u"oval", u"stealth", u"triangle");
WORDS(kEndSize, u"lg", u"med", u"sm");
WORDS(kDash, u"dash", u"dashDot", u"dot", u"lgDash", u"lgDashDot", u"lgDashDotDot", u"solid", u"sysDash",
      u"sysDashDot", u"sysDashDotDot", u"sysDot");
WORDS(kAnchor, u"b", u"ctr", u"dist", u"just", u"t");
WORDS(kHorzOverflow, u"clip", u"overflow");
WORDS(kVertOverflow, u"clip", u"ellipsis", u"overflow");
WORDS(kVert, u"eaVert", u"horz", u"mongolianVert", u"vert", u"vert270", u"wordArtVert", u"wordArtVertRtl");
WORDS(kWrap, u"none", u"square");
WORDS(kPathFill, u"darken", u"darkenLess", u"lighten", u"lightenLess", u"none", u"norm");

constexpr AttrRule kXY[] = {{u"x", V::kCoord}, {u"y", V::kCoord}};
constexpr AttrRule kCxCy[] = {{u"cx", V::kPosCoord}, {u"cy", V::kPosCoord}};
constexpr AttrRule kAdjXY[] = {{u"x", V::kAdj}, {u"y", V::kAdj}};
constexpr AttrRule kVal[] = {{u"val", V::kPercent}};
constexpr AttrRule kBw[] = {{u"bwMode", V::kEnum, false, kBwMode}};

// The coordinates are required unless the element belongs to the root object, whose offset Copy
// replaces before it looks at the stored values.
constexpr Rule kOffRule{kXY, {}, true, 0, -1, Special::kOffset};
constexpr Rule kChOffRule{kXY, {}, true};
constexpr Rule kExtRule{kCxCy, {}, true, 0, -1, Special::kExtent};
constexpr Rule kChExtRule{kCxCy, {}, true};
constexpr AttrRule kXfrmAttrs[] = {{u"flipH", V::kBool, true}, {u"flipV", V::kBool, true}, {u"rot", V::kInt}};
constexpr ChildRule kShapeXfrmChildren[] = {
    {EC::ext, false, EC::ext, NS::kDrawingmlMain, &kExtRule},
    {EC::off, false, EC::off, NS::kDrawingmlMain, &kOffRule},
};
constexpr Rule kShapeXfrm{kXfrmAttrs, kShapeXfrmChildren, false, 0, -1, Special::kTransform};
// Here ext uses the same plain rule as chExt, so a group's extent is copied as stored even at the
// root. Its offset still goes through kOffRule and is replaced there.
constexpr ChildRule kGroupXfrmChildren[] = {
    {EC::chExt, false, EC::chExt, NS::kDrawingmlMain, &kChExtRule},
    {EC::chOff, false, EC::chOff, NS::kDrawingmlMain, &kChOffRule},
    {EC::ext, false, EC::ext, NS::kDrawingmlMain, &kChExtRule},
    {EC::off, false, EC::off, NS::kDrawingmlMain, &kOffRule},
};
constexpr Rule kGroupXfrm{kXfrmAttrs, kGroupXfrmChildren, false, 0, -1, Special::kTransform};

// Geometry.
constexpr AttrRule kGdAttrs[] = {{u"fmla", V::kAny}, {u"name", V::kToken}};
// Both attributes are needed. An empty fmla is dropped, which leaves one attribute written out of
// two and fails the copy.
constexpr Rule kGd{kGdAttrs, {}, true};
constexpr ChildRule kGdChildren[] = {{EC::gd, false, EC::gd, NS::kDrawingmlMain, &kGd}};
constexpr Rule kGdList{{}, kGdChildren};
constexpr Rule kPos{kAdjXY, {}, true};
constexpr ChildRule kPosChild[] = {{EC::pos, false, EC::pos, NS::kDrawingmlMain, &kPos}};
constexpr AttrRule kAhPolarAttrs[] = {{u"gdRefAng", V::kToken}, {u"gdRefR", V::kToken}, {u"maxAng", V::kAdj},
                                      {u"maxR", V::kAdj},       {u"minAng", V::kAdj},   {u"minR", V::kAdj}};
// The handle must hold exactly one pos, while its guide references and limits are optional.
constexpr Rule kAhPolar{kAhPolarAttrs, kPosChild, false, 1, 1};
constexpr AttrRule kAhXYAttrs[] = {{u"gdRefX", V::kToken}, {u"gdRefY", V::kToken}, {u"maxX", V::kAdj},
                                   {u"maxY", V::kAdj},     {u"minX", V::kAdj},     {u"minY", V::kAdj}};
constexpr Rule kAhXY{kAhXYAttrs, kPosChild, false, 1, 1};
constexpr ChildRule kAhChildren[] = {{EC::ahPolar, false, EC::ahPolar, NS::kDrawingmlMain, &kAhPolar},
                                     {EC::ahXY, false, EC::ahXY, NS::kDrawingmlMain, &kAhXY}};
constexpr Rule kAhList{{}, kAhChildren};
constexpr AttrRule kCxnAttrs[] = {{u"ang", V::kAdj}};
// Needs an angle and at least one pos. A maximum of -1 leaves the number open.
constexpr Rule kCxn{kCxnAttrs, kPosChild, true, 1, -1};
constexpr ChildRule kCxnChildren[] = {{EC::cxn, false, EC::cxn, NS::kDrawingmlMain, &kCxn}};
constexpr Rule kCxnList{{}, kCxnChildren};
constexpr AttrRule kRectAttrs[] = {{u"b", V::kAdj}, {u"l", V::kAdj}, {u"r", V::kAdj}, {u"t", V::kAdj}};
constexpr Rule kRect{kRectAttrs, {}, true};
constexpr Rule kPt{kAdjXY, {}, true};
constexpr ChildRule kPtChild[] = {{EC::pt, false, EC::pt, NS::kDrawingmlMain, &kPt}};
// The point counts follow the path commands: moveTo and lnTo take one point, quadBezTo two and
// cubicBezTo three. Any other count fails the copy.
constexpr Rule kOnePt{{}, kPtChild, false, 1, 1};
constexpr Rule kTwoPt{{}, kPtChild, false, 2, 2};
constexpr Rule kThreePt{{}, kPtChild, false, 3, 3};
constexpr AttrRule kArcAttrs[] = {{u"hR", V::kAdj}, {u"stAng", V::kAdj}, {u"swAng", V::kAdj}, {u"wR", V::kAdj}};
constexpr Rule kArcTo{kArcAttrs, {}, true};
constexpr AttrRule kPathAttrs[] = {{u"extrusionOk", V::kBool},
                                   {u"fill", V::kEnum, false, kPathFill},
                                   {u"h", V::kPosCoord},
                                   {u"w", V::kPosCoord},
                                   {u"stroke", V::kBool, true}};
// The table order does not matter for the result. Commands are written in the order they are
// stored, which a path needs to keep its outline.
constexpr ChildRule kPathChildren[] = {
    {EC::arcTo, false, EC::arcTo, NS::kDrawingmlMain, &kArcTo},
    {EC::close, false, EC::close, NS::kDrawingmlMain, nullptr},
    {EC::cubicBezTo, false, EC::cubicBezTo, NS::kDrawingmlMain, &kThreePt},
    {EC::lnTo, false, EC::lnTo, NS::kDrawingmlMain, &kOnePt},
    {EC::moveTo, false, EC::moveTo, NS::kDrawingmlMain, &kOnePt},
    {EC::quadBezTo, false, EC::quadBezTo, NS::kDrawingmlMain, &kTwoPt},
};
constexpr Rule kPath{kPathAttrs, kPathChildren};
constexpr ChildRule kPathListChildren[] = {{EC::path, false, EC::path, NS::kDrawingmlMain, &kPath}};
constexpr Rule kPathList{{}, kPathListChildren};
constexpr ChildRule kCustGeomChildren[] = {
    {EC::ahLst, false, EC::ahLst, NS::kDrawingmlMain, &kAhList},
    {EC::avLst, false, EC::avLst, NS::kDrawingmlMain, &kGdList},
    {EC::cxnLst, false, EC::cxnLst, NS::kDrawingmlMain, &kCxnList},
    {EC::gdLst, false, EC::gdLst, NS::kDrawingmlMain, &kGdList},
    {EC::pathLst, false, EC::pathLst, NS::kDrawingmlMain, &kPathList},
    {EC::rect, false, EC::rect, NS::kDrawingmlMain, &kRect},
};
constexpr Rule kCustGeom{{}, kCustGeomChildren};
constexpr AttrRule kPrstAttrs[] = {{u"prst", V::kToken}};
constexpr ChildRule kAvChild[] = {{EC::avLst, false, EC::avLst, NS::kDrawingmlMain, &kGdList}};
// The preset name is required, and the list of adjust values may be absent.
constexpr Rule kPrstGeom{kPrstAttrs, kAvChild, true};

// Fills and colours.
constexpr Rule kAlpha{kVal, {}, true};
constexpr ChildRule kAlphaChild[] = {{EC::alpha, false, EC::alpha, NS::kDrawingmlMain, &kAlpha}};
constexpr AttrRule kSrgbAttrs[] = {{u"val", V::kHex}};
constexpr Rule kSrgb{kSrgbAttrs, kAlphaChild, true};
constexpr AttrRule kScrgbAttrs[] = {{u"b", V::kPercent}, {u"g", V::kPercent}, {u"r", V::kPercent}};
constexpr Rule kScrgb{kScrgbAttrs, kAlphaChild, true};
constexpr AttrRule kHslAttrs[] = {{u"hue", V::kUInt}, {u"lum", V::kPercent}, {u"sat", V::kPercent}};
constexpr Rule kHsl{kHslAttrs, kAlphaChild, true};
// Colours in other forms match no rule here, so they are skipped and solidFill is written without
// them. A listed colour with a bad component is stricter: it fails the copy, because its
// attributes are all required.
constexpr ChildRule kSolidChildren[] = {
    {EC::hslClr, false, EC::hslClr, NS::kDrawingmlMain, &kHsl},
    {EC::scrgbClr, false, EC::scrgbClr, NS::kDrawingmlMain, &kScrgb},
    {EC::srgbClr, false, EC::srgbClr, NS::kDrawingmlMain, &kSrgb},
};
constexpr Rule kSolidFill{{}, kSolidChildren};

// Lines.
constexpr AttrRule kDsAttrs[] = {{u"d", V::kPercent}, {u"sp", V::kPercent}};
constexpr Rule kDs{kDsAttrs, {}, true};
constexpr ChildRule kDsChild[] = {{EC::ds, false, EC::ds, NS::kDrawingmlMain, &kDs}};
constexpr Rule kCustDash{{}, kDsChild};
constexpr AttrRule kEndAttrs[] = {{u"len", V::kEnum, false, kEndSize},
                                  {u"type", V::kEnum, false, kEndType},
                                  {u"w", V::kEnum, false, kEndSize}};
constexpr Rule kLineEnd{kEndAttrs, {}};
constexpr AttrRule kMiterAttrs[] = {{u"lim", V::kPercent}};
constexpr Rule kMiter{kMiterAttrs, {}};
constexpr AttrRule kDashAttrs[] = {{u"val", V::kEnum, false, kDash}};
constexpr Rule kPrstDash{kDashAttrs, {}};
constexpr AttrRule kLnAttrs[] = {{u"algn", V::kEnum, false, kLineAlign},
                                 {u"cap", V::kEnum, false, kLineCap},
                                 {u"cmpd", V::kEnum, false, kCompound},
                                 {u"w", V::kLine}};
// Elements with a null rule, such as bevel, round and noFill, say all they need by being present.
constexpr ChildRule kLnChildren[] = {
    {EC::bevel, false, EC::bevel, NS::kDrawingmlMain, nullptr},
    {EC::custDash, false, EC::custDash, NS::kDrawingmlMain, &kCustDash},
    {EC::headEnd, false, EC::headEnd, NS::kDrawingmlMain, &kLineEnd},
    {EC::miter, false, EC::miter, NS::kDrawingmlMain, &kMiter},
    {EC::noFill, false, EC::noFill, NS::kDrawingmlMain, nullptr},
    {EC::prstDash, false, EC::prstDash, NS::kDrawingmlMain, &kPrstDash},
    {EC::round, false, EC::round, NS::kDrawingmlMain, nullptr},
    {EC::solidFill, false, EC::solidFill, NS::kDrawingmlMain, &kSolidFill},
    {EC::tailEnd, false, EC::tailEnd, NS::kDrawingmlMain, &kLineEnd},
};
constexpr Rule kLn{kLnAttrs, kLnChildren};

// Shape and group properties.
constexpr ChildRule kSpPrChildren[] = {
    {EC::custGeom, false, EC::custGeom, NS::kDrawingmlMain, &kCustGeom},
    {EC::ln, false, EC::ln, NS::kDrawingmlMain, &kLn},
    {EC::noFill, false, EC::noFill, NS::kDrawingmlMain, nullptr},
    {EC::prstGeom, false, EC::prstGeom, NS::kDrawingmlMain, &kPrstGeom},
    {EC::solidFill, false, EC::solidFill, NS::kDrawingmlMain, &kSolidFill},
    {EC::xfrm, false, EC::xfrm, NS::kDrawingmlMain, &kShapeXfrm},
};
constexpr Rule kSpPr{kBw, kSpPrChildren};
constexpr ChildRule kGrpSpPrChildren[] = {
    {EC::noFill, false, EC::noFill, NS::kDrawingmlMain, nullptr},
    {EC::solidFill, false, EC::solidFill, NS::kDrawingmlMain, &kSolidFill},
    {EC::xfrm, false, EC::xfrm, NS::kDrawingmlMain, &kGroupXfrm},
};
constexpr Rule kGrpSpPr{kBw, kGrpSpPrChildren};

// Text body and locks.
constexpr AttrRule kBodyAttrs[] = {
    {u"anchor", V::kEnum, false, kAnchor},
    {u"bIns", V::kCoord},
    {u"horzOverflow", V::kEnum, false, kHorzOverflow},
    {u"lIns", V::kCoord},
    {u"numCol", V::kUInt},
    {u"rIns", V::kCoord},
    {u"rot", V::kInt},
    {u"spcCol", V::kPosCoord},
    {u"tIns", V::kCoord},
    {u"vert", V::kEnum, false, kVert},
    {u"vertOverflow", V::kEnum, false, kVertOverflow},
    {u"wrap", V::kEnum, false, kWrap},
    {u"anchorCtr", V::kBool, true},
    {u"compatLnSpc", V::kBool, true},
    {u"forceAA", V::kBool, true},
    {u"fromWordArt", V::kBool, true},
    {u"rtlCol", V::kBool, true},
    {u"spcFirstLastPara", V::kBool, true},
    {u"upright", V::kBool, true},
};
// All three are written empty, so attributes stored on normAutofit are not carried over.
constexpr ChildRule kBodyChildren[] = {
    {EC::noAutofit, false, EC::noAutofit, NS::kDrawingmlMain, nullptr},
    {EC::normAutofit, false, EC::normAutofit, NS::kDrawingmlMain, nullptr},
    {EC::spAutoFit, false, EC::spAutoFit, NS::kDrawingmlMain, nullptr},
};
// Nothing is required here, so a bad value costs just its own attribute. An empty rot is dropped,
// unlike on a transform, because this rule is not marked kTransform.
constexpr Rule kBodyPr{kBodyAttrs, kBodyChildren};
constexpr AttrRule kSpLockAttrs[] = {
    {u"noAdjustHandles", V::kBool, true}, {u"noChangeArrowheads", V::kBool, true},
    {u"noChangeAspect", V::kBool, true},  {u"noChangeShapeType", V::kBool, true},
    {u"noEditPoints", V::kBool, true},    {u"noGrp", V::kBool, true},
    {u"noMove", V::kBool, true},          {u"noResize", V::kBool, true},
    {u"noRot", V::kBool, true},           {u"noSelect", V::kBool, true},
    {u"noTextEdit", V::kBool, true},
};
constexpr Rule kSpLocks{kSpLockAttrs, {}};
// Takes every shape lock but the last, noTextEdit, which connector locks do not have. Keep
// noTextEdit at the end of kSpLockAttrs; a lock added after it would be the one left out here, and
// noTextEdit would be let through.
constexpr Rule kCxnSpLocks{std::span<const AttrRule>(kSpLockAttrs, std::size(kSpLockAttrs) - 1), {}};
constexpr AttrRule kGrpLockAttrs[] = {
    {u"noChangeAspect", V::kBool, true}, {u"noGrp", V::kBool, true},    {u"noMove", V::kBool, true},
    {u"noResize", V::kBool, true},       {u"noRot", V::kBool, true},    {u"noSelect", V::kBool, true},
    {u"noUngrp", V::kBool, true},
};
constexpr Rule kGrpSpLocks{kGrpLockAttrs, {}};

// Non-visual properties and connections.
constexpr AttrRule kNvAttrs[] = {{u"descr", V::kAny, true},
                                 {u"title", V::kAny, true},
                                 {u"hidden", V::kBool, true}};
// The id and name are not listed because CopyNonVisual reads, replaces and writes them itself.
constexpr Rule kNonVisual{kNvAttrs, {}, false, 0, -1, Special::kNonVisual};
// The attribute list is empty because CopyConnection handles id and idx without it.
constexpr Rule kConnection{{}, {}, false, 0, -1, Special::kConnection};
constexpr ChildRule kCnPrChildren[] = {
    {EC::cxnSpLocks, false, EC::cxnSpLocks, NS::kDrawingmlMain, &kCxnSpLocks},
    {EC::endCxn, false, EC::endCxn, NS::kDrawingmlMain, &kConnection},
    {EC::stCxn, false, EC::stCxn, NS::kDrawingmlMain, &kConnection},
};
constexpr Rule kCnPr{{}, kCnPrChildren};
constexpr ChildRule kSpLocksChild[] = {{EC::spLocks, false, EC::spLocks, NS::kDrawingmlMain, &kSpLocks}};
constexpr Rule kCNvSpPr{{}, kSpLocksChild};
constexpr ChildRule kGrpLocksChild[] = {
    {EC::grpSpLocks, false, EC::grpSpLocks, NS::kDrawingmlMain, &kGrpSpLocks}};
constexpr Rule kCNvGrpSpPr{{}, kGrpLocksChild};

// Shapes, groups and canvases.
constexpr AttrRule kShapeAttrs[] = {{u"normalEastAsianFlow", V::kBool, true}};
// Stored children not listed here are left out of the copy and do not make it fail.
constexpr ChildRule kShapeChildren[] = {
    {EC::bodyPr, true, EC::bodyPr, NS::kWord2010WordprocessingShape, &kBodyPr},
    {EC::cNvCnPr, true, EC::cNvCnPr, NS::kWord2010WordprocessingShape, &kCnPr},
    {EC::cNvPr, true, EC::cNvPr, NS::kWord2010WordprocessingShape, &kNonVisual},
    {EC::cNvSpPr, true, EC::cNvSpPr, NS::kWord2010WordprocessingShape, &kCNvSpPr},
    {EC::spPr, true, EC::spPr, NS::kWord2010WordprocessingShape, &kSpPr},
};
constexpr Rule kShape{kShapeAttrs, kShapeChildren};
// Declared ahead of its definition because groups nest: kGroupChildren points at kGroup, and
// kGroup points back at kGroupChildren.
extern const Rule kGroup;
// A nested group keeps the name grpSp; the name wgp is for a group at the top or directly on a
// canvas. A shape inside a group is written in the shape namespace, not the group's.
constexpr ChildRule kGroupChildren[] = {
    {EC::cNvGrpSpPr, true, EC::cNvGrpSpPr, NS::kWord2010WordprocessingGroup, &kCNvGrpSpPr},
    {EC::cNvPr, true, EC::cNvPr, NS::kWord2010WordprocessingGroup, &kNonVisual},
    {EC::grpSp, true, EC::grpSp, NS::kWord2010WordprocessingGroup, &kGroup, true},
    {EC::grpSpPr, true, EC::grpSpPr, NS::kWord2010WordprocessingGroup, &kGrpSpPr},
    {EC::wsp, true, EC::wsp, NS::kWord2010WordprocessingShape, &kShape, true},
};
// Has no minimum of its own. kGroup makes Copy refuse a group without any child nodes, but one
// whose children are all skipped still passes.
constexpr Rule kGroup{{}, kGroupChildren, false, 0, -1, Special::kGroup};
constexpr ChildRule kBgChildren[] = {
    {EC::noFill, false, EC::noFill, NS::kDrawingmlMain, nullptr},
    {EC::solidFill, false, EC::solidFill, NS::kDrawingmlMain, &kSolidFill},
};
constexpr Rule kBg{{}, kBgChildren};
constexpr ChildRule kWholeChildren[] = {{EC::ln, false, EC::ln, NS::kDrawingmlMain, &kLn}};
constexpr Rule kWhole{{}, kWholeChildren};
constexpr ChildRule kCanvasChildren[] = {
    {EC::bg, true, EC::bg, NS::kWord2010WordprocessingCanvas, &kBg},
    {EC::grpSp, true, EC::wgp, NS::kWord2010WordprocessingGroup, &kGroup, true},
    {EC::whole, true, EC::whole, NS::kWord2010WordprocessingCanvas, &kWhole},
    {EC::wsp, true, EC::wsp, NS::kWord2010WordprocessingShape, &kShape, true},
};
constexpr Rule kCanvas{{}, kCanvasChildren};

// ---- the walk

struct Walk {
    const StoredShapeNames& names;
    // Stored id text to new id. Keys are compared as text, so "7" and "007" are different shapes.
    // The transparent std::less<> lets find take a string view without building a string.
    std::map<std::u16string, uint32_t, std::less<>> shapeIds;
};

// Tells Copy whether it is still inside the root object's own properties. It is passed down
// unchanged until a nested shape or group resets it to the defaults.
struct Place {
    bool root = false;
    // Points at two values, cx then cy, or is null to keep the stored extent. The array belongs to
    // the caller.
    const int64_t* extent = nullptr;
};

DomNode* AddOut(DomNode* parent, EC code, NS ns) {
    return CZelDomTree::AddElement(parent, code, NamespacePrefix(ns), NamespaceUri(ns).data());
}

// The child rule that takes the stored element `node`, null when none.
const ChildRule* FindChild(const Rule& rule, const platform::XmlDomNode& node) {
    const EC code = FindElementCode(node.LocalName());
    if (code == kNoElement) return nullptr;
    const std::u16string_view ns = node.NamespaceUri();
    for (const ChildRule& c : rule.children) {
        // The namespace must match as well as the name, so an element of the same name from
        // another namespace is skipped like an unknown one.
        if (c.stored == code && ns == (c.shapeLevel ? StrictShapeNs() : StrictMainNs())) return &c;
    }
    return nullptr;
}

bool Copy(Walk& walk, DomNode* out, const platform::XmlDomNode& src, const Rule& rule, Place place);

// Gives the shape its new id and name and records the id for connectors. It fails unless the
// stored id is all digits and a name attribute is present, though that name may be empty.
bool CopyNonVisual(Walk& walk, DomNode* out, const platform::XmlDomNode& src, const Rule& rule,
                   Place place) {
    std::optional<std::u16string_view> id = src.FindAttribute({}, u"id");
    std::optional<std::u16string_view> name = src.FindAttribute({}, u"name");
    if (!id || id->empty() || !name || !IsDigits(*id)) return false;
    for (const AttrRule& a : rule.attrs) {
        const auto v = src.FindAttribute({}, a.name);
        if (!v || (v->empty() && !a.alsoEmpty) || (!v->empty() && !ValueFits(a, *v))) continue;
        SetAttr(out, a.name, *v);
    }
    CStringTable& table = *walk.names.objectNames;
    uint32_t newId = 0;
    // Name ids count from 1 up to Count(), and 0 means no name was prepared. The root takes the
    // prepared entry when it is in range. Nested shapes, and a root without such an entry, get a
    // unique name made from the stored one, with the counter shared through StoredShapeNames.
    if (place.root && walk.names.rootNameId != 0 && walk.names.rootNameId <= table.Count()) {
        newId = walk.names.rootNameId;
    } else {
        newId = MakeUniqueIdName(*name, table, *walk.names.nameCounter);
    }
    const std::u16string newName = newId != 0 && newId <= table.Count() ? table.At(newId) : u"";
    // emplace keeps the first entry, so when two shapes share a stored id, connectors go to the
    // one copied first.
    walk.shapeIds.emplace(std::u16string(*id), newId);
    SetAttrUInt(out, u"id", newId);
    SetAttr(out, u"name", newName);
    return true;
}

bool CopyConnection(Walk& walk, DomNode* out, const platform::XmlDomNode& src) {
    const auto id = src.FindAttribute({}, u"id");
    const auto idx = src.FindAttribute({}, u"idx");
    if (!id || id->empty() || !IsDigits(*id) || !idx || !IsDigits(*idx)) return false;
    // The map fills in document order as each cNvPr is copied, so it holds the shapes met before
    // this connector. An id it does not hold is written as stored.
    const auto found = walk.shapeIds.find(*id);
    if (found != walk.shapeIds.end()) {
        SetAttrUInt(out, u"id", found->second);
    } else {
        SetAttr(out, u"id", *id);
    }
    SetAttr(out, u"idx", *idx);
    return true;
}

// Copies one element's attributes, then its children, into `out`, which the caller has already
// created. Unknown or badly typed optional content is skipped, while false means a requirement was
// broken and passes straight up through every level. Nodes added before the failure stay in the
// output tree.
bool Copy(Walk& walk, DomNode* out, const platform::XmlDomNode& src, const Rule& rule, Place place) {
    switch (rule.special) {
        case Special::kNonVisual: return CopyNonVisual(walk, out, src, rule, place);
        case Special::kConnection: return CopyConnection(walk, out, src);
        // The root is placed by whatever holds the drawing, so its own offset becomes 0,0 and the
        // stored x and y are not even checked. Nested objects break out and keep theirs, which are
        // relative to their group or canvas.
        case Special::kOffset:
            if (place.root) {
                SetAttr(out, u"x", u"0");
                SetAttr(out, u"y", u"0");
                return true;
            }
            break;
        case Special::kExtent:
            // Both values are replaced together. The stored extent is ignored here, so a missing
            // or bad cx does not fail the root shape when the caller gave an extent.
            if (place.root && place.extent != nullptr) {
                SetDomAttributeInt64(out->document, out, u"cx", place.extent[0]);
                SetDomAttributeInt64(out->document, out, u"cy", place.extent[1]);
                return true;
            }
            break;
        case Special::kGroup:
            // Counts nodes of any kind, not just elements.
            if (src.ChildCount() == 0) return false;
            break;
        default: break;
    }
    // Attributes: only those without a namespace, each of its type.
    size_t written = 0;
    for (const AttrRule& a : rule.attrs) {
        const auto v = src.FindAttribute({}, a.name);
        if (!v) continue;
        if (v->empty()) {
            // An empty rot stands for no rotation. It is written as "0" because an empty string is
            // not a valid integer.
            if (rule.special == Special::kTransform && std::u16string_view(a.name) == u"rot") {
                SetAttr(out, a.name, u"0");
                ++written;
            } else if (a.alsoEmpty) {
                SetAttr(out, a.name, u"");
                ++written;
            }
            continue;
        }
        if (!ValueFits(a, *v)) continue;
        SetAttr(out, a.name, *v);
        ++written;
    }
    // A point with x="10" and y="a b" writes one attribute out of two, so it fails here and the
    // whole drawing with it.
    if (rule.allAttrs && written != rule.attrs.size()) return false;
    // Children: the listed ones, each by its own rule.
    int32_t met = 0;
    for (size_t i = 0; i < src.ChildCount(); ++i) {
        const platform::XmlDomNode child = src.Child(i);
        if (!child.IsElement()) continue;
        const ChildRule* c = FindChild(rule, child);
        // Drops the element with everything below it.
        if (c == nullptr) continue;
        ++met;
        // The node is added before its content is checked, so children come out in source order.
        DomNode* node = AddOut(out, c->out, c->outNs);
        if (c->rule == nullptr) continue;
        const Place next = c->nested ? Place{} : place;
        if (!Copy(walk, node, child, *c->rule, next)) return false;
    }
    // A cubicBezTo with two points has met 2 against a minimum of 3 and fails. One with four
    // passes this test and fails the next.
    if (met < rule.minChildren) return false;
    if (rule.maxChildren >= 0 && met > rule.maxChildren) return false;
    return true;
}

// The first element child of `node` named `name` in the namespace.
platform::XmlDomNode FirstChild(const platform::XmlDomNode& node, std::u16string_view name,
                                std::u16string_view ns) {
    // Looks at direct children only and gives back an empty node when none match, which callers
    // test as false.
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        const platform::XmlDomNode c = node.Child(i);
        if (c.IsElement() && c.LocalName() == name && c.NamespaceUri() == ns) return c;
    }
    return {};
}

}  // namespace

// Fills `out` from UTF-8 markup that may start with a byte order mark and end in zero padding. The
// root kind, prefix and shape are set just before success, so after a failure they keep their
// earlier values, though the document may already have been parsed into.
bool LoadStoredDrawing(const uint8_t* markup, uint64_t size, StoredDrawing& out) {
    if (markup == nullptr || size == 0) return false;
    if (size >= 3 && markup[0] == 0xEF && markup[1] == 0xBB && markup[2] == 0xBF) {
        markup += 3;
        size -= 3;
    }
    // The markup ends at the first zero byte. With 4096 bytes and a zero at index 1200, 1200 bytes
    // are parsed.
    const void* zero = std::memchr(markup, 0, size_t(size));
    if (zero != nullptr) size = uint64_t(static_cast<const uint8_t*>(zero) - markup);
    // Dropping blank text matters below: a line break before the shape would otherwise be Child(0)
    // and fail the element test.
    if (out.document.Parse(markup, size_t(size), platform::kXmlDomDropBlanks) != platform::XmlDomStatus::kOk)
        return false;
    const platform::XmlDomNode root = out.document.Root();
    if (!root || root.LocalName() != u"document" || root.ChildCount() == 0) return false;
    const platform::XmlDomNode first = root.Child(0);
    // Just the first child is considered, and it must be in the strict namespace. Later siblings
    // are ignored.
    if (!first.IsElement() || first.NamespaceUri() != StrictShapeNs()) return false;
    const std::u16string_view name = first.LocalName();
    if (name == u"wsp") {
        out.root = StoredDrawing::kShape;
        out.requiresPrefix = NamespacePrefix(NS::kWord2010WordprocessingShape);
    } else if (name == u"wgp") {
        out.root = StoredDrawing::kGroup;
        out.requiresPrefix = NamespacePrefix(NS::kWord2010WordprocessingGroup);
    } else if (name == u"wpc") {
        out.root = StoredDrawing::kCanvas;
        out.requiresPrefix = NamespacePrefix(NS::kWord2010WordprocessingCanvas);
    } else {
        return false;
    }
    // The node belongs to the tree in out.document, so the two must be kept together.
    out.shape = first;
    return true;
}

// Returns 0 for a drawing that is not a canvas, for a missing outline and for an unreadable width.
// A caller cannot tell these from a stored width of 0.
int32_t CanvasOutlineWidth(const StoredDrawing& drawing) {
    if (drawing.root != StoredDrawing::kCanvas) return 0;
    // The inner lookup may give an empty node, so this relies on such a node having no children.
    const platform::XmlDomNode ln =
        FirstChild(FirstChild(drawing.shape, u"whole", StrictShapeNs()), u"ln", StrictMainNs());
    if (!ln) return 0;
    const auto w = ln.FindAttribute({}, u"w");
    int32_t emu = 0;
    if (!w || !ParseLineWidth(std::u16string(*w), &emu)) return 0;
    return emu;
}

// Reads the frame of a single shape; groups and canvases leave all four values at kMissing. Each
// component stands alone, so a readable x is kept even when y is not.
void StoredShapeFrame(const StoredDrawing& drawing, int64_t offset[2], int64_t extent[2]) {
    offset[0] = offset[1] = extent[0] = extent[1] = kMissing;
    if (drawing.root != StoredDrawing::kShape) return;
    const platform::XmlDomNode xfrm =
        FirstChild(FirstChild(drawing.shape, u"spPr", StrictShapeNs()), u"xfrm", StrictMainNs());
    if (!xfrm) return;
    if (const platform::XmlDomNode off = FirstChild(xfrm, u"off", StrictMainNs())) {
        const char16_t* names[2] = {u"x", u"y"};
        for (int i = 0; i < 2; ++i) {
            int64_t v = 0;
            const auto a = off.FindAttribute({}, names[i]);
            // Keeps the low 32 bits as a signed number: 914400 stays the same, while 4294967295
            // becomes -1.
            if (a && ParseEmuOrMeasure(std::u16string(*a), &v)) offset[i] = int64_t(int32_t(uint32_t(v)));
        }
    }
    if (const platform::XmlDomNode ext = FirstChild(xfrm, u"ext", StrictMainNs())) {
        const char16_t* names[2] = {u"cx", u"cy"};
        for (int i = 0; i < 2; ++i) {
            uint64_t v = 0;
            const auto a = ext.FindAttribute({}, names[i]);
            if (a && ParseEmuValue(std::u16string(*a), &v)) extent[i] = int64_t(int32_t(uint32_t(v)));
        }
    }
}

// Writes the drawing under graphicData. On false, part of the tree may already be there and
// *rootOut points at its incomplete root, so the caller must deal with it. `extent` is used for a
// single shape alone and may be null.
bool WriteStoredShape(DomNode* graphicData, const StoredDrawing& drawing,
                      const StoredShapeNames& names, const int64_t* extent, DomNode** rootOut) {
    // The id map starts empty for each drawing, so equal stored ids in two drawings do not mix.
    Walk walk{names, {}};
    NS ns = NS::kWord2010WordprocessingShape;
    EC code = EC::wsp;
    const Rule* rule = &kShape;
    if (drawing.root == StoredDrawing::kGroup) {
        ns = NS::kWord2010WordprocessingGroup;
        code = EC::wgp;
        rule = &kGroup;
    } else if (drawing.root == StoredDrawing::kCanvas) {
        ns = NS::kWord2010WordprocessingCanvas;
        code = EC::wpc;
        rule = &kCanvas;
    }
    // The uri has to name the namespace of the root element below it, so both come from the same
    // ns.
    SetAttr(graphicData, u"uri", NamespaceUri(ns));
    DomNode* root = AddOut(graphicData, code, ns);
    if (rootOut != nullptr) *rootOut = root;
    Place place;
    // A canvas has no non-visual properties or transform of its own in its rules, and its shapes
    // are nested, so nothing in it is treated as the root.
    place.root = drawing.root != StoredDrawing::kCanvas;
    place.extent = drawing.root == StoredDrawing::kShape ? extent : nullptr;
    return Copy(walk, root, drawing.shape, *rule, place);
}

}  // namespace mw
