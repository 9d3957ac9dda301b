// pic:pic: a picture, directly in a:graphicData or inside a group or canvas.
// Its shape becomes a host picture object whose data is the image part that
// a:blip names; at its end the picture is committed and, unless a container
// holds it, emitted into the story. Also the blip fill reader that shape
// fills share.
#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_reader_util.h"
#include "import/drawing/dml_shape_state.h"
#include "xml/image_types.h"

namespace mw {

using namespace ooxml;
using namespace dmlread;

namespace {

using A = AttributeCode;
using E = ElementCode;

constexpr int32_t kNsR = static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships);
constexpr int32_t kNsRStrict = static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships);
constexpr int32_t kNsPic = static_cast<int32_t>(NamespaceId::kDrawingmlPicture);
constexpr int32_t kNsPicStrict = static_cast<int32_t>(NamespaceId::kStrictDrawingmlPicture);

bool IsPictureNamespace(int32_t ns) { return ns == kNsPic || ns == kNsPicStrict; }

constexpr std::u16string_view kTileFlips[] = {u"none", u"x", u"xy", u"y"};
constexpr std::u16string_view kRectAlignments[] = {u"b", u"bl", u"br", u"ctr", u"l",
                                                   u"r", u"t",  u"tl", u"tr"};

}  // namespace

CT_Picture* CImport::CurrentPictureModel() const {
    if (currentShape_ == nullptr || currentShape_->drawing == nullptr) return nullptr;
    return currentShape_->drawing->pictureModel.get();
}

void CImport::OnGraphicDataPicture() {
    if (IsPictureNamespace(CurrentNs()) && CurrentIs(E::pic)) BeginPicture(true);
}

bool CImport::BeginContainedShape(bool top, uint32_t topFlags, ElementHandler end) {
    if (!top) {
        BeginShape(CFIShape::kSecondIdKey);
    } else if (currentShape_ == nullptr) {
        BeginShape(topFlags);
    }
    if ((currentShape_->flags & CFIShape::kIgnored) != 0) {
        PushEndHandler(end);
        return false;
    }
    return true;
}

void CImport::BeginPicture(bool top) {
    constexpr uint32_t kTopPicture = CFIShape::kSecondIdKey | CFIShape::kTopGraphicFrame;
    if (!BeginContainedShape(top, kTopPicture, &CImport::EndPicture)) return;
    CFIShape& shape = *currentShape_;
    ShapeDrawingState& state = DrawingStateOf(shape);
    state.pictureModel = MakePicture();
    state.elementCode = static_cast<int32_t>(E::pic);
    shape.flags &= ~CFIShape::kHasLine;
    shape.kind = CObject::kPicture;
    if (shape.object != nullptr) shape.object->kind = CObject::kPicture;
    PushHandlerPair(&CImport::OnPictureChild, &CImport::EndPicture);
}

void CImport::OnPictureChild() {
    CT_Picture* p = CurrentPictureModel();
    if (p == nullptr) return;
    const int32_t ns = CurrentNs();
    const bool pic = IsPictureNamespace(ns);
    if (pic && CurrentIs(E::nvPicPr)) {
        PushHandlerPair(&CImport::OnPictureNonVisualChild, &CImport::PopHandler);
    } else if (pic && CurrentIs(E::blipFill)) {
        BeginBlipFill(p->blipFill);
    } else if (CurrentIs(E::spPr) &&
               (pic || ns == static_cast<int32_t>(NamespaceId::kDrawingmlMain))) {
        BeginShapeProperties(p->spPr);
    }
}

void CImport::OnPictureNonVisualChild() {
    CT_Picture* p = CurrentPictureModel();
    if (p == nullptr || !IsPictureNamespace(CurrentNs())) return;
    if (CurrentIs(E::cNvPr)) {
        BeginNonVisualProps(p->cNvPr);
    } else if (CurrentIs(E::cNvPicPr)) {
        while (NextAttribute()) {
            if (cursor_.ns == cursor_.elementNs &&
                cursor_.code == static_cast<int32_t>(A::preferRelativeResize)) {
                p->preferRelativeResize = FlagValue(cursor_.value);
            }
        }
        PushHandlerPair(&CImport::OnPictureNonVisualPropsChild, &CImport::PopHandler);
    }
}

void CImport::OnPictureNonVisualPropsChild() {
    if (!IsDrawingmlNamespace(CurrentNs())) return;
    if (CurrentIs(E::picLocks)) {
        ReadPictureLocks();
    } else if (CurrentIs(E::extLst)) {
        BeginExtensionList();
    }
}

void CImport::ReadPictureLocks() {
    CT_Picture* p = CurrentPictureModel();
    if (p == nullptr) return;
    while (NextAttribute()) {
        if (cursor_.ns == cursor_.elementNs)
            SetLock(p->picLocks, static_cast<AttributeCode>(cursor_.code), cursor_.value);
    }
    ApplyMoveResizeLocks(*currentShape_, nullptr, p->picLocks.noMove, p->picLocks.noResize);
}

// ---------------------------------------------------------------------------
// Blip fills

void CImport::BeginBlipFill(CT_BlipFillProperties& fill) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        if (cursor_.code == static_cast<int32_t>(A::dpi)) {
            uint32_t v = 0;
            if (ParseUInt32(cursor_.value, &v)) fill.dpi = v;
        } else if (cursor_.code == static_cast<int32_t>(A::rotWithShape)) {
            bool v = false;
            if (ParseXsdBoolean(cursor_.value, &v)) fill.rotWithShape = v ? 1 : 0;
        }
    }
    drawingReader_.Push(&fill, DmlModelKind::kBlipFill);
    PushHandlerPair(&CImport::OnBlipFillChild, &CImport::EndDrawingModel);
}

void CImport::OnBlipFillChild() {
    auto* fill = drawingReader_.TopFor<CT_BlipFillProperties>(DmlModelKind::kBlipFill, CurrentNs());
    if (fill == nullptr) return;
    switch (static_cast<E>(CurrentCode())) {
        case E::blip:
            BeginBlip(ResetBlip(*fill));
            return;
        case E::srcRect:
            fill->srcRect = CT_RelativeRect{0, 0, 0, 0};
            ReadRelativeRect(fill->srcRect);
            return;
        case E::stretch:
            fill->fillMode = static_cast<int32_t>(E::stretch);
            PushHandlerPair(&CImport::OnStretchChild, &CImport::PopHandler);
            return;
        case E::tile:
            fill->fillMode = static_cast<int32_t>(E::tile);
            ReadTile(fill->tile);
            return;
        default:
            return;
    }
}

void CImport::BeginBlip(CT_Blip& blip) {
    ReadBlipRelationships(blip.embed, blip.link);
    PushHandlerPair(&CImport::OnBlipChild, &CImport::PopHandler);
}

void CImport::ReadBlipRelationships(std::u16string& embed, std::u16string& link) {
    while (NextAttribute()) {
        if (cursor_.ns != kNsR && cursor_.ns != kNsRStrict) continue;
        if (cursor_.code == static_cast<int32_t>(A::embed)) embed = cursor_.value;
        if (cursor_.code == static_cast<int32_t>(A::link)) link = cursor_.value;
    }
}

// Of a:blip only the extension list is read: it may hold the SVG picture
// that the blip's own picture stands in for.
void CImport::OnBlipChild() {
    if (IsDrawingmlNamespace(CurrentNs()) && CurrentIs(E::extLst)) BeginExtensionList();
}

void CImport::ReadSvgBlip() {
    if (CurrentNs() != static_cast<int32_t>(NamespaceId::kDrawing2016SVGMain) ||
        !CurrentIs(E::svgBlip))
        return;
    auto* fill = drawingReader_.Top<CT_BlipFillProperties>(DmlModelKind::kBlipFill);
    if (fill == nullptr || fill->blip == nullptr) return;
    ReadBlipRelationships(fill->blip->svgEmbed, fill->blip->svgLink);
}

void CImport::OnStretchChild() {
    auto* fill = drawingReader_.TopFor<CT_BlipFillProperties>(DmlModelKind::kBlipFill, CurrentNs());
    if (fill != nullptr && CurrentIs(E::fillRect)) {
        ReadRelativeRect(fill->fillRect);
    }
}

void CImport::ReadTile(CT_TileInfoProperties& tile) {
    while (NextAttribute()) {
        if (cursor_.ns != cursor_.elementNs) continue;
        int64_t emu = 0;
        int32_t pct = 0;
        switch (static_cast<A>(cursor_.code)) {
            case A::tx:
                if (ParseEmuOrMeasure(cursor_.value, &emu)) tile.tx = emu;
                break;
            case A::ty:
                if (ParseEmuOrMeasure(cursor_.value, &emu)) tile.ty = emu;
                break;
            case A::sx:
                if (ParseSignedPercentage(cursor_.value, &pct)) tile.sx = pct;
                break;
            case A::sy:
                if (ParseSignedPercentage(cursor_.value, &pct)) tile.sy = pct;
                break;
            case A::flip: {
                const int32_t i = IndexOf(kTileFlips, cursor_.value);
                if (i >= 0) tile.flip = i;
                break;
            }
            case A::algn: {
                const int32_t i = IndexOf(kRectAlignments, cursor_.value);
                if (i >= 0) tile.algn = i;
                break;
            }
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// The end of pic:pic

bool CImport::CompletePicture() {
    CFIShape* s = currentShape_;
    CObject* o = currentObject_;
    CT_Picture* p = CurrentPictureModel();
    if (s == nullptr || o == nullptr || p == nullptr || (s->flags & CFIShape::kIgnored) != 0) {
        return false;
    }
    if (s->id == 0 && !ApplyNonVisualIdentity(*s, *o, p->cNvPr)) return false;
    ApplyMoveResizeLocks(*s, o, p->picLocks.noMove, p->picLocks.noResize);
    const std::shared_ptr<CT_Blip>& blip = p->blipFill.blip;
    if (blip == nullptr) return true;
    o->contentType = blip->contentType;
    // An embedded part first; an external or unusable embed falls back on
    // the link, which is only named, never opened.
    if ((!blip->embed.empty() && ReadPictureRelationship(*o, blip->embed, 1)) ||
        (!blip->link.empty() && ReadPictureRelationship(*o, blip->link, 0))) {
        LoadObjectPicture(*o);
    }
    // The SVG's relationship says whether it is embedded or linked.
    const std::u16string& svgId = !blip->svgEmbed.empty() ? blip->svgEmbed : blip->svgLink;
    if (!svgId.empty()) TakeSvgPicture(*o, svgId);
    return true;
}

void CImport::TakeSvgPicture(CObject& o, std::u16string_view svgId) {
    // The fallback must be an embedded part of a type the record can name;
    // a linked or made picture stays the picture, without the SVG.
    const char* letters = PictureTypeLetters(o.contentType);
    std::u16string extension;
    if (o.partName.empty() || !o.linkName.empty() || o.pictureLength == 0 ||
        !o.PictureData().Empty() || letters == nullptr ||
        ImageTypeFromExtensionA(letters, extension) == kNoContentType)
        return;
    // An embedded SVG part, or a linked one: its target is kept, never opened.
    CObject svg;
    uint32_t svgLength = 0;
    if (ReadPictureRelationship(svg, svgId, 1)) {
        if (svg.contentType != static_cast<int32_t>(ContentTypeId::kImageSvg)) return;
        Part part;
        if (!OpenPart(svg.partName, part) || part.UncompressedSize() == 0) return;
        svgLength = part.UncompressedSize();
    } else if (!ReadPictureRelationship(svg, svgId, 0) ||
               (svg.flags & CObject::kUnknownFormatLink) != 0) {
        return;
    }
    o.fallbackPartName = std::move(o.partName);
    o.fallbackLength = o.pictureLength;
    o.fallbackContentType = o.contentType;
    o.partName = std::move(svg.partName);
    o.linkName = std::move(svg.linkName);
    o.pictureLength = svgLength;
    o.contentType = static_cast<int32_t>(ContentTypeId::kImageSvg);
    o.flags &= ~CObject::kHasPlaceableHeader;
}

void CImport::EndPicture() {
    CFIShape* s = currentShape_;
    CFIShape* parent = s != nullptr ? s->parent : nullptr;
    if (s != nullptr && (s->flags & CFIShape::kIgnored) == 0 && CompletePicture()) {
        s->ApplyDefaults();
        CObject& o = *s->object;
        if ((s->flags & CFIShape::kFloating) != 0 && !CheckAnchorFits(*s)) {
            DiscardShape(s);
        } else if (s->kind == CObject::kPicture && o.partName.empty() && o.linkName.empty()) {
            // A picture without data is not shown.
        } else {
            if (o.oleObject == nullptr) AttachOleObjectToShape(o, *s);
            if ((s->flags & CFIShape::kInGroup) == 0) EmitShape(*s);
        }
    } else {
        DiscardShape(s);
    }
    SetCurrentShape(parent);
}

}  // namespace mw
