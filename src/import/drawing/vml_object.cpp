// Embedded objects (w:object): the original size, the VML shape or drawing
// that shows the object's picture, and o:OLEObject or w:objectEmbed naming
// the embedded part. The embedded object becomes a COleObject attached to the
// picture object of its shape, or kept pending until that shape's picture is
// read.
#include <algorithm>

#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"

namespace mw {
namespace {

using A = AttributeCode;
using E = ElementCode;

constexpr int32_t kNsVml = static_cast<int32_t>(NamespaceId::kUrnVml);
constexpr int32_t kNsOffice = static_cast<int32_t>(NamespaceId::kUrnOfficeOffice);

bool Is(int32_t code, A a) {
    return code == static_cast<int32_t>(a);
}

bool IsRelationshipsNs(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships);
}

bool IsOleObjectRelationship(int32_t type) {
    return type == static_cast<int32_t>(RelationshipTypeId::kOleObject) ||
           type == static_cast<int32_t>(RelationshipTypeId::kStrictOleObject);
}

// An embedded package (a workbook, document or presentation as a zip).
bool IsPackageRelationship(int32_t type) {
    return type == static_cast<int32_t>(RelationshipTypeId::kPackage) ||
           type == static_cast<int32_t>(RelationshipTypeId::kStrictPackage);
}

bool Attachable(const COleObject& ole) {
    return ole.type == 0 && ole.drawAspect == 0 &&
           (IsOleObjectRelationship(ole.relationshipType) ||
            IsPackageRelationship(ole.relationshipType)) &&
           !ole.partName.empty();
}

// Embedded objects waiting for their shapes; further ones are dropped, so
// that matching stays linear in the document.
constexpr size_t kMaxPendingOleObjects = 256;

// The first shape of the trees in `list` from `start` on that the object's
// key names: the numeric id of a DrawingML shape, or the name id of another
// shape.
CFIShape* FindOleShape(const ShapeList& list, size_t start, const COleObject& ole) {
    std::vector<CFIShape*> pending;
    for (size_t k = list.size(); k > start; --k) pending.push_back(list[k - 1].get());
    while (!pending.empty()) {
        CFIShape* s = pending.back();
        pending.pop_back();
        if (s == nullptr) continue;
        const bool drawingML = (s->flags & CFIShape::kSecondIdKey) != 0;
        if (drawingML == ole.isDrawingML &&
            (drawingML ? s->id == ole.shapeId : s->nameId == ole.shapeId))
            return s;
        for (auto it = s->children.rbegin(); it != s->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

}  // namespace

void CImport::BeginObject() {
    pendingObjectSize_ = {0, 0};
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        uint32_t twips = 0;
        if (Is(cursor_.code, A::dxaOrig) && ParseTwipsMeasure(cursor_.value, &twips)) {
            pendingObjectSize_[0] = twips;
        } else if (Is(cursor_.code, A::dyaOrig) && ParseTwipsMeasure(cursor_.value, &twips)) {
            pendingObjectSize_[1] = twips;
        }
    }
    vmlFlags_ |= kVmlInObject;
    pictFloatingStart_ = store_ != nullptr ? store_->shapes.size() : 0;
    pictObjectStart_ = store_ != nullptr ? store_->objects.size() : 0;
    PushHandlerPair(&CImport::OnObjectChild, &CImport::EndPict);
}

void CImport::OnObjectChild() {
    const int32_t ns = CurrentNs();
    if (ns == kNsVml) {
        switch (static_cast<E>(CurrentCode())) {
            case E::shape:
                BeginVmlShape(0, true);
                return;
            case E::rect:
                BeginVmlShape(1, false);
                return;
            case E::roundrect:
                BeginVmlShape(2, false);
                return;
            case E::oval:
                BeginVmlShape(3, false);
                return;
            case E::shapetype:
                BeginVmlShapeType();
                return;
            default:
                return;
        }
    }
    if (IsWordmlNamespace(ns)) {
        if (CurrentIs(E::drawing)) {
            OnDrawing();
        } else if (CurrentIs(E::objectEmbed)) {
            ReadObjectEmbed();
        }
        return;
    }
    if (ns == kNsOffice && CurrentIs(E::OLEObject)) ReadOleObject();
}

void CImport::ReadOleRelationship(COleObject& ole, std::u16string_view id) {
    if (id.empty()) return;
    size_t position = 0;
    if (!FindRelationship(id, &position)) return;
    const RelationshipRecord& r = partRelationships_[position];
    if (r.targetMode != kTargetInternal) return;
    ole.relationshipType =
        r.type >= 0 && r.type < static_cast<int32_t>(kRelationshipTypeCount) ? r.type : -1;
    if (!IsOleObjectRelationship(ole.relationshipType) && !IsPackageRelationship(ole.relationshipType))
        return;
    // The part is taken whatever its registered content type: embeddings
    // are often registered by their server's own type (application/msword,
    // application/vnd.ms-excel, application/vnd.visio, a spreadsheet
    // package). Whether the bytes are a compound file (or, for a package, a
    // zip) the host can keep is tested when the storage is made.
    std::u16string target = r.target;
    ResolveRelationshipTarget(target);
    if (!target.empty()) ole.partName = std::move(target);
}

void CImport::ReadObjectEmbed() {
    std::shared_ptr<COleObject> ole = MakeCOleObject(true);
    ole->type = 0;
    bool keyed = false;
    while (NextAttribute()) {
        const int32_t code = cursor_.code;
        if (IsWordmlNamespace(cursor_.ns)) {
            if (Is(code, A::drawAspect)) {
                ole->drawAspect = cursor_.value == u"content" ? 0 : cursor_.value == u"icon" ? 1 : -1;
            } else if (Is(code, A::progId)) {
                ole->progId = cursor_.value;
            } else if (Is(code, A::shapeId)) {
                uint32_t id = 0;
                keyed = ParseUInt32(cursor_.value, &id);
                if (keyed) ole->shapeId = id;
            }
        } else if (IsRelationshipsNs(cursor_.ns) && Is(code, A::id)) {
            ReadOleRelationship(*ole, cursor_.value);
        }
    }
    // An object whose shape id is no number names no shape: it would only
    // meet an unrelated shape by the key 0.
    if (keyed && Attachable(*ole)) AttachOleObject(std::move(ole));
}

void CImport::ReadOleObject() {
    std::shared_ptr<COleObject> ole = MakeCOleObject(false);
    while (NextAttribute()) {
        const int32_t code = cursor_.code;
        if (cursor_.ns == kNsOffice || cursor_.ns == cursor_.elementNs) {
            if (Is(code, A::DrawAspect)) {
                ole->drawAspect = cursor_.value == u"Content" ? 0 : cursor_.value == u"Icon" ? 1 : -1;
                continue;
            }
            if (Is(code, A::ShapeID)) {
                ole->shapeId = cursor_.value.empty() ? 0 : ObjectNames().Add(cursor_.value);
                continue;
            }
            if (Is(code, A::ProgID)) {
                ole->progId = cursor_.value;
                continue;
            }
            if (Is(code, A::Type)) {
                ole->type = cursor_.value == u"Embed" ? 0 : cursor_.value == u"Link" ? 1 : -1;
                continue;
            }
        }
        if (IsRelationshipsNs(cursor_.ns) && Is(code, A::id)) ReadOleRelationship(*ole, cursor_.value);
    }
    if (ole->shapeId != 0 && Attachable(*ole)) AttachOleObject(std::move(ole));
}

void CImport::AttachOleObject(std::shared_ptr<COleObject> ole) {
    // The shape that shows an object is one of the current w:pict or
    // w:object; searching only those keeps a document of many objects and
    // shapes from being walked once per object.
    if (store_ != nullptr && !store_->shapes.empty()) {
        CFIShape* shape = FindOleShape(store_->shapes,
                                       std::min(pictFloatingStart_, store_->shapes.size()), *ole);
        if (shape != nullptr) {
            if (shape->floatingObject != nullptr && shape->floatingObject->oleObject == nullptr) {
                shape->floatingObject->oleObject = std::move(ole);
            } else if (pendingOleObjects_.size() < kMaxPendingOleObjects) {
                pendingOleObjects_.push_back(std::move(ole));
            }
            return;
        }
    }
    if (ole->isDrawingML && store_ != nullptr) {
        const StoryObjectList& inlineObjects = store_->objects;
        for (size_t k = std::min(pictObjectStart_, inlineObjects.size()); k < inlineObjects.size(); ++k) {
            auto* object = dynamic_cast<CObject*>(inlineObjects[k].get());
            if (object != nullptr && object->id == ole->shapeId) {
                if (object->oleObject == nullptr) {
                    object->oleObject = std::move(ole);
                    return;
                }
                break;
            }
        }
    }
    if (pendingOleObjects_.size() < kMaxPendingOleObjects) pendingOleObjects_.push_back(std::move(ole));
}

}  // namespace mw
