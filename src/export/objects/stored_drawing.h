// The re-emission of a stored drawing: the DrawingML shape, group or canvas
// that the import kept as markup in a drawing object is read back, walked
// element by element and written anew in the Transitional DrawingML and the
// Word 2010 shape, group and canvas namespaces. Only the elements and
// attributes listed in the copy rules survive, each attribute only without a
// namespace and with a value of its schema type; shape ids are renumbered to
// agree with the document's object names and connectors follow them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/xml_dom.h"

namespace mw {

class CStringTable;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree

// The stored shape of one drawing object.
struct StoredDrawing {
    platform::XmlDomDocument document;
    platform::XmlDomNode shape;  // wsp, wgp or wpc
    enum Root { kShape, kGroup, kCanvas } root = kShape;
    const char16_t* requiresPrefix = u"wps";  // the mc:Choice Requires prefix
};

// Loads the markup at [markup, markup + size) (UTF-8, a byte-order mark
// skipped, up to the first zero byte): a root "document" whose first child
// is a wsp, wgp or wpc of the Strict wordprocessingDrawing namespace. False
// when the markup cannot be used.
bool LoadStoredDrawing(const uint8_t* markup, uint64_t size, StoredDrawing& out);

// A canvas's outline width (EMU) from its whole/ln@w; 0 without one.
int32_t CanvasOutlineWidth(const StoredDrawing& drawing);

// A single shape's spPr/xfrm offset and extent (EMU); 0x80000000 where a
// value is missing or does not parse.
void StoredShapeFrame(const StoredDrawing& drawing, int64_t offset[2], int64_t extent[2]);

// What the copy of one drawing reads and writes besides the trees.
struct StoredShapeNames {
    CStringTable* objectNames = nullptr;  // the document's object names
    uint32_t* nameCounter = nullptr;      // the counter of generated names
    uint32_t rootNameId = 0;              // the object's own entry (its wp:docPr id)
};

// Writes the graphicData uri and the drawing's root element into
// `graphicData`; `extent` (cx, cy), when not null, replaces the root shape's
// stored size. False when the stored tree lacks something it requiresPrefix; what
// was written then stays (the caller discards it).
bool WriteStoredShape(DomNode* graphicData, const StoredDrawing& drawing,
                      const StoredShapeNames& names, const int64_t* extent, DomNode** rootOut);

}  // namespace mw
