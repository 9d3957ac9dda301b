// The shape stack of the drawing import: shapes are started under the current
// one, made current, discarded, and at their end emitted into the story being
// built. Also the host fill and line fields of a shape from its DrawingML fill
// and line, and the embedded OLE objects waiting for the shape that shows
// them.
#include <algorithm>

#include "common/value_format.h"
#include "host/bookmark_names.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_fill_ops.h"
#include "import/drawing/dml_shape_state.h"
#include "import/drawing/dml_units.h"

namespace mw {

namespace {

constexpr int32_t Code(ElementCode code) { return static_cast<int32_t>(code); }

constexpr uint32_t kContainerFlags = CFIShape::kGroup | CFIShape::kCanvas;
constexpr uint32_t kFullAlpha = 100000;
// Indices in the sorted word lists of the line attributes.
constexpr int32_t kDashSolid = 6;
// The schema's end types sort as arrow, diamond, none, oval, stealth, triangle, so none is 2; the
// end sizes sort as lg, med, sm, so med is 1.
constexpr int32_t kLineEndNone = 2;
constexpr int32_t kLineEndMedium = 1;
constexpr int32_t kCapFlat = 0;
constexpr int32_t kAlignCentre = 0;
constexpr int32_t kCompoundSingle = 1;
constexpr uint32_t kDefaultMiterLimit = 800000;
constexpr int32_t kDefaultLineWidth = 9525;  // EMU: 0.75 pt

// Host compound codes by the sorted cmpd words dbl, sng, thickThin,
// thinThick, tri.
constexpr uint32_t kHostCompound[] = {1, 0, 2, 3, 4};

// A gradient of `fill` normalised and replaced by its average colour as the
// solid child; then the fill is a solid fill.
void SolidFromGradient(ooxml::EG_FillProperties& fill) {
    // The average is taken before the fill is switched to solid, so it does not depend on what the
    // switch does with the gradient child. Without a gradient child the colour stays
    // default-constructed.
    ColourValue average;
    if (fill.gradFill != nullptr) {
        ooxml::NormalizeGradientStops(*fill.gradFill);
        average = ooxml::AverageGradientColour(*fill.gradFill);
    }
    ooxml::SetFillChoiceSolid(fill).colour = average;
}

}  // namespace

// BeginShape gets its shapes here, each with a drawing state of its own; the object is left for
// the caller to add.
std::shared_ptr<CFIShape> MakeCFIShape() {
    auto shape = std::make_shared<CFIShape>();
    shape->drawing = std::make_shared<ShapeDrawingState>();
    return shape;
}

// Starts a shape below the current one, or as the new top shape when there is none, and makes it
// current. A size waiting in pendingObjectSize_ goes to its object.
void CImport::BeginShape(uint32_t flags) {
    // A group or canvas that starts while an inline DrawingML shape is current, itself not yet a
    // container, turns that shape into a group. No second shape is made and the current one stays
    // current.
    if ((flags & kContainerFlags) != 0 && currentShape_ != nullptr &&
        (currentShape_->flags & kContainerFlags) == 0 &&
        (currentShape_->flags & CFIShape::kSecondIdKey) != 0 &&
        (currentShape_->flags & CFIShape::kInline) != 0) {
        currentShape_->flags |= CFIShape::kGroup;
        return;
    }
    CFIShape* parent = currentShape_;
    std::shared_ptr<CFIShape> shape = MakeCFIShape();
    shape->flags |= flags;
    shape->object = MakeCObject();
    CObject& object = *shape->object;
    // The size is taken only when both sides are nonzero, and is capped so that 0xFFFFFFFF becomes
    // 2147483647 instead of a negative width. It is cleared either way, so it cannot reach a later
    // shape.
    if (pendingObjectSize_[0] != 0 && pendingObjectSize_[1] != 0) {
        object.width = static_cast<int32_t>(std::min<uint32_t>(pendingObjectSize_[0], INT32_MAX));
        object.height = static_cast<int32_t>(std::min<uint32_t>(pendingObjectSize_[1], INT32_MAX));
    }
    pendingObjectSize_ = {0, 0};
    if ((flags & CFIShape::kSecondIdKey) != 0) object.flags |= CObject::kFromDrawingML;
    // Taken before the shared pointer is moved away; the parent's list or topShape_ then owns the
    // shape, and the current pointers only refer to it.
    CFIShape* raw = shape.get();
    if (parent != nullptr) {
        // Only a top shape can stand inline in the text; a child is placed by its parent.
        shape->flags &= ~CFIShape::kInline;
        parent->AttachToParent(std::move(shape));
    } else {
        shape->level = 1;
        const uint32_t storyNumber = storyKind_ == kStoryHeaderFooter ? headerFooterSlot_ : 0;
        // The position passed is one past the text so far: with 10 characters in the story it is
        // 11.
        shape->SetChildSpace(storyKind_, storyNumber, sections_.CurrentIndex(),
                             CurrentTextLength() + 1);
        if ((flags & CFIShape::kInline) == 0) {
            shape->flags |= CFIShape::kFloating;
            if (StoreInTable()) shape->flags |= CFIShape::kInTable;
        }
        topShape_ = std::move(shape);
    }
    SetCurrentShape(raw);
}

// Keeps currentShape_, parentShape_ and currentObject_ in step. They own nothing, so whoever
// removes a current shape must reset them.
void CImport::SetCurrentShape(CFIShape* shape) {
    currentObject_ = nullptr;
    currentShape_ = shape;
    if (shape != nullptr) {
        parentShape_ = shape->parent;
        currentObject_ = shape->object.get();
    } else {
        parentShape_ = nullptr;
    }
}

// Takes a shape out of its parent's list, or out of topShape_, which may free it; callers must
// read what they need from it first.
void CImport::DiscardShape(CFIShape* shape) {
    if (shape == nullptr) return;
    if (shape == currentShape_) {
        // parentShape_ is left as it was, so an EndVmlShape that finds no current shape can still
        // go back to the parent.
        currentShape_ = nullptr;
        currentObject_ = nullptr;
    }
    CFIShape* parent = shape->parent;
    if (parent == nullptr) {
        if (shape == topShape_.get()) topShape_.reset();
        return;
    }
    ShapeList& children = parent->children;
    if (children.empty()) return;
    auto it = children.end();
    const uint32_t index = shape->indexInParent;
    // indexInParent counts from 1, so index 3 is children[2]. The entry is compared with the shape
    // itself, and a stale index falls back to a search of the list.
    if (index >= 1 && index <= children.size() && children[index - 1].get() == shape) {
        it = children.begin() + (index - 1);
    } else {
        it = std::find_if(children.begin(), children.end(),
                          [shape](const std::shared_ptr<CFIShape>& c) { return c.get() == shape; });
    }
    if (it == children.end()) return;
    // Worked out before the erase, which invalidates the iterator.
    const bool last = it + 1 == children.end();
    // The entry may hold the last reference: keep it until the list is mended.
    std::shared_ptr<CFIShape> keep = std::move(*it);
    children.erase(it);
    keep->parent = nullptr;
    // Removing the second of four children leaves the numbers of the third and fourth one too
    // high; removing the last leaves the others right.
    if (!last) parent->RenumberChildren();
}

// Marks the shape as ignored when its name is an ignore marker. EndVmlShape and EmitShape do not
// list a top shape so marked.
void CImport::CheckShapeName() {
    CFIShape* shape = currentShape_;
    if (shape == nullptr || (shape->flags & CFIShape::kNameTested) != 0) return;
    // Set even when there is no name, so the test runs once and a name assigned later is not
    // looked at.
    shape->flags |= CFIShape::kNameTested;
    if (shape->nameId == 0) return;
    const CStringTable& names = DocumentStrings();
    // Name ids run from 1 to Count(); 0 means no name and a larger id is passed over.
    if (shape->nameId <= names.Count() && IsIgnoreMarkerName(names.At(shape->nameId))) {
        shape->flags |= CFIShape::kIgnored;
    }
}

// Settles fill and placement once the shape's properties are in. It needs a current shape, which
// EndVmlShape checks before the call.
void CImport::FinishVmlShape() {
    CheckShapeName();
    CFIShape& shape = *currentShape_;
    constexpr uint32_t kPictureFrame = 75;
    if (shape.vmlShapeType != kPictureFrame && shape.kind != CObject::kPicture &&
        shape.kind != CObject::kOleObject && (shape.flags & CFIShape::kHasFill) != 0 &&
        shape.floatingObject != nullptr && (shape.fillType == 1 || shape.fillType == 2)) {
        // Fill types 1 and 2 are dropped together with their object here; picture frames, pictures
        // and OLE objects are exempt and keep theirs.
        shape.fillType = 0;
        shape.flags &= ~CFIShape::kHasFill;
        shape.floatingObject.reset();
    }
    if ((shape.flags & CFIShape::kPlacedInline) == 0 && shape.parent == nullptr &&
        shape.left == 0 && shape.top == 0) {
        constexpr uint32_t kCharacter = 3, kLine = 3;
        const bool atCharacter =
            shape.horizontalReference == kCharacter && shape.verticalReference == kLine;
        // The masked comparison holds only when kTopGraphicFrame is set and kWrapGiven is clear,
        // so a frame with a wrap of its own is not moved inline by this test.
        const bool graphicFrame =
            (shape.flags & (CFIShape::kTopGraphicFrame | CFIShape::kWrapGiven)) ==
            CFIShape::kTopGraphicFrame;
        if (atCharacter || graphicFrame) shape.flags |= CFIShape::kPlacedInline;
    }
    // Has to follow the fill removal above, so that a dropped fill loses its colour too. With a
    // fill, 0xFF8040 stays, while 0x1000000 no longer fits 24 bits and becomes 0x80000000.
    if (shape.fillColour != 0x80000000u &&
        ((shape.flags & CFIShape::kHasFill) == 0 || shape.fillColour >= 0x1000000u)) {
        shape.fillColour = 0x80000000u;
    }
}

// Finishes the current shape, keeps it if its anchor fits or else discards it, and makes its
// parent current in both cases.
void CImport::EndVmlShape() {
    CFIShape* shape = currentShape_;
    // Read before DiscardShape, which clears the shape's parent and may free the shape.
    CFIShape* parent = shape != nullptr ? shape->parent : parentShape_;
    bool kept = false;
    if (shape != nullptr) {
        FinishVmlShape();
        if (CheckAnchorFits(*shape)) {
            kept = true;
            // The store is given the top shape, whose tree holds the nested ones, so a shape
            // inside a group is kept without an entry of its own.
            if ((shape->level == 1 || (parent != nullptr && parent == textBoxShape_)) &&
                topShape_ != nullptr && (topShape_->flags & CFIShape::kIgnored) == 0 &&
                store_ != nullptr) {
                store_->shapes.push_back(topShape_);
            }
        }
    }
    if (!kept) DiscardShape(shape);
    SetCurrentShape(parent);
}

void CImport::ApplySolidFillColour(ooxml::EG_FillProperties& fill) {
    CFIShape* shape = currentShape_;
    if (shape == nullptr || fill.solidFill == nullptr) return;
    ColourValue& colour = fill.solidFill->colour;
    shape->fillColour = colour.DefaultTo(theme_.DrawingBaseColour(), kFullAlpha);
    // Opacity is a 16.16 fraction: an alpha of 50000 out of 100000 gives 0x8000, and full alpha
    // gives 0x10000. Alpha is read after DefaultTo, which is handed the full value as its default.
    shape->opacity = colour.alpha < kFullAlpha
                         ? static_cast<uint32_t>(MulDiv(0x10000, static_cast<int32_t>(colour.alpha),
                                                        static_cast<int32_t>(kFullAlpha)))
                         : 0x10000u;
}

// Reduces any fill to none or one solid colour and writes that choice back into `fill`, so the
// DrawingML and the host fields agree.
void CImport::ApplyShapeFill(ooxml::EG_FillProperties& fill) {
    CFIShape* shape = currentShape_;
    if (shape == nullptr) return;
    shape->flags |= CFIShape::kHasFill;
    if (fill.choice < 0) fill.choice = Code(ElementCode::noFill);
    if (fill.choice == Code(ElementCode::noFill)) {
        shape->flags &= ~CFIShape::kHasFill;
        return;
    }
    if (fill.choice == Code(ElementCode::gradFill)) {
        SolidFromGradient(fill);
    } else if (fill.choice != Code(ElementCode::solidFill) || fill.solidFill == nullptr) {
        // Picture, pattern and group fills show the default colour.
        ooxml::SetFillChoiceSolid(fill);
    }
    ApplySolidFillColour(fill);
}

// Fills the gaps in the line's properties in place and derives the host's colour, width and
// compound code from the result.
void CImport::ApplyShapeLine(ooxml::CT_LineProperties& line) {
    CFIShape* shape = currentShape_;
    if (shape == nullptr) return;
    shape->flags |= CFIShape::kHasLine;
    ooxml::EG_FillProperties& fill = line.fill;
    if (fill.choice < 0) fill.choice = Code(ElementCode::noFill);
    const uint32_t base = theme_.DrawingBaseColour();
    if (fill.choice == Code(ElementCode::noFill)) {
        shape->flags &= ~CFIShape::kHasLine;
    } else if (fill.choice == Code(ElementCode::solidFill) && fill.solidFill != nullptr) {
        const uint32_t rgb = fill.solidFill->colour.DefaultTo(base, kFullAlpha);
        if (rgb != kColourUnset) shape->lineColour = rgb;
    } else {
        if (fill.choice == Code(ElementCode::gradFill)) {
            SolidFromGradient(fill);
        } else {
            ooxml::SetFillChoiceSolid(fill);
        }
        fill.solidFill->colour.DefaultTo(base, kFullAlpha);
    }
    // A custom dash is left alone; anything else ends as a preset dash, solid unless a preset was
    // given.
    if (line.dash != Code(ElementCode::custDash)) {
        if (line.dash != Code(ElementCode::prstDash)) {
            line.dash = Code(ElementCode::prstDash);
            line.prstDash = kDashSolid;
        } else if (line.prstDash < 0) {
            line.prstDash = kDashSolid;
        }
    }
    // A missing or unknown join becomes round; a miter join keeps its own limit if it has one.
    if (line.join != Code(ElementCode::bevel) && line.join != Code(ElementCode::miter) &&
        line.join != Code(ElementCode::round)) {
        line.join = Code(ElementCode::round);
    } else if (line.join == Code(ElementCode::miter) && line.lim == ooxml::kUnsetU32) {
        line.lim = kDefaultMiterLimit;
    }
    for (ooxml::CT_LineEndProperties* end : {&line.headEnd, &line.tailEnd}) {
        if (end->type < 0) end->type = kLineEndNone;
        if (end->w < 0) end->w = kLineEndMedium;
        if (end->len < 0) end->len = kLineEndMedium;
    }
    if (line.cap < 0) line.cap = kCapFlat;
    if (line.algn < 0) line.algn = kAlignCentre;
    // Must precede the conversion: the default of 9525 EMU comes out as 15 twips.
    if (line.w < 0) line.w = kDefaultLineWidth;
    shape->lineWidth = static_cast<uint32_t>(TwipsOf(line.w));
    // Also guards the table index below: any value outside 0 to 4 becomes 1 (sng), which maps to
    // host code 0.
    if (line.cmpd < 0 || line.cmpd > 4) line.cmpd = kCompoundSingle;
    shape->lineCompound = kHostCompound[line.cmpd];
}

// DrawingML shapes are matched by their id, others by the id of their name.
void CImport::AttachOleObjectToShape(CObject& object, const CFIShape& shape) {
    const bool drawingML = (shape.flags & CFIShape::kSecondIdKey) != 0;
    AttachPendingOleObject(object, drawingML ? shape.id : shape.nameId, drawingML);
}

// Moves the first waiting OLE object with this key and origin into `object`. Both must match,
// since a shape id and a name id can be the same number.
void CImport::AttachPendingOleObject(CObject& object, uint32_t key, bool drawingML) {
    // A key of 0 is a missing name and matches nothing, but is accepted as a DrawingML id.
    if (pendingOleObjects_.empty() || (key == 0 && !drawingML)) return;
    const auto it = std::find_if(pendingOleObjects_.begin(), pendingOleObjects_.end(),
                                 [&](const std::shared_ptr<COleObject>& o) {
                                     return o != nullptr && o->shapeId == key &&
                                            o->isDrawingML == drawingML;
                                 });
    if (it == pendingOleObjects_.end()) return;
    // The move empties the entry, which is then erased, so an object is handed to one shape only.
    object.oleObject = std::move(*it);
    pendingOleObjects_.erase(it);
}

// Puts a shape into the story: an inline one as character 1 with its object listed in the store, a
// floating one or a text frame as an entry in the store's shapes.
void CImport::EmitShape(CFIShape& shape, const std::shared_ptr<CFIShape>& entry) {
    if (store_ == nullptr || shape.object == nullptr) return;
    CObject& object = *shape.object;
    const bool textFrame = shape.kind == CObject::kTextFrame;
    if ((shape.flags & CFIShape::kFloating) == 0 && !textFrame) {
        // A link run is opened only when no field run is active, and is closed below once the
        // character is in.
        const bool hyperlink = !FieldRunActive() && !object.hyperlink.empty();
        if (hyperlink) BeginHyperlinkRun(1, object.hyperlink);
        AppendChar(u'\x0001', true);
        // Read after the append, so the position counts the object's own character.
        const uint32_t position = CurrentTextLength();
        shape.SetStoryIndex(position);
        object.anchorPosition = position;
        object.hyperlink.clear();
        store_->objects.push_back(shape.object);
        if (hyperlink) ClearFieldRunState();
        return;
    }
    // An inline text frame gets an anchor in the text and then goes on to be listed like a
    // floating shape.
    if (textFrame && (shape.flags & CFIShape::kInline) != 0) {
        shape.anchorFlags |= CFIShape::kAnchorWritten;
        AppendObjectAnchor();
        shape.SetStoryIndex(CurrentTextLength());
    }
    object.anchorPosition = shape.anchorPosition;
    shape.floatingObject = shape.object;
    if (entry != nullptr && (entry->flags & CFIShape::kIgnored) == 0) store_->shapes.push_back(entry);
}

void CImport::EmitShape(CFIShape& shape) {
    EmitShape(shape, topShape_);
}

bool CImport::CheckAnchorFits(CFIShape& shape) {
    const SectionRecord* section = sections_.Current();
    // Without a section the page counts as 15840 twips high, 11 inches at 1440 to the inch. The
    // cap keeps a huge height from turning negative in the cast.
    const uint32_t pageHeight = section != nullptr ? section->pageHeight : 15840;
    return shape.CheckAnchorFits(static_cast<int32_t>(std::min<uint32_t>(pageHeight, INT32_MAX)));
}

}  // namespace mw
