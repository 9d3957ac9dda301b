// VML drawings of w:pict (and of w:object, vml_object.cpp): rectangles,
// rounded rectangles, ovals and free shapes, shape types as templates,
// groups, text boxes and pictures with their style, fill, stroke, insets,
// image data and wrapping. Each kept shape becomes a CFIShape on the shape
// stack; at the end of w:pict an inline picture is anchored by U+0001 and a
// text frame by its anchor character. No XML of a VML shape is kept but a
// text box's w:txbxContent, captured for the text-box replay.
#include <algorithm>

#include "common/colour.h"
#include "common/measure.h"
#include "common/value_parse.h"
#include "host/bookmark_names.h"
#include "import/core/cimport.h"
#include "import/drawing/signature_line.h"
#include "import/drawing/vml_style.h"

namespace mw {
namespace {

using A = AttributeCode;
using E = ElementCode;

constexpr int32_t kNsVml = static_cast<int32_t>(NamespaceId::kUrnVml);
constexpr int32_t kNsOffice = static_cast<int32_t>(NamespaceId::kUrnOfficeOffice);
constexpr int32_t kNsWord10 = static_cast<int32_t>(NamespaceId::kUrnOfficeWord);

// These numbers are kept in vmlShapeType. The w:object reader passes 1, 2 and 3 as plain literals
// to BeginVmlShape, so the first three must stay in step with it. The largest, 202, is also the
// upper limit for a number taken from o:spt.
constexpr uint32_t kShapeRect = 1;
constexpr uint32_t kShapeRoundRect = 2;
constexpr uint32_t kShapeOval = 3;
constexpr uint32_t kShapeTextBoxLike = 24;
constexpr uint32_t kShapePictureFrame = 75;
constexpr uint32_t kShapeTextBox = 202;

bool Is(int32_t code, A a) {
    return code == static_cast<int32_t>(a);
}

bool IsRelationshipsNs(int32_t ns) {
    // Transitional and strict documents use different namespace names for the same r:id attribute,
    // so both must match or pictures of strict files would be lost.
    return ns == static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships);
}

// Gives the same answer as ParseVmlBoolean with a false fallback: "1" or an empty value counts as
// false.
bool IsTrueText(std::u16string_view v) {
    return v == u"t" || v == u"true";
}

// The shape element's own VML shape type: rect, roundrect, oval.
uint32_t ShapeTypeOf(int32_t code) {
    switch (static_cast<E>(code)) {
        case E::rect:
            return kShapeRect;
        case E::roundrect:
            return kShapeRoundRect;
        case E::oval:
            return kShapeOval;
        default:
            // No number of its own: a plain v:shape starts at 0 and gets one from its shape type
            // or from o:spt.
            return 0;
    }
}

// A shape type's attributes copied into a shape that names it.
void CopyVmlTemplate(CFIShape& target, const CFIShape& source) {
    if (&target == &source) return;
    // Plain values overwrite what the target already holds, so the order of attributes counts:
    // those read after the type win over the template. The two flags are added instead, so a flag
    // the target already has is not cleared. Size, name and the fill and line switches are not
    // copied.
    target.kind = source.kind;
    target.vmlShapeType = source.vmlShapeType;
    target.flags |= source.flags & (CFIShape::kHasTextBox | CFIShape::kWrapGiven);
    std::copy(source.wrapDistances, source.wrapDistances + 4, target.wrapDistances);
    target.fillColour = source.fillColour;
    std::copy(source.extraColours, source.extraColours + 2, target.extraColours);
    target.fillType = source.fillType;
    target.lineWidth = source.lineWidth;
    target.lineColour = source.lineColour;
    target.lineCompound = source.lineCompound;
    // Without this test a template that has no text box would empty the content of a target that
    // has one.
    if ((source.flags & CFIShape::kHasTextBox) != 0) target.textBoxContent = source.textBoxContent;
}

// Marks `shape` ignored, once, when its name (in `names`) carries the
// ignore marker. VML names live in the object-name pool.
void CheckVmlShapeName(CFIShape& shape, const CStringTable& names) {
    // The flag makes the test run once for a name. Code that gives the shape another name must
    // clear it, as ReadVmlCoreAttribute and BeginVmlTextBox do, or the new name would go untested.
    // Ids count from 1 and 0 means no name, hence the inclusive comparison with Count().
    if ((shape.flags & CFIShape::kNameTested) != 0) return;
    shape.flags |= CFIShape::kNameTested;
    if (shape.nameId != 0 && shape.nameId <= names.Count() &&
        IsIgnoreMarkerName(names.At(shape.nameId)))
        shape.flags |= CFIShape::kIgnored;
}

// A length of a VML attribute (stroke weight) in twips; a bare number is EMU.
int32_t VmlLength(const std::u16string& value, uint32_t dpi) {
    return ParseLengthWithUnit(value, dpi, 0, kVmlEmu);
}

}  // namespace

// ---------------------------------------------------------------------------
// w:pict

void CImport::BeginPict() {
    // Remembers how long both lists are now, so that entries from these positions on belong to
    // this element. With 4 shapes already stored the start is 4, and EndPict and AttachOleObject
    // leave shapes 0 to 3 alone.
    pictFloatingStart_ = store_ != nullptr ? store_->shapes.size() : 0;
    pictObjectStart_ = store_ != nullptr ? store_->objects.size() : 0;
    vmlFlags_ |= kVmlInPict;
    PushHandlerPair(&CImport::OnPictChild, &CImport::EndPict);
}

void CImport::OnPictOrObject() {
    // Drawings inside comment text are passed over. The same goes for places where no text can be
    // inserted, because an inline picture or a text frame needs an anchor character in the text.
    if ((stateFlags_ & kStateCommentText) != 0 || !IsWordmlNamespace(CurrentNs())) return;
    if (CurrentIs(E::pict)) {
        if (CanInsertText()) BeginPict();
    } else if (CurrentIs(E::object)) {
        if (CanInsertText()) BeginObject();
    }
}

// The result tells the caller whether the element was dealt with, not whether a shape was made: a
// group skipped in a w:object still gives true. On false the caller goes on to its own cases, such
// as v:textbox in a w:pict or v:image in a group.
bool CImport::BeginVmlShapeElement(bool topLevel) {
    switch (static_cast<E>(CurrentCode())) {
        case E::rect:
        case E::roundrect:
        case E::oval:
            BeginVmlShape(ShapeTypeOf(CurrentCode()), false);
            return true;
        case E::shape:
            BeginVmlShape(0, topLevel);
            return true;
        case E::shapetype:
            BeginVmlShapeType();
            return true;
        case E::group:
            // A group directly in a w:object is not read.
            if (!topLevel || (vmlFlags_ & kVmlInObject) == 0) BeginVmlGroup();
            return true;
        default:
            return false;
    }
}

void CImport::OnPictChild() {
    const int32_t ns = CurrentNs();
    if (ns == kNsVml) {
        // A text box directly in w:pict has no shape around it and so becomes a shape of its own.
        // In a w:object it is skipped.
        if (!BeginVmlShapeElement(true) && CurrentIs(E::textbox) && (vmlFlags_ & kVmlInObject) == 0)
            BeginVmlTextBox(true);
        return;
    }
    if (ns == kNsOffice && CurrentIs(E::OLEObject)) ReadOleObject();
}

// Closes both w:pict and w:object. The flags and the handler are reset before the store is tested,
// so the handler stack stays balanced even when there is no store.
void CImport::EndPict() {
    vmlFlags_ &= ~(kVmlInPict | kVmlInObject);
    PopHandler();
    if (store_ == nullptr) return;
    ShapeList& floating = store_->shapes;
    // The list may have become shorter than the recorded start. Without the limit, the resize
    // below would then lengthen it with null entries instead of cutting it.
    const size_t start = std::min(pictFloatingStart_, floating.size());
    const CStringTable& names = ObjectNames();
    auto checkName = [&](CFIShape& shape) {
        if (shape.nameId == 0 || (shape.flags & CFIShape::kNameState) != 0) return;
        shape.flags |= CFIShape::kNameState;
        if (shape.nameId <= names.Count() && IdNamePrefixLength(names.At(shape.nameId)) > 0)
            shape.flags |= CFIShape::kNameTested;
    };
    if (floating.size() > start && floating.back() != nullptr) {
        // A reference of its own keeps the shape alive while the list lets go of its entries
        // below. Only the last shape decides whether the element is an inline picture.
        std::shared_ptr<CFIShape> last = floating.back();
        CFIShape& shape = *last;
        if ((shape.flags & CFIShape::kPlacedInline) != 0 && shape.floatingObject != nullptr) {
            CObject& object = *shape.floatingObject;
            // ReadVmlImageData already made this call when it read the picture; here it is
            // repeated for an object that still has no OLE object at the end of the element.
            if (object.oleObject == nullptr) AttachOleObjectToShape(object, shape);
            checkName(shape);
            object.id = shape.id;
            object.nameId = shape.nameId;
            // The character is appended before the text length is read, so the position recorded
            // includes it. Object and shape must store the same number, which is why the shape
            // takes it from the object.
            AppendChar(u'\x0001', true);
            object.anchorPosition = CurrentTextLength();
            shape.SetStoryIndex(object.anchorPosition);
            object.SetDisplaySize(shape.Width(), shape.Height());
            store_->objects.push_back(shape.floatingObject);
            // Every shape of this w:pict leaves the floating list; the stack
            // returns to a shape that is still held.
            CFIShape* current = currentShape_;
            // Moves the current shape out of the shapes about to be removed. If the chain runs
            // from C to its parent B to its parent A and A is removed, the current shape becomes
            // A's parent, possibly null. This has to happen before the resize, which may destroy
            // the shapes these plain pointers refer to.
            for (size_t k = start; k < floating.size(); ++k) {
                for (CFIShape* s = current; s != nullptr; s = s->parent) {
                    if (s == floating[k].get()) current = s->parent;
                }
            }
            floating.resize(start);
            SetCurrentShape(current);
            return;
        }
        // A text frame gets an anchor only if it has no picture, has a text box and was not
        // anchored before. The type must be 202, 24 or 1, so an oval (3) with text gets no anchor
        // here. The flag is set first so that a second pass cannot write another character.
        if (shape.floatingObject == nullptr && (shape.flags & CFIShape::kHasTextBox) != 0 &&
            (shape.anchorFlags & CFIShape::kAnchorWritten) == 0 &&
            (shape.vmlShapeType == kShapeTextBox || shape.vmlShapeType == kShapeTextBoxLike ||
             shape.vmlShapeType == kShapeRect)) {
            shape.anchorFlags |= CFIShape::kAnchorWritten;
            AppendObjectAnchor();
            shape.SetStoryIndex(CurrentTextLength());
        }
    }
    // Reached unless the inline branch returned, so the names of all shapes added by this element
    // are checked, not just that of the last.
    for (size_t k = start; k < floating.size(); ++k) {
        if (floating[k] != nullptr) checkName(*floating[k]);
    }
}

// ---------------------------------------------------------------------------
// Shapes

void CImport::BeginVmlShape(uint32_t shapeType, bool topLevelShape) {
    // Must be read before BeginShape, which makes the new shape the current one; afterwards the
    // test would be true for each shape.
    const bool inGroup = currentShape_ != nullptr;
    BeginShape(0);
    CFIShape& shape = *currentShape_;
    shape.vmlShapeType = shapeType;
    if (topLevelShape && !inGroup) shape.flags |= CFIShape::kTopGraphicFrame;
    // Only v:shape takes values from a shape type. On v:rect, v:roundrect and v:oval the type
    // attribute is read over, so their own number stays.
    ReadVmlShapeAttributes(CurrentIs(E::shape));
    // The attributes have to be read first, as they can mark the shape ignored. An ignored shape
    // gets no child handler but still needs its end handler, which closes what BeginShape opened.
    if ((shape.flags & CFIShape::kIgnored) != 0) {
        PushEndHandler(&CImport::EndVmlShape);
    } else {
        PushHandlerPair(&CImport::OnVmlShapeChild, &CImport::EndVmlShape);
    }
}

void CImport::ReadVmlShapeAttributes(bool applyType) {
    while (NextAttribute()) {
        const int32_t code = cursor_.code;
        if (cursor_.ns == kNsVml) {
            if (Is(code, A::equationxml) || Is(code, A::path) || Is(code, A::adj) ||
                Is(code, A::arcsize))
                continue;
            if (Is(code, A::type)) {
                if (applyType) ApplyVmlShapeType(cursor_.value);
                continue;
            }
        } else if (cursor_.ns == kNsOffice && Is(code, A::gfxdata)) {
            continue;
        }
        // The readers are tried from general to special, and the first that returns true ends the
        // search. An attribute that none of them knows is dropped without an error.
        if (!ReadVmlCoreAttribute()) ReadVmlShapeAttribute();
    }
    // The size check comes last and must run once per shape: it turns the width and height into
    // right and bottom edges, and a second run would take those edges for sizes.
    currentShape_->ApplyDefaults();
    CheckVmlShapeName(*currentShape_, ObjectNames());
    CheckVmlShapeSize();
}

void CImport::CheckVmlShapeSize() {
    CFIShape& shape = *currentShape_;
    // Until here right and bottom hold the width and height.
    const int32_t width = shape.right, height = shape.bottom;
    // With left 100 and width 200 the right edge becomes 300. The sum is made in 64 bits and cut
    // to INT32_MAX, so a huge size cannot wrap to a negative edge. A width or height of 0 or less
    // marks the shape ignored and leaves the fields unchanged.
    if (width >= 1 && height >= 1) {
        shape.right = static_cast<int32_t>(std::min<int64_t>(int64_t{shape.left} + width, INT32_MAX));
        shape.bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{shape.top} + height, INT32_MAX));
    } else {
        shape.flags |= CFIShape::kIgnored;
    }
}

// Handles the attributes that shapes, shape types, images and groups have in common. True means
// the attribute needs no other reader, even if nothing was stored for it.
bool CImport::ReadVmlCoreAttribute() {
    CFIShape& shape = *currentShape_;
    const int32_t code = cursor_.code;
    const std::u16string_view value = cursor_.value;
    if (cursor_.ns == kNsOffice) {
        if (Is(code, A::allowincell)) {
            if (ParseVmlBoolean(value, false))
                shape.flags |= CFIShape::kLayoutInCell;
            else
                shape.flags &= ~CFIShape::kLayoutInCell;
            return true;
        }
        if (Is(code, A::bullet)) {
            // The fallback is true, so o:bullet with an unknown or empty value also drops the
            // shape; only "f" and "false" keep it.
            if (ParseVmlBoolean(value, true)) shape.flags |= CFIShape::kIgnored;
            return true;
        }
        // Names that are known but have no effect here. Claiming them ends the search in the
        // caller.
        static constexpr A kTaken[] = {
            A::regroupid,  A::spid,          A::userdrawn,         A::userhidden,
            A::allowoverlap, A::borderbottomcolor, A::borderleftcolor, A::borderrightcolor,
            A::bordertopcolor, A::button,    A::dgmlayout,         A::dgmlayoutmru,
            A::dgmnodekind, A::doubleclicknotify, A::hr,           A::hralign,
            A::hrnoshade,  A::hrpct,         A::hrstd,             A::insetmode,
            A::oned};
        return std::any_of(std::begin(kTaken), std::end(kTaken), [&](A a) { return Is(code, a); });
    }
    if (cursor_.ns != kNsVml) return false;
    // The lower-case id wins in either order: it replaces a name taken from ID, while ID is used
    // only as long as there is no name.
    if (Is(code, A::id) || (Is(code, A::ID) && shape.nameId == 0)) {
        shape.nameId = ObjectNames().Add(value);
        // The earlier test results belonged to the old name, so both marks go and the new name is
        // tested again.
        shape.flags &= ~(CFIShape::kNameState | CFIShape::kNameTested);
        return true;
    }
    if (Is(code, A::coordorigin) || Is(code, A::coordsize)) {
        ReadVmlCoordinates(Is(code, A::coordorigin));
        return true;
    }
    if (Is(code, A::style)) {
        ParseVmlStyle(value);
        return true;
    }
    static constexpr A kTaken[] = {A::alt,   A::href,   A::print,     A::target,
                                   A::title, A::wrapcoords};
    return Is(code, A::class_) ||
           std::any_of(std::begin(kTaken), std::end(kTaken), [&](A a) { return Is(code, a); });
}

bool CImport::ReadVmlShapeAttribute() {
    CFIShape& shape = *currentShape_;
    const int32_t code = cursor_.code;
    const std::u16string& value = cursor_.value;
    if (cursor_.ns == kNsOffice) {
        if (Is(code, A::ole)) {
            if (IsTrueText(value))
                shape.flags |= CFIShape::kVmlOle;
            else
                shape.flags &= ~CFIShape::kVmlOle;
            return true;
        }
        if (Is(code, A::spt)) {
            int32_t n = 0;
            // The value must begin with a digit, which rules out negative numbers and words. Of
            // the numbers, 0 to 202 are stored: "75" sets the type to 75, while "203" leaves it as
            // it was. The attribute counts as taken in each case.
            if (!value.empty() && value[0] >= u'0' && value[0] <= u'9') {
                n = ParseLeadingInt32(value.c_str(), true);
                if (n >= 0 && n <= static_cast<int32_t>(kShapeTextBox))
                    shape.vmlShapeType = static_cast<uint32_t>(n);
            }
            return true;
        }
        static constexpr A kTaken[] = {A::bwmode,   A::bwnormal,      A::bwpure,  A::clip,
                                       A::cliptowrap, A::connectortype, A::forcedash, A::oleicon,
                                       A::preferrelative};
        if (std::any_of(std::begin(kTaken), std::end(kTaken), [&](A a) { return Is(code, a); }))
            return true;
        return ReadVmlFillAttribute();
    }
    if (cursor_.ns == kNsVml) {
        if (Is(code, A::chromakey) || Is(code, A::insetpen)) return true;
        if (Is(code, A::opacity)) {
            uint32_t alpha = 0;
            // A value that cannot be parsed leaves the earlier one in place; the colours below
            // follow the same rule.
            if (ParseVmlFraction(value, &alpha)) shape.opacity = alpha;
            return true;
        }
        if (Is(code, A::strokecolor)) {
            COLORREF colour = 0;
            if (ParseLegacyColour(value, &colour)) shape.lineColour = colour;
            return true;
        }
        if (Is(code, A::stroked)) {
            if (ParseVmlBoolean(value, false))
                shape.flags |= CFIShape::kHasLine;
            else
                shape.flags &= ~CFIShape::kHasLine;
            return true;
        }
        if (Is(code, A::strokeweight)) {
            const int32_t w = VmlLength(value, dpiY_);
            // A negative result leaves the width alone, but 0 is a valid width and is stored.
            if (w >= 0) shape.lineWidth = static_cast<uint32_t>(w);
            return true;
        }
    }
    return ReadVmlFillAttribute();
}

// Last reader in the chain. Groups call it directly after the core attributes, so the line
// attributes of ReadVmlShapeAttribute have no effect on a group.
bool CImport::ReadVmlFillAttribute() {
    if (cursor_.ns != kNsVml) return false;
    CFIShape& shape = *currentShape_;
    if (Is(cursor_.code, A::fillcolor)) {
        COLORREF colour = 0;
        if (ParseLegacyColour(cursor_.value, &colour)) shape.fillColour = colour;
        return true;
    }
    if (Is(cursor_.code, A::filled)) {
        if (IsTrueText(cursor_.value))
            shape.flags |= CFIShape::kHasFill;
        else
            shape.flags &= ~CFIShape::kHasFill;
        return true;
    }
    return false;
}

void CImport::ApplyVmlShapeType(std::u16string_view name) {
    // The reference is written like a link within the document, "#name", while the shape type
    // stores the bare name.
    if (!name.empty() && name.front() == u'#') name.remove_prefix(1);
    if (name.empty()) return;
    const uint32_t id = ObjectNames().Add(std::u16string(name));
    // Names are compared by their pool id, which needs equal strings to have equal ids. The first
    // match in reading order is used. A type that is defined after the shape is not found yet, and
    // the shape then keeps its own values.
    for (const std::shared_ptr<CFIShape>& t : vmlShapeTypes_) {
        if (t != nullptr && t->nameId == id) {
            CopyVmlTemplate(*currentShape_, *t);
            return;
        }
    }
}

void CImport::ParseVmlStyle(std::u16string_view style) {
    ApplyVmlStyle(style, *currentShape_, dpiX_, dpiY_);
}

void CImport::ReadVmlCoordinates(bool origin) {
    ApplyVmlCoordinates(cursor_.value, origin, *currentShape_);
}

void CImport::ReadVmlInset() {
    ApplyVmlInset(cursor_.value, *currentShape_);
}

// ---------------------------------------------------------------------------
// Groups

void CImport::BeginVmlGroup() {
    BeginShape(CFIShape::kGroup);
    CFIShape& group = *currentShape_;
    while (NextAttribute()) {
        if (cursor_.ns == kNsOffice &&
            (Is(cursor_.code, A::tablelimits) || Is(cursor_.code, A::tableproperties)))
            continue;
        if (cursor_.ns == kNsVml && Is(cursor_.code, A::editas)) {
            // A group without editas is kept; one with a value other than "canvas" is marked
            // ignored, and its children are then not read.
            if (cursor_.value != u"canvas") group.flags |= CFIShape::kIgnored;
            continue;
        }
        if (!ReadVmlCoreAttribute()) ReadVmlFillAttribute();
    }
    group.ApplyDefaults();
    CheckVmlShapeName(group, ObjectNames());
    CheckVmlShapeSize();
    if ((group.flags & CFIShape::kIgnored) != 0) {
        PushEndHandler(&CImport::EndVmlGroup);
    } else {
        PushHandlerPair(&CImport::OnVmlGroupChild, &CImport::EndVmlGroup);
    }
}

// Nested shapes are tried first, then the kinds that exist only in groups. Lines, polylines, arcs
// and curves are left out on purpose. What remains, such as v:fill or a wrap element, goes to
// OnVmlShapeChild and applies to the group itself, which is the current shape here.
void CImport::OnVmlGroupChild() {
    if (CurrentNs() == kNsVml) {
        if (BeginVmlShapeElement(false)) return;
        switch (static_cast<E>(CurrentCode())) {
            case E::image:
                BeginVmlImage();
                return;
            case E::polyline:
            case E::line:
            case E::arc:
            case E::curve:
                return;
            default:
                break;
        }
    }
    if (CurrentNs() == kNsOffice && CurrentIs(E::diagram)) return;
    OnVmlShapeChild();
}

void CImport::EndVmlGroup() {
    PopHandler();
    CFIShape* group = currentShape_;
    if (group == nullptr) return;
    FinishVmlShape();
    // Taken now because the group may be discarded below, and its parent is still needed
    // afterwards to restore the current shape.
    CFIShape* parent = group->parent;
    if ((group->flags & CFIShape::kIgnored) == 0) {
        int32_t width = group->Width(), height = group->Height();
        // Each axis uses coordsize if it is positive and the group's own size otherwise; a canvas
        // keeps its own size on both axes.
        if ((group->flags & CFIShape::kCanvas) == 0) {
            if (group->coordSize[0] > 0) width = group->coordSize[0];
            if (group->coordSize[1] > 0) height = group->coordSize[1];
        }
        // Origin (-100, 0) with coordsize (21600, 21600) gives the rectangle -100, 0, 21500,
        // 21600. The sums are made in 64 bits and clamped, since both parts come from the document
        // and could overflow together.
        const int64_t x = group->coordOrigin[0], y = group->coordOrigin[1];
        group->contentRect[0] = group->coordOrigin[0];
        group->contentRect[1] = group->coordOrigin[1];
        group->contentRect[2] = static_cast<int32_t>(std::clamp<int64_t>(x + width, INT32_MIN, INT32_MAX));
        group->contentRect[3] = static_cast<int32_t>(std::clamp<int64_t>(y + height, INT32_MIN, INT32_MAX));
        // The children stay in the child space; the object writer places
        // them in the group's rectangle.
        if (parent == nullptr && storyKind_ == kStoryHeaderFooter) {
            // Only an outermost group in a header or footer is checked against the page height of
            // the current section. Without a section, 15840 is used.
            const SectionRecord* section = sections_.Current();
            group->CheckAnchorFits(static_cast<int32_t>(
                std::min<uint32_t>(section != nullptr ? section->pageHeight : 15840, INT32_MAX)));
        }
    }
    // The flag is read again instead of reusing the earlier test, so that a mark set in between
    // counts too.
    if ((group->flags & CFIShape::kIgnored) != 0) {
        DiscardShape(group);
    } else if (parent == nullptr && store_ != nullptr && topShape_ != nullptr &&
               topShape_.get() == group && (topShape_->flags & CFIShape::kIgnored) == 0) {
        // Only an outermost group enters the list. A nested one is reached through the children of
        // its parent, and adding it here would list it twice.
        store_->shapes.push_back(topShape_);
    }
    SetCurrentShape(parent);
}

// ---------------------------------------------------------------------------
// Shape types

void CImport::BeginVmlShapeType() {
    // A shape type inside another is skipped before any handler is pushed or state saved, so there
    // is no end call to match.
    if ((vmlFlags_ & kVmlInShapeType) != 0) return;
    vmlFlags_ |= kVmlInShapeType;
    // Saved even when null, because EndVmlShapeType takes one entry off for each shape type and
    // makes it current again.
    vmlEnclosingShapes_.push_back(currentShape_);
    auto shapeType = std::make_shared<CFIShape>();
    shapeType->object = MakeCObject();
    // Enters the list before its name is read, and stays there even if ignored. The list shares
    // ownership, which keeps the template alive for later shapes after this element ends.
    vmlShapeTypes_.push_back(shapeType);
    SetCurrentShape(shapeType.get());
    // A template belongs to no group, even when it is defined within one, so the parent is cleared
    // after the switch of the current shape.
    parentShape_ = nullptr;
    while (NextAttribute()) {
        if (cursor_.ns == kNsVml && (Is(cursor_.code, A::adj) || Is(cursor_.code, A::path)))
            continue;
        // Unlike a shape, a template gets no defaults and no size check; a template without a size
        // is therefore not marked ignored.
        if (!ReadVmlCoreAttribute()) ReadVmlShapeAttribute();
    }
    if ((shapeType->flags & CFIShape::kIgnored) != 0) {
        PushEndHandler(&CImport::EndVmlShapeType);
    } else {
        PushHandlerPair(&CImport::OnVmlShapeChild, &CImport::EndVmlShapeType);
    }
}

void CImport::EndVmlShapeType() {
    PopHandler();
    vmlFlags_ &= ~kVmlInShapeType;
    // The template is not put into the store's shapes: it is never shown itself. If nothing was
    // saved, no shape is current afterwards.
    CFIShape* enclosing = nullptr;
    if (!vmlEnclosingShapes_.empty()) {
        enclosing = vmlEnclosingShapes_.back();
        vmlEnclosingShapes_.pop_back();
    }
    SetCurrentShape(enclosing);
}

// ---------------------------------------------------------------------------
// Children of shapes

void CImport::BeginVmlImage() {
    BeginShape(0);
    CFIShape& shape = *currentShape_;
    while (NextAttribute()) {
        if (!ReadVmlCoreAttribute()) ReadVmlShapeAttribute();
    }
    shape.ApplyDefaults();
    CheckVmlShapeName(shape, ObjectNames());
    CheckVmlShapeSize();
    // The image reads its own picture: its attributes are those of
    // v:imagedata.
    if ((shape.flags & CFIShape::kIgnored) == 0) {
        PushHandlerPair(&CImport::OnVmlShapeChild, &CImport::EndVmlShape);
    } else {
        PushEndHandler(&CImport::EndVmlShape);
    }
}

// Serves shapes, shape types and images, and groups for what OnVmlGroupChild leaves over. Whatever
// is read changes the current shape, so v:fill in a shape type changes the template and reaches
// the shapes that name it later.
void CImport::OnVmlShapeChild() {
    if (currentShape_ == nullptr) return;
    const int32_t ns = CurrentNs();
    if (ns == kNsVml) {
        switch (static_cast<E>(CurrentCode())) {
            case E::fill:
                ReadVmlFill();
                return;
            case E::stroke:
                ReadVmlStroke();
                return;
            case E::imagedata:
                ReadVmlImageData();
                return;
            case E::textbox:
                BeginVmlTextBox(false);
                return;
            default:
                break;
        }
    }
    if (ns == kNsOffice && CurrentIs(E::signatureline)) {
        ReadSignatureLine();
        return;
    }
    if ((ns == kNsWord10 || ns == kNsVml) && CurrentIs(E::wrap)) {
        CFIShape& shape = *currentShape_;
        // The element alone sets the flag, with or without a usable type. An unknown type leaves
        // wrapType as it was. The comparison is exact, including the capitals in "topAndBottom".
        shape.flags |= CFIShape::kWrapGiven;
        if (FindAttribute(A::type)) {
            static constexpr struct {
                std::u16string_view name;
                uint32_t mode;
            } kModes[] = {{u"none", 3}, {u"square", 2}, {u"through", 5}, {u"tight", 4},
                          {u"topAndBottom", 1}};
            for (const auto& m : kModes) {
                if (m.name == cursor_.value) shape.wrapType = m.mode;
            }
        }
    }
    // w10 borders and everything else: read and ignored.
}

void CImport::ReadVmlFill() {
    CFIShape& shape = *currentShape_;
    // The element alone switches the fill on; its "on" attribute can switch it off again.
    shape.flags |= CFIShape::kHasFill;
    while (NextAttribute()) {
        if (cursor_.ns != kNsVml) continue;
        const int32_t code = cursor_.code;
        if (Is(code, A::color)) {
            COLORREF colour = 0;
            // Differs from the fillcolor attribute: a colour that cannot be parsed does not leave
            // the old one but stores 0x80000000.
            shape.fillColour = ParseLegacyColour(cursor_.value, &colour) ? colour : 0x80000000u;
        } else if (Is(code, A::on)) {
            if (IsTrueText(cursor_.value))
                shape.flags |= CFIShape::kHasFill;
            else
                shape.flags &= ~CFIShape::kHasFill;
        } else if (Is(code, A::opacity)) {
            uint32_t alpha = 0;
            if (ParseVmlFraction(cursor_.value, &alpha)) shape.opacity = alpha;
        } else if (Is(code, A::type)) {
            static constexpr struct {
                std::u16string_view name;
                uint32_t type;
            } kTypes[] = {{u"background", 9},     {u"frame", 3},         {u"gradient", 7},
                          {u"gradientCenter", 5}, {u"gradientRadial", 6}, {u"gradientUnscaled", 4},
                          {u"pattern", 1},        {u"solid", 0},         {u"tile", 2}};
            for (const auto& t : kTypes) {
                if (t.name == cursor_.value) shape.fillType = t.type;
            }
        }
    }
}

// Unlike v:fill, the element alone does not switch the line on; that is left to its "on" attribute
// or to the shape's stroked attribute.
void CImport::ReadVmlStroke() {
    CFIShape& shape = *currentShape_;
    while (NextAttribute()) {
        if (cursor_.ns != kNsVml) continue;
        const int32_t code = cursor_.code;
        if (Is(code, A::color)) {
            COLORREF colour = 0;
            if (ParseLegacyColour(cursor_.value, &colour)) shape.lineColour = colour;
        } else if (Is(code, A::linestyle)) {
            static constexpr std::u16string_view kStyles[] = {
                u"single", u"thinThin", u"thickThin", u"thinThick", u"thickBetweenThin"};
            // The position in the table is the stored value, so its order must not change:
            // "thickThin" gives 2. An unknown style ends as 0, the same as "single".
            shape.lineCompound = 0;
            for (uint32_t k = 0; k < 5; ++k) {
                if (kStyles[k] == cursor_.value) shape.lineCompound = k;
            }
        } else if (Is(code, A::on)) {
            if (ParseVmlBoolean(cursor_.value, false))
                shape.flags |= CFIShape::kHasLine;
            else
                shape.flags &= ~CFIShape::kHasLine;
        } else if (Is(code, A::weight)) {
            const int32_t w = VmlLength(cursor_.value, dpiY_);
            if (w >= 0) shape.lineWidth = static_cast<uint32_t>(w);
        }
    }
}

void CImport::ReadVmlImageData() {
    CFIShape& shape = *currentShape_;
    CObject* object = currentObject_;
    // A group shows no picture of its own, and a shape that already has one keeps it. The object
    // is also missing after an earlier v:imagedata, so a second one changes nothing.
    if ((shape.flags & CFIShape::kGroup) == 0 && shape.floatingObject == nullptr &&
        object != nullptr) {
        std::u16string href;
        bool hasHref = false;
        while (NextAttribute()) {
            if (IsRelationshipsNs(cursor_.ns) && Is(cursor_.code, A::id)) {
                ReadPictureRelationship(*object, cursor_.value, 1);
            } else if (cursor_.ns == kNsOffice && Is(cursor_.code, A::href)) {
                href = cursor_.value;
                hasHref = true;
            }
        }
        // An embedded picture goes before a link: o:href is used only if the relationship gave
        // neither a part name nor bytes.
        bool picture = !object->partName.empty() || object->pictureBytes.Size() != 0;
        if (!picture && hasHref) {
            // A linked picture: kept as the link's name, never opened or
            // fetched.
            object->linkName = href;
            if (href == u"Unknown Format")
                object->flags |= CObject::kUnknownFormatLink;
            else
                object->flags &= ~CObject::kUnknownFormatLink;
            picture = true;
        }
        if (picture) {
            if (object->oleObject == nullptr) AttachOleObjectToShape(*object, shape);
            LoadObjectPicture(*object);
            // The shape now holds the object by its floating reference. This has to come before
            // the reset at the end, which drops the other reference.
            shape.floatingObject = shape.object;
            // The object itself becomes an OLE object only once its storage
            // is made (MakeOleObjectData); until then it is the picture.
            if (object->oleObject != nullptr) {
                shape.kind = CObject::kOleObject;
                if (object->kind == 0) object->kind = CObject::kPicture;
            } else if (shape.kind != CObject::kSignatureLine) {
                shape.kind = CObject::kPicture;
                if (object->kind == 0) object->kind = CObject::kPicture;
            }
            shape.vmlShapeType = kShapePictureFrame;
            // A picture object holds no text: a text box read before it is
            // dropped.
            shape.flags &= ~CFIShape::kHasTextBox;
            shape.textBoxContent.clear();
        }
    }
    // Done with or without a picture, so the object is dropped if none was found. The plain
    // pointer is cleared along with it, as it must not outlive the object.
    shape.object.reset();
    currentObject_ = nullptr;
}

// ---------------------------------------------------------------------------
// Text boxes

void CImport::BeginVmlTextBox(bool standalone) {
    if (standalone) {
        BeginShape(CFIShape::kFloating);
        currentShape_->vmlShapeType = kShapeTextBox;
        currentShape_->kind = CObject::kTextFrame;
        if (currentObject_ != nullptr) currentObject_->kind = CObject::kTextFrame;
    } else {
        // A text box within a shape adds to that shape and makes none of its own. Groups, pictures
        // and shapes that already have a text box, perhaps copied from a template, refuse it. No
        // handler has been pushed at that point, so returning is enough.
        CFIShape* shape = currentShape_;
        if (shape == nullptr || (shape->flags & CFIShape::kGroup) != 0 ||
            shape->kind == CObject::kPicture || (shape->flags & CFIShape::kHasTextBox) != 0)
            return;
        if (shape->vmlShapeType == kShapeTextBox) {
            shape->kind = CObject::kTextFrame;
            if (currentObject_ != nullptr) currentObject_->kind = CObject::kTextFrame;
        }
    }
    // For a text box within a shape this is the enclosing shape, so an id or style given on
    // v:textbox changes that shape's name or style.
    CFIShape& shape = *currentShape_;
    while (NextAttribute()) {
        const int32_t code = cursor_.code;
        if (cursor_.ns != kNsVml && cursor_.ns != kNsOffice) continue;
        if (Is(code, A::id) && cursor_.ns == kNsVml) {
            shape.nameId = ObjectNames().Add(cursor_.value);
            shape.flags &= ~(CFIShape::kNameState | CFIShape::kNameTested);
        } else if (Is(code, A::inset)) {
            ReadVmlInset();
        } else if (Is(code, A::insetmode)) {
            if (cursor_.value != u"custom") std::fill(shape.textInsets, shape.textInsets + 4, 0);
        } else if (Is(code, A::style) && cursor_.ns == kNsVml) {
            ParseVmlStyle(cursor_.value);
        }
    }
    shape.ApplyDefaults();
    CheckVmlShapeName(shape, ObjectNames());
    // The enclosing shape's size was already turned into edges when its own attributes were read.
    // Repeating the check would take a right edge of 300 for a width and, with left 100, move it
    // to 400.
    if (standalone) CheckVmlShapeSize();
    const bool ignored = (shape.flags & CFIShape::kIgnored) != 0;
    // A standalone box ends its own shape. Otherwise only the handler is removed, because the
    // enclosing shape is still open and ends with its own element.
    const ElementHandler end = standalone ? &CImport::EndVmlShape : &CImport::PopHandler;
    if (ignored) {
        PushEndHandler(end);
    } else {
        PushHandlerPair(&CImport::OnVmlTextBoxChild, end);
    }
}

void CImport::OnVmlTextBoxChild() {
    if (!CurrentIs(E::txbxContent)) return;
    const int32_t ns = CurrentNs();
    if (!IsWordmlNamespace(ns) && ns != static_cast<int32_t>(NamespaceId::kWord2006Wordml)) return;
    // Asks for the content to be captured so that it can be replayed later as text. While a
    // capture is already running no new one is requested.
    if ((stateFlags_ & kStateCapturing) == 0) elementFlags_ |= kElemCaptureRequest;
}

}  // namespace mw
