// Pending: the object writers (pictures, OLE objects, signature lines,
// stored drawings, text frames and the document frame) and the collection
// of the host's object records replace this file. Until then the lists stay
// as they were filled and each object is taken in list order but not
// written.
#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "export/story_hooks.h"

namespace mw {

namespace {

class PendingObjectHooks final : public ObjectHooks {
  public:
    explicit PendingObjectHooks(CExporter& exporter) : exporter_(exporter) {}

    void CollectAllObjects() override {}

    std::vector<ExportObject*>* ObjectList(uint32_t list, bool anchored) override {
        if (exporter_.parent != nullptr) {
            ExportObject* owner = exporter_.parentObject;
            if (owner == nullptr || owner->kind != kObjectTextFrame) return nullptr;
            FrameState* frame = static_cast<FrameState*>(owner);
            return anchored ? &frame->anchoredChildren : &frame->inlineChildren;
        }
        if (list >= exporter_.objectLists.size()) return nullptr;
        return &exporter_.objectLists[list][anchored ? 1 : 0];
    }

    uint32_t& ObjectIndex(uint32_t list, bool anchored) override {
        auto& indices = exporter_.objectIndices;
        return indices[list < indices.size() ? list : 0][anchored ? 1 : 0];
    }

    bool WriteObject(DomNode*, uint32_t list, bool anchored) override {
        const std::vector<ExportObject*>* objects = ObjectList(list, anchored);
        uint32_t& next = ObjectIndex(list, anchored);
        if (objects == nullptr || next >= objects->size()) return false;
        ++next;
        return true;
    }

    void WriteFrame(DomNode*) override {}

    void AdvanceObjectIndex(uint32_t list) override {
        const std::vector<ExportObject*>* objects = ObjectList(list, false);
        uint32_t& next = ObjectIndex(list, false);
        if (objects != nullptr && next < objects->size()) ++next;
    }

  private:
    CExporter& exporter_;
};

}  // namespace

std::unique_ptr<ObjectHooks> MakeObjectHooks(CExporter& exporter) {
    return std::make_unique<PendingObjectHooks>(exporter);
}

}  // namespace mw
