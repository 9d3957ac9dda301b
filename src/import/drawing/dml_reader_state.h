// The state of the DrawingML readers during a parse: the stack of model
// records that the open elements read into. A reader that starts an element
// pushes its record with the element's child handler; the element's end pops
// it. Records on the stack are held by their owners (a shape, the theme);
// a record is never moved while an element reading into it is open.
#pragma once

#include <cstdint>
#include <vector>

#include "xml/name_tables.h"

namespace mw {

// Whether `ns` (a NamespaceId) is DrawingML main, Transitional or Strict.
constexpr bool IsDrawingmlNamespace(int32_t ns) {
    return ns == static_cast<int32_t>(NamespaceId::kDrawingmlMain) ||
           ns == static_cast<int32_t>(NamespaceId::kStrictDrawingmlMain);
}

// What a stack entry points to.
enum class DmlModelKind : uint8_t {
    kShapeProperties,     // ooxml::CT_ShapeProperties
    kTransform,           // ooxml::CT_Transform2D
    kPresetGeometry,      // ooxml::CT_PresetGeometry2D
    kGuideList,           // ooxml::CT_GeomGuideList
    kCustomGeometry,      // ooxml::CT_CustomGeometry2D
    kAdjustHandleList,    // ooxml::CT_AdjustHandleList
    kAdjustPoint,         // ooxml::CT_AdjPoint2D (the pos of a handle or site)
    kConnectionSiteList,  // ooxml::CT_ConnectionSiteList
    kPathList,            // ooxml::CT_CustomGeometry2D (its pathLst)
    kPath,                // ooxml::CT_Path2D
    kGradient,            // ooxml::CT_GradientFillProperties
    kGradientStopList,    // ooxml::CT_GradientStopList
    kShade,               // ooxml::EG_ShadeProperties
    kPattern,             // ooxml::CT_PatternFillProperties
    kLine,                // ooxml::CT_LineProperties
    kDashStopList,        // ooxml::CT_DashStopList
    kNonVisualProps,      // ooxml::CT_NonVisualDrawingProps
    kBlipFill,            // ooxml::CT_BlipFillProperties
    kBodyProperties,      // ooxml::CT_TextBodyProperties
    kGroupProperties,     // ooxml::CT_GroupShapeProperties
    kGroupTransform,      // ooxml::CT_GroupTransform2D
    kFill,                // ooxml::EG_FillProperties (a canvas background)
};

class DrawingReaderState {
  public:
    void Push(void* model, DmlModelKind kind) { frames_.push_back({model, kind}); }
    void Pop() {
        if (!frames_.empty()) frames_.pop_back();
    }
    void Clear() { frames_.clear(); }
    // The record on top when it is of `kind`, else null.
    template <typename T>
    T* Top(DmlModelKind kind) const {
        if (frames_.empty() || frames_.back().kind != kind) return nullptr;
        return static_cast<T*>(frames_.back().model);
    }
    // What a child handler reads into: the record on top when it is of
    // `kind` and the child's namespace `ns` is DrawingML main, else null.
    template <typename T>
    T* TopFor(DmlModelKind kind, int32_t ns) const {
        return IsDrawingmlNamespace(ns) ? Top<T>(kind) : nullptr;
    }

  private:
    struct Frame {
        void* model;
        DmlModelKind kind;
    };
    std::vector<Frame> frames_;
};

}  // namespace mw
