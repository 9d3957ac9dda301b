// What the drawing import keeps of one host shape besides the fields of
// CFIShape: the DrawingML element that made it, its models, and the host
// fields its readers fill before the shape is handed to the host builder.
#pragma once

#include <cstdint>
#include <memory>

#include "import/drawing/dml_model.h"

namespace mw {

struct ShapeDrawingState {
    // ElementCode of the element that made the shape (pic, wsp, wgp, wpc);
    // -1 for a shape of another origin.
    int32_t elementCode = -1;
    uint32_t vmlShapeType = 0;  // 202 for a DrawingML text box

    std::shared_ptr<ooxml::CT_Anchor> anchorModel;
    std::shared_ptr<ooxml::CT_Inline> inlineModel;
    std::shared_ptr<ooxml::CT_WordprocessingShape> shapeModel;
    std::shared_ptr<ooxml::CT_WordprocessingGroup> groupModel;
    std::shared_ptr<ooxml::CT_WordprocessingCanvas> canvasModel;
    std::shared_ptr<ooxml::CT_Picture> pictureModel;

    // Host fields, twips unless said otherwise.
    int32_t textInsets[4] = {144, 72, 144, 72};   // left, top, right, bottom
    int32_t wrapDistances[4] = {180, 0, 180, 0};  // left, top, right, bottom
    int32_t childSpace[4] = {0, 0, 0, 0};         // a group's own rectangle
    uint32_t fillColour = 0x80000000u;            // none
    uint32_t lineWidth = 15;
    uint32_t lineColour = 0;
    uint32_t lineCompound = 0;  // 0 single, 1 double, 2 thick-thin, 3 thin-thick, 4 triple
    uint32_t wrapMode = 3;      // 1 top and bottom, 2 square, 3 none, 4 tight, 5 through
    uint32_t relativeHeight = 0;
    uint32_t fillAlpha = 0x10000;  // 16.16 fixed point, opaque
};

}  // namespace mw
