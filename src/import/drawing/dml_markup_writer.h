// The writer of the stored drawing markup: a DrawingML shape (wps:wsp), group
// (wpg:wgp) or canvas (wpc:wpc) of the drawing model written back as XML, the
// bytes that the host keeps in its drawing object and the export re-emits.
//
// The markup is a UTF-8 document whose root w:document (Strict
// WordprocessingML) holds one wp:wsp, wp:wgp or wp:wpc element (Strict
// wordprocessingDrawing) with its a: children (Strict DrawingML main); a
// group or canvas holds its child shapes as wp:wsp elements. Only the model
// is written: what the model does not keep never appears, and neither do the
// shape's style, text-box content, effects, extension lists, blip fills and
// the autofit choice. Every path command, adjust handle, connection site and
// text rectangle written is complete, so that the markup always re-exports.
#pragma once

#include <string>

#include "import/drawing/dml_model.h"
#include "xml/xml_document.h"

namespace mw {

class CFIShape;

// The children of a wsp element: cNvPr, cNvSpPr, cNvCnPr (each when the model
// has it), spPr and bodyPr.
void WriteWordprocessingShape(const ooxml::CT_WordprocessingShape& shape, XmlDocument* document,
                              XmlElement* element);
// The children of a group element before its shapes: cNvPr (when present),
// cNvGrpSpPr and grpSpPr.
void WriteGroupShapeElements(const ooxml::CT_WordprocessingGroup& group, XmlDocument* document,
                             XmlElement* element);
// The children of a canvas element before its shapes: bg and whole (each when
// present).
void WriteCanvasElements(const ooxml::CT_WordprocessingCanvas& canvas, XmlDocument* document,
                         XmlElement* element);
// One wp:wsp per child of `group` that is a DrawingML shape, in order; other
// children (pictures, nested groups, canvases) are left out.
void WriteShapeChildren(const CFIShape& group, XmlDocument* document, XmlElement* element);

// The stored markup of a DrawingML shape, group or canvas into `bytes`. The
// offset of the shape's (or group's) own transform is set to 0, 0 first: the
// anchor places the drawing. False, with `bytes` empty, for a shape of another
// kind or without its model.
bool WriteShapeModelXml(CFIShape& shape, std::string& bytes);

}  // namespace mw
