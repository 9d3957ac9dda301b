#include "host/host_object.h"

#include "common/value_format.h"

namespace mw {

std::shared_ptr<COleObject> MakeCOleObject(bool isDrawingML) {
    auto object = std::make_shared<COleObject>();
    object->isDrawingML = isDrawingML;
    return object;
}

std::shared_ptr<CObject> MakeCObject() { return std::make_shared<CObject>(); }

namespace {

// One direction of CObject::SetDisplaySize.
void SetDisplayExtent(int32_t shown, int32_t& size, uint32_t& scale) {
    if (shown <= 0 || shown == size) return;
    if (size < 1) {
        size = shown;
        scale = 100;
        return;
    }
    // A scale the 16-bit record fields cannot hold is capped.
    const int64_t percent = MulDiv64(shown, 100, size);
    scale = uint32_t(percent < 1 ? 1 : percent > 0xFFFF ? 0xFFFF : percent);
}

}  // namespace

void CObject::SetDisplaySize(int32_t displayWidth, int32_t displayHeight) {
    SetDisplayExtent(displayWidth, width, horizontalScale);
    SetDisplayExtent(displayHeight, height, verticalScale);
}

}  // namespace mw
