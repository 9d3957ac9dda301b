// The DrawingML object model of the import: one plain record per schema type
// that the drawing readers keep (anchors, pictures, shape properties,
// transforms, geometry, fills, lines, text-body properties, word-processing
// shapes, groups and canvases). The readers fill it while the parse walks a
// drawing, the theme keeps its fill and line style lists in it, and the
// stored-markup writer turns a shape, group or canvas of it back into XML.
//
// Conventions of every record: a value that was not given holds a marker:
// kUnsetInt for an i32 number or tri-state, kUnsetCoordinate for an i64
// coordinate, -1 for an enumeration index (the position of the word in its
// sorted word list), a choice code (the ElementCode of the element read) or an
// index, kUnsetU32 for a u32 distance or limit. A child held by a shared
// pointer is null until its element was read; a child held by value is always
// there. Lengths are in EMU, percentages in thousandths of a percent, angles
// in 60000ths of a degree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/parts/theme_colour_value.h"

namespace mw::ooxml {

inline constexpr int32_t kUnsetInt = INT32_MIN;
inline constexpr int64_t kUnsetCoordinate = INT64_MIN;
inline constexpr uint32_t kUnsetU32 = 0xFFFFFFFFu;
// The value of an adjustable angle whose attribute named a guide.
inline constexpr int32_t kAngleGuide = 0x7FFFFFFF;

// ---- records embedded by value

struct CT_Point2D {
    int64_t x = 0, y = 0;
};
struct CT_PositiveSize2D {
    int64_t cx = 0, cy = 0;
};
struct CT_EffectExtent {
    int64_t l = 0, t = 0, r = 0, b = 0;
};
struct CT_RelativeRect {
    int32_t l = kUnsetInt, t = kUnsetInt, r = kUnsetInt, b = kUnsetInt;
    // Whether any side was given (a negative side counts as not given).
    bool AnySide() const { return l >= 0 || t >= 0 || r >= 0 || b >= 0; }
};
struct CT_GraphicalObjectFrameLocking {
    uint8_t noGrp = 0, noDrilldown = 0, noSelect = 0, noChangeAspect = 0, noMove = 0, noResize = 0;
};
// A coordinate given as a number or as the name of a guide.
struct AdjCoordinate {
    std::u16string name;
    int64_t value = kUnsetCoordinate;
    bool Given() const { return !name.empty() || value != kUnsetCoordinate; }
};
// An angle given as a number or as the name of a guide (value kAngleGuide).
struct AdjAngle {
    std::u16string name;
    int32_t value = kUnsetInt;
    bool Given() const { return !name.empty() || value != kUnsetInt; }
};
struct CT_AdjPoint2D {
    AdjCoordinate x, y;
    bool Given() const { return x.Given() && y.Given(); }
};

// ---- anchors and non-visual properties

struct CT_NonVisualDrawingProps {
    std::u16string hlinkClick;  // resolved target of a:hlinkClick
    uint32_t id = 0;
    std::u16string name;
    uint8_t hidden = 0;
};
struct CT_PosH {
    int32_t align = -1;  // center, inside, left, outside, right
    int32_t posOffset = kUnsetInt;
    int32_t pctPosHOffset = kUnsetInt;
    int32_t relativeFrom = -1;  // character, column, insideMargin, leftMargin, margin, ...
};
struct CT_PosV {
    int32_t align = -1;  // bottom, center, inside, outside, top
    int32_t posOffset = kUnsetInt;
    int32_t pctPosVOffset = kUnsetInt;
    int32_t relativeFrom = -1;  // bottomMargin, insideMargin, line, margin, ...
};
struct CT_SizeRelH {
    int32_t pctWidth = -1;
    int32_t relativeFrom = -1;
};
struct CT_SizeRelV {
    int32_t pctHeight = -1;
    int32_t relativeFrom = -1;
};
struct CT_WrapSquare {
    CT_EffectExtent effectExtent;
    int32_t wrapText = -1;  // bothSides, largest, left, right
    uint32_t distT = kUnsetU32, distB = kUnsetU32, distL = kUnsetU32, distR = kUnsetU32;
};
struct CT_WrapPath {
    int32_t wrapText = -1;
    uint32_t distL = kUnsetU32, distR = kUnsetU32;
};
struct CT_WrapTopBottom {
    CT_EffectExtent effectExtent;
    uint32_t distT = kUnsetU32, distB = kUnsetU32;
};

struct CT_Anchor {
    CT_Point2D simplePosXY;
    CT_PosH positionH;
    CT_PosV positionV;
    CT_PositiveSize2D extent;
    CT_EffectExtent effectExtent;
    CT_SizeRelH sizeRelH;
    CT_SizeRelV sizeRelV;
    int32_t wrapType = -1;  // choice code of the wrap element
    CT_WrapSquare wrapSquare;
    CT_WrapPath wrapTight;
    CT_WrapPath wrapThrough;
    CT_WrapTopBottom wrapTopAndBottom;
    CT_NonVisualDrawingProps docPr;
    CT_GraphicalObjectFrameLocking graphicFrameLocks;
    uint32_t distT = 0, distB = 0;
    uint32_t distL = 114300, distR = 114300;
    uint32_t relativeHeight = 0;
    uint8_t simplePos = 0, behindDoc = 0, locked = 0, layoutInCell = 0, hidden = 0,
            allowOverlap = 0;
};

struct CT_Inline {
    CT_PositiveSize2D extent;
    CT_EffectExtent effectExtent;
    CT_NonVisualDrawingProps docPr;
    CT_GraphicalObjectFrameLocking graphicFrameLocks;
};

struct CT_ShapeLocking {
    uint8_t noGrp = 0, noSelect = 0, noRot = 0, noChangeAspect = 0, noMove = 0, noResize = 0,
            noEditPoints = 0, noAdjustHandles = 0, noChangeArrowheads = 0, noChangeShapeType = 0,
            noTextEdit = 0;
};
struct CT_ConnectorLocking {
    uint8_t noGrp = 0, noSelect = 0, noRot = 0, noChangeAspect = 0, noMove = 0, noResize = 0,
            noEditPoints = 0, noAdjustHandles = 0, noChangeArrowheads = 0, noChangeShapeType = 0;
};
struct CT_GroupLocking {
    uint8_t noGrp = 0, noUngrp = 0, noSelect = 0, noRot = 0, noChangeAspect = 0, noMove = 0,
            noResize = 0;
};
struct CT_PictureLocking {
    uint8_t noGrp = 0, noSelect = 0, noRot = 0, noChangeAspect = 0, noMove = 0, noResize = 0,
            noEditPoints = 0, noAdjustHandles = 0, noChangeArrowheads = 0, noChangeShapeType = 0,
            noCrop = 0;
};
struct CT_Connection {
    uint32_t id = kUnsetU32, idx = kUnsetU32;
};
struct CT_NonVisualDrawingShapeProps {
    std::shared_ptr<CT_ShapeLocking> spLocks;
    uint8_t txBox = 0;
};
struct CT_NonVisualConnectorProperties {
    std::shared_ptr<CT_ConnectorLocking> cxnSpLocks;
    CT_Connection stCxn, endCxn;
};

// ---- pictures and blip fills

struct CT_Blip {
    std::u16string embed;      // r:embed relationship id
    std::u16string link;       // r:link relationship id
    int32_t contentType = -1;  // ContentTypeId of the picture data
    // The r:embed and r:link relationship ids of the SVG picture of its
    // extension (asvg:svgBlip), which the blip's own picture stands in for.
    std::u16string svgEmbed;
    std::u16string svgLink;
};
struct CT_TileInfoProperties {
    int64_t tx = kUnsetCoordinate, ty = kUnsetCoordinate;
    int32_t sx = kUnsetInt, sy = kUnsetInt;
    int32_t flip = 0;   // none, x, xy, y
    int32_t algn = -1;  // b, bl, br, ctr, l, r, t, tl, tr
};
struct CT_BlipFillProperties {
    std::shared_ptr<CT_Blip> blip;
    CT_RelativeRect srcRect;
    int32_t fillMode = 0;  // choice code: stretch or tile; 0 until read
    CT_TileInfoProperties tile;
    CT_RelativeRect fillRect;
    uint32_t dpi = 0;
    int32_t rotWithShape = kUnsetInt;
};

// ---- fills

struct CT_SolidColorFillProperties {
    ColourValue colour;
};
struct CT_GradientStop {
    ColourValue colour;
    uint32_t pos = kUnsetU32;
};
// The stops are held by value: a gradient of many stops costs one buffer.
struct CT_GradientStopList {
    std::vector<CT_GradientStop> stops;
};
struct EG_ShadeProperties {
    int32_t choice = -1;  // choice code: lin or path
    int32_t ang = -1;
    int32_t scaled = kUnsetInt;
    CT_RelativeRect fillToRect;
    int32_t path = -1;  // circle, rect, shape
};
struct CT_GradientFillProperties {
    std::shared_ptr<CT_GradientStopList> gsLst;
    std::shared_ptr<EG_ShadeProperties> shade;
    CT_RelativeRect tileRect;
    int32_t flip = 0;  // none, x, xy, y
    int32_t rotWithShape = kUnsetInt;
};
struct CT_PatternFillProperties {
    ColourValue fgClr, bgClr;
    int32_t prst = -1;  // index among the 54 pattern names
};
// A fill choice. Only the child of the current choice is meaningful; the
// child of an earlier choice may remain. A line's fill uses the same record
// (its readers never choose a blip fill).
class EG_FillProperties {
  public:
    int32_t choice = -1;  // choice code: noFill, solidFill, gradFill, blipFill, pattFill, grpFill
    std::shared_ptr<CT_SolidColorFillProperties> solidFill;
    std::shared_ptr<CT_GradientFillProperties> gradFill;
    std::shared_ptr<CT_BlipFillProperties> blipFill;
    std::shared_ptr<CT_PatternFillProperties> pattFill;
};

// ---- lines

struct CT_DashStop {
    uint32_t d = 0, sp = 0;
};
struct CT_DashStopList {
    std::vector<CT_DashStop> stops;
};
struct CT_LineEndProperties {
    int32_t type = -1;  // arrow, diamond, none, oval, stealth, triangle
    int32_t w = -1;     // lg, med, sm
    int32_t len = -1;   // lg, med, sm
};
class CT_LineProperties {
  public:
    EG_FillProperties fill;  // noFill, solidFill, gradFill or pattFill
    int32_t dash = -1;       // choice code: prstDash or custDash
    int32_t prstDash = -1;   // index among the 11 preset dash names
    std::shared_ptr<CT_DashStopList> custDash;
    int32_t join = -1;  // choice code: round, bevel, miter
    uint32_t lim = kUnsetU32;
    CT_LineEndProperties headEnd, tailEnd;
    int32_t w = kUnsetInt;
    int32_t cap = -1;   // flat, rnd, sq
    int32_t cmpd = -1;  // dbl, sng, thickThin, thinThick, tri
    int32_t algn = -1;  // ctr, in
};

// ---- transforms and geometry

struct CT_Transform2D {
    CT_Point2D off;
    CT_PositiveSize2D ext;
    int32_t rot = kUnsetInt;
    uint8_t flipH = 0, flipV = 0;
};
struct CT_GroupTransform2D {
    CT_Point2D off;
    CT_PositiveSize2D ext;
    CT_Point2D chOff;
    CT_PositiveSize2D chExt;
    int32_t rot = 0;
    uint8_t flipH = 0, flipV = 0;
};
struct CT_GeomGuide {
    std::u16string name, fmla;
};
struct CT_GeomGuideList {
    std::vector<CT_GeomGuide> guides;
};
struct CT_GeomRect {
    AdjCoordinate l, t, r, b;
};
struct CT_XYAdjustHandle {
    CT_AdjPoint2D pos;
    std::u16string gdRefX;
    AdjCoordinate minX, maxX;
    std::u16string gdRefY;
    AdjCoordinate minY, maxY;
};
struct CT_PolarAdjustHandle {
    CT_AdjPoint2D pos;
    std::u16string gdRefR;
    AdjCoordinate minR, maxR;
    std::u16string gdRefAng;
    AdjAngle minAng, maxAng;
};
struct AdjustHandle {
    int32_t kind = -1;  // choice code: ahXY or ahPolar
    std::shared_ptr<CT_XYAdjustHandle> xy;
    std::shared_ptr<CT_PolarAdjustHandle> polar;
};
struct CT_AdjustHandleList {
    std::vector<AdjustHandle> handles;
};
struct CT_ConnectionSite {
    CT_AdjPoint2D pos;
    AdjAngle ang;
};
struct CT_ConnectionSiteList {
    std::vector<CT_ConnectionSite> sites;
};
// The operands of an a:arcTo.
struct CT_Path2DArcTo {
    AdjCoordinate wR, hR;
    AdjAngle stAng, swAng;
    bool Given() const { return wR.Given() && hR.Given() && stAng.Given() && swAng.Given(); }
};
// One command of a path. Its operands live in the path's own arrays so that
// a long path costs three buffers: moveTo, lnTo, quadBezTo and cubicBezTo own
// `count` points of CT_Path2D::points from `first`; an arcTo owns the arc
// CT_Path2D::arcs[first].
struct PathCommand {
    int32_t code = -1;  // choice code: moveTo, lnTo, arcTo, quadBezTo, cubicBezTo, close
    uint32_t first = 0;
    uint32_t count = 0;
};
struct CT_Path2D {
    std::vector<PathCommand> commands;
    std::vector<CT_AdjPoint2D> points;
    std::vector<CT_Path2DArcTo> arcs;
    uint64_t w = 0, h = 0;
    int32_t fill = 5;  // darken, darkenLess, lighten, lightenLess, none, norm
    uint8_t stroke = 1, extrusionOk = 1;
};
struct CT_CustomGeometry2D {
    std::shared_ptr<CT_GeomGuideList> avLst, gdLst;
    std::shared_ptr<CT_AdjustHandleList> ahLst;
    std::shared_ptr<CT_ConnectionSiteList> cxnLst;
    std::shared_ptr<CT_GeomRect> rect;
    std::vector<CT_Path2D> pathLst;
};
struct CT_PresetGeometry2D {
    std::shared_ptr<CT_GeomGuideList> avLst;
    int32_t prst = -1;  // index among the 186 preset shape names
};
struct CT_ShapeProperties {
    std::shared_ptr<CT_Transform2D> xfrm;
    int32_t geometry = -1;  // choice code: custGeom or prstGeom
    std::shared_ptr<CT_CustomGeometry2D> custGeom;
    CT_PresetGeometry2D prstGeom;
    EG_FillProperties fill;
    std::shared_ptr<CT_LineProperties> ln;
    int32_t bwMode = -1;  // auto, black, blackGray, blackWhite, clr, gray, ...
};

// ---- pictures

struct CT_Picture {
    CT_NonVisualDrawingProps cNvPr;
    CT_PictureLocking picLocks;
    uint8_t preferRelativeResize = 0;
    CT_BlipFillProperties blipFill;
    CT_ShapeProperties spPr;
};

// ---- word-processing shapes and styles

struct CT_TextBodyProperties {
    int32_t autofit = static_cast<int32_t>(ElementCode::noAutofit);
    int32_t rot = 0;
    uint8_t spcFirstLastPara = 0;
    int32_t vertOverflow = 2;  // clip, ellipsis, overflow
    int32_t horzOverflow = 1;  // clip, overflow
    int32_t vert = 1;          // eaVert, horz, mongolianVert, vert, vert270, wordArtVert, ...
    int32_t wrap = 1;          // none, square
    int32_t lIns = 91440, tIns = 45720, rIns = 91440, bIns = 45720;
    int32_t numCol = 1;
    int32_t spcCol = 0;
    uint8_t rtlCol = 0, fromWordArt = 0;
    int32_t anchor = 4;  // b, ctr, dist, just, t
    uint8_t anchorCtr = 0, forceAA = 0, upright = 0, compatLnSpc = 0;
};
struct CT_WordprocessingShape {
    std::shared_ptr<CT_NonVisualDrawingProps> cNvPr;
    std::shared_ptr<CT_NonVisualDrawingShapeProps> cNvSpPr;
    std::shared_ptr<CT_NonVisualConnectorProperties> cNvCnPr;
    CT_ShapeProperties spPr;
    CT_TextBodyProperties bodyPr;
    uint8_t normalEastAsianFlow = 0;
};
struct CT_StyleMatrixReference {
    ColourValue colour;
    uint32_t idx = kUnsetU32;
};
struct CT_ShapeStyle {
    CT_StyleMatrixReference lnRef, fillRef, effectRef;
    EG_FillProperties fill;  // the theme fill that fillRef resolved to
    CT_LineProperties ln;    // the theme line that lnRef resolved to
};

// ---- groups and canvases

struct CT_GroupShapeProperties {
    std::shared_ptr<CT_GroupTransform2D> xfrm;
    EG_FillProperties fill;
    int32_t bwMode = -1;
};
// A group; its child shapes are shapes of their own in the host shape tree.
struct CT_WordprocessingGroup {
    std::shared_ptr<CT_NonVisualDrawingProps> cNvPr;
    std::shared_ptr<CT_GroupLocking> grpSpLocks;
    CT_GroupShapeProperties grpSpPr;
};
struct CT_BackgroundFormatting {
    EG_FillProperties fill;
};
struct CT_WholeE2oFormatting {
    std::shared_ptr<CT_LineProperties> ln;
};
// A canvas; its child shapes are shapes of their own in the host shape tree.
struct CT_WordprocessingCanvas {
    std::shared_ptr<CT_BackgroundFormatting> bg;
    std::shared_ptr<CT_WholeE2oFormatting> whole;
};

// ---- factories: a new default instance in one allocation with its count

#define MW_DML_FACTORY(Name, Type)              \
    inline std::shared_ptr<Type> Make##Name() { \
        return std::make_shared<Type>();        \
    }
MW_DML_FACTORY(AdjustHandleList, CT_AdjustHandleList)
MW_DML_FACTORY(Anchor, CT_Anchor)
MW_DML_FACTORY(BackgroundFormatting, CT_BackgroundFormatting)
MW_DML_FACTORY(Blip, CT_Blip)
MW_DML_FACTORY(BlipFillProperties, CT_BlipFillProperties)
MW_DML_FACTORY(ConnectionSiteList, CT_ConnectionSiteList)
MW_DML_FACTORY(ConnectorLocking, CT_ConnectorLocking)
MW_DML_FACTORY(CustomGeometry2D, CT_CustomGeometry2D)
MW_DML_FACTORY(DashStopList, CT_DashStopList)
MW_DML_FACTORY(FillProperties, EG_FillProperties)
MW_DML_FACTORY(GeomGuideList, CT_GeomGuideList)
MW_DML_FACTORY(GeomRect, CT_GeomRect)
MW_DML_FACTORY(GradientFillProperties, CT_GradientFillProperties)
MW_DML_FACTORY(GradientStopList, CT_GradientStopList)
MW_DML_FACTORY(GroupLocking, CT_GroupLocking)
MW_DML_FACTORY(GroupTransform2D, CT_GroupTransform2D)
MW_DML_FACTORY(Inline, CT_Inline)
MW_DML_FACTORY(LineProperties, CT_LineProperties)
MW_DML_FACTORY(NonVisualConnectorProperties, CT_NonVisualConnectorProperties)
MW_DML_FACTORY(NonVisualDrawingProps, CT_NonVisualDrawingProps)
MW_DML_FACTORY(NonVisualDrawingShapeProps, CT_NonVisualDrawingShapeProps)
MW_DML_FACTORY(PatternFillProperties, CT_PatternFillProperties)
MW_DML_FACTORY(Picture, CT_Picture)
MW_DML_FACTORY(PolarAdjustHandle, CT_PolarAdjustHandle)
MW_DML_FACTORY(ShadeProperties, EG_ShadeProperties)
MW_DML_FACTORY(ShapeLocking, CT_ShapeLocking)
MW_DML_FACTORY(ShapeStyle, CT_ShapeStyle)
MW_DML_FACTORY(SolidColorFillProperties, CT_SolidColorFillProperties)
MW_DML_FACTORY(Transform2D, CT_Transform2D)
MW_DML_FACTORY(WholeE2oFormatting, CT_WholeE2oFormatting)
MW_DML_FACTORY(WordprocessingCanvas, CT_WordprocessingCanvas)
MW_DML_FACTORY(WordprocessingGroup, CT_WordprocessingGroup)
MW_DML_FACTORY(WordprocessingShape, CT_WordprocessingShape)
MW_DML_FACTORY(XYAdjustHandle, CT_XYAdjustHandle)
#undef MW_DML_FACTORY

// ---- choice setters and child resetters: each replaces one child by a new
// default instance and returns it.

// The fill choice of `fill` becomes solidFill, gradFill or pattFill.
CT_SolidColorFillProperties& SetFillChoiceSolid(EG_FillProperties& fill);
CT_GradientFillProperties& SetFillChoiceGradient(EG_FillProperties& fill);
CT_PatternFillProperties& SetFillChoicePattern(EG_FillProperties& fill);
CT_BlipFillProperties& SetFillChoiceBlip(EG_FillProperties& fill);
// The dash choice of `line` becomes custDash with an empty list.
CT_DashStopList& SetDashChoiceCustom(CT_LineProperties& line);
EG_ShadeProperties& ResetShade(CT_GradientFillProperties& gradient);
CT_GradientStopList& ResetGradientStops(CT_GradientFillProperties& gradient);
CT_Blip& ResetBlip(CT_BlipFillProperties& blipFill);
CT_LineProperties& ResetLine(std::shared_ptr<CT_LineProperties>& slot);
CT_BackgroundFormatting& ResetBackground(CT_WordprocessingCanvas& canvas);
CT_WholeE2oFormatting& ResetWhole(CT_WordprocessingCanvas& canvas);

}  // namespace mw::ooxml
