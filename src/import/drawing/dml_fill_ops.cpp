// Gradient normalisation and averaging, and the copy and merge of fills and
// lines.
#include "import/drawing/dml_fill_ops.h"

#include <algorithm>

#include "common/colour.h"

namespace mw::ooxml {

namespace {

constexpr int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

// Gradient positions and alpha share this scale: as a position it is the far end, as an alpha the
// largest set value. The merges below read an alpha above it as unset.
constexpr uint32_t kFull = 100000;

// Also turns an unset alpha into full, so a merge run afterwards no longer takes alpha from its
// source.
void CapAlpha(ColourValue& colour) {
    if (colour.alpha > kFull) colour.alpha = kFull;
}

// Shift 0 gives red, 8 green and 16 blue: red sits in the low byte.
uint32_t Byte(uint32_t rgb, uint32_t shift) {
    return (rgb >> shift) & 0xFFu;
}

}  // namespace

// Sorts by position, then compacts in place. The sort has to be stable, or "last in document
// order" would be lost among equals: A at 50000, B at 0, C at 50000 sorts to B, A, C and ends as
// B, C.
void SortGradientStops(std::vector<CT_GradientStop>& stops) {
    if (stops.size() < 2) return;
    std::stable_sort(
        stops.begin(), stops.end(),
        [](const CT_GradientStop& a, const CT_GradientStop& b) { return a.pos < b.pos; });
    // Of a run of equal positions the last one in document order stays.
    size_t out = 0;
    for (size_t i = 0; i < stops.size(); ++i) {
        if (i + 1 < stops.size() && stops[i + 1].pos == stops[i].pos) continue;
        // out never passes i, so the look-ahead at i + 1 still reads a stop that has not been
        // moved from. The test avoids moving an element onto itself.
        if (out != i) stops[out] = std::move(stops[i]);
        ++out;
    }
    stops.resize(out);
}

// Leaves at least two stops with set colours and positions within range. It relies on the sort
// having put out-of-range positions last.
void NormalizeGradientStops(CT_GradientFillProperties& gradient) {
    if (!gradient.gsLst) gradient.gsLst = MakeGradientStopList();
    std::vector<CT_GradientStop>& stops = gradient.gsLst->stops;
    SortGradientStops(stops);
    while (stops.size() < 2) stops.emplace_back();

    CT_GradientStop& first = stops[0];
    if (first.pos > kFull) first.pos = 0;
    if (first.colour.rgb == kColourUnset) first.colour.SetRgb(0);
    CapAlpha(first.colour);

    CT_GradientStop& second = stops[1];
    bool cut = false;
    // Positions ascend, so every later stop is out of range as well. Positions 0, 120000, 130000
    // become 0, 100000, and the third stop is dropped.
    if (second.pos > kFull) {
        second.pos = kFull;
        cut = true;
    }
    if (second.colour.rgb == kColourUnset) second.colour.SetRgb(0xFFFFFFu);
    CapAlpha(second.colour);

    size_t end = 2;
    if (!cut) {
        // The first stop with an unset colour or an out-of-range position ends the list, and valid
        // stops after it go too: if the third of four has no colour, two remain.
        for (; end < stops.size(); ++end) {
            CT_GradientStop& stop = stops[end];
            CapAlpha(stop.colour);
            if (stop.colour.rgb == kColourUnset || stop.pos > kFull) break;
        }
    }
    stops.resize(end);

    // Negative means unset for both; the defaults are filled in here so that merges can still see
    // the gap beforehand.
    if (gradient.flip < 0) gradient.flip = 0;
    if (gradient.rotWithShape < 0) gradient.rotWithShape = 1;
}

// Averages each channel by the area under its line between stops, divided by the full length. Red
// 0 at 0 and 255 at 100000 gives 255 * 100000 / 2 = 12750000, then 127 after truncation. Fewer
// than two stops return a default colour.
ColourValue AverageGradientColour(const CT_GradientFillProperties& gradient) {
    ColourValue result;
    if (!gradient.gsLst || gradient.gsLst->stops.size() < 2) return result;
    const std::vector<CT_GradientStop>& stops = gradient.gsLst->stops;
    // 64 bits are needed: a full alpha over the full length sums to 10000000000.
    uint64_t sum[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    auto channels = [](const ColourValue& c, uint64_t out[4]) {
        out[0] = Byte(c.rgb, 0);
        out[1] = Byte(c.rgb, 8);
        out[2] = Byte(c.rgb, 16);
        out[3] = std::min(c.alpha, kFull);
    };
    uint64_t previous[4];
    uint64_t current[4];
    channels(stops[0].colour, previous);
    uint64_t previousPos = std::min(stops[0].pos, kFull);
    // The first colour also fills the stretch before its stop; a first stop at 20000 adds its
    // colour with weight 20000.
    for (int i = 0; i < 4; ++i) sum[i] += previous[i] * previousPos;
    for (size_t s = 1; s < stops.size(); ++s) {
        channels(stops[s].colour, current);
        const uint64_t pos = std::min(stops[s].pos, kFull);
        // A stop that does not advance adds no area, but its colour still starts the next segment.
        // With the max below, the widths always add up to kFull.
        if (pos > previousPos) {
            for (int i = 0; i < 4; ++i)
                sum[i] += ((previous[i] + current[i]) * (pos - previousPos)) >> 1;
        }
        std::copy(current, current + 4, previous);
        previousPos = std::max(previousPos, pos);
    }
    // The last colour holds from its stop to the far end.
    if (previousPos < kFull) {
        for (int i = 0; i < 4; ++i) sum[i] += previous[i] * (kFull - previousPos);
    }
    const auto r = static_cast<uint32_t>(std::min<uint64_t>(sum[0] / kFull, 255));
    const auto g = static_cast<uint32_t>(std::min<uint64_t>(sum[1] / kFull, 255));
    const auto b = static_cast<uint32_t>(std::min<uint64_t>(sum[2] / kFull, 255));
    result.SetRgb(r | (g << 8) | (b << 16));
    result.alpha = static_cast<uint32_t>(std::min<uint64_t>(sum[3] / kFull, kFull));
    return result;
}

// ---- copies

void CopyFill(EG_FillProperties& d, const EG_FillProperties& s) {
    // Without this test, a copy onto itself would reset the very objects it is about to read.
    if (&d == &s) return;
    d.solidFill.reset();
    d.gradFill.reset();
    d.blipFill.reset();
    d.pattFill.reset();
    // The choice is copied even when no object goes with it, so readers must test the pointer as
    // well.
    d.choice = s.choice;
    if (s.choice == Code(ElementCode::blipFill) && s.blipFill) {
        CopyBlipFill(SetFillChoiceBlip(d), *s.blipFill);
    } else if (s.choice == Code(ElementCode::gradFill) && s.gradFill) {
        CopyGradientFill(SetFillChoiceGradient(d), *s.gradFill);
    } else if (s.choice == Code(ElementCode::solidFill) && s.solidFill) {
        SetFillChoiceSolid(d).colour = s.solidFill->colour;
    } else if (s.choice == Code(ElementCode::pattFill) && s.pattFill) {
        CopyPatternFill(SetFillChoicePattern(d), *s.pattFill);
    }
}

void CopyLineFill(EG_FillProperties& d, const EG_FillProperties& s) {
    if (&d == &s) return;
    CopyFill(d, s);
    // Drops the picture object only; the choice stays as CopyFill left it.
    d.blipFill.reset();
}

void CopyGradientFill(CT_GradientFillProperties& d, const CT_GradientFillProperties& s) {
    if (&d == &s) return;
    d.gsLst.reset();
    d.shade.reset();
    // The old list was released above, so the stops are written to d's own list and not into one
    // another gradient may hold.
    if (s.gsLst) CopyGradientStops(ResetGradientStops(d), *s.gsLst);
    if (s.shade) ResetShade(d) = *s.shade;
    d.tileRect = s.tileRect;
    d.flip = s.flip;
    d.rotWithShape = s.rotWithShape;
}

void CopyGradientStops(CT_GradientStopList& d, const CT_GradientStopList& s) {
    if (&d == &s) return;
    d.stops = s.stops;
}

void CopyPatternFill(CT_PatternFillProperties& d, const CT_PatternFillProperties& s) {
    if (&d == &s) return;
    d = s;
}

void CopyBlipFill(CT_BlipFillProperties& d, const CT_BlipFillProperties& s) {
    if (&d == &s) return;
    d.blip.reset();
    if (s.blip) {
        // Blip members are copied one by one, so a new one needs its own line here.
        CT_Blip& blip = ResetBlip(d);
        blip.embed = s.blip->embed;
        blip.link = s.blip->link;
    }
    d.srcRect = s.srcRect;
    CopyBlipFillMode(d, s);
    d.dpi = s.dpi;
    d.rotWithShape = s.rotWithShape;
}

void CopyBlipFillMode(CT_BlipFillProperties& d, const CT_BlipFillProperties& s) {
    d.fillMode = s.fillMode;
    d.tile = s.tile;
    d.fillRect = s.fillRect;
}

void CopyDash(CT_LineProperties& d, const CT_LineProperties& s) {
    if (&d == &s) return;
    d.dash = s.dash;
    d.prstDash = s.prstDash;
    d.custDash.reset();
    // A fresh list keeps later edits to d out of s, unlike MergeLine, which shares the pointer.
    if (s.custDash) d.custDash = std::make_shared<CT_DashStopList>(*s.custDash);
}

void CopyLine(CT_LineProperties& d, const CT_LineProperties& s) {
    if (&d == &s) return;
    CopyLineFill(d.fill, s.fill);
    CopyDash(d, s);
    d.join = s.join;
    d.lim = s.lim;
    d.headEnd = s.headEnd;
    d.tailEnd = s.tailEnd;
    d.w = s.w;
    d.cap = s.cap;
    d.cmpd = s.cmpd;
    d.algn = s.algn;
}

// ---- merges

namespace {

// In the merges d wins and s only fills gaps. If both are unset, d stays negative.
void TakeUnsetEnum(int32_t& d, int32_t s) {
    if (d < 0) d = s;
}

// Colour and alpha are filled separately, so d can keep its own rgb and still take its alpha from
// s.
void MergeColourKeepingHsl(ColourValue& d, const ColourValue& s) {
    if (d.rgb == kColourUnset) d.rgb = s.rgb;
    if (d.alpha > kFull) d.alpha = s.alpha;
}

void MergeLineEnd(CT_LineEndProperties& d, const CT_LineEndProperties& s) {
    // An unset type takes the whole end from s, replacing any width or length d had. Differing
    // types leave d untouched, as sizes only carry over between ends of the same type.
    if (d.type < 0) {
        d = s;
    } else if (d.type == s.type) {
        TakeUnsetEnum(d.w, s.w);
        TakeUnsetEnum(d.len, s.len);
    }
}

}  // namespace

void MergeFill(EG_FillProperties& d, const EG_FillProperties& s) {
    if (&d == &s) return;
    if (d.choice < 0) {
        // A plain copy shares the fill objects with s; CopyFill is the one that makes separate
        // ones.
        d = s;
        return;
    }
    // Different kinds of fill are not mixed: d keeps its own. Picture fills of the same kind match
    // no branch below and also stay as they are.
    if (d.choice != s.choice) return;
    if (d.choice == Code(ElementCode::gradFill)) {
        if (d.gradFill && s.gradFill) MergeGradientFill(*d.gradFill, *s.gradFill);
    } else if (d.choice == Code(ElementCode::pattFill)) {
        if (d.pattFill && s.pattFill && d.pattFill != s.pattFill) {
            MergeColourKeepingHsl(d.pattFill->fgClr, s.pattFill->fgClr);
            MergeColourKeepingHsl(d.pattFill->bgClr, s.pattFill->bgClr);
            TakeUnsetEnum(d.pattFill->prst, s.pattFill->prst);
        }
    } else if (d.choice == Code(ElementCode::solidFill)) {
        if (d.solidFill && s.solidFill && d.solidFill != s.solidFill) {
            ColourValue& dc = d.solidFill->colour;
            const ColourValue& sc = s.solidFill->colour;
            if (dc.rgb == kColourUnset) dc.SetRgb(sc.rgb);
            if (dc.alpha > kFull) dc.alpha = sc.alpha;
        }
    }
}

void MergeLineFill(EG_FillProperties& d, const EG_FillProperties& s) {
    MergeFill(d, s);
}

void MergeGradientFill(CT_GradientFillProperties& d, const CT_GradientFillProperties& s) {
    if (&d == &s) return;
    // The list is taken whole or not at all, and is then shared with s. An empty list in d counts
    // as set.
    if (!d.gsLst) d.gsLst = s.gsLst;
    if (s.shade) {
        if (!d.shade) {
            d.shade = s.shade;
        } else if (d.shade != s.shade && d.shade->choice == s.shade->choice) {
            EG_ShadeProperties& ds = *d.shade;
            if (ds.choice == Code(ElementCode::lin)) {
                // Only -1 marks an unset angle, whereas the scaled flag uses any negative value.
                if (ds.ang == -1) ds.ang = s.shade->ang;
                if (ds.scaled < 0) ds.scaled = s.shade->scaled;
            } else if (ds.choice == Code(ElementCode::path)) {
                if (!ds.fillToRect.AnySide()) ds.fillToRect = s.shade->fillToRect;
                TakeUnsetEnum(ds.path, s.shade->path);
            }
        }
    }
    // One set side is enough for d to keep its whole rectangle; sides are not merged singly.
    if (!d.tileRect.AnySide()) d.tileRect = s.tileRect;
    TakeUnsetEnum(d.flip, s.flip);
    if (d.rotWithShape < 0) d.rotWithShape = s.rotWithShape;
}

void MergeLine(CT_LineProperties& d, const CT_LineProperties& s) {
    if (&d == &s) return;
    if (d.w == kUnsetInt) d.w = s.w;
    TakeUnsetEnum(d.cap, s.cap);
    TakeUnsetEnum(d.cmpd, s.cmpd);
    TakeUnsetEnum(d.algn, s.algn);
    MergeLineFill(d.fill, s.fill);
    // Kind, preset and custom list move together so that they stay consistent. When both have a
    // custom dash, d keeps its list.
    if (d.dash < 0) {
        d.dash = s.dash;
        d.prstDash = s.prstDash;
        d.custDash = s.custDash;
    } else if (d.dash == s.dash && d.dash == Code(ElementCode::prstDash)) {
        TakeUnsetEnum(d.prstDash, s.prstDash);
    }
    if (d.join < 0) {
        d.join = s.join;
        d.lim = s.lim;
    } else if (d.join == s.join && d.join == Code(ElementCode::miter) && d.lim == kUnsetU32) {
        d.lim = s.lim;
    }
    MergeLineEnd(d.headEnd, s.headEnd);
    MergeLineEnd(d.tailEnd, s.tailEnd);
}

}  // namespace mw::ooxml
