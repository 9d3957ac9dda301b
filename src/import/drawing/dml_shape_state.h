// What the drawing import keeps of one host shape besides the fields of
// CFIShape: the DrawingML element that made it and its models. The host
// fields the readers fill (insets, wrap, fill, line, z-order) are CFIShape's.
#pragma once

#include <cstdint>
#include <memory>

#include "host/cfi_shape.h"
#include "import/drawing/dml_model.h"

namespace mw {

struct ShapeDrawingState {
    // ElementCode of the element that made the shape (pic, wsp, wgp, wpc);
    // -1 for a shape of another origin.
    int32_t elementCode = -1;

    std::shared_ptr<ooxml::CT_Anchor> anchorModel;
    std::shared_ptr<ooxml::CT_Inline> inlineModel;
    std::shared_ptr<ooxml::CT_WordprocessingShape> shapeModel;
    std::shared_ptr<ooxml::CT_WordprocessingGroup> groupModel;
    std::shared_ptr<ooxml::CT_WordprocessingCanvas> canvasModel;
    std::shared_ptr<ooxml::CT_Picture> pictureModel;
};

// A new shape with the host defaults and an empty drawing state.
std::shared_ptr<CFIShape> MakeCFIShape();

}  // namespace mw
