// Operations on the fills and lines of the drawing model: gradient
// normalisation and averaging, deep copies (a style takes a theme entry
// without sharing it), and merges (a shape takes from its style what it
// leaves unset).
#pragma once

#include <vector>

#include "import/drawing/dml_model.h"

namespace mw::ooxml {

// Sorts the stops by position (compared unsigned, so a stop without position
// sorts last) and keeps, of stops with equal positions, the last one in
// document order. O(n log n); the result has strictly increasing positions.
void SortGradientStops(std::vector<CT_GradientStop>& stops);

// Makes a gradient well formed: sorted stops, at least two of them, the first
// at 0 and black and the second at 100000 and white where they are not
// given, every alpha at most 100000, the list cut before the first later stop
// without colour or position; an unset flip becomes "none" and an unset
// rotWithShape true.
void NormalizeGradientStops(CT_GradientFillProperties& gradient);

// The position-weighted average colour (and alpha) of a gradient's stops; a
// default colour for a gradient with fewer than two stops.
// REQUIRES: the stops are normalised.
ColourValue AverageGradientColour(const CT_GradientFillProperties& gradient);

// Deep copies (destination, source): the destination ends up independent of
// the source. Nothing happens when both are the same object.
void CopyFill(EG_FillProperties& d, const EG_FillProperties& s);
// The fill of a line: as CopyFill, never a blip fill.
void CopyLineFill(EG_FillProperties& d, const EG_FillProperties& s);
void CopyGradientFill(CT_GradientFillProperties& d, const CT_GradientFillProperties& s);
void CopyGradientStops(CT_GradientStopList& d, const CT_GradientStopList& s);
void CopyPatternFill(CT_PatternFillProperties& d, const CT_PatternFillProperties& s);
void CopyBlipFill(CT_BlipFillProperties& d, const CT_BlipFillProperties& s);
void CopyBlipFillMode(CT_BlipFillProperties& d, const CT_BlipFillProperties& s);
void CopyDash(CT_LineProperties& d, const CT_LineProperties& s);
void CopyLine(CT_LineProperties& d, const CT_LineProperties& s);

// Merges (destination, source): the unset parts of the destination are
// filled from the source. Children taken whole are shared, not copied.
void MergeFill(EG_FillProperties& d, const EG_FillProperties& s);
void MergeLineFill(EG_FillProperties& d, const EG_FillProperties& s);
void MergeGradientFill(CT_GradientFillProperties& d, const CT_GradientFillProperties& s);
void MergeLine(CT_LineProperties& d, const CT_LineProperties& s);

}  // namespace mw::ooxml
