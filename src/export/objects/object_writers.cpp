// The object writers: the story writer asks for the next object of a list
// at each object anchor and for the document frame in the main story's
// first paragraph. Pictures, charts, barcodes and drawings become w:drawing
// (wp:inline or wp:anchor with pic:pic), text frames VML text boxes whose
// stories a child exporter writes, OLE objects w:object with o:OLEObject,
// signature lines VML pictures with o:signatureline. The relationships of
// the part being written to the objects' parts are added here, so that each
// story part gets those of the objects it holds.
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "common/error.h"
#include "common/random.h"
#include "common/value_format.h"
#include "common/wide_string.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/objects/object_export.h"
#include "export/objects/stored_drawing.h"
#include "host/bookmark_names.h"
#include "package/package.h"
#include "package/rid_owner.h"
#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

using EC = ElementCode;
using NS = NamespaceId;

// WriteObjectExtension picks from this table by index: its callers pass 0 for a picture with host
// data and 2 for the root of a stored shape, and the SVG blip takes entry 1 directly. Reordering
// the entries would mislabel the extensions.
constexpr const char16_t* kObjectExtensionUris[4] = {
    u"{85D670A6-A591-439A-A43B-84359350AC5E}", u"{96DAC541-7B7A-43D3-8B79-37D633B846F1}",
    u"{A2A0BA46-8DB7-4952-BFCE-B747086F0524}", u"{F385189D-CB6C-4498-A905-10932F83BE7A}"};
// Indexed by PictureObject::drawingClass, so the order has to match the values of the class
// constants. WriteObjectExtension looks up barcode and chart here and writes the drawing's name
// under another attribute.
constexpr const char16_t* kClassNames[3] = {u"barcode", u"chart", u"drawing"};
// WritePictureShapeType gives its definition this id, and OLE and signature shapes refer to it
// with a leading "#"; the two have to stay the same text.
constexpr const char16_t* kPictureShapeTypeId = u"_x0000_t75";

DomNode* Add(DomNode* parent, EC code, NS ns) {
    return CZelDomTree::AddElement(parent, code, NamespacePrefix(ns), NamespaceUri(ns).data());
}

// Digits come out lowest first and are appended in reverse: -1270 puts down the minus sign,
// collects 0, 7, 2, 1 and ends as "-1270". The do loop runs at least once, so 0 gives "0" and not
// an empty string.
std::u16string Decimal(int64_t v) {
    std::u16string s;
    if (v < 0) {
        s.push_back(u'-');
        v = -v;
    }
    std::u16string digits;
    do {
        digits.push_back(char16_t(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    s.append(digits.rbegin(), digits.rend());
    return s;
}

// twips / 20 as a default-formatted double (six significant digits, the
// classic locale), then "pt".
std::u16string Points(int32_t twips) {
    std::ostringstream os;
    // The classic locale keeps the decimal separator a point whatever the process locale is: 30
    // twips give "1.5pt" and 720 give "36pt", without trailing zeros.
    os.imbue(std::locale::classic());
    os << double(twips) / 20.0 << "pt";
    const std::string s = os.str();
    return std::u16string(s.begin(), s.end());
}

// The width (height) scaled by its percentage; 0 and 100 leave it.
int32_t Scaled(int32_t value, uint16_t scale) {
    if (scale == 0 || scale == 100) return value;
    // The scale is a percentage: 1440 twips at 50 become 720.
    return MulDiv(value, scale, 100);
}

// The three alignment bits are compared as one value, so a combination such as 0xC falls to
// "left", where DrawingAlignName would answer "center". BuildVmlStyle asks only when at least one
// of the bits is set.
const char16_t* HorizontalAlignName(uint16_t flags) {
    switch (flags & 0x000E) {
        case 0x4: return u"right";
        case 0x8: return u"center";
        default: return u"left";
    }
}

// wp:align tests centre first, then left, then right.
const char16_t* DrawingAlignName(uint16_t flags) {
    // The caller asks only when one of the bits 0x000E is set, so reaching the last line means
    // that 0x0004 is the one left.
    if (flags & 0x0008) return u"center";
    if (flags & 0x0002) return u"left";
    return u"right";
}

// Where one axis of a page record is placed: the name of its reference
// area and, for an aligned object, the alignment's name (null: an offset).
struct PageAxis {
    const char16_t* relativeFrom;
    const char16_t* align;
};

// The axis of position code `code` (ExportObject::positionCodes) in the
// DrawingML names, or in the VML ones; an unknown reference is the page.
PageAxis PageAxisOf(uint16_t code, bool horizontal, bool vml) {
    // The indices are DrawingML or VML, then horizontal or vertical, then the reference. Entries 4
    // and 5 are swapped between the axes: reference 4 is the outside margin across the page but
    // the inside margin down it.
    static constexpr const char16_t* kReferences[2][2][6] = {
        {{u"page", u"margin", u"leftMargin", u"rightMargin", u"outsideMargin", u"insideMargin"},
         {u"page", u"margin", u"topMargin", u"bottomMargin", u"insideMargin", u"outsideMargin"}},
        {{u"page", u"margin", u"left-margin-area", u"right-margin-area", u"outer-margin-area",
          u"inner-margin-area"},
         {u"page", u"margin", u"top-margin-area", u"bottom-margin-area", u"inner-margin-area",
          u"outer-margin-area"}}};
    const char16_t* const* names = kReferences[vml ? 1 : 0][horizontal ? 0 : 1];
    const int reference = ExportObject::PositionReference(code);
    // A negative reference takes entry 0, the page. Other values index the names directly, so
    // PositionReference has to stay below 6, and a new reference needs a name in all four rows.
    PageAxis axis{names[reference < 0 ? 0 : reference], nullptr};
    // The alignment sits in the high byte of the code. Start and end are named by the axis: left
    // and right across, top and bottom down.
    switch (code >> 8) {
        case ExportObject::kPositionStart:
            axis.align = horizontal ? u"left" : u"top";
            break;
        case ExportObject::kPositionEnd:
            axis.align = horizontal ? u"right" : u"bottom";
            break;
        case ExportObject::kPositionCentre:
            axis.align = u"center";
            break;
        default:
            break;
    }
    return axis;
}

std::u16string LinkFileName(const std::u16string& target) {
    // Only backslashes separate: "C:\pics\a.png" gives "a.png", while a target written with
    // forward slashes is returned whole.
    const size_t slash = target.rfind(u'\\');
    return slash == std::u16string::npos ? target : target.substr(slash + 1);
}

const char16_t* WrapTypeName(uint16_t wrap) {
    // WriteDrawingElement maps the same wrap codes to its wrap elements (2 to wrapTopAndBottom, 3
    // to wrapSquare, others to wrapNone), so a new code has to be added in both places.
    return wrap == 2 ? u"topAndBottom" : wrap == 3 ? u"square" : u"none";
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of 16 random bytes (version 4).
std::u16string NewGuidText() {
    uint8_t b[16] = {};
    // Without random bytes the export stops here, since the zero-filled buffer would give the same
    // identifier each time.
    if (GenerateRandomBytes(b, sizeof b) != 0) ThrowError(kErrGeneral);
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string s = u"{";
    // Data1..Data3 are little-endian integers in the GUID's memory form.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) {
        // The hyphens go by the output position, not by the byte order[i] picks. Breaks before
        // bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back(u'-');
        s.push_back(kHex[b[order[i]] >> 4]);
        s.push_back(kHex[b[order[i]] & 0xF]);
    }
    s.push_back(u'}');
    return s;
}

CZelPackagePart* PartOf(const DomNode* node) {
    // The owner of a node is taken to be the package part whose tree it belongs to. Relationship
    // ids are local to a part, so the writers must ask the node they write into and not remember a
    // part from an earlier story.
    return node == nullptr ? nullptr : static_cast<CZelPackagePart*>(node->owner);
}

bool AddRelationship(CZelPackagePart& part, uint32_t id, const PartName& target, bool external,
                     RelationshipTypeId type) {
    // Id 0 means there is nothing to relate, and an id the part already has is left as it is,
    // without comparing targets. Both count as success, so callers may repeat the call for the
    // same object; false means that the part refused a new relationship.
    if (id == 0 || part.HasRelationshipId(id)) return true;
    return part.AddRelationship(target, external ? kTargetModeExternal : kTargetModeInternal, type,
                                id) != nullptr;
}

}  // namespace

// False tells the caller that the list is missing or used up; it does not report a failed write,
// which throws. An emptied place, or a kind without a writer, uses up its index and returns true.
bool ObjectExport::WriteObject(DomNode* parent, uint32_t list, bool anchored) {
    std::vector<ExportObject*>* objects = ObjectList(list, anchored);
    uint32_t& next = ObjectIndex(list, anchored);
    if (objects == nullptr || next >= objects->size()) return false;
    // The counter moves on before the object is written. The local copy still names this object's
    // place when the record is released at the end.
    const uint32_t index = next++;
    ExportObject* object = (*objects)[index];
    if (object == nullptr) return true;
    bool written = true;
    switch (object->kind) {
        case kObjectPicture:
            written = WriteDrawing(parent, static_cast<PictureObject&>(*object));
            break;
        case kObjectTextFrame: {
            FrameState& frame = static_cast<FrameState&>(*object);
            DomNode* textbox = WriteTextFrameShape(parent, frame, frame.fillColour, frame.borderWidth,
                                                   frame.borderColour, frame.borderStyle);
            written = textbox != nullptr;
            // The child exporter needs the finished textbox node to write into, so the shape comes
            // first. Passing the list on lets the child work on the same list number.
            if (written) WriteTextBox(textbox, frame, list);
            break;
        }
        case kObjectOle:
            written = WriteOleObject(parent, static_cast<OleExportObject&>(*object));
            break;
        case kObjectSignatureLine:
            written = WriteSignatureLine(parent, static_cast<PictureObject&>(*object));
            break;
        default:
            break;
    }
    // The writers report false when they have no part to write into or cannot add a relationship.
    // Going on would leave an anchor in the story without its object.
    if (!written) ThrowError(kErrGeneral);
    // An inline picture or OLE object is met once: its record goes as soon
    // as it is written, and its emptied place counts as written (a document
    // of a million pictures never holds them all). Text frames stay, for
    // the bookmark references read from their stories.
    if (!anchored && object->kind != kObjectTextFrame && object->kind != kObjectNothing) {
        // Signature lines are released here as well. The place is nulled and not erased, because
        // erasing would shift the later objects under the running index; the null also keeps the
        // deleted record from being reached again.
        delete object;
        (*objects)[index] = nullptr;
    }
    return true;
}

void ObjectExport::WriteFrame(DomNode* paragraph) {
    // A document without a frame, or with one that holds nothing, writes no shape and is not an
    // error.
    if (!ex_.frame || !ex_.frame->HoldsFrame()) return;
    FrameState& frame = *ex_.frame;
    // The fill is the exporter's window colour here, not the frame's own fillColour that
    // WriteObject passes for ordinary text frames.
    DomNode* textbox = WriteTextFrameShape(paragraph, frame, ex_.windowColour, frame.borderWidth,
                                           frame.borderColour, frame.borderStyle);
    if (textbox == nullptr) ThrowError(kErrGeneral);
    WriteTextBox(textbox, frame, 0);
}

DomNode* ObjectExport::ObjectRun(DomNode* parent, const ExportObject& object) {
    if (object.pass == kPassInline) return ex_.StartRun(parent);
    return AddW(parent, EC::r);
}

std::u16string ObjectExport::ObjectName(const ExportObject& object) const {
    const CStringTable& names = ex_.context.objectNames;
    const uint32_t id = object.NameId();
    // Name ids count from 1, and 0 means no name. With 5 names, id 5 is the last valid one, and id
    // 6 gives an empty name instead of reading past the table.
    if (id == 0 || id > names.Count()) return {};
    return names.At(id);
}

uint32_t ObjectExport::NextZIndex(const ExportObject& object, bool textFrame) {
    ExportContext& context = ex_.context;
    // Without precomputed heights each call uses up a number, and text frames count apart from the
    // other objects. This must therefore be called once per shape; a second call would leave a gap
    // and give the shape another number.
    if (!(ex_.flags & kExpRelativeHeights)) {
        return textFrame ? context.frameZIndex++ : context.relativeHeight++;
    }
    // A negative z-order key means behind the text, which VML expresses by a negative z-index. The
    // unsigned subtraction wraps on purpose: 0x0F0003FF less 0x1E000000 is 0xF10003FF, which
    // BuildVmlStyle prints through int32_t as -251657217. The order among the objects behind the
    // text is kept.
    return object.ZOrderKey() < 0 ? object.relativeHeight - 0x1E000000u : object.relativeHeight;
}

bool ObjectExport::AddPictureRelationships(CZelPackagePart& part, const PictureObject& object) {
    // An object with an SVG fallback needs both relationships, because the blip written for it
    // names both ids. External or internal is decided for each picture by its own Linked().
    if (!AddRelationship(part, object.ids[0], object.media, object.Linked(), RelationshipTypeId::kImage))
        return false;
    if (object.fallback && !AddRelationship(part, object.fallback->ids[0], object.fallback->media,
                                            object.fallback->Linked(), RelationshipTypeId::kImage))
        return false;
    return true;
}

bool ObjectExport::WriteDrawing(DomNode* parent, PictureObject& object) {
    CZelPackagePart* part = PartOf(parent);
    if (part == nullptr) return false;
    // All relationships are added before any node is made, so a refusal returns without leaving a
    // drawing that names an id the part lacks. For an object without customXML, ids[1] is 0 and
    // this does nothing.
    if (!AddRelationship(*part, object.ids[1], object.CustomXml(), false, RelationshipTypeId::kCustomXml))
        return false;
    if (!AddPictureRelationships(*part, object)) return false;

    // A stored drawing is re-emitted from its markup; markup that cannot be
    // used, or that lacks what a shape requiresPrefix, shows the preview picture.
    StoredDrawing stored;
    bool useStored = false;
    if (object.drawingClass == PictureObject::kClassDrawing && object.DataBlock() != nullptr) {
        // The data block holds the markup's offset at byte 4 and its length at byte 8, both 32-bit
        // and counted from the start of the block.
        const uint64_t offset = hostfmt::Ld32(object.DataBlock() + 4);
        const uint64_t length = hostfmt::Ld32(object.DataBlock() + 8);
        // The offset is tested first so that the subtraction cannot wrap. In a block of 100 bytes,
        // offset 90 with length 20 fails, as only 10 bytes remain, and the preview picture is
        // written instead.
        if (offset <= object.DataBlockSize() && length <= object.DataBlockSize() - offset) {
            useStored = LoadStoredDrawing(object.DataBlock() + offset, length, stored);
        }
    }
    DomNode* run = ObjectRun(parent, object);
    // The anchor's height is drawn once, whichever form is written.
    uint32_t height = 0;
    bool behind = false;
    // Inline objects have no stacking order, so they keep height 0 and draw nothing from the
    // counter. For anchored ones the "behind text" state comes from the sign of the z-order key
    // or, without precomputed heights, from flag 0x0020.
    if (object.pass != kPassInline) {
        if (ex_.flags & kExpRelativeHeights) {
            height = object.relativeHeight;
            behind = object.ZOrderKey() < 0;
        } else {
            height = ex_.context.relativeHeight++;
            behind = (object.Flags() & 0x0020) != 0;
        }
    }
    if (useStored) {
        DomNode* alternate = Add(run, EC::AlternateContent, NS::kMarkupCompatibility);
        DomNode* choice = Add(alternate, EC::Choice, NS::kMarkupCompatibility);
        SetAttr(choice, u"Requires", stored.requiresPrefix);
        if (WriteDrawingElement(choice, object, &stored, height, behind)) return true;
        // A failed attempt has already put nodes below the Choice. The whole AlternateContent has
        // to go before the picture is written into the same run, or the object would appear twice,
        // once incomplete.
        CZelDomTree::DestroyNode(alternate);
    }
    // The result can be ignored: false comes only from the stored form, and this call passes none.
    WriteDrawingElement(run, object, nullptr, height, behind);
    return true;
}

bool ObjectExport::WriteDrawingElement(DomNode* container, PictureObject& object,
                                       const StoredDrawing* stored, uint32_t height, bool behind) {
    const bool pageFrame = object.pass == kPassFrameRecord;
    // One twip is 635 EMU, so 1440 twips at 50 percent become 720 * 635 = 457200. The size is at
    // least one twip, which keeps an empty object from getting a zero extent, and the 64-bit
    // product cannot overflow.
    int64_t cx = int64_t(std::max(Scaled(object.Width(), object.HorizontalScale()), 1)) * 635;
    int64_t cy = int64_t(std::max(Scaled(object.Height(), object.VerticalScale()), 1)) * 635;
    int64_t x = int64_t(object.X()) * 635, y = int64_t(object.Y()) * 635;
    // An object of the text is moved by its left and top distances; a page record's offset is used
    // as it stands. The VML writers below make the same distinction, so the rule has to change in
    // all of them together.
    if (!pageFrame) {
        x += int64_t(object.Distance(0)) * 635;
        y += int64_t(object.Distance(1)) * 635;
    }
    bool extentFromObject = true;
    if (stored != nullptr) {
        if (stored->root == StoredDrawing::kShape) {
            int64_t offset[2], extent[2];
            StoredShapeFrame(*stored, offset, extent);
            // The lowest 32-bit value marks a number the markup does not give, and the four are
            // replaced one by one. With extent {914400, missing}, cx becomes 914400, cy stays the
            // object's, and extentFromObject hands this pair to WriteStoredShape.
            const int64_t missing = int64_t(int32_t(0x80000000));
            extentFromObject = extent[0] == missing || extent[1] == missing;
            if (extent[0] != missing) cx = extent[0];
            if (extent[1] != missing) cy = extent[1];
            if (offset[0] != missing) x += offset[0];
            if (offset[1] != missing) y += offset[1];
        } else if (stored->root == StoredDrawing::kCanvas) {
            const int64_t w = CanvasOutlineWidth(*stored);
            // A canvas gives up its outline width so that the outline stays within the object's
            // box. With an outline of 12700 and cx of 1000000, cx becomes 987300 and x moves by
            // 6350, half on each side. The size stops at 0 when the outline is wider than the
            // object.
            if (w > 0) {
                cx = std::max<int64_t>(cx - w, 0);
                cy = std::max<int64_t>(cy - w, 0);
                x += w / 2;
                y += w / 2;
            }
        }
    }
    DomNode* drawing = AddW(container, EC::drawing);
    const bool inlined = object.pass == kPassInline;
    // The children of wp:anchor form a fixed sequence in the schema: simplePos, positionH,
    // positionV, extent, the wrap element, docPr, graphic. The code below adds them in that order,
    // so moving a block changes the validity of the file.
    DomNode* holder = Add(drawing, inlined ? EC::inline_ : EC::anchor, NS::kDrawingmlWordprocessingDrawing);
    auto setDistance = [&](const char16_t* name, uint32_t side) {
        // Sides count 0 left, 1 top, 2 right, 3 bottom. The attributes are unsigned, so a negative
        // distance is written as 0.
        SetAttrInt(holder, name, int32_t(std::clamp<int64_t>(int64_t(object.Distance(side)) * 635,
                                                             0, INT32_MAX)));
    };
    setDistance(u"distT", 1);
    setDistance(u"distB", 3);
    setDistance(u"distL", 0);
    setDistance(u"distR", 2);
    const uint16_t flags = object.Flags();
    if (!inlined) {
        SetAttr(holder, u"simplePos", u"0");
        SetAttrUInt(holder, u"relativeHeight", height);
        SetAttr(holder, u"behindDoc", behind ? u"1" : u"0");
        SetAttr(holder, u"locked", (flags & 0x0100) ? u"1" : u"0");
        SetAttr(holder, u"layoutInCell", u"1");
        if (flags & 0x4000) SetAttr(holder, u"hidden", u"1");
        SetAttr(holder, u"allowOverlap", u"1");
        // The element is required by the schema even though simplePos="0" above tells readers to
        // ignore its coordinates.
        DomNode* simplePos = Add(holder, EC::simplePos, NS::kDrawingmlWordprocessingDrawing);
        SetAttr(simplePos, u"x", u"0");
        SetAttr(simplePos, u"y", u"0");
        // A page record is placed against the area its position codes name;
        // an object of the text against its column and paragraph.
        PageAxis across{u"column", nullptr}, down{u"paragraph", nullptr};
        if (pageFrame) {
            across = PageAxisOf(object.positionCodes[0], true, false);
            down = PageAxisOf(object.positionCodes[1], false, false);
        }
        // An alignment from the position code wins, and the flags are asked only when there is
        // none. They hold horizontal alignments, so nothing like this is done for the vertical
        // axis.
        if (across.align == nullptr && (flags & 0x000E)) across.align = DrawingAlignName(flags);
        auto place = [&](EC code, const PageAxis& axis, int64_t offset) {
            DomNode* node = Add(holder, code, NS::kDrawingmlWordprocessingDrawing);
            SetAttr(node, u"relativeFrom", axis.relativeFrom);
            // An axis has either an alignment or an offset. Once an alignment is set, the x or y
            // computed above is not written for that axis.
            if (axis.align != nullptr) {
                CZelDomTree::SetText(Add(node, EC::align, NS::kDrawingmlWordprocessingDrawing),
                                     axis.align);
            } else {
                // posOffset is a 32-bit integer in the schema, while the 64-bit sum of position,
                // distance and shape offset can be larger, so it is clamped and not cut off.
                CZelDomTree::SetText(Add(node, EC::posOffset, NS::kDrawingmlWordprocessingDrawing),
                                     Decimal(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
            }
        };
        place(EC::positionH, across, x);
        place(EC::positionV, down, y);
    }
    DomNode* extent = Add(holder, EC::extent, NS::kDrawingmlWordprocessingDrawing);
    // Written as 64 bits because EMU sizes outgrow 32 bits: 4000000 twips are already 2540000000.
    SetDomAttributeInt64(extent->document, extent, u"cx", cx);
    SetDomAttributeInt64(extent->document, extent, u"cy", cy);
    if (!inlined) {
        const uint16_t wrap = object.WrapKind();
        DomNode* w = Add(holder, wrap == 2 ? EC::wrapTopAndBottom : wrap == 3 ? EC::wrapSquare : EC::wrapNone,
                         NS::kDrawingmlWordprocessingDrawing);
        // wrapText is a required attribute of wrapSquare; the other two wrap elements do not have
        // it.
        if (wrap == 3) SetAttr(w, u"wrapText", u"bothSides");
    }
    DomNode* docPr = Add(holder, EC::docPr, NS::kDrawingmlWordprocessingDrawing);
    SetAttrUInt(docPr, u"id", object.NameId());
    SetAttr(docPr, u"name", ObjectName(object));
    if (object.Linked()) SetAttr(docPr, u"descr", object.LinkTarget());

    DomNode* graphic = Add(holder, EC::graphic, NS::kDrawingmlMain);
    DomNode* graphicData = Add(graphic, EC::graphicData, NS::kDrawingmlMain);
    if (stored != nullptr) {
        const int64_t pair[2] = {cx, cy};
        const StoredShapeNames names{&ex_.context.objectNames, &ex_.context.objectNameCounter,
                                     object.NameId()};
        DomNode* root = nullptr;
        // On false, a half-built w:drawing stays in the container. The caller clears it by
        // destroying the surrounding AlternateContent.
        if (!WriteStoredShape(graphicData, *stored, names, extentFromObject ? pair : nullptr, &root))
            return false;
        // The shape's extension carries the id of the preview picture (ids[0]), whose relationship
        // WriteDrawing has already added, but not the customXML id.
        WriteObjectExtension(root, object, 2, false, true);
        return true;
    }
    SetAttr(graphicData, u"uri", NamespaceUri(NS::kDrawingmlPicture));
    DomNode* pic = Add(graphicData, EC::pic, NS::kDrawingmlPicture);
    DomNode* nvPicPr = Add(pic, EC::nvPicPr, NS::kDrawingmlPicture);
    DomNode* cNvPr = Add(nvPicPr, EC::cNvPr, NS::kDrawingmlPicture);
    SetAttr(cNvPr, u"id", u"0");
    // A linked picture is named after its file, an embedded one after its number: name id 7 gives
    // "Image 7".
    SetAttr(cNvPr, u"name", object.Linked() ? LinkFileName(object.LinkTarget())
                                             : u"Image " + Decimal(object.NameId()));
    DomNode* cNvPicPr = Add(nvPicPr, EC::cNvPicPr, NS::kDrawingmlPicture);
    // Flag 0x0100 also sets locked on the anchor above; here it keeps the picture itself from
    // being moved, and 0x0200 from being resized. With neither flag there is no picLocks element.
    if (flags & 0x0300) {
        DomNode* locks = Add(cNvPicPr, EC::picLocks, NS::kDrawingmlMain);
        if (flags & 0x0100) SetAttr(locks, u"noMove", u"1");
        if (flags & 0x0200) SetAttr(locks, u"noResize", u"1");
    }
    if (object.DataBlock() != nullptr) WriteObjectExtension(cNvPicPr, object, 0, true, false);

    DomNode* blipFill = Add(pic, EC::blipFill, NS::kDrawingmlPicture);
    DomNode* blip = Add(blipFill, EC::blip, NS::kDrawingmlMain);
    // With a fallback, the blip itself shows the fallback image and the SVG goes into an
    // extension. Readers that do not know the extension skip it and still show a picture. Link or
    // embed is chosen for each from its own state.
    const PictureObject& shown = object.fallback ? *object.fallback : object;
    SetAttr(blip, shown.Linked() ? u"r:link" : u"r:embed", FormatRelationshipId(shown.ids[0]));
    if (object.fallback) {
        DomNode* ext = Add(Add(blip, EC::extLst, NS::kDrawingmlMain), EC::ext, NS::kDrawingmlMain);
        SetAttr(ext, u"uri", kObjectExtensionUris[1]);
        DomNode* svg = Add(ext, EC::svgBlip, NS::kDrawing2016SVGMain);
        SetAttr(svg, object.Linked() ? u"r:link" : u"r:embed", FormatRelationshipId(object.ids[0]));
    }
    Add(Add(blipFill, EC::stretch, NS::kDrawingmlMain), EC::fillRect, NS::kDrawingmlMain);
    DomNode* spPr = Add(pic, EC::spPr, NS::kDrawingmlPicture);
    DomNode* xfrm = Add(spPr, EC::xfrm, NS::kDrawingmlMain);
    DomNode* off = Add(xfrm, EC::off, NS::kDrawingmlMain);
    SetAttr(off, u"x", u"0");
    SetAttr(off, u"y", u"0");
    // The same size as wp:extent above, so that the picture, stretched over its whole rectangle,
    // fills the drawing.
    DomNode* ext = Add(xfrm, EC::ext, NS::kDrawingmlMain);
    SetDomAttributeInt64(ext->document, ext, u"cx", cx);
    SetDomAttributeInt64(ext->document, ext, u"cy", cy);
    DomNode* geometry = Add(spPr, EC::prstGeom, NS::kDrawingmlMain);
    SetAttr(geometry, u"prst", u"rect");
    Add(geometry, EC::avLst, NS::kDrawingmlMain);
    return true;
}

void ObjectExport::WriteObjectExtension(DomNode* parent, const PictureObject& object,
                                        uint32_t uriIndex, bool writeRelationship, bool writePict) {
    DomNode* ext = Add(Add(parent, EC::extLst, NS::kDrawingmlMain), EC::ext, NS::kDrawingmlMain);
    // The mask keeps the index within the four entries.
    SetAttr(ext, u"uri", kObjectExtensionUris[uriIndex & 3]);
    DomNode* host = Add(ext, EC::HostObject, NS::kMv1900);
    // The class decides the attribute as well as the value: barcode and chart go into mv19:val, a
    // drawing into mv23:val. An object of another class gets the element without a val attribute.
    if (object.drawingClass == PictureObject::kClassBarcode ||
        object.drawingClass == PictureObject::kClassChart) {
        SetAttr(host, u"mv19:val", kClassNames[object.drawingClass]);
    } else if (object.drawingClass == PictureObject::kClassDrawing) {
        SetAttr(host, u"mv23:val", u"drawing");
    }
    if (object.DataBlock() != nullptr && object.DataBlockSize() >= 4) {
        const uint32_t version = hostfmt::Ld32(object.DataBlock());
        // The first four bytes of the data block are its version. 100 is taken as the default and
        // left out, so 101 would be written as "101" and a missing attribute means 100, or a block
        // too short to tell.
        if (version != 100) SetAttrUInt(host, u"mv19:version", version);
    }
    // The id is written only when it is not 0, the same test by which AddRelationship decides
    // whether there is anything to add. An extension therefore does not name an id that was
    // skipped there.
    if (writeRelationship && object.ids[1] != 0) {
        SetAttr(host, u"r:id", FormatRelationshipId(object.ids[1]));
    }
    if (writePict && object.ids[0] != 0) SetAttr(host, u"mv23:pict", FormatRelationshipId(object.ids[0]));
}

std::u16string ObjectExport::BuildVmlStyle(const ExportObject& object, int32_t width,
                                           int32_t height, int32_t left, int32_t top,
                                           bool textFrame) {
    // Taken before the branch, so an inline shape also uses up a number when the counters are in
    // use, though its style shows no z-index. Moving the call into the branch would renumber the
    // shapes that follow.
    const uint32_t zIndex = NextZIndex(object, textFrame);
    std::u16string s;
    auto prop = [&](std::u16string_view name, std::u16string_view value) {
        s.append(name);
        s.push_back(u':');
        s.append(value);
        s.push_back(u';');
    };
    prop(u"width", Points(width));
    prop(u"height", Points(height));
    const uint16_t flags = object.Flags();
    // The document frame is positioned like an anchored object whatever its pass says. An inline
    // shape that is not a text frame gets nothing beyond width and height, for example
    // "width:72pt;height:36pt;".
    if (object.pass != kPassInline || object.documentFrame) {
        prop(u"position", u"absolute");
        prop(u"margin-left", Points(left));
        prop(u"margin-top", Points(top));
        prop(u"z-index", Decimal(int32_t(zIndex)));
        const bool pageRecord = object.pass == kPassFrameRecord || object.documentFrame;
        // Objects of the text pass code 0 here and write no relative names at the end of the
        // branch; the position codes matter for page records and the document frame alone.
        const PageAxis across = PageAxisOf(pageRecord ? object.positionCodes[0] : 0, true, true);
        const PageAxis down = PageAxisOf(pageRecord ? object.positionCodes[1] : 0, false, true);
        // As in WriteDrawingElement, the position code's alignment goes before the flags. Unlike
        // there, margin-left and margin-top have been written already and stay beside the
        // alignment.
        if (across.align != nullptr) {
            prop(u"mso-position-horizontal", across.align);
        } else if (flags & 0x000E) {
            prop(u"mso-position-horizontal", HorizontalAlignName(flags));
        }
        if (down.align != nullptr) prop(u"mso-position-vertical", down.align);
        auto distance = [&](uint32_t side) {
            // The wrap distances are EMU without a unit, unlike the point values above: 180 twips
            // give 114300. Negative distances become 0.
            return Decimal(std::max<int64_t>(object.Distance(side), 0) * 635);
        };
        // Top and bottom are written only when above 0, while right and left are written even when
        // they are 0.
        if (object.Distance(1) > 0) prop(u"mso-wrap-distance-top", distance(1));
        prop(u"mso-wrap-distance-right", distance(2));
        if (object.Distance(3) > 0) prop(u"mso-wrap-distance-bottom", distance(3));
        prop(u"mso-wrap-distance-left", distance(0));
        if (pageRecord) {
            prop(u"mso-position-horizontal-relative", across.relativeFrom);
            prop(u"mso-position-vertical-relative", down.relativeFrom);
        }
    } else if (textFrame) {
        prop(u"mso-position-horizontal-relative", u"char");
        prop(u"mso-position-vertical-relative", u"line");
    }
    return s;
}

DomNode* ObjectExport::WriteTextFrameShape(DomNode* parent, FrameState& frame, uint32_t fill,
                                           uint32_t borderWidth, uint32_t borderColour,
                                           int32_t borderStyle) {
    const int32_t b = int32_t(std::min<uint32_t>(borderWidth, 0x7FFF));
    // VML draws the border centred on the outline, so the shape shrinks by the border and moves in
    // by half of it to keep the frame's outer size. With width 2000, X 100 and a border of 15, the
    // shape is 1985 wide and starts at 108, before any distance is added.
    const int32_t width = Scaled(frame.Width(), frame.HorizontalScale()) - b;
    const int32_t height = Scaled(frame.Height(), frame.VerticalScale()) - b;
    const int32_t half = (b + 1) / 2;  // b / 2 rounded half away from zero
    int32_t left = half + frame.X(), top = half + frame.Y();
    if (frame.pass != kPassFrameRecord && !frame.documentFrame) {
        left += frame.Distance(0);
        top += frame.Distance(1);
    }
    // The document frame gets a plain run without going through StartRun, even though its pass may
    // say inline.
    DomNode* run = frame.documentFrame ? AddW(parent, EC::r) : ObjectRun(parent, frame);
    DomNode* pict = AddW(run, EC::pict);
    DomNode* shape = Add(pict, EC::shape, NS::kUrnVml);
    std::u16string id;
    if (frame.documentFrame) {
        AddIgnoreMarker(id);
    } else {
        id = ObjectName(frame);
    }
    SetAttr(shape, u"id", id);
    SetAttr(shape, u"coordsize", u"21600,21600");
    SetAttr(shape, u"o:spt", u"202");
    SetAttr(shape, u"path", u"m,l,21600r21600,l21600,xe");
    std::u16string colour;
    // These three values are not plain colours; for them the colour attribute is left out and the
    // reader's default applies.
    auto isColourWord = [](uint32_t c) {
        return c == 0x80000000u || c == 0x50000000u || c == 0xFF000000u;
    };
    // 0x40000000 stands for the system colour: the window colour for the fill here, the window
    // text colour for the border below.
    if (fill == 0x40000000u) {
        ex_.FormatColor(ex_.windowColour, colour, true);
        SetAttr(shape, u"fillcolor", colour);
    } else if (!isColourWord(fill)) {
        ex_.FormatColor(fill, colour, true);
        SetAttr(shape, u"fillcolor", colour);
    }
    if (b == 0) SetAttr(shape, u"stroked", u"f");
    if (borderColour == 0x40000000u) {
        ex_.FormatColor(ex_.windowTextColour, colour, true);
        SetAttr(shape, u"strokecolor", colour);
    } else if (!isColourWord(borderColour) && (borderColour & 0xFFFFFF) != 0) {
        ex_.FormatColor(borderColour, colour, true);
        SetAttr(shape, u"strokecolor", colour);
    }
    // The weight is in EMU without a unit: a border of 15 twips gives 9525. With no border it is
    // 0, and stroked="f" above turns the line off.
    SetAttr(shape, u"strokeweight", Decimal(int64_t(b) * 635));
    SetAttr(shape, u"style", BuildVmlStyle(frame, width, height, left, top, true));
    if (frame.documentFrame) {
        DomNode* lock = Add(shape, EC::lock, NS::kUrnOfficeOffice);
        SetAttr(lock, u"v:ext", u"edit");
        SetAttr(lock, u"selection", u"t");
    }
    if (frame.Opacity() != 0) {
        DomNode* fillNode = Add(shape, EC::fill, NS::kUrnVml);
        SetDomOpacityAttribute(fillNode, frame.Opacity());
    }
    DomNode* stroke = Add(shape, EC::stroke, NS::kUrnVml);
    if (borderStyle == 1) SetAttr(stroke, u"linestyle", u"thinThin");
    SetAttr(stroke, u"joinstyle", u"miter");
    DomNode* path = Add(shape, EC::path, NS::kUrnVml);
    SetAttr(path, u"gradientshapeok", u"t");
    SetAttr(path, u"o:connecttype", u"rect");
    DomNode* textbox = Add(shape, EC::textbox, NS::kUrnVml);
    DomNode* wrap = Add(shape, EC::wrap, NS::kUrnOfficeWord);
    // An inline frame takes no wrapping and gets an anchor lock. The document frame is excluded
    // because its pass may also be inline, and it uses its own wrap kind instead.
    if (frame.pass == kPassInline && !frame.documentFrame) {
        SetAttr(wrap, u"type", u"none");
        Add(shape, EC::anchorlock, NS::kUrnOfficeWord);
    } else {
        SetAttr(wrap, u"type", WrapTypeName(frame.WrapKind()));
    }
    // The textbox is returned empty, without inset or content. WriteTextBox fills it for real
    // frames and WriteOlePlaceholder for its message.
    return textbox;
}

void ObjectExport::WriteTextBox(DomNode* textbox, FrameState& frame, uint32_t list) {
    std::u16string inset;
    // VML reads the inset as left, top, right, bottom, so the margins have to lie in that order:
    // 144, 72, 144, 72 twips give "7.2pt,3.6pt,7.2pt,3.6pt".
    for (size_t i = 0; i < 4; ++i) {
        if (i != 0) inset.push_back(u',');
        inset += Points(frame.margins[i]);
    }
    SetAttr(textbox, u"inset", inset);
    DomNode* content = AddW(textbox, EC::txbxContent);
    if (frame.hostBuffer == nullptr) {
        // A frame without a story still needs its one paragraph.
        AddW(content, EC::p);
        return;
    }
    // The child has this exporter as its parent and lives for this one story. Objects inside the
    // text box come back to the writers through it, which is why WritePictureShapeType walks up
    // the parent chain.
    CExporter child(&ex_, &frame, list);
    child.WriteTextBoxStory(content, list);
}

void ObjectExport::WritePictureShapeType(DomNode* parent) {
    DomNode* type = Add(parent, EC::shapetype, NS::kUrnVml);
    SetAttr(type, u"id", kPictureShapeTypeId);
    SetAttr(type, u"coordsize", u"21600,21600");
    SetAttr(type, u"o:spt", u"75");
    SetAttr(type, u"o:preferrelative", u"t");
    SetAttr(type, u"path", u"m@4@5l@4@11@9@11@9@5xe");
    SetAttr(type, u"filled", u"f");
    SetAttr(type, u"stroked", u"f");
    SetAttr(Add(type, EC::stroke, NS::kUrnVml), u"joinstyle", u"miter");
    DomNode* formulas = Add(type, EC::formulas, NS::kUrnVml);
    // "@n" is the result of equation n, counted from 0, and the path above uses @4, @5, @9 and
    // @11. Inserting or reordering an equation would therefore change the outline of the pictures
    // that use this type.
    static constexpr const char16_t* kEquations[12] = {
        u"if lineDrawn pixelLineWidth 0", u"sum @0 1 0",           u"sum 0 0 @1",
        u"prod @2 1 2",                   u"prod @3 21600 pixelWidth", u"prod @3 21600 pixelHeight",
        u"sum @0 0 1",                    u"prod @6 1 2",          u"prod @7 21600 pixelWidth",
        u"sum @8 21600 0",                u"prod @7 21600 pixelHeight", u"sum @10 21600 0"};
    for (const char16_t* eqn : kEquations) SetAttr(Add(formulas, EC::f, NS::kUrnVml), u"eqn", eqn);
    DomNode* path = Add(type, EC::path, NS::kUrnVml);
    SetAttr(path, u"o:extrusionok", u"f");
    SetAttr(path, u"gradientshapeok", u"t");
    SetAttr(path, u"o:connecttype", u"rect");
    DomNode* lock = Add(type, EC::lock, NS::kUrnOfficeOffice);
    SetAttr(lock, u"v:ext", u"edit");
    SetAttr(lock, u"aspectratio", u"t");
    // The type may be written from within a text box's story, so the flag goes to this exporter
    // and to all those it is nested in.
    for (CExporter* e = &ex_; e != nullptr; e = e->parent) e->flags |= kExpObjectState;
    // WriteOleObject and WriteSignatureLine leave out the definition while they write into this
    // same part. A shape cannot refer to a type in another part, so the first such object after a
    // change of part writes the type again.
    ex_.context.pictureShapeTypePart = PartOf(parent);
}

bool ObjectExport::WriteOleObject(DomNode* parent, OleExportObject& object) {
    // Without an embedding there is nothing for o:OLEObject to point to. The object is shown as a
    // labelled box and counts as written, so one bad object does not stop the export.
    if (object.ids[1] == 0) {
        WriteOlePlaceholder(parent, object, u"Problem with OLE-object");
        return true;
    }
    CZelPackagePart* part = PartOf(parent);
    if (part == nullptr) return false;
    // The two relationships are added together, so finding the embedding's id is taken to mean
    // that the presentation's is there too.
    if (!part->HasRelationshipId(object.ids[1])) {
        const RelationshipTypeId embeddingType =
            object.package ? RelationshipTypeId::kPackage : RelationshipTypeId::kOleObject;
        if (!AddRelationship(*part, object.ids[1], object.embedding, false, embeddingType) ||
            !AddRelationship(*part, object.ids[0], object.presentation, false, RelationshipTypeId::kImage))
            return false;
    }
    const int32_t width = Scaled(object.Width(), object.HorizontalScale());
    const int32_t height = Scaled(object.Height(), object.VerticalScale());
    int32_t left = object.X(), top = object.Y();
    if (object.pass != kPassFrameRecord) {
        left += object.Distance(0);
        top += object.Distance(1);
    }
    DomNode* run = ObjectRun(parent, object);
    DomNode* container = AddW(run, EC::object);
    // The original size is written unscaled here, while the shape's style carries the scaled one;
    // the two together let a reader work out the scaling.
    SetAttrInt(container, u"w:dxaOrig", object.Width());
    SetAttrInt(container, u"w:dyaOrig", object.Height());
    // The type definition goes into the container before the first shape that refers to it.
    if (ex_.context.pictureShapeTypePart != part) WritePictureShapeType(container);
    DomNode* shape = Add(container, EC::shape, NS::kUrnVml);
    const std::u16string id = ObjectName(object);
    // o:OLEObject repeats this id as its ShapeID below, which ties the embedded data to the shape
    // that shows it, so both use the same string.
    SetAttr(shape, u"id", id);
    SetAttr(shape, u"type", std::u16string(u"#") + kPictureShapeTypeId);
    SetAttr(shape, u"style", BuildVmlStyle(object, width, height, left, top, false));
    if (object.pass == kPassInline) {
        SetAttr(shape, u"o:ole", u"");
        SetAttr(shape, u"o:allowoverlap", u"f");
    }
    if (object.Opacity() != 0) {
        DomNode* fill = Add(shape, EC::fill, NS::kUrnVml);
        SetDomOpacityAttribute(fill, object.Opacity());
    }
    DomNode* image = Add(shape, EC::imagedata, NS::kUrnVml);
    // ids[0] is the presentation picture shown in the document and ids[1], on o:OLEObject below,
    // the embedded data.
    SetAttr(image, u"r:id", FormatRelationshipId(object.ids[0]));
    SetAttr(image, u"o:title", u"");
    if (object.pass != kPassInline) {
        SetAttr(Add(shape, EC::wrap, NS::kUrnOfficeWord), u"type", WrapTypeName(object.WrapKind()));
    }
    DomNode* ole = Add(container, EC::OLEObject, NS::kUrnOfficeOffice);
    SetAttr(ole, u"Type", u"Embed");
    SetAttr(ole, u"ProgID", object.progId);
    SetAttr(ole, u"ShapeID", id);
    SetAttr(ole, u"DrawAspect", u"Content");
    SetAttrUInt(ole, u"ObjectID", object.NameId());
    SetAttr(ole, u"r:id", FormatRelationshipId(object.ids[1]));
    return true;
}

void ObjectExport::WriteOlePlaceholder(DomNode* parent, ExportObject& object,
                                       std::u16string_view text) {
    // The grey box drawn like a text frame of the object's place and size.
    FrameState box;
    // The head and the placing fields are copied so that the box lands where the object would have
    // been, with its size, wrapping and stacking. The box is a local record and joins no list.
    box.head = object.head;
    box.pass = object.pass;
    box.sectionNumber = object.sectionNumber;
    box.slot = object.slot;
    box.relativeHeight = object.relativeHeight;
    // The border width of 0 turns the stroke off, and the border colour of 0 writes no
    // strokecolor.
    DomNode* textbox = WriteTextFrameShape(parent, box, 0xCCCCCC, 0, 0, 0);
    SetAttr(textbox, u"inset", u"5pt,5pt,5pt,5pt");
    DomNode* r = AddW(AddW(AddW(textbox, EC::txbxContent), EC::p), EC::r);
    // w:sz counts half points, so this is 8 pt text.
    AddWVal(AddW(r, EC::rPr), EC::sz, u"16");
    CZelDomTree::SetText(AddW(r, EC::t), text);
}

bool ObjectExport::WriteSignatureLine(DomNode* parent, PictureObject& object) {
    CZelPackagePart* part = PartOf(parent);
    if (part == nullptr) return false;
    std::vector<std::u16string> fields;
    const CStringTable& texts = ex_.context.signatureTexts;
    const uint32_t textId = object.SignatureTextId();
    // Text ids count from 1. An id of 0 or past the table splits an empty text instead; fields 0
    // to 3 are read below in any case, so the split has to give at least four entries.
    SplitAtTabs(textId != 0 && textId <= texts.Count() ? std::u16string_view(texts.At(textId))
                                                       : std::u16string_view(),
                fields);
    static const std::u16string kNullGuid = u"{00000000-0000-0000-0000-000000000000}";
    // The id is made anew at each write, so two exports of the same document differ here.
    const std::u16string guid = NewGuidText();
    // As in WriteDrawing, this comes before any node is made, so a failure leaves no shape naming
    // a missing image.
    if (!AddPictureRelationships(*part, object)) return false;

    const int32_t width = Scaled(object.Width(), object.HorizontalScale());
    const int32_t height = Scaled(object.Height(), object.VerticalScale());
    int32_t left = object.X(), top = object.Y();
    if (object.pass != kPassFrameRecord) {
        left += object.Distance(0);
        top += object.Distance(1);
    }
    DomNode* run = ObjectRun(parent, object);
    DomNode* pict = AddW(run, EC::pict);
    // The type is shared with OLE objects: whichever comes first in a part writes it, and the
    // later ones refer to it.
    if (ex_.context.pictureShapeTypePart != part) WritePictureShapeType(pict);
    DomNode* shape = Add(pict, EC::shape, NS::kUrnVml);
    SetAttr(shape, u"id", ObjectName(object));
    SetAttr(shape, u"type", std::u16string(u"#") + kPictureShapeTypeId);
    SetAttr(shape, u"style", BuildVmlStyle(object, width, height, left, top, false));
    DomNode* image = Add(shape, EC::imagedata, NS::kUrnVml);
    SetAttr(image, u"r:id", FormatRelationshipId(object.ids[0]));
    SetAttr(image, u"o:title", u"");
    DomNode* lock = Add(shape, EC::lock, NS::kUrnOfficeOffice);
    SetAttr(lock, u"v:ext", u"edit");
    for (const char16_t* name : {u"ungrouping", u"rotation", u"cropping", u"verticies", u"text",
                                 u"grouping"}) {
        SetAttr(lock, name, u"t");
    }
    DomNode* line = Add(shape, EC::signatureline, NS::kUrnOfficeOffice);
    SetAttr(line, u"v:ext", u"edit");
    SetAttr(line, u"issignatureline", u"t");
    SetAttr(line, u"id", guid);
    SetAttr(line, u"provid", kNullGuid);
    SetAttr(line, u"showsigndate", u"t");
    SetAttr(line, u"o:suggestedsigner", fields[0]);
    SetAttr(line, u"o:suggestedsigner2", fields[1]);
    // The field order is not the attribute order: the e-mail address is the fourth field and the
    // additional XML the third. For a text "A", "B", "C", "D" split at tabs, the e-mail is "D" and
    // addlxml is "C".
    SetAttr(line, u"o:suggestedsigneremail", fields[3]);
    SetAttr(line, u"addlxml", fields[2]);
    if (object.pass != kPassInline) {
        SetAttr(Add(shape, EC::wrap, NS::kUrnOfficeWord), u"type", WrapTypeName(object.WrapKind()));
    }
    return true;
}

std::unique_ptr<ObjectHooks> MakeObjectHooks(CExporter& exporter) {
    // The hooks keep a reference to the exporter, not a copy, so the exporter has to outlive them.
    return std::make_unique<ObjectExport>(exporter);
}

}  // namespace mw
