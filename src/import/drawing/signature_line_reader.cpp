// The signature-line elements of the import: o:signatureline inside a VML
// shape and the signatureLine element of the drawing 2012 namespace inside
// an a:ext of a picture. Both make the current shape and its object a
// signature line whose signer text goes into the document's strings.
#include "import/core/cimport.h"
#include "import/drawing/signature_line.h"

namespace mw {

void CImport::ReadSignatureLine() {
    CFIShape* shape = currentShape_;
    if (shape == nullptr) return;
    // The picture read before the element already left the shape's own
    // reference for its floating object; the line is that picture.
    CObject* object = currentObject_ != nullptr       ? currentObject_
                      : shape->object != nullptr       ? shape->object.get()
                                                       : shape->floatingObject.get();
    if (shape->storyKind != kStoryMain) {
        if (object != nullptr) object->flags |= CObject::kNeedsBlankMetafile;
        return;
    }
    SignatureLine line;
    while (NextAttribute()) line.TakeAttribute(static_cast<AttributeCode>(cursor_.code), cursor_.value);
    if (!line.isSignatureLine) return;
    // The text is the object's second name: the record writer moves it
    // into the block's string table with the name.
    const uint32_t id = ObjectSecondNames().Add(line.Text());
    shape->signatureTextId = id;
    shape->kind = CObject::kSignatureLine;
    if (object != nullptr) {
        object->kind = CObject::kSignatureLine;
        object->signatureTextId = id;
        object->secondNameId = id;
    }
}

void CImport::OnSignatureLineElement() {
    if (CurrentNs() == static_cast<int32_t>(NamespaceId::kDrawing2012Main) &&
        CurrentIs(ElementCode::signatureLine)) {
        ReadSignatureLine();
    }
}

}  // namespace mw
