// The choice setters and child resetters of the drawing model.
#include "import/drawing/dml_model.h"

namespace mw::ooxml {

namespace {

template <typename T>
T& Renew(std::shared_ptr<T>& slot) {
    slot = std::make_shared<T>();
    return *slot;
}

constexpr int32_t Code(ElementCode code) {
    return static_cast<int32_t>(code);
}

}  // namespace

CT_SolidColorFillProperties& SetFillChoiceSolid(EG_FillProperties& fill) {
    fill.choice = Code(ElementCode::solidFill);
    return Renew(fill.solidFill);
}

CT_GradientFillProperties& SetFillChoiceGradient(EG_FillProperties& fill) {
    fill.choice = Code(ElementCode::gradFill);
    return Renew(fill.gradFill);
}

CT_PatternFillProperties& SetFillChoicePattern(EG_FillProperties& fill) {
    fill.choice = Code(ElementCode::pattFill);
    return Renew(fill.pattFill);
}

CT_BlipFillProperties& SetFillChoiceBlip(EG_FillProperties& fill) {
    fill.choice = Code(ElementCode::blipFill);
    return Renew(fill.blipFill);
}

CT_DashStopList& SetDashChoiceCustom(CT_LineProperties& line) {
    line.dash = Code(ElementCode::custDash);
    return Renew(line.custDash);
}

EG_ShadeProperties& ResetShade(CT_GradientFillProperties& gradient) {
    return Renew(gradient.shade);
}

CT_GradientStopList& ResetGradientStops(CT_GradientFillProperties& gradient) {
    return Renew(gradient.gsLst);
}

CT_Blip& ResetBlip(CT_BlipFillProperties& blipFill) {
    return Renew(blipFill.blip);
}

CT_LineProperties& ResetLine(std::shared_ptr<CT_LineProperties>& slot) {
    return Renew(slot);
}

CT_BackgroundFormatting& ResetBackground(CT_WordprocessingCanvas& canvas) {
    return Renew(canvas.bg);
}

CT_WholeE2oFormatting& ResetWhole(CT_WordprocessingCanvas& canvas) {
    return Renew(canvas.whole);
}

}  // namespace mw::ooxml
